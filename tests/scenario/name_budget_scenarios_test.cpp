// Hostile games through the real runner that give the characters file names
// of 32 MB: each name longer than a path is refused with its report in
// Game_ErrorLog.txt, the memory stays bounded (the run has less address
// space than the names took), and the game goes on to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

// Named, so that its helpers meet no neighbour's in a combined unit.
namespace namebudget {
namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

// Effect command on a character: args[1] target 1 | operation << 4.
constexpr int32_t kEffectGraphic = 1 | 50 << 4, kEffectOverlay = 1 | 51 << 4;
constexpr int32_t kPlayer = -2, kLastFollower = -7, kOverlays = 5;
constexpr char kNameTooLong[] = "The file name was not set: it is longer than 4096 bytes";

class NameBudgetScenario : public scenario::ScenarioTest {};

// The player and the five followers each given a graphic and five overlays
// named by a string of 32 MB: 36 names took 1.2 GB, and as much again in
// the sprites' copies. Each line is refused with its report; the game
// writes its file and ends as it should.
TEST_F(NameBudgetScenario, CharacterNamesOfThirtyTwoMegabytesAreRefusedAndTheGameGoesOn) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  std::vector<EventCommandLine> lines = {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"x"})};
  // Doubled 25 times: 32 MB.
  for (int k = 0; k < 25; ++k) lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  int names = 0;
  for (int32_t character = kPlayer; character >= kLastFollower; --character) {
    lines.push_back(Line(0, {Code::Effect, kEffectGraphic, 0, character, 0, 0}, {"\\s[0]"}));
    for (int32_t overlay = 1; overlay <= kOverlays; ++overlay)
      lines.push_back(Line(0, {Code::Effect, kEffectOverlay, 0, character, 0, overlay}, {"\\s[0]"}));
    names += 1 + kOverlays;
  }
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"Results/after.txt"}));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
  LimitAddressSpace(uint64_t{1} << 30);
  const scenario::RunResult run = Run(600);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run;
  EXPECT_EQ(ReadFile("Results/after.txt"), "went on");
  const std::string log = ErrorLog();
  size_t reports = 0;
  for (size_t at = log.find(kNameTooLong); at != std::string::npos; at = log.find(kNameTooLong, at + 1)) ++reports;
  EXPECT_EQ(reports, static_cast<size_t>(names)) << log.substr(0, 2000);
#endif
}

}  // namespace
}  // namespace namebudget
