#include <gtest/gtest.h>

#include "catalogue/text_catalogue.h"
#include "gamedata/event_page.h"
#include "services/resource_budgets.h"
#include "tests/gamedata/variables_fixture.h"

namespace {

using Variables = VariablesTest;

struct Expected {
  std::string line1, line2, line3;
};

void ExpectReports(const std::vector<Expected>& expected) {
  const auto& reports = RecordedErrorReports();
  ASSERT_EQ(reports.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(reports[i].flushSaves);
    EXPECT_EQ(reports[i].line1, expected[i].line1) << i;
    EXPECT_EQ(reports[i].line2, expected[i].line2) << i;
    EXPECT_EQ(reports[i].line3, expected[i].line3) << i;
  }
}

TEST_F(Variables, ResetSizesSetsFromTheSystemDatabase) {
  EXPECT_EQ(g_Variables.variableSets.size(), 10u);
  EXPECT_EQ(g_Variables.variableSets[0].size(), 10u);
  EXPECT_EQ(g_Variables.variableSets[1].size(), 3u);
  EXPECT_EQ(g_Variables.variableSets[9].size(), 2u);
  EXPECT_EQ(g_Variables.commonSelfNumbers.size(), 3u);
  EXPECT_EQ(g_Variables.commonSelfNumbers[2].size(), 100u);
  EXPECT_EQ(g_Variables.commonSelfStrings[1].size(), 5u);
  g_SystemDatabase.types.resize(15);
  g_Variables.Reset();
  ASSERT_EQ(g_Variables.variableSets.size(), 10u);
  for (const auto& set : g_Variables.variableSets) EXPECT_TRUE(set.empty());
}

TEST_F(Variables, EveryRangeReadsAsANumber) {
  g_Variables.variableSets[0][3] = 33;
  g_Variables.variableSets[1][2] = 12;
  g_Variables.commonSelfNumbers[2][3] = 203;
  g_Variables.commonSelfNumbers[1][99] = 199;
  g_Variables.SetNumber(1000123, 9);  // current map 4, event 12, slot 3
  g_Variables.SetString(3000001, nullptr, "text");
  world_.characters[7] = FakeCharacter{-3, 9, 48, {200}, -2, false, 3, -4, "ev.png"};
  world_.characters[-2] = FakeCharacter{10, 11, 0, {}, 8, false, 0, 0, "hero.png"};
  world_.characters[-7] = FakeCharacter{1, 1, 0, {5}, 4, false, 0, 0, "f5.png"};
  record_.values[0] = 4242;
  ClearRecordedErrorReports();
  const std::string location = "LOCATION";
  struct Case {
    int32_t id;
    int32_t value;
    std::vector<Expected> reports;
  };
  const Case cases[] = {
      {-7, -7, {}},
      {999999, 999999, {}},
      {1000123, 9, {}},
      {1200123, 9, {}},            // the hundred-thousands digit is ignored
      {1000124, 0, {}},            // a slot never written
      {1500000, 0, {{TranslateText("読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), location, ""}}},
      {1600003, 0, {}},            // relative ids read nothing unrewritten
      {1700000, 0, {}},
      {2000003, 33, {}},
      {2000010, 0, {}},            // beyond the set
      {2100002, 12, {}},
      {2900001, 0, {}},
      {3000001, -1, {{FormatText(TranslateText("「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), 3000001), location, ""}}},
      {4000000, 0, {}},
      {8000000, 0, {}},
      {9000000, 4242, {}},
      {9100070, -1, {}},           // event 7 tile X: -3 / 2 toward zero
      {9100071, 4, {}},
      {9100072, -3, {}},
      {9100074, 48, {}},
      {9100075, 200, {}},
      {9100076, -2, {}},
      {9100077, 3, {}},
      {9100078, -4, {}},
      {9100079, 0, {}},
      {9100080, 0, {}},            // event 8 does not exist
      {9180003, 11, {}},           // the player
      {9180005, 0, {}},            // an empty extra-graphic list
      {9180056, 4, {}},            // follower 5
      {9180016, -1, {}},           // follower 1 is missing here
      {9180060, -1, {}},           // beyond five followers
      {9190000, 0, {}},
      {9900000, 0, {}},
      {15000203, 203, {}},
      {15000199, 199, {}},
      {15000205, 0, {}},           // a string slot
      {15000903, 0, {}},           // a missing common event
      {16000000, 0, {}},
      {1000000100, 3, {}},         // User type 0, row 1, field 0
      {1102000003, 0, {}},         // Changeable type 2 row 0 field 3 is a string field
      {1200000000, 0, {}},
      {1314000000, 0, {}},
      {1400000000, 0, {}},
      {2147483647, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ClearRecordedErrorReports();
    EXPECT_EQ(g_Variables.GetNumber(c.id), c.value);
    ExpectReports(c.reports);
  }
  for (int i = 0; i < 50; ++i) {
    int32_t r = g_Variables.GetNumber(8000009);
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 9);
  }
}

TEST_F(Variables, SelectedMapIsConsumedByNumberAccessOnly) {
  g_Variables.selectedMapId = 5;
  g_Variables.SetNumber(1000123, 77);  // map 5
  EXPECT_EQ(g_Variables.selectedMapId, -1);
  EXPECT_EQ(g_Variables.GetNumber(1000123), 0);  // map 4 now
  g_Variables.selectedMapId = 5;
  EXPECT_EQ(g_Variables.GetNumber(1000123), 77);
  EXPECT_EQ(g_Variables.mapSelfVariables[5][12][3], 77);
  g_Variables.selectedMapId = 5;
  g_Variables.GetNumber(1000100001);  // a database id leaves it
  EXPECT_EQ(g_Variables.selectedMapId, 5);
  g_Variables.GetString(3000000);
  EXPECT_EQ(g_Variables.selectedMapId, 5);
  g_Variables.GetNumber(-3);  // any other id consumes it
  EXPECT_EQ(g_Variables.selectedMapId, -1);
  g_Variables.selectedMapId = 5;
  g_Variables.SetString(3000000, nullptr, "x");
  EXPECT_EQ(g_Variables.selectedMapId, -1);
  // Without a map and without a selection nothing is stored.
  world_.mapId = -1;
  g_Variables.SetNumber(1000001, 5);
  EXPECT_EQ(g_Variables.GetNumber(1000001), 0);
  EXPECT_EQ(g_Variables.mapSelfVariables.size(), 6u);
}

// A selected map id comes from a command argument: beyond the map list it
// stores nothing and is reported, instead of sizing the self variables by it.
TEST_F(Variables, SelfVariablesOfMapsBeyondTheMapListAreRefused) {
  g_Variables.selectedMapId = kMaxMapCount - 1;
  g_Variables.SetNumber(1000012, 3);
  EXPECT_EQ(g_Variables.mapSelfVariables.size(), static_cast<size_t>(kMaxMapCount));
  ExpectReports({});
  for (int32_t mapId : {kMaxMapCount, 50000, INT32_MAX}) {
    ClearRecordedErrorReports();
    g_Variables.selectedMapId = mapId;
    g_Variables.SetNumber(1000012, 9);
    EXPECT_EQ(g_Variables.selectedMapId, -1);
    EXPECT_EQ(g_Variables.mapSelfVariables.size(), static_cast<size_t>(kMaxMapCount)) << mapId;
    ExpectReports({{FormatText(TranslateText("格納先 %d 代入値 %d  変数処理:エラー、代入できません"), 1000012, 9),
                    DescribeErrorLocation(), ""}});
    g_Variables.selectedMapId = mapId;
    EXPECT_EQ(g_Variables.GetNumber(1000012), 0);
  }
}

// A game that writes the self variable of its highest event on map after
// map: each write asked for a place for every event below it. The places of
// all maps stop at their budget with the report of a refused write, places
// already held still take values, and the game goes on.
TEST_F(Variables, SelfVariablePlacesOfAllMapsStopAtTheirBudget) {
  constexpr int64_t kBudget = 25000;
  ResourceBudgets lowered;
  lowered.mapSelfEvents = kBudget;
  const ScopedBudgetsForTesting budgets(lowered);
  const int32_t highest = 1000000 + 9999 * 10 + 3;  // event 9,999, slot 3
  for (int32_t mapId = 0; mapId < 5; ++mapId) {
    g_Variables.selectedMapId = mapId;
    g_Variables.SetNumber(highest, mapId + 1);
  }
  int64_t places = 0;
  for (const auto& events : g_Variables.mapSelfVariables) places += static_cast<int64_t>(events.size());
  EXPECT_EQ(places, 20000) << "two maps of 10,000 places fit, the third is refused";
  ASSERT_EQ(RecordedErrorReports().size(), 3u);
  EXPECT_EQ(RecordedErrorReports().back().line1,
            FormatText(TranslateText("格納先 %d 代入値 %d  変数処理:エラー、代入できません"), highest, 5));
  g_Variables.selectedMapId = 2;
  EXPECT_EQ(g_Variables.GetNumber(highest), 0);
  // Places held take values; a smaller map still fits beside them.
  ClearRecordedErrorReports();
  g_Variables.selectedMapId = 1;
  g_Variables.SetNumber(1000000 + 500 * 10, 8);
  g_Variables.selectedMapId = 3;
  g_Variables.SetNumber(1000000 + 4999 * 10, 9);
  EXPECT_TRUE(RecordedErrorReports().empty());
  g_Variables.selectedMapId = 1;
  EXPECT_EQ(g_Variables.GetNumber(1000000 + 500 * 10), 8);
  g_Variables.selectedMapId = 3;
  EXPECT_EQ(g_Variables.GetNumber(1000000 + 4999 * 10), 9);
}

TEST_F(Variables, EveryRangeWritesANumber) {
  world_.characters[7] = FakeCharacter{};
  world_.characters[7].offsetX = 10;
  world_.characters[-2] = FakeCharacter{};
  world_.characters[-4] = FakeCharacter{};
  const std::string location = "LOCATION";
  struct Case {
    int32_t id, value;
    int32_t readBack;  // -999 when it is not read back
    std::vector<Expected> reports;
  };
  const Case cases[] = {
      {-7, 5, -7, {}},
      {1000052, 8, 8, {}},
      {1500001, 5, -999, {}},
      {2000009, 99, 99, {}},
      {2000010, 5, 0,
       {{location, FormatText(TranslateText("エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"), 11),
         "2000010"}}},
      {2100003, 5, 0,
       {{location, FormatText(TranslateText("エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"), 1, 4),
         "2100003"}}},
      {3000000, 5, -999, {}},
      {15000104, 44, 44, {}},
      {15000106, 44, 0, {{TranslateText("整数をコモンセルフの文字列域に代入しようとしました"), location, "15000106"}}},
      {15000904, 44, 0, {}},   // a missing common event: silently nothing
      {9100070, 6, 6, {}},     // stored as 12 half tiles
      {9100071, -3, -3, {}},   // stored as -6 half tiles
      {9100074, 30, 30, {}},
      {9100077, 25, 25, {}},   // moved by 15
      {9180023, -9, -9, {}},   // follower 2 half-tile Y
      {9180033, 1, -1, {}},    // follower 3 missing
      {9180070, 1, -1, {}},
      {1000000100, 11, 11, {}},
      {1000000101, 11, -999,
       {{TranslateText("ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"), location,
         FormatText(TranslateText("格納先 %d"), 1000000101)}}},
      {1315000001, 11, -999,
       {{TranslateText("システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"), location,
         FormatText(TranslateText("格納先 %d"), 1315000001)}}},
      {1100000101, 3, -999,
       {{TranslateText("可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"), location,
         FormatText(TranslateText("格納先 %d"), 1100000101)}}},
      {1250000000, 3, -999, {{FormatText(TranslateText("格納先 %d 代入値 %d  変数処理:エラー、代入できません"), 1250000000, 3), location, ""}}},
      {1400000000, 3, -999, {{FormatText(TranslateText("格納先 %d 代入値 %d  変数処理:エラー、代入できません"), 1400000000, 3), location, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ClearRecordedErrorReports();
    g_Variables.SetNumber(c.id, c.value);
    ExpectReports(c.reports);
    if (c.readBack != -999) EXPECT_EQ(g_Variables.GetNumber(c.id), c.readBack);
  }
  EXPECT_EQ(world_.characters[7].halfX, 12);
  EXPECT_EQ(world_.characters[7].halfY, -6);
  EXPECT_EQ(world_.characters[-4].halfY, -9);
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"move 7 15 0"}));
  EXPECT_EQ(g_Variables.commonSelfNumbers[1][4], 44);
}

TEST_F(Variables, DatabaseWritesGrowRowsAndReadsGrowOnlyForOldData) {
  // Changeable type 0 has 3 rows: a write to row 52 grows it to 53.
  g_Variables.SetNumber(1100005202, 61);
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 53);
  EXPECT_EQ(g_Variables.GetNumber(1100005202), 61);
  EXPECT_EQ(g_Variables.GetNumber(1100005100), 7);  // new rows take the initial number
  // A read beyond the rows grows only for data before version 319.
  EXPECT_EQ(g_Variables.GetNumber(1100009902), 9);
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 53);
  g_BasicGameData.DataVersion() = 318;
  EXPECT_EQ(g_Variables.GetNumber(1100009902), 9);
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 100);
  // Never with an override.
  Database snapshot;
  FillSampleDatabase(snapshot);
  EXPECT_EQ(g_Variables.GetNumber(1100020002, &snapshot), 9);
  EXPECT_EQ(snapshot.DataCount(0), 3);
  g_Variables.SetNumber(1100000100, 5, &snapshot);
  EXPECT_EQ(snapshot.GetNumber(0, 1, 0), 5);
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(0, 1, 0), 3);
  g_Variables.SetString(1100000101, &snapshot, "snap");
  EXPECT_EQ(g_Variables.GetString(1100000101, &snapshot), "snap");
  EXPECT_EQ(g_Variables.GetString(1100000101), "b");
  // A failed write keeps the rows its growth added.
  g_Variables.SetString(1000002000, nullptr, "x");  // User type 0 row 20, field 0 is a number field
  EXPECT_EQ(g_UserDatabase.DataCount(0), 21);
  EXPECT_EQ(ReportCount(), 1u);
}

TEST_F(Variables, EveryRangeReadsAndWritesText) {
  world_.characters[3] = FakeCharacter{};
  world_.characters[3].graphic = "e3.png";
  world_.characters[-7] = FakeCharacter{};
  world_.characters[-7].graphic = "f5.png";
  const std::string location = "LOCATION";
  const std::string wrongKind = "格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました";
  struct Case {
    int32_t id;
    std::string write;
    std::string read;
    std::vector<Expected> reports;  // of the write
  };
  const Case cases[] = {
      {3000004, "str", "str", {}},
      {15000207, "self", "self", {}},
      {15000907, "far", "far", {}},  // grows the common-event strings
      {15000210, "x", "<<ERROR>>",
       {{TranslateText("文字列をコモンセルフの整数域に代入しようとしました"), location, FormatText(TranslateText("格納先 %d"), 15000210)}}},
      {1000000001, "user", "user", {}},
      {1102000103, "chg", "chg", {}},
      {1300000001, "sys", "sys", {}},
      {1100000100, "x", "<<ERROR>>",
       {{TranslateText("可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"), location,
         FormatText(TranslateText("格納先 %d"), 1100000100)}}},
      {1000000000, "x", "<<ERROR>>",
       {{TranslateText("ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"), location,
         FormatText(TranslateText("格納先 %d"), 1000000000)}}},
      {1300000000, "x", "<<ERROR>>",
       {{TranslateText("システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"), location,
         FormatText(TranslateText("格納先 %d"), 1300000000)}}},
      {9100039, "new.png", "new.png", {}},
      {9180059, "p.png", "p.png", {}},
      {9100049, "x", "<<ERROR>>", {}},  // a missing event: nothing
      {9180069, "x", "<<ERROR>>", {}},
      {9100031, "x", "<<ERROR>>", {}},  // other digits: nothing
      {1500000, "x", "<<ERROR>>",
       {{TranslateText("格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"), location, ""}}},
      {12, "x", "<<ERROR>>", {{FormatText(TranslateText(wrongKind.c_str()), 12, "x"), location, ""}}},
      {-1, "y", "<<ERROR>>", {{FormatText(TranslateText(wrongKind.c_str()), -1, "y"), location, ""}}},
      {2000000, "z", "<<ERROR>>", {{FormatText(TranslateText(wrongKind.c_str()), 2000000, "z"), location, ""}}},
      {9190009, "z", "<<ERROR>>", {{FormatText(TranslateText(wrongKind.c_str()), 9190009, "z"), location, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ClearRecordedErrorReports();
    g_Variables.SetString(c.id, nullptr, c.write);
    ExpectReports(c.reports);
    ClearRecordedErrorReports();
    EXPECT_EQ(g_Variables.GetString(c.id), c.read);
  }
  EXPECT_EQ(g_Variables.GetString(3000100), "");  // beyond the last string variable
  EXPECT_EQ(g_Variables.GetString(15000905), "");
  EXPECT_EQ(g_Variables.commonSelfStrings[9].size(), 3u);
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"refresh 3 1", "graphic 3 new.png", "graphics changed",
                                                    "graphic -7 p.png", "graphics changed"}));
}

// Appending takes the target's own text, whatever its id's last digits: a
// string variable numbered like a common event's text slot (5 to 9) is not
// one, and the common events' texts stay as they were.
TEST_F(Variables, AppendingExtendsOnlyTheTargetText) {
  const std::vector<std::string> common0 = {"c5", "c6", "c7", "c8", "c9"};
  g_Variables.commonSelfStrings[0] = common0;
  const int32_t ids[] = {3000004, 3000005, 3000009, 3000015, 15000207, 15000105, 1000000001, 1300000001};
  for (int32_t id : ids) {
    SCOPED_TRACE(id);
    g_Variables.SetString(id, nullptr, "ab");
    g_Variables.AppendString(id, nullptr, "cd");
    EXPECT_EQ(g_Variables.GetString(id), "abcd");
    if (id != 15000105) EXPECT_EQ(g_Variables.commonSelfStrings[0], common0);
  }
  // Common event 1's text 5 is its own slot, apart from common event 0's.
  EXPECT_EQ(g_Variables.commonSelfStrings[1][0], "abcd");
  EXPECT_TRUE(RecordedErrorReports().empty());
  // The text grows where it is, a common event's as a string variable's (a
  // text appended to itself is not copied for every append).
  const std::pair<int32_t, std::string*> slots[] = {{3000005, &g_Variables.stringVariables[5]},
                                                    {15000207, &g_Variables.commonSelfStrings[2][2]}};
  for (const auto& [id, stored] : slots) {
    SCOPED_TRACE(id);
    g_Variables.SetString(id, nullptr, std::string(1000, 'a'));
    stored->reserve(4000);
    const char* before = stored->data();
    g_Variables.AppendString(id, nullptr, "tail");
    EXPECT_EQ(stored->data(), before);
    EXPECT_EQ(g_Variables.GetString(id), std::string(1000, 'a') + "tail");
  }
}

TEST_F(Variables, AttributeDirectionAndExtraGraphicWrites) {
  struct Case {
    int32_t characterId;
    bool eight;
    int32_t value;
    int16_t direction;
  };
  const Case cases[] = {
      {3, false, 7, 2},  {3, false, 9, 2},   {3, false, 5, 2},  {3, false, 8, 8},  {3, true, 7, 7},
      {3, true, 5, 2},   {3, false, 100, 2}, {3, true, -4, 1},  {-2, false, 7, 8}, {-2, false, 3, 2},
      {-2, false, 9, 8}, {-2, false, 5, 2},  {-2, true, 9, 9},  {-2, false, 6, 6},
  };
  for (const Case& c : cases) {
    world_.characters[c.characterId] = FakeCharacter{};
    world_.characters[c.characterId].eightDirections = c.eight;
    const int32_t id = c.characterId >= 0 ? 9100000 + c.characterId * 10 + 6 : 9180006;
    g_Variables.SetNumber(id, c.value);
    EXPECT_EQ(world_.characters[c.characterId].direction, c.direction) << c.characterId << " " << c.value;
  }
  world_.characters[-3] = FakeCharacter{};
  g_Variables.SetNumber(9180005, 0x1234);  // the player
  g_Variables.SetNumber(9180015, 300);     // follower 1
  EXPECT_EQ(world_.characters[-2].extra[0], 0x34);
  EXPECT_EQ(world_.characters[-3].extra[0], 44);
  EXPECT_EQ(record_.values[36], 0x1234);
  EXPECT_EQ(record_.values[87], 300);
  g_Variables.SetNumber(9100035, 0x1FF);
  EXPECT_EQ(world_.characters[3].extra[0], 0xFF);
  world_.characters[3].extra.clear();
  g_Variables.SetNumber(9100035, 1);  // an empty list is left alone
  EXPECT_TRUE(world_.characters[3].extra.empty());
}

TEST_F(Variables, NumericIdsAndNumberSlots) {
  struct Numeric {
    int32_t id;
    bool numeric;
  };
  const Numeric numeric[] = {
      {-5, true},          {16000000, true},      {1250000000, true},    {3000000, false},     {3999999, false},
      {15000207, false},   {15000210, true},      {9100019, false},      {9189999, false},     {9190009, false},
      {9900001, false},    {1600005, false},      {1600004, true},       {1000000000, true},   {1000000001, false},
      {1000000003, false}, {1100200001, false},   {1100200000, true},    {1399999999, false},  {1300140000, true},
  };
  for (const Numeric& n : numeric) EXPECT_EQ(IsNumericVariableId(n.id), n.numeric) << n.id;

  auto& v = g_Variables;
  struct Slot {
    int32_t id, common;
    int32_t* slot;
  };
  const Slot slots[] = {
      {15000203, -1, nullptr},
      {15000203, 0, &v.commonSelfNumbers[2][3]},
      {15000205, 0, nullptr},
      {15000903, 0, nullptr},
      {1600007, 0, nullptr},
      {1600012, 1, &v.commonSelfNumbers[1][12]},
      {1600012, 7, nullptr},
      {2000004, -1, &v.variableSets[0][4]},
      {2100002, -1, &v.variableSets[1][2]},
      {2100003, 0, nullptr},
      {1000000102, -1, g_UserDatabase.FindNumberCell(0, 1, 2)},
      {1000000101, -1, nullptr},
      // Fields past the type's last have no cell (the type has three).
      {1000000103, -1, nullptr},
      {1000000199, -1, nullptr},
      {1250000000, -1, nullptr},
      {9000000, 0, nullptr},
  };
  for (const Slot& s : slots) EXPECT_EQ(v.FindNumberSlot(s.id, s.common), s.slot) << s.id << " " << s.common;
  ASSERT_NE(slots[10].slot, nullptr);
}

TEST_F(Variables, KeptSlotsFollowResetsAndRowChanges) {
  CachedNumberSlot normal(&g_Variables, 2000004, -1);
  CachedNumberSlot common(&g_Variables, 15000203, 0);
  CachedNumberSlot cell(&g_Variables, 1100000202, -1);
  *normal.Get() = 5;
  *common.Get() = 6;
  *cell.Get() = 7;
  EXPECT_EQ(g_Variables.GetNumber(2000004), 5);
  EXPECT_EQ(g_Variables.GetNumber(15000203), 6);
  EXPECT_EQ(g_Variables.GetNumber(1100000202), 7);
  // A new store moved in: the kept slots point into it.
  Game_Variables fresh;
  g_Variables.MoveFrom(fresh);
  ASSERT_NE(normal.Get(), nullptr);
  *normal.Get() = 8;
  EXPECT_EQ(g_Variables.GetNumber(2000004), 8);
  // Rows removed and grown again: the cell re-resolves, gone while the row is missing.
  g_ChangeableDatabase.ResizeType(0, 1);
  EXPECT_EQ(cell.Get(), nullptr);
  g_ChangeableDatabase.ResizeType(0, 500);
  ASSERT_NE(cell.Get(), nullptr);
  EXPECT_EQ(*cell.Get(), 9);
  // Without sets the normal variable has no slot.
  g_SystemDatabase.types.resize(10);
  g_Variables.Reset();
  EXPECT_EQ(normal.Get(), nullptr);
}

TEST_F(Variables, PageConditionsReadTheLiveStore) {
  g_Variables.variableSets[0][0] = 5;
  g_Variables.SetNumber(1000075, 31);  // event 7 slot 5 on the current map
  g_Variables.SetNumber(1000035, 30);  // event 3 slot 5
  world_.characters[12] = FakeCharacter{};
  world_.characters[12].height = 24;
  auto page = [](std::vector<std::array<int32_t, 3>> conditions) {
    EventPage p;
    for (size_t k = 0; k < conditions.size(); ++k) {
      p.conditionOps[k] = static_cast<uint8_t>(conditions[k][0]);
      p.conditionVariables[k] = conditions[k][1];
      p.conditionValues[k] = conditions[k][2];
    }
    return p;
  };
  struct Case {
    EventPage page;
    int32_t eventId;
    bool met;
  };
  const Case cases[] = {
      {page({}), 1, true},
      {page({{0x21, 2000000, 5}}), 1, true},
      {page({{0x21, 2000000, 6}}), 1, false},
      {page({{0x20, 2000000, 6}, {0x21, 2000000, 6}}), 1, true},  // slot 0 not in use ends the test
      {page({{0x21, 1000035, 31}}), 7, true},                     // variable side: this event's slot 5
      {page({{0x21, 1000035, 1000035}}), 7, false},               // value side: event 3's slot 5 (30)
      {page({{0x21, 1100035, 1100035}}), 7, true},                // both rewritten from 1,100,000
      {page({{0x21, 9190004, 24}}), 12, true},
      {page({{0x21, 24, 9190004}}), 12, true},
      {page({{0x61, 7, 5}}), 1, true},
      {page({{0x61, 4, 5}}), 1, false},
      {page({{0x71, 1, 1}}), 1, false},
      {page({{0x01, 6, 5}}), 1, true},
      {page({{0x11, 5, 5}, {0x31, 5, 5}, {0x41, 4, 5}, {0x51, 4, 5}}), 1, true},
      {page({{0x11, 5, 5}, {0x31, 5, 5}, {0x41, 4, 5}, {0x51, 5, 5}}), 1, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].page.ConditionsMet(cases[i].eventId), cases[i].met) << i;
}

TEST_F(Variables, EveryMessageKeyIsInTheCatalogue) {
  for (const char* key : {"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
                          "ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
                          "システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました",
                          "可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
                          "ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました",
                          "システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"})
    EXPECT_TRUE(IsCatalogueKey(key)) << key;
}

// The id space's ranges, each by its first and last id and the ids either
// side of it.
TEST(VariableIdRanges, EveryRangeFromItsFirstToItsLastId) {
  using R = VariableIdRange;
  const struct {
    int32_t first, last;
    R range;
  } ranges[] = {
      {INT32_MIN, 999999, R::Literal},
      {1000000, 1099999, R::MapSelfVariable},
      {1100000, 1199999, R::ThisEventSelfVariable},
      {1200000, 1499999, R::MapSelfVariable},
      {1500000, 1599999, R::OldCommonSelfVariable},
      {1600000, 1699999, R::ThisCommonSelfVariable},
      {1700000, 1999999, R::Unassigned},
      {2000000, 2099999, R::NormalVariable},
      {2100000, 2999999, R::SpareVariable},
      {3000000, 3999999, R::StringVariable},
      {4000000, 7999999, R::Unassigned},
      {8000000, 8999999, R::RandomNumber},
      {9000000, 9099999, R::SystemVariable},
      {9100000, 9179999, R::EventAttribute},
      {9180000, 9189999, R::PartyAttribute},
      {9190000, 9199999, R::ThisEventAttribute},
      {9200000, 9899999, R::Unassigned},
      {9900000, 9999999, R::SystemString},
      {10000000, 14999999, R::Unassigned},
      {15000000, 15999999, R::CommonSelfVariable},
      {16000000, 999999999, R::Unassigned},
      {1000000000, 1099999999, R::UserDbCell},
      {1100000000, 1199999999, R::ChangeableDbCell},
      {1200000000, 1299999999, R::Unassigned},
      {1300000000, 1399999999, R::SystemDbCell},
      {1400000000, INT32_MAX, R::Unassigned},
  };
  for (const auto& r : ranges) {
    const auto middle = static_cast<int32_t>((int64_t{r.first} + r.last) / 2);
    for (const int32_t id : {r.first, middle, r.last}) {
      EXPECT_EQ(ClassifyVariableId(id), r.range) << id;
    }
  }
}

}  // namespace
