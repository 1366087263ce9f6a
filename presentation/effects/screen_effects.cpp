// The two stages of screen effects (a hue/saturation/brightness filter and a
// blur each) applied to an off-screen copy of the frame.
#include <algorithm>

#include "platform/graphics.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"

namespace {

// ScreenEffectType values of SetScreenEffect.
constexpr int32_t kEffectReset = -1;
constexpr int32_t kStage1Relative = 1, kStage1Absolute = 2, kStage1Blur = 3;
// These three must stay contiguous, because SetScreenEffect picks stage 2 by a range test from the
// first to the last.
constexpr int32_t kStage2Relative = 6, kStage2Absolute = 7, kStage2Blur = 8;
// A blur value of n is n x 100 platform strength; while moving it is capped.
constexpr int64_t kBlurUnit = 100;
constexpr int64_t kMovingBlurCap = 1600;
// Blur values above this cannot blur more (the kernel is at its widest) and
// would overflow the strength: they are clamped first.
constexpr int32_t kMaxBlurValue = 1000;
constexpr int32_t kWideBlurValue = 8;      // values above: kernel width 16
constexpr int64_t kWideBlurStrength = 800;  // strengths above: kernel width 16
constexpr int kNarrowKernel = 8, kWideKernel = 16;

// Linear step from start to target as remaining falls from total to 0: start 0, target 100 with 3
// of 10 frames left gives 100 + (-100 * 3 / 10) = 70. A total below 1 divides by 1.
int32_t Moving(int32_t target, int32_t start, int32_t remaining, int32_t total) {
  return static_cast<int32_t>(target + (int64_t{start} - target) * remaining / std::max(total, 1));
}

// Filters the image in place, colour first and then blur, so the blur works on the already
// coloured pixels.
void FilterStage(int32_t screen, const ScreenEffectStage& s) {
  // Colour filter.
  bool apply = false;
  int32_t hsb[3] = {s.filterTarget[0], s.filterTarget[1], s.filterTarget[2]};
  // Equal counters mean an immediate change (both 0) or a timed one not yet stepped; a relative
  // filter of all zeros is skipped as it changes nothing.
  if (s.filterRemaining == s.filterTotal) {
    apply = s.filterMode == 1 ||
            (s.filterRemaining <= 0 && (hsb[0] != 0 || hsb[1] != 0 || hsb[2] != 0));
  } else {
    for (size_t i = 0; i < 3; ++i)
      hsb[i] = Moving(s.filterTarget[i], s.filterStart[i], s.filterRemaining, s.filterTotal);
    apply = true;
  }
  if (apply) {
    int64_t hue = hsb[0];
    if (s.filterMode == 0) {
      // Wraps into -180..179, adding 360 because % keeps the sign: 190 becomes -170. The 64-bit
      // hue keeps the + 180 from overflowing.
      hue = ((hue + 180) % 360 + 360) % 360 - 180;
      if (hue == -180 && hsb[0] > -180) hue = 180;  // "above 180" only: 180 itself stays
    } else {
      // Absolute hues wrap into 0..359, so -90 becomes 270.
      hue = (hue % 360 + 360) % 360;
      if (hue == 0 && hsb[0] > 0) hue = 360;  // "above 360" only: 360 itself stays
    }
    Platform::FilterImage(screen, Platform::kFilterHsb, s.filterMode, static_cast<int>(hue), hsb[1], hsb[2]);
  }
  // Blur.
  int64_t strength = 0;
  if (s.blurRemaining == s.blurTotal) {
    // A target of 0 needs no blur, and a timed blur not yet stepped draws none.
    if (s.blurRemaining > 0 || s.blurTarget == 0) return;
    const int32_t value = std::clamp(s.blurTarget, 0, kMaxBlurValue);
    strength = value * kBlurUnit;
    Platform::FilterImage(screen, Platform::kFilterGauss, value > kWideBlurValue ? kWideKernel : kNarrowKernel,
                          static_cast<int>(strength));
    return;
  }
  const int64_t target = std::clamp(s.blurTarget, -kMaxBlurValue, kMaxBlurValue);
  const int64_t start = std::clamp(s.blurStart, -kMaxBlurValue, kMaxBlurValue);
  // Multiplying by the unit before dividing keeps steps finer than one blur value: from 0 to 10
  // with 3 of 4 frames left gives 1000 - 750 = 250.
  strength = target * kBlurUnit + (start - target) * s.blurRemaining * kBlurUnit / std::max(s.blurTotal, 1);
  strength = std::min(strength, kMovingBlurCap);
  Platform::FilterImage(screen, Platform::kFilterGauss, strength > kWideBlurStrength ? kWideKernel : kNarrowKernel,
                        static_cast<int>(strength));
}

}  // namespace

// The filter mode outlives the reset, and effectScreen is kept for the next effect to reuse.
void Game_SystemState::ResetScreenEffects() {
  for (ScreenEffectStage& stage : effectStages) {
    const int32_t mode = stage.filterMode;
    stage = ScreenEffectStage{};
    stage.filterMode = mode;
  }
  effectActive = 0;
}

void Game_SystemState::EnsureEffectScreen() {
  if (effectScreen == -1) effectScreen = Platform::CreateRenderTarget(g_ScreenWidth, g_ScreenHeight, false);
}

void Game_SystemState::SetScreenEffect(int32_t type, int32_t a, int32_t b, int32_t c, int32_t frames) {
  if (type == kEffectReset) {
    ResetScreenEffects();
    return;
  }
  const bool stage2 = type >= kStage2Relative && type <= kStage2Blur;
  // Any type outside stage 2's range lands on stage 1.
  ScreenEffectStage& s = effectStages[stage2 ? 1 : 0];
  if (type == kStage1Relative || type == kStage1Absolute || type == kStage2Relative || type == kStage2Absolute) {
    // Must run before the target and counters are overwritten: the value reached so far becomes
    // the new start, so an interrupted change continues without a jump.
    for (size_t i = 0; i < 3; ++i)
      s.filterStart[i] = Moving(s.filterTarget[i], s.filterStart[i], s.filterRemaining, s.filterTotal);
    s.filterMode = (type == kStage1Absolute || type == kStage2Absolute) ? 1 : 0;
    s.filterTarget = {a, b, c};
    s.filterRemaining = s.filterTotal = frames;
  } else if (type == kStage1Blur || type == kStage2Blur) {
    s.blurStart = Moving(s.blurTarget, s.blurStart, s.blurRemaining, s.blurTotal);
    s.blurTarget = a;
    s.blurRemaining = s.blurTotal = frames;
  }
  EnsureEffectScreen();
  effectActive = 1;
}

// Called in stage order around the drawing: 0 redirects it to the off-screen image, 1 and 2 filter
// what has been drawn there, and 2 also shows the result.
void Game_SystemState::ApplyScreenEffect(int32_t stage) {
  if (stage == 0) {
    Platform::SetDrawTarget(effectActive != 0 && effectScreen != -1 ? effectScreen : Platform::kBackBuffer);
    return;
  }
  if (effectActive != 1 || effectScreen == -1 || (stage != 1 && stage != 2)) return;
  FilterStage(effectScreen, effectStages[static_cast<size_t>(stage - 1)]);
  if (stage == 2) {
    // The target must leave effectScreen before that image is drawn; blend and tint are reset so
    // that earlier drawing settings don't alter the copy.
    Platform::SetDrawTarget(Platform::kBackBuffer);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::SetDrawTint(255, 255, 255);
    Platform::DrawImage(0, 0, effectScreen, false);
  }
}
