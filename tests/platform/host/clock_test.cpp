#include <algorithm>
#include <thread>

#include "platform/timing.h"
#include "platform/window.h"
#include "tests/platform/host/host_test_support.h"

namespace {

using host_test::HostTest;
namespace Headless = Platform::Headless;

using ClockTest = HostTest;

TEST_F(ClockTest, StartsAtZeroAndAdvancesOnlyThroughWaitsAndPumps) {
  ASSERT_TRUE(Headless::IsActive());
  EXPECT_EQ(Platform::ReadMicroseconds(), 0);
  EXPECT_EQ(Platform::ReadMilliseconds(), 0);
  // Reading the clock does not move it.
  for (int i = 0; i < 100; ++i) Platform::ReadMicroseconds();
  EXPECT_EQ(Platform::ReadMicroseconds(), 0);

  EXPECT_TRUE(Platform::WaitMilliseconds(16));
  EXPECT_EQ(Platform::ReadMicroseconds(), 16000);
  Platform::SleepThread(5);
  EXPECT_EQ(Platform::ReadMicroseconds(), 21000);
  EXPECT_EQ(Platform::PumpMessages(), 0);
  EXPECT_EQ(Platform::ReadMicroseconds(), 21000 + Headless::PumpStepMicroseconds());
  EXPECT_EQ(Platform::ReadMilliseconds(), 21);

  // Negative and zero waits do not move the clock backwards.
  int64_t before = Platform::ReadMicroseconds();
  EXPECT_TRUE(Platform::WaitMilliseconds(0));
  EXPECT_TRUE(Platform::WaitMilliseconds(-50));
  Platform::SleepThread(-3);
  EXPECT_EQ(Platform::ReadMicroseconds(), before);
}

TEST_F(ClockTest, HeadlessTickCountIsTheVirtualClock) {
  EXPECT_EQ(Platform::ReadTickCount(), 0);
  Headless::AdvanceMicroseconds(int64_t{86400} * 1000 * 1000 + 7000);
  EXPECT_EQ(Platform::ReadTickCount(), Platform::ReadMilliseconds());
  EXPECT_EQ(Platform::ReadTickCount(), 86400 * 1000 + 7);
}

TEST_F(ClockTest, PumpStepIsSmallAndNonZero) {
  // A spin loop must end, and must end close to its target.
  EXPECT_GT(Headless::PumpStepMicroseconds(), 0);
  EXPECT_LE(Headless::PumpStepMicroseconds(), 100);
  int64_t start = Platform::ReadMicroseconds();
  int pumps = 0;
  while (Platform::ReadMicroseconds() - start <= 650) {
    ASSERT_EQ(Platform::PumpMessages(), 0);
    ASSERT_LT(++pumps, 100000);
  }
  EXPECT_LE(Platform::ReadMicroseconds() - start, 650 + Headless::PumpStepMicroseconds());
}

TEST_F(ClockTest, MillisecondsWrapLikeA32BitTickCount) {
  Headless::AdvanceMicroseconds((int64_t{1} << 32) * 1000 + 5000);
  EXPECT_EQ(Platform::ReadMilliseconds(), 5);
  Headless::AdvanceMicroseconds(int64_t{0x7FFFFFFF} * 1000);
  EXPECT_EQ(Platform::ReadMilliseconds(), static_cast<int32_t>(0x7FFFFFFFu + 5u));
}

TEST_F(ClockTest, OtherThreadsSleepForRealWithoutMovingTheVirtualClock) {
  Platform::ReadMicroseconds();  // this thread is the main thread
  Platform::WaitMilliseconds(3);
  std::thread worker([] {
    EXPECT_TRUE(Platform::WaitMilliseconds(2));
    Platform::SleepThread(1);
  });
  worker.join();
  EXPECT_EQ(Platform::ReadMicroseconds(), 3000);
}

// The frame loop's precise pacing: wait until about 16 ms after the previous
// frame, then spin on the microsecond clock past 16,650 µs.
int64_t RunPreciseFrames(int frames) {
  int32_t lastMs = Platform::ReadMilliseconds();
  int64_t lastUs = Platform::ReadMicroseconds();
  for (int f = 0; f < frames; ++f) {
    if (Platform::PumpMessages() != 0) return -1;
    int32_t work = Platform::ReadMilliseconds() - lastMs;
    Platform::WaitMilliseconds(std::max(0, 16 - work));
    while (Platform::ReadMicroseconds() - lastUs <= 16650)
      if (Platform::PumpMessages() != 0) return -1;
    lastMs = Platform::ReadMilliseconds();
    lastUs = Platform::ReadMicroseconds();
  }
  return Platform::ReadMicroseconds();
}

TEST_F(ClockTest, PreciseFrameLoopStepsSixtyFramesPerVirtualSecond) {
  int64_t afterOneSecond = RunPreciseFrames(60);
  EXPECT_GE(afterOneSecond, 990000);
  EXPECT_LE(afterOneSecond, 1000000);
  int64_t afterTen = RunPreciseFrames(540);
  EXPECT_NEAR(static_cast<double>(afterTen), 10e6, 10e6 * 0.003);
}

TEST_F(ClockTest, CatchUpFrameLoopAlsoKeepsSixtyFramesPerSecond) {
  // Catch-up pacing: after a drawn frame sleep so that three frames take
  // 50 ms. With no work time the sleeps alone pace the loop.
  int work[3] = {17, 17, 17};
  int32_t lastMs = Platform::ReadMilliseconds();
  for (int f = 0; f < 60; ++f) {
    ASSERT_EQ(Platform::PumpMessages(), 0);
    work[2] = work[1];
    work[1] = work[0];
    work[0] = Platform::ReadMilliseconds() - lastMs;
    int wait = std::max(0, 50 - work[0] - work[1] - work[2]);
    Platform::WaitMilliseconds(wait);
    work[0] += wait;
    lastMs = Platform::ReadMilliseconds();
  }
  EXPECT_NEAR(static_cast<double>(Platform::ReadMicroseconds()), 1e6, 20000.0);
}

TEST_F(ClockTest, WaitReportsAClosingWindow) {
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_TRUE(Platform::WaitMilliseconds(10));
  Headless::RequestClose();
  EXPECT_FALSE(Platform::WaitMilliseconds(10));
  // The wait still took its time.
  EXPECT_EQ(Platform::ReadMicroseconds(), 20000);
}

}  // namespace
