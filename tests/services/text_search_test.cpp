// The two-way search against the library's plain search (tables of edge
// cases and random texts of short alphabets, where near matches and
// overlaps are everywhere), the escaped-text search built on it, and the
// one-pass replace-all and run collapsing against their step-by-step forms.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/text/escaped_text.h"
#include "services/text/text_search.h"
#include "services/text/text_utils.h"

namespace {

struct SearchCase {
  std::string text, needle;
  size_t from;
};

std::vector<SearchCase> SearchEdgeCases() {
  const std::string sjisSo = "\x83\x5c";  // a double-byte character whose second byte is "\"
  const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC";  // 日本語日本
  return {
      {"", "", 0},
      {"abc", "", 0},
      {"abc", "", 2},
      {"abc", "", 3},
      {"abc", "", 4},
      {"abc", "abcd", 0},
      {"abc", "abc", 0},
      {"abc", "abc", 1},
      {"aaaa", "aa", 0},
      {"aaaa", "aa", 1},
      {"aaaa", "aa", 3},
      {"abababab", "abab", 1},
      {"abababab", "abab", 5},
      {"aaaaaaaaab", "aaab", 0},
      {"abaabaabaaab", "abaaab", 0},
      {"xyzxyzxyq", "xyzxyq", 0},
      {utf8, "\xE6\x9C\xAC", 0},
      {utf8, "\xE6\x9C\xAC", 4},
      {utf8, "\x9C\xAC\xE8", 0},  // bytes across a character boundary: found as bytes
      {"a" + sjisSo + "b\\", "\\", 0},
      {"a" + sjisSo + "b\\", sjisSo + "b", 0},
      {std::string("a\0b\0c", 5), std::string("\0c", 2), 0},
      {"\xFF\xFE\xFF\xFF\xFE", "\xFF\xFE", 1},
      {std::string(300, 'a') + "b", std::string(200, 'a') + "b", 0},
      {std::string(300, 'a') + "b", std::string(200, 'a') + "b", 101},
  };
}

TEST(TextSearch, FindsWhatThePlainSearchFindsOnEdgeCases) {
  for (const SearchCase& c : SearchEdgeCases()) {
    SCOPED_TRACE("needle of " + std::to_string(c.needle.size()) + " bytes from " + std::to_string(c.from));
    EXPECT_EQ(TextSearcher(c.needle).Find(c.text, c.from), std::string_view(c.text).find(c.needle, c.from));
    EXPECT_EQ(FindText(c.text, c.needle, c.from), std::string_view(c.text).find(c.needle, c.from));
  }
}

// Every occurrence, walked from every start, on random texts of two to four
// letters (periodic needles, needles that almost match everywhere) and of
// bytes above 0x7F.
TEST(TextSearch, FindsWhatThePlainSearchFindsOnRandomTexts) {
  std::mt19937 random(51);
  const std::vector<std::string> alphabets = {"ab", "abc", "aabx", std::string("\x81\x5c\xE3", 3)};
  for (int round = 0; round < 20000; ++round) {
    const std::string& letters = alphabets[static_cast<size_t>(round) % alphabets.size()];
    auto make = [&](size_t length) {
      std::string s;
      for (size_t i = 0; i < length; ++i) s += letters[random() % letters.size()];
      return s;
    };
    std::string needle = make(random() % 12);
    // Half the texts hold repeats of the needle, cut and joined.
    std::string text = make(random() % 60);
    if (round % 2 == 0)
      for (int k = static_cast<int>(random() % 4); k > 0; --k) text += needle.substr(random() % (needle.size() + 1)) + needle;
    const TextSearcher searcher(needle);
    for (size_t from = 0; from <= text.size() + 1; ++from)
      ASSERT_EQ(searcher.Find(text, from), std::string_view(text).find(needle, from))
          << "round " << round << " text " << text << " needle " << needle << " from " << from;
  }
}

// A needle of megabytes that matches the text up to its last byte at every
// position: the plain search compared it a million times over (minutes).
TEST(TextSearch, ANeedleThatAlmostMatchesEverywhereIsSearchedInOnePass) {
  const std::string text(std::string(4 << 20, 'a'));
  const std::string needle = std::string(2 << 20, 'a') + "b";
  EXPECT_EQ(FindInEscapedText(text, needle, 0), -1);
  EXPECT_EQ(FindInEscapedText(text + "b", needle, 0), 2 << 20);
  EXPECT_EQ(FindInEscapedText(text + "b", needle, (2 << 20) + 1), -1);
  // The other direction: the needle's first byte differs.
  const std::string reversed = "b" + std::string(2 << 20, 'a');
  EXPECT_EQ(FindInEscapedText(text, reversed, 0), -1);
  EXPECT_EQ(FindInEscapedText("b" + text, reversed, 0), 0);
}

// Needles of more than three bytes are searched as bytes, markers included,
// as the library's search did; shorter ones still step over markers.
TEST(TextSearch, EscapedSearchOfLongNeedlesFindsWhatThePlainSearchFinds) {
  std::mt19937 random(5);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (int i = static_cast<int>(random() % 40); i > 0; --i) {
      const unsigned r = random() % 7;
      text += r == 0 ? std::string("\x01\x02\x01", 3) : std::string(1, "ab\\\x83"[r % 4]);
    }
    std::string needle;
    for (int i = 4 + static_cast<int>(random() % 3); i > 0; --i) needle += "ab\x01\x02"[random() % 4];
    const int32_t start = static_cast<int32_t>(random() % (text.size() + 2));
    const size_t plain = text.find(needle, static_cast<size_t>(start));
    ASSERT_EQ(FindInEscapedText(text, needle, start), plain == std::string::npos ? -1 : static_cast<int32_t>(plain))
        << "round " << round;
  }
}

