// Control bytes and invalid UTF-8 written out for terminals and logs, and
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
