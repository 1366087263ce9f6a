// ExpandControlCodes: display escapes into their marker bytes, values of
// variables, strings, system values, database cells and pictures, the "@"
// line, the wrap, nesting and the reports of broken escapes.
#include <gtest/gtest.h>

#include "presentation/picture_list.h"
#include "presentation/text/text_expansion.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"
#include "tests/gamedata/variables_fixture.h"

namespace {

// Takes ints because the expected bytes go past 127 (170, 220), which a braced list of signed char
// would reject as narrowing. Each value is cast to one byte, so the strings compare byte for byte
// with the expander's output.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Pins the globals the expected bytes depend on: the screen width limits \m, test play decides
// whether some clamps are reported, and the picture list feeds \pic.
class TextExpansionTest : public VariablesTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the globals saved here are changed
    // and restored while its state still stands.
    VariablesTest::SetUp();
    savedWidth_ = g_ScreenWidth;
    savedTestPlay_ = g_TestPlay;
    g_ScreenWidth = 640;
    g_TestPlay = 0;
    g_PictureList.pictures.clear();
  }
  void TearDown() override {
    g_ScreenWidth = savedWidth_;
    g_TestPlay = savedTestPlay_;
    g_PictureList.pictures.clear();
    VariablesTest::TearDown();
  }
  // The fixed ids decide which self variables are read: \cself goes to common event 1, and \self
  // to event 5 of map 4.
  std::string Expand(const std::string& text, ExpansionOptions options = {}) {
    ExpansionSource source;
    source.eventId = 5;
    source.commonEventId = 1;
    source.mapId = 4;
    return ExpandControlCodes(text, source, options);
  }
  // Keeps only the first line of each report, in order. Comparing the whole vector therefore also
  // checks that no further report was made.
  std::vector<std::string> ReportLines() const {
    std::vector<std::string> out;
    for (const ErrorReport& r : RecordedErrorReports()) out.push_back(r.line1);
    return out;
  }
  int32_t savedWidth_ = 0, savedTestPlay_ = 0;
};

