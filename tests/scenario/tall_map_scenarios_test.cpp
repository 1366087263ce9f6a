// Hostile maps through the real runner: a map 1 tile wide and 4,194,304
// tall, storing no tiles, draws its frames in a small address space (the
// draw order and the event row index take what the screen and the events
// need, not a bucket for each row: they took 2.6 GB a frame); the tallest
// map a game may have plays at 48-pixel tiles down to its last row, and one
// row more is refused as too large.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/image_writer.h"

namespace {

constexpr int32_t kTallMapHeight = 4194304;
// The player stands far down the map, an event two tiles below it.
constexpr int32_t kTallStartY = 4000000;

class TallMapScenario : public scenario::ScenarioTest {
 protected:
  // The basic game whose one map is 1 tile wide and `height` tall, storing
  // no tiles, with the hero on row startY.
  bool WriteTallGame(shellgame::GameSpec& game, int32_t height, int32_t startY) {
    game.startX = 0;
    game.startY = startY;
    if (!WriteGame(game)) return false;
    MapData tall;
    tall.header.width = 1;
    tall.header.height = height;
    for (auto& layer : tall.layers) layer.clear();
    gamefiles::MapFileOptions options;
    options.utf8 = true;
    options.omitTiles = true;
    const std::vector<uint8_t> bytes = gamefiles::MakeMapFile(tall, options);
    return WriteFile("Data/" + game.maps[0].fileName, std::string(bytes.begin(), bytes.end()));
  }
};

namespace Code = EventCommandCode;
using scenario::Line;

// The largest tile size a game can choose, and the basic tile sheet's
// layout (8 x 2 cells) drawn at it.
constexpr int32_t kLargeTile = MapData::kLargestTileSize;
constexpr int kSheetColumns = 8, kSheetRows = 2;
// Variables the position writer fills: the hero's half-tile row.
constexpr int32_t kHeroRowVariable = scenario::kVar + 1;
constexpr int32_t kHeroHalfTileY = 9180003;
constexpr uint8_t kParallelAlways = 0x23;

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

// The tallest map a game may have, at 48-pixel tiles: its last rows lie
// 1.6 billion quarter pixels down. The hero starts five rows above the
// bottom and walks down: the view follows him to the map's bottom, and he
// stops on its last row.
TEST_F(TallMapScenario, TheTallestMapPlaysAtLargeTilesDownToItsLastRow) {
  constexpr int32_t kSide = MapData::kMaxSideTiles;
  shellgame::GameSpec game = scenario::BasicGame();
  game.gameDat.byteSettings[0] = kLargeTile;  // the tile size
  gamefiles::StoredCommonEvent writer;
  writer.event.name = "Write out the hero's row";
  writer.event.trigger = kParallelAlways;
  writer.event.commands = {
      Line(0, {Code::VariableOperation, kHeroRowVariable, kHeroHalfTileY, 0, 0}),
      Line(0, {Code::StringOperation, scenario::kStr + 1, scenario::kStringSet, 0}, {"\\v[1]"}),
      Line(0, {Code::StringOperation, scenario::kStr + 1, scenario::kStringWriteFile, 0}, {"row.txt"}),
      Line(0, {Code::EndOfList}),
  };
  game.commonEvents.push_back(writer);
  ASSERT_TRUE(WriteTallGame(game, kSide, kSide - 6));
  std::vector<uint32_t> colours;
  for (int i = 0; i < kSheetColumns * kSheetRows; ++i) colours.push_back(0xFF204000u + static_cast<uint32_t>(i * 8));
  const std::vector<uint8_t> sheet = imagefiles::CellSheet(kSheetColumns, kSheetRows, kLargeTile, kLargeTile, colours);
  ASSERT_TRUE(WriteFile("Data/MapChip/Tiles.png", std::string(sheet.begin(), sheet.end())));
  WriteInput("40 key Down down\n+400 key Down up\n");
  const scenario::RunResult run = Run(480);
  EXPECT_EQ(run.signal, 0) << run;
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(ReadFile("row.txt"), std::to_string(2 * (kSide - 1)));
  // The view at the map's bottom, the hero (facing down) on its last row.
  EXPECT_TRUE(ScreenshotMatchesGolden("tallest_map_bottom"));
}

// One row more than the tallest map: the start map is refused with the
// too-large map box, and the game ends as for a map it cannot load (exit
// code 1), the file keeping its name.
TEST_F(TallMapScenario, AMapOneRowTallerThanTheTallestIsRefusedAsTooLarge) {
  shellgame::GameSpec game = scenario::BasicGame();
  ASSERT_TRUE(WriteTallGame(game, MapData::kMaxSideTiles + 1, 0));
  const std::string file = ReadFile("Data/" + game.maps[0].fileName);
  const scenario::RunResult run = Run(90);
  EXPECT_TRUE(EndedForTooLargeFile(run, "The file MapData/Map000.mps is too large to read.",
                                   "Data/" + game.maps[0].fileName, file));
  EXPECT_NE(ErrorLog().find("Map transfer error"), std::string::npos) << ErrorLog();
  EXPECT_NE(GameIni().find("\r\nStart=0\r\n"), std::string::npos) << GameIni();
}

}  // namespace
