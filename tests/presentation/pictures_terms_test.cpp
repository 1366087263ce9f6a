// Effect terms of a picture draw: the colour sums of flash, pulse, tone and
// blink, shift and shake, zoom about a point, extra zoom, the zoom wave,
// extra angle and opacity and turning about a point, and where the draw
// puts them.
#include <cmath>
#include <functional>
#include <limits>

#include "presentation/pictures/picture_draw_terms.h"
#include "tests/presentation/pictures_fixture.h"

namespace picturetest {
namespace {

// Checks the effect terms of a picture twice: first as bare numbers, then by what they do to drawn
// pixels. The table test sets fields on a fresh picture, hands it to ComputePictureDrawTerms and
// compares the result, with no drawing involved. The drawing tests show a real picture, write into
// its extras and call DrawBands, which reads those fields and records the drawn box. One of them
// feeds extreme values to several kinds of picture, and the last steps frames to follow the shake
// count. Effects share one extras object per picture, so a test that draws more than once must
// reset an effect before trying the next.
struct TermsCase {
  const char* name;
  // Writes only the fields a case is about; the rest keep their defaults, so the expected numbers
  // also pin those defaults (a zoom starts from 100, a point from 0).
  std::function<void(Game_Picture&)> set;
  std::function<void(const PictureDrawTerms&)> check;
};

TEST(PictureTermsTest, EachEffectGivesItsTerms) {
  // Colour bytes are percentages with 0x64 (100) as neutral: 0xC8 (200) pushes a channel up, 0
  // pulls it down, and 100 leaves it at 0. The sums are whole numbers cut towards zero, which is
  // why 509 and 254 stand where 510 and 255 might be expected.
  const TermsCase cases[] = {
      {"neutral picture", [](Game_Picture&) {},
       [](const PictureDrawTerms& e) {
         EXPECT_EQ(e.colorR, 0);
         EXPECT_EQ(e.shiftX, 0);
         // Neutral differs by term: 100 for the zoom in percent, 1 for the factor, 0 for whatever
         // is added.
         EXPECT_EQ(e.pointZoom, 100);
         EXPECT_EQ(e.zoomFactorX, 1);
         EXPECT_EQ(e.offsetX, 0);
       }},
      // 100 x 2.55 falls just short of 255: twice it truncates to 509.
      {"tone 200/100/0 at rest", [](Game_Picture& p) { p.extras->toneTarget = 0xC86400; },
       [](const PictureDrawTerms& e) {
         EXPECT_EQ(e.colorR, 509);
         EXPECT_EQ(e.colorG, 0);
         EXPECT_EQ(e.colorB, -509);
       }},
      {"tone halfway from neutral",
       [](Game_Picture& p) { p.extras->toneTarget = 0xC8C8C8, p.extras->toneTotal = 10, p.extras->toneRemaining = 5; },
       [](const PictureDrawTerms& e) { EXPECT_EQ(e.colorG, 254); }},
      {"flash fade half left",
       [](Game_Picture& p) {
         p.extras->flashColor = 0xC8C8C8, p.extras->flashTotal = 10, p.extras->flashRemaining = 5;
       },
       [](const PictureDrawTerms& e) {
         // Half the time left gives half the full strength: 509.99 / 2 is just under 255 and is
         // cut to 254.
         EXPECT_EQ(e.colorR, 254);
         EXPECT_EQ(e.colorB, 254);
       }},
      {"flash fade over",
       [](Game_Picture& p) {
         p.extras->flashColor = 0xC8C8C8, p.extras->flashTotal = 10, p.extras->flashRemaining = 0;
       },
       [](const PictureDrawTerms& e) { EXPECT_EQ(e.colorR, 0); }},
      {"pulse at its peak",
       [](Game_Picture& p) {
         p.extras->pulseColor = 0xC86464, p.extras->pulseTotal = 20, p.extras->pulseRemaining = 10;
       },
       [](const PictureDrawTerms& e) {
         // A pulse climbs for half its total and falls for the other half, so 10 left of 20 is the
         // top. Its top is 254, half of what a tone of 200 reaches. Green stays 0 because its byte
         // is 100.
         EXPECT_EQ(e.colorR, 254);
         EXPECT_EQ(e.colorG, 0);
       }},
      {"pulse a quarter in",
       [](Game_Picture& p) {
         // 5 of the 10 rising frames are done, so the peak of just under 255 is halved and cut to
         // 127.
         p.extras->pulseColor = 0xC86464, p.extras->pulseTotal = 20, p.extras->pulseRemaining = 15;
       },
       [](const PictureDrawTerms& e) { EXPECT_EQ(e.colorR, 127); }},
      // A total of 1 has no half: it used to divide by zero.
      {"pulse of one frame",
       [](Game_Picture& p) { p.extras->pulseColor = 0xC8C8C8, p.extras->pulseTotal = 1, p.extras->pulseRemaining = 1; },
       [](const PictureDrawTerms& e) {
         EXPECT_EQ(e.colorR, 0);
         EXPECT_EQ(e.colorG, 0);
         EXPECT_EQ(e.colorB, 0);
       }},
      {"blink triangle at its start",
       [](Game_Picture& p) { p.extras->blinkColor = 0x0064C8, p.extras->blinkPeriod = 8, p.extras->blinkPhase = 0; },
       [](const PictureDrawTerms& e) {
         // The triangle is at full strength at phase 0, unlike the pulse, which starts from
         // nothing. Red 0 and blue 200 show that both directions work.
         EXPECT_EQ(e.colorR, -509);
         EXPECT_EQ(e.colorB, 509);
       }},
      {"blink saw halfway",
       [](Game_Picture& p) {
         // Mode 1 runs in a straight line over the period: phase 4 of 8 gives half of 509.99, cut
         // to 254.
         p.extras->blinkColor = 0xC86464, p.extras->blinkPeriod = 8, p.extras->blinkPhase = 4, p.extras->blinkMode = 1;
       },
       [](const PictureDrawTerms& e) { EXPECT_EQ(e.colorR, 254); }},
      {"blink of another mode",
       [](Game_Picture& p) { p.extras->blinkColor = 0xC86464, p.extras->blinkPeriod = 8, p.extras->blinkMode = 5; },
       [](const PictureDrawTerms& e) { EXPECT_EQ(e.colorR, 0); }},
      {"shift a quarter left",
       [](Game_Picture& p) {
         // The remaining frames count down, so 1 left of 4 means three quarters done: 40 x 3/4 =
         // 30 and -8 x 3/4 = -6.
         p.extras->shiftX = 40, p.extras->shiftXFrom = 0, p.extras->shiftY = -8, p.extras->shiftTotal = 4,
         p.extras->shiftRemaining = 1;
       },
       [](const PictureDrawTerms& e) {
         EXPECT_DOUBLE_EQ(e.shiftX, 30);
         EXPECT_DOUBLE_EQ(e.shiftY, -6);
       }},
      {"shake falling back, odd count",
       [](Game_Picture& p) {
         // A swing takes two periods, out and back, here 8 frames. At timer 6 the way back has 2
         // of 4 frames left: 10 x 2/4 = 5 and 4 x 2/4 = 2. An odd count keeps the sign.
         p.extras->shakeX = 10, p.extras->shakeY = 4, p.extras->shakeCount = 3, p.extras->shakePeriod = 4,
         p.extras->shakeTimer = 6;
       },
       [](const PictureDrawTerms& e) {
         EXPECT_DOUBLE_EQ(e.shiftX, 5);
         EXPECT_DOUBLE_EQ(e.shiftY, 2);
       }},
      {"shake rising, even count",
       [](Game_Picture& p) {
         // An even count swings to the opposite side. Timer 3 is still on the way out: 10 x 3/4 =
         // 7.5, negated and cut towards zero to -7.
         p.extras->shakeX = 10, p.extras->shakeCount = 2, p.extras->shakePeriod = 4, p.extras->shakeTimer = 3;
       },
       [](const PictureDrawTerms& e) { EXPECT_DOUBLE_EQ(e.shiftX, -7); }},
      {"shake of period 0 from a save",
       [](Game_Picture& p) { p.extras->shakeX = 10, p.extras->shakeCount = 2, p.extras->shakeTimer = 3; },
       [](const PictureDrawTerms& e) { EXPECT_DOUBLE_EQ(e.shiftX, 0); }},
      {"point zoom at rest",
       [](Game_Picture& p) { p.extras->pointZoom = 200, p.extras->zoomPointX = 30, p.extras->zoomPointY = 40; },
       [](const PictureDrawTerms& e) {
         EXPECT_EQ(e.pointX, 30);
         EXPECT_EQ(e.pointY, 40);
         EXPECT_EQ(e.pointZoom, 200);
       }},
      {"point zoom halfway",
       [](Game_Picture& p) {
         // The point travels along with the zoom: x goes from 0 to 30 and the zoom from 100 to
         // 200, both half done. A draw in mid-effect therefore zooms about a moving point.
         p.extras->pointZoom = 200, p.extras->zoomPointX = 30, p.extras->pointZoomTotal = 10,
         p.extras->pointZoomRemaining = 5;
       },
       [](const PictureDrawTerms& e) {
         EXPECT_EQ(e.pointX, 15);
         EXPECT_EQ(e.pointZoom, 150);
       }},
      {"extra zoom 200/50",
       [](Game_Picture& p) {
         // Start and target are equal, so the result can't depend on how far the effect has run.
         // The percentages come out as factors: 200 is 2, 50 is 0.5.
         p.extras->extraZoomActive = 1, p.extras->extraZoomX = p.extras->extraZoomXFrom = 200,
         p.extras->extraZoomY = p.extras->extraZoomYFrom = 50;
       },
       [](const PictureDrawTerms& e) {
         EXPECT_DOUBLE_EQ(e.zoomFactorX, 2);
         EXPECT_DOUBLE_EQ(e.zoomFactorY, 0.5);
       }},
      {"zoom wave at its crest",
       [](Game_Picture& p) {
         // The crest comes when the timer equals the period; there the two amplitudes are added to
         // the zoom in full, each with its own sign.
         p.extras->wavePeriod = 10, p.extras->waveTimer = 10, p.extras->waveA = 20, p.extras->waveB = -10;
       },
       [](const PictureDrawTerms& e) {
         EXPECT_DOUBLE_EQ(e.zoomAddX, 20);
         EXPECT_DOUBLE_EQ(e.zoomAddY, -10);
       }},
      {"extra angle and opacity halfway",
       [](Game_Picture& p) {
         // Angles are in tenths of a degree. Angle and opacity share the active flag but run on
         // separate timers: the angle is half done (900 / 2 = 450) while the opacity has arrived.
         p.extras->extraAngleOpacityActive = 1, p.extras->extraAngle = 900, p.extras->extraAngleTotal = 2,
         p.extras->extraAngleRemaining = 1;
         p.extras->extraOpacity = -100, p.extras->extraOpacityTotal = 4, p.extras->extraOpacityRemaining = 0;
       },
       [](const PictureDrawTerms& e) {
         EXPECT_DOUBLE_EQ(e.extraAngle, 450);
         EXPECT_DOUBLE_EQ(e.extraOpacity, -100);
       }},
      // A quarter turn carries a point (100, 0) to (0, 100).
      {"turning about a point",
       [](Game_Picture& p) {
         p.extras->rotateActive = 1, p.extras->rotateA = p.extras->rotateAFrom = 100, p.angle = p.angleFrom = 900;
       },
       [](const PictureDrawTerms& e) {
         EXPECT_EQ(e.offsetX, 0);
         EXPECT_EQ(e.offsetY, 100);
       }},
      // Both axes of the vector: (100, 100) turned an eighth lies on the y axis.
      {"turning about a point off both axes",
       [](Game_Picture& p) {
         p.extras->rotateActive = 1, p.extras->rotateA = p.extras->rotateAFrom = 100,
         p.extras->rotateB = p.extras->rotateBFrom = 100;
         p.angle = p.angleFrom = 450;
       },
       [](const PictureDrawTerms& e) {
         EXPECT_EQ(e.offsetX, 0);
         // The length of (100, 100) is 141.42, and the offset is cut to whole pixels.
         EXPECT_EQ(e.offsetY, 141);
       }},
      // Halfway through a turn from 0 to 90 degrees with an extra 90: 135.
      {"turning about a point with an extra angle, halfway",
       [](Game_Picture& p) {
         // Replaces the total of 1 that the loop sets beforehand, so the picture's own angle is
         // caught at 45 degrees.
         p.extras->rotateActive = 1, p.extras->rotateA = p.extras->rotateAFrom = 100, p.angle = 900, p.angleFrom = 0;
         p.totalFrames = 2, p.remainingFrames = 1;
         p.extras->extraAngleOpacityActive = 1, p.extras->extraAngle = p.extras->extraAngleFrom = 900;
       },
       [](const PictureDrawTerms& e) {
         // 100 x cos 135 is -70.7, cut towards zero to -70; rounding down would give -71.
         EXPECT_EQ(e.offsetX, -70);
         EXPECT_EQ(e.offsetY, 70);
       }},
      {"turning about a point, zoomed",
       [](Game_Picture& p) {
         // The vector is scaled by the picture's own zoom: 100 at 50 percent is 50.
         p.extras->rotateActive = 1, p.extras->rotateA = p.extras->rotateAFrom = 100, p.zoomX = p.zoomXFrom = 50;
       },
       [](const PictureDrawTerms& e) {
         EXPECT_EQ(e.offsetX, 50);
         EXPECT_EQ(e.offsetY, 0);
       }},
  };
  for (const TermsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Game_Picture p;
    // Must come before c.set, so that a case can choose its own total.
    p.totalFrames = 1;
    c.set(p);
    c.check(ComputePictureDrawTerms(p));
  }
}

class PictureTermsDrawTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    // One flat grey leaves each channel room to rise or fall, and a tint of a single channel
    // stands out.
    Put("Data/grey.png", imagefiles::CellSheet(1, 1, 16, 16, {0xFF808080u}));
  }
};

