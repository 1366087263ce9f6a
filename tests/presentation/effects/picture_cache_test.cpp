// The picture image cache across reloads: a rewritten file shows everywhere
// (filters applied again), a graphics reload of either kind changes no game
// state and rebuilds with the divisions in force, the screenshot graphic has
// one owner, and the mask screen is replayed; images no picture shows are
// released once per frame, and live handles stay flat.
#include "platform/host/headless.h"
#include "platform/movie.h"
#include "tests/presentation/effects/effects_fixture.h"
#include "tests/support/movie_writer.h"

namespace effecttest {
namespace {

namespace E = PictureEffect;
using picturetest::ShowArgs;

class PictureCacheTest : public EffectsTest {
 protected:
  // What a reload must not change of a picture.
  static std::vector<double> State(const Game_Picture& p) {
    return {double(p.number),
            p.x,
            p.y,
            double(p.pattern),
            double(p.opacity),
            double(p.divisionsX),
            double(p.divisionsY),
            double(p.cellWidth),
            double(p.cellHeight),
            double(p.extras->shakeX),
            double(p.extras->filters.size()),
            double(p.erased)};
  }
  static std::vector<std::vector<double>> AllState() {
    std::vector<std::vector<double>> all;
    for (const Game_Picture& p : g_PictureList.pictures) all.push_back(State(p));
    return all;
  }
  static uint32_t Shown(int32_t number) {
    const Game_Picture& p = *Picture(number);
    return gfxtest::ImagePixel(p.patternCells.empty() ? p.graphicHandle : p.patternCells[0], 1, 1) | 0xFF000000u;
  }
};

TEST_F(PictureCacheTest, ARewrittenFileShowsEverywhereWithItsFiltersAgain) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  Show(1, "a.png");
  Show(2, "a.png", ShowArgs{.x = 20});
  ApplyPictureRangeEffect(2, 2, E::FilterInvert, 0, 0, 0, 0);
  EXPECT_EQ(Shown(2), 0xFF00FFFFu);
  PutSheet("a.png", 1, 1, 8, 8, {kBlue});
  // Names are compared with their ASCII letters folded.
  ReloadImageFileEverywhere("A.PNG");
  EXPECT_EQ(Shown(1), kBlue);
  EXPECT_EQ(Shown(2), kYellow);  // blue inverted
  EXPECT_EQ(Picture(2)->extras->filters.size(), 1u);
}

// Spellings of one file share its decode; a rewrite read through one of
// them reaches every other, and a show under yet another spelling gets the
// new image, not the old decode.
TEST_F(PictureCacheTest, ARewrittenFileReachesEverySpellingThatSharesItsDecode) {
  std::filesystem::create_directories(folder_ + "/Data/sub");
  Put("Data/sub/x.png", imagefiles::CellSheet(1, 1, 8, 8, {kRed}));
  Show(1, "sub/x.png");
  Show(2, "sub\\x.png", ShowArgs{.divisionsX = 2});
  ASSERT_EQ(Picture(2)->erased, 0);
  EXPECT_EQ(Picture(1)->graphicHandle, Picture(2)->graphicHandle);
  Put("Data/sub/x.png", imagefiles::CellSheet(1, 1, 8, 8, {kBlue}));
  ReloadImageFileEverywhere("sub/x.png");
  EXPECT_EQ(Shown(1), kBlue);
  EXPECT_EQ(Shown(2), kBlue);
  Show(3, "SUB\\X.png");
  EXPECT_EQ(Shown(3), kBlue);
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(PictureCacheTest, AGraphicsReloadChangesNoGameStateAndShowsTheNewImage) {
  PutSheet("a.png", 2, 2, 8, 8, {kRed, kGreen, kBlue, kYellow});
  PutSheet("b.png", 1, 1, 8, 8, {kGreen});
  Show(1, "a.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 10, .y = 20, .pattern = 3, .opacity = 200});
  Show(2, "b.png", ShowArgs{.x = 30});
  // Divisions the image cannot give fall back to one cell, and stay so.
  Show(3, "b.png", ShowArgs{.divisionsX = 40, .divisionsY = 40});
  ApplyPictureRangeEffect(1, 1, E::Shake, 3, 4, 5, 10);
  ApplyPictureRangeEffect(2, 2, E::FilterInvert, 0, 0, 0, 0);
  Step();
  const auto before = AllState();
  const size_t reports = ReportCount();
  const int32_t graphic1 = Picture(1)->graphicHandle;
  // After a device restore the images keep their handles and read the files again.
  PutSheet("b.png", 1, 1, 8, 8, {kRed});
  ReloadPictureGraphics(0);
  EXPECT_EQ(AllState(), before);
  EXPECT_EQ(Picture(1)->graphicHandle, graphic1);
  EXPECT_EQ(Shown(3), kRed);
  // A rebuild makes every image anew.
  PutSheet("b.png", 1, 1, 8, 8, {kBlue});
  ReloadPictureGraphics(1);
  EXPECT_EQ(AllState(), before);
  EXPECT_EQ(Picture(3)->patternCells.size(), 1u);
  EXPECT_EQ(Shown(3), kBlue);
  EXPECT_EQ(Shown(2), kYellow);  // the filter is applied again to the new image
  EXPECT_EQ(Shown(1), kRed);  // the first cell of a.png
  EXPECT_EQ(ReportCount(), reports);
  // The mask screen is replayed: active from now on.
  EXPECT_EQ(g_MaskScreen.active, 1);
}

TEST_F(PictureCacheTest, AMovieKeepsItsPlaceAndPauseOverAGraphicsReload) {
  g_SystemState.Value(kSysBgmVolumePercent) = 100;
  // Four frames of 100 ms: red, green, blue, yellow.
  moviefiles::MovieSpec recipe;
  recipe.framesPerSecond = 10;
  recipe.keyframeInterval = 2;
  recipe.frameColors = {kRed & 0xFFFFFF, kGreen & 0xFFFFFF, kBlue & 0xFFFFFF, kYellow & 0xFFFFFF};
  const std::vector<uint8_t> movie = moviefiles::SolidColorMovie(recipe);
  ASSERT_FALSE(movie.empty());
  Put("Data/clip.avi", movie);
  Show(1, "clip.avi");
  ApplyPictureRangeEffect(1, 1, E::MovieSeek, 250, 0, 0, 0);
  ApplyPictureRangeEffect(1, 1, E::MovieSpeed, 0, 0, 0, 0);
  ApplyPictureRangeEffect(1, 1, E::MovieVolume, 50, 0, 0, 0);
  Step();
  DrawBands();
  ASSERT_TRUE(gfxtest::Near(Pixel(4, 4), kBlue, 40));
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ReloadPictureGraphics(mode);
    const Game_Picture& p = *Picture(1);
    EXPECT_EQ(p.extras->moviePosition, 250);
    EXPECT_EQ(p.extras->moviePlaying, 0);
    EXPECT_EQ(p.extras->movieVolume, 50);
    for (int i = 0; i < 6; ++i) {
      Platform::Headless::AdvanceMicroseconds(16'667);
      Step();
    }
    DrawBands();
    EXPECT_TRUE(gfxtest::Near(Pixel(4, 4), kBlue, 40));
    EXPECT_EQ(Picture(1)->extras->moviePlaying, 0);
    EXPECT_EQ(Platform::GetMovieVolumeLevel(Picture(1)->graphicHandle), 8750);
  }
}

TEST_F(PictureCacheTest, TheScreenshotGraphicHasOneOwner) {
  gfxtest::FillBack(kGreen);
  Show(1, "<SCREENSHOT>");
  const int32_t shot = g_PictureScreenshots.screen.graphic;
  ASSERT_NE(shot, -1);
  // Erasing the only picture that shows it and the release pass leave the
  // screenshot's graphic alone; so does clearing the cache.
  Picture(1)->Erase(0, 0, kPictureNeutralTint);
  Step();
  Step();
  int w = 0, h = 0;
  EXPECT_EQ(Platform::GetImageSize(shot, &w, &h), 0);
  g_PictureImageCache.Clear();
  EXPECT_EQ(Platform::GetImageSize(shot, &w, &h), 0);
  // The owner releases it when it captures anew.
  g_SystemState.UpdateTone();
  Show(2, "<SCREENSHOT>");
  EXPECT_NE(g_PictureScreenshots.screen.graphic, shot);
  EXPECT_EQ(Platform::GetImageSize(shot, &w, &h), -1);
}


// Release of images no picture shows: the cases of the last-owner rule, and
// live handles over a long sequence of shows, switches, filters and erases.
class PictureReleaseTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) PutSheet(name, 2, 2, 4, 4, {kRed, kGreen, kBlue, kYellow});
  }
  static size_t Entries(const std::string& name) {
    size_t n = 0;
    for (const PictureImageEntry& entry : g_PictureImageCache.entries) n += entry.fileName == name ? 1 : 0;
    return n;
  }
  static void EraseNow(int32_t number) { Picture(number)->Erase(0, 0, kPictureNeutralTint); }
  // An erased picture that stays listed: it still has an operation queued.
  static void EraseAndKeepListed(int32_t number) {
    EraseNow(number);
    Picture(number)->Erase(0, 30, kPictureNeutralTint);
  }
};

