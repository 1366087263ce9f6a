// Checks of the real window: what a player sees of the presented screen.
// They run through SDL's off-screen video driver (sdl_window_support.h).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/host/sdl_backend.h"
#include "platform/input.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "tests/platform/host/sdl_window_support.h"
#include "tests/support/named_notices.h"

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

// With the window open, the desktop's client area leaves the frame out: the
// frame the desktop reports for the window, or an allowance of at least a
// title bar where it reports none (the off-screen driver); the window
// fitted to it keeps its bottom rows on the desktop.
TEST_F(SdlWindowTest, TheDesktopClientAreaLeavesRoomForTheWindowFrame) {
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  Platform::SetWindowFrameStyle(7);
  ASSERT_EQ(Platform::StartUp(), 0);
  const int display = Platform::DisplayUnderPointer();
  Platform::DisplayRect usable;
  ASSERT_TRUE(Platform::GetDisplayUsableBounds(display, &usable));
  int w = 0, h = 0;
  Platform::GetDesktopClientSize(&w, &h);
  int frameW = 0, frameH = 0;
  if (Host::Sdl::WindowFrameSize(&frameW, &frameH)) {
    EXPECT_EQ(w, usable.right - usable.left - frameW);
    EXPECT_EQ(h, usable.bottom - usable.top - frameH);
  } else {
    EXPECT_GT(usable.right - usable.left - w, 0);
    EXPECT_GE(usable.bottom - usable.top - h, 24);
  }
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
}

// ---- Scaling and placement ----

constexpr uint32_t kRed = 0xFF0000u, kBlue = 0x0000FFu, kGreen = 0x00FF00u, kWhite = 0xFFFFFFu;

uint32_t Checkerboard(int x, int y) { return ((x + y) & 1) != 0 ? kBlue : kRed; }

bool IsEither(uint32_t colour, uint32_t a, uint32_t b) { return colour == a || colour == b; }

// The window pixel in the middle of screen pixel s of a screen n pixels
// wide shown over w window pixels.
int MiddleOf(int s, int n, int w) { return static_cast<int>((2 * s + 1) * static_cast<int64_t>(w) / (2 * n)); }

int Enlarged(int n, double scale) { return static_cast<int>(std::lround(n * scale)); }

// The scaling filter on a checkerboard of single pixels. Sharp (1): every
// window pixel is one of the two colours, each screen pixel shown in its
// own. Smooth (0): a window that is not a whole multiple of the screen shows
// blended colours, yet where the screen can first be enlarged by a whole
// number (twice or more) each screen pixel keeps its own colour in its
// middle; a whole multiple stays sharp.
TEST_F(SdlWindowTest, ScalingFilterStretchesSmoothlyOrSharply) {
  constexpr int kW = 32, kH = 24;
  struct Case {
    double scale;
    int filter;
    bool blended;      // colours other than the two appear
    bool sharpMiddle;  // the middle of each screen pixel shows its colour
  } cases[] = {
      {1.5, 1, false, true}, {2.5, 1, false, true}, {3.5, 1, false, true},
      {2.0, 0, false, true}, {3.0, 0, false, true},
      {1.5, 0, true, false}, {2.5, 0, true, true}, {3.5, 0, true, true},
  };
  ASSERT_EQ(Platform::SetScreenMode(kW, kH, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  host_test::PaintBackBuffer(Checkerboard);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", filter " << c.filter);
    Platform::SetScalingFilter(c.filter, 0);
    Platform::SetWindowScale(c.scale, -1.0);
    const int ww = Enlarged(kW, c.scale), wh = Enlarged(kH, c.scale);
    Host::CapturedFrame f = PresentAt(ww, wh);
    ASSERT_EQ(f.width, ww);
    int blended = 0;
    for (int y = 0; y < wh; ++y)
      for (int x = 0; x < ww; ++x) blended += IsEither(At(f, x, y), kRed, kBlue) ? 0 : 1;
    if (c.blended)
      EXPECT_GT(blended, ww * wh / 4);
    else
      EXPECT_EQ(blended, 0);
    if (!c.sharpMiddle) continue;
    int wrong = 0;
    for (int sy = 0; sy < kH; ++sy)
      for (int sx = 0; sx < kW; ++sx)
        wrong += At(f, MiddleOf(sx, kW, ww), MiddleOf(sy, kH, wh)) == Checkerboard(sx, sy) ? 0 : 1;
    EXPECT_EQ(wrong, 0) << "screen pixels not shown in their own colour";
  }
}

