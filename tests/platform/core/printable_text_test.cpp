// Control bytes, format characters and invalid UTF-8 written out for terminals and logs, and
// long texts cut between their start and their end.
#include <gtest/gtest.h>

#include <string>

#include "platform/printable_text.h"

namespace {

using Platform::PrintableText;

TEST(PrintableText, ControlBytesAndInvalidUtf8AreWrittenOut) {
  struct Case {
    const char* label;
    std::string text, printed;
  };
  const Case cases[] = {
      {"plain ASCII", "Picture/a b.png", "Picture/a b.png"},
      {"valid UTF-8 of every length", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"},
      {"clipboard write", "\x1b]52;c;cGF5bG9hZA==\x07", "\\x1b]52;c;cGF5bG9hZA==\\x07"},
      {"line of its own", "a.png\nrunner: forged", "a.png\\nrunner: forged"},
      {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
      {"zero byte and the last C0", std::string("a\0b\x1f", 4), "a\\x00b\\x1f"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 control sequence introducer", "\xC2\x9B" "2J", "\\u009b2J"},
      {"first and last C1", "\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
      {"no-break space is text", "\xC2\xA0", "\xC2\xA0"},
      {"raw C1 byte", "\x9b" "2J", "\\x9b2J"},
      {"stray continuation", "a\x80z", "a\\x80z"},
      {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
      {"overlong three bytes", "\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
      {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"cut sequence at the end", "a\xE3\x81", "a\\xe3\\x81"},
      {"cut sequence before text", "\xE3\x81z", "\\xe3\\x81z"},
      {"invalid lead", "\xFF\xFE", "\\xff\\xfe"},
      // Format characters a viewer acts on: a name that reverses the rest
      // of the line, or breaks it where a viewer breaks at a separator.
      {"right-to-left override and its end", "a\xE2\x80\xAEgnp.txt\xE2\x80\xAC", "a\\u202egnp.txt\\u202c"},
      {"first and last embedding", "\xE2\x80\xAA\xE2\x80\xAB", "\\u202a\\u202b"},
      {"isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
      {"line separator before a forged line", "a.png\xE2\x80\xA8runner: forged", "a.png\\u2028runner: forged"},
      {"paragraph separator", "\xE2\x80\xA9", "\\u2029"},
      {"zero-width space and marks", "a\xE2\x80\x8B\xE2\x80\x8F" "b", "a\\u200b\\u200fb"},
      {"byte order mark", "\xEF\xBB\xBF" "a", "\\ufeffa"},
      {"arabic letter mark and word joiner", "\xD8\x9C\xE2\x81\xA0", "\\u061c\\u2060"},
      // The rest of the format category and the characters a viewer shows
      // as nothing: a name that looks like another.
      {"soft hyphen", "a\xC2\xAD" "b.png", "a\\u00adb.png"},
      {"mongolian vowel separator", "\xE1\xA0\x8E", "\\u180e"},
      {"arabic number sign and end of ayah", "\xD8\x80\xDB\x9D", "\\u0600\\u06dd"},
      {"tag characters past the basic plane", "\xF3\xA0\x80\x81\xF3\xA0\x80\xA0\xF3\xA0\x81\xBF",
       "\\U000e0001\\U000e0020\\U000e007f"},
      {"hangul fillers", "\xE1\x85\x9F\xE1\x85\xA0\xE3\x85\xA4\xEF\xBE\xA0", "\\u115f\\u1160\\u3164\\uffa0"},
      {"grapheme joiner", "a\xCD\x8F" "b", "a\\u034fb"},
      {"variation selectors", "\xEF\xB8\x80\xEF\xB8\x8F\xF3\xA0\x84\x80", "\\ufe00\\ufe0f\\U000e0100"},
      {"musical format and shorthand controls", "\xF0\x9D\x85\xB3\xF0\x9B\xB2\xA0", "\\U0001d173\\U0001bca0"},
      {"unassigned ignorable", "\xEF\xBF\xB0", "\\ufff0"},
      {"letters beside them stay text", "\xC2\xAC\xC2\xAE\xCD\x8E\xE1\x85\x9E\xE3\x85\xA5\xEF\xB8\x90\xF0\x9D\x85\xB2",
       "\xC2\xAC\xC2\xAE\xCD\x8E\xE1\x85\x9E\xE3\x85\xA5\xEF\xB8\x90\xF0\x9D\x85\xB2"},
      {"neighbours stay text", "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xEF\xBB\xBE",
       "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xEF\xBB\xBE"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text), c.printed) << c.label;
}

TEST(PrintableText, ALongTextKeepsItsStartAndItsEnd) {
  struct Case {
    const char* label;
    std::string text;
    size_t maxBytes;
    std::string printed;
  };
  const std::string kana = "\xE3\x81\x82";  // three bytes
  const Case cases[] = {
      {"at the limit", std::string(16, 'a'), 16, std::string(16, 'a')},
      {"one byte over", std::string(12, 'a') + "bcdef", 16, std::string(12, 'a') + "...(1 bytes left out)...cdef"},
      // Bytes 6 and 15 of 17 lie inside characters: the start ends before
      // one, the end starts after one.
      {"cuts fall inside characters", "z" + kana + kana + kana + kana + kana + "z", 8,
       "z" + kana + "...(12 bytes left out)...z"},
      {"controls escaped in both parts", "\x1b" + std::string(20, 'x') + "\n", 8,
       "\\x1bxxxxx...(14 bytes left out)...x\\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text, c.maxBytes), c.printed) << c.label;
  // A text of a game's largest size prints as a line of a few kilobytes.
  const std::string huge(64u << 20, '\x1b');
  EXPECT_LE(PrintableText(huge).size(), 4 * Platform::kMaxPrintedTextBytes + 64);
}

}  // namespace
