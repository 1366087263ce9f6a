// The demo game as a new player meets it: the generator's usage, and the
// sign that saves the journey and says so when the next start loads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/scenario/scenario_harness.h"

namespace {

class DemoScenario : public scenario::ScenarioTest {
 protected:
  // Runs the demo generator in the scenario folder; its exit code.
  int MakeDemo(const std::string& arguments) {
    const std::string command = "cd '" + folder_ + "' && '" + MAKE_DEMO_GAME_BINARY + "' " + arguments +
                                " > generator-out.txt 2> generator-err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Asking for help prints the usage; it never writes a game into a folder
// named after the option.
TEST_F(DemoScenario, HelpPrintsTheUsageInsteadOfWritingAGame) {
  EXPECT_EQ(MakeDemo("--help"), 0);
  EXPECT_NE(ReadFile("generator-out.txt").find("usage: make_demo_game <folder>"), std::string::npos);
  EXPECT_FALSE(Exists("--help"));
  EXPECT_EQ(MakeDemo("-x"), 2);
  EXPECT_NE(ReadFile("generator-err.txt").find("usage:"), std::string::npos);
  EXPECT_FALSE(Exists("-x"));
  EXPECT_FALSE(Exists("Data"));
}

// Through the title and the name entry, one step down from the start and
// facing left, the player stands at the sign (south-west of the start).
constexpr char kToTheSign[] =
    "90 tap Z\n140 tap Z\n190 type Hero\n+5 tap Enter\n240 tap Z\n"
    "270 key Down down\n+8 key Down up\n+10 tap Left\n+10 tap Z\n";

// The sign saves the journey to Save/SaveData01.sav; at the next start its
// "Load it" loads that file, and the loaded game says it was loaded (the
// load goes on without the sign's event, so its own lines could not).
TEST_F(DemoScenario, TheSignSavesAndTheNextStartLoadsAndSaysSo) {
  ASSERT_EQ(MakeDemo("."), 0) << ReadFile("generator-err.txt");
  WriteInput(std::string(kToTheSign) + "+40 tap Z\n");  // the first row: save
  const scenario::RunResult saved = Run(400);
  ASSERT_EQ(saved.exitCode, 0) << saved;
  ASSERT_TRUE(Exists("Save/SaveData01.sav"));
  EXPECT_TRUE(ScreenshotMatchesGolden("demo_saved", 48, 300));

  WriteInput(std::string(kToTheSign) + "+40 tap Down\n+10 tap Z\n");  // the second row: load
  const scenario::RunResult loaded = Run(440);
  ASSERT_EQ(loaded.exitCode, 0) << loaded;
  EXPECT_TRUE(ScreenshotMatchesGolden("demo_loaded", 48, 300));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

}  // namespace
