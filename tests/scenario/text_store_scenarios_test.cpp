// Hostile games through the real runner that grow the text drawer's stores:
// a ruby size of 1,000,000,000 (the font cache once grew a list of sizes to
// it, 8 GB a list) plays on under an address-space limit, its ruby drawn at
// the largest font size; a text picture of megabytes of ruby text (each ruby
// character was made its own string, 32 bytes a byte, on every frame) shows
// under the same limit and a close during its layout ends the game in order.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace textstorescenario {
namespace {

using scenario::Line;
using scenario::kNeutralTint;
using scenario::kSetConstant;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kTextKind;
namespace Code = EventCommandCode;

// Value id of system variable 23, the ruby size.
constexpr int32_t kSysRubySize = 9000000 + 23;
constexpr int32_t kHugeRubySize = 1000000000;
constexpr uint64_t kAddressSpace = uint64_t{1} << 30;

class TextStoreScenario : public scenario::ScenarioTest {};

TEST_F(TextStoreScenario, ARubySizeOfABillionPlaysOnWithTheRubyAtTheLargestSize) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::VariableOperation, kSysRubySize, kHugeRubySize, 0, kSetConstant}),
      Line(0, {Code::Picture, kTextKind, 1, 0, 0, 0, 1, 255, 120, 200, 100, 0, 0, kNeutralTint}, {"\\r[A,b]"}),
  })));
  LimitAddressSpace(kAddressSpace);
  const scenario::RunResult run = Run(60);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ErrorLog(), "");
  // The ruby "b" stands 128 pixels tall over the small base "A".
  // Text: FreeType's anti-aliasing.
  EXPECT_TRUE(ScreenshotMatchesGolden("text_store_ruby_at_largest_size", 48, 120));
#endif
}


// S0: 1 KB of "b" doubled to 16 MB, shown as the ruby of "A" in a text
// picture; then "started" is written to a.txt (the signal goes then) while
// the picture is laid out and drawn on every frame.
constexpr int32_t kFromVariable = 1, kAppend = 1 << 8;
constexpr int kRubyDoublings = 14;

TEST_F(TextStoreScenario, ATextPictureOfMegabytesOfRubyShowsWithinMemoryAndACloseEndsIt) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  std::vector<EventCommandLine> lines;
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {std::string(1024, 'b')}));
  for (int i = 0; i < kRubyDoublings; ++i)
    lines.push_back(Line(0, {Code::StringOperation, kStr, kAppend | kFromVariable, kStr}));
  lines.push_back(
      Line(0, {Code::Picture, kTextKind, 1, 0, 0, 0, 1, 255, 120, 200, 100, 0, 0, kNeutralTint}, {"\\r[A,\\s[0]]"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kStringSet, 0}, {"started"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kStringWriteFile, 0}, {"a.txt"}));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  LimitAddressSpace(kAddressSpace);
  SignalOnceFileExists(SIGTERM, "a.txt");
  const scenario::RunResult run = Run(100000);
  ASSERT_TRUE(run.signalSent) << run;
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("a.txt"), "started");
  EXPECT_NE(GameIni().find("Start=0\r\n"), std::string::npos) << GameIni();
  EXPECT_EQ(ErrorLog(), "");
#endif
}

// S0: a line of text doubled to 32 MB (a million lines), shown as a text
// picture that stays for the rest of the run. Every frame walked the whole
// text (0.35 s a frame here: the run's 1,000 frames took about 6 minutes);
// with the layout kept the frames pass what does not show, and the run
// ends on the runner's close within seconds.
constexpr int kLongTextDoublings = 20;
constexpr int kLongTextFrames = 1000;

TEST_F(TextStoreScenario, ATextPictureOfTensOfMegabytesPlaysAtOrdinarySpeedAndEndsOnItsClose) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  std::vector<EventCommandLine> lines;
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"A line of the long text.\n"}));
  for (int i = 0; i < kLongTextDoublings; ++i)
    lines.push_back(Line(0, {Code::StringOperation, kStr, kAppend | kFromVariable, kStr}));
  lines.push_back(Line(0, {Code::Picture, kTextKind, 1, 0, 0, 0, 1, 255, 120, 200, 100, 0, 0, kNeutralTint}, {"\\s[0]"}));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  LimitAddressSpace(kAddressSpace);
  const scenario::RunResult run = Run(kLongTextFrames);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ErrorLog(), "");
  // The first lines of the text stand on the last frame.
  EXPECT_TRUE(ScreenshotMatchesGolden("text_store_long_text_picture", 48, 120));
#endif
}

}  // namespace
}  // namespace textstorescenario
