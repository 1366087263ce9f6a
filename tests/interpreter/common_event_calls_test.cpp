// Common-event calls: arguments and return values, relative targets, calls
// by name and ".common" imports, map-event page calls, reservations, the
// depth limits, and the parallel common events' triggers.
#include <gtest/gtest.h>

#include "interpreter/commands/common_events.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

constexpr int32_t kRecord = 990;  // C: records the context's common event and self slots 0, 1, 5
constexpr int32_t kSetSlot = 991;  // C: this common event's slot args[1] := args[2]

struct Record {
  int32_t commonEvent, slot0, slot1, depth;
  std::string slot5;
};
std::vector<Record> g_records;

bool RecordHandler(EventContext& c, const EventCommandLine&) {
  g_records.push_back({c.commonEventId, c.GetNumber(1600000), c.GetNumber(1600001), c.callDepth, c.GetString(1600005)});
  return true;
}
bool SetSlot(EventContext& c, const EventCommandLine& line) {
  const int32_t id = 1600000 + Arg(line, 1);
  if (Arg(line, 1) >= 5 && Arg(line, 1) <= 9) {
    c.SetString(id, "text" + std::to_string(Arg(line, 2)));
  } else {
    c.SetNumber(id, Arg(line, 2));
  }
  return true;
}

// A map world whose event 7 has one page calling page 0 of event 7 again.
class PageWorld : public FakeEventWorld {
 public:
  std::vector<EventCommandLine> page;
  std::vector<std::string> requests;
  bool MapEventPageLines(int32_t eventId, int32_t p, bool refresh, SharedCommandLines& lines) override {
    calls.push_back("page " + std::to_string(eventId) + " " + std::to_string(p) + (refresh ? " refresh" : ""));
    if (eventId != 7 || p > 0) return false;
    lines = ShareCommandLines(page);
    return true;
  }
  void RequestMapEventStart(int32_t eventId) override { requests.push_back(std::to_string(eventId)); }
};

class CommonEventCallTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    SetEventWorldAccess(&pageWorld_);
    g_records.clear();
    g_DataFolder = "Data/";
  }
  void TearDown() override {
    g_ParallelCommonEvents.clear();
    g_CommonEventIndexByName.clear();
    g_ImportedCommonFiles.clear();
    InterpreterTest::TearDown();
  }
  // Runs lines in the foreground context until it is idle (at most frames).
  void RunForeground(const std::vector<EventCommandLine>& lines, int32_t mapEventId = -1, int32_t commonEventId = -1,
                     int frames = 3) {
    EventContext& fg = ForegroundContext();
    fg.Reset(false);
    fg.isForeground = 1;
    fg.StartOwnCopy(lines, mapEventId, commonEventId);
    RunFrames(fg, frames);
  }
  std::vector<std::string> ReportLines() const {
    std::vector<std::string> out;
    for (const ErrorReport& r : RecordedErrorReports()) out.push_back(r.line1);
    return out;
  }
  ScopedTestCommand record_{kRecord, HandlerKind::Continue, RecordHandler};
  ScopedTestCommand setSlot_{kSetSlot, HandlerKind::Continue, SetSlot};
  PageWorld pageWorld_;
};

