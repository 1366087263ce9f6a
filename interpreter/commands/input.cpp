// Key input, auto input and input control commands: reading buttons, keys,
// pad, mouse and touch into a variable (at once or by waiting), pressing
// inputs on the game's behalf for the next poll, and switching input groups,
// keys, the mouse and the pad on and off.
#include <algorithm>
#include <cmath>

#include "input/input_manager.h"
#include "input/key_config.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "platform/input.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"

namespace {

// Key input (123): flag word args[2].
constexpr uint32_t kAcceptDecide = 0x10;
// In a mouse read this bit and its two neighbours, 0x10 to 0x40, ask for the left, right and
// middle button instead, see ReadMouse.
constexpr uint32_t kAcceptCancel = 0x20;
constexpr uint32_t kAcceptSub = 0x40;
constexpr uint32_t kWaitForInput = 0x80;
// Says that argument 3 holds the one key or button code to look for; without it keyInputCode stays
// 0.
constexpr uint32_t kCodeGiven = 0x1000;
// The kind sits in bits 8 to 11 of the flag word, and the low four bits choose what is read within
// it. For example 0x91 is kind 0 with the wait bit 0x80, decide accepted (0x10) and direction mode
// 1.
enum KeyInputKind : int32_t { kBasic = 0, kKeyboard = 1, kPadButtons = 2, kMouse = 3, kSticks = 4, kHat = 5, kTouch = 6 };
// Answers of the basic buttons and the mouse buttons.
constexpr int32_t kDecideAnswer = 10, kCancelAnswer = 11, kSubAnswer = 12;
constexpr int32_t kMouseLeftAnswer = 20, kMouseRightAnswer = 21, kMouseMiddleAnswer = 22;
// A touch query without a touch.
constexpr int32_t kNoTouch = -1;
// The "any key" request of the keyboard and pad reads.
constexpr int32_t kAnyCode = -1;

// System variables: text-input state (1 while an entry is edited) and the
// key-wait settings of decide and cancel (1: their repeat pulses answer).
constexpr int32_t kSysTextInputState = 39;
constexpr int32_t kSysDecideWaitSetting = 59;
constexpr int32_t kSysCancelWaitSetting = 60;

// Input groups in the order decide, cancel, sub, up, down, left, right, with
// their bits in the auto-input and input-control words.
constexpr uint32_t kGroupBits[7] = {0x01, 0x02, 0x04, 0x80, 0x10, 0x20, 0x40};

// Auto input (125) kinds and mouse bits; input control (126) kinds.
constexpr int32_t kAutoButtons = 0, kAutoKey = 1, kAutoMouse = 2;
constexpr uint32_t kMouseLeftBit = 0x01, kMouseRightBit = 0x02, kMouseMiddleBit = 0x04;
constexpr uint32_t kMousePositionBit = 0x08, kMouseWheelBit = 0x10;
constexpr int32_t kControlGroups = 0, kControlDevices = 1;
// The player and device bits share the value 0x100; the kind in the top four bits of the word
// decides which of the two is meant.
constexpr uint32_t kReadOffBit = 0x200, kPlayerOffBit = 0x100, kDeviceOffBit = 0x100;
constexpr int32_t kDeviceKey = 0, kDeviceMouse = 1, kDevicePad = 2, kDeviceAll = 3;
constexpr int32_t kAllKeys = -1;
// The fills of keyEnabled write this many entries, so that array must never be shorter.
constexpr size_t kKeyTableSize = 256;

// Cut off just below the true value, so the quotient for a straight direction lands slightly above
// the whole number, and truncation gives 900 rather than 899.
constexpr double kPi = 3.1415926535;

int32_t SystemValue(int32_t number) { return g_SystemState.Value(number); }

// The angle of a stick in tenths of a degree (right 0, down 900, left 1800,
// up 2700; 0 at rest) and its length.
int32_t StickAngle(int32_t x, int32_t y) {
  // Rest answers 0, the same as a stick pushed right; only the length tells the two apart.
  if (x == 0 && y == 0) return 0;
  // Measured from up, so t runs from -1800 to 1800. A stick pushed right (x > 0, y = 0) gives
  // -900, and one pulled down (x = 0, y > 0) gives -1800.
  const int32_t t = static_cast<int32_t>(std::atan2(static_cast<double>(x), static_cast<double>(-y)) / -kPi * 1800.0);
  // With t at most 1800 the difference is at least 900, so the remainder is never negative. Right:
  // 2700 + 900 = 3600, which wraps to 0; down: 2700 + 1800 = 4500, which wraps to 900.
  return (2700 - t) % 3600;
}
// The squares are taken unsigned, where a negative offset still gives its proper square: x = -600
// and y = 800 sum to 1000000, so the length is 1000. The root is truncated to a whole number.
int32_t StickLength(int32_t x, int32_t y) {
  const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(x) +
                                           static_cast<uint32_t>(y) * static_cast<uint32_t>(y));
  return static_cast<int32_t>(std::sqrt(static_cast<double>(sum)));
}