TEST_F(PictureTermsDrawTest, TermsMoveScaleAndColourTheDrawnPicture) {
  ShowArgs a;
  a.x = 100, a.y = 50;
  Show(1, "grey.png", a);
  Game_Picture& p = *Picture(1);
  // Shift, then a point zoom of 200 about (100, 50): the box doubles away
  // from the point and moves by the shift.
  p.extras->shiftX = p.extras->shiftXFrom = 10;
  // The 16 pixel box spans x 100 to 132 once doubled about its own corner, and the shift of 10
  // then gives 110 to 142. Were the shift doubled too, the left edge would be at 120.
  p.extras->pointZoom = p.extras->pointZoomFrom = 200, p.extras->zoomPointX = 100, p.extras->zoomPointY = 50;
  DrawBands();
  EXPECT_DOUBLE_EQ(p.drawnLeft, 110);
  EXPECT_DOUBLE_EQ(p.drawnRight, 142);
  EXPECT_DOUBLE_EQ(p.drawnTop, 50);
  EXPECT_DOUBLE_EQ(p.drawnBottom, 82);
  // The right and bottom edges are exclusive, so (141, 81) is the last pixel inside; 109 is the
  // first column left of the box.
  EXPECT_EQ(Pixel(141, 81), 0xFF808080u);
  EXPECT_EQ(Pixel(109, 60), kBlack);
  // A red flash pulse at its peak: the first pass keeps red (the tint is
  // capped at 255) and darkens nothing; the additive pass adds red.
  p.extras->shiftX = p.extras->shiftXFrom = 0;
  p.extras->pointZoom = p.extras->pointZoomFrom = 100;
  // DrawBands is called without Step, so the pulse stays at its peak for this draw.
  p.extras->pulseColor = 0xC86464, p.extras->pulseTotal = 20, p.extras->pulseRemaining = 10;
  DrawBands();
  EXPECT_EQ(Pixel(108, 58), 0xFFFF8080u);
  // A one-frame pulse adds nothing (and divides by nothing).
  p.extras->pulseTotal = p.extras->pulseRemaining = 1;
  DrawBands();
  EXPECT_EQ(Pixel(108, 58), 0xFF808080u);
  // Extra opacity takes the picture away altogether.
  p.extras->extraAngleOpacityActive = 1, p.extras->extraOpacity = p.extras->extraOpacityFrom = -255;
  DrawBands();
  EXPECT_EQ(Pixel(108, 58), kBlack);
}

