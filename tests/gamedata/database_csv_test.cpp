// CSV export and import of database types.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "gamedata/database/database_csv.h"
#include "tests/gamedata/database_fixture.h"

namespace {

// A literal's bytes, zero bytes inside it included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

class DatabaseCsvTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Type 0: a number field and a string field, two rows.
    gamefiles::AddSimpleType(g_UserDatabase, {"T", {1000, 2000}, {{5}, {-3}}, {{"A"}, {""}}, {"数", "名"}, {}, {}, 0});
    // Type 1: number, no cell (3000), string.
    gamefiles::AddSimpleType(g_UserDatabase, {"U", {1000, 3000, 2000}, {{1}, {2}, {3}}, {{"a"}, {"b"}, {"c"}},
                                              {"n", "skip", "s"}, {}, {}, 0});
  }
  Database& Db() { return g_UserDatabase; }
  std::string Cell(int type, int row) { return Db().types[static_cast<size_t>(type)].data[static_cast<size_t>(row)].strings[0]; }
  int32_t Number(int type, int row) { return Db().types[static_cast<size_t>(type)].data[static_cast<size_t>(row)].numbers[0]; }
};

TEST_F(DatabaseCsvTest, ExportFormat) {
  EXPECT_EQ(Db().FormatCsv(0, 0, 2), "\xEF\xBB\xBF\"数\",\"名\",\r\n5,\"A\",\r\n-3,\"\",\r\n");
  // A field without a cell keeps its name in the header only.
  EXPECT_EQ(Db().FormatCsv(1, 1, 1), "\xEF\xBB\xBF\"n\",\"skip\",\"s\",\r\n2,\"b\",\r\n");
  // Quotes inside names and texts are doubled.
  Db().types[0].data[0].strings[0] = "say \"hi\", ok";
  Db().typeDefs[0].fieldNames[0] = "q\"";
  EXPECT_EQ(Db().FormatCsv(0, 0, 1), "\xEF\xBB\xBF\"q\"\"\",\"名\",\r\n5,\"say \"\"hi\"\", ok\",\r\n");
  EXPECT_EQ(Db().FormatCsv(7, 0, 1), "\xEF\xBB\xBF\r\n\r\n");

  ASSERT_TRUE(Db().ExportCsv("out.csv", 0, 0, 2));
  std::ifstream in(folder_ + "/out.csv", std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, Db().FormatCsv(0, 0, 2));
  EXPECT_FALSE(Db().ExportCsv("no/such/folder/out.csv", 0, 0, 2));
  // Names from events stay under the game folder.
  for (const char* attack : {"../out.csv", "/tmp/out.csv", "C:\\out.csv", "a/../../out.csv"})
    EXPECT_FALSE(Db().ExportCsv(attack, 0, 0, 2)) << attack;
}

// Rows beyond the last are exported (and reported) as the Part's read
// operations do, but a count from a command argument stops at the last row
// a value id can address, never growing the text without bound.
TEST_F(DatabaseCsvTest, ExportCountsAreBoundedByTheAddressableRows) {
  auto lineCount = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  std::string emptyRows;
  for (int32_t i = 0; i < kDatabaseAddressableRows; ++i) emptyRows += "\r\n";
  EXPECT_EQ(Db().FormatCsv(7, 0, INT32_MAX), "\xEF\xBB\xBF\r\n" + emptyRows);  // a missing type: no cells
  EXPECT_EQ(lineCount(Db().FormatCsv(7, INT32_MAX, INT32_MAX)), 1);
  EXPECT_EQ(lineCount(Db().FormatCsv(7, INT32_MIN, INT32_MAX)), 1 + kDatabaseAddressableRows);
  EXPECT_EQ(lineCount(Db().FormatCsv(7, 9990, 100)), 1 + 10);
  ClearRecordedErrorReports();
  const std::string rows = Db().FormatCsv(0, 0, INT32_MAX);
  EXPECT_EQ(lineCount(rows), 1 + kDatabaseAddressableRows);
  const std::string stored = Db().FormatCsv(0, 0, Db().DataCount(0));
  EXPECT_EQ(rows.compare(0, stored.size(), stored), 0);
  EXPECT_GT(ReportCount(), 0u);  // rows 2.. are missing rows, reported
}

TEST_F(DatabaseCsvTest, ExportedTextImportsBackIncludingQuotesAndMarkers) {
  const std::string marker = std::string("\x01\x04\x17xy", 5);  // a display-code marker unit
  Db().types[0].data[0].strings[0] = "引用\"と\",カンマ\r\n次の行" + marker;
  Db().types[0].data[1].numbers[0] = -2147483647;
  Db().types[0].data[1].strings[0] = "\"\"";
  const std::string text = Db().FormatCsv(0, 0, 2);
  const DatabaseTypeValues saved = Db().types[0];
  Db().ResizeType(0, 0);
  EXPECT_EQ(Db().ParseCsv(text, 0, 0, 10, false), 2);
  Db().ResizeType(0, 2);
  EXPECT_EQ(Db().ParseCsv(text, 0, 0, 10, true), 2);
  EXPECT_EQ(Cell(0, 0), saved.data[0].strings[0]);
  EXPECT_EQ(Number(0, 1), -2147483647);
  EXPECT_EQ(Cell(0, 1), "\"\"");
  EXPECT_EQ(g_DataFileBuffer.textIsUtf8, 1);

  // Through a file.
  Put("in.csv", std::vector<uint8_t>(text.begin(), text.end()));
  Db().ResizeType(0, 0);
  Db().ResizeType(0, 2);
  EXPECT_EQ(Db().ImportCsv("IN.CSV", 0, 0, 2, true), 2);
  EXPECT_EQ(Cell(0, 0), saved.data[0].strings[0]);
  EXPECT_EQ(Db().ImportCsv("missing.csv", 0, 0, 2, true), 0);
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_EQ(LastReport().line2, "データファイル missing.csv がありません");
  EXPECT_EQ(LastReport().line3, "LOCATION");
}

