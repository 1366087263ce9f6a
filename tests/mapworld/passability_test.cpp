// Passability: map edges and looping, edge and wall flags, quarter tiles,
// the lower-layer flag, counters, tags, and the characters that block.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mapworld/routes/move_command_codes.h"
#include "tests/mapworld/map_fixture.h"

namespace {

using maptest::MapWorldTest;

// Base tiles of the test tile set.
enum : int32_t { kOpenTile, kWallTile, kLowerEdgeTile, kQuarterTile, kCounterTile, kSeeLowerTile, kAboveTile };

class PassabilityTest : public MapWorldTest {
 protected:
  void EnterWith(int32_t tile0, int32_t tile1 = maptest::kEmpty) {
    MapData map = maptest::BlankMap(10, 8);
    maptest::SetTile(map, 0, 5, 3, tile0);
    maptest::SetTile(map, 1, 5, 3, tile1);
    Enter(map, maptest::Tiles({0, kTileWall, kTileBlockDown, kTileQuarterMode | 0x8 /* upper-left quarter */, kTileCounter,
                               kTileSeeLowerLayer, kTileAboveCharacters},
                              {0, 0, 3, 0, 0, 0, 7}));
  }
  static Game_Character Walker(int32_t step = 1) {
    Game_Character c;
    c.id = 900;
    c.step = step;
    return c;
  }
};

TEST_F(PassabilityTest, TileFlagsDecideSteps) {
  // The special tile is tile (5, 3): half-tile columns 10, 11 and rows 6, 7.
  // A character's feet are on row y + 1 and it covers columns x and x + 1.
  struct Case {
    const char* what;
    int32_t tile0, tile1;
    int32_t step, x, y, d;
    bool passes;
  } cases[] = {
      {"open ground", kOpenTile, maptest::kEmpty, 1, 8, 5, 6, true},
      {"a wall's column", kWallTile, maptest::kEmpty, 1, 8, 5, 6, false},
      {"beside the wall's rows", kWallTile, maptest::kEmpty, 1, 8, 3, 6, true},
      {"down inside the lower-edge tile", kLowerEdgeTile, maptest::kEmpty, 1, 10, 5, 2, true},
      {"down across the lower edge", kLowerEdgeTile, maptest::kEmpty, 1, 10, 6, 2, false},
      {"up across the lower edge from below", kLowerEdgeTile, maptest::kEmpty, 1, 10, 7, 8, false},
      {"a full step onto the tile", kLowerEdgeTile, maptest::kEmpty, 2, 10, 4, 2, true},
      {"a full step down across the lower edge", kLowerEdgeTile, maptest::kEmpty, 2, 10, 6, 2, false},
      {"into the blocked quarter", kQuarterTile, maptest::kEmpty, 1, 8, 5, 6, false},
      {"into the free quarter below it", kQuarterTile, maptest::kEmpty, 1, 8, 6, 6, true},
      {"a full step onto any quarter", kQuarterTile, maptest::kEmpty, 2, 8, 6, 6, false},
      {"an open upper layer over a wall", kWallTile, kOpenTile, 1, 8, 5, 6, true},
      {"see-through upper layer over a wall", kWallTile, kSeeLowerTile, 1, 8, 5, 6, false},
      {"see-through upper layer over ground", kOpenTile, kSeeLowerTile, 1, 8, 5, 6, true},
  };
  for (const Case& c : cases) {
    EnterWith(c.tile0, c.tile1);
    Game_Character walker = Walker(c.step);
    EXPECT_EQ(walker.CanMove(c.x, c.y, c.d), c.passes) << c.what;
  }
}

TEST_F(PassabilityTest, MapEdgesBoundStepsUnlessTheMapLoops) {
  EnterWith(kOpenTile);
  Game_Character walker = Walker();
  EXPECT_TRUE(walker.CanMove(17, 4, kDirRight));  // 18 is the last position
  EXPECT_FALSE(walker.CanMove(18, 4, kDirRight));
  EXPECT_FALSE(walker.CanMove(0, 4, kDirLeft));
  EXPECT_FALSE(walker.CanMove(4, 0, kDirUp));
  EXPECT_FALSE(walker.CanMove(4, 14, kDirDown));
  g_Map.loopX = 1;
  EXPECT_TRUE(walker.CanMove(18, 4, kDirRight));
  EXPECT_TRUE(walker.CanMove(0, 4, kDirLeft));
  EXPECT_FALSE(walker.CanMove(4, 0, kDirUp));
  // Tall characters may stand one half tile above the map, with full steps only.
  walker.tallCollision = 1;
  EXPECT_FALSE(walker.CanMove(4, 0, kDirUp));
  walker.step = 2;
  EXPECT_TRUE(walker.CanMove(4, 1, kDirUp));
}

TEST_F(PassabilityTest, CharactersBlockByGraphicAndRole) {
  MapData map = maptest::BlankMap(10, 8);
  map.events.push_back(maptest::Event(1, 2, 2, {maptest::Page("", EventTrigger::ActionKey)}));
  map.events.push_back(maptest::Event(2, 6, 2, {maptest::Page("Solid.png", EventTrigger::ActionKey)}));
  map.events.push_back(maptest::Event(3, 6, 5, {maptest::Page("Ghost.png", EventTrigger::ActionKey, kPagePassThrough)}));
  Enter(map);
  ASSERT_EQ(g_Map.events.size(), 3u);
  // Event 1 (no graphic) at (4, 4), event 2 at (12, 4), event 3 at (12, 10).
  PlacePlayer(2, 4);
  EXPECT_TRUE(g_Player.CanMove(2, 4, kDirRight)) << "an event without a graphic lets the player pass";
  EXPECT_FALSE(g_Player.CanMove(10, 4, kDirRight)) << "an event with a graphic blocks the player";
  EXPECT_TRUE(g_Player.CanMove(10, 10, kDirRight)) << "pass-through events never block";
  Game_Character walker = Walker();
  walker.SetGraphic("Walker.png");
  EXPECT_FALSE(walker.CanMove(2, 4, kDirRight)) << "any event blocks a non-party character";
  // The player blocks characters that have a graphic; others walk through it.
  PlacePlayer(8, 6);
  EXPECT_FALSE(walker.CanMove(6, 6, kDirRight));
  walker.SetGraphic("");
  EXPECT_TRUE(walker.CanMove(6, 6, kDirRight));
  // An event does not block itself.
  EXPECT_TRUE(g_Map.events[1].CanMove(12, 4, kDirDown));
  EXPECT_FALSE(IsCellFreeOfEvents(12, 4));
  EXPECT_FALSE(IsCellFreeOfEvents(13, 4));
  EXPECT_TRUE(IsCellFreeOfEvents(4, 4));
  EXPECT_TRUE(IsCellFreeOfEvents(12, 10));
}

// A tall event (the page flag) blocks its own row and the row above it,
// seen from the mover's target row: a mover arriving one row above it
// is blocked too. A tall mover taking full steps is also blocked one row
// below it. The event stands at (10, 4); every mover steps down.
TEST_F(PassabilityTest, TallEventsBlockTheRowAboveAndTallFullStepsTheRowBelow) {
  struct Case {
    const char* what;
    bool tallEvent, tallMover;
    int32_t step, fromY;
    bool passes;
  } cases[] = {
      {"into the event's row", false, false, 1, 3, false},
      {"a row above a plain event", false, false, 1, 2, true},
      {"a row above a tall event", true, false, 1, 2, false},
      {"two rows above a tall event", true, false, 1, 1, true},
      {"a full step to a row below a tall event", true, false, 2, 3, true},
      {"a tall full step to a row below a tall event", true, true, 2, 3, false},
      {"a tall full step to a row below a plain event", false, true, 2, 3, true},
      {"a tall full step two rows below a tall event", true, true, 2, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapData map = maptest::BlankMap(10, 8);
    map.events.push_back(
        maptest::Event(1, 5, 2, {maptest::Page("Solid.png", EventTrigger::ActionKey, c.tallEvent ? kPageTallCollision : 0)}));
    Enter(map);
    ASSERT_EQ(g_Map.events[0].tallCollision, c.tallEvent ? 1 : 0);
    g_BasicGameData.byteSettings[9] = c.tallMover ? 1 : 0;  // the game's tall-collision setting
    Game_Character walker = Walker(c.step);
    ASSERT_EQ(walker.tallCollision, c.tallMover ? 1 : 0);
    g_BasicGameData.byteSettings[9] = 0;
    EXPECT_EQ(walker.CanMove(10, c.fromY, kDirDown), c.passes);
  }
}

TEST_F(PassabilityTest, CountersTagsAndCellQuestions) {
  EnterWith(kCounterTile);
  EXPECT_TRUE(g_Map.IsCounterAt(10, 6));
  EXPECT_TRUE(g_Map.IsCounterAt(9, 5));
  EXPECT_FALSE(g_Map.IsCounterAt(4, 4));
  g_BasicGameData.byteSettings[8] = 1;  // full-tile movement: the cell itself
  EXPECT_TRUE(g_Map.IsCounterAt(10, 6));
  EXPECT_FALSE(g_Map.IsCounterAt(9, 5));
  g_BasicGameData.byteSettings[8] = 0;

  EnterWith(kLowerEdgeTile, kAboveTile);
  EXPECT_EQ(g_Map.TileTagAt(10, 5), 7);  // the upper layer's tag wins
  EXPECT_EQ(g_Map.TileTagAt(9, 5), 7);
  EXPECT_EQ(g_Map.TileTagAt(4, 4), 0);
  EnterWith(kLowerEdgeTile);
  EXPECT_EQ(g_Map.TileTagAt(10, 5), 3);

  struct Case {
    int32_t tile0, tile1, x, y;
    bool passable;
  } cells[] = {
      {kWallTile, maptest::kEmpty, 10, 6, false},
      {kOpenTile, maptest::kEmpty, 10, 6, true},
      {kWallTile, kAboveTile, 10, 6, false},  // above-characters tiles show the layer below
      {kQuarterTile, maptest::kEmpty, 10, 6, false},
      {kQuarterTile, maptest::kEmpty, 11, 6, true},
      {kOpenTile, maptest::kEmpty, 20, 6, false},  // outside the map
      {kAboveTile, maptest::kEmpty, 10, 6, true},  // no layer left below: passable
      {kSeeLowerTile, maptest::kEmpty, 10, 6, true},
      {kSeeLowerTile, kWallTile, 10, 6, false},
  };
  for (const Case& c : cells) {
    EnterWith(c.tile0, c.tile1);
    EXPECT_EQ(g_Map.IsCellPassable(c.x, c.y), c.passable) << c.tile0 << "/" << c.tile1 << " at " << c.x;
  }
}

// While the map steps its events, collisions read an index of events by row
// that each event's own step keeps current: in a crowd walking at random no
// two solid events ever share a row within a column.
TEST_F(PassabilityTest, ACrowdWalkingAtRandomNeverOverlaps) {
  constexpr int32_t kSize = 8;
  auto overlapping = [] {
    const std::vector<Game_Event>& events = g_Map.events;
    for (size_t i = 0; i < events.size(); ++i)
      for (size_t j = i + 1; j < events.size(); ++j) {
        const Game_Event& a = events[i];
        const Game_Event& b = events[j];
        if (a.y == b.y && std::abs(a.x - b.x) <= 1) return true;
      }
    return false;
  };
  for (const uint8_t fullTiles : {0, 1}) {
    g_BasicGameData.byteSettings[8] = fullTiles;  // half-tile or full-tile steps
    MapData map = maptest::BlankMap(kSize, kSize);
    int32_t id = 1;
    for (int32_t tx = 0; tx < kSize; tx += 2)
      for (int32_t ty = 0; ty < kSize; ++ty) {
        EventPage page = maptest::Page("walker.png", EventTrigger::ActionKey);
        page.route.moveType = static_cast<int16_t>(MoveType::Random);
        page.route.moveSpeed = 5;
        map.events.push_back(maptest::Event(id++, tx + (ty % 2), ty, {page}));
      }
    Enter(map);
    PlacePlayer(2 * kSize + 8, 2 * kSize + 8);
    ASSERT_FALSE(overlapping());
    int moves = 0;
    for (int frame = 0; frame < 400; ++frame) {
      std::vector<int32_t> before;
      for (const Game_Event& e : g_Map.events) before.push_back(e.x * 1000 + e.y);
      g_Map.Update();
      for (size_t i = 0; i < before.size(); ++i) moves += before[i] != g_Map.events[i].x * 1000 + g_Map.events[i].y;
      ASSERT_FALSE(overlapping()) << "full tiles " << int{fullTiles} << ", frame " << frame;
    }
    EXPECT_GT(moves, 200) << int{fullTiles};  // the crowd did walk
  }
}

// A command or a move route that moves another character while the map
// steps its events (here event 0 placing event 2 in front of event 1, by a
// parallel page or by its own move route writing event 2's position
// attributes) is seen by the events stepping after it, before the moved
// event's own turn comes.
TEST_F(PassabilityTest, AnEventMovedByACommandOrARouteBlocksTheEventsSteppingAfterIt) {
  auto routeCommand = [](MoveCommandCode code, std::vector<int32_t> args) {
    return MoveCommand{static_cast<uint8_t>(code), std::move(args), ""};
  };
  for (const bool byRoute : {false, true}) {
    SCOPED_TRACE(byRoute ? "move route" : "parallel page");
    MapData map = maptest::BlankMap(10, 10);
    EventPage placer = maptest::Page("", byRoute ? EventTrigger::ActionKey : EventTrigger::Parallel);
    // Event 2's half-tile x := 10, y := 11 (character attributes 2 and 3).
    if (byRoute) {
      placer.route.moveType = static_cast<int16_t>(MoveType::CustomRoute);
      placer.route.commands = {routeCommand(MoveCommandCode::SetVariable, {9100022, 10}),
                               routeCommand(MoveCommandCode::SetVariable, {9100023, 11})};
      placer.route.routeOptions = 0;
    } else {
      placer.commands = {maptest::Line({121, 9100022, 10, 0, 0}), maptest::Line({121, 9100023, 11, 0, 0}),
                         maptest::Line({-1})};
    }
    map.events.push_back(maptest::Event(0, 8, 8, {placer}));  // events step in list order
    EventPage walker = maptest::Page("walker.png", EventTrigger::ActionKey);
    walker.route.moveType = static_cast<int16_t>(MoveType::CustomRoute);
    walker.route.commands = {routeCommand(MoveCommandCode::MoveDown, {})};
    walker.route.routeOptions = kRouteRepeat;
    map.events.push_back(maptest::Event(1, 5, 5, {walker}));
    map.events.push_back(maptest::Event(2, 1, 1, {maptest::Page("stone.png", EventTrigger::ActionKey)}));
    Enter(map);
    InstallInterpreter();
    PlacePlayer(0, 18);
    for (int frame = 0; frame < 30; ++frame) g_Map.Update();
    EXPECT_EQ(g_Map.FindEvent(2)->y, 11);
    EXPECT_EQ(g_Map.FindEvent(1)->y, 10) << "the walker stops in front of the placed stone";
    EXPECT_EQ(g_Map.FindEvent(1)->x, 10);
  }
}

// On a map with more half-tile rows than the event row index has slots,
// rows a slot-count apart share a slot: an event there never blocks a step
// into the other row, and the event in the row itself still does. The
// walker goes down past stones 1,024 rows below its path, in the slots of
// the rows it walks through, and stops in front of the stone on its path.
TEST_F(PassabilityTest, EventsOfRowsSharingAnIndexSlotBlockOnlyInTheirOwnRow) {
  MapData map = maptest::BlankMap(2, 1024);  // 2,048 half-tile rows
  EventPage walker = maptest::Page("walker.png", EventTrigger::ActionKey);
  walker.route.moveType = static_cast<int16_t>(MoveType::CustomRoute);
  walker.route.commands = {MoveCommand{static_cast<uint8_t>(MoveCommandCode::MoveDown), {}, ""}};
  walker.route.routeOptions = kRouteRepeat;
  map.events.push_back(maptest::Event(1, 0, 1, {walker}));
  for (int32_t ty = 2; ty <= 10; ++ty)  // half-tile rows 1,028 to 1,044: the slots of rows 4 to 20
    map.events.push_back(maptest::Event(ty, 0, 512 + ty, {maptest::Page("stone.png", EventTrigger::ActionKey)}));
  map.events.push_back(maptest::Event(20, 0, 10, {maptest::Page("stone.png", EventTrigger::ActionKey)}));
  Enter(map);
  PlacePlayer(2, 1800);
  for (int frame = 0; frame < 1500; ++frame) g_Map.Update();
  EXPECT_EQ(g_Map.FindEvent(1)->y, 19) << "stopped in front of the stone on half-tile row 20";
  EXPECT_EQ(g_Map.FindEvent(1)->x, 0);
}

}  // namespace
