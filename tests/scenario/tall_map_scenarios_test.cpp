// A hostile map through the real runner: a map 1 tile wide and 4,194,304
// tall, storing no tiles, draws its frames in a small address space. The
// draw order and the event row index take what the screen and the events
// need, not a bucket for each row (they took 2.6 GB a frame).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenario/scenario_harness.h"
#include "tests/support/game_file_writer.h"

namespace {

constexpr int32_t kTallMapHeight = 4194304;
// The player stands far down the map, an event two tiles below it.
constexpr int32_t kTallStartY = 4000000;

class TallMapScenario : public scenario::ScenarioTest {};

TEST_F(TallMapScenario, AMapOneTileWideAndFourMillionTallDrawsInASmallAddressSpace) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  shellgame::GameSpec game = scenario::BasicGame();
  game.startX = 0;
  game.startY = kTallStartY;
  ASSERT_TRUE(WriteGame(game));
  MapData tall;
  tall.header.width = 1;
  tall.header.height = kTallMapHeight;
  for (auto& layer : tall.layers) layer.clear();
  tall.events.push_back(scenario::MakeEvent(1, 0, kTallStartY + 2, 0, {}, scenario::kMarkerSheet));
  gamefiles::MapFileOptions options;
  options.utf8 = true;
  options.omitTiles = true;
  const std::vector<uint8_t> bytes = gamefiles::MakeMapFile(tall, options);
  ASSERT_TRUE(WriteFile("Data/" + game.maps[0].fileName, std::string(bytes.begin(), bytes.end())));
  // The map's cells take 50 MB; the order and the row index built for
  // every row took 2.6 GB.
  LimitAddressSpace(uint64_t{1} << 30);
  const scenario::RunResult run = Run(90);
  EXPECT_EQ(run.signal, 0) << run;
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ErrorLog(), "");
  // The hero and the marker event below it, on the map's one column.
  EXPECT_TRUE(ScreenshotMatchesGolden("tall_map"));
#endif
}

}  // namespace
