// Prepared common events in the running game: the start event (an AutoRun
// event, run from a copy of its lines) and the common event it calls run in
// their prepared form and leave what the plain form leaves.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

constexpr int32_t kSelf = 1600000;    // the running common event's self number 0
constexpr int32_t kCallCommon1 = 500001;
// Variable operations the precompiler prepares: literals and variables, no
// option bits; the assignment and the calculation in their fields.
constexpr int32_t kAssignSet = 0 << 8, kAssignAdd = 1 << 8;
constexpr int32_t kCalcAdd = 0 << 12, kCalcMultiply = 2 << 12;
constexpr int32_t kConstantRight = 0x10;
constexpr int32_t kNeverHolds = 7;  // a comparison code that is never true

class PrecompilerScenario : public scenario::ScenarioTest {};

TEST_F(PrecompilerScenario, PreparedCommonEventsComputeWhatThePlainFormComputes) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::Comment}, {"ten rounds"}),
      Line(0, {Code::Comment}, {"of prepared arithmetic"}),
      Line(0, {Code::LoopTimes, 10}),
      Line(1, {Code::VariableOperation, kVar + 1, 3, 0, kAssignAdd | kCalcAdd}),
      Line(1, {Code::VariableBranch, 1, kVar + 1, 0, kConstantRight | kNeverHolds}),
      Line(1, {Code::BranchCase, 1}),
      Line(2, {Code::VariableOperation, kVar + 2, 100, 0, kAssignAdd | kCalcAdd}),
      Line(1, {Code::BranchElse, 0}),
      Line(2, {Code::VariableOperation, kVar + 2, 1, 0, kAssignAdd | kCalcAdd}),
      Line(1, {Code::BranchEnd}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::CallCommonEvent, kCallCommon1}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"sum=\\v[1] else=\\v[2] called=\\v[3]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"prepared.txt"}),
  });
  gamefiles::StoredCommonEvent called;
  called.event.commands = {
      Line(0, {Code::VariableOperation, kSelf + 1, 6, 7, kAssignSet | kCalcMultiply}),
      Line(0, {Code::Loop}),
      Line(1, {Code::VariableOperation, kVar + 3, kSelf + 1, 0, kAssignAdd | kCalcAdd}),
      Line(1, {Code::VariableBranch, 1, kVar + 3, 100, kConstantRight | 0}),
      Line(1, {Code::BranchCase, 1}),
      Line(2, {Code::LoopBreak}),
      Line(1, {Code::BranchEnd}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::EndOfList}),
  };
  game.commonEvents.push_back(called);
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  // 10 x 3; the comparison never holds, so the else case ran every round;
  // 42 added until past 100.
  EXPECT_EQ(ReadFile("prepared.txt"), "sum=30 else=10 called=126");
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

}  // namespace
