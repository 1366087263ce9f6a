#include "presentation/system_state.h"

#include <algorithm>

#include "gamedata/basic_game_data.h"
#include "platform/graphics.h"
#include "shell/frame_loop.h"
#include "shell/game_globals.h"
#include "shell/game_ini.h"

Game_SystemState g_SystemState;

void Game_SystemState::Reset() {
  int32_t width = g_BasicGameData.shortSettings.size() > 16 ? g_BasicGameData.ScreenWidth() : 640;
  messageFontSize = width >= 800 ? 28 : width >= 640 ? 22 : 12;
  toneR = toneG = toneB = 0;
  flashFramesLeft = flashFramesTotal = 0;
  mapViewShown = 1;
  SetFrameSkipLevel(g_GameIni.frameSkip);
}

void Game_SystemState::UpdateTone() {
  if (flashFramesLeft > 0) --flashFramesLeft;
}

void Game_SystemState::ApplyScreenEffect(int32_t stage) {
  if (stage == 0) Platform::SetDrawTarget(Platform::kBackBuffer);
}

void Game_SystemState::ApplyColorTone(int32_t, int32_t, int32_t) {
  int r = std::max<int>(0, toneR), g = std::max<int>(0, toneG), b = std::max<int>(0, toneB);
  if (r == 0 && g == 0 && b == 0) return;
  Platform::SetBlendMode(Platform::kBlendAdd, 255);
  Platform::DrawRect(0, 0, g_ScreenWidth, g_ScreenHeight, Platform::PackColor(r, g, b), true);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
}

int32_t Game_SystemState::CaptureScreenshot(int32_t) { return 0; }
