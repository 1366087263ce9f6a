// What a player in a window is told of a cause the runner knows: the line
// under the box's or band's own text and in test play's debug log; the
// archive named where a packed game's data cannot be read; and the error
// log that holds one run's lines, left unwritten where no game was found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "shell/debug/debug_window.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using scenario::Line;
using scenario::kNeutralTint;
namespace Code = EventCommandCode;

class ShownCauseScenario : public scenario::ScenarioTest {
 protected:
  // A game whose start event shows a picture file that is no image: a band
  // with the cause "... cannot be decoded: unknown image format".
  void WriteGameShowingAnUndecodablePicture(int scale) {
    shellgame::GameSpec game = scenario::BasicGameRunningOnce({
        Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Notes.png"}),
    });
    game.gameDat.byteSettings[32] = static_cast<uint8_t>(scale);
    ASSERT_TRUE(WriteGame(game));
    ASSERT_TRUE(WriteFile("Data/Picture/Notes.png", "plain text, no image"));
  }
  static std::vector<std::pair<std::string, std::string>> English() { return {{"LC_ALL", "en_US.UTF-8"}}; }
};

constexpr char kUndecoded[] = "\"Picture/Notes.png\" cannot be decoded: unknown image format";

// The band: the report's lines, and under them the cause line (the frame the
// run ends on, the band waiting). The golden frame shows it in the band's
// lower part, in its own colour.
TEST_F(ShownCauseScenario, TheBandShowsTheCauseUnderTheReport) {
  WriteGameShowingAnUndecodablePicture(2);
  const scenario::RunResult run = Run(120, {}, English());
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_NE(run.err.find(std::string("runner: ") + kUndecoded), std::string::npos) << run;
  EXPECT_TRUE(ScreenshotMatchesGolden("band_with_cause_line", 48, 400));
}

// Test play: the debug window's list, and so DebugLog.txt saved from it,
// holds the cause under the report and its event location.
TEST_F(ShownCauseScenario, TheDebugLogHoldsTheCauseUnderTheReport) {
  WriteGameShowingAnUndecodablePicture(1);
  const DebugWindow::Rect save = DebugWindow::ButtonRect();
  WriteInput("100 tool click " + std::to_string(save.x + save.w / 2) + " " + std::to_string(save.y + save.h / 2) +
             "\n110 tap Z\n120 tap Z\n");
  const scenario::RunResult run = Run(200, {"Test_Of_Main", "Use_Debug_Window"}, English());
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::string log = ReadFile("DebugLog.txt");
  const size_t report = log.find("[Show Picture] File read error");
  ASSERT_NE(report, std::string::npos) << log;
  const size_t location = log.find(" -->[", report);
  ASSERT_NE(location, std::string::npos) << log;
  const size_t next = log.find("\r\n", location);
  ASSERT_NE(next, std::string::npos) << log;
  EXPECT_EQ(log.compare(next + 2, std::string(kUndecoded).size(), kUndecoded), 0) << log;
}

