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
      {MoveCommandCode::FaceDown, 0, kDirUp, kDirDown},       {MoveCommandCode::FaceLeft, 0, kDirDown, kDirLeft},
      {MoveCommandCode::FaceRight, 0, kDirDown, kDirRight},   {MoveCommandCode::FaceUp, 1, kDirDown, kDirUp},
      {MoveCommandCode::FaceDownLeft, 1, kDirUp, kDirDownLeft}, {MoveCommandCode::FaceDownLeft, 0, kDirRight, kDirLeft},
      {MoveCommandCode::FaceDownLeft, 0, kDirUp, kDirDown},   {MoveCommandCode::FaceUpRight, 1, kDirDown, kDirUpRight},
      {MoveCommandCode::FaceUpRight, 0, kDirLeft, kDirRight}, {MoveCommandCode::FaceUpRight, 0, kDirDown, kDirUp},
      {MoveCommandCode::FaceDownRight, 1, kDirUp, kDirDownRight},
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

// The eight step commands each move one half tile their way and face it.
TEST_F(MoveRouteTest, StepCommandsMoveOneHalfTileTheirWay) {
  using M = MoveCommandCode;
  struct Case {
    MoveCommandCode code;
    int32_t dx, dy;
    int16_t facing;
  } cases[] = {
      {M::MoveDown, 0, 1, kDirDown},          {M::MoveLeft, -1, 0, kDirLeft},
      {M::MoveRight, 1, 0, kDirRight},        {M::MoveUp, 0, -1, kDirUp},
      {M::MoveDownLeft, -1, 1, kDirDownLeft}, {M::MoveDownRight, 1, 1, kDirDownRight},
      {M::MoveUpLeft, -1, -1, kDirUpLeft},    {M::MoveUpRight, 1, -1, kDirUpRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    event().SetPosition(10, 10, true);
    event().eightDirectionGraphics = 1;
    event().direction = kDirDown;
    event().savedRoute.commands.clear();
    Force(Route({Cmd(c.code)}, 0));
    event().RunMoveRoute();
    EXPECT_EQ(event().x, 10 + c.dx);
    EXPECT_EQ(event().y, 10 + c.dy);
    EXPECT_EQ(event().direction, c.facing);
  }
}

// A character standing a quarter tile (8 pixels of a 32-pixel tile) or more
// into its half tile counts as one half tile further for the facing and
// approach commands; less than that counts as where it stands. The event
// stands one half tile right of (or below) the player, so a player counted
// one further stands on the event's own cell: no turn and no step.
TEST_F(MoveRouteTest, AnOffsetOfAQuarterTileCountsOneHalfTileFurther) {
  for (const bool horizontal : {true, false}) {
    for (const int32_t offset : {7, 8, 15}) {
      SCOPED_TRACE(testing::Message() << (horizontal ? "across" : "down") << ", offset " << offset);
      const bool further = offset >= 8;
      const int16_t toward = horizontal ? kDirLeft : kDirUp, away = horizontal ? kDirRight : kDirDown;
      auto setUp = [&] {
        PlacePlayer(10, 6);
        (horizontal ? g_Player.offsetX : g_Player.offsetY) = offset;
        event().SetPosition(horizontal ? 11 : 10, horizontal ? 6 : 7, true);
        event().direction = kDirUpRight;
        event().passThrough = 1;  // the player's own cell does not stop the step
        event().savedRoute.commands.clear();
      };
      for (const MoveCommandCode code : {MoveCommandCode::FaceTowardPlayer, MoveCommandCode::FaceAwayFromPlayer}) {
        setUp();
        Force(Route({Cmd(code)}, 0));
        event().RunMoveRoute();
        const int16_t turned = code == MoveCommandCode::FaceTowardPlayer ? toward : away;
        EXPECT_EQ(event().direction, further ? int16_t{kDirUpRight} : turned) << static_cast<int>(code);
      }
      setUp();
      Force(Route({Cmd(MoveCommandCode::MoveTowardCharacter, {kPlayerCharacterId})}, 0));
      event().RunMoveRoute();
      EXPECT_EQ(horizontal ? event().x : event().y, further ? (horizontal ? 11 : 7) : (horizontal ? 10 : 6));
    }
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


TEST_F(MoveRouteTest, FlagAndStepSizeCommandsSetTheirFieldsAndRunOnInTheSameCall) {
  struct Case {
    MoveCommandCode code;
    int32_t Game_Character::*wide;  // the step size
    uint8_t Game_Character::*flag;
    int32_t want;
  } cases[] = {
      {MoveCommandCode::StepAnimOn, nullptr, &Game_Character::stepAnim, 1},
      {MoveCommandCode::StepAnimOff, nullptr, &Game_Character::stepAnim, 0},
      {MoveCommandCode::WalkAnimOn, nullptr, &Game_Character::walkAnim, 1},
      {MoveCommandCode::WalkAnimOff, nullptr, &Game_Character::walkAnim, 0},
      {MoveCommandCode::FixDirectionOn, nullptr, &Game_Character::fixedDirection, 1},
      {MoveCommandCode::FixDirectionOff, nullptr, &Game_Character::fixedDirection, 0},
      {MoveCommandCode::PassThroughOn, nullptr, &Game_Character::passThrough, 1},
      {MoveCommandCode::PassThroughOff, nullptr, &Game_Character::passThrough, 0},
      {MoveCommandCode::DrawAboveOn, nullptr, &Game_Character::drawAbove, 1},
      {MoveCommandCode::DrawAboveOff, nullptr, &Game_Character::drawAbove, 0},
      {MoveCommandCode::HalfTileStep, &Game_Character::step, nullptr, 1},
      {MoveCommandCode::FullTileStep, &Game_Character::step, nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    Game_Event& e = event();
    // Start from the other value, so that each command must change it.
    if (c.flag) e.*c.flag = static_cast<uint8_t>(1 - c.want);
    if (c.wide) e.*c.wide = 3 - c.want;
    // The no-effect codes in between change nothing and the add after
    // them runs in the same call: instant commands do not end it.
    g_Variables.SetNumber(1000000 + 10 * e.id, 0);
    Force(Route({Cmd(c.code), Cmd(MoveCommandCode::NoEffect42), Cmd(MoveCommandCode::NoEffect43),
                 Cmd(MoveCommandCode::AddToVariable, {1100000, 1}), Cmd(MoveCommandCode::FaceUp)},
                0));
    e.RunMoveRoute();
    EXPECT_EQ(c.flag ? int32_t{e.*c.flag} : e.*c.wide, c.want);
    EXPECT_EQ(SelfVariable(0), 1);
    EXPECT_EQ(e.routeIndex, 5) << "on to the face command, which ends the call";
  }
}

TEST_F(MoveRouteTest, RandomFacingsFollowTheDrawAndTheMoveDirectionSetting) {
  // FaceRandom: r & 7 (eight directions) or r & 3 (four): up, right, left,
  // down, then the rules of the four diagonal face commands. Without
  // diagonal graphics those give: facing down -> down, down, up, up.
  const int16_t eightWay[8] = {kDirUp, kDirRight, kDirLeft, kDirDown, kDirDown, kDirDown, kDirUp, kDirUp};
  for (const uint8_t setting : {uint8_t{8}, uint8_t{4}, uint8_t{2}}) {
    g_BasicGameData.byteSettings[2] = setting;
    bool seen[8] = {};
    for (uint32_t seed = 1; seed <= 64; ++seed) {
      SCOPED_TRACE(testing::Message() << "setting " << int{setting} << " seed " << seed);
      GameRandom(RandomMode::Set, seed);
      const uint32_t r = GameRandom(RandomMode::Next);
      GameRandom(RandomMode::Set, seed);
      event().direction = kDirDown;
      event().eightDirectionGraphics = 0;
      event().stopCount = 9;
      Force(Route({Cmd(MoveCommandCode::FaceRandom)}, 0));
      event().RunMoveRoute();
      EXPECT_EQ(event().routeIndex, 1);
      if (setting == 2) {
        EXPECT_EQ(event().direction, kDirDown);
        EXPECT_EQ(event().stopCount, 9);
        continue;
      }
      const uint32_t pick = r & (setting == 8 ? 7u : 3u);
      seen[pick] = true;
      EXPECT_EQ(event().direction, eightWay[pick]);
      EXPECT_EQ(event().stopCount, 0);
    }
    if (setting != 2)
      for (uint32_t i = 0; i < setting; ++i) EXPECT_TRUE(seen[i]) << "draw " << i << " never came";
  }
  // TurnRandomSide: bit 0 of the draw set turns left, clear turns right.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    GameRandom(RandomMode::Set, seed);
    const uint32_t r = GameRandom(RandomMode::Next);
    GameRandom(RandomMode::Set, seed);
    event().direction = kDirDown;
    event().eightDirectionGraphics = 0;
    Force(Route({Cmd(MoveCommandCode::TurnRandomSide)}, 0));
    event().RunMoveRoute();
    EXPECT_EQ(event().direction, (r & 1) ? kDirRight : kDirLeft) << "seed " << seed;
  }
}

TEST_F(MoveRouteTest, FacingCommandsTowardAndAwayFromThePlayer) {
  struct Case {
    MoveCommandCode code;
    int32_t playerX, playerY;
    int16_t want;
  } cases[] = {
      {MoveCommandCode::FaceTowardPlayer, 10, 6, kDirRight}, {MoveCommandCode::FaceTowardPlayer, 0, 1, kDirUp},
      {MoveCommandCode::FaceAwayFromPlayer, 10, 6, kDirLeft}, {MoveCommandCode::FaceAwayFromPlayer, 0, 1, kDirDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.code) << " player " << c.playerX << "," << c.playerY);
    PlacePlayer(c.playerX, c.playerY);
    event().direction = kDirDown;
    if (c.want == kDirDown) event().direction = kDirLeft;
    Force(Route({Cmd(c.code), Cmd(MoveCommandCode::FaceLeft)}, 0));
    event().RunMoveRoute();
    EXPECT_EQ(event().direction, c.want);
    EXPECT_EQ(event().routeIndex, 1);
  }
}

// The move commands that seek or flee the player, the random step and the
// forward and backward steps, in both interpreters: the forced route's and
// the event's own custom route. The map has a wall tile at (5, 3): half-tile
// columns 10 and 11, rows 6 and 7 (a character covers columns x and x + 1
// and stands on row y + 1).
class RouteStepTest : public MoveRouteTest {
 protected:
  // One approach step of the event from (x, y) facing down, the player at
  // (px, py), for 24 seeds: far, a random step by the first draw; near, the
  // first draw mod 6 picks: 0..3 (towardX, towardY), 4 a random step by the
  // second draw, 5 forward. True when a seed stepped toward the player.
  bool ExpectApproachSteps(int32_t x, int32_t y, int32_t px, int32_t py, bool near, int32_t towardX, int32_t towardY) {
    const int32_t dx[8] = {0, -1, 1, 0, -1, 1, -1, 1}, dy[8] = {1, 0, 0, -1, 1, 1, -1, -1};
    bool seenToward = false;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed);
      GameRandom(RandomMode::Set, seed);
      const uint32_t first = GameRandom(RandomMode::Next), second = GameRandom(RandomMode::Next);
      GameRandom(RandomMode::Set, seed);
      Game_Event& e = event();
      e.SetPosition(x, y, true);
      e.direction = kDirDown;
      PlacePlayer(px, py);
      e.UpdateApproachMovement();
      int32_t wantX = x, wantY = y;
      if (!near) {
        wantX += dx[first & 7];
        wantY += dy[first & 7];
      } else if (first % 6 <= 3) {
        wantX += towardX;
        wantY += towardY;
        seenToward = true;
      } else if (first % 6 == 4) {
        wantX += dx[second & 7];
        wantY += dy[second & 7];
      } else {
        wantY += 1;  // forward, facing down
      }
      EXPECT_EQ(e.x, wantX);
      EXPECT_EQ(e.y, wantY);
    }
    return seenToward;
  }
  void SetUp() override {
    MoveRouteTest::SetUp();
    MapData map = maptest::BlankMap(20, 15);
    maptest::SetTile(map, 0, 5, 3, 1);
    map.events.push_back(maptest::Event(1, 0, 3, {maptest::Page("E.png", EventTrigger::ActionKey)}));
    Enter(map, maptest::Tiles({0, kTileWall}));
  }
  // Runs the one command from the event's half-tile position (x, y) facing
  // `facing`, through the forced route or the custom route.
  void RunOneStep(MoveCommandCode code, bool custom, int32_t x, int32_t y, int16_t facing) {
    Game_Event& e = event();
    e.SetPosition(x, y, true);
    e.direction = facing;
    e.eightDirectionGraphics = 1;
    if (custom) {
      e.route = Route({Cmd(code), Cmd(MoveCommandCode::FaceUp)}, 0);
      e.routeIndex = 0;
      e.RunCustomRoute();
    } else {
      e.savedRoute.commands.clear();
      Force(Route({Cmd(code), Cmd(MoveCommandCode::FaceUp)}, 0));
      e.RunMoveRoute();
    }
  }
  // The first draw of the game's random numbers from `seed`.
  static uint32_t FirstDraw(uint32_t seed) {
    GameRandom(RandomMode::Set, seed);
    const uint32_t r = GameRandom(RandomMode::Next);
    GameRandom(RandomMode::Set, seed);
    return r;
  }
};

