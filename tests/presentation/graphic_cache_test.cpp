// The graphic cache: grids and cells, one entry per name, failures reported
// once and never standing in for another image, reloads with one path rule,
// and the uncached divided load.
#include "presentation/graphic_cache.h"

#include "services/game_globals.h"
#include "shell/errors/error_box.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/support/image_writer.h"

namespace {

using gfxtest::ImagePixel;

// Premultiplied opaque colour as the cache's images hold it.
constexpr uint32_t kOpaqueRed = 0xFFFF0000u, kOpaqueBlue = 0xFF0000FFu;

// Each test starts from an empty cache, because the tests check absolute values: entry index 0,
// the number of entries, the number of reports. The cache and the data path are globals, so an
// entry left by an earlier test would shift those numbers.
class GraphicCacheTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    Platform::ReleaseAllImages();
    ClearGraphicCache();
    // The trailing slash matters: the paths expected in the reports are this prefix directly
    // followed by the image name.
    g_GameDataPath = folder_ + "/Data/";
    SetErrorBoxShowsReports(true);
  }
  void TearDown() override {
    ClearGraphicCache();
    Platform::ReleaseAllImages();
    SetErrorBoxShowsReports(false);
    GameDataTest::TearDown();
  }
  // A sheet of columns x rows cells, cell i coloured 0xFF000000 + i + 1.
  void PutSheet(const std::string& name, int columns, int rows, int cellW, int cellH) {
    std::vector<uint32_t> colours;
    // Handle 0 of an entry is the whole image and the cells follow from 1, so the + 1 makes a
    // cell's colour number equal to its handle index: handle 9 shows 0xFF000009.
    for (int i = 0; i < columns * rows; ++i) colours.push_back(0xFF000000u + static_cast<uint32_t>(i + 1));
    Put("Data/" + name, imagefiles::CellSheet(columns, rows, cellW, cellH, colours));
  }
  static int Width(Platform::Handle h) {
    // If the size call leaves these untouched, the result is -1, which no test expects as a width.
    int w = -1, hgt = -1;
    Platform::GetImageSize(h, &w, &hgt);
    return w;
  }
  static size_t Reports() { return RecordedErrorReports().size(); }
};

// With mode 1 the first two arguments are a cell's size in pixels. The sheet is 256 x 128, so 32 x
// 32 gives 256 / 32 = 8 columns and 128 / 32 = 4 rows, and the entry holds 1 + 32 = 33 handles.
TEST_F(GraphicCacheTest, GridModeOneTurnsCellSizesIntoDivisionsAndCellsFollowRowByRow) {
  PutSheet("Sheet.png", 8, 4, 32, 32);
  ASSERT_TRUE(LoadGraphic(32, 32, 1, "Sheet.png"));
  const int32_t e = FindGraphicEntry("Sheet.png");
  // The divisions are read at index 0 below, so the entry has to be the first one.
  ASSERT_EQ(e, 0);
  EXPECT_EQ(g_GraphicCache.xDivisions[0], 8);
  EXPECT_EQ(g_GraphicCache.yDivisions[0], 4);
  ASSERT_EQ(GraphicCacheHandleCount(e), 33);
  EXPECT_EQ(Width(GraphicCacheHandle(e, 0)), 256);
  EXPECT_EQ(ImagePixel(GraphicCacheHandle(e, 1), 0, 0), 0xFF000001u) << "top-left cell";
  // Handle 9 is the ninth cell, and with 8 cells in a row it opens row 2. Pixel (31, 31) is the
  // cell's far corner, so its full size is checked too.
  EXPECT_EQ(ImagePixel(GraphicCacheHandle(e, 9), 31, 31), 0xFF000009u) << "first cell of row 2";
  // Valid handle indices run from 0 to 32. One past the end, a negative index and an entry that
  // does not exist all give no handle.
  EXPECT_EQ(GraphicCacheHandle(e, 33), Platform::kNoHandle);
  EXPECT_EQ(GraphicCacheHandle(e, -1), Platform::kNoHandle);
  EXPECT_EQ(GraphicCacheHandle(1, 0), Platform::kNoHandle);

  // A second load with other counts keeps the first grid and reads nothing.
  ASSERT_TRUE(LoadGraphic(2, 2, 0, "Sheet.png"));
  // A 2 x 2 grid would have left 1 + 4 = 5 handles.
  EXPECT_EQ(GraphicCacheHandleCount(e), 33);
  EXPECT_EQ(Reports(), 0u);
}

