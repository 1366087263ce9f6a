// Test play as an author runs it: the variable and picture views over the
// game, opened by their keys; and the game in a real window (through SDL's
// off-screen video driver, tests/support/real_window.h).
#include <gtest/gtest.h>


#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kAutoRunWhenEqual;
using scenario::kSetConstant;
using scenario::kVar;
namespace Code = EventCommandCode;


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

// The game through the SDL window and its presentation: what the window
// shows (read back from the renderer) is the frame a headless run draws,
// pixel for pixel at the game's own size.
class WindowScenario : public scenario::ScenarioTest {};

TEST_F(WindowScenario, TheWindowShowsTheFrameAHeadlessRunDraws) {
  shellgame::GameSpec game = scenario::BasicGame();
  MapData& map = game.maps[0].data;
  for (int x = 0; x < scenario::kMapWidth; ++x) {
    map.layers[0][static_cast<size_t>(x * scenario::kMapHeight + 3)] = scenario::kPath;
    map.layers[0][static_cast<size_t>(x * scenario::kMapHeight + 11)] = scenario::kWater;
  }
  map.events.push_back(scenario::MakeEvent(0, 4, 5, 0, {}, scenario::kMarkerSheet));
  map.header.eventCount = 1;
  ASSERT_TRUE(WriteGame(game));
  // The hero turns left: a frame the start alone would not show.
  const std::string keys = "50 tap Left\n";
  WriteInput(keys);
  const scenario::RunResult headless = Run(90);
  ASSERT_EQ(headless.exitCode, 0) << headless;
  ASSERT_TRUE(ScreenshotMatchesGolden("window_frame"));

  WriteInput(keys);
  const auto env = scenario::RealWindowRun({{"RUNNER_WINDOW_CAPTURE", folder_ + "window.png"}});
  const scenario::RunResult windowed = Run(90, {}, env);
  ASSERT_EQ(windowed.exitCode, 0) << windowed;
  EXPECT_TRUE(ScreenshotMatchesGolden("window_frame"));
  EXPECT_TRUE(ImageMatchesGolden("window.png", "window_frame"));
}

}  // namespace
