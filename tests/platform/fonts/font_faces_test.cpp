// Face names, face lookup, installed-face counts and private font files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/fonts/font_internal.h"
#include "platform/text.h"
#include "tests/platform/fonts/font_test_util.h"

using namespace Platform;
using Platform::Internal::DefaultFont;
using Platform::Internal::FontObject;
using Platform::Internal::Glyph;
using Platform::Internal::LookupFont;
using Platform::Internal::MappedFaceFamily;
using Platform::Internal::NormalizeFaceName;

namespace {

struct MappingCase {
  const char* windowsName;
  const char* family;
};

const MappingCase kMappings[] = {
    {"ＭＳ ゴシック", "IPAGothic"},   {"MS Gothic", "IPAGothic"},
    {"ms gothic", "IPAGothic"},       {"MSゴシック", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},       {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"MS PMincho", "IPAPMincho"},
    {"MS UI Gothic", "IPAPGothic"},   {"Meiryo", "IPAPGothic"},
    {"メイリオ", "IPAPGothic"},        {"Meiryo UI", "IPAPGothic"},
    {"MEIRYO", "IPAPGothic"},
};

TEST(FontFaces, WindowsNamesMapToIpaFamilies) {
  for (const MappingCase& c : kMappings) {
    SCOPED_TRACE(c.windowsName);
    EXPECT_EQ(MappedFaceFamily(c.windowsName), c.family);
    // A font made under the Windows name really uses that family.
    Handle font = MakeFont(c.windowsName, 16, 5, kFontStyleAntialias);
    ASSERT_GT(font, 0);
    auto object = LookupFont(font);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->source().family, c.family);
    EXPECT_FALSE(object->source().fallback);
    EXPECT_GE(CountFontsNamed(c.windowsName, kCharsetUtf8), 1);
    ReleaseHandle(font);
  }
}

TEST(FontFaces, OtherNamesAreNotMapped) {
  for (const char* name : {"Yu Gothic UI", "Arial", "Malgun Gothic", "", "ＭＳ"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(MappedFaceFamily(name), "");
  }
}

TEST(FontFaces, NormalisationFoldsWidthSpacesAndCase) {
  EXPECT_EQ(NormalizeFaceName("ＭＳ Ｐゴシック"), NormalizeFaceName("ms pゴシック"));
  EXPECT_EQ(NormalizeFaceName("ＭＳ Ｐゴシック"), "mspゴシック");
  EXPECT_EQ(NormalizeFaceName("Meiryo\u3000UI"), "meiryoui");
  EXPECT_NE(NormalizeFaceName("MS Gothic"), NormalizeFaceName("MS PGothic"));
  // Characters at each end of the one- to four-byte forms come back as
  // they were; broken bytes become U+FFFD.
  EXPECT_EQ(NormalizeFaceName("\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010ffff"),
            "\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010ffff");
  EXPECT_EQ(NormalizeFaceName("a\xE0\x80" "b"), "a\ufffd\ufffdb");
}

TEST(FontFaces, CountFontsNamedCountsOnlyRealFaces) {
  EXPECT_GE(CountFontsNamed("IPAGothic", -1), 1);
  EXPECT_GE(CountFontsNamed("IPA P明朝", -1), 1);   // a family's Japanese name
  EXPECT_EQ(CountFontsNamed("Yu Gothic UI", -1), 0);
  EXPECT_EQ(CountFontsNamed("No Such Face 12345", 7), 0);
  EXPECT_EQ(CountFontsNamed("", -1), 0);
}

TEST(FontFaces, UnknownFaceFallsBackToJapaneseGlyphs) {
  Handle font = MakeFont("No Such Face 12345", 20, 5, kFontStyleAntialias);
  ASSERT_GT(font, 0);
  auto object = LookupFont(font);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->source().fallback);
  const auto& glyph = object->GlyphFor(U'漢');
  EXPECT_GT(glyph.width, 4);
  EXPECT_GT(glyph.height, 4);
  EXPECT_GT(MeasureTextWidth("漢字", font), 20);
  ReleaseHandle(font);
}

