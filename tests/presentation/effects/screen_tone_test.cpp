// The screen's colour tone and flash: their steps, the tint and additive
// passes, the flash's fading alpha, and golden frames of darkening,
// brightening and a flash.
#include "tests/presentation/effects/effects_fixture.h"

namespace effecttest {
namespace {

class ScreenToneTest : public EffectsTest {};

TEST_F(ScreenToneTest, ToneStepsByFrameRatioAndLandsOnItsTarget) {
  struct Case {
    int32_t frameRatio, frames;
    std::vector<int16_t> remaining;  // after each UpdateTone
    std::vector<int16_t> red;
  };
  const Case cases[] = {
      // 0 frames: one step at the start value, then the target, then idle.
      {1, 0, {0, -1}, {0, -200}},
      // Total 5 at frame ratio 2: 5, 3, 1, 0, then -1.
      {2, 4, {3, 1, 0, -1, -1}, {0, -80, -160, -200, -200}},
      // A frame count of -1 (total 0) does not divide by zero.
      {1, -1, {-1, -1}, {-200, -200}},
  };
  for (const Case& c : cases) {
    g_FrameRatio = c.frameRatio;
    Game_SystemState s;
    s.StartTone(-200, 10, 300, c.frames);
    std::vector<int16_t> remaining, red;
    for (size_t i = 0; i < c.remaining.size(); ++i) {
      s.UpdateTone();
      remaining.push_back(s.tone.remaining);
      red.push_back(s.tone.current[0]);
    }
    EXPECT_EQ(remaining, c.remaining) << c.frames;
    EXPECT_EQ(red, c.red) << c.frames;
    EXPECT_EQ(s.tone.target[2], 300);
  }
}

TEST_F(ScreenToneTest, TintPassUsesTheNegativePartOnly) {
  int32_t out[3] = {-1, -1, -1};
  g_SystemState.tone.current = {50, 50, 50};
  Platform::SetDrawTint(10, 20, 30);
  g_SystemState.ApplyColorTone(false, false, out);
  EXPECT_EQ(out[0], -1);  // nothing done: tint and output stay
  g_SystemState.tone.current = {50, -100, 0};
  g_SystemState.ApplyColorTone(false, false, out);
  EXPECT_EQ((std::vector<int32_t>{out[0], out[1], out[2]}), (std::vector<int32_t>{255, 155, 255}));
}

TEST_F(ScreenToneTest, GoldenDarkenBrightenAndFlash) {
  // Row 1 plain, row 2 darkened (-128, -64, 0), row 3 brightened
  // (0, 100, 200), row 4 under a half-faded white flash.
  gfxtest::FillBack(kBlack);
  const Platform::Handle bars = Platform::CreateRenderTarget(64, 16, false);
  Platform::SetDrawTarget(bars);
  Bars(0, 0);
  Platform::SetDrawTarget(Platform::kBackBuffer);
  auto drawRow = [&](int y, std::array<int16_t, 3> tone) {
    // Each row in a target of its own: the additive pass covers the whole
    // target it is drawn on.
    g_SystemState.tone.current = tone;
    const Platform::Handle row = Platform::CreateRenderTarget(64, 16, false);
    Platform::SetDrawTarget(row);
    Platform::SetDrawTint(255, 255, 255);
    g_SystemState.ApplyColorTone(false, false, nullptr);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::DrawImage(0, 0, bars, false);
    g_SystemState.ApplyColorTone(true, false, nullptr);
    Platform::SetDrawTarget(Platform::kBackBuffer);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::SetDrawTint(255, 255, 255);
    Platform::DrawImage(0, y, row, false);
    Platform::ReleaseHandle(row);
  };
  drawRow(0, {0, 0, 0});
  drawRow(16, {-128, -64, 0});
  drawRow(32, {0, 100, 200});
  Platform::SetDrawTint(255, 255, 255);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::DrawImage(0, 48, bars, false);
  g_SystemState.StartFlash(255, 255, 255, 9);  // total 10
  for (int i = 0; i < 5; ++i) g_SystemState.UpdateTone();
  const Platform::Handle flashRow = Platform::CreateRenderTarget(64, 16, false);
  Platform::SetDrawTarget(flashRow);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::DrawImage(0, 0, bars, false);
  g_SystemState.DrawFlash();
  Platform::SetDrawTarget(Platform::kBackBuffer);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::SetDrawTint(255, 255, 255);
  Platform::DrawImage(0, 48, flashRow, false);
  EXPECT_TRUE(golden::MatchesGolden("effects_tone_flash", 0, 0, 64, 64, 0, 0));
  // Darkening multiplies: white under (-128, -64, 0) is (127, 191, 255).
  EXPECT_EQ(Pixel(2, 18), 0xFF7FBFFFu);
  // Brightening adds: grey 0x80 + (0, 100, 200) clamps.
  EXPECT_EQ(Pixel(50, 34), 0xFF80E4FFu);
}

TEST_F(ScreenToneTest, FlashFadesByItsCounterAndStopsAtZero) {
  // A flash of total 10 at frame ratio 2: alpha counter x 255 / 10.
  g_FrameRatio = 2;
  g_SystemState.StartFlash(255, 0, 0, 9);
  std::vector<int> reds;
  for (int i = 0; i < 6; ++i) {
    gfxtest::FillBack(kBlack);
    g_SystemState.DrawFlash();
    reds.push_back(Red(Pixel(5, 5)));
    g_SystemState.UpdateTone();
  }
  EXPECT_EQ(reds, (std::vector<int>{255, 204, 153, 102, 51, 0}));
  EXPECT_EQ(g_SystemState.flashFrames, 0);
}

}  // namespace
}  // namespace effecttest
