/*
 * Turns the keyboard, one pad, the mouse, auto input or a running replay into one set of per-frame
 * fields in g_Input. Poll drives the steps: pad, keyboard, sticks and hat, then the live or the
 * replayed directions and buttons, and last CommonTail, which derives press edges, resolved
 * directions and repeat. The helpers hand results to each other through member fields, so moving
 * one ahead of the step that fills its inputs makes it work on old data. Press flags come from
 * comparison with values saved at the previous poll.
 */
#include "input/input_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamedata/saves/input_replay.h"
#include "gamedata/variables/variables.h"
#include "platform/window.h"
#include "services/game_globals.h"

// Built by its constructor, which resets it to the defaults.
InputManager g_Input;

InputManager& InitInputManager() {
  g_Input.ResetDefaults();
  return g_Input;
}

namespace {

// The pad the game reads, and the code the controller-type query takes for it.
constexpr int kPad = 1;
constexpr int kPadTypeQuery = 0x1001;

// Scan codes.
constexpr int kScanEsc = 1;
constexpr int kScanBackspace = 14;
constexpr int kScanEnter = 28;
constexpr int kScanLeftCtrl = 29;
constexpr int kScanLeftShift = 42;
constexpr int kScanRightShift = 54;
constexpr int kScanSpace = 57;
constexpr int kScanScrollLock = 70;
constexpr int kScanNumpad8 = 72;
constexpr int kScanNumpad4 = 75;
constexpr int kScanNumpad6 = 77;
constexpr int kScanNumpad2 = 80;
constexpr int kScanNumpad0 = 82;
constexpr int kScanKanji = 148;
constexpr int kScanNumpadEnter = 156;
constexpr int kScanRightCtrl = 157;
constexpr int kScanPrintScreen = 183;
constexpr int kScanPause = 197;
constexpr int kScanUp = 200;
constexpr int kScanLeft = 203;
constexpr int kScanRight = 205;
constexpr int kScanDown = 208;
constexpr int kScanInsert = 210;
constexpr int kScanLeftWin = 219;
constexpr int kScanRightWin = 220;

// Function keys whose flags the poll keeps.
constexpr int kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63, kScanF7 = 65, kScanF8 = 66,
              kScanF9 = 67, kScanF11 = 87, kScanF12 = 88;

int32_t SystemValue(int index) { return LiveSystemRecord().values[static_cast<size_t>(index)]; }

bool InRange(int v, int low, int high) { return v >= low && v <= high; }

}  // namespace

// The member initialisers leave keyEnabled at 0, which would make Poll drop every device key;
// ResetDefaults sets it to 1. It touches only the object's own fields, so it can run during static
// initialisation.
InputManager::InputManager() { ResetDefaults(); }

// The previous-poll fields behind the press flags, such as prevButtons_ and prevUp_, are left
// alone, so a button held across a reset does not count as newly pressed. The hold counts of
// decide and cancel do restart from 0.
void InputManager::ResetDefaults() {
  std::memset(keys, 0, sizeof keys);
  std::memset(prevKeys, 0, sizeof prevKeys);
  padBits = 0;
  vertUp = vertDown = horzLeft = horzRight = 0;
  wheel = 0;
  mouseDX = mouseDY = 0;
  prevMouseX = prevMouseY = 0;
  decideRepeat = cancelRepeat = 0;
  dir4Repeat = dir8Repeat = vertRepeat = horzRepeat = 0;
  decideHeldFrames = cancelHeldFrames = 0;
  screenshotKeyHeld = 0;
  escHeld = escPressed = 0;
  ClearAutoInput();
  std::memset(keyEnabled, 1, sizeof keyEnabled);
  decideInput = cancelInput = subInput = 1;
  upInput = downInput = leftInput = rightInput = 1;
  decidePlayer = cancelPlayer = subPlayer = 1;
  upPlayer = downPlayer = leftPlayer = rightPlayer = 1;
  mouseInput = padInput = 1;
  povTrusted = 1;
  povRaw = povLastCardinal = pov4 = -1;
  stickLX = stickLY = stickRX = stickRY = 0;
  triggerL = triggerR = 0;
  axisZ = 0;
  rawRx = rawRy = rawRz = 0;
}

