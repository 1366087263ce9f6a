// Pictures changing over frames: moves, zooms, turns, tints and fades at
// chosen frames, a move given while another runs (it starts from what the
// picture shows, so nothing jumps), moves of no frames, moves of
// four-corner pictures, and text pictures revealed part of the way.
#include <array>
#include <functional>

#include "gamedata/database/database.h"
#include "presentation/pictures/picture_effects.h"
#include "tests/presentation/pictures_fixture.h"
#include "tests/support/database_writer.h"

namespace picturetest {
namespace {

constexpr int kTurnTolerance = 40, kTurnMismatches = 24;
// Text goes through FreeType's anti-aliasing (see golden_frame.h).
constexpr int kTextTolerance = 48, kTextMismatches = 40;
// Speed of a text reveal in units per 30 frames: two characters a frame.
constexpr int32_t kTwoCharactersAFrame = 60;
constexpr int32_t kSysPictureTextSpeed = 11;

class PictureMoveTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    PutSheet("quad.png", 2, 2, 8, 6, {kRed, kGreen, kBlue, kYellow});
  }
  static ShowArgs At(int32_t x, int32_t y) {
    ShowArgs a;
    a.x = x, a.y = y;
    return a;
  }
  // A plain move of the picture's position only, over `frames`.
  static void MoveTo(int32_t number, int32_t x, int32_t y, int32_t frames, bool relative = false) {
    Picture(number)->Move(x, y, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, frames, kPictureKeepValue,
                          kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, relative);
  }
  // One game frame as the frame step runs it: update, then draw.
  static void Frame() {
    Step();
    DrawBands();
  }
};

TEST_F(PictureMoveTest, GoldenChangesHalfway) {
  Show(1, "quad.png", At(4, 4));
  Show(2, "quad.png", At(4, 24));
  ShowArgs turned = At(96, 16);
  turned.anchor = 1;
  Show(3, "quad.png", turned);
  Show(4, "quad.png", At(124, 4));
  Show(5, "quad.png", At(124, 24));
  ShowArgs fadeIn = At(150, 4);
  fadeIn.frames = 10;
  Show(6, "quad.png", fadeIn);
  Show(7, "quad.png", At(4, 50));
  Step();
  // Position, zoom, a quarter turn, a fade out and a tint to red, each over
  // ten frames; the fade-in of picture 6 started with its show.
  MoveTo(1, 44, 4, 10);
  Picture(2)->Move(4, 24, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 10, 200, 200, kPictureKeepValue,
                   kPictureKeepTint, 0, false);
  Picture(3)->Move(96, 16, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 10, kPictureKeepValue,
                   kPictureKeepValue, 900, kPictureKeepTint, 0, false);
  Picture(4)->Erase(10, 0, kPictureKeepTint);
  Picture(5)->Move(124, 24, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 10, kPictureKeepValue,
                   kPictureKeepValue, kPictureKeepValue, 0x640000, 0, false);
  MoveTo(7, 64, 50, 10);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Picture(1)->drawnLeft, 24);
  EXPECT_DOUBLE_EQ(Picture(2)->drawnRight - Picture(2)->drawnLeft, 16 * 1.5);
  EXPECT_EQ(Picture(4)->lastDrawnOpacity, 255 * 5 / 10);
  EXPECT_EQ(Picture(6)->lastDrawnOpacity, 255 - 255 * 4 / 10);
  EXPECT_TRUE(golden::MatchesGolden("pictures_moves_halfway", 0, 0, 176, 64, kTurnTolerance, kTurnMismatches));
  // Picture 7, halfway at 34, is sent back over four frames: it turns
  // round from where it stands (40 next frame), 31, then 22.
  MoveTo(7, 4, 50, 4);
  Frame();
  Frame();
  EXPECT_EQ(Picture(7)->drawnLeft, 22);
  EXPECT_TRUE(golden::MatchesGolden("pictures_moves_sent_back", 0, 0, 176, 64, kTurnTolerance, kTurnMismatches));
  // At the end: at the targets, the faded picture gone.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Picture(7)->drawnLeft, 4);
  EXPECT_EQ(Picture(1)->drawnLeft, 44);
  EXPECT_EQ(Picture(4), nullptr);
  EXPECT_TRUE(golden::MatchesGolden("pictures_moves_done", 0, 0, 176, 64, kTurnTolerance, kTurnMismatches));
}

