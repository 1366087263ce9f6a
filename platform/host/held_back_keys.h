// The keys held as a box closes, kept back from the game until they are let
// go. Internal to platform/host.
//
// A key that answered a box (or was held through it) and is still held
// repeats into the game's window once the box is gone, and SDL, whose key
// state was reset as the box's window went away, reports the first repeat
// as a fresh press: Enter held a moment after answering a box also ended
// the game's next wait for the decide key. As a key held into a box answers
// nothing, a key held out of one acts on the game only once it was let go
// and pressed again. The keys looked at are the box's keys and those that
// type a character (x_window.h).
#pragma once

#include <SDL.h>

namespace Platform::Host::Sdl {

// Holds back the keys the X server has down now, as the box over `owner`
// closes; `formerSystemEvents` is the state of the window system's events
// (SDL_SYSWMEVENT) from before the box, which stay on while a key is held
// back (they show its release) and are set back after.
// Nothing is held back when the window is not on X, or where the server
// sends a release between a held key's repeats (no release is known real).
void HoldBackKeysHeldOutOfBox(SDL_Window* owner, Uint8 formerSystemEvents);

// Before the game's window takes its events: ends holding back the keys the
// X server has up and of which no event still waits.
void LookAtHeldBackKeys(SDL_Window* window);

// True when the game's window takes nothing of the event: a press (or a
// repeat) of a key held back. A release of it in the window system's events
// ends holding it back, so that a press after it is fresh.
bool HeldBack(const SDL_Event& event);

// After the game's window took its events: the window system's events are
// set back once no key is held back.
void EndHoldingBackWhenNoneLeft();

// Forgets the keys held back (the game's window closed).
void ForgetHeldBackKeys();

}  // namespace Platform::Host::Sdl
