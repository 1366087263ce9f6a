/*
 * Encodes maps into files in a temporary game folder, loads them through MapData and checks the
 * header, tiles, events and pages that come back, or the box, report and renamed file after a
 * failure. The sample builders and the expectations share one numbering rule for tiles, names and
 * page variants, so they must change together. The tests of page conditions need no file: they ask
 * an EventPage directly, with a fake source of numbers. Damaged data requests a fatal shutdown,
 * and that request stays set until it is cleared, so tests that go on loading afterwards clear it
 * in between.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/map_data.h"
#include "tests/gamedata/gamedata_fixture.h"

namespace {

// Keeps one map for the whole test, so a second load runs over the result of the first and shows
// what a failed load leaves behind.
class MapFiles : public GameDataTest {
 protected:
  MapData map;
  // Writes the bytes below Data/ and loads them under the same relative name. Loading twice with
  // the default name overwrites the file, which also puts it back after a failed load has renamed
  // it.
  bool LoadBytes(const std::vector<uint8_t>& bytes, const std::string& name = "MapData/Map001.mps") {
    Put("Data/" + name, bytes);
    return map.Load("Data/", name);
  }
};

// The variant goes into the tile graphic, the route command and the first command line, so a page
// that was mixed up with another or read from the wrong offset shows. The other fields are fixed
// and mostly differ from each other.
EventPage SamplePage(int32_t variant) {
  EventPage p;
  p.tileGraphic = variant;
  p.graphicFile = "CharaChip/" + kJapanese + ".png";
  p.direction = 8;
  p.pattern = 0;
  p.opacity = 128;
  p.blend = 2;
  p.trigger = 3;
  // The low digit 1 marks a slot in use, the high digit selects the comparison. Slots 0 and 1 are
  // in use here, 2 and 3 are not.
  p.conditionOps = {0x21, 0x51, 0x20, 0x20};
  p.conditionVariables = {2000000, 1000035, 0, 0};
  p.conditionValues = {5, 1100007, 0, 0};
  p.route.moveType = 2;
  p.route.characterOptions = kPagePassThrough | kPageDrawAbove;
  MoveCommand c;
  c.code = 3;
  c.args = {variant};
  p.route.commands = {c};
  p.commands.resize(2);
  p.commands[0].args = {101, variant};
  p.commands[0].strings = {"こんにちは"};
  // The last line of a page loads with -1 as its argument, whatever is given here;
  // ExpectSamplePage checks for that.
  p.commands[1].args = {0};
  p.options = {0xFF, 1, 2, 3};
  return p;
}

// A map of 4 x 3 whose tile values tell their place: layer * 1000 + index, where the index is x *
// height + y. The event ids are out of order and hold 2 twice, so sorting and the order of
// duplicates can both be seen from the names ev0 to ev3.
MapData SampleMap() {
  MapData m;
  m.header.name = kJapanese;
  m.header.tilesetId = 3;
  m.header.width = 4;
  m.header.height = 3;
  // Sizes the layers from the width and height, so both must be set before this call.
  m.ResizeLayers();
  for (size_t l = 0; l < 3; ++l)
    for (size_t i = 0; i < m.layers[l].size(); ++i) m.layers[l][i] = static_cast<int32_t>(l * 1000 + i);
  const int32_t ids[] = {5, 2, 9, 2};
  for (int k = 0; k < 4; ++k) {
    MapEventDefinition e;
    e.id = ids[k];
    e.name = "ev" + std::to_string(k);
    e.x = k;
    e.y = 10 + k;
    e.extra = {static_cast<uint8_t>(k), 7};
    e.pages = {SamplePage(k)};
    // The event with id 9 gets three pages, with the variants 2, 100 and 200.
    if (k == 2) {
      e.pages.push_back(SamplePage(100));
      e.pages.push_back(SamplePage(200));
    }
    e.pageCount = static_cast<int32_t>(e.pages.size());
    m.events.push_back(e);
  }
  return m;
}

// Counterpart of SamplePage: a field changed there must be changed here. The ASSERT lines guard
// the indexing after them, but a failure leaves this helper only and the calling test goes on.
void ExpectSamplePage(const EventPage& p, int32_t variant) {
  EXPECT_EQ(p.tileGraphic, variant);
  EXPECT_EQ(p.graphicFile, "CharaChip/" + kJapanese + ".png");
  EXPECT_EQ(p.direction, 8);
  EXPECT_EQ(p.pattern, 0);
  EXPECT_EQ(p.opacity, 128);
  EXPECT_EQ(p.blend, 2);
  EXPECT_EQ(p.trigger, 3);
  EXPECT_EQ(p.conditionOps, (std::array<uint8_t, 4>{0x21, 0x51, 0x20, 0x20}));
  EXPECT_EQ(p.conditionVariables, (std::array<int32_t, 4>{2000000, 1000035, 0, 0}));
  EXPECT_EQ(p.conditionValues, (std::array<int32_t, 4>{5, 1100007, 0, 0}));
  EXPECT_EQ(p.route.moveType, 2);
  EXPECT_EQ(p.route.characterOptions, kPagePassThrough | kPageDrawAbove);
  ASSERT_EQ(p.route.commands.size(), 1u);
  EXPECT_EQ(p.route.commands[0].args, std::vector<int32_t>{variant});
  EXPECT_EQ(p.commandCount, 2);
  ASSERT_EQ(p.commands.size(), 2u);
  EXPECT_EQ(p.commands[0].args, (std::vector<int32_t>{101, variant}));
  EXPECT_EQ(p.commands[0].strings, std::vector<std::string>{"こんにちは"});
  EXPECT_EQ(p.commands[1].args, std::vector<int32_t>{-1});  // end of list
  EXPECT_EQ(p.options, (std::vector<uint8_t>{0xFF, 1, 2, 3}));
}

// Bytes a text takes in a code page file, its closing 0 included. The test of damaged counts uses
// it to find the field behind the map name.
size_t EncodeLength(const std::string& text) { return gamefiles::EncodeText(text, false).size() + 1; }

// Plain and the seeds are separate choices: a plain file may carry seeds, and its bytes are then
// verified although they are not scrambled.
struct MapForm {
  bool plain;
  std::array<uint8_t, 3> seeds;
  bool utf8;
  const char* label;
};

TEST_F(MapFiles, ReadsEveryFormPlainAndScrambledCodePageAndUtf8) {
  const MapForm forms[] = {
      {true, {0, 0, 0}, false, "plain"},           {true, {0, 9, 0}, true, "plain_checked_utf8"},
      {false, {12, 34, 56}, false, "scrambled"},   {false, {0, 0, 200}, true, "scrambled_utf8"},
      {false, {0, 0, 0}, false, "zero_seeds"},
  };
  for (const MapForm& f : forms) {
    SCOPED_TRACE(f.label);
    gamefiles::MapFileOptions o;
    o.plain = f.plain;
    o.seeds = f.seeds;
    o.utf8 = f.utf8;
    o.trailer = {1, 2, 3};  // after the end byte: not checked
    ASSERT_TRUE(LoadBytes(gamefiles::MakeMapFile(SampleMap(), o)));
    EXPECT_EQ(map.header.name, kJapanese);
    EXPECT_EQ(map.header.tilesetId, 3);
    EXPECT_EQ(map.header.width, 4);
    EXPECT_EQ(map.header.height, 3);
    EXPECT_EQ(map.header.eventCount, 4);
    EXPECT_EQ(map.Tile(0, 0, 0), 0);
    // Tiles are stored column by column: x 2, y 1 at height 3 is index 2 * 3 + 1 = 7, so layer 1
    // holds 1007 there.
    EXPECT_EQ(map.Tile(1, 2, 1), 1000 + 2 * 3 + 1);
    EXPECT_EQ(map.Tile(2, 3, 2), 2000 + 11);
    ASSERT_EQ(map.events.size(), 4u);
    // Stored ids 5, 2, 9, 2 load as 2, 2, 5, 9; the first 2 stays first.
    EXPECT_EQ(map.events[0].id, 2);
    EXPECT_EQ(map.events[0].name, "ev1");
    EXPECT_EQ(map.events[1].name, "ev3");
    EXPECT_EQ(map.events[2].id, 5);
    EXPECT_EQ(map.events[3].id, 9);
    EXPECT_EQ(map.events[0].x, 1);
    EXPECT_EQ(map.events[0].y, 11);
    EXPECT_EQ(map.events[0].extra, (std::vector<uint8_t>{1, 7}));
    ASSERT_EQ(map.events[3].pages.size(), 3u);
    // Index 3 is id 9, built third with variant 2, so its pages carry 2, 100 and 200. Index 2 is
    // id 5, built first with variant 0.
    ExpectSamplePage(map.events[3].pages[0], 2);
    ExpectSamplePage(map.events[3].pages[2], 200);
    ExpectSamplePage(map.events[2].pages[0], 0);
    EXPECT_EQ(map.FindEventIndex(2), 0);
    EXPECT_EQ(map.FindEventIndex(9), 3);
    // An id between existing ones must give -1, not the position where it would be inserted.
    EXPECT_EQ(map.FindEventIndex(3), -1);
    EXPECT_FALSE(FatalShutdownRequested());
    EXPECT_EQ(BoxCount(), 0u);
  }
}

// A hand-written plain map: 1 x 1 with tiles, no events.
TEST_F(MapFiles, HandWrittenFixture) {
  // Built without MakeMapFile, so an error shared by that writer and the loader cannot hide. The
  // head takes 20 bytes, a number follows at 20, the format byte 101 at 24 and the length of the
  // name at 25.
  std::vector<uint8_t> f(20, 0);
  const char* word = "ZARNM";
  for (int i = 0; i < 5; ++i) f[static_cast<size_t>(10 + i)] = static_cast<uint8_t>(word[i]);
  f[16] = 'U';
  // Appends four bytes, lowest first. The cast to unsigned keeps the shift free of sign bits for
  // negative values.
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) f.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  i32(0);
  f.push_back(101);
  // The stored length counts the closing 0: "M1" takes 3 bytes.
  i32(3);
  f.insert(f.end(), {'M', '1', 0});
  i32(7);   // tile set
  i32(1);   // width
  i32(1);   // height
  i32(0);   // events
  i32(11);  // three tile values
  i32(22);
  i32(33);
  // The end byte, which closes the map data; without it the file would be cut short.
  f.push_back(0x66);
  ASSERT_TRUE(LoadBytes(f));
  EXPECT_EQ(map.header.name, "M1");
  EXPECT_EQ(map.header.tilesetId, 7);
  EXPECT_EQ(map.Tile(0, 0, 0), 11);
  EXPECT_EQ(map.Tile(1, 0, 0), 22);
  EXPECT_EQ(map.Tile(2, 0, 0), 33);
  EXPECT_TRUE(map.events.empty());
  EXPECT_EQ(map.FindEventIndex(0), -1);
}

// Events load sorted by id, those of one id in file order, in every
// arrangement: descending, ascending, interleaved duplicates, one id only.
TEST_F(MapFiles, EventsLoadSortedByIdWithDuplicatesInFileOrder) {
  // The first arrangement loads as ev6, ev3, ev1, ev4, ev5, ev0, ev2, ev7: id 0, id 1, the three
  // of id 3, then the three of id 7.
  const std::vector<std::vector<int32_t>> arrangements = {
      {7, 3, 7, 1, 3, 3, 0, 7}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5}, {4, 4, 4, 4}, {2, 1, 2, 1, 2, 1}, {}};
  for (const std::vector<int32_t>& ids : arrangements) {
    SCOPED_TRACE(::testing::PrintToString(ids));
    MapData m = SampleMap();
    m.events.clear();
    for (size_t k = 0; k < ids.size(); ++k) {
      MapEventDefinition e;
      e.id = ids[k];
      // The name records the place in the file, which the id alone could not show for duplicates.
      e.name = "ev" + std::to_string(k);
      m.events.push_back(e);
    }
    ASSERT_TRUE(LoadBytes(gamefiles::MakeMapFile(m, {})));
    // Expected: for each id in ascending order, its events in file order.
    std::map<int32_t, std::vector<std::string>> byId;
    // The map orders the ids and the vectors keep the file order, so the expected result does not
    // depend on the sort under test.
    for (size_t k = 0; k < ids.size(); ++k) byId[ids[k]].push_back("ev" + std::to_string(k));
    std::vector<std::string> expected;
    for (const auto& [id, names] : byId) expected.insert(expected.end(), names.begin(), names.end());
    std::vector<std::string> loaded;
    for (const MapEventDefinition& e : map.events) loaded.push_back(e.name);
    EXPECT_EQ(loaded, expected);
    // The first event of an id is the one found for it.
    for (const auto& [id, names] : byId) {
      const int32_t index = map.FindEventIndex(id);
      ASSERT_GE(index, 0);
      EXPECT_EQ(map.events[static_cast<size_t>(index)].name, names.front());
    }
  }
}

// A file may leave out its tiles. The layers must still get their full size, 4 * 3 = 12 cells,
// filled with the marker for an empty tile.
TEST_F(MapFiles, NoTileDataLeavesEmptyTiles) {
  gamefiles::MapFileOptions o;
  o.omitTiles = true;
  MapData m = SampleMap();
  m.events.clear();
  ASSERT_TRUE(LoadBytes(gamefiles::MakeMapFile(m, o)));
  for (const auto& layer : map.layers) {
    ASSERT_EQ(layer.size(), 12u);
    for (int32_t v : layer) EXPECT_EQ(v, MapData::kEmptyTile);
  }
}

// A stored page count of 0 still has one page behind it. That page is read and kept, while
// pageCount stays at the stored 0, so the two can differ and code that walks the pages should go
// by pages.size().
TEST_F(MapFiles, PageCountBelowOneKeepsOneReadPage) {
  MapData m = SampleMap();
  m.events.resize(1);
  m.events[0].pageCount = 0;
  ASSERT_TRUE(LoadBytes(gamefiles::MakeMapFile(m, {})));
  ASSERT_EQ(map.events[0].pages.size(), 1u);
  EXPECT_EQ(map.events[0].pageCount, 0);
  ExpectSamplePage(map.events[0].pages[0], 0);
}

TEST_F(MapFiles, FailuresShowTheirBoxes) {
  // Filled beforehand to tell the failures apart: a missing file leaves this map as it is, while a
  // file with a wrong format byte replaces it with the default map.
  map = SampleMap();
  EXPECT_FALSE(map.Load("Data/", ""));
  ExpectLastBox(TranslateText("マップファイル名が設定されていないマップに移動しようとしました。"),
                TranslateText("読み込みエラー"));
  EXPECT_FALSE(map.Load("Data/", "MapData/None.mps"));
  // Under it the file and why it was not read.
  ExpectLastBox(FormatText(TranslateText("マップファイル %s がありません"), "Data/MapData/None.mps") + "\n\n" +
                    FormatCatalogText(TranslateText("%sを読み込めません：%s"), "Data/MapData/None.mps",
                                      TranslateText("ファイルがありません")),
                TranslateText("読み込みエラー"));
  EXPECT_EQ(Platform::RecordedMessageBoxes().back().buttons, Platform::MessageBoxButtons::OkCancel);
  EXPECT_EQ(map.header.name, kJapanese);  // untouched by a missing file
  EXPECT_EQ(map.events.size(), 4u);

  gamefiles::MapFileOptions o;
  // The format byte of a readable map is 101, as in the hand-written one. Another value counts as
  // a file of the wrong kind: a box appears, but there is no fatal shutdown and the file keeps its
  // name.
  o.formatByte = 100;
  EXPECT_FALSE(LoadBytes(gamefiles::MakeMapFile(SampleMap(), o), "MapData/Bad.mps"));
  ExpectLastBox(FormatText(TranslateText("エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
                           "MapData/Bad.mps"),
                TranslateText("マップ移動エラー"));
  EXPECT_EQ(map.header.name, TranslateText("なし"));
  EXPECT_EQ(map.header.width, 20);
  EXPECT_EQ(map.header.height, 15);
  EXPECT_TRUE(map.events.empty());
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_TRUE(Exists("Data/MapData/Bad.mps"));
  // The layers are empty while the header keeps its 20 x 15: every tile
  // reads as empty instead of outside the layers.
  EXPECT_TRUE(map.layers[0].empty());
  EXPECT_EQ(map.Tile(0, 0, 0), MapData::kEmptyTile);
  EXPECT_EQ(map.Tile(2, 19, 14), MapData::kEmptyTile);
}

// Each coordinate has to be checked by itself. At x 0, y 3 the index is 0 * 3 + 3 = 3, which lies
// inside the layer but belongs to x 1, y 0. The pair of INT32_MAX would overflow 32-bit arithmetic
// if the index were worked out first.
TEST_F(MapFiles, TilesOutsideTheMapReadEmpty) {
  ASSERT_TRUE(LoadBytes(gamefiles::MakeMapFile(SampleMap(), {})));
  EXPECT_EQ(map.Tile(1, 3, 2), 1000 + 3 * 3 + 2);
  for (auto [layer, x, y] : {std::array<int32_t, 3>{-1, 0, 0}, {3, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 4, 0},
                             {0, 0, 3}, {0, INT32_MAX, INT32_MAX}}) {
    EXPECT_EQ(map.Tile(layer, x, y), MapData::kEmptyTile) << layer << " " << x << " " << y;
  }
}

// Maps larger than 2^22 cells are valid game data: they load when the
// machine can hold them, with the tiles stored or left to the marker -1.
TEST_F(MapFiles, LargeMapsLoad) {
  // 4,196,352 cells, just 2048 above 2^22, so the size passes the limit that holds without asking
  // for the machine's memory.
  const int64_t cells = 2049 * 2048;
  ASSERT_GT(cells, MapData::kAlwaysAffordableCells);
  MapData m;
  m.header.width = 2049;
  m.header.height = 2048;
  ASSERT_TRUE(m.ResizeLayers());
  // The last cell of the layer, x 2048 and y 2047: a layer cut short or an index with x and y
  // swapped would miss it.
  m.layers[1][static_cast<size_t>(cells - 1)] = 77;
  m.layers[2][2048] = 5;  // x 1, y 0
  ASSERT_TRUE(LoadBytes(gamefiles::MakeMapFile(m, {})));
  EXPECT_EQ(map.header.width, 2049);
  EXPECT_EQ(map.Tile(1, 2048, 2047), 77);
  EXPECT_EQ(map.Tile(2, 1, 0), 5);
  EXPECT_EQ(map.Tile(0, 1000, 1000), MapData::kEmptyTile);

  gamefiles::MapFileOptions noTiles;
  noTiles.omitTiles = true;
  m.header.width = 2100;
  m.header.height = 2100;
  // The tiles are left out of this file, so the source needs no layers; the loader has to make
  // 2100 * 2100 cells by itself.
  for (auto& layer : m.layers) layer.clear();
  ASSERT_TRUE(LoadBytes(gamefiles::MakeMapFile(m, noTiles), "MapData/Map002.mps"));
  EXPECT_EQ(map.layers[0].size(), 2100u * 2100u);
  EXPECT_EQ(map.Tile(2, 2099, 2099), MapData::kEmptyTile);
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_EQ(BoxCount(), 0u);
}

// A map without stored tiles whose size no memory can hold is refused as
// too large (it is not damaged data), and keeps its name.
TEST_F(MapFiles, MapsBeyondMemoryAreRefusedAndKeepTheirName) {
  // The bound is the memory divided by 24, but not below the fixed minimum: 0 bytes still allow
  // kAlwaysAffordableCells, and 24 GiB allow 2^30 cells. The largest input must not wrap when it
  // becomes a signed number.
  EXPECT_EQ(MapData::MaxCellsFor(0), MapData::kAlwaysAffordableCells);
  EXPECT_EQ(MapData::MaxCellsFor(uint64_t{24} << 30), int64_t{1} << 30);
  EXPECT_EQ(MapData::MaxCellsFor(UINT64_MAX), static_cast<int64_t>(UINT64_MAX / 24));
  MapData m;
  m.header.width = 0x40000000;
  m.header.height = 0x40000000;  // 2^60 cells
  for (auto& layer : m.layers) layer.clear();
  gamefiles::MapFileOptions o;
  // Without stored tiles the length of the file says nothing about the size, so only the memory
  // bound can refuse it. The same size with tiles claimed but absent would count as damage, as the
  // damaged sizes below do.
  o.omitTiles = true;
  EXPECT_FALSE(LoadBytes(gamefiles::MakeMapFile(m, o), "MapData/Huge.mps"));
  ExpectLastBox(FormatText(TranslateText("ファイル %s は大きすぎるため読み込めません。"), "MapData/Huge.mps"),
                TranslateText("マップ移動エラー"));
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_TRUE(Exists("Data/MapData/Huge.mps"));
  EXPECT_EQ(map.header.width, 20);  // the empty default map
  EXPECT_EQ(map.layers[0].size(), 20u * 15u);
}

// The copy an earlier start set aside is named under the box of a missing
// file only: a file that is there but cannot be read (a folder at its name)
// is told as what it is, even with a ".broken" copy beside it.
TEST_F(MapFiles, TheBrokenCopyIsNamedOnlyForAMissingFile) {
  Put("Data/MapData/Gone.mps.broken", {9});
  EXPECT_FALSE(map.Load("Data/", "MapData/Gone.mps"));
  EXPECT_NE(LastBoxText().find(u"Gone.mps.broken"), std::u16string::npos);
  std::filesystem::create_directories(folder_ + "/Data/MapData/Folder.mps");
  Put("Data/MapData/Folder.mps.broken", {9});
  Platform::InvalidateFolderCache();
  EXPECT_FALSE(map.Load("Data/", "MapData/Folder.mps"));
  EXPECT_NE(LastBoxText().find(std::u16string(Utf8ToWide(TranslateText("フォルダーです")))), std::u16string::npos);
  EXPECT_EQ(LastBoxText().find(u"Folder.mps.broken"), std::u16string::npos);
}

TEST_F(MapFiles, CheckByteMismatchRenamesAndTakesTheFatalPath) {
  gamefiles::MapFileOptions o;
  o.plain = false;
  o.seeds = {1, 2, 3};
  std::vector<uint8_t> bytes = gamefiles::MakeMapFile(SampleMap(), o);
  // One flipped bit in the head is enough to make the check fail.
  bytes[2] ^= 0x01;
  Put("Data/MapData/Map001.mps.broken", {9});  // the first new name is taken
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_EQ(FatalShutdownExitCode(), 1);
  EXPECT_FALSE(Exists("Data/MapData/Map001.mps"));
  // With ".broken" taken, an x is added until the name is free, so the copy set aside earlier is
  // not overwritten.
  EXPECT_TRUE(Exists("Data/MapData/Map001.mps.brokenx"));
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  std::string text = FormatText(
      TranslateText("ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。"),
      "Data/MapData/Map001.mps");
  EXPECT_EQ(RecordedErrorReports()[0].line1, text);
  EXPECT_EQ(RecordedErrorReports()[0].line2, "Data/MapData/Map001.mps.brokenx");
  ExpectLastBox(text + "\nData/MapData/Map001.mps.brokenx", TranslateText("エラー"));
  // An empty default map is left, never a half-read one.
  EXPECT_TRUE(map.events.empty());
  EXPECT_EQ(map.layers[0].size(), 20u * 15u);
}

// Seeds in a plain file turn on the check but not the unscrambling, so the untouched file has to
// load first; the changed one then fails for its changed byte.
TEST_F(MapFiles, PlainFileWithSeedsIsVerifiedNotUnscrambled) {
  gamefiles::MapFileOptions o;
  o.plain = true;
  o.seeds = {0, 0, 4};
  std::vector<uint8_t> bytes = gamefiles::MakeMapFile(SampleMap(), o);
  ASSERT_TRUE(LoadBytes(bytes));
  // The length of the name stands at 25 to 28 and its text begins at 29, so this changes the
  // second byte of the text and no size or count.
  bytes[30] ^= 0x40;  // change a byte of the map name
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_TRUE(FatalShutdownRequested());
  // Without seeds nothing is verified: the changed byte loads.
  ClearFatalShutdownRequest();
  o.seeds = {0, 0, 0};
  bytes = gamefiles::MakeMapFile(SampleMap(), o);
  bytes[30] ^= 0x40;
  EXPECT_TRUE(LoadBytes(bytes, "MapData/Map002.mps"));
  EXPECT_FALSE(FatalShutdownRequested());
}

// The sizes are chosen to break careless arithmetic: 65536 * 65536 is 2^32 and becomes 0 in 32
// bits, 0x40000000 * 3 no longer fits a signed 32-bit number, and a negative side must be refused
// even where no tiles are stored.
TEST_F(MapFiles, DamagedSizesAndCountsNeverReadPastTheEnd) {
  struct Case {
    int32_t width, height, eventCount;
    bool omitTiles;
  };
  const Case cases[] = {
      {-1, 5, 0, true},          {5, -1, 0, false},         {65536, 65536, 0, false},
      {4, 3, 0x7FFFFFFF, false}, {0x40000000, 3, 0, false},
  };
  for (const Case& c : cases) {
    ClearFatalShutdownRequest();
    MapData m;
    m.header.width = c.width;
    m.header.height = c.height;
    for (auto& layer : m.layers) layer.clear();
    gamefiles::MapFileOptions o;
    o.omitTiles = c.omitTiles;
    std::vector<uint8_t> bytes = gamefiles::MakeMapFile(m, o);
    if (c.eventCount != 0) {
      // Patch the stored event count (after the name "なし" text).
      size_t at = 25 + 4 + EncodeLength(m.header.name) + 12;
      for (int k = 0; k < 4; ++k) bytes[at + static_cast<size_t>(k)] = static_cast<uint8_t>(c.eventCount >> (8 * k));
    }
    EXPECT_FALSE(LoadBytes(bytes)) << c.width << "x" << c.height;
    EXPECT_TRUE(FatalShutdownRequested());
    // The failed load has renamed the map to this name. Removing it lets the next case start from
    // the same folder, without names growing by an x each time.
    std::filesystem::remove(folder_ + "/Data/MapData/Map001.mps.broken");
    Platform::InvalidateFolderCache();
  }
}

// Tries the lengths 0, 7, 14 and so on, starting with an empty file. The condition keeps at least
// two bytes off the end, so a file that lacks nothing but its end byte is not among them.
TEST_F(MapFiles, EveryTruncationIsDamaged) {
  std::vector<uint8_t> whole = gamefiles::MakeMapFile(SampleMap(), {});
  for (size_t cut = 0; cut + 1 < whole.size(); cut += 7) {
    ClearFatalShutdownRequest();
    EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))))
        << cut;
    EXPECT_TRUE(FatalShutdownRequested()) << cut;
    std::filesystem::remove(folder_ + "/Data/MapData/Map001.mps.broken");
    Platform::InvalidateFolderCache();
  }
}

TEST_F(MapFiles, TheLastEventsSmallestPagesEndTheFile) {
  // Pages with nothing but their end line are the smallest stored pages:
  // the file holds just the last event's later pages, and they load.
  MapData m = SampleMap();
  m.events.resize(1);
  EventPage smallest;
  // One command line without arguments, the end line. A guard that assumed more bytes for a page
  // than this takes would refuse a valid file.
  smallest.commands.resize(1);
  m.events[0].pages = {SamplePage(0), smallest, smallest};
  m.events[0].pageCount = 3;
  ASSERT_TRUE(LoadBytes(gamefiles::MakeMapFile(m, {})));
  EXPECT_FALSE(FatalShutdownRequested());
  ASSERT_EQ(map.events.size(), 1u);
  ASSERT_EQ(map.events[0].pages.size(), 3u);
  ExpectSamplePage(map.events[0].pages[0], 0);
  EXPECT_EQ(map.events[0].pages[2].commandCount, 1);
}

// Unlike a page count of 0, which is accepted, a page with no command line at all counts as
// damage, since even an empty page holds its end line.
TEST_F(MapFiles, PageWithoutCommandLinesIsDamaged) {
  MapData m = SampleMap();
  m.events.resize(1);
  m.events[0].pages[0].commands.clear();
  EXPECT_FALSE(LoadBytes(gamefiles::MakeMapFile(m, {})));
  EXPECT_TRUE(FatalShutdownRequested());
}

// ---- Pages ----

class FakeValues : public ConditionValueSource {
 public:
  std::map<int32_t, int32_t> values;
  // The ids in the order they were asked for, which shows the rewriting of ids and where the
  // evaluation stopped.
  std::vector<int32_t> asked;
  // Numbers below 1000000 stand for themselves, so a condition can compare with a plain 5. Higher
  // ids are looked up, and an id that was not set gives 0.
  int32_t GetNumber(int32_t id) override {
    asked.push_back(id);
    if (id < 1000000) return id;
    auto it = values.find(id);
    return it == values.end() ? 0 : it->second;
  }
};

// A single stored option byte loads as {9, 0, 0}. The two zeros are filled in and not taken from
// the data, which the final position proves: reading on would shift whatever follows the page.
TEST_F(MapFiles, PageOptionsNeverShrinkBelowThree) {
  EventPage p = SamplePage(1);
  p.options = {9};
  gamefiles::ByteWriter w;
  gamefiles::WriteEventPage(w, p);
  DataFileBuffer b;
  b.Reset(w.bytes);
  EventPage read;
  ASSERT_TRUE(read.Read(b));
  EXPECT_EQ(read.options, (std::vector<uint8_t>{9, 0, 0}));
  EXPECT_EQ(static_cast<size_t>(b.position), w.bytes.size());
}

// For event 7 the id 1000035 splits into event 3 and variable 5; on the variable side the 3 gives
// way to 7, making 1000000 + 7 * 10 + 5 = 1000075. The value side keeps that id and rewrites just
// the forms such as 1100035, which name the event itself. 999999 and 1200000 lie right outside the
// ranges and stay as they are.
TEST_F(MapFiles, ConditionIdsAreRewrittenRelativeToTheEvent) {
  struct Case {
    int32_t id, eventId, variableSide, valueSide;
  };
  const Case cases[] = {
      {1000035, 7, 1000075, 1000035}, {1100035, 7, 1000075, 1000075}, {1199999, 2, 1000029, 1000029},
      {9190004, 12, 9100124, 9100124}, {2000000, 7, 2000000, 2000000}, {5, 7, 5, 5},
      {999999, 7, 999999, 999999},     {1200000, 7, 1200000, 1200000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EventPage::ConditionVariableId(c.id, c.eventId), c.variableSide) << c.id;
    EXPECT_EQ(EventPage::ConditionValueId(c.id, c.eventId), c.valueSide) << c.id;
  }
}

// The high digit selects the comparison: 0 greater, 1 at least, 2 equal, 3 at most, 4 less, 5 not
// equal, 6 all bits of b set in a. For the last, 7 & 5 is 5 and holds, while 4 & 5 is 4 and does
// not. The digits 7 and F have no comparison and fail.
TEST_F(MapFiles, ConditionsCompareWithEveryOperator) {
  struct Case {
    uint8_t op;
    int32_t a, b;
    bool holds;
  };
  const Case cases[] = {
      {0x01, 6, 5, true},  {0x01, 5, 5, false}, {0x11, 5, 5, true},  {0x11, 4, 5, false},
      {0x21, 5, 5, true},  {0x21, 4, 5, false}, {0x31, 5, 5, true},  {0x31, 6, 5, false},
      {0x41, 4, 5, true},  {0x41, 5, 5, false}, {0x51, 4, 5, true},  {0x51, 5, 5, false},
      {0x61, 7, 5, true},  {0x61, 4, 5, false}, {0x71, 5, 5, false}, {0xF1, 5, 5, false},
  };
  for (const Case& c : cases) {
    EventPage p;
    p.conditionOps[0] = c.op;
    p.conditionVariables[0] = 2000000;
    // Stays below 1000000, so the fake source returns the number itself.
    p.conditionValues[0] = c.b;
    FakeValues v;
    v.values[2000000] = c.a;
    EXPECT_EQ(p.ConditionsMet(3, v), c.holds) << std::hex << int(c.op) << " " << c.a << " " << c.b;
  }
}

TEST_F(MapFiles, ConditionsStopAtTheFirstOneNotInUse) {
  FakeValues v;
  EventPage p;
  EXPECT_TRUE(p.ConditionsMet(0, v));  // default page
  EXPECT_TRUE(v.asked.empty());
  p.conditionOps = {0x20, 0x71, 0x71, 0x71};  // failing ops after an unused slot 0
  EXPECT_TRUE(p.ConditionsMet(0, v));
  // Two conditions are in use and the third is not, so the failing 0x71 in the last slot must not
  // be reached.
  p.conditionOps = {0x21, 0x21, 0x20, 0x71};
  p.conditionVariables = {1000035, 9190004, 0, 0};
  p.conditionValues = {5, 1100001, 0, 0};
  v.values[1000075] = 5;  // self variable 5 of event 7
  v.values[9100074] = 3;  // attribute 4 of event 7
  v.values[1000071] = 3;  // self variable 1 of event 7
  EXPECT_TRUE(p.ConditionsMet(7, v));
  // Both sides go through the source, variable before value. The second value, 1100001, was asked
  // for as 1000071, the variable 1 of event 7.
  EXPECT_EQ(v.asked, (std::vector<int32_t>{1000075, 5, 9100074, 1000071}));
  v.values[1000075] = 4;
  EXPECT_FALSE(p.ConditionsMet(7, v));
}

}  // namespace
