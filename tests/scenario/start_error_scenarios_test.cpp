// Start errors and their boxes: the player can read every box (the runner
// draws it itself in a window) and quote it afterwards from standard error
// and the error log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/scenario/scenario_harness.h"

namespace {

class StartErrorScenario : public scenario::ScenarioTest {
 protected:
  // A window through the off-screen video driver, with no display named for
  // anything else the window system might open.
  static std::vector<std::pair<std::string, std::string>> OffScreenWindowWithoutDisplay() {
    return {{"RUNNER_HEADLESS", "0"},
            {"SDL_VIDEODRIVER", "offscreen"},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"LSAN_OPTIONS", scenario::WindowLeakSuppressions()}};
  }
};

// `-f` naming the game's folder instead of its data folder, in a window (the
// off-screen video driver). The line before the box says where Game.dat was
// looked for and what the data folder is; the box, an OK/Cancel box naming
// the missing Game.dat that the runner draws itself, is answered with Enter
// and reaches standard error with its caption and the answer given; the
// start ends there (no second box about the databases), with exit code 1
// and no Game.ini left behind.
TEST_F(StartErrorScenario, AMistakenDataFolderIsNamedAndEndsTheStartAfterItsBox) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  WriteInput("30 tap Enter\n");
  std::vector<std::pair<std::string, std::string>> env = OffScreenWindowWithoutDisplay();
  env.emplace_back("RUNNER_BOX_SECONDS", "60");  // a box the script missed ends the run
  const scenario::RunResult run = Run(30, {"-f", "."}, env);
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
  EXPECT_EQ(run.err.find("could not be shown"), std::string::npos) << run;
  EXPECT_EQ(run.err.find("RUNNER_BOX_SECONDS=60 answers"), std::string::npos) << "a box nobody answered\n" << run;
  EXPECT_EQ(run.err.find("Failed to read a database file"), std::string::npos) << run;
  EXPECT_EQ(run.err.find("message box [", first + 1), std::string::npos) << "a second box followed\n" << run;
  EXPECT_FALSE(Exists("Game.ini"));
}

// The same box in an unattended run that nobody answers: once the time the
// run states for a box is up (RUNNER_BOX_SECONDS) it is answered as Escape
// answers it, the last button, and the start ends as after any answer.
TEST_F(StartErrorScenario, ABoxNobodyAnswersInABoundedRunIsAnsweredAsEscape) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  std::vector<std::pair<std::string, std::string>> env = OffScreenWindowWithoutDisplay();
  env.emplace_back("RUNNER_BOX_SECONDS", "1");
  const scenario::RunResult run = Run(1, {"-f", "."}, env);
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find("waited 1 s; RUNNER_BOX_SECONDS=1 answers it as Escape"), std::string::npos) << run;
  EXPECT_NE(run.err.find("message box [Read error] (OK/Cancel, answered Cancel)"), std::string::npos) << run;
  EXPECT_FALSE(Exists("Game.ini"));
}