void InputManager::ClearAutoInput() {
  autoDecide = autoCancel = autoSub = 0;
  autoUp = autoDown = autoLeft = autoRight = 0;
  std::memset(autoKeys, 0, sizeof autoKeys);
  autoMouseLeft = autoMouseMiddle = autoMouseRight = autoWheelSet = 0;
  autoMouseX = autoMouseY = autoWheel = kNoAutoValue;
}

// Starts from trust and withdraws it if the hat is off-centre at this moment. PollLiveDirections
// then ignores the hat until PollPad reads it at -1 or ResetDefaults restores the trust.
int InputManager::PumpAndCheckPov() {
  povTrusted = 1;
  Platform::PumpMessages();
  Platform::GamepadState state;
  const int result = Platform::ReadGamepadState(kPad, &state);
  if (state.POV[0] != -1) povTrusted = 0;
  return result;
}

InputWord InputManager::CurrentWord() const {
  InputWord w = 0;
  if (up) w |= kInputUp;
  if (down) w |= kInputDown;
  if (left) w |= kInputLeft;
  if (right) w |= kInputRight;
  if (buttons[0]) w |= kInputDecide;
  if (buttons[1]) w |= kInputCancel;
  if (buttons[2]) w |= kInputSub;
  if (buttons[3]) w |= kInputExtra;
  return w;
}

// Configured keys are stored as scan code plus 100, so 157 means scan 57, Space. The range check
// keeps the index within 0..255 and makes a code of 0 read as not held.
bool InputManager::ConfiguredKeyHeld(int32_t code) const {
  if (code < 100 || code > 355) return false;
  return keys[code - 100] != 0;
}

// The order carries data: PollPad fills padState and xinputState for the sticks and the hat, keys
// must be filtered before directions and buttons are read, and CommonTail needs their final
// values. The frozen case returns before a field is touched, so press flags and pending auto input
// stay as they are.
void InputManager::Poll() {
  // An ended replay freezes the input until the frame loop returns to the title.
  if (g_ReplayActive && g_ReplayEnded) return;

  up = down = left = right = 0;
  // Playback skips PollModifiers and PollLiveButtons, so without this reset these three would keep
  // their last live values through a replay.
  ctrlHeld = shiftHeld = escHeld = 0;
  const bool active = Platform::IsWindowActive() != 0;

  if (!deadZoneSet_) {
    Platform::SetGamepadDeadZone(kPad, 0.15);
    deadZoneSet_ = true;
  }

  int xinputResult = -1;
  PollPad(active, &xinputResult);

  // Keyboard.
  std::memcpy(prevKeys, keys, sizeof keys);
  std::memset(keys, 0, sizeof keys);
  // Read even while the window is inactive, because PollModifiers looks for the Windows keys in
  // rawKeys.
  Platform::ReadKeyboard(rawKeys);
  if (active) std::memcpy(keys, rawKeys, sizeof keys);

  PollSticks(active, xinputResult);
  PollHat(active);

  // Auto keys are added after the enable test, so they count for a disabled key and in an inactive
  // window. Directions, buttons and function keys all read this filtered table.
  for (int i = 0; i < 256; ++i) keys[i] = ((keys[i] && keyEnabled[i]) || autoKeys[i]) ? 1 : 0;
  autoEnter = autoKeys[kScanEnter];

  // The left stick in polar form: angle in tenths of a degree clockwise from right.
  const int magnitude = static_cast<int>(
      std::sqrt(static_cast<double>(stickLX) * stickLX + static_cast<double>(stickLY) * stickLY));
  // Stick right (1000, 0): atan2 gives pi/2, t is -900, and 2700 + 900 wraps to 0. Stick up (0,
  // -1000): t is 0 and the angle is 2700. A centred stick also yields 2700, so the angle counts
  // only together with the magnitude.
  const int t = static_cast<int>(std::atan2(static_cast<double>(stickLX), static_cast<double>(-stickLY)) /
                                 -3.1415926535 * 1800.0);
  const int angle = ((2700 - t) % 3600 + 3600) % 3600;
  dir8 = dir4 = 0;

  const bool playback = g_ReplayActive && !InputReplay::Reporting();
  if (!playback) {
    PollLiveDirections(active, magnitude, angle);
    PollMouse(active);
    PollModifiers(active);
    PollLiveButtons();
    if (!InputReplay::Reporting()) g_InputReplay.RecordFrame(CurrentWord());
  } else {
    PollPlaybackButtons();
    // The devices' mouse and modifier edges do not belong to the played frames.
    std::memset(mouseNow, 0, sizeof mouseNow);
    std::memset(mousePressed, 0, sizeof mousePressed);
    std::memset(mouseHeld, 0, sizeof mouseHeld);
    ctrlPressed = 0;
    winKeyPressed = 0;
    // Has to come before CommonTail, so that press flags, resolved directions and repeat are
    // derived from the replayed values in the same way as from live ones.
    g_InputReplay.PlayStep(up, down, left, right, buttons[0], buttons[1], buttons[2], buttons[3]);
  }
  CommonTail(active);
}

