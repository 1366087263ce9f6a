// Start errors where the window system cannot show a message box: the
// player still reads every box on standard error.
#include <gtest/gtest.h>

#include <string>

#include "tests/scenario/scenario_harness.h"

namespace {

class StartErrorScenario : public scenario::ScenarioTest {};

// `-f` naming the game's folder instead of its data folder, in a window whose
// message boxes cannot open (SDL's box finds no display to open; the window
// itself comes from the off-screen video driver). The first box, the one that
// names the missing Game.dat, is an OK/Cancel box: it reaches standard error
// with its caption and the answer taken, ahead of the vaguer database box.
TEST_F(StartErrorScenario, TheFirstBoxOfAMistakenDataFolderReachesStandardError) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  const scenario::RunResult run = Run(30, {"-f", "."},
                                      {{"RUNNER_HEADLESS", "0"},
                                       {"SDL_VIDEODRIVER", "offscreen"},
                                       {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"LSAN_OPTIONS", scenario::WindowLeakSuppressions()}});
  EXPECT_EQ(run.exitCode, 1) << run;
  const std::string firstBox = "message box [Read error] (OK/Cancel, answered OK): The basic data file \"" +
                               folder_ + "./BasicData/Game.dat\" was not found.";
  const size_t first = run.err.find(firstBox);
  EXPECT_NE(first, std::string::npos) << run;
  EXPECT_NE(run.err.find("could not be shown"), std::string::npos) << run;
  const size_t database = run.err.find("Failed to read a database file");
  EXPECT_NE(database, std::string::npos) << run;
  EXPECT_LT(first, database) << run;
  EXPECT_FALSE(Exists("Game.ini"));
}

}  // namespace