TEST_F(RouteStepTest, StepsTowardAndAwayFromThePlayerTakeTheLongerAxisOrTheDiagonal) {
  using M = MoveCommandCode;
  struct Case {
    const char* what;
    M code;
    uint8_t directions;  // the move-direction setting
    int16_t version;
    int32_t x, y, playerX, playerY;
    int32_t wantX, wantY;
    int16_t wantFacing;
  } cases[] = {
      {"toward, four ways: across first", M::MoveTowardPlayer, 4, 300, 8, 10, 14, 11, 9, 10, kDirRight},
      {"toward, four ways: down first", M::MoveTowardPlayer, 4, 300, 8, 10, 9, 16, 8, 11, kDirDown},
      {"toward, four ways: up first", M::MoveTowardPlayer, 4, 300, 8, 10, 7, 2, 8, 9, kDirUp},
      {"toward, four ways: the wall turns it down", M::MoveTowardPlayer, 4, 300, 8, 5, 14, 8, 8, 6, kDirDown},
      {"toward, eight ways: diagonal", M::MoveTowardPlayer, 8, 300, 8, 10, 14, 11, 9, 11, kDirDownRight},
      {"away, eight ways: diagonal", M::MoveAwayFromPlayer, 8, 220, 8, 10, 10, 12, 7, 9, kDirUpLeft},
      {"away, eight ways: four to one across is straight", M::MoveAwayFromPlayer, 8, 300, 8, 10, 12, 11, 7, 10,
       kDirLeft},
      {"away, eight ways: three to one is still diagonal", M::MoveAwayFromPlayer, 8, 300, 8, 10, 11, 11, 7, 9,
       kDirUpLeft},
      {"away, eight ways: four to one is straight", M::MoveAwayFromPlayer, 8, 300, 8, 10, 9, 14, 8, 9, kDirUp},
      {"away, eight ways: along a row", M::MoveAwayFromPlayer, 8, 300, 8, 10, 4, 10, 9, 10, kDirRight},
      {"away, eight ways: along a column", M::MoveAwayFromPlayer, 8, 300, 8, 10, 8, 6, 8, 11, kDirDown},
      {"away, eight ways before version 220: four-way rule", M::MoveAwayFromPlayer, 8, 219, 8, 10, 11, 11, 7, 10,
       kDirLeft},
      {"away, four ways: across first", M::MoveAwayFromPlayer, 4, 300, 8, 10, 10, 11, 7, 10, kDirLeft},
      {"away, four ways: up first", M::MoveAwayFromPlayer, 4, 300, 8, 10, 9, 14, 8, 9, kDirUp},
      {"away, four ways: the wall turns it up", M::MoveAwayFromPlayer, 4, 300, 12, 5, 14, 6, 12, 4, kDirUp},
      {"away, four ways: the wall turns it right", M::MoveAwayFromPlayer, 4, 300, 9, 4, 8, 2, 10, 4, kDirRight},
  };
  for (const bool custom : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (custom ? " (custom route)" : " (forced route)"));
      g_BasicGameData.byteSettings[2] = c.directions;
      g_BasicGameData.DataVersion() = c.version;
      PlacePlayer(c.playerX, c.playerY);
      RunOneStep(c.code, custom, c.x, c.y, kDirDown);
      EXPECT_EQ(event().x, c.wantX);
      EXPECT_EQ(event().y, c.wantY);
      EXPECT_EQ(event().direction, c.wantFacing);
      EXPECT_EQ(event().routeIndex, 1);
      EXPECT_EQ(event().slideWhileChasing, c.directions == 8 && c.version >= 220 ? 1 : 0);
      event().slideWhileChasing = 0;
    }
  }
}

