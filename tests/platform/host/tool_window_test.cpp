// The tool window: headless state and recorded presents, injected events,
// and a real second window (through the off-screen video driver).
#include <SDL.h>

#include <cstring>

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/timing.h"
#include "platform/tool_window.h"
#include "platform/window.h"
#include "tests/platform/host/host_test_support.h"
#include "tests/platform/host/sdl_window_support.h"

namespace {

using Platform::ToolWindowEvent;
namespace ToolTest = Platform::ToolWindowTest;

class ToolWindowTest : public host_test::HostTest {
 protected:
  void SetUp() override {
    host_test::HostTest::SetUp();
    ToolTest::Reset();
  }
  void TearDown() override {
    ToolTest::Reset();
    host_test::HostTest::TearDown();
  }
};

// A render target with a 2x2 checker of four colours in its quarters.
Platform::Handle MakeQuarters(int w, int h) {
  Platform::Handle image = Platform::CreateRenderTarget(w, h);
  Platform::Handle previous = Platform::GetDrawTarget();
  Platform::SetDrawTarget(image);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::DrawRect(0, 0, w / 2, h / 2, Platform::PackColor(255, 0, 0), true);
  Platform::DrawRect(w / 2, 0, w, h / 2, Platform::PackColor(0, 255, 0), true);
  Platform::DrawRect(0, h / 2, w / 2, h, Platform::PackColor(0, 0, 255), true);
  Platform::DrawRect(w / 2, h / 2, w, h, Platform::PackColor(255, 255, 255), true);
  Platform::SetDrawTarget(previous);
  return image;
}

uint32_t At(const ToolTest::Presented& f, int x, int y) {
  return f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF;
}

TEST_F(ToolWindowTest, OpenKeepsGeometryAndTitleAndCloseForgetsIt) {
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_FALSE(Platform::IsToolWindowOpen());
  EXPECT_EQ(Platform::GetToolWindow(), nullptr);
  ASSERT_TRUE(Platform::OpenToolWindow("デバッグ", 231, 479, 700, 40));
  EXPECT_TRUE(Platform::IsToolWindowOpen());
  EXPECT_NE(Platform::GetToolWindow(), nullptr);
  int l = 0, t = 0, w = 0, h = 0;
  ASSERT_TRUE(Platform::GetToolWindowGeometry(&l, &t, &w, &h));
  EXPECT_EQ(l, 700);
  EXPECT_EQ(t, 40);
  EXPECT_EQ(w, 231);
  EXPECT_EQ(h, 479);
  EXPECT_EQ(ToolTest::Title(), "デバッグ");
  EXPECT_TRUE(Platform::ToolWindowNeedsRepaint(true)) << "a new window wants its first contents";
  EXPECT_FALSE(Platform::ToolWindowNeedsRepaint(false));

  Platform::CloseToolWindow();
  EXPECT_FALSE(Platform::IsToolWindowOpen());
  EXPECT_FALSE(Platform::GetToolWindowGeometry(&l, &t, &w, &h));
  EXPECT_EQ(ToolTest::OpenCount(), 1);
}

TEST_F(ToolWindowTest, RefusesBadSizes) {
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {20000, 10}}) {
    EXPECT_FALSE(Platform::OpenToolWindow("x", w, h, 0, 0)) << w << "x" << h;
    EXPECT_FALSE(Platform::IsToolWindowOpen());
  }
}

