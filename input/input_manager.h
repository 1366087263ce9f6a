// The input manager: keyboard, the first pad and the mouse turned into the
// per-frame input state the whole game reads (directions with press edges,
// latest-press and 4-way resolution, key repeat, the four virtual buttons,
// mouse, wheel, sticks, triggers, the hat, function keys and modifiers).
//
// There is one instance, g_Input. InputManager::Poll runs once per frame from
// the frame loop (and from the waiting loops of the error box and the debug
// views); every other reader only reads the fields. While a key-input replay
// plays (gamedata/saves/input_replay.h), the directions and the game's buttons come
// from the replay, and every live poll appends its frame to the recording.
#pragma once

#include <cstdint>

#include "gamedata/saves/input_replay.h"
#include "platform/input.h"

enum class VirtualButton : int32_t { Decide = 0, Cancel = 1, Sub = 2, Extra = 3 };

// "No auto mouse position / wheel" marker of the auto-input fields.
inline constexpr int32_t kNoAutoValue = -1000;

class InputManager {
 public:
  // Left, right, middle held at the end of the last poll.
  uint8_t mouseHeld[3] = {};
  // Directions held this poll (devices, or the replay).
  uint8_t up = 0, down = 0, left = 0, right = 0;
  uint8_t ctrlHeld = 0, shiftHeld = 0;
  uint8_t ctrlPressed = 0;
  uint8_t upPressed = 0, downPressed = 0, leftPressed = 0, rightPressed = 0;
  // Latest-press resolution: of two opposite directions the later one wins.
  uint8_t vertUp = 0, vertDown = 0;
  uint8_t horzLeft = 0, horzRight = 0;
  // 4-way direction in force (at most one set).
  uint8_t way4Up = 0, way4Down = 0, way4Left = 0, way4Right = 0;
  uint8_t mouseNow[3] = {};
  uint8_t mousePressed[3] = {};
  // Game pixels, 0..game width / 0..game height inclusive.
  int32_t mouseX = 0, mouseY = 0;
  int32_t dir8 = 0;        // numeric-keypad code 1..9 without 5, 0 none
  int32_t dir4 = 0;        // 2, 4, 6, 8 or 0
  int32_t dirPressed = 0;  // the direction newly pressed this poll
  int32_t dir4Repeat = 0;
  int32_t dir8Repeat = 0;
  int32_t wheel = 0;
  int32_t mouseDX = 0, mouseDY = 0;
  int32_t vertCode = 0, vertRepeat = 0;
  int32_t horzCode = 0, horzRepeat = 0;
  // Decide, Cancel, Sub, Extra from the devices (also during playback).
  uint8_t liveButtons[4] = {};
  // Decide, Cancel, Sub, Extra as the game sees them.
  uint8_t buttons[4] = {};
  uint8_t buttonPressed[4] = {};
  // Function keys.
  uint8_t f2Pressed = 0, f3Pressed = 0, f4Pressed = 0, f5Pressed = 0, f7Pressed = 0;
  uint8_t f8Held = 0, f8Pressed = 0, f9Pressed = 0;
  uint8_t f11Held = 0, f11Pressed = 0, f12Held = 0, f12Pressed = 0;
  // Print Screen (183), Scroll Lock (70) or Pause (197) held.
  uint8_t screenshotKeyHeld = 0;
  int32_t prevMouseX = 0, prevMouseY = 0;
  // Position of this poll in drawing-screen pixels before clamping and scaling.
  int32_t rawMouseX = 0, rawMouseY = 0;
  // Keys by scan code after enabling and auto input; the keyboard as read
  // (also while inactive); keys of the previous poll.
  uint8_t keys[256] = {};
  uint8_t rawKeys[256] = {};
  uint8_t prevKeys[256] = {};
  int32_t decideRepeat = 0, cancelRepeat = 0;
  int32_t decideHeldFrames = 0, cancelHeldFrames = 0;
  // Pad bits: buttons 1.. from bit 4; 0x4000 / 0x8000 also from the XInput triggers.
  uint32_t padBits = 0;
  // Auto input for the next poll (the auto-input command).
  uint8_t autoDecide = 0, autoCancel = 0, autoSub = 0;
  uint8_t autoUp = 0, autoDown = 0, autoLeft = 0, autoRight = 0;
  uint8_t autoKeys[256] = {};
  uint8_t autoMouseLeft = 0, autoMouseMiddle = 0, autoMouseRight = 0, autoWheelSet = 0;
  int32_t autoMouseX = kNoAutoValue, autoMouseY = kNoAutoValue, autoWheel = kNoAutoValue;
  // 1 the key counts, 0 it is ignored (the input-control command).
  uint8_t keyEnabled[256] = {};
  // Input groups: whether the button or direction is read at all, and
  // whether the player may use it; the mouse and the pad.
  uint8_t decideInput = 1, cancelInput = 1, subInput = 1;
  uint8_t upInput = 1, downInput = 1, leftInput = 1, rightInput = 1;
  uint8_t decidePlayer = 1, cancelPlayer = 1, subPlayer = 1;
  uint8_t upPlayer = 1, downPlayer = 1, leftPlayer = 1, rightPlayer = 1;
  uint8_t mouseInput = 1, padInput = 1;
  uint8_t escHeld = 0, escPressed = 0;
  // 1 once the hat was seen centred since the frame loop started.
  uint8_t povTrusted = 1;
  uint8_t winKeyPressed = 0;
  Platform::GamepadState padState;
  Platform::XInputState xinputState;
  uint8_t autoEnter = 0;
  // Hat 0 in hundredths of a degree (-1 centred), the last cardinal value,
  // and the hat resolved to one of 0, 9000, 18000, 27000.
  int32_t povRaw = -1, povLastCardinal = -1, pov4 = -1;
  int32_t stickLX = 0, stickLY = 0, stickRX = 0, stickRY = 0;  // -1000..1000
  int32_t triggerL = 0, triggerR = 0;  // 0..1000, -1 not measured
  int32_t axisZ = 0;
  int32_t rawRx = 0, rawRy = 0, rawRz = 0;

