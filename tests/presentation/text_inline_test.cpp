// Icons and inline images inside text: sizes and placement, the icon list
// file and the icon file search, cut, cell and animation tags, and the
// reports of missing files.
#include <filesystem>
#include <set>

#include "platform/files.h"
#include "presentation/graphic_cache.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/presentation/golden_frame.h"
#include "tests/presentation/text_test_fixture.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/image_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class TextInlineTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    savedDataPath_ = g_GameDataPath;
    g_GameDataPath = folder_.File("");
    std::filesystem::create_directories(folder_.File("BasicData"));
    Platform::InvalidateFolderCache();
    ClearGraphicCache();
    // A 2 x 2 sheet of 4-pixel cells: red, green / blue, white.
    Put("sheet.png", imagefiles::CellSheet(2, 2, 4, 4, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
  }
  void TearDown() override {
    ClearGraphicCache();
    g_GameDataPath = savedDataPath_;
    TextTest::TearDown();
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(gamefiles::WriteFileBytes(folder_.File(name), bytes));
    Platform::InvalidateFolderCache();
  }
  static void PutIcon(int32_t number, int w, int h, uint32_t rgb) {
    if (g_IconList.handles.size() <= static_cast<size_t>(number)) g_IconList.handles.resize(number + 1, 0);
    g_IconList.handles[static_cast<size_t>(number)] = gfxtest::SolidImage(w, h, 0xFF000000u | rgb);
    g_IconList.widths[static_cast<size_t>(number)] = w;
    g_IconList.heights[static_cast<size_t>(number)] = h;
  }
  static TextBlock DrawWhole(const std::string& text) {
    TextBlock block = Block(text);
    DrawTextBlock(block, false);
    block.progress = 1000.0;
    DrawTextBlock(block, true);
    return block;
  }
  static std::string Image(const std::string& name) { return MakeMarker(DisplayCode::Image) + name + "]"; }
  // True when every pixel of the rectangle has the colour.
  static bool Filled(int x1, int y1, int x2, int y2, uint32_t rgb) {
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x)
        if (Pixel(x, y) != rgb) return false;
    return true;
  }
  static int Reports(const std::string& line1) {
    int n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1 == line1;
    return n;
  }

  gfxtest::TempDir folder_;
  std::string savedDataPath_;
};

TEST_F(TextInlineTest, IconsStandOnTheLineBottomAtTheirSize) {
  PutIcon(3, 8, 8, kRed);
  const int w = Width("■");
  TextBlock block = DrawWhole("■" + Marker(DisplayCode::Icon, 3) + Marker(DisplayCode::IconSize, 200) +
                              Marker(DisplayCode::Icon, 3));
  EXPECT_TRUE(Filled(w, kFontSize - 8, w + 8, kFontSize, kRed)) << "8 x 8 on the bottom of a 16-pixel line";
  EXPECT_EQ(Pixel(w, kFontSize - 9), 0u);
  EXPECT_TRUE(Filled(w + 8, 0, w + 24, 16, kRed)) << "doubled by the icon size";
  EXPECT_EQ(block.penX, w + 8 + 16);

  // An icon number without an icon is skipped silently.
  ClearScreen();
  TextBlock missing = DrawWhole("■" + Marker(DisplayCode::Icon, 5) + "■");
  EXPECT_EQ(missing.penX, 2 * w);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// Turned text carries its icons along: a half turn about the block's corner
// puts the icon, still on the line's bottom, up and left of the corner.
TEST_F(TextInlineTest, IconsTurnWithTheTextAboutItsCorner) {
  PutIcon(3, 8, 8, kRed);
  const int w = Width("■");
  TextBlock block = Block("■" + Marker(DisplayCode::Icon, 3));
  block.originX = 100;
  block.originY = 40;
  DrawTextBlock(block, false, kPi);
  block.progress = 1000.0;
  DrawTextBlock(block, true, kPi);
  int left = kScreenW, top = kScreenH, right = -1, bottom = -1;
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x)
      if (Pixel(x, y) == kRed) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
      }
  // Upright it would cover x w .. w + 8 and y 8 .. 16 from the corner.
  EXPECT_EQ(left, 100 - w - 8);
  EXPECT_EQ(right, 100 - w - 1);
  EXPECT_EQ(top, 40 - 16);
  EXPECT_EQ(bottom, 40 - 8 - 1);
  EXPECT_TRUE(Filled(left, top, right + 1, bottom + 1, kRed));
}

