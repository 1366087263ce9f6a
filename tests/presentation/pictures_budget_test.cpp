// What the pictures' images may hold: one decode per image file however a
// game names it (spellings, divisions, shows of one picture within a frame),
// and the pictures counted in the decoded-pixel budget they share with the
// graphic cache, images no picture shows any more being released first;
// the filter copies pictures make of their images count there too.
#include <functional>

#include "presentation/pictures/picture_effects.h"
#include "services/resource_budgets.h"
#include "tests/presentation/pictures_fixture.h"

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

}  // namespace
}  // namespace picturetest
