// Graphics the presentation keeps and rebuilds: the graphic cache, fonts and
// icons, the mask screen and the transition screens.
//
// The shell's form: the operations the start-up, the title start, the frame
// step and the graphics restore call; the caches arrive with the
// presentation.
#pragma once

#include <cstdint>

// Frees every graphic of the graphic cache.
void ClearGraphicCache();
// Loads every cached graphic again (0 after a platform restore, 1 reload).
void ReLoadGraphic(int32_t mode);
// Chooses the font faces for the language setting.
void SelectDefaultFonts();
// Clears the font cache and loads the icon images again.
void LoadIcons();

struct MaskScreen {
  int32_t active = 0;
  void Clear();
};
extern MaskScreen g_MaskScreen;

// Transition screens and rule (members of the runtime state's owner).
void CreateTransitionScreens();
void LoadTransitionRule(int32_t row, int32_t setting, int32_t flag);
void DrawTransition();
// -1 applies the current confinement again, 0 releases, 1 confines.
void ConfineMouse(int32_t mode);
