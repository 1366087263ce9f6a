// Checks of the real window: what a player sees of the presented screen.
// They run through SDL's off-screen video driver (sdl_window_support.h).
#include <SDL.h>

#include <algorithm>

#include "platform/host/sdl_backend.h"
#include "platform/input.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "tests/platform/host/sdl_window_support.h"

namespace {

namespace Host = Platform::Host;

using SdlWindowTest = host_test::SdlWindowFixture;

// Left half red, right half blue.
void DrawHalves() {
  pixman_image_t* back = Platform::Internal::BackBufferPixels();
  int w = pixman_image_get_width(back), h = pixman_image_get_height(back);
  auto* px = reinterpret_cast<uint32_t*>(pixman_image_get_data(back));
  int stride = pixman_image_get_stride(back) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * stride + x] = x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
}

TEST_F(SdlWindowTest, PresentsAtIntegerAndFractionalScales) {
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  Platform::SetWindowScale(2.0, -1.0);
  Platform::SetScalingFilter(1, 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  ASSERT_NE(Platform::GetMainWindow(), nullptr);
  DrawHalves();
  Host::CapturedFrame f = PresentAt(128, 96);
  EXPECT_EQ(At(f, 0, 0), 0xFF0000u);
  EXPECT_EQ(At(f, 63, 95), 0xFF0000u);
  EXPECT_EQ(At(f, 64, 0), 0x0000FFu);
  EXPECT_EQ(At(f, 127, 95), 0x0000FFu);

  Platform::SetWindowScale(1.5, -1.0);
  f = PresentAt(96, 72);
  EXPECT_EQ(At(f, 47, 10), 0xFF0000u);
  EXPECT_EQ(At(f, 48, 10), 0x0000FFu);

  // Smooth: the edge between the halves is blended.
  Platform::SetScalingFilter(0, 0);
  f = PresentAt(96, 72);
  bool blended = false;
  for (int x = 40; x < 56; ++x) {
    uint32_t c = At(f, x, 30);
    blended = blended || (c != 0xFF0000u && c != 0x0000FFu);
  }
  EXPECT_TRUE(blended);
  EXPECT_EQ(At(f, 2, 30), 0xFF0000u);
  EXPECT_EQ(At(f, 93, 30), 0x0000FFu);
}

TEST_F(SdlWindowTest, OtherAspectIsLetterboxedAndTheMouseMapsBack) {
  // A 64x32 screen in a 128x128 window: bars of 32 pixels above and below.
  ASSERT_EQ(Platform::SetScreenMode(64, 32, 32, 60), 0);
  Platform::SetScalingFilter(1, 0);
  Platform::SetWindowScale(2.0, 4.0);
  ASSERT_EQ(Platform::StartUp(), 0);
  DrawHalves();
  Host::CapturedFrame f = PresentAt(128, 128);
  EXPECT_EQ(At(f, 1, 33), 0xFF0000u);
  EXPECT_EQ(At(f, 126, 94), 0x0000FFu);
  EXPECT_EQ(At(f, 64, 10), 0u);   // bar above
  EXPECT_EQ(At(f, 64, 120), 0u);  // bar below

  Platform::WarpMousePointer(50, 20);
  int x = -1, y = -1;
  for (int tries = 0; tries < 20; ++tries) {
    Platform::WaitMilliseconds(10);
    Platform::GetMousePosition(&x, &y);
  }
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 20);
}

// Full screen where no window manager resizes the window (the off-screen
// driver and xvfb-run have none): the window covers its display, so the
// frame laid out for the screen is seen whole, not an enlarged corner of it.
TEST_F(SdlWindowTest, FullScreenCoversTheDisplayWithoutAWindowManager) {
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  Platform::SetScalingFilter(1, 0);
  Platform::SetWindowedMode(false);
  ASSERT_EQ(Platform::StartUp(), 0);
  SDL_Rect bounds{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
  DrawHalves();
  Host::CapturedFrame f = PresentAt(bounds.w, bounds.h);
  // The frame is centred at the largest scale: its right half reaches far
  // past the 128 x 96 a window of the game's own size would show.
  const int scale = std::min(bounds.w / 64, bounds.h / 48);
  const int left = (bounds.w - 64 * scale) / 2, top = (bounds.h - 48 * scale) / 2;
  EXPECT_EQ(At(f, left + 2, top + 2), 0xFF0000u);
  EXPECT_EQ(At(f, left + 64 * scale - 3, top + 48 * scale - 3), 0x0000FFu);
}

TEST_F(SdlWindowTest, TitleAndCloseRequest) {
  Platform::SetWindowTitle("ウィンドウ");
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_EQ(Platform::PumpMessages(), 0);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(Platform::PumpMessages(), -1);
  EXPECT_TRUE(Platform::PollCloseRequest(false));
}

}  // namespace

namespace {

// A long frame sees the close button through the look that takes no other
// message out of the queue.
TEST_F(SdlWindowTest, ALongFrameSeesTheCloseOfTheWindow) {
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::PumpMessages();
  SDL_Delay(30);  // the look asks the window only every few milliseconds
  EXPECT_FALSE(Platform::CloseRequestedDuringFrame());
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Platform::GetMainWindow()));
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  SDL_Delay(30);
  EXPECT_TRUE(Platform::CloseRequestedDuringFrame());
  EXPECT_TRUE(Platform::IsClosing());
  Platform::ShutDown();
}

}  // namespace
