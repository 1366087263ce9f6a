// String lines on a text at the budget of one string (64 MiB), through the
// real runner under an address-space limit: a line setting or appending a
// variable's text copies it once at most (it was copied about four times:
// the read, the expansion, the result and the append, so a close waited
// for them all and a line took four times the text's room at its peak).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

constexpr int32_t kFromVariable = 1;
constexpr int32_t kAppend = 1 << 8;
// 1 KiB doubled 16 times: 64 MiB, the budget of one string.
constexpr uint64_t kPiece = 1024;
constexpr int kDoublings = 16;
constexpr uint64_t kText = kPiece << kDoublings;
// What the runner takes before the game's texts (measured: about 200 MiB),
// and room for three texts of 64 MiB: the text, the one a line makes and
// half as much again. A line that copies the text once at most takes two
// (128 MiB); the copies of the read, the expansion and the result took
// four (256 MiB).
constexpr uint64_t kRunnerSpace = uint64_t{208} << 20;
constexpr uint64_t kAddressSpace = kRunnerSpace + 3 * kText;

class StringCopyScenario : public scenario::ScenarioTest {};

TEST_F(StringCopyScenario, LinesOnATextAtTheBudgetOfOneStringCopyItOnceAtMost) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  struct Row {
    const char* line;
    int32_t flags;
  };
  // S1 = S0 and S1 += S0, each from the variable.
  for (const Row row : {Row{"set", kStringSet | kFromVariable}, Row{"append", kAppend | kFromVariable}}) {
    SCOPED_TRACE(row.line);
    std::vector<EventCommandLine> lines = {
        Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {std::string(kPiece, 'a')})};
    for (int k = 0; k < kDoublings; ++k)
      lines.push_back(Line(0, {Code::StringOperation, kStr, kAppend | kFromVariable, kStr}));
    lines.push_back(Line(0, {Code::StringOperation, kStr + 1, row.flags, kStr}));
    // The texts are not written to a file (a write copies its text); what
    // the lines make is checked by the interpreter's tests.
    lines.push_back(Line(0, {Code::StringOperation, kStr + 2, kStringSet, 0}, {"went on"}));
    lines.push_back(Line(0, {Code::StringOperation, kStr + 2, kStringWriteFile, 0}, {"Results/after.txt"}));
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
    std::filesystem::remove(folder_ + "Results/after.txt");
    LimitAddressSpace(kAddressSpace);
    const scenario::RunResult run = Run(60);
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run;
    EXPECT_EQ(ReadFile("Results/after.txt"), "went on");
    EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  }
#endif
}

}  // namespace
