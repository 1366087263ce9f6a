// Move routes: instant commands, repeats, blocked steps with and without
// skipping, forced routes handing the own route back, argument rewrites,
// pattern commands by data version, facing commands and reported misuse.
#include <gtest/gtest.h>

#include "mapworld/routes/move_command_codes.h"
#include "tests/mapworld/map_fixture.h"

namespace {

using maptest::MapWorldTest;

MoveCommand Cmd(MoveCommandCode code, std::vector<int32_t> args = {}) {
  return MoveCommand{static_cast<uint8_t>(code), std::move(args), ""};
}

MoveRoute Route(std::vector<MoveCommand> commands, uint8_t options) {
  MoveRoute r = Game_Character::DefaultRoute();
  r.commands = std::move(commands);
  r.routeOptions = options;
  return r;
}

class MoveRouteTest : public MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    MapData map = maptest::BlankMap(20, 15);
    map.events.push_back(maptest::Event(1, 0, 3, {maptest::Page("E.png", EventTrigger::ActionKey)}));
    Enter(map);
  }
  Game_Event& event() { return g_Map.events[0]; }
  // Gives the event a forced route as the move-route command does.
  void Force(const MoveRoute& route) {
    Game_Event& e = event();
    if (e.savedRoute.commands.empty()) {
      e.savedRoute = e.route;
      e.savedRouteIndex = e.routeIndex;
    }
    e.route = route;
    e.forcedRoute = 1;
    e.routeIndex = 0;
  }
  int32_t SelfVariable(int32_t slot) { return g_Variables.GetNumber(1000000 + 10 * event().id + slot); }
};

TEST_F(MoveRouteTest, InstantCommandsRunTogetherAndARepeatRestartsNextFrame) {
  // Self variable arguments (1,100,000 + n) name the running event's own.
  Force(Route({Cmd(MoveCommandCode::AddToVariable, {1100000, 1}), Cmd(MoveCommandCode::AddToVariable, {1100000, 2}),
               Cmd(MoveCommandCode::StepAnimOn)},
              kRouteRepeat));
  for (int frame = 1; frame <= 3; ++frame) {
    event().RunMoveRoute();
    EXPECT_EQ(SelfVariable(0), 3 * frame);
    EXPECT_EQ(event().routeIndex, 0);
  }
  EXPECT_EQ(event().stepAnim, 1);
  EXPECT_EQ(g_Map.eventsDirty, 1);
}

TEST_F(MoveRouteTest, ABlockedStepRetriesUnlessTheRouteSkipsIt) {
  // The event stands at the map's left edge.
  Force(Route({Cmd(MoveCommandCode::MoveLeft), Cmd(MoveCommandCode::MoveRight)}, 0));
  for (int f = 0; f < 3; ++f) event().Update();
  EXPECT_EQ(event().routeIndex, 0);
  EXPECT_EQ(event().x, 0);
  Force(Route({Cmd(MoveCommandCode::MoveLeft), Cmd(MoveCommandCode::MoveRight)}, kRouteSkipBlocked));
  event().Update();  // a move command ends the frame's run, taken or not
  EXPECT_EQ(event().routeIndex, 1);
  EXPECT_EQ(event().x, 0);
  event().Update();
  EXPECT_EQ(event().routeIndex, 2);
  EXPECT_EQ(event().x, 1);
}

TEST_F(MoveRouteTest, AFinishedForcedRouteHandsTheOwnRouteBack) {
  Game_Event& e = event();
  e.route = Route({Cmd(MoveCommandCode::FaceUp), Cmd(MoveCommandCode::FaceLeft), Cmd(MoveCommandCode::FaceRight)}, 0);
  e.routeIndex = 2;
  Force(Route({Cmd(MoveCommandCode::MoveRight), Cmd(MoveCommandCode::Wait, {3})}, 0));
  int frames = 0;
  while (e.forcedRoute && frames < 100) {
    e.Update();
    ++frames;
  }
  EXPECT_EQ(e.x, 1);
  EXPECT_EQ(e.route.commands.size(), 3u);
  EXPECT_EQ(e.routeIndex, 2);
  EXPECT_TRUE(e.savedRoute.commands.empty());
  EXPECT_EQ(e.stopCount, 0);
  // Slide (8 frames), the wait (3 frames) and the frames that run the route.
  EXPECT_GE(frames, 11);
  EXPECT_LE(frames, 14);
}

