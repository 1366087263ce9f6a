// Fuzzes every reader of a save part on the save buffer. The first byte
// picks the reader (variables, changeable database, key-input replay, move
// route, title header), the next two give the format version and the fourth
// whether texts are UTF-8; the rest is the part.
#include <stdlib.h>

#include <filesystem>

#include "gamedata/basic_game_data.h"
#include "gamedata/event_command.h"
#include "gamedata/saves/input_replay.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/saves/save_manager.h"
#include "gamedata/variables/variables.h"
#include "services/game_globals.h"
#include "tests/fuzz/fuzz_save_part_input.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/database_writer.h"
#include "tests/support/save_writer.h"

namespace {

// The seeds and the definition files on disk are both filled from this one sample, so the types in
// a seeded database part match the definitions the reader loads after it.
void FillSampleDatabase(Database& db) {
  gamefiles::AddSimpleType(db, {"Items", {1000, 2000, 1001}, {{1, 2}, {3, 4}}, {{"a"}, {"名"}}, {}, {}, {5, 0, 6}, 0});
  gamefiles::AddSimpleType(db, {"Text", {2000, 3000}, {}, {{"x"}}, {}, {}, {}, 1});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  static Database sample;
  FillSampleDatabase(sample);
  std::vector<std::vector<uint8_t>> seeds;
  // Three versions in two text forms give six rounds of two seeds each, so twelve seeds come from
  // here and three more follow at version 143 only.
  for (int16_t version : {int16_t{143}, int16_t{124}, int16_t{110}}) {
    for (bool utf8 : {true, false}) {
      savefiles::VariablesPart v;
      v.maps = {{}, {{1, 2}, {3}}};
      v.sets = {{1, 2, 3}, {}};
      v.strings = {"一", std::string("a\x01\x05", 3)};
      v.commonNumbers = {std::vector<int32_t>(100, 1)};
      v.commonStrings = {std::vector<std::string>(5, "s")};
      gamefiles::ByteWriter w;
      w.utf8 = utf8;
      savefiles::WriteVariablesPart(w, v, version);
      // The leading 0 must match the case number in the switch below. At version 143 with UTF-8
      // the seed starts 0, 143, 0, 1, and the part follows.
      seeds.push_back(SavePartSeed(0, version, utf8, w.bytes));
      gamefiles::ByteWriter d;
      d.utf8 = utf8;
      savefiles::WriteDatabasePart(d, sample.types);
      seeds.push_back(SavePartSeed(1, version, utf8, d.bytes));
    }
  }
  gamefiles::ByteWriter r;
  savefiles::WriteReplayPart(r, 1, {{250, 99}, {3, 0x11}, {240, 0}});
  seeds.push_back(SavePartSeed(2, 143, true, r.bytes));
  MoveRoute route;
  route.commands.resize(2);
  route.commands[0].args = {1, 2};
  route.commands[1].text = "t";
  std::vector<uint8_t> stored;
  route.AppendStored(stored);
  seeds.push_back(SavePartSeed(3, 143, true, stored));
  gamefiles::ByteWriter h;
  h.utf8 = true;
  savefiles::WriteTitleHeader(h, "Game", 143);
  seeds.push_back(SavePartSeed(4, 143, true, h.bytes));
  // Ends the process when seeds are asked for, so it stands before the temporary folder is made; a
  // seed-writing run leaves no folder behind.
  WriteSeedsIfAsked(seeds);

  // The game's changeable-database definitions, read after the database part.
  char pattern[] = "/tmp/fuzz_save_parts_XXXXXX";
  if (!mkdtemp(pattern)) return 0;
  // The slash matters: paths are made by plain joining, as with "BasicData" here and "none.sav"
  // below.
  const std::string folder = std::string(pattern) + "/";
  std::filesystem::create_directories(folder + "BasicData");
  gamefiles::WriteDatabaseFiles(folder, kChangeableDatabaseStem, gamefiles::MakeDatabaseFiles(sample, {}));
  g_DataFolder = folder;
  g_ExeFolder = folder;
  g_BasicGameData.strings[0] = "Game";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SaveBuffer in;
  // The size test comes first because data[0] and data + 1 need at least one byte. With the three
  // header bytes, the shortest input that reaches a reader is four bytes, with an empty part.
  if (size < 1 || !ReadSavePartInput(data + 1, size - 1, in)) return 0;
  // The remainder lets every byte value pick a reader: 4 takes the default case, 7 takes case 2.
  switch (data[0] % 5) {
    case 0: {
      Game_Variables store;
      store.ReadSaveData(in, false);
      break;
    }
    case 1: {
      Database db;
      db.ReadSaveData(in);
      // Runs whatever the read returned, so the tables are also walked as a failed read leaves
      // them.
      for (int32_t t = 0; t < db.TypeCount(); ++t) (void)db.FormatCsv(t, 0, db.DataCount(t));
      break;
    }
    case 2: {
      InputReplay replay;
      replay.ReadSaveData(in);
      break;
    }
    case 3: {
      MoveRoute route;
      route.Read(in);
      break;
    }
    default: {
      SaveManager manager;
      manager.currentFileName = g_ExeFolder + "none.sav";
      manager.ReadSaveHeader(in);
      break;
    }
  }
  FuzzCleanUp();
  return 0;
}
