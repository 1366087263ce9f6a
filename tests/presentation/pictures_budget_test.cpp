// What the pictures' images may hold: one decode per image file however a
// game names it (spellings, divisions, shows of one picture within a frame),
// and the pictures counted in the decoded-pixel budget they share with the
// graphic cache, images no picture shows any more being released first;
// the filter copies pictures make of their images count there too.
#include <malloc.h>

#include <functional>

#include "gamedata/saves/save_buffer.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "presentation/graphic_cache.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_effects.h"
#include "presentation/pictures/picture_save.h"
#include "services/resource_budgets.h"
#include "tests/presentation/pictures_fixture.h"
#include "tests/support/movie_writer.h"

namespace picturetest {
namespace {

constexpr char kOverBudget[] = "画像読み込みエラー　読み込んだ画像の合計が上限を超えました";

class PictureBudgetTest : public PictureTest {
 protected:
  void TearDown() override {
    ResetBudgets();
    PictureTest::TearDown();
  }
  static void LowerImageBudget(int64_t pixels) {
    ResourceBudgets lowered;
    lowered.decodedImagePixels = pixels;
    SetBudgetsForTesting(lowered);
  }
  // Spelling k of name: the letters whose bit is set in k upper-cased.
  static std::string Spelling(const std::string& name, int k) {
    std::string out = name;
    int bit = 0;
    for (char& c : out)
      if (c >= 'a' && c <= 'z' && ((k >> bit++) & 1)) c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
};

struct NamingRow {
  const char* attack;
  std::function<void()> show;
  std::vector<int32_t> pictures;  // shown when the row is done
};

// A 4096 x 4096 image of a few hundred kilobytes, named 30 ways within one
// frame: each way used to decode it again (64 MB each, 2 GB in all).
TEST_F(PictureBudgetTest, OneImageFileTakesOneDecodeHoweverAGameNamesIt) {
  constexpr int kSide = 4096;
  constexpr int64_t kImagePixels = int64_t{kSide} * kSide;
  const std::vector<uint8_t> png = imagefiles::SolidPng(kSide, kSide, kRed);
  ASSERT_LT(png.size(), 1u << 20);
  Put("Data/big.png", png);
  std::vector<int32_t> thirty;
  for (int32_t n = 1; n <= 30; ++n) thirty.push_back(n);
  const std::vector<NamingRow> rows = {
      {"30 case spellings of one name",
       [] {
         for (int k = 0; k < 30; ++k) Show(k + 1, Spelling("big.png", k));
       },
       thirty},
      {"divisions 1..30 of one name",
       [] {
         for (int32_t d = 1; d <= 30; ++d) Show(d, "big.png", ShowArgs{.divisionsX = d, .divisionsY = 31 - d});
       },
       thirty},
      {"one picture number shown again 30 times",
       [] {
         for (int k = 0; k < 30; ++k) Show(1, Spelling("big.png", k), ShowArgs{.divisionsX = 1 + k % 3});
       },
       {1}},
  };
  for (const NamingRow& row : rows) {
    SCOPED_TRACE(row.attack);
    ResetPictures();
    ClearRecordedErrorReports();
    const int64_t before = Platform::CountImagePixels();
    row.show();
    // Within the frame, before the release pass: one decode is held.
    EXPECT_EQ(Platform::CountImagePixels() - before, kImagePixels);
    EXPECT_LE(g_PictureImageCache.decodedPixels, Budgets().decodedImagePixels);
    EXPECT_EQ(ReportCount(), 0u);
    for (int32_t n : row.pictures) {
      ASSERT_NE(Picture(n), nullptr) << n;
      EXPECT_EQ(Picture(n)->erased, 0) << n;
    }
    Step();
    DrawBands();
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(Platform::CountImagePixels() - before, kImagePixels);
  }
  // Once no picture shows it, the one decode goes.
  const int64_t shown = Platform::CountImagePixels();
  Picture(1)->Erase(1, 0, kPictureNeutralTint);  // the end of a fade-out leaves the image
  Step();
  Step();
  EXPECT_EQ(Picture(1), nullptr);
  EXPECT_EQ(shown - Platform::CountImagePixels(), kImagePixels);
  EXPECT_EQ(g_PictureImageCache.decodedPixels, 0);
}

// Other files, one after the other on one picture within a frame: the ones
// the picture left are released when the next would pass the budget.
TEST_F(PictureBudgetTest, APictureShownWithManyFilesInOneFrameHoldsWhatTheBudgetAllows) {
  constexpr int64_t kImagePixels = 20 * 20;
  LowerImageBudget(2 * kImagePixels);
  for (int k = 0; k < 30; ++k) PutSheet("f" + std::to_string(k) + ".png", 1, 1, 20, 20, {kRed + static_cast<uint32_t>(k)});
  const int64_t before = Platform::CountImagePixels();
  for (int k = 0; k < 30; ++k) {
    Show(1, "f" + std::to_string(k) + ".png");
    ASSERT_EQ(Picture(1)->erased, 0) << k;
    ASSERT_LE(Platform::CountImagePixels() - before, 2 * kImagePixels) << k;
  }
  EXPECT_EQ(ReportCount(), 0u);
  Step();
  DrawBands();
  EXPECT_EQ(Pixel(0, 0), kRed + 29);
}

// The pictures and the graphic cache draw on one budget; past it a show is
// refused with the report, the picture erased, and the images still shown
// stay.
TEST_F(PictureBudgetTest, PicturesAndTheGraphicCacheShareTheDecodedPixelBudget) {
  constexpr int64_t kImagePixels = 20 * 20;
  LowerImageBudget(2 * kImagePixels);
  for (const char* name : {"tiles.png", "more.png", "a.png", "b.png"}) PutSheet(name, 1, 1, 20, 20, {kGreen});
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "tiles.png"));
  Show(1, "a.png");
  EXPECT_EQ(Picture(1)->erased, 0);
  EXPECT_EQ(ReportCount(), 0u);
  Show(2, "b.png");
  EXPECT_EQ(Picture(2)->erased, 1);
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_EQ(LastReport().line1, kOverBudget);
  EXPECT_NE(LastReport().line2.find("b.png"), std::string::npos);
  EXPECT_FALSE(LoadGraphic(1, 1, 0, "more.png")) << "the picture's image counts for the graphic cache too";
  EXPECT_EQ(LastReport().line1, kOverBudget);
  // Picture 1 still shows a.png: another name of it takes no more room.
  Show(3, "A.PNG");
  EXPECT_EQ(Picture(3)->erased, 0);
  EXPECT_EQ(ReportCount(), 2u);
  // Once picture 1 and 3 leave it, b.png fits.
  Show(1, "<SQUARE>", {}, true);
  Show(3, "<SQUARE>", {}, true);
  Show(2, "b.png");
  EXPECT_EQ(Picture(2)->erased, 0);
  EXPECT_EQ(ReportCount(), 2u);
}

// A hundred pictures of one large image, each filtered: every filter copy
// is as large as the image (4 MB here, 64 MB for 4096 x 4096), and the
// copies were counted nowhere (a hundred times the image). They count with
// the decode now; past the budget a copy is refused with the report, the
// picture showing its image unfiltered, and the game goes on.
TEST_F(PictureBudgetTest, FilterCopiesOfManyPicturesOfOneLargeImageStayWithinTheBudget) {
  constexpr int kSide = 1024;
  constexpr int64_t kImagePixels = int64_t{kSide} * kSide;
  constexpr int32_t kPictures = 100, kStrip = 3;
  constexpr uint32_t kCyan = 0xFF00FFFFu;  // red inverted
  // Room for the decode and three copies: the test holds little memory.
  LowerImageBudget(4 * kImagePixels);
  Put("Data/big.png", imagefiles::SolidPng(kSide, kSide, kRed));
  const int64_t before = Platform::CountImagePixels();
  // Picture n is seen in the strip of kStrip columns before picture n + 1.
  for (int32_t n = 1; n <= kPictures; ++n) Show(n, "big.png", ShowArgs{.x = (n - 1) * kStrip});
  ClearRecordedErrorReports();
  // One picture at a time, so that a copy past the budget stops the test
  // before the next one.
  for (int32_t n = 1; n <= kPictures; ++n) {
    ApplyPictureRangeEffect(n, n, PictureEffect::FilterInvert, 0, 0, 0, 0);
    ASSERT_LE(Platform::CountImagePixels() - before, Budgets().decodedImagePixels) << n;
  }
  EXPECT_EQ(Platform::CountImagePixels() - before, 4 * kImagePixels);
  EXPECT_EQ(g_PictureImageCache.decodedPixels, 4 * kImagePixels);
  ASSERT_EQ(ReportCount(), static_cast<size_t>(kPictures - 3));
  EXPECT_EQ(LastReport().line1, kOverBudget);
  EXPECT_NE(LastReport().line2.find("big.png"), std::string::npos);
  Step();
  DrawBands();
  for (int32_t n = 1; n <= kPictures; ++n) {
    const bool filtered = n <= 3;
    ASSERT_NE(Picture(n), nullptr) << n;
    EXPECT_EQ(Picture(n)->erased, 0) << n;
    EXPECT_EQ(Picture(n)->extras->filterCopy != -1, filtered) << n;
    EXPECT_EQ(Picture(n)->extras->filters.size(), filtered ? 1u : 0u) << n;
    EXPECT_EQ(Pixel((n - 1) * kStrip + 1, 10), filtered ? kCyan : kRed) << n;
  }
}

struct CopyReleaseRow {
  const char* way;
  std::function<void()> release;  // picture 1 gives its filter copy up
};

// Every way a picture gives its filter copy up gives the copy's pixels back
// to the budget: another picture's filter refused before is taken after.
TEST_F(PictureBudgetTest, AReleasedFilterCopyGivesItsPixelsBack) {
  constexpr int64_t kImagePixels = 20 * 20;
  constexpr uint32_t kCyan = 0xFF00FFFFu;
  const auto invert = [](int32_t n) { ApplyPictureRangeEffect(n, n, PictureEffect::FilterInvert, 0, 0, 0, 0); };
  const std::vector<CopyReleaseRow> rows = {
      {"the clear-filters effect",
       [] { ApplyPictureRangeEffect(1, 1, PictureEffect::ClearFilters, 0, 0, 0, 0); }},
      {"an erase at once", [] { Picture(1)->Erase(0, 0, kPictureNeutralTint); }},
      {"the end of a fade-out",
       [] {
         Picture(1)->Erase(2, 0, kPictureNeutralTint);
         Step();
         Step();
       }},
      {"a show of a text on the number",
       [] {
         ShowTextPictureRange(1, 1, "x", 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false);
       }},
      {"a move of another picture onto the number", [] { CopyPictureToRange(1, 1, 3, true); }},
  };
  PutSheet("a.png", 1, 1, 20, 20, {kRed});
  PutSheet("small.png", 1, 1, 2, 2, {kGreen});
  for (const CopyReleaseRow& row : rows) {
    SCOPED_TRACE(row.way);
    ResetPictures();
    // The decode, one copy and the small image.
    LowerImageBudget(2 * kImagePixels + 4);
    const int64_t before = Platform::CountImagePixels();
    Show(1, "a.png");
    Show(2, "a.png", ShowArgs{.x = 40});
    Show(3, "small.png", ShowArgs{.x = 80});
    ClearRecordedErrorReports();
    invert(1);
    ASSERT_NE(Picture(1)->extras->filterCopy, -1);
    EXPECT_EQ(g_PictureImageCache.decodedPixels, 2 * kImagePixels + 4);
    invert(2);
    EXPECT_EQ(Picture(2)->extras->filterCopy, -1);
    EXPECT_TRUE(Picture(2)->extras->filters.empty());
    ASSERT_EQ(ReportCount(), 1u);
    EXPECT_EQ(LastReport().line1, kOverBudget);
    row.release();
    EXPECT_EQ(g_PictureImageCache.decodedPixels, kImagePixels + 4);
    invert(2);
    EXPECT_NE(Picture(2)->extras->filterCopy, -1);
    EXPECT_EQ(ReportCount(), 1u);
    EXPECT_EQ(g_PictureImageCache.decodedPixels, 2 * kImagePixels + 4);
    EXPECT_EQ(Platform::CountImagePixels() - before, g_PictureImageCache.decodedPixels);
    Step();
    DrawBands();
    EXPECT_EQ(Pixel(45, 5), kCyan);
  }
  // A graphics rebuild makes the copy again in place of the old one, and a
  // cleared list (a load, the title) gives every copy back.
  const int64_t held = g_PictureImageCache.decodedPixels;
  const int64_t live = Platform::CountImagePixels();
  ReloadPictureGraphics(1);
  EXPECT_NE(Picture(2)->extras->filterCopy, -1);
  EXPECT_EQ(g_PictureImageCache.decodedPixels, held);
  EXPECT_EQ(Platform::CountImagePixels(), live);
  g_PictureList.Clear(true);
  EXPECT_EQ(g_PictureImageCache.decodedPixels, 0);
  EXPECT_EQ(live - Platform::CountImagePixels(), held);
}

// An erased picture waiting for a delayed show takes no filter copy: the
// show drops filters, and a copy made meanwhile only held pixels (and was
// lost with the record if no show came).
TEST_F(PictureBudgetTest, AnErasedPictureTakesNoFilterCopy) {
  PutSheet("a.png", 1, 1, 20, 20, {kRed});
  Show(1, "a.png");
  Picture(1)->Erase(0, 0, kPictureNeutralTint);
  Show(1, "a.png", ShowArgs{.delay = 5});
  ASSERT_NE(Picture(1), nullptr);
  ASSERT_EQ(Picture(1)->erased, 1);
  const int64_t held = g_PictureImageCache.decodedPixels;
  ApplyPictureRangeEffect(1, 1, PictureEffect::FilterInvert, 0, 0, 0, 0);
  EXPECT_EQ(Picture(1)->extras->filterCopy, -1);
  EXPECT_EQ(g_PictureImageCache.decodedPixels, held);
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_EQ(Picture(1)->erased, 0);
  DrawBands();
  EXPECT_EQ(Pixel(5, 5), kRed);
}

// Bytes the allocator has given out, mapped blocks included.
int64_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// One image of 100 x 99 one-pixel cells (9,900, within the 10,000 a show
// allows), shown by pictures 1..n.
constexpr int32_t kManyColumns = 100, kManyRows = 99;
void ShowManyCellRange(int32_t first, int32_t last) {
  ShowPictureRange(first, last, "many.png", kManyColumns, kManyRows, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0,
                   kPictureNeutralTint, 0, false, false);
}

struct SharedCellsRow {
  const char* way;
  std::function<void(int32_t pictures)> make;  // pictures 1..n show many.png
};

// Every picture kept its own copy of its image's cell list: a range show of
// a 9,900-cell image took 39 KB a picture (20,000 pictures 783 MB, a
// million 39 GB), counted nowhere. The pictures showing one image hold one
// list however they came to show it.
TEST_F(PictureBudgetTest, PicturesOfAManyCellImageShareOneCellList) {
  constexpr int32_t kPictures = 2000;
  // A record, the list's room for it and its names; a copied cell list
  // alone took 39 KB.
  constexpr int64_t kMostBytesPerPicture = 2048;
  Put("Data/many.png", imagefiles::SolidPng(kManyColumns, kManyRows, kRed));
  const std::vector<SharedCellsRow> rows = {
      {"a range show", [](int32_t n) { ShowManyCellRange(1, n); }},
      {"a range copy",
       [](int32_t n) {
         ShowManyCellRange(1, 1);
         CopyPictureToRange(2, n, 1, false);
       }},
      {"a graphics rebuild",
       [](int32_t n) {
         ShowManyCellRange(1, n);
         ReloadAllPictureImages();
       }},
      {"a save read back",
       [](int32_t n) {
         ShowManyCellRange(1, n);
         const std::vector<uint8_t> bytes = Written(g_PictureList);
         ResetPictures();
         SaveBuffer in;
         in.Reset(bytes);
         in.version = kSaveFormatVersion;
         in.textIsUtf8 = 1;
         ASSERT_TRUE(ReadPictureListSaveData(g_PictureList, in, true));
       }},
  };
  for (const SharedCellsRow& row : rows) {
    SCOPED_TRACE(row.way);
    ResetPictures();
    ReleaseUnusedPictureImages();
    ClearRecordedErrorReports();
    const int64_t before = AllocatedBytes();
    row.make(kPictures);
    const int64_t grown = AllocatedBytes() - before;
    ASSERT_EQ(g_PictureList.pictures.size(), static_cast<size_t>(kPictures));
    EXPECT_LE(grown, kPictures * kMostBytesPerPicture) << grown / kPictures << " bytes a picture";
    const int32_t entry = g_PictureImageCache.Find("many.png", kManyColumns, kManyRows);
    ASSERT_GE(entry, 0);
    const PictureCells& cells = g_PictureImageCache.entries[static_cast<size_t>(entry)].cells;
    ASSERT_EQ(cells.size(), static_cast<size_t>(kManyColumns * kManyRows));
    for (const Game_Picture& p : g_PictureList.pictures) {
      ASSERT_EQ(p.patternCells.Identity(), cells.Identity()) << p.number;
      ASSERT_EQ(p.notShown, 0) << p.number;
    }
    // Each still shows its own pattern of the shared cells.
    Picture(kPictures)->pattern = kManyColumns * kManyRows;
    DrawBands();
    EXPECT_EQ(Pixel(0, 0), kRed);
  }
}

struct FilterHandlesRow {
  const char* way;
  std::function<void()> drive;  // filters pictures 1..10 of many.png
};

// A filter gives its picture a copy of the image and a cell of the copy
// for each of the image's: 200 filtered pictures of 9,900 cells made
// 1,980,200 handles (286 MB), past the 32,000 a show may reach. Every
// filter path that makes cells asks the show's limit first: past it the
// picture keeps its image unfiltered with the show's report, once for the
// line, and the cells made count with the copies' pixels.
TEST_F(PictureBudgetTest, FilterCopiesOfManyCellPicturesStopAtTheHandlesLimit) {
  constexpr char kHandlesFull[] =
      "総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください";
  constexpr int64_t kCells = int64_t{kManyColumns} * kManyRows;
  // The image's 9,900 cells and two copies of 9,901 handles fit the limit;
  // a third does not.
  constexpr size_t kFiltered = 2;
  Put("Data/many.png", imagefiles::SolidPng(kManyColumns, kManyRows, kRed));
  const std::vector<FilterHandlesRow> rows = {
      {"a range filter",
       [] {
         ShowManyCellRange(1, 10);
         ApplyPictureRangeEffect(1, 10, PictureEffect::FilterInvert, 0, 0, 0, 0);
       }},
      {"copies of a filtered picture",
       [] {
         ShowManyCellRange(1, 1);
         ApplyPictureRangeEffect(1, 1, PictureEffect::FilterInvert, 0, 0, 0, 0);
         CopyPictureToRange(2, 10, 1, false);
       }},
  };
  for (const FilterHandlesRow& row : rows) {
    SCOPED_TRACE(row.way);
    ResetPictures();
    ReleaseUnusedPictureImages();
    ClearRecordedErrorReports();
    row.drive();
    EXPECT_LT(Platform::CountImageHandles(), kPictureMaxImageHandles);
    ASSERT_EQ(ReportCount(), 1u);
    EXPECT_EQ(LastReport().line1, kHandlesFull);
    size_t filtered = 0;
    for (const Game_Picture& p : g_PictureList.pictures) {
      const bool copy = std::as_const(p).extras->filterCopy != -1;
      filtered += copy ? 1 : 0;
      // A picture refused its copy shows its image and keeps no filters.
      EXPECT_EQ(std::as_const(p).extras->filters.size(), copy ? 1u : 0u) << p.number;
      EXPECT_EQ(p.patternCells.size(), static_cast<size_t>(kCells)) << p.number;
    }
    EXPECT_EQ(g_PictureList.pictures.size(), 10u);
    EXPECT_EQ(filtered, kFiltered);
    // The copies' cells of one pixel count as the bytes of their records,
    // in the budget the images share.
    EXPECT_EQ(g_PictureImageCache.copyCellPixels, static_cast<int64_t>(kFiltered) * kCells * (kCellRecordPixels - 1));
    EXPECT_GE(HeldDecodedImagePixels() - g_PictureImageCache.decodedPixels - g_GraphicCache.decodedPixels,
              g_PictureImageCache.copyCellPixels);
    // The game goes on: the pictures show their image.
    DrawBands();
    EXPECT_NE(Pixel(0, 0), kBlack);
  }
}

// A filter copy asks the images' budget for its pixels and its cells'
// records together: with room for one less, the picture keeps its image
// unfiltered with the budget's report.
TEST_F(PictureBudgetTest, AFilterCopyAsksRoomForItsPixelsAndItsCellsTogether) {
  constexpr int64_t kCells = int64_t{kManyColumns} * kManyRows;
  constexpr int64_t kCopyNeeds = kCells + kCells * (kCellRecordPixels - 1);  // one-pixel cells
  Put("Data/many.png", imagefiles::SolidPng(kManyColumns, kManyRows, kRed));
  for (const auto& [spare, filtered] : {std::pair{int64_t{-1}, false}, std::pair{int64_t{0}, true}}) {
    SCOPED_TRACE(spare);
    ResetBudgets();
    ResetPictures();
    ReleaseUnusedPictureImages();
    ShowManyCellRange(1, 1);
    LowerImageBudget(HeldDecodedImagePixels() + kCopyNeeds + spare);
    ClearRecordedErrorReports();
    ApplyPictureRangeEffect(1, 1, PictureEffect::FilterInvert, 0, 0, 0, 0);
    EXPECT_EQ(std::as_const(*Picture(1)).extras->filterCopy != -1, filtered);
    EXPECT_EQ(ReportCount(), filtered ? 0u : 1u);
    if (!filtered) EXPECT_EQ(LastReport().line1, kOverBudget);
    EXPECT_LE(HeldDecodedImagePixels(), Budgets().decodedImagePixels);
  }
}

// A movie's decoder keeps reference frames and frames of its own beside the
// image it draws into: a movie counts what they may hold in the decoded
// pixels, so a budget its image alone fits refuses it with the over-budget
// report, and its picture gives it all back.
TEST_F(PictureBudgetTest, AMovieCountsWhatItsDecoderMayHoldBesideItsImage) {
  moviefiles::MovieSpec recipe;  // 32 x 32, MPEG-4 in 4:2:0
  recipe.frameColors = {0x204080, 0x804020};
  const std::vector<uint8_t> bytes = moviefiles::SolidColorMovie(recipe);
  ASSERT_FALSE(bytes.empty());
  std::filesystem::create_directories(folder_ + "/Data/Movie");
  Put("Data/Movie/clip.avi", bytes);
  constexpr int64_t kImagePixels = 32 * 32;
  // At least sixteen reference frames of 1.5 bytes a pixel.
  constexpr int64_t kLeastDecoderPixels = 16 * kImagePixels * 3 / 2 / 4;
  const int64_t before = g_PictureImageCache.decodedPixels;
  LowerImageBudget(before + kImagePixels + kLeastDecoderPixels);
  Show(1, "Movie/clip.avi");
  EXPECT_TRUE(Picture(1) == nullptr || Picture(1)->erased == 1);
  ASSERT_GE(ReportCount(), 1u);
  EXPECT_EQ(LastReport().line1, kOverBudget);
  EXPECT_EQ(g_PictureImageCache.decodedPixels, before);
  ResetBudgets();
  Show(1, "Movie/clip.avi");
  ASSERT_NE(Picture(1), nullptr);
  ASSERT_EQ(Picture(1)->erased, 0);
  const int64_t decoderBytes = Platform::MovieDecoderBytes(Picture(1)->graphicHandle);
  EXPECT_GE(decoderBytes, kLeastDecoderPixels * 4);
  EXPECT_EQ(g_PictureImageCache.decodedPixels, before + kImagePixels + (decoderBytes + 3) / 4);
  Picture(1)->Erase(0, 0, kPictureNeutralTint);
  Step();
  EXPECT_EQ(g_PictureImageCache.decodedPixels, before);
}

}  // namespace
}  // namespace picturetest