TEST_F(MoveRouteTest, SpeedCommandsStoreTheirArgumentAsGiven) {
  g_Variables.SetNumber(1000000 + 10 + 2, 2);
  Force(Route({Cmd(MoveCommandCode::SetMoveSpeed, {12}), Cmd(MoveCommandCode::SetAnimationSpeed, {-4}),
               Cmd(MoveCommandCode::SetMoveFrequency, {7}), Cmd(MoveCommandCode::SetOpacity, {400}),
               Cmd(MoveCommandCode::SetHeight, {1100002}), Cmd(MoveCommandCode::MoveRight)},
              0));
  event().RunMoveRoute();
  EXPECT_EQ(event().moveSpeed, 12);
  EXPECT_EQ(event().animSpeed, -4);
  EXPECT_EQ(event().moveFrequency, 7);
  EXPECT_EQ(event().opacity, 255);
  EXPECT_EQ(event().height, 2);  // this event's self variable 2, by its value
  // Speed 12 slides as fast as the last table entry.
  EXPECT_EQ(SlideFrames(event()), 1);
}

TEST_F(MoveRouteTest, PatternCommandsChangeTheShownPatternFromVersion306) {
  for (int16_t version : {305, 306}) {
    g_BasicGameData.DataVersion() = version;
    event().pattern = 1;
    Force(Route({Cmd(MoveCommandCode::Pattern3)}, 0));
    event().RunMoveRoute();
    EXPECT_EQ(event().basePattern, 2);
    EXPECT_EQ(event().pattern, version >= 306 ? 2 : 1);
  }
}

TEST_F(MoveRouteTest, FaceCommandsTurnOnceAndRespectAFixedDirection) {
  struct Case {
    MoveCommandCode code;
    uint8_t eight;
    int16_t from, to;
  } cases[] = {
      {MoveCommandCode::FaceUpLeft, 0, kDirRight, kDirLeft}, {MoveCommandCode::FaceUpLeft, 0, kDirDown, kDirUp},
      {MoveCommandCode::FaceUpLeft, 1, kDirDown, kDirUpLeft}, {MoveCommandCode::FaceDownRight, 0, kDirLeft, kDirRight},
      {MoveCommandCode::TurnRight, 0, kDirDown, kDirLeft},    {MoveCommandCode::TurnLeft, 1, kDirDown, kDirDownRight},
  };
  for (const Case& c : cases) {
    event().eightDirectionGraphics = c.eight;
    event().direction = c.from;
    Force(Route({Cmd(c.code), Cmd(MoveCommandCode::FaceUp)}, 0));
    event().RunMoveRoute();
    EXPECT_EQ(event().direction, c.to);
    EXPECT_EQ(event().routeIndex, 1);  // a face command ends the call
  }
  event().fixedDirection = 1;
  event().direction = kDirDown;
  Force(Route({Cmd(MoveCommandCode::FaceUp)}, 0));
  event().RunMoveRoute();
  EXPECT_EQ(event().direction, kDirDown);
  EXPECT_EQ(event().routeIndex, 1);
}

TEST_F(MoveRouteTest, JumpsAndTargetMovesReadVariables) {
  g_Variables.SetNumber(1000000 + 10 + 0, 3);
  Force(Route({Cmd(MoveCommandCode::Jump, {1100000, 0})}, 0));
  event().RunMoveRoute();
  EXPECT_EQ(event().x, 3);
  EXPECT_TRUE(event().IsJumping());
  // Toward a position (tiles): the step is taken; at the target the command is done.
  PlacePlayer(30, 20);
  Force(Route({Cmd(MoveCommandCode::MoveTowardPosition, {1, 3})}, kRouteRepeat));
  while (event().IsJumping()) event().Update();
  event().RunMoveRoute();
  EXPECT_EQ(event().x, 2);
  EXPECT_EQ(event().y, 6);
}

