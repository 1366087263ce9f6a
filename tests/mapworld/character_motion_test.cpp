// Characters frame by frame: slides per move speed (with out-of-table
// speeds), diagonal steps and slides, jumps, turning and facing, pattern
// cycles, placement beyond the map and pixel moves with the camera push.
#include <gtest/gtest.h>

#include "tests/mapworld/map_fixture.h"

namespace {

using maptest::MapWorldTest;

class CharacterMotionTest : public MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    Enter(maptest::BlankMap(20, 15));
  }
  // A character that is neither the player nor an event of the map.
  Game_Character Walker(int32_t x, int32_t y) {
    Game_Character c;
    c.id = 900;
    c.SetPosition(x, y, true);
    return c;
  }
};

TEST_F(CharacterMotionTest, AHalfTileStepSlidesInFramesSetByTheSpeedTable) {
  // Default speed settings: 2^s quarter pixels per frame; a half tile of a
  // 32-pixel tile is 64 quarter pixels. Speeds outside 0..6 read the
  // nearest entry and stay stored as given.
  struct Case {
    int16_t speed;
    int frames;
  } cases[] = {{0, 64}, {1, 32}, {2, 16}, {3, 8}, {4, 4}, {5, 2}, {6, 1}, {9, 1}, {-2, 64}, {300, 1}};
  for (const Case& c : cases) {
    Game_Character walker = Walker(4, 4);
    walker.moveSpeed = c.speed;
    walker.Move(kDirRight, true);
    EXPECT_EQ(walker.x, 5);
    EXPECT_EQ(SlideFrames(walker), c.frames) << "speed " << c.speed;
    EXPECT_EQ(walker.pixelX, HalfTileToPixels(5));
    EXPECT_EQ(walker.moveSpeed, c.speed);
  }
}

TEST_F(CharacterMotionTest, TheFrameRatioAndPartySpeedsScaleTheSlide) {
  g_BasicGameData.shortSettings[1 + 2 * 3] = 16;  // party speed 3
  g_BasicGameData.shortSettings[2 + 2 * 3] = 4;   // event speed 3
  Game_Character event = Walker(4, 4);
  event.Move(kDirDown, true);
  EXPECT_EQ(SlideFrames(event), 16);
  g_Player.SetPosition(4, 4, true);
  g_Player.Move(kDirDown, true);
  EXPECT_EQ(SlideFrames(g_Player), 4);
  g_FrameRatio = 2;
  g_Player.Move(kDirDown, true);
  EXPECT_EQ(SlideFrames(g_Player), 2);
}

TEST_F(CharacterMotionTest, ADiagonalStepMovesBothAxesWhenBothPathsAreFree) {
  Game_Character walker = Walker(4, 4);
  walker.Move(kDirDownRight, true);
  EXPECT_EQ(walker.x, 5);
  EXPECT_EQ(walker.y, 5);
  EXPECT_EQ(walker.direction, kDirDownRight);
  EXPECT_EQ(walker.lastMoveDirection, kDirDownRight);
  // Without diagonal graphics the facing keeps to the four directions: the
  // horizontal part when the character faced the other way, else the
  // vertical part.
  walker.eightDirectionGraphics = 0;
  walker.direction = kDirLeft;
  walker.Move(kDirUpRight, true);
  EXPECT_EQ(walker.direction, kDirRight);
  walker.Move(kDirUpLeft, true);
  EXPECT_EQ(walker.direction, kDirLeft);
  walker.Move(kDirUpLeft, true);
  EXPECT_EQ(walker.direction, kDirUp);
  walker.direction = kDirRight;
  walker.Move(kDirDownLeft, true);
  EXPECT_EQ(walker.direction, kDirLeft);
}

