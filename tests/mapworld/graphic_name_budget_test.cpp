// The characters' graphic names a game stores through the attribute ids
// (9,100,000 + 10e + 9 for map events, 9,180,000 + 10m + 9 for the party)
// count in the strings' total budget: past it a name is refused with the
// budget's report, the character keeps its own, and the game goes on.
#include "catalogue/text_catalogue.h"
#include "gamedata/string_budget.h"
#include "services/resource_budgets.h"
#include "tests/mapworld/map_fixture.h"

namespace {

constexpr int64_t kStringTotal = 10 * 1024;
constexpr char kStringsFull[] = "文字列の合計が上限を超えたため、代入できませんでした";

class GraphicNameBudgetTest : public maptest::MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    ResourceBudgets lowered;
    lowered.stringTotalBytes = kStringTotal;
    SetBudgetsForTesting(lowered);
    MapData map = maptest::BlankMap(20, 15);
    for (int32_t id = 0; id < 8; ++id)
      map.events.push_back(maptest::Event(id, id, 1, {maptest::Page("A.png", EventTrigger::ActionKey)}));
    Enter(map);
  }
  void TearDown() override {
    ResetBudgets();
    MapWorldTest::TearDown();
  }
  static int32_t EventNameId(int32_t event) { return 9100000 + 10 * event + 9; }
  static size_t BudgetReports() {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1 == TranslateText(kStringsFull) ? 1 : 0;
    return n;
  }
};

TEST_F(GraphicNameBudgetTest, LongGraphicNamesStopAtTheStringsBudget) {
  const std::string name(3000, 'n');
  for (int32_t event = 0; event < 8; ++event) g_Variables.SetString(EventNameId(event), nullptr, name);
  // Three names of 3,000 bytes fit the 10 KB (names longer than a path
  // never reach the total); the other five are refused, each
  // event keeping its own name.
  int32_t taken = 0;
  for (const Game_Event& e : g_Map.events) taken += e.graphicFile == name ? 1 : 0;
  EXPECT_EQ(taken, 3);
  EXPECT_EQ(g_Map.FindEvent(7)->graphicFile, "A.png");
  EXPECT_EQ(BudgetReports(), 5u);
  // The party's names count in the same total.
  g_Variables.SetString(9180009, nullptr, name);
  EXPECT_NE(g_Player.graphicFile, name);
  EXPECT_EQ(BudgetReports(), 6u);
  // The game goes on: short names are still taken, and a long name given
  // up leaves room for another.
  g_Variables.SetString(EventNameId(7), nullptr, "B.png");
  EXPECT_EQ(g_Map.FindEvent(7)->graphicFile, "B.png");
  g_Variables.SetString(EventNameId(0), nullptr, "C.png");
  g_Variables.SetString(9180009, nullptr, name);
  EXPECT_EQ(g_Player.graphicFile, name);
  EXPECT_EQ(BudgetReports(), 6u);
}

// The names count with the other strings: string variables filled close to
// the budget leave room for no long name.
TEST_F(GraphicNameBudgetTest, GraphicNamesAndStringVariablesShareOneTotal) {
  g_Variables.SetString(3000000, nullptr, std::string(9000, 's'));
  ASSERT_EQ(BudgetReports(), 0u);
  g_Variables.SetString(EventNameId(1), nullptr, std::string(2000, 'n'));
  EXPECT_EQ(g_Map.FindEvent(1)->graphicFile, "A.png");
  EXPECT_EQ(BudgetReports(), 1u);
  // And a name held counts when the variables grow.
  g_Variables.SetString(3000000, nullptr, "");
  g_Variables.SetString(EventNameId(1), nullptr, std::string(4000, 'n'));
  ASSERT_EQ(g_Map.FindEvent(1)->graphicFile.size(), 4000u);
  g_Variables.SetString(3000001, nullptr, std::string(7000, 's'));
  EXPECT_EQ(g_Variables.GetString(3000001), "");
  EXPECT_EQ(BudgetReports(), 2u);
}

}  // namespace
