// The tile map renderer on tiny generated sheets: passes by draw kind,
// autotile quarters and animation, loops and scroll, zoom, and damaged
// tile values that must draw nothing rather than read past the images; a
// negative one ends the game after its report.
#include "mapworld/drawing/tile_map_renderer.h"

#include "presentation/graphic_cache.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"
#include "shell/errors/error_box.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/mapworld/drawing_fixture.h"
#include "tests/mapworld/drawing_golden.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/support/image_writer.h"

namespace {

using drawtest::kBlack;
using drawtest::kTile;
using gfxtest::Back;
constexpr int32_t kHalf = kTile / 2;

// Base cell i is coloured 0xFF0000(i + 1) ... in the blue channel; autotile
// half cells carry (row, column) in red and green.
uint32_t MarkedCellColour(int32_t cell) { return 0xFF000000u + static_cast<uint32_t>(cell + 1); }
uint32_t QuarterColour(int32_t halfRow, int32_t halfColumn) {
  return 0xFF000000u + (static_cast<uint32_t>(halfRow + 1) << 16) + (static_cast<uint32_t>(halfColumn + 1) << 8);
}

class TileMapTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    Platform::ReleaseAllImages();
    ClearGraphicCache();
    g_GameDataPath = folder_ + "/Data/";
    SetErrorBoxShowsReports(true);
    Platform::Internal::ResizeBackBuffer(4 * kTile, 3 * kTile);
    gfxtest::FillBack(kBlack);
    g_VisibleTileRange = VisibleTileRange();
    std::vector<uint32_t> base;
    for (int i = 0; i < 16; ++i) base.push_back(MarkedCellColour(i));
    Put("Data/Base.png", imagefiles::CellSheet(8, 2, kTile, kTile, base));
    PutAutotile("Water.png", 2);
    view_.width = 4;
    view_.height = 3;
    for (auto& layer : layers_) layer.assign(12, 100000);
    view_.layers = &layers_;
    view_.baseImage = "Base.png";
    view_.autotileImages[0] = "Water.png";
    view_.tileFlags = &flags_;
    flags_.assign(64, 0);
    view_.screenWidth = 4 * kTile;
    view_.screenHeight = 3 * kTile;
    view_.tileSize = kTile;
  }
  void TearDown() override {
    ClearGraphicCache();
    Platform::ReleaseAllImages();
    SetErrorBoxShowsReports(false);
    GameDataTest::TearDown();
  }
  // extraHalves: half-tile columns past the last whole frame (a sheet that
  // is not a whole number of tiles wide).
  void PutAutotile(const std::string& name, int frames, int extraHalves = 0) {
    const int columns = 2 * frames + extraHalves, rows = 10;
    std::vector<uint32_t> colours;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) colours.push_back(QuarterColour(r, c));
    Put("Data/" + name, imagefiles::CellSheet(columns, rows, kHalf, kHalf, colours));
  }
  void Set(int layer, int x, int y, int32_t v) { layers_[static_cast<size_t>(layer)][static_cast<size_t>(x * 3 + y)] = v; }
  // Draws the three passes with every map row between.
  void DrawAll(TileMapRenderer& r) {
    g_VisibleTileRange = VisibleTileRange();
    r.DrawLayer(view_, 0, -1);
    for (int row = 0; row < view_.height; ++row) r.DrawLayer(view_, 1, row);
    r.DrawLayer(view_, 2, -1);
  }
  static uint32_t At(int tx, int ty, int dx = 1, int dy = 1) { return Back(tx * kTile + dx, ty * kTile + dy); }

  std::array<std::vector<int32_t>, 3> layers_;
  std::vector<int32_t> flags_;
  TileMapView view_;
};

