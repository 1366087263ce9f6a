// Measuring, rasterising, edges and mask transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/fonts/font_internal.h"
#include "platform/fonts/mask_transform.h"
#include "platform/text.h"

using namespace Platform;
using Platform::Internal::LineMask;
using Platform::Internal::LookupFont;
using Platform::Internal::MaskPlacement;
using Platform::Internal::MaskClip;
using Platform::Internal::TransformLineMask;

namespace {

// A font that is released at the end of the scope.
struct ScopedFont {
  // The parameters run in another order than MakeFont's: style and edge come before thickness
  // here, because most tests vary those and leave the thickness at 5. An edge of -1 leaves the
  // edge width to the style.
  explicit ScopedFont(const char* face, int size, int style = kFontStyleAntialias, int edge = -1,
                      int thickness = 5, bool italic = false)
      : handle(MakeFont(face, size, thickness, style, kCharsetUtf8, edge, italic)) {}
  // A failed ASSERT returns from the test at once, so the release has to hang on the scope; a
  // release call at the end of the test would be skipped.
  ~ScopedFont() { ReleaseHandle(handle); }
  Handle handle;
};

// The handle must name a live font, since the object looked up is used without a check. The mask
// starts out empty and stays so when the text has no ink.
LineMask Render(Handle font, const std::string& text) {
  LineMask mask;
  LookupFont(font)->RenderLine(text, &mask);
  return mask;
}

// Adds up the coverage of a plane, so that two masks can be compared by how much ink they hold,
// whatever their sizes. A fully covered pixel counts 255.
long Sum(const std::vector<uint8_t>& plane) {
  long sum = 0;
  for (uint8_t v : plane) sum += v;
  return sum;
}

TEST(FontMeasure, WidthGrowsWithSize) {
  int previous = 0;
  for (int size = 8; size <= 64; size += 4) {
    ScopedFont font("ＭＳ Ｐゴシック", size);
    int width = MeasureTextWidth("Hello, 世界", font.handle);
    SCOPED_TRACE(size);
    // Equal widths are accepted between neighbouring sizes; only shrinking fails.
    EXPECT_GE(width, previous);
    previous = width;
  }
  ScopedFont small("ＭＳ Ｐゴシック", 8), large("ＭＳ Ｐゴシック", 64);
  // Size 64 is 8 times size 8; asking for more than 6 times leaves room for advances rounded to
  // whole pixels at the small size.
  EXPECT_GT(MeasureTextWidth("Hello", large.handle), 6 * MeasureTextWidth("Hello", small.handle));
}

TEST(FontMeasure, FullWidthIsTwiceHalfWidthInMonospaceJapaneseFace) {
  for (int size : {12, 16, 22, 28, 40}) {
    SCOPED_TRACE(size);
    ScopedFont font("ＭＳ ゴシック", size);
    int half = MeasureTextWidth("A", font.handle);
    int full = MeasureTextWidth("あ", font.handle);
    // A full-width character advances by the font size and a Latin letter by half of it: at size
    // 16 that is 16 and 8, give or take a pixel.
    EXPECT_NEAR(full, size, 1);
    EXPECT_NEAR(full, 2 * half, 1);
    // Exact, unlike the checks above: a line's width is the plain sum of its characters' advances,
    // with no rounding error building up along it.
    EXPECT_EQ(MeasureTextWidth("A1x", font.handle), 3 * half);
    EXPECT_EQ(MeasureTextWidth("あ漢ア", font.handle), 3 * full);
  }
}

TEST(FontMeasure, LinesControlsAndBadText) {
  ScopedFont font("ＭＳ ゴシック", 20);
  int abcd = MeasureTextWidth("ABCD", font.handle);
  // The width of a text with several lines is that of its widest line, whichever place it has.
  EXPECT_EQ(MeasureTextWidth("AB\nABCD", font.handle), abcd);
  EXPECT_EQ(MeasureTextWidth("ABCD\r\nA", font.handle), abcd);
  // Control characters other than the newline take no width. The literal is split before D because
  // a hex escape takes in every hex digit that follows, and "\x01D" would be one character.
  EXPECT_EQ(MeasureTextWidth("A\rB\tC\x01" "D", font.handle), abcd);
  EXPECT_EQ(MeasureTextWidth("", font.handle), 0);
  // Broken UTF-8 is measured as replacement characters, never read past.
  std::string broken = "A\xE3\x81";
  EXPECT_GT(MeasureTextWidth(broken, font.handle), MeasureTextWidth("A", font.handle));
  // The view ends before the B although the byte is there in memory, so the length must bound the
  // measuring, not a terminating zero.
  EXPECT_GT(MeasureTextWidth(std::string_view("AB", 1), font.handle), 0);
  EXPECT_EQ(MeasureTextWidth(std::string_view("AB", 1), font.handle), MeasureTextWidth("A", font.handle));
}

TEST(FontMeasure, BoldIsWiderAndDarker) {
  ScopedFont normal("ＭＳ Ｐゴシック", 24, kFontStyleAntialias, -1, 5);
  ScopedFont bold("ＭＳ Ｐゴシック", 24, kFontStyleAntialias, -1, 9);
  EXPECT_GT(MeasureTextWidth("Bold text", bold.handle), MeasureTextWidth("Bold text", normal.handle));
  // Asks for over a tenth more ink. The product is formed before the division, so the integer
  // arithmetic loses less than one unit.
  EXPECT_GT(Sum(Render(bold.handle, "Bold").body), Sum(Render(normal.handle, "Bold").body) * 11 / 10);
}

// Columns from the leftmost to the rightmost one with any coverage.
int InkWidth(const LineMask& mask) {
  // Starting from an impossible range (first past the right side, last before the left) leaves
  // last below first when no pixel is covered, which gives the width 0. Ink in columns 3 to 7
  // gives 7 - 3 + 1 = 5.
  int first = mask.width, last = -1;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      if (mask.BodyAt(x, y) != 0) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return last < first ? 0 : last - first + 1;
}

// A bold thickness (7 and above) widens every glyph by a stroke of
// size * (thickness - 6) / 40 pixels, at least one, and moves the pen on by
// as much; up to 6 the glyphs are the plain ones, and 10 draws as 9.
TEST(FontMeasure, BoldStrokeGrowsWithSizeAndThickness) {
  struct Case {
    int size, thickness;
    // Worked from the rule above: size 12 at thickness 9 gives 12 * 3 / 40 = 0, raised to 1; size
    // 40 at 8 gives 40 * 2 / 40 = 2; size 120 at 10 counts as 9 and gives 120 * 3 / 40 = 9.
    int extra;  // pixels each glyph gains over thickness 0
  } cases[] = {
      {12, 6, 0},  {12, 7, 1},  {12, 9, 1},  {12, 10, 1},  // the stroke never thinner than a pixel
      {40, 6, 0},  {40, 7, 1},  {40, 8, 2},  {40, 9, 3},   {40, 10, 3},
      {80, 6, 0},  {80, 7, 2},  {80, 9, 6},  {80, 10, 6},
      {120, 7, 3}, {120, 8, 6}, {120, 9, 9}, {120, 10, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " thickness " << c.thickness);
    for (int style : {kFontStyleNormal, kFontStyleAntialias}) {
      SCOPED_TRACE(style);
      ScopedFont plain("ＭＳ ゴシック", c.size, style, -1, 0);
      ScopedFont bold("ＭＳ ゴシック", c.size, style, -1, c.thickness);
      for (const char* ch : {"H", "i", "漢"}) {
        SCOPED_TRACE(ch);
        // Taking the difference from the plain font cancels the glyph's own advance, so one
        // expected number serves narrow and full-width characters alike.
        EXPECT_EQ(MeasureTextWidth(ch, bold.handle) - MeasureTextWidth(ch, plain.handle), c.extra);
      }
      // Upright stems widen by the stroke (slanting ones, meeting at sharp
      // corners, reach further).
      for (const char* ch : {"H", "i", "l"}) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(InkWidth(Render(bold.handle, ch)) - InkWidth(Render(plain.handle, ch)), c.extra);
      }
      // Each glyph of a line moves the pen on by the stroke.
      EXPECT_EQ(MeasureTextWidth("Hi漢字", bold.handle) - MeasureTextWidth("Hi漢字", plain.handle), 4 * c.extra);
    }
  }
}