TEST_F(ToolWindowTest, PresentRecordsThePixelsAndKeepsTheDrawTarget) {
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::Handle image = MakeQuarters(40, 30);
  ASSERT_NE(image, Platform::kNoHandle);
  EXPECT_FALSE(Platform::PresentToolWindow(image)) << "no window open";

  ASSERT_TRUE(Platform::OpenToolWindow("t", 40, 30, 0, 0));
  Platform::Handle other = Platform::CreateRenderTarget(8, 8);
  ASSERT_TRUE(Platform::SetDrawTarget(other));
  ASSERT_TRUE(Platform::PresentToolWindow(image));
  EXPECT_EQ(Platform::GetDrawTarget(), other);
  EXPECT_FALSE(Platform::ToolWindowNeedsRepaint(false));

  ToolTest::Presented f;
  ASSERT_TRUE(ToolTest::LastPresent(&f));
  EXPECT_EQ(f.index, 1);
  ASSERT_EQ(f.width, 40);
  ASSERT_EQ(f.height, 30);
  EXPECT_EQ(At(f, 0, 0), 0xFF0000u);
  EXPECT_EQ(At(f, 39, 0), 0x00FF00u);
  EXPECT_EQ(At(f, 0, 29), 0x0000FFu);
  EXPECT_EQ(At(f, 39, 29), 0xFFFFFFu);

  ASSERT_TRUE(Platform::PresentToolWindow(image));
  ASSERT_TRUE(ToolTest::LastPresent(&f));
  EXPECT_EQ(f.index, 2);

  EXPECT_FALSE(Platform::PresentToolWindow(Platform::kNoHandle));
  ToolTest::InjectExpose();
  EXPECT_TRUE(Platform::ToolWindowNeedsRepaint(true));
  Platform::ReleaseHandle(image);
  Platform::ReleaseHandle(other);
}

TEST_F(ToolWindowTest, EventsComeOutInOrderAndCloseDropsThem) {
  ASSERT_EQ(Platform::StartUp(), 0);
  ToolTest::InjectClose();  // no window: ignored
  ASSERT_TRUE(Platform::OpenToolWindow("t", 100, 100, 0, 0));
  ToolWindowEvent e;
  EXPECT_FALSE(Platform::TakeToolWindowEvent(&e));

  ToolTest::InjectButton(5, 6, Platform::kMouseLeft, true);
  ToolTest::InjectButton(7, 8, Platform::kMouseLeft, false);
  ToolTest::InjectWheel(9, 10, -2);
  ToolTest::InjectClose();

  ASSERT_TRUE(Platform::TakeToolWindowEvent(&e));
  EXPECT_EQ(e.kind, ToolWindowEvent::Kind::ButtonDown);
  EXPECT_EQ(e.x, 5);
  EXPECT_EQ(e.y, 6);
  EXPECT_EQ(e.button, Platform::kMouseLeft);
  ASSERT_TRUE(Platform::TakeToolWindowEvent(&e));
  EXPECT_EQ(e.kind, ToolWindowEvent::Kind::ButtonUp);
  EXPECT_EQ(e.x, 7);
  ASSERT_TRUE(Platform::TakeToolWindowEvent(&e));
  EXPECT_EQ(e.kind, ToolWindowEvent::Kind::Wheel);
  EXPECT_EQ(e.notches, -2);
  ASSERT_TRUE(Platform::TakeToolWindowEvent(&e));
  EXPECT_EQ(e.kind, ToolWindowEvent::Kind::Close);
  EXPECT_FALSE(Platform::TakeToolWindowEvent(&e));

  ToolTest::InjectWheel(0, 0, 1);
  Platform::CloseToolWindow();
  ASSERT_TRUE(Platform::OpenToolWindow("t", 100, 100, 0, 0));
  EXPECT_FALSE(Platform::TakeToolWindowEvent(&e)) << "events of a closed window are gone";
}

TEST_F(ToolWindowTest, MainWindowRectFollowsScreenSizeAndScale) {
  ASSERT_EQ(Platform::SetScreenMode(320, 240, 32, 60), 0);
  Platform::SetWindowScale(2.0, -1.0);
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::PlaceWindow(100, 50);
  int l = 0, t = 0, r = 0, b = 0;
  Platform::QueryMainWindowRect(&l, &t, &r, &b);
  EXPECT_EQ(l, 100);
  EXPECT_EQ(t, 50);
  EXPECT_EQ(r, 100 + 640);
  EXPECT_EQ(b, 50 + 480);
}

// ---- A real window (sdl_window_support.h) ----

class ToolWindowSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::UseRealWindow();
    ToolTest::Reset();
    Platform::Headless::Reset();
    ASSERT_FALSE(Platform::Headless::IsActive()) << "the window could not open";
  }
  void TearDown() override {
    ToolTest::Reset();
    host_test::LeaveRealWindow();
  }
};

TEST_F(ToolWindowSdlTest, SecondWindowShowsPixelsAndTakesItsOwnMouseEvents) {
  ASSERT_EQ(Platform::SetScreenMode(160, 120, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  SDL_EventFilter filterBefore = nullptr;
  void* filterDataBefore = nullptr;
  const bool filteredBefore = SDL_GetEventFilter(&filterBefore, &filterDataBefore) == SDL_TRUE;
  ASSERT_TRUE(Platform::OpenToolWindow("tool", 80, 60, 300, 20));
  SDL_Window* window = static_cast<SDL_Window*>(Platform::GetToolWindow());
  ASSERT_NE(window, nullptr);
  const Uint32 windowId = SDL_GetWindowID(window);
  EXPECT_NE(static_cast<void*>(window), Platform::GetMainWindow());

  Platform::Handle image = MakeQuarters(80, 60);
  for (int i = 0; i < 20; ++i) {
    Platform::PumpMessages();
    ASSERT_TRUE(Platform::PresentToolWindow(image));
    Platform::WaitMilliseconds(5);
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  ASSERT_GE(surface->w, 80);
  ASSERT_GE(surface->h, 60);
  auto pixel = [&](int x, int y) {
    Uint32 v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
    Uint8 r, g, b;
    SDL_GetRGB(v, surface->format, &r, &g, &b);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
  };
  EXPECT_EQ(pixel(1, 1), 0xFF0000u);
  EXPECT_EQ(pixel(78, 1), 0x00FF00u);
  EXPECT_EQ(pixel(1, 58), 0x0000FFu);
  EXPECT_EQ(pixel(78, 58), 0xFFFFFFu);

  // A click in the tool window is its event and not the main window's.
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(window);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = 12;
  e.button.y = 34;
  EXPECT_EQ(SDL_PushEvent(&e), 0) << "the filter keeps the event out of the queue";
  e.type = SDL_WINDOWEVENT;
  e.window = SDL_WindowEvent{};
  e.window.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(window);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 0) << "the filter keeps the event out of the queue";
  Platform::PumpMessages();
  EXPECT_EQ(Platform::ReadMouseButtons(), 0);
  EXPECT_FALSE(Platform::PollCloseRequest(false)) << "closing the tool window is not the game's close";
  Platform::ToolWindowEvent ev;
  ASSERT_TRUE(Platform::TakeToolWindowEvent(&ev));
  EXPECT_EQ(ev.kind, Platform::ToolWindowEvent::Kind::ButtonDown);
  EXPECT_EQ(ev.x, 12);
  EXPECT_EQ(ev.y, 34);
  ASSERT_TRUE(Platform::TakeToolWindowEvent(&ev));
  EXPECT_EQ(ev.kind, Platform::ToolWindowEvent::Kind::Close);

  Platform::CloseToolWindow();
  EXPECT_EQ(SDL_GetWindowFromID(windowId), nullptr);
  // Closed, it hands the events back: the filter there was before is the
  // one in place again, and a click reaches the game's queue.
  SDL_EventFilter filterAfter = nullptr;
  void* filterDataAfter = nullptr;
  EXPECT_EQ(SDL_GetEventFilter(&filterAfter, &filterDataAfter) == SDL_TRUE, filteredBefore);
  EXPECT_EQ(filterAfter, filterBefore);
  EXPECT_EQ(filterDataAfter, filterDataBefore);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = windowId;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  EXPECT_EQ(SDL_PushEvent(&e), 1) << "the event is queued";
  SDL_FlushEvent(SDL_MOUSEBUTTONDOWN);
  Platform::ReleaseHandle(image);
}

}  // namespace
