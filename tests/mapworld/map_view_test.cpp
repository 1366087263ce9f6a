// The current map: scripted scrolling, the screen shake, the view
// transition with zoom, looping maps, the frame counter, and the values the
// variable store reads from the map world.
#include <gtest/gtest.h>

#include <algorithm>

#include "gamedata/variables/character_access.h"
#include "tests/mapworld/map_fixture.h"

namespace {

using maptest::MapWorldTest;

class MapViewTest : public MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    Enter(maptest::BlankMap(60, 40));
  }
};

TEST_F(MapViewTest, ScriptedScrollsMoveBySpeedCode) {
  struct Case {
    int32_t dx, dy, code;
    int32_t speedX, speedY;
    int framesToEnd;
  } cases[] = {
      {256, 0, 8, 256 * 32 * 2, 1, 1},  // code 8: the whole distance at once
      {256, 0, 3, 16, 1, 16},           // 2^(3+1) quarter pixels per frame
      {0, 128, 2, 1, 8, 16},            // no x distance: x speed 1
      {300, 400, 4, 19, 25, 16},        // shared over the diagonal: 32 x 3/5, 32 x 4/5
  };
  for (const Case& c : cases) {
    g_Map.scrollX = g_Map.scrollY = 0;
    g_Map.StartScroll(c.dx, c.dy, c.code);
    EXPECT_EQ(g_Map.scrollSpeedX, c.speedX);
    EXPECT_EQ(g_Map.scrollSpeedY, c.speedY);
    int frames = 0;
    while ((g_Map.scrollLeftX > 0 || g_Map.scrollLeftY > 0) && frames < 1000) {
      g_Map.Update();
      ++frames;
    }
    EXPECT_EQ(frames, c.framesToEnd) << c.dx << "," << c.dy;
    EXPECT_EQ(g_Map.scrollX, c.dx);
    EXPECT_EQ(g_Map.scrollY, c.dy);
  }
  // Scrolling stops at the map's edges unless the map loops.
  g_Map.ScrollLeft(100000);
  EXPECT_EQ(g_Map.scrollX, 0);
  g_Map.ScrollRight(1000000);
  EXPECT_EQ(g_Map.scrollX, (60 * 32 - 640) * 4);
  g_Map.loopY = 1;
  EXPECT_EQ(g_Map.ScrollUp(g_Map.scrollY + 8), 0);
  EXPECT_EQ(g_Map.scrollY, 40 * 32 * 4 - 8);
  // Past the left edge of a map looping sideways the view comes in from its
  // right edge, a map's width (60 tiles of 32 pixels, in quarter pixels) on.
  g_Map.loopX = 1;
  g_Map.scrollX = 0;
  g_Map.ScrollLeft(8);
  EXPECT_EQ(g_Map.scrollX, 60 * 32 * 4 - 8);
  g_Map.ScrollLeft(60 * 32 * 4);
  EXPECT_EQ(g_Map.scrollX, 60 * 32 * 4 - 8);
}

TEST_F(MapViewTest, TheShakeSwingsAndEndsOnTheWayThroughZero) {
  g_Map.StartShake(2, 1, 1, 10);  // x: amplitude 4, speed 2, 10 frames
  std::vector<int32_t> offsets;
  for (int f = 0; f < 40 && (g_Map.shakeFramesX > 0 || g_Map.shakeAccumulatorX != 0); ++f) {
    g_Map.Update();
    offsets.push_back(g_Map.shakeOffsetX);
  }
  // step = 2 x 4 x 64 / 10 = 51 per frame: up to 561 (past 4 x 128 the
  // sign turns), then back to exactly 0, where the ended shake stops.
  ASSERT_EQ(offsets.size(), 22u);
  EXPECT_EQ(*std::max_element(offsets.begin(), offsets.end()), 32 * 561 / 2048);
  EXPECT_EQ(g_Map.shakeAccumulatorX, 0);
  EXPECT_EQ(g_Map.shakeOffsetX, 0);
  // 100,000 frames or more never end.
  g_Map.StartShake(3, 1, 0, kEndlessShakeFrames);
  for (int f = 0; f < 400; ++f) g_Map.Update();
  bool swinging = false;
  for (int f = 0; f < 100; ++f) {
    g_Map.Update();
    swinging = swinging || g_Map.shakeOffsetY != 0;
  }
  EXPECT_TRUE(swinging);
  EXPECT_EQ(g_Map.shakeFramesY, kEndlessShakeFrames + 1);
}