TEST(FontHandles, InvalidHandlesAreRefused) {
  // Besides the two named constants, this tries zero and a number that no font was given.
  // Measuring answers -1 for these, which keeps a refused handle apart from an empty text, whose
  // width is 0.
  for (Handle bad : {Handle(0), kNoHandle, kBackBuffer, Handle(987654)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsFontValid(bad));
    EXPECT_FALSE(FontUsesTextureCache(bad));
    EXPECT_EQ(MeasureTextWidth("abc", bad), -1);
    EXPECT_EQ(GetFontSize(bad), -1);
  }
  Handle font = MakeFont("MS Gothic", 16, 5, 0);
  ASSERT_GT(font, 0);
  EXPECT_TRUE(IsFontValid(font));
  EXPECT_TRUE(FontUsesTextureCache(font));
  EXPECT_EQ(GetFontSize(font), 16);
  // The first release succeeds and the second, below, reports false. In between the old number
  // must already act like any other invalid handle.
  EXPECT_TRUE(ReleaseHandle(font));
  EXPECT_FALSE(IsFontValid(font));
  EXPECT_EQ(MeasureTextWidth("abc", font), -1);
  EXPECT_FALSE(ReleaseHandle(font));
}

TEST(FontHandles, ReleaseAllFontsKeepsTheDefaultFont) {
  SetDefaultFontFace("MS Gothic", -1);
  SetDefaultFontSize(16);
  int before = CountFontHandles();
  // The three calls differ in how much they specify: b gives a charset and an edge width, c an
  // empty face name with -1 for thickness and style. Each must still yield a handle of its own.
  Handle a = MakeFont("MS Gothic", 12, 5, 0), b = MakeFont("Meiryo", 14, 5, 34, 7, 2),
         c = MakeFont("", 18, -1, -1);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_GT(c, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(CountFontHandles(), before + 3);
  ReleaseAllFonts();
  // Zero and not the earlier count: handles made before this test go too. The default font is not
  // among the counted handles.
  EXPECT_EQ(CountFontHandles(), 0);
  for (Handle h : {a, b, c}) EXPECT_FALSE(IsFontValid(h));
  // The default font set above is still in use at size 16: 16 for the full-width character and 8
  // for the A make 24.
  EXPECT_EQ(MeasureTextWidthDefault("あA"), 24);
}

TEST(FontHandles, ParametersAreNormalised) {
  struct Case {
    int size, style, edge;
    // A size of -1 gives 16, while 0 is raised to 1 and 9999 cut to 512. With an edge style, an
    // edge of -1 or 0 becomes 1 and 100 is cut to 16; styles 0 and 34 have no edge, so even a
    // width of 3 reads back as 0.
    int wantSize, wantEdge;
  } cases[] = {
      {-1, 0, -1, 16, 0}, {20, 1, -1, 20, 1}, {20, 35, 3, 20, 3}, {20, 34, 3, 20, 0},
      {0, 3, 100, 1, 16}, {9999, 1, 0, 512, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.style << "/" << c.edge);
    Handle font = MakeFont("MS Gothic", c.size, 5, c.style, 7, c.edge);
    ASSERT_GT(font, 0);
    EXPECT_EQ(GetFontSize(font), c.wantSize);
    EXPECT_EQ(GetFontEdgeWidth(font), c.wantEdge);
    ReleaseHandle(font);
  }
}

TEST(FontRaster, GlyphsStayInsideTheCell) {
  for (int size : {12, 20, 33}) {
    SCOPED_TRACE(size);
    ScopedFont font("ＭＳ ゴシック", size);
    const std::string text = "Agjy漢|";
    LineMask mask = Render(font.handle, text);
    ASSERT_FALSE(mask.empty());
    EXPECT_GE(mask.offsetY, 0);
    // The text mixes descenders, a full-height bar and a kanji, which reach for the top and bottom
    // of the cell. One pixel over is allowed.
    EXPECT_LE(mask.offsetY + mask.height, size + 1);
    EXPECT_GE(mask.offsetX, -1);
    EXPECT_LE(mask.offsetX + mask.width, MeasureTextWidth(text, font.handle) + 1);
    EXPECT_TRUE(mask.edge.empty());
  }
}

TEST(FontRaster, AntialiasingOffGivesOnlyFullOrNoCoverage) {
  for (int style : {kFontStyleNormal, kFontStyleEdge}) {
    SCOPED_TRACE(style);
    ScopedFont font("ＭＳ Ｐ明朝", 22, style, 2);
    LineMask mask = Render(font.handle, "Round glyphs あ");
    int full = 0;
    for (uint8_t v : mask.body) {
      EXPECT_TRUE(v == 0 || v == 255) << int(v);
      full += v == 255;
    }
    // The loop above would also pass on a blank mask, so this makes sure that glyphs were really
    // drawn.
    EXPECT_GT(full, 50);
    for (uint8_t v : mask.edge) EXPECT_TRUE(v == 0 || v == 255) << int(v);
  }
  ScopedFont smooth("ＭＳ Ｐ明朝", 22, kFontStyleAntialias8x8);
  LineMask mask = Render(smooth.handle, "Round glyphs あ");
  int partial = 0;
  for (uint8_t v : mask.body) partial += v > 0 && v < 255;
  // The counterpart of the hard styles: the same text smoothed must have in-between values, which
  // shows that the 0 or 255 check can tell the two apart.
  EXPECT_GT(partial, 20);
}

TEST(FontRaster, EdgeSurroundsTheGlyphsWithinItsWidth) {
  for (int width : {1, 2, 4}) {
    SCOPED_TRACE(width);
    ScopedFont font("MS Gothic", 24, kFontStyleAntialias8x8Edge, width);
    ScopedFont plain("MS Gothic", 24, kFontStyleAntialias8x8);
    LineMask mask = Render(font.handle, "Ed");
    LineMask body = Render(plain.handle, "Ed");
    ASSERT_EQ(mask.edge.size(), mask.body.size());
    // The edge does not move the glyphs: the same body, framed by the edge.
    EXPECT_EQ(mask.offsetX, body.offsetX - width);
    EXPECT_EQ(mask.offsetY, body.offsetY - width);
    // The mask is larger than the plain one, but the added frame holds no body coverage, so the
    // sums agree.
    EXPECT_EQ(Sum(mask.body), Sum(body.body));
    int ring = 0;
    for (int y = 0; y < mask.height; ++y) {
      for (int x = 0; x < mask.width; ++x) {
        // The edge plane also covers the glyph itself, not just the ring around it.
        EXPECT_GE(mask.EdgeAt(x, y), mask.BodyAt(x, y));
        if (mask.EdgeAt(x, y) == 0) continue;
        // Counts only pixels outside the glyph that are more than half covered, so that faint
        // smoothing does not pass for an edge.
        if (mask.BodyAt(x, y) == 0 && mask.EdgeAt(x, y) > 128) ++ring;
        // Every edge pixel has glyph coverage within the edge width.
        bool near = false;
        // Looks through a square of 2 * width + 1 pixels a side and stops at the first covered
        // one. Neighbours outside the mask count as uncovered.
        for (int dy = -width; dy <= width && !near; ++dy)
          for (int dx = -width; dx <= width && !near; ++dx) {
            int sx = x + dx, sy = y + dy;
            near = sx >= 0 && sy >= 0 && sx < mask.width && sy < mask.height && mask.BodyAt(sx, sy) > 0;
          }
        ASSERT_TRUE(near) << x << "," << y;
      }
    }
    EXPECT_GT(ring, 20 * width);
  }
}

// The edge of a glyph is its coverage spread over a disc: each edge pixel
// takes the most coverage among the body pixels at most sqrt(w (w + 1))
// away, alike above, below and to either side.
TEST(FontRaster, EdgeSpreadsTheCoverageOverADiscOfItsWidth) {
  for (int width : {1, 3, 4, 5, 8}) {
    SCOPED_TRACE(width);
    ScopedFont font("MS Gothic", 24, kFontStyleAntialias8x8Edge, width);
    const LineMask mask = Render(font.handle, "g");
    ASSERT_FALSE(mask.edge.empty());
    // Compared with squared distances, which avoids a square root. For width 1 it is 2, so
    // diagonal neighbours (1 + 1) belong to the disc; for width 3 it is 12, which takes in (2, 2)
    // with 8 and leaves out (3, 2) with 13.
    const int reach = width * (width + 1);
    for (int y = 0; y < mask.height; ++y) {
      for (int x = 0; x < mask.width; ++x) {
        uint8_t spread = 0;
        for (int dy = -width; dy <= width; ++dy)
          for (int dx = -width; dx <= width; ++dx) {
            const int sx = x + dx, sy = y + dy;
            if (dx * dx + dy * dy <= reach && sx >= 0 && sy >= 0 && sx < mask.width && sy < mask.height)
              spread = std::max(spread, mask.BodyAt(sx, sy));
          }
        ASSERT_EQ(mask.EdgeAt(x, y), spread) << x << "," << y;
      }
    }
  }
}

TEST(FontRaster, ItalicLeansRight) {
  ScopedFont upright("MS Gothic", 32, kFontStyleNormal, -1, 5, false);
  ScopedFont italic("MS Gothic", 32, kFontStyleNormal, -1, 5, true);
  // Measures how far the ink near the top lies to the right of the ink near the bottom. Each row's
  // centre is the mean column weighted by coverage: columns 4 and 5, both at 255, give 4.5. The
  // outermost rows are passed over.
  auto lean = [](const LineMask& m) {
    auto centre = [&](int y) {
      long sum = 0, weight = 0;
      for (int x = 0; x < m.width; ++x) {
        sum += long(x) * m.BodyAt(x, y);
        weight += m.BodyAt(x, y);
      }
      // A row without ink gives 0 here, which avoids a division by zero.
      return weight ? double(sum) / weight + m.offsetX : 0.0;
    };
    return centre(1) - centre(m.height - 2);
  };
  EXPECT_NEAR(lean(Render(upright.handle, "|")), 0.0, 1.0);
  EXPECT_GT(lean(Render(italic.handle, "|")), 3.0);
}

TEST(FontRaster, NewlineStartsALineOneSizeLower) {
  ScopedFont font("MS Gothic", 20, kFontStyleNormal);
  LineMask one = Render(font.handle, "X");
  LineMask two = Render(font.handle, "X\nX");
  EXPECT_EQ(two.offsetY, one.offsetY);
  // The second line repeats the first exactly 20 pixels, the font size, further down, so the mask
  // grows by that much and no more.
  EXPECT_EQ(two.height, one.height + 20);
  EXPECT_EQ(two.width, one.width);
  // A text of only spaces and line breaks has no ink and gives an empty mask.
  EXPECT_TRUE(Render(font.handle, " \r\n").empty());
}

TEST(FontRaster, FullGlyphCacheStartsOverAndStaysCorrect) {
  SetFontCacheCapacity(1);  // raised to the floor of 512
  ScopedFont font("MS Gothic", 12, kFontStyleAntialiasEdge, 1);
  auto object = LookupFont(font.handle);
  // 700 different characters: more than the cache holds.
  std::string text;
  int expected = 0;
  // Each character here takes three bytes in UTF-8, so the bytes can be put together by hand:
  // 0x4E00 becomes E4 B8 80. The loops below rely on this when they step and cut by 3.
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 700; ++cp) {
    text.push_back(char(0xE0 | (cp >> 12)));
    text.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    text.push_back(char(0x80 | (cp & 0x3F)));
  }
  // Measuring the characters one at a time puts all 700 through a cache of 512, so it has to start
  // over on the way.
  for (size_t pos = 0; pos < text.size(); pos += 3) expected += MeasureTextWidth(text.substr(pos, 3), font.handle);
  EXPECT_LE(object->cachedGlyphs(), 512u);
  EXPECT_EQ(expected, 700 * 12);
  // Now the cache runs full in the middle of a single call, and the sum must still come out as 700
  // * 12 = 8400.
  EXPECT_EQ(MeasureTextWidth(text, font.handle), expected);
  LineMask whole = Render(font.handle, text);
  EXPECT_GT(whole.width, 699 * 12);
  EXPECT_LE(whole.offsetX + whole.width, 700 * 12 + 2);
  LineMask first = Render(font.handle, text.substr(0, 3));
  // The first glyph is drawn the same in the long line as alone.
  for (int y = 0; y < first.height; ++y)
    for (int x = 0; x < first.width; ++x)
      ASSERT_EQ(whole.BodyAt(x + first.offsetX - whole.offsetX, y + first.offsetY - whole.offsetY),
                first.BodyAt(x, y));
  // The capacity is set without naming a font, so it would outlast this test if left at 1.
  SetFontCacheCapacity(0);
}