  InputManager();

  // Everything released, every key and group enabled, the hat trusted.
  // Also called at every title start.
  void ResetDefaults();
  // Clears the auto input; every poll ends with it, so auto input lasts one poll.
  void ClearAutoInput();
  // Pumps messages and distrusts a hat that is off-centre right now (the
  // frame loop calls it once when it starts). Returns the pad read's result.
  int PumpAndCheckPov();
  // Reads every device and derives every field.
  void Poll();

  // The frame's input word from up/down/left/right and buttons.
  InputWord CurrentWord() const;

 private:
  void PollPad(bool active, int* xinputResult);
  void PollSticks(bool active, int xinputResult);
  void PollHat(bool active);
  void PollLiveDirections(bool active, int magnitude, int angle);
  void PollMouse(bool active);
  void PollModifiers(bool active);
  void PollLiveButtons();
  void PollPlaybackButtons();
  void CommonTail(bool active);
  bool KeyHeld(int scan) const { return scan >= 0 && scan < 256 && keys[scan] != 0; }
  bool ConfiguredKeyHeld(int32_t code) const;

  // Previous-poll values of everything with a press flag.
  uint8_t prevCtrl_ = 0;
  uint8_t prevWinKey_ = 0;
  uint8_t prevEsc_ = 0;
  uint8_t prevButtons_[4] = {};
  uint8_t prevUp_ = 0, prevDown_ = 0, prevLeft_ = 0, prevRight_ = 0;
  int32_t prevDir8_ = 0;
  uint8_t prevFunction_[256] = {};
  int32_t dirHoldCounter_ = 0;
  // Whether the window was active in the previous and the one before.
  bool activeBefore1_ = false, activeBefore2_ = false;
  bool deadZoneSet_ = false;
};

extern InputManager g_Input;

// The static initialiser of g_Input (ResetDefaults) yields it.
InputManager& InitInputManager();
