// Hostile games through the real runner that ask the graphic cache for a new
// long name again and again: the names it keeps stay within their budget
// (the run has less address space than the names once took), each missing
// name is reported in Game_ErrorLog.txt, and the game goes on to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "interpreter/variable_arithmetic.h"
#include "tests/scenario/scenario_harness.h"

// Named, so that its helpers meet no neighbour's in a combined unit.
namespace cachenames {
namespace {

using scenario::Line;
using scenario::kSetConstant;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

constexpr int32_t kAddConstant = kSetConstant | VariableAssignOp::Add << 8;  // variable += a + b
// The graphic name of map event 0, as a string the game writes.
constexpr int32_t kEventZeroGraphic = 9100000 + 9;
constexpr char kMissingReport[] = "*LoadGraphic error: The following file was not found";

class CacheNameScenario : public scenario::ScenarioTest {
 protected:
  size_t Count(const std::string& text, const std::string& what) const {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// An event's graphic named anew every other frame, 512 KB of padding and a
// number: each failed name stayed kept until the map changed (200 of 1 MiB
// held 210 MB; the run has 512 MiB). Past their budget (1 MiB, two such
// names) the names are forgotten: each is reported as it is asked for, the
// first asked again at the end is looked up and reported again, and the game
// writes its file. (Each report takes some frames until the held key closes
// it, so the names are long rather than many.)
TEST_F(CacheNameScenario, LongMissingGraphicNamesAreForgottenPastTheirBudgetAndTheGameGoesOn) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  constexpr int32_t kNames = 60;
  constexpr int kDoublings = 19;  // 512 KB of padding
  std::vector<EventCommandLine> lines = {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"x"})};
  for (int k = 0; k < kDoublings; ++k)
    lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  lines.push_back(Line(0, {Code::VariableOperation, kVar + 10, 0, 0, kSetConstant}));
  lines.push_back(Line(0, {Code::LoopTimes, kNames}));
  lines.push_back(Line(1, {Code::StringOperation, kEventZeroGraphic, kStringSet, 0}, {"\\s[0]\\v[10].png"}));
  lines.push_back(Line(1, {Code::VariableOperation, kVar + 10, 1, 0, kAddConstant}));
  // The sprite takes the new name at its next update.
  lines.push_back(Line(1, {Code::Wait, 2}));
  lines.push_back(Line(0, {Code::LoopEnd}));
  // The first name once more.
  lines.push_back(Line(0, {Code::VariableOperation, kVar + 10, 0, 0, kSetConstant}));
  lines.push_back(Line(0, {Code::StringOperation, kEventZeroGraphic, kStringSet, 0}, {"\\s[0]\\v[10].png"}));
  lines.push_back(Line(0, {Code::Wait, 2}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"Results/after.txt"}));
  lines.push_back(Line(0, {Code::EndGame}));
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
  game.maps[0].data.events.push_back(scenario::MakeEvent(0, 4, 5, 0, {}, ""));
  game.maps[0].data.header.eventCount = 1;
  ASSERT_TRUE(WriteGame(game));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
  LimitAddressSpace(uint64_t{512} << 20);
  const scenario::RunResult run = Run(kNames * 10 + 600);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run;
  EXPECT_EQ(ReadFile("Results/after.txt"), "went on");
  // Each name reported as it was asked for, the first twice.
  EXPECT_EQ(Count(ErrorLog(), kMissingReport), static_cast<size_t>(kNames) + 1) << ErrorLog().substr(0, 2000);
#endif
}

}  // namespace
}  // namespace cachenames
