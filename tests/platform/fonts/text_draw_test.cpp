// Drawing text onto a small back buffer.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/fonts/font_internal.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "platform/text.h"

using namespace Platform;
using Platform::Internal::LineMask;
using Platform::Internal::LookupFont;

namespace {

// Pixels are compared as 32-bit values with alpha in the top byte, then red, green and blue.
// Opaque black is what these tests expect a freshly resized back buffer to hold, so any other
// value counts as drawn.
constexpr uint32_t kBlack = 0xFF000000u;

// A box grown pixel by pixel. The start values are inverted, so the first pixel merged in sets all
// four sides and a box that met no pixel stays empty. Its width and height are then large negative
// numbers, so ask empty() first where nothing may have been drawn.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
  // Checking x alone is enough, because Drawn() updates both axes for the same pixel.
  bool empty() const { return x1 < x0; }
  // Both ends are inclusive, hence the + 1: x0 = 10 and x1 = 12 cover 3 columns.
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// Each test starts from a black target with neutral blending. TearDown releases the fonts but
// makes no call that sets the default font's settings back, so tests that change its size do that
// themselves at their end.
class TextDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests repeat this call with the same size between two draws to get a black target again.
    // Without it, the second Drawn() would also enclose the pixels of the first draw.
    Internal::ResizeBackBuffer(kWidth, kHeight);
    // Full opacity, with the white tint below, keeps the requested colours unchanged, which the
    // tests comparing exact pixel values rely on.
    SetBlendMode(kBlendAlpha, 255);
    SetDrawTint(255, 255, 255);
  }
  void TearDown() override { ReleaseAllFonts(); }

  // There is no range check: x must lie in 0..kWidth-1 and y in 0..kHeight-1. The image is fetched
  // on every call, so no pointer is kept across a ResizeBackBuffer.
  uint32_t Pixel(int x, int y) const {
    pixman_image_t* target = Internal::BackBufferPixels();
    const uint32_t* data = pixman_image_get_data(target);
    // pixman gives the stride in bytes, while data is indexed in 4-byte pixels. A row may be
    // longer than its visible width, so kWidth can't stand in for it.
    int stride = pixman_image_get_stride(target) / 4;
    return data[y * stride + x];
  }
  // Bounding box of every pixel that is not black.
  Box Drawn() const {
    Box box;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (Pixel(x, y) != kBlack) {
          box.x0 = std::min(box.x0, x);
          box.y0 = std::min(box.y0, y);
          box.x1 = std::max(box.x1, x);
          box.y1 = std::max(box.y1, y);
        }
    return box;
  }

  static constexpr int kWidth = 120;
  static constexpr int kHeight = 80;
};

// Rebuilds the expected picture from the line's own mask and compares every pixel of the target,
// so a stray pixel outside the text fails as surely as a missing one inside.
TEST_F(TextDraw, HardTextIsExactlyTheColourInsideItsCell) {
  Handle font = MakeFont("MS Gothic", 16, 5, kFontStyleNormal);
  ASSERT_GT(font, 0);
  const std::string text = "Hi漢";
  ASSERT_EQ(DrawTextWithFont(10, 20, text, PackColor(255, 0, 0), font), 0);
  LineMask mask;
  LookupFont(font)->RenderLine(text, &mask);
  int colored = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Turns a target pixel into mask coordinates by taking off the draw position (10, 20) and
      // the mask's offset from it. With offsetX = 1, target column 11 is mask column 0.
      int mx = x - 10 - mask.offsetX, my = y - 20 - mask.offsetY;
      bool inside = mx >= 0 && my >= 0 && mx < mask.width && my < mask.height;
      // The inside test comes first so that BodyAt is asked only about positions within the mask.
      uint32_t expected = inside && mask.BodyAt(mx, my) ? 0xFFFF0000u : kBlack;
      ASSERT_EQ(Pixel(x, y), expected) << x << "," << y;
      colored += expected != kBlack;
    }
  }
  // An empty mask with an empty target would pass the loop above, so a minimum number of coloured
  // pixels is required.
  EXPECT_GT(colored, 40);
  Box box = Drawn();
  EXPECT_GE(box.x0, 10);
  EXPECT_LT(box.x1, 10 + MeasureTextWidth(text, font));
  EXPECT_GE(box.y0, 20);
  EXPECT_LT(box.y1, 20 + 16);
}