TEST(MaskTransform, ScalingStretchesCoverage) {
  ScopedFont font("MS Gothic", 20, kFontStyleAntialias);
  LineMask mask = Render(font.handle, "Scale");
  MaskPlacement place;
  place.m00 = 2.0;
  place.m11 = 3.0;
  // The origin is added after scaling, so a mask starting at x = 1 should start near 10.5 + 2 * 1
  // = 12.5. The half pixel makes the samples fall between source pixels.
  place.originX = 10.5;
  place.originY = 7.0;
  LineMask out;
  ASSERT_TRUE(TransformLineMask(mask, place, true, &out));
  EXPECT_NEAR(out.width, 2 * mask.width, 2);
  EXPECT_NEAR(out.height, 3 * mask.height, 2);
  EXPECT_NEAR(out.offsetX, 10.5 + 2 * mask.offsetX, 1);
  EXPECT_NEAR(out.offsetY, 7 + 3 * mask.offsetY, 1);
  // Stretching 2 times across and 3 times down spreads each covered pixel over about 6, so the ink
  // should grow sixfold; a tenth is allowed for the borders.
  double ratio = double(Sum(out.body)) / double(Sum(mask.body));
  EXPECT_NEAR(ratio, 6.0, 0.6);
}

TEST(MaskTransform, NearestKeepsHardCoverage) {
  ScopedFont font("MS Gothic", 16, kFontStyleEdge, 1);
  LineMask mask = Render(font.handle, "Hard");
  MaskPlacement place;
  // Factors that are not whole numbers put samples between source pixels, where blending would
  // leave in-between values. Without smoothing each result must be one of the source's own values.
  place.m00 = 1.7;
  place.m11 = 1.3;
  LineMask out;
  ASSERT_TRUE(TransformLineMask(mask, place, false, &out));
  ASSERT_FALSE(out.edge.empty());
  for (uint8_t v : out.body) ASSERT_TRUE(v == 0 || v == 255);
  for (uint8_t v : out.edge) ASSERT_TRUE(v == 0 || v == 255);
}

