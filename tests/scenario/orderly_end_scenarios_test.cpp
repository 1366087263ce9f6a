// How the runner ends and what it tells a launcher or a script: a map that
// cannot be loaded is a failed end (exit code 1) after its box, whether it
// is the start map or one a transfer enters; memory that runs out a little
// at a time ends the game in order too, with nothing left to open devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"


namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
namespace Code = EventCommandCode;

class OrderlyEndScenario : public scenario::ScenarioTest {};

struct UnloadableMapCase {
  const char* name;
  bool transfer;  // false: the start map's file is missing
};

TEST_F(OrderlyEndScenario, AMapThatCannotBeLoadedEndsTheGameWithExitCode1) {
  const UnloadableMapCase cases[] = {{"the start map", false}, {"the map a transfer enters", true}};
  for (const UnloadableMapCase& c : cases) {
    SCOPED_TRACE(c.name);
    shellgame::GameSpec game = scenario::BasicGameRunningOnce(
        c.transfer ? std::vector<EventCommandLine>{Line(0, {Code::Transfer, -1, 3, 3, 1, 0})}
                   : std::vector<EventCommandLine>{});
    game.maps.push_back(game.maps[0]);
    game.maps[1].fileName = "MapData/Lake.mps";
    ASSERT_TRUE(WriteGame(game));
    const std::string gone = c.transfer ? game.maps[1].fileName : game.maps[0].fileName;
    ASSERT_TRUE(std::filesystem::remove(folder_ + "Data/" + gone));
    const scenario::RunResult run = Run(120);
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(run.exitCode, 1) << run;
    // The box names the file the player misses.
    EXPECT_NE(run.err.find("message box"), std::string::npos) << run;
    EXPECT_NE(run.err.find(gone), std::string::npos) << run;
    // Ended in order: Game.ini says the game is no longer starting.
    EXPECT_NE(GameIni().find("\r\nStart=0\r\n"), std::string::npos) << GameIni();
  }
}

// The start event doubles a text to 1 MiB and then keeps copies of it in
// 400 string variables: within the string budget, but more than the 512 MiB
// the run may have (a silent game starts in about 220 MB). Memory runs out a mebibyte at a time, so hardly any is
// left when it does: the end must release before it allocates, and open no
// sound device it had not opened (the game plays no sound). Mended: the
// shutdown opened the sound mixer for the first time and crashed inside it.
TEST_F(OrderlyEndScenario, MemoryRunningOutBitByBitEndsTheGameInOrder) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  std::vector<EventCommandLine> lines{Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"x"})};
  for (int i = 0; i < 20; ++i) lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  for (int i = 1; i <= 400; ++i) lines.push_back(Line(0, {Code::StringOperation, kStr + i, kStringSet, 0}, {"\\s[0]"}));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  LimitAddressSpace(uint64_t{512} << 20);
  const scenario::RunResult run = Run(120);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find("runner: out of memory"), std::string::npos) << run;
  EXPECT_NE(ErrorLog().find("out of memory"), std::string::npos) << ErrorLog();
  EXPECT_NE(GameIni().find("\r\nStart=0\r\n"), std::string::npos) << GameIni();
#endif
}

}  // namespace