// The shake command's strongest, fastest shake (power and speed 15, each a
// four-bit field) steps 2^15 x 2^15 x 64 / 10 a frame: the swing stays within
// an int, turning at each end, and ends on the way through zero. Mended: the
// swing wrapped, its offset overflowed and its end test multiplied past 64
// bits.
TEST_F(MapViewTest, TheStrongestFastestShakeSwingsWithinAnInt) {
  for (const int32_t axis : {0, 1}) {
    SCOPED_TRACE(axis == 0 ? "vertical" : "horizontal");
    g_Map.StartShake(15, 15, axis, 6);
    const int32_t& accumulator = axis == 0 ? g_Map.shakeAccumulatorY : g_Map.shakeAccumulatorX;
    const int32_t& offset = axis == 0 ? g_Map.shakeOffsetY : g_Map.shakeOffsetX;
    std::vector<int32_t> swings;
    for (int f = 0; f < 8; ++f) {
      g_Map.Update();
      swings.push_back(accumulator);
      EXPECT_EQ(offset, static_cast<int32_t>(int64_t{g_TileSize} * accumulator / 2048));
    }
    EXPECT_EQ(swings, (std::vector<int32_t>{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0}));
  }
}

TEST_F(MapViewTest, AViewTransitionGlidesPositionAndZoom) {
  g_Map.StartViewTransition(100, 50, 200, 4);
  // From zoom 100 the position starts at the new target.
  EXPECT_EQ(g_Map.viewFromX, 100);
  std::vector<int32_t> zooms;
  for (int f = 0; f < 5; ++f) {
    g_Map.Update();
    zooms.push_back(g_Map.zoom);
  }
  EXPECT_EQ(zooms, (std::vector<int32_t>{125, 150, 175, 200, 200}));
  EXPECT_EQ(g_Map.viewX, 100);
  // A second transition from zoom 200 glides the position from where it is.
  g_Map.StartViewTransition(300, 50, 100, 2);
  g_Map.Update();
  EXPECT_EQ(g_Map.viewX, 200);
  EXPECT_EQ(g_Map.zoom, 150);
  g_Map.Update();
  EXPECT_EQ(g_Map.viewX, 300);
  EXPECT_EQ(g_Map.zoom, 100);
}

TEST_F(MapViewTest, ThePlayerWrapsAroundALoopingMap) {
  Enter(maptest::BlankMap(30, 20));
  g_Map.loopX = 1;
  PlacePlayer(0, 10);
  g_Map.scrollX = 0;
  g_Input.dir8 = kDirLeft;
  Frame();  // the input pass steps off the map's left edge
  ASSERT_EQ(g_Player.x, -1);
  g_Input.dir8 = 0;
  // The step slides to -1, then the player, its pixels and the scroll move
  // together by one map width.
  Frames(12);
  EXPECT_EQ(g_Player.x, 59);
  EXPECT_EQ(g_Player.pixelX, HalfTileToPixels(59));
  // CenterViewOnTile does not clamp a looping axis.
  CenterViewOnTile(0, 10);
  EXPECT_LT(g_Map.scrollX, 0);
  g_Map.loopX = 0;
  CenterViewOnTile(0, 10);
  EXPECT_EQ(g_Map.scrollX, 0);
}

// With the scroll locked the player alone wraps: the camera stays.
TEST_F(MapViewTest, WithTheScrollLockedOnlyThePlayerWrapsAroundALoopingMap) {
  maptest::MapSettings settings;
  settings.loop = 3;
  maptest::UseMapSettings({settings});
  SetupMap(maptest::BlankMap(30, 20), 0);
  g_SystemState.scrollLocked = 1;
  struct Case {
    int32_t x, y;
    int32_t d;
    int32_t wantX, wantY;
  } cases[] = {{59, 10, kDirRight, 0, 10}, {0, 10, kDirLeft, 59, 10}, {10, 0, kDirUp, 10, 39}, {10, 39, kDirDown, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.x << "," << c.y << " toward " << c.d);
    PlacePlayer(c.x, c.y);
    g_Map.scrollX = 100;
    g_Map.scrollY = 200;
    g_Input.dir8 = c.d;
    Frame();
    g_Input.dir8 = 0;
    Frames(12);
    EXPECT_EQ(g_Player.x, c.wantX);
    EXPECT_EQ(g_Player.y, c.wantY);
    EXPECT_EQ(g_Player.pixelX, HalfTileToPixels(c.wantX));
    EXPECT_EQ(g_Player.pixelY, HalfTileToPixels(c.wantY));
    EXPECT_EQ(g_Map.scrollX, 100);
    EXPECT_EQ(g_Map.scrollY, 200);
  }
}

