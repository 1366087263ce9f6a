// The font cache: keys and styles, the clear after many creations, default
// faces by language, rendering settings, face slots set by the game, and the
// variable store's font side effects.
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "gamedata/variables/system_state_access.h"
#include "gamedata/variables/variables.h"
#include "presentation/presentation_access.h"
#include "tests/presentation/text_test_fixture.h"

namespace {

using TextFontsTest = TextTest;

constexpr size_t kLanguageByte = 17, kRenderingByte = 14;

TEST_F(TextFontsTest, FontsAreMadeOncePerKeyWithTheKeysStyle) {
  const int before = Platform::CountFontHandles();
  const Platform::Handle edged = g_FontCache.GetFont(2, 24, 5, 3, kAntialiasOn);
  ASSERT_GT(edged, 0);
  EXPECT_EQ(g_FontCache.CachedHandle(2, 3, 1, 24), edged) << "list 2 x 20 + 3 x 2 + 1, entry 24";
  EXPECT_EQ(Platform::GetFontEdgeWidth(edged), 3);
  EXPECT_EQ(Platform::GetFontSize(edged), 24);
  EXPECT_EQ(g_FontCache.GetFont(2, 24, 5, 3, kAntialiasOn), edged);
  EXPECT_EQ(Platform::CountFontHandles(), before + 1) << "a repeated request makes no font";
  const Platform::Handle plain = g_FontCache.GetFont(2, 24, 5, 0, kAntialiasOff);
  EXPECT_NE(plain, edged);
  EXPECT_EQ(g_FontCache.CachedHandle(2, 0, 0, 24), plain);
  EXPECT_EQ(Platform::GetFontEdgeWidth(plain), 0);
  const Platform::Handle large = g_FontCache.GetFont(0, 400, 5, 0, kAntialiasDefault);
  ASSERT_GT(large, 0);
  EXPECT_EQ(Platform::GetFontSize(large), kMaxFontPixels) << "a size past the largest is made at the largest";
}

// A machine where no face loads: every character of every frame asks for a
// font again, and the report (which waits for a key) is given once.
TEST_F(TextFontsTest, FontThatCannotBeMadeIsReportedOnce) {
  FcConfig* installed = FcConfigReference(nullptr);
  ASSERT_TRUE(FcConfigSetCurrent(FcConfigCreate()));
  g_FontCache.Clear();
  g_FontCache.unmakeableReported = false;
  ClearRecordedErrorReports();
  for (const char* text : {"abc", "あいう"}) {
    TextBlock block = Block(text);
    DrawTextBlock(block, false);
    block.progress = 1000.0;
    for (int frame = 0; frame < 3; ++frame) DrawTextBlock(block, true);
  }
  const bool noFont = g_FontCache.GetFont(1, 30, 5, 2, kAntialiasOn) == Platform::kNoHandle;
  FcConfigSetCurrent(installed);
  FcConfigDestroy(installed);
  g_FontCache.Clear();
  EXPECT_TRUE(noFont);
  const auto& reports = RecordedErrorReports();
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                          [](const ErrorReport& r) { return r.line2 == "This font was not generable."; }),
            1);
  // With the faces back, fonts are made again.
  EXPECT_GT(g_FontCache.GetFont(0, 16, 5, 0, kAntialiasOn), 0);
}

TEST_F(TextFontsTest, MoreThanAHundredCreationsClearTheCache) {
  g_FontCache.Clear();
  for (int32_t size = 10; size < 111; ++size) g_FontCache.GetFont(0, size, 5, 0, kAntialiasOn);
  EXPECT_EQ(g_FontCache.creationCount, 101);
  EXPECT_NE(g_FontCache.CachedHandle(0, 0, 1, 10), 0);
  g_FontCache.GetFont(0, 200, 5, 0, kAntialiasOn);
  EXPECT_EQ(g_FontCache.creationCount, 1);
  EXPECT_EQ(g_FontCache.CachedHandle(0, 0, 1, 10), 0);
  EXPECT_EQ(Platform::CountFontHandles(), 1);
}

TEST_F(TextFontsTest, DefaultFacesFollowTheLanguageSetting) {
  struct Case {
    int8_t language;
    const char* face;
  } cases[] = {
      {1, "Meiryo"},       // "Yu Gothic UI" is not installed; Meiryo maps to an IPA face
      {101, "Meiryo"},     // modulo 100
      {-5, "Meiryo"},      // below 1: Japanese
      {6, "Arial"},        // none of the others: the last is taken untested
      {5, "System"},
      {3, "Microsoft JhengHei"},  // the traditional Chinese faces
      {4, "Microsoft YaHei"},     // the simplified Chinese faces
      {2, "Malgun Gothic"},
  };
  for (const Case& c : cases) {
    g_BasicGameData.byteSettings[kLanguageByte] = static_cast<uint8_t>(c.language);
    SelectDefaultFonts();
    EXPECT_EQ(g_FontCache.defaultFaceName, c.face) << int(c.language);
    EXPECT_EQ(g_SystemState.currentFontName, c.face);
  }
  g_BasicGameData.byteSettings[kLanguageByte] = 8;
  SelectDefaultFonts();
  EXPECT_EQ(g_FontCache.defaultFaceName, "Malgun Gothic") << "8 and above keep the face";
}