// The first match wins, in the order decide, cancel, sub, directions, so decide and cancel pressed
// together answer 10. A read at once looks at what is held; a waiting read wants a fresh press or
// a repeat pulse, or a button still down from before would answer straight away. 0 means no input.
int32_t ReadBasic(int32_t flags, bool waiting) {
  const InputManager& in = g_Input;
  const bool decideHeld = in.buttons[0] != 0, cancelHeld = in.buttons[1] != 0;
  if (Flag(flags, kAcceptDecide)) {
    const bool on = waiting ? (in.buttonPressed[0] || (SystemValue(kSysDecideWaitSetting) == 1 && (in.decideRepeat & 1)))
                            : decideHeld;
    if (on) return kDecideAnswer;
  }
  if (Flag(flags, kAcceptCancel)) {
    const bool on = waiting ? (in.buttonPressed[1] || (SystemValue(kSysCancelWaitSetting) == 1 && (in.cancelRepeat & 1)))
                            : cancelHeld;
    if (on) return kCancelAnswer;
  }
  if (Flag(flags, kAcceptSub) && (waiting ? in.buttonPressed[2] : in.buttons[2])) return kSubAnswer;

  // While decide (cancel) is held with its repeat setting, directions wait.
  bool permitted = true;
  if (Flag(flags, kAcceptDecide) && (SystemValue(kSysDecideWaitSetting) & 1) && decideHeld) permitted = false;
  if (Flag(flags, kAcceptCancel) && (SystemValue(kSysCancelWaitSetting) & 1) && cancelHeld) permitted = false;
  // Answers for one direction. In a wait, a fresh press counts even while decide or cancel holds
  // the directions back; only the repeat pulses of a held direction need permission.
  auto single = [&](bool held, bool pressed, int32_t answer) -> int32_t {
    if (!waiting) return held ? answer : 0;
    return ((held && in.dir4Repeat != 0 && permitted) || pressed) ? answer : 0;
  };
  switch (Field(flags, 0, 4)) {
    // Modes 1, 2, 7 and 8 pass on a ready direction code, while 3 to 6 test one direction each and
    // answer with its keypad digit.
    case 1: return waiting ? (permitted ? in.dir4Repeat : 0) : in.dir4;
    case 2: return waiting ? (permitted ? in.dir8Repeat : 0) : in.dir8;
    case 3: return single(in.up, in.upPressed, 8);
    case 4: return single(in.down, in.downPressed, 2);
    case 5: return single(in.left, in.leftPressed, 4);
    case 6: return single(in.right, in.rightPressed, 6);
    case 7: return waiting ? (permitted ? in.vertRepeat : 0) : in.vertCode;
    case 8: return waiting ? (permitted ? in.horzRepeat : 0) : in.horzCode;
    default: return 0;
  }
}

