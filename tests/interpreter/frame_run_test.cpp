// The frame run: lines run frame by frame with their waits, the step limit
// with its location text, lines outside the list, AutoRun and reserved
// common events, and the child context of a call.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include "platform/host/headless.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "shell/frame_loop.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

// Test command codes (no command uses them).
constexpr int32_t kLog = 990;       // C: appends args[1] to the log
constexpr int32_t kPause = 991;     // R: waitFrames := args[1], true
constexpr int32_t kJump = 992;      // C: JumpTo(args[1])
constexpr int32_t kNotYet = 993;    // R: false the first args[1] times
constexpr int32_t kWaitOnCharacter = 994;  // R: waits on the character args[1] as a move route's wait does
constexpr int32_t kRequestReload = 995;    // C: requests a reload of the game state, as the reload key does
constexpr int32_t kReadMissingDbType = 996;  // C: reads a user database type that does not exist

constexpr int32_t kMissingType = 9999;

std::vector<int32_t> g_log;
int g_notYetCalls = 0;

bool Log(EventContext&, const EventCommandLine& line) {
  g_log.push_back(Arg(line, 1));
  return true;
}
bool WaitFrames(EventContext& c, const EventCommandLine& line) {
  c.waitFrames = Arg(line, 1);
  return true;
}
bool Jump(EventContext& c, const EventCommandLine& line) {
  c.JumpTo(Arg(line, 1));
  return true;
}
bool NotYet(EventContext&, const EventCommandLine& line) { return ++g_notYetCalls > Arg(line, 1); }
bool WaitOnCharacter(EventContext& c, const EventCommandLine& line) {
  c.waitCharacterId = Arg(line, 1);
  return true;
}
bool RequestReload(EventContext&, const EventCommandLine&) {
  g_RuntimeState.reloadPending = 1;
  return true;
}

bool ReadMissingDbType(EventContext&, const EventCommandLine&) {
  g_UserDatabase.GetNumber(kMissingType, 0, 0);
  return true;
}

// A world whose player runs a forced move route for ever.
class RouteWorld : public FakeEventWorld {
 public:
  bool CharacterRunsForcedRoute(int32_t id) override { return id == -2; }
};

class FrameRunTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    g_log.clear();
    g_notYetCalls = 0;
  }
  ScopedTestCommand log_{kLog, HandlerKind::Continue, Log};
  ScopedTestCommand wait_{kPause, HandlerKind::Return, WaitFrames};
  ScopedTestCommand jump_{kJump, HandlerKind::Continue, Jump};
  ScopedTestCommand notYet_{kNotYet, HandlerKind::Return, NotYet};
  ScopedTestCommand waitOnCharacter_{kWaitOnCharacter, HandlerKind::Return, WaitOnCharacter};
  ScopedTestCommand requestReload_{kRequestReload, HandlerKind::Continue, RequestReload};
  ScopedTestCommand readMissingDbType_{kReadMissingDbType, HandlerKind::Continue, ReadMissingDbType};
};

TEST_F(FrameRunTest, LinesRunFrameByFrameWithTheirWaits) {
  auto lines = CommandListBuilder()
                   .Add(0, {kLog, 1})
                   .Add(0, {kPause, 2})
                   .Add(0, {kLog, 2})
                   .Add(0, {kNotYet, 1})
                   .Add(0, {kLog, 3})
                   .Build();
  EventContext context;
  context.Start(lines, -1, -1);
  // The wait line's own frame counts: 2 -> 1 in frame 1, 1 -> 0 in frame 2.
  RunFrames(context, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{1}));
  RunFrames(context, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{1}));
  RunFrames(context, 1);  // the wait is over: line 2, then the line that is not done yet
  EXPECT_EQ(g_log, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(g_notYetCalls, 1);
  EXPECT_FALSE(context.IsIdle());
  RunFrames(context, 1);  // the same line again, now done, then the rest and the end
  EXPECT_EQ(g_notYetCalls, 2);
  EXPECT_EQ(g_log, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(context.IsIdle());
  EXPECT_EQ(context.line, 0);  // -1 after the stop, advanced once by the frame run
}

TEST_F(FrameRunTest, WaitFramesCountByTheFrameRatio) {
  g_FrameRatio = 2;
  auto lines = CommandListBuilder().Add(0, {kPause, 4}).Add(0, {kLog, 1}).Build();
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 2);  // 4 -> 2 in the wait's frame, 2 -> 0
  EXPECT_TRUE(g_log.empty());
  RunFrames(context, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{1}));
}

