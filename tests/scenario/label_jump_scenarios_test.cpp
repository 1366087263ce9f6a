// A common event of thousands of jumps to a label past thousands of loops,
// through the real runner in a small address space: preparing it at the
// start made each jump carry every loop it passes (10,000 jumps past 20,000
// loop lines: 1.6 GB of prepared data from a 300 KB file); the game now
// starts, runs the event and goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

// The address space of the run: the prepared jumps did not fit in it.
constexpr uint64_t kJumpsAddressSpace = uint64_t{512} << 20;
constexpr int32_t kJumps = 10000, kLoops = 10000;
constexpr int32_t kCallCommon1 = 500001;
constexpr int32_t kAssignSetAdd = 0;

class LabelJumpScenario : public scenario::ScenarioTest {};

TEST_F(LabelJumpScenario, ACommonEventOfThousandsOfJumpsAcrossLoopsStartsAndPlays) {
  gamefiles::StoredCommonEvent jumps;
  for (int32_t i = 0; i < kJumps; ++i) jumps.event.commands.push_back(Line(0, {Code::JumpToLabel}, {"x"}));
  for (int32_t i = 0; i < kLoops; ++i) {
    jumps.event.commands.push_back(Line(0, {Code::Loop}));
    jumps.event.commands.push_back(Line(0, {Code::LoopEnd}));
  }
  jumps.event.commands.push_back(Line(0, {Code::Label}, {"x"}));
  jumps.event.commands.push_back(Line(0, {Code::VariableOperation, kVar + 1, 7, 0, kAssignSetAdd}));
  jumps.event.commands.push_back(Line(0, {Code::EndOfList}));
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::CallCommonEvent, kCallCommon1}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"jumped=\\v[1]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
  });
  game.commonEvents.push_back(jumps);
  ASSERT_TRUE(WriteGame(game));
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kJumpsAddressSpace);
#endif
  const scenario::RunResult run = Run(60);
  EXPECT_EQ(run.signal, 0) << run;
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ErrorLog(), "");
  // The first jump passed every loop to its label.
  EXPECT_EQ(ReadFile("after.txt"), "jumped=7");
}

}  // namespace
