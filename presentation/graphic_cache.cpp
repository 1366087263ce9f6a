#include "presentation/graphic_cache.h"

#include "platform/graphics.h"

MaskScreen g_MaskScreen;

void ClearGraphicCache() {}
void ReLoadGraphic(int32_t) {}
void SelectDefaultFonts() {}
void LoadIcons() {}
void MaskScreen::Clear() { active = 0; }
void CreateTransitionScreens() {}
void LoadTransitionRule(int32_t, int32_t, int32_t) {}
void DrawTransition() {}
void ConfineMouse(int32_t) {}
