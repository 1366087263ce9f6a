// The window a player gets at start, through the runner in a real window
// (SDL's off-screen video driver, tests/support/real_window.h): the scale
// Game.ini asks for, kept usable, and the game's own magnification.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/scenario/scenario_harness.h"

namespace {

class WindowStartScenario : public scenario::ScenarioTest {};

// Width and height from a PNG's header (0 x 0 when it is not one).
std::pair<int, int> WindowCapturePngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto at = [&](size_t i) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<uint8_t>(bytes[i + k]);
    return static_cast<int>(v);
  };
  return {at(16), at(20)};
}

struct StartScaleRow {
  const char* setting;  // Start_Window_Scale[x0.1]
  int width, height;    // the window's client area, 320 x 240 game
};

TEST_F(WindowStartScenario, TheStartScaleOfGameIniGivesAUsableWindow) {
  const StartScaleRow rows[] = {
      {"1500", 480, 360},  // thousandths: 1.5 times
      {"15", 160, 120},    // written as the label suggests: half the game's size, not 5 x 4 pixels
      {"0", 320, 240},     // the game's own
  };
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  for (const StartScaleRow& row : rows) {
    SCOPED_TRACE(row.setting);
    ASSERT_TRUE(WriteFile("Game.ini", std::string("[DEFAULT]\r\nStart=0\r\nStart_Window_Scale[x0.1]=") + row.setting +
                                          "\r\n"));
    const scenario::RunResult run = Run(20, {}, scenario::RealWindowRun({{"RUNNER_WINDOW_CAPTURE", folder_ + "window.png"}}));
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(WindowCapturePngSize(ReadFile("window.png")), std::make_pair(row.width, row.height));
  }
}

struct GameScaleRow {
  int16_t magnification;  // the game's own, thousandths (Game.dat)
  const char* setting;    // Start_Window_Scale[x0.1]
  int width, height;      // the window's client area, 320 x 240 game
};

// The game's own magnification is the author's and opens as it is, below
// half the game's size too; the least scale holds for Game.ini's value only.
// Mended: 400 and 250 opened at 500.
TEST_F(WindowStartScenario, TheGamesOwnMagnificationOpensAsTheAuthorSetIt) {
  const GameScaleRow rows[] = {
      {400, "0", 128, 96},
      {250, "-1", 80, 60},
      {400, "15", 160, 120},     // Game.ini's own value before the game's, kept usable
      {250, "1500", 480, 360},
  };
  for (const GameScaleRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.magnification) + " / " + row.setting);
    shellgame::GameSpec game = scenario::BasicGame();
    game.gameDat.shortSettings[22] = row.magnification;
    ASSERT_TRUE(WriteGame(game));
    ASSERT_TRUE(WriteFile("Game.ini", std::string("[DEFAULT]\r\nStart=0\r\nStart_Window_Scale[x0.1]=") + row.setting +
                                          "\r\n"));
    const scenario::RunResult run = Run(20, {}, scenario::RealWindowRun({{"RUNNER_WINDOW_CAPTURE", folder_ + "window.png"}}));
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(WindowCapturePngSize(ReadFile("window.png")), std::make_pair(row.width, row.height));
  }
}

}  // namespace
