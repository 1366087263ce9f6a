// What rendered glyphs may take: the glyphs all fonts keep are counted in
// bytes against one bound, one glyph's size is bounded, and a font whose em
// square is tiny (its outlines scaled to gigapixels) is drawn as nothing
// instead of taking the machine's memory and minutes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/fonts/font_internal.h"
#include "platform/text.h"
#include "tests/platform/fonts/font_test_util.h"

using namespace Platform;
using Platform::Internal::GlyphCacheBytesHeld;
using Platform::Internal::LineMask;
using Platform::Internal::LookupFont;

namespace {

constexpr int64_t kDefaultCacheBytes = int64_t{64} << 20, kDefaultGlyphPixels = int64_t{4} << 20;

class GlyphBudgetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetGlyphLimits(kDefaultCacheBytes, kDefaultGlyphPixels);
    RemoveAllFontFiles();
    for (const std::string& f : written_) unlink(f.c_str());
  }
  std::string WriteFont(const std::string& family, uint32_t unitsPerEm) {
    const std::string source = font_test::InstalledFontFile("DejaVu Sans Mono");
    if (source.empty()) return {};
    auto bytes = font_test::RenameFontFamily(font_test::ReadFile(source), family);
    bytes = font_test::WithUnitsPerEm(std::move(bytes), unitsPerEm);
    EXPECT_FALSE(bytes.empty());
    char pattern[] = "/tmp/runner_glyphs_XXXXXX.ttf";
    const int fd = mkstemps(pattern, 4);
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(font_test::WriteFile(pattern, bytes));
    written_.push_back(pattern);
    return pattern;
  }
  static std::string CjkRun(int count) {
    std::string text;
    for (char32_t cp = 0x4E00; cp < char32_t(0x4E00 + count); ++cp) {
      text.push_back(char(0xE0 | (cp >> 12)));
      text.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      text.push_back(char(0x80 | (cp & 0x3F)));
    }
    return text;
  }
  std::vector<std::string> written_;
};

// A private font of the game whose em square is 16 units instead of 2048:
// one text of 92 characters at the largest size asked for glyphs of
// gigabytes each.
TEST_F(GlyphBudgetTest, AFontWithATinyEmSquareDrawsNothingAndTakesLittle) {
  const std::string path = WriteFont("Runner Tiny Em", 16);
  if (path.empty()) GTEST_SKIP() << "DejaVu Sans Mono not installed";
  ASSERT_TRUE(AddFontFile(path));
  const std::string text(92, 'W');
  for (int size : {24, 128, 512}) {
    SCOPED_TRACE(size);
    const Handle font = MakeFont("Runner Tiny Em", size, 5, kFontStyleAntialiasEdge, kCharsetUtf8, 2);
    ASSERT_GT(font, 0);
    auto object = LookupFont(font);
    ASSERT_FALSE(object->source().fallback);
    const Internal::Glyph& w = object->GlyphFor(U'W');
    EXPECT_LE(int64_t{w.width + 4} * (w.height + 4), kDefaultGlyphPixels);
    // The advance is cut at eight sizes.
    EXPECT_LE(w.advance, 8 * size);
    LineMask mask;
    object->RenderLine(text, &mask);
    EXPECT_LE(int64_t{mask.stride} * mask.height, kDefaultCacheBytes);
    EXPECT_LE(GlyphCacheBytesHeld(), kDefaultCacheBytes);
    EXPECT_LE(MeasureTextWidth(text, font), 92 * 8 * size);
    ReleaseHandle(font);
  }
  // The same file with its own em square draws its glyphs.
  const std::string normal = WriteFont("Runner Normal Em", 2048);
  ASSERT_TRUE(AddFontFile(normal));
  const Handle font = MakeFont("Runner Normal Em", 128, 5, kFontStyleAntialias, kCharsetUtf8);
  const Internal::Glyph& w = LookupFont(font)->GlyphFor(U'W');
  EXPECT_GT(w.width, 40);
  EXPECT_GT(w.height, 40);
  ReleaseHandle(font);
}

// Glyphs one bound of bytes across all fonts: many large glyphs in several
// fonts start the caches over instead of piling up, and drawing stays right.
TEST_F(GlyphBudgetTest, GlyphsOfAllFontsStayWithinTheirBytes) {
  constexpr int64_t kBytes = 256 * 1024;
  SetGlyphLimits(kBytes, kDefaultGlyphPixels);
  const std::string text = CjkRun(300);
  std::vector<Handle> fonts;
  for (int size : {40, 48, 56})
    fonts.push_back(MakeFont("MS Gothic", size, 5, kFontStyleAntialiasEdge, kCharsetUtf8, 1));
  for (Handle font : fonts) {
    ASSERT_GT(font, 0);
    auto object = LookupFont(font);
    // Lines of 40 characters (each line's mask within the bytes), 300
    // different characters in all.
    for (size_t at = 0; at < text.size(); at += 3 * 40) {
      LineMask line;
      object->RenderLine(text.substr(at, 3 * 40), &line);
      ASSERT_FALSE(line.empty());
      EXPECT_LE(GlyphCacheBytesHeld(), kBytes);
    }
    // The first glyph is drawn the same in its line as alone, though the
    // caches started over many times since it was first drawn.
    LineMask whole, first;
    object->RenderLine(text.substr(0, 3 * 40), &whole);
    object->RenderLine(text.substr(0, 3), &first);
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(first.empty());
    for (int y = 0; y < first.height; ++y)
      for (int x = 0; x < first.width; ++x)
        ASSERT_EQ(whole.BodyAt(x + first.offsetX - whole.offsetX, y + first.offsetY - whole.offsetY),
                  first.BodyAt(x, y));
  }
  int64_t held = 0;
  for (Handle font : fonts) held += LookupFont(font)->cachedBytes();
  // Their bytes are counted in the total (with those of fonts other tests
  // keep, such as the default font).
  EXPECT_GT(held, 0);
  EXPECT_LE(held, GlyphCacheBytesHeld());
  EXPECT_LE(GlyphCacheBytesHeld(), kBytes);
  for (Handle font : fonts) ReleaseHandle(font);
}

// One glyph past its pixel bound is drawn as nothing; below it, as always.
TEST_F(GlyphBudgetTest, AGlyphPastItsPixelsIsDrawnAsNothing) {
  const Handle font = MakeFont("MS Gothic", 64, 5, kFontStyleAntialias, kCharsetUtf8);
  ASSERT_GT(font, 0);
  const Internal::Glyph& drawn = LookupFont(font)->GlyphFor(U'田');
  ASSERT_GT(drawn.width * drawn.height, 1000);
  const int advance = drawn.advance;
  ReleaseHandle(font);
  SetGlyphLimits(kDefaultCacheBytes, 1000);
  const Handle bounded = MakeFont("MS Gothic", 64, 5, kFontStyleAntialias, kCharsetUtf8);
  const Internal::Glyph& blank = LookupFont(bounded)->GlyphFor(U'田');
  EXPECT_EQ(blank.width, 0);
  EXPECT_TRUE(blank.body.empty());
  EXPECT_EQ(blank.advance, advance);
  ReleaseHandle(bounded);
}

}  // namespace