TEST_F(CommonEventCallTest, ArgumentsAndReturnValues) {
  CommonEvent numberResult = MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Add(0, {kSetSlot, 3, 42}).Build());
  numberResult.returnSlot = 3;
  CommonEvent textResult = MakeCommonEvent(CommandListBuilder().Add(0, {kSetSlot, 6, 8}).Build());
  textResult.returnSlot = 6;
  LoadCommonEventFile({MakeCommonEvent({}), numberResult, textResult});
  SetVar(1, 5);
  g_Variables.SetString(3000001, nullptr, "from variable");
  // 2 numbers (7 and variable 1), 1 literal text, a return value into variable 4.
  const int32_t word = 2 | (1 << 4) | (1 << 12) | (1 << 24);
  // 1 text from string variable 1, a return value into slot 3 of the caller (common event 0).
  const int32_t word2 = (1 << 4) | (1 << 24);
  RunForeground(CommandListBuilder()
                    .Add(0, {210, 500001, word, 7, 2000001, 0, 2000004}, {"", "v=\\v[1]"})
                    .Add(0, {210, 500001, word2, 3000001, 1600003})
                    .Add(0, {210, 500002, 1 << 24, 3000002})
                    .Build(),
                -1, 0);
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[0].slot0, 7);
  EXPECT_EQ(g_records[0].slot1, 5);
  EXPECT_EQ(g_records[0].slot5, "v=5");
  EXPECT_EQ(g_records[0].depth, 1);
  EXPECT_EQ(g_records[1].slot5, "from variable");
  EXPECT_EQ(Var(4), 42);
  EXPECT_EQ(g_Variables.GetNumber(15000003), 42);
  EXPECT_EQ(g_Variables.GetString(3000002), "text8");
  EXPECT_TRUE(ForegroundContext().children.empty());
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// A return value aimed at "this event's" self variable from a caller that
// is no map event is reported once, at the call, and stored nowhere.
TEST_F(CommonEventCallTest, AReturnIntoThisEventsSelfVariableNeedsAMapEvent) {
  CommonEvent numberResult = MakeCommonEvent(CommandListBuilder().Add(0, {kSetSlot, 3, 42}).Build());
  numberResult.returnSlot = 3;
  LoadCommonEventFile({MakeCommonEvent({}), numberResult});
  const int32_t withReturn = 1 << 24;
  const auto before = g_Variables.variableSets;
  RunForeground(CommandListBuilder().Add(0, {210, 500001, withReturn, 1100003}).Build(), -1, 0);
  EXPECT_EQ(ReportLines(),
            std::vector<std::string>{"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => 1100003"});
  EXPECT_TRUE(g_Variables.variableSets == before);
  EXPECT_TRUE(ForegroundContext().children.empty());
  // From map event 7 it is that event's self variable 3.
  ClearRecordedErrorReports();
  RunForeground(CommandListBuilder().Add(0, {210, 500001, withReturn, 1100003}).Build(), 7, -1);
  EXPECT_EQ(g_Variables.GetNumber(1000073), 42);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// A call that asks for a return value of a common event that returns none
// leaves its target as it was.
TEST_F(CommonEventCallTest, ACommonEventWithoutAReturnValueLeavesTheTargetAlone) {
  LoadCommonEventFile({MakeCommonEvent({}), MakeCommonEvent(CommandListBuilder().Add(0, {kSetSlot, 3, 42}).Build())});
  ASSERT_EQ(g_CommonEvents[1].returnSlot, -1);
  SetVar(4, 77);
  g_Variables.SetNumber(15000099, 5);  // the slot just before the called event's own
  RunForeground(CommandListBuilder().Add(0, {210, 500001, 1 << 24, 2000004}).Build(), -1, 0);
  EXPECT_EQ(Var(4), 77);
  EXPECT_EQ(g_Variables.GetNumber(15000103), 42);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(CommonEventCallTest, TargetsRelativeToTheCaller) {
  std::vector<CommonEvent> events(12, MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build()));
  LoadCommonEventFile(events);
  const struct {
    int32_t callerCommonEvent, target, called;
  } kCases[] = {{10, 600001, 11}, {-1, 600001, 0}, {-1, 600000, 0}, {3, 600050, 11}, {-1, 500004, 4}};
  for (const auto& c : kCases) {
    g_records.clear();
    RunForeground(CommandListBuilder().Add(0, {210, c.target, 0}).Build(), -1, c.callerCommonEvent);
    ASSERT_FALSE(g_records.empty()) << c.target;
    EXPECT_EQ(g_records.back().commonEvent, c.called) << c.callerCommonEvent << " " << c.target;
  }
  RunForeground(CommandListBuilder().Add(0, {210, 500020, 0}).Build());
  EXPECT_EQ(ReportLines(), std::vector<std::string>{"存在しないコモンEv20を呼び出そうとしました"});
}

TEST_F(CommonEventCallTest, CallsByNameAndUnknownNames) {
  CommonEvent named = MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build());
  named.name = "メニュー";
  LoadCommonEventFile({MakeCommonEvent({}), named});
  RebuildCommonEventNames();
  g_Variables.SetString(3000000, nullptr, "メニュー");
  RunForeground(CommandListBuilder()
                    .Add(0, {300, 0, 1}, {"メニュー"})
                    .Add(0, {300, 0, 0}, {"ない"})
                    .Add(0, {300, 0, 1 << 8}, {"\\s[0]"})
                    .Build());
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[0].commonEvent, 1);
  EXPECT_EQ(g_records[1].commonEvent, 1);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// Calls by name only warned past 500 levels and page calls kept depth 0, so
