// Keyboard, mouse, touch and game pads.
//
// The keyboard is read as 256 flags indexed by the DirectInput scan codes
// that game data stores (Escape 1, Enter 28, Z 44, Up 200, ...). The mouse
// is read in drawing-screen pixels (window scale and letterboxing undone;
// positions outside the screen lie outside 0..width / 0..height).
//
// Pads are numbered from 1 in the order they were connected; a pad number
// may carry the keyboard flag 0x1000 (0x1001 is pad 1). SDL game controllers
// are XInput pads: they fill both records below. Other joysticks are
// DirectInput pads: they fill GamepadState only.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// ---- Keyboard ----

// Fills 256 flags (1 = held) by scan code. 0 on success.
int ReadKeyboard(uint8_t keys[256]);

// ---- Mouse ----

// Mouse buttons as bits.
inline constexpr int kMouseLeft = 1;
inline constexpr int kMouseRight = 2;
inline constexpr int kMouseMiddle = 4;

// Position in drawing-screen pixels. 0 on success.
int GetMousePosition(int* x, int* y);
// Held buttons (kMouseLeft | kMouseRight | kMouseMiddle).
int ReadMouseButtons();
// Wheel notches turned since the last clearing read (positive away from the
// user). clear = true resets the count.
int TakeWheelRotation(bool clear);
// Moves the pointer to a drawing-screen position.
void WarpMousePointer(int x, int y);
void SetCursorVisible(bool visible);
bool IsCursorVisible();

// ---- Touch ----

int CountTouches();
// Position (drawing-screen pixels) and identifier of touch n (0-based).
// 0 on success, -1 when there is no such touch.
int ReadTouchPoint(int index, int* x, int* y, int* id);

// ---- Pads ----

// Pad bits of ReadGamepadBits: directions, then buttons 1.. from bit 4.
inline constexpr uint32_t kPadDown = 0x1;
inline constexpr uint32_t kPadLeft = 0x2;
inline constexpr uint32_t kPadRight = 0x4;
inline constexpr uint32_t kPadUp = 0x8;
inline constexpr uint32_t PadButtonBit(int button) { return 0x10u << (button - 1); }

// The DirectInput-style record. Axes -1000..1000 (dead zone applied to X
// and Y), hats in hundredths of a degree clockwise from up (-1 centred),
// buttons 128 when held, else 0.
struct GamepadState {
  int32_t X = 0, Y = 0, Z = 0;
  int32_t Rx = 0, Ry = 0, Rz = 0;
  int32_t Slider[2] = {0, 0};
  int32_t POV[4] = {-1, -1, -1, -1};
  uint8_t Buttons[32] = {};
};

// Button indexes of the XInput-style record.
enum XInputButton {
  kXInputDpadUp = 0, kXInputDpadDown = 1, kXInputDpadLeft = 2, kXInputDpadRight = 3,
  kXInputStart = 4, kXInputBack = 5, kXInputLeftThumb = 6, kXInputRightThumb = 7,
  kXInputLeftShoulder = 8, kXInputRightShoulder = 9, kXInputGuide = 10,
  kXInputA = 12, kXInputB = 13, kXInputX = 14, kXInputY = 15,
};

// The XInput-style record: buttons 1 when held, triggers 0..255, thumb
// sticks -32768..32767 (up is positive Y).
struct XInputState {
  uint8_t Buttons[16] = {};
  uint8_t LeftTrigger = 0, RightTrigger = 0;
  int16_t ThumbLX = 0, ThumbLY = 0, ThumbRX = 0, ThumbRY = 0;
};

// Controller types (GetGamepadType).
enum class ControllerType : int {
  Unknown = 0,
  Xbox360 = 1,
  XboxOne = 2,
  DualShock3 = 3,
  DualShock4 = 4,
  DualSense = 5,
  JoyConLeft = 6,
  JoyConRight = 7,
  SwitchPro = 8,
  HoriPad = 9,
};

int CountGamepads();
// Directions and buttons of a pad as bits (0 when there is no such pad).
uint32_t ReadGamepadBits(int pad);
// 0 on success; -1 when there is no such pad (the record is then cleared,
// hats -1).
int ReadGamepadState(int pad, GamepadState* state);
// 0 for an XInput pad; -1 otherwise (the record is then cleared).
int ReadXInputState(int pad, XInputState* state);
// The pad's ControllerType as int, -1 when there is no such pad.
int GetGamepadType(int pad);
// 1 XInput pad, 0 other pad, -1 no pad.
int IsXInputPad(int pad);
// Instance and product names (UTF-8). 0 on success, -1 when no such pad.
int GetGamepadNames(int pad, std::string* instanceName, std::string* productName);
// Dead zone of the sticks as a fraction (0..1) of the full deflection.
void SetGamepadDeadZone(int pad, double fraction);
// Remembered; the pads are read through SDL either way.
void UseDirectInput(bool use);

}  // namespace Platform
