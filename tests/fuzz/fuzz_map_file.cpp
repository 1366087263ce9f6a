// Fuzzes the map-file reader (header, tile layers, events, pages, command
// lines and move routes).
#include "gamedata/map_data.h"
#include "tests/support/data_fuzzing.h"

namespace {
// Parses each input into a new MapData. The seeds come from one small map whose two events each
// hold two pages with a command and a move route, so that mutations start from bytes that reach
// the nested readers.
MapData SeedMap() {
  MapData m;
  m.header.name = "マップ";
  m.header.width = 3;
  m.header.height = 2;
  // Takes no sizes, so the header's width and height have to be set first.
  m.ResizeLayers();
  for (int k = 0; k < 2; ++k) {
    MapEventDefinition e;
    // Gives ids 2 and then 1, so the ids run against the storage order.
    e.id = 2 - k;
    e.name = "ev";
    e.extra = {1, 2};
    EventPage page;
    page.graphicFile = "a.png";
    page.conditionOps = {0x21, 0x20, 0x20, 0x20};
    MoveCommand c;
    c.code = 5;
    c.args = {1, 2};
    c.text = "t";
    page.route.commands = {c};
    page.commands.resize(2);
    page.commands[0].args = {101, 1};
    page.commands[0].strings = {"こんにちは"};
    page.commands[0].moveRoutes = {page.route};
    e.pages = {page, page};
    e.pageCount = 2;
    m.events.push_back(e);
  }
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  std::vector<std::vector<uint8_t>> seeds;
  for (bool plain : {true, false}) {
    for (bool utf8 : {false, true}) {
      gamefiles::MapFileOptions o;
      o.plain = plain;
      o.utf8 = utf8;
      o.seeds = plain ? std::array<uint8_t, 3>{0, 0, 0} : std::array<uint8_t, 3>{8, 9, 10};
      seeds.push_back(gamefiles::MakeMapFile(SeedMap(), o));
      // Reuses the options just written, so each plain and UTF-8 combination yields a seed with
      // tiles and one without, eight in all.
      o.omitTiles = true;
      seeds.push_back(gamefiles::MakeMapFile(SeedMap(), o));
    }
  }
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoadBuffer(data, size);
  MapData map;
  map.Parse(g_DataFileBuffer, "fuzz.mps");
  FuzzCleanUp();
  return 0;
}