// an event calling itself recursed until the stack overflowed. Both now stop
// at the hard limit with a report.
TEST_F(CommonEventCallTest, SelfCallsStopAtTheHardDepthLimit) {
  CommonEvent self = MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Add(0, {300, 0, 0}, {"self"}).Build());
  self.name = "self";
  LoadCommonEventFile({self});
  RebuildCommonEventNames();
  RunForeground(CommandListBuilder().Add(0, {300, 0, 0}, {"self"}).Build(), -1, -1, 1);
  ASSERT_EQ(g_records.size(), static_cast<size_t>(kHardCallDepthLimit));
  EXPECT_EQ(g_records.back().depth, kHardCallDepthLimit);
  const std::vector<std::string> lines = ReportLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。");
  EXPECT_EQ(RecordedErrorReports().back().line2,
            "【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。");
  EXPECT_TRUE(ForegroundContext().IsIdle());

  g_records.clear();
  ClearRecordedErrorReports();
  pageWorld_.page = CommandListBuilder().Add(0, {kRecord}).Add(0, {210, 7, 0}).Build();
  RunForeground(CommandListBuilder().Add(0, {210, 7, 0}).Build(), 7, -1, 1);
  EXPECT_EQ(g_records.size(), static_cast<size_t>(kHardCallDepthLimit));
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "Ev7 Page0");
}

TEST_F(CommonEventCallTest, CallByNumberRefusesPastDepthFiveHundred) {
  // Common event 0 records itself and calls itself: the contexts at depths
  // 0..500 may call, so 501 levels run and the call made at depth 501 is
  // refused with its report.
  LoadCommonEventFile({MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Add(0, {210, 500000, 0}).Build())});
  g_CommonEvents[0].name = "self";
  RunForeground(CommandListBuilder().Add(0, {210, 500000, 0}).Build(), -1, -1, 1);
  ASSERT_EQ(g_records.size(), 501u);
  EXPECT_EQ(g_records.back().depth, 501);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "コモンイベント 0 [self]");
  EXPECT_EQ(RecordedErrorReports()[0].line2,
            "【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。");
  EXPECT_TRUE(ForegroundContext().IsIdle());
}

TEST_F(CommonEventCallTest, PageCallsAndReservations) {
  LoadCommonEventFile({MakeCommonEvent({}), MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build())});
  pageWorld_.page = CommandListBuilder().Add(0, {kRecord}).Build();
  g_BasicGameData.DataVersion() = 330;
  SetVar(2, 1);  // a 1-based page number held in variable 2
  RunForeground(CommandListBuilder()
                    .Add(0, {210, -1, -1})
                    .Add(0, {210, 7, 1999999 + 2})
                    .Add(0, {210, 8, 0})
                    .Add(0, {211, 7})
                    .Add(0, {211, 500001})
                    .Build(),
                7);
  EXPECT_EQ(pageWorld_.calls, (std::vector<std::string>{"page 7 -1 refresh", "page 7 0 refresh", "page 8 0 refresh"}));
  // Two page calls, then the reserved common event 1 starts once the list ended.
  ASSERT_EQ(g_records.size(), 3u);
  EXPECT_EQ(g_records[0].commonEvent, -1);
  EXPECT_EQ(g_records[0].depth, 1);
  EXPECT_EQ(g_records[2].commonEvent, 1);
  EXPECT_EQ(g_RuntimeState.reservedCommonEvent, -1);
  EXPECT_EQ(ReportLines(), std::vector<std::string>{"存在しないマップEv8,ページ0を呼び出そうとしました"});
  EXPECT_EQ(pageWorld_.requests, std::vector<std::string>{"7"});
}