// Waiting changes only the button reads, which then need a fresh press. Position and wheel are the
// current values either way, and since 0 does not end a wait, a wait on mouseX goes on while the
// pointer is at 0.
int32_t ReadMouse(int32_t flags, bool waiting) {
  const InputManager& in = g_Input;
  const uint8_t* state = waiting ? in.mousePressed : in.mouseNow;
  switch (Field(flags, 0, 4)) {
    case 0:
      // mouseNow and mousePressed are ordered left, right, middle.
      if (Flag(flags, kAcceptDecide) && state[0]) return kMouseLeftAnswer;
      if (Flag(flags, kAcceptCancel) && state[1]) return kMouseRightAnswer;
      if (Flag(flags, kAcceptSub) && state[2]) return kMouseMiddleAnswer;
      return 0;
    case 1: return in.mouseX;
    case 2: return in.mouseY;
    case 3: return in.wheel;
    default: return 0;
  }
}

// There is no fresh-press test here: a wait on a stick ends on the first frame its value is not 0,
// negative values included.
int32_t ReadSticks(int32_t subCode) {
  const InputManager& in = g_Input;
  switch (subCode) {
    case 1: return in.stickLY;
    case 2: return in.stickLX;
    case 3: return StickAngle(in.stickLX, in.stickLY);
    case 4: return StickLength(in.stickLX, in.stickLY);
    case 5: return in.stickRY;
    case 6: return in.stickRX;
    case 7: return StickAngle(in.stickRX, in.stickRY);
    case 8: return StickLength(in.stickRX, in.stickRY);
    case 9: return in.triggerL;
    case 10: return in.triggerR;
    case 11: return in.axisZ;
    case 12: return in.rawRx;
    case 13: return in.rawRy;
    case 14: return in.rawRz;
    default: return 0;
  }
}

int32_t ReadHat(int32_t subCode) {
  const int32_t h = g_Input.povRaw;
  // A negative value is a centred hat. It must leave here, as the test h <= 4500 below would take
  // it for up.
  if (h < 0) return 0;
  // The hat angle is in hundredths of a degree, clockwise from up. Both ends of each range count,
  // so a diagonal belongs to two directions: 4500 is up and right at once.
  const bool up = h <= 4500 || h >= 31500, down = h >= 13500 && h <= 22500;
  const bool left = h >= 22500 && h <= 31500, right = h >= 4500 && h <= 13500;
  switch (subCode) {
    case 1:
      switch (g_Input.pov4) {
        case 0: return 8;
        case 9000: return 6;
        case 18000: return 2;
        case 27000: return 4;
        default: return 0;
      }
    case 2:
      // Only the eight exact angles answer, as digits laid out like a numeric keypad; 4500, up and
      // right, gives 9.
      switch (h) {
        case 0: return 8;
        case 4500: return 9;
        case 9000: return 6;
        case 13500: return 3;
        case 18000: return 2;
        case 22500: return 1;
        case 27000: return 4;
        case 31500: return 7;
        default: return 0;
      }
    case 3: return up ? 8 : 0;
    case 4: return down ? 2 : 0;
    case 5: return left ? 4 : 0;
    case 6: return right ? 6 : 0;
    case 7: return down ? 2 : up ? 8 : 0;
    case 8: return left ? 4 : right ? 6 : 0;
    default: return 0;
  }
}

// Argument 3 is the index of the touch, counted from 0. A missing touch answers -1, which is not
// 0, so PollKeyInputWait stores it and ends a wait on it as well.
int32_t ReadTouch(EventContext& context, const EventCommandLine& line) {
  const int32_t n = ArgValue(context, line, 3);
  if (n < 0 || Platform::CountTouches() <= n) return kNoTouch;
  int x = 0, y = 0, id = 0;
  if (Platform::ReadTouchPoint(n, &x, &y, &id) != 0) return kNoTouch;
  // At least 1, so the divisions below cannot divide by zero.
  const int32_t scale = std::max(1, g_ScreenScale);
  switch (Field(Arg(line, 2), 0, 4)) {
    // Brings screen pixels back to game units: at scale 2, x = 301 gives 150. The upper limit is
    // included, so a width of 640 allows 320.
    case 1: return std::clamp(x / scale, 0, g_ScreenWidth / scale);
    case 2: return std::clamp(y / scale, 0, g_ScreenHeight / scale);
    case 3: return id < 0 ? -id : id;
    default: return kNoTouch;
  }
}