TEST_F(PictureMoveTest, MoveGivenMidMoveStartsFromWhatIsShown) {
  Show(1, "quad.png", At(0, 10));
  Step();
  Picture(1)->Move(100, 10, kPictureKeepValue, 55, kPictureKeepBlend, 10, 200, 300, 900, 0x646400, 0, false);
  std::vector<double> lefts;
  std::vector<int32_t> opacities;
  for (int i = 0; i < 5; ++i) {
    Frame();
    lefts.push_back(Picture(1)->CurrentX());
    opacities.push_back(Picture(1)->lastDrawnOpacity);
  }
  EXPECT_EQ(lefts, (std::vector<double>{10, 20, 30, 40, 50}));
  EXPECT_EQ(opacities.back(), 155);
  // Halfway, back to 0 over ten frames: the change starts from the frame
  // the picture would have shown next (60 and opacity 135), not from its
  // old start or its target.
  Picture(1)->Move(0, 10, kPictureKeepValue, 255, kPictureKeepBlend, 10, 100, 100, 0, kPictureNeutralTint, 0, false);
  EXPECT_EQ(Picture(1)->xFrom, 60);
  EXPECT_EQ(Picture(1)->opacityFrom, 135);
  EXPECT_EQ(Picture(1)->angleFrom, 900 * 6 / 10);
  EXPECT_DOUBLE_EQ(Picture(1)->zoomXFrom, 160);
  EXPECT_DOUBLE_EQ(Picture(1)->zoomYFrom, 220);
  EXPECT_EQ(Picture(1)->tintFromB, -254 + 254 * 4 / 10);
  lefts.clear();
  for (int i = 0; i < 10; ++i) {
    Frame();
    lefts.push_back(Picture(1)->CurrentX());
  }
  EXPECT_EQ(lefts, (std::vector<double>{54, 48, 42, 36, 30, 24, 18, 12, 6, 0}));
  EXPECT_EQ(Picture(1)->lastDrawnOpacity, 255);
}

TEST_F(PictureMoveTest, RelativeMoveAddsToTheShownPosition) {
  Show(1, "quad.png", At(0, 10));
  Step();
  MoveTo(1, 100, 10, 10);
  for (int i = 0; i < 5; ++i) Frame();
  // Shown at 50 now and at 60 next frame: +5 lands at 65.
  MoveTo(1, 5, 0, 0, true);
  EXPECT_EQ(Picture(1)->x, 65);
  EXPECT_EQ(Picture(1)->y, 10);
}

TEST_F(PictureMoveTest, MoveOfNoFramesLandsAtOnce) {
  Show(1, "quad.png", At(0, 0));
  Step();
  MoveTo(1, 100, 0, 20);
  for (int i = 0; i < 4; ++i) Frame();
  // Given mid-move and drawn in the same frame: already at its target.
  Picture(1)->Move(40, 30, kPictureKeepValue, 128, kPictureKeepBlend, 0, 50, 50, kPictureKeepValue,
                   kPictureKeepTint, 0, false);
  EXPECT_EQ(Picture(1)->remainingFrames, 0);
  EXPECT_EQ(Picture(1)->totalFrames, 0);
  DrawBands();
  EXPECT_EQ(Picture(1)->drawnLeft, 40);
  EXPECT_EQ(Picture(1)->drawnTop, 30);
  EXPECT_EQ(Picture(1)->lastDrawnOpacity, 128);
  EXPECT_EQ(Picture(1)->drawnRight, 48);
  for (int i = 0; i < 3; ++i) {
    Frame();
    EXPECT_EQ(Picture(1)->drawnLeft, 40);
    EXPECT_EQ(Picture(1)->lastDrawnOpacity, 128);
  }
  // A queued move of no frames lands in the frame its delay runs out.
  Picture(1)->Move(60, 30, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 0, kPictureKeepValue,
                   kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 2, false);
  Frame();
  Frame();
  EXPECT_EQ(Picture(1)->drawnLeft, 40);
  Frame();
  EXPECT_EQ(Picture(1)->drawnLeft, 60);
}

