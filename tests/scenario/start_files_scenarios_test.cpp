// The files a start reads before the game plays, as a player and an author
// meet them: a Game.dat beside the runner, what RunnerFormat.ini set and
// refused, a data folder that is a link out of the game folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/format_settings.h"
#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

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

}  // namespace
