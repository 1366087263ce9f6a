// Drawing text blocks: colours, sizes, edges, shadows, alignment, ruby,
// positions, scaled and turned text, reveal by progress, and golden frames of
// styled, Japanese and English text in the mapped faces.
#include <cmath>

#include "presentation/text/text_expansion.h"
#include "services/game_ini.h"
#include "tests/presentation/golden_frame.h"
#include "tests/presentation/text_test_fixture.h"

namespace {

// Anti-aliased glyphs: a channel may differ by this much from the golden,
// and this many pixels may differ more (FreeType releases differ slightly in
// their coverage at glyph borders).
constexpr int kGlyphTolerance = 48;
constexpr int kGlyphMismatches = 40;

class TextDrawTest : public TextTest {
 protected:
  // Lays the block out and draws it whole.
  static void DrawWhole(TextBlock& block) {
    DrawTextBlock(block, false);
    block.progress = 1000.0;
    DrawTextBlock(block, true);
  }
  static bool IsColour(uint32_t pixel, uint32_t colour) { return (pixel & 0xFFFFFF) == colour; }
  // Pixels of exactly this colour in a rectangle.
  static int CountColour(uint32_t colour, int x1 = 0, int y1 = 0, int x2 = kScreenW, int y2 = kScreenH) {
    int n = 0;
    for (int y = std::max(y1, 0); y < std::min(y2, kScreenH); ++y)
      for (int x = std::max(x1, 0); x < std::min(x2, kScreenW); ++x) n += IsColour(Pixel(x, y), colour);
    return n;
  }
};

TEST_F(TextDrawTest, ColourMarkersPickTableEntriesAndClampToTheLastRow) {
  const std::string square = "■";
  TextBlock block = Block(square + Marker(DisplayCode::Color, 1) + square + Marker(DisplayCode::Color, 2) + square +
                          Marker(DisplayCode::Color, 9) + square);
  DrawWhole(block);
  const int w = Width(square);
  const uint32_t expected[] = {kWhite, kRed, kGreen, kGreen};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Pixel(i * w + w / 2, kFontSize / 2), expected[i]) << "square " << i;
}

TEST_F(TextDrawTest, EdgesAndShadowsTakeTheirColours) {
  // Edge and shadow colour operands store the colour index + 1.
  const std::string square = "■";
  TextBlock edged = Block(Marker(DisplayCode::EdgeColor, 2 + 1) + Marker(DisplayCode::EdgeOn) + square);
  DrawWhole(edged);
  EXPECT_EQ(Pixel(Width(square) / 2, kFontSize / 2), kWhite);
  int greenish = 0;  // the outline is anti-aliased: mostly green, partly black
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) {
      const uint32_t p = Pixel(x, y);
      greenish += ((p >> 8) & 0xFF) > 120 && (p >> 16) < 60 && (p & 0xFF) < 60;
    }
  EXPECT_GT(greenish, 20) << "an outline in the edge colour";
  EXPECT_EQ(edged.penX, Platform::MeasureTextWidth(square, FontAt(kFontSize, 1)) + 2) << "edged advance bonus";

  ClearScreen();
  g_SystemState.Value(21) = 3;
  TextBlock shadowed = Block(Marker(DisplayCode::ShadowColor, 1 + 1) + Marker(DisplayCode::ShadowOn) + square);
  DrawWhole(shadowed);
  int x1, y1, x2, y2;
  ASSERT_TRUE(LitBox(&x1, &y1, &x2, &y2));
  // The red shadow shows to the right of and below the white square.
  EXPECT_TRUE(IsColour(Pixel(x2 - 2, y2 - 2), kRed));
  EXPECT_EQ(Pixel(x1 + 1, y1 + 1), kWhite);
  EXPECT_EQ(CountColour(kRed, 0, 0, x1 + 3, kScreenH), 0) << "nothing of the shadow left of the offset";

  ClearScreen();
  TextBlock plain = Block(Marker(DisplayCode::ShadowOff) + square);
  DrawWhole(plain);
  EXPECT_EQ(CountColour(kRed), 0) << "system variable 21 alone draws a shadow";
  EXPECT_GT(CountColour(0x000000, 0, 0, 40, 20), 0);
}