TEST_F(TextFontsTest, GameFaceNamesFillTheSlotsAndTheRenderingSettingChoosesStyles) {
  g_BasicGameData.strings[3] = "ＭＳ 明朝";
  g_BasicGameData.strings[5] = "MS Gothic";
  g_BasicGameData.byteSettings[kRenderingByte] = 1;
  SelectDefaultFonts();
  EXPECT_EQ(g_FontCache.faceNames[0], "ＭＳ 明朝");
  EXPECT_EQ(g_FontCache.faceNames[1], "Meiryo");
  EXPECT_EQ(g_FontCache.faceNames[2], "MS Gothic");
  EXPECT_EQ(g_FontCache.defaultAntialias, 0);
  EXPECT_EQ(g_FontCache.plainStyle, Platform::kFontStyleNormal);
  EXPECT_EQ(g_TextScale, 100);

  g_BasicGameData.byteSettings[kRenderingByte] = 2;
  SelectDefaultFonts();
  EXPECT_EQ(g_TextScale, 200);
  EXPECT_EQ(g_FontCache.edgedStyle, Platform::kFontStyleEdge);

  g_BasicGameData.byteSettings[kRenderingByte] = 0;
  SelectDefaultFonts();
  EXPECT_EQ(g_TextScale, 100);
  EXPECT_EQ(g_FontCache.defaultAntialias, 1);
  EXPECT_EQ(g_FontCache.edgedStyle, Platform::kFontStyleAntialias8x8Edge);
}

TEST_F(TextFontsTest, FaceSlotsSetByTheGameThroughTheVariableStore) {
  InstallPresentationAccess();
  g_BasicGameData.strings[4] = "MS Gothic";
  SelectDefaultFonts();
  PresentationAccess& presentation = Presentation();

  presentation.SetFontFace(0, "ＭＳ Ｐ明朝");
  EXPECT_EQ(g_FontCache.faceNames[0], "ＭＳ Ｐ明朝");
  EXPECT_EQ(g_SystemState.variables.faceFound[0], 1);
  EXPECT_EQ(g_SystemState.variables.faceNames[0], "ＭＳ Ｐ明朝");

  // A face that is not installed falls back to the game's face of the slot,
  // else the default face.
  presentation.SetFontFace(1, "No Such Face");
  EXPECT_EQ(g_FontCache.faceNames[1], "MS Gothic");
  EXPECT_EQ(g_SystemState.variables.faceFound[1], -1);
  presentation.SetFontFace(2, "");
  EXPECT_EQ(g_FontCache.faceNames[2], "Meiryo");
  EXPECT_EQ(g_SystemState.variables.faceFound[2], 0);

  // Slot 4 is the text entry's face.
  presentation.SetFontFace(4, "MS Mincho");
  EXPECT_EQ(g_SystemState.currentFontName, "MS Mincho");
  presentation.SetFontFace(4, "No Such Face");
  EXPECT_EQ(g_SystemState.currentFontName, "Meiryo");

  // Setting a face and changing the font thickness clear the cache.
  const Platform::Handle font = g_FontCache.GetFont(0, 20, 5, 0, kAntialiasOn);
  ASSERT_NE(g_FontCache.CachedHandle(0, 0, 1, 20), 0);
  presentation.SetFontFace(3, "MS Gothic");
  EXPECT_EQ(g_FontCache.CachedHandle(0, 0, 1, 20), 0);
  EXPECT_FALSE(Platform::IsFontValid(font));
  g_FontCache.GetFont(0, 20, 5, 0, kAntialiasOn);
  presentation.ClearFontCache();
  EXPECT_EQ(g_FontCache.CachedHandle(0, 0, 1, 20), 0);
}

TEST_F(TextFontsTest, TextInAChangedSlotUsesTheNewFace) {
  // The same text in a monospaced and in a proportional face measures apart.
  g_FontCache.SetFace(1, "MS Gothic");
  g_FontCache.SetFace(2, "MS PGothic");
  auto measure = [](int32_t slot) {
    TextBlock block = Block(MakeMarker(DisplayCode::FontFace, slot) + "iiii");
    int32_t w = 0, h = 0;
    MeasureTextBlock(block, &w, &h);
    return w;
  };
  EXPECT_GT(measure(1), measure(2));
}

}  // namespace