TEST(MaskTransform, QuarterTurnRunsTextDownwards) {
  ScopedFont font("MS Gothic", 20, kFontStyleNormal);
  LineMask mask = Render(font.handle, "Turn me");
  const double angle = std::numbers::pi / 2;
  MaskPlacement place;
  place.m00 = std::cos(angle);
  place.m01 = -std::sin(angle);
  place.m10 = std::sin(angle);
  place.m11 = std::cos(angle);
  place.originX = 100;
  place.originY = 50;
  LineMask out;
  ASSERT_TRUE(TransformLineMask(mask, place, false, &out));
  // (px, py) goes to (100 - py, 50 + px).
  EXPECT_NEAR(out.width, mask.height, 1);
  EXPECT_NEAR(out.height, mask.width, 1);
  // The left side of the turned text comes from the bottom of the upright one, as a larger y now
  // lies further left.
  EXPECT_NEAR(out.offsetX, 100 - (mask.offsetY + mask.height), 1);
  EXPECT_NEAR(out.offsetY, 50 + mask.offsetX, 1);
  EXPECT_NEAR(double(Sum(out.body)), double(Sum(mask.body)), Sum(mask.body) * 0.05);
  // A pivot moves the text so that the pivot lands on the origin.
  place.pivotX = 30;
  place.pivotY = 10;
  LineMask pivoted;
  ASSERT_TRUE(TransformLineMask(mask, place, false, &pivoted));
  // With the pivot taken off first, (px, py) goes to (100 - (py - 10), 50 + (px - 30)), which is
  // 10 further right and 30 higher than before.
  EXPECT_NEAR(pivoted.offsetX, out.offsetX + 10, 1);
  EXPECT_NEAR(pivoted.offsetY, out.offsetY - 30, 1);
}