// An edge-width marker sets the width alone: the shadow colour set before
// it stays, the text after it is all drawn, and the shadow's own draw is no
// failure (each shadowed character once raised "Can't Draw Message.").
TEST_F(TextDrawTest, EdgeWidthAndShadowMarkersKeepToTheirOwnSettings) {
  const std::string square = "■";
  g_SystemState.Value(21) = 3;
  for (int32_t edge : {0, 2, 8}) {
    SCOPED_TRACE(edge);
    ClearScreen();
    ClearRecordedErrorReports();
    TextBlock block = Block(Marker(DisplayCode::ShadowColor, 1 + 1) + Marker(DisplayCode::ShadowOn) +
                            Marker(DisplayCode::EdgeWidth, edge) + square + square);
    DrawWhole(block);
    EXPECT_TRUE(RecordedErrorReports().empty());
    EXPECT_EQ(block.shadowColourIndex, 1);
    EXPECT_EQ(block.edgeWidth, edge);
    const int32_t advance = Platform::MeasureTextWidth(square, FontAt(kFontSize, edge)) + (edge != 0 ? 2 : 0);
    EXPECT_EQ(block.penX, 2 * advance) << "both squares laid out";
    EXPECT_GT(CountColour(kRed), 40) << "the shadow in the colour set before the width";
    EXPECT_GT(CountColour(kWhite, advance, 0, 2 * advance, kScreenH), 20) << "the second square drawn";
  }
}

TEST_F(TextDrawTest, FontSizesGrowTheGlyphsAndAlignSmallerTextToTheLineBottom) {
  TextBlock block = Block(Marker(DisplayCode::FontSize, 32) + "H" + Marker(DisplayCode::FontSize, 12) + "H");
  DrawWhole(block);
  ASSERT_EQ(block.lineHeights.size(), 1u);
  EXPECT_EQ(block.lineHeights[0], 32);
  const int bigW = Width("H", 32);
  int bx1, by1, bx2, by2, sx1, sy1, sx2, sy2;
  ASSERT_TRUE(LitBox(&bx1, &by1, &bx2, &by2));
  // The small H stands on the same line: its cell starts 32 - 12 lower.
  ClearScreen();
  TextBlock small = Block(Marker(DisplayCode::FontSize, 12) + "H");
  small.originX = static_cast<float>(bigW);
  small.originY = 32 - 12;
  DrawWhole(small);
  ASSERT_TRUE(LitBox(&sx1, &sy1, &sx2, &sy2));
  EXPECT_EQ(sy2, by2) << "both H end on the same row";
  EXPECT_GT(by2 - by1, 2 * (sy2 - sy1) - 2);
}

