// Fuzzes the CommonEvent.dat reader.
#include "gamedata/common_event.h"
#include "tests/support/data_fuzzing.h"

namespace {
// Seeds the fuzzer with small stored events and parses each input as a common event file. The
// parser fills the global g_CommonEvents, which is emptied before and after each run so that
// events from one input cannot affect the next.
gamefiles::StoredCommonEvent SeedEvent(int blocks) {
  gamefiles::StoredCommonEvent s;
  s.blocks = blocks;
  s.event.name = "コモン";
  s.event.commands.resize(2);
  s.event.commands[0].args = {101, 3};
  s.event.commands[0].strings = {"文"};
  s.event.noteBytes = {1};
  s.event.noteText = "note";
  s.event.textLists = {{"a"}, {"b", "c"}};
  s.event.valueLists = {{1, 2}};
  s.event.slotNames[3] = "slot";
  s.event.returnSlot = 2;
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  int blocks = 0;
  for (const auto& h : FuzzSeedHeaders()) {
    seeds.push_back(gamefiles::MakeCommonEventFile({SeedEvent(blocks), SeedEvent(4)}, h));
    // Cycles through 0 to 4, so successive headers get a first event with a different block count.
    blocks = (blocks + 1) % 5;
  }
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoadBuffer(data, size);
  g_CommonEvents.clear();
  ParseCommonEvents(g_DataFileBuffer, "fuzz");
  g_CommonEvents.clear();
  FuzzCleanUp();
  return 0;
}