// A marker is byte 1, then the count of bytes that follow the first, then the code and its number.
// Numbers are base-64 digits, highest first, each stored plus 14, so a digit takes 14 to 77 and
// cannot look like a zero, a line feed or the leading 1. \- is the exception, with a single byte
// of 120 plus the number: -5 gives 115.
TEST_F(TextExpansionTest, DisplayEscapesBecomeTheirMarkerBytes) {
  const struct {
    const char* text;
    // Signed numbers are shifted before they are split into digits: \space adds 1000, so -3 is 997
    // = 15 * 64 + 37, bytes 29 and 51; \mx adds 5000, so 10 is 5010 = 78 * 64 + 18, bytes 92 and
    // 32. \my[-6000] stops at -5000, which is stored as 0, bytes 14 and 14. For \r and \img only
    // the opening bracket is consumed; the content and its "]" stay in the text.
    std::string bytes;
  } kCases[] = {
      {"\\\\", B({1, 2, 1})},
      {"\\q", B({1, 2, 1}) + "q"},
      {"a\rb", "ab"},
      {"\\c[3]", B({1, 6, 2, 14, 14, 17, 1})},
      {"\\font[2]", B({1, 4, 17, 16, 1})},
      {"\\f[1]", B({1, 5, 3, 14, 16, 1})},
      {"\\m[700]", B({1, 5, 4, 24, 14, 1})},  // clamped to the screen width 640
      {"\\E", B({1, 2, 5})},
      {"\\N", B({1, 2, 6})},
      {"\\-[-5]", B({1, 3, 7, 115})},
      {"\\r[base,ruby]", B({1, 2, 9}) + "base,ruby]"},
      {"\\>", B({1, 2, 32})},
      {"\\<", B({1, 2, 11})},
      {"\\sp[0]", B({1, 6, 12, 29, 77, 77, 1})},
      {"\\sp[70000]", B({1, 6, 12, 28, 55, 46, 1})},
      {"\\.", B({1, 2, 14})},
      {"\\!", B({1, 2, 15})},
      {"\\^", B({1, 2, 16})},
      {"\\space[-3]", B({1, 4, 18, 29, 51})},
      {"<L>", B({1, 2, 19})},
      {"<C>", B({1, 2, 20})},
      {"<R>", B({1, 2, 21})},
      {"\\i[5]", B({1, 5, 22, 14, 14, 19})},
      {"\\img[a.png]", B({1, 2, 23}) + "a.png]"},
      {"\\mx[10]", B({1, 5, 24, 92, 32, 1})},
      {"\\my[-6000]", B({1, 5, 25, 14, 14, 1})},
      {"\\A+", B({1, 2, 26})},
      {"\\A-", B({1, 2, 27})},
      {"\\ax[0]", B({1, 5, 29, 92, 22, 1})},
      {"\\ay[99999]", B({1, 5, 30, 170, 30, 1})},
      {"\\iS[7]", B({1, 5, 31, 14, 14, 21})},
      {"\\cE[-5]", B({1, 5, 33, 14, 14, 14})},
      {"\\imgS[x]", B({1, 2, 34}) + "x]"},
      {"\\wE[9]", B({1, 5, 35, 14, 19, 1})},
      {"\\cS[10]", B({1, 5, 36, 14, 14, 25})},
      {"\\isize[1500]", B({1, 5, 37, 14, 29, 53})},
      {"\\bx[1]", B({1, 5, 38, 92, 23, 1})},
      {"\\f+[-2]", B({1, 5, 39, 92, 20, 1})},
      {"\\sh+", B({1, 2, 40})},
      {"\\sh-", B({1, 2, 41})},
  };
  for (const auto& c : kCases) EXPECT_EQ(Expand(c.text), c.bytes) << c.text;
  // Several rows are clamped, such as \m[700] and \ay[99999], yet with test play off none of them
  // may leave a report.
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(TextExpansionTest, OutOfRangeNumbersAreReportedAndClamped) {
  // The number is cut to 9999 = 2 * 4096 + 28 * 64 + 15, hence digits 16, 42 and 29, while the
  // report quotes the 12000 that was written.
  EXPECT_EQ(Expand("\\c[12000]"), B({1, 6, 2, 16, 42, 29, 1}));
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "エラー：\\cの[]内は9999以下までしか受け付けません");
  EXPECT_EQ(RecordedErrorReports()[0].line2, "指定色 > 12000");
  EXPECT_EQ(RecordedErrorReports()[0].line3, "LOCATION");
  ClearRecordedErrorReports();

  // The face slot used to be stored as n + 14 modulo 256: 242 put a zero
  // byte and 246 a line feed inside the marker. It is clamped now.
  for (const auto& [n, slotByte] : {std::pair{7, 17}, {242, 17}, {246, 17}, {-14, 14}}) {
    // 7, 242 and 246 all end at slot 3, byte 14 + 3 = 17; -14 ends at slot 0, byte 14.
    EXPECT_EQ(Expand("\\font[" + std::to_string(n) + "]"), B({1, 4, 17, slotByte, 1})) << n;
  }
  // One report for each of the four numbers, the negative one included.
  EXPECT_EQ(ReportLines(), std::vector<std::string>(4, "エラー：\\fontの[ ]内の値が0～3の範囲を超えています"));
  ClearRecordedErrorReports();

  // Clamped to 100, so the byte is 120 + 100 = 220.
  EXPECT_EQ(Expand("\\-[300]"), B({1, 3, 7, 220}));
  EXPECT_TRUE(RecordedErrorReports().empty());  // reported in test play only
  g_TestPlay = 1;
  EXPECT_EQ(Expand("\\-[300]"), B({1, 3, 7, 220}));
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line2, "300");
}

