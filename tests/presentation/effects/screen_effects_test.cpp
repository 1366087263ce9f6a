// The screen effects: the stage values SetScreenEffect keeps, the hue
// normalisation and blur strengths the stages apply (compared with the
// platform filter called directly), and golden frames of the HSB and blur
// stages.
#include "tests/presentation/effects/effects_fixture.h"

namespace effecttest {
namespace {

class ScreenEffectsTest : public EffectsTest {
 protected:
  // A test card on the back buffer, drawn into the effect screen by stage 0.
  void DrawCard() {
    g_SystemState.ApplyScreenEffect(0);
    Platform::ClearTarget();
    Bars(0, 0);
    Fill(64, 0, 72, 16, kBlue);
    Fill(0, 16, 72, 24, kYellow);
  }
  // The card filtered directly with the platform filter (the expectation).
  static std::vector<uint32_t> Expected(int kind, int p1, int p2, int p3, int p4) {
    const Platform::Handle card = Platform::CreateRenderTarget(kScreenW, kScreenH, false);
    Platform::SetDrawTarget(card);
    Bars(0, 0);
    Fill(64, 0, 72, 16, kBlue);
    Fill(0, 16, 72, 24, kYellow);
    Platform::FilterImage(card, kind, p1, p2, p3, p4);
    std::vector<uint32_t> out;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x) out.push_back(gfxtest::ImagePixel(card, x, y) | 0xFF000000u);
    Platform::SetDrawTarget(Platform::kBackBuffer);
    Platform::ReleaseHandle(card);
    return out;
  }
  static std::vector<uint32_t> Shown() {
    std::vector<uint32_t> out;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x) out.push_back(Pixel(x, y));
    return out;
  }
  void RunStages() {
    DrawCard();
    g_SystemState.ApplyScreenEffect(1);
    g_SystemState.ApplyScreenEffect(2);
  }
};

TEST_F(ScreenEffectsTest, HueIsNormalisedPerMode) {
  struct Case {
    int32_t type, hue, appliedMode, appliedHue;
  };
  const Case cases[] = {{1, 540, 0, 180}, {1, -541, 0, 179}, {1, 180, 0, 180}, {1, -180, 0, -180},
                        {2, -1, 1, 359},  {2, 720, 1, 360},  {2, 360, 1, 360},  {2, 0, 1, 0}};
  for (const Case& c : cases) {
    g_SystemState.SetScreenEffect(-1, 0, 0, 0, 0);
    g_SystemState.SetScreenEffect(c.type, c.hue, 40, -20, 0);
    RunStages();
    EXPECT_EQ(Shown(), Expected(Platform::kFilterHsb, c.appliedMode, c.appliedHue, 40, -20)) << c.hue;
  }
}

TEST_F(ScreenEffectsTest, BlurStrengthStillAndMoving) {
  // Still: value 20 is strength 2000 with kernel width 16 (no cap).
  g_SystemState.SetScreenEffect(3, 20, 0, 0, 0);
  RunStages();
  EXPECT_EQ(Shown(), Expected(Platform::kFilterGauss, 16, 2000, 0, 0));
  // A new blur over 4 frames: not moving yet in its first frame (remaining
  // equals total), so nothing is blurred.
  g_SystemState.SetScreenEffect(3, 0, 0, 0, 4);
  EXPECT_EQ(g_SystemState.effectStages[0].blurStart, 20);
  RunStages();
  EXPECT_EQ(Shown(), Expected(Platform::kFilterGauss, 16, 0, 0, 0));
  // Moving: 0 + 20 x 3 x 100 / 4 = 1500 (width 16), then 500 (width 8).
  g_SystemState.UpdateTone();
  RunStages();
  EXPECT_EQ(Shown(), Expected(Platform::kFilterGauss, 16, 1500, 0, 0));
  g_SystemState.UpdateTone();
  g_SystemState.UpdateTone();
  RunStages();
  EXPECT_EQ(Shown(), Expected(Platform::kFilterGauss, 8, 500, 0, 0));
  // While moving the strength is capped at 1600.
  g_SystemState.SetScreenEffect(-1, 0, 0, 0, 0);
  g_SystemState.SetScreenEffect(3, 40, 0, 0, 0);
  g_SystemState.SetScreenEffect(3, 0, 0, 0, 4);
  g_SystemState.UpdateTone();
  RunStages();
  EXPECT_EQ(Shown(), Expected(Platform::kFilterGauss, 16, 1600, 0, 0));
  // A huge value is clamped before it is multiplied.
  g_SystemState.SetScreenEffect(-1, 0, 0, 0, 0);
  g_SystemState.SetScreenEffect(8, 2000000000, 0, 0, 0);
  RunStages();
  EXPECT_EQ(Shown(), Expected(Platform::kFilterGauss, 16, 100000, 0, 0));
}

TEST_F(ScreenEffectsTest, TypesSetTheirStageAndResetLeavesTheScreen) {
  Game_SystemState& s = g_SystemState;
  s.SetScreenEffect(4, 1, 2, 3, 4);
  EXPECT_EQ(s.effectActive, 1);
  EXPECT_NE(s.effectScreen, -1);
  EXPECT_EQ(s.effectStages[0].filterTarget, (std::array<int32_t, 3>{0, 0, 0}));
  s.SetScreenEffect(7, 30, 40, 50, 6);
  EXPECT_EQ(s.effectStages[1].filterMode, 1);
  EXPECT_EQ(s.effectStages[1].filterTarget, (std::array<int32_t, 3>{30, 40, 50}));
  EXPECT_EQ(s.effectStages[1].filterRemaining, 6);
  // Three frames on a new relative target starts from the value shown:
  // 30 + (0 - 30) x 3 / 6 = 15.
  for (int i = 0; i < 3; ++i) s.UpdateTone();
  s.SetScreenEffect(6, 0, 0, 0, 2);
  EXPECT_EQ(s.effectStages[1].filterStart, (std::array<int32_t, 3>{15, 20, 25}));
  EXPECT_EQ(s.effectStages[1].filterMode, 0);
  const int32_t screen = s.effectScreen;
  s.SetScreenEffect(-1, 0, 0, 0, 0);
  EXPECT_EQ(s.effectActive, 0);
  EXPECT_EQ(s.effectScreen, screen);
  EXPECT_EQ(s.effectStages[1].filterTarget, (std::array<int32_t, 3>{0, 0, 0}));
  // Stage 0 draws to the back buffer again.
  s.ApplyScreenEffect(0);
  EXPECT_EQ(Platform::GetDrawTarget(), Platform::kBackBuffer);
}

TEST_F(ScreenEffectsTest, GoldenGreyAndBlurStages) {
  // Stage 1 greys (absolute saturation -255), stage 2 blurs by 2.
  g_SystemState.SetScreenEffect(2, 0, -255, 0, 0);
  g_SystemState.SetScreenEffect(8, 2, 0, 0, 0);
  RunStages();
  EXPECT_TRUE(golden::MatchesGolden("effects_screen_grey_blur", 0, 0, 80, 24, 0, 0));
  EXPECT_EQ(Green(Pixel(20, 8)), Red(Pixel(20, 8)));
}

}  // namespace
}  // namespace effecttest
