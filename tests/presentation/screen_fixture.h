// The game screen the presentation's drawing tests share: a 320 x 240 game of
// data version 330 at 60 fps in a fresh folder, its globals and the back
// buffer set back to that, and the runtime state running.
#pragma once

#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "presentation/graphic_cache.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "tests/gamedata/gamedata_fixture.h"

constexpr int kScreenW = 320, kScreenH = 240;

// Called by the SetUp of a GameDataTest with its folder.
inline void ResetGameScreen(const std::string& folder) {
  Platform::ReleaseAllImages();
  ClearGraphicCache();
  g_BasicGameData = BasicGameData();
  g_BasicGameData.SetDefaults(0, false);
  g_BasicGameData.DataVersion() = 330;
  g_ScreenWidth = kScreenW;
  g_ScreenHeight = kScreenH;
  g_ScreenScale = 1;
  g_TileSize = 16;
  g_FrameRatio = 1;
  g_ExeFolder = folder + "/";
  g_DataFolder = "Data/";
  g_GameDataPath = g_ExeFolder + g_DataFolder;
  Platform::Internal::ResizeBackBuffer(kScreenW, kScreenH);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::SetDrawTint(255, 255, 255);
  g_SystemState = Game_SystemState();
  SetLiveSystemRecord(&g_SystemState.variables);
  g_RuntimeState = RuntimeState();
  g_RuntimeState.sceneState = SceneState::Running;
}
