// Picture effects and filters: the state ApplyEffect writes, frame scaling,
// filters on the picture's own copy (golden), copies and moves over ranges,
// and mask use.
#include "tests/presentation/effects/effects_fixture.h"

namespace effecttest {
namespace {

namespace E = PictureEffect;
using picturetest::ShowArgs;

class PictureEffectsTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    PutSheet("cells.png", 2, 2, 16, 16, {kRed, kGreen, kBlue, 0xFF808080u});
  }
  static void ShowCells(int32_t number, int32_t x = 0, int32_t pattern = 1) {
    Show(number, "cells.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = x, .pattern = pattern});
  }
  static void Effect(int32_t first, int32_t last, int32_t code, int32_t p1, int32_t p2 = 0, int32_t p3 = 0,
                     int32_t frames = 0) {
    ApplyPictureRangeEffect(first, last, code, p1, p2, p3, frames);
  }
};

TEST_F(PictureEffectsTest, ColourParametersAndFrameScaling) {
  ShowCells(1);
  Game_Picture& p = *Picture(1);
  // Colours: p / 2 + 100 clamped to 0..200.
  Effect(1, 1, E::FlashFade, 50, -300, 0, 7);
  EXPECT_EQ(p.extras->flashColor, (125 << 16) | (0 << 8) | 100);
  EXPECT_EQ(p.extras->flashTotal, 7);
  // Frame ratio 2: 1 stays, 2 becomes 1, 5 becomes 2; a filter's fifth value too.
  g_FrameRatio = 2;
  for (auto [frames, scaled] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {5, 2}, {0, 0}, {-3, -3}}) {
    Effect(1, 1, E::Shift, 4, 5, 0, frames);
    EXPECT_EQ(p.extras->shiftTotal, scaled) << frames;
  }
  Effect(1, 1, E::FilterLevels, 0, 255, 0, 255);
  ASSERT_EQ(p.extras->filters.size(), 1u);
  EXPECT_EQ(p.extras->filters[0], (std::vector<int32_t>{5, 0, 255, 0, 127}));
}

TEST_F(PictureEffectsTest, InterpolatedEffectsStartFromTheValueShownNow) {
  ShowCells(1);
  Game_Picture& p = *Picture(1);
  Effect(1, 1, E::ColorTone, 200, -200, 0, 10);  // toward (200, 0, 100)
  for (int i = 0; i < 5; ++i) Step();
  Effect(1, 1, E::ColorTone, 0, 0, 0, 4);
  EXPECT_EQ(p.extras->toneFrom, (150 << 16) | (50 << 8) | 100);
  EXPECT_EQ(p.extras->toneTarget, kPictureNeutralTint);
  // Zoom about a point: at zoom 100 the centre jumps to the new point,
  // during a zoom it moves from where it is.
  Effect(1, 1, E::ZoomAroundPoint, 10, 20, 200, 10);
  EXPECT_EQ(p.extras->zoomPointXFrom, 10);
  for (int i = 0; i < 5; ++i) Step();
  Effect(1, 1, E::ZoomAroundPoint, 30, 40, 100, 10);
  EXPECT_EQ(p.extras->pointZoomFrom, 150);
  EXPECT_EQ(p.extras->zoomPointXFrom, 10);
  EXPECT_EQ(p.extras->zoomPointX, 30);
  // Reset leaves the tone neutral, not black, and keeps filters.
  Effect(1, 1, E::FilterInvert, 0);
  Effect(1, 1, E::ResetEffects, 0);
  EXPECT_EQ(p.extras->toneTarget, kPictureNeutralTint);
  EXPECT_EQ(p.extras->pointZoom, 100);
  EXPECT_EQ(p.extras->extraZoomX, 100);
  EXPECT_EQ(p.extras->filters.size(), 1u);
}

TEST_F(PictureEffectsTest, DrawOrderKeyAndPatternAnimation) {
  ShowCells(1);
  g_PictureDrawOrderInUse = 0;
  g_PictureOrderDirty = 0;
  Effect(1, 1, E::DrawOrder, 0);
  EXPECT_EQ(g_PictureDrawOrderInUse, 0);
  EXPECT_EQ(g_PictureOrderDirty, 1);
  Effect(1, 1, E::DrawOrder, 3);
  EXPECT_EQ(g_PictureDrawOrderInUse, 1);
  g_PictureDrawOrderInUse = 0;
  // Pattern animation, looping 1..4 every 2 frames: golden of frame 5.
  Effect(1, 1, E::PatternAnimLoop, 1, 4, 0, 2);
  std::vector<uint32_t> shown;
  for (int i = 0; i < 6; ++i) {
    Step();
    DrawBands();
    shown.push_back(Pixel(4, 4));
  }
  EXPECT_EQ(shown, (std::vector<uint32_t>{kRed, kGreen, kGreen, kBlue, kBlue, 0xFF808080u}));
}

