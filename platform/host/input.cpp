// Keyboard, mouse, touch and pad reads from the host state (which the SDL
// back end or the scripted input keeps up to date).
#include "platform/input.h"

#include <cstring>

#include "platform/host/host_state.h"
#include "platform/host/sdl_backend.h"

namespace Platform {

using Host::EnsureChosen;
using Host::HostState;
using Host::PadRecord;
using Host::State;

// A key counts as down when it is held now or when a press of it is still kept, so a tap that
// began and ended between two reads gives 1 here. The result is always 0 or 1, whatever bits the
// two arrays hold.
int ReadKeyboard(uint8_t keys[256]) {
  EnsureChosen();
  HostState& s = State();
  for (int i = 0; i < 256; ++i) keys[i] = (s.keys[i] | s.keysPressed[i]) != 0 ? 1 : 0;
  Host::NoteInputRead(s);
  return 0;
}

int GetMousePosition(int* x, int* y) {
  EnsureChosen();
  HostState& s = State();
  int px = 0, py = 0;
  Host::PointerForGame(s, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
  // A read of the pointer takes a kept click as a read of the buttons does:
  // its place is seen by this read only, not by every later one until the
  // buttons are read.
  Host::NoteInputRead(s);
  return 0;
}

int ReadMouseButtons() {
  EnsureChosen();
  HostState& s = State();
  // Noting the read only marks the kept presses as taken; they are let go when the next events
  // begin. That is why they can still be returned below, after the note.
  Host::NoteInputRead(s);
  return s.mouseButtons | s.mouseButtonsPressed;
}

int TakeWheelRotation(bool clear) {
  EnsureChosen();
  HostState& s = State();
  // The count is copied before it is cleared. Without clear the rotation stays for the next call,
  // and unlike the button reads this one does not use up kept presses.
  int w = s.wheel;
  if (clear) s.wheel = 0;
  return w;
}

void WarpMousePointer(int x, int y) {
  EnsureChosen();
  HostState& s = State();
  s.mouseX = x;
  s.mouseY = y;
  // The game put the pointer somewhere: its next reads see it there.
  s.pressPlaceKept = false;
  // With no window there is no system pointer to move, and the position stored above is all that
  // later reads need.
  if (!s.headless && s.started && Host::Sdl::HasWindow()) Host::Sdl::WarpMouse(s, x, y);
}

void SetCursorVisible(bool visible) {
  EnsureChosen();
  HostState& s = State();
  s.cursorVisible = visible;
  if (!s.headless && s.sdlVideo) Host::Sdl::ApplyCursor(s);
}

bool IsCursorVisible() { return State().cursorVisible; }

int CountTouches() {
  EnsureChosen();
  return static_cast<int>(State().touches.size());
}

int ReadTouchPoint(int index, int* x, int* y, int* id) {
  EnsureChosen();
  HostState& s = State();
  // The index is a place in the current list, from 0, not a touch id. Out of range returns -1 and
  // leaves the outputs as they were.
  if (index < 0 || index >= static_cast<int>(s.touches.size())) return -1;
  const Host::TouchPoint& t = s.touches[index];
  if (x) *x = t.x;
  if (y) *y = t.y;
  if (id) *id = t.id;
  return 0;
}

namespace {

// Returns the connected pad with this 1-based number, else null; 0x1002 is masked to pad 2. A
// successful lookup also counts as a read of the input, whichever function asked. The pointer
// leads into the pads vector, so it must not be kept across SetGamepadDeadZone, which can resize
// that vector.
const PadRecord* FindPad(int pad) {
  EnsureChosen();
  HostState& s = State();
  int n = pad & 0xFFF;  // 0x1000 marks "keyboard and pad"
  if (n < 1 || n > static_cast<int>(s.pads.size())) return nullptr;
  const PadRecord& p = s.pads[n - 1];
  if (!p.connected) return nullptr;
  Host::NoteInputRead(s);
  return &p;
}

// The limit itself passes: with 0.35 the limit is 350, so 349 becomes 0 and 350 stays 350. Values
// past the limit are not rescaled.
int ApplyDeadZone(int value, double deadZone) {
  int limit = static_cast<int>(deadZone * 1000.0);
  return (value < 0 ? -value : value) < limit ? 0 : value;
}

// Which dpad directions a hat value holds (sectors inclusive, so diagonals
// hold two).
void HatDirections(int hat, bool* up, bool* down, bool* left, bool* right) {
  *up = *down = *left = *right = false;
  // A negative hat is centred and holds no direction. Otherwise 9000 gives right alone, while 4500
  // gives up and right.
  if (hat < 0) return;
  hat %= 36000;
  *up = hat <= 4500 || hat >= 31500;
  *right = hat >= 4500 && hat <= 13500;
  *down = hat >= 13500 && hat <= 22500;
  *left = hat >= 22500 && hat <= 31500;
}

// DirectInput button numbers (1-based) of the XInput buttons.
constexpr int kXInputToButton[10] = {kXInputA, kXInputB, kXInputX, kXInputY,
                                     kXInputLeftShoulder, kXInputRightShoulder,
                                     kXInputBack, kXInputStart, kXInputLeftThumb,
                                     kXInputRightThumb};

void FillState(const PadRecord& p, GamepadState* st) {
  *st = GamepadState{};
  // Only X and Y go through the dead zone; the other four axes are passed on raw.
  st->X = ApplyDeadZone(p.axes[0], p.deadZone);
  st->Y = ApplyDeadZone(p.axes[1], p.deadZone);
  st->Z = p.axes[2];
  st->Rx = p.axes[3];
  st->Ry = p.axes[4];
  st->Rz = p.axes[5];
  for (int i = 0; i < 4; ++i) st->POV[i] = p.hats[i];
  if (p.xinput) {
    // An XInput pad fills the first ten buttons through the table, and the rest keep the 0 they
    // were reset to.
    for (int i = 0; i < 10; ++i) {
      const int x = kXInputToButton[i];
      st->Buttons[i] = p.xbuttons[x] || p.xbuttonsPressed[x] ? 128 : 0;
    }
  } else {
    for (int i = 0; i < 32; ++i) st->Buttons[i] = p.buttons[i] || p.buttonsPressed[i] ? 128 : 0;
  }
}

// Scales -1000..1000 to the 16-bit thumb range, dropping the fraction: 500 gives 16383 and -1000
// gives -32767. The clamps keep an axis beyond its range from wrapping in the cast.
int16_t ToThumb(int value) {
  long v = static_cast<long>(value) * 32767 / 1000;
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  return static_cast<int16_t>(v);
}

}  // namespace

// This is a count, not the highest usable number: with pad 1 unplugged and pad 2 connected it
// returns 1, yet the pad answers to 2.
int CountGamepads() {
  EnsureChosen();
  int n = 0;
  for (const PadRecord& p : State().pads)
    if (p.connected) ++n;
  return n;
}

uint32_t ReadGamepadBits(int pad) {
  const PadRecord* p = FindPad(pad);
  if (!p) return 0;
  GamepadState st;
  FillState(*p, &st);
  bool up, down, left, right;
  HatDirections(st.POV[0], &up, &down, &left, &right);
  uint32_t bits = 0;
  // The hat and the stick are merged, so either can set a direction. The stick has already passed
  // the dead zone, so a zone of 0.7 turns a Y of 600 into 0 and no bit is set.
  if (down || st.Y >= 500) bits |= kPadDown;
  if (left || st.X <= -500) bits |= kPadLeft;
  if (right || st.X >= 500) bits |= kPadRight;
  if (up || st.Y <= -500) bits |= kPadUp;
  for (int i = 0; i < 28; ++i)
    if (st.Buttons[i]) bits |= PadButtonBit(i + 1);
  return bits;
}

int ReadGamepadState(int pad, GamepadState* state) {
  const PadRecord* p = FindPad(pad);
  // A null state turns the call into a plain test for a connected pad.
  if (!state) return p ? 0 : -1;
  if (!p) {
    *state = GamepadState{};
    return -1;
  }
  FillState(*p, state);
  return 0;
}

int ReadXInputState(int pad, XInputState* state) {
  const PadRecord* p = FindPad(pad);
  // Cleared before the checks, so a caller that ignores -1 sees a pad at rest. A pad that is not
  // XInput fails too.
  if (state) *state = XInputState{};
  if (!p || !p->xinput) return -1;
  if (!state) return 0;
  for (int i = 0; i < 16; ++i) state->Buttons[i] = p->xbuttons[i] || p->xbuttonsPressed[i] ? 1 : 0;
  bool up, down, left, right;
  HatDirections(p->hats[0], &up, &down, &left, &right);
  // These four come from the hat and must follow the loop, which writes all sixteen slots.
  state->Buttons[kXInputDpadUp] = up;
  state->Buttons[kXInputDpadDown] = down;
  state->Buttons[kXInputDpadLeft] = left;
  state->Buttons[kXInputDpadRight] = right;
  state->LeftTrigger = p->leftTrigger;
  state->RightTrigger = p->rightTrigger;
  state->ThumbLX = ToThumb(ApplyDeadZone(p->axes[0], p->deadZone));
  // Pad axes grow downwards and XInput thumbs upwards, hence the minus: an axis of -1000 becomes
  // 32767.
  state->ThumbLY = ToThumb(-ApplyDeadZone(p->axes[1], p->deadZone));
  state->ThumbRX = ToThumb(p->axes[3]);
  state->ThumbRY = ToThumb(-p->axes[4]);
  return 0;
}

int GetGamepadType(int pad) {
  const PadRecord* p = FindPad(pad);
  return p ? p->type : -1;
}

int IsXInputPad(int pad) {
  const PadRecord* p = FindPad(pad);
  if (!p) return -1;
  return p->xinput ? 1 : 0;
}

int GetGamepadNames(int pad, std::string* instanceName, std::string* productName) {
  const PadRecord* p = FindPad(pad);
  if (!p) return -1;
  if (instanceName) *instanceName = p->instanceName;
  if (productName) *productName = p->productName;
  return 0;
}

void SetGamepadDeadZone(int pad, double fraction) {
  EnsureChosen();
  HostState& s = State();
  int n = pad & 0xFFF;
  if (n < 1 || n > 16) return;
  // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
  if (!(fraction >= 0.0)) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  // A dead zone may be set before its pad exists. The records added here are not connected, so
  // reads of them still fail.
  if (static_cast<int>(s.pads.size()) < n) s.pads.resize(n);
  s.pads[n - 1].deadZone = fraction;
}

void UseDirectInput(bool use) { State().useDirectInput = use; }

}  // namespace Platform
