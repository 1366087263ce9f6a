#include "platform/host/held_back_keys.h"

#include "platform/host/x_window.h"

namespace Platform::Host::Sdl {

namespace {

HeldKeys g_heldBack;
// The window system's events are on for the keys held back; their state
// from before the box.
bool g_systemEventsKeptOn = false;
Uint8 g_systemEventsBefore = SDL_DISABLE;

void SetSystemEventsBack() {
  if (!g_systemEventsKeptOn) return;
  g_systemEventsKeptOn = false;
  SDL_EventState(SDL_SYSWMEVENT, g_systemEventsBefore);
}

}  // namespace

void HoldBackKeysHeldOutOfBox(SDL_Window* owner, Uint8 formerSystemEvents) {
  HeldKeys held;
  if (owner && RepeatsSendNoRelease(owner)) MarkKeysDownOnServer(owner, &held);
  // What the server has down now is what is held out of this box: a key
  // held back after an earlier box and let go during this one is not.
  g_heldBack = held;
  if (g_heldBack.none()) {
    if (!g_systemEventsKeptOn) SDL_EventState(SDL_SYSWMEVENT, formerSystemEvents);
    return;
  }
  // A box after a box: the state from before the first is the one set back.
  if (!g_systemEventsKeptOn) g_systemEventsBefore = formerSystemEvents;
  g_systemEventsKeptOn = true;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void LookAtHeldBackKeys(SDL_Window* window) {
  // A release sent where no window of the program took it (another
  // program's window had the keys) is never seen: the server's word ends it.
  if (g_heldBack.any() && window) ClearKeysUpOnServer(window, &g_heldBack);
}

bool HeldBack(const SDL_Event& event) {
  if (g_heldBack.none()) return false;
  if (event.type == SDL_SYSWMEVENT) {
    SDL_Scancode released = SDL_SCANCODE_UNKNOWN;
    if (KeyReleaseOf(event.syswm.msg, &released)) g_heldBack.reset(static_cast<size_t>(released));
    return false;
  }
  // SDL's own releases say nothing here: it sends one for each key held as
  // the box's window goes, the key still down.
  return event.type == SDL_KEYDOWN && g_heldBack.test(static_cast<size_t>(event.key.keysym.scancode));
}

void EndHoldingBackWhenNoneLeft() {
  if (g_heldBack.none()) SetSystemEventsBack();
}

void ForgetHeldBackKeys() {
  g_heldBack.reset();
  SetSystemEventsBack();
}

}  // namespace Platform::Host::Sdl
