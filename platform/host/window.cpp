// The window functions: settings are kept in the host state and applied to
// the SDL window when one is open; headless runs keep them only.
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/graphics/surface.h"
#include "platform/host/end_signals.h"
#include "platform/host/frame_capture.h"
#include "platform/host/host_state.h"
#include "platform/host/sdl_backend.h"
#include "platform/notices.h"
#include "platform/timing.h"

namespace Platform {

using Host::EnsureChosen;
using Host::HostState;
using Host::State;

namespace {

bool WindowOpen() {
  HostState& s = State();
  return !s.headless && s.started && Host::Sdl::HasWindow();
}

}  // namespace

int StartUp() {
  EnsureChosen();
  HostState& s = State();
  if (s.started) return 0;
  if (s.screenWidth <= 0 || s.screenHeight <= 0) SetScreenMode(640, 480, 32, 60);
  s.closeRequested = false;
  s.closing = false;
  if (s.displayFailure) {
    SayNotice(*s.displayFailure);
    return -1;
  }
  if (!s.headless && !Host::Sdl::OpenWindow(s)) return -1;
  if (s.padsNoticeDue) {
    s.padsNoticeDue = false;
    SayNotice(Notice::PadsUnavailable);
  }
  s.started = true;
  s.lastPumpRealUs = s.lastCloseLookRealUs = Host::RealMicroseconds();
  Host::InstallEndSignalHandlers();
  Host::ApplyDueScriptEvents();
  return 0;
}

void ShutDown() {
  HostState& s = State();
  if (!s.chosen) return;
  if (!s.finalScreenshot.empty()) {
    if (s.lastFrame.pixels.empty()) {
      std::fprintf(stderr, "runner: no frame was presented; no final screenshot written\n");
    } else if (!Host::WriteCapturedFramePng(s.lastFrame, s.finalScreenshot.c_str())) {
      std::fprintf(stderr, "runner: cannot write the final screenshot %s\n",
                   s.finalScreenshot.c_str());
    }
  }
  if (!s.headless) {
    Host::CapturedFrame window;
    if (!s.windowCapture.empty() && Host::Sdl::GetWindowCapture(&window) &&
        !Host::WriteCapturedFramePng(window, s.windowCapture.c_str()))
      std::fprintf(stderr, "runner: cannot write the window capture %s\n", s.windowCapture.c_str());
    Host::Sdl::CloseWindow();
  }
  Host::RestoreEndSignalHandlers();
  s.started = false;
}

bool StartUpLacksDisplay() { return State().displayFailure.has_value(); }

bool IsStarted() { return State().started; }

namespace {
constexpr int64_t kFrameLimitMicrosecondsPerFrame = 33334;
constexpr int64_t kFrameLimitSlackMicroseconds = 10'000'000;
// How often a long frame looks at the window: a close is seen within this
// time, and the look itself costs nothing next to the frame's work.
constexpr int64_t kCloseLookIntervalMicroseconds = 20'000;

void CloseOnEndSignal() {
  if (Host::EndSignalCaught() && !State().closing) Host::RequestClose();
}

// A run given RUNNER_FRAME_SECONDS is closed when one frame runs for that
// long in real time: a game that never ends its frame. Only a run that
// states it is cut this way: how long a heavy frame takes depends on the
// machine and its load, and a run bounded by RUNNER_FRAMES alone (a test,
// an unattended run of a heavy game) ends the same way on every machine.
void CloseRunawayFrame(HostState& s, int64_t nowUs) {
  if (s.frameSecondsLimit <= 0 || s.closing) return;
  if (nowUs - s.lastPumpRealUs <= s.frameSecondsLimit * 1'000'000) return;
  std::fprintf(stderr, "runner: one frame ran for %lld s without ending; RUNNER_FRAME_SECONDS=%lld closes the run\n",
               static_cast<long long>((nowUs - s.lastPumpRealUs) / 1'000'000),
               static_cast<long long>(s.frameSecondsLimit));
  Host::RequestClose();
}
}  // namespace

int PumpMessages() {
  EnsureChosen();
  HostState& s = State();
  if (!Host::IsMainThread()) return s.closing ? -1 : 0;
  s.lastPumpRealUs = s.lastCloseLookRealUs = Host::RealMicroseconds();
  CloseOnEndSignal();
  Host::BeginInputEvents(s);
  if (s.headless) {
    Host::AdvanceVirtualMicroseconds(Host::kPumpStepMicroseconds);
    Host::ApplyDueScriptEvents();
    // A run bounded by RUNNER_FRAMES also ends when it stops presenting
    // frames (a game waiting in a box for a key nobody presses): after the
    // time those frames take at 30 fps plus ten seconds of virtual time.
    if (s.frameLimit > 0 && !s.closing &&
        Host::VirtualMicroseconds() > s.frameLimit * kFrameLimitMicrosecondsPerFrame + kFrameLimitSlackMicroseconds)
      Host::RequestClose();
  } else if (s.sdlVideo) {
    Host::Sdl::Pump(s);
    Host::ApplyDueScriptEvents();
    // A game that does not run in the background waits while its window is
    // inactive.
    while (s.started && !s.active && !s.runInBackground && !s.closing) {
      Host::Sdl::WaitEvent(50);
      Host::Sdl::Pump(s);
      CloseOnEndSignal();
    }
  }
  return s.closing ? -1 : 0;
}

bool CloseRequestedDuringFrame() {
  HostState& s = State();
  // Before StartUp (the start looks between its steps) only a signal asks.
  if (!s.started) return Host::EndSignalCaught();
  if (!Host::IsMainThread()) return s.closing;
  CloseOnEndSignal();
  if (s.closing) return true;
  const int64_t now = Host::RealMicroseconds();
  if (now - s.lastCloseLookRealUs < kCloseLookIntervalMicroseconds) return false;
  s.lastCloseLookRealUs = now;
  if (!s.headless && s.sdlVideo && Host::Sdl::CloseWaiting()) Host::RequestClose();
  CloseRunawayFrame(s, now);
  return s.closing;
}

bool IsClosing() {
  EnsureChosen();
  return State().closing;
}

bool PollCloseRequest(bool clear) {
  EnsureChosen();
  HostState& s = State();
  bool requested = s.closeRequested;
  if (clear) s.closeRequested = false;
  return requested;
}

int SetScreenMode(int width, int height, int colorDepth, int refreshRate) {
  EnsureChosen();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
  HostState& s = State();
  s.screenWidth = width;
  s.screenHeight = height;
  s.colorDepth = colorDepth;
  s.refreshRate = refreshRate;
  Internal::ResizeBackBuffer(width, height);
  if (WindowOpen()) Host::Sdl::ApplyScale(s);
  return 0;
}

int GetScreenWidth() { return State().screenWidth; }
int GetScreenHeight() { return State().screenHeight; }

void BeginWaitWithoutFrames() {
  HostState& s = State();
  if (s.waitWithoutFramesDepth++ == 0) s.waitWithoutFramesStartUs = ReadMicroseconds();
}

void EndWaitWithoutFrames() {
  HostState& s = State();
  if (s.waitWithoutFramesDepth <= 0) return;
  if (--s.waitWithoutFramesDepth == 0)
    s.scriptFramesWaited += (ReadMicroseconds() - s.waitWithoutFramesStartUs) / Host::kScriptFrameMicroseconds;
}

int PresentFrame() {
  EnsureChosen();
  HostState& s = State();
  pixman_image_t* back = s.screenWidth > 0 ? Internal::BackBufferPixels() : nullptr;
  if (!back) return -1;
  ++s.presentedFrames;
  if (s.headless) {
    Host::CaptureFrame(back, s.presentedFrames, &s.lastFrame);
    if (s.frameHistoryLimit > 0) {
      // The oldest kept frame's pixels take the new one: a frame-sized
      // allocation, its first touch and its copy on every present took a
      // quarter of a headless run's time under the sanitizers.
      Host::CapturedFrame kept;
      if (s.frames.size() >= s.frameHistoryLimit) {
        kept = std::move(s.frames.front());
        s.frames.pop_front();
      }
      Host::CaptureFrame(back, s.presentedFrames, &kept);
      s.frames.push_back(std::move(kept));
      while (s.frames.size() > s.frameHistoryLimit) s.frames.pop_front();
    }
  } else {
    if (WindowOpen()) Host::Sdl::Present(s, back);
    if (!s.finalScreenshot.empty()) Host::CaptureFrame(back, s.presentedFrames, &s.lastFrame);
  }
  if (s.frameLimit > 0 && s.presentedFrames >= s.frameLimit) Host::RequestClose();
  if (Host::IsMainThread()) Host::ApplyDueScriptEvents();
  if (s.headless && s.presentObserver) s.presentObserver();
  return 0;
}

void SetScalingFilter(int filter, int) { State().scalingFilter = filter == 0 ? 0 : 1; }
int GetScalingFilter() { return State().scalingFilter; }

void SetWindowedMode(bool windowed) {
  HostState& s = State();
  if (s.windowed == windowed) return;
  s.windowed = windowed;
  if (WindowOpen()) Host::Sdl::ApplyWindowedMode(s);
}

bool IsWindowedMode() { return State().windowed; }

void SetWindowScale(double x, double y) {
  HostState& s = State();
  if (!(x > 0.0) || !std::isfinite(x)) return;
  if (!(y > 0.0) || !std::isfinite(y)) y = x;
  s.scaleX = x;
  s.scaleY = y;
  if (WindowOpen()) Host::Sdl::ApplyScale(s);
}

double GetWindowScale() { return State().scaleX; }

void SetWindowResizable(bool resizable, bool) {
  HostState& s = State();
  s.resizable = resizable;
  if (WindowOpen()) Host::Sdl::ApplyResizable(s);
}

void SetWindowFrameStyle(int style) {
  HostState& s = State();
  s.frameStyle = style;
  if (WindowOpen()) Host::Sdl::ApplyFrameStyle(s);
}

int GetWindowFrameStyle() { return State().frameStyle; }

void SetWindowTitle(const std::string& utf8Title) {
  HostState& s = State();
  s.title = utf8Title;
  if (WindowOpen()) Host::Sdl::ApplyTitle(s);
}

std::string GetWindowTitle() { return State().title; }

void SetWindowIconResource(int resourceId) {
  HostState& s = State();
  s.iconResource = resourceId;
  if (WindowOpen()) Host::Sdl::ApplyIcon(s);
}

void SetWindowIconPixels(int width, int height, const uint32_t* pixels) {
  HostState& s = State();
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || !pixels) return;
  s.iconWidth = width;
  s.iconHeight = height;
  s.iconPixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  if (WindowOpen()) Host::Sdl::ApplyIcon(s);
}

