// The files a start reads before the game plays, as a player and an author
// meet them: a Game.dat beside the runner, what RunnerFormat.ini set and
// refused, a data folder that is a link out of the game folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/data_file.h"
#include "gamedata/format_settings.h"
#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/game_file_writer.h"

namespace {

namespace fs = std::filesystem;
using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

class StartFilesScenario : public scenario::ScenarioTest {
 protected:
  // A game whose start event writes played.txt: it ran only when its data
  // was read.
  shellgame::GameSpec WritingGame() {
    return scenario::BasicGameRunningOnce({
        Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"played"}),
        Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"played.txt"}),
    });
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// A game whose Game.dat lies beside the runner instead of in Data/BasicData/
// plays (the title start reads it there), and so it is a game: its Game.ini
// is written, the start marker cleared and the frame-skip level kept.
TEST_F(StartFilesScenario, AGameDatBesideTheRunnerGetsItsGameIni) {
  struct Case {
    const char* name;
    std::string iniBefore;  // "" none
  };
  const std::vector<Case> cases{
      {"no Game.ini yet", ""},
      {"an unfinished earlier start and frame skip 2", "[DEFAULT]\r\nStart=1\r\nFrameSkip=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(WritingGame()));
    fs::rename(folder_ + "Data/BasicData/Game.dat", folder_ + "Game.dat");
    if (!c.iniBefore.empty()) ASSERT_TRUE(WriteFile("Game.ini", c.iniBefore));
    const scenario::RunResult run = Run(60);
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("played.txt"), "played") << run;
    EXPECT_NE(GameIni().find("\r\nStart=0\r\n"), std::string::npos) << GameIni();
    const std::string frameSkip = c.iniBefore.empty() ? "\r\nFrameSkip=0\r\n" : "\r\nFrameSkip=2\r\n";
    EXPECT_NE(GameIni().find(frameSkip), std::string::npos) << GameIni();
  }
}

// What RunnerFormat.ini set goes to standard error; what it refused, and
// why, to standard error and the error log (past the start's clearing of
// the last run's log). The game plays with the built-in values meanwhile.
TEST_F(StartFilesScenario, TheSettingsFileSaysWhatItSetAndWhatItRefused) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> plant;
    std::string said;     // on standard error after "runner: "
    bool inErrorLog;      // the line is in the error log too
  };
  const std::string outside = folder_.substr(0, folder_.size() - 1) + "-outside.ini";
  const std::string path = folder_ + kFormatSettingsFileName;
  const std::vector<Case> cases{
      {"a value set", [](const std::string& p) { std::ofstream(p) << "ScramblerShift=4\r\n"; },
       "RunnerFormat.ini sets ScramblerShift=4", false},
      {"a 64-character key",
       [](const std::string& p) { std::ofstream(p) << "ArchiveKeySchemeA=" << std::string(64, 'Q') << "\r\n"; },
       "RunnerFormat.ini line 1: ArchiveKeySchemeA=(value not shown) is refused: 64 characters, where 4 to 63 are "
       "allowed; the built-in value stays",
       true},
      {"a file over 64 KiB", [](const std::string& p) { std::ofstream(p) << std::string(70000, '#'); },
       "RunnerFormat.ini is refused: it holds 70000 bytes, more than the 65536 a settings file may; the built-in "
       "format values stay",
       true},
      {"a folder", [](const std::string& p) { fs::create_directories(p); },
       "RunnerFormat.ini is refused: it is a folder; the built-in format values stay", true},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "RunnerFormat.ini is refused: it is not a plain file (a pipe, a socket or a device); the built-in format "
       "values stay",
       true},
      {"a link out of the game folder",
       [&](const std::string& p) {
         std::ofstream(outside) << "ScramblerShift=2\r\n";
         fs::create_symlink(outside, p);
       },
       "RunnerFormat.ini is refused: the link " + path + " leads out of the game folder ", true},
      // A key string on a refused line is never printed: the line is named
      // by its number and the known key's name only.
      {"a key string after a colon",
       [](const std::string& p) { std::ofstream(p) << "ArchiveKeySchemeA: " << std::string(20, 'Q') << "\r\n"; },
       "RunnerFormat.ini line 1: the ArchiveKeySchemeA line is no Key=Value line; ignored", true},
      {"a key string after a tab",
       [](const std::string& p) { std::ofstream(p) << "; keys\r\narchivekeyschemeb\t" << std::string(20, 'Q') << "\r\n"; },
       "RunnerFormat.ini line 2: the ArchiveKeySchemeB line is no Key=Value line; ignored", true},
      {"a key string alone", [](const std::string& p) { std::ofstream(p) << std::string(20, 'Q') << "\r\n"; },
       "RunnerFormat.ini line 1: no Key=Value line; ignored", true},
      {"a key string in the key",
       [](const std::string& p) {
         std::ofstream(p) << "ArchiveKeySchemeA " << std::string(12, 'Q') << "=" << std::string(12, 'Q') << "\r\n";
       },
       "RunnerFormat.ini line 1: a key beginning with ArchiveKeySchemeA is not known; ignored", true},
      // A file saved as "UTF-8 with BOM": the mark is not part of the first key.
      {"a byte-order mark before the first value",
       [](const std::string& p) { std::ofstream(p) << "\xEF\xBB\xBFScramblerShift=4\r\n"; },
       "RunnerFormat.ini sets ScramblerShift=4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(WritingGame()));
    c.plant(path);
    const scenario::RunResult run = Run(60);
    fs::remove(outside);
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("played.txt"), "played") << run;
    EXPECT_EQ(Count(run.err, "runner: " + c.said), 1u) << run;
    if (c.inErrorLog) {
      EXPECT_EQ(ErrorLog().compare(0, c.said.size(), c.said), 0) << ErrorLog();
    } else {
      EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
    }
    EXPECT_EQ(run.err.find(std::string(12, 'Q')), std::string::npos) << "a key string was printed";
    EXPECT_EQ(ErrorLog().find(std::string(12, 'Q')), std::string::npos) << "a key string was logged";
  }
}