TEST_F(PictureReleaseTest, AnImageGoesWhenNoPictureShowsItAndEveryDivisionVariantWithIt) {
  // Two pictures share a.png; it goes only once both left it.
  Show(1, "a.png");
  Show(2, "a.png");
  Show(1, "b.png");
  Step();
  EXPECT_EQ(Entries("a.png"), 1u);
  Show(2, "b.png");
  Step();
  EXPECT_EQ(Entries("a.png"), 0u);
  EXPECT_EQ(Entries("b.png"), 1u);
  // A picture that leaves a file and shows it again within one frame keeps it.
  Show(1, "c.png");
  Show(1, "c.png", ShowArgs{.x = 4});
  Show(2, "a.png");
  Show(2, "b.png");
  Step();
  EXPECT_EQ(Entries("b.png"), 1u);
  EXPECT_EQ(Entries("a.png"), 0u);
  // c.png in 2 x 2 and in 1 x 1: one picture still showing it keeps both
  // entries; when it goes too, both go in the same pass.
  Show(3, "c.png", ShowArgs{.divisionsX = 2, .divisionsY = 2});
  Show(4, "c.png");
  EraseNow(1);
  EraseNow(4);
  Step();
  EXPECT_EQ(Entries("c.png"), 2u);
  EraseNow(3);
  Step();
  EXPECT_EQ(Entries("c.png"), 0u);
  // A kept candidate is forgotten: nothing goes later unless named again.
  EXPECT_TRUE(g_PictureImageCache.releaseCandidates.empty());
  EXPECT_TRUE(g_PictureImageCache.lastOwners.empty());
}