TEST_F(TileMapTest, PassesFollowEachTilesDrawKindNotItsLayer) {
  Set(0, 0, 0, 1);                  // kind 0
  Set(1, 0, 0, 2);                  // kind 1: with its row
  Set(0, 1, 0, 3);                  // kind 2 on layer 0 holds back the whole cell
  Set(1, 1, 0, 4);                  // kind 0 above it, drawn only in pass 2
  Set(0, 2, 0, 5);
  Set(2, 2, 0, 6);                  // kind 0 on layer 2 over an empty layer 1
  flags_[2 + 32] = 0x100;
  flags_[3 + 32] = 0x10;
  TileMapRenderer r;
  r.Reload(view_);
  g_VisibleTileRange = VisibleTileRange();
  r.DrawLayer(view_, 0, -1);
  EXPECT_EQ(At(0, 0), MarkedCellColour(1)) << "pass 0 draws layer 0 and stops at the row tile";
  EXPECT_EQ(At(1, 0), kBlack) << "a kind-2 tile holds back its cell";
  EXPECT_EQ(At(2, 0), MarkedCellColour(6)) << "every layer of a kind-0 cell, bottom up";
  r.DrawLayer(view_, 1, 0);
  EXPECT_EQ(At(0, 0), MarkedCellColour(2));
  EXPECT_EQ(At(1, 0), kBlack);
  gfxtest::FillBack(kBlack);
  r.DrawLayer(view_, 2, -1);
  EXPECT_EQ(At(1, 0), MarkedCellColour(4)) << "pass 2 draws the held-back layers bottom up";
  EXPECT_EQ(At(0, 0), kBlack) << "nothing is drawn twice in a frame";
  EXPECT_EQ(At(2, 0), kBlack);
}

TEST_F(TileMapTest, AutotileQuartersComeFromTheirVariantRowsAndAnimateEveryTwentyFrames) {
  Set(0, 1, 1, 201234);  // autotile 2: quarters 1, 2, 3, 4
  TileMapRenderer r;
  for (int32_t frame : {0, 19, 20, 40}) {
    view_.frameCounter = frame;
    gfxtest::FillBack(kBlack);
    DrawAll(r);
    const int32_t f = (frame / 20) % 2;
    EXPECT_EQ(At(1, 1, 1, 1), QuarterColour(2 * 1, 2 * f)) << frame;
    EXPECT_EQ(At(1, 1, kHalf + 1, 1), QuarterColour(2 * 2, 2 * f + 1)) << frame;
    EXPECT_EQ(At(1, 1, 1, kHalf + 1), QuarterColour(2 * 3 + 1, 2 * f)) << frame;
    EXPECT_EQ(At(1, 1, kHalf + 1, kHalf + 1), QuarterColour(2 * 4 + 1, 2 * f + 1)) << frame;
  }
  EXPECT_EQ(r.AnimationStep(), 2);
  // Every quarter shape at once: the four corners of a lake.
  Set(0, 0, 0, 201234);
  Set(0, 1, 0, 204321);
  Set(0, 2, 0, 200000);
  Set(0, 3, 0, 203030);
  Set(0, 0, 2, 202222);
  view_.frameCounter = 20;
  gfxtest::FillBack(kBlack);
  DrawAll(r);
  EXPECT_TRUE(golden::MatchesGolden("autotile_quarters"));
}

// The query the variable operation asks (the cell of the sheet a quarter is
// drawn from, counted from 1 along the rows) names the cell drawn, in every
// quarter and animation frame: rows and columns as the test above sees them.
TEST_F(TileMapTest, AutotilePieceQueryNamesTheCellEachQuarterIsDrawnFrom) {
  Set(0, 1, 1, 201234);
  TileMapRenderer r;
  constexpr int32_t kColumns = 2 * 2;  // two frames of two halves
  auto cell = [](int32_t row, int32_t column) { return row * kColumns + column + 1; };
  for (int32_t frame : {0, 20}) {
    SCOPED_TRACE(frame);
    view_.frameCounter = frame;
    DrawAll(r);
    const int32_t f = frame / 20;
    constexpr int32_t kPiece = 3;
    EXPECT_EQ(r.DecodeAutotilePiece(kPiece, 5, 201234, 2, 2, true), cell(2 * 1, 2 * f));
    EXPECT_EQ(r.DecodeAutotilePiece(kPiece, 5, 201234, 3, 2, true), cell(2 * 2, 2 * f + 1));
    EXPECT_EQ(r.DecodeAutotilePiece(kPiece, 5, 201234, 2, 3, true), cell(2 * 3 + 1, 2 * f));
    EXPECT_EQ(r.DecodeAutotilePiece(kPiece, 5, 201234, 3, 3, true), cell(2 * 4 + 1, 2 * f + 1));
    // The other kinds: the codes plus 1 (each quarter's in quarter mode),
    // the current frame from 1, the frame count (2), the cell of the whole
    // tile (none), the frames of a cycle, the flag index; others -1.
    const struct {
      int32_t kind;
      bool quarters;
      int32_t x, y, want;
    } kinds[] = {
        {0, false, 2, 2, 2345}, {0, true, 2, 2, 2},  {0, true, 3, 2, 3},  {0, true, 2, 3, 4},
        {0, true, 3, 3, 5},     {1, true, 2, 2, f + 1}, {1, false, 3, 3, f + 1}, {2, true, 2, 2, 2},
        {2, false, 2, 2, 2},    {3, false, 2, 2, -1}, {4, true, 2, 2, 40}, {4, false, 3, 2, 40},
        {5, true, 2, 2, 5},     {6, true, 2, 2, -1},  {-1, false, 2, 2, -1},
    };
    for (const auto& k : kinds)
      EXPECT_EQ(r.DecodeAutotilePiece(k.kind, 5, 201234, k.x, k.y, k.quarters), k.want)
          << "kind " << k.kind << (k.quarters ? " quarters" : "") << " at " << k.x << "," << k.y;
  }
}

