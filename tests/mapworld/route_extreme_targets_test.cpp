// Route moves given the extremes a game can give: steps toward a position
// anywhere an int reaches, jumps of any length with either step size, steps
// toward and away from a player at the bound of positions, and events whose
// page shifts them half a tile from a place outside the map. The step taken
// is the one the differences call for, as with small numbers; nothing wraps
// round (in the sanitizer build an overflow on the way stops the test). A
// save's step size is read as one of the two a step can have.
#include <gtest/gtest.h>

#include <climits>

#include "gamedata/saves/save_buffer.h"
#include "mapworld/map/map_save.h"
#include "mapworld/routes/move_command_codes.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/save_writer.h"

namespace {

using maptest::MapWorldTest;

// Self variables 0 and 1 of event 1, as a route names them and as they are stored.
constexpr int32_t kRouteSelf0 = 1100000, kRouteSelf1 = 1100001;
constexpr int32_t kStoredSelf0 = 1000010, kStoredSelf1 = 1000011;

class RouteExtremeTargetsTest : public MapWorldTest {
 protected:
  // A 20 x 15 map, looping both ways or not, with event 1.
  void EnterRouteMap(bool loops) {
    maptest::MapSettings settings;
    settings.loop = loops ? 3 : 0;
    maptest::UseMapSettings({settings});
    MapData map = maptest::BlankMap(20, 15);
    map.events.push_back(maptest::Event(1, 0, 3, {maptest::Page("E.png", EventTrigger::ActionKey)}));
    SetupMap(map, 0);
  }
  Game_Event& RouteEvent() { return g_Map.events[0]; }
  // Runs one route command on the event from half tile (8, 10), facing down,
  // with its two arguments in the event's self variables 0 and 1.
  void RunFromEight(MoveCommandCode code, int32_t a, int32_t b, int32_t step) {
    Game_Event& e = RouteEvent();
    e.SetPosition(8, 10, true);
    e.direction = kDirDown;
    e.eightDirectionGraphics = 1;
    e.step = step;
    g_Variables.SetNumber(kStoredSelf0, a);
    g_Variables.SetNumber(kStoredSelf1, b);
    MoveRoute route = Game_Character::DefaultRoute();
    route.commands = {MoveCommand{static_cast<uint8_t>(code), {kRouteSelf0, kRouteSelf1}, ""}};
    route.routeOptions = 0;
    e.savedRoute = e.route;
    e.route = route;
    e.forcedRoute = 1;
    e.routeIndex = 0;
    e.RunMoveRoute();
  }
};

TEST_F(RouteExtremeTargetsTest, StepsTowardFarPositionsGoTheWayTheDifferencesCallFor) {
  struct Case {
    const char* what;
    uint8_t directions;  // the move-direction setting
    int32_t tx, ty;      // the target in tiles
    int32_t wantX, wantY;
  } cases[] = {
      // Four ways: the longer axis first (the target's tiles are doubled:
      // every far difference here is more than 2^31; on the looping map
      // the differences less a lap still favour the same axis).
      {"far up-left, longer up", 4, INT32_MIN + 20, INT32_MIN, 8, 9},
      {"far up-left, longer left", 4, INT32_MIN, INT32_MIN + 20, 7, 10},
      {"far down-right, longer down", 4, INT32_MAX - 20, INT32_MAX, 8, 11},
      {"far down-right, longer right", 4, INT32_MAX, INT32_MAX - 20, 9, 10},
      {"far left, same row", 4, INT32_MIN, 5, 7, 10},
      {"far down, same column", 4, 4, INT32_MAX, 8, 11},
      {"far right, a row up", 4, INT32_MAX, 4, 9, 10},
      {"near: a plain step", 4, 6, 5, 9, 10},
      // Eight ways: the diagonal toward the target.
      {"eight: far up-left", 8, INT32_MIN, INT32_MIN, 7, 9},
      {"eight: far down-left", 8, INT32_MIN, INT32_MAX, 7, 11},
      {"eight: far up-right", 8, INT32_MAX, INT32_MIN, 9, 9},
      {"eight: far right", 8, INT32_MAX, 5, 9, 10},
  };
  for (const bool loops : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (loops ? ", looping map" : ", plain map"));
      EnterRouteMap(loops);
      PlacePlayer(30, 24);
      g_BasicGameData.byteSettings[2] = c.directions;
      RunFromEight(MoveCommandCode::MoveTowardPosition, c.tx, c.ty, 1);
      EXPECT_EQ(RouteEvent().x, c.wantX);
      EXPECT_EQ(RouteEvent().y, c.wantY);
      EXPECT_EQ(RouteEvent().routeIndex, 1) << "a step was taken: the command is done";
    }
  }
}

