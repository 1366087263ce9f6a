// Blend modes, tint, sampling and the geometry of the image draws.
#include <cmath>
#include <functional>

#include "graphics_test_util.h"

using namespace gfxtest;
using namespace Platform;

namespace {

// One row of the blend table, read both by the formula below and by the draw under test, so the
// two work from the same inputs. The destination has to be opaque: the expected pixel is built
// with alpha 0xFF, and the formula never reads the destination's own alpha.
struct BlendCase {
  const char* name;
  int mode;
  int parameter;
  bool transparent;
  uint32_t dest;    // straight, opaque
  uint32_t source;  // straight
};

// Expected straight result of one channel by the mode's formula.
double ExpectChannel(const BlendCase& c, int shift) {
  // Works on straight values from 0 to 255 in doubles, so the single rounding happens when the
  // caller packs the result.
  double d = Channel(c.dest, shift), s = Channel(c.source, shift);
  double a = c.transparent ? Channel(c.source, 24) / 255.0 : 1.0;
  // An opaque draw does not weigh the destination by the source alpha, it darkens the source
  // instead. Source 0x80C08040 has red 192 and alpha 128, so red enters the formula as 192 * 128 /
  // 255, about 96.
  if (!c.transparent) s = s * Channel(c.source, 24) / 255.0;  // drawn as seen over black
  double op = c.mode == 0 ? 1.0 : c.parameter / 255.0;
  // Image alpha and parameter multiply into one weight. Alpha 128 with parameter 200 gives 0.502 *
  // 0.784, about 0.39. Mode 0 takes 1.0 for the parameter, so its rows may carry any number there.
  double ea = a * op;
  switch (c.mode) {
    case 0:
    case 1:
      return d * (1 - ea) + s * ea;
    case 2:
      // The destination is not faded here, so the sum can pass the top: 128 + 160 is held at 255.
      return std::min(255.0, d + s * ea);
    case 3:
      // The mirror case is held at the bottom: 128 - 160 gives 0.
      return std::max(0.0, d - s * ea);
    case 4:
    case 11:
      // Source and destination are multiplied as fractions of 255, then mixed in by the weight. At
      // full weight 128 and 128 give 128 * 128 / 255, about 64.
      return d * (1 - ea) + s * d / 255.0 * ea;
    case 10:
      // The source is inverted before the mix, so at full weight a source red of 192 gives 63
      // whatever the destination.
      return d * (1 - ea) + (255 - s) * ea;
  }
  // Reached for a mode without a formula above. A new mode in the table needs its case here first,
  // or the expected colour is meaningless.
  return -1;
}

class BlendModeTest : public GraphicsTest, public ::testing::WithParamInterface<BlendCase> {};

// Draws a 4 x 4 image at (2, 2), which covers pixels 2 to 5 on both axes. It reads one inner pixel
// and the last corner for the colour, then one pixel before the image and one past its right edge
// for the extent.
TEST_P(BlendModeTest, MatchesFormula) {
  const BlendCase& c = GetParam();
  FillBack(c.dest);
  Handle img = SolidImage(4, 4, c.source);
  ASSERT_NE(img, kNoHandle);
  SetBlendMode(c.mode, c.parameter);
  ASSERT_TRUE(DrawImage(2, 2, img, c.transparent));
  uint32_t expected = 0xFF000000u;
  // Shifts 0, 8 and 16 are the three colour channels; the alpha is already in place. The
  // comparison allows a difference of 2 because the draw may round at other steps than this
  // formula does.
  for (int s = 0; s < 24; s += 8) expected |= uint32_t(std::lround(ExpectChannel(c, s))) << s;
  EXPECT_TRUE(Near(Back(3, 3), expected, 2)) << c.name;
  EXPECT_TRUE(Near(Back(5, 5), expected, 2)) << c.name;
  EXPECT_EQ(Back(1, 1), c.dest) << c.name << ": pixel outside the image changed";
  EXPECT_EQ(Back(6, 3), c.dest) << c.name << ": pixel right of the image changed";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BlendModeTest,
    ::testing::Values(
        BlendCase{"copy opaque", 0, 100, false, 0xFF204060u, 0xFFC08040u},
        BlendCase{"copy ignores alpha", 0, 255, false, 0xFF204060u, 0x80C08040u},
        BlendCase{"copy transparent honours alpha", 0, 60, true, 0xFF204060u, 0x80C08040u},
        BlendCase{"alpha full", 1, 255, true, 0xFF204060u, 0xFFC08040u},
        BlendCase{"alpha half parameter", 1, 128, true, 0xFF204060u, 0xFFC08040u},
        BlendCase{"alpha image alpha and parameter", 1, 200, true, 0xFF204060u, 0x80C08040u},
        BlendCase{"alpha opaque draw", 1, 128, false, 0xFF204060u, 0x80C08040u},
        BlendCase{"additive saturates", 2, 255, true, 0xFF80C0F0u, 0xFFA0A0A0u},
        BlendCase{"additive half", 2, 128, true, 0xFF204060u, 0xFF808080u},
        BlendCase{"subtractive clamps", 3, 255, true, 0xFF80C0F0u, 0xFFA0A0A0u},
        BlendCase{"subtractive half alpha", 3, 255, true, 0xFF80C0F0u, 0x80FF4000u},
        BlendCase{"multiply", 4, 255, true, 0xFF80C0F0u, 0xFF8040FFu},
        BlendCase{"multiply half", 4, 128, true, 0xFF80C0F0u, 0xFF000000u},
        BlendCase{"multiply alpha", 11, 200, true, 0xFF80C0F0u, 0x808040FFu},
        BlendCase{"inverted source", 10, 255, true, 0xFF204060u, 0xFFC08040u},
        BlendCase{"inverted source half", 10, 128, true, 0xFF204060u, 0xFFC08040u}),
    [](const ::testing::TestParamInfo<BlendCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique in the suite. "copy opaque" becomes "copy_opaque", so two rows must not differ in
      // punctuation alone.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// With parameter 0 the weight is 0 and each of these formulas returns the destination unchanged.
// Mode 0 does not use the parameter, so there the same setting still writes the full source.
TEST_F(GraphicsTest, ZeroParameterDrawsNothingExceptInCopyMode) {
  FillBack(0xFF102030u);
  Handle img = SolidImage(2, 2, kWhite);
  for (int mode : {1, 2, 3, 4, 10, 11}) {
    SetBlendMode(mode, 0);
    DrawImage(0, 0, img, true);
    EXPECT_EQ(Back(0, 0), 0xFF102030u) << "mode " << mode;
  }
  SetBlendMode(0, 0);
  DrawImage(0, 0, img, true);
  EXPECT_EQ(Back(0, 0), kWhite);
}

TEST_F(GraphicsTest, TintMultipliesSourceColourInEveryPath) {
  Handle img = SolidImage(2, 2, 0xFFC8C8C8u);  // 200 grey
  struct Case {
    int mode, parameter;
    uint32_t expected;
  } cases[] = {
      {0, 255, 0xFF64C800u},  // 200 * (128, 255, 0) / 255
      {1, 255, 0xFF64C800u},
      {2, 255, 0xFF64C800u},  // over black
  };
  // The three modes share one expected colour because the background is black and the weight is
  // full: replacing, mixing and adding then all give the tinted source. 200 * 128 / 255 is about
  // 100, which is 0x64.
  for (const Case& c : cases) {
    FillBack(kBlack);
    SetBlendMode(c.mode, c.parameter);
    SetDrawTint(128, 255, 0);
    DrawImage(0, 0, img, true);
    SetDrawTint(255, 255, 255);
    EXPECT_TRUE(Near(Back(1, 1), c.expected, 1)) << "mode " << c.mode;
  }
  // Shapes are tinted too.
  FillBack(kBlack);
  SetDrawTint(0, 128, 255);
  // The tint works per channel: (255, 255, 100) times (0, 128, 255) over 255 gives (0, 128, 100),
  // or 0x008064.
  DrawRect(0, 0, 2, 2, PackColor(255, 255, 100), true);
  EXPECT_TRUE(Near(Back(0, 0), 0xFF008064u, 1));
  // Tint values are clamped.
  SetDrawTint(-5, 300, 255);
  // The previous rectangle is still underneath. The clamped tint (0, 255, 255) gives the same
  // pixel whether the draw replaces it or adds to it with saturation.
  DrawRect(0, 0, 2, 2, PackColor(255, 255, 255), true);
  EXPECT_EQ(Back(1, 1), 0xFF00FFFFu);
}

TEST_F(GraphicsTest, PackColorAndColourTopByteIgnored) {
  EXPECT_EQ(PackColor(1, 2, 3), 0xFF010203u);
  EXPECT_EQ(PackColor(-4, 300, 255), 0xFF00FFFFu);
  SetBlendMode(1, 255);
  DrawRect(0, 0, 1, 1, 0x00336699u, true);  // a 0x00RRGGBB colour is drawn opaque
  EXPECT_EQ(Back(0, 0), 0xFF336699u);
}

// Doubling a two-pixel strip puts the target centres at source x 0.25, 0.75, 1.25 and 1.75.
// Nearest takes the pixel each falls in, so the change from black to white is sharp.
TEST_F(GraphicsTest, NearestAndBilinearSampling) {
  Handle img = MakeImage(2, 1, {kBlack, kWhite});
  SetSamplingMode(0);
  DrawImageStretched(0, 0, 4, 1, img, false);
  EXPECT_EQ(Back(0, 0), kBlack);
  EXPECT_EQ(Back(1, 0), kBlack);
  EXPECT_EQ(Back(2, 0), kWhite);
  EXPECT_EQ(Back(3, 0), kWhite);
  for (int mode : {1, 2}) {
    SetSamplingMode(mode);
    DrawImageStretched(0, 1, 4, 2, img, false);
    EXPECT_EQ(Back(0, 1), kBlack);
    // The source pixel centres lie at 0.5 and 1.5, so 0.75 is a quarter of the way to white: 255 /
    // 4 is about 64, or 0x40. The next pixel is at three quarters, 0xBF. The outer two lie beyond
    // the centres and keep the pure edge colour.
    EXPECT_TRUE(Near(Back(1, 1), 0xFF404040u, 2));
    EXPECT_TRUE(Near(Back(2, 1), 0xFFBFBFBFu, 2));
    EXPECT_EQ(Back(3, 1), kWhite);
    // Modes 1 and 2 must sample alike, and both are reported back as 1.
    EXPECT_EQ(GetSamplingMode(), 1);
  }
}

// 2 x 2 image: red green / blue white.
Handle Quad2x2() { return MakeImage(2, 2, {kRed, kGreen, kBlue, kWhite}); }

TEST_F(GraphicsTest, StretchedDrawsScaleAndMirror) {
  Handle img = Quad2x2();
  // The second corner is exclusive, so 2 to 6 fills pixels 2 to 5 and each source pixel becomes a
  // 2 x 2 block. The exact colours hold only with nearest sampling, which this test does not set
  // itself; bilinear would blend at (3, 3).
  ASSERT_TRUE(DrawImageStretched(2, 2, 6, 6, img, false));
  EXPECT_EQ(Back(2, 2), kRed);
  EXPECT_EQ(Back(3, 3), kRed);
  EXPECT_EQ(Back(4, 2), kGreen);
  EXPECT_EQ(Back(5, 3), kGreen);
  EXPECT_EQ(Back(2, 5), kBlue);
  EXPECT_EQ(Back(5, 5), kWhite);
  EXPECT_EQ(Back(6, 6), kBlack);
  EXPECT_EQ(Back(1, 1), kBlack);
  // x2 < x1 mirrors left to right.
  FillBack(kBlack);
  ASSERT_TRUE(DrawImageStretched(4, 0, 0, 2, img, false));
  EXPECT_EQ(Back(0, 0), kGreen);
  EXPECT_EQ(Back(1, 0), kGreen);
  EXPECT_EQ(Back(2, 0), kRed);
  EXPECT_EQ(Back(3, 1), kBlue);
  // Fractional edges: pixels whose centre is inside are drawn.
  FillBack(kBlack);
  ASSERT_TRUE(DrawImageStretchedF(8.2, 8.2, 10.6, 10.4, img, false));
  EXPECT_EQ(Back(8, 8), kRed);     // centre (8.5, 8.5) maps to source (0.25, 0.27)
  EXPECT_EQ(Back(9, 8), kGreen);   // source x 1.08
  EXPECT_EQ(Back(10, 8), kGreen);
  // Row 9 has its centre at 9.5, which maps to source y 1.3 / 2.2 * 2, about 1.18, so it takes the
  // lower image row.
  EXPECT_EQ(Back(8, 9), kBlue);
  EXPECT_EQ(Back(10, 9), kWhite);
  EXPECT_EQ(Back(7, 8), kBlack);   // centre 7.5 is left of 8.2
  EXPECT_EQ(Back(11, 8), kBlack);  // centre 11.5 is right of 10.6
  EXPECT_EQ(Back(8, 10), kBlack);  // centre 10.5 is below 10.4
  EXPECT_EQ(Back(8, 7), kBlack);
}

TEST_F(GraphicsTest, RegionDrawsAndFlips) {
  Handle img = Quad2x2();
  // The arguments are target position, source position, then source size. This takes the right
  // column alone, green above white.
  ASSERT_TRUE(DrawImageRegion(5, 5, 1, 0, 1, 2, img, false));
  EXPECT_EQ(Back(5, 5), kGreen);
  EXPECT_EQ(Back(5, 6), kWhite);
  EXPECT_EQ(Back(4, 5), kBlack);
  EXPECT_EQ(Back(6, 5), kBlack);
  // The two trailing flags mirror in x and in y. The flip happens inside the region, so the target
  // position stays the same.
  ASSERT_TRUE(DrawImageRegion(0, 0, 0, 0, 2, 2, img, false, true, false));
  EXPECT_EQ(Back(0, 0), kGreen);
  EXPECT_EQ(Back(1, 0), kRed);
  EXPECT_EQ(Back(0, 1), kWhite);
  ASSERT_TRUE(DrawImageRegion(10, 0, 0, 0, 2, 2, img, false, false, true));
  EXPECT_EQ(Back(10, 0), kBlue);
  EXPECT_EQ(Back(11, 1), kGreen);
  // A region partly outside the image draws only the part inside, in place.
  FillBack(kBlack);
  // The region starts at source (1, 1) and only that one pixel exists, so white lands at (3, 3)
  // and the rest of the 3 x 3 area stays untouched.
  ASSERT_TRUE(DrawImageRegion(3, 3, 1, 1, 3, 3, img, false));
  EXPECT_EQ(Back(3, 3), kWhite);
  EXPECT_EQ(Back(4, 3), kBlack);
  EXPECT_EQ(Back(3, 4), kBlack);
  // A region with no pixel inside the image is reported as a failure, unlike one that overlaps in
  // part.
  EXPECT_FALSE(DrawImageRegion(0, 0, 5, 5, 2, 2, img, false));
  // Region stretched: the left column of the image doubled.
  FillBack(kBlack);
  ASSERT_TRUE(DrawImageRegionStretched(0, 0, 2, 4, 0, 0, 1, 2, img, false));
  EXPECT_EQ(Back(1, 1), kRed);
  EXPECT_EQ(Back(0, 3), kBlue);
  EXPECT_EQ(Back(2, 0), kBlack);
}

TEST_F(GraphicsTest, RotatedDrawsTurnClockwiseAboutThePivot) {
  const double pi = 3.14159265358979323846;
  Handle strip = MakeImage(2, 1, {kRed, kGreen});
  // A quarter turn about the image's (0, 0) placed at (8, 8): +x becomes +y.
  ASSERT_TRUE(DrawImageRotated(8, 8, 0, 0, 1, 1, pi / 2, strip, false));
  // With y pointing down, a clockwise quarter turn sends (x, y) to (-y, x). The red pixel's centre
  // (0.5, 0.5) goes to (-0.5, 0.5), which from (8, 8) is pixel (7, 8). The strip therefore lies
  // left of the pivot and (8, 8) stays black.
  EXPECT_EQ(Back(7, 8), kRed);
  EXPECT_EQ(Back(7, 9), kGreen);
  EXPECT_EQ(Back(8, 8), kBlack);
  EXPECT_EQ(Back(7, 10), kBlack);
  // Half a turn about the centre.
  FillBack(kBlack);
  Handle img = Quad2x2();
  ASSERT_TRUE(DrawImageRotatedF(8, 8, 1.0, pi, img, false));
  // A half turn swaps opposite corners, so white comes to the top left and red to the bottom
  // right.
  EXPECT_EQ(Back(7, 7), kWhite);
  EXPECT_EQ(Back(8, 7), kBlue);
  EXPECT_EQ(Back(7, 8), kGreen);
  EXPECT_EQ(Back(8, 8), kRed);
  // Scale 2, no turn, pivot at the centre, mirrored in x.
  FillBack(kBlack);
  ASSERT_TRUE(DrawImageRotatedFast(8, 8, 1, 1, 2, 2, 0, img, false, true, false));
  // The image grows to 4 x 4 around (8, 8) and covers pixels 6 to 9. The mirror puts green on the
  // left.
  EXPECT_EQ(Back(6, 6), kGreen);
  EXPECT_EQ(Back(9, 6), kRed);
  EXPECT_EQ(Back(6, 9), kWhite);
  EXPECT_EQ(Back(5, 6), kBlack);
  EXPECT_EQ(Back(10, 6), kBlack);
  // A transparent rotated draw leaves the corners outside the turned image.
  FillBack(kBlack);
  Handle big = SolidImage(4, 4, kWhite);
  // The square has sides of 8, so its corners lie 4 * sqrt(2), about 5.66, from the centre. A
  // pixel is inside when the x and y distances of its centre add up to less: (8, 3) gives 0.5 +
  // 4.5 = 5, while (4, 4) gives 3.5 + 3.5 = 7.
  ASSERT_TRUE(DrawImageRotatedF(8, 8, 2.0, pi / 4, big, true));
  EXPECT_EQ(Back(8, 8), kWhite);
  EXPECT_EQ(Back(8, 3), kWhite);   // the turned square reaches 5.6 px up
  EXPECT_EQ(Back(4, 4), kBlack);   // a corner of the bounding box
}

TEST_F(GraphicsTest, QuadMatchesStretchAndSplitsWithoutSeams) {
  Handle img = Quad2x2();
  // Corners go clockwise from the top left. This quad is an upright square, so it must give the
  // same pixels as the stretch from (2, 2) to (6, 6).
  ASSERT_TRUE(DrawImageQuad(2, 2, 6, 2, 6, 6, 2, 6, img, false));
  for (int y = 2; y < 6; ++y) {
    for (int x = 2; x < 6; ++x) {
      uint32_t expected = y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
      EXPECT_EQ(Back(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(Back(6, 6), kBlack);
  // Additive quad: a seam pixel drawn twice would show as brighter.
  FillBack(kBlack);
  // White at parameter 128 adds 128 per channel over black. A pixel covered once reads 0x80, and
  // one covered twice would reach 0xFF.
  SetBlendMode(2, 128);
  Handle grey = SolidImage(4, 4, kWhite);
  ASSERT_TRUE(DrawImageQuad(1, 1, 11, 2, 12, 13, 0, 10, grey, true));
  int drawn = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t p = Back(x, y);
      if (p != kBlack) {
        ++drawn;
        EXPECT_TRUE(Near(p, 0xFF808080u, 1)) << x << "," << y;
      }
    }
  // The loop checks only pixels that were drawn, so it would pass on an empty target. The quad's
  // area is 110 pixels, and the count shows that most of it was filled.
  EXPECT_GT(drawn, 90);
}

TEST_F(GraphicsTest, TiledDrawRepeatsFromTheOffset) {
  Handle strip = MakeImage(2, 1, {kRed, kGreen});
  // Offset 1 makes the first pixel sample the strip's second one, so the row starts with green.
  // The right edge 7 is exclusive, which leaves pixel 7 black.
  ASSERT_TRUE(DrawImageTiled(0, 0, 7, 1, 1, 0, 1.0, 0.0, strip, false));
  uint32_t expected[] = {kGreen, kRed, kGreen, kRed, kGreen, kRed, kGreen, kBlack};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Back(x, 0), expected[x]) << x;
  // Scale 2 doubles each tile.
  ASSERT_TRUE(DrawImageTiled(0, 2, 8, 3, 0, 0, 2.0, 0.0, strip, false));
  uint32_t doubled[] = {kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Back(x, 2), doubled[x]) << x;
  EXPECT_EQ(Back(0, 3), kBlack);
  // A 2 x 2 checker turned a quarter about the rectangle's centre (12, 12)
  // at scale 2: its rows run right to left from the rectangle's right edge,
  // its columns down from the top edge, two pixels a cell.
  Handle checker = MakeImage(2, 2, {kRed, kGreen, kBlue, kWhite});
  ASSERT_TRUE(DrawImageTiled(8, 8, 16, 16, 0, 0, 2.0, std::acos(0.0), checker, false));
  const uint32_t firstRow[] = {kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen};
  const uint32_t secondRow[] = {kBlue, kBlue, kWhite, kWhite, kBlue, kBlue, kWhite, kWhite};
  const struct {
    int x;
    const uint32_t* down;
  } columns[] = {{15, firstRow}, {12, secondRow}, {10, firstRow}, {9, secondRow}};
  // The image row for a column follows from its distance to the right edge, halved by the scale.
  // Column 15 gives 0.5 / 2, row 0; column 12 gives 3.5 / 2, row 1; column 10 gives 5.5 / 2, row
  // 2, which wraps to row 0.
  for (const auto& column : columns)
    for (int y = 0; y < 8; ++y)
      EXPECT_TRUE(Near(Back(column.x, 8 + y), column.down[y], 2)) << column.x << "," << 8 + y;
}

TEST_F(GraphicsTest, DrawsClipAtTheTargetEdges) {
  Handle img = SolidImage(8, 8, kWhite);
  ASSERT_TRUE(DrawImage(-4, -4, img, false));
  EXPECT_EQ(Back(3, 3), kWhite);
  EXPECT_EQ(Back(4, 4), kBlack);
  ASSERT_TRUE(DrawImage(12, 12, img, false));
  EXPECT_EQ(Back(15, 15), kWhite);
  EXPECT_EQ(Back(11, 11), kBlack);
  // A draw wholly off the target still counts as a success; it just leaves no pixels.
  EXPECT_TRUE(DrawImage(1000, -1000, img, false));
  // The two earlier draws left (8, 8) black, so white there shows that this huge stretch really
  // reached the target.
  EXPECT_TRUE(DrawImageStretched(-100000, -100000, 100000, 100000, img, false));
  EXPECT_EQ(Back(8, 8), kWhite);
  // A scale that is not a number is refused instead of being drawn.
  EXPECT_FALSE(DrawImageRotated(0, 0, 0, 0, NAN, 1, 0, img, false));
}

// Positions anywhere an int holds, as the games' numbers reach the draws:
// every image and shape draw with its corners at the extremes. Wholly off
// the target they draw nothing; in the sanitizer build an overflow on the
// way stops the test. Mended: the clip moved the source point by INT32_MIN.
TEST_F(GraphicsTest, DrawsAtTheExtremesOfAnIntStayOffTheTarget) {
  Handle img = SolidImage(8, 8, kWhite);
  const int extremes[] = {INT32_MIN, INT32_MIN + 1, -1000000, 1000000, INT32_MAX - 1, INT32_MAX};
  using Draw = std::function<void(int, int)>;
  // Draws with several corners get the same point for each, so they collapse to a point or to
  // their line thickness. The nearest extreme is a million pixels away, far beyond what the small
  // sizes here can bridge.
  const std::pair<const char*, Draw> draws[] = {
      {"image", [&](int x, int y) { DrawImage(x, y, img, true); }},
      {"stretched", [&](int x, int y) { DrawImageStretched(x, y, x, y, img, true); }},
      {"region", [&](int x, int y) { DrawImageRegion(x, y, 0, 0, 8, 8, img, true); }},
      {"region stretched", [&](int x, int y) { DrawImageRegionStretched(x, y, x, y, 0, 0, 8, 8, img, true); }},
      {"tiled", [&](int x, int y) { DrawImageTiled(x, y, x, y, x, y, 1.0, 0.0, img, true); }},
      {"filled rectangle", [&](int x, int y) { DrawRect(x, y, x, y, kWhite, true); }},
      {"rectangle", [&](int x, int y) { DrawRect(x, y, x, y, kWhite, false); }},
      {"line", [&](int x, int y) { DrawLineSegment(x, y, x, y, kWhite, 3); }},
      {"thin line", [&](int x, int y) { DrawLineSegment(x, y, x, y, kWhite, 1); }},
      {"triangle", [&](int x, int y) { DrawTri(x, y, x, y, x, y, kWhite, true); }},
      {"triangle outline", [&](int x, int y) { DrawTri(x, y, x, y, x, y, kWhite, false); }},
      {"ellipse", [&](int x, int y) { DrawEllipse(x, y, 2, 2, kWhite, true); }},
      {"ellipse outline", [&](int x, int y) { DrawEllipse(x, y, 2, 2, kWhite, false, 2); }},
  };
  for (const auto& [name, draw] : draws) {
    for (int x : extremes) {
      for (int y : extremes) {
        // The pixel assertion prints only its own coordinates; the trace adds which draw and which
        // position caused it.
        SCOPED_TRACE(testing::Message() << name << " at " << x << ", " << y);
        draw(x, y);
        // The target is not cleared between draws, so a stray pixel would also fail every later
        // round. ASSERT ends the test at the first one, while the trace still names the draw that
        // left it.
        for (int py = 0; py < 16; ++py)
          for (int px = 0; px < 16; ++px) ASSERT_EQ(Back(px, py), kBlack) << px << ", " << py;
      }
    }
  }
  // Corners at opposite extremes span the target; radii and sizes at the
  // extremes reach past it.
  DrawImageStretched(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, img, false);
  // Source position plus size is 4294967294 in x here, about twice what an int holds, so the clip
  // needs wider arithmetic than int.
  DrawImageRegion(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, img, false);
  DrawImageRegionStretched(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX,
                           INT32_MIN, img, false);
  DrawLineSegment(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, kWhite, 1);
  DrawLineSegment(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, kWhite, INT32_MAX);
  DrawTri(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, 0, INT32_MAX, kWhite, false);
  DrawEllipse(8, 8, INT32_MAX, INT32_MAX, kWhite, false, INT32_MAX);
  DrawEllipse(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, kWhite, true);
  DrawRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, kWhite, false);
  // All the draws since the loop use white, so this shows that the target was reached, not which
  // of them did it.
  EXPECT_EQ(Back(8, 8), kWhite);
  DrawRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, kWhite, true);
  EXPECT_EQ(Back(8, 8), kWhite);
}

TEST_F(GraphicsTest, BlendStateIsReported) {
  SetBlendMode(3, 400);
  // Starting at -1 makes a getter that writes nothing fail, since neither expected value is
  // negative.
  int mode = -1, parameter = -1;
  GetBlendMode(&mode, &parameter);
  EXPECT_EQ(mode, 3);
  // The parameter is clamped to 0 to 255 when stored, so 400 reads back as 255 and -7 as 0.
  EXPECT_EQ(parameter, 255);
  SetBlendMode(1, -7);
  GetBlendMode(&mode, &parameter);
  EXPECT_EQ(parameter, 0);
}

}  // namespace
