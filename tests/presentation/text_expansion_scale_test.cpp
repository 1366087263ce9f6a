// ExpandControlCodes on texts of megabytes that hold millions of codes, or
// codes whose "]" never comes: each code replaced in place moved the rest
// of the text, and each missing "]" was searched to the end of the text
// again (hours for these sizes). And numbers of any length in brackets read
// as the short forms of the same numbers.
#include <gtest/gtest.h>

#include <string>

#include "presentation/picture_list.h"
#include "presentation/text/text_expansion.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"
#include "tests/gamedata/variables_fixture.h"

namespace {

std::string Times(const std::string& piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

class TextExpansionScaleTest : public VariablesTest {
 protected:
  void SetUp() override {
    VariablesTest::SetUp();
    savedWidth_ = g_ScreenWidth;
    g_ScreenWidth = 640;
  }
  void TearDown() override {
    g_ScreenWidth = savedWidth_;
    VariablesTest::TearDown();
  }
  static std::string Expand(const std::string& text) {
    ExpansionSource source;
    source.mapId = 4;
    return ExpandControlCodes(text, source);
  }
  int32_t savedWidth_ = 0;
};

TEST_F(TextExpansionScaleTest, MillionsOfCodesAreReplacedInOnePass) {
  const size_t count = size_t{4} << 20;
  const std::string expanded = Expand(Times("\\\\", count));
  EXPECT_EQ(expanded.size(), count * 3);
  EXPECT_TRUE(expanded == Times(kLiteralBackslashMarker, count));
  // Codes between line breaks and text: each keeps its place.
  g_Variables.SetNumber(2000000 + 3, 77);
  const std::string mixed = Expand(Times("a\\v[3]\r\\c[2]b", size_t{1} << 20));
  EXPECT_TRUE(mixed == Times("a77" + Expand("\\c[2]") + "b", size_t{1} << 20));
}

// Each "\v[" without a "]" becomes the value it names with its "[" kept;
// the number after it is read from the code after it, already replaced.
TEST_F(TextExpansionScaleTest, CodesWhoseBracketNeverComesAreReplacedInOnePass) {
  const size_t codes = 20000;
  const std::string tail(size_t{8} << 20, 'x');
  const std::string expanded = Expand(Times("\\v[", codes) + tail);
  EXPECT_TRUE(expanded == Times("0[", codes) + tail) << expanded.substr(0, 40);
  EXPECT_FALSE(RecordedErrorReports().empty());
}

// Leading zeros, signs, blanks and runs of digits past what saturates.
TEST_F(TextExpansionScaleTest, LongNumbersInBracketsReadAsTheirShortForms) {
  g_Variables.SetNumber(2000000 + 5, 55);
  const struct {
    std::string longForm, shortForm;
  } cases[] = {
      {"\\v[" + std::string(40, '0') + "5]", "\\v[5]"},
      {"\\f[  \t" + std::string(30, '0') + "30]", "\\f[30]"},
      {"\\f[" + std::string(30, '9') + "]", "\\f[2147483647]"},
      {"\\ax[-" + std::string(25, '0') + "12]", "\\ax[-12]"},
      {"\\ax[-" + std::string(25, '7') + "]", "\\ax[-2147483648]"},
      {"\\f[+" + std::string(25, '0') + "]", "\\f[0]"},
      {"\\f[" + std::string(1 << 20, ' ') + "31]", "\\f[31]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shortForm);
    EXPECT_EQ(Expand(c.longForm), Expand(c.shortForm));
  }
}

}  // namespace
