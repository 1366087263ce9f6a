// The player under scripted input: steps by the enabled direction groups,
// diagonal input, the five followers trailing the recorded path, and the
// histories kept by gathering.
#include <gtest/gtest.h>

#include "tests/mapworld/map_fixture.h"

namespace {

using maptest::MapWorldTest;

class PlayerTest : public MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    Enter(maptest::BlankMap(40, 30));
  }
  // Holds a direction until the player stands on `x`, `y` (at most 400 frames).
  void WalkTo(int32_t d, int32_t x, int32_t y) {
    g_Input.dir8 = d;
    for (int f = 0; f < 400 && !(g_Player.x == x && g_Player.y == y); ++f) Frame();
    g_Input.dir8 = 0;
  }
};

TEST_F(PlayerTest, DirectionGroupsDecideTheStep) {
  struct Case {
    int32_t input;
    uint8_t up, down, left, right;
    int32_t dx, dy;
  } cases[] = {
      {kDirRight, 1, 1, 1, 1, 1, 0},     {kDirDownLeft, 1, 1, 1, 1, -1, 1},
      {kDirDownLeft, 1, 0, 1, 1, -1, 0},  // only left enabled: a left step
      {kDirDownLeft, 1, 1, 0, 1, 0, 1},   // only down enabled: a down step
      {kDirDownLeft, 1, 0, 0, 1, 0, 0},   {kDirUp, 0, 1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    PlacePlayer(20, 20);
    g_Input.upPlayer = c.up;
    g_Input.downPlayer = c.down;
    g_Input.leftPlayer = c.left;
    g_Input.rightPlayer = c.right;
    g_Input.dir8 = c.input;
    Frame();
    EXPECT_EQ(g_Player.x - 20, c.dx) << c.input;
    EXPECT_EQ(g_Player.y - 20, c.dy) << c.input;
  }
}

TEST_F(PlayerTest, FiveFollowersTrailThePlayersPath) {
  PlacePlayer(10, 10);
  g_Player.GatherFollowers();
  ASSERT_EQ(g_Player.followers.size(), 5u);
  // Spacing 2: follower k repeats the step 2k entries back.
  WalkTo(kDirRight, 22, 10);
  for (int f = 0; f < 20; ++f) Frame();
  EXPECT_EQ(g_Player.stepHistory.size(), kStepHistoryLength);
  for (int k = 1; k <= 5; ++k) {
    const Game_Character& f = g_Player.followers[static_cast<size_t>(k - 1)];
    EXPECT_EQ(f.x, 22 - 2 * k) << "follower " << k;
    EXPECT_EQ(f.y, 10);
    EXPECT_EQ(f.pixelX, HalfTileToPixels(f.x));
    EXPECT_EQ(f.id, kFirstFollowerId - (k - 1));
  }
  // Turning the corner: the followers take the same corner.
  WalkTo(kDirDown, 22, 14);
  for (int f = 0; f < 20; ++f) Frame();
  EXPECT_EQ(g_Player.followers[0].x, 22);
  EXPECT_EQ(g_Player.followers[0].y, 12);
  EXPECT_EQ(g_Player.followers[1].x, 22);
  EXPECT_EQ(g_Player.followers[1].y, 10);
  EXPECT_EQ(g_Player.followers[2].x, 20);
  EXPECT_EQ(g_Player.followers[4].x, 16);
  // Followers take the player's speed while active.
  EXPECT_EQ(g_Player.followers[3].moveSpeed, g_Player.moveSpeed);
}

// Moves by pixels (as the character effect command makes them) are trailed
// three moves per unit of spacing apart: at spacing 2 follower k repeats the
// player's move of 6k frames before. Each move here is a half tile.
TEST_F(PlayerTest, FollowersTrailThePlayersPixelMovesThreePerSpacingApart) {
  PlacePlayer(10, 10);
  g_Player.GatherFollowers();
  constexpr int kFrames = 40;
  for (int f = 0; f < kFrames; ++f) {
    g_Player.MoveByPixels(16, 0);
    Frame();
  }
  EXPECT_EQ(g_Player.x, 10 + kFrames);
  for (int k = 1; k <= 5; ++k) {
    const Game_Character& f = g_Player.followers[static_cast<size_t>(k - 1)];
    EXPECT_EQ(f.x, 10 + kFrames - 6 * k) << "follower " << k;
    EXPECT_EQ(f.y, 10) << "follower " << k;
  }
}

// In the follow mode that repeats the latest move, every follower takes the
// player's step as the player takes it, and repeats the newest pixel move
// once the history holds more than one.
TEST_F(PlayerTest, InTheRepeatModeFollowersTakeThePlayersLatestMove) {
  PlacePlayer(10, 10);
  g_Player.GatherFollowers();
  g_Player.followMode = 1;
  WalkTo(kDirRight, 12, 10);
  for (int f = 0; f < 20; ++f) Frame();
  for (const Game_Character& f : g_Player.followers) {
    EXPECT_EQ(f.x, 12);
    EXPECT_EQ(f.y, 10);
  }
  // Steps record no pixel moves: the first pixel move finds the history
  // holding one and the followers stand; from the second on they repeat it.
  ASSERT_TRUE(g_Player.pixelHistory.empty());
  std::vector<int32_t> followerX;
  for (int move = 0; move < 3; ++move) {
    g_Player.MoveByPixels(16, 0);
    Frame();
    followerX.push_back(g_Player.followers[4].x);
  }
  EXPECT_EQ(g_Player.x, 15);
  EXPECT_EQ(followerX, (std::vector<int32_t>{12, 13, 14}));
}

TEST_F(PlayerTest, FollowerSlotsChooseTheExtraGraphic) {
  g_Variables.SetNumber(9000036, 12);
  g_Variables.SetNumber(9000087, -1);
  g_Variables.SetNumber(9000088, -5);
  g_Variables.SetNumber(9000089, 3);
  Frame();
  EXPECT_EQ(g_Player.extraGraphic[0], 12);
  EXPECT_EQ(g_Player.followers[0].extraGraphic[0], 12);
  EXPECT_EQ(g_Player.followers[1].extraGraphic[0], 255);
  EXPECT_EQ(g_Player.followers[2].extraGraphic[0], 3);
}

TEST_F(PlayerTest, APlayerOnAForcedRouteIgnoresInput) {
  PlacePlayer(10, 10);
  g_Player.route.commands = {MoveCommand{2, {}, ""}, MoveCommand{2, {}, ""}};
  g_Player.route.routeOptions = 0;
  g_Player.forcedRoute = 1;
  g_Player.routeIndex = 0;
  g_Input.dir8 = kDirDown;
  for (int f = 0; f < 30; ++f) Frame();
  // The route's two steps ran, then the input took over again.
  EXPECT_EQ(g_Player.forcedRoute, 0);
  EXPECT_EQ(g_Player.x, 12);
  EXPECT_GT(g_Player.y, 10);
}

}  // namespace
