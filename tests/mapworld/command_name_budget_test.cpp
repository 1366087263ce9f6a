// The file names command lines give stores that keep them for a later
// lookup (a character's graphic and overlays, the party's saved names, a
// map setting's image): a name longer than a path is refused with its
// report, the others count in the strings' total budget, and a refused
// line leaves the store as it was while the game goes on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/string_budget.h"
#include "interpreter/command_dispatch.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "presentation/system_state.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/command_list_builder.h"

namespace {

using gamefiles::CommandListBuilder;
using maptest::kOtherCommandEventId;

constexpr char kStringsFull[] = "文字列の合計が上限を超えたため、代入できませんでした";
constexpr int64_t kStringTotal = int64_t{256} << 10;
// Effect lines on a character (target 1, the operation in bits 4 and up).
constexpr int32_t kEffectGraphic = 1 | 50 << 4, kEffectOverlay = 1 | 51 << 4;
constexpr int32_t kPartyInsert = 1, kPartyReplace = 2, kPartySave = 4 | 7 << 4, kNameFromVariable = 0x100;
constexpr int32_t kStr1 = 3000001;
constexpr int32_t kSystemCommandMapSetting = 20;

class CommandNameBudgetTest : public maptest::MapCommandTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    InstallInterpreter();
    ResourceBudgets lowered;
    lowered.stringTotalBytes = kStringTotal;
    SetBudgetsForTesting(lowered);
    MapData map = maptest::BlankMap(20, 15);
    for (int32_t id : {maptest::kCommandEventId, kOtherCommandEventId})
      map.events.push_back(maptest::Event(id, id, 1, {maptest::Page("A.png", EventTrigger::ActionKey)}));
    Enter(map);
    g_ObjectTileSettings.clear();
    MarkHeldStringsChanged();
  }
  void TearDown() override {
    g_ObjectTileSettings.clear();
    ResetBudgets();
    MarkHeldStringsChanged();
    MapWorldTest::TearDown();
  }
  static size_t ReportsOf(const std::string& line1) {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1 == line1 ? 1 : 0;
    return n;
  }
  static std::string PathReport() {
    return FormatCatalogText(TranslateText("ファイル名が %lld バイトを超えるため、設定できませんでした"),
                             static_cast<long long>(kMaxEventPathBytes));
  }
  // Fills string variable 0 until the strings have `room` bytes left.
  static void LeaveRoom(int64_t room) {
    g_Variables.SetString(3000000, nullptr, "");
    MarkHeldStringsChanged();
    const int64_t left = StringBytesLeft(1);
    ASSERT_GT(left, room);
    g_Variables.SetString(3000000, nullptr, std::string(static_cast<size_t>(left - room), 's'));
    ASSERT_EQ(StringBytesLeft(1), room);
  }
};

