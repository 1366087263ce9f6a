// Event control and movement commands run by the interpreter on a real map:
// waits by frame rate, erasing with and without a fade, move routes with
// their wait, the saved own route, return to title, and the end of the game
// writing pending save-file changes.
#include <gtest/gtest.h>

#include "gamedata/saves/save_manager.h"
#include "mapworld/routes/move_command_codes.h"
#include "platform/host/headless.h"
#include "services/fatal_error.h"
#include "shell/errors/error_box.h"
#include "shell/game_main.h"
#include "shell/shell_internal.h"
#include "tests/gamedata/save_fixture.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/command_list_builder.h"

namespace {

using maptest::MapWorldTest;

using maptest::kCommandEventId;
using maptest::kOtherCommandEventId;

class EventCommandsTest : public MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    InstallInterpreter();
    MapData map = maptest::BlankMap(20, 15);
    map.events.push_back(maptest::Event(kCommandEventId, 2, 2, {maptest::Page("A.png", EventTrigger::ActionKey)}));
    map.events.push_back(maptest::Event(kOtherCommandEventId, 6, 2, {maptest::Page("B.png", EventTrigger::ActionKey)}));
    Enter(map);
  }
  void TearDown() override {
    SetErrorLocationFunction(nullptr);
    MapWorldTest::TearDown();
  }
  // Starts the lines in the foreground context as map event `eventId`'s.
  static EventContext& Run(const gamefiles::CommandListBuilder& list, int32_t eventId = kCommandEventId) {
    EventContext& context = ForegroundContext();
    context.Reset(true);
    context.StartOwnCopy(list.Build(), eventId, -1);
    return context;
  }
  // One frame of the map and the foreground context.
  static void ContextFrame() {
    g_Map.Update();
    ForegroundContext().RunFrame();
  }
  static int32_t Self(int32_t eventId, int32_t slot) { return g_Variables.GetNumber(1000000 + eventId * 10 + slot); }
  // A line that adds 1 to this event's self variable 0.
  static std::vector<int32_t> CountLine() { return {121, 1100000, 1, 0, 0x100}; }
  static MoveRoute Route(std::vector<MoveCommand> commands, uint8_t options) {
    MoveRoute r = Game_Character::DefaultRoute();
    r.commands = std::move(commands);
    r.routeOptions = options;
    return r;
  }
};

// The move-route line with its route attached.
std::vector<EventCommandLine> WithRoute(std::vector<EventCommandLine> lines, size_t index, const MoveRoute& route) {
  lines[index].moveRoutes = {route};
  return lines;
}

TEST_F(EventCommandsTest, AWaitLastsItsFramesAtTheFrameRate) {
  for (int32_t ratio : {1, 2}) {
    g_FrameRatio = ratio;
    g_Variables.SetNumber(1000000 + kCommandEventId * 10, 0);
    gamefiles::CommandListBuilder list;
    list.Add(0, {180, 60}).Add(0, CountLine());
    Run(list);
    int frames = 0;
    while (Self(kCommandEventId, 0) == 0 && frames < 200) {
      ContextFrame();
      ++frames;
    }
    EXPECT_EQ(frames - 1, 60 / ratio) << "frame ratio " << ratio;
  }
}

TEST_F(EventCommandsTest, ErasingThisEventStopsItAndFades) {
  gamefiles::CommandListBuilder list;
  list.Add(0, {173, -1, 30}).Add(0, CountLine());
  Run(list);
  ContextFrame();
  EXPECT_TRUE(ForegroundContext().IsIdle());
  Game_Event& e = *g_Map.FindEvent(kCommandEventId);
  EXPECT_EQ(e.eraseFrames, 30);
  for (int f = 0; f < 31; ++f) ContextFrame();
  EXPECT_EQ(e.erased, 1);
  EXPECT_EQ(Self(kCommandEventId, 0), 0);  // the list ended at the erase
  // Another event by id: hidden at once with 0 frames; this list goes on
  // in the next frame.
  gamefiles::CommandListBuilder other;
  other.Add(0, {173, kOtherCommandEventId, 0}).Add(0, CountLine());
  Run(other, kCommandEventId);
  ContextFrame();
  EXPECT_EQ(g_Map.FindEvent(kOtherCommandEventId)->opacity, 0);
  EXPECT_EQ(Self(kCommandEventId, 0), 0);
  ContextFrame();
  EXPECT_EQ(Self(kCommandEventId, 0), 1);
}

// A map event whose list runs on after the map changed under it erases
// nothing when it erases itself: the event of that id on the new map stays.
TEST_F(EventCommandsTest, ErasingThisEventAfterTheMapChangedOnlyStopsTheList) {
  maptest::UseMapSettings({maptest::MapSettings{}, maptest::MapSettings{}});
  MapData map = maptest::BlankMap(20, 15);
  map.events.push_back(maptest::Event(kCommandEventId, 2, 2, {maptest::Page("A.png", EventTrigger::ActionKey)}));
  gamefiles::CommandListBuilder list;
  list.Add(0, {180, 1}).Add(0, {173, -1, 0}).Add(0, {173, -1, 0});
  EventContext& context = Run(list);
  ContextFrame();
  ASSERT_FALSE(context.IsIdle());
  SetupMap(map, 1);
  for (int f = 0; f < 3; ++f) ContextFrame();
  EXPECT_TRUE(context.IsIdle());
  Game_Event& e = *g_Map.FindEvent(kCommandEventId);
  EXPECT_EQ(e.erased, 0);
  EXPECT_EQ(e.eraseFrames, -1);  // no erase begun
}

