// Fuzzes the loading of a whole save file: the input is written as a save
// file and loaded by slot into its snapshot (header, descrambling, every
// part, end checks, moving refused and damaged files aside).
#include <stdlib.h>

#include <filesystem>

#include "gamedata/basic_game_data.h"
#include "gamedata/saves/save_manager.h"
#include "platform/files.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/database_writer.h"
#include "tests/support/save_writer.h"

namespace {
std::string g_Folder;
// The places for map self variables, lowered so that an input of a few KB
// reaches them: a save claiming more is refused as damaged before any is
// made (each byte of a file claimed a place of 24 bytes).
constexpr int64_t kFuzzSelfPlaces = 4096;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  Database db;
  gamefiles::AddSimpleType(db, {"Items", {1000, 2000}, {{1}, {2}}, {{"a"}, {"b"}}, {}, {}, {3, 0}, 0});
  ResourceBudgets budgets;
  budgets.mapSelfEvents = kFuzzSelfPlaces;
  SetBudgetsForTesting(budgets);
  std::vector<std::vector<uint8_t>> seeds;
  for (bool utf8 : {true, false}) {
    for (int16_t version : {int16_t{143}, int16_t{110}}) {
      savefiles::VariablesPart v;
      v.sets = {{1, 2}};
      // The last seed claims one place past the budget, over two maps.
      if (!utf8 && version == 110)
        v.maps = {std::vector<std::vector<int32_t>>(kFuzzSelfPlaces / 2), {},
                  std::vector<std::vector<int32_t>>(kFuzzSelfPlaces / 2 + 1)};
      v.strings = {"文字"};
      gamefiles::ByteWriter w;
      w.utf8 = utf8;
      savefiles::WriteVariablesPart(w, v, version);
      w.I16(0);  // no pictures
      savefiles::WriteDatabasePart(w, db.types);
      savefiles::WriteReplayPart(w, 0, {});
      savefiles::SaveFileSpec layout;
      layout.utf8 = utf8;
      layout.version = version;
      layout.parts = w.bytes;
      seeds.push_back(savefiles::MakeSaveFile(layout));
    }
  }
  WriteSeedsIfAsked(seeds);
  char pattern[] = "/tmp/fuzz_save_file_XXXXXX";
  if (!mkdtemp(pattern)) return 0;
  g_Folder = std::string(pattern) + "/";
  std::filesystem::create_directories(g_Folder + "BasicData");
  gamefiles::WriteDatabaseFiles(g_Folder, kChangeableDatabaseStem, gamefiles::MakeDatabaseFiles(db, {}));
  g_DataFolder = g_Folder;
  g_ExeFolder = g_Folder;
  g_BasicGameData.strings[0] = "Game";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_Folder.empty()) return 0;
  std::error_code ec;
  std::filesystem::remove_all(g_Folder + "Save", ec);
  std::filesystem::create_directories(g_Folder + "Save", ec);
  gamefiles::WriteFileBytes(g_Folder + "Save/SaveData01.sav", std::vector<uint8_t>(data, data + size));
  Platform::InvalidateFolderCache();
  SaveManager manager;
  if (manager.LoadSaveFile(1, false, false, "Save/SaveData")) {
    (void)manager.GetNumberFromSave(1, 2000000, "Save/SaveData");
    (void)manager.GetStringFromSave(1, 3000000, "Save/SaveData");
  }
  FuzzCleanUp();
  return 0;
}