void InputManager::PollPad(bool active, int* xinputResult) {
  padBits = 0;
  if (active && padInput) {
    padBits = Platform::ReadGamepadBits(kPad);
    Platform::ReadGamepadState(kPad, &padState);
    *xinputResult = Platform::ReadXInputState(kPad, &xinputState);
    if (*xinputResult == 0) {
      // From 10 of 255 upwards a trigger also sets the bit of button 11 or 12 (16 << 10 = 0x4000,
      // 16 << 11 = 0x8000), so it can be assigned like a button.
      if (xinputState.LeftTrigger >= 10) padBits |= 0x4000;
      if (xinputState.RightTrigger >= 10) padBits |= 0x8000;
    }
    Platform::ReadGamepadState(kPad, &padState);
    if (padState.POV[0] == -1) povTrusted = 1;
  } else {
    padState = Platform::GamepadState{};
    // A POV of 0 would mean up, so centred is written explicitly.
    padState.POV[0] = -1;
  }
}

// Needs padState and xinputState from PollPad of the same poll. A successful XInput read supplies
// the triggers; otherwise buttons 7 and 8 and the axes do, depending on the controller type. If
// the setting is below 1 the triggers stay at -1.
void InputManager::PollSticks(bool active, int xinputResult) {
  if (!(active && padInput)) {
    stickLX = stickLY = stickRX = stickRY = axisZ = 0;
    triggerL = triggerR = -1;
    return;
  }
  Platform::GamepadState fresh;
  Platform::ReadGamepadState(kPad, &fresh);
  stickLX = fresh.X;
  stickLY = fresh.Y;
  stickRX = fresh.Rx;
  stickRY = fresh.Ry;
  axisZ = fresh.Z;
  rawRx = fresh.Rx;
  rawRy = fresh.Ry;
  rawRz = fresh.Rz;
  if (xinputResult == 0) {
    // Scales 0..255 to 0..1000 in integers: 128 gives 501, 255 gives 1000.
    triggerL = xinputState.LeftTrigger * 1000 / 255;
    triggerR = xinputState.RightTrigger * 1000 / 255;
    return;
  }
  triggerL = triggerR = -1;
  if (SystemValue(146) < 1) return;
  const bool button7 = padState.Buttons[6] != 0;
  const bool button8 = padState.Buttons[7] != 0;
  const int type = Platform::GetGamepadType(kPadTypeQuery);
  if (type >= 6 && type <= 9) {
    triggerL = button7 ? 1000 : 0;
    triggerR = button8 ? 1000 : 0;
    return;
  }
  // For the remaining types the right stick comes from Z and Rz, because Rx and Ry serve as the
  // triggers below.
  stickRX = fresh.Z;
  stickRY = fresh.Rz;
  if (type >= 3 && type <= 5) {
    // Maps an axis of -1000..1000 to 0..1000: -1000 becomes 0 and the middle value 0 becomes 500.
    triggerL = (fresh.Rx + 1000) / 2;
    triggerR = (fresh.Ry + 1000) / 2;
  } else {
    triggerL = fresh.Rx;
    triggerR = fresh.Ry;
    if (button7 && triggerL == 0) triggerL = 1000;
    if (button8 && triggerR == 0) triggerR = 1000;
  }
  if (!button7) triggerL = 0;
  if (!button8) triggerR = 0;
}