// A line zoomed far past what can show is made only over the clip, with
// the same coverage there as the whole mask has: turned and scaled, both
// planes, smooth and nearest.
TEST(MaskTransform, AClipMakesOnlyWhatCanShowAndTheSameThere) {
  ScopedFont font("MS Gothic", 20, kFontStyleEdge, 1);
  LineMask mask = Render(font.handle, "Zoom");
  const double angle = 0.3;
  MaskPlacement place;
  place.m00 = 30 * std::cos(angle);
  place.m01 = -30 * std::sin(angle);
  place.m10 = 30 * std::sin(angle);
  place.m11 = 30 * std::cos(angle);
  place.originX = 37.25;
  place.originY = -90.5;
  const MaskClip clip{0, 0, 320, 240};
  for (bool smooth : {true, false}) {
    SCOPED_TRACE(smooth);
    LineMask whole, clipped;
    ASSERT_TRUE(TransformLineMask(mask, place, smooth, &whole));
    ASSERT_TRUE(TransformLineMask(mask, place, smooth, &clipped, clip));
    // Shows that the clip really saved work: the whole mask has over 8 times the area. The
    // products are formed in 64 bits because masks at such a zoom can be large.
    ASSERT_GT(int64_t{whole.width} * whole.height, 8 * int64_t{clipped.width} * clipped.height);
    EXPECT_GE(clipped.offsetX, clip.x0);
    EXPECT_GE(clipped.offsetY, clip.y0);
    EXPECT_LE(clipped.offsetX + clipped.width, clip.x1);
    EXPECT_LE(clipped.offsetY + clipped.height, clip.y1);
    ASSERT_FALSE(clipped.edge.empty());
    int64_t covered = 0;
    for (int y = 0; y < clipped.height; ++y)
      for (int x = 0; x < clipped.width; ++x) {
        // Each mask counts from its own corner, so a pixel is carried over through the common
        // coordinates: add the clipped mask's offset, take away the whole one's.
        const int wx = x + clipped.offsetX - whole.offsetX, wy = y + clipped.offsetY - whole.offsetY;
        ASSERT_EQ(clipped.BodyAt(x, y), whole.BodyAt(wx, wy)) << x << "," << y;
        ASSERT_EQ(clipped.edge[size_t(y) * clipped.stride + x], whole.edge[size_t(wy) * whole.stride + wx])
            << x << "," << y;
        covered += clipped.BodyAt(x, y);
      }
    // Two blank areas would also be equal, so some ink has to lie inside the clip.
    EXPECT_GT(covered, 0);
  }
  // Nothing of it can show: nothing is made.
  LineMask out;
  EXPECT_FALSE(TransformLineMask(mask, place, true, &out, MaskClip{-5000, -5000, -4000, -4000}));
  EXPECT_TRUE(out.empty());
}

