// Rectangles, lines, triangles and ellipses: exact pixel coverage.
#include "graphics_test_util.h"

using namespace gfxtest;
using namespace Platform;

namespace {

// The back buffer as rows of '#' (not black) and '.' (black).
std::string Picture(int w, int h) {
  std::string s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s += Back(x, y) == kBlack ? '.' : '#';
    s += '\n';
  }
  return s;
}

TEST_F(GraphicsTest, RectFilledAndOutlineExcludeRightAndBottom) {
  DrawRect(1, 1, 4, 3, kWhite, true);
  DrawRect(6, 0, 1 + 9, 5, kWhite, false);
  EXPECT_EQ(Picture(11, 6),
            "......####.\n"
            ".###..#..#.\n"
            ".###..#..#.\n"
            "......#..#.\n"
            "......####.\n"
            "...........\n");
  // Swapped corners give the same rectangle.
  FillBack(kBlack);
  DrawRect(4, 3, 1, 1, kWhite, true);
  EXPECT_EQ(Picture(5, 4), ".....\n.###.\n.###.\n.....\n");
}

TEST_F(GraphicsTest, OutlineDrawsEachPixelOnce) {
  SetBlendMode(2, 100);  // a pixel drawn twice would be brighter
  DrawRect(0, 0, 5, 4, kWhite, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      bool edge = x == 0 || y == 0 || x == 4 || y == 3;
      EXPECT_TRUE(Near(Back(x, y), edge ? 0xFF646464u : kBlack, 1)) << x << "," << y;
    }
}

TEST_F(GraphicsTest, LinesExcludeTheirEndPoint) {
  DrawLineSegment(0, 0, 5, 0, kWhite);
  DrawLineSegment(0, 2, 4, 4, kWhite);
  DrawLineSegment(7, 4, 7, 0, kWhite);  // upward
  EXPECT_EQ(Picture(8, 5),
            "#####...\n"
            ".......#\n"
            "#......#\n"
            ".##....#\n"
            "...#...#\n");
  FillBack(kBlack);
  DrawLineSegment(3, 3, 3, 3, kWhite);  // empty
  EXPECT_EQ(Back(3, 3), kBlack);
}

TEST_F(GraphicsTest, ThickLineCoversABand) {
  DrawLineSegment(1, 4, 9, 4, kWhite, 3);
  EXPECT_EQ(Picture(10, 7),
            "..........\n"
            "..........\n"
            "..........\n"
            ".########.\n"
            ".########.\n"
            ".########.\n"
            "..........\n");
}

TEST_F(GraphicsTest, TrianglesFilledByPixelCentres) {
  DrawTri(0, 0, 4, 0, 0, 4, kWhite, true);
  EXPECT_EQ(Picture(5, 5),
            "###..\n"
            "##...\n"
            "#....\n"
            ".....\n"
            ".....\n");
  // Two triangles sharing a diagonal cover a square exactly once.
  FillBack(kBlack);
  SetBlendMode(2, 100);
  DrawTri(2, 2, 10, 2, 10, 8, kWhite, true);
  DrawTri(2, 2, 10, 8, 2, 8, kWhite, true);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      bool in = x >= 2 && x < 10 && y >= 2 && y < 8;
      EXPECT_TRUE(Near(Back(x, y), in ? 0xFF646464u : kBlack, 1)) << x << "," << y;
    }
  // Outline.
  FillBack(kBlack);
  SetBlendMode(0, 255);
  DrawTri(0, 0, 4, 0, 0, 4, kWhite, false);
  EXPECT_EQ(Picture(5, 5),
            "#####\n"
            "#..#.\n"
            "#.#..\n"
            "##...\n"
            "#....\n");
  // Degenerate triangles draw nothing and do not fail.
  FillBack(kBlack);
  DrawTri(1, 1, 5, 5, 9, 9, kWhite, true);
  EXPECT_EQ(Back(5, 5), kBlack);
}

TEST_F(GraphicsTest, EllipseFilledAndOutline) {
  DrawEllipse(4, 3, 3, 2, kWhite, true);
  EXPECT_EQ(Picture(9, 7),
            ".........\n"
            "....#....\n"
            "..#####..\n"
            ".#######.\n"
            "..#####..\n"
            "....#....\n"
            ".........\n");
  FillBack(kBlack);
  DrawEllipse(5, 5, 4, 4, kWhite, false, 1);
  EXPECT_EQ(Picture(11, 11),
            "...........\n"
            ".....#.....\n"
            "...##.##...\n"
            "..#.....#..\n"
            "..#.....#..\n"
            ".#.......#.\n"
            "..#.....#..\n"
            "..#.....#..\n"
            "...##.##...\n"
            ".....#.....\n"
            "...........\n");  // the ring between radius 4 and radius 3
  // Zero radii: a line, then a point.
  FillBack(kBlack);
  DrawEllipse(2, 2, 0, 2, kWhite, true);
  EXPECT_EQ(Picture(5, 5), "..#..\n..#..\n..#..\n..#..\n..#..\n");
  FillBack(kBlack);
  DrawEllipse(2, 2, 0, 0, kWhite, true);
  EXPECT_EQ(Picture(5, 5), ".....\n.....\n..#..\n.....\n.....\n");
}

}  // namespace
