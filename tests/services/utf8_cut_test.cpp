// Texts cut for a report: never inside a UTF-8 character, whatever its width
// and however it straddles the limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/text/text_utils.h"

namespace {

TEST(Utf8CutTest, ACutNeverSplitsACharacter) {
  const std::string two = "\xc3\xa9";             // é
  const std::string three = "\xe5\xad\x97";       // 字
  const std::string four = "\xf0\x9f\x98\x80";    // an emoji
  struct Case {
    const char* name;
    std::string text;
    size_t maxBytes;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"ASCII past the limit", "abcdef", 4, "abcd"},
      {"a text within the limit", "ab" + three, 5, "ab" + three},
      {"a text exactly at the limit", "a" + four, 5, "a" + four},
      {"a 2-byte character ending at the limit", "a" + two + "b", 3, "a" + two},
      {"a 2-byte character straddling the limit", "ab" + two, 3, "ab"},
      {"a 3-byte character ending at the limit", three + three, 3, three},
      {"a 3-byte character, one byte before the limit", "a" + three, 2, "a"},
      {"a 3-byte character, two bytes before the limit", "a" + three, 3, "a"},
      {"a 4-byte character, one byte before the limit", "a" + four, 2, "a"},
      {"a 4-byte character, two bytes before the limit", "a" + four, 3, "a"},
      {"a 4-byte character, three bytes before the limit", "a" + four, 4, "a"},
      {"a 4-byte character ending at the limit", four + "z", 4, four},
      {"a limit of nothing", three, 0, ""},
      {"a character cut at the very start", three + "a", 2, ""},
      // Not UTF-8: a run of continuation bytes longer than any character
      // is cut at the limit itself.
      {"bytes that are not UTF-8", std::string(6, '\x80'), 5, std::string(5, '\x80')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8Prefix(c.text, c.maxBytes), c.kept);
    EXPECT_EQ(Utf8CutLength(c.text, c.maxBytes), c.kept.size());
  }
}

}  // namespace
