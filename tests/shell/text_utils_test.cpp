/*
 * Checks the small text helpers: Base64 and URL encoding, numbers as text, and replacing in byte
 * strings. IntToText returns a pointer into a ring of ten results, so its test depends on the
 * exact number of calls.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "services/text/text_utils.h"

namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(EncodeBase64(c.first), c.second);
  }
  const std::string long_(100, 'x');
  const std::string encoded = EncodeBase64(long_);
  // 100 bytes make 34 groups of three, the last one padded, and 34 x 4 is 136.
  EXPECT_EQ(encoded.size(), 136u);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);  // one line
  EXPECT_EQ(EncodeBase64(nullptr, 4), "");
  EXPECT_EQ(EncodeBase64("abc", -1), "");
}

TEST(UrlEncoding, KeepsQueryCharactersAndEscapesTheRest) {
  // & and = stay, so a whole query can be encoded in one call; a space becomes a plus.
  EXPECT_EQ(UrlEncode("a b&c=d/\xc3\xa9"), "a+b&c=d%2F%C3%A9");
  EXPECT_EQ(UrlEncode("AZaz09*.-_"), "AZaz09*.-_");
  EXPECT_EQ(UrlEncode("~%+\n"), "%7E%25%2B%0A");
  EXPECT_EQ(UrlEncode(""), "");
}

TEST(IntText, DecimalTextInARing) {
  EXPECT_STREQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(std::string(IntToText(INT32_MIN)).size(), 11u);
  EXPECT_STREQ(IntToText(INT32_MAX), "2147483647");
  EXPECT_STREQ(IntToText(0), "0");
  EXPECT_STREQ(IntToText(-7), "-7");
  const char* first = IntToText(1);
  const char* second = IntToText(2);
  for (int i = 0; i < 8; ++i) IntToText(100 + i);
  EXPECT_STREQ(first, "1");
  // The eleventh call since "first", so it takes over that slot, while "second" still has its own.
  IntToText(11);
  EXPECT_STREQ(first, "11");
  EXPECT_STREQ(second, "2");
}

TEST(ReplaceAllNarrow, SearchesAfterEachReplacement) {
  EXPECT_EQ(ReplaceAll("<TITLE> - <TITLE>", "<TITLE>", "Game"), "Game - Game");
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("<SOFT>x", "<SOFT>", ""), "x");
  EXPECT_EQ(ReplaceAll("", "a", "b"), "");
}

}  // namespace