void SetRunInBackground(bool run) { State().runInBackground = run; }
bool GetRunInBackground() { return State().runInBackground; }
void SetFullScreenPolicy(int policy) { State().fullScreenPolicy = policy; }

int CountDisplays() {
  EnsureChosen();
  return State().headless ? 1 : Host::Sdl::CountDisplays();
}

void SelectDisplay(int index) { State().selectedDisplay = index; }

namespace {

// The one display of headless runs.
constexpr int kHeadlessDesktopW = 1920;
constexpr int kHeadlessDesktopH = 1080;
constexpr int kHeadlessTaskBar = 40;
// The frame a desktop puts around a window (borders left and right, title
// bar and bottom border) where the window cannot tell its own yet: it is
// not open, or the desktop does not report it. Generous rather than exact,
// so that a window fitted to the desktop keeps its bottom rows on screen.
// Headless runs take the same frame, so that fitting is the same there.
constexpr int kFrameAllowanceW = 8;
constexpr int kFrameAllowanceH = 40;

}  // namespace

bool GetDisplayBounds(int index, DisplayRect* bounds) {
  EnsureChosen();
  if (!bounds) return false;
  if (State().headless) {
    if (index != 0) return false;
    *bounds = DisplayRect{0, 0, kHeadlessDesktopW, kHeadlessDesktopH};
    return true;
  }
  return Host::Sdl::DisplayBounds(index, bounds, false);
}