TEST_F(CharacterMotionTest, ABlockedDiagonalSlidesOnlyWithASlideFlag) {
  MapData map = maptest::BlankMap(20, 15);
  // An event on the diagonal's target row blocks both L-paths' second legs.
  map.events.push_back(maptest::Event(1, 3, 2, {maptest::Page("Block.png", EventTrigger::ActionKey)}));
  Enter(map);
  ASSERT_EQ(g_Map.events[0].x, 6);
  ASSERT_EQ(g_Map.events[0].y, 4);
  struct Case {
    uint8_t slideAlways, slideWhileChasing;
    int32_t lastMove;
    int32_t x, y;
  } cases[] = {
      {0, 0, 0, 4, 3},             // stays
      {1, 0, 0, 4, 4},             // vertical part first
      {0, 1, 0, 4, 4},
      {1, 0, kDirDown, 5, 3},      // after a vertical step: horizontal first
  };
  for (const Case& c : cases) {
    Game_Character walker = Walker(4, 3);
    walker.slideAlways = c.slideAlways;
    walker.slideWhileChasing = c.slideWhileChasing;
    walker.lastMoveDirection = c.lastMove;
    walker.Move(kDirDownRight, true);
    EXPECT_EQ(walker.x, c.x);
    EXPECT_EQ(walker.y, c.y);
  }
}

// A blocked diagonal that slides along one axis keeps the half-cell offset
// of that axis and drops the other's: a slide up, from an up-right step
// the event blocks, keeps the offset down and drops the one across.
TEST_F(CharacterMotionTest, ASlideKeepsTheOffsetOfItsOwnAxis) {
  MapData map = maptest::BlankMap(20, 15);
  map.events.push_back(maptest::Event(1, 3, 2, {maptest::Page("Block.png", EventTrigger::ActionKey)}));
  Enter(map);
  Game_Character walker = Walker(4, 5);
  walker.slideAlways = 1;
  walker.offsetX = 1;
  walker.offsetY = 1;
  walker.Move(kDirUpRight, true);
  EXPECT_EQ(walker.x, 4);
  EXPECT_EQ(walker.y, 4);
  EXPECT_EQ(walker.offsetX, 0);
  EXPECT_EQ(walker.offsetY, 1);
}