// Smooth scaling after the window is resized to another whole-number
// enlargement (2.5 times the screen, then 4.25 times, then back): the screen
// is enlarged by the new whole number before the rest is smoothed, so the
// softened edge between two screen pixels stays within one and a quarter
// window pixels: at most two window pixels of a row are blended at each
// edge, and the middle of each screen pixel shows its own colour. Each size
// shows the frame presented now.
TEST_F(SdlWindowTest, SmoothScalingFollowsAResizeToAnotherWholeNumberEnlargement) {
  constexpr int kW = 32, kH = 24;
  ASSERT_EQ(Platform::SetScreenMode(kW, kH, 32, 60), 0);
  Platform::SetScalingFilter(0, 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  struct Step {
    double scale;
    uint32_t even, odd;  // colours of the even and odd screen columns
  } steps[] = {{2.5, kRed, kBlue}, {4.25, kGreen, kWhite}, {3.5, kRed, kBlue}, {2.5, kWhite, kGreen}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "scale " << step.scale);
    host_test::PaintBackBuffer([&](int x, int) { return (x & 1) != 0 ? step.odd : step.even; });
    Platform::SetWindowScale(step.scale, -1.0);
    const int ww = Enlarged(kW, step.scale);
    Host::CapturedFrame f = PresentAt(ww, Enlarged(kH, step.scale));
    ASSERT_EQ(f.width, ww);
    const int y = f.height / 2;
    int blended = 0, run = 0, longestRun = 0;
    for (int x = 0; x < ww; ++x) {
      const bool plain = IsEither(At(f, x, y), step.even, step.odd);
      run = plain ? 0 : run + 1;
      longestRun = std::max(longestRun, run);
      blended += plain ? 0 : 1;
    }
    EXPECT_GE(blended, kW / 2) << "the edges are not smoothed";
    EXPECT_LE(longestRun, 2) << "an edge is softened over more than two window pixels";
    for (int sx = 0; sx < kW; ++sx)
      EXPECT_EQ(At(f, MiddleOf(sx, kW, ww), y), (sx & 1) != 0 ? step.odd : step.even) << "column " << sx;
  }
}

// Smooth scaling after the screen changes size under the same window scale
// (2.5 times: enlarged twice, then smoothed): whether its width, its height
// or both change, the middle of each screen pixel shows its own colour.
TEST_F(SdlWindowTest, SmoothScalingFollowsAScreenOfAnotherSize) {
  ASSERT_EQ(Platform::SetScreenMode(32, 24, 32, 60), 0);
  Platform::SetScalingFilter(0, 0);
  Platform::SetWindowScale(2.5, -1.0);
  ASSERT_EQ(Platform::StartUp(), 0);
  struct Size {
    int w, h;
  } sizes[] = {{32, 24}, {40, 24}, {40, 32}, {24, 16}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    ASSERT_EQ(Platform::SetScreenMode(size.w, size.h, 32, 60), 0);
    host_test::PaintBackBuffer(Checkerboard);
    const int ww = Enlarged(size.w, 2.5), wh = Enlarged(size.h, 2.5);
    Host::CapturedFrame f = PresentAt(ww, wh);
    ASSERT_EQ(f.width, ww);
    int wrong = 0;
    for (int sy = 0; sy < size.h; ++sy)
      for (int sx = 0; sx < size.w; ++sx)
        wrong += At(f, MiddleOf(sx, size.w, ww), MiddleOf(sy, size.h, wh)) == Checkerboard(sx, sy) ? 0 : 1;
    EXPECT_EQ(wrong, 0) << "screen pixels not shown in their own colour";
  }
}

