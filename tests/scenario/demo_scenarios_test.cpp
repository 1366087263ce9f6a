// The demo game as a new player meets it: the generator's usage, the sign
// that saves the journey and says so when the next start loads it (or that
// it could not save it, or could not read it), the road to the lake, the chest answering a hero
// half a tile off, the name kept when the entry is cancelled, and quitting
// while the name entry is open.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A save that cannot be written (a file stands where the save folder would
// be) is told as such; nothing claims the journey was saved.
TEST_F(DemoScenario, TheSignTellsASaveThatCouldNotBeWritten) {
  ASSERT_EQ(MakeDemo("."), 0) << ReadFile("generator-err.txt");
  ASSERT_TRUE(WriteFile("Save", "not a folder"));
  // The first row saves; the error band that reports the failed write is
  // dismissed, and the sign's answer follows.
  WriteInput(std::string(kToTheSign) + "+40 tap Z\n+40 tap Z\n");
  const scenario::RunResult run = Run(420);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("Save"), "not a folder");
  EXPECT_NE(ErrorLog().find("SaveData01.sav"), std::string::npos) << ErrorLog();
  EXPECT_TRUE(ScreenshotMatchesGolden("demo_save_failed", 48, 300));
}

// A new game's first save over an earlier game's first save: both hold the
// same count of saves. The save fails (the save folder cannot be written
// in); the sign says so, and the earlier save is kept byte for byte.
TEST_F(DemoScenario, TheSignTellsAFailedSaveWhateverTheEarlierSaveHolds) {
  ASSERT_EQ(MakeDemo("."), 0) << ReadFile("generator-err.txt");
  WriteInput(std::string(kToTheSign) + "+40 tap Z\n");
  const scenario::RunResult first = Run(400);
  ASSERT_EQ(first.exitCode, 0) << first;
  const std::string earlier = ReadFile("Save/SaveData01.sav");
  ASSERT_FALSE(earlier.empty());

  // The save folder is the superuser's and cannot be written in by the
  // user the game runs as (the superuser's rights would write anyway).
  ASSERT_TRUE(scenario::AsAnotherUser::HandOver(folder_));
  if (geteuid() == 0) ASSERT_EQ(chown((folder_ + "Save").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((folder_ + "Save").c_str(), 0555), 0);
  WriteInput(std::string(kToTheSign) + "+40 tap Z\n+40 tap Z\n");
  scenario::RunResult run;
  {
    scenario::AsAnotherUser user(true);
    ASSERT_TRUE(user.Usable(true));
    run = Run(420);
  }
  ASSERT_EQ(chmod((folder_ + "Save").c_str(), 0755), 0);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("Save/SaveData01.sav"), earlier);
  EXPECT_NE(ErrorLog().find("SaveData01.sav"), std::string::npos) << ErrorLog();
  EXPECT_TRUE(ScreenshotMatchesGolden("demo_save_failed", 48, 300));
}

// A damaged save is set aside as ".broken" when "Load it" reads it; after
// the band that names the new name, the sign says the save was damaged and
// set aside, not that there is none.
TEST_F(DemoScenario, TheSignTellsADamagedSaveSetAside) {
  ASSERT_EQ(MakeDemo("."), 0) << ReadFile("generator-err.txt");
  ASSERT_TRUE(WriteFile("Save/SaveData01.sav", std::string(600, '\x5a')));
  WriteInput(std::string(kToTheSign) + "+40 tap Down\n+10 tap Z\n+40 tap Z\n");
  const scenario::RunResult run = Run(420);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_TRUE(Exists("Save/SaveData01.sav.broken"));
  EXPECT_NE(ErrorLog().find("SaveData01.sav.broken"), std::string::npos) << ErrorLog();
  EXPECT_TRUE(ScreenshotMatchesGolden("demo_save_damaged", 48, 300));
}

// A save that is there but cannot be read (no rights to read it, or a
// folder at its name) is kept as it was by "Load it"; after the band that
// says so, the sign says the journey could not be read, not that there is
// none. Both kinds show the same frame.
TEST_F(DemoScenario, TheSignTellsASaveThatCouldNotBeRead) {
  ASSERT_EQ(MakeDemo("."), 0) << ReadFile("generator-err.txt");
  // A save the sign made, its bytes kept for the check after.
  WriteInput(std::string(kToTheSign) + "+40 tap Z\n");
  const scenario::RunResult saved = Run(400);
  ASSERT_EQ(saved.exitCode, 0) << saved;
  const std::string save = ReadFile("Save/SaveData01.sav");
  ASSERT_FALSE(save.empty());
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder at the save's name" : "a save without read rights");
    std::filesystem::remove_all(folder_ + "Save/SaveData01.sav");
    std::filesystem::remove(folder_ + "Game_ErrorLog.txt");
    if (folder) {
      std::filesystem::create_directories(folder_ + "Save/SaveData01.sav");
    } else {
      ASSERT_TRUE(WriteFile("Save/SaveData01.sav", save));
      ASSERT_EQ(chmod((folder_ + "Save/SaveData01.sav").c_str(), 0), 0);
      ASSERT_TRUE(scenario::AsAnotherUser::HandOver(folder_));
    }
    // The second row loads; the band that reports the save is dismissed,
    // and the sign's answer follows.
    WriteInput(std::string(kToTheSign) + "+40 tap Down\n+10 tap Z\n+40 tap Z\n");
    scenario::RunResult run;
    {
      scenario::AsAnotherUser user(!folder);
      ASSERT_TRUE(user.Usable(!folder));
      run = Run(420);
    }
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_NE(ErrorLog().find("SaveData01.sav"), std::string::npos) << ErrorLog();
    EXPECT_FALSE(Exists("Save/SaveData01.sav.broken"));
    EXPECT_TRUE(ScreenshotMatchesGolden("demo_save_unreadable", 48, 300));
    if (folder) {
      EXPECT_TRUE(std::filesystem::is_directory(folder_ + "Save/SaveData01.sav"));
    } else {
      ASSERT_EQ(chmod((folder_ + "Save/SaveData01.sav").c_str(), 0644), 0);
      EXPECT_EQ(ReadFile("Save/SaveData01.sav"), save);
    }
  }
}

