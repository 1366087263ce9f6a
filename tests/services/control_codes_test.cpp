// The escape scanner, the old-marker upgrade and the converters from markers
// back to readable text.
#include <gtest/gtest.h>

#include "services/text/control_codes.h"

namespace {

// The two lists run in parallel: positions[i] is the byte offset at which codes[i] begins. The
// codes are held as plain integers so that the tables below can compare them with literal numbers.
struct Scanned {
  std::vector<int32_t> codes;
  std::vector<size_t> positions;
};

// With valueCodesOnly set, the scanner reports just the codes that stand for a value, such as \v[
// and \cdb[, and passes over the rest.
Scanned Scan(const std::string& text, bool valueCodesOnly = false) {
  std::vector<ControlCode> codes;
  Scanned out;
  ScanControlCodes(text, codes, out.positions, valueCodesOnly);
  for (ControlCode c : codes) out.codes.push_back(static_cast<int32_t>(c));
  return out;
}

// Bytes are pushed one by one, so a 0 stays part of the string, where a C string literal would end
// at it. Values above 127, such as the 170 in the marker table, become the char with the same
// bits.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(ControlCodeScan, EveryEscapeOfTheTable) {
  const struct {
    const char* escape;
    int32_t code;
  } kCases[] = {
      {"\\\\", 1},       {"\\q", 2},          {"\\v[1]", 10},     {"\\v1[1]", 11},    {"\\v9[1]", 19},
      {"\\s[1]", 20},    {"\\self[1]", 30},   {"\\cself[1]", 31}, {"\\sys[1]", 40},   {"\\sysS[1]", 41},
      {"\\udb[1]", 50},  {"\\cdb[1]", 51},    {"\\sdb[1]", 52},   {"\r", 100},        {"\\c[1]", 101},
      {"\\font[1]", 102}, {"\\f[1]", 103},    {"\\m[1]", 104},    {"\\E", 105},       {"\\N", 106},
      {"\\-[1]", 107},   {"\\r[a,b]", 108},   {"\\>", 112},       {"\\<", 113},       {"\\sp[1]", 114},
      {"\\.", 116},      {"\\!", 117},        {"\\^", 120},       {"\\space[1]", 122}, {"<L>", 123},
      {"<C>", 124},      {"<R>", 125},        {"\\i[1]", 126},    {"\\img[a]", 127},  {"\\mx[1]", 130},
      {"\\my[1]", 131},  {"\\A+", 132},       {"\\A-", 133},      {"\\ax[1]", 135},   {"\\ay[1]", 136},
      {"\\iS[1]", 137},  {"\\cE[1]", 141},    {"\\imgS[a]", 142}, {"\\wE[1]", 143},   {"\\cS[1]", 144},
      {"\\isize[1]", 145}, {"\\bx[1]", 146},  {"\\f+[1]", 147},   {"\\sh+", 148},     {"\\sh-", 149},
      {"\\pic[1]", 150},
  };
  for (const auto& c : kCases) {
    // The two letters in front make the expected position 2, so a scanner that reports 0 for
    // everything cannot pass. The "z" behind keeps the escape from being the last thing in the
    // text.
    const Scanned s = Scan(std::string("ab") + c.escape + "z");
    ASSERT_FALSE(s.codes.empty()) << c.escape;
    EXPECT_EQ(s.codes[0], c.code) << c.escape;
    EXPECT_EQ(s.positions[0], 2u) << c.escape;
    // The value codes are the numbers 10 to 52. Codes 1 and 2 lie below that range and the display
    // codes from 100 up lie above it.
    const bool value = c.code >= 10 && c.code <= 52;
    const Scanned v = Scan(std::string("ab") + c.escape + "z", true);
    // Checks both directions: a value code must still come first in the restricted scan, and
    // another code must not. For \c[1], code 101, the restricted list may not begin with 101.
    EXPECT_EQ(!v.codes.empty() && v.codes[0] == c.code, value) << c.escape;
  }
}