bool GetDisplayUsableBounds(int index, DisplayRect* bounds) {
  EnsureChosen();
  if (!bounds) return false;
  if (State().headless) {
    if (index != 0) return false;
    *bounds = DisplayRect{0, 0, kHeadlessDesktopW, kHeadlessDesktopH - kHeadlessTaskBar};
    return true;
  }
  return Host::Sdl::DisplayBounds(index, bounds, true);
}

int DisplayUnderPointer() {
  EnsureChosen();
  return State().headless ? 0 : Host::Sdl::DisplayUnderPointer();
}

void GetDesktopClientSize(int* width, int* height) {
  EnsureChosen();
  int index = State().selectedDisplay;
  if (index < 0 || index >= CountDisplays()) index = DisplayUnderPointer();
  DisplayRect r;
  if (!GetDisplayUsableBounds(index, &r) && !GetDisplayUsableBounds(0, &r))
    r = DisplayRect{0, 0, 640, 480};
  // A maximised window's client area is the usable area less its frame
  // (a borderless window has none).
  int frameW = 0, frameH = 0;
  if (State().frameStyle != 2 &&
      (State().headless || !Host::Sdl::WindowFrameSize(&frameW, &frameH))) {
    frameW = kFrameAllowanceW;
    frameH = kFrameAllowanceH;
  }
  ClientSizeWithin(r, frameW, frameH, width, height);
}

