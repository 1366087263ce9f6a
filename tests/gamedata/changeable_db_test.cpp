// Row operations of the Changeable database: resizing, reset, insertion and
// copying with their limits, and growing the fields of a type.
#include "gamedata/database/changeable_database.h"
#include "tests/gamedata/database_fixture.h"

namespace {

class ChangeableDbTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    FillSampleDatabase(g_ChangeableDatabase);
  }
  // Type 0 "Items": slots {1000, 2000, 1001}, initials {7, 0, 9}, rows d0..d2.
  DatabaseTypeValues& Items() { return g_ChangeableDatabase.types[0]; }
  // Gives type 0 n rows with numbers {r, r} and text "r".
  void MakeRows(int32_t n) {
    g_ChangeableDatabase.ResizeType(0, n);
    for (int32_t r = 0; r < n; ++r) {
      Items().data[static_cast<size_t>(r)].numbers = {r, r};
      Items().data[static_cast<size_t>(r)].strings = {std::to_string(r)};
    }
  }
};

TEST_F(ChangeableDbTest, ResizeGivesNewRowsTheInitialNumbers) {
  MakeRows(10);
  g_ChangeableDatabase.ResizeType(0, 12);
  ASSERT_EQ(g_ChangeableDatabase.DataCount(0), 12);
  EXPECT_EQ(Items().data[9].numbers, (std::vector<int32_t>{9, 9}));
  EXPECT_EQ(Items().data[10].numbers, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(Items().data[11].strings, std::vector<std::string>{""});
  g_ChangeableDatabase.ResizeType(0, 4);
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 4);
  EXPECT_EQ(g_ChangeableDatabase.typeDefs[0].dataNames.size(), 4u);
}

