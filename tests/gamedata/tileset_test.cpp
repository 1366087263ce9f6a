#include <gtest/gtest.h>

#include <cstdint>

#include "catalogue/text_catalogue.h"
#include "gamedata/tileset.h"
#include "services/resource_budgets.h"
#include "tests/gamedata/gamedata_fixture.h"

namespace {

class Tilesets : public GameDataTest {
 protected:
  std::vector<Tileset> list = InitTilesetList();
  const std::string kPath = "Data/BasicData/TileSetData.dat";
  int LoadBytes(const std::vector<uint8_t>& bytes) {
    Put(kPath, bytes);
    return LoadTilesets(list, "Data/");
  }
};

Tileset Stored(int index, size_t entries) {
  Tileset t;
  t.name = kJapanese + std::to_string(index);
  for (size_t i = 0; i < 32; ++i) t.images[i] = "MapChip/" + std::to_string(index) + "_" + std::to_string(i) + ".png";
  t.tileBytes.resize(entries);
  t.tileFlags.resize(entries);
  for (size_t i = 0; i < entries; ++i) {
    t.tileBytes[i] = static_cast<uint8_t>(i + 1);
    t.tileFlags[i] = static_cast<int32_t>(0x1000 * index + i + 1);
  }
  return t;
}

TEST_F(Tilesets, DefaultTileset) {
  Tileset t;
  ASSERT_EQ(t.tileBytes.size(), 32u);
  ASSERT_EQ(t.tileFlags.size(), 32u);
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(t.tileBytes[i], i);
    EXPECT_EQ(t.tileFlags[i], 0);
  }
  EXPECT_EQ(InitTilesetList().size(), 1u);
}

TEST_F(Tilesets, ReadsEveryHeaderFormPlainAndScrambledCodePageAndUtf8) {
  for (const FileForm& form : AllFileForms()) {
    SCOPED_TRACE(form.label);
    list = InitTilesetList();
    ASSERT_EQ(LoadBytes(gamefiles::MakeTilesetFile({Stored(0, 40), Stored(1, 40)}, 4, HeaderFor(form))), 1);
    EXPECT_EQ(g_TilesetFormat, 4);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, kJapanese + "1");
    EXPECT_EQ(list[1].images[31], "MapChip/1_31.png");
    EXPECT_EQ(list[0].tileBytes, Stored(0, 40).tileBytes);  // format 4 is taken as stored
    EXPECT_EQ(list[1].tileFlags, Stored(1, 40).tileFlags);
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_FALSE(FatalShutdownRequested());
  }
}

