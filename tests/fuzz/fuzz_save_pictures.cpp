// Fuzzes the picture save-part reader into a snapshot's list (no images).
// The first two bytes give the format version and the third whether texts
// are UTF-8; the rest is the part.
#include "gamedata/saves/save_buffer.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_save.h"
#include "tests/fuzz/fuzz_save_part_input.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/save_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  for (int16_t version : {int16_t{143}, int16_t{137}, int16_t{124}, int16_t{115}, int16_t{104}}) {
    for (bool utf8 : {true, false}) {
      std::vector<savefiles::PictureRecord> pictures(3);
      pictures[0].name = "Picture/絵.png";
      pictures[0].filters = {{1, 2, 3}, {}};
      pictures[1].number = 2;
      pictures[1].isText = 1;
      pictures[1].name = std::string("text\x01\x05", 6);
      pictures[1].drawOrderKey = 4;
      pictures[2].number = 3;
      pictures[2].name = "<SCREENSHOT>";
      pictures[2].cut[1] = 2;
      gamefiles::ByteWriter w;
      w.utf8 = utf8;
      savefiles::WritePicturePart(w, pictures, version);
      seeds.push_back(SavePartSeed(version, utf8, w.bytes));
    }
  }
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SaveBuffer in;
  if (!ReadSavePartInput(data, size, in)) return 0;
  Game_PictureList list;
  if (ReadPictureListSaveData(list, in, false)) {
    SaveBuffer out;
    out.StartPass(true);
    WritePictureListSaveData(list, out);
  }
  FuzzCleanUp();
  return 0;
}