TEST_F(TextDraw, SmoothTextShadesOnlyItsOwnColour) {
  Handle font = MakeFont("ＭＳ Ｐゴシック", 20, 5, kFontStyleAntialias8x8);
  ASSERT_EQ(DrawTextWithFont(4, 4, "Sorawo", PackColor(0, 255, 0), font), 0);
  int partial = 0, full = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t p = Pixel(x, y);
      // The mask drops the green byte: 0xFF008000 becomes 0xFF000000 and passes, while any red or
      // blue, or a changed alpha, fails.
      ASSERT_EQ(p & 0xFFFF00FFu, kBlack) << std::hex << p;  // only green rises
      uint32_t g = (p >> 8) & 0xFF;
      partial += g > 0 && g < 255;
      full += g == 255;
    }
  // Both counts matter: text drawn without smoothing would leave no partial shades, and text drawn
  // too faintly would have no full ones.
  EXPECT_GT(partial, 20);
  EXPECT_GT(full, 20);
}

TEST_F(TextDraw, EdgeColourFramesTheGlyphs) {
  const int edge = 2;
  Handle font = MakeFont("MS Gothic", 24, 5, kFontStyleEdge, 7, edge);
  Handle plain = MakeFont("MS Gothic", 24, 5, kFontStyleNormal);
  ASSERT_EQ(DrawTextWithFont(30, 20, "OK", PackColor(255, 255, 255), font, PackColor(0, 0, 255)), 0);
  int white = 0, blue = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t p = Pixel(x, y);
      // This style is not smoothed, so a pixel is background, text colour or edge colour, with no
      // blend between them.
      ASSERT_TRUE(p == kBlack || p == 0xFFFFFFFFu || p == 0xFF0000FFu) << std::hex << p;
      white += p == 0xFFFFFFFFu;
      blue += p == 0xFF0000FFu;
    }
  EXPECT_GT(white, 30);
  EXPECT_GT(blue, white / 2);
  // The glyphs are where the plain font puts them; the edge reaches `edge`
  // pixels further.
  Box framed = Drawn();
  Internal::ResizeBackBuffer(kWidth, kHeight);
  ASSERT_EQ(DrawTextWithFont(30, 20, "OK", PackColor(255, 255, 255), plain), 0);
  Box bare = Drawn();
  // Inclusive sides move outward by the edge width: a bare x0 of 31 must become 29, and a bare x1
  // of 52 must become 54, making the box 4 wider in all.
  EXPECT_EQ(framed.x0, bare.x0 - edge);
  EXPECT_EQ(framed.y0, bare.y0 - edge);
  EXPECT_EQ(framed.x1, bare.x1 + edge);
  EXPECT_EQ(framed.y1, bare.y1 + edge);
}

TEST_F(TextDraw, ScaledTextCoversAScaledBox) {
  Handle font = MakeFont("MS Gothic", 16, 5, kFontStyleAntialias);
  ASSERT_EQ(DrawTextWithFont(5, 5, "Wide", PackColor(255, 255, 255), font), 0);
  Box plain = Drawn();
  Internal::ResizeBackBuffer(kWidth, kHeight);
  // The scaled text still has to fit the 120 by 80 target, as clipping would shrink the box and
  // spoil the comparison with the plain one.
  ASSERT_EQ(DrawTextScaledF(5.0f, 5.0f, 2.0, 3.0, "Wide", PackColor(255, 255, 255), font), 0);
  Box scaled = Drawn();
  ASSERT_FALSE(scaled.empty());
  EXPECT_NEAR(scaled.width(), 2 * plain.width(), 3);
  EXPECT_NEAR(scaled.height(), 3 * plain.height(), 4);
  // Distances are taken from the draw position 5, since scaling must grow the gap before the first
  // pixel too: a plain x0 of 6 gives a scaled x0 near 7. The tolerances leave room for edges that
  // fall between pixels.
  EXPECT_NEAR(scaled.x0 - 5, 2 * (plain.x0 - 5), 2);
  EXPECT_NEAR(scaled.y0 - 5, 3 * (plain.y0 - 5), 3);
  // Scale 1 at a whole position draws exactly like the plain call.
  Internal::ResizeBackBuffer(kWidth, kHeight);
  ASSERT_EQ(DrawTextScaledF(5.0f, 5.0f, 1.0, 1.0, "Wide", PackColor(255, 255, 255), font), 0);
  Box same = Drawn();
  EXPECT_EQ(same.x0, plain.x0);
  EXPECT_EQ(same.x1, plain.x1);
  EXPECT_EQ(same.y0, plain.y0);
  EXPECT_EQ(same.y1, plain.y1);
}