TEST_F(RouteStepTest, EqualDistancesInFourWaysLetTheDrawPickTheAxis) {
  // Toward: bit 0 set adds to the vertical distance (down first), else
  // across. Away likewise, in the away directions.
  g_BasicGameData.byteSettings[2] = 4;
  PlacePlayer(10, 12);
  bool seen[2] = {};
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    for (const bool custom : {false, true}) {
      for (const MoveCommandCode code : {MoveCommandCode::MoveTowardPlayer, MoveCommandCode::MoveAwayFromPlayer}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " code " << static_cast<int>(code) << " custom "
                                        << custom);
        const bool vertical = (FirstDraw(seed) & 1) != 0;
        seen[vertical ? 1 : 0] = true;
        RunOneStep(code, custom, 8, 10, kDirLeft);
        const int32_t sign = code == MoveCommandCode::MoveTowardPlayer ? 1 : -1;
        EXPECT_EQ(event().x, vertical ? 8 : 8 + sign);
        EXPECT_EQ(event().y, vertical ? 10 + sign : 10);
      }
    }
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(RouteStepTest, RandomStepsFollowTheDraw) {
  // Eight ways: r & 7 picks down, left, right, up, then the diagonals; four
  // ways: r & 3; another setting takes no step.
  const int32_t dx[8] = {0, -1, 1, 0, -1, 1, -1, 1}, dy[8] = {1, 0, 0, -1, 1, 1, -1, -1};
  for (const uint8_t setting : {uint8_t{8}, uint8_t{4}, uint8_t{0}}) {
    g_BasicGameData.byteSettings[2] = setting;
    bool seen[8] = {};
    for (uint32_t seed = 1; seed <= 64; ++seed) {
      for (const bool custom : {false, true}) {
        SCOPED_TRACE(testing::Message() << "setting " << int{setting} << " seed " << seed << " custom " << custom);
        const uint32_t pick = FirstDraw(seed) & (setting == 8 ? 7u : 3u);
        event().fixedDirection = 0;
        RunOneStep(MoveCommandCode::MoveRandom, custom, 4, 10, kDirDown);
        if (setting == 0) {
          EXPECT_EQ(event().x, 4);
          EXPECT_EQ(event().y, 10);
          EXPECT_EQ(event().routeIndex, 0) << "no step: the command waits";
          continue;
        }
        seen[pick] = true;
        EXPECT_EQ(event().x, 4 + dx[pick]);
        EXPECT_EQ(event().y, 10 + dy[pick]);
        EXPECT_EQ(event().routeIndex, 1);
      }
    }
    if (setting != 0)
      for (uint32_t i = 0; i < setting; ++i) EXPECT_TRUE(seen[i]) << "draw " << i << " never came";
  }
}

