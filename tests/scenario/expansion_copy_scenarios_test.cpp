// Hostile games through the real runner that once took the machine's
// memory in one line: an expansion of forty copies of a string of 32 MB
// (1.3 GB) in a string, a message and a text picture, and a copy of a file
// larger than memory. Under an address-space limit below what those took,
// each expansion is refused with its report and the game goes on, and the
// copy completes in pieces; SIGTERM during copies ends the game in order,
// never leaving a part of a file.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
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

constexpr uint64_t kAddressSpace = uint64_t{1} << 30;
// The copy's game holds no long texts: it runs in a quarter of that.
constexpr uint64_t kCopyAddressSpace = kAddressSpace / 4;
constexpr int32_t kFileCopy = 2;

class ExpansionCopyScenario : public scenario::ScenarioTest {
 protected:
  // Lines writing text to a file of the game folder (through S9).
  static void WriteText(std::vector<EventCommandLine>& lines, const std::string& text, const std::string& file) {
    lines.push_back(Line(0, {Code::StringOperation, kStr + 9, kStringSet, 0}, {text}));
    lines.push_back(Line(0, {Code::StringOperation, kStr + 9, kStringWriteFile, 0}, {file}));
  }
};

TEST_F(ExpansionCopyScenario, AnExpansionPastTheBudgetIsRefusedWhereverItIsUsedAndTheGameGoesOn) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  std::vector<EventCommandLine> lines = {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"x"})};
  // Doubled 25 times: 32 MB.
  for (int k = 0; k < 25; ++k) lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kStringSet, 0}, {"kept"}));
  std::string forty;
  for (int k = 0; k < 40; ++k) forty += "\\s[0]";
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kStringSet, 0}, {forty}));
  lines.push_back(Line(0, {Code::Message}, {forty}));
  lines.push_back(Line(0, {Code::Picture, kTextKind, 1, 0, 0, 0, 1, 255, 0, 0, 100, 0, 0, kNeutralTint, 0}, {forty}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kStringWriteFile, 0}, {"Results/s1.txt"}));
  WriteText(lines, "went on", "Results/after.txt");
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
  LimitAddressSpace(kAddressSpace);
  const scenario::RunResult run = Run(200);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run;
  EXPECT_EQ(ReadFile("Results/after.txt"), "went on");
  EXPECT_EQ(ReadFile("Results/s1.txt"), "kept");
  // One report for each line, in the interface language.
  const std::string log = ErrorLog();
  size_t reports = 0;
  const std::string report = "The text was not expanded: it would exceed the limit of one string";
  for (size_t at = log.find(report); at != std::string::npos; at = log.find(report, at + 1)) ++reports;
  EXPECT_EQ(reports, 3u) << log.substr(0, 2000);
#endif
}

// A file of 320 MB in the game folder, copied once and then again and
// again until SIGTERM: read whole it took more memory than the run has.
TEST_F(ExpansionCopyScenario, ACopyOfAFileLargerThanMemoryCompletesAndSigtermEndsTheCopiesInOrder) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  const uintmax_t size = kCopyAddressSpace + kCopyAddressSpace / 4;
  const std::vector<int32_t> copy = {Code::FileOperation, kFileCopy};
  std::vector<EventCommandLine> lines = {Line(0, copy, {"big.dat", "copy/target.dat"})};
  WriteText(lines, "copied", "Results/copied.txt");
  WriteText(lines, "started", "a.txt");
  lines.push_back(Line(0, {Code::Loop}));
  lines.push_back(Line(1, copy, {"big.dat", "copy/target.dat"}));
  lines.push_back(Line(0, {Code::LoopEnd}));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  // A sparse file: it takes no room on the disk, and reads as zeros.
  ASSERT_TRUE(WriteFile("big.dat", ""));
  std::filesystem::resize_file(folder_ + "big.dat", size);
  SignalOnceFileExists(SIGTERM, "a.txt");
  LimitAddressSpace(kCopyAddressSpace);
  const scenario::RunResult run = Run(100000);
  ASSERT_TRUE(run.signalSent) << run;
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("Results/copied.txt"), "copied");
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  // The target is a whole copy, whether the signal stopped a later one or
  // not, and no temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ + "copy"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"target.dat"});
  EXPECT_EQ(std::filesystem::file_size(folder_ + "copy/target.dat"), size);
#endif
}

}  // namespace