TEST(FontFaces, FaceWithoutJapaneseBorrowsMissingGlyphs) {
  if (font_test::InstalledFontFile("DejaVu Sans").empty()) GTEST_SKIP() << "DejaVu Sans not installed";
  Handle font = MakeFont("DejaVu Sans", 20, 5, kFontStyleAntialias);
  ASSERT_GT(font, 0);
  auto object = LookupFont(font);
  EXPECT_EQ(object->source().family, "DejaVu Sans");
  const auto& kana = object->GlyphFor(U'あ');
  EXPECT_GT(kana.width, 4);
  EXPECT_GE(kana.advance, 18);  // full width from the Japanese face
  ReleaseHandle(font);
}

namespace {
// Whether an installed family (any, or one named) has the character.
bool InstalledHas(char32_t ch, const char* family) {
  FcPattern* pattern = FcPatternCreate();
  if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, FcChar32(ch));
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  const bool has = set && set->nfont > 0;
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  return has;
}
}  // namespace

// Characters that neither the chosen face nor the Japanese face has (Hangul,
// symbols, emoji) come from an installed face that has them, not as boxes.
TEST(FontFaces, CharactersNoJapaneseFaceHasComeFromAnInstalledFaceThatHasThem) {
  const char32_t candidates[] = {U'한', U'☃', U'♔', U'⚓', U'✈', U'😀', U'∰', U'ℵ'};
  Handle font = MakeFont("ＭＳ ゴシック", 20, 5, kFontStyleAntialias);
  ASSERT_GT(font, 0);
  auto object = LookupFont(font);
  ASSERT_EQ(object->source().family, "IPAGothic");
  // A character no face has draws as the face's missing-glyph box.
  const Glyph box = object->GlyphFor(char32_t(0x10FFFD));
  int tested = 0;
  for (char32_t ch : candidates) {
    if (InstalledHas(ch, "IPAGothic") || !InstalledHas(ch, nullptr)) continue;
    SCOPED_TRACE(static_cast<uint32_t>(ch));
    ++tested;
    const Glyph& glyph = object->GlyphFor(ch);
    EXPECT_GT(glyph.width, 2);
    EXPECT_FALSE(glyph.width == box.width && glyph.height == box.height && glyph.body == box.body)
        << "drawn as the missing-glyph box";
  }
  ReleaseHandle(font);
  if (tested == 0) GTEST_SKIP() << "no installed face has a character IPAGothic lacks";
}

class PrivateFontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/runner_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    source_ = font_test::InstalledFontFile("DejaVu Sans Mono");
    if (source_.empty()) GTEST_SKIP() << "DejaVu Sans Mono not installed";
  }
  void TearDown() override {
    RemoveAllFontFiles();
    for (const std::string& f : written_) unlink(f.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  std::string WriteRenamed(const std::string& fileName, const std::string& family,
                           const std::string& localisedFamily = "", const std::string& macFamily = "") {
    auto bytes = font_test::RenameFontFamily(font_test::ReadFile(source_), family, localisedFamily, macFamily);
    EXPECT_FALSE(bytes.empty());
    std::string path = folder_ + "/" + fileName;
    EXPECT_TRUE(font_test::WriteFile(path, bytes));
    written_.push_back(path);
    return path;
  }
  std::string folder_;
  std::string source_;
  std::vector<std::string> written_;
};

TEST_F(PrivateFontFiles, AddedFileIsFoundByFamilyUntilRemoved) {
  std::string path = WriteRenamed("TestFace.ttf", "Runner Test Face");
  EXPECT_EQ(CountFontsNamed("Runner Test Face", -1), 0);
  ASSERT_TRUE(AddFontFile(path));
  EXPECT_TRUE(AddFontFile(path));  // the same file again counts once
  EXPECT_EQ(CountFontsNamed("Runner Test Face", -1), 1);
  EXPECT_EQ(CountFontsNamed("runnertestface", 7), 1);
  EXPECT_EQ(FontFileFamilyName(path), "Runner Test Face");

  Handle privateFont = MakeFont("Runner Test Face", 20, 5, kFontStyleAntialias);
  Handle original = MakeFont("DejaVu Sans Mono", 20, 5, kFontStyleAntialias);
  ASSERT_GT(privateFont, 0);
  ASSERT_GT(original, 0);
  EXPECT_FALSE(LookupFont(privateFont)->source().fallback);
  EXPECT_EQ(LookupFont(privateFont)->source().path, path);
  // The same outlines as the file it was made from: monospace Latin.
  EXPECT_EQ(MeasureTextWidth("iiii", privateFont), MeasureTextWidth("iiii", original));
  EXPECT_EQ(MeasureTextWidth("iiii", privateFont), MeasureTextWidth("WWWW", privateFont));

  ASSERT_TRUE(RemoveFontFile(path));
  EXPECT_FALSE(RemoveFontFile(path));
  EXPECT_EQ(CountFontsNamed("Runner Test Face", -1), 0);
  EXPECT_EQ(FontFileFamilyName(path), "");
  // A font made while the file was added keeps working.
  EXPECT_EQ(MeasureTextWidth("iiii", privateFont), MeasureTextWidth("iiii", original));
  ReleaseHandle(privateFont);
  ReleaseHandle(original);
}

// A Japanese game names its private font as a Japanese system shows it: the
// family name stored for the Japanese language, not only the English one.
TEST_F(PrivateFontFiles, AddedFileIsFoundByEachOfItsFamilyNames) {
  const std::string path = WriteRenamed("Localised.ttf", "Runner Brush", "ランナー筆文字");
  ASSERT_TRUE(AddFontFile(path));
  for (const char* asked : {"Runner Brush", "ランナー筆文字", "ランナー　筆文字"}) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(CountFontsNamed(asked, 1), 1);
    const Handle font = MakeFont(asked, 20, 5, kFontStyleAntialias);
    ASSERT_GT(font, 0);
    EXPECT_FALSE(LookupFont(font)->source().fallback);
    EXPECT_EQ(LookupFont(font)->source().path, path);
    ReleaseHandle(font);
  }
}

// Older fonts store a family name in a Macintosh Roman record (single
// bytes): the file answers to that name as well, exactly as stored.
TEST_F(PrivateFontFiles, AddedFileIsFoundByItsMacintoshFamilyName) {
  const std::string path = WriteRenamed("Classic.ttf", "Runner Modern Name", "", "Runner Classic");
  ASSERT_TRUE(AddFontFile(path));
  for (const char* asked : {"Runner Classic", "runnerclassic", "Runner Modern Name"}) {
    SCOPED_TRACE(asked);
    EXPECT_EQ(CountFontsNamed(asked, -1), 1);
    const Handle font = MakeFont(asked, 20, 5, kFontStyleAntialias);
    ASSERT_GT(font, 0);
    EXPECT_FALSE(LookupFont(font)->source().fallback);
    EXPECT_EQ(LookupFont(font)->source().path, path);
    ReleaseHandle(font);
  }
  EXPECT_EQ(CountFontsNamed("Runner Classi", -1), 0);
}

// An added file answers to its own names only: other faces, installed,
// mapped from a Windows name or nowhere at all, are found as before.
TEST_F(PrivateFontFiles, AddedFileAnswersToItsOwnNamesOnly) {
  const std::string path = WriteRenamed("Own.ttf", "Runner Own Face");
  ASSERT_TRUE(AddFontFile(path));
  EXPECT_EQ(CountFontsNamed("No Such Face Anywhere", -1), 0);
  for (const char* asked : {"DejaVu Sans Mono", "No Such Face Anywhere", "MS Mincho"}) {
    SCOPED_TRACE(asked);
    const Handle font = MakeFont(asked, 20, 5, kFontStyleAntialias);
    ASSERT_GT(font, 0);
    EXPECT_NE(LookupFont(font)->source().path, path);
    ReleaseHandle(font);
  }
}

