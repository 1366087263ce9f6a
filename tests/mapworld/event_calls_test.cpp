// Calls between events on a loaded map: page calls by event and page with
// a common event returning a value, the depth cap of a page calling itself
// and the one list its calls share,
// reservations of map events, a parallel page that calls its own refreshed
// page, the parallel common events following their conditions while the map
// runs, and the map's music by file name.
#include <gtest/gtest.h>

#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "interpreter/commands/common_events.h"
#include "platform/host/headless.h"
#include "platform/sound.h"
#include "presentation/sound_manager.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/database_writer.h"
#include "tests/support/sound_file_writer.h"

namespace {

using gamefiles::CommandListBuilder;
using maptest::MapWorldTest;

constexpr int32_t kCaller = 1, kCallee = 2, kSelfCaller = 3, kParallel = 4;
constexpr uint8_t kEnabledEqual = 0x21;

// this event's self variable `slot` := a + b (a and b value ids).
std::vector<int32_t> SetSelf(int32_t slot, int32_t a, int32_t b = 0) { return {121, 1100000 + slot, a, b, 0}; }
// Counters and conditions live in the self variables of map event 1 (the
// fixture's system database sizes no normal variables).
constexpr int32_t kBoardEvent = 1;
int32_t BoardId(int32_t slot) { return 1000000 + kBoardEvent * 10 + slot; }
// board slot += 1.
std::vector<int32_t> CountVar(int32_t slot) { return {121, BoardId(slot), 1, 0, 0x100}; }

EventPage PageWith(std::vector<EventCommandLine> lines, EventTrigger trigger = EventTrigger::ActionKey) {
  EventPage page = maptest::Page("", trigger);
  page.commands = std::move(lines);
  return page;
}

class EventCallsTest : public MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    InstallInterpreter();
    g_BasicGameData.DataVersion() = 330;
    g_TestPlay = 1;
  }
  void TearDown() override {
    g_ParallelCommonEvents.clear();
    ResizeCommonEventList(0);
    SetErrorLocationFunction(nullptr);
    MapWorldTest::TearDown();
  }

  void LoadCommons(const std::vector<CommonEvent>& events) {
    std::vector<gamefiles::StoredCommonEvent> stored;
    for (const CommonEvent& e : events) stored.push_back(gamefiles::StoredCommonEvent{e});
    Put("Data/BasicData/CommonEvent.dat", gamefiles::MakeCommonEventFile(stored, {}));
    ASSERT_EQ(LoadCommonEvents(folder_ + "/Data/", "BasicData/CommonEvent.dat"), 1);
    g_Variables = Game_Variables();  // self slots for the loaded common events
  }
  static CommonEvent Common(std::vector<EventCommandLine> lines, uint8_t trigger = 0, int32_t variable = 0,
                            int32_t value = 0) {
    CommonEvent e;
    e.commands = std::move(lines);
    e.trigger = trigger;
    e.conditionVariable = variable;
    e.conditionValue = value;
    return e;
  }

  // The foreground runs `lines` as map event eventId's list.
  static void Start(const CommandListBuilder& lines, int32_t eventId) {
    ForegroundContext().Reset(true);
    ForegroundContext().StartOwnCopy(lines.Build(), eventId, -1);
  }
  // One frame as the frame step orders it: the map, the foreground, then the
  // parallel common events (an idle one starts its list again).
  static void StepFrame() {
    g_Map.Update();
    ForegroundContext().RunFrame();
    for (ParallelCommonEvent& slot : g_ParallelCommonEvents) {
      if (slot.contexts.empty()) continue;
      EventContext& c = slot.contexts.front();
      if (c.IsIdle()) c.Start(g_CommonEvents[static_cast<size_t>(slot.number)].commands, -1, slot.number);
      c.RunFrame();
    }
  }
  static int32_t Self(int32_t eventId, int32_t slot) { return g_Variables.GetNumber(1000000 + eventId * 10 + slot); }
  static int32_t Var(int32_t slot) { return g_Variables.GetNumber(BoardId(slot)); }
  std::vector<std::string> ReportLines() const {
    std::vector<std::string> out;
    for (const ErrorReport& r : RecordedErrorReports()) out.push_back(r.line1);
    return out;
  }
};