// The boxes of the start show the cause line under their own text (their
// lines after the first reach standard error as "runner: message box | ").
TEST_F(ShownCauseScenario, TheStartsBoxesShowTheCauseUnderTheirText) {
  struct Case {
    const char* name;
    std::string prepare;  // "start-marker", "ini-folder", "no-database"
    std::string boxText;  // a part of the box's own text
    std::string cause;    // "@" stands for the game folder
  };
  // The basic game is a Japanese game: its start's boxes, and the causes
  // under them, speak Japanese.
  const Case cases[] = {
      {"an earlier start left Start=1", "start-marker", "Config",
       "Game.ini に Start=1 があります：前回の起動は最初の画面まで進みませんでした"},
      {"Game.ini is a folder", "ini-folder", "Game.ini",
       "Game.iniに書き込めません：@Game.ini はフォルダーで、ファイルではありません"},
      {"a database file is missing", "no-database", "DataBase.dat",
       "@Data/BasicData/DataBase.datを読み込めません：ファイルがありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(scenario::BasicGame()));
    if (c.prepare == "start-marker") ASSERT_TRUE(WriteFile("Game.ini", "[DEFAULT]\r\nStart=1\r\n"));
    if (c.prepare == "ini-folder") fs::create_directories(folder_ + "Game.ini");
    if (c.prepare == "no-database") fs::remove(folder_ + "Data/BasicData/DataBase.dat");
    std::string cause = c.cause;
    for (size_t at = cause.find('@'); at != std::string::npos; at = cause.find('@', at)) cause.replace(at, 1, folder_);
    const scenario::RunResult run = Run(60, {}, English());
    const size_t box = run.err.find("runner: message box [");
    ASSERT_NE(box, std::string::npos) << run;
    const size_t text = run.err.find(c.boxText, box);
    ASSERT_NE(text, std::string::npos) << run;
    const size_t under = run.err.find("runner: message box | " + cause, text);
    EXPECT_NE(under, std::string::npos) << "the cause under the box's text\n" << run;
    // Said once before the box too, on its own line.
    EXPECT_LT(run.err.find("runner: " + cause), box) << run;
  }
}

// A packed game read under a key that is not its own: the box for the
// missing Game.dat names the archive that is there and why it could not be
// read, not only the folders looked in.
TEST_F(ShownCauseScenario, AWronglyKeyedArchiveIsNamedUnderTheBox) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  std::vector<archivefiles::Member> members;
  for (const auto& item : fs::recursive_directory_iterator(folder_ + "Data")) {
    if (!item.is_regular_file()) continue;
    archivefiles::Member m;
    m.path = fs::relative(item.path(), folder_ + "Data").generic_string();
    const std::string bytes = ReadFile("Data/" + m.path);
    m.bytes.assign(bytes.begin(), bytes.end());
    m.stage = archivefiles::Stage::LzHuffman;
    members.push_back(std::move(m));
  }
  archivefiles::ArchiveOptions options;
  options.keyString = "an-author-key-the-runner-does-not-know";
  fs::remove_all(folder_ + "Data");
  ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data.zarn", archivefiles::BuildArchive(members, options)));
  const std::string gameDat = folder_ + "Data/BasicData/Game.dat";
  const std::string archive = folder_ + "Data.zarn";
  const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> languages[] = {
      {English(), gameDat + " cannot be read: the archive " + archive + " stands for the folder " + folder_ +
                      "Data/ but its table does not decode under the key the runner has for it (an author's own keys are "
                      "named in "
                      "RunnerFormat.ini beside Game.ini): the key is not the archive's, or the archive is damaged"},
      {{{"LC_ALL", "ja_JP.UTF-8"}},
       gameDat + "を読み込めません：アーカイブ " + archive + "（フォルダ " + folder_ +
           "Data/ の代わり）の一覧は、runner が持つ鍵では復号できません(作者独自の鍵は Game.ini の隣の "
           "RunnerFormat.ini で指定します)：鍵がアーカイブのものでないか、アーカイブが壊れています"},
  };
  for (const auto& [language, cause] : languages) {
    SCOPED_TRACE(language[0].second);
    WriteInput("30 tap Enter\n");
    const scenario::RunResult run = Run(60, {}, language);
    EXPECT_EQ(run.exitCode, 1) << run;
    EXPECT_NE(run.err.find("runner: message box | " + cause), std::string::npos) << run;
    EXPECT_NE(ErrorLog().find(cause.substr(folder_.size())), std::string::npos) << ErrorLog();
    EXPECT_EQ(run.err.find("no Game.dat in "), std::string::npos) << "the folders alone were named\n" << run;
    EXPECT_EQ(run.err.find("an-author-key"), std::string::npos) << "the key string was printed\n" << run;
  }
}