// A page held in a value id, at the ends of the int range: the id after the
// last one and the page before INT32_MIN name no page (both were computed
// past the range, which the sanitizer build reports).
TEST_F(CommonEventCallTest, PagesHeldInValueIdsAtTheEndsOfTheIntRange) {
  g_BasicGameData.DataVersion() = 330;
  struct Case {
    int32_t stored, held;  // the stored page, and what variable 2 holds
    int32_t page;          // the page asked for
  };
  const Case cases[] = {
      {INT32_MAX, 0, INT32_MAX},
      {1999999 + 2, INT32_MIN, INT32_MAX},
      {1999999 + 2, INT32_MAX, INT32_MAX - 1},
      {1999999 + 2, 0, -1},  // the active page
      {1999999 + 2, 1, 0},
  };
  for (const Case& c : cases) {
    pageWorld_.calls.clear();
    SetVar(2, c.held);
    RunForeground(CommandListBuilder().Add(0, {210, 7, c.stored}).Build(), 7);
    EXPECT_EQ(pageWorld_.calls, std::vector<std::string>{"page 7 " + std::to_string(c.page) + " refresh"})
        << c.stored << " " << c.held;
  }
}

// A reserved common event starts when the list ends, the first (0) as any
// other; a reservation past the last starts nothing. Either way the
// reservation is dropped.
TEST_F(CommonEventCallTest, AReservedCommonEventStartsWhenTheListEnds) {
  LoadCommonEventFile({MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build()),
                       MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build())});
  struct Case {
    int32_t target, started;  // -1: none
  } cases[] = {{500000, 0}, {500001, 1}, {500002, -1}, {500009, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    g_records.clear();
    RunForeground(CommandListBuilder().Add(0, {211, c.target}).Build(), 3);
    if (c.started < 0) {
      EXPECT_TRUE(g_records.empty());
    } else {
      ASSERT_EQ(g_records.size(), 1u);
      EXPECT_EQ(g_records[0].commonEvent, c.started);
    }
    EXPECT_EQ(g_RuntimeState.reservedCommonEvent, -1);
    EXPECT_TRUE(ForegroundContext().IsIdle());
  }
}

// Names are relative to the game folder and pass the one path rule: a file
// anywhere inside the game folder is imported (once), one outside it never
// is. Mended: files inside the game folder but outside Data/ were refused.
TEST_F(CommonEventCallTest, CommonFilesAreImportedOnceFromInsideTheGameFolder) {
  LoadCommonEventFile({MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build())});
  RebuildCommonEventNames();
  g_TestPlay = 0;
  CommonEvent imported = MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build());
  imported.name = "取込";
  const std::vector<uint8_t> file = gamefiles::MakeCommonImport({gamefiles::StoredCommonEvent{imported}}, true);
  Put("Data/extra.common", file);
  std::filesystem::create_directories(folder_ + "/Extra");
  Put("Extra/inside.common", file);
  // A sibling of the game folder, beside it in the temporary folder.
  const std::filesystem::path game(folder_);
  const std::string sibling = game.filename().string() + "-outside.common";
  ASSERT_TRUE(gamefiles::WriteFileBytes((game.parent_path() / sibling).string(), file));
  struct Case {
    std::string name;
    bool imported;
  };
  const Case cases[] = {
      {"Data/extra.common", true},
      {"Extra/inside.common", true},
      {"../" + sibling, false},
      {(game.parent_path() / sibling).string(), false},
      {"Data/../../" + sibling, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = g_CommonEvents.size();
    g_records.clear();
    g_Variables.SetString(3000000, nullptr, c.name);
    RunForeground(CommandListBuilder().Add(0, {300, 0, 1 << 8}, {"\\s[0]"}).Build());
    EXPECT_EQ(g_records.size(), c.imported ? 1u : 0u);
    if (c.imported) EXPECT_EQ(g_records[0].commonEvent, static_cast<int32_t>(g_CommonEvents.size()) - 1);
    EXPECT_EQ(g_CommonEvents.size(), before + (c.imported ? 1u : 0u));
  }
  std::filesystem::remove(game.parent_path() / sibling);
}

