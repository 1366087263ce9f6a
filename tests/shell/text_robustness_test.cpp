// Damaged and arbitrary text through the text services: no crash, and the
// results keep their stated shape.
#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"
#include "services/crt_random.h"
#include "services/text/escaped_text.h"
#include "services/text/text_encoding.h"

namespace {

// Arbitrary bytes, weighted toward marker and lead bytes.
std::string RandomBytes(CrtRandom& r, int maxLength) {
  static const unsigned char kInteresting[] = {0x01, 0x02, 0x09, 0x17, 0x22, 0x10, 0x0A, 0x0D, ']', ',',
                                               0x81, 0x93, 0xE3, 0xEF, 0xBD, 0xBE, 0xF0, 0x80, 0xFF, 0x00};
  std::string s;
  int n = r.Next() % (maxLength + 1);
  for (int i = 0; i < n; ++i) {
    int pick = r.Next();
    // The lowest bit chooses the source: odd picks take a table entry, even ones the byte in bits
    // 3 to 10. A pick of 5 gives entry 2, which is 0x09; a pick of 80 gives 80 >> 3 = 0x0A.
    s.push_back(static_cast<char>((pick & 1) ? kInteresting[(pick >> 1) % sizeof(kInteresting)] : (pick >> 3) & 0xFF));
  }
  return s;
}

TEST(TextRobustness, EscapedTextFunctionsKeepTheirShapeOnArbitraryBytes) {
  // A fixed seed repeats the same texts in each run, so the round number in a failure is enough to
  // find its text again.
  CrtRandom r(20240607);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomBytes(r, 40);
    SCOPED_TRACE(round);
    const std::string plain = StripTextEscapes(text);
    EXPECT_LE(plain.size(), text.size());

    const std::string needle = RandomBytes(r, 4);
    // From -5 to 44, so the search also starts before the text and behind its end, as texts have
    // at most 40 bytes.
    const int32_t start = r.Next() % 50 - 5;
    const int32_t found = FindInEscapedText(text, needle, start);
    if (found >= 0) {
      EXPECT_GE(found, std::max<int32_t>(start, 0));
      EXPECT_EQ(text.compare(static_cast<size_t>(found), needle.size(), needle), 0);
    }

    const std::string c = std::string(text.c_str());  // zero-terminated view
    EXPECT_GE(CountTextWidth(c), 0);
    EXPECT_LE(CountTextWidth(c), 2 * static_cast<int32_t>(c.size()));

    const int32_t width = r.Next() % 30;
    const std::string cut = CutTextToWidth(text, width, true);
    // A shortened text must be a true beginning of the original followed by "..", with at least
    // one byte left out.
    const bool shortened = cut.size() >= 2 && cut.compare(cut.size() - 2, 2, "..") == 0 &&
                           text.compare(0, cut.size() - 2, cut, 0, cut.size() - 2) == 0 && cut.size() - 2 < text.size();
    EXPECT_TRUE(cut == text || shortened) << cut;

    // The results are not looked at; the calls only have to come back from damaged input.
    EscapedGameTextToUtf8(text, "jpn_jpn.932");
    EscapedGameTextToUtf8(text, "KOR_KOR.949");
  }
}

TEST(TextRobustness, ConversionsSettleAfterOnePass) {
  CrtRandom r(77);
  const int codePages[] = {932, 936, 949, 950, 1252, 65001};
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = RandomBytes(r, 24);
    for (int cp : codePages) {
      SCOPED_TRACE(cp);
      // The first pass may replace damaged bytes, so it is not compared with the input. What it
      // returns must then pass through unchanged.
      const std::string once = Platform::Utf16ToCodePage(Platform::CodePageToUtf16(bytes, cp), cp);
      const std::string twice = Platform::Utf16ToCodePage(Platform::CodePageToUtf16(once, cp), cp);
      EXPECT_EQ(once, twice);
    }
    // Valid UTF-8 after one pass.
    const std::string utf8 = WideToUtf8(Utf8ToWide(bytes));
    EXPECT_TRUE(IsValidUtf8(utf8.c_str()));
    EXPECT_EQ(std::string(WideToUtf8(Utf8ToWide(utf8))), utf8);
  }
}

}  // namespace