TEST_F(FrameRunTest, StepLimitReportsWithLocationAndPausesThreeFrames) {
  // An endless jump back to line 1 of common event 4 (the first line logs once).
  auto lines = CommandListBuilder().Add(0, {kLog, 7}).Add(0, {kJump, 1}).Build();
  EventContext context;
  context.Start(lines, -1, 4);
  RunFrames(context, 1);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  const ErrorReport& report = RecordedErrorReports().front();
  EXPECT_EQ(report.line1, "1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります");
  EXPECT_EQ(report.line2, "");
  EXPECT_EQ(report.line3, "処理地点:【コモンEv 4 行 1 】");
  EXPECT_TRUE(report.flushSaves);
  // Three frames of pause, the first of them the frame of the report.
  EXPECT_EQ(context.waitFrames, 2);
  EXPECT_EQ(g_log, (std::vector<int32_t>{7}));
  EXPECT_EQ(g_StepCounter, 0);
  RunFrames(context, 2);
  EXPECT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(context.waitFrames, 0);
  RunFrames(context, 1);
  EXPECT_EQ(RecordedErrorReports().size(), 2u);
}

TEST_F(FrameRunTest, StepLimitReportNamesASlowFrame) {
  auto lines = CommandListBuilder().Add(0, {kJump, 0}).Build();
  EventContext context;
  context.Start(lines, 3, -1);
  g_FrameRatio = 2;
  g_FrameStartUs = Platform::ReadMicroseconds();
  Platform::WaitMilliseconds(40);  // the headless clock moves only through waits
  RunFrames(context, 1);
  g_FrameStartUs = -1;
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line2,
            "1フレームの処理時間が 40 msになっています、1フレームの処理はなるべく32ms以下にしてください");
  EXPECT_EQ(RecordedErrorReports()[0].line3, "処理地点:【マップEv 3 行 0 】");
}

// A line that raises SIGTERM or SIGINT (args[1]) the first time it runs, as
// a signal arriving in the middle of a long frame.
bool g_signalRaised = false;
bool RaiseSignalOnce(EventContext&, const EventCommandLine& line) {
  if (!g_signalRaised) raise(Arg(line, 1));
  g_signalRaised = true;
  return true;
}

class RunawayFrameTest : public FrameRunTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    FrameRunTest::SetUp();
    g_signalRaised = false;
    setenv("RUNNER_HEADLESS", "1", 1);
    Platform::Headless::Reset();
    ASSERT_EQ(Platform::StartUp(), 0);
  }
  void TearDown() override {
    Platform::ShutDown();
    Platform::Headless::Reset();
    g_RuntimeState.sceneState = SceneState::Running;
    FrameRunTest::TearDown();
  }
  ScopedTestCommand raise_{997, HandlerKind::Continue, RaiseSignalOnce};
};

// The signal ends an endless loop within a few dozen lines: the frame ends
// for the orderly shutdown, instead of running to the step limit and going
// on in the next frame.
TEST_P(RunawayFrameTest, AnEndSignalEndsTheFrameForTheShutdown) {
  auto lines = CommandListBuilder().Add(0, {997, GetParam()}).Add(0, {kLog, 1}).Add(0, {kJump, 0}).Build();
  EventContext context;
  context.Start(lines, -1, 4);
  RunFrames(context, 1);
  EXPECT_TRUE(g_signalRaised);
  EXPECT_TRUE(Platform::IsClosing());
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
  EXPECT_TRUE(RecordedErrorReports().empty());
  EXPECT_LT(g_log.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, RunawayFrameTest, ::testing::Values(SIGTERM, SIGINT));

TEST_F(FrameRunTest, JumpsOutsideTheListEndIt) {
  for (int32_t target : {-5, 3, 1000}) {
    auto lines = CommandListBuilder().Add(0, {kJump, target}).Add(0, {kLog, 1}).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
    EXPECT_TRUE(context.IsIdle()) << target;
    EXPECT_TRUE(g_log.empty()) << target;
  }
}

TEST_F(FrameRunTest, AutoRunCommonEventStartsWhenItsConditionHolds) {
  constexpr uint8_t kAutoRunEqual = 0x21;  // AutoRun, condition ==
  LoadCommonEventFile(
      {MakeCommonEvent(CommandListBuilder().Add(0, {kLog, 5}).Add(0, {kPause, 100}).Build(), kAutoRunEqual, 2000003, 1),
       MakeCommonEvent(CommandListBuilder().Add(0, {kLog, 6}).Add(0, {kPause, 100}).Build(), kAutoRunEqual, 2000004, 1),
       MakeCommonEvent(CommandListBuilder().Add(0, {kLog, 7}).Build())});
  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  ASSERT_EQ(foreground.autoRunQueue.size(), 2u);
  RunFrames(foreground, 1);
  EXPECT_TRUE(g_log.empty());  // no condition holds: the context stays idle
  EXPECT_TRUE(foreground.IsIdle());
  SetVar(4, 1);
  RunFrames(foreground, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{6}));
  EXPECT_EQ(foreground.commonEventId, 1);
  EXPECT_EQ(foreground.mapEventId, -1);
  EXPECT_EQ(foreground.commandList, foreground.ownLines.get());
  // The start shares the queue's list: no copy at each start.
  EXPECT_EQ(foreground.ownLines.get(), foreground.autoRunQueue[1].lines.get());
  // Both hold: the first in common-event order wins.
  g_log.clear();
  SetVar(3, 1);
  foreground.Reset(true);
  RunFrames(foreground, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{5}));
}

