// Picture effects as drawn over time: each effect started as the effect
// command starts it, the frames advanced by the picture update, and chosen
// frames put side by side into one golden strip; probes check the places
// and colours the effect terms give at those frames.
#include "tests/presentation/effects/effects_fixture.h"

namespace effecttest {
namespace {

namespace E = PictureEffect;
using picturetest::ShowArgs;

// Each drawn frame is a square of the screen's top-left corner; the picture
// sits at (kAt, kAt), 16 x 16, red, green, blue and grey quarters.
constexpr int kTileSide = 48;
constexpr int kAt = 16;
constexpr uint32_t kGrey = 0xFF808080u;

struct Probe {
  size_t frame;  // index into the captured frames
  int x, y;
  uint32_t colour;
};

struct EffectFilm {
  const char* golden;
  int32_t code, p1, p2, p3, frames;
  std::vector<int> captures;  // frame updates before each captured draw
  std::vector<Probe> probes;
  bool cells = false;  // shown as four 8 x 8 cells, zoomed 200 %
};

class PictureEffectFramesTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    PutSheet("mark.png", 2, 2, 8, 8, {kRed, kGreen, kBlue, kGrey});
  }
  // Draws the frames the film captures, side by side.
  static std::vector<uint32_t> Film(const EffectFilm& film) {
    ResetPictures();
    if (film.cells)
      Show(1, "mark.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .x = kAt, .y = kAt, .zoomX = 200, .zoomY = 200});
    else
      Show(1, "mark.png", ShowArgs{.x = kAt, .y = kAt});
    ApplyPictureRangeEffect(1, 1, film.code, film.p1, film.p2, film.p3, film.frames);
    const int w = kTileSide * static_cast<int>(film.captures.size());
    std::vector<uint32_t> strip(size_t(w) * kTileSide);
    int done = 0;
    for (size_t i = 0; i < film.captures.size(); ++i) {
      for (; done < film.captures[i]; ++done) Step();
      DrawBands();
      for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x)
          strip[size_t(y) * w + i * kTileSide + x] = gfxtest::Back(x, y) | 0xFF000000u;
    }
    return strip;
  }
  static uint32_t At(const std::vector<uint32_t>& strip, size_t count, const Probe& p) {
    const size_t w = kTileSide * count;
    return strip[size_t(p.y) * w + p.frame * kTileSide + size_t(p.x)];
  }
};