TEST_F(EventCommandsTest, ACommonEventCannotEraseItself) {
  gamefiles::CommandListBuilder list;
  list.Add(0, {173, -1, 0}).Add(0, {180, 0});
  EventContext& context = ForegroundContext();
  context.Reset(true);
  context.StartOwnCopy(list.Build(), -1, 0);
  ContextFrame();
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1,
            "【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。");
  EXPECT_EQ(context.line, 1);
}

TEST_F(EventCommandsTest, AMoveRouteWithItsWaitHoldsTheListUntilTheRouteEnds) {
  MoveRoute route = Route({MoveCommand{2, {}, ""}, MoveCommand{2, {}, ""}}, kRouteWaitForCompletion);
  gamefiles::CommandListBuilder list;
  list.Add(0, {201, kOtherCommandEventId}).Add(0, CountLine());
  EventContext& context = ForegroundContext();
  context.Reset(true);
  context.StartOwnCopy(WithRoute(list.Build(), 0, route), kCommandEventId, -1);
  ContextFrame();
  Game_Event& mover = *g_Map.FindEvent(kOtherCommandEventId);
  EXPECT_EQ(mover.forcedRoute, 1);
  EXPECT_EQ(mover.x, 13);  // the first step runs in the command's frame
  int frames = 0;
  while (Self(kCommandEventId, 0) == 0 && frames < 100) {
    ContextFrame();
    ++frames;
  }
  EXPECT_EQ(Self(kCommandEventId, 0), 1) << "the list goes on once the route ended";
  EXPECT_EQ(mover.x, 14);
  EXPECT_EQ(mover.forcedRoute, 0);
  EXPECT_GE(frames, 16);  // two slides of 8 frames
  EXPECT_LE(frames, 16 + 2);
  // Erased meanwhile: the wait ends when the character no longer exists.
  g_Variables.SetNumber(1000000 + kCommandEventId * 10, 0);
  MoveRoute far = Route({MoveCommand{1, {}, ""}, MoveCommand{47, {500}, ""}}, kRouteWaitForCompletion);
  context.Reset(true);
  context.StartOwnCopy(WithRoute(list.Build(), 0, far), kCommandEventId, -1);
  ContextFrame();
  g_Map = Game_Map();
  g_Map.mapId = 0;
  for (int f = 0; f < 3; ++f) ForegroundContext().RunFrame();
  EXPECT_EQ(Self(kCommandEventId, 0), 1);
}

// Waiting for all moves holds the list while any character, an event, the
// player or a follower, runs a forced route; a stop request from a parallel
// list ends the wait and takes every forced route away.
TEST_F(EventCommandsTest, WaitingForAllMovesHoldsTheListWhileAnyForcedRouteRuns) {
  for (const int32_t mover : {kOtherCommandEventId, -2, -3}) {
    for (const bool stop : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mover " << mover << (stop ? " stopped" : ""));
      g_Variables.SetNumber(1000000 + kCommandEventId * 10, 0);
      g_Player.SetPosition(10, 20, true);
      g_Player.followers[0].SetPosition(10, 22, true);
      g_Map.FindEvent(kOtherCommandEventId)->SetPosition(12, 4, true);
      Game_Character& c = mover == -2 ? static_cast<Game_Character&>(g_Player)
                          : mover == -3 ? g_Player.followers[0]
                                        : *g_Map.FindEvent(kOtherCommandEventId);
      const int32_t startX = c.x;
      // Two steps right, no wait on the move command itself.
      MoveRoute route = Route({MoveCommand{2, {}, ""}, MoveCommand{2, {}, ""}}, 0);
      gamefiles::CommandListBuilder list;
      list.Add(0, {201, mover}).Add(0, {202}).Add(0, CountLine());
      EventContext& context = ForegroundContext();
      context.Reset(true);
      context.StartOwnCopy(WithRoute(list.Build(), 0, route), kCommandEventId, -1);
      auto frame = [&] {
        g_Map.Update();
        g_Player.Update(false, true);
        context.RunFrame();
      };
      frame();
      frame();
      ASSERT_EQ(c.forcedRoute, 1);
      EXPECT_EQ(Self(kCommandEventId, 0), 0);
      if (stop) {
        EventContext parallel;
        parallel.Reset(false);
        parallel.StartOwnCopy(gamefiles::CommandListBuilder().Add(0, {1002}).Build(), kOtherCommandEventId, -1);
        parallel.RunFrame();
        frame();
        EXPECT_EQ(c.forcedRoute, 0) << "the stop takes the route away";
        EXPECT_EQ(Self(kCommandEventId, 0), 0) << "the stopped list runs no further";
        EXPECT_TRUE(context.IsIdle());
        continue;
      }
      int frames = 0;
      while (Self(kCommandEventId, 0) == 0 && frames < 100) {
        frame();
        ++frames;
      }
      EXPECT_EQ(Self(kCommandEventId, 0), 1);
      EXPECT_EQ(c.forcedRoute, 0);
      EXPECT_EQ(c.x, startX + 2);
      EXPECT_GE(frames, 6) << "held for the second slide";
    }
  }
}

