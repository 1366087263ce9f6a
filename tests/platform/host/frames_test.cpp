#include <png.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/timing.h"
#include "platform/window.h"
#include "tests/platform/host/host_test_support.h"

namespace {

using host_test::FillBackBuffer;
using host_test::HostTest;
namespace Headless = Platform::Headless;

// Reads a PNG as 0xRRGGBB pixels.
bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint32_t>* rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  rgb->resize(static_cast<size_t>(*w) * *h);
  for (size_t i = 0; i < rgb->size(); ++i)
    (*rgb)[i] = (bytes[i * 3] << 16) | (bytes[i * 3 + 1] << 8) | bytes[i * 3 + 2];
  return true;
}

using FramesTest = HostTest;

TEST_F(FramesTest, PresentNeedsAScreenAndStartUpMakesA640x480One) {
  EXPECT_EQ(Platform::PresentFrame(), -1);
  EXPECT_EQ(Headless::PresentedFrameCount(), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_EQ(Platform::GetScreenWidth(), 640);
  EXPECT_EQ(Platform::GetScreenHeight(), 480);
  EXPECT_EQ(Platform::PresentFrame(), 0);
  Headless::Frame f;
  ASSERT_TRUE(Headless::GetFrame(0, &f));
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 480);
  EXPECT_EQ(f.pixels[0], 0xFF000000u);  // cleared to opaque black
}

TEST_F(FramesTest, BadScreenSizesAreRefused) {
  EXPECT_EQ(Platform::SetScreenMode(0, 480, 32, 60), -1);
  EXPECT_EQ(Platform::SetScreenMode(640, -1, 32, 60), -1);
  EXPECT_EQ(Platform::SetScreenMode(100000, 10, 32, 60), -1);
  EXPECT_EQ(Platform::GetScreenWidth(), 0);
}

