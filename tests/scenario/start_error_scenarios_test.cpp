// Start errors where the window system cannot show a message box: the
// player still reads every box on standard error.
#include <gtest/gtest.h>

#include <string>

#include "tests/scenario/scenario_harness.h"

namespace {

class StartErrorScenario : public scenario::ScenarioTest {};

// `-f` naming the game's folder instead of its data folder, in a window whose
// message boxes cannot open (SDL's box finds no display to open; the window
// itself comes from the off-screen video driver). The line before the box
// says where Game.dat was looked for and what the data folder is; the box,
// an OK/Cancel box naming the missing Game.dat, reaches standard error with
// its caption and the answer taken; the start ends there (no second box
// about the databases), with exit code 1 and no Game.ini left behind.
TEST_F(StartErrorScenario, AMistakenDataFolderIsNamedAndEndsTheStartAfterItsBox) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  const scenario::RunResult run = Run(30, {"-f", "."},
                                      {{"RUNNER_HEADLESS", "0"},
                                       {"SDL_VIDEODRIVER", "offscreen"},
                                       {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"LSAN_OPTIONS", scenario::WindowLeakSuppressions()}});
  EXPECT_EQ(run.exitCode, 1) << run;
  const std::string cause = "runner: no Game.dat in " + folder_ + "./BasicData/ nor in " + folder_ +
                            ": the data folder is the one that holds BasicData/";
  const std::string firstBox = "message box [Read error] (OK/Cancel, answered OK): The basic data file \"" +
                               folder_ + "./BasicData/Game.dat\" was not found.";
  const size_t said = run.err.find(cause);
  const size_t first = run.err.find(firstBox);
  ASSERT_NE(said, std::string::npos) << run;
  ASSERT_NE(first, std::string::npos) << run;
  EXPECT_LT(said, first) << run;
  EXPECT_NE(run.err.find("could not be shown"), std::string::npos) << run;
  EXPECT_EQ(run.err.find("Failed to read a database file"), std::string::npos) << run;
  EXPECT_EQ(run.err.find("message box [", first + 1), std::string::npos) << "a second box followed\n" << run;
  EXPECT_FALSE(Exists("Game.ini"));
}

}  // namespace