// The step-by-step forms the one-pass ones replace.
std::string ReplaceAllInPlaceForm(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
  return text;
}
std::string CollapseFromTheStartForm(std::string text, char c) {
  const std::string twice(2, c);
  for (size_t at; (at = text.find(twice)) != std::string::npos;) text.replace(at, 2, 1, c);
  return text;
}

TEST(TextSearch, ReplaceAllAndRunCollapsingMatchTheirStepByStepForms) {
  struct Case {
    std::string text, from, to;
  };
  const Case cases[] = {
      {"", "a", "b"},           {"aaa", "a", "aa"},      {"aaaa", "aa", "a"},   {"abcabc", "", "x"},
      {"a-b-c", "-", ""},       {"a\r\nb\r\n", "\r\n", "\n"}, {"\x83\x5c\\\\", "\\\\", "\\"},
      {"xyz", "xyzw", "q"},     {"///a////b/", "//", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.from);
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), ReplaceAllInPlaceForm(c.text, c.from, c.to));
    EXPECT_EQ(CollapseRuns(c.text, '/'), CollapseFromTheStartForm(c.text, '/'));
    EXPECT_EQ(CollapseRuns(c.text, '\\'), CollapseFromTheStartForm(c.text, '\\'));
  }
  std::mt19937 random(3);
  for (int round = 0; round < 3000; ++round) {
    std::string text, from, to;
    for (int i = static_cast<int>(random() % 30); i > 0; --i) text += "/a/\\"[random() % 4];
    for (int i = 1 + static_cast<int>(random() % 3); i > 0; --i) from += "/a"[random() % 2];
    for (int i = static_cast<int>(random() % 3); i > 0; --i) to += "/ab"[random() % 3];
    ASSERT_EQ(ReplaceAll(text, from, to), ReplaceAllInPlaceForm(text, from, to)) << round;
    ASSERT_EQ(CollapseRuns(text, '/'), CollapseFromTheStartForm(text, '/')) << round;
  }
  // Megabytes of line feeds: replacing them one at a time in place took minutes.
  EXPECT_EQ(ReplaceAll(std::string(8 << 20, '\n'), "\n", "\r\n").size(), size_t{16} << 20);
  EXPECT_EQ(CollapseRuns(std::string(8 << 20, '/') + "a//", '/'), "/a/");
}

// A limited replacement is the start of the whole one, and the counted size
// is the whole one's, for every limit and every kind of text.
TEST(TextSearch, ALimitedReplaceAllIsTheStartOfTheWholeAndItsSizeIsCountedWithoutIt) {
  std::mt19937 random(5);
  for (int round = 0; round < 3000; ++round) {
    std::string text, from, to;
    for (int i = static_cast<int>(random() % 30); i > 0; --i) text += "/a/\\"[random() % 4];
    for (int i = static_cast<int>(random() % 4); i > 0; --i) from += "/a"[random() % 2];
    for (int i = static_cast<int>(random() % 5); i > 0; --i) to += "/ab"[random() % 3];
    const std::string whole = ReplaceAllInPlaceForm(text, from, to);
    ASSERT_EQ(ReplacedSize(text, from, to), whole.size()) << round;
    const size_t limit = random() % (whole.size() + 3);
    ASSERT_EQ(ReplaceAll(text, from, to, limit), whole.substr(0, limit)) << round << " limit " << limit;
  }
  // Millions of markers each becoming a long text: the size is counted and
  // only the limit is built (the whole would be 7.5 GB).
  std::string markers;
  for (int i = 0; i < 1000000; ++i) markers += "<TITLE>";
  const std::string title(7500, 'T');
  EXPECT_EQ(ReplacedSize(markers, "<TITLE>", title), size_t{7500} * 1000000);
  EXPECT_EQ(ReplaceAll(markers, "<TITLE>", title, 2048), title.substr(0, 2048));
  EXPECT_EQ(ReplacedSize("ab", "a", std::string(16, 'x')), size_t{17});
}

}  // namespace
