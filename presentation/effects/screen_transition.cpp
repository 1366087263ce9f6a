// The screen transition: capture, start, countdown, the fade or rule-image
// drawing, the second pass, rule images and the transition screens.
#include "presentation/effects/screen_transition.h"

#include <algorithm>
#include <string>

#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "platform/graphics.h"
#include "platform/printable_text.h"
#include "platform/system.h"
#include "presentation/graphic_cache.h"
#include "services/game_globals.h"

namespace {

// System Database type naming the transition rule images (field 0 the file).
constexpr int32_t kRuleImageType = 11;
// Row -2 of LoadTransitionRule: reload the last rule image.
constexpr int32_t kReloadRuleRow = -2;
// Grey levels of the soft edge of a rule transition.
constexpr int kRuleBorderWidth = 64;
// The countdown does not run further below zero than this.
constexpr int32_t kCountdownFloor = -10;

void ReleaseIfHandle(int32_t& handle) {
  if (handle > 0) Platform::ReleaseHandle(handle);
  handle = 0;
}

// The rule image counts in the decoded-pixel budget while it is held (it
// was decoded outside it); past the budget the transition fades plainly.
Platform::Handle LoadRule(const std::string& path) {
  const Platform::Handle image = path.empty() ? Platform::kNoHandle : Platform::LoadTransitionImage(path);
  if (image == Platform::kNoHandle || !CountLoadedGraphic(image, 0, path)) return Platform::kNoHandle;
  return image;
}

}  // namespace

void CreateTransitionScreens() {
  RuntimeState& rt = g_RuntimeState;
  ReleaseIfHandle(rt.captureGraph);
  ReleaseIfHandle(rt.freezeGraph);
  // A reservation made before the screens were lost (a window-mode switch,
  // a device restore, a loaded game) is dropped with them.
  rt.reservedCommonEvent = -1;
  const int32_t scale = std::max(g_ScreenScale, 1);
  const int32_t w = scale * (g_ScreenWidth / scale), h = scale * (g_ScreenHeight / scale);
  rt.captureGraph = Platform::CreateBlankImage(w, h, false);
  rt.freezeGraph = Platform::CreateBlankImage(w, h, false);
}

void LoadTransitionRule(int32_t row, int32_t frames, int32_t hold) {
  RuntimeState& rt = g_RuntimeState;
  if (rt.ruleImage != rt.currentRuleImage && rt.ruleImage >= 1) ReleaseLoadedGraphic(rt.ruleImage);
  rt.ruleImage = 0;
  if (row == kReloadRuleRow) {
    if (!rt.ruleImageName.empty()) {
      rt.ruleImage = LoadRule(rt.ruleImageName);
      if (rt.ruleImage == Platform::kNoHandle) rt.fadeMode = 1;
    }
    return;
  }
  rt.transitionFrames = frames;
  rt.transitionHold = static_cast<uint8_t>(hold);
  if (row < 0) {
    rt.ruleImageName.clear();
    rt.fadeMode = 1;
    return;
  }
  const std::string name = g_SystemDatabase.GetString(kRuleImageType, row, 0);
  std::string path;
  rt.ruleImageName = ResolvePictureSourcePath(name, &path) ? path : std::string();
  rt.ruleImage = LoadRule(rt.ruleImageName);
  rt.fadeMode = 0;
  if (rt.ruleImage == Platform::kNoHandle) {
    // A rule image that failed to load used to leave the transition drawing
    // nothing (the old screen vanished at once): it fades plainly instead.
    rt.ruleImage = 0;
    rt.fadeMode = 1;
    if (g_TestPlay) Platform::AppendLog("Transition rule image not loaded (plain fade used): " +
                                      Platform::PrintableText(name) + "\n");
  }
}

bool PrepareScreenTransition() {
  RuntimeState& rt = g_RuntimeState;
  if (rt.messageShowing || rt.transitionActive) return false;
  rt.screenCaptured = 1;
  Platform::CopyTargetToImage(0, 0, g_ScreenWidth, g_ScreenHeight, rt.captureGraph);
  return true;
}

void StartScreenTransition() {
  RuntimeState& rt = g_RuntimeState;
  rt.screenCaptured = 0;
  rt.transitionActive = 1;
  rt.transitionCounter = rt.transitionFrames;
  if (rt.currentRuleImage != rt.ruleImage && rt.currentRuleImage > 0) ReleaseLoadedGraphic(rt.currentRuleImage);
  rt.currentTransitionMode = rt.fadeMode;
  rt.currentRuleImage = rt.ruleImage;
  rt.transitionTotal = rt.transitionRemaining = rt.transitionFrames;
}

void StepTransitionCountdown() {
  RuntimeState& rt = g_RuntimeState;
  rt.transitionCounter = std::max(rt.transitionCounter - g_FrameRatio, kCountdownFloor);
  rt.transitionRemaining = std::max(rt.transitionCounter - g_FrameRatio, kCountdownFloor);
}

void DrawTransition() {
  RuntimeState& rt = g_RuntimeState;
  if (!rt.transitionActive) return;
  Platform::SetDrawTint(255, 255, 255);
  if (rt.transitionRemaining >= 0 && rt.transitionTotal > 0) {
    const int32_t shown = static_cast<int32_t>(int64_t{rt.transitionRemaining} * 255 / rt.transitionTotal);
    if (rt.currentTransitionMode != 0) {
      Platform::SetBlendMode(Platform::kBlendAlpha, shown);
      Platform::DrawImage(0, 0, rt.captureGraph, false);
    } else {
      Platform::SetBlendMode(Platform::kBlendAlpha, 255);
      Platform::DrawImageWithTransition(0, 0, rt.captureGraph, false, rt.currentRuleImage, 255 - shown,
                                        kRuleBorderWidth);
    }
    return;
  }
  if (rt.captureRequest) {
    rt.captureRequest = 0;
    Platform::CopyTargetToImage(0, 0, g_ScreenWidth, g_ScreenHeight, rt.captureGraph);
    rt.screenCaptured = 0;
    rt.transitionActive = 1;
    rt.transitionCounter = rt.transitionRemaining = rt.transitionTotal;
    return;
  }
  rt.transitionActive = 0;
  rt.currentTransitionMode = -1;
  if (rt.currentRuleImage != rt.ruleImage) {
    if (rt.currentRuleImage > 0) ReleaseLoadedGraphic(rt.currentRuleImage);
    rt.currentRuleImage = -1;
  }
}

bool TransitionHoldsEvents() {
  const RuntimeState& rt = g_RuntimeState;
  return rt.transitionActive && (rt.transitionHold || rt.captureRequest);
}

void CancelScreenTransition() {
  RuntimeState& rt = g_RuntimeState;
  rt.transitionActive = 0;
  rt.screenCaptured = 0;
  rt.captureRequest = 0;
  rt.currentTransitionMode = -1;
  if (rt.currentRuleImage != rt.ruleImage && rt.currentRuleImage > 0) ReleaseLoadedGraphic(rt.currentRuleImage);
  rt.currentRuleImage = -1;
}