// A jump lasts by its straight-line length, whatever its direction.
TEST_F(CharacterMotionTest, JumpsOfOneLengthLastAlikeInEveryDirection) {
  const struct {
    int32_t dx, dy, sameAsDx;
  } cases[] = {{0, 4, 4}, {0, -4, 4}, {-4, 0, 4}, {3, 4, 5}, {-4, -3, 5}, {0, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    Game_Character straight = Walker(10, 10);
    straight.Jump(c.sameAsDx, 0);
    Game_Character walker = Walker(10, 10);
    walker.Jump(c.dx, c.dy);
    ASSERT_EQ(walker.x, 10 + c.dx);
    ASSERT_EQ(walker.y, 10 + c.dy);
    EXPECT_EQ(walker.jumpFramesLeft, straight.jumpFramesLeft);
    EXPECT_EQ(walker.jumpHalf, straight.jumpHalf);
  }
}

TEST_F(CharacterMotionTest, AJumpRisesAndLandsOverItsFrames) {
  Game_Character walker = Walker(4, 4);
  walker.Jump(2, 0);
  EXPECT_EQ(walker.x, 6);
  EXPECT_EQ(walker.direction, kDirRight);
  ASSERT_EQ(walker.jumpHalf, 7);  // (2 - 3 + 15) / 2
  ASSERT_EQ(walker.jumpFramesLeft, 14);
  const int32_t groundY = walker.ScreenY(true).first;
  int32_t highest = groundY;
  int frames = 0;
  while (walker.IsJumping()) {
    walker.Update();
    ++frames;
    highest = std::min(highest, walker.ScreenY(true).first);
  }
  EXPECT_EQ(frames, 14);
  EXPECT_EQ(groundY - highest, 49 * 3 / (160 / 32));
  EXPECT_EQ(walker.pixelX, HalfTileToPixels(6));
  EXPECT_EQ(walker.ScreenY(true).first, groundY);
  // A landing outside the map is refused (the facing still turns).
  Game_Character edge = Walker(0, 4);
  edge.Jump(-1, 0);
  EXPECT_EQ(edge.x, 0);
  EXPECT_EQ(edge.jumpFramesLeft, 0);
  EXPECT_EQ(edge.direction, kDirLeft);
}

TEST_F(CharacterMotionTest, TurningFollowsTheDirectionTables) {
  struct Case {
    bool eight;
    int16_t from, right, left;
  } cases[] = {
      {true, 2, 1, 3}, {true, 1, 4, 2}, {true, 4, 7, 1}, {true, 7, 8, 4},
      {true, 8, 9, 7}, {true, 9, 6, 8}, {true, 6, 3, 9}, {true, 3, 2, 6},
      {false, 2, 4, 6}, {false, 4, 8, 2}, {false, 8, 6, 4}, {false, 6, 2, 8}, {false, 3, 3, 3},
  };
  for (const Case& c : cases) {
    Game_Character walker = Walker(4, 4);
    walker.eightDirectionGraphics = c.eight;
    walker.direction = c.from;
    walker.TurnRight();
    EXPECT_EQ(walker.direction, c.right) << c.from;
    walker.direction = c.from;
    walker.TurnLeft();
    EXPECT_EQ(walker.direction, c.left) << c.from;
  }
  Game_Character fixed = Walker(4, 4);
  fixed.fixedDirection = 1;
  fixed.TurnRight();
  EXPECT_EQ(fixed.direction, kDirDown);
}

TEST_F(CharacterMotionTest, FacingThePlayerTurnsDiagonallyOnlyForComparableDistances) {
  PlacePlayer(0, 0);
  struct Case {
    int32_t x, y;
    bool eight;
    int16_t start, toward, away;
  } cases[] = {
      {3, 1, true, 2, kDirUpLeft, kDirDownRight},
      {4, 1, true, 2, kDirLeft, kDirRight},
      {1, 4, true, 2, kDirUp, kDirDown},
      {3, 1, false, 2, kDirUp, kDirDown},
      {3, 1, false, 6, kDirLeft, kDirDown},
      {3, 1, false, 4, kDirUp, kDirRight},
  };
  for (const Case& c : cases) {
    Game_Character walker = Walker(c.x, c.y);
    walker.eightDirectionGraphics = c.eight;
    walker.direction = c.start;
    walker.FaceTowardPlayer();
    EXPECT_EQ(walker.direction, c.toward) << c.x << "," << c.y;
    walker.direction = c.start;
    walker.FaceAwayFromPlayer();
    EXPECT_EQ(walker.direction, c.away) << c.x << "," << c.y;
  }
}

TEST_F(CharacterMotionTest, PatternsCycleAtTheAnimationSpeed) {
  // Standing with step animation: the timer gains three quarters of a frame
  // per frame; speed 1 waits for more than 6 (3 with five patterns).
  struct Case {
    uint8_t patterns, cyclic;
    int16_t animSpeed;
    int framesPerChange;
    std::vector<int16_t> sequence;
  } cases[] = {
      {3, 0, 1, 9, {2, 1, 0, 1, 2}},
      {5, 0, 1, 5, {3, 4, 3, 2, 1, 0, 1, 2, 3}},
      {3, 1, 1, 9, {2, 0, 1, 2}},
      {3, 0, 6, 113, {2, 1}},   // 84 frames per change
      {3, 0, 40, 113, {2, 1}},  // beyond the table: read as speed 6
  };
  for (const Case& c : cases) {
    g_BasicGameData.byteSettings[7] = c.patterns;
    g_BasicGameData.byteSettings[34] = c.cyclic;
    Game_Character walker = Walker(4, 4);
    walker.stepAnim = 1;
    walker.animSpeed = c.animSpeed;
    std::vector<int16_t> seen;
    for (size_t change = 0; change < c.sequence.size(); ++change) {
      for (int f = 0; f < c.framesPerChange; ++f) walker.Update();
      seen.push_back(walker.pattern);
    }
    EXPECT_EQ(seen, c.sequence) << int(c.patterns) << " patterns, speed " << c.animSpeed;
    EXPECT_EQ(walker.animSpeed, c.animSpeed);
  }
}

TEST_F(CharacterMotionTest, WhileWalkingTheStepAnimationAloneRunsAtThreeQuartersSpeed) {
  // Animation speed 1 changes the pattern once the timer passes 6: after 7
  // frames of walking animation, 9 of step animation alone (three quarters
  // of a frame each), never with neither.
  struct Case {
    uint8_t walkAnim, stepAnim;
    int firstChange;  // 0: none within 40 frames
  } cases[] = {{1, 0, 7}, {1, 1, 7}, {0, 1, 9}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "walk " << int{c.walkAnim} << " step " << int{c.stepAnim});
    Game_Character walker = Walker(4, 4);
    walker.walkAnim = c.walkAnim;
    walker.stepAnim = c.stepAnim;
    walker.animSpeed = 1;
    const int16_t start = walker.pattern;
    int firstChange = 0;
    for (int f = 1; f <= 40 && firstChange == 0; ++f) {
      if (!walker.IsMoving()) walker.Move(kDirRight, true);
      ASSERT_TRUE(walker.IsMoving());
      walker.Update();
      if (walker.pattern != start) firstChange = f;
    }
    EXPECT_EQ(firstChange, c.firstChange);
  }
}