TEST_F(RouteStepTest, ForwardAndBackwardStepsKeepTheFacing) {
  struct Case {
    MoveCommandCode code;
    int16_t facing;
    int32_t wantX, wantY;
  } cases[] = {
      {MoveCommandCode::StepForward, kDirRight, 9, 10},   {MoveCommandCode::StepForward, kDirUpLeft, 7, 9},
      {MoveCommandCode::StepBackward, kDirRight, 7, 10},  {MoveCommandCode::StepBackward, kDirDown, 8, 9},
      {MoveCommandCode::StepBackward, kDirUpLeft, 9, 11},
  };
  for (const bool custom : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(c.code) << " facing " << c.facing << " custom " << custom);
      event().fixedDirection = 0;
      RunOneStep(c.code, custom, 8, 10, c.facing);
      EXPECT_EQ(event().x, c.wantX);
      EXPECT_EQ(event().y, c.wantY);
      EXPECT_EQ(event().direction, c.facing);
      EXPECT_EQ(event().fixedDirection, 0) << "the backward step's hold is let go";
    }
  }
  // Into the wall: no step, the command waits.
  RunOneStep(MoveCommandCode::StepForward, false, 8, 5, kDirRight);
  EXPECT_EQ(event().x, 8);
  EXPECT_EQ(event().routeIndex, 0);
}