// Format 1 by hand: 8 images, byte flags, then the two insertions.
TEST_F(Tilesets, HandWrittenFormatOneFixture) {
  std::vector<uint8_t> f = {0, 'Z', 0, 0, 'A', 'R', 'U', 'N', 'M', 0, 0xCF, 1, 0, 0, 0};
  auto text = [&](const std::string& s) {
    f.push_back(static_cast<uint8_t>(s.size() + 1));
    f.insert(f.end(), {0, 0, 0});
    f.insert(f.end(), s.begin(), s.end());
    f.push_back(0);
  };
  text("T");
  for (int i = 0; i < 8; ++i) text(i == 0 ? "base.png" : "");
  f.push_back(0xFF);
  f.insert(f.end(), {40, 0, 0, 0});
  for (int i = 0; i < 40; ++i) f.push_back(static_cast<uint8_t>(100 + i));
  f.push_back(0);
  f.insert(f.end(), {40, 0, 0, 0});
  for (int i = 0; i < 40; ++i) f.push_back(i == 0 ? 0x10 : i == 1 ? 0x01 : i == 8 ? 0x80 : 0);
  f.push_back(0xCF);
  ASSERT_EQ(LoadBytes(f), 1);
  EXPECT_EQ(g_TilesetFormat, 1);
  ASSERT_EQ(list.size(), 1u);
  const Tileset& t = list[0];
  EXPECT_EQ(t.name, "T");
  EXPECT_EQ(t.images[0], "base.png");
  EXPECT_EQ(t.images[8], "");
  ASSERT_EQ(t.tileBytes.size(), 64u);
  ASSERT_EQ(t.tileFlags.size(), 64u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(t.tileBytes[i], 100 + i);
  for (size_t i = 8; i < 32; ++i) {
    EXPECT_EQ(t.tileBytes[i], 0) << i;
    EXPECT_EQ(t.tileFlags[i], 0) << i;
  }
  for (size_t i = 32; i < 64; ++i) EXPECT_EQ(t.tileBytes[i], 100 + i - 24);
  EXPECT_EQ(t.tileFlags[0], 0x210);  // 0x10 gets 0x200
  EXPECT_EQ(t.tileFlags[1], 0x01);
  EXPECT_EQ(t.tileFlags[32], 0x80);  // stored entry 8
}

TEST_F(Tilesets, OlderFormatsGetTheirInsertions) {
  struct Case {
    int format;
    size_t storedEntries, loadedEntries;
    bool adjusts;
    size_t lastStoredImage;
  };
  const Case cases[] = {{1, 40, 64, true, 8}, {2, 40, 64, true, 8}, {3, 48, 64, false, 16}, {4, 64, 64, false, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Tileset stored = Stored(1, c.storedEntries);
    const int32_t firstFlag = c.format == 1 ? 0x10 : 0x100;  // format 1 stores bytes
    stored.tileFlags[0] = firstFlag;
    stored.tileFlags[c.storedEntries - 1] = 0x10;
    ASSERT_EQ(LoadBytes(gamefiles::MakeTilesetFile({stored}, c.format, {})), 1);
    const Tileset& t = list[0];
    ASSERT_EQ(t.tileBytes.size(), c.loadedEntries);
    ASSERT_EQ(t.tileFlags.size(), c.loadedEntries);
    EXPECT_EQ(t.tileFlags[0], c.adjusts ? firstFlag + 0x200 : firstFlag);
    EXPECT_EQ(t.tileFlags.back(), c.adjusts ? 0x210 : 0x10);
    EXPECT_EQ(t.tileBytes.back(), static_cast<uint8_t>(c.storedEntries));
 EXPECT_EQ(t.images[c.lastStoredImage - 1], "MapChip/1_" + std::to_string(c.lastStoredImage - 1) + ".png");
    if (c.lastStoredImage < 32) EXPECT_EQ(t.images[c.lastStoredImage], "");
    if (c.format == 2) EXPECT_EQ(t.tileFlags[32], 0x1009);  // int32 flags in format 2
    if (c.format == 3) {
      EXPECT_EQ(t.tileBytes[15], 16);  // entries 0..15 as stored
      EXPECT_EQ(t.tileBytes[16], 0);
      EXPECT_EQ(t.tileBytes[32], 17);
    }
  }
}

// Format 2 stores whole int32 flag words; the 0x200 adjustment wraps in 32
// bits like the stored word instead of overflowing (a fuzzer-found fault).
TEST_F(Tilesets, FlagAdjustmentWrapsAtTheTopOfTheWord) {
  Tileset stored = Stored(1, 40);
  stored.tileFlags[0] = INT32_MAX;
  stored.tileFlags[1] = INT32_MAX - 0x200;  // the largest that does not wrap
  stored.tileFlags[2] = INT32_MIN | 0x10;
  ASSERT_EQ(LoadBytes(gamefiles::MakeTilesetFile({stored}, 2, {})), 1);
  const Tileset& t = list[0];
  EXPECT_EQ(t.tileFlags[0], static_cast<int32_t>(0x800001FFu));
  EXPECT_EQ(t.tileFlags[1], INT32_MAX);
  EXPECT_EQ(t.tileFlags[2], static_cast<int32_t>(0x80000210u));
}

TEST_F(Tilesets, ShortTablesArePaddedBeforeTheInsertion) {
  Tileset stored = Stored(0, 3);
  ASSERT_EQ(LoadBytes(gamefiles::MakeTilesetFile({stored}, 1, {})), 1);
  const Tileset& t = list[0];
  ASSERT_EQ(t.tileBytes.size(), 32u);
  EXPECT_EQ(t.tileBytes[2], 3);
  for (size_t i = 3; i < 32; ++i) EXPECT_EQ(t.tileBytes[i], 0);
}

TEST_F(Tilesets, ListTakesTheFileCount) {
  list.resize(5);
  ASSERT_EQ(LoadBytes(gamefiles::MakeTilesetFile({Stored(0, 64), Stored(1, 64), Stored(2, 64)}, 4, {})), 1);
  EXPECT_EQ(list.size(), 3u);
}

TEST_F(Tilesets, FailuresAndTheirMessages) {
  EXPECT_EQ(LoadTilesets(list, "Data/"), 0);  // missing: no message
  EXPECT_EQ(BoxCount(), 0u);

  // A format not known (a newer editor's): no box, the game goes on and
  // the file keeps its name and bytes; the line on standard error says
  // which file and which byte (it was set aside as damaged).
  gamefiles::HeaderOptions checked;
  checked.seeds = {9, 0, 0};
  std::vector<uint8_t> bytes = gamefiles::MakeTilesetFile({Stored(0, 64)}, 4, checked);
  bytes[10] = 0xD3;
  g_TilesetFormat = 2;
  g_UiLanguage = 1;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadBytes(bytes), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("runner: Data/BasicData/TileSetData.dat: the format byte at offset 10, 0xD3, is of a format "
                      "this runner does not know (a newer editor may have written the file); the game goes on "
                      "without this file\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(g_TilesetFormat, 2);
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_FALSE(Exists("Data/BasicData/TileSetData.dat.broken"));
  EXPECT_EQ(ReadFile("Data/BasicData/TileSetData.dat"), bytes);
  g_UiLanguage = 0;

  EXPECT_EQ(LoadBytes(gamefiles::MakeTilesetFile({Stored(0, 64), Stored(1, 64)}, 4, {}, 0xD0)), 0);
  ExpectLastBox(TranslateText("タイルセットデータの読み込みに失敗しました"), TranslateText("ファイル読み込みエラー"));
  EXPECT_EQ(list.size(), 2u);  // read so far stays

  // A bad marker shows its box and reading goes on.
  std::vector<uint8_t> marked = gamefiles::MakeTilesetFile({Stored(0, 64)}, 1, {});
  size_t markerAt = marked.size() - 1 - 64 - 4 - 1 - 64 - 4 - 1;
  ASSERT_EQ(marked[markerAt], 0xFF);
  marked[markerAt] = 0xFE;
  EXPECT_EQ(LoadBytes(marked), 1);
  ExpectLastBox(TranslateText("タイルセットのロードに失敗しました、ファイル破損の可能性があります"), "");
  EXPECT_FALSE(FatalShutdownRequested());
}

TEST_F(Tilesets, CheckByteMismatchAndTruncationTakeTheFatalPath) {
  gamefiles::HeaderOptions h;
  h.form = HeaderForm::Scrambled;
  h.seeds = {10, 20, 30};
  std::vector<uint8_t> bytes = gamefiles::MakeTilesetFile({Stored(0, 64)}, 4, h);
  bytes[2] ^= 0x80;
  EXPECT_EQ(LoadBytes(bytes), 0);
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_TRUE(Exists(kPath + ".broken"));
  EXPECT_FALSE(Exists(kPath));

  std::vector<uint8_t> whole = gamefiles::MakeTilesetFile({Stored(0, 64)}, 2, {});
  // Every fifth length, and the file short of only its end byte.
  std::vector<size_t> cuts;
  for (size_t cut = 0; cut < whole.size(); cut += 5) cuts.push_back(cut);
  cuts.push_back(whole.size() - 1);
  for (const size_t cut : cuts) {
    ClearFatalShutdownRequest();
    std::filesystem::remove(folder_ + "/" + kPath + ".broken");
    EXPECT_EQ(LoadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))), 0);
    EXPECT_TRUE(FatalShutdownRequested()) << cut;
  }
}