TEST_F(PictureTermsDrawTest, ValuesFromADamagedSaveDrawWithoutOverflowOrEndlessWork) {
  // Every kind of picture with the values a damaged save can hold: the
  // draw computes and records a box, draws at most what reaches the
  // screen, and leaves the drawing state restored.
  Put("Data/skin.png", imagefiles::CellSheet(3, 3, 4, 4, std::vector<uint32_t>(9, 0xFF204060u)));
  // The distance between these two is 4294967295, which doesn't fit in 32 signed bits, and signed
  // overflow is undefined in C++.
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  // Finite as a double but far outside the integer range, where a plain conversion to int is
  // undefined.
  constexpr double kHuge = 1e300;
  const std::function<void(Game_Picture&)> damages[] = {
      [](Game_Picture& p) { p.x = kHuge, p.xFrom = -kHuge, p.y = std::nan(""), p.yFrom = kHuge; },
      [](Game_Picture& p) { p.zoomX = kHuge, p.zoomXFrom = -kHuge, p.zoomY = kHuge, p.zoomYFrom = 1; },
      [](Game_Picture& p) {
        // More frames remain than the total holds, so progress lands far outside 0 to 1, and the
        // angle's start and target are as far apart as the type allows.
        p.remainingFrames = kMax, p.totalFrames = 1, p.angle = kMax, p.angleFrom = kMin, p.opacityFrom = kMax;
        p.tintR = kMax, p.tintFromG = kMin;
      },
      [](Game_Picture& p) {
        p.extras->flashColor = p.extras->pulseColor = p.extras->blinkColor = p.extras->toneTarget = kMax;
        p.extras->flashRemaining = p.extras->pulseRemaining = p.extras->toneRemaining = kMax,
        p.extras->pulseTotal = kMax, p.extras->blinkPeriod = kMax;
        p.extras->shiftX = kMax, p.extras->shiftXFrom = kMin, p.extras->shiftRemaining = kMax;
        p.extras->shakeX = kMax, p.extras->shakeCount = 1, p.extras->shakePeriod = 1, p.extras->shakeTimer = kMin;
        p.extras->pointZoom = kMax, p.extras->zoomPointX = kMin, p.extras->wavePeriod = kMin, p.extras->waveTimer = 0,
        p.extras->waveA = kMax;
        p.extras->extraZoomActive = p.extras->extraAngleOpacityActive = p.extras->rotateActive = 1;
        p.extras->extraZoomX = kMax, p.extras->extraAngle = kMin, p.extras->extraOpacity = kMax,
        p.extras->rotateA = kMax, p.extras->rotateB = kMin;
      },
  };
  // Pairs each set of damage with each kind of picture, 4 x 6 = 24 draws, because the kinds are
  // shown in different ways and may fail on different values.
  for (size_t d = 0; d < std::size(damages); ++d) {
    for (int kind = 0; kind < 6; ++kind) {
      SCOPED_TRACE(::testing::Message() << "damage " << d << ", kind " << kind);
      ResetPictures();
      ShowArgs a;
      a.x = 10, a.y = 10, a.divisionsX = 40, a.divisionsY = 20;
      switch (kind) {
        case 0: Show(1, "grey.png", ShowArgs{.x = 10, .y = 10}); break;
        case 1: Show(1, "grey.png", ShowArgs{.x = 10, .y = 10, .angle = 450}); break;
        case 2:
          ShowTransformedPictureRange(1, 1, "grey.png", 1, 1, {0, 0, 20, 0, 0, 20, 20, 20}, 1, 255, 0, 0,
                                      kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kPictureNeutralTint,
                                      0, false);
          break;
        case 3:
          ShowTextPictureRange(1, 1, "Text", 10, 10, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false);
          break;
        case 4: Show(1, "skin.png", ShowArgs{.divisionsX = 40, .divisionsY = 20, .x = 10, .y = 10, .flags = 0x200}, true); break;
        case 5: Show(1, "<GRADX-900-009>", ShowArgs{.divisionsX = 40, .divisionsY = 20, .x = 10, .y = 10}, true); break;
      }
      Game_Picture* p = Picture(1);
      ASSERT_NE(p, nullptr);
      // Applied after the show, so the fields hold the raw extremes whatever showing a picture
      // would have set.
      damages[d](*p);
      DrawBands();
      // Starts from values that match neither expectation below, so a call that wrote nothing
      // would fail the test.
      int mode = -1, parameter = -1;
      Platform::GetBlendMode(&mode, &parameter);
      EXPECT_EQ(mode, Platform::kBlendNone);
      EXPECT_EQ(parameter, 255);
      // NaN makes any ordering comparison false, so a box with such an edge could be neither
      // clipped nor hit reliably.
      EXPECT_FALSE(std::isnan(p->drawnLeft));
    }
  }
}

