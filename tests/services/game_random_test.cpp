// The game's random numbers: the minimal standard sequence, the modes, and
// the tick count that seeds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "platform/host/headless.h"
#include "platform/timing.h"
#include "services/game_random.h"
#include "tests/support/real_window.h"

namespace {

TEST(GameRandom, MinimalStandardSequenceWithTheRedrawRule) {
  GameRandom(RandomMode::Set, 1);
  // The first nine values of the minimal standard sequence from 1; its tenth
  // (2007237709) is above 2,000,000,000, so the eleventh is returned instead.
  const uint32_t expected[] = {16807u,      282475249u,  1622650073u, 984943658u, 1144108930u,
                               470211272u,  101027544u,  1457850878u, 1458777923u, 823564440u};
  for (uint32_t e : expected) EXPECT_EQ(GameRandom(RandomMode::Next), e);
  EXPECT_EQ(g_RandomState, 823564440u);
  EXPECT_EQ(GameRandom(RandomMode::Get), 823564440u);
}

TEST(GameRandom, GetSetAndOtherModes) {
  EXPECT_EQ(GameRandom(RandomMode::Set, 12345), 12345u);
  EXPECT_EQ(GameRandom(RandomMode::Get, 999), 12345u);
  EXPECT_EQ(GameRandom(static_cast<RandomMode>(7), 999), 12345u);  // any other mode reads
  EXPECT_EQ(GameRandom(RandomMode::Next), static_cast<uint32_t>(12345ull * 16807 % 2147483647));
  // Any 32-bit state advances: the product is formed in 64 bits.
  GameRandom(RandomMode::Set, 0xFFFFFFFFu);
  const uint32_t r = GameRandom(RandomMode::Next);
  EXPECT_GE(r, 1u);
  EXPECT_LE(r, 2000000000u);
  uint64_t x = 0xFFFFFFFFull * 16807 % 2147483647;
  while (x > 2000000000u) x = x * 16807 % 2147483647;
  EXPECT_EQ(r, x);
}

TEST(GameRandom, ZeroStateTakesTheTickCount) {
  // The clock does not move between the reads (no waits in between).
  const uint32_t before = static_cast<uint32_t>(Platform::ReadMilliseconds());
  const uint32_t fromSet = GameRandom(RandomMode::Set, 0);
  GameRandom(RandomMode::Set, 2147483647u);
  const uint32_t fromNext = GameRandom(RandomMode::Next);
  const uint32_t after = static_cast<uint32_t>(Platform::ReadMilliseconds());
  for (uint32_t v : {fromSet, fromNext}) {
    EXPECT_NE(v, 0u);
    if (before != 0) {
      EXPECT_GE(v, before);
      EXPECT_LE(v, after);
    }
  }
  EXPECT_EQ(g_RandomState, fromNext);
}

TEST(GameRandom, HeadlessSeedsFromTheVirtualClock) {
  Platform::Headless::Reset();
  Platform::Headless::AdvanceMicroseconds(int64_t{123456} * 1000);
  EXPECT_EQ(GameRandom(RandomMode::Set, 0), 123456u);
  Platform::Headless::Reset();
}

// With a window the tick count is the machine's: milliseconds since boot,
// which /proc/uptime also gives. A count from the program's start would be
// the same small number in every run.
TEST(GameRandom, WindowModeSeedsFromTheMachinesTickCount) {
  real_window::Use();
  Platform::Headless::Reset();
  const bool windowed = !Platform::Headless::IsActive();
  double uptimeSeconds = 0;
  std::ifstream("/proc/uptime") >> uptimeSeconds;
  const uint32_t seed = GameRandom(RandomMode::Set, 0);
  real_window::Leave();
  Platform::Headless::Reset();
  ASSERT_TRUE(windowed) << "the window could not open";
  ASSERT_GT(uptimeSeconds, 0.0);
  const uint32_t expected = static_cast<uint32_t>(static_cast<uint64_t>(uptimeSeconds * 1000.0));
  // Within two seconds of the uptime (modulo the 32-bit wrap).
  EXPECT_LT(static_cast<uint32_t>(seed - expected + 2000u), 4000u) << seed << " vs " << expected;
}

}  // namespace