TEST_F(CharacterMotionTest, PlacementBeyondTheMapLandsOnACellACharacterCanLeave) {
  // The map is 20 x 15 tiles: 40 x 30 half tiles. A character covers its
  // half-tile column and the next, so on an axis that does not loop the
  // last cell it can stand on is 38 (28): half tile 39 (29) is inside the
  // map, yet no step leads out of it.
  struct Case {
    int32_t loop;  // the map's loop setting
    int32_t x, y;
    bool halfTiles;
    int32_t wantX, wantY;
    bool reported;
  } cases[] = {
      {0, 45, 3, true, 38, 3, true},    // half tiles beyond the map
      {0, 3, 31, true, 3, 28, true},
      {0, 25, 3, false, 38, 6, true},   // tiles: the last tile
      {0, -4, -2, true, 0, 0, true},    // negative positions clamp to 0
      {0, -1, 2, false, 0, 4, true},
      {0, 39, 29, true, 38, 28, false},  // the last half tiles: inside, no report
      {0, 38, 28, true, 38, 28, false},
      {1, 39, 29, true, 39, 28, false},  // a looping axis keeps its last half tile
      {1, 45, 3, true, 39, 3, true},
      {2, 39, 29, true, 38, 29, false},
      {3, 39, 29, true, 39, 29, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << " at " << c.x << "," << c.y);
    maptest::MapSettings settings;
    settings.loop = c.loop;
    maptest::UseMapSettings({settings});
    SetupMap(maptest::BlankMap(20, 15), 0);
    ClearRecordedErrorReports();
    Game_Character walker = Walker(0, 0);
    walker.SetPosition(c.x, c.y, c.halfTiles);
    EXPECT_EQ(walker.x, c.wantX);
    EXPECT_EQ(walker.y, c.wantY);
    EXPECT_EQ(walker.pixelX, HalfTileToPixels(c.wantX));
    EXPECT_EQ(walker.pixelY, HalfTileToPixels(c.wantY));
    EXPECT_EQ(ErrorCount(), c.reported ? 1u : 0u);
    // Where it was placed it may stand, and it can walk away.
    EXPECT_TRUE(walker.CanMove(walker.x, walker.y, kDirNone));
    const int32_t before = walker.x;
    walker.Move(walker.x > 0 ? kDirLeft : kDirRight, true);
    EXPECT_NE(walker.x, before);
  }
}

TEST_F(CharacterMotionTest, PixelMovesPushTheCameraPastTheViewCentre) {
  Enter(maptest::BlankMap(60, 40));
  // View 640 x 480: the player pushes once it is right of 304 pixels, and
  // back once it is left of it. Moves of 16 pixels cross one half tile.
  PlacePlayer(18, 10);  // 288 pixels from the left
  g_Map.scrollX = 0;
  struct Step {
    int32_t dx;
    int32_t x, scrollX;
  } steps[] = {{16, 19, 0}, {16, 20, 64}, {16, 21, 128}, {-16, 20, 64}};
  for (const Step& s : steps) {
    g_Player.MoveByPixels(s.dx, 0);
    EXPECT_EQ(g_Player.x, s.x);
    EXPECT_EQ(g_Map.scrollX, s.scrollX);
  }
  EXPECT_EQ(g_Player.pixelSumX, 32);
  EXPECT_EQ(g_Player.pixelDeltaX, 32);
  EXPECT_EQ(g_Player.cellCrossed, 1);
  // A scroll lock keeps the camera where it is.
  g_SystemState.scrollLocked = 1;
  g_Player.MoveByPixels(16, 0);
  EXPECT_EQ(g_Map.scrollX, 64);
}