// On a looping map the distances to the player are the shorter way round:
// 40 half tiles across and 30 down on this 20 x 15 map.
TEST_F(RouteStepTest, OnALoopingMapThePlayerIsSoughtTheShortWayRound) {
  using M = MoveCommandCode;
  struct Case {
    const char* what;
    M code;
    int32_t loop;
    int32_t x, y, playerX, playerY;
    int32_t wantX, wantY;
    int16_t wantFacing;
  } cases[] = {
      {"toward, across the left edge", M::MoveTowardPlayer, 1, 2, 10, 36, 10, 1, 10, kDirLeft},
      {"toward, not looping", M::MoveTowardPlayer, 0, 2, 10, 36, 10, 3, 10, kDirRight},
      {"toward, across the right edge", M::MoveTowardPlayer, 1, 36, 10, 2, 10, 37, 10, kDirRight},
      {"toward, across the top edge", M::MoveTowardPlayer, 2, 8, 2, 8, 27, 8, 1, kDirUp},
      {"toward, the top edge on a map looping across only", M::MoveTowardPlayer, 1, 8, 2, 8, 27, 8, 3, kDirDown},
      {"away, across the left edge", M::MoveAwayFromPlayer, 3, 2, 10, 36, 10, 3, 10, kDirRight},
      {"away, across the bottom edge", M::MoveAwayFromPlayer, 3, 8, 27, 8, 2, 8, 26, kDirUp},
      {"away, across the top edge looping down only", M::MoveAwayFromPlayer, 2, 8, 2, 8, 27, 8, 3, kDirDown},
      {"facing toward, across the left edge", M::FaceTowardPlayer, 1, 2, 10, 36, 10, 2, 10, kDirLeft},
      {"facing toward, not looping", M::FaceTowardPlayer, 0, 2, 10, 36, 10, 2, 10, kDirRight},
      {"facing toward, across the right edge", M::FaceTowardPlayer, 1, 36, 10, 2, 10, 36, 10, kDirRight},
      {"facing toward, across the bottom edge", M::FaceTowardPlayer, 2, 8, 27, 8, 2, 8, 27, kDirDown},
      {"facing away, across the top edge", M::FaceAwayFromPlayer, 2, 8, 2, 8, 27, 8, 2, kDirDown},
  };
  g_BasicGameData.byteSettings[2] = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    maptest::MapSettings settings;
    settings.loop = c.loop;
    maptest::UseMapSettings({settings});
    MapData map = maptest::BlankMap(20, 15);
    map.events.push_back(maptest::Event(1, 0, 3, {maptest::Page("E.png", EventTrigger::ActionKey)}));
    SetupMap(map, 0);
    PlacePlayer(c.playerX, c.playerY);
    RunOneStep(c.code, false, c.x, c.y, c.wantFacing == kDirDown ? kDirUp : kDirDown);
    EXPECT_EQ(event().x, c.wantX);
    EXPECT_EQ(event().y, c.wantY);
    EXPECT_EQ(event().direction, c.wantFacing);
  }
}

