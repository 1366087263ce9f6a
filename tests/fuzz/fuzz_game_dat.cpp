// Fuzzes the Game.dat reader.
#include "gamedata/basic_game_data.h"
#include "tests/support/data_fuzzing.h"

// Parses each input as Game.dat into a new BasicGameData, with seeds made from the default
// contents with one string and one byte setting changed, the byte depending on whether the header
// is UTF-8.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& h : FuzzSeedHeaders()) {
    gamefiles::GameDatContents c = gamefiles::DefaultGameDat();
    c.strings[0] = "ゲーム";
    c.byteSettings[17] = h.utf8 ? 5 : 1;
    seeds.push_back(gamefiles::MakeGameDat(c, h));
  }
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoadBuffer(data, size);
  BasicGameData basic;
  basic.Parse(g_DataFileBuffer, true, 300);
  FuzzCleanUp();
  return 0;
}
