// The runtime's own keys: window size and mode (F4, F11), frame skipping
// (F5), title-bar information (F8), mouse confinement (F9), reset to the
// title (F12), screenshots (Print Screen), clipboard copy (F2) and, in test
// play, the debug window (F3), debug views (F7, F9) and reloading the edited
// game data (F11 without Shift).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the game last came back to the title (system variable 120): 1 after
// an F12 reset, 2 after the return-to-title command, 0 before either.
extern int32_t g_LastResetKind;
// Set by the data reload: the frame step clears the whole screen once,
// presents it and clears the flag.
extern int32_t g_ClearScreenRequest;
// Set when a Windows key was pressed (full screen is rebuilt on return).
extern int32_t g_WinKeyRestorePending;

// Handles the system keys of this frame (press flags of g_Input).
void HandleSystemKeys();

// What the system keys reach of other parts of the program. The owners
// install an implementation with SetSystemKeyServices; the defaults do
// nothing (no debug window, no pictures, nothing to reload).
class SystemKeyServices {
 public:
  virtual ~SystemKeyServices() = default;
  // F2: the selected choice text or the pointed text picture to the clipboard.
  virtual void CopyPointedTextToClipboard() {}
  // F3 (test play).
  virtual bool DebugWindowOpen() { return false; }
  virtual void OpenDebugWindow() {}
  virtual void CloseDebugWindow() {}
  // F7 and F9 (test play).
  virtual void ShowPictureDebugView() {}
  virtual void ShowVariableDebugView() {}
  // Every frame, before the keys: lets the debug window handle its own
  // clicks and show new debug text.
  virtual void ServiceDebugWindow() {}
  // Rebuilds every graphic after the window mode changed.
  virtual void ReloadAllGraphics() {}
  // F11 in test play: reads the edited maps, tile sets, databases and
  // common events again (the frame step applies the reload).
  virtual void ReloadEditedGameData() {}
  // F12: graphic cache, font cache and pictures cleared, icons loaded again.
  virtual void ReleaseGraphicsForReset() {}
};

SystemKeyServices& SystemKeys();
void SetSystemKeyServices(SystemKeyServices* services);

// The file name a screenshot taken now gets.
std::string ScreenshotFileName();
// Writes the screen as a PNG named name in the game folder (through the one
// file writer); false when it could not be captured or written. cause, when
// given, gets the line that says why the file could not be written (a
// read-only folder, a full disk), in the game's language, or "".
bool SaveScreenshot(const std::string& name, std::string* cause = nullptr);

// Window operations the keys made, in order ("scale 2.001", "frame 7",
// "maximize", "restore", "icon 100", "windowed 1", "place 0 0"): tests read
// the sequences: the newest kMaxWindowOperations of them. Cleared by
// ClearWindowOperationLog.
inline constexpr size_t kMaxWindowOperations = 64;
const std::vector<std::string>& WindowOperationLog();
void ClearWindowOperationLog();