TEST_F(TextExpansionTest, VariablesStringsAndSystemValues) {
  g_Variables.SetNumber(2000001, 3);
  g_Variables.SetNumber(2000003, 42);
  g_Variables.SetNumber(2100001, 9);  // spare set 1, slot 1
  // The explicit length 9 puts the zero byte and "tail" into the variable; \s below must stop at
  // the zero and give "Hero".
  g_Variables.SetString(3000000, nullptr, std::string("Hero\0tail", 9));
  g_Variables.SetNumber(15000103, 11);  // common event 1, slot 3
  g_Variables.SetString(15000107, nullptr, "slot7");
  g_Variables.SetNumber(9000028, 600);
  g_Variables.SetString(9900026, nullptr, "pre");
  // The self variable number 1000053 holds only event and slot (5 * 10 + 3), so the map has to be
  // selected before the value is stored.
  g_Variables.selectedMapId = 4;
  g_Variables.SetNumber(1000053, 77);  // map 4, event 5, self 3

  EXPECT_EQ(Expand("[\\v[1]]"), "[3]");
  // Variable 1 holds 3, so the text becomes \v[3], which holds 42.
  EXPECT_EQ(Expand("\\v[\\v[1]]"), "42");  // the inner escape is read first
  EXPECT_EQ(Expand("\\v1[1]"), "9");
  EXPECT_EQ(Expand("<\\s[0]>"), "<Hero>");
  // One code serves both kinds of slot: slot 3 yields a number and slot 7 a string.
  EXPECT_EQ(Expand("\\cself[3],\\cself[7]"), "11,slot7");
  EXPECT_EQ(Expand("\\sys[28] \\sysS[26]"), "600 pre");
  EXPECT_EQ(Expand("\\self[3]"), "77");
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(TextExpansionTest, MissingBracketReplacesOnlyTheBackslashAndLetter) {
  g_Variables.SetNumber(2000002, 7);
  // The number is still read up to the first character that is not a digit, so variable 2 gives 7,
  // and "[2 x" remains as text after the value.
  EXPECT_EQ(Expand("\\v[2 x"), "7[2 x");
  EXPECT_EQ(ReportLines(), std::vector<std::string>{"エラー：\\v[の「]」が見つかりません"});
  ClearRecordedErrorReports();
  EXPECT_EQ(Expand("\\i[4"), B({1, 5, 22, 14, 14, 18}) + "[4");
  EXPECT_EQ(ReportLines(), std::vector<std::string>{"エラー：\\iの「]」が見つかりません"});
  ClearRecordedErrorReports();
  EXPECT_EQ(Expand("\\udb[0:1"), "\\udb[0:1");  // database escapes stay as written
  EXPECT_EQ(ReportLines(), std::vector<std::string>{"エラー：\\?dbの「]」が見つかりません"});
}

TEST_F(TextExpansionTest, DatabaseCellsNamesAndASecondPass) {
  EXPECT_EQ(Expand("\\udb[0:1:0]"), "3");     // a number field
  EXPECT_EQ(Expand("\\udb[0:1:1]"), "b");     // a text field
  EXPECT_EQ(Expand("\\cdb[2:1:0]"), "2147483647");
  EXPECT_EQ(Expand("\\udb[0:1]"), "盾");      // a data name
  EXPECT_EQ(Expand("\\udb[0]"), "Items");     // a type name
  EXPECT_EQ(Expand("\\udb[0] x:2]"), "剣");   // a later colon of the text is the separator
  EXPECT_EQ(Expand("\\udb[0:1]:1] tail"), "b tail");  // ... the second one too: the cell ends at the "]" after it
  g_Variables.SetNumber(2000004, 8);
  // The backslashes are stored in the cell as they stand; the codes take effect only once the
  // cell's text has been put into the message.
  ASSERT_TRUE(g_UserDatabase.SetString(0, 0, 1, "v=\\v[4]\\E"));
  EXPECT_EQ(Expand("\\udb[0:0:1]"), "v=8" + B({1, 2, 5}));  // scanned a second time
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(TextExpansionTest, PictureTexts) {
  Game_Picture text;
  text.number = 3;
  text.isText = 1;
  text.textBlock->sourceText = "caption";
  Game_Picture image;
  image.number = 9;
  image.fileName = "Picture/a.png";
  g_PictureList.pictures = {text, image};
  // A text picture gives its source text, another picture its file name, and number 4, which is
  // not in the list, the <<NotFound>> text.
  EXPECT_EQ(Expand("\\pic[3]|\\pic[9]|\\pic[4]"), "caption|Picture/a.png|<<NotFound>>");
}

TEST_F(TextExpansionTest, AtLineWrapAndValueCodesOnly) {
  ExpansionOptions at;
  at.atLine = true;
  EXPECT_EQ(Expand("@12\nHello", at), "Hello");
  EXPECT_EQ(record_.values[0], 12);
  // A value other than 12 shows that "@12" without a line feed leaves the record alone, although
  // the text is still removed.
  record_.values[0] = 5;
  EXPECT_EQ(Expand("@12", at), "");
  EXPECT_EQ(record_.values[0], 5);
  EXPECT_TRUE(RecordedErrorReports().empty());
  // Ten digits are too many: the line is removed all the same, but the record gets 0 and a report
  // is made.
  EXPECT_EQ(Expand("@1234567890\nx", at), "x");
  EXPECT_EQ(record_.values[0], 0);
  EXPECT_EQ(ReportLines(), std::vector<std::string>{"＠後に数字だけでなく、文字が入っている可能性があります"});
  EXPECT_EQ(Expand("@12\nx"), "@12\nx");  // only the message command asks for it

  g_Variables.SetNumber(2000001, 6);
  ExpansionOptions wrap;
  wrap.wrap = true;
  wrap.prefix = "\\v[1]:";
  wrap.suffix = "\\E";
  // Prefix and suffix are joined to the text before expansion, so codes inside them are replaced
  // too.
  EXPECT_EQ(Expand("x", wrap), "6:x" + B({1, 2, 5}));

  ExpansionOptions values;
  values.valueCodesOnly = true;
  // Display codes, doubled backslashes, carriage returns and \pic pass through unchanged; only \v
  // is replaced.
  EXPECT_EQ(Expand("\\c[1]\\\\\r\\v[1]\\pic[1]", values), "\\c[1]\\\\\r6\\pic[1]");
}

TEST_F(TextExpansionTest, MarkersGoBackToEscapes) {
  const std::string text = "\\E<C>\\i[3]a\\\\b\\c[2]\\sh-";
  // Not a full round trip: the \i marker is dropped, the literal backslash returns as a single
  // one, and the color marker stays in its byte form.
  EXPECT_EQ(MarkersToEscapeText(Expand(text)), "\\E<C>a\\b" + MakeMarker(DisplayCode::Color, 2) + "\\sh-");
}

}  // namespace