TEST_F(FrameRunTest, AutoRunConditionOnThisCommonEventsSlot) {
  auto body = CommandListBuilder().Add(0, {kLog, 9}).Add(0, {kPause, 100}).Build();
  // Condition: its own self slot 3 (1,600,003) >= 2.
  LoadCommonEventFile({MakeCommonEvent({}, 0), MakeCommonEvent(body, 0x11, 1600003, 2)});
  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  RunFrames(foreground, 1);
  EXPECT_TRUE(g_log.empty());
  g_Variables.SetNumber(15000000 + 1 * 100 + 3, 2);
  RunFrames(foreground, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{9}));
}

TEST_F(FrameRunTest, ReservedCommonEventGoesBeforeMapEventsAndAutoRun) {
  LoadCommonEventFile({MakeCommonEvent(CommandListBuilder().Add(0, {kLog, 1}).Build(), 0x21, 2000000, 0),
                       MakeCommonEvent(CommandListBuilder().Add(0, {kLog, 2}).Build())});
  eventWorld_.starting.push_back({7, CommandListBuilder().Add(0, {kLog, 3}).Build()});
  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  g_RuntimeState.reservedCommonEvent = 1;
  // One frame: the reserved event, then the map event, then AutoRun until
  // the step limit (an AutoRun that holds starts again whenever idle).
  g_StepCounter = kStepCounterLimit - 40;
  foreground.RunFrame();
  ASSERT_GE(g_log.size(), 3u);
  EXPECT_EQ(g_log[0], 2);
  EXPECT_EQ(g_log[1], 3);
  EXPECT_EQ(g_log[2], 1);
  EXPECT_EQ(g_RuntimeState.reservedCommonEvent, -1);
}

// The AutoRun queue and a reserved start hold the common event's own list,
// where each took a copy (every AutoRun event's lines held twice), and a run
// keeps the list it started when the common events are read again.
TEST_F(FrameRunTest, AutoRunAndReservedStartsShareTheCommonEventsListAndKeepItThroughAReload) {
  constexpr uint8_t kAutoRunEqual = 0x21;
  const auto reserved = [](int32_t first, int32_t last) {
    return CommandListBuilder().Add(0, {kLog, first}).Add(0, {kPause, 3}).Add(0, {kLog, last}).Build();
  };
  // The AutoRun event's condition never holds.
  LoadCommonEventFile({MakeCommonEvent(CommandListBuilder().Add(0, {kLog, 9}).Build(), kAutoRunEqual, 2000003, 1),
                       MakeCommonEvent(reserved(1, 2))});
  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  ASSERT_EQ(foreground.autoRunQueue.size(), 1u);
  EXPECT_EQ(foreground.autoRunQueue[0].lines.get(), &g_CommonEvents[0].commands.List());
  g_RuntimeState.reservedCommonEvent = 1;
  RunFrames(foreground, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{1}));
  EXPECT_EQ(foreground.ownLines.get(), &g_CommonEvents[1].commands.List());
  EXPECT_EQ(foreground.commandList, foreground.ownLines.get());
  // The common events are read again while it waits: it ends the lines it
  // started, and the event read again has a list of its own.
  const SharedCommandLines started = foreground.ownLines;
  LoadCommonEventFile({MakeCommonEvent(CommandListBuilder().Add(0, {kLog, 9}).Build(), kAutoRunEqual, 2000003, 1),
                       MakeCommonEvent(reserved(7, 8))});
  EXPECT_NE(&g_CommonEvents[1].commands.List(), started.get());
  EXPECT_EQ(Arg((*started)[0], 1), 1);
  RunFrames(foreground, 5);
  EXPECT_EQ(g_log, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(foreground.IsIdle());
  // The queue keeps the list it holds until it is filled again.
  EXPECT_EQ(foreground.autoRunQueue[0].lines->size(), g_CommonEvents[0].commands.size());
  foreground.Reset(true);
  EXPECT_EQ(foreground.autoRunQueue[0].lines.get(), &g_CommonEvents[0].commands.List());
}

