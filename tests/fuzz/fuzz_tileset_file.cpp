// Fuzzes the TileSetData.dat reader in all four formats.
#include "gamedata/tileset.h"
#include "tests/support/data_fuzzing.h"

// Seeds the corpus with files that each hold one small tileset twice, then parses every fuzz input
// from the shared data buffer into a fresh list.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  Tileset t;
  t.name = "タイル";
  t.images[0] = "base.png";
  t.tileBytes.assign(40, 1);
  t.tileFlags.assign(40, 0x10);
  int format = 1;
  for (const auto& h : FuzzSeedHeaders()) {
    seeds.push_back(gamefiles::MakeTilesetFile({t, t}, format, h));
    // Steps 1, 2, 3, 4 and back to 1 (4 % 4 + 1), pairing each header with the next format.
    format = format % 4 + 1;
  }
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoadBuffer(data, size);
  std::vector<Tileset> list = InitTilesetList();
  ParseTilesets(g_DataFileBuffer, list);
  FuzzCleanUp();
  return 0;
}