TEST(ControlCodeScan, EdgeCases) {
  // Positions count bytes, not characters: the three-byte character in the last row puts \E at 3.
  // A marker is jumped over by its length byte: 0x01 at 0 with length 5 makes the walk go on at 0
  // + 1 + 5 = 6, so the backslashes among its operands yield no code. In the nested \v[\v[1]] the
  // walk resumes just behind the first "[", which is why the inner code is found at 3.
  const struct {
    std::string text;
    bool valueOnly;
    std::vector<int32_t> codes;
    std::vector<size_t> positions;
  } kCases[] = {
      {"\\\\v[1]", false, {1}, {0}},              // the v[1] after two backslashes is plain text
      {"ab\\v[", false, {}, {}},                  // "\v[" needs one byte after the "["
      {"ab\\", false, {2}, {2}},                  // a last lone backslash
      {"\\a", false, {}, {}},                     // escape letter that completes nothing
      {"\\mz[1]", false, {}, {}},
      {"\\q", false, {2}, {0}},
      {"<C>", false, {124}, {0}},
      {"<X>", false, {}, {}},
      {"a<C", false, {}, {}},
      {"\\c[1]\\v[2]", true, {10}, {5}},
      {"\\pic[1]\\\\", true, {}, {}},
      {"\\v[\\v[1]]", false, {10, 10}, {0, 3}},
      {B({1, 5, 22, '\\', '\\', 'v'}) + "\\E", false, {105}, {6}},  // marker operands are jumped over
      {"\\sp[1]\\space[2]", false, {114, 122}, {0, 6}},
      {"\xE3\x81\x82\\E", false, {105}, {3}},
  };
  for (const auto& c : kCases) {
    const Scanned s = Scan(c.text, c.valueOnly);
    EXPECT_EQ(s.codes, c.codes) << c.text;
    EXPECT_EQ(s.positions, c.positions) << c.text;
  }
}

TEST(ControlCodeScan, MarkerCutByTheEndEndsTheWalk) {
  // A length byte that runs past the end, a missing length byte: the walk
  // stops there instead of reading beyond the text.
  EXPECT_TRUE(Scan("\\E" + B({1, 40, 2})).codes == std::vector<int32_t>{105});
  // Nothing follows the 0x01, so there is no length to jump by. The \N found before it must still
  // be reported.
  EXPECT_TRUE(Scan("\\N" + B({1})).codes == std::vector<int32_t>{106});
  // A length byte of 0 is present and passes no end, so it does not count as cut: the walk goes on
  // and finds the \E behind it.
  EXPECT_TRUE(Scan(B({1, 0}) + "\\E").codes == std::vector<int32_t>{105});
}

// Expansion walks a long text in parts, each from where the last stopped:
// the parts together must find what one walk finds, a part never more than
// asked for, and the last part must end at the text's end (also where a cut
// marker ends the walk).
TEST(ControlCodeScan, WalkInPartsFindsWhatOneWalkFinds) {
  const std::string kTexts[] = {
      "\\\\v[1]\\q\\E<C>\r\\c[1]ab\\v[\\v[1]]",
      "\xE3\x81\x82\\E\xC3\\N\xFF\\.\\v1[2]\\cself[3]<L",
      B({1, 5, 22, '\\', '\\', 'v'}) + "\\E\\sp[1]\\space[2]\r\r" + B({1, 2, 5}) + "\\!",
      "\\s[1]\\A+\\E" + B({1, 40, 2}) + "\\E\\N",
      "plain text without codes",
  };
  for (const std::string& text : kTexts) {
    for (const bool valueOnly : {false, true}) {
      std::vector<ControlCode> whole;
      std::vector<size_t> wholePositions;
      ScanControlCodes(text, whole, wholePositions, valueOnly);
      // Such small parts force stops between codes that lie close together, and a size of 1 stops
      // after each code. The result must not depend on where the stops fall.
      for (const size_t partSize : {size_t{1}, size_t{2}, size_t{3}}) {
        SCOPED_TRACE(testing::Message() << text << " value only " << valueOnly << " part " << partSize);
        std::vector<ControlCode> codes;
        std::vector<size_t> positions;
        size_t at = 0, parts = 0;
        do {
          const size_t before = codes.size();
          // The call appends to both lists and returns the offset to go on from. Positions stay
          // relative to the whole text, not to the part, or they would not match those of the
          // single walk.
          at = ScanControlCodesFrom(text, at, partSize, codes, positions, valueOnly);
          EXPECT_LE(codes.size() - before, partSize);
          ASSERT_LE(at, text.size());
          // Guards against a walk that returns the offset it was given: after text.size() + 1
          // parts the test fails instead of looping forever.
          ASSERT_LT(++parts, text.size() + 2);
        } while (at < text.size());
        EXPECT_TRUE(codes == whole);
        EXPECT_EQ(positions, wholePositions);
      }
    }
  }
}

