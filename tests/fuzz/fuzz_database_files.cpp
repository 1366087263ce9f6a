// Fuzzes the database loader: the input is a 4-byte length L, then L bytes
// of the ".dat" values file, then the ".project" definitions file. Both are
// written to a scratch game folder and loaded; the loaded database is then
// walked through its names and cells.
#include <stdlib.h>

#include <filesystem>

#include "gamedata/database/database.h"
#include "platform/files.h"
#include "services/resource_budgets.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/database_writer.h"

namespace {
std::string g_Folder;
constexpr int64_t kFuzzDatabaseBytes = int64_t{256} << 10;

std::vector<uint8_t> Pack(const gamefiles::DatabaseFiles& files) {
  std::vector<uint8_t> out(4);
  const uint32_t n = static_cast<uint32_t>(files.dat.size());
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  out.insert(out.end(), files.dat.begin(), files.dat.end());
  out.insert(out.end(), files.project.begin(), files.project.end());
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& h : FuzzSeedHeaders()) {
    Database db;
    gamefiles::AddSimpleType(db, {"Items", {1000, 2000, 1001}, {{1, 2}, {3, 4}}, {{"a"}, {"名"}}, {}, {}, {5, 0, 6}, 0});
    gamefiles::AddSimpleType(db, {"Prev", {2000}, {}, {{"x"}}, {}, {}, {}, 2});
    gamefiles::AddSimpleType(db, {"Linked", {1000, 3000}, {{9}}, {}, {}, {}, {}, 10000});
    for (uint8_t format : {uint8_t{0xC0}, uint8_t{0xC1}, uint8_t{0xC2}})
      seeds.push_back(Pack(gamefiles::MakeDatabaseFiles(db, h, format)));
  }
  // Definitions past the bytes of all databases: 10,000 empty data names,
  // 50 KB of file and 320 KB in memory.
  {
    Database db;
    gamefiles::AddSimpleType(db, {"Crafted", {1000}, {{1}}, {}, {}, {}, {}, 0});
    db.typeDefs[0].dataNames.assign(10000, "");
    seeds.push_back(Pack(gamefiles::MakeDatabaseFiles(db, {})));
  }
  WriteSeedsIfAsked(seeds);
  // Small inputs reach the refusal of rows and definitions past the bytes
  // of all databases, and no input makes more than this.
  ResourceBudgets budgets;
  budgets.databaseBytes = kFuzzDatabaseBytes;
  SetBudgetsForTesting(budgets);
  char pattern[] = "/tmp/fuzz_database_XXXXXX";
  if (!mkdtemp(pattern)) return 0;
  g_Folder = std::string(pattern) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_Folder.empty() || size < 4) return 0;
  uint32_t length = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                    (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  const size_t rest = size - 4;
  if (length > rest) length = static_cast<uint32_t>(rest);
  std::error_code ec;
  std::filesystem::remove_all(g_Folder + "BasicData", ec);
  std::filesystem::create_directories(g_Folder + "BasicData", ec);
  gamefiles::WriteFileBytes(g_Folder + "BasicData/DataBase.dat", std::vector<uint8_t>(data + 4, data + 4 + length));
  gamefiles::WriteFileBytes(g_Folder + "BasicData/DataBase.project", std::vector<uint8_t>(data + 4 + length, data + size));
  Platform::InvalidateFolderCache();

  Database db;
  db.kind = DatabaseKind::User;
  db.Load(g_Folder, kUserDatabaseStem);
  db.links = {&db, &db, &db};
  for (int32_t t = 0; t < db.TypeCount() && t < 50; ++t) {
    db.TypeName(t);
    for (int32_t f = -1; f <= db.FieldCount(t) && f < 50; ++f) {
      db.FieldName(t, f);
      for (int32_t d = -1; d <= db.DataCount(t) && d < 20; ++d) {
        db.DataName(t, d);
        db.GetNumber(t, d, f);
        db.GetString(t, d, f);
      }
    }
  }
  FuzzCleanUp();
  return 0;
}
