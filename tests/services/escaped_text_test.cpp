#include <gtest/gtest.h>

#include <string>

#include "services/text/escaped_text.h"

namespace {

// A marker: 0x01, the count of bytes after the 0x01, the op, operands.
std::string Marker(unsigned char op, const std::string& operands = "") {
  std::string m;
  m.push_back('\x01');
  m.push_back(static_cast<char>(2 + operands.size()));
  m.push_back(static_cast<char>(op));
  return m + operands;
}

const std::string kJapanese = "jpn_jpn.932";

TEST(EscapedText, ConversionKeepsMarkersBetweenConvertedWords) {
  const std::string colour = Marker(5, "\x82\xa0");  // operand bytes look like code-page text
  const std::string text = std::string("\x93\xfa\x96\x7b") + colour + "\x8c\xea";
  const std::string expected = std::string("日本") + colour + "語";
  EXPECT_EQ(EscapedGameTextToUtf8(text, kJapanese), expected);
  EXPECT_EQ(EscapedGameTextToUtf8("\x93\xfa", kJapanese), "日");
  EXPECT_EQ(EscapedGameTextToUtf8("", kJapanese), "");
}

TEST(EscapedText, LengthByteOfSixteenMakesTheTextPlain) {
  std::string text = std::string("\x93\xfa") + "\x01\x10" + "A";
  EXPECT_EQ(EscapedGameTextToUtf8(text, kJapanese), std::string("日\x01\x10") + "A");
  // What follows such a length byte is text too, not a marker's operands.
  std::string after = std::string("\x01\x10") + "\x8c\xea";
  EXPECT_EQ(EscapedGameTextToUtf8(after, kJapanese), std::string("\x01\x10") + "語");
  // A marker that runs past the end keeps what there is.
  std::string cut = std::string("a") + "\x01\x05\x02";
  EXPECT_EQ(EscapedGameTextToUtf8(cut, kJapanese), cut);
}

TEST(EscapedText, SearchSkipsMarkersForShortNeedles) {
  const std::string marker = Marker(5, "Q");  // operand byte 'Q'
  const std::string text = "ab" + marker + "Qz";
  const int32_t afterMarker = static_cast<int32_t>(2 + marker.size());
  struct Case {
    std::string needle;
    int32_t start;
    int32_t expected;
  };
  const Case cases[] = {
      {"Q", 0, afterMarker},                  // never inside the marker
      {"Qz", 0, afterMarker},
      {std::string(1, '\x05'), 0, -1},        // the op byte is not matched
      {std::string(1, '\x01'), 0, 2},         // the marker itself
      {"a", 0, 0},
      {"b", 1, 1},
      {"a", 1, -1},
      {"", 0, -1},
      {"zz", 0, -1},
      {"Q", -4, afterMarker},
      {"Q", 100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needle);
    EXPECT_EQ(FindInEscapedText(text, c.needle, c.start), c.expected);
  }
  // Needles longer than 3 bytes are searched plainly, markers included.
  const std::string plain = "x" + Marker(5, "ABCD") + "ABCD";
  EXPECT_EQ(FindInEscapedText(plain, "ABCD", 0), 4);
  EXPECT_EQ(FindInEscapedText(plain, "ABC", 0), 8);
  // A marker that runs past the end ends the search.
  EXPECT_EQ(FindInEscapedText(std::string("a\x01\x09xyz"), "y", 0), -1);
}

TEST(EscapedText, StripKeepsRubyBaseAndDropsImagesAndCodes) {
  struct Case {
    std::string text;
    std::string plain;
  };
  const Case cases[] = {
      {"A" + Marker(EscapedTextOp::Ruby) + "base,ruby]B", "AbaseB"},
      {"A" + Marker(EscapedTextOp::Image) + "pic/face.png]B", "AB"},
      {"A" + Marker(EscapedTextOp::ImageAlt) + "x.png]", "A"},
      {"A" + Marker(5, "\x03") + "B", "AB"},
      {"A" + Marker(EscapedTextOp::LiteralBackslash) + "n", "A\\n"},
      {"A" + Marker(EscapedTextOp::Ruby) + "no comma", "Ano comma"},
      {"A" + Marker(EscapedTextOp::Ruby) + "b,r", "Ab"},
      {"A" + Marker(EscapedTextOp::Image) + "open", "A"},
      {std::string("A\x01\x09\x05"), "A"},  // past the end: the text ends
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(StripTextEscapes(c.text), c.plain);
  }
}

TEST(EscapedText, CountTextWidth) {
  const std::pair<std::string, int32_t> cases[] = {
      {"abc", 3},
      {"漢", 2},
      {"a\nb", 2},
      {"\xef\xbd\xa6", 1},              // U+FF66 half-width katakana
      {"\xef\xbd\xa1", 2},              // U+FF61 counts two here
      {"\xef\xbf\x9f", 1},              // U+FFDF
      {"\xef\xbf\xa0", 2},              // U+FFE0
      {"\xc3\xa9", 2},
      {"\xf0\x9f\x98\x80", 2},
      {"a\xe6\x97", 3},                 // cut short: 2 and the end
      {"\x80\x7f\xff" "a", 1},          // skipped bytes
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(CountTextWidth(c.first), c.second);
  }
  EXPECT_EQ(CountTextWidth(static_cast<const char*>(nullptr)), 0);
}

TEST(EscapedText, CutTextToWidth) {
  struct Case {
    std::string text;
    int32_t width;
    bool ellipsis;
    std::string result;
  };
  const Case cases[] = {
      {"漢字語", 5, true, "漢字.."},
      {"漢字語", 4, true, "漢字.."},
      {"漢字語", 4, false, "漢字"},
      {"漢字語", 6, true, "漢字語"},
      {"abc", 2, true, "ab.."},
      {"abc", -1, true, "abc"},           // unsigned: no limit
      {"abc", 0, true, ".."},
      {"", 0, true, ""},
      {"a\r\nb", 2, true, "a\r\nb"},     // line breaks take no cell
      {"\xef\xbd\xa1\xef\xbe\x9f" "x", 2, true, "\xef\xbd\xa1\xef\xbe\x9f.."},  // U+FF61, U+FF9F one each
      {"\xef\xbd\xa0" "a", 1, true, ".."},   // U+FF60 two cells
      {"\xe3\xbd\xa1" "a", 2, true, "\xe3\xbd\xa1.."},  // U+3F61: the half-width bytes after another lead
      {"a\xe6\x97", 3, false, "a\xe6\x97"},  // a cut sequence takes what remains
      {"\xe0\xa4\x95\xe0\xa4\x95", 2, false, "\xe0\xa4\x95"},  // U+0915: the lowest three-byte lead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.width));
    EXPECT_EQ(CutTextToWidth(c.text, c.width, c.ellipsis), c.result);
  }
}

}  // namespace