// Every way a line gives a character a name: with little room left in the
// strings' total, a name past it is refused with the strings' report and a
// shorter one is taken. A refused name leaves the character's own.
TEST_F(CommandNameBudgetTest, EveryLineGivingACharacterANameChecksTheStringsTotal) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> give;
    std::function<std::string()> read;
    // The name comes from a string variable, which counts it itself.
    bool fromVariable = false;
  } cases[] = {
      {"effect graphic", [](const std::string& n) { RunOne({290, kEffectGraphic, 0, kOtherCommandEventId}, {n}); },
       [] { return g_Map.FindEvent(kOtherCommandEventId)->graphicFile; }},
      {"effect overlay", [](const std::string& n) { RunOne({290, kEffectOverlay, 0, -2, 0, 3}, {n}); },
       [] { return g_Player.overlays.size() > 2 ? g_Player.overlays[2] : std::string(); }},
      {"party insert", [](const std::string& n) { RunOne({270, kPartyInsert, 1}, {n}); },
       [] { return g_Player.graphicFile; }},
      {"party replace", [](const std::string& n) { RunOne({270, kPartyReplace, 2}, {n}); },
       [] { return g_Player.followers[0].graphicFile; }},
      {"party replace from a string variable",
       [](const std::string& n) {
         g_Variables.SetString(kStr1, nullptr, n);
         RunOne({270, kPartyReplace | kNameFromVariable, 3, kStr1});
         g_Variables.SetString(kStr1, nullptr, "");
       },
       [] { return g_Player.followers[1].graphicFile; }, true},
      {"system string of the player", [](const std::string& n) { g_Variables.SetString(9900010, nullptr, n); },
       [] { return g_Player.graphicFile; }},
      {"attribute of a map event",
       [](const std::string& n) { g_Variables.SetString(9100000 + 10 * kOtherCommandEventId + 9, nullptr, n); },
       [] { return g_Map.FindEvent(kOtherCommandEventId)->graphicFile; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.give("Own.png");
    ASSERT_EQ(c.read(), "Own.png");
    if (c.fromVariable) continue;
    LeaveRoom(2000);
    ClearRecordedErrorReports();
    c.give(std::string(3000, 'r'));
    EXPECT_EQ(c.read(), "Own.png");
    EXPECT_EQ(ReportsOf(kStringsFull), 1u);
    c.give(std::string(1000, 'r'));
    EXPECT_EQ(c.read(), std::string(1000, 'r'));
    EXPECT_EQ(RecordedErrorReports().size(), 1u);
    c.give("");
    g_Variables.SetString(3000000, nullptr, "");
  }
}

// An overlay numbered past the ones a character holds is added beside them:
// it replaces no name, so only its own bytes are asked of the strings.
TEST_F(CommandNameBudgetTest, AnOverlayPastTheOnesHeldIsAddedBesideThem) {
  auto giveOverlay = [](int32_t n, const std::string& name) { RunOne({290, kEffectOverlay, 0, -2, 0, n}, {name}); };
  giveOverlay(1, "Hat.png");
  giveOverlay(2, "Cape.png");
  ASSERT_EQ(g_Player.overlays.size(), 2u);
  LeaveRoom(1100);
  ClearRecordedErrorReports();
  giveOverlay(3, std::string(1000, 'o'));
  EXPECT_EQ(RecordedErrorReports().size(), 0u);
  ASSERT_EQ(g_Player.overlays.size(), 3u);
  EXPECT_EQ(g_Player.overlays[0], "Hat.png");
  EXPECT_EQ(g_Player.overlays[1], "Cape.png");
  EXPECT_EQ(g_Player.overlays[2], std::string(1000, 'o'));
  g_Variables.SetString(3000000, nullptr, "");
}

// The party's saved names count nowhere else: a name too long for a path
// (a save's or the title's) is saved as no graphic, with the path's report.
TEST_F(CommandNameBudgetTest, TheSavedPartyKeepsNoNameLongerThanAPath) {
  const std::string tooLong(kMaxEventPathBytes + 1, 'p');
  g_Player.SetGraphic(tooLong);
  g_Player.followers[0].SetGraphic("Ally.png");
  ClearRecordedErrorReports();
  RunOne({270, kPartySave});
  ASSERT_EQ(g_SystemState.partyStrings.size(), 6u);
  EXPECT_EQ(g_SystemState.partyStrings[0], "");
  EXPECT_EQ(g_SystemState.partyStrings[1], "Ally.png");
  EXPECT_EQ(ReportsOf(PathReport()), 1u);
}

// Map settings keep their names until the reset line: a name longer than a
// path is refused, and the names count in the strings' total (also when
// the total is counted afresh), so a loop of long names stops there with
// one report a line.
TEST_F(CommandNameBudgetTest, MapSettingNamesFitAPathAndCountInTheStringsTotal) {
  const auto setting = [](const std::string& text) {
    Run(CommandListBuilder().Add(0, {EventCommandCode::SystemCommand, kSystemCommandMapSetting, 0}, {text}));
    ContextFrame();
  };
  ClearRecordedErrorReports();
  setting(std::string(kMaxEventPathBytes + 1, 'p') + "=>5");
  EXPECT_TRUE(g_ObjectTileSettings.empty());
  EXPECT_EQ(g_TileRendererReloadRequest, 0);
  EXPECT_EQ(ReportsOf(PathReport()), 1u);

  LeaveRoom(40000);
  ClearRecordedErrorReports();
  constexpr int kLines = 20, kNameBytes = 4000;
  for (int n = 1; n <= kLines; ++n) setting(std::string(kNameBytes, static_cast<char>('a' + n)) + "=>" + std::to_string(n));
  int kept = 0;
  for (const ObjectTileSetting& s : g_ObjectTileSettings) kept += s.imageFile.empty() ? 0 : 1;
  EXPECT_EQ(kept, 40000 / kNameBytes);
  EXPECT_EQ(ReportsOf(kStringsFull), static_cast<size_t>(kLines - kept));
  // Counted afresh, the names still hold their room: a string that needs
  // it is refused.
  MarkHeldStringsChanged();
  g_Variables.SetString(kStr1, nullptr, std::string(kNameBytes, 's'));
  EXPECT_EQ(g_Variables.GetString(kStr1), "");
  // The reset line gives the room back.
  setting("RESET");
  setting("tree.png=>3");
  EXPECT_EQ(g_ObjectTileSettings[4].imageFile, "tree.png");
  g_Variables.SetString(kStr1, nullptr, std::string(kNameBytes, 's'));
  EXPECT_EQ(g_Variables.GetString(kStr1).size(), static_cast<size_t>(kNameBytes));
}

}  // namespace
