// The player's pixel and step histories past their bounds: in each follow
// mode, with the mode and the spacing switched and the followers gathered on
// the way, the followers move exactly as unbounded histories move them, and
// each history holds no more than the deepest move a follower can read.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "tests/mapworld/map_fixture.h"

namespace {

using maptest::MapWorldTest;

using maptest::kDeepestPixelMoveRead;
constexpr size_t kHistoryBound = kDeepestPixelMoveRead + 1;
constexpr int32_t kLargestSpacing = 32767;
constexpr int32_t kOrdinarySpacing = 2;
constexpr int32_t kMapTiles = 200;
// Moves the history is filled with before the followers' part runs: short of
// the bound by as many as the first stretch then passes it by.
constexpr size_t kFilledShortOfTheBound = kHistoryBound - 1000;
constexpr size_t kAcrossTheBound = 3000;

// One stretch of a row: the follow mode and spacing the game sets, then
// the player's pixel moves taken under them (the followers gathered first
// where asked).
struct Stretch {
  uint8_t followMode;
  int32_t spacing;
  size_t moves;
  bool gatherFirst = false;
};

struct HistoryRow {
  const char* game;
  std::vector<Stretch> stretches;
};

class FollowerHistoryTest : public MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    Enter(maptest::BlankMap(kMapTiles, kMapTiles));
  }
  // The player's next pixel move: a fixed sequence of moves of up to three
  // pixels each way (now and then none, which is not recorded), so that
  // each follower's place tells which of the player's moves it repeated.
  static PixelStep NextMove(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    const int32_t dx = static_cast<int32_t>((seed >> 16) % 7) - 3;
    const int32_t dy = static_cast<int32_t>((seed >> 8) % 7) - 3;
    return {dx, dy};
  }
  // What the player does after its own update moved it by (dx, dy).
  static void PixelMove(Game_Player& player, PixelStep move) {
    player.RecordFollowerPixelStep(move.dx, move.dy);
    player.UpdateFollowers();
  }
  static void ExpectSamePlaces(const Game_Player& player, const Game_Player& reference, size_t move) {
    for (size_t k = 0; k < player.followers.size(); ++k) {
      const Game_Character& f = player.followers[k];
      const Game_Character& r = reference.followers[k];
      ASSERT_TRUE(f.x == r.x && f.y == r.y && f.pixelX == r.pixelX && f.pixelY == r.pixelY &&
                  f.offsetX == r.offsetX && f.offsetY == r.offsetY && f.direction == r.direction)
          << "follower " << k + 1 << " after move " << move << ": " << f.pixelX << "," << f.pixelY << " against "
          << r.pixelX << "," << r.pixelY;
    }
  }
};

TEST_F(FollowerHistoryTest, PastItsBoundTheFollowersMoveAsAnUnboundedHistoryMovesThem) {
  const HistoryRow rows[] = {
      {"the repeat mode for longer than the bound, then the path mode at the largest spacing (reading moves made in "
       "the repeat mode), a small spacing and the largest again",
       {{1, kOrdinarySpacing, kAcrossTheBound},
        {0, kLargestSpacing, 2000},
        {0, kOrdinarySpacing, 300},
        {0, kLargestSpacing, 300}}},
      {"the path mode at the largest spacing for longer than the bound, then the repeat mode, the followers "
       "gathered and the path mode at an ordinary spacing",
       {{0, kLargestSpacing, kAcrossTheBound},
        {1, kOrdinarySpacing, 300},
        {0, kOrdinarySpacing, 300, true},
        {0, kLargestSpacing, 300}}},
  };
  for (const HistoryRow& row : rows) {
    SCOPED_TRACE(row.game);
    g_Player = Game_Player();
    PlacePlayer(kMapTiles, kMapTiles);
    g_Player.GatherFollowers();
    // The same player over the history kept without a bound.
    Game_Player reference = g_Player;
    reference.pixelHistory = PixelHistory(std::numeric_limits<size_t>::max());
    // The moves recorded, oldest first, as a plain list.
    std::vector<PixelStep> recorded;
    uint32_t seed = 7;
    size_t move = 0, longest = 0;
    // The history filled in the first stretch's mode and spacing, the moves
    // recorded as the player's update records them. Neither mode drops a
    // move this short of the bound (the path mode at the largest spacing
    // keeps 18 x 32,767), so the followers' part, which moves them by the
    // history, runs only from here on, across the bound and after it.
    const Stretch& first = row.stretches.front();
    g_SystemState.Value(world::kSysFollowerSpacing) = first.spacing;
    g_Player.followMode = reference.followMode = first.followMode;
    while (recorded.size() < kFilledShortOfTheBound) {
      const PixelStep step = NextMove(seed);
      g_Player.RecordFollowerPixelStep(step.dx, step.dy);
      reference.RecordFollowerPixelStep(step.dx, step.dy);
      if (step.dx != 0 || step.dy != 0) recorded.push_back(step);
    }
    ASSERT_EQ(g_Player.pixelHistory.size(), kFilledShortOfTheBound);
    for (const Stretch& stretch : row.stretches) {
      g_SystemState.Value(world::kSysFollowerSpacing) = stretch.spacing;
      g_Player.followMode = reference.followMode = stretch.followMode;
      if (stretch.gatherFirst) {
        g_Player.GatherFollowers();
        reference.GatherFollowers();
        recorded.clear();
      }
      for (size_t i = 0; i < stretch.moves; ++i, ++move) {
        const PixelStep step = NextMove(seed);
        PixelMove(g_Player, step);
        PixelMove(reference, step);
        if (step.dx != 0 || step.dy != 0) recorded.push_back(step);
        ASSERT_LE(g_Player.pixelHistory.size(), kHistoryBound) << "move " << move;
        ASSERT_NO_FATAL_FAILURE(ExpectSamePlaces(g_Player, reference, move));
      }
      // The history holds all a follower can read of what the unbounded
      // one holds.
      EXPECT_GE(g_Player.pixelHistory.size(), std::min(reference.pixelHistory.size(), kDeepestPixelMoveRead));
      longest = std::max(longest, reference.pixelHistory.size());
    }
    // It holds the newest moves in order.
    const PixelHistory& held = g_Player.pixelHistory;
    ASSERT_LE(held.size(), recorded.size());
    size_t same = 0;
    for (size_t i = 0; i < held.size(); ++i) same += held[i] == recorded[recorded.size() - 1 - i] ? 1 : 0;
    EXPECT_EQ(same, held.size());
    // The unbounded history held more than the bound at some point.
    EXPECT_GT(longest, kHistoryBound);
    // The followers moved: they are not where they were gathered.
    size_t moved = 0;
    for (const Game_Character& f : g_Player.followers) moved += f.pixelX != g_Player.pixelX ? 1 : 0;
    EXPECT_GT(moved, 0u);
  }
}

