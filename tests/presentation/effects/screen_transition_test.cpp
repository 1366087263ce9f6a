// The screen transition: the fade and rule drawings at chosen frames, the
// countdown, the second pass, the rule image settings, and the plain fade
// when a rule image cannot be loaded.
#include "presentation/graphic_cache.h"
#include "services/resource_budgets.h"
#include "tests/presentation/effects/effects_fixture.h"

namespace effecttest {
namespace {

class ScreenTransitionTest : public EffectsTest {
 protected:
  // The old screen (red left half, green right half) captured, a blue new
  // screen drawn over by the transition after `steps` frame steps.
  void RunTo(int steps) {
    CancelScreenTransition();
    gfxtest::FillBack(kBlack);
    Fill(0, 0, kScreenW / 2, kScreenH, kRed);
    Fill(kScreenW / 2, 0, kScreenW, kScreenH, kGreen);
    ASSERT_TRUE(PrepareScreenTransition());
    StartScreenTransition();
    for (int i = 0; i < steps; ++i) StepTransitionCountdown();
    gfxtest::FillBack(kBlue);
    DrawTransition();
    Platform::SetBlendMode(Platform::kBlendNone, 255);
  }
  // Rule image: grey levels rising from left (0) to right (255).
  void PutRule(const std::string& name) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 256; ++x) pixels.push_back(0xFF000000u | uint32_t(x) * 0x010101u);
    Put("Data/" + name, imagefiles::Png(256, 4, pixels));
  }
};

TEST_F(ScreenTransitionTest, FadeDrawsTheCaptureWithFallingOpacity) {
  LoadTransitionRule(-1, 20, 0);
  // Started before the frame step's countdown: drawn with 18, 17, ...
  std::vector<int> reds;
  for (int steps : {1, 2, 10, 19}) {
    RunTo(steps);
    reds.push_back(Red(Pixel(10, 10)));
    EXPECT_EQ(g_RuntimeState.transitionActive, 1);
  }
  EXPECT_EQ(reds, (std::vector<int>{18 * 255 / 20, 17 * 255 / 20, 9 * 255 / 20, 0}));
  // Remaining -1: the transition ends in that frame.
  StepTransitionCountdown();
  DrawTransition();
  EXPECT_EQ(g_RuntimeState.transitionActive, 0);
  EXPECT_EQ(g_RuntimeState.currentTransitionMode, -1);
}

TEST_F(ScreenTransitionTest, GoldenFadeAndRuleAtChosenFrames) {
  PutRule("rule.png");
  UseRuleImages({"rule.png"});
  LoadTransitionRule(0, 20, 1);
  ASSERT_EQ(g_RuntimeState.fadeMode, 0);
  ASSERT_GT(g_RuntimeState.ruleImage, 0);
  RunTo(10);  // remaining 9 of 20: border 141
  EXPECT_TRUE(golden::MatchesGolden("effects_transition_rule_mid", 0, 0, kScreenW, 8, 0, 0));
  // Low rule values (left) are gone first: the left shows the new screen.
  EXPECT_EQ(Pixel(2, 2), kBlue);
  EXPECT_EQ(Pixel(kScreenW - 2, 2), kGreen);
  LoadTransitionRule(-1, 20, 0);
  RunTo(10);
  EXPECT_TRUE(golden::MatchesGolden("effects_transition_fade_mid", 0, 0, kScreenW, 8, 0, 0));
}

TEST_F(ScreenTransitionTest, RuleBorderRunsFromZeroToFull) {
  PutRule("rule.png");
  UseRuleImages({"rule.png"});
  LoadTransitionRule(0, 4, 0);
  // Remaining equal to total: border 0, the whole old screen.
  gfxtest::FillBack(kRed);
  ASSERT_TRUE(PrepareScreenTransition());
  StartScreenTransition();
  g_RuntimeState.transitionRemaining = 4;
  gfxtest::FillBack(kBlue);
  DrawTransition();
  EXPECT_EQ(Pixel(0, 0), kRed);
  EXPECT_EQ(Pixel(kScreenW - 1, 0), kRed);
  // Remaining 0: border 255, nothing of it.
  g_RuntimeState.transitionRemaining = 0;
  gfxtest::FillBack(kBlue);
  DrawTransition();
  EXPECT_EQ(Pixel(0, 0), kBlue);
  EXPECT_EQ(Pixel(kScreenW - 1, 0), kBlue);
}

TEST_F(ScreenTransitionTest, AMissingRuleImageFadesPlainlyInsteadOfDrawingNothing) {
  UseRuleImages({"missing.png"});
  LoadTransitionRule(0, 20, 1);
  EXPECT_EQ(g_RuntimeState.fadeMode, 1);
  EXPECT_EQ(g_RuntimeState.transitionFrames, 20);
  RunTo(10);
  // The old screen still shows through, half faded.
  EXPECT_EQ(Red(Pixel(10, 10)), 9 * 255 / 20);
}

