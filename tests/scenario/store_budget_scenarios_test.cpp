// Hostile games through the real runner that drive a store the game can
// grow past its budget: the store is refused with its report in
// Game_ErrorLog.txt, the memory stays bounded (the run has less address
// space than the unbounded store took), and the game goes on to its end.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"


namespace {

using scenario::Line;
using scenario::kNeutralTint;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kTextKind;
namespace Code = EventCommandCode;

class StoreBudgetScenario : public scenario::ScenarioTest {};

// A text of 32 MB shown with a delay 40 times on one picture: each queued
// show kept its own copy (1.3 GB, past the 1 GB the run may have). The
// strings' budget (512 MB) refuses the shows past it, each with its
// report, and the event runs on to write its file.
TEST_F(StoreBudgetScenario, DelayedShowsOfALongTextStopAtTheStringsBudget) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  std::vector<EventCommandLine> lines = {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"x"})};
  // Doubled 25 times: 32 MB.
  for (int k = 0; k < 25; ++k) lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  lines.push_back(Line(0, {Code::LoopTimes, 40}));
  // Picture 1, a text shown 100,000 frames later: it never falls due.
  lines.push_back(Line(1, {Code::Picture, kTextKind, 1, 0, 0, 0, 1, 255, 0, 0, 100, 0, 0, kNeutralTint, 100000},
                       {"\\s[0]"}));
  lines.push_back(Line(0, {Code::LoopEnd}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"Results/after.txt"}));
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
  ASSERT_TRUE(WriteGame(game));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
  LimitAddressSpace(uint64_t{1} << 30);
  // The line that builds and shows the texts is one frame of some ten
  // seconds of copying (more on a loaded machine): enough frames that the
  // run's bound on one frame (their time at 30 fps and 10 s) never cuts it.
  const scenario::RunResult run = Run(2400, {}, {}, 300);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run;
  EXPECT_EQ(ReadFile("Results/after.txt"), "went on");
  // The report of the strings' budget, in the interface language.
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("the strings together would exceed their limit"), std::string::npos) << log.substr(0, 2000);
  // About fifteen shows fit beside the string variable and the game's
  // other strings: the others were refused, each once.
  size_t reports = 0;
  for (size_t at = log.find("Location:"); at != std::string::npos; at = log.find("Location:", at + 1)) ++reports;
  EXPECT_GE(reports, 24u) << log.substr(0, 2000);
  EXPECT_LE(reports, 26u) << log.substr(0, 2000);
#endif
}

}  // namespace