// With mode 0 the arguments are counts. 100 / 3 is 33, so three cells cover 99 pixels each way and
// the last pixel column and row belong to no cell. The entry has 1 + 9 = 10 handles.
TEST_F(GraphicCacheTest, DivisionCountsLeaveTheRemainderOutAndNarrowImagesGetNoCells) {
  PutSheet("Hundred.png", 1, 1, 100, 100);
  ASSERT_TRUE(LoadGraphic(3, 3, 0, "Hundred.png"));
  const int32_t e = FindGraphicEntry("Hundred.png");
  ASSERT_EQ(GraphicCacheHandleCount(e), 10);
  EXPECT_EQ(Width(GraphicCacheHandle(e, 9)), 33);

  PutSheet("Narrow.png", 1, 1, 16, 16);
  // 16 / 32 is 0 divisions, yet the load still succeeds because the whole image is usable.
  ASSERT_TRUE(LoadGraphic(32, 32, 1, "Narrow.png"));
  EXPECT_EQ(GraphicCacheHandleCount(FindGraphicEntry("Narrow.png")), 1) << "only the whole image";

  // Two real files that differ in letter case alone, which needs a file system that keeps them
  // apart. An exact name then finds its own file and does not share the other's entry.
  PutSheet("case.png", 1, 1, 4, 4);
  PutSheet("CASE.png", 1, 1, 4, 4);
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "case.png"));
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "CASE.png"));
  EXPECT_NE(FindGraphicEntry("case.png"), FindGraphicEntry("CASE.png"));
}

// Divisions past the image's size give cells of no pixels: none are made,
// whatever the count (a cell past the list is no image, as one of no pixels
// draws nothing). Mended: an object tile's frame count of 2,147,483,647
// made as many cells and ended the game out of memory.
TEST_F(GraphicCacheTest, DivisionsPastTheImageMakeNoCells) {
  PutSheet("Sixteen.png", 1, 1, 16, 16);
  struct Row {
    int32_t x, y;
    int32_t handles;  // the whole image and the cells
  };
  // 16 x 16 is the finest grid that still gives cells of one pixel: 1 + 256 = 257 handles. At 17
  // across, 16 / 17 is 0 pixels, so the whole image alone remains. One bad axis is enough to drop
  // the cells, and a negative count is treated the same way.
  const Row rows[] = {{16, 16, 257}, {17, 1, 1}, {1, 100000, 1}, {100000, 1, 1}, {1, INT32_MAX, 1},
                      {INT32_MAX, INT32_MAX, 1}, {INT32_MIN, 2, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << " x " << row.y);
    // An entry keeps its first grid, so without this clear the later rows would still see the 257
    // handles of the first.
    ClearGraphicCache();
    ASSERT_TRUE(LoadGraphic(row.x, row.y, 0, "Sixteen.png"));
    const int32_t e = FindGraphicEntry("Sixteen.png");
    ASSERT_EQ(GraphicCacheHandleCount(e), row.handles);
    EXPECT_EQ(Width(GraphicCacheHandle(e, 0)), 16);
    EXPECT_EQ(GraphicCacheHandle(e, row.handles), Platform::kNoHandle);
    std::vector<Platform::Handle> cells;
    // The uncached load must follow the same limits. No row is 1 x 1, so the list is filled here
    // even when the grid gives no cells.
    const Platform::Handle whole = LoadDividedGraphic(row.x, row.y, &cells, false, "Sixteen.png");
    ASSERT_EQ(cells.size(), static_cast<size_t>(row.handles));
    EXPECT_EQ(cells[0], whole);
  }
}

TEST_F(GraphicCacheTest, AMissingImageIsReportedOnceAndNeverStandsInForAnother) {
  PutSheet("First.png", 1, 1, 4, 4);
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "First.png"));
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "Missing.png"));
  EXPECT_EQ(FindGraphicEntry("Missing.png"), -1) << "entry 0 is another image";
  // The -1 of a failed search can be passed straight on as an entry index and yields no handle.
  EXPECT_EQ(GraphicCacheHandle(FindGraphicEntry("Missing.png"), 0), Platform::kNoHandle);
  ASSERT_EQ(Reports(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "■LoadGraphic error:以下のファイルが見つかりません");
  EXPECT_EQ(RecordedErrorReports()[0].line2, "■エラー:「Missing.png」が見つかりません\n");
  EXPECT_TRUE(RecordedErrorReports()[0].flushSaves);
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "Missing.png"));
  EXPECT_EQ(Reports(), 1u) << "asked again each frame, reported once";
  // The failed load leaves no entry behind; the one counted is First.png.
  EXPECT_EQ(g_GraphicCache.handles.size(), 1u);
  EXPECT_FALSE(LoadGraphic(1, 1, 0, ""));
  EXPECT_EQ(Reports(), 1u) << "an empty name is not reported";
}

