#include "presentation/graphic_cache.h"

#include "platform/graphics.h"
#include "platform/window.h"
#include "presentation/runtime_state.h"
#include "shell/game_globals.h"
#include "shell/game_ini.h"

MaskScreen g_MaskScreen;

void ClearGraphicCache() {}
void ReLoadGraphic(int32_t) {}
void SelectDefaultFonts() {}
void LoadIcons() {}
void MaskScreen::Clear() { active = 0; }
void CreateTransitionScreens() {}
void LoadTransitionRule(int32_t, int32_t, int32_t) {}
void DrawTransition() {}
void ConfineMouse(int32_t mode) {
  if (mode != -1) g_RuntimeState.mouseConfined = mode < 0 ? 0 : mode > 1 ? 1 : mode;
  if (g_GameIni.windowModeFlag != 0 && g_RuntimeState.mouseConfined == 1 && g_RuntimeState.mouseConfineSwitch != 0) {
    int x = 0, y = 0;
    Platform::QueryClientOrigin(&x, &y);
    const double rate = Platform::GetWindowScale();
    Platform::ConfineCursor(true, x, y, x + static_cast<int>(g_ScreenWidth * rate),
                            y + static_cast<int>(g_ScreenHeight * rate));
  } else {
    Platform::ConfineCursor(false, 0, 0, 0, 0);
  }
}