TEST_F(PictureReleaseTest, AnErasedLastOwnerDoesNotHoldItsImageAnotherErasedPictureDoes) {
  // Picture 5 is erased last: as the last owner it holds nothing.
  Show(5, "d.png");
  Show(6, "d.png");
  EraseAndKeepListed(6);
  EraseAndKeepListed(5);
  Step();
  ASSERT_NE(Picture(5), nullptr);
  ASSERT_NE(Picture(6), nullptr);
  EXPECT_EQ(Entries("d.png"), 1u) << "picture 6, erased but not the last owner, holds it";
  // Only the last owner is erased and listed: the image goes.
  Show(7, "e.png");
  EraseAndKeepListed(7);
  Step();
  ASSERT_NE(Picture(7), nullptr);
  EXPECT_EQ(Entries("e.png"), 0u);
}

TEST_F(PictureReleaseTest, NamesCompareWithTheirCaseInTheReleasePass) {
  Show(1, "a.png");
  Show(2, "A.PNG");
  const size_t before = g_PictureImageCache.entries.size();
  Show(1, "b.png");
  Step();
  // "A.PNG" is another name here: it does not keep "a.png".
  EXPECT_EQ(Entries("a.png"), 0u);
  EXPECT_EQ(Entries("A.PNG"), 1u);
  EXPECT_EQ(g_PictureImageCache.entries.size(), before);  // b.png came, a.png went
}

TEST_F(PictureReleaseTest, LiveImageHandlesStayFlatOverALongPictureSequence) {
  constexpr int kFiles = 12, kPictures = 6, kFrames = 600;
  for (int i = 0; i < kFiles; ++i) PutSheet("s" + std::to_string(i) + ".png", 2, 2, 4, 4, {kRed, kGreen, kBlue, kYellow});
  const int baseline = Platform::CountImageHandles();
  // The cache holds at most both division variants of every file (an image
  // an erased picture kept is forgotten as a candidate and stays until some
  // picture names it again), each picture at most a filter copy with its
  // cells: a bound that does not grow with the frames.
  const int bound = kFiles * 2 * 5 + kPictures * 5;
  uint32_t seed = 12345;  // a fixed sequence: the same run every time
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  int peak = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int32_t n = 1; n <= kPictures; ++n) {
      const std::string file = "s" + std::to_string(next(kFiles)) + ".png";
      switch (next(8)) {
        case 0: Show(n, file); break;
        case 1: Show(n, file, ShowArgs{.divisionsX = 2, .divisionsY = 2}); break;
        case 2:
          if (Picture(n)) EraseNow(n);
          break;
        case 3:
          if (Picture(n)) Picture(n)->Erase(3, 0, kPictureNeutralTint);  // a fade-out
          break;
        case 4:
          if (Picture(n)) ApplyPictureRangeEffect(n, n, PictureEffect::FilterInvert, 0, 0, 0, 0);
          break;
        case 5:
          if (Picture(n)) Picture(n)->Erase(0, 2, kPictureNeutralTint);  // queued
          break;
        default: break;  // the picture stays as it is this frame
      }
    }
    Step();
    DrawBands();
    const int live = Platform::CountImageHandles() - baseline;
    peak = std::max(peak, live);
    ASSERT_LE(live, bound) << "frame " << frame;
  }
  EXPECT_GT(peak, 0);
  // Once every picture is gone and each file was named once more, every
  // image and copy is gone.
  for (int32_t n = 1; n <= kPictures; ++n)
    if (Picture(n)) EraseNow(n);
  for (int i = 0; i < 4; ++i) Step();  // the queued operations run out
  EXPECT_TRUE(g_PictureList.pictures.empty());
  for (int i = 0; i < kFiles; ++i) Show(1, "s" + std::to_string(i) + ".png");
  EraseNow(1);
  Step();
  EXPECT_TRUE(g_PictureImageCache.entries.empty());
  EXPECT_EQ(Platform::CountImageHandles(), baseline);
}
}  // namespace
}  // namespace effecttest