// A tileset whose flag count is below zero fails the load even where the
// byte after the count happens to be the end byte.
TEST_F(Tilesets, ANegativeCountTakesTheFatalPath) {
  std::vector<uint8_t> bytes = gamefiles::MakeTilesetFile({Stored(0, 64)}, 4, {});
  const size_t countAt = bytes.size() - 1 - 64 * 4 - 4;
  for (size_t i = 0; i < 4; ++i) bytes[countAt + i] = 0xFF;  // -1
  bytes[countAt + 4] = 0xCF;
  EXPECT_EQ(LoadBytes(bytes), 0);
  EXPECT_TRUE(FatalShutdownRequested());
}

// A count that the file's bytes at its format's smallest tile set, or the
// tile-set budget, cannot hold is damage found before the list grows (a
// record takes some 2 KB: the list grew to the count first, 3.4 GB for a
// 64 MB file of empty tile sets). A count at the budget is read.
TEST_F(Tilesets, ACountTheFileOrTheBudgetCannotHoldIsDamagedBeforeTheListGrows) {
  EXPECT_EQ(MinStoredTileset(1), 46u);
  EXPECT_EQ(MinStoredTileset(2), 46u);
  EXPECT_EQ(MinStoredTileset(3), 78u);
  EXPECT_EQ(MinStoredTileset(4), 142u);
  constexpr size_t kCountAt = 11;  // after the header and the format byte
  const std::vector<uint8_t> one = gamefiles::MakeTilesetFile({Stored(0, 64)}, 4, {});
  ASSERT_EQ(one[kCountAt - 1], 0xD2);
  ASSERT_EQ(one[kCountAt], 1);
  // As many format-1 tile sets as the bytes after the count hold: more than
  // format 4 can.
  const uint64_t afterCount = one.size() - kCountAt - 4;
  const uint32_t claimed = static_cast<uint32_t>(afterCount / MinStoredTileset(1));
  ASSERT_GT(static_cast<uint64_t>(claimed) * MinStoredTileset(4), afterCount);
  std::vector<uint8_t> crafted = one;
  for (size_t i = 0; i < 4; ++i) crafted[kCountAt + i] = static_cast<uint8_t>(claimed >> (8 * i));

  ResourceBudgets three;
  three.tilesets = 3;
  const std::vector<Tileset> four(4, Stored(1, 16));
  const std::vector<Tileset> threeSets(3, Stored(1, 16));
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    bool read;
    size_t listSize;
  } cases[] = {
      {"a count the bytes hold at format 1 but not at format 4", crafted, false, 1},
      {"one tile set more than the budget", gamefiles::MakeTilesetFile(four, 2, {}), false, 1},
      {"as many as the budget", gamefiles::MakeTilesetFile(threeSets, 2, {}), true, 3},
  };
  ScopedBudgetsForTesting budgets(three);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    list = InitTilesetList();
    ClearFatalShutdownRequest();
    std::filesystem::remove(folder_ + "/" + kPath + ".broken");
    EXPECT_EQ(LoadBytes(c.bytes), c.read ? 1 : 0);
    EXPECT_EQ(list.size(), c.listSize);
    EXPECT_EQ(FatalShutdownRequested(), !c.read);  // the damaged file's report and end
  }
}