TEST_F(TileMapTest, QuartersOfASheetNotAWholeNumberOfTilesWideComeFromItsOwnRows) {
  // The cache cuts every half tile of a row, so a left-over half column
  // lengthens each row of cells; the quarters must still come from their
  // variant's rows.
  const struct {
    int frames, extraHalves;
  } cases[] = {{1, 1}, {2, 1}, {3, 1}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.extraHalves << " extra half columns");
    ClearGraphicCache();
    PutAutotile("Odd.png", c.frames, c.extraHalves);
    view_.autotileImages[0] = "Odd.png";
    Set(0, 1, 1, 201234);
    TileMapRenderer r;
    for (int32_t frame : {0, 20, 40}) {
      view_.frameCounter = frame;
      gfxtest::FillBack(kBlack);
      DrawAll(r);
      const int32_t f = (frame / 20) % c.frames;
      EXPECT_EQ(At(1, 1, 1, 1), QuarterColour(2 * 1, 2 * f)) << frame;
      EXPECT_EQ(At(1, 1, kHalf + 1, 1), QuarterColour(2 * 2, 2 * f + 1)) << frame;
      EXPECT_EQ(At(1, 1, 1, kHalf + 1), QuarterColour(2 * 3 + 1, 2 * f)) << frame;
      EXPECT_EQ(At(1, 1, kHalf + 1, kHalf + 1), QuarterColour(2 * 4 + 1, 2 * f + 1)) << frame;
    }
  }
}

TEST_F(TileMapTest, ScrollLoopsAndTheEmptyAutotile) {
  Set(0, 0, 0, 7);
  Set(0, 3, 2, 8);
  Set(1, 3, 2, 100000);  // the empty autotile does not stop the cell
  Set(2, 3, 2, 9);
  view_.scrollX = kTile;   // one tile right: map column 3 is screen column 2
  TileMapRenderer r;
  DrawAll(r);
  EXPECT_EQ(At(2, 2), MarkedCellColour(9));
  EXPECT_EQ(At(3, 0), kBlack) << "no wrap without a loop";
  view_.loopX = true;
  gfxtest::FillBack(kBlack);
  DrawAll(r);
  EXPECT_EQ(At(3, 0), MarkedCellColour(7)) << "the looping map wraps to column 0";
}

TEST_F(TileMapTest, DoubledPixelsAndZoomStretchAboutTheCentre) {
  Platform::Internal::ResizeBackBuffer(8 * kTile, 6 * kTile);
  Set(0, 1, 1, 10);
  view_.pixelScale = 2;
  view_.screenWidth = 8 * kTile;
  view_.screenHeight = 6 * kTile;
  TileMapRenderer r;
  gfxtest::FillBack(kBlack);
  DrawAll(r);
  EXPECT_EQ(Back(2 * kTile, 2 * kTile), MarkedCellColour(10));
  EXPECT_EQ(Back(4 * kTile - 1, 4 * kTile - 1), MarkedCellColour(10));
  EXPECT_EQ(Back(4 * kTile, 4 * kTile), kBlack);

  view_.pixelScale = 1;
  view_.zoom = 200;  // about (16, 16): tile (1, 1) covers 16..48
  view_.zoomCenterX = view_.zoomCenterY = kTile;
  gfxtest::FillBack(kBlack);
  DrawAll(r);
  EXPECT_EQ(Back(kTile, kTile), MarkedCellColour(10));
  EXPECT_EQ(Back(3 * kTile - 1, 3 * kTile - 1), MarkedCellColour(10));
  EXPECT_EQ(Back(3 * kTile, kTile), kBlack);

  // Both: the centre is in game pixels, doubled with the rest, so tile
  // (1, 1) covers 32..96 of the doubled screen.
  view_.pixelScale = 2;
  gfxtest::FillBack(kBlack);
  DrawAll(r);
  EXPECT_EQ(Back(2 * kTile - 1, 2 * kTile), kBlack);
  EXPECT_EQ(Back(2 * kTile, 2 * kTile), MarkedCellColour(10));
  EXPECT_EQ(Back(6 * kTile - 1, 6 * kTile - 1), MarkedCellColour(10));
  EXPECT_EQ(Back(6 * kTile, 3 * kTile), kBlack);
}

