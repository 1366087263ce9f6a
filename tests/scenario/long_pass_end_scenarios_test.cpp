// A close inside one pass over the largest image a game may show (a widest
// blur, its decode during a load's replay of the blur records) ends the run
// in order: one such pass took seconds deaf to SIGTERM. And a picture shown
// by a name longer than any path is refused with one report before the name
// is converted, and the game goes on.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

// The largest image the decoder takes: 8192 x 8192 pixels.
constexpr int kLargestSide = 8192;
constexpr char kHugeImage[] = "Data/Picture/Huge.png";
// The effect command's picture blur at its widest kernel (value 16).
constexpr int32_t kBlurEffect = 23 << 4, kWidestBlurValue = 16, kBlurRecords = 3;
constexpr int32_t kSave = 0, kLoad = 1, kSaveHoldsFile = 9000024, kWasSaved = 10;
constexpr int32_t kEqualsConstant = 0x10 | CompareOp::Equal;
// The reference (scalar) kernels: with them a run deaf to a close inside a
// pass ended 16.8 s (the blur) and 19.2 s (the load) after the signal in
// the optimised build, longer under the sanitizers; one that looks between
// bands of rows ended after 0.13-0.22 s.
constexpr std::pair<const char*, const char*> kReferenceKernels{"RUNNER_BLEND_KERNELS", "scalar"};
constexpr auto kOnlyADeafRunTakes = std::chrono::seconds(8);

const std::string& HugePng() {
  static const std::string png = [] {
    const std::vector<uint8_t> bytes = imagefiles::SolidPng(kLargestSide, kLargestSide, 0xFF3080C0u);
    return std::string(bytes.begin(), bytes.end());
  }();
  return png;
}

// The lines that write `text` to `file` in the game folder.
void AppendWriteText(std::vector<EventCommandLine>& lines, int8_t indent, const std::string& text,
                     const std::string& file) {
  lines.push_back(Line(indent, {Code::StringOperation, kStr, kStringSet, 0}, {text}));
  lines.push_back(Line(indent, {Code::StringOperation, kStr, kStringWriteFile, 0}, {file}));
}

EventCommandLine ShowHuge(int8_t indent) {
  return Line(indent, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Huge.png"});
}

EventCommandLine WidestBlur(int8_t indent) {
  return Line(indent, {Code::Effect, kBlurEffect, 0, 1, 1, kWidestBlurValue, 0, 0});
}

class LongPassEndScenario : public scenario::ScenarioTest {
 protected:
  // The orderly end of a SIGTERM: exit code 0, no signal, Game.ini written
  // at the shutdown, nothing reported (a decode the close stopped is no
  // file that failed to decode), and the line after the long one never ran.
  void ExpectOrderlyEndBefore(const scenario::RunResult& run, const std::string& lineAfter) {
    ASSERT_TRUE(run.signalSent) << run;
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_NE(GameIni().find("Start=0\r\n"), std::string::npos) << GameIni();
    EXPECT_FALSE(Exists(lineAfter));
    EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog().substr(0, 2000);
  }
};

// SIGTERM sent as the game starts blurring the largest image: the blur
// stops between bands of rows, the frame ends, the lines after never run.
// Before, the copy the blur filters and the pass itself ran whole (16.8 s at
// the reference kernels) before the run looked for the close; at the vector
// levels each blur zero-filled a scratch image of the whole picture first
// (tests/platform/graphics count what a stopped blur touches). Each level
// the kernels choose from (a level this CPU lacks runs the best one below).
class WidestBlurEndScenario : public LongPassEndScenario, public ::testing::WithParamInterface<const char*> {};

TEST_P(WidestBlurEndScenario, SigtermDuringAWidestBlurOfTheLargestImageEndsItInOrder) {
  std::vector<EventCommandLine> lines = {ShowHuge(0)};
  AppendWriteText(lines, 0, "filtering", "filtering.txt");
  for (int32_t k = 0; k < kBlurRecords; ++k) lines.push_back(WidestBlur(0));
  AppendWriteText(lines, 0, "filtered", "filtered.txt");
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  ASSERT_TRUE(WriteFile(kHugeImage, HugePng()));
  SignalOnceFileExists(SIGTERM, "filtering.txt");
  const scenario::RunResult run = Run(100000, {}, {{kReferenceKernels.first, GetParam()}});
  EXPECT_LT(run.endAfterSignal, kOnlyADeafRunTakes) << run;
  ExpectOrderlyEndBefore(run, "filtered.txt");
  EXPECT_EQ(ReadFile("filtering.txt"), "filtering");
}

INSTANTIATE_TEST_SUITE_P(EachKernelLevel, WidestBlurEndScenario,
                         ::testing::Values(kReferenceKernels.second, "sse41", "avx2", "avx512"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A save of the picture with three widest blur records, made while its file
// was small, loaded once the file is the largest image: the load decodes it
// and applies each record again. SIGTERM sent as the game starts the load
// ends it in order inside the decode or the pass it arrives in (before, the
// decode ran whole and then the first record's pass).
TEST_F(LongPassEndScenario, SigtermDuringALoadReplayingWidestBlursOfTheLargestImageEndsItInOrder) {
  std::vector<EventCommandLine> lines = {
      Line(0, {Code::ReadSaveFileValue, kVar + kWasSaved, 1, kSaveHoldsFile}),
      Line(0, {Code::VariableBranch, 1, kVar + kWasSaved, 0, kEqualsConstant}),
      Line(0, {Code::BranchCase, 1}),
      ShowHuge(1),
  };
  for (int32_t k = 0; k < kBlurRecords; ++k) lines.push_back(WidestBlur(1));
  lines.push_back(Line(1, {Code::SaveLoad, kSave, 1}));
  lines.push_back(Line(1, {Code::EndGame}));
  lines.push_back(Line(0, {Code::BranchEnd}));
  AppendWriteText(lines, 0, "loading", "loading.txt");
  lines.push_back(Line(0, {Code::SaveLoad, kLoad, 1}));
  AppendWriteText(lines, 0, "loaded", "loaded.txt");
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  const std::vector<uint8_t> small = imagefiles::SolidPng(8, 8, 0xFF3080C0u);
  ASSERT_TRUE(WriteFile(kHugeImage, std::string(small.begin(), small.end())));
  const scenario::RunResult saving = Run(100000);
  ASSERT_EQ(saving.exitCode, 0) << saving;
  ASSERT_FALSE(Exists("loading.txt")) << saving;
  ASSERT_TRUE(WriteFile(kHugeImage, HugePng()));
  SignalOnceFileExists(SIGTERM, "loading.txt");
  const scenario::RunResult run = Run(100000, {}, {kReferenceKernels});
  EXPECT_LT(run.endAfterSignal, kOnlyADeafRunTakes) << run;
  ExpectOrderlyEndBefore(run, "loaded.txt");
  EXPECT_EQ(ReadFile("loading.txt"), "loading");
}

}  // namespace
