// Formatting catalogue texts written in the Windows printf dialect.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "tests/catalogue/catalogue_test_support.h"

namespace {

// Feeds printf-style texts to FormatCatalogText and its wide twin FormatCatalogTextW and compares
// the whole result with an exact expected string. The early tests use bare formats, so a failure
// there points at the formatter itself. Later ones pass catalogue keys through TranslateText or
// TranslateTextW first, which also pins the wording and the order of the conversions in a
// translation. Those tests depend on the global g_UiLanguage, where 1 gives the English texts and
// 0 the Japanese ones. A LanguageGuard puts the old value back when the test or loop pass ends.
TEST(CatalogFormat, WindowsIntegerForms) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {FormatCatalogText("%I64d", int64_t{1234567890123}), "1234567890123"},
      {FormatCatalogText("%I64d", int64_t{-9000000000}), "-9000000000"},
      {FormatCatalogText("%I64u", uint64_t{18446744073709551615u}), "18446744073709551615"},
      {FormatCatalogText("%I64x", uint64_t{0xABCDEF0123}), "abcdef0123"},
      {FormatCatalogText("%I64X", uint64_t{0xABCDEF0123}), "ABCDEF0123"},
      {FormatCatalogText("%I32d", -17), "-17"},
      {FormatCatalogText("%I32u", 17u), "17"},
      {FormatCatalogText("%Id", size_t{77}), "77"},
      {FormatCatalogText("%lld", 5LL), "5"},
      {FormatCatalogText("[%5I64d]", int64_t{42}), "[   42]"},
      {FormatCatalogText("%d.%I64dms<%s>/%d", 60, int64_t{16}, "ab", 59), "60.16ms<ab>/59"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CatalogFormat, FlagsWidthAndPrecision) {
  struct Case {
    std::string got;
    const char* want;
  };
  // The space flag reserves a place for the sign: 5 gives " 5", -5 gives "-5", and with %s it has
  // no effect. Precision on an integer is a minimum digit count, so %.2i turns 5 into "05" but
  // leaves 123 whole, while on a string it is a maximum length. A negative width passed through *
  // means left alignment, so -4 with 7 gives "7" and three spaces. 2.25 is an exact tie in binary
  // and is expected to round to the even digit, "2.2".
  const Case cases[] = {
      {FormatCatalogText("pictures% d!", 5), "pictures 5!"},
      {FormatCatalogText("pictures% d!", -5), "pictures-5!"},
      {FormatCatalogText("[% s]", "abc"), "[abc]"},
      {FormatCatalogText("[%s]", "abc"), "[abc]"},
      {FormatCatalogText("%.2i", 5), "05"},
      {FormatCatalogText("%.2i", 123), "123"},
      {FormatCatalogText("%5d|", 42), "   42|"},
      {FormatCatalogText("%-5d|", 42), "42   |"},
      {FormatCatalogText("%2dms", 7), " 7ms"},
      {FormatCatalogText("%02d", 7), "07"},
      {FormatCatalogText("%+d", 7), "+7"},
      {FormatCatalogText("%.2f", 3.14159), "3.14"},
      {FormatCatalogText("%x %X %o %#x", 255u, 255u, 8u, 255u), "ff FF 10 0xff"},
      {FormatCatalogText("%c%c", 'o', 'k'), "ok"},
      {FormatCatalogText("[%6s][%-6s]", "ab", "ab"), "[    ab][ab    ]"},
      {FormatCatalogText("[%.3s]", "abcdef"), "[abc]"},
      {FormatCatalogText("[%*d]", 4, 7), "[   7]"},
      {FormatCatalogText("[%*d]", -4, 7), "[7   ]"},
      {FormatCatalogText("[%.*f]", 1, 2.25), "[2.2]"},
      {FormatCatalogText("[%s]", static_cast<const char*>(nullptr)), "[(null)]"},
      {FormatCatalogText("100%%"), "100%"},
      {FormatCatalogText("日本語 %s 行", "テキスト"), "日本語 テキスト 行"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The ini line for the window scale contains such a sign: in "x0.1%]=%d" the "%]" must shrink to
// "]" and leave 15 for the %d behind it.
TEST(CatalogFormat, StrayPercentSigns) {
  // A '%' before a character that is no conversion writes that character; a
  // '%' at the end is dropped; neither takes an argument.
  EXPECT_EQ(FormatCatalogText("Start_Window_Scale[x0.1%]=%d\n", 15), "Start_Window_Scale[x0.1]=15\n");
  EXPECT_EQ(FormatCatalogText("volume[%]"), "volume[]");
  EXPECT_EQ(FormatCatalogText("%]%d", 3), "]3");
  EXPECT_EQ(FormatCatalogText("end %"), "end ");
  // Width digits that run into the end of the text disappear together with their '%'.
  EXPECT_EQ(FormatCatalogText("end %5"), "end ");
  // The character after the stray sign takes several bytes in UTF-8 and has to come out whole, not
  // just its first byte.
  EXPECT_EQ(FormatCatalogText("%あ"), "あ");
  // %n uses up its pointer argument but stores nothing through it. The following %d therefore gets
  // 4, and the variable keeps its 99.
  int untouched = 99;
  EXPECT_EQ(FormatCatalogText("a%nb%d", &untouched, 4), "ab4");
  EXPECT_EQ(untouched, 99);
  EXPECT_EQ(FormatCatalogText(nullptr), "");
}

// The result must not be cut at some buffer size: 5000 letters, a number padded to 300 places and
// the three literal characters '<', '|' and '>' make 5303 bytes.
TEST(CatalogFormat, LongResults) {
  const std::string big(5000, 'x');
  const std::string out = FormatCatalogText("<%s|%300d>", big.c_str(), 1);
  ASSERT_EQ(out.size(), 5000u + 300u + 3u);
  EXPECT_EQ(out.substr(0, 6), "<xxxxx");
  // The padded number ends in its one digit, so the last bytes show that the tail was written and
  // not only the length reached.
  EXPECT_EQ(out.substr(out.size() - 3), " 1>");
}

TEST(CatalogFormat, GameIniScaleLineIsTheSameInBothLanguages) {
  // The name in front of '=' has to stay the same when the interface language changes, stray
  // percent sign included.
  for (int32_t language : {0, 1}) {
    LanguageGuard guard(language);
    EXPECT_EQ(FormatCatalogText(TranslateText("Start_Window_Scale[x0.1%]=%d\n"), 10),
              "Start_Window_Scale[x0.1]=10\n");
  }
}

TEST(CatalogFormat, TitleBarLineWithSixtyFourBitValues) {
  const char* key =
      "FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s";
  // One guard is enough for both halves of this test: it saved the old language when it was built,
  // so the plain assignment of 0 further down is undone as well.
  LanguageGuard guard(1);
  // Both languages get the same argument list, so a translation has to keep the conversions in the
  // order and with the types of the key. The int64_t casts match the two %I64d places.
  const std::string english = FormatCatalogText(TranslateText(key), 60, int64_t{16}, int64_t{6}, "ok", 61,
                                                320, 240, 12, 3, 4, "Ev1");
  EXPECT_EQ(english, "FPS[Draw60=16.6ms<ok>/Internal61]MouseX320 Y240/Sprites12 [(3.4k)Ev steps]=Ev1");
  g_UiLanguage = 0;
  const std::string japanese = FormatCatalogText(TranslateText(key), 60, int64_t{16}, int64_t{6}, "ok", 61,
                                                 320, 240, 12, 3, 4, "Ev1");
  EXPECT_EQ(japanese, "FPS[描画60=16.6ms<ok>/内部61]ﾏｳｽX320 Y240/ｽﾌﾟﾗｲﾄ12枚 [(3.4k)Ev処理]=Ev1");
}

TEST(CatalogFormat, DebugViewLines) {
  LanguageGuard guard(1);
  // The '-' before %.2i is ordinary text and no flag, because the %d in front of it is already
  // complete. Variable 3 becomes "03" and the value 42 is padded to five places.
  EXPECT_EQ(FormatCatalogText(TranslateText("■V%d-%.2i:%5d(%s)"), 1, 3, 42, "hp"), "*V1-03:   42(hp)");
  // The full-width percent signs in the key are ordinary characters. The English text shows ASCII
  // ones instead, and these must survive formatting as "W100% H50%". The wide space at the start
  // belongs to the key.
  EXPECT_EQ(FormatCatalogText(TranslateText("　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)"),
                              255, 90, 100, 50, 3, 0),
            " Opacity:255 / Angle:90 / Zoom W100% H50% /Frames left:3(Delay:0)");
  EXPECT_EQ(FormatCatalogText(TranslateText("【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"), 7, 200, 60),
            "[ERROR] Number of divisions of the pictures 7 is greater than or equal to 10,000!  > W200 H60 ");
  EXPECT_EQ(FormatCatalogText(TranslateText("次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d"),
                              "A", 12),
            "The next character could not be cached => Character [A] font size 12");
}

TEST(CatalogFormat, WideFormsTakeWideTexts) {
  // In the wide form %s and %c take UTF-16 text, unlike the narrow form, where %s takes char
  // strings. Flags, precision, stray percent signs and a null string follow the same rules in
  // both.
  EXPECT_EQ(FormatCatalogTextW(u"[%s] %d", u"パス", 5), u"[パス] 5");
  EXPECT_EQ(FormatCatalogTextW(u"[%5s][%-3s]", u"ab", u"c"), u"[   ab][c  ]");
  EXPECT_EQ(FormatCatalogTextW(u"[%.2s]", u"abc"), u"[ab]");
  EXPECT_EQ(FormatCatalogTextW(u"%I64d%%%c", int64_t{-3}, u'字'), u"-3%字");
  EXPECT_EQ(FormatCatalogTextW(u"x0.1%]=%d", 4), u"x0.1]=4");
  EXPECT_EQ(FormatCatalogTextW(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");

  LanguageGuard guard(1);
  const std::u16string shown = FormatCatalogTextW(
      TranslateTextW("以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければ"
                     "データを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s"),
      u"Data1.zarn", u"Data2.zarn");
  EXPECT_EQ(shown,
            u"The following two encrypted data files are of different kinds.\r\nData cannot be read "
            u"unless its encryption versions match.\r\nStart-up is stopped.\r\n\r\n Data1.zarn\r\n\r\n "
            u"Data2.zarn");
  // The newer-data warning names the data's version first in both languages.
  for (int32_t language : {0, 1}) {
    // Assigned directly in each pass; the guard created above still restores the language from
    // before the test.
    g_UiLanguage = language;
    const std::u16string text = FormatCatalogTextW(TranslateTextW(kTextNewerGameData), u"3.50", u"3.10");
    const size_t data = text.find(u"3.50");
    const size_t running = text.find(u"3.10");
    // Both texts must be found before their positions are compared. npos is the largest size_t, so
    // a missing "3.10" would otherwise satisfy the "less than" check.
    ASSERT_NE(data, std::u16string::npos);
    ASSERT_NE(running, std::u16string::npos);
    EXPECT_LT(data, running);
  }
}

}  // namespace