void ClientSizeWithin(const DisplayRect& usable, int frameW, int frameH, int* width, int* height) {
  if (width) *width = std::max(0, usable.right - usable.left - frameW);
  if (height) *height = std::max(0, usable.bottom - usable.top - frameH);
}

int GetDesktopColorDepth() {
  EnsureChosen();
  return State().headless ? 32 : Host::Sdl::DesktopColorDepth();
}

void PlaceWindow(int x, int y) {
  HostState& s = State();
  s.windowX = x;
  s.windowY = y;
  if (WindowOpen()) Host::Sdl::PlaceWindow(x, y);
}

void QueryWindowOrigin(int* x, int* y) {
  HostState& s = State();
  int wx = s.windowX, wy = s.windowY;
  if (WindowOpen()) Host::Sdl::QueryWindowOrigin(&wx, &wy);
  if (x) *x = wx;
  if (y) *y = wy;
}

void QueryClientOrigin(int* x, int* y) {
  HostState& s = State();
  int wx = s.windowX, wy = s.windowY;
  if (WindowOpen()) Host::Sdl::QueryClientOrigin(&wx, &wy);
  if (x) *x = wx;
  if (y) *y = wy;
}

WindowHandle GetMainWindow() {
  HostState& s = State();
  if (s.headless || !s.started) return nullptr;
  return Host::Sdl::Window();
}

int IsWindowActive() {
  EnsureChosen();
  return State().active ? 1 : 0;
}

void SendWindowCommand(uintptr_t command) {
  HostState& s = State();
  if (command != kSysCommandMaximize && command != kSysCommandRestore) return;
  if (WindowOpen()) {
    // The window reports the change through its events (and so the hook).
    Host::Sdl::SendCommand(s, command);
    return;
  }
  s.maximized = command == kSysCommandMaximize;
  Host::NotifyHook(kMessageSysCommand, command);
}

bool IsWindowMaximized() { return State().maximized; }
void SetMessageHook(MessageHook hook) { State().messageHook = hook; }
void SetDialogWindow(WindowHandle dialog) { State().dialogWindow = dialog; }

void ConfineCursor(bool enabled, int left, int top, int right, int bottom) {
  HostState& s = State();
  s.confined = enabled && right > left && bottom > top;
  s.confineRect = DisplayRect{left, top, right, bottom};
  if (WindowOpen()) Host::Sdl::ApplyConfinement(s);
}

bool GetCursorConfinement(int* left, int* top, int* right, int* bottom) {
  const HostState& s = State();
  if (left) *left = s.confineRect.left;
  if (top) *top = s.confineRect.top;
  if (right) *right = s.confineRect.right;
  if (bottom) *bottom = s.confineRect.bottom;
  return s.confined;
}

void SetHardwareRendering(bool enabled) { State().hardwareRendering = enabled; }

int IsHardwareRendering() {
  HostState& s = State();
  if (WindowOpen()) return Host::Sdl::IsAccelerated();
  return s.hardwareRendering ? 1 : 0;
}

void SelectGraphicsApi(int api) { State().graphicsApi = api; }
void AllowDirect3D11(bool allow) { State().allowD3D11 = allow; }
void SetGraphicsRestoreHandler(GraphicsRestoreHandler handler) { State().restoreHandler = handler; }

int SetNarrowCharCode(int codePage) { return codePage == 65001 ? 0 : -1; }

}  // namespace Platform
