// Drawing pictures: golden frames of every source kind (image cells, a cut,
// a window skin, shapes, a text, the screenshots), zoom, opacity, blend,
// tints, map following, and the recorded box.
#include <set>

#include "presentation/pictures/picture_draw_terms.h"
#include "tests/presentation/pictures_fixture.h"

namespace picturetest {
namespace {

class PictureDrawTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    PutSheet("cells.png", 2, 2, 16, 16, {kRed, kGreen, kBlue, kYellow});
    std::vector<uint32_t> skin;
    for (int i = 0; i < 9; ++i) skin.push_back(0xFF202000u + static_cast<uint32_t>(i * 28));
    PutSheet("skin.png", 3, 3, 4, 4, skin);
  }
};

TEST_F(PictureDrawTest, GoldenImageSources) {
  // Cells by pattern, a zoomed cell with a centre anchor, a cut, a
  // half-transparent cell, and an additive cell.
  Show(1, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 4, .y = 4, .pattern = 1});
  Show(2, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 24, .y = 4, .pattern = 4});
  Show(3, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 64, .y = 20, .pattern = 2, .zoomX = 200,
                                 .zoomY = 150, .anchor = 1});
  Show(4, "<CUT/X0-24/Y8-32>cells.png", ShowArgs{.x = 4, .y = 40});
  Show(5, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 40, .y = 40, .pattern = 3, .opacity = 128});
  Show(6, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 48, .y = 44, .pattern = 1, .flags = 1});
  Show(7, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 4, .y = 70, .pattern = 4, .tint = 0x643232});
  EXPECT_EQ(ReportCount(), 0u);
  DrawBands();
  EXPECT_TRUE(golden::MatchesGolden("pictures_images", 0, 0, 96, 96, 0, 0));
}

TEST_F(PictureDrawTest, GoldenWindowSkinsAndShapes) {
  Show(1, "skin.png", ShowArgs{.divisionsX = 40, .divisionsY = 24, .x = 4, .y = 4}, true);
  Show(2, "<SQUARE>", ShowArgs{.divisionsX = 20, .divisionsY = 12, .x = 50, .y = 4, .tint = 0xC86464}, true);
  Show(3, "<CIRCLE>FRAME", ShowArgs{.divisionsX = 24, .divisionsY = 24, .x = 4, .y = 34}, true);
  Show(4, "<TRI-UP>", ShowArgs{.divisionsX = 20, .divisionsY = 16, .x = 34, .y = 34}, true);
  Show(5, "<GRADX-900-009>", ShowArgs{.divisionsX = 30, .divisionsY = 10, .x = 60, .y = 34}, true);
  Show(6, "<LINE>", ShowArgs{.divisionsX = 20, .divisionsY = 20, .x = 4, .y = 64}, true);
  EXPECT_EQ(ReportCount(), 0u);
  DrawBands();
  EXPECT_TRUE(golden::MatchesGolden("pictures_windows", 0, 0, 96, 96, 0, 0));
}

TEST_F(PictureDrawTest, GoldenScreenshots) {
  // The screen as drawn (two bars) shown at half size, and the map capture
  // of the next drawn frame.
  gfxtest::FillBack(kBlack);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::DrawRect(0, 0, kScreenW / 2, kScreenH, Platform::PackColor(255, 0, 0), true);
  Platform::DrawRect(kScreenW / 2, 0, kScreenW, kScreenH, Platform::PackColor(0, 0, 255), true);
  Show(1, "<SCREENSHOT>", ShowArgs{.x = 0, .y = 0, .zoomX = 10, .zoomY = 10});
  Show(2, "<MAP_SCREENSHOT>", ShowArgs{.x = 40, .y = 0, .zoomX = 10, .zoomY = 10});
  g_SystemState.UpdateTone();
  gfxtest::FillBack(0xFF00FF00u);
  g_SystemState.CaptureScreenshot(kPictureMapScreenshot);
  DrawBands();
  EXPECT_TRUE(golden::MatchesGolden("pictures_screenshots", 0, 0, 80, 32, 0, 0));
}

TEST_F(PictureDrawTest, GoldenText) {
  Show(1, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 0, .y = 0, .pattern = 3, .zoomX = 600,
                                 .zoomY = 200});
  ShowTextPictureRange(2, 2, "Title", 8, 4, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false);
  const Game_Picture* text = Picture(2);
  EXPECT_GT(text->cellWidth, 0);
  EXPECT_GT(text->cellHeight, 0);
  // The reveal runs at the picture text speed (all at once by default).
  Step();
  DrawBands();
  EXPECT_TRUE(golden::MatchesGolden("pictures_text", 0, 0, 96, 32, 48, 40));
}

