// Fuzzes the system-state save-part reader into a snapshot's record. The
// first two bytes give the format version and the third whether texts are
// UTF-8; the rest is the part.
#include "gamedata/saves/save_buffer.h"
#include "presentation/system_state.h"
#include "presentation/system_state_save.h"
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
      std::vector<uint8_t> seed{static_cast<uint8_t>(version), static_cast<uint8_t>(static_cast<uint16_t>(version) >> 8),
                                static_cast<uint8_t>(utf8 ? 1 : 0)};
      seed.insert(seed.end(), w.bytes.begin(), w.bytes.end());
      seeds.push_back(seed);
    }
  }
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static Game_SystemState* state = new Game_SystemState();
  SaveBuffer in;
  in.Reset(std::vector<uint8_t>(data + 3, data + size));
  in.version = static_cast<int16_t>(static_cast<uint16_t>(data[0] | (data[1] << 8)));
  in.textIsUtf8 = data[2] & 1;
  Game_SystemState s = *state;
  if (ReadSystemStateSaveData(s, in, false)) {
    SaveBuffer out;
    out.StartPass(true);
    WriteSystemStateSaveData(s, out);
  }
  FuzzCleanUp();
  return 0;
}