// A Japanese game whose CommonEvent.dat is missing, on a Japanese desktop:
// the box is the runner's own (its Japanese drawn with the runner's fonts),
// answered with a key; once it is answered the player still has it to quote
// on standard error and in Game_ErrorLog.txt, after the line that names the
// file the box does not name, in the box's language. On English systems the
// same game's box speaks English, as the game's other boxes do.
TEST_F(StartErrorScenario, AMissingCommonEventFileIsToldInTheBoxTheErrorLogAndStandardError) {
  struct Row {
    const char* locale;
    const char* caption;
    const char* text;
    const char* why;  // after the file's name, in the box's language
  };
  const Row rows[] = {
      {"ja_JP.UTF-8", "読み込みエラー", "コモンイベントデータの読み込みに失敗しました", "を読み込めません：ファイルがありません"},
      {"en_US.UTF-8", "Read error", "Failed to read the common event data", " cannot be read: there is no such file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locale);
    shellgame::GameSpec game = scenario::BasicGame();
    game.gameDat.byteSettings[17] = 1;  // a Japanese game
    game.gameDat.byteSettings[20] = 0;
    ASSERT_TRUE(WriteGame(game));
    const std::string commonEvents = folder_ + "Data/BasicData/CommonEvent.dat";
    ASSERT_EQ(std::remove(commonEvents.c_str()), 0);
    WriteInput("30 tap Enter\n");
    const scenario::RunResult run =
        Run(60, {}, scenario::RealWindowRun({{"LC_ALL", row.locale}, {"RUNNER_BOX_SECONDS", "60"}}));
    EXPECT_EQ(run.exitCode, 1) << run;
    const std::string cause = commonEvents + row.why;
    const std::string box = std::string("runner: message box [") + row.caption + "] (OK, answered OK): " + row.text + "\n";
    const size_t causeAt = run.err.find("runner: " + cause + "\n");
    const size_t boxAt = run.err.find(box);
    EXPECT_NE(causeAt, std::string::npos) << run;
    EXPECT_NE(boxAt, std::string::npos) << run;
    EXPECT_LT(causeAt, boxAt) << run;
    EXPECT_EQ(run.err.find("could not be shown"), std::string::npos) << run;
    EXPECT_EQ(run.err.find("RUNNER_BOX_SECONDS=60 answers"), std::string::npos) << "the key did not answer the box\n" << run;
    const std::string log = ErrorLog();
    const size_t loggedCause = log.find(cause + "\r\n");
    const size_t loggedBox = log.find(std::string("[") + row.caption + "] " + row.text + "\r\n");
    EXPECT_NE(loggedCause, std::string::npos) << log;
    EXPECT_NE(loggedBox, std::string::npos) << log;
    EXPECT_LT(loggedCause, loggedBox) << log;
  }
}

// The boxes of the start before the log of the last run is cleared (a
// Game.dat saved by a newer editor warns before it) reach the new log too.
TEST_F(StartErrorScenario, AStartBoxBeforeTheLogIsClearedStaysInTheLog) {
  shellgame::GameSpec game = scenario::BasicGame();
  game.gameDat.shortSettings[18] = 9999;  // saved by version 99.99
  ASSERT_TRUE(WriteGame(game));
  ASSERT_TRUE(WriteFile("Game_ErrorLog.txt", "a line of the last run\r\n"));
  const scenario::RunResult run = Run(60, {}, {{"LC_ALL", "en_US.UTF-8"}});
  EXPECT_EQ(run.exitCode, 0) << run;
  const std::string log = ErrorLog();
  EXPECT_EQ(log.find("a line of the last run"), std::string::npos) << log;
  EXPECT_NE(log.find("[Error] This game data was edited with a newer version than the running runner."), std::string::npos)
      << log;
  EXPECT_NE(log.find("Game data version: 99.99\r\n"), std::string::npos) << log;
}

// No display at all (none named, or a stale DISPLAY as an SSH or tmux
// session leaves it): the runner says so in one whole line in the game's
// language (a Japanese game in Japanese, an English game in English, both on
// a Japanese system) and ends with exit code 1, without the box of a second
// running copy, whose cause and advice would be wrong. SDL's own English
// reason is not said, nor the line a library prints when it looks for a
// display server that was not named (Wayland's "error: XDG_RUNTIME_DIR is
// invalid ..."): standard error holds the runner's line alone.
TEST_F(StartErrorScenario, NoDisplayEndsTheStartWithItsOwnLineAlone) {
  const std::string japaneseAdvice = "。RUNNER_HEADLESS=1 ならウィンドウなしで動きます";
  const std::string englishAdvice = " (RUNNER_HEADLESS=1 runs without one)";
  struct Row {
    const char* name;
    const char* display;
    uint8_t gameLanguage;  // byte 20 of Game.dat: 0 Japanese, 1 English
    std::vector<std::string> either;  // the line said is one of these (SDL may fall back to an invisible driver)
  };
  const Row rows[] = {
      {"none named, a Japanese game", "", 0,
       {"ウィンドウを開けません：ディスプレイがありません(DISPLAY も WAYLAND_DISPLAY も設定されていません)" + japaneseAdvice}},
      {"none named, an English game", "", 1,
       {"cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)" + englishAdvice}},
      {"a stale DISPLAY, a Japanese game", ":99", 0,
       {"ウィンドウを開けません：ディスプレイに接続できません" + japaneseAdvice,
        "ウィンドウを開けません：DISPLAY や WAYLAND_DISPLAY のディスプレイに接続できません：見えないビデオドライバーしか使えま"
        "せん" + japaneseAdvice}},
      {"a stale DISPLAY, an English game", ":99", 1,
       {"cannot open a window: no display could be reached" + englishAdvice,
        "cannot open a window: no display could be reached at DISPLAY or WAYLAND_DISPLAY: only an invisible video driver "
        "is available" + englishAdvice}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    shellgame::GameSpec game = scenario::BasicGame();
    game.gameDat.byteSettings[17] = 1;  // the Japanese locale: the language is byte 20's
    game.gameDat.byteSettings[20] = row.gameLanguage;
    ASSERT_TRUE(WriteGame(game));
    // XDG_RUNTIME_DIR unset, as a bare SSH session has it: a library that
    // looks for Wayland then complains.
    const scenario::RunResult run =
        Run(30, {}, {{"RUNNER_HEADLESS", "0"}, {"DISPLAY", row.display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
                     {"XDG_RUNTIME_DIR", ""}, {"LC_ALL", "ja_JP.UTF-8"},
                     {"LSAN_OPTIONS", scenario::WindowLeakSuppressions() + ":print_suppressions=0"}});
    EXPECT_EQ(run.exitCode, 1) << run;
    // The lines are this one alone, but for the harness's final screenshot
    // that was never drawn (the leak checker's list of what it left out is
    // not asked for).
    std::string said;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
      if (line != "runner: no frame was presented; no final screenshot written") said += line + "\n";
    const bool saidOne = std::any_of(row.either.begin(), row.either.end(),
                                     [&](const std::string& line) { return said == "runner: " + line + "\n"; });
    EXPECT_TRUE(saidOne) << run;
    EXPECT_EQ(ErrorLog().find("already be running"), std::string::npos) << ErrorLog();
    EXPECT_EQ(ErrorLog().find("すでに起動"), std::string::npos) << ErrorLog();
  }
}

}  // namespace