// A screen size changed while the window is open is shown whole, whether
// its width, its height or both change.
TEST_F(SdlWindowTest, AScreenOfAnotherSizeIsShownWhole) {
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  Platform::SetWindowScale(2.0, -1.0);
  Platform::SetScalingFilter(1, 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  DrawHalves();
  PresentAt(128, 96);
  struct Size {
    int w, h;
  } sizes[] = {{96, 48}, {96, 64}, {40, 64}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    ASSERT_EQ(Platform::SetScreenMode(size.w, size.h, 32, 60), 0);
    DrawHalves();
    Host::CapturedFrame f = PresentAt(2 * size.w, 2 * size.h);
    ASSERT_EQ(f.width, 2 * size.w);
    int wrong = 0;
    for (int y = 0; y < f.height; y += 7)
      for (int x = 0; x < f.width; ++x) wrong += At(f, x, y) == (x < size.w ? kRed : kBlue) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
  }
}

// A window of another shape than the screen shows the screen as large as
// fits, centred, with black bars where it does not reach; the screen's first
// column is its left half's colour and its last the right half's.
TEST_F(SdlWindowTest, TheScreenIsCentredWithBlackBarsWhereItsShapeDiffers) {
  struct Case {
    int sw, sh;
    double scaleX, scaleY;
    int filter;
    int x, y, w, h;  // where the screen lies in the window
  } cases[] = {
      {64, 32, 2.0, 4.0, 1, 0, 32, 128, 64},        // 128 x 128: bars above and below
      {32, 64, 4.0, 2.0, 1, 32, 0, 64, 128},        // 128 x 128: bars left and right
      {64, 32, 1.5625, 3.125, 0, 0, 25, 100, 50},   // 100 x 100, smooth
      {48, 64, 3.0, 1.25, 0, 42, 0, 60, 80},        // 144 x 80, smooth
  };
  ASSERT_EQ(Platform::StartUp(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " at " << c.scaleX << " x " << c.scaleY);
    ASSERT_EQ(Platform::SetScreenMode(c.sw, c.sh, 32, 60), 0);
    Platform::SetScalingFilter(c.filter, 0);
    Platform::SetWindowScale(c.scaleX, c.scaleY);
    DrawHalves();
    Host::CapturedFrame f = PresentAt(Enlarged(c.sw, c.scaleX), Enlarged(c.sh, c.scaleY));
    ASSERT_GT(f.width, 0);
    int barsLit = 0, screenBlack = 0;
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        const bool black = At(f, x, y) == 0;
        barsLit += !inside && !black ? 1 : 0;
        screenBlack += inside && black ? 1 : 0;
      }
    }
    EXPECT_EQ(barsLit, 0);
    EXPECT_EQ(screenBlack, 0);
    EXPECT_EQ(At(f, c.x, c.y + c.h / 2), kRed);
    EXPECT_EQ(At(f, c.x + c.w - 1, c.y + c.h / 2), kBlue);
  }
}

// A window the window system will not make (SDL refuses one past 16384
// pixels a side) fails the start with its notice alone: SDL's English
// reason is not said.
TEST_F(SdlWindowTest, AWindowThatCannotBeMadeFailsTheStartWithItsNotice) {
  const named_notices::Scope wording;
  ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
  Platform::SetWindowScale(40.0, -1.0);
  testing::internal::CaptureStderr();
  const int started = Platform::StartUp();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(started, -1);
  EXPECT_FALSE(Platform::IsStarted());
  EXPECT_FALSE(Platform::StartUpLacksDisplay());
  EXPECT_EQ(err, named_notices::SaidLine(Platform::Notice::WindowNotMade));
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