// An event-touch event whose own route steps into the player starts; with a
// touch reach it starts from farther off even while its step is free. The
// event stands at (10, 10) and steps left, into (9, 10).
TEST_F(RouteStepTest, AnEventTouchEventStartsWhenItsRouteStepsIntoThePlayer) {
  struct Case {
    const char* what;
    uint8_t reachX, reachY;
    int32_t playerX, playerY;
    bool starts;
  } cases[] = {
      {"the player in the way", 0, 0, 8, 10, true},
      {"the player beyond the target", 0, 0, 10, 10, true},
      {"the player a row below", 0, 0, 8, 11, false},
      {"the player a row above", 0, 0, 8, 9, false},
      {"the player two columns off", 0, 0, 6, 10, false},
      {"across: within the reach", 2, 0, 6, 10, true},
      {"across: beyond the reach", 2, 0, 5, 10, false},
      {"across: beyond the reach on the right", 2, 0, 13, 10, false},
      {"across: within the reach on the right", 2, 0, 12, 10, true},
      {"down: within the reach", 0, 2, 9, 12, true},
      {"down: beyond the reach", 0, 2, 9, 13, false},
      {"up: within the reach", 0, 2, 9, 8, true},
      {"up: beyond the reach", 0, 2, 9, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventPage page = maptest::Page("T.png", EventTrigger::EventTouch);
    page.options = {0, c.reachX, c.reachY};
    page.route = Route({Cmd(MoveCommandCode::MoveLeft), Cmd(MoveCommandCode::Wait, {100})}, 0);
    page.route.moveType = static_cast<uint8_t>(MoveType::CustomRoute);
    page.route.moveFrequency = 0;
    MapData map = maptest::BlankMap(20, 15);
    map.events.push_back(maptest::Event(1, 5, 5, {page}));
    Enter(map);
    PlacePlayer(c.playerX, c.playerY);
    Game_Event& e = event();
    ASSERT_EQ(e.x, 10);
    bool started = false;
    for (int f = 0; f < 4 && e.routeIndex == 0; ++f) {
      g_Map.Update();
      started = started || e.startRequested;
    }
    EXPECT_EQ(started, c.starts);
  }
}

// An approaching event far from the player (20 half tiles or more) steps at
// random; nearer, the draw mod 6 picks: 0..3 toward the player, 4 a random
// step (by the next draw), 5 forward.
TEST_F(RouteStepTest, AnApproachingEventStepsAtRandomWhenFarFromThePlayer) {
  EventPage page = maptest::Page("A.png", EventTrigger::ActionKey);
  page.route.moveType = static_cast<uint8_t>(MoveType::ApproachPlayer);
  MapData map = maptest::BlankMap(30, 15);
  map.events.push_back(maptest::Event(1, 5, 5, {page}));
  Enter(map);
  bool seenToward = false;
  for (const int32_t distance : {19, 20, 30}) {
    SCOPED_TRACE(testing::Message() << "distance " << distance);
    seenToward = ExpectApproachSteps(10, 10, 10 + distance, 10, distance < 20, 1, 0) || seenToward;
  }
  EXPECT_TRUE(seenToward);
}

// On a looping map the player across the edge is near: the approaching
// event draws toward them over the edge; the same places on a map that does
// not loop that way are far, and it steps at random. The map is 40 x 30
// half tiles.
TEST_F(RouteStepTest, AnApproachingEventCountsThePlayerAcrossALoopingEdgeAsNear) {
  struct ApproachCase {
    const char* what;
    int32_t loop, x, y, playerX, playerY;
    bool near;
    int32_t towardX, towardY;  // the step toward the player when near
  } cases[] = {
      {"across the left edge", 1, 2, 10, 36, 10, true, -1, 0},
      {"across the right edge", 3, 37, 10, 3, 10, true, 1, 0},
      {"across the top edge", 2, 8, 2, 8, 27, true, 0, -1},
      {"across the bottom edge", 3, 8, 27, 8, 3, true, 0, 1},
      {"the top edge on a map looping across only", 1, 8, 2, 8, 27, false, 0, 0},
      {"the left edge on a map looping down only", 2, 2, 10, 36, 10, false, 0, 0},
      {"the top edge on a map not looping", 0, 8, 2, 8, 27, false, 0, 0},
  };
  EventPage page = maptest::Page("A.png", EventTrigger::ActionKey);
  page.route.moveType = static_cast<uint8_t>(MoveType::ApproachPlayer);
  bool seenToward = false;
  for (const ApproachCase& c : cases) {
    SCOPED_TRACE(c.what);
    maptest::MapSettings settings;
    settings.loop = c.loop;
    maptest::UseMapSettings({settings});
    MapData map = maptest::BlankMap(20, 15);
    map.events.push_back(maptest::Event(1, 0, 0, {page}));
    SetupMap(map, 0);
    seenToward = ExpectApproachSteps(c.x, c.y, c.playerX, c.playerY, c.near, c.towardX, c.towardY) || seenToward;
  }
  EXPECT_TRUE(seenToward);
}

}  // namespace
