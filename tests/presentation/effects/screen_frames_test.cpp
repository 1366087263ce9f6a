// Screen-wide effects over time: tone changes darkening and brightening, a
// fading flash, the HSB stages moving in, and the fade and rule transitions,
// each at chosen frames stacked into one golden strip, advanced by the
// frame step's own counters.
#include "tests/presentation/effects/effects_fixture.h"

namespace effecttest {
namespace {

constexpr int kCardW = 80, kCardH = 24;

class ScreenFramesTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    card_ = Platform::CreateRenderTarget(kCardW, kCardH, false);
    Platform::SetDrawTarget(card_);
    Bars(0, 0);
    Fill(64, 0, 72, 16, kBlue);
    Fill(72, 0, 80, 16, kBlack);
    Fill(0, 16, 80, 24, kYellow);
    Platform::SetDrawTarget(Platform::kBackBuffer);
  }
  void TearDown() override {
    g_SystemState.SetScreenEffect(-1, 0, 0, 0, 0);
    EffectsTest::TearDown();
  }
  // The card drawn as the frame draws the map: the tone's tint pass, the
  // card, the tone's additive pass; the flash over it.
  void DrawToned() const {
    Platform::ClearTarget();
    g_SystemState.ApplyColorTone(false, false, nullptr);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::DrawImage(0, 0, card_, false);
    g_SystemState.ApplyColorTone(true, false, nullptr);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::SetDrawTint(255, 255, 255);
    g_SystemState.DrawFlash();
    Platform::SetBlendMode(Platform::kBlendNone, 255);
  }
  // The card through both effect stages, as the frame step wraps its drawing.
  void DrawStaged() const {
    g_SystemState.ApplyScreenEffect(0);
    Platform::ClearTarget();
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::SetDrawTint(255, 255, 255);
    Platform::DrawImage(0, 0, card_, false);
    g_SystemState.ApplyScreenEffect(1);
    g_SystemState.ApplyScreenEffect(2);
  }
  // Runs `update` between captures; each capture draws and appends the
  // region (0, 0, w, h) below the ones before.
  template <typename Update, typename Draw>
  static std::vector<uint32_t> Strip(const std::vector<int>& captures, int w, int h, Update update, Draw draw) {
    std::vector<uint32_t> strip;
    int done = 0;
    for (int frame : captures) {
      for (; done < frame; ++done) update();
      draw();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) strip.push_back(Pixel(x, y));
    }
    return strip;
  }
  static uint32_t At(const std::vector<uint32_t>& strip, int w, int h, int frame, int x, int y) {
    return strip[size_t(frame) * size_t(w) * size_t(h) + size_t(y) * size_t(w) + size_t(x)];
  }

  Platform::Handle card_ = Platform::kNoHandle;
};

