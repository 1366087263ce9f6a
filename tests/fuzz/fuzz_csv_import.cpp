// Fuzzes the CSV importer: the input is parsed into a database type, first
// counting and then storing, as the database CSV command does.
#include "gamedata/database/database_csv.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/database_writer.h"

namespace {
Database* g_Db = nullptr;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  static Database db;
  db.kind = DatabaseKind::User;
  gamefiles::AddSimpleType(db, {"T", {1000, 2000, 3000, 1001}, {{1, 2}, {3, 4}}, {{"a"}, {"b"}}, {}, {}, {}, 0});
  g_Db = &db;
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(Bytes(db.FormatCsv(0, 0, 2)));
  seeds.push_back(Bytes("h\n1,\"q\"\"x\",,2\r\n3,\"multi\nline\",z,4\n"));
  seeds.push_back(Bytes("h\n1,a\x01\x04\x17zz,\n2,b\x01\x80"));
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Database& db = *g_Db;
  const int32_t rows = db.ParseCsv(text, 0, 0, 50, false);
  db.ResizeType(0, rows < 1 ? 1 : (rows > 50 ? 50 : rows));
  db.ParseCsv(text, 0, 0, 50, true);
  (void)db.FormatCsv(0, 0, db.DataCount(0));
  FuzzCleanUp();
  return 0;
}
