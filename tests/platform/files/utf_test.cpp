// UTF-8 / UTF-16 conversions, including damaged input.
#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"

namespace {

using Platform::Utf16ToUtf8;
using Platform::Utf8ToUtf16;

TEST(Utf, ConvertsEveryPlane) {
  const std::string utf8 = "A\xC3\xA9\xE3\x81\x82\xEF\xBD\xBA\xF0\x9F\x98\x80";  // A é あ ｺ 😀
  const std::u16string utf16 = u"A\u00E9\u3042\uFF7A\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
  EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
  EXPECT_EQ(Utf8ToUtf16(""), u"");
  EXPECT_EQ(Utf16ToUtf8(u""), "");
  EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Utf, DamagedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string want;
  };
  const Case cases[] = {
      {"\x80", u"\uFFFD"},                      // lone continuation byte
      {"\xE3\x81", u"\uFFFD"},                  // cut short at the end
      {"\xE3\x81" "A", u"\uFFFDA"},             // cut short before ASCII
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong lead byte
      // Each maximal invalid subpart becomes one replacement character:
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},      // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xFF" "b", u"\uFFFDb"},                 // never a lead byte
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.want) << c.in.size();
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");   // lone high surrogate
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");              // lone low surrogate
  EXPECT_EQ(Utf16ToUtf8(u"\xD800"), "\xEF\xBF\xBD");              // high surrogate at the end
}

}  // namespace
