// The tool window: a second SDL window drawn through its window surface, or
// (headless, or before the main window opened) a recorded state only.
//
// Its events are taken out of SDL's queue by an event filter as they arrive,
// so the main window's pump never sees the tool window's mouse or window
// events; keyboard events stay in the queue and reach the game.
#include "platform/tool_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "platform/host/frame_capture.h"
#include "platform/host/host_state.h"
#include "platform/host/sdl_backend.h"
#include "platform/input.h"

namespace Platform {

namespace {

// A token handed out as the window handle in headless runs.
int g_headlessToken = 0;

// Everything known about the one tool window. Title, last presented picture and openCount outlive
// a close; Reset clears them. window stays null when only the state is recorded.
struct ToolState {
  bool open = false;
  std::string title;
  int left = 0, top = 0, width = 0, height = 0;
  int openCount = 0;
  int64_t presents = 0;
  bool repaint = false;
  std::deque<ToolWindowEvent> events;
  ToolWindowTest::Presented last;

  SDL_Window* window = nullptr;
  Uint32 windowId = 0;
  bool filterInstalled = false;
  SDL_EventFilter previousFilter = nullptr;
  void* previousUserData = nullptr;
};

ToolState g_tool;

// The SDL window is still ours (SDL may have been shut down under it).
bool SdlWindowAlive() {
  // The pointer alone proves nothing after SDL was shut down, so the window is looked up again by
  // its id and must be the same one.
  return g_tool.window != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0 &&
         SDL_GetWindowFromID(g_tool.windowId) == g_tool.window;
}

// Gives 0 for buttons other than these three, and the filter then queues no event for them.
int ButtonBit(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return kMouseLeft;
    case SDL_BUTTON_RIGHT: return kMouseRight;
    case SDL_BUTTON_MIDDLE: return kMouseMiddle;
    default: return 0;
  }
}

// Keeps (1) every event but the main window's loss of focus (0).
int SDLCALL KeepAllButMainFocusLost(void*, SDL_Event* e) {
  return !(e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_FOCUS_LOST &&
           e->window.windowID != g_tool.windowId);
}

// Takes the tool window's events; returns 0 for those (dropped from the
// queue), else what the previous filter says.
int SDLCALL ToolEventFilter(void*, SDL_Event* e) {
  // Stays 0 for events not listed below, keyboard events among them, which are therefore passed on
  // as not belonging to the tool window.
  Uint32 id = 0;
  switch (e->type) {
    case SDL_WINDOWEVENT: id = e->window.windowID; break;
    case SDL_MOUSEMOTION: id = e->motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = e->button.windowID; break;
    case SDL_MOUSEWHEEL: id = e->wheel.windowID; break;
    default: break;
  }
  if (id == 0 || id != g_tool.windowId || g_tool.window == nullptr) {
    // The filter that was installed before ours still decides about all other events; without one
    // they are kept.
    return g_tool.previousFilter ? g_tool.previousFilter(g_tool.previousUserData, e) : 1;
  }
  // From here on the event belongs to the tool window and leaves SDL's queue, even where nothing
  // is recorded for it, as with mouse motion.
  ToolWindowEvent ev;
  Host::HostState& s = Host::State();
  switch (e->type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ev.kind = e->type == SDL_MOUSEBUTTONDOWN ? ToolWindowEvent::Kind::ButtonDown
                                               : ToolWindowEvent::Kind::ButtonUp;
      ev.x = e->button.x;
      ev.y = e->button.y;
      ev.button = ButtonBit(e->button.button);
      if (ev.button != 0) g_tool.events.push_back(ev);
      break;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      // The wheel branch takes the pointer's position from SDL's mouse state, as the event's own
      // fields used here give only the amount and direction.
      SDL_GetMouseState(&x, &y);
      ev.kind = ToolWindowEvent::Kind::Wheel;
      ev.x = x;
      ev.y = y;
      // A flipped wheel reports the opposite sign; turning it back gives the same notches for the
      // same scrolling, so y = -1 when flipped counts as 1.
      ev.notches = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
      if (ev.notches != 0) g_tool.events.push_back(ev);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e->window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          ev.kind = ToolWindowEvent::Kind::Close;
          g_tool.events.push_back(ev);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: g_tool.repaint = true; break;
        case SDL_WINDOWEVENT_MOVED:
          // Records where the user moved the window, for GetToolWindowGeometry.
          g_tool.left = e->window.data1;
          g_tool.top = e->window.data2;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // The program stays active while its tool window has the focus:
          // the main window's pending loss of focus is dropped.
          SDL_FilterEvents(KeepAllButMainFocusLost, nullptr);
          s.active = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // With active false, PumpMessages waits unless the program runs in the background. Held
          // keys and buttons are let go here, because their release may go to another program.
          s.active = false;
          Host::ReleaseKeysAndButtons(s);
          break;
        default: break;
      }
      break;
    default: break;
  }
  return 0;
}

