// The location text that error reports end with.
#include <gtest/gtest.h>

#include "catalogue/ui_language.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

// Sets up event contexts by hand and compares the text that DescribeErrorLocation makes from them.
// While g_RunningContext is set, the ids, the line and the callers come from that context and its
// parent links; while it is null, the g_Current values are used. Both are shared state, so a test
// that leaves the pointer set would change the text of the next one.
class ErrorLocationTest : public InterpreterTest {};

TEST_F(ErrorLocationTest, MapEventRunningItsOwnList) {
  EventContext c;
  c.mapEventId = 12;
  c.line = 5;
  g_RunningContext = &c;
  EXPECT_EQ(DescribeErrorLocation(), "処理地点:【マップEv 12 行 5 】");
  g_RunningContext = nullptr;
}

TEST_F(ErrorLocationTest, CalledCommonEventShowsItsCallersOnOneLine) {
  EventContext outer;
  outer.mapEventId = 12;
  outer.line = 8;
  outer.children.emplace_back();
  EventContext& middle = outer.children.front();
  middle.parent = &outer;
  middle.mapEventId = 12;
  middle.commonEventId = 3;
  middle.line = 4;
  middle.children.emplace_back();
  EventContext& inner = middle.children.front();
  inner.parent = &middle;
  inner.mapEventId = 12;
  inner.commonEventId = 9;
  inner.line = 2;
  g_RunningContext = &inner;
  EXPECT_EQ(DescribeErrorLocation(),
            "処理地点:【マップEv 12 コモンEv 9 行 2 】       <=[ Ev12 Common3 line3 <- Ev12  line7 ]");
  g_RunningContext = nullptr;
}

TEST_F(ErrorLocationTest, WithoutContextTheCurrentValuesAreUsed) {
  g_CurrentEventId = -1;
  g_CurrentCommonEventId = -1;
  g_CurrentLine = 0;
  // An id of -1 leaves its piece out.
  EXPECT_EQ(DescribeErrorLocation(), "処理地点:【行 0 】");
  g_CurrentCommonEventId = 7;
  g_CurrentLine = 3;
  EXPECT_EQ(DescribeErrorLocation(), "処理地点:【コモンEv 7 行 3 】");
}

TEST_F(ErrorLocationTest, AContextThatIsGoneIsNotRead) {
  g_CurrentEventId = 2;
  g_CurrentCommonEventId = -1;
  g_CurrentLine = 6;
  {
    EventContext gone;
    gone.commonEventId = 99;
    g_RunningContext = &gone;
  }
  // The destructor has cleared g_RunningContext, so common event 99 must not appear.
  EXPECT_EQ(DescribeErrorLocation(), "処理地点:【マップEv 2 行 6 】");
}

TEST_F(ErrorLocationTest, PiecesAreTranslated) {
  g_UiLanguage = 1;
  g_CurrentEventId = 1;
  g_CurrentCommonEventId = -1;
  g_CurrentLine = 2;
  const std::string text = DescribeErrorLocation();
  EXPECT_EQ(text.find("処理地点"), std::string::npos);
  EXPECT_NE(text.find("1"), std::string::npos);
  g_UiLanguage = 0;
}

}  // namespace