TEST_F(PictureEffectFramesTest, EffectsAsDrawnAtChosenFrames) {
  const EffectFilm films[] = {
      // Shake 8 x 4, 3 swings, period 4: the offset rises to the amplitude at
      // the middle of a swing and the next swing goes the other way.
      {"effects_picture_shake", E::Shake, 8, 4, 3, 4, {0, 2, 4, 6, 10},
       {{0, kAt, kAt, kRed}, {0, kAt - 1, kAt, kBlack},
        {1, kAt + 4, kAt + 2, kRed}, {1, kAt + 3, kAt + 2, kBlack},
        {2, kAt + 8, kAt + 4, kRed}, {2, kAt + 7, kAt + 4, kBlack},
        {3, kAt + 4, kAt + 2, kRed},
        {4, kAt - 4, kAt - 2, kRed}, {4, kAt - 5, kAt - 2, kBlack}}},
      // Zoom wave +100 % across, +50 % down, period 4: widths 16, 20, 24, 32
      // and back to 24; heights 16, 18, 20, 24, 20.
      {"effects_picture_zoom_wave", E::ZoomWave, 100, 50, 0, 4, {0, 1, 2, 4, 6},
       {{0, kAt + 15, kAt, kGreen}, {0, kAt + 16, kAt, kBlack}, {0, kAt, kAt + 16, kBlack},
        {2, kAt + 23, kAt, kGreen}, {2, kAt + 24, kAt, kBlack}, {2, kAt, kAt + 19, kBlue}, {2, kAt, kAt + 20, kBlack},
        {3, kAt + 31, kAt, kGreen}, {3, kAt + 32, kAt, kBlack}, {3, kAt, kAt + 23, kBlue}, {3, kAt, kAt + 24, kBlack},
        {4, kAt + 23, kAt, kGreen}, {4, kAt + 24, kAt, kBlack}}},
      // Flash fade of red +100 %, green -100 %, blue +50 % over 8 frames (the
      // sums 509, -509, 254 at first): green is gone everywhere, grey turns
      // magenta; after 8 frames the picture is as it was.
      {"effects_picture_flash_fade", E::FlashFade, 200, -200, 100, 8, {0, 2, 4, 6, 8},
       {{0, kAt + 12, kAt + 4, kBlack}, {0, kAt + 4, kAt + 4, kRed}, {0, kAt + 12, kAt + 12, 0xFFFF00FFu},
        {4, kAt + 4, kAt + 4, kRed}, {4, kAt + 12, kAt + 4, kGreen}, {4, kAt + 12, kAt + 12, kGrey}}},
      // Flash pulse of blue +100 % over 8 frames: nothing at either end, the
      // full colour (254 of the image's blue added) at the middle.
      {"effects_picture_flash_pulse", E::FlashPulse, 0, 0, 200, 8, {0, 2, 4, 6, 8},
       {{0, kAt + 4, kAt + 4, kRed}, {0, kAt + 12, kAt + 12, kGrey},
        {2, kAt + 4, kAt + 4, kRed}, {2, kAt + 4, kAt + 12, kBlue}, {2, kAt + 12, kAt + 12, 0xFF8080FFu},
        {4, kAt + 4, kAt + 4, kRed}, {4, kAt + 12, kAt + 12, kGrey}}},
      // Zoom about the picture's centre (24, 24) from 100 % to 200 % over 4
      // frames: the box grows about that point, 12..36 at 150 %, 8..40 at 200 %.
      {"effects_picture_zoom_pulse", E::ZoomAroundPoint, kAt + 8, kAt + 8, 200, 4, {0, 1, 2, 3, 4},
       {{0, kAt, kAt, kRed}, {0, kAt - 1, kAt, kBlack},
        {2, 12, 12, kRed}, {2, 11, 12, kBlack}, {2, 35, 35, kGrey}, {2, 36, 35, kBlack},
        {4, 8, 8, kRed}, {4, 7, 8, kBlack}, {4, 39, 39, kGrey}, {4, 40, 39, kBlack}}},
      // Colour blink (triangle) of green +50 %, period 4: full (254 of the
      // image's green added) at phase 0, half at 2, gone at 4, full again at
      // phase 8 (0 again).
      {"effects_picture_blink", E::ColorBlinkTriangle, 0, 100, 0, 4, {0, 2, 4, 6, 8},
       {{0, kAt + 12, kAt + 12, 0xFF80FF80u}, {0, kAt + 4, kAt + 4, kRed},
        {1, kAt + 12, kAt + 12, 0xFF80C080u}, {2, kAt + 12, kAt + 12, kGrey},
        {4, kAt + 12, kAt + 12, 0xFF80FF80u}}},
      // Pattern animation there and back over cells 1..4, every 2 frames.
      {"effects_picture_pattern_round_trip", E::PatternAnimRoundTrip, 1, 4, 0, 2, {0, 2, 6, 8, 12},
       {{0, kAt + 8, kAt + 8, kRed}, {1, kAt + 8, kAt + 8, kGreen}, {2, kAt + 8, kAt + 8, kGrey},
        {3, kAt + 8, kAt + 8, kBlue}, {4, kAt + 8, kAt + 8, kRed}},
       true},
  };
  for (const EffectFilm& film : films) {
    SCOPED_TRACE(film.golden);
    const std::vector<uint32_t> strip = Film(film);
    for (const Probe& p : film.probes)
      EXPECT_EQ(At(strip, film.captures.size(), p), p.colour)
          << "frame " << film.captures[p.frame] << " at (" << p.x << ", " << p.y << ")";
    EXPECT_TRUE(golden::MatchesGoldenPixels(film.golden, kTileSide * static_cast<int>(film.captures.size()),
                                            kTileSide, strip, 0, 0));
  }
}

}  // namespace
}  // namespace effecttest
