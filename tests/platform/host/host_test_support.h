// Shared set-up of the host tests: every test starts from a clean headless
// platform with no RUNNER_* settings except RUNNER_HEADLESS=1.
#pragma once

#include <gtest/gtest.h>
#include <pixman.h>
#include <stdlib.h>

#include <string>

#include "platform/graphics/surface.h"
#include "platform/host/headless.h"

namespace host_test {

inline void ClearRunnerEnvironment() {
  for (const char* name : {"RUNNER_FRAMES", "RUNNER_FRAME_SECONDS", "RUNNER_BOX_SECONDS", "RUNNER_INPUT", "RUNNER_FINAL_SCREENSHOT",
                           "RUNNER_LOCAL_TIME", "RUNNER_LOG_FILE"})
    unsetenv(name);
  setenv("RUNNER_HEADLESS", "1", 1);
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearRunnerEnvironment();
    Platform::Headless::Reset();
  }
  void TearDown() override {
    Platform::Headless::Reset();
    ClearRunnerEnvironment();
  }
};

// Fills the whole back buffer with one opaque colour 0xRRGGBB.
inline void FillBackBuffer(uint32_t rgb) {
  pixman_image_t* back = Platform::Internal::BackBufferPixels();
  ASSERT_NE(back, nullptr);
  pixman_color_t c;
  c.red = static_cast<uint16_t>(((rgb >> 16) & 0xFF) * 257);
  c.green = static_cast<uint16_t>(((rgb >> 8) & 0xFF) * 257);
  c.blue = static_cast<uint16_t>((rgb & 0xFF) * 257);
  c.alpha = 0xFFFF;
  pixman_box32_t box{0, 0, pixman_image_get_width(back), pixman_image_get_height(back)};
  pixman_image_fill_boxes(PIXMAN_OP_SRC, back, &c, 1, &box);
}

// A unique path in the test's working folder.
inline std::string TempPath(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("host_") + info->test_suite_name() + "_" + info->name() + "_" + name;
}

}  // namespace host_test