TEST_F(ScreenFramesTest, ToneDarkensAndBrightensOverItsFrames) {
  const std::vector<int> captures = {0, 2, 4, 6, 8, 10};
  // Darkening to (-200, -100, 0) over 8 frames (total 9).
  g_SystemState.StartTone(-200, -100, 0, 8);
  const auto darken = Strip(captures, kCardW, kCardH, [] { g_SystemState.UpdateTone(); }, [this] { DrawToned(); });
  // White (the first bar): 255 x (255 + current) / 255 per channel; at the
  // end the target, (55, 155, 255).
  EXPECT_EQ(At(darken, kCardW, kCardH, 0, 2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(At(darken, kCardW, kCardH, 5, 2, 2), 0xFF379BFFu);
  EXPECT_TRUE(golden::MatchesGoldenPixels("effects_tone_darken_frames", kCardW, kCardH * 6, darken, 0, 0));
  // Brightening from there to (0, 100, 200): grey's channels rise by the
  // positive part; black (the last column) shows the added colour itself.
  g_SystemState.StartTone(0, 100, 200, 8);
  const auto brighten = Strip(captures, kCardW, kCardH, [] { g_SystemState.UpdateTone(); }, [this] { DrawToned(); });
  EXPECT_EQ(At(brighten, kCardW, kCardH, 5, 76, 4), 0xFF0064C8u);
  EXPECT_TRUE(golden::MatchesGoldenPixels("effects_tone_brighten_frames", kCardW, kCardH * 6, brighten, 0, 0));
}

TEST_F(ScreenFramesTest, FlashFadesOverItsFrames) {
  g_SystemState.StartFlash(255, 200, 0, 7);  // total 8
  const auto strip =
      Strip({0, 2, 4, 6, 8}, kCardW, kCardH, [] { g_SystemState.UpdateTone(); }, [this] { DrawToned(); });
  // Black under the flash: the colour at alpha counter x 255 / 8.
  EXPECT_EQ(At(strip, kCardW, kCardH, 0, 76, 4), 0xFFFFC800u);
  EXPECT_EQ(At(strip, kCardW, kCardH, 4, 76, 4), kBlack) << "gone after 8 frames";
  EXPECT_TRUE(golden::MatchesGoldenPixels("effects_flash_frames", kCardW, kCardH * 5, strip, 0, 0));
}

TEST_F(ScreenFramesTest, HsbStagesMoveInOverTheirFrames) {
  // Stage 1 turns the hue by 120 degrees, stage 2 darkens by 100, both over
  // 4 frames; the frame step counts them down once a frame.
  g_SystemState.SetScreenEffect(1, 120, 0, 0, 4);
  g_SystemState.SetScreenEffect(6, 0, 0, -100, 4);
  const auto strip =
      Strip({0, 1, 2, 3, 4, 6}, kCardW, kCardH, [] { g_SystemState.UpdateTone(); }, [this] { DrawStaged(); });
  // Frame 0 (4 of 4 left, relative values of 0): not filtered at all.
  EXPECT_EQ(At(strip, kCardW, kCardH, 0, 20, 4), kRed);
  // At the end red has turned green, darker.
  const uint32_t turned = At(strip, kCardW, kCardH, 5, 20, 4);
  EXPECT_GT(Green(turned), Red(turned));
  EXPECT_LT(Green(turned), 255);
  EXPECT_EQ(At(strip, kCardW, kCardH, 4, 20, 4), turned) << "held once reached";
  EXPECT_TRUE(golden::MatchesGoldenPixels("effects_hsb_stage_frames", kCardW, kCardH * 6, strip, 0, 0));
}

TEST_F(ScreenFramesTest, FadeAndRuleTransitionsAtChosenFrames) {
  // Rule image: grey levels rising from left (0) to right (255).
  std::vector<uint32_t> rule;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 256; ++x) rule.push_back(0xFF000000u | uint32_t(x) * 0x010101u);
  Put("Data/rule.png", imagefiles::Png(256, 4, rule));
  UseRuleImages({"rule.png"});
  const std::vector<int> captures = {1, 5, 10, 15, 19};
  constexpr int kRows = 4;
  for (int32_t ruleNumber : {0, -1}) {
    SCOPED_TRACE(ruleNumber);
    // The old screen (red left, green right) captured; a blue new screen
    // under the transition.
    LoadTransitionRule(ruleNumber, 20, 0);
    CancelScreenTransition();
    gfxtest::FillBack(kBlack);
    Fill(0, 0, kScreenW / 2, kScreenH, kRed);
    Fill(kScreenW / 2, 0, kScreenW, kScreenH, kGreen);
    ASSERT_TRUE(PrepareScreenTransition());
    StartScreenTransition();
    const auto strip = Strip(captures, kScreenW, kRows, [] { StepTransitionCountdown(); },
                             [] {
                               gfxtest::FillBack(kBlue);
                               DrawTransition();
                               Platform::SetBlendMode(Platform::kBlendNone, 255);
                             });
    // Near the start the old screen shows almost whole (the rule's high
    // values, right, go last), near the end the new.
    EXPECT_GT(Green(At(strip, kScreenW, kRows, 0, kScreenW - 10, 1)), 200);
    EXPECT_LT(Red(At(strip, kScreenW, kRows, 4, 10, 1)), 30);
    EXPECT_TRUE(golden::MatchesGoldenPixels(ruleNumber == 0 ? "effects_transition_rule_frames"
                                                            : "effects_transition_fade_frames",
                                            kScreenW, kRows * 5, strip, 0, 0));
  }
}

}  // namespace
}  // namespace effecttest