TEST_F(TextDraw, RotatedTextTurnsAboutThePivot) {
  Handle font = MakeFont("MS Gothic", 16, 5, kFontStyleNormal);
  const std::string text = "Down";
  // Drawing at (0, 0) makes the plain box's coordinates equal to offsets from the text's origin,
  // which the sums below use directly.
  ASSERT_EQ(DrawTextWithFont(0, 0, text, PackColor(255, 255, 0), font), 0);
  Box plain = Drawn();
  Internal::ResizeBackBuffer(kWidth, kHeight);
  // A quarter turn clockwise: the text runs down, to the left of x.
  ASSERT_EQ(DrawTextRotated(60, 10, 1.0, 1.0, 0.0, 0.0, std::numbers::pi / 2, PackColor(255, 255, 0),
                            font, 0, false, text),
            0);
  Box turned = Drawn();
  ASSERT_FALSE(turned.empty());
  EXPECT_NEAR(turned.width(), plain.height(), 1);
  EXPECT_NEAR(turned.height(), plain.width(), 1);
  EXPECT_LE(turned.x1, 60);
  // A clockwise quarter turn sends an offset (px, py) to (60 - py, 10 + px). The topmost row
  // becomes the rightmost column, one less because a pixel covers the span up to its far side:
  // plain.y0 = 2 gives 57.
  EXPECT_NEAR(turned.x1, 60 - plain.y0 - 1, 1);
  EXPECT_NEAR(turned.y0, 10 + plain.x0, 1);
  // Angle 0 with a pivot: the pivot lands on (x, y).
  Internal::ResizeBackBuffer(kWidth, kHeight);
  ASSERT_EQ(DrawTextRotated(50, 40, 1.0, 1.0, 8.0, 4.0, 0.0, PackColor(255, 255, 0), font, 0, false, text),
            0);
  Box shifted = Drawn();
  // The pivot (8, 4) lands on (50, 40), so the origin lies at 50 - 8 = 42 and 40 - 4 = 36.
  EXPECT_EQ(shifted.x0, plain.x0 + 42);
  EXPECT_EQ(shifted.y0, plain.y0 + 36);
  EXPECT_EQ(shifted.width(), plain.width());
}

TEST_F(TextDraw, DefaultFontFollowsItsSettings) {
  SetDefaultFontFace("MS Gothic", -1);
  SetDefaultFontStyle(kFontStyleNormal);
  SetDefaultFontWeight(5);
  SetDefaultFontSize(14);
  EXPECT_EQ(GetDefaultFontSize(), 14);
  // Each digit takes half the font size: 2 × 7 = 14 here, and 2 × 14 = 28 after the size is
  // doubled below, which shows that a new size takes effect at once.
  EXPECT_EQ(MeasureTextWidthDefault("42"), 14);
  ASSERT_EQ(DrawTextDefault(3, 3, "42", PackColor(255, 255, 255)), 0);
  Box direct = Drawn();
  Internal::ResizeBackBuffer(kWidth, kHeight);
  ASSERT_EQ(DrawTextFormatted(3, 3, PackColor(255, 255, 255), "%d", 42), 0);
  Box formatted = Drawn();
  EXPECT_EQ(direct.x0, formatted.x0);
  EXPECT_EQ(direct.x1, formatted.x1);
  EXPECT_EQ(direct.y1, formatted.y1);
  SetDefaultFontSize(28);
  EXPECT_EQ(MeasureTextWidthDefault("42"), 28);
  SetDefaultFontStyle(kFontStyleEdge);
  Internal::ResizeBackBuffer(kWidth, kHeight);
  ASSERT_EQ(DrawTextFormatted(3, 3, PackColor(255, 255, 255), "%02d:%s", 7, "x"), 0);
  EXPECT_GT(Drawn().height(), 18);
  // These settings belong to the shared default font rather than to a handle, so they are put back
  // for whatever runs next.
  SetDefaultFontStyle(kFontStyleNormal);
  SetDefaultFontSize(16);
}

