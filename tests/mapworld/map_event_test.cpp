// Map events: pages chosen by their conditions, the look and settings a
// page applies, movement by move type, the erase fade, and starts by the
// action key, by touch and automatically, up to the foreground context
// taking the started event's list.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mapworld/map/event_start.h"
#include "mapworld/routes/move_command_codes.h"
#include "tests/mapworld/map_fixture.h"

namespace {

using maptest::MapWorldTest;

// A page condition "this event's self variable `slot` == value".
EventPage WithSelfCondition(EventPage page, int32_t slot, int32_t value) {
  page.conditionOps[0] = 0x21;  // in use, equal
  page.conditionVariables[0] = 1100000 + slot;
  page.conditionValues[0] = value;
  return page;
}

int32_t SelfVariable(int32_t eventId, int32_t slot) { return 1000000 + eventId * 10 + slot; }

class MapEventTest : public MapWorldTest {
 protected:
  void EnterWithEvents(std::vector<MapEventDefinition> events, int32_t w = 20, int32_t h = 15) {
    MapData map = maptest::BlankMap(w, h);
    map.events = std::move(events);
    Enter(map);
  }
  Game_Event& EventById(int32_t id) {
    Game_Event* e = g_Map.FindEvent(id);
    EXPECT_NE(e, nullptr);
    return *e;
  }
};

// Events are found by their id whatever its size: small ids through the
// index, larger ones from the event list itself.
TEST_F(MapEventTest, EventsOfEveryIdAreFound) {
  const int32_t ids[] = {0, 3, 65535, 65536, 70000};
  std::vector<MapEventDefinition> events;
  for (size_t i = 0; i < std::size(ids); ++i)
    events.push_back(maptest::Event(ids[i], static_cast<int32_t>(i), 1, {maptest::Page("", EventTrigger::ActionKey)}));
  EnterWithEvents(events);
  for (size_t i = 0; i < std::size(ids); ++i) {
    const Game_Event* e = g_Map.FindEvent(ids[i]);
    ASSERT_NE(e, nullptr) << ids[i];
    EXPECT_EQ(e->id, ids[i]);
    EXPECT_EQ(e->x, 2 * static_cast<int32_t>(i)) << ids[i];
  }
  for (int32_t missing : {-1, 4, 65537, 69999}) EXPECT_EQ(g_Map.FindEvent(missing), nullptr) << missing;
}

// Events that share an id, stored in any order: the map holds them all,
// sorted by id, and the first stored of an id is the one found by it.
TEST_F(MapEventTest, OfEventsSharingAnIdTheFirstStoredIsFound) {
  const int32_t ids[] = {70000, 5, 3, 70000, 5, 3, 5};
  std::vector<MapEventDefinition> events;
  for (size_t i = 0; i < std::size(ids); ++i)
    events.push_back(maptest::Event(ids[i], static_cast<int32_t>(i), 1, {maptest::Page("", EventTrigger::ActionKey)}));
  EnterWithEvents(events);
  ASSERT_EQ(g_Map.events.size(), std::size(ids));
  std::vector<int32_t> loadedIds;
  for (const Game_Event& e : g_Map.events) loadedIds.push_back(e.id);
  EXPECT_EQ(loadedIds, (std::vector<int32_t>{3, 3, 5, 5, 5, 70000, 70000}));
  // The stored position tells which: event i stands at x = i (2i in half tiles).
  const std::pair<int32_t, int32_t> firstStored[] = {{3, 2}, {5, 1}, {70000, 0}};
  for (const auto& [id, index] : firstStored) {
    const Game_Event* e = g_Map.FindEvent(id);
    ASSERT_NE(e, nullptr) << id;
    EXPECT_EQ(e->x, 2 * index) << id;
  }
}

TEST_F(MapEventTest, TheLastPageWhoseConditionsHoldIsShown) {
  EnterWithEvents({maptest::Event(
      3, 4, 4,
      {maptest::Page("Zero.png", EventTrigger::ActionKey),
       WithSelfCondition(maptest::Page("One.png", EventTrigger::ActionKey), 0, 1),
       WithSelfCondition(maptest::Page("Two.png", EventTrigger::ActionKey, kPagePassThrough | kPageFixedDirection), 1,
                         5)})});
  Game_Event& e = EventById(3);
  struct Step {
    int32_t slot0, slot1;
    int32_t page;
    const char* graphic;
  } steps[] = {{0, 0, 0, "Zero.png"}, {1, 0, 1, "One.png"}, {1, 5, 2, "Two.png"}, {0, 5, 2, "Two.png"}, {2, 2, 0, "Zero.png"}};
  for (const Step& s : steps) {
    g_Variables.SetNumber(SelfVariable(3, 0), s.slot0);
    g_Variables.SetNumber(SelfVariable(3, 1), s.slot1);
    g_Map.eventsDirty = 1;
    g_Map.Update();
    EXPECT_EQ(e.activePage, s.page);
    EXPECT_EQ(e.graphicFile, s.graphic);
    EXPECT_EQ(e.passThrough, s.page == 2 ? 1 : 0);
    EXPECT_EQ(e.fixedDirection, s.page == 2 ? 1 : 0);
  }
  // No page holds: the event shows nothing and lets everything through.
  EnterWithEvents({maptest::Event(5, 4, 4, {WithSelfCondition(maptest::Page("X.png", EventTrigger::ActionKey), 0, 9)})});
  EXPECT_EQ(EventById(5).activePage, -1);
  EXPECT_EQ(EventById(5).graphicFile, "");
  EXPECT_EQ(EventById(5).passThrough, 1);
}

TEST_F(MapEventTest, PagesPlaceShiftedEventsAndApplyTheirLook) {
  EventPage page = maptest::Page("Look.png", EventTrigger::ActionKey, kPageShiftUpHalfTile | kPageShiftLeftHalfTile | kPageWalkAnim);
  page.direction = 8;
  page.pattern = 2;
  page.opacity = 128;
  page.route.moveSpeed = 5;
  page.options = {7, 0, 0};
  EnterWithEvents({maptest::Event(1, 3, 4, {page})});
  Game_Event& e = EventById(1);
  EXPECT_EQ(e.x, 5);
  EXPECT_EQ(e.y, 7);
  EXPECT_EQ(e.pixelY, HalfTileToPixels(7));
  EXPECT_EQ(e.direction, 8);
  EXPECT_EQ(e.pattern, 2);
  EXPECT_EQ(e.opacity, 128);
  EXPECT_EQ(e.moveSpeed, 5);
  EXPECT_EQ(e.walkAnim, 1);
  EXPECT_EQ(e.extraGraphic[0], 7);
  EXPECT_EQ(g_Map.eventNames.at("Ev1"), 1);
}

TEST_F(MapEventTest, EventsMoveByTheirMoveTypes) {
  EventPage route = maptest::Page("R.png", EventTrigger::ActionKey);
  route.route.moveType = static_cast<uint8_t>(MoveType::CustomRoute);
  route.route.routeOptions = 0;
  route.route.commands = {MoveCommand{2, {}, ""}, MoveCommand{2, {}, ""}, MoveCommand{0, {}, ""}};
  EventPage random = maptest::Page("Q.png", EventTrigger::ActionKey);
  random.route.moveType = static_cast<uint8_t>(MoveType::Random);
  EventPage approach = maptest::Page("A.png", EventTrigger::ActionKey);
  approach.route.moveType = static_cast<uint8_t>(MoveType::ApproachPlayer);
  EnterWithEvents({maptest::Event(1, 2, 2, {route}), maptest::Event(2, 10, 7, {random}),
                   maptest::Event(3, 2, 12, {approach})},
                  30, 20);
  PlacePlayer(16, 24);  // within 20 half tiles of the approaching event
  const int32_t startDistance = std::abs(EventById(3).x - 16) + std::abs(EventById(3).y - 24);
  bool randomMoved = false;
  for (int f = 0; f < 120; ++f) {
    g_Map.Update();
    randomMoved = randomMoved || EventById(2).x != 20 || EventById(2).y != 14;
  }
  // The route: right, right, down, then it ends (no repeat).
  EXPECT_EQ(EventById(1).x, 6);
  EXPECT_EQ(EventById(1).y, 5);
  EXPECT_EQ(EventById(1).routeIndex, 3);
  EXPECT_TRUE(randomMoved);
  EXPECT_LT(std::abs(EventById(3).x - 16) + std::abs(EventById(3).y - 24), startDistance);
  // Autonomous moves wait while the foreground interpreter runs a list.
  ForegroundContext().StartOwnCopy({maptest::Line({101}), maptest::Line({-1})}, -1, 0);
  const int32_t x = EventById(2).x, y = EventById(2).y;
  for (int f = 0; f < 60; ++f) g_Map.Update();
  EXPECT_EQ(EventById(2).x, x);
  EXPECT_EQ(EventById(2).y, y);
}

TEST_F(MapEventTest, AnErasedEventFadesThenShowsNoPage) {
  EnterWithEvents({maptest::Event(1, 2, 2, {maptest::Page("F.png", EventTrigger::ActionKey)}),
                   maptest::Event(2, 6, 2, {maptest::Page("G.png", EventTrigger::ActionKey)})});
  Game_Event& fading = EventById(1);
  fading.StartErase(30);
  EXPECT_EQ(fading.opacity, 255);
  g_Map.Update();
  EXPECT_EQ(fading.opacity, 255 * 29 / 30);
  for (int f = 0; f < 14; ++f) g_Map.Update();
  EXPECT_EQ(fading.opacity, 255 * 15 / 30);
  EXPECT_EQ(fading.erased, 0);
  for (int f = 0; f < 16; ++f) g_Map.Update();
  EXPECT_EQ(fading.erased, 1);
  EXPECT_EQ(fading.graphicFile, "");
  // Zero frames hide the event at once.
  Game_Event& gone = EventById(2);
  gone.StartErase(0);
  EXPECT_EQ(gone.opacity, 0);
  g_Map.Update();
  EXPECT_EQ(gone.erased, 1);
  // An erased event asks for no start.
  gone.RequestStart();
  EXPECT_EQ(gone.startRequested, 0);
}

TEST_F(MapEventTest, ConditionChangesDuringAFadeKeepThePage) {
  g_BasicGameData.DataVersion() = 323;
  EnterWithEvents({maptest::Event(
      1, 2, 2,
      {maptest::Page("A.png", EventTrigger::ActionKey), WithSelfCondition(maptest::Page("B.png", EventTrigger::ActionKey), 0, 1)})});
  Game_Event& e = EventById(1);
  e.StartErase(20);
  g_Variables.SetNumber(SelfVariable(1, 0), 1);
  g_Map.eventsDirty = 1;
  g_Map.Update();
  EXPECT_EQ(e.activePage, 0);
  EXPECT_EQ(e.graphicFile, "A.png");
}

TEST_F(MapEventTest, TriggersRequestStarts) {
  EnterWithEvents({
      maptest::Event(1, 5, 5, {maptest::Page("Talk.png", EventTrigger::ActionKey)}),
      maptest::Event(2, 5, 8, {maptest::Page("Touch.png", EventTrigger::PlayerTouch)}),
      maptest::Event(3, 12, 2, {maptest::Page("", EventTrigger::AutoStart)}),
      maptest::Event(4, 14, 10, {maptest::Page("", EventTrigger::EventTouch)}),
  });
  // Auto start asks at once and keeps asking.
  EXPECT_EQ(EventById(3).startRequested, 1);
  EventById(3).startRequested = 0;
  g_Map.Update();
  EXPECT_EQ(EventById(3).startRequested, 1);
  EventById(3).startRequested = 0;
  EventById(3).trigger = static_cast<int32_t>(EventTrigger::ActionKey);

  // The action key reaches the solid event in front of the player (one
  // half-tile row below it).
  PlacePlayer(10, 11, kDirUp);
  Frame();
  EXPECT_EQ(EventById(1).startRequested, 0);
  PressDecide();
  Frame();
  ReleaseDecide();
  EXPECT_EQ(EventById(1).startRequested, 1);
  EventById(1).startRequested = 0;

  // Walking into a solid touch event starts it before the step.
  PlacePlayer(10, 17, kDirUp);
  g_Input.dir8 = kDirUp;
  Frame();
  g_Input.dir8 = 0;
  EXPECT_EQ(EventById(2).startRequested, 1);
  EXPECT_EQ(g_Player.y, 17);

  // A passable event-touch event starts while it overlaps the player.
  EXPECT_EQ(EventById(4).startRequested, 0);
  PlacePlayer(28, 20);
  g_Map.Update();
  EXPECT_EQ(EventById(4).startRequested, 1);
}

// A player-touch event the player can walk over starts when a step ends on
// it, once: standing on afterwards starts it no more.
TEST_F(MapEventTest, APassablePlayerTouchEventStartsOnArrivalOnly) {
  EnterWithEvents({maptest::Event(1, 5, 5, {maptest::Page("", EventTrigger::PlayerTouch, kPagePassThrough)})});
  PlacePlayer(10, 11, kDirUp);  // one step below the event
  g_Input.dir8 = kDirUp;
  Frame();
  g_Input.dir8 = 0;
  int frames = 0;
  while (g_Player.IsMoving() && frames < 100) {
    EXPECT_EQ(EventById(1).startRequested, 0) << "not while the step goes on, frame " << frames;
    Frame();
    ++frames;
  }
  ASSERT_EQ(g_Player.y, 10);
  ASSERT_FALSE(g_Player.IsMoving());
  EXPECT_EQ(EventById(1).startRequested, 1) << "the step ended on the event";
  EventById(1).startRequested = 0;
  Frames(5);
  EXPECT_EQ(EventById(1).startRequested, 0) << "standing on the event";
}

// A page's option bytes 1 and 2 widen the half tiles from which the player
// reaches the event, sideways and up and down; a page stored with fewer than
// three option bytes keeps 0 for the ones it lacks. The player stands at
// (10, 11) facing up, so the cell in front is (10, 10).
TEST_F(MapEventTest, APagesTouchReachWidensWhereThePlayerStartsIt) {
  struct Case {
    int32_t tileX, tileY;
    std::vector<uint8_t> options;
    bool starts;
  } cases[] = {
      {7, 5, {0, 3, 0}, true},  {7, 5, {0, 2, 0}, false}, {7, 5, {0, 3}, true}, {7, 3, {0, 3}, false}, {7, 5, {0}, false},
      {5, 3, {0, 0, 4}, true},  {5, 3, {0, 0, 3}, false}, {3, 5, {0, 3, 0}, true}, {3, 5, {0, 2, 9}, false},
      {7, 3, {0, 3, 4}, true},  {7, 3, {0, 3, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tile " << c.tileX << "," << c.tileY << " options "
                                    << testing::PrintToString(c.options));
    EventPage page = maptest::Page("Talk.png", EventTrigger::ActionKey);
    page.options = c.options;
    EnterWithEvents({maptest::Event(1, c.tileX, c.tileY, {page})});
    PlacePlayer(10, 11, kDirUp);
    PressDecide();
    g_Player.Update(true, false);
    ReleaseDecide();
    EXPECT_EQ(EventById(1).startRequested, c.starts ? 1 : 0);
  }
}

// On a looping axis the cell in front of the player at the map's edge is
// the one across it: 40 half tiles across and 30 down on this map. The
// event stands where it is placed (half tiles).
TEST_F(MapEventTest, TheActionKeyReachesAcrossALoopingEdge) {
  struct Case {
    int32_t loop;
    int32_t playerX, playerY;
    int16_t facing;
    int32_t eventX, eventY;
    bool starts;
  } cases[] = {
      {1, 0, 10, kDirLeft, 38, 10, true},   {0, 0, 10, kDirLeft, 38, 10, false},
      {1, 38, 10, kDirRight, 0, 10, true},  {0, 38, 10, kDirRight, 0, 10, false},
      {2, 38, 10, kDirRight, 0, 10, false}, {2, 10, 28, kDirDown, 10, 0, true},
      {1, 10, 28, kDirDown, 10, 0, false},  {2, 10, 0, kDirUp, 10, 29, true},
      {3, 10, 0, kDirUp, 10, 27, false},    {3, 0, 0, kDirUpLeft, 38, 29, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << " player " << c.playerX << "," << c.playerY
                                    << " facing " << c.facing);
    maptest::MapSettings settings;
    settings.loop = c.loop;
    maptest::UseMapSettings({settings});
    MapData map = maptest::BlankMap(20, 15);
    map.events = {maptest::Event(1, 0, 0, {maptest::Page("Talk.png", EventTrigger::ActionKey)})};
    SetupMap(map, 0);
    EventById(1).SetPosition(c.eventX, c.eventY, true);
    PlacePlayer(c.playerX, c.playerY, c.facing);
    PressDecide();
    g_Player.Update(true, false);
    ReleaseDecide();
    EXPECT_EQ(EventById(1).startRequested, c.starts ? 1 : 0);
  }
}

// A page's touch reach widens where a player-touch event starts as the
// player tries a step: in data before the touch on arrival every step tries
// the cell ahead. From (10, 9) the cell below is row 10 and the cell above
// row 8; from (10, 10) the cell right is column 11 and the cell left 9.
TEST_F(MapEventTest, APagesTouchReachWidensWhereAStepTouchesTheEvent) {
  const int16_t keptVersion = g_BasicGameData.DataVersion();
  g_BasicGameData.DataVersion() = 300;
  struct Case {
    int32_t playerY, tileX, tileY, direction;
    uint8_t reachX, reachY;
    bool starts;
  } cases[] = {
      {9, 5, 6, kDirDown, 0, 2, true},    {9, 5, 6, kDirDown, 0, 1, false},  {9, 5, 3, kDirUp, 0, 2, true},
      {9, 5, 3, kDirUp, 0, 1, false},     {10, 7, 5, kDirRight, 2, 0, true}, {10, 7, 5, kDirRight, 1, 0, false},
      {10, 3, 5, kDirLeft, 2, 0, true},   {10, 3, 5, kDirLeft, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tile " << c.tileX << "," << c.tileY << " reach " << int{c.reachX} << ","
                                    << int{c.reachY});
    EventPage page = maptest::Page("Touch.png", EventTrigger::PlayerTouch);
    page.options = {0, c.reachX, c.reachY};
    EnterWithEvents({maptest::Event(1, c.tileX, c.tileY, {page})});
    PlacePlayer(10, c.playerY, static_cast<int16_t>(c.direction));
    g_Input.dir8 = c.direction;
    g_Player.Update(true, false);
    g_Input.dir8 = 0;
    EXPECT_EQ(EventById(1).startRequested, c.starts ? 1 : 0);
  }
  g_BasicGameData.DataVersion() = keptVersion;
}

// A pixel move along one axis turns the player that way and touches a
// player-touch event in the cell it moves toward. The player starts at
// (10, 10) facing up.
TEST_F(MapEventTest, APixelMoveAlongOneAxisTurnsThePlayerAndTouchesTheEventAhead) {
  struct Case {
    const char* what;
    int32_t dx, dy;
    int32_t tileX, tileY, flags;
    int16_t facing;
  } cases[] = {
      {"right", 4, 0, 6, 5, 0, kDirRight},
      {"left", -4, 0, 4, 5, 0, kDirLeft},
      {"down", 0, 4, 5, 6, kPageShiftUpHalfTile, kDirDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnterWithEvents({maptest::Event(1, c.tileX, c.tileY, {maptest::Page("Touch.png", EventTrigger::PlayerTouch, c.flags)})});
    PlacePlayer(10, 10, kDirUp);
    ASSERT_EQ(EventById(1).startRequested, 0);
    g_Player.MoveByPixels(c.dx, c.dy);
    Frame();
    EXPECT_EQ(g_Player.direction, c.facing);
    EXPECT_EQ(EventById(1).startRequested, 1);
  }
}

// A pixel move turns the player toward its angle only when the graphic has
// eight directions and the facing is not fixed: a diagonal move of (4, 4)
// faces down-right, else the player keeps facing up.
TEST_F(MapEventTest, APixelMoveTurnsThePlayerByItsAngleOnlyWithEightWayGraphicsAndAFreeFacing) {
  struct Case {
    uint8_t eight, fixed;
    int16_t facing;
  } cases[] = {{1, 0, kDirDownRight}, {0, 0, kDirUp}, {1, 1, kDirUp}, {0, 1, kDirUp}};
  const uint8_t keptEight = g_Player.eightDirectionGraphics, keptFixed = g_Player.fixedDirection;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "eight " << int{c.eight} << ", fixed " << int{c.fixed});
    EnterWithEvents({});
    PlacePlayer(10, 10, kDirUp);
    g_Player.eightDirectionGraphics = c.eight;
    g_Player.fixedDirection = c.fixed;
    g_Player.MoveByPixels(4, 4);
    Frame();
    EXPECT_EQ(g_Player.direction, c.facing);
  }
  g_Player.eightDirectionGraphics = keptEight;
  g_Player.fixedDirection = keptFixed;
}

// The frame a save is loaded ends the map's step where the load happened:
// the events after the one whose step loaded it stand still, and the
// frame counter (tile and panorama animation) does not advance.
TEST_F(MapEventTest, TheFrameOfALoadEndsTheMapsStep) {
  EnterWithEvents({maptest::Event(1, 4, 4, {maptest::Page("A.png", EventTrigger::ActionKey)}),
                   maptest::Event(2, 8, 4, {maptest::Page("B.png", EventTrigger::ActionKey)})});
  for (Game_Event& e : g_Map.events) {
    e.route = Game_Character::DefaultRoute();
    e.route.commands = {MoveCommand{static_cast<uint8_t>(MoveCommandCode::MoveDown), {}, ""}};
    e.route.routeOptions = kRouteRepeat;
    e.forcedRoute = 1;
    e.routeIndex = 0;
  }
  const int32_t counter = g_Map.frameCounter, startY = EventById(1).y;
  ASSERT_EQ(EventById(2).y, startY);
  g_LoadedThisFrame = 1;  // as a load made during the first event's step leaves it
  g_Map.Update();
  g_LoadedThisFrame = 0;
  EXPECT_EQ(EventById(1).y, startY + 1) << "the first event took its step";
  EXPECT_EQ(EventById(2).y, startY) << "the second one did not";
  EXPECT_EQ(g_Map.frameCounter, counter);
  g_Map.Update();
  EXPECT_EQ(EventById(2).y, startY + 1);
  EXPECT_EQ(g_Map.frameCounter, counter + 1);
}

// While an event runs in the foreground, the player moved by pixels into
// a player-touch event does not start it; once the event has ended, the
// same touch does.
TEST_F(MapEventTest, APixelMoveTouchesNoEventWhileAnEventRuns) {
  EnterWithEvents({maptest::Event(1, 6, 5, {maptest::Page("Touch.png", EventTrigger::PlayerTouch)})});
  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  foreground.StartOwnCopy(gamefiles::CommandListBuilder().Add(0, {180, 30}).Build(), -1, -1);  // waits 30 frames
  foreground.RunFrame();
  ASSERT_FALSE(foreground.IsIdle());
  PlacePlayer(10, 10, kDirUp);
  g_Player.MoveByPixels(4, 0);
  Frame();
  EXPECT_EQ(g_Player.direction, kDirRight) << "the move was made";
  EXPECT_EQ(EventById(1).startRequested, 0);
  foreground.Reset(true);
  ASSERT_TRUE(foreground.IsIdle());
  PlacePlayer(10, 10, kDirUp);
  g_Player.MoveByPixels(4, 0);
  Frame();
  EXPECT_EQ(EventById(1).startRequested, 1);
}

TEST_F(MapEventTest, TheActionKeyReachesAcrossACounter) {
  MapData map = maptest::BlankMap(20, 15);
  maptest::SetTile(map, 0, 5, 5, maptest::Tile(1));
  // The clerk stands half a tile higher, right above the counter's rows 10, 11.
  map.events.push_back(
      maptest::Event(1, 5, 5, {maptest::Page("Clerk.png", EventTrigger::ActionKey, kPageShiftUpHalfTile)}));
  Enter(map, maptest::Tiles({0, kTileCounter | kTileWall}));
  ASSERT_EQ(EventById(1).y, 9);
  PlacePlayer(10, 12, kDirUp);
  PressDecide();
  g_Player.Update(true, false);
  EXPECT_EQ(EventById(1).startRequested, 1);
  // Without the counter flag the wall in front ends the reach.
  EventById(1).startRequested = 0;
  g_Map.tileFlags[33] = kTileWall;
  g_Player.Update(true, false);
  EXPECT_EQ(EventById(1).startRequested, 0);
}

// An event standing on the counter itself is the one the action key starts:
// the reach across the counter is only for a counter with nobody on it.
TEST_F(MapEventTest, AnEventOnTheCounterTakesTheActionKeyAlone) {
  MapData map = maptest::BlankMap(20, 15);
  maptest::SetTile(map, 0, 5, 5, maptest::Tile(1));
  map.events.push_back(
      maptest::Event(1, 5, 5, {maptest::Page("Clerk.png", EventTrigger::ActionKey, kPageShiftUpHalfTile)}));
  // The bell stands on the counter's lower row (half a tile up from the row
  // below), right in front of the player.
  map.events.push_back(
      maptest::Event(2, 5, 6, {maptest::Page("Bell.png", EventTrigger::ActionKey, kPageShiftUpHalfTile)}));
  Enter(map, maptest::Tiles({0, kTileCounter | kTileWall}));
  ASSERT_EQ(EventById(2).y, 11);
  PlacePlayer(10, 12, kDirUp);
  PressDecide();
  g_Player.Update(true, false);
  EXPECT_EQ(EventById(2).startRequested, 1);
  EXPECT_EQ(EventById(1).startRequested, 0);
}

TEST_F(MapEventTest, TheActionKeyStartsTheEventListInTheForegroundContext) {
  EventPage page = maptest::Page("Sign.png", EventTrigger::ActionKey);
  page.commands = {maptest::Line({101, 1}), maptest::Line({101, 2}), maptest::Line({-1})};
  EnterWithEvents({maptest::Event(6, 5, 5, {page})});
  PlacePlayer(10, 11, kDirUp);
  EventById(6).direction = kDirLeft;
  PressDecide();
  Frame();
  ReleaseDecide();
  SharedCommandLines lines;
  ASSERT_EQ(TakeStartingMapEvent(lines), 6);
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ((*lines)[1].args, (std::vector<int32_t>{101, 2}));
  EXPECT_EQ(lines.get(), EventById(6).commands.get());  // the event's own list, not a copy
  ForegroundContext().StartShared(lines, 6, -1);
  // The event turned to the player and remembers its direction; its
  // request is consumed.
  EXPECT_EQ(EventById(6).direction, kDirDown);
  EXPECT_EQ(EventById(6).savedDirection, kDirLeft);
  EXPECT_EQ(EventById(6).startRequested, 0);
  // While the list runs the player neither walks nor starts events.
  g_Input.dir8 = kDirDown;
  PressDecide();
  Frame();
  EXPECT_EQ(g_Player.y, 11);
  EXPECT_EQ(TakeStartingMapEvent(lines), -1);
  // When the list ends the event turns back.
  RestoreTurnedEvent(6);
  EXPECT_EQ(EventById(6).direction, kDirLeft);
  EXPECT_EQ(EventById(6).turnedForEvent, 0);
}

TEST_F(MapEventTest, AParallelPageRunsItsOwnContextAndRestartsIt) {
  EventPage page = maptest::Page("", EventTrigger::Parallel);
  // Add 1 to this event's self variable 0, then wait 2 frames.
  page.commands = {maptest::Line({121, 1100000, 0, 1, 0x100}), maptest::Line({180, 2}), maptest::Line({-1})};
  EnterWithEvents({maptest::Event(2, 3, 3, {page})});
  Game_Event& e = EventById(2);
  ASSERT_EQ(e.parallelContexts.size(), 1u);
  std::vector<int32_t> counts;
  for (int f = 0; f < 7; ++f) {
    g_Map.Update();
    counts.push_back(g_Variables.GetNumber(SelfVariable(2, 0)));
  }
  EXPECT_EQ(e.parallelContexts[0].mapEventId, 2);
  // The list runs through its wait before it starts over: a context begun
  // afresh every frame would add 1 each frame and never pass the wait.
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1, 2, 2, 2, 3}));
}

}  // namespace