// A pattern animation whose last cell is below its first counts down: once
// (it stays on the last cell), looping (back to the first) and there and
// back; one whose first cell is its last stays on it.
TEST_F(PictureEffectsTest, PatternAnimationsCountTowardTheirLastCellEitherWay) {
  struct Case {
    const char* what;
    int32_t code, first, last;
    std::vector<uint32_t> shown;  // after each of four frames
  };
  const Case cases[] = {
      {"once, 4 down to 1", E::PatternAnimOnce, 4, 1, {kBlue, kGreen, kRed, kRed}},
      {"looping, 3 down to 1", E::PatternAnimLoop, 3, 1, {kGreen, kRed, kBlue, kGreen}},
      {"there and back, 3 down to 1", E::PatternAnimRoundTrip, 3, 1, {kGreen, kRed, kGreen, kBlue}},
      {"there and back, 2 to 2", E::PatternAnimRoundTrip, 2, 2, {kGreen, kGreen, kGreen, kGreen}},
      {"looping, 2 to 2", E::PatternAnimLoop, 2, 2, {kGreen, kGreen, kGreen, kGreen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowCells(1, 0, c.first);
    Effect(1, 1, c.code, c.first, c.last, 0, 1);
    std::vector<uint32_t> shown;
    for (int i = 0; i < 4; ++i) {
      Step();
      DrawBands();
      shown.push_back(Pixel(4, 4));
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(PictureEffectsTest, GoldenFilters) {
  // Hue, HSB, blur, invert and levels on one picture each.
  for (int32_t n = 1; n <= 5; ++n) ShowCells(n, (n - 1) * 34);
  Effect(1, 1, E::FilterHue, 200, 0, 0);
  Effect(2, 2, E::FilterHsb, 120, -100, 40);
  Effect(3, 3, E::FilterBlur, 3);
  Effect(4, 4, E::FilterInvert, 0);
  Effect(5, 5, E::FilterLevels, 50, 200, 30, 220);
  DrawBands();
  EXPECT_TRUE(golden::MatchesGolden("effects_picture_filters", 0, 0, 170, 16, 0, 0));
  // Invert turns the red cell cyan; the cache's image stays red.
  EXPECT_EQ(Pixel(4 + 3 * 34, 4), 0xFF00FFFFu);
  ShowCells(6, 200);
  DrawBands();
  EXPECT_EQ(Pixel(204, 4), kRed);
}

TEST_F(PictureEffectsTest, FiltersShareOneCopyAndClearingRestoresTheImage) {
  ShowCells(1);
  Game_Picture& p = *Picture(1);
  const int32_t original = p.graphicHandle;
  const int handles = Platform::CountImageHandles();
  Effect(1, 1, E::FilterInvert, 0);
  const int32_t copy = p.extras->filterCopy;
  Effect(1, 1, E::FilterHue, 90, 0, 0);
  EXPECT_EQ(p.extras->filterCopy, copy);  // a second filter makes no second copy
  EXPECT_EQ(p.extras->filters.size(), 2u);
  EXPECT_EQ(Platform::CountImageHandles(), handles + 5);  // the copy and its 4 cells
  Effect(1, 1, E::ClearFilters, 0);
  EXPECT_EQ(p.extras->filterCopy, -1);
  EXPECT_EQ(p.graphicHandle, original);
  EXPECT_TRUE(p.extras->filters.empty());
  // The copy's cells went with it; the shared cells stayed.
  EXPECT_EQ(Platform::CountImageHandles(), handles);
  DrawBands();
  EXPECT_EQ(Pixel(4, 4), kRed);
  // Nothing on a picture without a copy, nothing on text pictures.
  Effect(1, 1, E::ClearFilters, 0);
  EXPECT_EQ(p.graphicHandle, original);
}

// A filtered picture of several rows shows each pattern's own cell.
TEST_F(PictureEffectsTest, AFilteredPictureKeepsEveryCellInPlace) {
  const struct {
    int32_t pattern;
    uint32_t shown;  // the cell's colour inverted
  } cases[] = {{1, 0xFF00FFFFu}, {2, 0xFFFF00FFu}, {3, 0xFFFFFF00u}, {4, 0xFF7F7F7Fu}};
  for (const auto& c : cases) {
    ShowCells(1, 0, c.pattern);
    Effect(1, 1, E::FilterInvert, 0);
    DrawBands();
    EXPECT_EQ(Pixel(4, 4), c.shown) << c.pattern;
  }
}

TEST_F(PictureEffectsTest, BlurFilterStrengthClampsOnlyItsFirstFactor) {
  // Strength = clamp(value, 0, 16) x (value + 1) x 10: value 8 gives width 16
  // and 720; -1 width 8 and 0; from 17 up the second factor goes on growing
  // (17: 2880, 20: 3360); a huge value holds at the largest int instead of
  // overflowing.
  struct Case {
    int32_t value;
    int width, strength;
  };
  for (const Case& c : {Case{8, 16, 720}, Case{-1, 8, 0}, Case{17, 32, 2880}, Case{20, 32, 3360},
                        Case{2000000000, 32, INT32_MAX}}) {
    ShowCells(1);
    Effect(1, 1, E::FilterBlur, c.value);
    DrawBands();
    std::vector<uint32_t> shown;
    for (int x = 0; x < 32; ++x) shown.push_back(Pixel(x, 8));
    // The same cell sheet blurred directly.
    Effect(1, 1, E::ClearFilters, 0);
    Game_Picture& p = *Picture(1);
    p.MakeFilterCopy();
    Platform::FilterImage(p.graphicHandle, Platform::kFilterGauss, c.width, c.strength);
    DrawBands();
    std::vector<uint32_t> expected;
    for (int x = 0; x < 32; ++x) expected.push_back(Pixel(x, 8));
    EXPECT_EQ(shown, expected) << c.value;
    p.extras->filters.push_back({0, 0, 0, 0, 0});
    p.DropFilterCopy();
  }
}

TEST_F(PictureEffectsTest, CopiesAndMovesOverRanges) {
  // With no picture shown at all: nothing to copy or move.
  Effect(10, 12, E::CopyPictures, 5);
  Effect(10, 12, E::MovePictures, 5);
  EXPECT_TRUE(Numbers().empty());
  ShowCells(5, 0, 2);
  for (int32_t n : {10, 11, 12}) ShowCells(n, 0, 4);
  CopyPictureToRange(10, 12, 5, false);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 10, 11, 12}));
  for (int32_t n : {10, 11, 12}) EXPECT_EQ(Picture(n)->pattern, 2) << n;
  // Moving 11 onto 10..12 removes it first; each target filters its own copy.
  Effect(11, 11, E::FilterInvert, 0);
  Effect(10, 12, E::MovePictures, 11);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 10, 11, 12}));
  std::set<int32_t> copies;
  for (int32_t n : {10, 11, 12}) {
    ASSERT_NE(Picture(n)->extras->filterCopy, -1) << n;
    copies.insert(Picture(n)->extras->filterCopy);
  }
  EXPECT_EQ(copies.size(), 3u);
  // Kept as written: the range 12..10 fills 12, 13 and 14.
  CopyPictureToRange(12, 10, 5, false);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 10, 11, 12, 13, 14}));
  // Onto itself alone: nothing; from a missing number: nothing.
  CopyPictureToRange(5, 5, 5, false);
  CopyPictureToRange(30, 31, 7, false);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 10, 11, 12, 13, 14}));
}