bool ExecKeyInput(EventContext& context, const EventCommandLine& line) {
  const int32_t flags = Arg(line, 2);
  // Cleared first, so that a code from an earlier key input command does not carry over into this
  // one.
  context.keyInputCode = 0;
  if (Flag(flags, kCodeGiven) && line.args.size() >= 4) context.keyInputCode = ArgValue(context, line, 3);
  if (!Flag(flags, kWaitForInput)) {
    // The poll finds the command through context.line and not through the line passed in, so
    // waitKey must be 0 and context.line must still stand on this command.
    PollKeyInputWait(context);
    return true;
  }
  // The wait reads from the next frame on; the keys held now are recorded
  // so that only a fresh press answers.
  context.waitKey = 1;
  // Only the keyboard and pad reads compare with a recorded last code; the basic and mouse buttons
  // have pressed flags of their own for this.
  const int32_t kind = Field(flags, 8, 4);
  if (kind == kKeyboard) ReadKeyboardKeyCode(true, false, context.keyInputLastKey, kAnyCode);
  if (kind == kPadButtons) ReadPadButtonCode(true, false, context.keyInputLastButton, kAnyCode);
  return true;
}

// This handler only sets marks and never clears one, so several auto inputs given before the next
// poll add up. The top four bits of the word choose the kind.
bool ExecAutoInput(EventContext& context, const EventCommandLine& line) {
  InputManager& in = g_Input;
  const int32_t a = Arg(line, 1);
  switch (Field(a, 28, 4)) {
    case kAutoButtons: {
      // Must keep the order of kGroupBits, since both are walked with the same index: 0x81 marks
      // entry 0, decide, and entry 3, up.
      uint8_t* marks[7] = {&in.autoDecide, &in.autoCancel, &in.autoSub, &in.autoUp,
                           &in.autoDown,   &in.autoLeft,   &in.autoRight};
      for (size_t i = 0; i < 7; ++i)
        if (Flag(a, kGroupBits[i])) *marks[i] = 1;
      break;
    }
    case kAutoKey: {
      // A code out of range falls on the nearest valid key, which keeps the index below inside the
      // table.
      const int32_t code = std::clamp(ArgValue(context, line, 2), kKeyCodeFirst, kKeyCodeLast);
      in.autoKeys[static_cast<size_t>(code - kKeyCodeFirst)] = 1;
      break;
    }
    case kAutoMouse:
      if (Flag(a, kMouseLeftBit)) in.autoMouseLeft = 1;
      if (Flag(a, kMouseRightBit)) in.autoMouseRight = 1;
      if (Flag(a, kMouseMiddleBit)) in.autoMouseMiddle = 1;
      if (Flag(a, kMousePositionBit)) {
        in.autoMouseX = ArgValue(context, line, 2);
        in.autoMouseY = ArgValue(context, line, 3);
      }
      if (Flag(a, kMouseWheelBit)) {
        in.autoWheel = ArgValue(context, line, 2);
        // Records that an amount was given, which autoWheel alone could not show for an amount of
        // 0.
        in.autoWheelSet = 1;
      }
      break;
    default:
      break;
  }
  return true;
}