TEST_F(GraphicCacheTest, DecodeFailuresTellMoviesFromOtherFiles) {
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  Put("Data/clip.mp4", junk);
  // The name has .avi in the middle but ends in .png, so it must get the general access error and
  // not the movie one.
  Put("Data/clip.avi.png", junk);
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "clip.mp4"));
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "clip.avi.png"));
  ASSERT_EQ(Reports(), 2u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "■LoadGraphic error:動画ファイルは読み込めません");
  EXPECT_EQ(RecordedErrorReports()[0].line2, "clip.mp4");
  EXPECT_EQ(RecordedErrorReports()[1].line1, "【アクセスエラー】ファイルにアクセスできませんでした。 ");
  EXPECT_EQ(RecordedErrorReports()[1].line3, "clip.avi.png");
  EXPECT_TRUE(g_GraphicCache.handles.empty());
}

TEST_F(GraphicCacheTest, NamesThatLeaveTheDataFolderAreRefused) {
  // This is a real, decodable image, so a refusal below comes from the path and not from a missing
  // or broken file.
  Put("Outside.png", imagefiles::CellSheet(1, 1, 4, 4, {0xFFFF0000u}));
  for (const std::string& name : {std::string("../Outside.png"), std::string("..\\Outside.png"),
                                 "C:\\" + folder_ + "/Outside.png", folder_ + "/Outside.png"}) {
    EXPECT_FALSE(LoadGraphic(1, 1, 0, name)) << name;
    EXPECT_EQ(FindGraphicEntry(name), -1) << name;
    EXPECT_EQ(LoadDividedGraphic(1, 1, nullptr, true, name), Platform::kNoHandle) << name;
  }
}

TEST_F(GraphicCacheTest, BackslashesAndLetterCaseOfGameDataFindTheFile) {
  std::filesystem::create_directories(folder_ + "/Data/MapChip");
  PutSheet("MapChip/Tiles.png", 1, 1, 4, 4);
  // Folder, file name and extension each differ in case from the file on disk, so matching the
  // last part alone would not find it.
  EXPECT_TRUE(LoadGraphic(1, 1, 0, "mapchip\\tiles.PNG"));
}

TEST_F(GraphicCacheTest, ReloadRefillsOrRebuildsEveryEntryAndGoesOnAfterAMiss) {
  EXPECT_TRUE(ReLoadGraphic(0)) << "an empty cache";
  Put("Data/A.png", imagefiles::CellSheet(2, 1, 4, 4, {0xFFFF0000u, 0xFFFF0000u}));
  Put("Data/B.png", imagefiles::CellSheet(2, 1, 4, 4, {0xFFFF0000u, 0xFFFF0000u}));
  Put("Data/C.png", imagefiles::CellSheet(2, 1, 4, 4, {0xFFFF0000u, 0xFFFF0000u}));
  for (const char* n : {"A.png", "B.png", "C.png"}) ASSERT_TRUE(LoadGraphic(2, 1, 0, n));
  // Handle 2 is the right-hand cell. It is kept across the reload to show that mode 0 puts new
  // pixels into the existing handles.
  const Platform::Handle cellC = GraphicCacheHandle(FindGraphicEntry("C.png"), 2);
  EXPECT_EQ(ImagePixel(cellC, 0, 0), kOpaqueRed);

  // A vanishes (the walk meets it first); B and C turn blue on disk.
  std::filesystem::remove(folder_ + "/Data/A.png");
  // The file was removed directly on disk, so the platform's folder cache is dropped before the
  // reload looks for it.
  Platform::InvalidateFolderCache();
  Put("Data/B.png", imagefiles::CellSheet(2, 1, 4, 4, {0xFF0000FFu, 0xFF0000FFu}));
  Put("Data/C.png", imagefiles::CellSheet(2, 1, 4, 4, {0xFF0000FFu, 0xFF0000FFu}));
  // One miss makes the result false even though the other entries were reloaded.
  EXPECT_FALSE(ReLoadGraphic(0));
  ASSERT_EQ(Reports(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1,
            "■ReLoadGraphic error:ファイル " + folder_ + "/Data/A.png が見つかりません\nA.png");
  EXPECT_EQ(GraphicCacheHandle(FindGraphicEntry("C.png"), 2), cellC) << "refill keeps the handles";
  EXPECT_EQ(ImagePixel(cellC, 0, 0), kOpaqueBlue) << "names after the miss are reloaded too";
  EXPECT_NE(GraphicCacheHandle(FindGraphicEntry("A.png"), 0), Platform::kNoHandle)
      << "the missing one keeps its old image";

  // The two cells now differ in colour, so a rebuild that mixed up their order would show.
  Put("Data/C.png", imagefiles::CellSheet(2, 1, 4, 4, {0xFFFF0000u, 0xFF0000FFu}));
  // Still false, because A.png is still gone. Mode 1 rebuilds the entries, so the handles are
  // fetched again below instead of using cellC.
  EXPECT_FALSE(ReLoadGraphic(1));
  const int32_t c = FindGraphicEntry("C.png");
  ASSERT_EQ(GraphicCacheHandleCount(c), 3) << "rebuilt with the stored divisions";
  EXPECT_EQ(ImagePixel(GraphicCacheHandle(c, 1), 0, 0), kOpaqueRed);
  EXPECT_EQ(ImagePixel(GraphicCacheHandle(c, 2), 0, 0), kOpaqueBlue);
}

TEST_F(GraphicCacheTest, ClearReleasesEveryHandleAndForgetsFailures) {
  const int before = Platform::CountImageHandles();
  PutSheet("Sheet.png", 2, 2, 4, 4);
  ASSERT_TRUE(LoadGraphic(2, 2, 0, "Sheet.png"));
  // Failing first leaves a remembered miss, which the clear has to drop for the load at the end to
  // succeed.
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "Late.png"));
  // The whole image and its 2 x 2 cells make 5 handles; the failed load adds none.
  EXPECT_EQ(Platform::CountImageHandles(), before + 5);
  ClearGraphicCache();
  EXPECT_EQ(Platform::CountImageHandles(), before);
  EXPECT_EQ(FindGraphicEntry("Sheet.png"), -1);
  PutSheet("Late.png", 1, 1, 4, 4);
  EXPECT_TRUE(LoadGraphic(1, 1, 0, "Late.png")) << "a file that appeared loads after a clear";
}

