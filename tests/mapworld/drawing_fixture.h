// A map world drawn on a tiny screen: 16-pixel tiles, a 4 x 3 tile screen,
// a generated base tile sheet and character sheets, the graphic cache
// cleared and the back buffer black.
#pragma once

#include <string>
#include <vector>

#include "gamedata/database/database.h"
#include "mapworld/map_scene.h"
#include "platform/graphics/surface.h"
#include "presentation/graphic_cache.h"
#include "tests/mapworld/drawing_golden.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/support/image_writer.h"

namespace drawtest {

inline constexpr int32_t kTile = 16;
inline constexpr int32_t kScreenW = 4 * kTile, kScreenH = 3 * kTile;
inline constexpr uint32_t kBlack = 0xFF000000u;
inline constexpr size_t kExtraGraphicSetting = 5, kDirectionGraphicsSetting = 1;

// Base cell i: a colour of its own.
inline uint32_t BaseColour(int32_t cell) {
  return 0xFF000000u + (static_cast<uint32_t>(40 + 10 * cell) << 8) + static_cast<uint32_t>(200 - 10 * cell);
}
// Character cell k (1-based) of a 3 x 4 sheet: red steps by cell.
inline uint32_t CellColour(int32_t k, uint32_t base = 0xFF000060u) {
  return base + (static_cast<uint32_t>(20 * k) << 16);
}

class MapDrawTest : public maptest::MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    g_TileSize = kTile;
    g_ScreenWidth = kScreenW;
    g_ScreenHeight = kScreenH;
    g_GameDataPath = folder_ + "/Data/";
    g_BasicGameData.byteSettings[kExtraGraphicSetting] = 0;  // no System database here
    g_BasicGameData.byteSettings[kDirectionGraphicsSetting] = 4;  // four-direction sheets
    g_Player = Game_Player();
    Platform::ReleaseAllImages();
    ClearGraphicCache();
    Platform::Internal::ResizeBackBuffer(kScreenW, kScreenH);
    Platform::SetDrawTarget(Platform::kBackBuffer);
    Platform::SetDrawTint(255, 255, 255);
    Platform::SetSamplingMode(0);
    gfxtest::FillBack(kBlack);
    g_VisibleTileRange = VisibleTileRange();
    std::vector<uint32_t> base;
    for (int i = 0; i < 16; ++i) base.push_back(BaseColour(i));
    Put("Data/Base.png", imagefiles::CellSheet(8, 2, kTile, kTile, base));
    PutSheet("Hero.png", 0xFF000060u);
  }
  void TearDown() override {
    ClearGraphicCache();
    Platform::ReleaseAllImages();
    // The scene's windows read databases these tests do not write; the
    // missed read must not reach the next test's first command.
    g_DbReadMissed = 0;
    MapWorldTest::TearDown();
  }
  // A 3-pattern character sheet of 16 x 24 cells, cell k coloured CellColour(k, base).
  void PutSheet(const std::string& name, uint32_t base, int cellH = 24) {
    std::vector<uint32_t> colours;
    for (int k = 1; k <= 12; ++k) colours.push_back(CellColour(k, base));
    Put("Data/" + name, imagefiles::CellSheet(3, 4, kTile, cellH, colours));
  }
  // A tile set on Base.png whose base tiles carry the flags.
  static Tileset Sheet(const std::vector<int32_t>& flags) {
    Tileset set = maptest::Tiles(flags);
    set.images[0] = "Base.png";
    return set;
  }
  static void Clear() { gfxtest::FillBack(kBlack); }
  static uint32_t At(int x, int y) { return gfxtest::Back(x, y); }
};

}  // namespace drawtest
