// What a player is told where a box's own words point elsewhere: the line
// before the box names the real cause (a file where the save folder must
// be, Game.ini a folder, the sound font RUNNER_SOUNDFONT names, the start
// marker an earlier start left), and a Game.dat beside the runner starts
// its game as the data folder's copy would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

namespace fs = std::filesystem;
using scenario::Line;
namespace Code = EventCommandCode;

class StartCauseScenario : public scenario::ScenarioTest {};

// Each case prepares the game folder, runs the game and expects one cause
// line, said on standard error as "runner: <line>" before the box or band it
// explains and written to the error log, and the game played on (exit 0).
TEST_F(StartCauseScenario, TheLineBeforeTheBoxSaysWhatReallyStoodInTheWay) {
  struct Case {
    const char* name;
    bool saves;      // the game saves to slot 1 as it starts
    bool wantsMidi;  // Game.dat asks for MIDI
    std::string prepare;  // "save-file", "ini-folder", "start-marker", "" nothing
    std::vector<std::pair<std::string, std::string>> env;
    std::string cause;      // a part of the cause line, "@" standing for the game folder
    std::string boxOrBand;  // a part of what follows it on standard error
  };
  const std::vector<Case> cases{
      {"a file where the Save folder must be", true, false, "save-file", {},
       "@Save/SaveData01.sav cannot be written: a file stands where the folder @Save must be",
       "[error] Error: The save data could not be saved"},
      // In the language of the box it stands before (the basic game is a
      // Japanese game, and so is its first Game.ini box).
      {"Game.ini is a folder", false, false, "ini-folder", {},
       "Game.iniに書き込めません：@Game.ini はフォルダーで、ファイルではありません", "message box ["},
      // The sound font's and the start marker's causes too.
      {"RUNNER_SOUNDFONT names a missing file", false, true, "", {{"RUNNER_SOUNDFONT", "/nonexistent/x.sf2"}},
       "RUNNER_SOUNDFONT が指すサウンドフォント /nonexistent/x.sf2 がありません", "message box ["},
      {"RUNNER_SOUNDFONT names a file that is no sound font", false, true, "", {{"RUNNER_SOUNDFONT", "@Game.ini"}},
       "RUNNER_SOUNDFONT が指すファイル @Game.ini はサウンドフォントとして読み込めませんでした", "message box ["},
      {"an earlier start left Start=1", false, false, "start-marker", {},
       "Game.ini に Start=1 があります：前回の起動は最初の画面まで進みませんでした", "message box ["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    shellgame::GameSpec game =
        c.saves ? scenario::BasicGameRunningOnce({Line(0, {Code::SaveLoad, 0, 1})}) : scenario::BasicGame();
    if (c.wantsMidi) game.gameDat.byteSettings[3] = 1;
    ASSERT_TRUE(WriteGame(game));
    if (c.prepare == "save-file") ASSERT_TRUE(WriteFile("Save", "not a folder"));
    if (c.prepare == "ini-folder") fs::create_directories(folder_ + "Game.ini");
    if (c.prepare == "start-marker") ASSERT_TRUE(WriteFile("Game.ini", "[DEFAULT]\r\nStart=1\r\n"));
    std::vector<std::pair<std::string, std::string>> env;
    for (auto [key, value] : c.env) {
      if (value[0] == '@') value = folder_ + value.substr(1);
      env.emplace_back(key, value);
    }
    std::string cause = c.cause;
    for (size_t at = cause.find('@'); at != std::string::npos; at = cause.find('@', at)) cause.replace(at, 1, folder_);
    // The log drops the game's folder from the front of its lines.
    const std::string logged = cause.rfind(folder_, 0) == 0 ? cause.substr(folder_.size()) : cause;

    const scenario::RunResult run = Run(60, {}, env);
    EXPECT_EQ(run.exitCode, 0) << run;
    const size_t said = run.err.find("runner: " + cause);
    ASSERT_NE(said, std::string::npos) << run;
    const size_t followed = run.err.find(c.boxOrBand, said);
    EXPECT_NE(followed, std::string::npos) << run;
    EXPECT_EQ(run.err.rfind(c.boxOrBand, said), std::string::npos) << "the line comes first\n" << run;
    EXPECT_NE(ErrorLog().find(logged), std::string::npos) << ErrorLog();
  }
}

// A game whose Game.dat lies beside the runner while Data/ holds the rest
// starts as it does from Data/BasicData/: no "not found" box, its own screen
// size and tile size, the same first frames.
TEST_F(StartCauseScenario, AGameDatBesideTheRunnerStartsItsGameAsTheDataFoldersCopyWould) {
  shellgame::GameSpec game = scenario::BasicGame();
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult inData = Run(60);
  ASSERT_EQ(inData.exitCode, 0) << inData;
  const std::string expected = ReadFile("screenshot.png");
  ASSERT_FALSE(expected.empty());

  fs::rename(folder_ + "Data/BasicData/Game.dat", folder_ + "Game.dat");
  fs::remove(folder_ + "screenshot.png");
  const scenario::RunResult beside = Run(60);
  ASSERT_EQ(beside.exitCode, 0) << beside;
  EXPECT_EQ(beside.err.find("message box"), std::string::npos) << beside;
  EXPECT_EQ(ReadFile("screenshot.png"), expected) << "the frames differ from the data folder's game";
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

}  // namespace