TEST_F(ChangeableDbTest, ResetRestoresOneRowAndReportsBadNumbers) {
  MakeRows(3);
  ResetChangeableDbType(0, 1);
  EXPECT_EQ(Items().data[1].numbers, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(Items().data[1].strings, std::vector<std::string>{""});
  EXPECT_EQ(Items().data[0].numbers, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(ReportCount(), 0u);

  ResetChangeableDbType(0, 3);  // beyond the last row: nothing, no report
  EXPECT_EQ(ReportCount(), 0u);
  ResetChangeableDbType(0, -1);
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_EQ(LastReport().line1, "DB初期化:初期化しようとしたデータ番号 -1 はマイナスです");
  EXPECT_EQ(LastReport().line2, "LOCATION");
  ResetChangeableDbType(5, -2);  // both reports
  ASSERT_EQ(ReportCount(), 3u);
  EXPECT_EQ(RecordedErrorReports()[1].line1, "DB初期化:初期化しようとしたタイプ番号5がありません");
  EXPECT_TRUE(RecordedErrorReports()[1].flushSaves);
}

TEST_F(ChangeableDbTest, ResetGivesInitialsOnlyToFieldsWithinTheRowsCellCount) {
  // The slot of neither kind holds no cell, so the row has two cells: the
  // number field after that slot lies beyond them and is only cleared.
  gamefiles::AddSimpleType(g_ChangeableDatabase, {"Odd", {1000, 3000, 1001}, {{4, 5}}, {}, {}, {}, {6, 7, 8}, 0});
  ResetChangeableDbType(3, 0);
  EXPECT_EQ(g_ChangeableDatabase.types[3].data[0].numbers, (std::vector<int32_t>{6, 0}));
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(ChangeableDbTest, InsertAddsRowsWithinTheLimit) {
  MakeRows(4);
  ASSERT_TRUE(InsertChangeableDbData(0, 1, 2));
  ASSERT_EQ(g_ChangeableDatabase.DataCount(0), 6);
  EXPECT_EQ(Items().data[0].numbers, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(Items().data[1].numbers, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(Items().data[2].numbers, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(Items().data[3].numbers, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(Items().data[5].strings, std::vector<std::string>{"3"});

  // Beyond the last row: the type grows to the position, then the row lands there.
  MakeRows(10);
  ASSERT_TRUE(InsertChangeableDbData(0, 20, 1));
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 21);
  EXPECT_EQ(Items().data[20].numbers, (std::vector<int32_t>{7, 9}));

  MakeRows(9998);
  EXPECT_FALSE(InsertChangeableDbData(0, 0, 3));
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 9998);
  EXPECT_TRUE(InsertChangeableDbData(0, 0, 2));
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 10000);

  for (auto args : {std::array<int32_t, 3>{-1, 0, 1}, {0, -1, 1}, {0, 0, -1}})
    EXPECT_FALSE(InsertChangeableDbData(args[0], args[1], args[2]));
  EXPECT_EQ(ReportCount(), 0u);
  EXPECT_FALSE(InsertChangeableDbData(9, 0, 1));  // missing type: reported
  EXPECT_EQ(ReportCount(), 1u);
}

// The growth to a position beyond the last row counts against the cap of
// 10,000 rows: command arguments cannot bypass it or grow a type without bound.
TEST_F(ChangeableDbTest, InsertBeyondTheLastRowStaysWithinTheLimit) {
  struct Case {
    int32_t position, count;
    bool inserted;
    int32_t rowsAfter;
  };
  const Case cases[] = {
      {50000, 1, false, 10},     {9999, 1, true, 10000},     {9999, 2, false, 10},
      {10000, 0, true, 10000},    {9990, 10, true, 10000},    {INT32_MAX, 1, false, 10},
      {INT32_MAX, 0, false, 10}, {0, INT32_MAX, false, 10},  {5, 9990, true, 10000},
  };
  for (const Case& c : cases) {
    MakeRows(10);
    EXPECT_EQ(InsertChangeableDbData(0, c.position, c.count), c.inserted) << c.position << " " << c.count;
    EXPECT_EQ(g_ChangeableDatabase.DataCount(0), c.rowsAfter) << c.position << " " << c.count;
  }
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(ChangeableDbTest, CopyGrowsTheTypeUpToTenThousandRows) {
  MakeRows(3);
  Items().data[2].strings = {"two"};
  ASSERT_TRUE(CopyChangeableDbData(0, 0, 2));
  EXPECT_EQ(Items().data[0].numbers, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(Items().data[0].strings, std::vector<std::string>{"two"});
  ASSERT_TRUE(CopyChangeableDbData(0, 4, 4 - 3));
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 5);
  EXPECT_EQ(Items().data[3].numbers, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(Items().data[4].numbers, (std::vector<int32_t>{1, 1}));
  ASSERT_TRUE(CopyChangeableDbData(0, 9999, 0));
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 10000);
  EXPECT_FALSE(CopyChangeableDbData(0, 10000, 0));
  EXPECT_FALSE(CopyChangeableDbData(0, 1, 10000));
  EXPECT_FALSE(CopyChangeableDbData(0, -1, 0));
  EXPECT_FALSE(CopyChangeableDbData(0, 1, -1));
  EXPECT_FALSE(CopyChangeableDbData(-1, 1, 0));
  // Onto itself: nothing visible changes.
  Items().data[1].strings = {"keep"};
  ASSERT_TRUE(CopyChangeableDbData(0, 1, 1));
  EXPECT_EQ(Items().data[1].strings, std::vector<std::string>{"keep"});
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(ChangeableDbTest, SetFieldCountRenumbersSlotsAndFillsNewFields) {
  MakeRows(2);
  g_ChangeableDatabase.SetFieldCount(0, {1, 2, 1, 1, 2}, 5, {0, 0, 0, 50});
  EXPECT_EQ(Items().fieldSlots, (std::vector<int32_t>{1000, 2000, 1001, 1002, 2001}));
  EXPECT_EQ(Items().data[1].numbers, (std::vector<int32_t>{1, 1, 50}));
  EXPECT_EQ(Items().data[1].strings, (std::vector<std::string>{"1", ""}));
  EXPECT_EQ(g_ChangeableDatabase.typeDefs[0].fieldNames.size(), 5u);
  EXPECT_EQ(g_ChangeableDatabase.typeDefs[0].fieldInitialNumbers.size(), 5u);
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(0, 0, 3), 50);
  // Far more fields than a type can have are cut to the table's room.
  g_ChangeableDatabase.SetFieldCount(0, std::vector<uint8_t>(500, 1), 500, {});
  EXPECT_EQ(g_ChangeableDatabase.FieldCount(0), kDatabaseMaxFields);
}

}  // namespace