TEST_F(FramesTest, KeepsTheNewestFramesWithTheirPixels) {
  ASSERT_EQ(Platform::SetScreenMode(8, 4, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  Headless::SetFrameHistoryLimit(3);
  const uint32_t colours[] = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  for (uint32_t c : colours) {
    FillBackBuffer(c);
    ASSERT_EQ(Platform::PresentFrame(), 0);
  }
  // Drawing after presenting does not change the kept copy.
  FillBackBuffer(0xFFFFFF);
  EXPECT_EQ(Headless::PresentedFrameCount(), 5);
  EXPECT_EQ(Headless::KeptFrameCount(), 3);
  for (int back = 0; back < 3; ++back) {
    Headless::Frame f;
    ASSERT_TRUE(Headless::GetFrame(back, &f));
    EXPECT_EQ(f.index, 5 - back);
    ASSERT_EQ(f.pixels.size(), 32u);
    for (uint32_t p : f.pixels) ASSERT_EQ(p, 0xFF000000u | colours[4 - back]);
  }
  EXPECT_FALSE(Headless::GetFrame(3, nullptr));
  EXPECT_FALSE(Headless::GetFrame(-1, nullptr));
  Headless::SetFrameHistoryLimit(1);
  EXPECT_EQ(Headless::KeptFrameCount(), 1);
}

TEST_F(FramesTest, WritesAFrameAsPng) {
  ASSERT_EQ(Platform::SetScreenMode(5, 3, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  FillBackBuffer(0x204060);
  pixman_image_t* back = Platform::Internal::BackBufferPixels();
  // One distinct pixel at (4, 2).
  reinterpret_cast<uint32_t*>(pixman_image_get_data(back))[2 * pixman_image_get_stride(back) / 4 + 4] =
      0xFFABCDEFu;
  ASSERT_EQ(Platform::PresentFrame(), 0);
  const std::string path = host_test::TempPath("frame.png");
  ASSERT_TRUE(Headless::WriteFramePng(0, path));
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
  ASSERT_TRUE(ReadPng(path, &w, &h, &rgb));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(rgb[0], 0x204060u);
  EXPECT_EQ(rgb[2 * 5 + 4], 0xABCDEFu);
  EXPECT_FALSE(Headless::WriteFramePng(1, path + ".none"));
  EXPECT_FALSE(Headless::WriteFramePng(0, "/nonexistent-folder/x.png"));
  std::remove(path.c_str());
}

TEST_F(FramesTest, FrameLimitRaisesACloseRequestAfterNFrames) {
  setenv("RUNNER_FRAMES", "3", 1);
  Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  int frames = 0;
  while (Platform::PumpMessages() == 0) {
    ASSERT_EQ(Platform::PresentFrame(), 0);
    ASSERT_LT(++frames, 50);
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(Headless::PresentedFrameCount(), 3);
  EXPECT_TRUE(Platform::PollCloseRequest(false));
  EXPECT_TRUE(Platform::IsClosing());
}

TEST_F(FramesTest, FrameLimitAlsoEndsARunThatStopsPresenting) {
  setenv("RUNNER_FRAMES", "30", 1);
  Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  // Waiting for a key that never comes: no frame is presented.
  int waits = 0;
  while (Platform::PumpMessages() == 0) {
    Platform::WaitMilliseconds(16);
    ASSERT_LT(++waits, 10000);
  }
  EXPECT_EQ(Headless::PresentedFrameCount(), 0);
  // Not before the frames could have been shown at 30 fps plus the slack.
  EXPECT_GT(Headless::VirtualMicroseconds(), 30 * 33334 + 10'000'000);
  EXPECT_LT(Headless::VirtualMicroseconds(), 30 * 33334 + 10'100'000);
  EXPECT_TRUE(Platform::IsClosing());
}

// A frame of a bounded run that works far longer than the run's frames
// take (a game building indexes of a million names in its first frame on a
// slow or busy machine) runs to its end: the run's frame count alone never
// cuts a frame for its real time. Before, a frame past RUNNER_FRAMES x 33 ms
// and ten seconds closed the run, so its outcome hung on the machine.
TEST_F(FramesTest, AFrameOfABoundedRunIsNotCutForItsRealTime) {
  setenv("RUNNER_FRAMES", "1", 1);
  Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  ASSERT_EQ(Platform::PumpMessages(), 0);
  // Longer than one frame's time at 30 fps and ten seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(10'200));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Platform::CloseRequestedDuringFrame());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(Platform::IsClosing());
  Platform::ShutDown();
}

// A run that states RUNNER_FRAME_SECONDS is closed in order by a frame that
// runs that long (a game's endless loop), with a line saying so; a value
// that is not a number of seconds is reported and states no bound.
TEST_F(FramesTest, AFrameRunningPastTheStatedSecondsClosesTheRun) {
  setenv("RUNNER_FRAME_SECONDS", "1", 1);
  Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  ASSERT_EQ(Platform::PumpMessages(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1'100));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Platform::CloseRequestedDuringFrame());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("runner: one frame ran for ", 0), 0u) << said;
  EXPECT_NE(said.find(" s without ending; RUNNER_FRAME_SECONDS=1 closes the run\n"), std::string::npos) << said;
  EXPECT_TRUE(Platform::IsClosing());
  EXPECT_EQ(Platform::PumpMessages(), -1);
  Platform::ShutDown();

  for (const char* bad : {"0", "-1", "1x", "2000000"}) {
    SCOPED_TRACE(bad);
    setenv("RUNNER_FRAME_SECONDS", bad, 1);
    Headless::Reset();
    testing::internal::CaptureStderr();
    ASSERT_EQ(Platform::StartUp(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(std::string("RUNNER_FRAME_SECONDS=") + bad +
                                                          " is not a number of seconds"),
              std::string::npos);
    ASSERT_EQ(Platform::PumpMessages(), 0);
    if (std::string(bad) == "1x") {
      std::this_thread::sleep_for(std::chrono::milliseconds(1'100));
      EXPECT_FALSE(Platform::CloseRequestedDuringFrame());
    }
    Platform::ShutDown();
  }
}

// SIGTERM and SIGINT are caught from the program's first step: one that
// comes before StartUp is seen by the start's looks, and closes the window
// at its first look if the start opens it all the same. A close left by an
// earlier run counts for nothing before the next StartUp.
TEST_F(FramesTest, AnEndSignalBeforeStartUpIsSeenByTheStartsLooks) {
  Headless::Reset();
  ASSERT_EQ(Headless::LoadInputScript("0 close\n").size(), 0u);
  ASSERT_EQ(Platform::StartUp(), 0);
  ASSERT_EQ(Platform::PumpMessages(), -1);
  Platform::ShutDown();
  EXPECT_FALSE(Platform::CloseRequestedDuringFrame());

  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    Headless::Reset();
    Platform::CatchEndSignals();
    EXPECT_FALSE(Platform::CloseRequestedDuringFrame());
    ASSERT_EQ(raise(signal), 0);
    EXPECT_TRUE(Platform::CloseRequestedDuringFrame());
    ASSERT_EQ(Platform::StartUp(), 0);
    EXPECT_EQ(Platform::PumpMessages(), -1);
    EXPECT_TRUE(Platform::IsClosing());
    Platform::ShutDown();
    EXPECT_FALSE(Platform::CloseRequestedDuringFrame());
  }
}

TEST_F(FramesTest, BadFrameLimitIsIgnored) {
  setenv("RUNNER_FRAMES", "many", 1);
  Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Platform::PumpMessages(), 0);
    Platform::PresentFrame();
  }
  EXPECT_FALSE(Platform::IsClosing());
}

TEST_F(FramesTest, FinalScreenshotIsTheLastPresentedFrame) {
  const std::string path = host_test::TempPath("final.png");
  std::remove(path.c_str());
  setenv("RUNNER_FINAL_SCREENSHOT", path.c_str(), 1);
  Headless::Reset();
  Headless::SetFrameHistoryLimit(0);  // kept even without a history
  ASSERT_EQ(Platform::SetScreenMode(4, 4, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  FillBackBuffer(0x112233);
  Platform::PresentFrame();
  FillBackBuffer(0x445566);
  Platform::PresentFrame();
  FillBackBuffer(0x778899);  // drawn, never presented
  EXPECT_EQ(Headless::KeptFrameCount(), 0);
  Platform::ShutDown();
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
  ASSERT_TRUE(ReadPng(path, &w, &h, &rgb));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(rgb[15], 0x445566u);
  std::remove(path.c_str());
}

TEST_F(FramesTest, NoFinalScreenshotWithoutAFrame) {
  const std::string path = host_test::TempPath("none.png");
  std::remove(path.c_str());
  setenv("RUNNER_FINAL_SCREENSHOT", path.c_str(), 1);
  Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::ShutDown();
  EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
}

}  // namespace
