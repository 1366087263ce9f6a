// A second window of the program beside the main one (the debug window of
// test play): the caller draws its contents into a render target and
// presents that; the window reports mouse presses, releases, wheel turns and
// its close button as events.
//
// One tool window exists at a time. Its keyboard input is not taken from the
// main window: keys pressed while it has the focus reach the game as usual,
// and while it has the focus the program counts as active.
//
// Headless runs keep the same state without a window: what was opened,
// where, and a copy of every present; tests inject events through
// Platform::ToolWindowTest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/window.h"

namespace Platform {

struct ToolWindowEvent {
  enum class Kind { ButtonDown, ButtonUp, Wheel, Close };
  Kind kind = Kind::ButtonDown;
  int x = 0, y = 0;  // window pixels (mouse events)
  int button = 0;    // kMouseLeft, kMouseRight or kMouseMiddle (button events)
  int notches = 0;   // wheel: positive away from the user
};

// Opens the tool window with a client area of width x height pixels whose
// top-left corner is at the desktop position (left, top). The main window
// keeps the keyboard focus. An open tool window is closed first. False when
// no window could be made (the state then stays closed).
bool OpenToolWindow(const std::string& utf8Title, int width, int height, int left, int top);
// Closes it (nothing happens when none is open); pending events are dropped.
void CloseToolWindow();
bool IsToolWindowOpen();
// The window's handle (the SDL window; headless a non-null token while open).
WindowHandle GetToolWindow();
// Client size and desktop position of the open window; false when closed.
bool GetToolWindowGeometry(int* left, int* top, int* width, int* height);

// Shows the pixels of an image that can be a draw target (a render target
// or a blank image) in the window, its top-left corner at the window's.
// False when no window is open or the handle is not such an image.
bool PresentToolWindow(Handle image);
// True when the window needs its contents presented again (it was
// uncovered). clear = true forgets the request.
bool ToolWindowNeedsRepaint(bool clear);

// The oldest pending event of the window; false when there is none.
bool TakeToolWindowEvent(ToolWindowEvent* event);

// The main window's frame in desktop pixels (right and bottom exclusive):
// the frame's top-left corner and the client area's size.
void QueryMainWindowRect(int* left, int* top, int* right, int* bottom);

namespace ToolWindowTest {

struct Presented {
  int64_t index = 0;  // 1 = the first present since the window opened
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB, rows packed
};
// The last present of the open (or last closed) window; false when none.
bool LastPresent(Presented* frame);
// The title the window was opened with.
std::string Title();
// Number of windows opened since the start (or Reset).
int OpenCount();

void InjectButton(int x, int y, int button, bool down);
void InjectWheel(int x, int y, int notches);
void InjectClose();
// Asks for a repaint as an uncovered window would.
void InjectExpose();

// Closes the window and forgets everything recorded.
void Reset();

// Writes the last present as an opaque PNG (for looking at it).
bool WriteLastPresentPng(const std::string& utf8Path);

}  // namespace ToolWindowTest

}  // namespace Platform
