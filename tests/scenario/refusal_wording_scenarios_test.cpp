// The words a player reads for a name the runner refuses and a folder it
// cannot write in: the rule the name broke (a map named with a trailing
// separator is no missing file: the file is there), and a folder without
// the right to write in it named as such, not as the system's bare error.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

using Environment = std::vector<std::pair<std::string, std::string>>;

class RefusalWordingScenario : public scenario::ScenarioTest {
 protected:
  // The cause line on standard error and, without the game folder in front,
  // in the error log.
  void ExpectCause(const scenario::RunResult& run, const std::string& cause) {
    EXPECT_NE(run.err.find("runner: " + folder_ + cause + "\n"), std::string::npos) << run;
    EXPECT_NE(ErrorLog().find(cause), std::string::npos) << ErrorLog();
  }
};

// The start map's name in the database ends with a separator while the map
// file itself is there: the cause says the name broke the rule, in the
// player's language, and the file is left as it was.
TEST_F(RefusalWordingScenario, AMapNameEndingInASeparatorIsToldAsSuch) {
  struct Row {
    const char* locale;
    const char* why;  // after the file's name
  };
  const Row rows[] = {
      {"en_US.UTF-8", " cannot be read: the name ends with a separator"},
      {"ja_JP.UTF-8", "を読み込めません：名前が区切り文字で終わっています"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locale);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    shellgame::GameSpec game = scenario::BasicGame();
    ASSERT_TRUE(WriteGame(game));
    const std::string map = ReadFile("Data/" + game.maps[0].fileName);
    ASSERT_FALSE(map.empty());
    // The map list names the same file with a separator after it.
    game.maps[0].fileName += "/";
    WriteGame(game);  // its map file cannot be written under that name
    ASSERT_EQ(ReadFile("Data/" + scenario::BasicGame().maps[0].fileName), map);
    const scenario::RunResult run = Run(60, {}, {{"LC_ALL", row.locale}});
    EXPECT_EQ(run.signal, 0) << run;
    ExpectCause(run, "Data/" + game.maps[0].fileName + row.why);
    EXPECT_EQ(run.err.find("there is no such file"), std::string::npos) << run;
    EXPECT_EQ(ReadFile("Data/" + scenario::BasicGame().maps[0].fileName), map) << "the map file was touched";
  }
}

// A save into a folder the player has no right to write in (run as another
// user: the superuser's rights bind nothing): the cause line names the
// missing permission in the player's language, not "cannot be written in"
// with the system's words, and nothing is written there.
TEST_F(RefusalWordingScenario, ASaveFolderWithoutWriteRightsIsToldAsAMissingPermission) {
  struct Row {
    const char* locale;
    const char* cause;  // "@" the game folder
  };
  const Row rows[] = {
      {"en_US.UTF-8", "Save/SaveData01.sav cannot be written: there is no permission to write in the folder @Save"},
      {"ja_JP.UTF-8", "Save/SaveData01.savに書き込めません：フォルダー @Save に書き込む権限がありません"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locale);
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "Save");
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({Line(0, {Code::SaveLoad, 0, 1})})));
    ASSERT_TRUE(scenario::AsAnotherUser::HandOver(folder_));
    ASSERT_EQ(chmod((folder_ + "Save").c_str(), 0555), 0);
    WriteInput("0 key Z down\n");
    scenario::RunResult run;
    {
      scenario::AsAnotherUser user(true);
      ASSERT_TRUE(user.Usable(true));
      run = Run(60, {}, {{"LC_ALL", row.locale}});
    }
    ASSERT_EQ(chmod((folder_ + "Save").c_str(), 0755), 0);
    EXPECT_EQ(run.exitCode, 0) << run;
    std::string cause = row.cause;
    cause.replace(cause.find('@'), 1, folder_);
    ExpectCause(run, cause);
    EXPECT_EQ(run.err.find("cannot be written in"), std::string::npos) << run;
    EXPECT_TRUE(fs::is_empty(folder_ + "Save"));
  }
}

}  // namespace