// An intact, scrambled CommonEvent.dat fails its check under scrambler
// values of the settings file that differ from the ones it was made with
// (and Game.dat, which has no check, does not read): the report names the
// settings file, and the file keeps its name (it is often the game's only
// copy). Without the settings file the same file plays.
TEST_F(StartFilesScenario, ADataFileFailingUnderTheSettingsFilesScramblerKeepsItsName) {
  struct Case {
    const char* name;
    std::string file;      // the scrambled file under Data/BasicData/
    std::string settings;  // "" no settings file
    std::string cause;     // after the settings' line and "... the data: <path>"; "" the game plays
    std::string box;       // a part of the box's text
    int32_t madeWithStride1 = 1;  // the first stride the file was scrambled with
  };
  const std::vector<Case> cases{
      {"no settings file", "CommonEvent.dat", "", "", ""},
      {"the built-in values named", "CommonEvent.dat", "ScramblerStride1=1\r\nScramblerShift=4\r\n", "", ""},
      {"other strides", "CommonEvent.dat", "ScramblerStride1=3\r\n",
       " failed its check under them and keeps its name", "may not match the data."},
      {"other strides, Game.dat (which has no check)", "Game.dat", "ScramblerStride1=3\r\n",
       " does not read under them", "Game.dat is damaged"},
      // Saved as "UTF-8 with BOM": the file's own strides on line 1 are taken
      // and its data plays (mended: the mark made the key unknown).
      {"the data's own strides after a byte-order mark", "CommonEvent.dat", "\xEF\xBB\xBFScramblerStride1=3\r\n", "",
       "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const shellgame::GameSpec game = WritingGame();
    ASSERT_TRUE(WriteGame(game));
    gamefiles::HeaderOptions scrambled;
    scrambled.form = HeaderForm::Scrambled;
    scrambled.seeds = {17, 99, 3};
    scrambled.utf8 = true;
    g_FormatSettings.scramblerStrides[0] = c.madeWithStride1;
    const std::vector<uint8_t> bytes = c.file == "Game.dat"
                                           ? gamefiles::MakeGameDat(game.gameDat, scrambled)
                                           : gamefiles::MakeCommonEventFile(game.commonEvents, scrambled);
    g_FormatSettings = DefaultFormatSettings();
    const std::string relative = "Data/BasicData/" + c.file;
    ASSERT_TRUE(WriteFile(relative, std::string(bytes.begin(), bytes.end())));
    if (!c.settings.empty()) ASSERT_TRUE(WriteFile(kFormatSettingsFileName, c.settings));
    const scenario::RunResult run = Run(60);
    EXPECT_EQ(ReadFile(relative), std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(Exists(relative + ".broken"));
    if (c.cause.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run;
      EXPECT_EQ(ReadFile("played.txt"), "played") << run;
      continue;
    }
    EXPECT_EQ(run.exitCode, 1) << run;
    const std::string cause =
        "RunnerFormat.ini sets the scrambler (ScramblerStride1=3, ScramblerStride2=2, ScramblerStride3=5, "
        "ScramblerShift=4), which may not match the data: " +
        folder_ + relative + c.cause;
    EXPECT_NE(ErrorLog().find(cause + "\r\n"), std::string::npos) << ErrorLog();
    const size_t said = run.err.find("runner: " + cause);
    const size_t box = run.err.find(c.box);
    ASSERT_NE(said, std::string::npos) << run;
    ASSERT_NE(box, std::string::npos) << run;
    EXPECT_LT(said, box) << run;
    EXPECT_EQ(run.err.find("altered or damaged"), std::string::npos) << run;
  }
}

// A data folder that is the player's own link to another disk is refused
// by the path rule: the line before the "not found" box says that a link
// leading out of the game folder was refused, on standard error and in the
// error log.
TEST_F(StartFilesScenario, ADataFolderLinkedOutOfTheGameFolderIsNamedAsTheCause) {
  const std::string elsewhere = folder_.substr(0, folder_.size() - 1) + "-other-disk/";
  fs::remove_all(elsewhere);
  fs::create_directories(elsewhere);
  ASSERT_TRUE(WriteGame(WritingGame()));
  fs::rename(folder_ + "Data", elsewhere + "Data");
  fs::create_directory_symlink(elsewhere + "Data", folder_ + "Data");
  const scenario::RunResult run = Run(60);
  fs::remove_all(elsewhere);
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_FALSE(Exists("played.txt"));
  const std::string cause = folder_ + "Data/BasicData/Game.dat cannot be read: the link " + folder_ +
                            "Data leads out of the game folder ";
  const size_t said = run.err.find("runner: " + cause);
  const size_t box = run.err.find("Game.dat\" was not found");
  ASSERT_NE(said, std::string::npos) << run;
  ASSERT_NE(box, std::string::npos) << run;
  EXPECT_LT(said, box) << run;
  EXPECT_NE(run.err.find("links there are refused", said), std::string::npos) << run;
  EXPECT_NE(ErrorLog().find(cause), std::string::npos) << ErrorLog();
  EXPECT_FALSE(Exists("Game.ini"));
}

// Private font files are kept whole for the run: past their budget (64 MiB)
// a later file is not added, with a line that names it, and the game plays.
// Each file here is an installed face followed by bytes it does not read:
// the first fills the budget exactly and is added.
TEST_F(StartFilesScenario, FontFilesPastTheirBudgetAreNotAddedAndTheGamePlays) {
  const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream in(face, std::ios::binary);
  if (!in) GTEST_SKIP() << face << " is not installed";
  const std::string faceBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr size_t kBudget = size_t{64} << 20;
  std::string first = faceBytes;
  first.resize(kBudget, '\0');
  std::string font = faceBytes;
  font.append(size_t{40} << 20, '\0');
  ASSERT_TRUE(WriteGame(WritingGame()));
  ASSERT_TRUE(WriteFile("First.ttf", first));
  ASSERT_TRUE(WriteFile("Data/Second.ttf", font));
  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("played.txt"), "played");
  const std::string log = ErrorLog();
  // In the game's language (the basic game is a Japanese game).
  EXPECT_EQ(Count(log, " はフォントとして追加しません："), 1u) << log;
  EXPECT_NE(log.find("Data/Second.ttf はフォントとして追加しません：その " + std::to_string(font.size()) +
                     " バイトと、先に追加したフォントの " + std::to_string(kBudget) + " バイトで、予算の " +
                     std::to_string(kBudget) + " バイトを超えます"),
            std::string::npos)
      << log;
}

}  // namespace