// Frames at or below 0 take effect at once, however far below: each
// change lands in its first frame and the count stays idle from there on.
// Mended: the count started at the number given and the frames after
// counted it down past INT32_MIN.
TEST_F(PictureMoveTest, ChangesOfFramesFarBelowZeroLandAtOnce) {
  const std::array<int32_t, 8> corners{0, 0, 8, 0, 8, 6, 0, 6};
  struct Case {
    const char* change;
    std::function<void(int32_t frames)> give;
    bool erased;
  };
  const Case cases[] = {
      {"show", [](int32_t f) { ShowArgs a = At(40, 30); a.frames = f; Show(1, "quad.png", a); }, false},
      {"move", [](int32_t f) { MoveTo(1, 40, 30, f); }, false},
      {"move of the corners",
       [&](int32_t f) {
         Picture(1)->MoveTransformed(corners, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, f,
                                     kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0,
                                     false);
       },
       false},
      {"erase", [](int32_t f) { Picture(1)->Erase(f, 0, kPictureKeepTint); }, true},
  };
  for (const Case& c : cases) {
    for (const int32_t frames : {INT32_MIN, INT32_MIN + 1, -2, -1}) {
      SCOPED_TRACE(testing::Message() << c.change << " over " << frames << " frames");
      ResetPictures();
      Show(1, "quad.png", At(0, 0));
      Step();
      c.give(frames);
      for (int i = 0; i < 3; ++i) Frame();
      if (c.erased) {
        EXPECT_EQ(Picture(1), nullptr);
        continue;
      }
      ASSERT_NE(Picture(1), nullptr);
      EXPECT_EQ(Picture(1)->remainingFrames, -1);
      if (c.change != std::string("move of the corners")) EXPECT_EQ(Picture(1)->drawnLeft, 40);
    }
  }
}

TEST_F(PictureMoveTest, FourCornerMovesKeepTheirShapeAndOpacityStart) {
  ShowTransformedPictureRange(1, 1, "quad.png", 1, 1, {10, 10, 30, 10, 10, 20, 30, 20}, 1, 255, 0, 0,
                              kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kPictureNeutralTint, 0,
                              false);
  Step();
  Game_Picture& p = *Picture(1);
  // Without the relative flag the centre of the corners goes to (60, 40).
  p.Move(60, 40, kPictureKeepValue, 55, kPictureKeepBlend, 10, kPictureKeepValue, kPictureKeepValue,
         kPictureKeepValue, kPictureKeepTint, 0, false);
  EXPECT_EQ(p.extras->cornerX, (std::array<double, 4>{50, 70, 50, 70}));
  EXPECT_EQ(p.extras->cornerY, (std::array<double, 4>{35, 35, 45, 45}));
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(p.extras->drawnCornerX[0], 30);
  EXPECT_EQ(p.extras->drawnCornerY[3], 33);
  // Given halfway, a new move starts its corners from the shown ones; the
  // opacity start of a four-corner picture stays that of the earlier change.
  const int32_t opacityFrom = p.opacityFrom;
  p.Move(0, 0, kPictureKeepValue, 255, kPictureKeepBlend, 10, kPictureKeepValue, kPictureKeepValue,
         kPictureKeepValue, kPictureKeepTint, 0, true);
  // Six frames of ten: every corner 60% of its way, on both axes.
  EXPECT_EQ(p.extras->cornerXFrom, (std::array<double, 4>{34, 54, 34, 54}));
  EXPECT_EQ(p.extras->cornerYFrom, (std::array<double, 4>{25, 25, 35, 35}));
  EXPECT_EQ(p.extras->cornerX[0], 34);
  EXPECT_EQ(p.opacityFrom, opacityFrom);
}

TEST_F(PictureMoveTest, FourCornerShowConvertsTheStartPositionToItsAnchor) {
  Show(1, "quad.png", At(40, 30));
  Step();
  ShowTransformedPictureRange(1, 1, "quad.png", 1, 1, {10, 10, 30, 10, 10, 20, 30, 20}, 1, 255, 0, 0,
                              kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 1, kPictureNeutralTint, 0,
                              false);
  // From the top-left corner to the centre of the 16 x 12 cell.
  EXPECT_EQ(Picture(1)->xFrom, 48);
  EXPECT_EQ(Picture(1)->yFrom, 36);
  EXPECT_EQ(Picture(1)->x, 40);
}

// A plain picture taken onto four corners starts from the rectangle it
// occupies, wherever its anchor puts it (the 16 x 12 cell at (40, 30)).
TEST_F(PictureMoveTest, FourCornerMoveStartsFromTheRectangleOfEveryAnchor) {
  const std::array<std::pair<int32_t, int32_t>, 7> offsets = {
      {{0, 0}, {8, 6}, {0, 12}, {16, 0}, {16, 12}, {8, 0}, {8, 12}}};
  for (int32_t anchor = 0; anchor < 7; ++anchor) {
    SCOPED_TRACE(anchor);
    ShowArgs a = At(40, 30);
    a.anchor = anchor;
    Show(1 + anchor, "quad.png", a);
    Step();
    Picture(1 + anchor)->MoveTransformed({0, 0, 10, 0, 0, 10, 10, 10}, kPictureKeepValue, kPictureKeepValue,
                                         kPictureKeepBlend, 10, kPictureKeepValue, kPictureKeepValue,
                                         kPictureKeepValue, kPictureKeepTint, 0, false);
    const double left = 40 - offsets[static_cast<size_t>(anchor)].first;
    const double top = 30 - offsets[static_cast<size_t>(anchor)].second;
    EXPECT_EQ(Picture(1 + anchor)->extras->cornerXFrom, (std::array<double, 4>{left, left + 16, left, left + 16}));
    EXPECT_EQ(Picture(1 + anchor)->extras->cornerYFrom, (std::array<double, 4>{top, top, top + 12, top + 12}));
  }
}