// A move back by exactly the pixels moved into a half tile ends on that half
// tile, at its start.
TEST_F(CharacterMotionTest, APixelMoveBackToTheStartOfAHalfTileStaysOnIt) {
  Enter(maptest::BlankMap(60, 40));
  PlacePlayer(18, 10);
  const int32_t startX = g_Player.pixelX, startY = g_Player.pixelY;
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal);
    auto move = [&](int32_t d) { horizontal ? g_Player.MoveByPixels(d, 0) : g_Player.MoveByPixels(0, d); };
    int32_t& cell = horizontal ? g_Player.x : g_Player.y;
    int32_t& offset = horizontal ? g_Player.offsetX : g_Player.offsetY;
    const int32_t startCell = cell;
    move(5);
    EXPECT_EQ(cell, startCell);
    EXPECT_EQ(offset, 5);
    move(-5);
    EXPECT_EQ(cell, startCell);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(g_Player.pixelX, startX);
    EXPECT_EQ(g_Player.pixelY, startY);
  }
}

// A move back goes exactly its pixels back, across as many half tiles as it
// reaches, and keeps the rest of the last crossing as the offset into the
// half tile it ends on (16 pixels to a half tile here).
TEST_F(CharacterMotionTest, APixelMoveBackGoesExactlyItsPixels) {
  struct Case {
    int32_t into, back;
  } cases[] = {{0, 1}, {0, 15}, {0, 16}, {0, 17}, {0, 40}, {3, 5}, {3, 3}, {3, 20}, {15, 31}, {15, 16}};
  for (const bool horizontal : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (horizontal ? "x" : "y") << " into " << c.into << " back " << c.back);
      Enter(maptest::BlankMap(60, 40));
      PlacePlayer(18, 10);
      auto move = [&](int32_t d) { horizontal ? g_Player.MoveByPixels(d, 0) : g_Player.MoveByPixels(0, d); };
      const int32_t& cell = horizontal ? g_Player.x : g_Player.y;
      const int32_t& offset = horizontal ? g_Player.offsetX : g_Player.offsetY;
      const int32_t& pixel = horizontal ? g_Player.pixelX : g_Player.pixelY;
      const int32_t start = cell * 16;
      move(c.into);
      move(-c.back);
      EXPECT_EQ(cell * 16 + offset, start + c.into - c.back);
      EXPECT_GE(offset, 0);
      EXPECT_LT(offset, 16);
      EXPECT_EQ(pixel, HalfTileToPixels(cell) + offset * 4);
    }
  }
}

// The camera follows the player only the way the player moves, and only
// while the player stands past the push line on that side (304 pixels from
// the left, 224 from the top of a 640 x 480 view). Moving back toward the
// line, or toward it from the other side, leaves the view where it is. This
// holds for a walked half tile and for a pixel move alike.
TEST_F(CharacterMotionTest, TheCameraFollowsOnlyTheWayThePlayerMovesPastTheLine) {
  struct Case {
    const char* what;
    int16_t direction;
    int32_t cell, scroll;
  } cases[] = {
      {"right, before the line", kDirRight, 20, 640}, {"left, past the line", kDirLeft, 40, 640},
      {"right, past the line", kDirRight, 40, 704},   {"left, before the line", kDirLeft, 20, 576},
      {"down, above the line", kDirDown, 20, 640},    {"up, below the line", kDirUp, 30, 640},
      {"down, below the line", kDirDown, 30, 704},    {"up, above the line", kDirUp, 20, 576},
  };
  for (const bool walk : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (walk ? "walked: " : "pixel move: ") << c.what);
      const bool horizontal = c.direction == kDirLeft || c.direction == kDirRight;
      Enter(maptest::BlankMap(60, 40));
      PlacePlayer(horizontal ? c.cell : 30, horizontal ? 30 : c.cell);
      g_Map.scrollX = g_Map.scrollY = 640;  // 160 pixels into the map
      if (walk) {
        g_Player.Move(c.direction, true);
        for (int frame = 0; frame < 100 && g_Player.IsMoving(); ++frame) g_Player.Update(false, true);
        EXPECT_FALSE(g_Player.IsMoving());
      } else {
        g_Player.MoveByPixels(DirectionDX(c.direction, 16), DirectionDY(c.direction, 16));
      }
      EXPECT_EQ(horizontal ? g_Map.scrollX : g_Map.scrollY, c.scroll);
      EXPECT_EQ(horizontal ? g_Map.scrollY : g_Map.scrollX, 640) << "the other axis stays";
    }
  }
}

