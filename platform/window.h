// The main window: start-up and shutdown of the platform, message pumping,
// close requests, presenting the back buffer, window mode, scale, title,
// icon, displays and the rendering settings.
//
// Two back ends are chosen at run time: an SDL window, or headless (when
// RUNNER_HEADLESS=1 is set or no display can be opened). Settings made
// before StartUp are remembered and applied when the window opens.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// An opaque window handle (the SDL window, or null in headless mode).
using WindowHandle = void*;

// Window messages passed to the message hook. Only the system commands
// restore and maximise are reported (when the window is restored or
// maximised, by the user or by SendWindowCommand).
inline constexpr uint32_t kMessageSysCommand = 0x0112;
inline constexpr uintptr_t kSysCommandMaximize = 0xF030;
inline constexpr uintptr_t kSysCommandRestore = 0xF120;

// The hook sees each reported message before the platform handles it; its
// result is ignored (the platform always goes on handling the message).
using MessageHook = int (*)(WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);

// ---- Life cycle ----

// Opens the window (or starts headless) with the settings made so far.
// 0 on success, -1 on failure. Why a window could not open, and pads that
// did not start, are said as notices (platform/notices.h).
int StartUp();
// Closes the window and ends every platform service of this group. Writes
// the RUNNER_FINAL_SCREENSHOT file when that is set.
void ShutDown();
// True when the last StartUp failed because no display can be reached (none
// named, or the one named refuses): no window can open in this session, and
// StartUp has said which notice on standard error.
bool StartUpLacksDisplay();
// True between a successful StartUp and ShutDown.
bool IsStarted();
// Handles pending window messages and input. 0 normally; -1 once the window
// was asked to close (and from then on).
int PumpMessages();
// True once the window was asked to close.
bool IsClosing();
// Looks for a request to end the program from inside a long frame (the
// event interpreter asks every few dozen command lines) or between the
// steps of the start: a close of the window, SIGTERM or SIGINT (once caught
// they close the window, as a close button would), or, in a run given
// RUNNER_FRAME_SECONDS, a frame that has run that long. The window is looked
// at every few milliseconds of real time; its other messages wait for the
// next PumpMessages, so the frame's input stays as it began. True once the
// window was asked to close; before StartUp, once one of the two signals
// came (the window's state of an earlier run counts for nothing).
bool CloseRequestedDuringFrame();
// Catches SIGTERM and SIGINT from here on as requests to end in order (the
// program's first step: a player's Ctrl+C in the first second of a start
// killed it, and Game.ini kept the start's marker). A second of the two
// ends the program at once.
void CatchEndSignals();
// True when a close of the window was requested (close button, scripted
// close, RUNNER_FRAMES reached). clear = true forgets the request again (the
// window stays closing).
bool PollCloseRequest(bool clear);

// ---- Screen and presenting ----

// Sets the drawing screen size (re-creates the back buffer, cleared to
// black). depth and refreshRate are accepted and remembered. 0 on success.
int SetScreenMode(int width, int height, int colorDepth, int refreshRate);
int GetScreenWidth();
int GetScreenHeight();
// Shows the back buffer in the window (headless: keeps a copy for tests).
// 0 on success, -1 before the screen mode was set.
int PresentFrame();
// The game waits for the player without presenting frames (the error band):
// meanwhile scripted input goes on by the clock, each 1/60 s counting as a
// presented frame for its lines' frame numbers (from then on too), so that a
// script gets past the wait without a line at the wait's exact frame. Waits
// inside a wait count once.
void BeginWaitWithoutFrames();
void EndWaitWithoutFrames();
// 0: smooth (integer nearest-neighbour pre-scale, then linear scaling to the
// window); 1: nearest neighbour. The second value is accepted and ignored.
void SetScalingFilter(int filter, int reserved);
int GetScalingFilter();

// ---- Window mode and geometry ----