// The road north out of the village ends on the lake's shore.
TEST_F(DemoScenario, TheRoadNorthLeadsToTheLake) {
  ASSERT_EQ(MakeDemo("."), 0) << ReadFile("generator-err.txt");
  WriteInput("90 tap Z\n140 tap Z\n190 type Hero\n+5 tap Enter\n240 tap Z\n270 key Up down\n+120 key Up up\n");
  const scenario::RunResult run = Run(420);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_TRUE(ScreenshotMatchesGolden("demo_lake"));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

// Half-tile steps leave the hero half a tile below the chest's row, beside
// it; facing it, Z opens it.
TEST_F(DemoScenario, TheChestAnswersAHeroHalfATileOffItsRow) {
  ASSERT_EQ(MakeDemo("."), 0) << ReadFile("generator-err.txt");
  std::string script = "90 tap Z\n140 tap Z\n190 type Hero\n+5 tap Enter\n240 tap Z\n270 key Down down\n+16 key Down up\n";
  for (int i = 0; i < 3; ++i) script += "+10 tap Down\n";
  for (int i = 0; i < 8; ++i) script += "+10 tap Right\n";
  WriteInput(script + "+10 tap Z\n");
  const scenario::RunResult run = Run(420);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_TRUE(ScreenshotMatchesGolden("demo_chest", 48, 300));
}

// Escape in the name entry keeps the hero's name: the greeting names him.
TEST_F(DemoScenario, CancellingTheNameEntryKeepsAName) {
  ASSERT_EQ(MakeDemo("."), 0) << ReadFile("generator-err.txt");
  WriteInput("90 tap Z\n140 tap Z\n190 tap Escape\n");
  const scenario::RunResult run = Run(230);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_TRUE(ScreenshotMatchesGolden("demo_name_kept", 48, 300));
}

// The demo's input up to its name entry: the two title messages; the entry
// opens at frame 141 and stays open, since nobody types.
constexpr char kUpToTheNameEntry[] = "90 tap Z\n140 tap Z\n";
constexpr int kInTheEntry = 160;
// A frame limit the runs below never reach: they end by what they test.
constexpr int kNoFrameLimit = 1000000;
// The screenshot Print Screen takes at frame 160 (named by the virtual
// clock's local time).
constexpr char kScreenshotInTheEntry[] = "ScreenShot_2020_0101_09_00_02.png";

// Quitting during the name entry ends in order, with exit code 0, by each
// of the player's ways. Mended: the contexts inside the program's globals
// are destroyed at process exit, and the one with the open entry stored its
// text into the variables after they were freed and asked the platform
// after it had shut down: a segmentation fault (exit 139).
TEST_F(DemoScenario, QuittingDuringTheNameEntryEndsInOrder) {
  ASSERT_EQ(MakeDemo("."), 0) << ReadFile("generator-err.txt");
  struct Way {
    const char* name;
    std::string script;
    int frames;
    bool interrupt;
  };
  for (const Way& way : {
           Way{"frame limit", "", kInTheEntry, false},
           Way{"window close request", "160 close\n", kNoFrameLimit, false},
           // Print Screen writes a screenshot: the sign for Ctrl+C that
           // the game stands in the entry.
           Way{"Ctrl+C", "160 key PrintScreen down\n+2 key PrintScreen up\n", kNoFrameLimit, true},
       }) {
    SCOPED_TRACE(way.name);
    WriteInput(kUpToTheNameEntry + way.script);
    if (way.interrupt) SignalOnceFileExists(SIGINT, kScreenshotInTheEntry);
    const scenario::RunResult run = Run(way.frames);
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(run.signalSent, way.interrupt);
    // The orderly shutdown wrote Game.ini.
    EXPECT_NE(GameIni().find("Start=0"), std::string::npos);
    // The entry was open (the screenshot key's notice covers the last
    // frame; the game's own screenshot shows the moment before it).
    const std::string shown = way.interrupt ? kScreenshotInTheEntry : "screenshot.png";
    EXPECT_TRUE(ImageMatchesGolden(shown, "demo_name_entry", 48, 60));
  }
}

}  // namespace