TEST_F(TileMapTest, DamagedValuesDrawNothingAndNeverReadPastTheImages) {
  Put("Data/Narrow.png", imagefiles::CellSheet(1, 10, kHalf, kHalf, {}));  // narrower than a tile
  view_.autotileImages[1] = "Narrow.png";
  Set(0, 0, 0, 3300000);  // autotile 33: past the 31 slots
  Set(0, 1, 0, 301111);   // the narrow autotile
  Set(0, 2, 0, 209999);   // quarter codes past the five variants
  Set(0, 3, 0, 200000 + 1);  // codes 0, 0, 0, 1: drawn
  Set(0, 0, 1, 999);      // past the base sheet
  Set(0, 1, 1, -5);       // negative
  Set(0, 2, 1, -6);
  TileMapRenderer r;
  DrawAll(r);
  DrawAll(r);
  EXPECT_EQ(At(0, 0), kBlack);
  EXPECT_EQ(At(1, 0), kBlack);
  EXPECT_EQ(At(2, 0), kBlack);
  EXPECT_EQ(At(3, 0, kHalf + 1, kHalf + 1), QuarterColour(3, 1));
  EXPECT_EQ(At(0, 1), kBlack);
  EXPECT_EQ(At(1, 1), kBlack);
  size_t narrow = 0, negative = 0;
  for (const ErrorReport& e : RecordedErrorReports()) {
    if (e.line1.find("Narrow.png") != std::string::npos) ++narrow;
    if (e.line1 == "【エラー】") {
      ++negative;
      EXPECT_EQ(e.line3, "　=>　タイルID -5 　座標(レイヤー1 X:1 Y:1)");
    }
  }
  EXPECT_EQ(narrow, 1u) << "the small autotile is reported";
  EXPECT_EQ(negative, 1u) << "a negative value is reported once";
  // and the game ends after the frame with exit code 1 (it went on).
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_EQ(FatalShutdownExitCode(), 1);
  ClearFatalShutdownRequest();
}

TEST_F(TileMapTest, ABaseSheetOfAnotherWidthIsReportedWithTheWidthItShouldHave) {
  // Seven columns where a base sheet has eight: 112 pixels, not 128.
  std::vector<uint32_t> cells;
  for (int i = 0; i < 14; ++i) cells.push_back(MarkedCellColour(i));
  Put("Data/Seven.png", imagefiles::CellSheet(7, 2, kTile, kTile, cells));
  view_.baseImage = "Seven.png";
  Set(0, 0, 0, 1);
  TileMapRenderer r;
  DrawAll(r);
  size_t reports = 0;
  for (const ErrorReport& e : RecordedErrorReports()) {
    if (e.line1.find("基本タイルセット") == std::string::npos) continue;
    ++reports;
    EXPECT_EQ(e.line1, "基本タイルセットの横サイズが" + std::to_string(8 * kTile) + "ピクセルになっていません！ => 横" +
                           std::to_string(7 * kTile) + "ピクセル");
  }
  EXPECT_EQ(reports, 1u);
  EXPECT_EQ(At(0, 0), MarkedCellColour(1)) << "the sheet is still drawn";
}

// Values that are merely unusual draw nothing and end nothing.
TEST_F(TileMapTest, UnusualValuesDoNotEndTheGame) {
  Set(0, 0, 0, 3300000);
  Set(0, 1, 0, 999);
  Set(0, 2, 0, 100000);
  TileMapRenderer r;
  DrawAll(r);
  EXPECT_FALSE(FatalShutdownRequested());
}

}  // namespace