// Format 1 stores a flag in a byte and the list holds it in four, so the
// records may pass the file budget though the file fits it. The tile sets
// share one room: a later tile set whose names pass what an earlier one's
// widened table left is damaged, one whose names fit is read.
TEST_F(Tilesets, NamesCountWithTheTablesOldFormatsWiden) {
  constexpr size_t kFlags = 100000;  // 100 KB stored, 400 KB held
  ResourceBudgets lowered;
  lowered.fileBytes = 512 * 1024;
  ScopedBudgetsForTesting budgets(lowered);
  Tileset wide = Stored(1, 0);
  wide.tileFlags.assign(kFlags, 0x1);
  Tileset named = Stored(2, 0);
  for (const auto& [nameBytes, read] : {std::pair{size_t{100000}, true}, std::pair{size_t{150000}, false}}) {
    SCOPED_TRACE(nameBytes);
    named.name = std::string(nameBytes, 'n');
    const std::vector<uint8_t> file = gamefiles::MakeTilesetFile({wide, named}, 1, {});
    ASSERT_LT(file.size(), static_cast<size_t>(lowered.fileBytes) / 2);
    list = InitTilesetList();
    ClearFatalShutdownRequest();
    std::filesystem::remove(folder_ + "/" + kPath + ".broken");
    EXPECT_EQ(LoadBytes(file), read ? 1 : 0);
    EXPECT_EQ(FatalShutdownRequested(), !read);
    if (read) EXPECT_EQ(list[1].name, named.name);
  }
}

TEST_F(Tilesets, ChipNumbersConvertByTheTable) {
  struct Case {
    int32_t chip, index;
    bool reported;
  };
  const Case cases[] = {
      {8, 32, false},   {9, 33, false},   {1000, 1024, false}, {7, 7, false},  {0, 0, false},
      {-11, 8, false},  {-34, 31, false}, {-20, 17, false},    {-1, 0, true},  {-10, 0, true},
      {-35, 0, true},   {INT32_MIN, 0, true}, {INT32_MAX - 24, INT32_MAX, false},
      {INT32_MAX - 23, 0, true}, {INT32_MAX, 0, true},
  };
  for (const Case& c : cases) {
    ClearRecordedErrorReports();
    EXPECT_EQ(ChipNumberToTileIndex(c.chip), c.index) << c.chip;
    ASSERT_EQ(RecordedErrorReports().size(), c.reported ? 1u : 0u) << c.chip;
    if (c.reported) {
      const ErrorReport& r = RecordedErrorReports()[0];
      EXPECT_TRUE(r.flushSaves);
      EXPECT_EQ(r.line1, TranslateText("チップ番号変換に失敗しました、開発者に連絡してください"));
      EXPECT_EQ(r.line2, FormatText(TranslateText("変換しようとしたチップ番号 [%d]"), c.chip));
    }
  }
  SetErrorLocationFunction([]() { return std::string("where"); });
  ClearRecordedErrorReports();
  ChipNumberToTileIndex(-5);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line3, "where");
  SetErrorLocationFunction(nullptr);
}

}  // namespace
