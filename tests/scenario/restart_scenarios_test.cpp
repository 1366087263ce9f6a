// A game that writes a value into its save file and restarts itself in the
// same frame, by either restart command: the write reaches the file before
// the program ends, so the next run reads the new value back.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kSetConstant;
using scenario::kStr;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

constexpr int32_t kSlot = 1, kSystemRestart = 14;
constexpr int kRestartRunFrames = 60;

struct RestartForm {
  const char* name;
  std::vector<int32_t> line;
};

void PrintTo(const RestartForm& form, std::ostream* out) { *out << form.name; }

class RestartScenario : public scenario::ScenarioTest, public ::testing::WithParamInterface<RestartForm> {};

TEST_P(RestartScenario, ASaveWriteOfTheRestartFrameReachesTheFile) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      // What the save holds now, written where the test reads it.
      Line(0, {Code::ReadSaveFileValue, kVar + 9, kSlot, kVar + 5}),
      Line(0, {Code::StringOperation, kStr, 0, 0}, {"seen=\\v[9]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"seen.txt"}),
      // The first write makes the file at once; a write into a file that
      // exists waits for the end of the frame, and the restart comes in the
      // same frame.
      Line(0, {Code::VariableOperation, kVar + 5, 1111, 0, kSetConstant}),
      Line(0, {Code::WriteSaveFileValue, kVar + 5, kSlot, kVar + 5}),
      Line(0, {Code::Wait, 2}),
      Line(0, {Code::VariableOperation, kVar + 5, 4321, 0, kSetConstant}),
      Line(0, {Code::WriteSaveFileValue, kVar + 5, kSlot, kVar + 5}),
      Line(0, GetParam().line),
  });
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult first = Run(kRestartRunFrames);
  ASSERT_EQ(first.exitCode, 0) << first;
  EXPECT_NE(first.err.find("restart requested"), std::string::npos) << first;
  ASSERT_TRUE(Exists("Save/SaveData01.sav"));
  const std::string before = ReadFile("seen.txt");
  EXPECT_NE(before, "seen=4321");
  EXPECT_NE(before, "seen=1111");
  // The restarted game (headless runs record the restart; the test starts
  // the next run) reads the value the last frame wrote.
  const scenario::RunResult second = Run(kRestartRunFrames);
  ASSERT_EQ(second.exitCode, 0) << second;
  EXPECT_EQ(ReadFile("seen.txt"), "seen=4321");
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(BothRestarts, RestartScenario,
                         ::testing::Values(RestartForm{"RestartCommand", {Code::RestartGame, 0, 0}},
                                           RestartForm{"SystemCommand", {Code::SystemCommand, kSystemRestart}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