TEST_F(CommonEventCallTest, ACommonFileIsImportedOnceAndNeverFromAParallelEvent) {
  LoadCommonEventFile({MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build())});
  RebuildCommonEventNames();
  g_TestPlay = 0;
  CommonEvent imported = MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build());
  imported.name = "取込";
  Put("Data/extra.common", gamefiles::MakeCommonImport({gamefiles::StoredCommonEvent{imported}}, true));
  const std::vector<EventCommandLine>* firstLines = &g_CommonEvents[0].commands.List();
  g_Variables.SetString(3000000, nullptr, "Data/extra.common");
  RunForeground(CommandListBuilder()
                    .Add(0, {300, 0, 1 << 8}, {"\\s[0]"})
                    .Add(0, {300, 0, 0}, {"Data/extra.common"})
                    .Build());
  ASSERT_EQ(g_CommonEvents.size(), 2u);  // imported once
  EXPECT_EQ(&g_CommonEvents[0].commands.List(), firstLines);  // running lists stay where they are
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[0].commonEvent, 1);
  EXPECT_EQ(g_records[1].commonEvent, 1);
  EXPECT_EQ(g_CommonEventIndexByName["取込"], 1);
  EXPECT_EQ(g_Variables.commonSelfNumbers.size(), 2u);

  EventContext parallel;
  parallel.StartOwnCopy(CommandListBuilder().Add(0, {300, 0, 0}, {"Data/extra.common"}).Build(), -1, -1);
  RunFrames(parallel, 1);
  EXPECT_EQ(ReportLines().back(), "【エラー】並列イベント中では.commonファイルの読み込みはできません。");
}

TEST_F(CommonEventCallTest, ParallelCommonEventsStartAndStopByTheirConditions) {
  const uint8_t whileEqual = static_cast<uint8_t>((CompareOp::Equal << 4) | 2);
  LoadCommonEventFile({MakeCommonEvent(CommandListBuilder().Add(0, {kRecord}).Build(), whileEqual, 2000005, 1),
                       MakeCommonEvent({}, 3), MakeCommonEvent({}, 1),
                       MakeCommonEvent({}, whileEqual, 1600002, 4)});
  g_ParallelCommonEvents = {{0, {}}, {1, {}}, {2, {}}, {3, {}}};
  UpdateParallelCommonEventTriggers();
  EXPECT_TRUE(g_ParallelCommonEvents[0].contexts.empty());
  EXPECT_EQ(g_ParallelCommonEvents[1].contexts.size(), 1u);
  EXPECT_TRUE(g_ParallelCommonEvents[2].contexts.empty());  // AutoRun is not parallel
  EXPECT_TRUE(g_ParallelCommonEvents[3].contexts.empty());
  EXPECT_EQ(g_ParallelCommonEvents[1].contexts[0].isParallel, 1);
  EXPECT_TRUE(g_ParallelCommonEvents[1].contexts[0].IsIdle());

  SetVar(5, 1);
  g_Variables.SetNumber(15000302, 4);  // slot 2 of common event 3
  UpdateParallelCommonEventTriggers();
  ASSERT_EQ(g_ParallelCommonEvents[0].contexts.size(), 1u);
  EXPECT_EQ(g_ParallelCommonEvents[3].contexts.size(), 1u);
  EventContext& running = g_ParallelCommonEvents[0].contexts[0];
  running.Start(g_CommonEvents[0].commands, -1, 0);
  UpdateParallelCommonEventTriggers();  // a running context is left alone
  EXPECT_FALSE(g_ParallelCommonEvents[0].contexts[0].IsIdle());

  SetVar(5, 0);
  UpdateParallelCommonEventTriggers();  // destroyed in the middle of its list
  EXPECT_TRUE(g_ParallelCommonEvents[0].contexts.empty());
}

}  // namespace
