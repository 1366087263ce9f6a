// Key-input replay: the input of every frame since the title start,
// run-length coded after a seed record with the state of the game's random
// numbers, and played back through InputManager::Poll.
#pragma once

#include <cstdint>
#include <vector>

class ByteReader;

// One frame of recorded input: bit 0 up, 1 down, 2 left, 3 right, 4 Decide,
// 5 Cancel, 6 Sub, 7 Extra.
using InputWord = uint8_t;
inline constexpr InputWord kInputUp = 0x01;
inline constexpr InputWord kInputDown = 0x02;
inline constexpr InputWord kInputLeft = 0x04;
inline constexpr InputWord kInputRight = 0x08;
inline constexpr InputWord kInputDecide = 0x10;
inline constexpr InputWord kInputCancel = 0x20;
inline constexpr InputWord kInputSub = 0x40;
inline constexpr InputWord kInputExtra = 0x80;

// Count bytes of the streams besides runs (1..240).
inline constexpr uint8_t kReplayUsedUp = 0;
inline constexpr uint8_t kReplayMaxRun = 240;
inline constexpr uint8_t kReplaySeedRecord = 250;
inline constexpr uint8_t kReplaySeedCheck = 251;

class InputReplay {
 public:
  InputWord runWord = 0;    // the run being recorded
  int32_t runCount = 0;     // its frames not yet appended
  std::vector<uint8_t> counts;  // per entry: run length, 250 seed, 251 seed check, 0 used up
  std::vector<int32_t> values;  // per entry: the run's word, or a random state
  int32_t position = 0;         // playback: entry being played
  int32_t framesPlayed = 0;

  // Empty streams and one seed record with the current random state.
  InputReplay();
  // For the process-wide instance, built before the platform is running: the
  // seed record holds 0 (never a state of the generator) until the first
  // recorded frame fills in the generator's state.
  struct DeferredSeed {};
  explicit InputReplay(DeferredSeed);

  // Appends the pending run, if any, and starts a new one.
  void FlushRun();
  // Records one live frame.
  void RecordFrame(InputWord word);
  // Plays one frame into the eight outputs; at the end of the data reports
  // the end and sets g_ReplayEnded.
  void PlayStep(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& decide,
                uint8_t& cancel, uint8_t& sub, uint8_t& extra);

  // The save part: marker byte, then (marker 1) uint32 entry count and the
  // entries (count byte, then the value as 1 byte below 250, else int32).
  // withReplay false writes only the marker 0, as the save files of this
  // system do; true writes marker 1 and the entries including the pending run.
  void WriteSaveData(std::vector<uint8_t>& out, bool withReplay = false) const;
  // Reads the part at the reader's position. Marker other than 1: unchanged,
  // true. A shortage marks the reader damaged and returns false (entries read
  // so far kept, zeros after them).
  bool ReadSaveData(ByteReader& in);

  // True while a report of PlayStep is being shown: polls made meanwhile
  // (the error box waits on input) read the live devices and do not step
  // the replay.
  static bool Reporting();
};

extern InputReplay g_InputReplay;
// 1 while a replay plays; 1 once it ended or the player stopped it.
extern uint8_t g_ReplayActive;
extern uint8_t g_ReplayEnded;

// The reporter PlayStep uses (ShowErrorBox by default); tests install their own.
using ReplayReportFunction = void (*)(const char* line);
void SetReplayReportFunction(ReplayReportFunction function);