TEST_F(GraphicCacheTest, DividedLoadFillsTheCallersListOnlyForRealGrids) {
  PutSheet("Cursor.png", 2, 3, 4, 4);
  // 123 is a marker, not a loaded image: it shows whether the call touched the list.
  std::vector<Platform::Handle> cells = {123};
  Platform::Handle whole = LoadDividedGraphic(1, 1, &cells, false, "Cursor.png");
  ASSERT_NE(whole, Platform::kNoHandle);
  EXPECT_EQ(cells, std::vector<Platform::Handle>{123}) << "1 x 1 leaves the list";
  whole = LoadDividedGraphic(2, 3, &cells, false, "Cursor.png");
  // 1 + 2 x 3 = 7 handles. The marker is gone, so the list is replaced and not appended to.
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells[0], whole);
  EXPECT_EQ(ImagePixel(cells[6], 0, 0), 0xFF000006u);
  EXPECT_TRUE(g_GraphicCache.handles.empty()) << "not cached";

  EXPECT_EQ(LoadDividedGraphic(2, 3, &cells, true, "Gone.png"), Platform::kNoHandle);
  EXPECT_EQ(Reports(), 0u) << "quiet";
  // The same miss is reported now, so the quiet call before it did not use up the report.
  EXPECT_EQ(LoadDividedGraphic(2, 3, &cells, false, "Gone.png"), Platform::kNoHandle);
  ASSERT_EQ(Reports(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "■ファイル " + folder_ + "/Data/Gone.png (分割 2,3)が見つかりません\n");
}

// Game data comes from Windows, where every letter case and "\\" name one
// file: each spelling shares the one decoded image (32 spellings of a large
// image once took 32 copies of its pixels).
TEST_F(GraphicCacheTest, EverySpellingOfOneFileSharesItsEntry) {
  std::filesystem::create_directories(folder_ + "/Data/Pic");
  PutSheet("Pic/Sheet.png", 2, 1, 8, 8);
  // The spellings vary the folder, the file name, the extension and the separator. One file
  // matches them all, unlike the case.png and CASE.png pair above.
  const std::vector<std::string> spellings = {"Pic/Sheet.png", "pic/SHEET.png", "PIC\\sheet.PNG", "Pic/sheet.png"};
  for (const std::string& name : spellings) ASSERT_TRUE(LoadGraphic(2, 1, 0, name)) << name;
  EXPECT_EQ(g_GraphicCache.handles.size(), 1u);
  // The search has to resolve a spelling just as the load does, or a caller could load an image
  // and then not find it.
  for (const std::string& name : spellings) EXPECT_EQ(FindGraphicEntry(name), 0) << name;
  // A reload walks the shared entry once and keeps its cells.
  EXPECT_TRUE(ReLoadGraphic(1));
  EXPECT_EQ(GraphicCacheHandleCount(0), 3);
  EXPECT_EQ(ImagePixel(GraphicCacheHandle(0, 2), 0, 0), 0xFF000002u);
}

}  // namespace
