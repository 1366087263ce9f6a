// The window's scale at start: the player's or the game's choice, kept usable
// and fitted to the desktop.
#pragma once

#include <cstdint>

// The least scale Game.ini starts a window at: half the game's size.
// Game.ini's Start_Window_Scale counts thousandths despite its "x0.1" label,
// so a value written as its label suggests (15 for 1.5 times) would
// otherwise open a window of a few pixels that a player cannot even grab.
// The game's own magnification is the author's choice and is taken as it is.
inline constexpr int32_t kLeastStartScaleThousandths = 500;

// The scale for a start: `iniThousandths` when above 0, raised to the least
// scale; else the game's own `gameThousandths` when not 0; else 1. Then
// lowered to the largest that fits the desktop's client area (the area a
// maximised window's contents get, its frame left out), where one is known;
// a scale of 0 or below gives 1.
float StartWindowScale(int32_t iniThousandths, int32_t gameThousandths, int32_t screenWidth,
                       int32_t screenHeight, int desktopClientWidth, int desktopClientHeight);
