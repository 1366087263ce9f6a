// The tallest and widest maps a game may have (MapData::kMaxSideTiles a
// side) at the largest tile size: their drawn positions and scroll reach
// past a billion quarter pixels, and what is worked out from them (a jump's
// frames, a looping view's period, a saved view) stays within the int range
// and lands where it does on an ordinary map. In the sanitizer build an
// overflow on the way stops the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gamedata/saves/save_buffer.h"
#include "mapworld/map/map_save.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/save_writer.h"

namespace {

constexpr int32_t kSide = MapData::kMaxSideTiles;
constexpr int32_t kTile = MapData::kLargestTileSize;
constexpr int32_t kSaveVersion = 143;
// The hero's half-tile row among the party's attribute variables.
constexpr int32_t kHeroHalfTileY = 9180003;

class TallMapExtentTest : public maptest::MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    g_TileSize = kTile;
  }
  // Enters a map of w x h tiles that stores no tiles, as such a map is
  // read from its file.
  void EnterUnstoredMap(int32_t w, int32_t h) {
    MapData written;
    written.header.width = w;
    written.header.height = h;
    for (auto& layer : written.layers) layer.clear();
    WriteMapFiles(maptest::BlankMap(1, 1), maptest::Tiles({0}));
    gamefiles::MapFileOptions options;
    options.utf8 = true;
    options.omitTiles = true;
    Put("Data/MapData/Test.mps", gamefiles::MakeMapFile(written, options));
    MapData loaded;
    ASSERT_TRUE(loaded.Load(folder_ + "/Data/", "MapData/Test.mps"));
    g_Map.mapData = std::move(loaded);
    g_Map.EnterLoadedMap(0);
    ASSERT_EQ(g_Map.Height(), h);
  }
};

// On the last rows of the tallest map (each of its loads fills 100 MB of
// layers, so one map serves these checks), where a game places the hero:
// - a jump: each frame's drawn position lies between where it left and
//   where it lands. The frames left times a drawn position of 1.6 billion
//   quarter pixels overflowed, and the jumper was drawn far off its path.
// - the view of the map looping up and down, scrolled up by a few pixels:
//   it stays at the bottom (scroll plus period overflowed, and the view
//   jumped to the map's top), and counts one wrap.
TEST_F(TallMapExtentTest, OnTheLastRowsOfTheTallestMapAWrittenRowAJumpAndALoopingViewStayInPlace) {
  EnterUnstoredMap(1, kSide);
  const int32_t bottom = 2 * kSide - 2;
  // A game writes the hero's row: it was held a million half tiles down.
  g_Variables.SetNumber(kHeroHalfTileY, bottom);
  ASSERT_EQ(g_Player.y, bottom);
  PlacePlayer(0, bottom);
  const int32_t from = g_Player.pixelY;
  ASSERT_EQ(int64_t{from}, int64_t{bottom} * kTile * 2);
  g_Player.Jump(0, -4 / g_Player.step);
  ASSERT_GT(g_Player.jumpFramesLeft, 0) << "the jump was refused";
  const int32_t to = HalfTileToPixels(g_Player.y);
  ASSERT_LT(to, from);
  for (int frame = 0; frame < 100 && g_Player.jumpFramesLeft > 0; ++frame) {
    g_Player.Game_Character::Update();
    ASSERT_GE(g_Player.pixelY, to) << "frame " << frame;
    ASSERT_LE(g_Player.pixelY, from) << "frame " << frame;
  }
  EXPECT_EQ(g_Player.jumpFramesLeft, 0);
  EXPECT_EQ(g_Player.pixelY, to);

  const int32_t period = static_cast<int32_t>(MapData::kMaxSideQuarterPixels);
  g_Map.loopY = 1;
  g_Map.scrollY = period - 8;
  EXPECT_EQ(g_Map.ScrollUp(16), 1);
  EXPECT_EQ(g_Map.scrollY, period - 24);
  g_Map.scrollY = 8;
  EXPECT_EQ(g_Map.ScrollUp(16), 0) << "over the top edge";
  EXPECT_EQ(g_Map.scrollY, period - 8);
}

// The same view at the right edge of the widest map looping sideways.
TEST_F(TallMapExtentTest, AtTheRightEdgeOfTheWidestLoopingMapTheViewStaysInPlace) {
  const int32_t period = static_cast<int32_t>(MapData::kMaxSideQuarterPixels);
  EnterUnstoredMap(kSide, 1);
  g_Map.loopX = 1;
  g_Map.scrollX = period - 8;
  g_Map.ScrollLeft(16);
  EXPECT_EQ(g_Map.scrollX, period - 24);
  g_Map.scrollX = 8;
  g_Map.ScrollLeft(16);
  EXPECT_EQ(g_Map.scrollX, period - 8) << "over the left edge";
}

// A jump of 50,000 tiles down a map of 65,536 rows rises above its path:
// its arc is the half of its frames squared, which overflowed into a drop
// far below the screen.
TEST_F(TallMapExtentTest, ALongJumpDownATallMapRisesAboveItsPath) {
  EnterUnstoredMap(1, 65536);
  PlacePlayer(0, 0);
  g_Player.Jump(0, 100000 / g_Player.step);
  ASSERT_GT(g_Player.jumpHalf, 46341) << "the half of its frames squared passes the int range";
  while (g_Player.jumpFramesLeft > g_Player.jumpHalf) g_Player.Game_Character::Update();
  const int64_t path = (int64_t{g_Player.pixelY} - g_Map.scrollY + 3) / 4 + kTile - g_Player.height;
  EXPECT_LT(g_Player.ScreenY(false).first, path - 1000000) << "at the top of the arc";
}

// A save made at the bottom of the tallest map gives back its view: the
// saved scroll was held to a million half tiles, near the top of such a
// map, and the view stayed there while the player stood at the bottom.
TEST_F(TallMapExtentTest, ASaveAtTheBottomOfTheTallestMapKeepsItsView) {
  const int32_t bottomScroll = static_cast<int32_t>(MapData::kMaxSideQuarterPixels - int64_t{g_ScreenHeight} * 4);
  for (const int32_t scroll : {bottomScroll, -bottomScroll}) {
    SCOPED_TRACE(scroll);
    savefiles::MapPart part;
    part.width = 2;
    part.height = 3;
    part.layers = {std::vector<int32_t>(6, 0), std::vector<int32_t>(6, 0), std::vector<int32_t>(6, 0)};
    part.scrollX = scroll;
    part.scrollY = scroll;
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteMapPart(w, part, kSaveVersion);
    SaveBuffer in;
    in.Reset(w.bytes);
    in.version = kSaveVersion;
    in.textIsUtf8 = 1;
    MapSaveState state;
    ASSERT_TRUE(ReadMapSaveData(state, in));
    EXPECT_EQ(state.scrollX, scroll);
    EXPECT_EQ(state.scrollY, scroll);
  }
}

}  // namespace