TEST_F(TextDraw, OneCharacterDrawsLikeTheSameCharacterInALine) {
  // A single character takes a shorter road; it must give the same pixels
  // as the line road (a trailing space makes the text a line).
  for (int style : {kFontStyleNormal, kFontStyleAntialias8x8, kFontStyleAntialias8x8Edge, kFontStyleEdge}) {
    SCOPED_TRACE(style);
    Handle font = MakeFont("ＭＳ 明朝", 22, 7, style, 7, 2);
    std::vector<uint32_t> single, line;
    // One loop body fills both vectors, and comparing the pointer picks the text, so the two draws
    // differ in nothing but the trailing space.
    for (auto* pixels : {&single, &line}) {
      Internal::ResizeBackBuffer(kWidth, kHeight);
      ASSERT_EQ(DrawTextWithFont(17, 9, pixels == &single ? "漢" : "漢 ", PackColor(250, 200, 30), font,
                                 PackColor(10, 60, 200)),
                0);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels->push_back(Pixel(x, y));
    }
    EXPECT_EQ(single, line);
    // Two blank targets would also compare equal. This looks at the last draw, which stands for
    // both once they match.
    EXPECT_FALSE(Drawn().empty());
  }
}

TEST_F(TextDraw, FailedDrawsChangeNothing) {
  Handle font = MakeFont("MS Gothic", 16, 5, kFontStyleNormal);
  // The handle value is kept after its release, so the next three calls test a font that no longer
  // exists.
  ReleaseHandle(font);
  EXPECT_EQ(DrawTextWithFont(0, 0, "abc", 0xFFFFFF, font), -1);
  EXPECT_EQ(DrawTextScaledF(0, 0, 2.0, 2.0, "abc", 0xFFFFFF, font), -1);
  EXPECT_EQ(DrawTextRotated(0, 0, 1, 1, 0, 0, 0.5, 0xFFFFFF, font, 0, false, "abc"), -1);
  // With a live font, the -1 results that follow can come only from the non-finite scale or angle.
  Handle live = MakeFont("MS Gothic", 16, 5, kFontStyleNormal);
  EXPECT_EQ(DrawTextScaledF(0, 0, NAN, 1.0, "abc", 0xFFFFFF, live), -1);
  EXPECT_EQ(DrawTextRotated(0, 0, 1, 1, 0, 0, INFINITY, 0xFFFFFF, live, 0, false, "abc"), -1);
  // Degenerate and far-off placements draw nothing but are not failures.
  EXPECT_EQ(DrawTextScaledF(0, 0, 0.0, 1.0, "abc", 0xFFFFFF, live), 0);
  EXPECT_EQ(DrawTextWithFont(100000, -100000, "abc", 0xFFFFFF, live), 0);
  EXPECT_EQ(DrawTextWithFont(0, 0, "", 0xFFFFFF, live), 0);
  // The target is not cleared during this test, so this single check covers every call above it.
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(TextDraw, TextIsClippedAtTheTargetEdges) {
  Handle font = MakeFont("MS Gothic", 24, 5, kFontStyleAntialiasEdge, 7, 2);
  // The two draws hang over opposite corners: the first has 10 columns and rows cut off, the
  // second starts 20 columns and 12 rows before the far edges. Together they must put pixels on
  // all four borders, showing that clipping removes no visible row or column.
  ASSERT_EQ(DrawTextWithFont(-10, -10, "Clip", PackColor(255, 255, 255), font, 0xFF0000), 0);
  ASSERT_EQ(DrawTextWithFont(kWidth - 20, kHeight - 12, "Clip", PackColor(255, 255, 255), font, 0xFF0000), 0);
  Box box = Drawn();
  EXPECT_EQ(box.x0, 0);
  EXPECT_EQ(box.y0, 0);
  EXPECT_EQ(box.x1, kWidth - 1);
  EXPECT_EQ(box.y1, kHeight - 1);
}

// Copies the target row by row, leaving out any padding, so two results can be compared even if
// their strides differ. It has to be a copy, because the next ResizeBackBuffer clears the picture.
std::vector<uint32_t> TargetPixels() {
  pixman_image_t* target = Internal::BackBufferPixels();
  const uint32_t* data = pixman_image_get_data(target);
  const size_t stride = static_cast<size_t>(pixman_image_get_stride(target)) / 4;
  std::vector<uint32_t> pixels;
  for (int y = 0; y < pixman_image_get_height(target); ++y)
    pixels.insert(pixels.end(), data + y * stride, data + y * stride + pixman_image_get_width(target));
  return pixels;
}

// Drawn from the characters that can reach the target alone, text gives the
// pixels of the whole text drawn: lines that run past the right edge, lines
// below the bottom, a line that starts left of the target, the edge style.
TEST_F(TextDraw, ShownTextDrawsThePixelsOfTheWholeText) {
  const std::string longLine(3000, 'W');
  const std::string manyLines = [] {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " 漢字\tかな\n";
    return text;
  }();
  const struct {
    const char* what;
    int x, y;
    std::string text;
  } cases[] = {
      {"a short line", 3, 3, "Ag 漢"},
      {"a line past the right edge", 5, 10, longLine},
      {"lines past both edges", 2, 0, "short\n" + longLine + "\n" + longLine + "\nend"},
      {"lines below the bottom", 0, 4, manyLines},
      {"a line starting left of the target", -40, 20, "\x01\x7f" + longLine},
      {"invalid bytes and line feeds", 0, 0, "\xff\xe3\n\xe3\x81\n" + longLine},
  };
  // The default font is used because DrawShownTextDefault takes no font handle. Both styles run
  // through all cases, so the reach of an edge beyond its glyph is tested at the borders as well.
  for (int style : {kFontStyleNormal, kFontStyleAntialias8x8Edge}) {
    SetDefaultFontFace("MS Gothic", -1);
    SetDefaultFontStyle(style);
    SetDefaultFontSize(11);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", style " + std::to_string(style));
      Internal::ResizeBackBuffer(kWidth, kHeight);
      ASSERT_EQ(DrawTextDefault(c.x, c.y, c.text, PackColor(250, 200, 30), PackColor(10, 60, 200)), 0);
      // The whole text's pixels are the reference, saved before the target is cleared for the
      // shortened draw.
      const std::vector<uint32_t> whole = TargetPixels();
      Internal::ResizeBackBuffer(kWidth, kHeight);
      ASSERT_EQ(DrawShownTextDefault(c.x, c.y, c.text, PackColor(250, 200, 30), PackColor(10, 60, 200)), 0);
      EXPECT_EQ(TargetPixels(), whole);
      EXPECT_FALSE(Drawn().empty());
    }
  }
  SetDefaultFontStyle(kFontStyleNormal);
  SetDefaultFontSize(16);
}

