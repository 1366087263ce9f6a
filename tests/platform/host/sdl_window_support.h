// The set-up of the tests of the real SDL window (tests/support/real_window.h:
// SDL's off-screen video driver unless RUNNER_TEST_WINDOW=1 asks for the
// display at hand), and the window system's events and pads they give it.
#pragma once

#include <gtest/gtest.h>
#include <pixman.h>

#include <SDL.h>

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

// Events put into SDL's queue as the window system would.
inline Uint32 GameWindowId() { return SDL_GetWindowID(static_cast<SDL_Window*>(Platform::GetMainWindow())); }

inline void PushEvent(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << "event type " << e.type; }

inline void PushWindowEvent(SDL_WindowEventID event, Uint32 windowId, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId;
  e.window.event = static_cast<Uint8>(event);
  e.window.data1 = data1;
  e.window.data2 = data2;
  PushEvent(e);
}

inline void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode key) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = GameWindowId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = key;
  PushEvent(e);
}

inline void PushMouseButton(bool down, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = GameWindowId();
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  PushEvent(e);
}

#if SDL_VERSION_ATLEAST(2, 24, 0)
// Plugs in a pad of SDL's virtual joystick driver (as a device would appear)
// and returns its instance id.
inline SDL_JoystickID PlugInPad(SDL_JoystickType type, Uint16 vendor, Uint16 product, int axes, int buttons,
                         int hats, const char* name) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = static_cast<Uint16>(type);
  desc.naxes = static_cast<Uint16>(axes);
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.nhats = static_cast<Uint16>(hats);
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.name = name;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  EXPECT_GE(index, 0) << SDL_GetError();
  return index >= 0 ? SDL_JoystickGetDeviceInstanceID(index) : -1;
}

inline void Unplug(SDL_JoystickID id) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0);
}

// Its buttons, axes and hats as the device would report them (read at the
// next pump).
inline SDL_Joystick* PadDevice(SDL_JoystickID id) {
  SDL_Joystick* js = SDL_JoystickFromInstanceID(id);
  EXPECT_NE(js, nullptr) << "the pad was not opened";
  return js;
}
#endif

}  // namespace host_test