TEST_F(EventCallsTest, PagesOfAnotherEventRunWithTheirOwnSelfVariablesAndCallCommonEvents) {
  // Common event 0 returns its first argument + 1 from slot 3.
  CommonEvent plusOne = Common(CommandListBuilder().Add(0, {121, 1600003, 1600000, 1, 0}).Build());
  plusOne.returnSlot = 3;
  LoadCommons({plusOne});
  MapData map = maptest::BlankMap(10, 10);
  map.events.push_back(maptest::Event(kCaller, 1, 1, {PageWith(CommandListBuilder().Build())}));
  // Page 0 sets self 0; page 1 (the active one) calls common event 0 with
  // self 0 as its argument and takes the result into self 1.
  const int32_t oneNumberWithResult = 1 | (1 << 24);
  map.events.push_back(maptest::Event(
      kCallee, 5, 5,
      {PageWith(CommandListBuilder().Add(0, SetSelf(0, 41)).Build()),
       PageWith(CommandListBuilder().Add(0, {210, 500000, oneNumberWithResult, 1100000, 1100001}).Build())}));
  Enter(map);
  Start(CommandListBuilder()
            .Add(0, {210, kCallee, 0})
            .Add(0, {210, kCallee, BoardId(1) - 1})  // the page held 1-based in board slot 1
            .Add(0, CountVar(9))
            .Add(0, {210, 9, 0})
            .Add(0, {210, kCallee, 2}),
        kCaller);
  g_Variables.SetNumber(BoardId(1), 2);
  StepFrame();
  EXPECT_EQ(Self(kCallee, 0), 41);
  EXPECT_EQ(Self(kCallee, 1), 42);
  EXPECT_EQ(Self(kCaller, 0), 0);  // the called pages wrote their own event's
  EXPECT_EQ(Var(9), 1);  // the caller went on after both calls
  EXPECT_TRUE(ForegroundContext().IsIdle());
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{"存在しないマップEv9,ページ0を呼び出そうとしました",
                                                     "存在しないマップEv2,ページ2を呼び出そうとしました"}));
}

// Page calls stayed at depth 0, so a page calling itself recursed until the
// stack overflowed: it now stops at the depth cap with one report.
TEST_F(EventCallsTest, APageCallingItselfStopsAtTheDepthCapWithAReport) {
  MapData map = maptest::BlankMap(10, 10);
  map.events.push_back(maptest::Event(
      kSelfCaller, 2, 2,
      {PageWith(CommandListBuilder().Add(0, {121, 1100000, 1, 0, 0x100}).Add(0, {210, -1, -1}).Build())}));
  Enter(map);
  g_TestPlay = 0;
  Start(CommandListBuilder().Add(0, {210, kSelfCaller, -1}).Add(0, CountVar(9)), kSelfCaller);
  StepFrame();
  EXPECT_EQ(Self(kSelfCaller, 0), kHardCallDepthLimit);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "Ev3 Page-1");
  EXPECT_EQ(RecordedErrorReports()[0].line2,
            "【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。");
  EXPECT_EQ(Var(9), 1);
  EXPECT_TRUE(ForegroundContext().IsIdle());
  EXPECT_TRUE(ForegroundContext().children.empty());
}

// Every call of a page calling itself runs the one list of the page: a copy
// for each call took 2 GB for 1,000 calls of a page of 10,003 lines.
TEST_F(EventCallsTest, APageCallingItselfRunsItsOneListAtEveryDepth) {
  MapData map = maptest::BlankMap(10, 10);
  // Counts, calls its own page, then waits, so the whole chain stays.
  const auto page = CommandListBuilder().Add(0, {121, 1100000, 1, 0, 0x100}).Add(0, {210, -1, -1}).Add(0, {180, 5});
  map.events.push_back(maptest::Event(kSelfCaller, 2, 2, {PageWith(page.Build())}));
  Enter(map);
  g_TestPlay = 0;
  Start(CommandListBuilder().Add(0, {210, kSelfCaller, 0}), kSelfCaller);
  StepFrame();
  ASSERT_EQ(Self(kSelfCaller, 0), kHardCallDepthLimit);
  const Game_Event& event = *g_Map.FindEvent(kSelfCaller);
  const std::vector<EventCommandLine>* pageList = event.pageLines[0].get();
  ASSERT_EQ(event.commands.get(), pageList);
  int32_t calls = 0;
  for (const EventContext* call = &ForegroundContext(); !call->children.empty(); ++calls) {
    call = &call->children.front();
    ASSERT_EQ(call->commandList, pageList) << "call " << calls;
  }
  EXPECT_EQ(calls, kHardCallDepthLimit);
  // Held by the event (its page and its active list) and by each call.
  EXPECT_EQ(event.pageLines[0].use_count(), kHardCallDepthLimit + 2);
}

