// What the windows read of the player's input in a frame: the press edges
// of the buttons and of left and right, the repeated up and down, and the
// mouse when mouse operation is on.
#pragma once

#include <cstdint>

enum class WindowKey { Decide, Cancel, Left, Right };

bool WindowKeyPressed(WindowKey key);
// 8 up, 2 down (pressed now, or held long enough to repeat), 0 neither.
int32_t WindowRepeatedUpDown();
// Mouse operation is on (system variable 73 is 1).
bool WindowMouseOperation();
// A left click that acts as the decide button, and a right click.
bool WindowMouseDecides();
bool WindowMouseCancels();
// Mouse position in game pixels.
int32_t WindowMouseX();
int32_t WindowMouseY();
