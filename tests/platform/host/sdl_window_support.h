// The set-up of the tests of the real SDL window (tests/support/real_window.h:
// SDL's off-screen video driver unless RUNNER_TEST_WINDOW=1 asks for the
// display at hand).
#pragma once

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>

#include "platform/graphics/surface.h"
#include "platform/host/headless.h"
#include "platform/host/sdl_backend.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "tests/platform/host/host_test_support.h"
#include "tests/support/real_window.h"

namespace host_test {

// Lets the platform open a real window at its next start.
inline void UseRealWindow() {
  ClearRunnerEnvironment();
  real_window::Use();
}

inline void LeaveRealWindow() {
  Platform::Headless::Reset();
  ClearRunnerEnvironment();
  real_window::Leave();
}

class SdlWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    UseRealWindow();
    Platform::Headless::Reset();
    ASSERT_FALSE(Platform::Headless::IsActive()) << "the window could not open";
    Platform::Host::Sdl::SetWindowCapture(true);
  }
  void TearDown() override { LeaveRealWindow(); }

  // Presents until the window shows the given client size (window changes
  // are asynchronous), then returns the capture.
  static Platform::Host::CapturedFrame PresentAt(int width, int height) {
    Platform::Host::CapturedFrame shot;
    for (int tries = 0; tries < 100; ++tries) {
      Platform::PumpMessages();
      Platform::PresentFrame();
      if (Platform::Host::Sdl::GetWindowCapture(&shot) && shot.width == width && shot.height == height) {
        // Let the window settle at its new size before looking.
        for (int settle = 0; settle < 3; ++settle) {
          Platform::WaitMilliseconds(10);
          Platform::PresentFrame();
        }
        Platform::Host::Sdl::GetWindowCapture(&shot);
        return shot;
      }
      Platform::WaitMilliseconds(10);
    }
    ADD_FAILURE() << "window never reached " << width << "x" << height << " (last " << shot.width
                  << "x" << shot.height << ")";
    return shot;
  }

  // The colour 0xRRGGBB of a window pixel.
  static uint32_t At(const Platform::Host::CapturedFrame& f, int x, int y) {
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return 0xDEADBEEFu;
    return f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF;
  }
};

// Fills the back buffer pixel by pixel: colour(x, y) gives 0xRRGGBB.
template <typename Colour>
void PaintBackBuffer(Colour colour) {
  pixman_image_t* back = Platform::Internal::BackBufferPixels();
  ASSERT_NE(back, nullptr);
  const int w = pixman_image_get_width(back), h = pixman_image_get_height(back);
  auto* px = reinterpret_cast<uint32_t*>(pixman_image_get_data(back));
  const int stride = pixman_image_get_stride(back) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * stride + x] = 0xFF000000u | colour(x, y);
}

}  // namespace host_test
