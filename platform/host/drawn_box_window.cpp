// The window of the box the runner draws itself: opened as a dialog of the
// game's window, answered by keys, clicks, the script, an end signal or the
// time a run states for a box (RUNNER_BOX_SECONDS).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/box_watch.h"
#include "platform/host/drawn_box.h"
#include "platform/host/held_back_keys.h"
#include "platform/host/host_state.h"
#include "platform/host/keymap.h"
#include "platform/host/sdl_backend.h"
#include "platform/host/x_window.h"
#include "platform/window.h"

namespace Platform::Host::Sdl {

namespace {

// How long the box waits for an event before it looks at the script, an end
// signal and the time a run states for a box.
constexpr int kBoxLookMilliseconds = 10;
// Window events of the game's window kept while the box is open are put
// back for the game; at most this many (a close asked for meanwhile is kept
// apart, whatever came before it).
constexpr size_t kMaxKeptEvents = 64;

// The keys down as the box opens. A key held from before the box (Enter
// through a run of messages, an arrow while walking) repeats into it as
// fresh presses once the focus moves there; such a key answers nothing until
// the box has seen it released.
HeldKeys KeysHeldNow(SDL_Window* box) {
  HeldKeys held;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int i = 0; i < count && i < SDL_NUM_SCANCODES; ++i) held[static_cast<size_t>(i)] = state[i] != 0;
  MarkBoxKeysDownOnServer(box, &held);
  return held;
}

// Makes the box the window that takes the keys: raised, and given the focus
// itself, as no window manager may be there to give it.
void TakeFocus(SDL_Window* window) {
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
}

// The box's place over the middle of the game's window (it came up in the
// middle of the screen, away from a game window elsewhere), kept on the
// game's display.
void PlaceOver(SDL_Window* owner, int width, int height, int* x, int* y) {
  int ox = 0, oy = 0, ow = 0, oh = 0;
  if (!OriginOnServer(owner, &ox, &oy)) SDL_GetWindowPosition(owner, &ox, &oy);
  SDL_GetWindowSize(owner, &ow, &oh);
  if (ow <= 0 || oh <= 0) return;
  int px = ox + (ow - width) / 2, py = oy + (oh - height) / 2;
  SDL_Rect bounds{0, 0, 0, 0};
  const int display = SDL_GetWindowDisplayIndex(owner);
  if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
    px = std::max(bounds.x, std::min(px, bounds.x + bounds.w - width));
    py = std::max(bounds.y, std::min(py, bounds.y + bounds.h - height));
  }
  *x = px;
  *y = py;
}

// True for the game window's focus events: while the box is open they are
// stale by the time it closes (the game's window is given the focus then,
// and its fresh "focus gained" comes after them). Put back, a "focus lost"
// from the box's opening came after that fresh one and the game read no key
// and no click until the player moved the focus away and back.
bool IsFocusEvent(const SDL_WindowEvent& w) {
  return w.event == SDL_WINDOWEVENT_FOCUS_GAINED || w.event == SDL_WINDOWEVENT_FOCUS_LOST ||
         w.event == SDL_WINDOWEVENT_TAKE_FOCUS;
}

DrawnBoxOpenedHook g_openedHook = nullptr;

// SDL's event filter: 0 (drop) for a key or click of the box's window,
// whose id `box` points at.
int KeepUnlessBoxInput(void* box, SDL_Event* e) {
  const Uint32 boxId = *static_cast<const Uint32*>(box);
  if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) return e->key.windowID != boxId ? 1 : 0;
  if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) return e->button.windowID != boxId ? 1 : 0;
  return 1;
}

bool PutOnWindow(SDL_Window* window, DrawnBox& box) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return false;
  const std::vector<uint32_t>& pixels = box.Pixels();
  const int width = std::min(box.Width(), surface->w), height = std::min(box.Height(), surface->h);
  if (SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, pixels.data(), box.Width() * 4,
                        surface->format->format, surface->pixels, surface->pitch) != 0)
    return false;
  return SDL_UpdateWindowSurface(window) == 0;
}

}  // namespace

void SetDrawnBoxOpenedHook(DrawnBoxOpenedHook hook) { g_openedHook = hook; }