TEST_F(FrameRunTest, StopOfAMapEventsListUndoesItsTurnOnlyInTheForegroundAtDepthZero) {
  g_Map.mapData.events.resize(1);
  g_Map.mapData.events[0].id = 5;
  auto lines = CommandListBuilder().Build();
  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  foreground.Start(lines, 5, -1);
  EventContext parallel;
  parallel.Start(lines, 5, -1);
  parallel.Stop();
  EXPECT_EQ(parallel.mapEventId, 5);
  foreground.Stop();
  EXPECT_EQ(foreground.mapEventId, -1);
  EXPECT_EQ(eventWorld_.calls, (std::vector<std::string>{"restore 5"}));
  g_Map.mapData.events.clear();
}

TEST_F(FrameRunTest, MapEventStartsInTheIdleForegroundContext) {
  eventWorld_.starting.push_back({12, CommandListBuilder().Add(0, {kPause, 10}).Build()});
  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  RunFrames(foreground, 1);
  EXPECT_EQ(foreground.mapEventId, 12);
  EXPECT_EQ(foreground.commonEventId, -1);
  EXPECT_EQ(foreground.mapIdAtStart, g_Map.mapId);
}

TEST_F(FrameRunTest, OnlyTheForegroundContextAtDepthZeroStartsEvents) {
  LoadCommonEventFile({MakeCommonEvent(CommandListBuilder().Add(0, {kLog, 1}).Build(), 0x21, 2000000, 0)});
  EventContext parallel;
  parallel.Reset(false);
  RunFrames(parallel, 1);
  EXPECT_TRUE(g_log.empty());
  EventContext child;
  child.Reset(true);
  child.callDepth = 1;
  RunFrames(child, 1);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameRunTest, ChildRunsFirstAndTheCallerGoesOnWhenItEnds) {
  auto callerLines = CommandListBuilder().Add(0, {kLog, 1}).Add(0, {kLog, 2}).Build();
  auto childLines = CommandListBuilder().Add(0, {kPause, 1}).Add(0, {kLog, 10}).Build();
  LoadCommonEventFile({MakeCommonEvent(childLines)});
  g_CommonEvents[0].returnSlot = 6;
  EventContext caller;
  caller.Start(callerLines, 3, -1);
  caller.line = 1;  // after the call line 0
  caller.children.emplace_back();
  EventContext& child = caller.children.front();
  child.parent = &caller;
  child.callDepth = 1;
  child.Start(g_CommonEvents[0].commands, 3, 0);
  caller.returnTargetId = 3000001;  // string variable 1
  caller.returnSourceId = 15000000 + 6;
  g_Variables.SetString(15000006, nullptr, "returned");
  RunFrames(caller, 1);
  EXPECT_TRUE(g_log.empty());  // the child waits; the caller waits for it
  RunFrames(caller, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{10, 2}));
  EXPECT_TRUE(caller.children.empty());
  EXPECT_EQ(g_Variables.GetString(3000001), "returned");
}

TEST_F(FrameRunTest, StopRequestEndsTheForegroundListAndItsChildren) {
  auto lines = CommandListBuilder().Add(0, {kPause, 50}).Build();
  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  foreground.Start(lines, -1, -1);
  foreground.children.emplace_back();
  foreground.children.front().children.emplace_back();
  foreground.waitFrames = 40;
  g_StopForegroundRequest = 1;
  RunFrames(foreground, 1);
  EXPECT_EQ(g_StopForegroundRequest, 0);
  EXPECT_TRUE(foreground.children.empty());
  EXPECT_TRUE(foreground.IsIdle());
  EXPECT_EQ(foreground.waitFrames, 0);
}