TEST_F(EventCommandsTest, TheOwnRouteIsSavedOnceAcrossForcedRoutes) {
  g_Player.SetPosition(10, 10, true);
  g_Player.route = Route({MoveCommand{8, {}, ""}, MoveCommand{9, {}, ""}}, kRouteRepeat);
  g_Player.routeIndex = 1;
  MoveRoute first = Route({MoveCommand{47, {100}, ""}}, 0);
  MoveRoute second = Route({MoveCommand{2, {}, ""}}, 0);
  gamefiles::CommandListBuilder list;
  list.Add(0, {201, -2}).Add(0, {201, -2});
  std::vector<EventCommandLine> lines = WithRoute(WithRoute(list.Build(), 0, first), 1, second);
  EventContext& context = ForegroundContext();
  context.Reset(true);
  context.StartOwnCopy(lines, kCommandEventId, -1);
  ContextFrame();
  EXPECT_EQ(g_Player.savedRoute.commands.size(), 2u);
  EXPECT_EQ(g_Player.savedRouteIndex, 1);
  EXPECT_EQ(g_Player.route.commands.size(), 1u);
  EXPECT_EQ(g_Player.route.commands[0].code, 2);
  EXPECT_EQ(g_Player.x, 11);
}

TEST_F(EventCommandsTest, RouteArgumentsAreBoundForTheirTarget) {
  g_BasicGameData.DataVersion() = 325;
  g_Variables.SetNumber(1000000 + kOtherCommandEventId * 10 + 3, 4);
  // Wait on the target's self variable 3 (bound to event 2), jump by a literal.
  MoveRoute route = Route({MoveCommand{static_cast<uint8_t>(MoveCommandCode::SetHeight), {1100003}, ""}}, 0);
  gamefiles::CommandListBuilder list;
  list.Add(0, {201, kOtherCommandEventId});
  EventContext& context = ForegroundContext();
  context.Reset(true);
  context.StartOwnCopy(WithRoute(list.Build(), 0, route), kCommandEventId, -1);
  ContextFrame();
  EXPECT_EQ(g_Map.FindEvent(kOtherCommandEventId)->height, 4);
  EXPECT_EQ(g_Map.FindEvent(kOtherCommandEventId)->savedRoute.commands.size(), 0u);  // the own route is back
}

TEST_F(EventCommandsTest, ReturnToTitleEndsTheListAndSaysWhy) {
  g_RuntimeState.sceneState = SceneState::Running;
  gamefiles::CommandListBuilder list;
  list.Add(0, {174}).Add(0, CountLine());
  Run(list);
  ContextFrame();
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::ReturnToTitle);
  EXPECT_EQ(Self(kCommandEventId, 0), 0);
}

TEST_F(EventCommandsTest, FreezingTheScreenHidesTheLiveMapUntilUnfrozen) {
  gamefiles::CommandListBuilder list;
  list.Add(0, {177}).Add(0, {180, 5}).Add(0, {178});
  Run(list);
  ContextFrame();
  EXPECT_EQ(g_SystemState.mapVisible, 0);
  EXPECT_GE(g_RuntimeState.frozenImage, 0);
  for (int f = 0; f < 8; ++f) ContextFrame();
  EXPECT_EQ(g_SystemState.mapVisible, 1);
}

class EndGameTest : public SaveTest {};

TEST_F(EndGameTest, EndingTheGameWritesPendingSaveChanges) {
  InstallInterpreter();
  SetShutdownFunction(ShutdownGame);  // as the program's start-up installs it
  SetErrorBoxShowsReports(true);
  g_SaveManager.SetNumberInSave(1, 2000001, 11, "Save/SaveData");  // the file is made at once
  FlushPendingSaves();
  g_SaveManager.SetNumberInSave(1, 2000001, 55, "Save/SaveData");  // written at the frame's end
  ASSERT_FALSE(g_SaveManager.pendingWrites.empty());
  gamefiles::CommandListBuilder list;
  list.Add(0, {175});
  EventContext& context = ForegroundContext();
  context.Reset(true);
  context.StartOwnCopy(list.Build(), -1, 0);
  bool ended = false;
  try {
    context.RunFrame();
  } catch (const ProgramExit& exit) {
    ended = true;
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
  SaveManager fresh;
  EXPECT_EQ(fresh.GetNumberFromSave(1, 2000001, "Save/SaveData"), 55);
  // The platform and the shell start over for the tests that follow.
  ForegroundContext() = EventContext();
  ResetShellState();
  Platform::Headless::Reset();
  SetErrorBoxShowsReports(false);
  SetErrorLocationFunction(nullptr);
}

}  // namespace
