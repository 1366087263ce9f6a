// The debug text commands: logged lines with their location, message boxes,
// value and picture watches, and the closed window.
#include <gtest/gtest.h>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "presentation/picture_list.h"
#include "services/resource_budgets.h"
#include "services/text/text_encoding.h"
#include "shell/debug/debug_window.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

// The debug text is kept in the game's code page.
std::string GameText(const std::string& utf8) { return Utf8ToGameText(utf8, CurrentLocaleName()); }

class DebugTextTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(13, MakeCommonEvent({})));
    g_DebugWindowOpen = 1;
    g_DebugText.clear();
    g_ValWatchSet.clear();
    g_PictureWatchSet.clear();
  }
  void TearDown() override {
    g_DebugWindowOpen = 0;
    g_DebugText.clear();
    g_ValWatchSet.clear();
    g_PictureWatchSet.clear();
    InterpreterTest::TearDown();
  }
  void Run(const std::string& text, int32_t mapEventId = -1, int32_t commonEventId = -1) {
    auto lines = CommandListBuilder().Add(0, {EventCommandCode::Comment}).Add(0, {EventCommandCode::DebugText}, {text}).Build();
    EventContext context;
    context.Start(lines, mapEventId, commonEventId);
    RunFrames(context, 1);
  }
};

TEST_F(DebugTextTest, LinesAreLoggedWithCrLfAndTheirLocation) {
  SetVar(0, 7);
  Run("a\\v[0]\nb", 4, -1);
  EXPECT_EQ(g_DebugText, GameText("a7\r\nb -->[MapEv4/1行]\r\n"));
  g_DebugText.clear();
  Run("messagebox:x");  // another letter case is a plain text
  EXPECT_EQ(Platform::RecordedMessageBoxes().size(), 0u);
  EXPECT_NE(g_DebugText.find("messagebox:x -->["), std::string::npos);

  auto clear = CommandListBuilder().Add(0, {EventCommandCode::ClearDebugText}).Build();
  EventContext context;
  context.Start(clear, -1, -1);
  RunFrames(context, 1);
  EXPECT_EQ(g_DebugText, "");
}

TEST_F(DebugTextTest, MessageBoxShowsTheRestAndLogsTheWholeText) {
  Platform::ClearRecordedMessageBoxes();
  Run("MessageBox:hello");
  ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(Platform::RecordedMessageBoxes().back().text, u"hello");
  EXPECT_EQ(Platform::RecordedMessageBoxes().back().caption, u"Message");
  EXPECT_EQ(g_DebugText.rfind("MessageBox:hello -->[", 0), 0u);
}

TEST_F(DebugTextTest, Watches) {
  struct Case {
    const char* text;
    int32_t mapEvent, commonEvent;
    int32_t watched;  // the id now in the value-watch set, -1 none
  } cases[] = {
      {"ValWatch:ON=1600005", -1, 12, 15001205},
      {"ValWatch:ON=1100003", 7, -1, 1000073},
      {"ValWatch:ON=9190004", 3, -1, 9100034},
      {"ValWatch:ON=ON=5", -1, -1, 0},
      {"ValWatch:ON=1100003", -1, 2, -1},  // no map event: reported, unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_ValWatchSet.clear();
    ClearRecordedErrorReports();
    Run(c.text, c.mapEvent, c.commonEvent);
    if (c.watched < 0) {
      EXPECT_TRUE(g_ValWatchSet.empty());
      EXPECT_EQ(RecordedErrorReports().size(), 1u);
    } else {
      EXPECT_EQ(g_ValWatchSet, std::set<int32_t>{c.watched});
    }
  }
  g_DebugText.clear();
  Run("ValWatch:OFF=0");
  EXPECT_TRUE(g_ValWatchSet.empty());
  EXPECT_EQ(g_DebugText, GameText("# 停止 変数監視=> 0\r\n"));

  Run("PictureWatch:ON=3");
  EXPECT_EQ(g_PictureWatchSet, std::set<int32_t>{3});
  Run("PictureWatch:3");
  EXPECT_TRUE(g_PictureWatchSet.empty());
  Run("PictureWatch:ON=4");
  Run("PictureWatch:OFF=4");
  EXPECT_TRUE(g_PictureWatchSet.empty());
}

// A game that watches a new number at every line: each watch set stops at
// its budget with a report, a number already watched or a watch ended still
// goes through, and the game goes on.
TEST_F(DebugTextTest, EachWatchSetStopsAtItsBudget) {
  constexpr int64_t kBudget = 8;
  ResourceBudgets lowered;
  lowered.watchedNumbers = kBudget;
  const ScopedBudgetsForTesting budgets(lowered);
  const std::string report = FormatCatalogText(
      TranslateText("[デバッグ文] 監視する番号が上限 %lld 個に達しているため、監視を始めませんでした"),
      static_cast<long long>(kBudget));
  struct Case {
    const char* prefix;
    const std::set<int32_t>* watched;
  };
  for (const Case& c : {Case{"PictureWatch:", &g_PictureWatchSet}, Case{"ValWatch:", &g_ValWatchSet}}) {
    SCOPED_TRACE(c.prefix);
    ClearRecordedErrorReports();
    const std::string prefix = c.prefix;
    for (int n = 1; n <= 20; ++n) Run(prefix + "ON=" + std::to_string(n));
    EXPECT_EQ(c.watched->size(), static_cast<size_t>(kBudget));
    EXPECT_EQ(*c.watched->rbegin(), kBudget);
    ASSERT_EQ(RecordedErrorReports().size(), 12u);
    EXPECT_EQ(RecordedErrorReports().back().line1, report);
    EXPECT_EQ(RecordedErrorReports().back().line2, "20");
    // Watched again, ended, and a new one in the place it left.
    ClearRecordedErrorReports();
    Run(prefix + "ON=3");
    Run(prefix + "OFF=3");
    Run(prefix + "ON=100");
    EXPECT_TRUE(RecordedErrorReports().empty());
    EXPECT_EQ(c.watched->count(100), 1u);
    EXPECT_EQ(c.watched->size(), static_cast<size_t>(kBudget));
  }
}

TEST_F(DebugTextTest, AClosedWindowLogsNothingButWatchesStillChange) {
  g_DebugWindowOpen = 0;
  Run("plain");
  Run("PictureWatch:ON=9");
  EXPECT_EQ(g_DebugText, "");
  EXPECT_EQ(g_PictureWatchSet, std::set<int32_t>{9});
}

}  // namespace