TEST_F(EventCallsTest, AReservedMapEventStartsWhenTheForegroundIsIdle) {
  MapData map = maptest::BlankMap(10, 10);
  map.events.push_back(maptest::Event(kCaller, 1, 1, {PageWith(CommandListBuilder().Build())}));
  map.events.push_back(maptest::Event(kCallee, 5, 5, {PageWith(CommandListBuilder().Add(0, CountVar(1)).Build())}));
  map.events.push_back(maptest::Event(kSelfCaller, 6, 6, {PageWith(CommandListBuilder().Add(0, CountVar(2)).Build())}));
  Enter(map);
  g_Map.FindEvent(kSelfCaller)->StartErase(10);
  Start(CommandListBuilder().Add(0, {211, kCallee}).Add(0, {211, kSelfCaller}).Add(0, {211, 77}), kCaller);
  StepFrame();  // the reserved event starts as soon as the list has ended
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(g_Map.FindEvent(kCallee)->startRequested, 0);
  EXPECT_EQ(g_Map.FindEvent(kSelfCaller)->startRequested, 0);  // fading out: not reserved
  StepFrame();
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(Var(2), 0);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// A parallel page that changes its own page condition and then calls its
// active page used to free its own context in the middle of the call.
TEST_F(EventCallsTest, AParallelPageCallingItsRefreshedPageKeepsRunning) {
  MapData map = maptest::BlankMap(10, 10);
  EventPage second = PageWith(CommandListBuilder().Add(0, CountVar(2)).Build());
  second.conditionOps[0] = kEnabledEqual;
  second.conditionVariables[0] = 1000001;  // this event's self variable 1
  second.conditionValues[0] = 1;
  map.events.push_back(maptest::Event(kBoardEvent, 1, 1, {PageWith(CommandListBuilder().Build())}));
  map.events.push_back(maptest::Event(
      kParallel, 3, 3,
      {PageWith(CommandListBuilder().Add(0, SetSelf(1, 1)).Add(0, {210, -1, -1}).Add(0, CountVar(3)).Build(),
                EventTrigger::Parallel),
       second}));
  Enter(map);
  Game_Event& event = *g_Map.FindEvent(kParallel);
  ASSERT_EQ(event.parallelContexts.size(), 1u);
  StepFrame();
  EXPECT_EQ(event.activePage, 1);
  EXPECT_TRUE(event.parallelContexts.empty());
  EXPECT_EQ(Var(2), 1);  // the refreshed page ran as the call
  StepFrame();
  EXPECT_EQ(Var(2), 1);
}

TEST_F(EventCallsTest, ParallelCommonEventsFollowTheirConditionsWhileTheMapRuns) {
  const uint8_t whileEqual = static_cast<uint8_t>((2 << 4) | static_cast<int>(CommonEventTrigger::ParallelWhileTrue));
  // 0 runs while variable 5 is 1 and calls 2, which waits; 1 always runs.
  LoadCommons({Common(CommandListBuilder().Add(0, CountVar(6)).Add(0, {210, 500002, 0}).Build(), whileEqual, BoardId(5),
                      1),
               Common(CommandListBuilder().Add(0, CountVar(7)).Build(),
                      static_cast<uint8_t>(CommonEventTrigger::ParallelAlways)),
               Common(CommandListBuilder().Add(0, {180, 100}).Build())});
  MapData map = maptest::BlankMap(10, 10);
  map.events.push_back(maptest::Event(kCaller, 1, 1, {PageWith(CommandListBuilder().Build())}));
  Enter(map);
  ASSERT_EQ(g_ParallelCommonEvents.size(), 2u);  // one slot per parallel common event
  EXPECT_TRUE(g_ParallelCommonEvents[0].contexts.empty());
  ASSERT_EQ(g_ParallelCommonEvents[1].contexts.size(), 1u);
  EXPECT_EQ(g_ParallelCommonEvents[1].contexts[0].isParallel, 1);

  StepFrame();
  EXPECT_EQ(Var(7), 1);
  // An event sets the condition: the refresh after its list starts the
  // common event in the same frame.
  Start(CommandListBuilder().Add(0, {121, BoardId(5), 1, 0, 0}), kCaller);
  StepFrame();
  EXPECT_EQ(Var(6), 1);
  ASSERT_EQ(g_ParallelCommonEvents[0].contexts.size(), 1u);
  const EventContext& running = g_ParallelCommonEvents[0].contexts[0];
  ASSERT_EQ(running.children.size(), 1u);
  EXPECT_EQ(running.children.front().commonEventId, 2);
  EXPECT_EQ(running.children.front().isParallel, 1);  // its calls run as parallel ones
  StepFrame();
  EXPECT_EQ(Var(6), 1);  // still in the call
  // Cleared: the context goes at the next refresh, in the middle of its call.
  Start(CommandListBuilder().Add(0, {121, BoardId(5), 0, 0, 0}), kCaller);
  StepFrame();
  EXPECT_TRUE(g_ParallelCommonEvents[0].contexts.empty());
  StepFrame();
  EXPECT_EQ(Var(6), 1);
  EXPECT_EQ(Var(7), 5);

  // Entering another map keeps the slots and their running contexts.
  g_Map.EnterLoadedMap(1);
  ASSERT_EQ(g_ParallelCommonEvents.size(), 2u);
  EXPECT_EQ(g_ParallelCommonEvents[1].contexts.size(), 1u);
}

TEST_F(EventCallsTest, MapMusicPlaysByNumberOrByTheFileTheMapNames) {
  Platform::Headless::Reset();
  Platform::ReleaseAllSounds();
  g_SoundManager = SoundManager();
  g_DataFolder = "Data/";
  g_GameDataPath = folder_ + "/Data/";
  const std::vector<uint8_t> wave = soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440.0, 0.5, 0.5));
  Put("Data/row.wav", wave);
  Put("Data/music.wav", wave);
  Put("Data/rain.wav", wave);
  Database db;
  db.kind = DatabaseKind::System;
  db.types.clear();
  db.typeDefs.clear();
  // Maps: file, music, sound, loop, panorama, music file, sound file.
  gamefiles::SimpleType maps{"Maps", {2000, 1000, 1001, 1002, 1003, 2001, 2002}, {}, {}, {}, {}, {}, 0};
  maps.numbers = {{-3, -3, 0, -2}, {0, -1, 0, -2}};
  maps.strings = {{"Test.mps", "music.wav", "rain.wav"}, {"Test.mps", "", ""}};
  gamefiles::AddSimpleType(db, maps);
  for (int32_t kind = 0; kind < 3; ++kind) {
    gamefiles::SimpleType sounds{"Sounds", {2000, 1000, 1001, 1002}, {{0, 0, 0}}, {{"row.wav"}}, {}, {}, {}, 0};
    for (int i = 0; i < kDynamicSoundSlots; ++i) {
      sounds.numbers.push_back({0, 0, 0});
      sounds.strings.push_back({""});
    }
    gamefiles::AddSimpleType(db, sounds);
    g_RuntimeState.firstSpareSoundRow[kind] = 1;
  }
  g_SystemDatabase.MoveFrom(db);
  g_SoundManager.SizeSoundTables();
  Enter(maptest::BlankMap(10, 10));

  g_Map.PlayMapMusic();
  EXPECT_EQ(g_SystemState.bgmId, 1);  // the first dynamic slot
  EXPECT_EQ(g_SystemDatabase.GetString(1, 1, 0), "music.wav");
  EXPECT_EQ(g_SystemState.bgsId, 1);
  EXPECT_EQ(g_SystemDatabase.GetString(2, 1, 0), "rain.wav");
  EXPECT_NE(g_SoundManager.bgm.currentHandle, 0);
  EXPECT_NE(g_SoundManager.bgs.currentHandle, 0);
  EXPECT_EQ(g_SoundManager.bgm.fadeTotal, 6);  // 5 frames of fade

  // Music by number plays at its row's volume: the volume a sound command
  // asked for last does not carry over to the map's music.
  g_RuntimeState.lastRequestedVolume = 30;
  g_Map.mapId = 1;
  g_Map.PlayMapMusic();
  EXPECT_EQ(g_SystemState.bgmId, 0);
  EXPECT_EQ(g_SoundManager.bgm.level, 100);  // row volume 0 reads 100, at 100 percent
  EXPECT_EQ(g_SystemState.bgsId, -1);  // -1 stops
  EXPECT_TRUE(RecordedErrorReports().empty());

  // A map number without a row of its own (none, or past the last) leaves
  // what plays as it is.
  g_Map.mapId = 0;
  g_Map.PlayMapMusic();
  const int32_t bgm = g_SystemState.bgmId, bgs = g_SystemState.bgsId;
  const int32_t bgmHandle = g_SoundManager.bgm.currentHandle;
  ASSERT_GE(bgm, 1);
  ASSERT_GE(bgs, 1);
  for (int32_t id : {2, 40, -1}) {
    SCOPED_TRACE(id);
    g_Map.mapId = id;
    g_Map.PlayMapMusic();
    EXPECT_EQ(g_SystemState.bgmId, bgm);
    EXPECT_EQ(g_SystemState.bgsId, bgs);
    EXPECT_EQ(g_SoundManager.bgm.currentHandle, bgmHandle);
  }
  EXPECT_TRUE(RecordedErrorReports().empty());

  g_SoundManager = SoundManager();
  Platform::ReleaseAllSounds();
  Database empty;
  g_SystemDatabase.MoveFrom(empty);
}