TEST(MaskTransform, DegeneratePlacementsAreRefused) {
  ScopedFont font("MS Gothic", 20, kFontStyleNormal);
  LineMask mask = Render(font.handle, "x");
  LineMask out;
  MaskPlacement flat;
  // A horizontal factor of 0 squeezes the text to no width, and such a placement cannot be turned
  // back to find the source pixels.
  flat.m00 = 0;
  EXPECT_FALSE(TransformLineMask(mask, flat, true, &out));
  EXPECT_TRUE(out.empty());
  MaskPlacement far;
  // An offset this large does not fit a 32-bit integer pixel position.
  far.originX = 1e12;
  EXPECT_FALSE(TransformLineMask(mask, far, true, &out));
  MaskPlacement huge;
  // Even a glyph 10 pixels wide would become 10 million across; without a clip the call refuses
  // instead of making such a mask.
  huge.m00 = huge.m11 = 1e6;
  EXPECT_FALSE(TransformLineMask(mask, huge, true, &out));
  // An ordinary placement does not help when the source mask is empty: there is nothing to
  // transform.
  EXPECT_FALSE(TransformLineMask(LineMask(), MaskPlacement(), true, &out));
}

TEST(CharByteLength, ByCodePage) {
  struct Case {
    int codePage;
    std::string text;
    // The length never exceeds the bytes given: a UTF-8 character cut after two bytes counts 2, a
    // lone lead byte in 932 counts 1 and an empty text 0. In 932, B1 is a half-width katakana of
    // one byte, while E0 takes the following 40 with it although that is an ASCII character by
    // itself.
    int length;
  } cases[] = {
      {65001, "A", 1},           {65001, "\xC3\xA9x", 2},     {65001, "あい", 3},
      {65001, "\xF0\x9F\x98\x80", 4}, {65001, "\x80" "A", 1},  {65001, "\xE3\x81", 2},
      {65001, "", 0},            {932, "\x82\xA0" "A", 2},    {932, "\xB1" "A", 1},
      {932, "\xE0\x40", 2},      {932, "\\", 1},              {936, "\xC4\xE3", 2},
      {949, "\xB0\xA1", 2},      {950, "\xA4\x40", 2},        {1252, "\xE9\xE9", 1},
      {932, "\x82", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " " << testing::PrintToString(c.text));
    EXPECT_EQ(GetCharByteLength(c.codePage, c.text), c.length);
  }
}

}  // namespace
