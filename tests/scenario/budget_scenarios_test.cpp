// Hostile games through the real runner: memory that runs out on the way
// ends the game in order (exit 1, the report, Game.ini written), never with
// an abort.
#include <gtest/gtest.h>

#include <string>

#include "tests/scenario/scenario_harness.h"
#include "tests/support/game_file_writer.h"


namespace {

class BudgetScenario : public scenario::ScenarioTest {};

// The start map declares 10,000 x 10,000 cells and stores no tiles: within
// the cell budget, but its layers take 1.2 GB, more than the 1 GB the run may
// have. The allocation fails; the game ends through the orderly shutdown.
TEST_F(BudgetScenario, MemoryRunningOutEndsTheGameInOrder) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  shellgame::GameSpec game = scenario::BasicGame();
  ASSERT_TRUE(WriteGame(game));
  MapData huge;
  huge.header.width = 10000;
  huge.header.height = 10000;
  for (auto& layer : huge.layers) layer.clear();
  gamefiles::MapFileOptions options;
  options.utf8 = true;
  options.omitTiles = true;
  const std::vector<uint8_t> bytes = gamefiles::MakeMapFile(huge, options);
  ASSERT_TRUE(WriteFile("Data/" + game.maps[0].fileName, std::string(bytes.begin(), bytes.end())));
  LimitAddressSpace(uint64_t{1} << 30);
  const scenario::RunResult run = Run(120);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run;
  EXPECT_NE(ErrorLog().find("out of memory"), std::string::npos) << ErrorLog();
  // Game.ini is written at the end, saying the game is no longer starting.
  EXPECT_NE(GameIni().find("\r\nStart=0\r\n"), std::string::npos) << GameIni();
#endif
}

}  // namespace
