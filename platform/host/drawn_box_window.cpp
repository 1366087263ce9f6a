// The window of the box the runner draws itself: opened modal over the
// game's window, answered by keys, clicks, the script, an end signal or the
// end of a bounded run.
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/box_watch.h"
#include "platform/host/drawn_box.h"
#include "platform/host/host_state.h"
#include "platform/host/keymap.h"
#include "platform/host/sdl_backend.h"
#include "platform/window.h"

namespace Platform::Host::Sdl {

namespace {

// How long the box waits for an event before it looks at the script, an end
// signal and the time of a bounded run.
constexpr int kBoxLookMilliseconds = 10;
// The longest a box of a RUNNER_FRAMES run waits beyond the frames' own time
// (their count at 30 fps), as a frame of such a run may: then it is
// answered as by Escape, so an unattended run always ends.
constexpr int64_t kBoxFrameMicroseconds = 33334;
constexpr int64_t kBoxSlackMicroseconds = 10'000'000;
// Window events of the game's window kept while the box is open (a close
// asked for meanwhile) are put back for the game; at most this many.
constexpr size_t kMaxKeptEvents = 64;

DrawnBoxOpenedHook g_openedHook = nullptr;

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
                     std::string* failure) {
  DrawnBox box(text, caption, buttons, count);
  if (!box.Ready()) {
    *failure = "no font to draw the box with";
    return -1;
  }
  SDL_Window* owner = static_cast<SDL_Window*>(Window());
  SDL_Window* window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, box.Width(),
                                        box.Height(), SDL_WINDOW_SHOWN);
  if (!window) {
    *failure = SDL_GetError();
    if (failure->empty()) *failure = "no reason given";
    return -1;
  }
  if (owner) SDL_SetWindowModalFor(window, owner);
  SDL_RaiseWindow(window);
  const uint32_t id = SDL_GetWindowID(window);
  HostState& s = State();
  const int64_t openedUs = RealMicroseconds();
  // The script's frames go on by the clock while the box waits, as during
  // any wait without frames.
  BeginWaitWithoutFrames();
  // An end signal answers the box as Escape does; the program then ends in
  // order at its next look for a close request.
  EndSignalBoxWatch watch;
  std::vector<SDL_Event> kept;
  int answer = -1;
  int pressedButton = -1;  // the button a left press went down on
  if (!PutOnWindow(window, box)) {
    *failure = SDL_GetError();
    if (failure->empty()) *failure = "the box's window could not be drawn";
    EndWaitWithoutFrames();
    SDL_DestroyWindow(window);
    return -1;
  }
  if (g_openedHook) g_openedHook(id);
  while (answer < 0) {
    SDL_Event e;
    bool redraw = false;
    if (SDL_WaitEventTimeout(&e, kBoxLookMilliseconds)) {
      do {
        const bool ours = (e.type == SDL_WINDOWEVENT && e.window.windowID == id) ||
                          ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.windowID == id) ||
                          ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.windowID == id);
        if (!ours) {
          // The game's window events wait for the game; its keys and clicks
          // belong to no one while the box is modal, and a quit event is
          // the box's own window closing.
          if (e.type == SDL_WINDOWEVENT && kept.size() < kMaxKeptEvents) kept.push_back(e);
        } else if (e.type == SDL_WINDOWEVENT) {
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) answer = count - 1;
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN) redraw = true;
        } else if (e.type == SDL_KEYDOWN) {
          // A key held from before the box repeats into it: only a fresh
          // press answers.
          if (e.key.repeat == 0) {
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
        if (scripted.action == ScriptAction::KeyDown) {
          answer = box.Key(BoxKeyOfScanCode(scripted.a & 255));
          redraw = true;
          return true;
        }
        if (scripted.action == ScriptAction::BoxClick) {
          answer = box.Click(scripted.a, scripted.b);
          return true;
        }
        return false;
      });
    if (answer < 0 && watch.Ended()) answer = count - 1;
    if (answer < 0 && s.frameLimit > 0 &&
        RealMicroseconds() - openedUs > s.frameLimit * kBoxFrameMicroseconds + kBoxSlackMicroseconds) {
      std::fprintf(stderr, "runner: a message box waited past the run's time; RUNNER_FRAMES=%lld answers it as Escape\n",
                   static_cast<long long>(s.frameLimit));
      answer = count - 1;
    }
    if (redraw && answer < 0) PutOnWindow(window, box);
  }
  EndWaitWithoutFrames();
  SDL_DestroyWindow(window);
  // Closing the box when it was the only window (a start-up box) queues a
  // quit that nobody asked of the game.
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_QUIT);
  for (SDL_Event& e : kept) SDL_PushEvent(&e);
  return answer;
}

}  // namespace Platform::Host::Sdl
