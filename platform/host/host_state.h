// The state shared by the window, input, timing and system parts of the
// platform. Internal to platform/host.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/input_script.h"
#include "platform/input.h"
#include "platform/notices.h"
#include "platform/system.h"
#include "platform/window.h"

namespace Platform::Host {

// One pad as the input functions see it (filled by the SDL back end or by
// scripted input).
struct PadRecord {
  bool connected = false;
  bool xinput = false;
  int type = 0;  // ControllerType
  std::string instanceName;
  std::string productName;
  // Raw axes before the dead zone: X, Y, Z, Rx, Ry, Rz (-1000..1000).
  int32_t axes[6] = {0, 0, 0, 0, 0, 0};
  int32_t hats[4] = {-1, -1, -1, -1};
  bool buttons[32] = {};
  // XInput-style values (xinput pads only).
  uint8_t leftTrigger = 0, rightTrigger = 0;
  bool xbuttons[16] = {};
  // Buttons pressed since the game last read its input (see HostState's
  // keysPressed), and the direction pad's (SDL hat bits, controllers).
  bool buttonsPressed[32] = {};
  bool xbuttonsPressed[16] = {};
  uint8_t dpadPressed = 0;
  double deadZone = 0.35;
  int64_t deviceId = -1;  // SDL instance id, -1 for scripted pads
};

struct TouchPoint {
  int id = 0;
  int x = 0, y = 0;
};

struct CapturedFrame {
  int64_t index = 0;  // 1 for the first presented frame
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, rows packed
};

struct HostState {
  // Back end.
  bool chosen = false;
  bool headless = true;
  bool sdlVideo = false;  // SDL video initialised
  bool started = false;
  // Why no window can open when one was wanted (RUNNER_HEADLESS unset and no
  // display): StartUp then fails instead of running invisibly, saying why.
  std::optional<Notice> displayFailure;
  // The pads did not start with the display: said when the window opens,
  // once the game's language is known (the back end is chosen before the
  // game's data is read).
  bool padsNoticeDue = false;

  // Settings from the environment (read when the back end is chosen).
  int64_t frameLimit = 0;  // RUNNER_FRAMES, 0 none
  int64_t frameSecondsLimit = 0;  // RUNNER_FRAME_SECONDS, 0 none
  int64_t boxSecondsLimit = 0;  // RUNNER_BOX_SECONDS, 0 none
  std::string finalScreenshot;
  std::string inputFile;
  std::string windowCapture;  // RUNNER_WINDOW_CAPTURE

  // Screen and window settings.
  int screenWidth = 0, screenHeight = 0, colorDepth = 32, refreshRate = 60;
  int scalingFilter = 1;
  bool windowed = true;
  double scaleX = 1.0, scaleY = 1.0;
  bool resizable = false;
  int frameStyle = 0;
  std::string title = "runner";
  int iconResource = 0;
  std::vector<uint32_t> iconPixels;
  int iconWidth = 0, iconHeight = 0;
  bool runInBackground = false;
  int fullScreenPolicy = 0;
  int selectedDisplay = -1;
  bool hardwareRendering = true;
  int graphicsApi = 0;
  bool allowD3D11 = true;
  bool useDirectInput = true;
  GraphicsRestoreHandler restoreHandler = nullptr;
  MessageHook messageHook = nullptr;
  WindowHandle dialogWindow = nullptr;
  bool maximized = false;
  int windowX = 0, windowY = 0;  // headless window position
  bool cursorVisible = true;
  bool confined = false;
  DisplayRect confineRect;

  // Close state.
  bool closeRequested = false;
  bool closing = false;
  // Real clock (microseconds) at the last PumpMessages and at the last look
  // for a close request from inside a frame.
  int64_t lastPumpRealUs = 0;
  int64_t lastCloseLookRealUs = 0;