TEST_F(ScreenTransitionTest, SettingsRowsKeepOrReplaceFramesAndHold) {
  LoadTransitionRule(-1, 30, 1);
  EXPECT_EQ(g_RuntimeState.fadeMode, 1);
  EXPECT_EQ(g_RuntimeState.transitionFrames, 30);
  EXPECT_EQ(g_RuntimeState.transitionHold, 1);
  PutRule("rule.png");
  UseRuleImages({"rule.png"});
  LoadTransitionRule(0, 12, 0);
  const int32_t first = g_RuntimeState.ruleImage;
  // Row -2 reloads the image and keeps frames and hold.
  LoadTransitionRule(-2, 5, 1);
  EXPECT_EQ(g_RuntimeState.transitionFrames, 12);
  EXPECT_EQ(g_RuntimeState.transitionHold, 0);
  EXPECT_GT(g_RuntimeState.ruleImage, 0);
  EXPECT_NE(g_RuntimeState.ruleImage, first);
  EXPECT_EQ(g_RuntimeState.fadeMode, 0);
}

TEST_F(ScreenTransitionTest, ANewRuleWhileOneRunsKeepsTheRunningImageUntilItsEnd) {
  PutRule("rule.png");
  PutRule("rule2.png");
  UseRuleImages({"rule.png", "rule2.png"});
  LoadTransitionRule(0, 2, 0);
  RunTo(0);
  const int32_t running = g_RuntimeState.currentRuleImage;
  const int handles = Platform::CountImageHandles();
  LoadTransitionRule(1, 2, 0);
  EXPECT_EQ(g_RuntimeState.currentRuleImage, running);
  EXPECT_EQ(Platform::CountImageHandles(), handles + 1);
  for (int i = 0; i < 3 && g_RuntimeState.transitionActive; ++i) {
    StepTransitionCountdown();
    DrawTransition();
  }
  EXPECT_EQ(g_RuntimeState.transitionActive, 0);
  EXPECT_EQ(g_RuntimeState.currentRuleImage, -1);
  EXPECT_EQ(Platform::CountImageHandles(), handles);  // the old rule is released
}

TEST_F(ScreenTransitionTest, SecondPassCapturesAgainAndHoldsEvents) {
  LoadTransitionRule(-1, 2, 0);
  RunTo(0);
  g_RuntimeState.captureRequest = 1;
  EXPECT_TRUE(TransitionHoldsEvents());
  for (int i = 0; i < 3; ++i) StepTransitionCountdown();
  gfxtest::FillBack(kYellow);
  DrawTransition();  // the first pass ends: the yellow screen is captured
  EXPECT_EQ(g_RuntimeState.captureRequest, 0);
  EXPECT_EQ(g_RuntimeState.transitionActive, 1);
  EXPECT_EQ(g_RuntimeState.transitionRemaining, 2);
  EXPECT_FALSE(TransitionHoldsEvents());  // no hold flag
  gfxtest::FillBack(kBlack);
  DrawTransition();
  EXPECT_EQ(Pixel(3, 3), kYellow);
}

TEST_F(ScreenTransitionTest, CaptureWaitsForWindowsAndRunningTransitions) {
  g_RuntimeState.messageShowing = 1;
  EXPECT_FALSE(PrepareScreenTransition());
  EXPECT_EQ(g_RuntimeState.screenCaptured, 0);
  g_RuntimeState.messageShowing = 0;
  EXPECT_TRUE(PrepareScreenTransition());
  EXPECT_EQ(g_RuntimeState.screenCaptured, 1);
  StartScreenTransition();
  EXPECT_FALSE(PrepareScreenTransition());
  CancelScreenTransition();
  EXPECT_EQ(g_RuntimeState.transitionActive, 0);
  EXPECT_TRUE(PrepareScreenTransition());
}

// A rule image was decoded outside the decoded-pixel budget. It counts
// there while held: one past the budget is refused with the over-budget
// report and the transition fades plainly; the running one, released at
// its end, gives its pixels back and the next rule fits again.
TEST_F(ScreenTransitionTest, ARuleImagePastTheDecodedPixelsFadesPlainlyAndGivesItsPixelsBack) {
  constexpr int64_t kRulePixels = 256 * 4;
  // What earlier screens left counted goes (their images are gone).
  ForgetReleasedLoadedGraphics();
  const int64_t held = HeldDecodedImagePixels();
  ResourceBudgets lowered;
  lowered.decodedImagePixels = held + kRulePixels + kRulePixels / 2;  // room for one rule
  ScopedBudgetsForTesting budgets(lowered);
  PutRule("rule.png");
  PutRule("rule2.png");
  UseRuleImages({"rule.png", "rule2.png"});
  LoadTransitionRule(0, 2, 0);
  EXPECT_EQ(g_RuntimeState.fadeMode, 0);
  EXPECT_EQ(HeldDecodedImagePixels(), held + kRulePixels);
  RunTo(0);
  ClearRecordedErrorReports();
  LoadTransitionRule(1, 2, 0);
  EXPECT_EQ(g_RuntimeState.fadeMode, 1);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports().back().line1, "画像読み込みエラー　読み込んだ画像の合計が上限を超えました");
  EXPECT_EQ(HeldDecodedImagePixels(), held + kRulePixels);
  for (int i = 0; i < 3 && g_RuntimeState.transitionActive; ++i) {
    StepTransitionCountdown();
    DrawTransition();
  }
  EXPECT_EQ(g_RuntimeState.transitionActive, 0);
  EXPECT_EQ(HeldDecodedImagePixels(), held);
  LoadTransitionRule(1, 2, 0);
  EXPECT_EQ(g_RuntimeState.fadeMode, 0);
  EXPECT_EQ(HeldDecodedImagePixels(), held + kRulePixels);
  EXPECT_EQ(RecordedErrorReports().size(), 1u);
}

}  // namespace
}  // namespace effecttest
