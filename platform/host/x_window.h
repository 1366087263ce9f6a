// What the box the runner draws asks of the X server directly: the keys held
// as it opens, and its place as a dialog of the game's window; and whether a
// window manager runs at all.
// Internal to platform/host; its source includes the X headers, whose names
// (None, Status, ...) must meet no other source of the combined builds.
#pragma once

#include <SDL.h>

#include <bitset>

namespace Platform::Host::Sdl {

using HeldKeys = std::bitset<SDL_NUM_SCANCODES>;

// Marks in *held the box's keys (Enter, numpad Enter, Space, Escape, Tab,
// the arrows) that the X server has down now. SDL knows only the keys
// pressed in its focused window and forgets them when the focus moves; the
// server knows a key held in any window. Nothing when the window is not on X.
void MarkBoxKeysDownOnServer(SDL_Window* window, HeldKeys* held);

// The window's client area's top left corner on the screen as the X server
// has it now; false when the window is not on X. SDL's own idea of it can
// lag behind a move it has not read yet (without a window manager it missed
// one for good).
bool OriginOnServer(SDL_Window* window, int* x, int* y);

// True, with its key, when the window-system event is the release of one of
// the box's keys in any window of the program: SDL's own key events say
// nothing there (it sends a release for each key held as a window loses the
// focus, the key still down, and drops a later real release of it). SDL
// passes these events on while SDL_SYSWMEVENT is enabled, each before what
// SDL makes of it, so a release comes before a fresh press after it. The
// server's detectable autorepeat (which SDL asks for) sends no release
// between a held key's repeats.
bool BoxKeyReleaseOf(const SDL_SysWMmsg* message, SDL_Scancode* scancode);

// True when the X server sends no release between a held key's repeats for
// the window's connection (the detectable autorepeat SDL asks for is on):
// every release it sends then is a key let go. False when the window is not
// on X or the server sends a release before each repeat.
bool RepeatsSendNoRelease(SDL_Window* window);

// Clears the marks in *held of the keys the X server has up now and of
// which no event is still waiting to be read (in SDL's queue or the X
// connection's, of any window): a key let go before the box had the
// keyboard sent its release elsewhere, and its mark ate the next real press.
// A press or release the server sent before it answered is still waiting
// when its key's mark stays; one sent after is a fresh press. Nothing when
// the window is not on X.
// Any marked key is looked at (the keys MarkKeysDownOnServer marks too).
void ClearKeysUpOnServer(SDL_Window* window, HeldKeys* held);

// MarkBoxKeysDownOnServer and BoxKeyReleaseOf for the keys held out of a box
// (held_back_keys.h): the box's keys and every key that types a character (a
// letter key a game takes for its decide key), by the scancode SDL gives it.
void MarkKeysDownOnServer(SDL_Window* window, HeldKeys* held);
bool KeyReleaseOf(const SDL_SysWMmsg* message, SDL_Scancode* scancode);

// False when the window is on X and no window manager runs there (none
// names itself on the root window, _NET_SUPPORTING_WM_CHECK): nobody then
// maximises the window or makes it full screen on request. True elsewhere.
bool WindowManagerRuns(SDL_Window* window);

// Makes the box, not yet shown, a modal dialog of the game's window for the
// window manager: transient for it, of the dialog type, modal. SDL sets no
// dialog type, and its transient-for link was lost when the box's surface
// made the window anew: the box was an ordinary window, which went under the
// game at one click on it. Nothing when either window is not on X.
void MakeDialogOf(SDL_Window* box, SDL_Window* owner);

}  // namespace Platform::Host::Sdl