// "\f[+n]" and "\f[-n]" change the font size by n from the size before.
TEST_F(TextDrawTest, FontSizeChangesAddToTheSizeBefore) {
  const struct {
    int32_t change, size;
  } cases[] = {{12, 32}, {-8, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    ClearScreen();
    TextBlock block =
        Block(Marker(DisplayCode::FontSize, 20) + "H" + Marker(DisplayCode::FontSizeDelta, 5000 + c.change) + "H");
    DrawWhole(block);
    ASSERT_EQ(block.lineHeights.size(), 1u);
    EXPECT_EQ(block.lineHeights[0], std::max(20, c.size));
    EXPECT_EQ(block.penX, Width("H", 20) + Width("H", c.size));
  }
}

// A line as tall as the screen: the small character after the tall one
// stands on the line's bottom, inside the screen, and is drawn as it is
// drawn alone there.
TEST_F(TextDrawTest, SmallTextAfterATallCharacterOnItsLineIsDrawn) {
  TextBlock block = Block(Marker(DisplayCode::FontSize, 64) + "H" + Marker(DisplayCode::FontSize, 12) + "H");
  DrawWhole(block);
  ASSERT_EQ(block.lineHeights.at(0), 64);
  const int bigW = Width("H", 64);
  const int together = CountLit(bigW, 0, kScreenW, kScreenH);
  ClearScreen();
  TextBlock small = Block(Marker(DisplayCode::FontSize, 12) + "H");
  small.originX = static_cast<float>(bigW);
  small.originY = 64 - 12;
  DrawWhole(small);
  const int alone = CountLit(bigW, 0, kScreenW, kScreenH);
  EXPECT_GT(alone, 10);
  EXPECT_EQ(together, alone);
}

TEST_F(TextDrawTest, CentredAndRightAlignedLinesShareTheWidestLine) {
  for (int32_t align : {1, 2}) {
    ClearScreen();
    const DisplayCode code = align == 1 ? DisplayCode::AlignCenter : DisplayCode::AlignRight;
    TextBlock block = Block(Marker(code) + "II\nIIIIII");
    DrawWhole(block);
    ASSERT_EQ(block.lineRawWidths.size(), 2u);
    const int expectedShift = (block.maxRawWidth - block.lineRawWidths[0]) * align / 2;
    const int lineTwo = block.lineTops[1];
    // First lit column of each line.
    auto firstLit = [&](int top, int bottom) {
      for (int x = 0; x < kScreenW; ++x)
        if (CountLit(x, top, x + 1, bottom) > 0) return x;
      return -1;
    };
    const int x1a = firstLit(0, lineTwo);
    const int x1b = firstLit(lineTwo, kScreenH);
    EXPECT_EQ(x1a - x1b, expectedShift) << "align " << align;
    EXPECT_GT(expectedShift, 0);
  }
}

TEST_F(TextDrawTest, RubyIsCentredOverANarrowBaseAndSpreadOverAWideOne) {
  std::vector<uint32_t> colours(14, kWhite);
  colours[13] = kBlue;  // ruby colour
  constexpr int kRubyX = 40;
  auto drawRuby = [&](const std::string& base, const std::string& ruby) {
    ClearScreen();
    TextBlock block = Block(Marker(DisplayCode::Ruby) + base + "," + ruby + "]");
    SetTextColours(colours);
    block.originX = kRubyX;
    block.originY = 20;
    DrawWhole(block);
    return block;
  };
  // A wide ruby over one base character: centred over it.
  TextBlock narrow = drawRuby("I", "WWWW");
  const int baseW = Width("I");
  int minX = kScreenW, maxX = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < kScreenW; ++x)
      if ((Pixel(x, y) & 0xFF) > 64) minX = std::min(minX, x), maxX = std::max(maxX, x);
  ASSERT_GE(maxX, 0) << "ruby drawn above the line";
  const int rubyCentre = (minX + maxX + 1) / 2;
  EXPECT_NEAR(rubyCentre, kRubyX + baseW / 2, 2);
  EXPECT_EQ(CountLit(0, 20, kScreenW, kScreenH, 64) > 0, true) << "base drawn";
  EXPECT_EQ(narrow.penX, baseW) << "the ruby does not move the pen";

  // A narrow ruby over a wide base: one slot per ruby character.
  drawRuby("ああああ", "ii");
  const int base4 = 4 * Width("あ");
  int left = kScreenW, right = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < kScreenW; ++x)
      if ((Pixel(x, y) & 0xFF) > 64) left = std::min(left, x), right = std::max(right, x);
  ASSERT_GE(right, 0);
  EXPECT_NEAR(left, kRubyX + base4 / 4 - Width("i", 8) / 2, 3) << "first slot's centre";
  EXPECT_NEAR(right, kRubyX + base4 * 3 / 4, 3) << "second slot's centre";
}

TEST_F(TextDrawTest, PositionMarkersPlaceThePen) {
  TextBlock block = Block(Marker(DisplayCode::PositionX, 5000 + 40) + Marker(DisplayCode::PositionY, 5000 + 20) + "■" +
                          Marker(DisplayCode::MoveX, 5000 + 10) + "■");
  DrawWhole(block);
  const int w = Width("■");
  EXPECT_EQ(Pixel(40 + w / 2, 20 + kFontSize / 2), kWhite);
  EXPECT_EQ(Pixel(40 + w + 10 + w / 2, 20 + kFontSize / 2), kWhite);
  EXPECT_EQ(CountLit(0, 0, 40, kScreenH), 0);

  // A line start x applies to every new line.
  ClearScreen();
  TextBlock indented = Block(Marker(DisplayCode::LineStartX, 5000 + 30) + "■\n■");
  DrawWhole(indented);
  EXPECT_EQ(Pixel(w / 2, kFontSize / 2), kWhite) << "the first line keeps its start";
  EXPECT_EQ(Pixel(30 + w / 2, indented.lineTops[1] + kFontSize / 2), kWhite);
}

