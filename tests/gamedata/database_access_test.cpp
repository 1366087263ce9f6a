/*
 * Checks the Database calls that read, write, count, name and resize, and the cell references that
 * outlive row changes. Several tests fill a database with one shared sample, whose type 0 has
 * three rows and type 1 none, and compare return values with the recorded error reports. A failed
 * read also sets the global g_DbReadMissed, which the table-driven read test clears before each
 * call it checks. Names taken from another database resolve only after LinkDatabases, so the name
 * test fills the global databases first and links them afterwards.
 */
#include <gtest/gtest.h>

#include "catalogue/text_catalogue.h"
#include "tests/gamedata/database_fixture.h"

namespace {

using DatabaseAccess = DatabaseTest;

// Cases that expect no report leave this default-built, because the lines are compared only when
// the reports flag is set.
struct ReportExpectation {
  std::string line1, line2, line3;
};

// Reads of missing parts: result, report lines and the miss flag, for every
// database kind.
TEST_F(DatabaseAccess, ReadsOfMissingPartsReportWithTheDatabaseNameAndNumbers) {
  // Each address is read once as a number and once as text. A field holds at most one of the two
  // kinds, so the other column gives the neutral answer, 0 or "<<ERROR>>".
  struct Case {
    DatabaseKind kind;
    int32_t type, data, field;
    int32_t number;        // GetNumber result
    std::string text;      // GetString result
    bool reports;
    ReportExpectation report;
  };
  const std::string user = TranslateText("ユーザDB");
  const std::string sys = TranslateText("システムDB");
  const std::string chg = TranslateText("可変DB");
  auto typeMsg = [](const std::string& name, int t) {
    return FormatText(TranslateText("【%s】エラー：存在しないタイプ番号 %d を読みに行っています"), name.c_str(), t);
  };
  auto rowMsg = [](const std::string& name, int t, int d) {
    return FormatText(TranslateText("【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"), name.c_str(), t, d);
  };
  // The last number is the field count, not the highest valid index: asking for field 3 of type 0
  // gives Max 3, although only 0 to 2 exist.
  auto fieldMsg = [](const std::string& name, int t, int d, int f, int max) {
    return FormatText(TranslateText("【%s】タイプ %d データ番号%d 項目%d(Max%d種)"), name.c_str(), t, d, f, max);
  };
  const std::string fieldHead = TranslateText("エラー：存在しない内容番号を読みに行っています");
  // The row is judged before the field: the changeable database stays silent for row 12, field 7
  // of type 0, although that field does not exist either. A number field of a missing row answers
  // its initial number, here 7 for field 0 and 9 for field 2.
  const Case cases[] = {
      // present cells
      {DatabaseKind::User, 0, 1, 0, 3, "<<ERROR>>", false, {}},
      {DatabaseKind::User, 0, 1, 1, 0, "b", false, {}},
      {DatabaseKind::User, 0, 2, 2, 6, "<<ERROR>>", false, {}},
      {DatabaseKind::System, 2, 1, 0, 2147483647, "<<ERROR>>", false, {}},
      {DatabaseKind::System, 2, 1, 3, 0, "", false, {}},
      // a slot code of neither kind
      {DatabaseKind::User, 2, 0, 1, 0, "<<ERROR>>", false, {}},
      // missing type
      {DatabaseKind::User, 3, 0, 0, 0, "<<ERROR>>", true, {typeMsg(user, 3), "LOCATION", ""}},
      {DatabaseKind::System, -1, 0, 0, 0, "<<ERROR>>", true, {typeMsg(sys, -1), "LOCATION", ""}},
      {DatabaseKind::Changeable, 9, 0, 0, 0, "<<ERROR>>", true, {typeMsg(chg, 9), "LOCATION", ""}},
      // missing row: the initial number; the changeable database says nothing
      {DatabaseKind::System, 0, 12, 0, 7, "<<ERROR>>", true, {rowMsg(sys, 0, 12), "LOCATION", ""}},
      {DatabaseKind::User, 0, -1, 2, 9, "<<ERROR>>", true, {rowMsg(user, 0, -1), "LOCATION", ""}},
      {DatabaseKind::Changeable, 0, 12, 2, 9, "<<ERROR>>", false, {}},
      {DatabaseKind::Changeable, 0, 12, 1, 0, "", false, {}},
      {DatabaseKind::Changeable, 0, 12, 7, 0, "<<ERROR>>", false, {}},
      // missing field
      {DatabaseKind::User, 0, 1, 3, 0, "<<ERROR>>", true, {fieldHead, fieldMsg(user, 0, 1, 3, 3), "LOCATION"}},
      {DatabaseKind::Changeable, 2, 0, -1, 0, "<<ERROR>>", true, {fieldHead, fieldMsg(chg, 2, 0, -1, 4), "LOCATION"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.type << "/" << c.data << "/" << c.field);
    Database db;
    db.kind = c.kind;
    FillSampleDatabase(db);
    // GetNumber and GetString take separate passes with the report list and the miss flag cleared
    // before each, so a single report can be put down to a single call.
    for (int pass = 0; pass < 2; ++pass) {
      ClearRecordedErrorReports();
      g_DbReadMissed = 0;
      if (pass == 0) {
        EXPECT_EQ(db.GetNumber(c.type, c.data, c.field), c.number);
      } else {
        std::string destination = "untouched";
        EXPECT_EQ(db.GetString(c.type, c.data, c.field, &destination), c.text);
        // The returned text and the destination can differ. Row 12, field 1 of the changeable
        // database returns an empty text yet leaves the destination untouched. For a missing type
        // DataCount is -1, so even row 0 counts as absent here.
        const bool rowExists = c.data >= 0 && c.data < db.DataCount(c.type);
        EXPECT_EQ(destination, c.text != "<<ERROR>>" && rowExists ? c.text : "untouched");
      }
      EXPECT_EQ(g_DbReadMissed, c.reports ? 1 : 0);
      // This has to stop the test on a wrong count, because LastReport below needs a recorded
      // report to look at.
      ASSERT_EQ(ReportCount(), c.reports ? 1u : 0u);
      if (c.reports) {
        EXPECT_TRUE(LastReport().flushSaves);
        EXPECT_EQ(LastReport().line1, c.report.line1);
        EXPECT_EQ(LastReport().line2, c.report.line2);
        EXPECT_EQ(LastReport().line3, c.report.line3);
      }
    }
  }
}

// With no types at all, a changeable database gives neutral answers to reads and returns true for
// writes that store nothing. The report is then the only sign of failure, whereas a user database
// refuses the same write with false.
TEST_F(DatabaseAccess, ChangeableDatabaseWithoutTypesReportsEveryAccess) {
  Database empty;  // kind Changeable
  const std::string head = TranslateText("【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！");
  const std::string tip = TranslateText("※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません");
  EXPECT_EQ(empty.GetNumber(0, 0, 0), 0);
  EXPECT_EQ(empty.GetString(0, 0, 0), "<<ERROR>>");
  EXPECT_TRUE(empty.SetNumber(0, 0, 0, 5));
  EXPECT_TRUE(empty.SetString(0, 0, 0, "x"));
  // Two reads and two writes make four reports, so writes report here as well.
  ASSERT_EQ(ReportCount(), 4u);
  for (const ErrorReport& r : RecordedErrorReports()) {
    EXPECT_EQ(r.line1, head);
    EXPECT_EQ(r.line2, tip);
    EXPECT_EQ(r.line3, "LOCATION");
  }
  EXPECT_EQ(g_DbReadMissed, 1);
  EXPECT_EQ(empty.TypeCount(), 0);
  // A user database without types reports the missing type instead.
  Database user;
  user.kind = DatabaseKind::User;
  EXPECT_FALSE(user.SetNumber(0, 0, 0, 5));
}

TEST_F(DatabaseAccess, WritesStoreOnlyInCellsOfTheirKind) {
  Database db;
  db.kind = DatabaseKind::User;
  FillSampleDatabase(db);
  struct Case {
    int32_t type, data, field;
    bool number, ok;
  };
  // Cells 0/0/0 and 0/0/1 are each tried with both kinds, and 2/1/1 accepts neither. Row 3 and
  // field 3 of type 0 are the first indexes past its three rows and three fields.
  const Case cases[] = {
      {0, 0, 0, true, true},   {0, 0, 2, true, true},   {0, 0, 1, true, false}, {0, 0, 1, false, true},
      {0, 0, 0, false, false}, {2, 1, 1, true, false},  {2, 1, 1, false, false}, {0, 3, 0, true, false},
      {0, 0, 3, true, false},  {5, 0, 0, false, false}, {2, 0, 3, false, true},
  };
  // All cases write into the same database, so the values stored here are still there for the
  // checks after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.data << "/" << c.field << (c.number ? " number" : " text"));
    if (c.number) {
      EXPECT_EQ(db.SetNumber(c.type, c.data, c.field, 4321), c.ok);
      if (c.ok) EXPECT_EQ(db.GetNumber(c.type, c.data, c.field), 4321);
    } else {
      EXPECT_EQ(db.SetString(c.type, c.data, c.field, "書いた"), c.ok);
      if (c.ok) EXPECT_EQ(db.GetString(c.type, c.data, c.field), "書いた");
    }
  }
  // Refused writes on a user database are silent, even for missing types, rows and fields. The
  // return value is the only notice a caller gets.
  EXPECT_EQ(ReportCount(), 0u);
  EXPECT_EQ(db.GetNumber(0, 0, 0), 4321);  // the refused text write left the number
  EXPECT_EQ(db.GetString(2, 1, 2), "日本語");
  EXPECT_EQ(db.GetNumber(0, 1, 0), 3);
}

// DataCount tells an empty type (0) from a missing one (-1), while FieldCount answers 0 for a
// missing type.
TEST_F(DatabaseAccess, SizeQueriesAndConstructedRecords) {
  Database db;
  FillSampleDatabase(db);
  EXPECT_EQ(db.DataCount(0), 3);
  EXPECT_EQ(db.DataCount(1), 0);
  EXPECT_EQ(db.DataCount(3), -1);
  EXPECT_EQ(db.DataCount(-1), -1);
  EXPECT_EQ(db.FieldCount(2), 4);
  EXPECT_EQ(db.FieldCount(3), 0);
  // A default-built type is not empty: it has one text field and one row, and that row's cells
  // agree with slot 2000, one string and no numbers.
  DatabaseTypeValues fresh;
  EXPECT_EQ(fresh.fieldSlots, std::vector<int32_t>{2000});
  ASSERT_EQ(fresh.data.size(), 1u);
  EXPECT_EQ(fresh.data[0].strings, std::vector<std::string>{""});
  EXPECT_TRUE(fresh.data[0].numbers.empty());
  EXPECT_EQ(fresh.marker, -2);
  // Both globals first get values other than the defaults, which shows that merely constructing a
  // Database resets them. Code that needs the format of the last load must read it before building
  // another Database.
  g_DatabaseFormat = 0xC2;
  g_DatabaseInSaveData = 1;
  Database another;
  EXPECT_EQ(g_DatabaseFormat, 0xC1);
  EXPECT_EQ(g_DatabaseInSaveData, 0);
}

// The last value given to AddSimpleType is the name source: 0 is the type's own names, 1 the row's
// first string, 2 the previous type. From 10000 on it points into another database, with the type
// in the lower digits: 10003 is System type 3 and 20008 is User type 8.
TEST_F(DatabaseAccess, DataNamesFollowTheirSources) {
  FillSampleDatabase(g_UserDatabase);
  FillSampleDatabase(g_SystemDatabase);
  FillSampleDatabase(g_ChangeableDatabase);
  // User types 3 and 4 take their names from the previous type (both end at type 2).
  gamefiles::AddSimpleType(g_UserDatabase, {"Prev", {2000}, {}, {{"p0"}, {"p1"}}, {}, {"x", "y"}, {}, 2});
  gamefiles::AddSimpleType(g_UserDatabase, {"Prev2", {2000}, {}, {{"q"}}, {}, {"x", "y", "z"}, {}, 2});
  gamefiles::AddSimpleType(g_UserDatabase, {"First", {2000}, {}, {{"名A"}, {""}}, {}, {"n0", "n1", "n2"}, {}, 1});
  // Row 3 has a name in this list, yet its expected answer is the no-data name, because the names
  // come from System type 0, which has only three.
  gamefiles::AddSimpleType(g_UserDatabase, {"FromSys", {2000}, {}, {{""}}, {}, {"a", "b", "c", "d"}, {}, 10000});
  gamefiles::AddSimpleType(g_UserDatabase, {"Other", {2000}, {}, {{""}}, {}, {"a"}, {}, 777});
  // These two names are what User types 3 and 4 end up with, so row 2 has no name there even
  // though type 4 lists a third one of its own.
  g_UserDatabase.typeDefs[2].dataNames = {"m0", "m1"};
  // System 3 and User 8 point at each other; System 4 points at itself.
  gamefiles::AddSimpleType(g_SystemDatabase, {"Loop", {2000}, {}, {{""}}, {}, {"l0"}, {}, 20008});
  // A type that names itself gives the no-data name, while the cycle of two types gives the loop
  // name.
  gamefiles::AddSimpleType(g_SystemDatabase, {"Self", {2000}, {}, {{""}}, {}, {"s0"}, {}, 10004});
  gamefiles::AddSimpleType(g_UserDatabase, {"Loop", {2000}, {}, {{""}}, {}, {"l0"}, {}, 10003});
  // Previous-type chain at the very start.
  Database lonely;
  gamefiles::AddSimpleType(lonely, {"P", {2000}, {}, {{""}}, {}, {"a"}, {}, 2});
  const std::string noData = TranslateText("×NoData");
  EXPECT_EQ(lonely.DataName(0, 0), noData);
  // Sources in other databases need the links.
  EXPECT_EQ(g_UserDatabase.DataName(6, 2), "");
  // From here on sources of 10000 and more can be followed: DataName(6, 2), empty just above, now
  // gives the name of System type 0, row 2.
  LinkDatabases();
  struct Case {
    const Database* db;
    int32_t type, data;
    std::string name;
  };
  const Case cases[] = {
      {&g_UserDatabase, 0, 1, "盾"},
      {&g_UserDatabase, 3, 1, "m1"},           // previous type 2
      {&g_UserDatabase, 4, 1, "m1"},           // through type 3, which also takes from the previous type
      {&g_UserDatabase, 4, 2, noData},         // beyond type 2's names
      {&g_UserDatabase, 5, 0, "名A"},          // first string
      {&g_UserDatabase, 5, 1, ""},
      {&g_UserDatabase, 5, 2, ""},             // name entry exists but the row does not
      {&g_UserDatabase, 5, 3, noData},         // compared with the names, not the rows
      {&g_UserDatabase, 6, 2, "剣"},           // System type 0 row 2
      {&g_UserDatabase, 6, 3, noData},
      {&g_UserDatabase, 7, 0, ""},             // unknown source
      {&g_UserDatabase, 8, 0, TranslateText("×LoopError")},
      {&g_SystemDatabase, 3, 0, TranslateText("×LoopError")},
      {&g_SystemDatabase, 4, 0, noData},
      {&g_UserDatabase, -1, 0, noData},
      {&g_UserDatabase, 0, -1, noData},
      {&g_UserDatabase, 99, 0, noData},
  };
  for (const Case& c : cases) EXPECT_EQ(c.db->DataName(c.type, c.data), c.name) << c.type << "/" << c.data;
  EXPECT_EQ(g_UserDatabase.TypeName(5), "First");
  EXPECT_EQ(g_UserDatabase.TypeName(50), noData);
  EXPECT_EQ(g_UserDatabase.FieldName(0, 2), "重さ");
  EXPECT_EQ(g_UserDatabase.FieldName(0, 3), noData);
  EXPECT_EQ(g_UserDatabase.FieldName(-1, 0), noData);
}

// A number slot whose cell lies past the row's number cells (slot codes
// with a gap) names no cell: writes change nothing and reads give 0.
TEST_F(DatabaseAccess, ASlotPastTheRowsNumberCellsNamesNoCell) {
  Database db;
  // A number slot's cell index is its code less 1000, so code 1002 asks for cell 2 while the row
  // holds only cells 0 and 1.
  gamefiles::AddSimpleType(db, {"Gap", {1000, 1002}, {{4, 5}}, {}, {}, {}, {}, 0});
  ASSERT_EQ(db.types[0].data[0].numbers.size(), 2u);
  EXPECT_FALSE(db.SetNumber(0, 0, 1, 99));
  EXPECT_EQ(db.GetNumber(0, 0, 1), 0);
  EXPECT_EQ(db.types[0].data[0].numbers, (std::vector<int32_t>{4, 5}));
  EXPECT_TRUE(db.SetNumber(0, 0, 0, 7));
  EXPECT_EQ(db.GetNumber(0, 0, 0), 7);
}

TEST_F(DatabaseAccess, UnlinkedSourcesGiveEmptyNames) {
  Database db;
  // Source 30000 leads to the third link, which is not set in a Database that LinkDatabases has
  // not handled.
  gamefiles::AddSimpleType(db, {"U", {2000}, {}, {{""}}, {}, {"a"}, {}, 30000});
  EXPECT_EQ(db.DataName(0, 0), "");
}

TEST_F(DatabaseAccess, ResizeTypeGrowsWithInitialsAndShrinksNames) {
  Database db;
  FillSampleDatabase(db);
  // Three rows become six. New rows take initial numbers from the definition and empty texts, and
  // the data names are padded with empty entries to the new count.
  db.ResizeType(0, 6);
  EXPECT_EQ(db.DataCount(0), 6);
  EXPECT_EQ(db.GetNumber(0, 5, 0), 7);
  EXPECT_EQ(db.GetNumber(0, 5, 2), 9);
  EXPECT_EQ(db.GetString(0, 5, 1), "");
  EXPECT_EQ(db.GetNumber(0, 1, 0), 3);  // old rows keep their values
  EXPECT_EQ(db.typeDefs[0].dataNames, (std::vector<std::string>{"剣", "盾", "剣", "", "", ""}));
  db.ResizeType(0, 1);
  EXPECT_EQ(db.DataCount(0), 1);
  EXPECT_EQ(db.typeDefs[0].dataNames, (std::vector<std::string>{"剣"}));
  db.typeDefs[0].dataNames.clear();
  // Resizing to the present count still brings the names into step with the rows: the list emptied
  // above gets its one entry back.
  db.ResizeType(0, 1);
  EXPECT_EQ(db.typeDefs[0].dataNames.size(), 1u);
  db.ResizeType(1, 2);
  EXPECT_EQ(db.GetString(1, 1, 0), "");
  EXPECT_EQ(ReportCount(), 0u);
  db.ResizeType(7, 2);
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_EQ(LastReport().line1, FormatText(TranslateText("このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), 7));
  EXPECT_EQ(LastReport().line2, "LOCATION");
}

// A DatabaseCellRef stands for an address of type, row and field, not for one stored cell. Get
// answers with the number cell now at that address, or null when there is none, so its result
// should be fetched again after any row change.
TEST_F(DatabaseAccess, KeptCellAddressesFollowRowChangesAndNeverDangle) {
  FillSampleDatabase(g_ChangeableDatabase);
  DatabaseCellRef cell(&g_ChangeableDatabase, 0, 2, 2);
  // References lead to number cells only; field 1 holds text, so Get gives null although the field
  // exists.
  DatabaseCellRef stringField(&g_ChangeableDatabase, 0, 2, 1);
  ASSERT_NE(cell.Get(), nullptr);
  EXPECT_EQ(*cell.Get(), 6);
  EXPECT_EQ(stringField.Get(), nullptr);
  EXPECT_EQ(g_ChangeableDatabase.FindNumberCell(0, 2, 2), cell.Get());
  // Growing far reallocates the rows; the reference follows.
  g_ChangeableDatabase.ResizeType(0, 5000);
  *cell.Get() = 99;
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(0, 2, 2), 99);
  // Rows inserted in front (by the row commands) move row 2 to row 4: the
  // reference names row 2 again, never the moved cell.
  auto& rows = g_ChangeableDatabase.types[0].data;
  // The new rows must match the layout of type 0, which is two number cells and one text cell.
  rows.insert(rows.begin(), 2, DatabaseData{std::vector<int32_t>{0, 0}, std::vector<std::string>{""}});
  // Editing the row vector directly bypasses ResizeType, so the change has to be announced before
  // a kept reference is used again.
  Database::NoteStructureChanged();
  // The new row 2 is the old row 0, whose field 2 holds 2.
  EXPECT_EQ(*cell.Get(), 2);
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(0, 4, 2), 99);
  // Shrinking below the row makes the reference empty.
  g_ChangeableDatabase.ResizeType(0, 2);
  EXPECT_EQ(cell.Get(), nullptr);
  g_ChangeableDatabase.ResizeType(0, 3);
  ASSERT_NE(cell.Get(), nullptr);
  EXPECT_EQ(*cell.Get(), 9);  // a new row with the field's initial number
}

}  // namespace
