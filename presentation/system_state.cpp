// Construction and new-game reset of the system-state record, the frame-skip
// level, and the per-frame tone and flash.
#include "presentation/system_state.h"

#include <algorithm>
#include <cmath>

#include "gamedata/basic_game_data.h"
#include "platform/graphics.h"
#include "presentation/pictures/picture_image_cache.h"
#include "services/game_globals.h"
#include "services/game_ini.h"

Game_SystemState g_SystemState{Game_SystemState::BeforeStartUp{}};

namespace {

constexpr float kDrawRatios[3] = {1.0f, 0.5f, 0.25f};
// Choice-window settings before this editor version keep their old meaning.
constexpr int32_t kChoiceSettingsVersion = 230;
constexpr int32_t kChoiceSettingsOld = -999;
constexpr int32_t kChoiceSettingsBase = 14;

int16_t TileMultiple(double factor) { return static_cast<int16_t>(std::trunc(g_TileSize * factor)); }

}  // namespace

Game_SystemState::Game_SystemState(BeforeStartUp) {}

Game_SystemState::Game_SystemState() { Reset(); }

void Game_SystemState::Reset() {
  const int32_t scale = std::max(g_ScreenScale, 1);
  const int32_t logicalWidth = g_ScreenWidth / scale;
  Value(kSysDefaultFontSize) = logicalWidth >= 800 ? 28 : logicalWidth >= 640 ? 22 : 12;
  FrameCounter() = 0;
  Value(kSysBgmVolumePercent) = Value(kSysBgsVolumePercent) = Value(kSysSeVolumePercent) = 100;
  Value(kSysTextVariable23) = logicalWidth >= 640 ? 10 : 5;
  Value(kSysCharacterDrawing49) = 0;
  drawRatio = 1.0f;
  Value(kSysMessageGeometryWidth) = static_cast<int16_t>(g_TileSize * 10);
  Value(kSysMessageGeometryHeight) = TileMultiple(4.3);
  Value(kSysTextInputX) = TileMultiple(4.7);
  Value(kSysTextInputY) = TileMultiple(12.5);
  ApplyFrameSkipLevel(g_GameIni.frameSkip);
  Value(kSysPictureSetting) = 0;
  Value(kSysFontThickness) = 5;
  Value(kSysTileDrawing122) = 0;
  Value(kSysCharacterMove129) = Value(kSysCharacterMove130) = 100;
  ResetScreenEffects();
  const bool newChoices = g_BasicGameData.shortSettings.size() > 15 && g_DataVersion >= kChoiceSettingsVersion;
  const int32_t choiceSetting = newChoices ? kChoiceSettingsBase / scale : kChoiceSettingsOld;
  Value(kSysChoiceWindowSetting26) = Value(kSysChoiceWindowSetting27) = choiceSetting;
  Value(kSysUiLanguageOverride) = -1;
  variables.titleTemplate.clear();
  variables.faceNames.fill(std::string());
  variables.faceFound.fill(0);
  inputGroupFlags.fill(1);
  keyEnableTable.fill(1);
  inputExtraFlags.fill(1);
  Value(kSysInputSetting146) = 1;
}

void Game_SystemState::ApplyFrameSkipLevel(int32_t level) {
  level = std::clamp(level, 0, 2);
  frameSkipLevel = level;
  Value(kSysFrameSkipLevel) = level;
  drawRatio = kDrawRatios[level];
}

void Game_SystemState::ResetScreenEffects() {
  for (ScreenEffectStage& stage : effectStages) stage = ScreenEffectStage{};
  effectActive = 0;
}

void Game_SystemState::UpdateTone() {
  ClearScreenshotTakenFlags();
  if (tone.remaining >= 0) {
    // A change of 0 frames used to divide by zero: a total below 1 counts as 1.
    const int32_t total = std::max<int32_t>(tone.total, 1);
    for (size_t c = 0; c < 3; ++c)
      tone.current[c] = static_cast<int16_t>(tone.target[c] + (tone.start[c] - tone.target[c]) * tone.remaining / total);
    tone.remaining = tone.remaining == 0 ? int16_t{-1} : static_cast<int16_t>(std::max(tone.remaining - g_FrameRatio, 0));
  }
  if (flashFrames > 0) flashFrames = static_cast<int16_t>(flashFrames - g_FrameRatio);
}

void Game_SystemState::ApplyScreenEffect(int32_t stage) {
  if (stage == 0) Platform::SetDrawTarget(Platform::kBackBuffer);
}

void Game_SystemState::ApplyColorTone(int32_t, int32_t, int32_t) {
  const int r = std::max<int>(0, tone.current[0]), g = std::max<int>(0, tone.current[1]),
            b = std::max<int>(0, tone.current[2]);
  if (r == 0 && g == 0 && b == 0) return;
  Platform::SetBlendMode(Platform::kBlendAdd, 255);
  Platform::DrawRect(0, 0, g_ScreenWidth, g_ScreenHeight, Platform::PackColor(r, g, b), true);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
}

int32_t Game_SystemState::CaptureScreenshot(int32_t mode) { return CapturePictureScreenshot(mode); }
