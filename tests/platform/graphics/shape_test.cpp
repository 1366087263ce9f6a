// Rectangles, lines, triangles and ellipses: exact pixel coverage.
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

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

namespace {

// Whether the pixel centre (px, py) lies inside the convex polygon: every
// edge of the counter-clockwise outline has it on its inner side, a centre
// exactly on an edge counting for left edges and top edges only.
bool CentreInside(const std::vector<double>& xs, const std::vector<double>& ys, double px, double py) {
  const size_t n = xs.size();
  double area = 0;
  for (size_t i = 0; i < n; ++i) area += xs[i] * ys[(i + 1) % n] - xs[(i + 1) % n] * ys[i];
  for (size_t i = 0; i < n; ++i) {
    const size_t a = area > 0 ? i : n - 1 - i, b = area > 0 ? (i + 1) % n : (2 * n - 2 - i) % n;
    const double dx = xs[b] - xs[a], dy = ys[b] - ys[a];
    const double ex = -dy, ey = dx, ec = -(ys[a] * dx) + xs[a] * dy;
    const double v = ex * px + ey * py + ec;
    if (!(v > 0 || (v == 0 && (ex > 0 || (ex == 0 && ey > 0))))) return false;
  }
  return true;
}

}  // namespace

// The spans a turned picture is drawn through cover exactly the pixels whose
// centres the outline holds, edge ties included: random quadrilaterals and
// triangles with corners anywhere, on pixel centres and on whole pixels
// (edges running through rows of centres), tiny and huge ones, compared with
// the pixel-by-pixel test over the clipped box.
TEST(ConvexSpansTest, SpansCoverExactlyThePixelCentresInside) {
  std::mt19937 rng(6607);
  constexpr int kClipW = 64, kClipH = 48;
  int covered = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int kind = trial % 5;
    // A parallelogram as a turned, zoomed picture gives, or a random triangle.
    const bool triangle = trial % 7 == 0;
    auto coordinate = [&](double scale) {
      double v = std::uniform_real_distribution<double>(-20, 110)(rng) * scale;
      if (kind == 1) v = std::floor(v) + 0.5;  // on pixel centres
      if (kind == 2) v = std::floor(v);        // on whole pixels
      return v;
    };
    const double scale = kind == 3 ? 1e7 : 1;  // far corners: the long, slanted edges of a huge picture
    std::vector<double> xs, ys;
    if (triangle) {
      for (int i = 0; i < 3; ++i) {
        xs.push_back(coordinate(scale));
        ys.push_back(coordinate(scale));
      }
    } else {
      const double cx = coordinate(1), cy = coordinate(1);
      const double angle = kind == 4 ? (rng() % 8) * 3.14159265358979323846 / 4
                                     : std::uniform_real_distribution<double>(0, 6.3)(rng);
      const double hw = std::uniform_real_distribution<double>(0.2, 40)(rng) * (kind == 3 ? 1e6 : 1);
      const double hh = std::uniform_real_distribution<double>(0.2, 40)(rng);
      const double c = std::cos(angle), s = std::sin(angle);
      for (auto [u, v] : {std::pair{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}) {
        xs.push_back(cx + c * u - s * v);
        ys.push_back(cy + s * u + c * v);
      }
    }
    if (trial % 2) {  // either winding
      std::reverse(xs.begin(), xs.end());
      std::reverse(ys.begin(), ys.end());
    }
    Platform::Internal::ConvexSpans spans;
    const bool any = Platform::Internal::ConvexSpansOf(xs.data(), ys.data(), int(xs.size()), kClipW, kClipH, &spans);
    for (int y = 0; y < kClipH; ++y)
      for (int x = 0; x < kClipW; ++x) {
        const bool expected = CentreInside(xs, ys, x + 0.5, y + 0.5);
        const int j = y - spans.y, i = x - spans.x;
        const bool got = any && j >= 0 && j < spans.h && i >= spans.begin[size_t(j)] && i < spans.end[size_t(j)];
        ASSERT_EQ(got, expected) << "trial " << trial << " pixel " << x << "," << y;
        covered += got;
      }
  }
  EXPECT_GT(covered, 50000);  // the cases covered something
}