// Tile steps: move-route lines moving the player at once (system value 50)
// record many steps a frame while a frame drops one, so the history grew
// without end. A row is frames of steps in a follow mode at a spacing; a
// frame may record its steps in the repeat mode and update in the path mode
// (the mode switched between), which drops a step and records none.
struct StepFrames {
  int32_t spacing;
  size_t frames;
  size_t stepsAFrame;
  bool recordedInTheRepeatMode = false;
  bool gatherFirst = false;
};

constexpr size_t kStepHistoryBound = static_cast<size_t>(kFollowerCount) * kLargestSpacing + 1;
// Frames of 300 steps that take the history past its bound.
constexpr size_t kBurstFrames = kStepHistoryBound / 299 + 50;

TEST_F(FollowerHistoryTest, PastItsBoundTheFollowersStepAsAnUnboundedStepHistoryStepsThem) {
  const std::vector<StepFrames> stretches = {
      {kLargestSpacing, kBurstFrames, 300},
      {kLargestSpacing, 40, 1},
      {kLargestSpacing, 60, 1, true},
      {kLargestSpacing, 40, 1},
      {kOrdinarySpacing, 40, 1},
      {kLargestSpacing, 40, 3},
      {kOrdinarySpacing, 40, 1, false, true},
      {kOrdinarySpacing, 40, 2},
  };
  g_Player = Game_Player();
  PlacePlayer(kMapTiles, kMapTiles);
  g_Player.GatherFollowers();
  Game_Player reference = g_Player;
  reference.stepHistory = StepHistory(std::numeric_limits<size_t>::max());
  reference.stepHistory.AssignNewestFirst(g_Player.stepHistory.NewestFirst());
  uint32_t seed = 11;
  size_t frame = 0, longest = 0;
  for (const StepFrames& stretch : stretches) {
    g_SystemState.Value(world::kSysFollowerSpacing) = stretch.spacing;
    if (stretch.gatherFirst) {
      g_Player.GatherFollowers();
      reference.GatherFollowers();
    }
    for (size_t i = 0; i < stretch.frames; ++i, ++frame) {
      const uint8_t recordingMode = stretch.recordedInTheRepeatMode ? 1 : 0;
      g_Player.followMode = reference.followMode = recordingMode;
      for (size_t n = 0; n < stretch.stepsAFrame; ++n) {
        // A direction of the eight, never 5 (no step).
        seed = seed * 1103515245u + 12345u;
        const int32_t d = static_cast<int32_t>((seed >> 16) % 8) + 1;
        const int32_t step = d >= 5 ? d + 1 : d;
        g_Player.RecordFollowerStep(step);
        reference.RecordFollowerStep(step);
      }
      g_Player.followMode = reference.followMode = 0;
      g_Player.UpdateFollowers();
      reference.UpdateFollowers();
      ASSERT_LE(g_Player.stepHistory.size(), kStepHistoryBound) << "frame " << frame;
      ASSERT_NO_FATAL_FAILURE(ExpectSamePlaces(g_Player, reference, frame));
      longest = std::max(longest, reference.stepHistory.size());
    }
    // It holds the newest steps of the unbounded history, up to its bound.
    const size_t kept = std::min(reference.stepHistory.size(), kStepHistoryBound);
    ASSERT_EQ(g_Player.stepHistory.size(), kept);
    size_t same = 0;
    for (size_t i = 0; i < kept; ++i) same += g_Player.stepHistory[i] == reference.stepHistory[i] ? 1 : 0;
    EXPECT_EQ(same, kept);
  }
  // The unbounded history held more than the bound, and the fifth follower
  // at the largest spacing read its deepest step: the followers moved.
  EXPECT_GT(longest, kStepHistoryBound);
  size_t moved = 0;
  for (const Game_Character& f : g_Player.followers) moved += f.x != g_Player.x || f.y != g_Player.y ? 1 : 0;
  EXPECT_GT(moved, 0u);
}

}  // namespace