// On a looping map the player's place in the view is taken within one loop
// of the map: a player standing on the view's left or top edge is before the
// push line, as on any map, so a pixel move onto the edge leaves the view
// where it is, and a walk left or up whose first frame reaches the edge
// takes the view along with every frame.
TEST_F(CharacterMotionTest, OnALoopingMapAPlayerOnTheViewsEdgeStandsBeforeThePushLine) {
  for (const bool loops : {false, true}) {
    SCOPED_TRACE(loops ? "looping" : "not looping");
    Enter(maptest::BlankMap(60, 40));
    g_Map.loopX = g_Map.loopY = loops ? 1 : 0;
    PlacePlayer(9, 9);                    // 16 pixels left of and above the view
    g_Map.scrollX = g_Map.scrollY = 640;  // 160 pixels into the map
    g_Player.MoveByPixels(16, 16);
    EXPECT_EQ(g_Player.pixelX - g_Map.scrollX, 0);
    EXPECT_EQ(g_Player.pixelY - g_Map.scrollY, 0);
    EXPECT_EQ(g_Map.scrollX, 640);
    EXPECT_EQ(g_Map.scrollY, 640);
  }
  for (const int16_t direction : {kDirLeft, kDirUp}) {
    const bool horizontal = direction == kDirLeft;
    // How far the first frame of the walk goes.
    Enter(maptest::BlankMap(60, 40));
    PlacePlayer(20, 20);
    g_Player.Move(direction, true);
    g_Player.Update(false, true);
    const int32_t firstStep = 1280 - (horizontal ? g_Player.pixelX : g_Player.pixelY);
    ASSERT_GT(firstStep, 0);
    for (const bool loops : {false, true}) {
      SCOPED_TRACE(testing::Message() << (horizontal ? "left, " : "up, ") << (loops ? "looping" : "not looping"));
      Enter(maptest::BlankMap(60, 40));
      g_Map.loopX = g_Map.loopY = loops ? 1 : 0;
      PlacePlayer(20, 20);  // 320 pixels into the map
      g_Map.scrollX = g_Map.scrollY = 1280 - firstStep;
      g_Player.Move(direction, true);
      for (int frame = 0; frame < 100 && g_Player.IsMoving(); ++frame) g_Player.Update(false, true);
      EXPECT_FALSE(g_Player.IsMoving());
      // Each frame's move takes the view along: the player stays where the
      // walk began in it.
      EXPECT_EQ(horizontal ? g_Player.pixelX - g_Map.scrollX : g_Player.pixelY - g_Map.scrollY, firstStep);
      EXPECT_EQ(horizontal ? g_Map.scrollX : g_Map.scrollY, 1280 - firstStep - 64);
    }
  }
}

// The camera offsets move the point past which the player pushes the view:
// 32 pixels lower (system variable 132) puts it at 256 pixels from the top
// of a 480-pixel view instead of 224.
TEST_F(CharacterMotionTest, PixelMovesDownPushTheCameraPastTheOffsetCentre) {
  Enter(maptest::BlankMap(60, 40));
  g_SystemState.Value(world::kSysCameraOffsetY) = 32;
  PlacePlayer(10, 13);  // 208 pixels from the top
  g_Map.scrollY = 0;
  struct Step {
    int32_t y, scrollY;
  } steps[] = {{14, 0}, {15, 0}, {16, 0}, {17, 64}, {18, 128}};
  for (const Step& s : steps) {
    g_Player.MoveByPixels(0, 16);
    EXPECT_EQ(g_Player.y, s.y);
    EXPECT_EQ(g_Map.scrollY, s.scrollY) << "at " << s.y * 16 << " pixels";
  }
  g_SystemState.Value(world::kSysCameraOffsetY) = 0;
}