// A Game.dat that does not read cannot say the game's language: the box
// that says so speaks the system's, whatever language byte the spoilt file
// holds before the place it breaks.
TEST_F(ShownCauseScenario, ASpoiltGameDatIsToldInTheSystemsLanguage) {
  const std::string english = "The basic data Game.dat is damaged, or this executable is too old to read it";
  const std::string japanese = "基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません";
  struct Case {
    const char* name;
    uint8_t gameLanguage;  // byte 20 of Game.dat: 0 Japanese, 1 English
    std::vector<std::pair<std::string, std::string>> env;
    std::string told, notTold;
  };
  const std::vector<Case> cases = {
      {"a Japanese game on an English system", 0, English(), english, japanese},
      {"an English game on a Japanese system", 1, {{"LC_ALL", "ja_JP.UTF-8"}}, japanese, english},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    shellgame::GameSpec game = scenario::BasicGame();
    game.gameDat.byteSettings[17] = 1;  // the Japanese locale: the language is byte 20's
    game.gameDat.byteSettings[20] = c.gameLanguage;
    ASSERT_TRUE(WriteGame(game));
    // Cut inside its strings: the language byte is read, the file is not.
    const std::string whole = ReadFile("Data/BasicData/Game.dat");
    ASSERT_GT(whole.size(), 120u);
    ASSERT_TRUE(WriteFile("Data/BasicData/Game.dat", whole.substr(0, whole.size() - 40)));
    WriteInput("30 tap Enter\n");
    const scenario::RunResult run = Run(60, {}, c.env);
    EXPECT_EQ(run.exitCode, 1) << run;
    const size_t box = run.err.find("runner: message box [");
    ASSERT_NE(box, std::string::npos) << run;
    EXPECT_NE(run.err.find(c.told, box), std::string::npos) << run;
    EXPECT_EQ(run.err.find(c.notTold), std::string::npos) << run;
    EXPECT_NE(ErrorLog().find(c.told), std::string::npos) << ErrorLog();
  }
}

// The error log is the last run's: a start that ends before it clears the
// log (a missing Game.dat, no display) replaces the last run's log with its
// own lines instead of appending them, also when that log stands at its
// bound, where the start's box was dropped and a closing line added at each
// start.
TEST_F(ShownCauseScenario, AStartThatEndsEarlyLeavesALogOfItsOwnRun) {
  const std::string lastRun = "a line of the last run\r\n";
  std::string full;
  while (full.size() < (size_t{16} << 20)) full += lastRun;
  struct Case {
    const char* name;
    std::string oldLog;
    std::vector<std::pair<std::string, std::string>> env;
    bool gameDat;
    std::string logged;  // a part of the new log ("" : no log is left)
  };
  std::vector<std::pair<std::string, std::string>> noDisplay{
      {"RUNNER_HEADLESS", "0"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
  const Case cases[] = {
      {"a missing Game.dat", lastRun, English(), false, "no Game.dat in "},
      {"a missing Game.dat, the last log at its bound", full, English(), false, "no Game.dat in "},
      {"no display", lastRun, noDisplay, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(scenario::BasicGame()));
    if (!c.gameDat) fs::remove(folder_ + "Data/BasicData/Game.dat");
    ASSERT_TRUE(WriteFile("Game_ErrorLog.txt", c.oldLog));
    // Three starts: each leaves the log of its own run.
    for (int start = 0; start < 3; ++start) {
      const scenario::RunResult run = Run(30, {}, c.env);
      EXPECT_EQ(run.exitCode, 1) << run;
    }
    if (c.logged.empty()) {
      EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog().substr(0, 200);
      continue;
    }
    const std::string log = ErrorLog();
    EXPECT_EQ(log.find("a line of the last run"), std::string::npos) << log.substr(0, 300);
    EXPECT_LT(log.size(), size_t{4096}) << log.substr(0, 300);
    const size_t first = log.find(c.logged);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(c.logged, first + 1), std::string::npos) << "one start's lines\n" << log;
    EXPECT_NE(log.find("[Read error] "), std::string::npos) << log;
  }
}

// The runner started in a folder that holds no game (a player's home
// folder): the box and standard error say so, and no file is left there,
// neither Game.ini nor Game_ErrorLog.txt.
TEST_F(ShownCauseScenario, AFolderWithoutAGameGetsNoFile) {
  ASSERT_TRUE(WriteFile("notes.txt", "a player's own file"));
  const scenario::RunResult run = Run(30, {}, English());
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find("runner: message box ["), std::string::npos) << run;
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(folder_)) left.push_back(item.path().filename().string());
  // Besides the player's file only what the harness keeps of the run.
  for (const std::string& name : left)
    EXPECT_TRUE(name == "notes.txt" || name == "screenshot.png" || name.rfind("runner-std", 0) == 0)
        << "left behind: " << name;
  EXPECT_FALSE(Exists("Game_ErrorLog.txt"));
  EXPECT_FALSE(Exists("Game.ini"));
}

}  // namespace
