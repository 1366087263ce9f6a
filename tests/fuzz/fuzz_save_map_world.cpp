// Fuzzes the map world's save-part readers: the map part and the player
// part into a snapshot's state, and a single character record. The first
// byte picks the reader, the next two give the format version and the
// fourth whether texts are UTF-8; the rest is the part.
#include "gamedata/saves/save_buffer.h"
#include "mapworld/map/map_save.h"
#include "tests/fuzz/fuzz_save_part_input.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/save_writer.h"

namespace {

savefiles::CharacterRecord SampleCharacter() {
  savefiles::CharacterRecord c;
  c.id = 3;
  c.graphic = "CharaChip/人.png";
  c.route.commands.resize(2);
  c.route.commands[0].args = {1, 2};
  c.route.commands[1].text = "t";
  c.reservedInts = {1, 2};
  c.overlays = {"o.png", ""};
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  for (int16_t version : {int16_t{143}, int16_t{137}, int16_t{114}, int16_t{104}, int16_t{99}}) {
    for (bool utf8 : {true, false}) {
      savefiles::MapPart map;
      map.mapId = 2;
      map.width = 3;
      map.height = 2;
      map.omitLayers = version == 137;
      map.layers = {std::vector<int32_t>(6, 1), std::vector<int32_t>(6, 100000), std::vector<int32_t>(6, 5)};
      map.tilesetImage = "タイル.png";
      map.tileFlags = std::vector<int32_t>(40, 3);
      map.events = {SampleCharacter(), savefiles::CharacterRecord{}};
      map.savedInts = {4};
      gamefiles::ByteWriter m;
      m.utf8 = utf8;
      savefiles::WriteMapPart(m, map, version);
      seeds.push_back(SavePartSeed(0, version, utf8, m.bytes));
      savefiles::PlayerPart player;
      player.player = SampleCharacter();
      player.stepHistory = {2, 4, 6};
      player.pixelHistory = {{1, 2}};
      gamefiles::ByteWriter p;
      p.utf8 = utf8;
      savefiles::WritePlayerPart(p, player, version);
      seeds.push_back(SavePartSeed(1, version, utf8, p.bytes));
      gamefiles::ByteWriter c;
      c.utf8 = utf8;
      savefiles::WriteCharacterRecord(c, SampleCharacter(), version);
      seeds.push_back(SavePartSeed(2, version, utf8, c.bytes));
    }
  }
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SaveBuffer in;
  if (size < 1 || !ReadSavePartInput(data + 1, size - 1, in)) return 0;
  switch (data[0] % 3) {
    case 0: {
      MapSaveState map;
      if (ReadMapSaveData(map, in)) {
        // What was read is written back as it was read.
        SaveBuffer out;
        out.StartPass(true);
        WriteMapSaveData(map, out);
      }
      break;
    }
    case 1: {
      PlayerSaveState player;
      if (ReadPlayerSaveData(player, in)) {
        SaveBuffer out;
        out.StartPass(true);
        WritePlayerSaveData(player, out);
      }
      break;
    }
    default: {
      Game_Character character;
      ReadCharacterSaveData(character, in);
      break;
    }
  }
  FuzzCleanUp();
  return 0;
}
