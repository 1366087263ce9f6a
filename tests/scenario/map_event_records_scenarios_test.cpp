// Map events that asked for far more memory than their file's size, through
// the real runner in a small address space: a page of 10,000 lines calling
// itself 999 deep (each call copied the page's lines: 2 GB) plays on, its
// calls sharing the page's one list; a map of 200,000 tiny events (1.6 GB of
// records and live events from a 20 MB file) is refused as too large before
// its events are made.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "interpreter/commands/common_events.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

// The address space of the runs: a copy of the page's lines for each call
// did not fit, nor did the records of the many events and their live events.
constexpr uint64_t kRecordsAddressSpace = uint64_t{512} << 20;
constexpr int32_t kSelfCallingEvent = 1;
constexpr int32_t kSelfCallingPageLines = 10000;
// Calls below the hard depth limit (whose refusal waits for the player).
constexpr int32_t kSelfCalls = kHardCallDepthLimit - 1;
constexpr int32_t kThisEventSelf0 = 1100000;  // this event's self variable 0
constexpr int32_t kAddConstant = 0x100;
constexpr int32_t kOneCondition = 1, kLessThanConstant = 0x10 | 4;
// The full map in both builds (35 s in the sanitizer build): a stated
// machine no longer lowers the event-command budget, which bounds what the
// game's own files hold.
constexpr int32_t kTinyEvents = 200000;

class MapEventRecordsScenario : public scenario::ScenarioTest {};

TEST_F(MapEventRecordsScenario, APageOfTenThousandLinesCallingItselfAThousandDeepPlaysOn) {
  // Counts its calls in its self variable 0 and calls its own page while
  // below kSelfCalls; the deepest call writes the count. The rest of its
  // lines are comments.
  std::vector<EventCommandLine> page = {
      Line(0, {Code::VariableOperation, kThisEventSelf0, 1, 0, kAddConstant}),
      Line(0, {Code::VariableBranch, kOneCondition, kThisEventSelf0, kSelfCalls, kLessThanConstant}),
      Line(0, {Code::BranchCase, 1}),
      Line(1, {Code::CallCommonEvent, -1, -1}),
      Line(0, {Code::BranchElse, 0}),
      Line(1, {Code::StringOperation, kStr, kStringSet, 0}, {"calls \\self[0]"}),
      Line(1, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"deepest.txt"}),
      Line(0, {Code::BranchEnd}),
  };
  // The rest of its lines under a case that never holds: held by every call,
  // skipped by each (run, they would pass the steps of a frame).
  page.push_back(Line(0, {Code::VariableBranch, kOneCondition, kThisEventSelf0, 0, kLessThanConstant}));
  page.push_back(Line(0, {Code::BranchCase, 1}));
  while (page.size() < static_cast<size_t>(kSelfCallingPageLines) - 1)
    page.push_back(Line(1, {Code::Comment}, {"a line of the page"}));
  page.push_back(Line(0, {Code::BranchEnd}));
  // The game goes on after the calls: the start event writes a file.
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::CallCommonEvent, kSelfCallingEvent, -1}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"after the calls"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
  });
  game.maps[0].data.events.push_back(
      scenario::MakeEvent(kSelfCallingEvent, 3, 3, static_cast<uint8_t>(EventTrigger::ActionKey), page));
  game.maps[0].data.header.eventCount = static_cast<int32_t>(game.maps[0].data.events.size());
  ASSERT_TRUE(WriteGame(game));
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kRecordsAddressSpace);
#endif
  const scenario::RunResult run = Run(60);
  EXPECT_EQ(run.signal, 0) << run;
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(ReadFile("deepest.txt"), "calls " + std::to_string(kSelfCalls));
  EXPECT_EQ(ReadFile("after.txt"), "after the calls");
}

TEST_F(MapEventRecordsScenario, AMapOfTwoHundredThousandTinyEventsIsRefusedAsTooLarge) {
  shellgame::GameSpec game = scenario::BasicGame();
  MapEventDefinition tiny;
  for (int32_t id = 0; id < kTinyEvents; ++id) {
    tiny.id = id;
    game.maps[0].data.events.push_back(tiny);
  }
  game.maps[0].data.header.eventCount = kTinyEvents;
  ASSERT_TRUE(WriteGame(game));
  const std::string mapFile = "Data/" + game.maps[0].fileName;
  const std::string stored = ReadFile(mapFile);
  ASSERT_FALSE(stored.empty());
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kRecordsAddressSpace);
#endif
  const scenario::RunResult run = Run(60);
  // As any map the game cannot load, it ends the game after the box.
  EXPECT_TRUE(EndedForTooLargeFile(run, game.maps[0].fileName + " is too large to read", mapFile, stored));
}

}  // namespace
