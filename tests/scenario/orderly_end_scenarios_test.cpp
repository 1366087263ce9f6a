// How the runner ends and what it tells a launcher or a script: a map that
// cannot be loaded is a failed end (exit code 1) after its box, whether it
// is the start map or one a transfer enters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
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

}  // namespace
