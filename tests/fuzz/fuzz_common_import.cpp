// Fuzzes the ".common" import reader.
#include "gamedata/common_event.h"
#include "tests/support/data_fuzzing.h"

// Parses each input as a common event import on top of a small existing event list, with seeds
// written with the UTF-8 flag off and on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  for (bool utf8 : {false, true}) {
    gamefiles::StoredCommonEvent s;
    s.event.name = "取込";
    s.event.commands.resize(3);
    s.event.commands[1].strings = {"x"};
    gamefiles::StoredCommonEvent short_ = s;
    short_.blocks = 1;
    seeds.push_back(gamefiles::MakeCommonImport({s, short_}, utf8));
  }
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoadBuffer(data, size);
  // Three default events occupy indices 0 to 2, so the 3 passed below is one past the last.
  g_CommonEvents.resize(3);
  ParseCommonEventImport(g_DataFileBuffer, 3);
  g_CommonEvents.clear();
  FuzzCleanUp();
  return 0;
}
