// Nine-cell skins: corners keep their size while sides and centre stretch,
// and a tiled skin centres its copies along each side.
#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/surface.h"
#include "presentation/windows/window_skin.h"
#include "tests/platform/graphics/graphics_test_util.h"

namespace {

using gfxtest::kBlack;
uint32_t CellColour(int cell) { return 0xFF101000u + static_cast<uint32_t>(cell + 1) * 16; }

class WindowSkinTest : public gfxtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Platform::Internal::ResizeBackBuffer(128, 64);
    gfxtest::FillBack(kBlack);
  }
  // Nine solid cells of the given size.
  void MakeCells(int w, int h) {
    for (int i = 0; i < 9; ++i) cells_[static_cast<size_t>(i)] = gfxtest::SolidImage(w, h, CellColour(i));
  }
  static uint32_t At(int x, int y) { return gfxtest::Back(x, y) | 0xFF000000u; }
  std::array<Platform::Handle, 9> cells_{};
};

TEST_F(WindowSkinTest, BlockKeepsCornersAndStretchesSidesAndCentre) {
  MakeCells(4, 4);
  DrawNineCellBlock(cells_, 10, 5, 50, 35, 4, 4, 1);
  struct Probe {
    int x, y, cell;
  } probes[] = {{10, 5, 0},  {13, 8, 0},  {14, 5, 1},  {45, 8, 1},  {46, 5, 2},  {49, 8, 2},  {10, 9, 3},
                {13, 30, 3}, {14, 9, 4},  {45, 30, 4}, {46, 9, 5},  {49, 30, 5}, {10, 31, 6}, {13, 34, 6},
                {14, 31, 7}, {45, 34, 7}, {46, 31, 8}, {49, 34, 8}};
  for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), CellColour(p.cell)) << p.x << "," << p.y;
  EXPECT_EQ(At(9, 5), kBlack);
  EXPECT_EQ(At(50, 34), kBlack);
  EXPECT_EQ(At(10, 35), kBlack);
}

TEST_F(WindowSkinTest, BlockScalesEveryCoordinate) {
  MakeCells(4, 4);
  DrawNineCellBlock(cells_, 2, 2, 20, 14, 4, 4, 2);
  EXPECT_EQ(At(4, 4), CellColour(0));
  EXPECT_EQ(At(11, 11), CellColour(0));
  EXPECT_EQ(At(12, 12), CellColour(4));
  EXPECT_EQ(At(39, 27), CellColour(8));
  EXPECT_EQ(At(40, 27), kBlack);
  EXPECT_EQ(At(3, 4), kBlack);
}

TEST_F(WindowSkinTest, TiledTopSideIsCentredAlongTheSide) {
  // Top cell: 16 wide, its first column marked; a 100-wide box leaves
  // (100 - 16) mod 32 = 20 over, so the copies start 10 pixels in.
  std::vector<uint32_t> top(16 * 16, CellColour(1));
  for (int y = 0; y < 16; ++y) top[static_cast<size_t>(y * 16)] = 0xFFFFFFFFu;
  for (int i = 0; i < 9; ++i) cells_[static_cast<size_t>(i)] = gfxtest::SolidImage(16, 16, CellColour(i));
  cells_[1] = gfxtest::MakeImage(16, 16, top);
  Platform::Internal::ResizeBackBuffer(128, 64);
  gfxtest::FillBack(kBlack);
  DrawWindowSkinPicture(cells_, 0.0, 0.0, 100.0, 48.0, 16, 16, 1, true, 0.0);
  EXPECT_EQ(At(16 + 10, 2), 0xFFFFFFFFu);
  EXPECT_EQ(At(16 + 10 + 16, 2), 0xFFFFFFFFu);
  EXPECT_EQ(At(16 + 9, 2), CellColour(1));
  EXPECT_EQ(At(16 + 11, 2), CellColour(1));
  // Stretched, the first column lands at the side's start.
  gfxtest::FillBack(kBlack);
  DrawWindowSkinPicture(cells_, 0.0, 0.0, 100.0, 48.0, 16, 16, 1, false, 0.0);
  EXPECT_EQ(At(16, 2), 0xFFFFFFFFu);
  EXPECT_EQ(At(0, 0), CellColour(0));
  EXPECT_EQ(At(99, 47), CellColour(8));
}

}  // namespace