TEST_F(FrameRunTest, LoadedThisFrameStopsEveryContext) {
  auto lines = CommandListBuilder().Add(0, {kLog, 1}).Build();
  EventContext context;
  context.Start(lines, -1, -1);
  g_LoadedThisFrame = 1;
  RunFrames(context, 1);
  g_LoadedThisFrame = 0;
  EXPECT_TRUE(g_log.empty());
}

// A reload that leaves fewer common events while a called one waits on a
// character's route: the called list is gone, so the child stops, waits on
// nothing, and the caller goes on in the same frame (the wait used to read
// the freed line).
TEST_F(FrameRunTest, ACalledCommonEventThatAReloadRemovedStopsAndWaitsOnNothing) {
  RouteWorld world;
  SetEventWorldAccess(&world);
  LoadCommonEventFile({MakeCommonEvent({}), MakeCommonEvent(CommandListBuilder()
                                                               .Add(0, {kWaitOnCharacter, -2})
                                                               .Add(0, {kLog, 1})
                                                               .Build())});
  auto lines = CommandListBuilder().Add(0, {EventCommandCode::CallCommonEvent, 500001, 0}).Add(0, {kLog, 5}).Build();
  EventContext caller;
  caller.Start(lines, -1, -1);
  RunFrames(caller, 2);
  ASSERT_EQ(caller.children.size(), 1u);
  EXPECT_NE(caller.children.front().waitCharacterId, kNoCharacterWait);
  EXPECT_TRUE(g_log.empty());

  LoadCommonEventFile({MakeCommonEvent({})});  // the edited data has one common event
  RunFrames(caller, 1);
  EXPECT_TRUE(caller.children.empty());
  EXPECT_EQ(g_log, (std::vector<int32_t>{5}));
  EXPECT_TRUE(caller.IsIdle());
  SetEventWorldAccess(&eventWorld_);
}

// The reload key pressed in an error box that a line raised: the line is
// done, and every context ends its frame at once instead of running to the
// step limit; the list goes on after the reload.
TEST_F(FrameRunTest, AReloadRequestedByALineEndsTheFrameOfEveryContext) {
  auto lines = CommandListBuilder().Add(0, {kRequestReload}).Add(0, {kLog, 1}).Build();
  auto otherLines = CommandListBuilder().Add(0, {kLog, 2}).Build();
  EventContext context, other;
  context.Start(lines, -1, -1);
  other.Start(otherLines, -1, -1);
  g_StepCounter = 0;
  context.RunFrame();
  other.RunFrame();
  EXPECT_LT(g_StepCounter, 10);
  EXPECT_EQ(context.waitFrames, 0);
  EXPECT_EQ(other.waitFrames, 0);
  EXPECT_TRUE(RecordedErrorReports().empty());
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(context.line, 1);

  g_RuntimeState.reloadPending = 0;
  RunFrames(context, 1);
  RunFrames(other, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{1, 2}));
}

}  // namespace

namespace {

// The reports that name an event line for a missed database read.
std::vector<std::string> MissedReadLocations() {
  std::vector<std::string> lines;
  for (const ErrorReport& report : RecordedErrorReports())
    if (report.line1.find("DBの存在しない部分") != std::string::npos) lines.push_back(report.line1);
  return lines;
}

TEST_F(FrameRunTest, OnlyAMissedDatabaseReadOfTheLinesIsReportedWithTheirLocation) {
  // A miss made outside the lines (a window drawing from the database
  // between frames) is not blamed on the lines that run next.
  g_UserDatabase.GetNumber(kMissingType, 0, 0);
  auto lines = CommandListBuilder()
                   .Add(0, {kLog, 1})
                   .Add(0, {kPause, 1})
                   .Add(0, {kReadMissingDbType})
                   .Add(0, {kPause, 1})
                   .Build();
  EventContext context;
  context.Start(lines, -1, 4);
  RunFrames(context, 1);
  EXPECT_EQ(g_log, (std::vector<int32_t>{1}));
  EXPECT_TRUE(MissedReadLocations().empty()) << MissedReadLocations().front();
  // A miss of a line is reported once, at the line where the frame's run
  // stopped.
  RunFrames(context, 3);
  EXPECT_EQ(MissedReadLocations(), (std::vector<std::string>{"Ev-1 Common4 Line3 DBの存在しない部分を読みに行こうとしました"}));
}

}  // namespace
