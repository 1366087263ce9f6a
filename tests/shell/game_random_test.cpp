#include <gtest/gtest.h>

#include <cstdint>

#include "platform/timing.h"
#include "shell/game_random.h"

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

}  // namespace
