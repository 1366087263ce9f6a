// The SDL window back end. Internal to platform/host; every function here
// runs on the main thread.
#pragma once

#include <pixman.h>

#include <string>

#include "platform/host/host_state.h"
#include "platform/host/present_math.h"
#include "platform/notices.h"
#include "platform/system.h"

namespace Platform::Host::Sdl {

// Initialises SDL video, events and game controllers. False when no
// display can be opened, with why in *failure (the start then fails);
// *padsUnavailable when the display opened and the pads did not start.
bool InitVideo(Notice* failure, bool* padsUnavailable);
void QuitVideo();

bool OpenWindow(HostState& s);
void CloseWindow();
bool HasWindow();
WindowHandle Window();

// Handles pending events into the state (keys, mouse, pads, focus, close,
// window size) and refreshes the pad records.
void Pump(HostState& s);
// Waits for an event at most the given time.
void WaitEvent(int milliseconds);
// True when a close of the window (or a quit event) waits in the queue.
// Reads the system's events into the queue but takes none out, so keys and
// the mouse are handled by the next Pump as usual.
bool CloseWaiting();

bool Present(HostState& s, pixman_image_t* backBuffer);
// Shows the last presented frame again (the window was uncovered while no
// frames come, as while a box waits); false when none was presented.
bool RepaintLastFrame(HostState& s);

// Keeps a copy of what each present puts into the window (its whole client
// area, bars included), for checking the scaling. Off by default.
void SetWindowCapture(bool enabled);
// The copy of the last present; false when there is none.
bool GetWindowCapture(CapturedFrame* frame);

// Apply settings to the open window.
void ApplyWindowedMode(HostState& s);
void ApplyScale(HostState& s);
void ApplyTitle(HostState& s);
void ApplyIcon(HostState& s);
void ApplyResizable(HostState& s);
void ApplyFrameStyle(HostState& s);
void ApplyCursor(HostState& s);
void ApplyConfinement(HostState& s);
void SendCommand(HostState& s, uintptr_t command);

void PlaceWindow(int x, int y);
void QueryWindowOrigin(int* x, int* y);
void QueryClientOrigin(int* x, int* y);
void WarpMouse(HostState& s, int screenX, int screenY);
int IsAccelerated();

int CountDisplays();
bool DisplayBounds(int index, DisplayRect* rect, bool usable);
int DisplayUnderPointer();
// The frame the desktop draws around the open window (both borders across,
// title bar and bottom border down); false when no window is open or the
// desktop does not say.
bool WindowFrameSize(int* width, int* height);
int DesktopColorDepth();

// The rectangle the screen is shown in, in window pixels.
PixelRect CurrentPresentRect(const HostState& s);

bool SetClipboardUtf8(const std::string& text);
std::string GetClipboardUtf8();
// Shows the box the runner draws with its own fonts (drawn_box.h) in a
// window of its own, modal over the game's; returns the index of the
// pressed button, or -1 when it could not be shown (the kind in *failure).
// Enter and Space press the focused button, Escape and the window's close
// answer as the last button, Tab and the arrows move the focus, a left click
// presses a button; while it is open the input script's presses of those
// keys and its box clicks go to it. Over the game's window the box is its
// dialog; only a key pressed while it is open answers it. *endSignalAnswered
// says whether an end signal gave the answer (as Escape) rather than the
// player.
int ShowDrawnBoxUtf8(const std::string& text, const std::string& caption, const char* const* buttons, int count,
                     MessageBoxFailure* failure, bool* endSignalAnswered);
// Tests: called with the box window's id once the box shows.
using DrawnBoxOpenedHook = void (*)(uint32_t windowId);
void SetDrawnBoxOpenedHook(DrawnBoxOpenedHook hook);
// Shows the window system's message box; returns the index of the pressed
// button, or -1 when the box could not be shown (DialogNotShown in *failure);
// *endSignalAnswered as for the drawn box.
int ShowMessageBoxUtf8(const std::string& text, const std::string& caption,
                       const char* const* buttons, int count, MessageBoxFailure* failure,
                       bool* endSignalAnswered);

}  // namespace Platform::Host::Sdl