// From data version 220 a "\y" position starts the line's height afresh:
// a small glyph after it sits at the new pen position. Older data keeps the
// line's tallest glyph, so the small glyph sits on the big one's baseline.
TEST_F(TextDrawTest, AVerticalPositionStartsTheLineHeightAfreshFromVersion220) {
  struct Case {
    int32_t version;
    int offset;  // how far below y 20 the small glyph's box starts
  } cases[] = {{220, 0}, {300, 0}, {219, 40 - 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    g_BasicGameData.DataVersion() = c.version;
    ClearScreen();
    TextBlock block = Block(Marker(DisplayCode::FontSize, 40) + "■" + Marker(DisplayCode::PositionX, 5000 + 100) +
                            Marker(DisplayCode::PositionY, 5000 + 20) + Marker(DisplayCode::FontSize, 12) + "■");
    DrawWhole(block);
    int top = -1;
    for (int y = 0; y < kScreenH && top < 0; ++y)
      for (int x = 100; x < 100 + 12; ++x)
        if ((Pixel(x, y) & 0xFF) > 64) {
          top = y;
          break;
        }
    ASSERT_GE(top, 0) << "the small glyph is drawn";
    EXPECT_NEAR(top, 20 + c.offset, 2);
  }
}

// "\space[n]" sets the gap below every following line: a larger n moves
// the lines after it down, a smaller (negative) one up, in steps of a
// thirty-second of the tile size (tiles above 32 pixels count as 32).
TEST_F(TextDrawTest, LineSpacingCodeMovesTheFollowingLinesDown) {
  // The laid-out tops of the three lines, then the lowest lit row drawn.
  const auto tops = [](const std::string& prefix) {
    ClearScreen();
    TextBlock block = Block(ExpandControlCodes(prefix + "■\n■\n■", ExpansionSource{}));
    DrawWhole(block);
    EXPECT_GE(block.lineTops.size(), 3u) << prefix;
    std::vector<int32_t> out = block.lineTops;
    out.resize(3, 0);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    EXPECT_TRUE(LitBox(&x1, &y1, &x2, &y2)) << prefix;
    out.push_back(y2);
    return out;
  };
  const std::vector<int32_t> zero = tops("\\space[0]");
  EXPECT_EQ(zero[0], 0);
  EXPECT_EQ(zero[1], kFontSize) << "no gap at 0";
  EXPECT_EQ(zero[2] - zero[1], zero[1] - zero[0]);
  const int32_t tile = std::min<int32_t>(g_BasicGameData.TileSize(), 32);
  for (const int32_t n : {2, 4, -8, -12}) {
    const std::vector<int32_t> spaced = tops("\\space[" + std::to_string(n) + "]");
    const int32_t gap = n * tile / 32;
    EXPECT_EQ(spaced[0], 0) << n;
    EXPECT_EQ(spaced[1], zero[1] + gap) << n;
    EXPECT_EQ(spaced[2], zero[2] + 2 * gap) << n;
    EXPECT_EQ(spaced[3], zero[3] + 2 * gap) << n << ": the last line drawn where it was laid out";
  }
  // Without the code the game's own spacing applies.
  const std::vector<int32_t> plain = tops("");
  EXPECT_EQ(plain[1], kFontSize + g_BasicGameData.SignedByteSetting(11) * tile / 32);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(TextDrawTest, ScaledAndTurnedTextKeepItsShape) {
  TextBlock block = Block("■");
  DrawWhole(block);
  int x1, y1, x2, y2;
  ASSERT_TRUE(LitBox(&x1, &y1, &x2, &y2));
  const int inkRight = x2, inkBottom = y2;
  ClearScreen();
  DrawTextBlock(block, true, 0.0, 2.0, 2.0);
  ASSERT_TRUE(LitBox(&x1, &y1, &x2, &y2));
  EXPECT_NEAR(x2, 2 * inkRight, 2);
  EXPECT_NEAR(y2, 2 * inkBottom, 2);

  // A quarter turn clockwise about the origin: the square lies left of it.
  ClearScreen();
  TextBlock turned = Block("■");
  turned.originX = 40;
  turned.originY = 4;
  DrawTextBlock(turned, false);
  turned.progress = 10.0;
  DrawTextBlock(turned, true, M_PI / 2, 1.0, 1.0);
  ASSERT_TRUE(LitBox(&x1, &y1, &x2, &y2));
  EXPECT_LE(x2, 41);
  EXPECT_GE(y1, 3);

  // Older data draws unturned.
  ClearScreen();
  g_BasicGameData.DataVersion() = 229;
  TextBlock old = Block("■");
  old.originX = 40;
  DrawTextBlock(old, false);
  old.progress = 10.0;
  DrawTextBlock(old, true, M_PI / 2, 1.0, 1.0);
  ASSERT_TRUE(LitBox(&x1, &y1, &x2, &y2));
  EXPECT_GE(x1, 40);
}

TEST_F(TextDrawTest, DoubleTextScaleDrawsHalfSizeFontsDoubled) {
  TextBlock normal = Block("■■");
  DrawWhole(normal);
  int x1, y1, x2, y2;
  ASSERT_TRUE(LitBox(&x1, &y1, &x2, &y2));
  const int normalRight = x2, normalBottom = y2;
  int32_t normalW = 0, normalH = 0;
  MeasureTextBlock(normal, &normalW, &normalH);

  g_BasicGameData.byteSettings[14] = 2;  // rendering setting: double text scale
  SelectDefaultFonts();
  ASSERT_EQ(g_TextScale, 200);
  ClearScreen();
  TextBlock doubled = Block("■■");
  DrawWhole(doubled);
  EXPECT_EQ(doubled.unitDivisor, 1);
  int32_t w = 0, h = 0;
  MeasureTextBlock(doubled, &w, &h);
  EXPECT_NEAR(w, normalW, 2) << "measured in game units as before";
  EXPECT_EQ(h, normalH);
  ASSERT_TRUE(LitBox(&x1, &y1, &x2, &y2));
  EXPECT_NEAR(x2, normalRight, 3);
  EXPECT_NEAR(y2, normalBottom, 3);
}

TEST_F(TextDrawTest, SpeedMarkersChangeTheSpeedWhenTheRevealReachesThem) {
  TextBlock block = Block("ab" + Marker(DisplayCode::Speed, 30) + "cd");
  block.speed = block.baseSpeed = 60.0;
  DrawTextBlock(block, false);
  EXPECT_DOUBLE_EQ(block.speed, 60.0);
  block.progress = 2.0;
  DrawTextBlock(block, true);
  EXPECT_DOUBLE_EQ(block.speed, 60.0) << "the marker waits for the next unit";
  block.progress = 3.0;
  DrawTextBlock(block, true);
  EXPECT_DOUBLE_EQ(block.speed, 30.0);

  g_SystemState.Value(11) = 90;
  TextBlock byDefault = Block("a" + Marker(DisplayCode::Speed, 0) + "b");
  DrawTextBlock(byDefault, false);
  byDefault.progress = 10.0;
  DrawTextBlock(byDefault, true);
  EXPECT_DOUBLE_EQ(byDefault.speed, 90.0) << "speed 0 is the default speed";
}

TEST_F(TextDrawTest, RevealByProgressDrawsOnlyTheRevealedCharacters) {
  TextBlock block = Block("HELLO\nWORLD");
  DrawTextBlock(block, false);
  for (double progress : {3.0, 5.0, 8.0}) {
    ClearScreen();
    block.progress = progress;
    DrawTextBlock(block, true);
    int x1, y1, x2, y2;
    ASSERT_TRUE(LitBox(&x1, &y1, &x2, &y2));
    if (progress == 3.0) EXPECT_LE(x2, Width("HEL") + 1);
    if (progress <= 5.0) EXPECT_LE(y2, kFontSize) << "nothing on the second line yet";
    if (progress == 8.0) EXPECT_GT(CountLit(0, block.lineTops[1], Width("WO") + 1, kScreenH), 0);
  }
  EXPECT_TRUE(golden::MatchesGolden("text_reveal", 0, 0, kScreenW, kScreenH, kGlyphTolerance, kGlyphMismatches));
}

// From data version 230 the base of a ruby reveals one character at a time
// and its ruby shows once the whole base has; older data shows the whole
// base and its ruby with the first unit.
TEST_F(TextDrawTest, ARubyBaseRevealsCharacterByCharacterFromVersion230) {
  std::vector<uint32_t> colours(14, kWhite);
  colours[13] = kBlue;  // ruby colour
  struct Case {
    int32_t version;
    double progress;
    int32_t baseChars;  // base characters lit
    bool ruby;
  } cases[] = {{229, 1.0, 0, false}, {229, 2.0, 2, true},  {229, 4.0, 2, true},  {230, 1.0, 0, false},
               {230, 2.0, 1, false}, {230, 4.0, 2, false}, {230, 7.0, 2, true},  {330, 2.0, 1, false},
               {330, 4.0, 2, false}, {330, 7.0, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", progress " << c.progress);
    g_BasicGameData.DataVersion() = c.version;
    ClearScreen();
    TextBlock block = Block("\n" + Marker(DisplayCode::Ruby) + "■■,ii]");
    SetTextColours(colours);
    DrawTextBlock(block, false);
    block.progress = c.progress;
    DrawTextBlock(block, true);
    const int32_t baseTop = block.lineTops[1];
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(LitBox(&x1, &y1, &x2, &y2), c.baseChars > 0);
    if (c.baseChars > 0) EXPECT_NEAR(x2, c.baseChars * Width("■"), 3);
    int rubyInk = 0;  // blue (the ruby's), above the base's line
    for (int y = 0; y < baseTop; ++y)
      for (int x = 0; x < kScreenW; ++x) rubyInk += (Pixel(x, y) & 0xFF) > 64 && (Pixel(x, y) >> 16) < 32;
    EXPECT_EQ(rubyInk > 0, c.ruby);
  }
}

TEST_F(TextDrawTest, FailedGlyphsAndDrawsAreReportedOncePerText) {
  struct Case {
    int32_t softMode;
    std::string message;
  } cases[] = {
      // The glyph check (hardware mode) refuses a font it cannot cache.
      {0, "次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「a」 フォントサイズ 16"},
      // Without the check the platform refuses the draw.
      {1, "Can't Draw Message."},
  };
  const int32_t savedSoftMode = g_GameIni.softModeFlag;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.softMode);
    g_GameIni.softModeFlag = c.softMode;
    ClearRecordedErrorReports();
    TextBlock block = Block("ab");
    DrawTextBlock(block, false);
    block.progress = 10.0;
    // Fonts released behind the cache's back: its handles are stale.
    Platform::ReleaseAllFonts();
    for (int frame = 0; frame < 3; ++frame) DrawTextBlock(block, true);
    const auto& reports = RecordedErrorReports();
    ASSERT_EQ(reports.size(), 2u) << "one report per character, not one per frame";
    EXPECT_EQ(reports[0].line1, c.message);
    if (c.softMode == 1) {
      EXPECT_EQ(reports[0].line2, "ab");
      EXPECT_EQ(reports[0].line3, "a");
      EXPECT_EQ(reports[1].line3, "b");
    }
    // A new text may report again.
    block.sourceText = "b";
    DrawTextBlock(block, false);
    block.progress = 10.0;
    DrawTextBlock(block, true);
    DrawTextBlock(block, true);
    EXPECT_EQ(RecordedErrorReports().size(), 3u);
    g_FontCache.Clear();
  }
  g_GameIni.softModeFlag = savedSoftMode;
}