TEST_F(PrivateFontFiles, PrivateFamilyComesBeforeTheWindowsMapping) {
  std::string path = WriteRenamed("Shadow.ttf", "MS Gothic");
  Handle mapped = MakeFont("MS Gothic", 20, 5, kFontStyleAntialias);
  ASSERT_GT(mapped, 0);
  EXPECT_EQ(LookupFont(mapped)->source().family, "IPAGothic");
  int ipaWidth = MeasureTextWidth("A", mapped);

  // Backslashes are accepted in the path.
  std::string windowsPath = path;
  for (char& c : windowsPath)
    if (c == '/') c = '\\';
  ASSERT_TRUE(AddFontFile(windowsPath));
  Handle shadowed = MakeFont("ＭＳ ゴシック", 20, 5, kFontStyleAntialias);
  ASSERT_GT(shadowed, 0);
  EXPECT_EQ(LookupFont(shadowed)->source().path, windowsPath);
  EXPECT_NE(MeasureTextWidth("A", shadowed), ipaWidth);
  ASSERT_TRUE(RemoveFontFile(path));  // the same file under "/" separators
  ReleaseHandle(mapped);
  ReleaseHandle(shadowed);
}

// The default font is found again only when a setting changes it: an error
// band's font and the game's, switched to and fro on every report, are each
// made once. A setting made after a private file was added or removed
// finds the face again, as it did when every setting made the font anew;
// a font made before the change is not taken back.
TEST_F(PrivateFontFiles, TheDefaultFontIsKeptAcrossSettingsAndFindsAFileChangedMeanwhile) {
  const std::string path = WriteRenamed("Default.ttf", "Runner Default Face");
  SetDefaultFontFace("Runner Default Face", -1);
  SetDefaultFontSize(20);
  const std::shared_ptr<FontObject> game = DefaultFont();
  ASSERT_NE(game, nullptr);
  EXPECT_NE(game->source().path, path);
  SetDefaultFontSize(11);
  const std::shared_ptr<FontObject> band = DefaultFont();
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->size(), 11);
  for (int report = 0; report < 3; ++report) {
    SetDefaultFontSize(20);
    SetDefaultFontFace("Runner Default Face", -1);  // unchanged
    EXPECT_EQ(DefaultFont(), game);
    SetDefaultFontSize(11);
    EXPECT_EQ(DefaultFont(), band);
  }
  ASSERT_TRUE(AddFontFile(path));
  // Nothing set since: the font in use stays.
  EXPECT_EQ(DefaultFont(), band);
  SetDefaultFontFace("Runner Default Face", -1);
  ASSERT_NE(DefaultFont(), nullptr);
  EXPECT_EQ(DefaultFont()->source().path, path);
  EXPECT_EQ(DefaultFont()->size(), 11);
  SetDefaultFontSize(20);
  ASSERT_NE(DefaultFont(), game);
  EXPECT_EQ(DefaultFont()->source().path, path);
  ASSERT_TRUE(RemoveFontFile(path));
  SetDefaultFontSize(11);
  ASSERT_NE(DefaultFont(), nullptr);
  EXPECT_NE(DefaultFont()->source().path, path);
  SetDefaultFontFace("", kCharsetDefault);
  SetDefaultFontSize(16);
}

TEST_F(PrivateFontFiles, BadFilesAreRefused) {
  std::string junk = folder_ + "/junk.ttf";
  ASSERT_TRUE(font_test::WriteFile(junk, std::vector<uint8_t>(1000, 0x5A)));
  written_.push_back(junk);
  std::string empty = folder_ + "/empty.otf";
  ASSERT_TRUE(font_test::WriteFile(empty, {}));
  written_.push_back(empty);
  EXPECT_FALSE(AddFontFile(junk));
  EXPECT_FALSE(AddFontFile(empty));
  EXPECT_FALSE(AddFontFile(folder_ + "/missing.ttf"));
  EXPECT_FALSE(RemoveFontFile(junk));
  // Half a real font file is refused as well, or at least never crashes.
  auto bytes = font_test::ReadFile(source_);
  bytes.resize(bytes.size() / 2);
  std::string half = folder_ + "/half.ttf";
  ASSERT_TRUE(font_test::WriteFile(half, bytes));
  written_.push_back(half);
  if (AddFontFile(half)) {
    Handle font = MakeFont("DejaVu Sans Mono", 16, 5, kFontStyleAntialias);
    EXPECT_GE(MeasureTextWidth("abc", font), 0);
    ReleaseHandle(font);
  }
}

}  // namespace
