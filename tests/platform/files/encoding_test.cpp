/*
 * Compares conversions between code page bytes and UTF-16 with bytes written as escapes, first in
 * both directions, then for input that has no counterpart. Bytes that cannot be decoded become
 * U+FFFD and characters a code page lacks become a question mark; neither ends the conversion.
 * Code pages are given by number, 65001 being UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"

namespace {

using Platform::CodePageToUtf16;
using Platform::Utf16ToCodePage;

struct RoundTrip {
  int codePage;
  std::u16string text;
  std::string bytes;
};

TEST(Encoding, RoundTripsEveryCodePage) {
  const RoundTrip cases[] = {
      {932, u"日本語ｱ", "\x93\xfa\x96\x7b\x8c\xea\xb1"},
      {932, u"表示", "\x95\x5c\x8e\xa6"},  // second byte 0x5C inside a pair
      {936, u"中文", "\xd6\xd0\xce\xc4"},
      {949, u"한국", "\xc7\xd1\xb1\xb9"},
      {950, u"中文", "\xa4\xa4\xa4\xe5"},
      {1252, u"\u20ac\u00e9\u0178", "\x80\xe9\x9f"},
      {1252, u"\u0081\u008d\u008f\u0090\u009d", "\x81\x8d\x8f\x90\x9d"},
      {65001, u"a\u00e9\u65e5\U0001F600", "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"},
  };
  // One row serves both directions, so a mapping that decodes well but encodes to other bytes
  // fails here.
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(CodePageToUtf16(c.bytes, c.codePage), c.text);
    EXPECT_EQ(Utf16ToCodePage(c.text, c.codePage), c.bytes);
  }
}

TEST(Encoding, Cp932KeepsTheBackslash) {
  // Byte 0x5C is the backslash in this code page, not the yen sign.
  EXPECT_EQ(CodePageToUtf16("a\\b", 932), u"a\\b");
  EXPECT_EQ(Utf16ToCodePage(u"C:\\x", 932), "C:\\x");
  EXPECT_EQ(CodePageToUtf16("~", 932), u"~");
}

struct Invalid {
  int codePage;
  std::string bytes;
  std::u16string text;
};

TEST(Encoding, InvalidBytesBecomeReplacementCharacters) {
  // Some literals are split because a hex escape swallows every hex digit after it. A sequence
  // that begins well and is cut gives one U+FFFD (E3 81), while bytes that cannot form one give
  // one each (ED A0 80 gives three). The byte that breaks a pair is kept, like the space after 81.
  const Invalid cases[] = {
      {65001, "a\x80" "b", u"a\uFFFDb"},
      {65001, "\xe3\x81", u"\uFFFD"},              // cut at the end
      {65001, "\xc0\x80z", u"\uFFFD\uFFFDz"},      // overlong lead refused
      {65001, "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {65001, "\xe6\x97" "A", u"\uFFFD" "A"},      // cut by a plain byte
      {932, "A\x81 B", u"A\uFFFD B"},              // bad trail byte
      {932, "xy\x93", u"xy\uFFFD"},                // lead byte at the end
      {936, "\xd6", u"\uFFFD"},
  };
  for (const Invalid& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(CodePageToUtf16(c.bytes, c.codePage), c.text);
  }
}

TEST(Encoding, MissingCharactersBecomeTheDefaultCharacter) {
  EXPECT_EQ(Utf16ToCodePage(u"a\u00e9b", 932), "a?b");
  EXPECT_EQ(Utf16ToCodePage(u"\u65e5x", 1252), "?x");
  EXPECT_EQ(Utf16ToCodePage(u"\U0001F600!", 1252), "?!");   // one for the pair
  EXPECT_EQ(Utf16ToCodePage(u"\U0001F600!", 949), "?!");
  // The lone surrogate is added as a char16_t because a literal cannot spell it. UTF-8 can hold
  // U+FFFD, so EF BF BD comes out and not a question mark.
  EXPECT_EQ(Utf16ToCodePage(std::u16string(u"a") + char16_t(0xD800) + u"b", 65001), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(Utf16ToCodePage(std::u16string(1, char16_t(0xDC00)) + u"z", 932), "?z");
}

TEST(Encoding, ConvertsWholeStringsAndBetweenCodePages) {
  // The length is given, as a plain literal would end at the zero byte.
  std::string withZero("a\0b", 3);
  EXPECT_EQ(CodePageToUtf16(withZero, 932), std::u16string(u"a\0b", 3));
  EXPECT_EQ(Platform::ConvertText("\x93\xfa", 932, 65001), "\xe6\x97\xa5");
  // One question mark for the character, not one for each of its three UTF-8 bytes.
  EXPECT_EQ(Platform::ConvertText("\xe6\x97\xa5", 65001, 1252), "?");
  EXPECT_EQ(CodePageToUtf16("", 932), u"");
  EXPECT_EQ(Utf16ToCodePage(u"", 65001), "");
}

TEST(Encoding, ConversionsOnSeveralThreadsAgree) {
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x95\x5c";
  const std::u16string wide = u"日本語表";
  std::vector<std::thread> threads;
  // One slot for each thread, so no two write the same int; the main thread reads them after the
  // joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        if (CodePageToUtf16(sjis, 932) != wide) ++failures[t];
        if (Utf16ToCodePage(wide, 932) != sjis) ++failures[t];
        if (Utf16ToCodePage(wide, 936).empty()) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