// A range reaching the last number int32 can name is carried out to it:
// every number from the first up to the last one there is gets its copy.
TEST_F(PictureEffectsTest, CopiesAndMovesReachTheLastNumber) {
  constexpr int32_t kLast = INT32_MAX;
  struct RangeCase {
    const char* what;
    int32_t code, first, last;
    std::vector<int32_t> numbers;  // shown afterwards, the source 5 included when kept
  };
  const RangeCase cases[] = {
      {"copies onto the last three", E::CopyPictures, kLast - 2, kLast, {5, kLast - 2, kLast - 1, kLast}},
      {"a copy onto the last alone", E::CopyPictures, kLast, kLast, {5, kLast}},
      {"a range written downward from the last", E::CopyPictures, kLast, kLast - 3, {5, kLast}},
      {"a move onto the last two", E::MovePictures, kLast - 1, kLast, {kLast - 1, kLast}},
      {"a move onto the last alone", E::MovePictures, kLast, kLast, {kLast}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPictures();
    ShowCells(5, 0, 3);
    Effect(c.first, c.last, c.code, 5);
    EXPECT_EQ(Numbers(), c.numbers);
    for (int32_t n : c.numbers) {
      const Game_Picture* copy = Picture(n);
      ASSERT_NE(copy, nullptr) << n;
      EXPECT_EQ(copy->pattern, 3) << n;
    }
  }
}

TEST_F(PictureEffectsTest, MaskUseOverARangeTouchesOnlyPicturesInIt) {
  for (int32_t n : {0, 1, 3, 4}) ShowCells(n);
  Effect(1, 3, kPictureEffectMaskOn, 0);
  std::vector<int32_t> mask;
  for (const Game_Picture& p : g_PictureList.pictures) mask.push_back(p.extras->maskUse);
  EXPECT_EQ(mask, (std::vector<int32_t>{0, 1, 1, 0}));
}

// Over a filled mask screen only the pictures that ask for the mask are
// hidden by it: one drawn after a masked picture, its mask turned off again
// or never set, shows whole.
TEST_F(PictureEffectsTest, OnlyPicturesAskingForTheMaskAreHiddenByIt) {
  g_MaskScreen.Fill(1);
  for (bool turnedOff : {true, false}) {
    SCOPED_TRACE(turnedOff ? "mask turned on and off" : "mask never set");
    ResetPictures();
    ShowCells(1, 0);
    ShowCells(2, 32);
    Effect(1, 1, kPictureEffectMaskOn, 0);
    if (turnedOff) {
      Effect(2, 2, kPictureEffectMaskOn, 0);
      Effect(2, 2, kPictureEffectMaskOff, 0);
    }
    Step();
    DrawBands();
    EXPECT_EQ(Pixel(8, 8), kBlack);
    EXPECT_EQ(Pixel(40, 8), kRed);
  }
  g_MaskScreen = MaskScreen();
}

}  // namespace
}  // namespace effecttest