// A shake counts down one per period of two times its frames; a count of
// 100,000 or more alternates between two values and never ends.
TEST_F(PictureTermsDrawTest, ShakeCountsFallByPeriodAndEndlessCountsAlternate) {
  struct Case {
    int32_t count;
    std::vector<int32_t> afterEachPeriod;
  };
  // 99999 and 100000 sit on either side of the limit: the first still falls, the second flips to
  // 100001 and back. Flipping between even and odd keeps the shake changing sides, since parity
  // picks its sign. A count that reaches 0 stays there.
  const Case cases[] = {
      {3, {2, 1, 0, 0}},
      {100000, {100001, 100000, 100001, 100000}},
      {100001, {100000, 100001, 100000, 100001}},
      {99999, {99998, 99997, 99996, 99995}},
  };
  int32_t number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // A new picture number per case gives each shake a fresh picture to count on.
    Show(number, "grey.png");
    Game_Picture& p = *Picture(number);
    p.ApplyEffect(3, 10, 4, c.count, 2);  // period 2: four frames a step
    for (const int32_t expected : c.afterEachPeriod) {
      // The count must hold for three frames and change on the fourth (2 x period 2). The
      // assertion ends the test at an early change, since the frames after it would no longer line
      // up with the expected list.
      for (int frame = 0; frame < 3; ++frame) {
        const int32_t before = p.extras->shakeCount;
        Step();
        ASSERT_EQ(p.extras->shakeCount, before);
      }
      Step();
      EXPECT_EQ(p.extras->shakeCount, expected);
    }
    ++number;
  }
}

}  // namespace
}  // namespace picturetest
