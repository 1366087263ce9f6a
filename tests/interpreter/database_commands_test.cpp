// Database commands through event lists: cell writes and reads by numbers
// and by names with every operator, names and counts, the resets (a whole
// type beyond the loaded list refused), CSV export and import round trips
// through the path resolver, inserting, removing and copying rows, and
// commands naming no database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalogue/ui_language.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "tests/support/scoped_environment.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

// Flag word pieces.
int32_t Flags(int32_t kind, int32_t op, int32_t db, int32_t direction, int32_t names = 0) {
  return kind | op << 4 | db << 8 | direction << 12 | names << 16;
}
constexpr int32_t kChangeable = 0, kUser = 2;
constexpr int32_t kWrite = 0, kRead = 1;
constexpr int32_t kDirect = 0, kIndirect = 1, kText = 2;
// Items (type 0): field 0 price (number), 1 name (text), 2 weight (number).
constexpr int32_t kItems = 0, kPrice = 0, kName = 1, kWeight = 2;

class DatabaseCommandTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(1, MakeCommonEvent({})));
    LinkDatabases();
    g_ChangeableDbLoadedDataCounts = {3, 0, 2};
    ClearRecordedErrorReports();
  }
  static void Run(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
    auto lines = CommandListBuilder().Add(0, args, strings).Build();
    EventContext context;
    context.Start(lines, -1, 0);
    RunFrames(context, 1);
  }
  static std::string Str(int32_t index) { return g_Variables.GetString(3000000 + index); }
  static void SetStr(int32_t index, const std::string& text) { g_Variables.SetString(3000000 + index, nullptr, text); }
  static size_t Errors() { return RecordedErrorReports().size(); }
};

TEST_F(DatabaseCommandTest, NumberWritesCombineByTheirOperator) {
  struct Case {
    int32_t op, cell, value, expected;
  } cases[] = {
      {0, 20, 7, 7},  {1, 20, 7, 27}, {2, 20, 7, 13}, {3, 20, 7, 140}, {4, 20, 7, 2},
      {4, 20, 0, 20}, {5, 20, 7, 6},  {5, 20, 0, 0},  {6, 5, 3, 5},    {7, 5, 3, 3},
      {9, 5, 3, 5},  // no such operator: unchanged
  };
  for (const Case& c : cases) {
    g_UserDatabase.SetNumber(kItems, 1, kPrice, c.cell);
    SetVar(4, c.value);
    Run({250, kItems, 1, kPrice, Flags(kDirect, c.op, kUser, kWrite), 2000004});
    EXPECT_EQ(g_UserDatabase.GetNumber(kItems, 1, kPrice), c.expected) << c.op << " " << c.value;
  }
  // Indirect: the variable holds the id of the source; the changeable and the
  // system database are addressed by their bits.
  SetVar(5, 2000004);
  SetVar(4, 77);
  Run({250, kItems, 2, kWeight, Flags(kIndirect, 0, kChangeable, kWrite), 2000005});
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(kItems, 2, kWeight), 77);
  EXPECT_EQ(Errors(), 0u);
}