// Game value 18, the event the foreground runs (its innermost call), read
// every frame by a parallel common event: the map event while it waits,
// the common event it waits in, and -1 once the list has ended, also after
// a common event the foreground ran itself (the ended list kept its ids).
TEST_F(EventCallsTest, AParallelEventReadsTheEventTheForegroundRuns) {
  constexpr int32_t kGameValues = 3 << 12, kRunningEvent = 18, kNone = -1;
  LoadCommons({Common(CommandListBuilder().Add(0, {124, BoardId(4), kGameValues, kRunningEvent}).Build(),
                      static_cast<uint8_t>(CommonEventTrigger::ParallelAlways)),
               Common(CommandListBuilder().Add(0, {180, 2}).Build()),
               Common(CommandListBuilder().Add(0, {180, 3}).Build())});
  MapData map = maptest::BlankMap(10, 10);
  map.events.push_back(maptest::Event(kCaller, 1, 1, {PageWith(CommandListBuilder().Build())}));
  Enter(map);
  // Each frame's reading, from the first frame of the map event's list.
  auto readings = [&](int frames) {
    std::vector<int32_t> read;
    for (int i = 0; i < frames; ++i) {
      g_Variables.SetNumber(BoardId(4), -77);
      StepFrame();
      read.push_back(Var(4));
    }
    return read;
  };
  StepFrame();
  EXPECT_EQ(Var(4), kNone);  // nothing runs yet
  // The map event waits a frame, calls common event 1 (which waits two)
  // and reserves common event 2 (which waits three), which the foreground
  // then runs itself once the list has ended.
  Start(CommandListBuilder().Add(0, {180, 1}).Add(0, {210, 500001, 0}).Add(0, {211, 500002}), kCaller);
  const int32_t called = 500001, reserved = 500002;
  EXPECT_EQ(readings(7), (std::vector<int32_t>{kCaller, called, called, reserved, reserved, reserved, kNone}));
  EXPECT_TRUE(ForegroundContext().IsIdle());
  EXPECT_EQ(readings(2), (std::vector<int32_t>{kNone, kNone}));
}

}  // namespace