// On a map that does not loop, a player left of (or above) the view that
// walks further away pulls the camera along by the pixels walked.
TEST_F(MapViewTest, APlayerOutsideTheViewPullsTheCameraAsItWalksAway) {
  struct Case {
    int16_t d;
    int32_t toX, toY;
  } cases[] = {{kDirLeft, 19, 10}, {kDirUp, 20, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    PlacePlayer(20, 10);
    const int32_t startX = g_Player.pixelX + 400, startY = g_Player.pixelY + 400;
    g_Map.scrollX = startX;  // the player 100 pixels left of and above the view
    g_Map.scrollY = startY;
    g_Input.dir8 = c.d;
    Frame();
    g_Input.dir8 = 0;
    Frames(12);
    ASSERT_EQ(g_Player.x, c.toX);
    ASSERT_EQ(g_Player.y, c.toY);
    EXPECT_EQ(g_Map.scrollX, startX - (HalfTileToPixels(20) - g_Player.pixelX));
    EXPECT_EQ(g_Map.scrollY, startY - (HalfTileToPixels(10) - g_Player.pixelY));
  }
}

// Centring the view on a cell puts a character standing there at the view's
// centre (its feet half a tile below), moved by the camera offsets.
TEST_F(MapViewTest, CentringOnACellPutsItsCharacterAtTheViewsCentre) {
  const struct {
    int32_t x, y, offsetX, offsetY;
  } cases[] = {{40, 30, 0, 0}, {41, 31, 0, 0}, {40, 30, 24, -8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " offsets " << c.offsetX << "," << c.offsetY);
    g_SystemState.Value(world::kSysCameraOffsetX) = c.offsetX;
    g_SystemState.Value(world::kSysCameraOffsetY) = c.offsetY;
    PlacePlayer(c.x, c.y);
    CenterViewOnTile(c.x, c.y);
    EXPECT_EQ(g_Player.ScreenX(true), world::ViewWidth() / 2 + c.offsetX);
    EXPECT_EQ(g_Player.ScreenY(true).first, world::ViewHeight() / 2 + c.offsetY + g_TileSize / 2);
  }
  g_SystemState.Value(world::kSysCameraOffsetX) = 0;
  g_SystemState.Value(world::kSysCameraOffsetY) = 0;
}

TEST_F(MapViewTest, TheFrameCounterWraps) {
  g_Map.frameCounter = kFrameCounterPeriod - 1;
  g_Map.Update();
  EXPECT_EQ(g_Map.frameCounter, 0);
}

TEST_F(MapViewTest, TheVariableStoreReadsTheLiveMapWorld) {
  MapData map = maptest::BlankMap(30, 20);
  map.events.push_back(maptest::Event(4, 3, 5, {maptest::Page("A.png", EventTrigger::ActionKey)}));
  Enter(map);
  PlacePlayer(7, 9, kDirLeft);
  // Party attributes (member 0 the player) and event attributes.
  EXPECT_EQ(g_Variables.GetNumber(9180002), 7);
  EXPECT_EQ(g_Variables.GetNumber(9180001), 4);
  EXPECT_EQ(g_Variables.GetNumber(9180006), kDirLeft);
  EXPECT_EQ(g_Variables.GetNumber(9100042), 6);
  EXPECT_EQ(g_Variables.GetNumber(9100043), 10);
  g_Variables.SetNumber(9100042, 9);
  EXPECT_EQ(g_Map.events[0].x, 9);
  // Map self variables belong to the current map now.
  g_Variables.SetNumber(1000041, 77);
  EXPECT_EQ(g_Variables.mapSelfVariables.at(0).at(4).at(1), 77);
  // Map size, loop and scroll (system variables 104 and 105).
  g_Map.scrollX = 40 * 4;
  EXPECT_EQ(g_Variables.GetNumber(9000104), 40);
  g_Variables.SetNumber(9000105, 64);
  EXPECT_EQ(g_Map.scrollY, 64 * 4);
  // System variable 35: the player is moving while off its cell.
  EXPECT_EQ(g_Variables.GetNumber(9000035), 0);
  g_Player.Move(kDirRight, true);
  EXPECT_EQ(g_Variables.GetNumber(9000035), 1);
  EXPECT_EQ(g_Player.movingNow, 1);
  // Panorama and fog requests reach the map world.
  g_PanoramaFileChanged = g_FogNumberChanged = 0;
  g_Variables.SetString(9900030, nullptr, "Sky.png");
  g_Variables.SetNumber(9000061, 3);
  EXPECT_EQ(g_PanoramaFileChanged, 1);
  EXPECT_EQ(g_FogNumberChanged, 1);
}


// Attribute ids reach the characters: the extra-graphic byte, the direction
// (diagonals only with eight-direction graphics), the graphic file; an event
// write refreshes the event's page look first. System variables 104 and 105
// hold the view position, negative across a looping axis only.
TEST_F(MapViewTest, AttributeAndViewVariablesReachTheLiveMapWorld) {
  for (const bool eight : {false, true}) {
    SCOPED_TRACE(eight ? "eight-direction graphics" : "four-direction graphics");
    g_BasicGameData.byteSettings[1] = eight ? 8 : 4;
    g_Variables.SetNumber(1000040, 0);
    maptest::MapSettings settings;
    settings.loop = 1;
    maptest::UseMapSettings({settings});
    EventPage second = maptest::Page("C.png", EventTrigger::ActionKey);
    second.conditionOps[0] = 0x21;  // this event's self variable 0 == 1
    second.conditionVariables[0] = 1100000;
    second.conditionValues[0] = 1;
    MapData map = maptest::BlankMap(30, 20);
    map.events.push_back(maptest::Event(4, 3, 5, {maptest::Page("A.png", EventTrigger::ActionKey), second}));
    g_Player = Game_Player();
    SetupMap(map, 0);
    Game_Event& e = *g_Map.FindEvent(4);
    EXPECT_EQ(g_Variables.GetString(9100049), "A.png");
    EXPECT_EQ(g_Variables.GetNumber(9100045), 0);
    g_Variables.SetNumber(9100045, 300);
    EXPECT_EQ(g_Variables.GetNumber(9100045), 44) << "the low byte";
    EXPECT_EQ(e.extraGraphic[0], 44);
    g_Variables.SetNumber(9180005, 258);
    EXPECT_EQ(g_Player.extraGraphic[0], 2);
    // Directions: an event's odd direction without diagonals faces down, the
    // player's faces down below 7 and up from 7.
    g_Variables.SetNumber(9100046, 7);
    EXPECT_EQ(e.direction, eight ? kDirUpLeft : kDirDown);
    g_Variables.SetNumber(9180006, 9);
    EXPECT_EQ(g_Player.direction, eight ? kDirUpRight : kDirUp);
    g_Variables.SetNumber(9180006, 6);
    EXPECT_EQ(g_Player.direction, kDirRight);
    EXPECT_EQ(g_Variables.GetNumber(9180006), kDirRight);
    // The condition of the second page holds now; the direction write
    // refreshes the event's look before it turns the event.
    g_Variables.SetNumber(1000040, 1);
    EXPECT_EQ(e.graphicFile, "A.png");
    g_Variables.SetNumber(9100046, 8);
    EXPECT_EQ(e.graphicFile, "C.png");
    EXPECT_EQ(e.direction, kDirUp);
    // The graphic file by string.
    g_CharacterGraphicsChanged = 0;
    g_Variables.SetString(9100049, nullptr, "D.png");
    EXPECT_EQ(e.graphicFile, "D.png");
    EXPECT_EQ(g_Variables.GetString(9100049), "D.png");
    EXPECT_EQ(g_CharacterGraphicsChanged, 1);
    g_Variables.SetString(9180009, nullptr, "P.png");
    EXPECT_EQ(g_Player.graphicFile, "P.png");
    // The view: across (looping) it may stand left of the map; down (not
    // looping) it stops at 0.
    g_Variables.SetNumber(9000104, -5);
    EXPECT_EQ(g_Map.scrollX, -5 * 4);
    g_Variables.SetNumber(9000105, -5);
    EXPECT_EQ(g_Map.scrollY, 0);
    g_Variables.SetNumber(9000105, 30);
    EXPECT_EQ(g_Variables.GetNumber(9000105), 30);
  }
}

}  // namespace