// Where icons land: on the bottom of their line as high as it is so far,
// after what comes before them on the line, shifted by the line's
// alignment, at their size times the text's scale (doubled with the double
// text scale); a turned text carries them about the block's corner to the
// spot turned from that one. Two lines, the second centred under the first:
//   line 0: a blue 20 x 4 icon, then a red 8 x 8 one;
//   line 1: a green 6 x 6 icon.
TEST_F(TextInlineTest, IconsLandOnTheirLineAndTurnAboutTheCornerAtEveryScale) {
  constexpr int kW = 320, kH = 240;
  Platform::Internal::ResizeBackBuffer(kW, kH);
  g_ScreenWidth = kW;
  g_ScreenHeight = kH;
  PutIcon(1, 20, 4, kBlue);
  PutIcon(2, 8, 8, kRed);
  PutIcon(3, 6, 6, kGreen);
  const std::string text = Marker(DisplayCode::AlignCenter) + Marker(DisplayCode::Icon, 1) +
                           Marker(DisplayCode::Icon, 2) + "\n" + Marker(DisplayCode::Icon, 3);
  // Boxes [x1, x2) x [y1, y2) on the screen.
  struct Box {
    int x1, y1, x2, y2;
    bool operator==(const Box&) const = default;
  };
  const auto found = [&](uint32_t rgb) {
    Box b{kW, kH, -1, -1};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (Pixel(x, y) == rgb)
          b = {std::min(b.x1, x), std::min(b.y1, y), std::max(b.x2, x + 1), std::max(b.y2, y + 1)};
    return b;
  };
  const struct {
    const char* name;
    int32_t textScale;
    double zoomX, zoomY;
    int quarterTurns;  // clockwise
    int ox, oy;
  } cases[] = {
      {"upright", 100, 1, 1, 0, 160, 120},
      {"upright, zoomed", 100, 2, 3, 0, 160, 120},
      {"upright, double text scale", 200, 1, 1, 0, 160, 120},
      {"upright, double text scale, zoomed", 200, 2, 1, 0, 160, 120},
      {"half turn", 100, 1, 1, 2, 160, 120},
      {"half turn, zoomed", 100, 2, 3, 2, 160, 120},
      {"half turn, double text scale", 200, 1, 1, 2, 160, 120},
      {"half turn, double text scale, zoomed", 200, 2, 1, 2, 160, 120},
      {"quarter turn", 100, 1, 1, 1, 160, 120},
      {"quarter turn, zoomed", 100, 2, 3, 1, 160, 120},
      {"quarter turn, double text scale", 200, 1, 1, 1, 160, 120},
      {"three quarters, double text scale, zoomed", 200, 2, 1, 3, 160, 120},
      // Upright they would lie below and right of the screen: turned, the
      // icons are on it and drawn.
      {"half turn from the bottom right corner", 100, 1, 1, 2, kW - 2, kH - 2},
      {"half turn from the bottom right corner, double text scale", 200, 1, 1, 2, kW - 2, kH - 2},
      // A text that starts above the screen shows its second line.
      {"upright from above the screen", 100, 2, 3, 0, 40, -40},
      {"upright from above the screen, double text scale", 200, 1, 2, 0, 40, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_BasicGameData.byteSettings[14] = c.textScale == 200 ? 2 : 0;  // rendering setting: double text scale
    SelectDefaultFonts();
    ASSERT_EQ(g_TextScale, c.textScale);
    Platform::SetBlendMode(0, 255);
    Platform::DrawRect(0, 0, kW, kH, 0x000000, true);
    Platform::SetBlendMode(Platform::kBlendAlpha, 255);
    TextBlock block = Block(text);
    block.originX = static_cast<float>(c.ox);
    block.originY = static_cast<float>(c.oy);
    const double angle = c.quarterTurns * kPi / 2;
    DrawTextBlock(block, false, angle, c.zoomX, c.zoomY);
    block.progress = 1000.0;
    DrawTextBlock(block, true, angle, c.zoomX, c.zoomY);
    ASSERT_EQ(block.lineTops.size(), 2u);

    // Upright boxes relative to the corner. An icon stands on the bottom of
    // its line as high as the line is so far: the first line has no text
    // before its icons (each is as high as the tallest icon yet), the
    // second starts kFontSize high at its laid-out top.
    const double k = c.textScale / 100.0, zx = c.zoomX, zy = c.zoomY;
    const auto upright = [&](double left, double lineBottom, double w, double h) {
      const double bottom = zy * lineBottom;
      return std::array<double, 4>{zx * left, bottom - zy * k * h, zx * (left + k * w), bottom};
    };
    const double bottom1 = block.lineTops[1] + kFontSize;
    const std::array<double, 4> expectedUpright[] = {
        upright(0, 4, 20, 4), upright(k * 20, 8, 8, 8), upright(k * (28 - 6) / 2, bottom1, 6, 6)};
    const uint32_t colours[] = {kBlue, kRed, kGreen};
    int onScreen = 0;
    for (size_t i = 0; i < 3; ++i) {
      const auto& [l, t, r, b] = expectedUpright[i];
      // Turned clockwise about the corner: (x, y) goes to (-y, x).
      Box e{};
      switch (c.quarterTurns) {
        case 0: e = {int(l), int(t), int(r), int(b)}; break;
        case 1: e = {int(-b), int(l), int(-t), int(r)}; break;
        case 2: e = {int(-r), int(-b), int(-l), int(-t)}; break;
        case 3: e = {int(t), int(-r), int(b), int(-l)}; break;
      }
      e = {std::clamp(e.x1 + c.ox, 0, kW), std::clamp(e.y1 + c.oy, 0, kH), std::clamp(e.x2 + c.ox, 0, kW),
           std::clamp(e.y2 + c.oy, 0, kH)};
      if (e.x1 < e.x2 && e.y1 < e.y2)
        ++onScreen;
      else
        e = {kW, kH, -1, -1};  // nothing of it
      const Box got = found(colours[i]);
      EXPECT_EQ(got, e) << "icon " << i << ": expected " << e.x1 << "," << e.y1 << " - " << e.x2 << "," << e.y2
                        << ", drawn " << got.x1 << "," << got.y1 << " - " << got.x2 << "," << got.y2;
    }
    EXPECT_GE(onScreen, 1);
  }
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(TextInlineTest, ImagesDrawWholeOrByTag) {
  struct Case {
    std::string name;
    int drawnW, drawnH;
    uint32_t topLeft, bottomRight;
  } cases[] = {
      {"sheet.png", 8, 8, kRed, kWhite},
      // Cell numbers count from 1: the last number is the last cell.
      {"<DIV/X2/Y2/1>sheet.png", 4, 4, kRed, kRed},
      {"<DIV/X2/Y2/4>sheet.png", 4, 4, kWhite, kWhite},
      {"<DIV/X2/Y2/9>sheet.png", 4, 4, kWhite, kWhite},
      // One cell: the whole image.
      {"<DIV/X1/Y1/1>sheet.png", 8, 8, kRed, kWhite},
      {"<ANIME/X1/Y1/10>sheet.png", 8, 8, kRed, kWhite},
      // A cut larger than the image is clipped to it, a negative one too.
      {"<CUT/X4-100/Y0-100>sheet.png", 4, 8, kGreen, kWhite},
      {"<CUT/X-4-4/Y-4-4>sheet.png", 4, 4, kRed, kRed},
      // Frame 25 with a period of 10: cell (25 / 10) mod 4 = 2.
      {"<ANIME/X2/Y2/10>sheet.png", 4, 4, kBlue, kBlue},
  };
  g_SystemState.Value(kSysFrameCounter) = 25;
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "sheet.png"));
  const int handles = Platform::CountImageHandles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen();
    TextBlock block = DrawWhole(Image(c.name));
    // Alone on its line the image's height is the line's: it starts at the top.
    EXPECT_EQ(Pixel(0, 0), c.topLeft);
    EXPECT_EQ(Pixel(c.drawnW - 1, c.drawnH - 1), c.bottomRight);
    EXPECT_EQ(Pixel(c.drawnW, 0), 0u);
    EXPECT_EQ(Pixel(0, c.drawnH), 0u);
    EXPECT_EQ(block.penX, c.drawnW);
    EXPECT_EQ(block.lineHeights.at(0), c.drawnH);
    EXPECT_EQ(Platform::CountImageHandles(), handles) << "tag sub-images are released";
  }
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// The "S" forms of icons and images are enlarged into sharp blocks also
// where the game samples smoothly; the plain forms follow the game, and the
// game's sampling is back after a sharp one.
TEST_F(TextInlineTest, SharpFormsOfIconsAndImagesStaySharpWhenEnlarged) {
  const std::vector<uint32_t> redBlue = {0xFFFF0000u, 0xFF0000FFu};
  Put("two.png", imagefiles::CellSheet(2, 1, 1, 1, redBlue));
  g_IconList.handles.resize(4, 0);
  g_IconList.handles[3] = gfxtest::MakeImage(2, 1, redBlue);
  g_IconList.widths[3] = 2;
  g_IconList.heights[3] = 1;
  struct Case {
    const char* name;
    std::string item;
    bool sharp;
  } cases[] = {
      {"sharp icon", Marker(DisplayCode::IconAlt, 3), true},
      {"plain icon", Marker(DisplayCode::Icon, 3), false},
      {"sharp image", MakeMarker(DisplayCode::ImageAlt) + "two.png]", true},
      {"plain image", Image("two.png"), false},
  };
  constexpr int kGameSmooth = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen();
    Platform::SetSamplingMode(kGameSmooth);
    g_SamplingMode = kGameSmooth;
    DrawWhole(Marker(DisplayCode::IconSize, 800) + c.item);
    // Alone on its line: 16 x 8 pixels from the top.
    std::set<uint32_t> colours;
    for (int x = 0; x < 16; ++x) colours.insert(Pixel(x, 4));
    if (c.sharp) {
      EXPECT_EQ(colours, (std::set<uint32_t>{kRed, kBlue}));
    } else {
      EXPECT_GT(colours.size(), 2u) << "blended between the two pixels";
    }
    EXPECT_EQ(Platform::GetSamplingMode(), kGameSmooth);
  }
  g_SamplingMode = 0;
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(TextInlineTest, AnEmptyCutShowsNothing) {
  TextBlock block = DrawWhole("■" + Image("<CUT/X5-5/Y0-8>sheet.png") + Image("<CUT/X9-12/Y0-8>sheet.png") + "■");
  EXPECT_EQ(block.penX, 2 * Width("■"));
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(TextInlineTest, AMissingImageIsReportedOncePerText) {
  const std::string message = "【エラー】\\i,\\iS,\\img,\\imgSで指定されたファイルが見つかりません！";
  TextBlock block = Block("a" + Image("nothing.png") + "b");
  block.errorMapEvent = 7;
  block.errorLine = 12;
  DrawTextBlock(block, false);
  block.progress = 100.0;
  for (int frame = 0; frame < 4; ++frame) DrawTextBlock(block, true);
  ASSERT_EQ(Reports(message), 1);
  for (const ErrorReport& r : RecordedErrorReports())
    if (r.line1 == message) {
      EXPECT_EQ(r.line2, "nothing.png");
      EXPECT_EQ(r.line3, "処理地点:【マップEv 7 行 12 】");
    }
  EXPECT_EQ(block.penX, Width("a") + Width("b")) << "nothing drawn for it";
}

TEST_F(TextInlineTest, IconListFileNumbersItsLinesAndKeepsALastLineWithoutLineFeed) {
  Put("BasicData/icon0001.png", imagefiles::CellSheet(1, 1, 5, 3, {0xFFFF0000u}));
  Put("BasicData/Icon0012.png", imagefiles::CellSheet(1, 1, 9, 9, {0xFF00FF00u}));
  // The number is the value of characters 5 to 8; "\r" is ignored, a short
  // line names no icon.
  const std::string list = "icon0001.png\r\nab\r\nIcon0012.png";
  Put("BasicData/EncodedIconList.xxxxx", std::vector<uint8_t>(list.begin(), list.end()));
  LoadIcons();
  ASSERT_EQ(g_IconList.Count(), 13);
  EXPECT_GT(g_IconList.Handle(1), 0);
  EXPECT_EQ(g_IconList.widths[1], 5);
  EXPECT_EQ(g_IconList.heights[1], 3);
  EXPECT_EQ(g_IconList.Handle(2), 0);
  EXPECT_EQ(g_IconList.widths[12], 9);
}

TEST_F(TextInlineTest, IconFileSearchPrefersFourDigitNamesAndReleasesTheReplacedIcon) {
  Put("BasicData/icon012.png", imagefiles::CellSheet(1, 1, 4, 4, {0xFFFF0000u}));
  Put("BasicData/icon0012.png", imagefiles::CellSheet(1, 1, 6, 6, {0xFF00FF00u}));
  Put("BasicData/icon7.png", imagefiles::CellSheet(1, 1, 2, 2, {0xFF00FF00u}));
  Platform::ReleaseAllImages();
  LoadIcons();
  ASSERT_EQ(g_IconList.Count(), 13);
  EXPECT_EQ(g_IconList.widths[12], 6);
  EXPECT_EQ(Platform::CountImageHandles(), 1) << "the three-digit file's graphic is released";
  // Loading again releases the previous icons.
  LoadIcons();
  EXPECT_EQ(Platform::CountImageHandles(), 1);
}

TEST_F(TextInlineTest, GoldenRubyIconsAndImages) {
  PutIcon(2, 12, 12, kGreen);
  std::vector<uint32_t> colours(14, kWhite);
  colours[13] = 0xFFFF00;  // ruby
  TextBlock block = Block("\n" + MakeMarker(DisplayCode::Ruby) + "勇者,ゆうしゃ]の" + MakeMarker(DisplayCode::Icon, 2) +
                          "剣" + Image("sheet.png") + MakeMarker(DisplayCode::IconSize, 50) +
                          Image("<DIV/X2/Y2/2>sheet.png") + "\n" + MakeMarker(DisplayCode::Ruby) + "王,おう]様");
  SetTextColours(colours);
  DrawTextBlock(block, false);
  block.progress = 1000.0;
  DrawTextBlock(block, true);
  // Images are drawn exactly; the glyphs within the text tolerance.
  EXPECT_TRUE(golden::MatchesGolden("text_inline", 0, 0, kScreenW, kScreenH, 48, 40));
}

// Ruby spans of many characters, walked in place: spread one slot a
// character over a wide base, and spans of 8 KB and 64 KB centred as one
// line over short bases, the pixels of the golden drawn when each ruby
// character was its own string.
TEST_F(TextInlineTest, GoldenLongRubySpans) {
  std::vector<uint32_t> colours(14, kWhite);
  colours[13] = 0xFFFF00;  // ruby
  SetTextColours(colours);
  auto letters = [](size_t bytes) {
    std::string text;
    for (size_t k = 0; text.size() < bytes; ++k) text += static_cast<char>('a' + k % 26);
    return text;
  };
  TextBlock block = Block("\n" + MakeMarker(DisplayCode::Ruby) + "あいうえおかきく,abcdefghijklmnopqrst]" + "\n\n" +
                          MakeMarker(DisplayCode::Ruby) + "王様," + letters(size_t{1} << 13) + "]の" +
                          MakeMarker(DisplayCode::Ruby) + "剣," + letters(size_t{1} << 16) + "]");
  DrawTextBlock(block, false);
  block.progress = kMaxTextProgress;
  DrawTextBlock(block, true);
  EXPECT_TRUE(golden::MatchesGolden("text_long_ruby", 0, 0, kScreenW, kScreenH, 48, 40));
}

}  // namespace
