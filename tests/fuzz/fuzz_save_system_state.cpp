// Fuzzes the system-state save-part reader into a snapshot's record. The
// first two bytes give the format version and the third whether texts are
// UTF-8; the rest is the part.
#include "gamedata/saves/save_buffer.h"
#include "presentation/system_state.h"
#include "presentation/system_state_save.h"
#include "tests/fuzz/fuzz_save_part_input.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/save_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  for (int16_t version : {int16_t{143}, int16_t{138}, int16_t{124}, int16_t{108}, int16_t{100}, int16_t{96}}) {
    for (bool utf8 : {true, false}) {
      savefiles::SystemStatePart part;
      part.partyStrings = {"一", "二"};
      part.bgmFile = "BGM/曲.ogg";
      part.reservedTexts = {"a", "b", std::string("\x01\x05", 2)};
      part.fontFaces = {"Face", "", "", "", ""};
      gamefiles::ByteWriter w;
      w.utf8 = utf8;
      savefiles::WriteSystemStatePart(w, part, version);
      seeds.push_back(SavePartSeed(version, utf8, w.bytes));
    }
  }
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game_SystemState* state = new Game_SystemState();
  SaveBuffer in;
  if (!ReadSavePartInput(data, size, in)) return 0;
  Game_SystemState s = *state;
  if (ReadSystemStateSaveData(s, in, false)) {
    SaveBuffer out;
    out.StartPass(true);
    WriteSystemStateSaveData(s, out);
  }
  FuzzCleanUp();
  return 0;
}
