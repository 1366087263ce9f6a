// The window title (the game's title, or a line of frame-rate information
// that F8 switches on), the play clock of a key-input replay, the test-play
// debug overlay, and the text of an event call chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Once per drawn frame, at its end.
void UpdateTitleBar();

// What the debug overlay (test play, F8 held) lists.
struct DebugOverlayData {
  int32_t pictureCount = 0;
  int32_t pictureImageCount = 0;
  int32_t loadedSoundCount = 0;
  int32_t currentMapId = -1;
  struct ParallelEntry {
    int32_t commonEventId = 0;
    int32_t line = 0;
  };
  std::vector<ParallelEntry> parallelCommonEvents;
  std::vector<std::string> pictureImageNames;
  std::vector<std::string> soundNames;
  std::vector<std::string> spriteNames;
  std::vector<int32_t> pictureNumbers;
};

// What the title bar reads of other parts of the program; the owners install
// an implementation with SetTitleBarSources.
class TitleBarSources {
 public:
  virtual ~TitleBarSources() = default;
  // Microseconds the last drawing took.
  virtual int64_t DrawTimeUs() { return 0; }
  virtual DebugOverlayData OverlayData() { return {}; }
};

TitleBarSources& TitleBarSource();
void SetTitleBarSources(TitleBarSources* sources);

// Frames drawn in the last full second (system variable 32 gets it too).
int32_t DrawnFramesPerSecond();
// Forgets the counting state (tests, and a fresh process state).
void ResetTitleBarState();