// Reduces eight hat positions to four in pov4. On a diagonal the newly added direction wins:
// rolling from up (0) to up-right (4500) gives right (9000), while coming from right gives up. A
// diagonal does not change povLastCardinal, so the result is steady while it is held.
void InputManager::PollHat(bool active) {
  if (!(active && padInput)) {
    padState.POV[0] = -1;
    povRaw = povLastCardinal = pov4 = -1;
    return;
  }
  povRaw = padState.POV[0];
  switch (povRaw) {
    case 0:
    case 9000:
    case 18000:
    case 27000:
      povLastCardinal = pov4 = povRaw;
      break;
    case 4500:  // up-right
      pov4 = povLastCardinal == 0 ? 9000 : 0;
      break;
    case 13500:  // down-right
      pov4 = povLastCardinal == 18000 ? 9000 : 18000;
      break;
    case 22500:  // down-left
      pov4 = povLastCardinal == 18000 ? 27000 : 18000;
      break;
    case 31500:  // up-left
      pov4 = povLastCardinal == 0 ? 27000 : 0;
      break;
    // Other readings, the centred -1 included, leave pov4 unchanged; povRaw is what tells that the
    // hat is released.
    default:
      break;
  }
}

// The hat needs no test of active, because PollHat puts -1 in povRaw when the window is inactive.
// Opposite directions may both end up set; CommonTail settles which one counts.
void InputManager::PollLiveDirections(bool active, int magnitude, int angle) {
  const bool stickOn = SystemValue(135) != 0 && magnitude >= 50;
  const bool hatOn = povTrusted && SystemValue(134) != 0;
  const int hat = povRaw;
  auto direction = [&](uint8_t autoFlag, uint8_t group, bool inStick, int key1, int key2, bool inHat) -> uint8_t {
    if (autoFlag) return 1;
    if (active && group && ((stickOn && inStick) || KeyHeld(key1) || KeyHeld(key2))) return 1;
    if (hatOn && inHat) return 1;
    return 0;
  };
  // Each stick sector spans 135 degrees, so neighbours overlap by 45: an angle of 3150 lies in
  // both up and right and gives a diagonal, 2700 gives up alone.
  up = direction(autoUp, upInput, InRange(angle, 2025, 3375), kScanUp, kScanNumpad8,
                 InRange(hat, 0, 4500) || InRange(hat, 31500, 36000));
  down = direction(autoDown, downInput, InRange(angle, 225, 1575), kScanDown, kScanNumpad2,
                   InRange(hat, 13500, 22500));
  left = direction(autoLeft, leftInput, InRange(angle, 1125, 2475), kScanLeft, kScanNumpad4,
                   InRange(hat, 22500, 31500));
  right = direction(autoRight, rightInput, InRange(angle, 0, 675) || InRange(angle, 2925, 3599), kScanRight,
                    kScanNumpad6, InRange(hat, 4500, 13500));
}

