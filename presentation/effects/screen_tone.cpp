// The screen's colour tone and flash: starting them, their per-frame steps,
// the tint and additive passes of the tone, and the flash drawing.
#include <algorithm>

#include "platform/graphics.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/pictures/picture_record.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"

namespace {

int16_t Channel16(int32_t value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }
// Frame counts are stored in 16 bits; frames + 1 never wraps to a negative count.
int16_t Steps16(int32_t frames) { return static_cast<int16_t>(std::clamp<int64_t>(int64_t{frames} + 1, -32768, 32767)); }
int ClampColor(int32_t c) { return std::clamp<int32_t>(c, 0, 255); }

}  // namespace

void Game_SystemState::StartTone(int32_t r, int32_t g, int32_t b, int32_t frames) {
  tone.target = {Channel16(r), Channel16(g), Channel16(b)};
  tone.start = tone.current;
  tone.remaining = tone.total = Steps16(frames);
}

void Game_SystemState::StartFlash(int32_t r, int32_t g, int32_t b, int32_t frames) {
  flashColor = {Channel16(r), Channel16(g), Channel16(b)};
  flashFrames = flashTotal = Steps16(frames);
}

void Game_SystemState::UpdateTone() {
  if (tone.remaining >= 0) {
    // A change of 0 frames (a frame count of -1) used to divide by zero: a
    // total below 1 counts as 1.
    const int32_t total = std::max<int32_t>(tone.total, 1);
    for (size_t c = 0; c < 3; ++c)
      tone.current[c] = static_cast<int16_t>(tone.target[c] + (tone.start[c] - tone.target[c]) * tone.remaining / total);
    tone.remaining = tone.remaining == 0 ? int16_t{-1} : static_cast<int16_t>(std::max(tone.remaining - g_FrameRatio, 0));
  }
  if (flashFrames > 0) flashFrames = static_cast<int16_t>(flashFrames - g_FrameRatio);
  if (effectActive == 1) {
    // The effect timers count frames, not the frame ratio.
    for (ScreenEffectStage& stage : effectStages) {
      stage.filterRemaining = std::max(stage.filterRemaining, 1) - 1;  // a saved count may be INT32_MIN
      stage.blurRemaining = std::max(stage.blurRemaining, 1) - 1;
    }
  }
  ClearScreenshotTakenFlags();
}

void Game_SystemState::ApplyColorTone(bool overlayPass, bool noTone, int32_t* outTint) {
  if (noTone) {
    Platform::SetDrawTint(255, 255, 255);
    return;
  }
  const auto& c = tone.current;
  if (overlayPass) {
    Platform::SetBlendMode(Platform::kBlendAdd, 255);
    Platform::SetDrawTint(255, 255, 255);
    if (c[0] > 0 || c[1] > 0 || c[2] > 0)
      Platform::DrawRect(0, 0, g_ScreenWidth, g_ScreenHeight,
                         Platform::PackColor(ClampColor(c[0]), ClampColor(c[1]), ClampColor(c[2])), true);
    return;
  }
  if (c[0] > 0 && c[1] > 0 && c[2] > 0) return;
  int32_t tint[3];
  for (size_t i = 0; i < 3; ++i) tint[i] = c[i] > 0 ? 255 : c[i] + 255;
  Platform::SetDrawTint(tint[0], tint[1], tint[2]);
  if (outTint != nullptr) std::copy(tint, tint + 3, outTint);
}

void Game_SystemState::DrawFlash() const {
  if (flashFrames <= 0) return;
  const int32_t total = std::max<int32_t>(flashTotal, 1);
  Platform::SetBlendMode(Platform::kBlendAlpha, flashFrames * 255 / total);
  Platform::SetDrawTint(255, 255, 255);
  Platform::DrawRect(0, 0, g_ScreenWidth, g_ScreenHeight,
                     Platform::PackColor(ClampColor(flashColor[0]), ClampColor(flashColor[1]), ClampColor(flashColor[2])),
                     true);
}

int32_t Game_SystemState::CaptureScreenshot(int32_t mode) {
  if (mode != kPictureMapScreenshot && mode != kPictureScreenshot) return 0;
  return CapturePictureScreenshot(mode);
}
