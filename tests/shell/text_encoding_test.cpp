/*
 * Checks the conversions between UTF-8, UTF-16 and the game's code pages, and how a locale name
 * selects the code page. Most conversions return a pointer into a ring of ten results that belongs
 * to the function and the thread, so a result lasts for nine more calls of that function. The
 * checks therefore copy results into strings or count their calls exactly. GameTextToUtf8 returns
 * a copy instead. Tests that change the locale index or the interface language put the old value
 * back themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "catalogue/ui_language.h"
#include "services/text/text_encoding.h"

namespace {

TEST(LocaleTable, NamesAndCodePages) {
  // The last three names give 0, which means no code page of their own; the interface language
  // then decides, as tested further down.
  const int expected[10] = {932, 932, 949, 950, 936, 1252, 1252, 0, 0, 0};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CodePageOfLocale(g_LocaleNames[i]), expected[i]);
  }
  EXPECT_STREQ(g_LocaleNames[2], "KOR_KOR.949");
  // The number is read after the first dot, or from the start if there is none. Leading blanks and
  // a minus are accepted, and reading stops at the first other character: "x. 12abc" gives 12,
  // while "a.b.932" gives 0 because "b" follows the first dot. Too large a number ends at
  // 2147483647.
  const std::pair<const char*, int> names[] = {
      {"jpn_jpn.932", 932}, {"", 0}, {"abc", 0}, {"x.65001", 65001}, {"949", 949},
      {"a.b.932", 0},       {"x. 12abc", 12}, {"x.-5", -5}, {"x.99999999999", 2147483647},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.first);
    EXPECT_EQ(CodePageOfLocale(n.first), n.second);
  }
  const int saved = g_LocaleIndex;
  g_LocaleIndex = 3;
  EXPECT_EQ(CurrentLocaleName(), "cht_hkg.950");
  // Index 12 lies beyond the ten names, so the Japanese locale is used.
  g_LocaleIndex = 12;
  EXPECT_EQ(CurrentLocaleName(), "jpn_jpn.932");
  g_LocaleIndex = saved;
}

TEST(TextConversion, EachLocaleConvertsThroughItsCodePage) {
  struct Case {
    int index;
    const char* utf8;
    std::string bytes;
  };
  // The second byte of a character can lie in the ASCII range, like the 0x7b that ends 本. The
  // literals around "a" are split because a hex escape would otherwise take the letter as another
  // digit.
  const Case cases[] = {
      {0, "日本\\", "\x93\xfa\x96\x7b\\"},
      {2, "한국", "\xc7\xd1\xb1\xb9"},
      {3, "中文", "\xa4\xa4\xa4\xe5"},
      {4, "中文", "\xd6\xd0\xce\xc4"},
      {5, "\xe2\x82\xac" "a", "\x80" "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const std::string locale = g_LocaleNames[c.index];
    EXPECT_EQ(std::string(Utf8ToGameText(c.utf8, locale)), c.bytes);
    // Starts at a value no conversion returns, so a length left unset shows up. The length counts
    // UTF-8 bytes: 7 for the first case, two characters of three bytes and a backslash.
    int32_t length = -1;
    EXPECT_EQ(GameTextToUtf8(c.bytes, &length, locale), c.utf8);
    EXPECT_EQ(length, static_cast<int32_t>(std::string(c.utf8).size()));
    const std::u16string wide = Utf8ToWide(c.utf8);
    EXPECT_EQ(std::u16string(CodePageToWide(c.bytes, locale)), wide);
    EXPECT_EQ(std::string(WideToCodePage(wide, locale)), c.bytes);
    EXPECT_EQ(std::string(WideToUtf8(wide)), c.utf8);
  }
}

TEST(TextConversion, EmptyLocaleFollowsTheInterfaceLanguage) {
  const int32_t saved = g_UiLanguage;
  // The same two bytes are one character in code page 932 and two in 1252, so the result shows
  // which page was chosen. 日 does not exist in 1252 and becomes a question mark.
  const std::string bytes = "\x93\xfa";  // 日 in the Japanese code page
  g_UiLanguage = 0;
  EXPECT_EQ(GameTextToUtf8(bytes, nullptr, g_LocaleNames[7]), "日");
  g_UiLanguage = 1;
  EXPECT_EQ(GameTextToUtf8(bytes, nullptr, g_LocaleNames[8]), "\xe2\x80\x9c\xc3\xba");  // “ú
  EXPECT_EQ(std::string(Utf8ToGameText("日", g_LocaleNames[9])), "?");
  g_UiLanguage = saved;
}

TEST(TextConversion, EmptyTextAndSignatures) {
  int32_t length = 99;
  EXPECT_EQ(GameTextToUtf8("", &length, "jpn_jpn.932"), "");
  EXPECT_EQ(length, 0);
  // The explicit length of 4 puts a zero byte at the front of the string, and the conversion must
  // stop there although more bytes follow.
  EXPECT_EQ(GameTextToUtf8(std::string("\0abc", 4), &length, "jpn_jpn.932"), "");  // zero-terminated input
  EXPECT_EQ(length, 0);
  // A byte order mark is dropped in either byte order, but only at the start and only when text
  // follows it.
  EXPECT_EQ(std::string(WideToCodePage(u"\uFEFFabc", "x.65001")), "abc");
  EXPECT_EQ(std::string(WideToCodePage(u"\uFFFEabc", "x.65001")), "abc");
  EXPECT_EQ(std::string(WideToCodePage(u"\uFEFF", "x.65001")), "\xef\xbb\xbf");  // kept when alone
  EXPECT_EQ(std::string(WideToCodePage(u"a\uFEFF", "x.65001")), "a\xef\xbb\xbf");
  EXPECT_EQ(std::u16string(Utf8ToWide("a\x80")), u"a\uFFFD");
}

// Each ring function: the 11th call overwrites the 1st, the 2nd survives.
TEST(TextConversion, RingsKeepTenResultsPerFunction) {
  // Utf8ToWide directly (its results are wide pointers).
  const char16_t* first = Utf8ToWide("first");
  const char16_t* second = Utf8ToWide("second");
  // Two calls and eight fillers fill the ten slots, so the next call is the eleventh and lands in
  // the first slot again.
  for (int i = 0; i < 8; ++i) Utf8ToWide("filler");
  const char16_t* eleventh = Utf8ToWide("eleventh");
  EXPECT_EQ(first, eleventh);
  EXPECT_EQ(std::u16string(first), u"eleventh");
  EXPECT_EQ(std::u16string(second), u"second");

  const char* n1 = WideToUtf8(u"one");
  const char* n2 = WideToUtf8(u"two");
  for (int i = 0; i < 8; ++i) WideToUtf8(u"x");
  const char* n11 = WideToUtf8(u"eleven");
  EXPECT_EQ(n1, n11);
  EXPECT_STREQ(n2, "two");

  const char* g1 = Utf8ToGameText("one", "jpn_jpn.932");
  const char* g2 = Utf8ToGameText("two", "jpn_jpn.932");
  for (int i = 0; i < 8; ++i) Utf8ToGameText("x", "jpn_jpn.932");
  EXPECT_STREQ(g1, "one");  // ten calls: still intact
  Utf8ToGameText("eleven", "jpn_jpn.932");
  EXPECT_STREQ(g1, "eleven");
  EXPECT_STREQ(g2, "two");

  const char* c1 = WideToCodePage(u"one", "jpn_jpn.932");
  const char* c2 = WideToCodePage(u"two", "jpn_jpn.932");
  // Nine fillers after two calls make eleven, so the last "x" replaces the first result and the
  // second stays.
  for (int i = 0; i < 9; ++i) WideToCodePage(u"x", "jpn_jpn.932");
  EXPECT_STREQ(c1, "x");
  EXPECT_STREQ(c2, "two");

  const char16_t* w1 = CodePageToWide("one", "jpn_jpn.932");
  const char16_t* w2 = CodePageToWide("two", "jpn_jpn.932");
  for (int i = 0; i < 9; ++i) CodePageToWide("x", "jpn_jpn.932");
  EXPECT_EQ(std::u16string(w1), u"x");
  EXPECT_EQ(std::u16string(w2), u"two");
}

TEST(TextConversion, RingsBelongToTheirThread) {
  const char16_t* mine = Utf8ToWide("main thread");
  const char* mineNarrow = WideToUtf8(u"main narrow");
  std::u16string workerLast;
  std::thread worker([&] {
    // More than ten calls, enough to overwrite both of the main thread's results if the rings were
    // shared.
    for (int i = 0; i < 25; ++i) {
      Utf8ToWide("worker " + std::to_string(i));
      WideToUtf8(u"worker");
    }
    // Copied inside the worker, because the pointer leads into a ring of that thread.
    workerLast = Utf8ToWide("worker end");
  });
  worker.join();
  EXPECT_EQ(std::u16string(mine), u"main thread");
  EXPECT_STREQ(mineNarrow, "main narrow");
  EXPECT_EQ(workerLast, u"worker end");
}

// Ten long texts through every conversion, then short ones: the rings give
// the room of the long texts back and hold about what their texts hold. A
// slot kept the capacity of the largest text it ever held: here 60 texts of
// a megabyte or two stayed held for the rest of the run (the conversion
// that returns a copy no longer keeps one).
TEST(TextConversion, RingsGiveBackTheRoomOfLongTextsWhenShortOnesFollow) {
  constexpr size_t kLong = size_t{1} << 20;
  const std::string narrow(kLong, 'a');
  const std::u16string wide(kLong, u'a');
  const auto throughEveryRing = [](const std::string& n, const std::u16string& w) {
    EXPECT_EQ(std::u16string(Utf8ToWide(n)), w);
    EXPECT_EQ(std::string(WideToUtf8(w)), n);
    EXPECT_EQ(GameTextToUtf8(n, nullptr, "jpn_jpn.932"), n);
    EXPECT_EQ(std::string(Utf8ToGameText(n, "jpn_jpn.932")), n);
    EXPECT_EQ(std::string(WideToCodePage(w, "jpn_jpn.932")), n);
    EXPECT_EQ(std::u16string(CodePageToWide(n, "jpn_jpn.932")), w);
  };
  // A thread of its own: rings fresh whatever ran before.
  std::thread worker([&] {
    for (int i = 0; i < 10; ++i) throughEveryRing(narrow, wide);
    // 50 texts of a megabyte each: held while they are the newest results.
    EXPECT_GE(TextConversionHeldUnitsForTesting(), 50 * kLong);
    // Ten rounds are exactly enough to replace each slot's long text once. 50 slots of 256 units
    // are 12800, well under the limit of 65536.
    for (int i = 0; i < 10; ++i) throughEveryRing("short", u"short");
    // 50 slots of room for 256 units, and at most a few kilobytes more.
    EXPECT_LE(TextConversionHeldUnitsForTesting(), size_t{64} << 10);
  });
  worker.join();
}

TEST(TextConversion, Utf8Validity) {
  // The check looks at form alone: a lead byte followed by the right number of continuation bytes.
  // Overlong C0 80, the surrogate ED A0 80 and F7 BF BF BF, beyond the last code point, all pass;
  // a lone continuation byte, a cut sequence and the lead byte F8 do not.
  const std::pair<const char*, bool> cases[] = {
      {"abc", true},          {"", true},          {"\x80", false},       {"a\xe3\x81", false},
      {"\xc0\x80", true},     {"\xe6\x97\xa5", true}, {"\xf8\x80\x80\x80\x80", false},
      {"\xf7\xbf\xbf\xbf", true}, {"\xe6\x97" "a", false}, {"\xed\xa0\x80", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(IsValidUtf8(c.first), c.second);
  }
  EXPECT_FALSE(IsValidUtf8(nullptr));
}

TEST(TextConversion, ReplaceAllWide) {
  EXPECT_EQ(ReplaceAllW(u"Data/", u"/", u".zarn"), u"Data.zarn");
  // The search goes on behind the inserted text, otherwise replacing "a" by "aa" would not end. An
  // empty search text leaves the input alone.
  EXPECT_EQ(ReplaceAllW(u"aaa", u"a", u"aa"), u"aaaaaa");
  EXPECT_EQ(ReplaceAllW(u"abc", u"", u"x"), u"abc");
  EXPECT_EQ(ReplaceAllW(u"a-b-c", u"-", u""), u"abc");
  EXPECT_EQ(ReplaceAllW(u"日本日", u"日", u"月"), u"月本月");
}

}  // namespace