void InputManager::PollMouse(bool active) {
  std::memset(mouseNow, 0, sizeof mouseNow);
  std::memset(mousePressed, 0, sizeof mousePressed);
  const bool reading = active && mouseInput;
  int x = 0, y = 0;
  bool readX = false, readY = false;
  if (reading) {
    Platform::GetMousePosition(&x, &y);
    readX = readY = true;
  }
  if (autoMouseX != kNoAutoValue) x = autoMouseX, readX = true;
  if (autoMouseY != kNoAutoValue) y = autoMouseY, readY = true;
  const bool inside = x >= 0 && x <= g_ScreenWidth && y >= 0 && y <= g_ScreenHeight;

  const int deviceButtons = reading ? Platform::ReadMouseButtons() : 0;
  const int bits[3] = {Platform::kMouseLeft, Platform::kMouseRight, Platform::kMouseMiddle};
  const uint8_t autos[3] = {autoMouseLeft, autoMouseRight, autoMouseMiddle};
  for (int i = 0; i < 3; ++i) {
    // A device press must begin inside the screen, but mouseHeld lets it continue outside, so a
    // drag is not cut off at the edge. Auto buttons need neither position nor active window.
    const bool held = autos[i] || (reading && (deviceButtons & bits[i]) && (inside || mouseHeld[i]));
    if (held) {
      mouseNow[i] = 1;
      if (!mouseHeld[i]) mousePressed[i] = 1;
    }
    mouseHeld[i] = mouseNow[i];
  }

  if (autoWheelSet) {
    wheel = autoWheel;
  } else if (reading) {
    wheel = Platform::TakeWheelRotation(true);
    // The rotation is taken and then dropped unless the window was active in both previous polls,
    // so the wheel first has an effect at the third active poll in a row.
    if (!(activeBefore1_ && activeBefore2_)) wheel = 0;
  } else {
    wheel = 0;
  }

  rawMouseX = readX ? x : mouseX;
  rawMouseY = readY ? y : mouseY;

  if (SystemValue(74) == 0) {
    if (!active) {
      Platform::SetCursorVisible(true);
    } else if (rawMouseY < -1) {
      if (!Platform::IsCursorVisible()) Platform::SetCursorVisible(true);
    } else if (rawMouseY >= 0) {
      if (Platform::IsCursorVisible()) Platform::SetCursorVisible(false);
    }
  }

  const int scale = g_ScreenScale >= 2 ? g_ScreenScale : 1;
  // Clamps in screen pixels first, then divides: with a width of 640 and a scale of 2, x = 700
  // becomes 640 and then 320.
  auto toGame = [&](int v, int limit) {
    if (v < 0) v = 0;
    if (v > limit) v = limit;
    return v / scale;
  };
  if (readX) mouseX = toGame(x, g_ScreenWidth);
  if (readY) mouseY = toGame(y, g_ScreenHeight);
  mouseDX = mouseX - prevMouseX;
  mouseDY = mouseY - prevMouseY;
  prevMouseX = mouseX;
  prevMouseY = mouseY;
}

void InputManager::PollModifiers(bool active) {
  if (active) {
    ctrlHeld = KeyHeld(kScanLeftCtrl) || KeyHeld(kScanRightCtrl);
    shiftHeld = KeyHeld(kScanLeftShift) || KeyHeld(kScanRightShift);
    screenshotKeyHeld = KeyHeld(kScanPrintScreen) || KeyHeld(kScanScrollLock) || KeyHeld(kScanPause);
  } else {
    ctrlHeld = shiftHeld = screenshotKeyHeld = 0;
  }
  ctrlPressed = ctrlHeld && !prevCtrl_;
  prevCtrl_ = ctrlHeld;
  // Taken from rawKeys, so neither keyEnabled nor an inactive window hides a Windows key.
  const uint8_t winKey = rawKeys[kScanLeftWin] || rawKeys[kScanRightWin];
  winKeyPressed = winKey && !prevWinKey_;
  prevWinKey_ = winKey;
}

// Slots 0, 1 and 2 of the record hold the pad mask and the key for decide, cancel and sub; the
// fixed keys work whatever is configured. An auto flag passes even with the button's group off.
void InputManager::PollLiveButtons() {
  const SystemVariableRecord& record = LiveSystemRecord();
  auto pad = [&](int slot) { return (padBits & record.padButtons[static_cast<size_t>(slot)]) != 0; };
  auto configured = [&](int slot) { return ConfiguredKeyHeld(record.keyboardKeys[static_cast<size_t>(slot)]); };
  liveButtons[0] = autoDecide || (decideInput && (pad(0) || configured(0) || KeyHeld(kScanEnter) ||
                                                 KeyHeld(kScanSpace) || KeyHeld(kScanNumpadEnter)));
  liveButtons[1] = autoCancel || (cancelInput && (pad(1) || configured(1) || KeyHeld(kScanNumpad0) ||
                                                 KeyHeld(kScanInsert) || KeyHeld(kScanEsc) ||
                                                 KeyHeld(kScanBackspace)));
  liveButtons[2] = autoSub || (subInput && (KeyHeld(kScanLeftShift) || KeyHeld(kScanRightShift) ||
                                            configured(2) || pad(2)));
  // Extra: pad button 11 (or the XInput left trigger); padBits is 0 while inactive.
  liveButtons[3] = (padBits & 0x4000) != 0;
  escHeld = KeyHeld(kScanEsc);
  escPressed = escHeld && !prevEsc_;
  prevEsc_ = escHeld;
  std::memcpy(buttons, liveButtons, sizeof buttons);
}

