// Texts of megabytes that a hostile game may show or expand: a close asked
// during the layout or the draw of a plain text or of a ruby span, or during
// the expansion of a text of returns, ends the walk within a look's work;
// a text of returns loses them in place, a marker's return bytes kept.
#include <signal.h>
#include <stdlib.h>

#include "platform/host/headless.h"
#include "platform/window.h"
#include "presentation/text/text_expansion.h"
#include "services/end_look.h"
#include "tests/presentation/text_test_fixture.h"

namespace {

// Four looks' work: a walk that looks stops within the first two (a look
// may come up to one look's work after the close was asked).
constexpr size_t kLongText = 4 * EndLook::kWorkPerLook;
constexpr int32_t kStopWithin = static_cast<int32_t>(2 * EndLook::kWorkPerLook);

struct LongTextCase {
  const char* name;
  std::string (*text)();
  bool draw;
};
void PrintTo(const LongTextCase& c, std::ostream* os) { *os << c.name; }

std::string PlainText() { return std::string(kLongText, 'a'); }
// A ruby group whose ruby text is the long part.
std::string RubySpan() { return MakeMarker(DisplayCode::Ruby) + "A," + std::string(kLongText, 'b') + "]"; }

// SIGTERM arrives just before the walk, after the last look.
class EndDuringALongTextTest : public TextTest, public ::testing::WithParamInterface<LongTextCase> {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    setenv("RUNNER_HEADLESS", "1", 1);
    Platform::Headless::Reset();
    ASSERT_EQ(Platform::StartUp(), 0);
    Platform::Internal::ResizeBackBuffer(kScreenW, kScreenH);
    Platform::SetDrawTarget(Platform::kBackBuffer);
    EndLook::g_workSinceLook = 0;
    raise(SIGTERM);
  }
  void TearDown() override {
    Platform::ShutDown();
    // A start takes the caught signal back: the next tests run as before it.
    Platform::StartUp();
    Platform::ShutDown();
    Platform::Headless::Reset();
    EndLook::g_workSinceLook = 0;
    TextTest::TearDown();
  }
};

TEST_P(EndDuringALongTextTest, ACloseEndsTheWalkWithinALooksWork) {
  TextBlock block = Block(GetParam().text());
  if (GetParam().draw) {
    block.Restart();
    block.progress = kMaxTextProgress;  // every character shown
  }
  DrawTextBlock(block, GetParam().draw);
  EXPECT_TRUE(Platform::IsClosing());
  EXPECT_GT(block.bytePos, 0);
  EXPECT_LT(block.bytePos, kStopWithin);
}

INSTANTIATE_TEST_SUITE_P(PlainAndRuby, EndDuringALongTextTest,
                         ::testing::Values(LongTextCase{"PlainTextLaidOut", PlainText, false},
                                           LongTextCase{"PlainTextDrawn", PlainText, true},
                                           LongTextCase{"RubySpanLaidOut", RubySpan, false},
                                           LongTextCase{"RubySpanDrawn", RubySpan, true}),
                         [](const ::testing::TestParamInfo<LongTextCase>& info) { return info.param.name; });

// The expansion of a text of returns scanned it whole, with a list of every
// return, before anything looked for a close.
class EndDuringAnExpansionTest : public EndDuringALongTextTest {};

TEST_F(EndDuringAnExpansionTest, ACloseStopsTheExpansionOfATextOfReturns) {
  std::string text;
  for (size_t k = 0; k < kLongText / 2; ++k) text += "a\r";
  bool stopped = false;
  ExpansionOptions options;
  options.stopped = &stopped;
  const std::string expanded = ExpandControlCodes(text, ExpansionSource{}, options);
  EXPECT_TRUE(Platform::IsClosing());
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(expanded.empty());
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// Returns across many parts of the scan (4,096 codes a part) leave in place;
// a return byte that is a marker's operand is the marker's and stays.
class TextOfReturnsExpansionTest : public TextTest {};

TEST_F(TextOfReturnsExpansionTest, ReturnsLeaveInPlaceAndMarkerBytesStay) {
  const std::string marker = {kMarkerStart, '\x02', '\r'};
  std::string text, expected;
  for (int32_t k = 0; k < 20000; ++k) {
    const std::string piece = std::string(static_cast<size_t>(k % 3), 'x') + std::to_string(k);
    text += piece + "\r";
    expected += piece;
    if (k % 997 == 0) {
      text += marker + "\r\r";
      expected += marker;
    }
  }
  text = "\r" + text + "y";
  expected += "y";
  EXPECT_EQ(ExpandControlCodes(text, ExpansionSource{}), expected);
}

}  // namespace