// Puts our filter in front of the present one, which is remembered for chaining and for
// RemoveFilter. The flag keeps a second call from remembering our own filter as the previous one,
// which would make it call itself without end.
void InstallFilter() {
  if (g_tool.filterInstalled) return;
  SDL_EventFilter previous = nullptr;
  void* userData = nullptr;
  if (SDL_GetEventFilter(&previous, &userData) == SDL_TRUE) {
    g_tool.previousFilter = previous;
    g_tool.previousUserData = userData;
  } else {
    g_tool.previousFilter = nullptr;
    g_tool.previousUserData = nullptr;
  }
  SDL_SetEventFilter(ToolEventFilter, nullptr);
  g_tool.filterInstalled = true;
}

void RemoveFilter() {
  if (!g_tool.filterInstalled) return;
  // Without SDL's event system there is nothing to restore, and only our own record is cleared.
  if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
    SDL_EventFilter current = nullptr;
    void* userData = nullptr;
    // Put the previous filter back only when nobody replaced ours meanwhile.
    if (SDL_GetEventFilter(&current, &userData) == SDL_TRUE && current == ToolEventFilter)
      SDL_SetEventFilter(g_tool.previousFilter, g_tool.previousUserData);
  }
  g_tool.filterInstalled = false;
  g_tool.previousFilter = nullptr;
  g_tool.previousUserData = nullptr;
}

// A real tool window is made only beside a real main window; otherwise OpenToolWindow just records
// the state.
bool MainWindowOpen() {
  Host::HostState& s = Host::State();
  return !s.headless && s.sdlVideo && s.started && Host::Sdl::HasWindow();
}

bool OpenSdlWindow() {
  // Created hidden so that its id is known and the filter is in place before it is shown; the
  // events of showing it then reach the filter and not the main window's pump.
  g_tool.window = SDL_CreateWindow(g_tool.title.c_str(), g_tool.left, g_tool.top, g_tool.width,
                                   g_tool.height, SDL_WINDOW_HIDDEN);
  if (!g_tool.window) return false;
  g_tool.windowId = SDL_GetWindowID(g_tool.window);
  InstallFilter();
  SDL_ShowWindow(g_tool.window);
  // The main window keeps the keyboard.
  if (SDL_Window* main = static_cast<SDL_Window*>(Host::Sdl::Window())) SDL_RaiseWindow(main);
  return true;
}

void CloseSdlWindow() {
  // The filter goes first, while the window still exists, so that events from destroying it no
  // longer come to our filter.
  RemoveFilter();
  if (SdlWindowAlive()) SDL_DestroyWindow(g_tool.window);
  g_tool.window = nullptr;
  g_tool.windowId = 0;
}

}  // namespace

bool OpenToolWindow(const std::string& utf8Title, int width, int height, int left, int top) {
  Host::EnsureChosen();
  // An open tool window is closed first, even if the new size is then refused.
  CloseToolWindow();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  g_tool.title = utf8Title;
  g_tool.width = width;
  g_tool.height = height;
  g_tool.left = left;
  g_tool.top = top;
  g_tool.presents = 0;
  g_tool.last = ToolWindowTest::Presented{};
  // A new window has no content yet, so the program is asked to paint it.
  g_tool.repaint = true;
  // open is set only after this succeeds, so a window that SDL could not create leaves the tool
  // window closed.
  if (MainWindowOpen() && !OpenSdlWindow()) return false;
  g_tool.open = true;
  ++g_tool.openCount;
  return true;
}

void CloseToolWindow() {
  if (!g_tool.open) return;
  CloseSdlWindow();
  g_tool.open = false;
  g_tool.events.clear();
  g_tool.repaint = false;
}

// More than a plain query: it notices a window lost with SDL and resets the state. The other
// functions call it first so that they do not use a dead window pointer.
bool IsToolWindowOpen() {
  if (g_tool.open && g_tool.window != nullptr && !SdlWindowAlive()) {
    // SDL was shut down under the window (the platform closed).
    g_tool.window = nullptr;
    // Lets the next opening install the filter again.
    g_tool.filterInstalled = false;
    g_tool.open = false;
    g_tool.events.clear();
  }
  return g_tool.open;
}

WindowHandle GetToolWindow() {
  if (!IsToolWindowOpen()) return nullptr;
  // Headless callers get the address of the token, so that an open tool window has a handle other
  // than null.
  return g_tool.window ? static_cast<WindowHandle>(g_tool.window) : &g_headlessToken;
}

bool GetToolWindowGeometry(int* left, int* top, int* width, int* height) {
  if (!IsToolWindowOpen()) return false;
  // The position is asked anew from SDL, while width and height are those given at opening.
  if (g_tool.window) SDL_GetWindowPosition(g_tool.window, &g_tool.left, &g_tool.top);
  if (left) *left = g_tool.left;
  if (top) *top = g_tool.top;
  if (width) *width = g_tool.width;
  if (height) *height = g_tool.height;
  return true;
}