// Fills only liveButtons, since buttons comes from the replay. Auto flags and input groups are not
// consulted here.
void InputManager::PollPlaybackButtons() {
  const SystemVariableRecord& record = LiveSystemRecord();
  auto pad = [&](int slot) { return (padBits & record.padButtons[static_cast<size_t>(slot)]) != 0; };
  auto configured = [&](int slot) { return ConfiguredKeyHeld(record.keyboardKeys[static_cast<size_t>(slot)]); };
  liveButtons[0] = pad(0) || configured(0) || KeyHeld(kScanEnter) || KeyHeld(kScanSpace);
  liveButtons[1] = pad(1) || configured(1) || KeyHeld(kScanNumpad0) || KeyHeld(kScanInsert) ||
                   KeyHeld(kScanKanji) || KeyHeld(kScanEsc) || KeyHeld(kScanBackspace);
  liveButtons[2] = pad(2) || KeyHeld(kScanLeftShift) || KeyHeld(kScanRightShift) || configured(2);
  liveButtons[3] = 0;
}

void InputManager::CommonTail(bool active) {
  // Button edges and hold counts.
  for (int i = 0; i < 4; ++i) {
    buttonPressed[i] = buttons[i] && !prevButtons_[i];
    prevButtons_[i] = buttons[i];
  }
  decideHeldFrames = buttons[0] ? decideHeldFrames + 1 : 0;
  cancelHeldFrames = buttons[1] ? cancelHeldFrames + 1 : 0;

  const bool upNew = up && !prevUp_;
  const bool downNew = down && !prevDown_;
  const bool leftNew = left && !prevLeft_;
  const bool rightNew = right && !prevRight_;

  // Latest press: of two opposite directions the later pressed wins.
  if (upNew) {
    vertUp = 1, vertDown = 0;
  } else if (!up) {
    vertUp = 0;
    if (down) vertDown = 1;
  }
  if (downNew) {
    vertUp = 0, vertDown = 1;
  } else if (!down) {
    vertDown = 0;
    if (up) vertUp = 1;
  }
  // Holding left and then pressing right leaves horzRight alone; releasing right brings horzLeft
  // back. If both are new in one poll, right wins because its block comes second, as down does
  // over up.
  if (leftNew) {
    horzLeft = 1, horzRight = 0;
  } else if (!left) {
    horzLeft = 0;
    if (right) horzRight = 1;
  }
  if (rightNew) {
    horzLeft = 0, horzRight = 1;
  } else if (!right) {
    horzRight = 0;
    if (left) horzLeft = 1;
  }

  if (vertUp) {
    dir8 = horzLeft ? 7 : horzRight ? 9 : 8;
  } else if (vertDown) {
    dir8 = horzLeft ? 1 : horzRight ? 3 : 2;
  } else {
    dir8 = horzLeft ? 4 : horzRight ? 6 : 0;
  }
  vertCode = vertUp ? 8 : vertDown ? 2 : 0;
  horzCode = horzLeft ? 4 : horzRight ? 6 : 0;

  // The first poll of a new direction counts as 0, so its first repeat pulse comes delay polls
  // after the press.
  ++dirHoldCounter_;
  if (dir8 == 0 || dir8 != prevDir8_) dirHoldCounter_ = 0;

  // 4-way: the newest press wins; a release falls back to a held direction.
  uint8_t* flags[4] = {&way4Up, &way4Down, &way4Left, &way4Right};
  const bool held[4] = {up != 0, down != 0, left != 0, right != 0};
  const bool pressedNow[4] = {upNew, downNew, leftNew, rightNew};
  static constexpr int kFallback[4][3] = {{1, 2, 3}, {0, 2, 3}, {3, 0, 1}, {2, 0, 1}};
  // Pressing up while left is held sets way4Up alone. When up is released no flag remains, so its
  // fallback row (down, left, right) finds left held and sets way4Left. Of several new presses in
  // one poll, the last in index order wins.
  for (int d = 0; d < 4; ++d) {
    if (pressedNow[d]) {
      for (int k = 0; k < 4; ++k) *flags[k] = k == d ? 1 : 0;
    } else if (!held[d]) {
      *flags[d] = 0;
      if (!way4Up && !way4Down && !way4Left && !way4Right) {
        for (int f : kFallback[d]) {
          if (held[f]) {
            *flags[f] = 1;
            break;
          }
        }
      }
    }
  }
  dir4 = way4Up ? 8 : way4Down ? 2 : way4Left ? 4 : way4Right ? 6 : 0;

  upPressed = upNew;
  downPressed = downNew;
  leftPressed = leftNew;
  rightPressed = rightNew;
  dirPressed = 0;
  if (upNew) dirPressed = 8;
  if (downNew) dirPressed = 2;
  if (leftNew) dirPressed = 4;
  if (rightNew) dirPressed = 6;

  // Repeat pulses.
  const int ratio = g_FrameRatio >= 1 ? g_FrameRatio : 1;
  // The minimum of 1 avoids a zero divisor in repeats and keeps a count of 0, nothing held, from
  // pulsing. With a delay of 20 and an interval of 5, pulses fall at 20, 25, 30 and so on.
  const int delay = std::max(1, SystemValue(15) / ratio);
  const int interval = std::max(1, SystemValue(16) / ratio);
  auto repeats = [&](int count) { return count == delay || (count > delay && (count - delay) % interval == 0); };
  decideRepeat = repeats(decideHeldFrames) ? 1 : 0;
  cancelRepeat = repeats(cancelHeldFrames) ? 1 : 0;
  // For directions the press itself is the first pulse; decideRepeat and cancelRepeat begin only
  // once the delay is reached.
  dir4Repeat = dirPressed;
  dir8Repeat = dir8 != prevDir8_ ? dir8 : 0;
  vertRepeat = ((upNew && vertCode == 8) || (downNew && vertCode == 2)) ? vertCode : 0;
  horzRepeat = ((leftNew && horzCode == 4) || (rightNew && horzCode == 6)) ? horzCode : 0;
  if (repeats(dirHoldCounter_)) {
    dir4Repeat = dir4;
    dir8Repeat = dir8;
    vertRepeat = vertCode;
    horzRepeat = horzCode;
  }

  prevDir8_ = dir8;
  prevUp_ = up;
  prevDown_ = down;
  prevLeft_ = left;
  prevRight_ = right;

  // Function keys.
  auto functionKey = [&](int scan, uint8_t* heldFlag, uint8_t* pressedFlag) {
    // keys can hold auto keys while the window is inactive, so active is tested again here.
    const uint8_t h = active ? keys[scan] : 0;
    if (heldFlag) *heldFlag = h;
    *pressedFlag = h && !prevFunction_[scan];
    prevFunction_[scan] = h;
  };
  functionKey(kScanF2, nullptr, &f2Pressed);
  functionKey(kScanF3, nullptr, &f3Pressed);
  functionKey(kScanF4, nullptr, &f4Pressed);
  functionKey(kScanF5, nullptr, &f5Pressed);
  functionKey(kScanF7, nullptr, &f7Pressed);
  functionKey(kScanF8, &f8Held, &f8Pressed);
  functionKey(kScanF9, nullptr, &f9Pressed);
  functionKey(kScanF11, &f11Held, &f11Pressed);
  functionKey(kScanF12, &f12Held, &f12Pressed);

  // The older value moves first, or both would hold the current state.
  activeBefore2_ = activeBefore1_;
  activeBefore1_ = active;
  ClearAutoInput();
}