// A jump lands where it was aimed when the landing is open; one aimed past
// the bound of half-tile positions is refused as a wall refuses it (on a
// looping map too, where every cell is open), after the facing turned.
TEST_F(RouteExtremeTargetsTest, JumpsOfAnyLengthLandOrAreRefusedWithoutWrapping) {
  constexpr int32_t kLimit = kHalfTileLimit;
  struct Case {
    const char* what;
    int32_t dx, dy, step;
    bool loops;
    int32_t wantX, wantY;
    int16_t wantFacing;
    bool jumps;
  } cases[] = {
      {"three across", 3, 0, 1, false, 11, 10, kDirRight, true},
      {"three across in whole tiles", 3, 0, 2, false, 14, 10, kDirRight, true},
      {"off the plain map", -9, 0, 1, false, 8, 10, kDirLeft, false},
      {"a lap of the loop across", 40, 0, 1, true, 48, 10, kDirRight, true},
      {"to the bound on the loop", kLimit - 8, 0, 1, true, kLimit, 10, kDirRight, true},
      {"past the bound on the loop", kLimit - 7, 0, 1, true, 8, 10, kDirRight, false},
      {"up past the bound, whole tiles", 0, -kLimit, 2, true, 8, 10, kDirUp, false},
      {"the largest across", INT32_MAX, 0, 1, true, 8, 10, kDirRight, false},
      {"the largest across, whole tiles", INT32_MAX, 0, 2, true, 8, 10, kDirRight, false},
      {"the smallest both ways, whole tiles", INT32_MIN, INT32_MIN, 2, true, 8, 10, kDirUp, false},
      {"the smallest up, the largest across", INT32_MAX, INT32_MIN, 2, false, 8, 10, kDirUp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnterRouteMap(c.loops);
    PlacePlayer(30, 24);
    RunFromEight(MoveCommandCode::Jump, c.dx, c.dy, c.step);
    EXPECT_EQ(RouteEvent().x, c.wantX);
    EXPECT_EQ(RouteEvent().y, c.wantY);
    EXPECT_EQ(RouteEvent().direction, c.wantFacing);
    EXPECT_EQ(RouteEvent().IsJumping(), c.jumps);
  }
}

// The player at the bound of positions (as a game may write it): the steps
// toward and away take the way the differences call for.
TEST_F(RouteExtremeTargetsTest, StepsTowardAndAwayFromAPlayerAtTheBound) {
  struct Case {
    MoveCommandCode code;
    int32_t playerX, playerY;
    int32_t wantX, wantY;
  } cases[] = {
      {MoveCommandCode::MoveTowardPlayer, -kHalfTileLimit, -kHalfTileLimit + 10, 7, 10},
      {MoveCommandCode::MoveTowardPlayer, kHalfTileLimit, kHalfTileLimit, 9, 10},
      {MoveCommandCode::MoveTowardPlayer, 8, kHalfTileLimit, 8, 11},
      {MoveCommandCode::MoveAwayFromPlayer, -kHalfTileLimit, 10, 9, 10},
      {MoveCommandCode::MoveAwayFromPlayer, 8, kHalfTileLimit, 8, 9},
  };
  g_BasicGameData.byteSettings[2] = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.code) << " from " << c.playerX << "," << c.playerY);
    EnterRouteMap(false);
    g_Player.x = c.playerX;
    g_Player.y = c.playerY;
    RunFromEight(c.code, 0, 0, 1);
    EXPECT_EQ(RouteEvent().x, c.wantX);
    EXPECT_EQ(RouteEvent().y, c.wantY);
  }
}