// Shows an image in the tool window. The image is made the draw target for a moment to reach its
// pixels, copied into the recorded picture, and that copy is drawn to the window. Without an SDL
// window the recording is all that happens, and it counts as success.
bool PresentToolWindow(Handle image) {
  if (!IsToolWindowOpen()) return false;
  const Handle previous = GetDrawTarget();
  if (!SetDrawTarget(image)) return false;
  pixman_image_t* pixels = Internal::DrawTargetPixels();
  bool ok = pixels != nullptr;
  if (ok) {
    Host::CapturedFrame copy;
    Host::CaptureFrame(pixels, g_tool.presents + 1, &copy);
    g_tool.last.index = ++g_tool.presents;
    g_tool.last.width = copy.width;
    g_tool.last.height = copy.height;
    g_tool.last.pixels = std::move(copy.pixels);
  }
  // The caller's draw target comes back whether or not the copy worked; if it can no longer be
  // set, the back buffer takes its place.
  if (!SetDrawTarget(previous)) SetDrawTarget(kBackBuffer);
  if (!ok) return false;
  g_tool.repaint = false;
  if (!g_tool.window) return true;

  SDL_Surface* target = SDL_GetWindowSurface(g_tool.window);
  if (!target) return false;
  // The surface uses the recorded pixels without copying them, so they have to stay in place until
  // it is freed. Each pixel takes 4 bytes: a width of 320 gives rows of 1280.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      g_tool.last.pixels.data(), g_tool.last.width, g_tool.last.height, 32, g_tool.last.width * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (!source) return false;
  // Pixels are copied as they are; blending would let the image's alpha mix them with the black
  // below.
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  // The image is drawn unscaled at the top left, so a window larger than it shows black in the
  // remaining area.
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  return SDL_UpdateWindowSurface(g_tool.window) == 0;
}

// With clear false the request stays pending. A present that copied the image clears it as well.
bool ToolWindowNeedsRepaint(bool clear) {
  if (!IsToolWindowOpen()) return false;
  bool r = g_tool.repaint;
  if (clear) g_tool.repaint = false;
  return r;
}

// Hands out the oldest event first. A null pointer discards that event and still returns true.
bool TakeToolWindowEvent(ToolWindowEvent* event) {
  if (!IsToolWindowOpen() || g_tool.events.empty()) return false;
  if (event) *event = g_tool.events.front();
  g_tool.events.pop_front();
  return true;
}

// Left and top come from the window's origin, right and bottom from the client area's origin plus
// the scaled screen. A 640x480 screen at scale 1.5 with its client origin at (108, 130) gives
// right 108 + 960 = 1068 and bottom 130 + 720 = 850.
void QueryMainWindowRect(int* left, int* top, int* right, int* bottom) {
  int x = 0, y = 0, cx = 0, cy = 0;
  QueryWindowOrigin(&x, &y);
  QueryClientOrigin(&cx, &cy);
  const Host::HostState& s = Host::State();
  const int w = std::max(1, static_cast<int>(std::lround(s.screenWidth * s.scaleX)));
  const int h = std::max(1, static_cast<int>(std::lround(s.screenHeight * s.scaleY)));
  if (left) *left = x;
  if (top) *top = y;
  if (right) *right = cx + w;
  if (bottom) *bottom = cy + h;
}

namespace ToolWindowTest {

// Works after the tool window was closed too, since closing keeps the picture; opening a new one
// empties it.
bool LastPresent(Presented* frame) {
  if (g_tool.last.pixels.empty()) return false;
  if (frame) *frame = g_tool.last;
  return true;
}

std::string Title() { return g_tool.title; }
int OpenCount() { return g_tool.openCount; }

// The injected events join the same queue as real ones, in call order, and are ignored while no
// tool window is open. The button is taken as given, without ButtonBit.
void InjectButton(int x, int y, int button, bool down) {
  if (!IsToolWindowOpen()) return;
  ToolWindowEvent ev;
  ev.kind = down ? ToolWindowEvent::Kind::ButtonDown : ToolWindowEvent::Kind::ButtonUp;
  ev.x = x;
  ev.y = y;
  ev.button = button;
  g_tool.events.push_back(ev);
}

void InjectWheel(int x, int y, int notches) {
  if (!IsToolWindowOpen()) return;
  ToolWindowEvent ev;
  ev.kind = ToolWindowEvent::Kind::Wheel;
  ev.x = x;
  ev.y = y;
  ev.notches = notches;
  g_tool.events.push_back(ev);
}

void InjectClose() {
  if (!IsToolWindowOpen()) return;
  ToolWindowEvent ev;
  ev.kind = ToolWindowEvent::Kind::Close;
  g_tool.events.push_back(ev);
}

void InjectExpose() {
  if (IsToolWindowOpen()) g_tool.repaint = true;
}

void Reset() {
  // Closing comes first: it needs the window pointer and the previous filter, which the fresh
  // state wipes.
  CloseToolWindow();
  g_tool = ToolState{};
}

bool WriteLastPresentPng(const std::string& utf8Path) {
  if (g_tool.last.pixels.empty()) return false;
  Host::CapturedFrame f;
  f.index = g_tool.last.index;
  f.width = g_tool.last.width;
  f.height = g_tool.last.height;
  f.pixels = g_tool.last.pixels;
  return Host::WriteCapturedFramePng(f, utf8Path.c_str());
}

}  // namespace ToolWindowTest

}  // namespace Platform