// A relative four-corner move adds each corner's offset to where that
// corner is: a plain picture's rectangle, or the corners of a picture already
// on four corners.
TEST_F(PictureMoveTest, RelativeFourCornerMoveAddsEachOffsetToItsCorner) {
  const std::array<int32_t, 8> offsets = {5, -3, 7, 2, -4, 6, 1, 9};
  // The 16 x 12 cell at (40, 30), plain, then already on corners.
  Show(1, "quad.png", At(40, 30));
  Step();
  Picture(1)->MoveTransformed(offsets, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 0,
                              kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, true);
  EXPECT_EQ(Picture(1)->extras->cornerX, (std::array<double, 4>{45, 63, 36, 57}));
  EXPECT_EQ(Picture(1)->extras->cornerY, (std::array<double, 4>{27, 32, 48, 51}));
  Step();
  Picture(1)->MoveTransformed(offsets, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 0,
                              kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, true);
  EXPECT_EQ(Picture(1)->extras->cornerX, (std::array<double, 4>{50, 70, 32, 58}));
  EXPECT_EQ(Picture(1)->extras->cornerY, (std::array<double, 4>{24, 34, 54, 60}));
}

TEST_F(PictureMoveTest, MoveAndEraseEdgeCases) {
  // One kept zoom keeps both.
  Show(1, "quad.png", At(40, 30));
  Picture(1)->Move(40, 30, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 0, 300, kPictureKeepValue,
                   kPictureKeepValue, kPictureKeepTint, 0, false);
  EXPECT_EQ(Picture(1)->zoomX, 100);
  EXPECT_EQ(Picture(1)->zoomY, 100);
  // A plain picture taken onto four corners starts from the rectangle it
  // occupies: at pixel scale 1 its far edges round, at 2 they truncate.
  for (const auto& [scale, right] : {std::pair{1, 49}, std::pair{2, 48}}) {
    ResetPictures();
    g_ScreenScale = scale;
    ShowArgs a = At(40, 30);
    a.anchor = 1, a.zoomX = a.zoomY = 110;
    Show(1, "quad.png", a);
    Step();
    Picture(1)->MoveTransformed({0, 0, 10, 0, 0, 10, 10, 10}, kPictureKeepValue, kPictureKeepValue,
                                kPictureKeepBlend, 10, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue,
                                kPictureKeepTint, 0, false);
    EXPECT_EQ(Picture(1)->extras->cornerXFrom, (std::array<double, 4>{31, double(right), 31, double(right)})) << scale;
    EXPECT_EQ(Picture(1)->isTransformed, 1);
  }
  g_ScreenScale = 1;
  // A text picture moves by its first corner and stays plain.
  ShowTextPictureRange(2, 2, "Text", 10, 10, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false);
  Picture(2)->MoveTransformed({70, 80, 0, 0, 0, 0, 0, 0}, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 0,
                              kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, false);
  EXPECT_EQ(Picture(2)->x, 70);
  EXPECT_EQ(Picture(2)->y, 80);
  EXPECT_EQ(Picture(2)->isTransformed, 0);
  // An immediate erase ends the effects and the draw-order key from
  // editor version 330 on, not before.
  for (const auto& [version, reset] : {std::pair{329, false}, std::pair{330, true}}) {
    ResetPictures();
    g_BasicGameData.DataVersion() = static_cast<int16_t>(version);
    Show(3, "quad.png", At(0, 0));
    Picture(3)->extras->flashRemaining = 5;
    Picture(3)->drawOrderKey = 7;
    Picture(3)->Erase(0, 0, kPictureKeepTint);
    EXPECT_EQ(Picture(3)->erased, 1);
    EXPECT_EQ(Picture(3)->extras->flashRemaining == 0, reset) << version;
    EXPECT_EQ(Picture(3)->drawOrderKey == 0, reset) << version;
  }
  // The settled effects end with an immediate erase too, so the same number
  // shown again in the same frame comes back plain (from 330 on).
  struct Settled {
    int32_t code, p1, p2, p3;
    std::function<std::vector<int32_t>(const Game_Picture&)> state;
  };
  const Settled settled[] = {
      {PictureEffect::Shift, 30, -20, 0,
       [](const Game_Picture& p) {
         return std::vector{p.extras->shiftX, p.extras->shiftY};
       }},
      {PictureEffect::ColorTone, 200, -200, 50,
       [](const Game_Picture& p) {
         return std::vector{p.extras->toneTarget, p.extras->toneFrom};
       }},
      {PictureEffect::ZoomAroundPoint, 10, 12, 250,
       [](const Game_Picture& p) {
         return std::vector{p.extras->pointZoom, p.extras->zoomPointX, p.extras->zoomPointY};
       }},
      {PictureEffect::ExtraAngle, 450, 0, 0, [](const Game_Picture& p) { return std::vector{p.extras->extraAngle}; }},
      {PictureEffect::ExtraOpacity, -100, 0, 0,
       [](const Game_Picture& p) { return std::vector{p.extras->extraOpacity}; }},
      {PictureEffect::Shake, 4, 4, 3,
       [](const Game_Picture& p) {
         return std::vector{p.extras->shakeX, p.extras->shakeY};
       }},
  };
  for (const auto& [version, reset] : {std::pair{329, false}, std::pair{330, true}}) {
    for (const Settled& c : settled) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", effect " << c.code);
      ResetPictures();
      g_BasicGameData.DataVersion() = static_cast<int16_t>(version);
      Show(5, "quad.png", At(0, 0));
      const std::vector<int32_t> plain = c.state(*Picture(5));
      ApplyPictureRangeEffect(5, 5, c.code, c.p1, c.p2, c.p3, 0);
      const std::vector<int32_t> affected = c.state(*Picture(5));
      ASSERT_NE(affected, plain);
      Picture(5)->Erase(0, 0, kPictureKeepTint);
      Show(5, "quad.png", At(0, 0));
      EXPECT_EQ(c.state(*Picture(5)), reset ? plain : affected);
    }
  }
  // A second erase while the first fades changes nothing, its tint included.
  ResetPictures();
  Show(4, "quad.png", At(0, 0));
  Picture(4)->Erase(10, 0, kPictureKeepTint);
  Step();
  Picture(4)->Erase(2, 0, 0x000000);
  EXPECT_EQ(Picture(4)->totalFrames, 10);
  EXPECT_EQ(Picture(4)->tintR, 0);
}