// A save may hold any number in the camera offsets (the variable writes keep
// them within 99,999): the point past which the player pushes lies at the
// end of the view's range, so the camera follows every move (far left or
// up) or none (far right or down).
TEST_F(CharacterMotionTest, CameraOffsetsAtTheEndsOfTheRangePushAtOnceOrNever) {
  Enter(maptest::BlankMap(60, 40));
  struct Case {
    int32_t offset;
    int32_t scrollAfterFirst, scrollAfterSecond;
  } cases[] = {{0, 0, 64}, {INT32_MIN, 64, 128}, {INT32_MAX, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    g_SystemState.Value(world::kSysCameraOffsetX) = c.offset;
    g_SystemState.Value(world::kSysCameraOffsetY) = c.offset;
    PlacePlayer(18, 13);  // 288 pixels from the left, 208 from the top
    g_Map.scrollX = g_Map.scrollY = 0;
    g_Player.MoveByPixels(16, 16);
    EXPECT_EQ(g_Map.scrollX, c.scrollAfterFirst);
    EXPECT_EQ(g_Map.scrollY, c.scrollAfterFirst);
    g_Player.MoveByPixels(16, 16);
    EXPECT_EQ(g_Map.scrollX, c.scrollAfterSecond);
    EXPECT_EQ(g_Map.scrollY, c.scrollAfterSecond);
  }
  g_SystemState.Value(world::kSysCameraOffsetX) = g_SystemState.Value(world::kSysCameraOffsetY) = 0;
}

TEST_F(CharacterMotionTest, PixelMovesStopAtBlockedCells) {
  MapData map = maptest::BlankMap(20, 15);
  maptest::SetTile(map, 0, 1, 2, maptest::Tile(1));  // a wall left of the walker
  Enter(map, maptest::Tiles({0, kTileWall}));
  Game_Character walker = Walker(4, 3);
  walker.MoveByPixels(0, 6);
  EXPECT_EQ(walker.offsetY, 6);
  walker.MoveByPixels(4, 0);
  EXPECT_EQ(walker.x, 4);
  EXPECT_EQ(walker.offsetX, 4);
  // Left into the wall's columns is refused: the offset stays within the cell.
  walker.MoveByPixels(-20, 0);
  EXPECT_EQ(walker.x, 4);
  EXPECT_EQ(walker.offsetX, 0);
  EXPECT_EQ(walker.pixelX, HalfTileToPixels(4));
}

// A step keeps the pixel offset the character holds, except that a step
// right or down onto a cell from which the way on (right, or down) is
// blocked drops that axis's offset. A wall tile at tile (3, 3) blocks a
// step right from half tiles 4..7 x 5..6 and a step down from 5..7 x 4..6.
TEST_F(CharacterMotionTest, AStepDropsItsOffsetOnlyWhereTheWayOnIsBlocked) {
  MapData map = maptest::BlankMap(20, 15);
  maptest::SetTile(map, 0, 3, 3, maptest::Tile(1));
  Enter(map, maptest::Tiles({0, kTileWall}));
  struct Case {
    int32_t x, y, direction;
    bool blockedOn;  // the way on from the cell reached
  } cases[] = {
      {3, 5, kDirRight, true},     {3, 9, kDirRight, false},     {6, 3, kDirDown, true},
      {10, 3, kDirDown, false},    {3, 6, kDirUpRight, true},    {2, 10, kDirUpRight, false},
      {5, 3, kDirDownRight, true}, {10, 4, kDirDownRight, false}, {8, 3, kDirDownLeft, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " towards " << c.direction);
    Game_Character walker = Walker(c.x, c.y);
    walker.offsetX = 4;
    walker.offsetY = 6;
    walker.Move(c.direction, true);
    ASSERT_EQ(walker.x, c.x + DirectionDX(c.direction, 1));
    ASSERT_EQ(walker.y, c.y + DirectionDY(c.direction, 1));
    const bool right = c.direction == kDirRight || c.direction == kDirUpRight || c.direction == kDirDownRight;
    const bool down = c.direction == kDirDown || c.direction == kDirDownLeft || c.direction == kDirDownRight;
    const bool rightBlocked = right && c.blockedOn && !walker.CanMove(walker.x, walker.y, kDirRight);
    const bool downBlocked = down && c.blockedOn && !walker.CanMove(walker.x, walker.y, kDirDown);
    EXPECT_TRUE(rightBlocked || downBlocked || !c.blockedOn) << "the fixture blocks the way on";
    EXPECT_EQ(walker.offsetX, rightBlocked ? 0 : 4);
    EXPECT_EQ(walker.offsetY, downBlocked ? 0 : 6);
  }
}

}  // namespace