// 1: a window; 0: full screen (the desktop's resolution, letterboxed).
void SetWindowedMode(bool windowed);
bool IsWindowedMode();
// Window size = screen size x scale. A y of -1 (or below 0) means the same
// as x. The window's size follows at once when it is open.
void SetWindowScale(double x, double y);
double GetWindowScale();
void SetWindowResizable(bool resizable, bool keepScaleOnResize);
// 0 standard frame; 2 no frame; any other value a standard frame with the
// maximise box. Remembered, applied at once when the window is open.
void SetWindowFrameStyle(int style);
int GetWindowFrameStyle();
// Title as UTF-8.
void SetWindowTitle(const std::string& utf8Title);
std::string GetWindowTitle();
// Applies the program's icon (the resource number is remembered; the icon
// is the one given by SetWindowIconPixels, else a built-in one).
void SetWindowIconResource(int resourceId);
// An icon image: width x height pixels 0xAARRGGBB (straight alpha).
void SetWindowIconPixels(int width, int height, const uint32_t* pixels);
// Keeps running (and reading time) while the window is inactive. When off,
// PumpMessages waits while the window is inactive (SDL only).
void SetRunInBackground(bool run);
bool GetRunInBackground();
// Full-screen resolution policy, remembered (full screen always uses the
// desktop's resolution here).
void SetFullScreenPolicy(int policy);

// ---- Displays ----

// Number of displays (headless: 1). Usable before StartUp.
int CountDisplays();
// The display the window opens on: 0-based index, or -1 for the display
// under the mouse pointer.
void SelectDisplay(int index);
struct DisplayRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Bounds of a display in desktop coordinates; false for a bad index.
bool GetDisplayBounds(int index, DisplayRect* bounds);
// Usable area of a display (without task bars); false for a bad index.
bool GetDisplayUsableBounds(int index, DisplayRect* bounds);
// Index of the display under the mouse pointer (or holding the window).
int DisplayUnderPointer();
// Client size of a maximised window on the selected display.
void GetDesktopClientSize(int* width, int* height);
// The client size a window of the given frame has on a display's usable
// area (a display right of or below the first starts past 0).
void ClientSizeWithin(const DisplayRect& usable, int frameW, int frameH, int* width, int* height);
// Colour depth of the desktop in bits per pixel (32 normally).
int GetDesktopColorDepth();

// ---- Window position and state ----

void PlaceWindow(int x, int y);
// Desktop position of the window's top-left corner (frame included).
void QueryWindowOrigin(int* x, int* y);
// Desktop position of the top-left corner of the window's client area.
void QueryClientOrigin(int* x, int* y);
WindowHandle GetMainWindow();
// 1 while the window has the input focus (headless: scripted, 1 by default).
int IsWindowActive();
// Restore or maximise the window (kSysCommandRestore, kSysCommandMaximize).
void SendWindowCommand(uintptr_t command);
bool IsWindowMaximized();
void SetMessageHook(MessageHook hook);
// A second window of the program whose keyboard messages the pump routes
// (remembered; null removes it).
void SetDialogWindow(WindowHandle dialog);

// Keeps the mouse pointer inside a desktop rectangle (right and bottom
// exclusive); enabled = false frees it.
void ConfineCursor(bool enabled, int left, int top, int right, int bottom);
// Whether the pointer is confined, and to which rectangle.
bool GetCursorConfinement(int* left, int* top, int* right, int* bottom);

// ---- Rendering settings ----

void SetHardwareRendering(bool enabled);
// 1 when the window is drawn with an accelerated renderer, else 0.
int IsHardwareRendering();
void SelectGraphicsApi(int api);
void AllowDirect3D11(bool allow);
// Called after the graphics device had to be re-created.
using GraphicsRestoreHandler = void (*)();
void SetGraphicsRestoreHandler(GraphicsRestoreHandler handler);

// Character code of narrow strings given to the platform: only 65001
// (UTF-8) is supported. 0 when accepted, -1 otherwise.
int SetNarrowCharCode(int codePage);

}  // namespace Platform