TEST_F(PictureMoveTest, GoldenTextRevealedPartWay) {
  // Text colour 0 white (System Database type 12).
  Database db;
  db.kind = DatabaseKind::System;
  for (int t = 0; t < 12; ++t) gamefiles::AddSimpleType(db, {"Unused", {1000}, {{0}}, {{}}, {}, {}, {}, 0});
  gamefiles::AddSimpleType(db, {"Colours", {1000, 1001, 1002}, {{255, 255, 255}}, {{}}, {}, {}, {}, 0});
  g_SystemDatabase.MoveFrom(db);
  g_SystemState.Value(kSysPictureTextSpeed) = kTwoCharactersAFrame;
  ShowTextPictureRange(1, 1, "Hello, pictures", 4, 4, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false);
  // Centred on (150, 32), turned a quarter and zoomed by half again; its
  // tint brightens green and blue in the additive pass.
  ShowTextPictureRange(2, 2, "Turned", 150, 32, 1, 255, 0, 0, 150, 150, 900, 1, 0x64C8C8, 0, false);
  const Game_Picture& text = *Picture(1);
  EXPECT_GT(text.cellWidth, 40);
  for (int i = 0; i < 3; ++i) Frame();
  // Three frames at two characters each: "Hello," shown.
  EXPECT_DOUBLE_EQ(text.textBlock->progress, 6);
  EXPECT_TRUE(golden::MatchesGolden("pictures_text_partial", 0, 0, 192, 64, kTextTolerance, kTextMismatches));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_TRUE(golden::MatchesGolden("pictures_text_whole", 0, 0, 192, 64, kTextTolerance, kTextMismatches));
  // Shown again, the same text starts over from its first character and
  // fades in again.
  ShowTextPictureRange(1, 1, "Hello, pictures", 4, 4, 1, 255, 0, 10, 100, 100, 0, 0, kPictureNeutralTint, 0, false);
  Frame();
  EXPECT_DOUBLE_EQ(text.textBlock->progress, 2);
  EXPECT_EQ(text.lastDrawnOpacity, 255 - 255 * 9 / 10);
  Database empty;
  g_SystemDatabase.MoveFrom(empty);
}

}  // namespace
}  // namespace picturetest