// An old marker is 0x01, the op and its operands. The upgrade puts a length byte behind the 0x01
// that counts itself, the op and the operands: op 22 with three operands gets 1 + 1 + 3 = 5, and
// op 5 without operands gets 2. A marker cut short still gets the full length of its op, so op 2
// receives 6 even with one operand left.
TEST(MarkerUpgrade, OldMarkersGainTheirLengthByte) {
  const struct {
    std::string old, now;
  } kCases[] = {
      {B({1, 22, 14, 14, 19}), B({1, 5, 22, 14, 14, 19})},
      {"a" + B({1, 2, 14, 14, 17, 1}) + "b", "a" + B({1, 6, 2, 14, 14, 17, 1}) + "b"},
      {B({1, 1}) + "x" + B({1, 5}), B({1, 2, 1}) + "x" + B({1, 2, 5})},
      {B({1, 17, 16, 1}), B({1, 4, 17, 16, 1})},
      {B({1, 8}) + "x", B({1, 8}) + "x"},  // 8 was never an op: left alone
      {"plain", "plain"},
      {B({1, 2, 14}), B({1, 6, 2, 14})},  // cut inside its operands: what is there is kept
      {B({1}), B({1})},
  };
  for (const auto& c : kCases) EXPECT_EQ(UpgradeOldCodeMarkers(c.old), c.now);
}

TEST(MarkerConverters, EscapeTextOneLineAndBackslashes) {
  // Each kind of marker takes its own way: ops 5, 19 and 1 turn into \E, <L> and a backslash, the
  // complete op 22 vanishes, ops 2 and 37 stay as markers, and op 34 becomes \imgS[ with the text
  // up to "]" as its argument.
  const std::string marked = B({1, 2, 5}) + "a" + B({1, 2, 19}) + B({1, 2, 1}) + B({1, 5, 22, 14, 14, 19}) +
                             B({1, 6, 2, 14, 14, 17, 1}) + B({1, 2, 34}) + "f]" + B({1, 5, 37, 14, 14, 20});
  EXPECT_EQ(MarkersToEscapeText(marked),
            "\\Ea<L>\\" + B({1, 6, 2, 14, 14, 17, 1}) + "\\imgS[f]" + B({1, 5, 37, 14, 14, 20}));
  // A marker that ends before its op is dropped, unlike the one below that has its op but lacks
  // operands.
  EXPECT_EQ(MarkersToEscapeText("x" + B({1, 2})), "x");
  EXPECT_EQ(MarkersToEscapeText(B({1, 2, 0}) + "y").size(), 2u);
  // An op the converter does not know is passed through unchanged, so no bytes are lost.
  EXPECT_EQ(MarkersToEscapeText(B({1, 2, 77}) + "y"), B({1, 2, 77}) + "y");
  EXPECT_EQ(MarkersToEscapeText(B({1, 5, 22, 14})), B({1, 5, 22, 14}));  // cut: kept
  EXPECT_EQ(MarkersToOneLineText("a\nb"), "a\\nb");
  // The one-line form converts markers as well as line breaks; a break becomes a backslash and an
  // "n".
  EXPECT_EQ(MarkersToOneLineText(B({1, 2, 15}) + "\n"), "\\!\\n");
  EXPECT_EQ(RestoreBackslashMarkers("C:" + B({1, 2, 1}) + "x" + B({1, 2, 1})), "C:\\x\\");
}

TEST(MarkerTable, LengthsOfEveryOp) {
  const struct {
    DisplayCode op;
    int value;
    std::string bytes;
  } kCases[] = {
      {DisplayCode::Color, 9999, B({1, 6, 2, 16, 42, 29, 1})},
      {DisplayCode::Speed, 65535, B({1, 6, 12, 29, 77, 77, 1})},
      {DisplayCode::FontSize, 999, B({1, 5, 3, 29, 53, 1})},
      {DisplayCode::NarrowSpacing, 120, B({1, 3, 7, 120})},
      {DisplayCode::FontFace, 3, B({1, 4, 17, 17, 1})},
      {DisplayCode::LineSpacing, 2000, B({1, 4, 18, 45, 30})},
      {DisplayCode::Icon, 9999, B({1, 5, 22, 16, 42, 29})},
      {DisplayCode::MoveX, 10000, B({1, 5, 24, 170, 30, 1})},
      {DisplayCode::Pause, 0, B({1, 2, 14})},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MakeMarker(c.op, c.value), c.bytes) << static_cast<int>(c.op);
    // The length byte leaves out the leading 0x01, hence the added 1: Pause has length 2 and three
    // bytes in all. This ties the length table to what MakeMarker really builds, so a change to
    // one needs the other.
    EXPECT_EQ(MarkerLengthByte(static_cast<uint8_t>(c.op)) + 1u, c.bytes.size());
  }
  // Zero means that the byte is no op. The upgrade test relies on the same answer for 8, whose
  // bytes stay as they were.
  for (int op : {0, 8, 10, 13, 28, 42}) EXPECT_EQ(MarkerLengthByte(static_cast<uint8_t>(op)), 0) << op;
}

}  // namespace