// A line of 4 MiB: what shows of it is laid out (the part kept is a few
// hundred bytes), and its start is drawn where the whole line, wider than a
// mask may be, draws nothing. Whether it reaches a width is told from its
// start alike.
TEST_F(TextDraw, AShownLineOfMegabytesIsLaidOutAsFarAsItShows) {
  SetDefaultFontFace("MS Gothic", -1);
  SetDefaultFontSize(11);
  const std::string line = "Picture/" + std::string(size_t{4} << 20, 'x') + ".png";
  const auto font = Internal::DefaultFont();
  ASSERT_TRUE(font);
  const std::string shown = font->ShownPart(line, kWidth, kHeight);
  // A search from the end limited to position 0 can match only at the start, so this is a prefix
  // test that doesn't scan the text.
  EXPECT_EQ(shown.rfind("Picture/xxx", 0), 0u);
  EXPECT_LT(shown.size(), 1024u);
  const std::string tail = "\nend";
  // Cutting one line must not end the text: the line feed and the short line after it are kept
  // whole.
  EXPECT_EQ(font->ShownPart(line + tail, kWidth, kHeight), shown + tail) << "the next line is laid out again";
  EXPECT_TRUE(TextReachesWidthDefault(line, kWidth));
  // Lines are judged one by one: two short lines do not add up to the width, while in the next
  // check one long second line is enough.
  EXPECT_FALSE(TextReachesWidthDefault("short\nlines", kWidth));
  EXPECT_TRUE(TextReachesWidthDefault("short\n" + std::string(200, 'x'), kWidth));

  // The first 1024 bytes serve as the reference: they run far past the 120-pixel target, yet are
  // short enough to be drawn. The line is plain ASCII, so the cut can't split a character.
  ASSERT_EQ(DrawTextDefault(4, 4, std::string_view(line).substr(0, 1024), PackColor(255, 255, 255)), 0);
  const std::vector<uint32_t> start = TargetPixels();
  ASSERT_FALSE(Drawn().empty());
  Internal::ResizeBackBuffer(kWidth, kHeight);
  ASSERT_EQ(DrawShownTextDefault(4, 4, line, PackColor(255, 255, 255)), 0);
  EXPECT_EQ(TargetPixels(), start);
  SetDefaultFontSize(16);
}

}  // namespace
