// The picture image cache across reloads: a rewritten file shows everywhere
// (filters applied again), a graphics reload of either kind changes no game
// state and rebuilds with the divisions in force, the screenshot graphic has
// one owner, and the mask screen is replayed.
#include "tests/presentation/effects/effects_fixture.h"

namespace effecttest {
namespace {

namespace E = PictureEffect;
using picturetest::ShowArgs;

class PictureCacheTest : public EffectsTest {
 protected:
  // What a reload must not change of a picture.
  static std::vector<double> State(const Game_Picture& p) {
    return {double(p.number), p.x,        p.y,       double(p.pattern), double(p.opacity), double(p.divisionsX),
            double(p.divisionsY), double(p.cellWidth), double(p.cellHeight), double(p.shakeX), double(p.filters.size()),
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
  EXPECT_EQ(Picture(2)->filters.size(), 1u);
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

}  // namespace
}  // namespace effecttest