TEST_F(TextDrawTest, GoldenStyledText) {
  std::vector<uint32_t> colours = {kWhite, kRed, kGreen, 0xFFFF00};
  g_SystemState.Value(21) = 2;
  TextBlock block = Block(Marker(DisplayCode::Color, 1) + "Red " + Marker(DisplayCode::EdgeColor, 2 + 1) +
                          Marker(DisplayCode::EdgeOn) + "Edge" + Marker(DisplayCode::EdgeOff) + "\n" +
                          Marker(DisplayCode::Color, 0) + Marker(DisplayCode::FontSize, 24) + "Big" +
                          Marker(DisplayCode::FontSize, 12) + "small " + Marker(DisplayCode::ShadowColor, 1 + 1) +
                          Marker(DisplayCode::ShadowOn) + "Shadow\n" + Marker(DisplayCode::AlignRight) + "right");
  SetTextColours(colours);
  DrawWhole(block);
  EXPECT_TRUE(golden::MatchesGolden("text_styles", 0, 0, kScreenW, kScreenH, kGlyphTolerance, kGlyphMismatches));
}

TEST_F(TextDrawTest, GoldenJapaneseAndEnglishInTheMappedFaces) {
  // Slot 1 in a Windows Japanese face, mapped to the installed IPA face.
  g_FontCache.SetFace(1, "ＭＳ 明朝");
  ASSERT_EQ(g_FontCache.faceNames[1], "ＭＳ 明朝");
  TextBlock japanese = Block("勇者は剣を受け取った。\n" + Marker(DisplayCode::FontFace, 1) + "「魔王を倒せ！」");
  DrawWhole(japanese);
  EXPECT_TRUE(golden::MatchesGolden("text_japanese", 0, 0, kScreenW, kScreenH, kGlyphTolerance, kGlyphMismatches));

  ClearScreen();
  g_FontCache.SetFace(0, "MS Gothic");
  TextBlock english = Block("The hero took\nthe sword: \"Go!\"");
  DrawWhole(english);
  EXPECT_TRUE(golden::MatchesGolden("text_english", 0, 0, kScreenW, kScreenH, kGlyphTolerance, kGlyphMismatches));
}

}  // namespace