  // Input. keys and mouseButtons are what is held now; the presses seen
  // since the game last read its input are kept beside them, so that a
  // press let go before the game looked (both handled in one pump, or the
  // game busy for a long frame) reads as held once, then let go.
  uint8_t keys[256] = {};
  uint8_t keysPressed[256] = {};
  int mouseX = 0, mouseY = 0;  // drawing-screen pixels
  int mouseButtons = 0;
  int mouseButtonsPressed = 0;
  // Where the first of the kept mouse presses was made: the game's reads of
  // the pointer see it while the press is kept, so a click acts where it was
  // made, not where the pointer went before the game looked (a quick click
  // and a move within one frame chose the row moved to).
  bool pressPlaceKept = false;
  int pressX = 0, pressY = 0;
  // The game read its input since the presses above were seen: the next
  // events start by letting them go.
  bool inputRead = false;
  int wheel = 0;
  bool active = true;
  std::vector<TouchPoint> touches;
  std::vector<PadRecord> pads;  // index 0 = pad 1

  // Frames.
  int64_t presentedFrames = 0;
  size_t frameHistoryLimit = 4;
  std::deque<CapturedFrame> frames;
  CapturedFrame lastFrame;  // kept for the final screenshot in window mode
  std::function<void()> presentObserver;  // headless: called after each presented frame

  // Scripted input (headless).
  std::vector<ScriptEvent> script;
  size_t scriptNext = 0;
  // Frames the script counted while the game waited without presenting
  // (BeginWaitWithoutFrames), and the wait in progress.
  int64_t scriptFramesWaited = 0;
  int waitWithoutFramesDepth = 0;
  int64_t waitWithoutFramesStartUs = 0;

  // Recorded services (headless).
  std::vector<RecordedMessageBox> messageBoxes;
  std::deque<MessageBoxResult> queuedAnswers;
  std::vector<std::string> desktopOpens;
  std::vector<std::vector<std::string>> programStarts;
  std::u16string clipboard;
};

// The one state. Chooses the back end on first use.
HostState& State();
// Chooses the back end when not done yet (reads the environment).
void EnsureChosen();
bool IsHeadless();

// One frame of the script's clock while the game waits without presenting.
inline constexpr int64_t kScriptFrameMicroseconds = 1'000'000 / 60;
// The script's frame count: the presented frames and the frames' time
// that passed while the game waited without presenting.
int64_t ScriptFrame();
// Applies the scripted events that are due (frame count reached).
void ApplyDueScriptEvents();
// The same, handing each due event that `take` accepts to it instead of the
// game (the box the runner draws takes key presses and its clicks).
void ApplyDueScriptEvents(const std::function<bool(const ScriptEvent&)>& take);
// Before new input events are applied: lets go of the presses a read of the
// game has taken (a press is held for one read, then what is held now counts).
void BeginInputEvents(HostState& s);
// A key (scan code) or mouse button bits pressed or let go; a press of a
// mouse button is made where mouseX and mouseY are.
void SetKeyHeld(HostState& s, int code, bool down);
void SetMouseButtonsHeld(HostState& s, int buttons);
// The pointer's place as the game reads it: where a kept press was made, else
// where the pointer is.
void PointerForGame(const HostState& s, int* x, int* y);
// Notes that the game read its input.
void NoteInputRead(HostState& s);
// Lets go of every key and mouse button and of the presses kept of them (the
// window lost the keyboard to another window or to the runner's box).
void ReleaseKeysAndButtons(HostState& s);

// Raises a close request.
void RequestClose();
// Passes a message to the message hook.
void NotifyHook(uint32_t message, uintptr_t wParam);

// Resets everything to the state before the first use (tests).
void ResetState();
// Forgets that the log file was started in this run (tests).
void ResetLog();

// The virtual clock (headless): advanced by the main thread only.
void AdvanceVirtualMicroseconds(int64_t microseconds);
int64_t VirtualMicroseconds();
// The real monotonic clock, whatever the back end.
int64_t RealMicroseconds();
void ResetClock();
// True on the thread that chose the back end.
bool IsMainThread();

// Step of the virtual clock for each PumpMessages in headless mode.
inline constexpr int64_t kPumpStepMicroseconds = 20;

}  // namespace Platform::Host
