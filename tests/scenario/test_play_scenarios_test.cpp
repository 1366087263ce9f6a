// Test play as an author runs it: the variable and picture views over the
// game, opened by their keys; and the game in a real window (with
// RUNNER_TEST_WINDOW=1 and a display).
#include <gtest/gtest.h>

#include <cstdlib>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
namespace Code = EventCommandCode;

constexpr int32_t kVar = 2000000;
constexpr int32_t kSetConstant = 0x4 | 0x8;
constexpr uint8_t kAutoRunWhenEqual = 0x21;

// Variable 0 := 1 stops the start event; variable 1 := 4242 shows in the view.
shellgame::GameSpec GameWithValues() {
  shellgame::GameSpec game = scenario::BasicGame();
  auto& start = game.commonEvents.front().event;
  start.trigger = kAutoRunWhenEqual;
  start.conditionVariable = kVar;
  start.conditionValue = 0;
  start.commands = {Line(0, {Code::VariableOperation, kVar, 1, 0, kSetConstant}),
                    Line(0, {Code::VariableOperation, kVar + 1, 4242, 0, kSetConstant}),
                    Line(0, {Code::EndOfList})};
  return game;
}

struct ViewCase {
  const char* name;
  const char* key;
  const char* golden;
};

class DebugViewScenario : public scenario::ScenarioTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(DebugViewScenario, TheViewKeyShowsTheViewOverTheGame) {
  ASSERT_TRUE(WriteGame(GameWithValues()));
  WriteInput(std::string("60 tap ") + GetParam().key + "\n");
  const scenario::RunResult run = Run(120, {"Test_Of_Main"});
  ASSERT_EQ(run.exitCode, 0) << run;
  // Text through FreeType: channels within 48, at most 60 pixels off.
  EXPECT_TRUE(ScreenshotMatchesGolden(GetParam().golden, 48, 60));
}

INSTANTIATE_TEST_SUITE_P(Views, DebugViewScenario,
                         ::testing::Values(ViewCase{"Variables", "F9", "variable_view"},
                                           ViewCase{"Pictures", "F7", "picture_view"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