TEST_F(DatabaseCommandTest, TextWritesAndTheirErrors) {
  SetStr(1, "Potion");
  Run({250, kItems, 0, kName, Flags(kDirect, 0, kUser, kWrite), 3000001});
  EXPECT_EQ(g_UserDatabase.GetString(kItems, 0, kName), "Potion");
  SetVar(3, 0);
  Run({250, kItems, 0, kName, Flags(kText, 1, kUser, kWrite), 0}, {"+\\v[3]"});
  EXPECT_EQ(g_UserDatabase.GetString(kItems, 0, kName), "Potion+0");
  // A number source into a text cell, and a text into a number cell.
  Run({250, kItems, 0, kName, Flags(kDirect, 0, kUser, kWrite), 2000001});
  Run({250, kItems, 0, kPrice, Flags(kText, 0, kUser, kWrite), 0}, {"x"});
  Run({250, kItems, 0, kPrice, Flags(kDirect, 0, kUser, kWrite), 3000001});
  ASSERT_EQ(Errors(), 3u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました");
  EXPECT_EQ(RecordedErrorReports()[1].line1, "DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました");
  EXPECT_EQ(RecordedErrorReports()[2].line1, "DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました");
  EXPECT_EQ(g_UserDatabase.GetString(kItems, 0, kName), "Potion+0");
}

TEST_F(DatabaseCommandTest, ReadsByNumberAndByName) {
  // Row "盾" (1) of type "Items", field "重さ" (weight) by names.
  SetVar(6, 10);
  Run({250, 0, 0, 0, Flags(kDirect, 1, kUser, kRead, 7), 2000006}, {"", "Items", "盾", "重さ"});
  EXPECT_EQ(Var(6), 10 + 4);
  Run({250, kItems, 2, kName, Flags(kDirect, 0, kChangeable, kRead), 3000002});
  EXPECT_EQ(Str(2), "c");
  // Names, numbers found by name, counts.
  Run({250, kItems, -3, -3, Flags(kDirect, 0, kUser, kRead), 3000003});
  EXPECT_EQ(Str(3), "Items");
  Run({250, kItems, 1, -3, Flags(kDirect, 1, kUser, kRead), 3000003});
  EXPECT_EQ(Str(3), "Items盾");
  Run({250, 0, 0, -3, Flags(kDirect, 0, kUser, kRead, 2), 2000007}, {"", "Items", "盾", ""});
  EXPECT_EQ(Var(7), 1);
  Run({250, kItems, -1, 0, Flags(kDirect, 0, kUser, kRead), 2000008});
  EXPECT_EQ(Var(8), 3);
  Run({250, kItems, -1, -1, Flags(kDirect, 0, kUser, kRead), 2000008});
  EXPECT_EQ(Var(8), 3);  // both: the field count
  Run({250, 2, 0, -1, Flags(kDirect, 0, kUser, kRead), 2000008});
  EXPECT_EQ(Var(8), 4);
  EXPECT_EQ(Errors(), 0u);
  // A missing name, a missing type's count, a text cell into a number.
  Run({250, 0, 0, 0, Flags(kDirect, 0, kUser, kRead, 1), 2000006}, {"", "Nope", "", ""});
  Run({250, 50, -1, 0, Flags(kDirect, 0, kUser, kRead), 2000008});
  Run({250, kItems, 0, kName, Flags(kDirect, 0, kUser, kRead), 2000008});
  ASSERT_EQ(Errors(), 3u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "【DB操作】 以下のタイプ名は存在しません");
  EXPECT_EQ(RecordedErrorReports()[0].line2, "Nope");
  EXPECT_EQ(RecordedErrorReports()[1].line2, "ユーザDB タイプ50");
  EXPECT_NE(RecordedErrorReports()[2].line1.find("ERROR7"), std::string::npos);
  EXPECT_EQ(Var(8), 4);
}

// Row counts: the system database's sound types (1..3) leave out their ten
// spare rows; every other type, and the same types of the other databases,
// count all rows; a missing type is reported.
TEST_F(DatabaseCommandTest, RowCountsLeaveOutOnlyTheSystemSoundTypesSpareRows) {
  constexpr int32_t kSystem = 1;
  g_SystemDatabase.types[2].data.resize(14);
  struct Case {
    int32_t db, type, expected;
  } cases[] = {
      {kSystem, 2, 4}, {kSystem, 0, 2},     {kSystem, 14, 10},   {kSystem, 4, 2},
      {kUser, 2, 2},   {kChangeable, 2, 2}, {kUser, kItems, 3},
  };
  for (const Case& c : cases) {
    SetVar(8, 99);
    Run({250, c.type, -1, 0, Flags(kDirect, 0, c.db, kRead), 2000008});
    EXPECT_EQ(Var(8), c.expected) << c.db << " " << c.type;
  }
  EXPECT_EQ(Errors(), 0u);
  SetVar(8, 99);
  Run({250, 50, -1, 0, Flags(kDirect, 0, kSystem, kRead), 2000008});
  ASSERT_EQ(Errors(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line2, "ｼｽﾃﾑDB タイプ50");
  EXPECT_EQ(Var(8), 99);
}

// Refused cell writes and reads: each reports its message and leaves the
// cell and the target as they were; value kinds without a meaning do nothing.
TEST_F(DatabaseCommandTest, RefusedWritesAndReadsReportAndChangeNothing) {
  struct Case {
    const char* what;
    int32_t type, data, field, flags, arg5;
    std::vector<std::string> strings;
    const char* report;  // nullptr: none
    const char* line2;   // nullptr: not checked
  } cases[] = {
      {"missing data name", kItems, 0, kPrice, Flags(kDirect, 0, kUser, kWrite, 2), kVar0 + 4, {"", "", "Nope", ""},
       "【DB操作】 タイプ0  には以下のデータ名は存在しません", "Nope"},
      {"data name of a type beyond the list", 40, 0, kPrice, Flags(kDirect, 0, kUser, kWrite, 2), kVar0 + 4,
       {"", "", "盾", ""}, "【DB操作】 タイプ40  には以下のデータ名は存在しません", "盾"},
      {"missing field name", kItems, 1, 0, Flags(kDirect, 0, kUser, kWrite, 4), kVar0 + 4, {"", "", "", "Nope"},
       "【DB操作】 タイプ0 データ1 には以下の項目名は存在しません", "Nope"},
      {"indirect text into a number cell", kItems, 1, kPrice, Flags(kIndirect, 0, kUser, kWrite), kVar0 + 5, {},
       "DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました", nullptr},
      {"indirect number into a text cell", kItems, 0, kName, Flags(kIndirect, 0, kUser, kWrite), kVar0 + 7, {},
       "DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました", nullptr},
      {"kind 3 into a number cell", kItems, 1, kPrice, Flags(3, 0, kUser, kWrite), kVar0 + 4, {}, nullptr, nullptr},
      {"kind 3 into a text cell", kItems, 0, kName, Flags(3, 0, kUser, kWrite), kStr0 + 1, {"x"}, nullptr, nullptr},
      {"number cell into a text target", kItems, 1, kPrice, Flags(kDirect, 0, kUser, kRead), kStr0 + 2, {},
       "DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました", nullptr},
      {"row number by name into a text target", 0, 0, -3, Flags(kDirect, 0, kUser, kRead, 2), kStr0 + 2,
       {"", "Items", "盾", ""}, "DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました", nullptr},
      {"type name into a number target", kItems, -3, -3, Flags(kDirect, 0, kUser, kRead), kVar0 + 6, {},
       "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を2000006に)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecordedErrorReports();
    g_UserDatabase.SetNumber(kItems, 1, kPrice, 20);
    g_UserDatabase.SetString(kItems, 0, kName, "Herb");
    SetVar(4, 77);
    SetVar(5, kStr0 + 1);  // names a text
    SetVar(7, kVar0 + 4);  // names a number
    SetVar(6, -5);
    SetStr(1, "Potion");
    SetStr(2, "kept");
    Run({250, c.type, c.data, c.field, c.flags, c.arg5}, c.strings);
    EXPECT_EQ(g_UserDatabase.GetNumber(kItems, 1, kPrice), 20);
    EXPECT_EQ(g_UserDatabase.GetString(kItems, 0, kName), "Herb");
    EXPECT_EQ(Var(6), -5);
    EXPECT_EQ(Str(2), "kept");
    if (!c.report) {
      EXPECT_EQ(Errors(), 0u);
      continue;
    }
    ASSERT_EQ(Errors(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1, c.report);
    if (c.line2) EXPECT_EQ(RecordedErrorReports()[0].line2, c.line2);
  }
  // The indirect forms that name the right kind write.
  SetVar(5, kStr0 + 1);
  Run({250, kItems, 0, kName, Flags(kIndirect, 1, kUser, kWrite), kVar0 + 5});
  EXPECT_EQ(g_UserDatabase.GetString(kItems, 0, kName), "HerbPotion");
}

TEST_F(DatabaseCommandTest, FieldNamesNumberTheirPlaceholders) {
  g_UserDatabase.typeDefs[kItems].fieldNames[kWeight] = "HP\\d[1]";
  Run({250, kItems, -3, kWeight, Flags(kDirect, 0, kUser, kRead), 3000004});
  EXPECT_EQ(Str(4), "HP3");
  g_UserDatabase.typeDefs[kItems].fieldNames[kWeight] = "a\\d[1";
  Run({250, kItems, -3, kWeight, Flags(kDirect, 0, kUser, kRead), 3000004});
  EXPECT_EQ(Str(4), "a[1");
}

TEST_F(DatabaseCommandTest, ResetsOfARowAndOfAWholeType) {
  g_ChangeableDatabase.SetNumber(kItems, 1, kPrice, 99);
  Run({250, kItems, 1, -2, Flags(kDirect, 0, kChangeable, kWrite), 0});
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(kItems, 1, kPrice), 7);  // its initial value
  g_ChangeableDatabase.ResizeType(kItems, 6);
  g_ChangeableDatabase.SetNumber(kItems, 0, kWeight, 50);
  Run({250, kItems, -2, 0, Flags(kDirect, 0, kChangeable, kWrite), 0});
  EXPECT_EQ(g_ChangeableDatabase.DataCount(kItems), 3);
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(kItems, 0, kWeight), 9);
  EXPECT_EQ(Errors(), 0u);
  // A type beyond the loaded row counts: reported, nothing changes.
  g_ChangeableDbLoadedDataCounts = {3};
  g_ChangeableDatabase.SetNumber(2, 0, 0, 41);
  Run({250, 2, -2, 0, Flags(kDirect, 0, kChangeable, kWrite), 0});
  ASSERT_EQ(Errors(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "DB初期化:初期化しようとしたタイプ番号2がありません");
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(2, 0, 0), 41);
}

TEST_F(DatabaseCommandTest, CsvExportAndImportRoundTrip) {
  // Export rows 1.. of the user items (at most the rows there are) into a
  // sub-folder, import them into the changeable items from row 2.
  g_UserDatabase.SetString(kItems, 1, kName, "He said \"hi\"");
  Run({251, kItems, 1, 0, Flags(0, 0, kUser, 1), 100}, {"csv/out.csv"});
  const std::string path = folder_ + "/csv/out.csv";
  ASSERT_TRUE(std::filesystem::exists(path));
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"He said \"\"hi\"\"\""), std::string::npos);
  EXPECT_NE(text.str().find("\r\n"), std::string::npos);
  Run({251, kItems, 2, 0, Flags(0, 0, kChangeable, 0), 100}, {"csv/out.csv"});
  EXPECT_EQ(g_ChangeableDatabase.DataCount(kItems), 4);  // grown to hold both rows
  EXPECT_EQ(g_ChangeableDatabase.GetString(kItems, 2, kName), "He said \"hi\"");
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(kItems, 3, kPrice), 5);
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(kItems, 3, kWeight), 6);
  // Names that would leave the game folder are refused, nothing is written.
  for (const char* bad : {"../x.csv", "C:x.csv", "/tmp/x.csv"}) {
    ClearRecordedErrorReports();
    Run({251, kItems, 0, 0, Flags(0, 0, kUser, 1), 1}, {bad});
    ASSERT_EQ(Errors(), 1u) << bad;
    EXPECT_EQ(RecordedErrorReports()[0].line1,
              "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_).parent_path() / "x.csv"));
}

// A CSV import at a data index near 2^31 would grow the type to that many
// rows: refused with a report under the row budget, and nothing is stored.
TEST_F(DatabaseCommandTest, ACsvImportNearTheLargestDataIndexGrowsNothing) {
  Run({251, kItems, 0, 0, Flags(0, 0, kUser, 1), 2}, {"csv/two.csv"});
  ASSERT_EQ(Errors(), 0u);
  for (const int32_t data : {2147483000, 2147483646, 2147483647}) {
    SCOPED_TRACE(data);
    ClearRecordedErrorReports();
    SetVar(0, data);  // indices from 1,000,000 on come from variables
    Run({251, kItems, 2000000, 0, Flags(0, 0, kChangeable, 0), 2}, {"csv/two.csv"});
    EXPECT_EQ(g_ChangeableDatabase.DataCount(kItems), 3);
    ASSERT_EQ(Errors(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1, "DB操作：データ数が上限を超えるため、データを増やせませんでした");
  }
}

// Mended: an export to "<<MYGAMES>>" wrote nothing until the game's folder
// under the documents base existed; it is made on the first write, as the
// other writers make it, with the folders of the name below it.
TEST_F(DatabaseCommandTest, CsvExportToMyGamesMakesTheGamesFolder) {
  const std::string home = folder_ + "-home";
  ScopedEnvironment homeSetting("HOME", home);
  ScopedEnvironment config("XDG_CONFIG_HOME", home + "/config");
  if (g_BasicGameData.strings.empty()) g_BasicGameData.strings.resize(1);
  g_BasicGameData.strings[0] = "Quest";
  const std::string base = home + "/Documents/My Games/Quest/";
  struct Case {
    const char* name;
    const char* file;  // below the game's documents folder
  };
  const Case cases[] = {{"<<MYGAMES>>items.csv", "items.csv"}, {"<<MYGAMES>>Exports\\Day1/items.csv", "Exports/Day1/items.csv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::filesystem::create_directories(home + "/Documents");
    Run({251, kItems, 0, 0, Flags(0, 0, kUser, 1), 2}, {c.name});
    EXPECT_EQ(Errors(), 0u);
    std::ifstream in(base + c.file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\r\n"), std::string::npos) << text.str();
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/items.csv"));
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

TEST_F(DatabaseCommandTest, RowsAreInsertedRemovedAndCopied) {
  // Insert 2 rows before row 1 of the changeable items, then remove them.
  Run({252, kItems, 1, 0, Flags(0, 0, kChangeable, 0), 2});
  EXPECT_EQ(g_ChangeableDatabase.DataCount(kItems), 5);
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(kItems, 3, kPrice), 3);
  Run({252, kItems, 1, 0, Flags(0, 0, kChangeable, 1), 2});
  EXPECT_EQ(g_ChangeableDatabase.DataCount(kItems), 3);
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(kItems, 1, kPrice), 3);
  // Remove more than there are: the rest of the type goes.
  Run({252, kItems, 1, 0, Flags(0, 0, kChangeable, 1), 50});
  EXPECT_EQ(g_ChangeableDatabase.DataCount(kItems), 1);
  // Copy row 0 onto row 4 (the type grows).
  Run({252, kItems, 4, 0, Flags(0, 0, kChangeable, 2), 0});
  EXPECT_EQ(g_ChangeableDatabase.DataCount(kItems), 5);
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(kItems, 4, kPrice), 1);
  EXPECT_EQ(Errors(), 0u);
  // Other databases are refused; a refused copy is reported.
  Run({252, kItems, 0, 0, Flags(0, 0, kUser, 0), 1});
  Run({252, kItems, 0, 0, Flags(0, 0, kChangeable, 2), 40});
  ASSERT_EQ(Errors(), 2u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません");
  const std::string copied = std::to_string(kItems) + " データ40 -> データ0)";
  EXPECT_EQ(RecordedErrorReports()[1].line1, "DB操作：データのコピーができません (タイプ" + copied);
  EXPECT_EQ(g_UserDatabase.DataCount(kItems), 3);
  // The refused copy in an English game is told in English.
  const int32_t language = g_UiLanguage;
  g_UiLanguage = static_cast<int32_t>(UiLanguage::English);
  Run({252, kItems, 0, 0, Flags(0, 0, kChangeable, 2), 40});
  g_UiLanguage = language;
  ASSERT_EQ(Errors(), 3u);
  EXPECT_EQ(RecordedErrorReports()[2].line1,
            "DB operation: the data cannot be copied (type " + std::to_string(kItems) + " data 40 -> data 0)");
}

// Inserting no rows (or fewer) changes nothing, even past the last row,
// where an insert of rows first grows the type to that row.
TEST_F(DatabaseCommandTest, InsertingNoRowsChangesNothing) {
  const int32_t rows = g_ChangeableDatabase.DataCount(kItems);
  for (const int32_t count : {0, -1}) {
    for (const int32_t at : {1, rows + 4}) {
      SCOPED_TRACE(testing::Message() << count << " rows at " << at);
      Run({252, kItems, at, 0, Flags(0, 0, kChangeable, 0), count});
      EXPECT_EQ(g_ChangeableDatabase.DataCount(kItems), rows);
    }
  }
  EXPECT_EQ(Errors(), 0u);
  Run({252, kItems, rows + 4, 0, Flags(0, 0, kChangeable, 0), 1});
  EXPECT_EQ(g_ChangeableDatabase.DataCount(kItems), rows + 5) << "one row past the grown type";
}

// Every cell of a database, row by row, to compare before and after.
std::vector<std::pair<std::vector<int32_t>, std::vector<std::string>>> Contents(const Database& db) {
  std::vector<std::pair<std::vector<int32_t>, std::vector<std::string>>> rows;
  for (const DatabaseTypeValues& type : db.types)
    for (const DatabaseData& row : type.data) rows.emplace_back(row.numbers, row.strings);
  return rows;
}

// A database command whose selector (flag bits 8..11) names none of the three
// databases changes no database and no variable, and the event goes on.
TEST_F(DatabaseCommandTest, ACommandForNoDatabaseChangesNothingAndTheEventGoesOn) {
  constexpr int32_t kCsv = 251, kRows = 252;
  Run({251, kItems, 0, 0, Flags(0, 0, kUser, 1), 3}, {"csv/all.csv"});  // a file for the imports
  ASSERT_EQ(Errors(), 0u);
  g_ChangeableDatabase.SetNumber(kItems, 1, kPrice, 99);  // not its initial value, for the resets
  g_ChangeableDatabase.SetString(kItems, 0, kName, "changed");
  const char* kCsvRefused = "DB操作：CSV読み書き　データベース指定がおかしいです";
  const char* kRowsRefused = "DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません";
  struct Case {
    const char* what;
    int32_t code, type, data, field, flags, arg5;
    std::vector<std::string> strings;
    const char* report;  // nullptr: none
  } cases[] = {
      {"write a number", 250, kItems, 1, kPrice, Flags(kDirect, 0, 0, kWrite), kVar0 + 4, {}, nullptr},
      {"add to a number", 250, kItems, 2, kWeight, Flags(kDirect, 1, 0, kWrite), kVar0 + 4, {}, nullptr},
      {"write a text", 250, kItems, 0, kName, Flags(kText, 0, 0, kWrite), 0, {"new"}, nullptr},
      {"write by names", 250, 0, 0, 0, Flags(kDirect, 0, 0, kWrite, 7), kVar0 + 4, {"", "Items", "盾", "重さ"}, nullptr},
      {"reset a row", 250, kItems, 1, -2, Flags(kDirect, 0, 0, kWrite), 0, {}, nullptr},
      {"reset a type", 250, kItems, -2, 0, Flags(kDirect, 0, 0, kWrite), 0, {}, nullptr},
      {"read a number", 250, kItems, 1, kPrice, Flags(kDirect, 0, 0, kRead), kVar0 + 6, {}, nullptr},
      {"read a text", 250, kItems, 0, kName, Flags(kDirect, 0, 0, kRead), kStr0 + 2, {}, nullptr},
      {"read by names", 250, 0, 0, 0, Flags(kDirect, 0, 0, kRead, 7), kVar0 + 6, {"", "Items", "盾", "重さ"}, nullptr},
      {"read the type name", 250, kItems, -3, -3, Flags(kDirect, 0, 0, kRead), kStr0 + 2, {}, nullptr},
      {"read a row name", 250, kItems, 1, -3, Flags(kDirect, 0, 0, kRead), kStr0 + 2, {}, nullptr},
      {"read a field name", 250, kItems, -3, kWeight, Flags(kDirect, 0, 0, kRead), kStr0 + 2, {}, nullptr},
      {"read the row count", 250, kItems, -1, 0, Flags(kDirect, 0, 0, kRead), kVar0 + 6, {}, nullptr},
      {"read the field count", 250, kItems, 0, -1, Flags(kDirect, 0, 0, kRead), kVar0 + 6, {}, nullptr},
      {"export CSV", kCsv, kItems, 0, 0, Flags(0, 0, 0, 1), 3, {"csv/none.csv"}, kCsvRefused},
      {"import CSV", kCsv, kItems, 0, 0, Flags(0, 0, 0, 0), 3, {"csv/all.csv"}, kCsvRefused},
      {"insert rows", kRows, kItems, 1, 0, Flags(0, 0, 0, 0), 2, {}, kRowsRefused},
      {"remove rows", kRows, kItems, 0, 0, Flags(0, 0, 0, 1), 2, {}, kRowsRefused},
      {"copy a row", kRows, kItems, 4, 0, Flags(0, 0, 0, 2), 0, {}, kRowsRefused},
  };
  SetVar(4, 77);
  SetVar(6, -5);
  SetStr(2, "kept");
  const auto changeable = Contents(g_ChangeableDatabase), user = Contents(g_UserDatabase),
             system = Contents(g_SystemDatabase);
  for (const Case& c : cases) {
    for (int32_t which : {3, 7, 15}) {
      SCOPED_TRACE(testing::Message() << c.what << ", database " << which);
      ClearRecordedErrorReports();
      SetVar(9, 0);
      auto lines = CommandListBuilder()
                       .Add(0, {c.code, c.type, c.data, c.field, c.flags | which << 8, c.arg5}, c.strings)
                       .Add(0, {121, kVar0 + 9, 1, 0, 0})
                       .Build();
      EventContext context;
      context.Start(lines, -1, 0);
      RunFrames(context, 1);
      EXPECT_EQ(Var(9), 1);  // the next line ran
      EXPECT_TRUE(Contents(g_ChangeableDatabase) == changeable);
      EXPECT_TRUE(Contents(g_UserDatabase) == user);
      EXPECT_TRUE(Contents(g_SystemDatabase) == system);
      EXPECT_EQ(Var(4), 77);
      EXPECT_EQ(Var(6), -5);
      EXPECT_EQ(Str(2), "kept");
      EXPECT_FALSE(std::filesystem::exists(folder_ + "/csv/none.csv"));
      if (c.report) {
        ASSERT_EQ(Errors(), 1u);
        EXPECT_EQ(RecordedErrorReports()[0].line1, c.report);
      } else {
        EXPECT_EQ(Errors(), 0u);
      }
    }
  }
}

}  // namespace
