// Fixture of the database and variable-store tests: a game folder with the
// loaders' state reset, the three databases emptied, and an error location
// that the reports must carry.
#pragma once

#include "gamedata/database/database.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/support/database_writer.h"

inline std::string TestErrorLocation() { return "LOCATION"; }

class DatabaseTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    EmptyAll();
    SetErrorLocationFunction(&TestErrorLocation);
  }
  void TearDown() override {
    SetErrorLocationFunction(nullptr);
    EmptyAll();
    GameDataTest::TearDown();
  }
  static void EmptyAll() {
    for (Database* db : {&g_UserDatabase, &g_ChangeableDatabase, &g_SystemDatabase}) {
      Database fresh;
      db->MoveFrom(fresh);
    }
    g_UserDatabase.kind = DatabaseKind::User;
    g_SystemDatabase.kind = DatabaseKind::System;
    ReleaseDatabaseNameIndexes();
    g_ChangeableDatabase.kind = DatabaseKind::Changeable;
    g_DbReadMissed = 0;
  }
  // Writes db's two files as Data/<stem>.dat and .project.
  void PutDatabase(const std::string& stem, const Database& db, const gamefiles::HeaderOptions& header = {},
                   uint8_t format = 0xC1) {
    ASSERT_TRUE(gamefiles::WriteDatabaseFiles(folder_ + "/Data/", stem, gamefiles::MakeDatabaseFiles(db, header, format)));
    Platform::InvalidateFolderCache();
  }
  std::string DataFolder() const { return "Data/"; }
  size_t ReportCount() const { return RecordedErrorReports().size(); }
  const ErrorReport& LastReport() const { return RecordedErrorReports().back(); }
};

// A database with three types:
//  0 "Items": slots {1000, 2000, 1001}, rows d0..d2, initials {7, 0, 9}
//  1 "Empty": slots {2000}, no rows
//  2 "Mixed": slots {1000, 3000, 2000, 2001}, two rows
inline void FillSampleDatabase(Database& db) {
  gamefiles::AddSimpleType(db, {"Items", {1000, 2000, 1001}, {{1, 2}, {3, 4}, {5, 6}}, {{"a"}, {"b"}, {"c"}},
                                {"価格", "名前", "重さ"}, {"剣", "盾", "剣"}, {7, 0, 9}, 0});
  gamefiles::AddSimpleType(db, {"Empty", {2000}, {}, {}, {"text"}, {}, {}, 0});
  gamefiles::AddSimpleType(db, {"Mixed", {1000, 3000, 2000, 2001}, {{-5}, {2147483647}},
                                {{"x", "y"}, {"日本語", ""}}, {}, {}, {}, 0});
}
