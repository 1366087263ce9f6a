#include <gtest/gtest.h>

#include "platform/host/present_math.h"

namespace {

using Platform::Host::ComputePresentRect;
using Platform::Host::IntegerPrescale;
using Platform::Host::PixelRect;
using Platform::Host::ScreenToWindow;
using Platform::Host::WindowToScreen;

TEST(PresentMath, LetterboxRectangles) {
  struct Case {
    int ww, wh, sw, sh;
    PixelRect r;
  } cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},        // scale 1
      {1280, 960, 640, 480, {0, 0, 1280, 960}},      // scale 2
      {960, 720, 640, 480, {0, 0, 960, 720}},        // scale 1.5
      {1920, 1080, 640, 480, {240, 0, 1440, 1080}},  // bars left and right
      {640, 800, 640, 480, {0, 160, 640, 480}},      // bars top and bottom
      {1000, 1000, 320, 240, {0, 125, 1000, 750}},
      {641, 481, 640, 480, {0, 0, 641, 481}},        // rounding stays inside
      {0, 480, 640, 480, {0, 0, 0, 0}},
      {640, 480, 0, 480, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    PixelRect r = ComputePresentRect(c.ww, c.wh, c.sw, c.sh);
    EXPECT_EQ(r.x, c.r.x) << c.ww << "x" << c.wh;
    EXPECT_EQ(r.y, c.r.y) << c.ww << "x" << c.wh;
    EXPECT_EQ(r.w, c.r.w) << c.ww << "x" << c.wh;
    EXPECT_EQ(r.h, c.r.h) << c.ww << "x" << c.wh;
  }
}

TEST(PresentMath, IntegerPrescaleIsTheLargestFittingMultiple) {
  EXPECT_EQ(IntegerPrescale({0, 0, 1440, 1080}, 640, 480), 2);
  EXPECT_EQ(IntegerPrescale({0, 0, 1920, 1440}, 640, 480), 3);
  EXPECT_EQ(IntegerPrescale({0, 0, 960, 720}, 640, 480), 1);
  EXPECT_EQ(IntegerPrescale({0, 0, 300, 200}, 640, 480), 1);  // smaller than the screen
  EXPECT_EQ(IntegerPrescale({0, 0, 1280, 900}, 640, 480), 1);
  EXPECT_EQ(IntegerPrescale({0, 0, 100, 100}, 0, 0), 1);
  // A flat screen whose rectangle is one pixel short of twice its width
  // while the height rounds up to twice its own: the width decides.
  EXPECT_EQ(IntegerPrescale(ComputePresentRect(1279, 600, 640, 240), 640, 240), 1);
}

TEST(PresentMath, WindowPositionsMapToScreenPixels) {
  // 640x480 shown at 1440x1080 with 240-pixel bars on a 1920x1080 window.
  PixelRect r = ComputePresentRect(1920, 1080, 640, 480);
  struct Case {
    int wx, wy, sx, sy;
  } cases[] = {
      {240, 0, 0, 0},       {1679, 1079, 639, 479}, {960, 540, 320, 240},
      {242, 2, 0, 0},       {243, 3, 1, 1},         {239, 0, -1, 0},
      {0, 0, -107, 0},      {1680, 1080, 640, 480}, {1919, 540, 746, 240},
  };
  for (const Case& c : cases) {
    int sx = 0, sy = 0;
    WindowToScreen(r, 640, 480, c.wx, c.wy, &sx, &sy);
    EXPECT_EQ(sx, c.sx) << c.wx << "," << c.wy;
    EXPECT_EQ(sy, c.sy) << c.wx << "," << c.wy;
  }
  // Fractional scale 1.5 without bars.
  PixelRect f = ComputePresentRect(960, 720, 640, 480);
  int sx = 0, sy = 0;
  WindowToScreen(f, 640, 480, 959, 719, &sx, &sy);
  EXPECT_EQ(sx, 639);
  EXPECT_EQ(sy, 479);
  WindowToScreen(f, 640, 480, 3, 4, &sx, &sy);
  EXPECT_EQ(sx, 2);
  EXPECT_EQ(sy, 2);
}

TEST(PresentMath, ScreenToWindowIsTheInverse) {
  // Every screen pixel has a window pixel when the screen is not shrunk.
  for (PixelRect r : {ComputePresentRect(1920, 1080, 640, 480), ComputePresentRect(960, 720, 640, 480),
                      ComputePresentRect(641, 481, 640, 480)}) {
    for (int sx : {0, 1, 100, 319, 639}) {
      for (int sy : {0, 5, 240, 479}) {
        int wx, wy, bx, by;
        ScreenToWindow(r, 640, 480, sx, sy, &wx, &wy);
        WindowToScreen(r, 640, 480, wx, wy, &bx, &by);
        EXPECT_EQ(bx, sx) << r.w;
        EXPECT_EQ(by, sy) << r.w;
      }
    }
  }
}

}  // namespace