TEST_F(DatabaseCsvTest, OrdinaryCsvCells) {
  struct Case {
    std::string data;  // after the header line
    int32_t number;
    std::string text;
  } cases[] = {
      {"12abc,\"x\"\n", 12, "x"},
      {",,\n", 0, ""},
      {"  -7,\"a,b\"\n", -7, "a,b"},
      {"1,\"two\nlines\"\n", 1, "two\r\nlines"},
      {"3,plain text\r\n", 3, "plain text"},
      {"4,\"q\"\"q\"", 4, "q\"q"},
      {"5,last", 5, "last"},
      {"99999999999,x\n", 2147483647, "x"},
  };
  for (const Case& c : cases) {
    Db().ResizeType(0, 0);
    Db().ResizeType(0, 1);
    Db().types[0].data[0].strings[0] = "unchanged";
    EXPECT_EQ(Db().ParseCsv("h1,h2\n" + c.data, 0, 0, 1, true), 1) << c.data;
    EXPECT_EQ(Number(0, 0), c.number) << c.data;
    EXPECT_EQ(Cell(0, 0), c.text) << c.data;
  }
}

TEST_F(DatabaseCsvTest, CountsRowsAndBoundsThemByTheCount) {
  const std::string five = "h\n1,a,\n2,b,\n3,c,\n4,d,\n5,e,\n";
  EXPECT_EQ(Db().ParseCsv(five, 0, 0, 2, false), 2);
  EXPECT_EQ(Db().ParseCsv(five, 0, 0, 100, false), 5);
  EXPECT_EQ(Db().ParseCsv(five, 0, 0, 0, false), 1);
  EXPECT_EQ(Db().ParseCsv("only a header", 0, 0, 5, false), 1);
  EXPECT_EQ(Db().ParseCsv("h\n1,a\n2,b", 0, 0, 5, false), 2);  // unfinished last line counts
  Db().ResizeType(0, 2);
  EXPECT_EQ(Db().ParseCsv(five, 0, 1, 2, true), 2);
  EXPECT_EQ(Number(0, 1), 1);
  // Rows beyond the type are not written (the command grows the type first).
  EXPECT_EQ(Db().ParseCsv(five, 0, 0, 100, true), 5);
  EXPECT_EQ(Db().DataCount(0), 2);
  // Columns beyond the fields are ignored.
  EXPECT_EQ(Db().ParseCsv("h\n8,z,extra,more\n", 0, 0, 1, true), 1);
  EXPECT_EQ(Number(0, 0), 8);
}

TEST_F(DatabaseCsvTest, EncodingOfTheText) {
  // Code page text (not valid UTF-8, no signature) is converted.
  const std::string codePage = gamefiles::EncodeText("日本", false);
  Db().ResizeType(0, 1);
  EXPECT_EQ(Db().ParseCsv("h\n1," + codePage + "\n", 0, 0, 1, true), 1);
  EXPECT_EQ(Cell(0, 0), "日本");
  EXPECT_EQ(g_DataFileBuffer.textIsUtf8, 0);
  // With the signature the text is taken as it is.
  EXPECT_EQ(Db().ParseCsv("\xEF\xBB\xBFh\n1,\xFF\xFE\n", 0, 0, 1, true), 1);
  EXPECT_EQ(Cell(0, 0), "\xFF\xFE");
}

TEST_F(DatabaseCsvTest, MarkerUnitsNeverRunPastTheText) {
  Db().ResizeType(0, 1);
  // A length byte of 128 or more, a length past the end, and a lone 0x01.
  struct Case {
    std::string text;
    int32_t counted, stored;
  } cases[] = {
      {Bytes("h\n1,a\x01\x80z\n2,b\n"), 2, 2},
      {Bytes("h\n1,a\x01\x7F"), 1, 1},
      {Bytes("h\n1,\x01"), 1, 1},
      {Bytes("h\n\x01\x00"), 0, 1},  // the text ends at its zero byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Db().ParseCsv(c.text, 0, 0, 10, false), c.counted);
    EXPECT_EQ(Db().ParseCsv(c.text, 0, 0, 10, true), c.stored);
  }
  Db().ParseCsv(kCsvUtf8Signature + cases[0].text, 0, 0, 1, true);
  EXPECT_EQ(Cell(0, 0), "a\x01\x80z");
  // A marker's bytes stay together in the cell, even a comma among them.
  Db().ParseCsv(Bytes("h\n1,\"a\x01\x03,,b\"\n"), 0, 0, 1, true);
  EXPECT_EQ(Cell(0, 0), Bytes("a\x01\x03,,b"));
}

}  // namespace
