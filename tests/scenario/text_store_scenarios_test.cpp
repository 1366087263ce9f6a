// Hostile games through the real runner that grow the text drawer's stores:
// a ruby size of 1,000,000,000 (the font cache once grew a list of sizes to
// it, 8 GB a list) plays on under an address-space limit, its ruby drawn at
// the largest font size.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace textstorescenario {
namespace {

using scenario::Line;
using scenario::kNeutralTint;
using scenario::kSetConstant;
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

}  // namespace
}  // namespace textstorescenario