int ShowDrawnBoxUtf8(const std::string& text, const std::string& caption, const char* const* buttons, int count,
                     MessageBoxFailure* failure, bool* endSignalAnswered) {
  *endSignalAnswered = false;
  DrawnBox box(text, caption, buttons, count);
  if (!box.Ready()) {
    *failure = MessageBoxFailure::NoFont;
    return -1;
  }
  SDL_Window* owner = static_cast<SDL_Window*>(Window());
  // Over the game's window the box is its dialog: the window manager keeps it
  // above the game and gives it the focus, where an ordinary window went
  // under the game at one click on it and answered nothing. Before the game's
  // window exists the box stands alone.
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (owner) PlaceOver(owner, box.Width(), box.Height(), &x, &y);
  SDL_Window* window = SDL_CreateWindow(caption.c_str(), x, y, box.Width(), box.Height(), SDL_WINDOW_HIDDEN);
  if (!window) {
    *failure = MessageBoxFailure::WindowNotMade;
    return -1;
  }
  // The window's surface first: making it may make the window anew (SDL
  // backs it with a renderer where it can), which would drop what is set on
  // the old one.
  SDL_GetWindowSurface(window);
  if (owner) {
    SDL_SetWindowModalFor(window, owner);
    MakeDialogOf(window, owner);
  }
  // The window system's own events while the box is open: the releases of
  // held keys in any window (BoxKeyReleaseOf).
  const Uint8 systemEvents = SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  HeldKeys held = KeysHeldNow(window);
  // The keys the box has seen let go since their last press. SDL's own key
  // state can miss a release the box saw (one sent to a window SDL no longer
  // knows, or one followed within SDL's repeat window by a fresh press of the
  // key, which SDL takes for a repeat): SDL then calls the next real press a
  // repeat, and that press was eaten. A press after a release the box saw is
  // a fresh press, whatever SDL calls it.
  HeldKeys letGo;
  // A release the window system sends is a key let go only where it sends
  // none between a held key's repeats.
  const bool releasesAreReal = RepeatsSendNoRelease(window);
  SDL_ShowWindow(window);
  TakeFocus(window);
  const uint32_t id = SDL_GetWindowID(window);
  const uint32_t ownerId = owner ? SDL_GetWindowID(owner) : 0;
  HostState& s = State();
  const int64_t openedUs = RealMicroseconds();
  // The script's frames go on by the clock while the box waits, as during
  // any wait without frames.
  BeginWaitWithoutFrames();
  // An end signal answers the box as Escape does; the program then ends in
  // order at its next look for a close request.
  EndSignalBoxWatch watch;
  // The box takes the keyboard and the mouse as a window taking the focus
  // does: what the game held is let go for it (its release goes to the box;
  // a key still held after the box is held back from the game until it is
  // let go: held_back_keys.h). The game's
  // focus events stay out of it (IsFocusEvent).
  ReleaseKeysAndButtons(s);
  std::vector<SDL_Event> kept;
  bool closeAsked = false;  // the game's window was asked to close
  int answer = -1;
  int pressedButton = -1;  // the button a left press went down on
  if (!PutOnWindow(window, box)) {
    *failure = MessageBoxFailure::WindowNotDrawn;
    EndWaitWithoutFrames();
    SDL_DestroyWindow(window);
    SDL_EventState(SDL_SYSWMEVENT, systemEvents);
    return -1;
  }
  if (g_openedHook) g_openedHook(id);
  while (answer < 0) {
    SDL_Event e;
    bool redraw = false;
    // A key held as the box opened and let go before the box had the
    // keyboard: its release went to another window or none.
    const HeldKeys marked = held;
    ClearKeysUpOnServer(window, &held);
    letGo |= marked & ~held;
    // Polled, not waited for: a wait has SDL wake itself through a message
    // to the newest window (the box) from a second connection, which the
    // server may take after the box is gone, and that X error ends the
    // program (seen once in ten runs of a box answered by a key).
    const bool any = SDL_PollEvent(&e);
    if (!any) SDL_Delay(kBoxLookMilliseconds);
    if (any) {
      do {
        const bool ours = (e.type == SDL_WINDOWEVENT && e.window.windowID == id) ||
                          ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.windowID == id) ||
                          ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.windowID == id);
        if (!ours) {
          // The game's window events wait for the game; its keys and clicks
          // belong to no one while the box is modal, and a quit event is
          // the box's own window closing. A held key's release in any of
          // the program's windows (the game's, before the box had the
          // keyboard) ends its mark; one that went to no window of ours is
          // found by ClearKeysUpOnServer.
          SDL_Scancode released = SDL_SCANCODE_UNKNOWN;
          if (e.type == SDL_SYSWMEVENT && BoxKeyReleaseOf(e.syswm.msg, &released)) {
            held[static_cast<size_t>(released)] = false;
            if (releasesAreReal) letGo[static_cast<size_t>(released)] = true;
          }
          if (e.type != SDL_WINDOWEVENT) continue;
          const bool game = e.window.windowID == ownerId && ownerId != 0;
          if (game && e.window.event == SDL_WINDOWEVENT_CLOSE) {
            closeAsked = true;
            continue;
          }
          // A click on the game's window gives it the focus: the box takes
          // it back, so its keys still answer it.
          if (game && (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_TAKE_FOCUS))
            TakeFocus(window);
          // No frames come while the box waits: the game's window shows its
          // last one again wherever it is uncovered, not what lay over it.
          if (game && (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
            RepaintLastFrame(s);
          if (game && IsFocusEvent(e.window)) continue;
          if (kept.size() < kMaxKeptEvents) kept.push_back(e);
        } else if (e.type == SDL_WINDOWEVENT) {
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) answer = count - 1;
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN) redraw = true;
        } else if (e.type == SDL_KEYUP) {
          held[static_cast<size_t>(e.key.keysym.scancode)] = false;
        } else if (e.type == SDL_KEYDOWN) {
          // Only a key pressed while the box is open answers: a held key's
          // repeats do not, nor the first of them that the box sees.
          const size_t index = static_cast<size_t>(e.key.keysym.scancode);
          const bool fresh = (e.key.repeat == 0 || letGo[index]) && !held[index];
          letGo[index] = false;
          if (fresh) {
            const BoxKey key = BoxKeyOfScanCode(ScanCodeFromSdlScancode(e.key.keysym.scancode));
            const BoxKey shifted = key == BoxKey::Next && (e.key.keysym.mod & KMOD_SHIFT) &&
                                           e.key.keysym.scancode == SDL_SCANCODE_TAB
                                       ? BoxKey::Previous
                                       : key;
            answer = box.Key(shifted);
            redraw = true;
          }
        } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
          pressedButton = -1;
          for (int i = 0; i < count; ++i)
            if (box.ButtonRect(i).Holds(e.button.x, e.button.y)) pressedButton = i;
        } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
          // A button answers when the press and the release are both on it.
          if (pressedButton >= 0 && box.ButtonRect(pressedButton).Holds(e.button.x, e.button.y))
            answer = box.Click(e.button.x, e.button.y);
          pressedButton = -1;
        }
      } while (answer < 0 && SDL_PollEvent(&e));
    }
    if (answer < 0)
      ApplyDueScriptEvents([&](const ScriptEvent& scripted) {
        if (answer >= 0) return false;
        // The box takes the presses of its own keys; the other keys reach
        // the game as the script gives them. A release reaches the game: it
        // leaves up a key the game reads up, or ends one the game held.
        if (scripted.action == ScriptAction::KeyDown) {
          const BoxKey key = BoxKeyOfScanCode(scripted.a & 255);
          if (key == BoxKey::None) return false;
          answer = box.Key(key);
          redraw = true;
          return true;
        }
        if (scripted.action == ScriptAction::BoxClick) {
          answer = box.Click(scripted.a, scripted.b);
          return true;
        }
        return false;
      });
    if (answer < 0 && watch.Ended()) {
      answer = count - 1;
      *endSignalAnswered = true;
    }
    // A run that states how long a box may wait (an unattended run) has it
    // answered as by Escape then; without it a box waits for the player,
    // however long, on a slow machine as on a fast one.
    if (answer < 0 && s.boxSecondsLimit > 0 && RealMicroseconds() - openedUs > s.boxSecondsLimit * 1'000'000) {
      std::fprintf(stderr, "runner: a message box waited %lld s; RUNNER_BOX_SECONDS=%lld answers it as Escape\n",
                   static_cast<long long>(s.boxSecondsLimit), static_cast<long long>(s.boxSecondsLimit));
      answer = count - 1;
    }
    if (redraw && answer < 0) PutOnWindow(window, box);
  }
  EndWaitWithoutFrames();
  SDL_DestroyWindow(window);
  HoldBackKeysHeldOutOfBox(owner, systemEvents);
  // The game's window takes the keys again; without a window manager nothing
  // else would give it the focus, and the game would read no key.
  if (owner) TakeFocus(owner);
  // Closing the box when it was the only window (a start-up box) queues a
  // quit that nobody asked of the game.
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_QUIT);
  // The box's keys and clicks it left unread go with it: a held key's
  // repeat sent to the box reached the game as a fresh press.
  Uint32 boxId = id;
  SDL_FilterEvents(KeepUnlessBoxInput, &boxId);
  for (SDL_Event& e : kept) SDL_PushEvent(&e);
  // A close asked for during the box ends the game now that it is answered:
  // kept in the host's state, which the game's next look takes, not as an
  // event that a box straight after this one took again (the game went on
  // through box after box).
  if (closeAsked) RequestClose();
  return answer;
}

}  // namespace Platform::Host::Sdl