TEST_F(MoveRouteTest, RouteMisuseIsReported) {
  // Common-event self variables in a route, and self variables on the player.
  event().route = Route({Cmd(MoveCommandCode::Wait, {1600003})}, 0);
  event().CheckRouteVariables();
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "[動作指定]ではコモンセルフ変数を利用できません。");
  g_Player.route = Route({Cmd(MoveCommandCode::Wait, {1100003})}, 0);
  g_Player.CheckRouteVariables();
  ASSERT_EQ(ErrorCount(), 2u);
  EXPECT_EQ(RecordedErrorReports()[1].line1, "[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。");
  // A custom route reports the common self variable as it runs and reads 0.
  EventPage page = maptest::Page("C.png", EventTrigger::ActionKey);
  page.route = Route({Cmd(MoveCommandCode::Wait, {1600001}), Cmd(MoveCommandCode::MoveRight)}, 0);
  page.route.moveType = static_cast<uint8_t>(MoveType::CustomRoute);
  page.route.moveFrequency = 0;
  MapData map = maptest::BlankMap(20, 15);
  map.events.push_back(maptest::Event(1, 4, 4, {page}));
  ClearRecordedErrorReports();
  Enter(map);
  EXPECT_EQ(ErrorCount(), 1u);  // the check when the page was applied
  g_Map.Update();
  g_Map.Update();
  EXPECT_EQ(ErrorCount(), 2u);
  EXPECT_EQ(g_Map.events[0].x, 9);
}

TEST_F(MoveRouteTest, AnyFrequencyARouteSetsWaitsItsFrequencySquaredTimesTwentyFrames) {
  // The event's own route sets the frequency and steps right, once per
  // move of its own. The largest 16-bit frequencies used to overflow the
  // wait into a negative one: the event then stepped every frame.
  struct Case {
    int32_t frequency;
    int steps;  // in 120 frames
  } cases[] = {{1, 3}, {2, 1}, {32767, 1}, {-32768, 1}, {300, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frequency " << c.frequency);
    EventPage page = maptest::Page("C.png", EventTrigger::ActionKey);
    page.route = Route({Cmd(MoveCommandCode::SetMoveFrequency, {c.frequency}), Cmd(MoveCommandCode::MoveRight)},
                       kRouteRepeat);
    page.route.moveType = static_cast<uint8_t>(MoveType::CustomRoute);
    page.route.moveFrequency = 0;
    MapData map = maptest::BlankMap(80, 15);
    map.events.push_back(maptest::Event(1, 2, 4, {page}));
    Enter(map);
    for (int f = 0; f < 120; ++f) g_Map.Update();
    EXPECT_EQ(g_Map.events[0].x - 4, c.steps);
  }
}

TEST_F(MoveRouteTest, MovingTowardACharacterOnAMapWithoutEventsIsDoneAtOnce) {
  // A follower's route steps toward the player: only on a map that has
  // events, as the target lookup finds no character on an empty map.
  for (const bool withEvents : {false, true}) {
    SCOPED_TRACE(withEvents ? "a map with an event" : "a map without events");
    MapData map = maptest::BlankMap(20, 15);
    if (withEvents) map.events.push_back(maptest::Event(1, 15, 12, {maptest::Page("", EventTrigger::ActionKey)}));
    Enter(map);
    PlacePlayer(10, 4);
    Game_Character& follower = g_Player.followers[0];
    follower.SetPosition(2, 4, true);
    follower.route = Route({Cmd(MoveCommandCode::MoveTowardCharacter, {kPlayerCharacterId}), Cmd(MoveCommandCode::FaceUp)}, 0);
    follower.routeIndex = 0;
    follower.forcedRoute = 1;
    follower.RunMoveRoute();
    EXPECT_EQ(follower.x, withEvents ? 3 : 2);
    EXPECT_EQ(follower.routeIndex, 1) << "the command is over either way";
  }
}

// A route holds up to 65,536 commands. Mended: the 16-bit index wrapped to
// -32,768 after command 32,767 and the runner read before the list. Each
// command adds 1 to a self variable, so the frame ran every command once.
TEST_F(MoveRouteTest, RoutesPastThirtyTwoThousandCommandsRunEveryCommand) {
  for (int32_t length : {32767, 32768, 65536}) {
    SCOPED_TRACE(length);
    g_Variables.SetNumber(1000000 + 10 * event().id, 0);
    event().savedRoute.commands.clear();
    Force(Route(std::vector<MoveCommand>(static_cast<size_t>(length), Cmd(MoveCommandCode::AddToVariable, {1100000, 1})),
                kRouteRepeat));
    event().RunMoveRoute();
    EXPECT_EQ(SelfVariable(0), length);
    EXPECT_EQ(event().routeIndex, 0) << "repeated from the start";
  }
}

}  // namespace