// A page that shifts its event half a tile up or left places it half a tile
// from where the event was placed: a place outside the map is reported and
// put inside first.
TEST_F(RouteExtremeTargetsTest, AHalfTileShiftStartsFromThePlaceInsideTheMap) {
  struct Case {
    int32_t x, y;
    int32_t wantX, wantY;
    bool reported;
  } cases[] = {
      {3, 4, 5, 7, false},
      {INT32_MAX, INT32_MAX, 37, 27, true},
      {INT32_MIN, INT32_MIN, -1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    maptest::UseMapSettings({maptest::MapSettings{}});
    MapData map = maptest::BlankMap(20, 15);
    map.events.push_back(maptest::Event(
        1, c.x, c.y, {maptest::Page("E.png", EventTrigger::ActionKey, kPageShiftUpHalfTile | kPageShiftLeftHalfTile)}));
    ClearRecordedErrorReports();
    SetupMap(map, 0);
    ASSERT_EQ(g_Map.events.size(), 1u);
    EXPECT_EQ(RouteEvent().x, c.wantX);
    EXPECT_EQ(RouteEvent().y, c.wantY);
    EXPECT_EQ(RouteEvent().pixelX, HalfTileToPixels(c.wantX));
    EXPECT_EQ(RouteEvent().pixelY, HalfTileToPixels(c.wantY));
    EXPECT_EQ(ErrorCount() > 0, c.reported);
  }
}

// A pixel move turns the player the way it went, by the largest numbers too
// (the upward part was negated in 32 bits: the smallest number turned the
// player down).
TEST_F(RouteExtremeTargetsTest, APixelMoveByTheLargestNumbersTurnsThePlayerItsWay) {
  struct Case {
    int32_t dx, dy;
    int16_t facing;
  } cases[] = {{0, INT32_MIN, kDirUp},        {0, INT32_MAX, kDirDown},      {INT32_MIN, 0, kDirLeft},
               {INT32_MAX, INT32_MIN, kDirUpRight}, {INT32_MIN, INT32_MIN, kDirUpLeft}, {0, -3, kDirUp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    EnterRouteMap(false);
    PlacePlayer(20, 14);
    g_Player.eightDirectionGraphics = 1;
    g_Player.MoveByPixels(c.dx, c.dy);
    Frame();
    EXPECT_EQ(g_Player.direction, c.facing);
  }
}

// A step is one half tile or two: any other number a save holds reads as
// the nearer of them, and the next step goes that far.
TEST_F(RouteExtremeTargetsTest, ASavedStepSizeOfAnyNumberReadsAsOneOrTwoHalfTiles) {
  struct Case {
    int32_t saved, read;
  } cases[] = {{INT32_MIN, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {INT32_MAX, 2}};
  EnterRouteMap(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    savefiles::CharacterRecord record;
    record.x = 8;
    record.y = 10;
    record.step = c.saved;
    constexpr int16_t kVersion = 138;
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteCharacterRecord(w, record, kVersion);
    SaveBuffer in;
    in.Reset(w.bytes);
    in.version = kVersion;
    in.textIsUtf8 = 1;
    Game_Character walker;
    walker.id = 900;
    ASSERT_TRUE(ReadCharacterSaveData(walker, in));
    EXPECT_EQ(walker.step, c.read);
    walker.Move(kDirRight, true);
    walker.Move(kDirDown, true);
    EXPECT_EQ(walker.x, 8 + c.read);
    EXPECT_EQ(walker.y, 10 + c.read);
  }
}

}  // namespace