bool ExecInputControl(EventContext& context, const EventCommandLine& line) {
  InputManager& in = g_Input;
  const int32_t a = Arg(line, 1);
  switch (Field(a, 28, 4)) {
    case kControlGroups: {
      uint8_t* readFlags[7] = {&in.decideInput, &in.cancelInput, &in.subInput, &in.upInput,
                               &in.downInput,   &in.leftInput,   &in.rightInput};
      uint8_t* playerFlags[7] = {&in.decidePlayer, &in.cancelPlayer, &in.subPlayer, &in.upPlayer,
                                 &in.downPlayer,   &in.leftPlayer,   &in.rightPlayer};
      // Both flags of a named group are written each time. 0x200 turns off reading and player use
      // together; 0x100 turns off only player use and so switches reading back on; neither bit
      // turns both on.
      const uint8_t read = Flag(a, kReadOffBit) ? 0 : 1;
      const uint8_t player = Flag(a, kReadOffBit | kPlayerOffBit) ? 0 : 1;
      for (size_t i = 0; i < 7; ++i) {
        if (!Flag(a, kGroupBits[i])) continue;
        *readFlags[i] = read;
        *playerFlags[i] = player;
      }
      break;
    }
    case kControlDevices: {
      const uint8_t on = Flag(a, kDeviceOffBit) ? 0 : 1;
      switch (Field(a, 0, 4)) {
        case kDeviceKey:
          // The argument is compared as written. A -1 that comes out of ArgValue goes through the
          // clamp below and reaches a single key.
          if (Arg(line, 2) == kAllKeys) {
            std::fill(in.keyEnabled, in.keyEnabled + kKeyTableSize, on);
          } else {
            const int32_t code = std::clamp(ArgValue(context, line, 2), kKeyCodeFirst, kKeyCodeLast);
            in.keyEnabled[static_cast<size_t>(code - kKeyCodeFirst)] = on;
          }
          break;
        case kDeviceMouse: in.mouseInput = on; break;
        case kDevicePad: in.padInput = on; break;
        case kDeviceAll:
          std::fill(in.keyEnabled, in.keyEnabled + kKeyTableSize, on);
          in.mouseInput = in.padInput = on;
          break;
        default: break;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace

// Of the three, only key input can leave the event waiting; the other two just write to g_Input.
void RegisterInputCommands() {
  RegisterCommand(EventCommandCode::KeyInput, HandlerKind::Return, ExecKeyInput);
  RegisterCommand(EventCommandCode::AutoInput, HandlerKind::Continue, ExecAutoInput);
  RegisterCommand(EventCommandCode::InputControl, HandlerKind::Continue, ExecInputControl);
}

// Serves both the read at once from ExecKeyInput and the later polls of a wait, told apart by
// waitKey.
void PollKeyInputWait(EventContext& context) {
  // Nothing is read or stored on these frames: a wait stays set and goes on later, while a read at
  // once leaves its variable as it was.
  if (g_LoadedThisFrame || SystemValue(kSysTextInputState) == 1) return;
  const bool waiting = context.waitKey != 0;
  // During a wait context.line has already moved past the command, so the command is one line
  // back; in a read at once it is still the current line.
  const int32_t index = waiting ? context.line - 1 : context.line;
  const std::vector<EventCommandLine>& lines = context.Lines();
  if (index < 0 || static_cast<size_t>(index) >= lines.size()) {
    // A wait whose line is gone (the list was replaced) ends.
    context.waitKey = 0;
    return;
  }
  const EventCommandLine& line = lines[static_cast<size_t>(index)];
  const int32_t flags = Arg(line, 2);
  int32_t v = 0;
  switch (Field(flags, 8, 4)) {
    case kBasic: v = ReadBasic(flags, waiting); break;
    case kKeyboard: v = ReadKeyboardKeyCode(false, waiting, context.keyInputLastKey, context.keyInputCode); break;
    case kPadButtons: v = ReadPadButtonCode(false, waiting, context.keyInputLastButton, context.keyInputCode); break;
    case kMouse: v = ReadMouse(flags, waiting); break;
    case kSticks: v = ReadSticks(Field(flags, 0, 4)); break;
    case kHat: v = ReadHat(Field(flags, 0, 4)); break;
    case kTouch: v = ReadTouch(context, line); break;
    default: break;
  }
  // A read at once stores its answer even when it is 0. A wait leaves the variable alone until an
  // answer other than 0 arrives, then stores it and ends.
  if (!waiting) {
    context.SetNumber(Arg(line, 1), v);
  } else if (v != 0) {
    context.SetNumber(Arg(line, 1), v);
    context.waitKey = 0;
  }
}
