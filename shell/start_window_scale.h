// The window's scale at start: the player's or the game's choice, kept usable
// and fitted to the desktop.
#pragma once

#include <cstdint>

// The least scale a window starts at: half the game's size. Game.ini's
// Start_Window_Scale counts thousandths despite its "x0.1" label, so a value
// written as its label suggests (15 for 1.5 times) would otherwise open a
// window of a few pixels that a player cannot even grab.
inline constexpr int32_t kLeastStartScaleThousandths = 500;

// The scale for a start: `iniThousandths` when above 0, else the game's own
// `gameThousandths` when not 0, else 1; raised to the least scale, then
// lowered to the largest that fits the desktop's client area (the area a
// maximised window's contents get, its frame left out), where one is known.
float StartWindowScale(int32_t iniThousandths, int32_t gameThousandths, int32_t screenWidth,
                       int32_t screenHeight, int desktopClientWidth, int desktopClientHeight);