TEST_F(PictureDrawTest, BoxFollowsTheMapAndTheChange) {
  Show(1, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 100, .y = 50, .flags = kPictureFlagFollowsMap});
  // Shown on a map scrolled by (32, 8) pixels: the position was taken in map
  // coordinates and the draw subtracts the scroll again.
  EXPECT_EQ(Picture(1)->x, 100);
  g_Map.scrollX = 32 * 4;
  g_Map.scrollY = 8 * 4;
  DrawBands();
  EXPECT_EQ(Picture(1)->drawnLeft, 68);
  EXPECT_EQ(Picture(1)->drawnTop, 42);
  EXPECT_EQ(Pixel(68, 42), kRed);
  g_Map.scrollX = g_Map.scrollY = 0;
  // A move halfway through.
  Picture(1)->Move(0, 50, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 10, 200, 200, kPictureKeepValue,
                   kPictureKeepTint, 0, false);
  for (int i = 0; i < 5; ++i) Step();
  DrawBands();
  EXPECT_EQ(Picture(1)->drawnLeft, 50);
  EXPECT_DOUBLE_EQ(Picture(1)->drawnRight - Picture(1)->drawnLeft, 16 * 1.5);
}

// A text following the map moves by the whole scroll at a screen scale of
// 2, far down a tall map too (1.5 billion quarter pixels, about row
// 7,800,000 at 48-pixel tiles): the scroll times the scale overflowed, and
// the text stood far off.
TEST_F(PictureDrawTest, ATextFollowingTheMapFarDownATallMapMovesByItsScroll) {
  constexpr int32_t kFarScroll = 1500000000;
  g_ScreenScale = 2;
  ShowTextPictureRange(2, 2, "Title", 8, 4, 1, 255, kPictureFlagFollowsMap, 0, 100, 100, 0, 0, kPictureNeutralTint, 0,
                       false);
  Step();
  const PictureGeometry near = ComputePictureGeometry(*Picture(2));
  g_Map.scrollY = kFarScroll;
  g_Map.scrollX = kFarScroll / 2;
  const PictureGeometry far = ComputePictureGeometry(*Picture(2));
  EXPECT_EQ(far.textY, near.textY - double(kFarScroll) * 2 / 4);
  EXPECT_EQ(far.textX, near.textX - double(kFarScroll / 2) * 2 / 4);
  g_Map.scrollX = g_Map.scrollY = 0;
}

// On a scrolled map a picture shown to follow it appears where the show put
// it on the screen, the first time and when it is shown again while it
// already follows the map.
TEST_F(PictureDrawTest, ShowsThatFollowTheMapLandWhereGivenOnAScrolledMap) {
  g_Map.scrollX = 32 * 4;
  g_Map.scrollY = 8 * 4;
  for (int32_t x : {100, 60}) {
    SCOPED_TRACE(x);
    Show(1, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = x, .y = 50, .flags = kPictureFlagFollowsMap});
    Step();
    DrawBands();
    EXPECT_EQ(Picture(1)->x, x + 32);
    EXPECT_EQ(Picture(1)->drawnLeft, x);
    EXPECT_EQ(Picture(1)->drawnTop, 50);
  }
  g_Map.scrollX = g_Map.scrollY = 0;
}

TEST_F(PictureDrawTest, FadingOutPassesTheFadedOpacityAndStandsStill) {
  Show(1, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = 10, .y = 10, .opacity = 200});
  Picture(1)->Move(50, 10, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 30, kPictureKeepValue,
                   kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, false);
  Picture(1)->Erase(30, 0, kPictureKeepTint);
  for (int i = 0; i < 10; ++i) Step();
  DrawBands();
  EXPECT_EQ(Picture(1)->lastDrawnOpacity, 200 * 20 / 30);
  EXPECT_EQ(Picture(1)->drawnLeft, 50);
}

// A picture shown while the picture setting asks for nearest-pixel sampling
// is enlarged into sharp blocks whatever the game's sampling; the others
// follow the game's sampling, also when drawn after a sharp one.
TEST_F(PictureDrawTest, PicturesShownForNearestSamplingStaySharpWhenEnlarged) {
  Put("Data/two.png", imagefiles::CellSheet(2, 1, 1, 1, {kRed, kBlue}));
  // The colours along the middle row of a picture enlarged tenfold at y.
  auto coloursAt = [](int y) {
    std::set<uint32_t> colours;
    for (int x = 0; x < 20; ++x) colours.insert(Pixel(x, y + 5));
    return colours;
  };
  const std::set<uint32_t> sharp = {kRed, kBlue};
  for (const int32_t gameSampling : {0, 1}) {
    SCOPED_TRACE(gameSampling);
    ResetPictures();
    g_SamplingMode = gameSampling;
    g_SystemState.variables.values[kSysPictureSetting] = 1;
    Show(1, "two.png", ShowArgs{.x = 0, .y = 0, .zoomX = 1000, .zoomY = 1000});
    g_SystemState.variables.values[kSysPictureSetting] = 0;
    Show(2, "two.png", ShowArgs{.x = 0, .y = 20, .zoomX = 1000, .zoomY = 1000});
    Step();
    Platform::SetSamplingMode(g_SamplingMode);  // as the frame sets it before the pictures
    DrawBands();
    EXPECT_EQ(coloursAt(0), sharp);
    if (gameSampling == 0) {
      EXPECT_EQ(coloursAt(20), sharp);
    } else {
      EXPECT_GT(coloursAt(20).size(), 2u);  // blended between the two pixels
    }
  }
  g_SamplingMode = 0;
  Platform::SetSamplingMode(0);
}

}  // namespace
}  // namespace picturetest
