// Construction and new-game reset of the system-state record, the frame-skip
// level, and the per-frame tone and flash.
#include "presentation/system_state.h"

#include <algorithm>
#include <cmath>

#include "gamedata/basic_game_data.h"
#include "platform/graphics.h"
#include "services/game_globals.h"
#include "services/game_ini.h"

Game_SystemState g_SystemState{Game_SystemState::BeforeStartUp{}};

namespace {

constexpr float kDrawRatios[3] = {1.0f, 0.5f, 0.25f};
// Choice-window settings before this editor version keep their old meaning.
constexpr int32_t kChoiceSettingsVersion = 230;
constexpr int32_t kChoiceSettingsOld = -999;
constexpr int32_t kChoiceSettingsBase = 14;

// Drops the fraction: a tile size of 16 times 4.3 is 68.8 and gives 68. The save part stores these
// slots in 16 bits too.
int16_t TileMultiple(double factor) { return static_cast<int16_t>(std::trunc(g_TileSize * factor)); }

}  // namespace

Game_SystemState::Game_SystemState(BeforeStartUp) {}

Game_SystemState::Game_SystemState() { Reset(); }

void Game_SystemState::Reset() {
  // At least 1, as it divides below: width 1280 at scale 2 gives 640, so font size 22.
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
  // Whole-number division: 14 at scale 3 gives 4.
  const int32_t choiceSetting = newChoices ? kChoiceSettingsBase / scale : kChoiceSettingsOld;
  Value(kSysChoiceWindowSetting26) = Value(kSysChoiceWindowSetting27) = choiceSetting;
  // With -1, loading a save leaves the interface language unchanged.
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
  // Keeps the index inside kDrawRatios, whatever Game.ini holds.
  level = std::clamp(level, 0, 2);
  frameSkipLevel = level;
  Value(kSysFrameSkipLevel) = level;
  drawRatio = kDrawRatios[level];
}

