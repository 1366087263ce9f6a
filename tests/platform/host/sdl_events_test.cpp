// What the real window hands on of the window system's events: keys, the
// mouse, touches, focus, close, maximise and resize, pads and typing. The
// events are put into SDL's queue as the window system would.
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "platform/text_entry.h"
#include "platform/window.h"
#include "tests/platform/host/sdl_window_support.h"

namespace {

class SdlEventTest : public host_test::SdlWindowFixture {};

using host_test::GameWindowId;
using host_test::PushEvent;
using host_test::PushKey;
using host_test::PushMouseButton;
using host_test::PushWindowEvent;
#if SDL_VERSION_ATLEAST(2, 24, 0)
using host_test::PadDevice;
using host_test::PlugInPad;
using host_test::Unplug;
#endif

void PushMouseMove(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = GameWindowId();
  e.motion.x = x;
  e.motion.y = y;
  PushEvent(e);
}

int HeldKeys() {
  uint8_t keys[256];
  Platform::ReadKeyboard(keys);
  int held = 0;
  for (uint8_t k : keys) held += k != 0 ? 1 : 0;
  return held;
}

bool WindowKeyHeld(int code) {
  uint8_t keys[256];
  Platform::ReadKeyboard(keys);
  return keys[code] != 0;
}

// Keys reach the keyboard the game reads by the scan code of their position
// (a German keyboard's Y key sits where Z is), the keys the Japanese layout
// puts beside the letters by their own codes; a key without a scan code
// holds nothing. The release lets go.
TEST_F(SdlEventTest, KeysReachTheKeyboardByTheirPosition) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode key;
    int code;  // 0: no key
  } cases[] = {
      {SDL_SCANCODE_Z, SDLK_z, 44},           {SDL_SCANCODE_Z, SDLK_y, 44},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 28}, {SDL_SCANCODE_UP, SDLK_UP, 200},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 42}, {SDL_SCANCODE_EQUALS, SDLK_CARET, 144},
      {SDL_SCANCODE_F24, SDLK_F24, 0},
  };
  ASSERT_EQ(Platform::StartUp(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    PushKey(true, c.scancode, c.key);
    EXPECT_EQ(Platform::PumpMessages(), 0);
    EXPECT_EQ(HeldKeys(), c.code != 0 ? 1 : 0);
    if (c.code != 0) EXPECT_TRUE(WindowKeyHeld(c.code));
    PushKey(false, c.scancode, c.key);
    Platform::PumpMessages();
    EXPECT_EQ(HeldKeys(), 0);
  }
  // A key released after the layout changed (the Japanese layout turned on
  // while "=" was held) lets go all the same.
  PushKey(true, SDL_SCANCODE_EQUALS, SDLK_EQUALS);
  Platform::PumpMessages();
  EXPECT_TRUE(WindowKeyHeld(13));
  PushKey(false, SDL_SCANCODE_EQUALS, SDLK_CARET);
  Platform::PumpMessages();
  EXPECT_EQ(HeldKeys(), 0);
}

// The mouse is read in screen pixels: the window's enlargement and its black
// bars taken off, so that a point in a bar lies outside 0..width and
// 0..height. A move and a click both place it.
TEST_F(SdlEventTest, TheMouseIsReadInScreenPixels) {
  struct Case {
    int sw, sh;
    double scaleX, scaleY;
    int wx, wy;  // window point
    int x, y;    // screen pixel
  } cases[] = {
      // 64 x 32 in a 128 x 128 window: the screen from y 32 to 95.
      {64, 32, 2.0, 4.0, 0, 32, 0, 0},   {64, 32, 2.0, 4.0, 127, 95, 63, 31},
      {64, 32, 2.0, 4.0, 65, 63, 32, 15}, {64, 32, 2.0, 4.0, 64, 10, 32, -11},
      {64, 32, 2.0, 4.0, 64, 120, 32, 44},
      // 1.5 times without bars.
      {64, 48, 1.5, 1.5, 95, 71, 63, 47}, {64, 48, 1.5, 1.5, 3, 4, 2, 2},
  };
  ASSERT_EQ(Platform::StartUp(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window point " << c.wx << "," << c.wy);
    ASSERT_EQ(Platform::SetScreenMode(c.sw, c.sh, 32, 60), 0);
    Platform::SetWindowScale(c.scaleX, c.scaleY);
    PresentAt(static_cast<int>(c.sw * c.scaleX), static_cast<int>(c.sh * c.scaleY));
    int x = -1, y = -1;
    PushMouseMove(c.wx, c.wy);
    Platform::PumpMessages();
    Platform::GetMousePosition(&x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    PushMouseMove(0, 0);
    PushMouseButton(true, SDL_BUTTON_LEFT, c.wx, c.wy);
    PushMouseButton(false, SDL_BUTTON_LEFT, c.wx, c.wy);
    Platform::PumpMessages();
    Platform::GetMousePosition(&x, &y);
    EXPECT_EQ(x, c.x) << "after a click";
    EXPECT_EQ(y, c.y) << "after a click";
  }
}

// A position the program gives the mouse holds until the mouse moves again,
// also while the window system has not yet reported the pointer's move (on
// some desktops that comes later).
TEST_F(SdlEventTest, AMousePositionTheProgramSetsHoldsUntilTheMouseMoves) {
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  Platform::SetWindowScale(2.0, -1.0);
  ASSERT_EQ(Platform::StartUp(), 0);
  PresentAt(128, 96);
  int x = -1, y = -1;
  PushMouseMove(20, 30);
  Platform::PumpMessages();
  Platform::GetMousePosition(&x, &y);
  ASSERT_EQ(x, 10);
  ASSERT_EQ(y, 15);
  Platform::WarpMousePointer(50, 20);
  SDL_FlushEvent(SDL_MOUSEMOTION);  // the window system's report of the move is still to come
  for (int frame = 0; frame < 3; ++frame) {
    Platform::PumpMessages();
    Platform::GetMousePosition(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 20);
  }
  PushMouseMove(20, 30);
  Platform::PumpMessages();
  Platform::GetMousePosition(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 15);
}

// The left, right and middle buttons are held from their press to their
// release, each its own bit; other buttons hold nothing. The wheel counts
// notches away from the user, a flipped wheel's the other way round, until
// a clearing read.
TEST_F(SdlEventTest, MouseButtonsAndTheWheel) {
  ASSERT_EQ(Platform::StartUp(), 0);
  struct Step {
    bool down;
    Uint8 button;
    int held;  // ReadMouseButtons afterwards
  } steps[] = {
      {true, SDL_BUTTON_LEFT, 1},  {true, SDL_BUTTON_RIGHT, 3},  {true, SDL_BUTTON_MIDDLE, 7},
      {false, SDL_BUTTON_LEFT, 6}, {true, SDL_BUTTON_X1, 6},     {false, SDL_BUTTON_RIGHT, 4},
      {false, SDL_BUTTON_X1, 4},   {false, SDL_BUTTON_MIDDLE, 0},
  };
  for (const Step& s : steps) {
    PushMouseButton(s.down, s.button, 10, 10);
    Platform::PumpMessages();
    EXPECT_EQ(Platform::ReadMouseButtons(), s.held) << "button " << int{s.button} << (s.down ? " down" : " up");
  }
  auto wheel = [](int notches, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = GameWindowId();
    e.wheel.y = notches;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    PushEvent(e);
  };
  wheel(3, false);
  wheel(1, true);
  Platform::PumpMessages();
  EXPECT_EQ(Platform::TakeWheelRotation(false), 2);
  EXPECT_EQ(Platform::TakeWheelRotation(true), 2);
  EXPECT_EQ(Platform::TakeWheelRotation(true), 0);
  wheel(-2, false);
  wheel(-1, true);
  Platform::PumpMessages();
  EXPECT_EQ(Platform::TakeWheelRotation(true), -1);
}

// Touches are read in screen pixels like the mouse, each by its finger,
// moved with it, until the finger is lifted.
TEST_F(SdlEventTest, TouchesFollowTheirFingers) {
  ASSERT_EQ(Platform::SetScreenMode(64, 32, 32, 60), 0);
  Platform::SetWindowScale(2.0, 3.0);  // 128 x 96: the screen from y 16 to 79
  ASSERT_EQ(Platform::StartUp(), 0);
  PresentAt(128, 96);
  auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1.0f;
    PushEvent(e);
  };
  finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
  finger(SDL_FINGERDOWN, 9, 0.25f, 0.75f);
  Platform::PumpMessages();
  ASSERT_EQ(Platform::CountTouches(), 2);
  finger(SDL_FINGERMOTION, 7, 0.75f, 0.25f);
  Platform::PumpMessages();
  struct Expected {
    int id, x, y;
  } expected[] = {{7, 48, 4}, {9, 16, 28}};
  ASSERT_EQ(Platform::CountTouches(), 2);
  for (int i = 0; i < 2; ++i) {
    int x = -1, y = -1, id = -1;
    ASSERT_EQ(Platform::ReadTouchPoint(i, &x, &y, &id), 0);
    EXPECT_EQ(id, expected[i].id);
    EXPECT_EQ(x, expected[i].x) << "finger " << id;
    EXPECT_EQ(y, expected[i].y) << "finger " << id;
  }
  finger(SDL_FINGERUP, 7, 0.75f, 0.25f);
  Platform::PumpMessages();
  ASSERT_EQ(Platform::CountTouches(), 1);
  int x = -1, y = -1, id = -1;
  ASSERT_EQ(Platform::ReadTouchPoint(0, &x, &y, &id), 0);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(Platform::ReadTouchPoint(1, &x, &y, &id), -1);
}

// A window that loses the focus reads as inactive and lets go of every key
// and mouse button held (their releases go to the window that has the
// focus); it is active again when the focus returns.
TEST_F(SdlEventTest, LosingTheFocusLetsGoOfKeysAndButtons) {
  Platform::SetRunInBackground(true);
  ASSERT_EQ(Platform::StartUp(), 0);
  PushKey(true, SDL_SCANCODE_Z, SDLK_z);
  PushMouseButton(true, SDL_BUTTON_LEFT, 5, 5);
  Platform::PumpMessages();
  ASSERT_TRUE(WindowKeyHeld(44));
  ASSERT_EQ(Platform::ReadMouseButtons(), 1);
  EXPECT_EQ(Platform::IsWindowActive(), 1);

  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, GameWindowId());
  EXPECT_EQ(Platform::PumpMessages(), 0);
  EXPECT_EQ(Platform::IsWindowActive(), 0);
  EXPECT_EQ(HeldKeys(), 0);
  EXPECT_EQ(Platform::ReadMouseButtons(), 0);

  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, GameWindowId());
  Platform::PumpMessages();
  EXPECT_EQ(Platform::IsWindowActive(), 1);
}

// A game that does not run in the background waits in the pump while its
// window has no focus: the pump returns when the focus comes back, or at
// once when the window is closed meanwhile.
TEST_F(SdlEventTest, WithoutTheFocusTheGameWaitsUntilItReturns) {
  ASSERT_EQ(Platform::StartUp(), 0);
  const Uint32 window = GameWindowId();
  std::atomic<bool> focusBack{false};
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, window);
  std::thread player([&] {
    SDL_Delay(100);
    focusBack = true;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&e);
  });
  EXPECT_EQ(Platform::PumpMessages(), 0);
  EXPECT_TRUE(focusBack) << "the pump returned while the window had no focus";
  EXPECT_EQ(Platform::IsWindowActive(), 1);
  player.join();

  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, window);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE, window);
  EXPECT_EQ(Platform::PumpMessages(), -1);
  EXPECT_EQ(Platform::IsWindowActive(), 0);
  EXPECT_TRUE(Platform::PollCloseRequest(true));
}

// The game's window answers only its own events: a close, a focus loss or a
// maximise of another window of the program (the debug window has its own)
// changes nothing, the same of the game's window closes it.
TEST_F(SdlEventTest, OnlyTheGameWindowsOwnEventsCount) {
  ASSERT_EQ(Platform::StartUp(), 0);
  const Uint32 other = GameWindowId() + 100;
  for (SDL_WindowEventID event :
       {SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MAXIMIZED})
    PushWindowEvent(event, other);
  EXPECT_EQ(Platform::PumpMessages(), 0);
  EXPECT_FALSE(Platform::PollCloseRequest(false));
  EXPECT_EQ(Platform::IsWindowActive(), 1);
  EXPECT_FALSE(Platform::IsWindowMaximized());

  PushWindowEvent(SDL_WINDOWEVENT_CLOSE, GameWindowId());
  EXPECT_EQ(Platform::PumpMessages(), -1);
  EXPECT_TRUE(Platform::PollCloseRequest(true));
  EXPECT_TRUE(Platform::IsClosing());
}

std::vector<uintptr_t> g_sysCommandsSeen;

int RecordSysCommand(Platform::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t) {
  if (message == Platform::kMessageSysCommand) g_sysCommandsSeen.push_back(wParam);
  return 0;
}

// Maximising and restoring by the window system reach the message hook as
// the system commands, once each; the program's own maximise is reported at
// once, and the window system's event that follows it not again.
TEST_F(SdlEventTest, MaximiseAndRestoreAreReportedOnceEach) {
  g_sysCommandsSeen.clear();
  Platform::SetMessageHook(RecordSysCommand);
  ASSERT_EQ(Platform::StartUp(), 0);
  const Uint32 window = GameWindowId();
  const uintptr_t kMax = Platform::kSysCommandMaximize, kRestore = Platform::kSysCommandRestore;
  struct Step {
    const char* what;
    std::vector<uintptr_t> seen;
    bool maximized;
  };
  auto check = [&](const Step& step) {
    Platform::PumpMessages();
    EXPECT_EQ(g_sysCommandsSeen, step.seen) << step.what;
    EXPECT_EQ(Platform::IsWindowMaximized(), step.maximized) << step.what;
  };
  PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED, window);
  check({"maximised", {kMax}, true});
  PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED, window);
  check({"maximised again", {kMax}, true});
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED, window);
  check({"restored", {kMax, kRestore}, false});
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED, window);
  check({"restored again", {kMax, kRestore}, false});
  Platform::SendWindowCommand(kMax);
  EXPECT_EQ(g_sysCommandsSeen.size(), 3u) << "the program's maximise is reported at once";
  PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED, window);
  check({"the program's maximise", {kMax, kRestore, kMax}, true});
  Platform::SendWindowCommand(kMax);
  check({"the program's maximise of a maximised window", {kMax, kRestore, kMax}, true});
  Platform::SendWindowCommand(kRestore);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED, window);
  check({"the program's restore", {kMax, kRestore, kMax, kRestore}, false});
  Platform::SetMessageHook(nullptr);
}

// A window size the player makes by dragging the frame becomes the window
// scale, both ways, also when only one side changed; the size the program
// asked for keeps the scale it set (the window rounds it to whole pixels),
// and in full screen a size changes no scale.
TEST_F(SdlEventTest, APlayersResizeSetsTheWindowScale) {
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  Platform::SetWindowScale(1.51, -1.0);  // 96.64 x 72.48: a 97 x 72 window
  Platform::SetWindowResizable(true, true);
  ASSERT_EQ(Platform::StartUp(), 0);
  PresentAt(97, 72);
  const Uint32 window = GameWindowId();
  struct Step {
    int w, h;
    double scale;
  } steps[] = {{97, 72, 1.51}, {97, 100, 97.0 / 64}, {200, 100, 200.0 / 64}, {200, 60, 200.0 / 64}};
  for (const Step& step : steps) {
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, window, step.w, step.h);
    Platform::PumpMessages();
    EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), step.scale) << step.w << "x" << step.h;
  }
  // The last size's height made the vertical scale 1.25: the program's
  // next sizing of the window keeps both.
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  PresentAt(200, 60);

  Platform::SetWindowedMode(false);
  Platform::PumpMessages();
  PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, window, 300, 300);
  Platform::PumpMessages();
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 200.0 / 64);
}

// When the renderer loses its textures (a graphics device reset), the
// game's restore handler runs and the next frame is shown as before.
int g_restoresRun = 0;

void CountRestore() { ++g_restoresRun; }

TEST_F(SdlEventTest, ARendererResetRunsTheRestoreHandler) {
  g_restoresRun = 0;
  Platform::SetGraphicsRestoreHandler(CountRestore);
  ASSERT_EQ(Platform::SetScreenMode(32, 24, 32, 60), 0);
  Platform::SetWindowScale(2.0, -1.0);
  ASSERT_EQ(Platform::StartUp(), 0);
  auto halves = [](int x, int) { return x < 16 ? 0xFF0000u : 0x0000FFu; };
  host_test::PaintBackBuffer(halves);
  PresentAt(64, 48);
  SDL_Event reset{};
  reset.type = SDL_RENDER_DEVICE_RESET;
  PushEvent(reset);
  Platform::PumpMessages();
  EXPECT_EQ(g_restoresRun, 1);
  host_test::PaintBackBuffer(halves);
  Platform::Host::CapturedFrame f = PresentAt(64, 48);
  EXPECT_EQ(At(f, 31, 20), 0xFF0000u);
  EXPECT_EQ(At(f, 32, 20), 0x0000FFu);
  Platform::SetGraphicsRestoreHandler(nullptr);
}

// Typing goes to the focused text entry: the window takes text (with the
// input method) only while an entry has the focus; committed text is
// inserted, the input method's composition shown until it is committed,
// Enter while composing belongs to the input method and afterwards confirms
// the entry.
TEST_F(SdlEventTest, TypingGoesToTheFocusedTextEntry) {
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::PumpMessages();
  EXPECT_FALSE(SDL_IsTextInputActive()) << "text input without an entry";
  Platform::EnableIme(1);
  const Platform::Handle entry = Platform::CreateTextEntry(10, 1, 0, 0, 0, 0);
  ASSERT_TRUE(Platform::FocusTextEntry(entry));
  Platform::PumpMessages();
  EXPECT_TRUE(SDL_IsTextInputActive());
  auto text = [](Uint32 type, const char* utf8) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) {
      e.text.windowID = GameWindowId();
      std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    } else {
      e.edit.windowID = GameWindowId();
      std::strncpy(e.edit.text, utf8, sizeof(e.edit.text) - 1);
    }
    PushEvent(e);
  };
  text(SDL_TEXTINPUT, "あい");
  text(SDL_TEXTEDITING, "か");
  Platform::PumpMessages();
  EXPECT_EQ(Platform::GetTextEntryString(entry), "あい");
  EXPECT_EQ(Platform::GetTextEntryComposition(entry), "か");
  PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
  PushKey(false, SDL_SCANCODE_RETURN, SDLK_RETURN);
  Platform::PumpMessages();
  EXPECT_EQ(Platform::TextEntryState(entry), Platform::kTextEntryEditing);
  text(SDL_TEXTINPUT, "火");
  Platform::PumpMessages();
  EXPECT_EQ(Platform::GetTextEntryString(entry), "あい火");
  EXPECT_EQ(Platform::GetTextEntryComposition(entry), "");
  PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
  Platform::PumpMessages();
  EXPECT_EQ(Platform::TextEntryState(entry), Platform::kTextEntryConfirmed);

  Platform::DestroyTextEntry(entry);
  Platform::EnableIme(0);
  Platform::PumpMessages();
  EXPECT_FALSE(SDL_IsTextInputActive()) << "text input after the entry is gone";
}

// The window's settings reach the window: its title, a frameless window
// without a border, a resizable frame, the cursor shown or hidden, the
// mouse kept inside a desktop rectangle (given relative to where the window
// is), and the window's place.
TEST_F(SdlEventTest, TheWindowsSettingsReachTheWindow) {
  Platform::SetWindowTitle("ゲーム");
  Platform::SetWindowFrameStyle(2);
  Platform::SetWindowResizable(true, true);
  ASSERT_EQ(Platform::StartUp(), 0);
  SDL_Window* window = static_cast<SDL_Window*>(Platform::GetMainWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "ゲーム");
  Platform::SetWindowTitle("タイトル");
  EXPECT_STREQ(SDL_GetWindowTitle(window), "タイトル");
  EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS, 0u);
  EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);

  Platform::SetCursorVisible(false);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  Platform::SetCursorVisible(true);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

  Platform::PlaceWindow(120, 70);
  int wx = 0, wy = 0;
  Platform::QueryWindowOrigin(&wx, &wy);
  EXPECT_EQ(wx, 120);
  EXPECT_EQ(wy, 70);
  Platform::QueryClientOrigin(&wx, &wy);
  Platform::ConfineCursor(true, wx + 10, wy + 20, wx + 110, wy + 70);
  const SDL_Rect* confined = SDL_GetWindowMouseRect(window);
  ASSERT_NE(confined, nullptr);
  EXPECT_EQ(confined->x, 10);
  EXPECT_EQ(confined->y, 20);
  EXPECT_EQ(confined->w, 100);
  EXPECT_EQ(confined->h, 50);
  Platform::ConfineCursor(false, 0, 0, 0, 0);
  EXPECT_EQ(SDL_GetWindowMouseRect(window), nullptr);
}

TEST_F(SdlEventTest, AWindowWithTheDefaultFrameHasABorderAndAFixedSize) {
  ASSERT_EQ(Platform::StartUp(), 0);
  const Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(Platform::GetMainWindow()));
  EXPECT_EQ(flags & SDL_WINDOW_BORDERLESS, 0u);
  EXPECT_EQ(flags & SDL_WINDOW_RESIZABLE, 0u);
}

// ---- Pads ----

#if SDL_VERSION_ATLEAST(2, 24, 0)

// A game controller plugged in while the game runs becomes pad 1, an XInput
// pad of the controller type its maker and model give, with its name; it
// is gone when unplugged.
TEST_F(SdlEventTest, AControllerIsAnXInputPadOfItsType) {
  struct Model {
    Uint16 vendor, product;
    Platform::ControllerType type;
  } models[] = {
      {0x045e, 0x028e, Platform::ControllerType::Xbox360},
      {0x045e, 0x02ea, Platform::ControllerType::XboxOne},
      {0x054c, 0x0268, Platform::ControllerType::DualShock3},
      {0x054c, 0x05c4, Platform::ControllerType::DualShock4},
      {0x054c, 0x0ce6, Platform::ControllerType::DualSense},
      {0x057e, 0x2009, Platform::ControllerType::SwitchPro},
      {0x1234, 0x5678, Platform::ControllerType::Unknown},
  };
  ASSERT_EQ(Platform::StartUp(), 0);
  for (const Model& m : models) {
    SCOPED_TRACE(testing::Message() << std::hex << m.vendor << ":" << m.product);
    const SDL_JoystickID id =
        PlugInPad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, m.vendor, m.product, 6, 15, 0, "Test Pad");
    Platform::PumpMessages();
    EXPECT_EQ(Platform::CountGamepads(), 1);
    EXPECT_EQ(Platform::IsXInputPad(1), 1);
    EXPECT_EQ(Platform::GetGamepadType(1), static_cast<int>(m.type));
    std::string instance, product;
    EXPECT_EQ(Platform::GetGamepadNames(1, &instance, &product), 0);
    EXPECT_EQ(product, "Test Pad");
    EXPECT_EQ(instance, "Test Pad");
    Unplug(id);
    Platform::PumpMessages();
    EXPECT_EQ(Platform::CountGamepads(), 0);
    EXPECT_EQ(Platform::GetGamepadType(1), -1);
  }
}

// A controller's buttons, sticks, triggers and direction pad as both
// records and the pad bits read them.
TEST_F(SdlEventTest, AControllersButtonsSticksAndTriggers) {
  ASSERT_EQ(Platform::StartUp(), 0);
  const SDL_JoystickID id =
      PlugInPad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045e, 0x028e, 6, 15, 0, "Test Pad");
  Platform::PumpMessages();
  SDL_Joystick* pad = PadDevice(id);
  ASSERT_NE(pad, nullptr);
  // The virtual controller's buttons: A B X Y, back, guide, start, the
  // sticks, the shoulders, then the direction pad up, down, left, right;
  // axes: left X and Y, right X and Y, left and right trigger.
  SDL_JoystickSetVirtualButton(pad, 0, SDL_PRESSED);   // A
  SDL_JoystickSetVirtualButton(pad, 6, SDL_PRESSED);   // start
  SDL_JoystickSetVirtualButton(pad, 11, SDL_PRESSED);  // up
  SDL_JoystickSetVirtualButton(pad, 14, SDL_PRESSED);  // right
  SDL_JoystickSetVirtualAxis(pad, 0, 32767);           // left stick right
  SDL_JoystickSetVirtualAxis(pad, 1, -32768);          // left stick up
  SDL_JoystickSetVirtualAxis(pad, 3, 16384);           // right stick half down
  SDL_JoystickSetVirtualAxis(pad, 4, -32768);          // left trigger free
  SDL_JoystickSetVirtualAxis(pad, 5, 32767);           // right trigger pressed
  Platform::PumpMessages();

  Platform::XInputState x;
  ASSERT_EQ(Platform::ReadXInputState(1, &x), 0);
  EXPECT_EQ(x.Buttons[Platform::kXInputA], 1);
  EXPECT_EQ(x.Buttons[Platform::kXInputB], 0);
  EXPECT_EQ(x.Buttons[Platform::kXInputStart], 1);
  EXPECT_EQ(x.Buttons[Platform::kXInputDpadUp], 1);
  EXPECT_EQ(x.Buttons[Platform::kXInputDpadRight], 1);
  EXPECT_EQ(x.Buttons[Platform::kXInputDpadDown], 0);
  EXPECT_EQ(x.ThumbLX, 32767);
  EXPECT_EQ(x.ThumbLY, 32767) << "up is positive";
  EXPECT_EQ(x.ThumbRY, -16383);
  EXPECT_EQ(x.LeftTrigger, 0);
  EXPECT_EQ(x.RightTrigger, 255);

  Platform::GamepadState g;
  ASSERT_EQ(Platform::ReadGamepadState(1, &g), 0);
  EXPECT_EQ(g.X, 1000);
  EXPECT_EQ(g.Y, -1000);
  EXPECT_EQ(g.Ry, 500);
  EXPECT_EQ(g.Z, -1000) << "the triggers share the Z axis";
  EXPECT_EQ(g.POV[0], 4500);
  EXPECT_EQ(g.Buttons[0], 128) << "A is button 1";
  EXPECT_EQ(g.Buttons[7], 128) << "start is button 8";
  EXPECT_EQ(g.Buttons[1], 0);
  EXPECT_EQ(Platform::ReadGamepadBits(1),
            Platform::kPadUp | Platform::kPadRight | Platform::PadButtonBit(1) | Platform::PadButtonBit(8));
  // Held on: still down at the next frame's reads, once this frame's
  // presses are forgotten.
  Platform::PumpMessages();
  ASSERT_EQ(Platform::ReadXInputState(1, &x), 0);
  EXPECT_EQ(x.Buttons[Platform::kXInputA], 1);
  EXPECT_EQ(x.Buttons[Platform::kXInputStart], 1);
  ASSERT_EQ(Platform::ReadGamepadState(1, &g), 0);
  EXPECT_EQ(g.Buttons[0], 128);
  EXPECT_EQ(g.Buttons[7], 128);

  SDL_JoystickSetVirtualButton(pad, 0, SDL_RELEASED);
  SDL_JoystickSetVirtualButton(pad, 11, SDL_RELEASED);
  SDL_JoystickSetVirtualButton(pad, 14, SDL_RELEASED);
  SDL_JoystickSetVirtualButton(pad, 13, SDL_PRESSED);  // left
  SDL_JoystickSetVirtualButton(pad, 12, SDL_PRESSED);  // down
  SDL_JoystickSetVirtualAxis(pad, 0, 0);
  SDL_JoystickSetVirtualAxis(pad, 1, 0);
  SDL_JoystickSetVirtualAxis(pad, 4, 32767);
  SDL_JoystickSetVirtualAxis(pad, 5, -32768);
  Platform::PumpMessages();
  ASSERT_EQ(Platform::ReadGamepadState(1, &g), 0);
  EXPECT_EQ(g.POV[0], 22500);
  EXPECT_EQ(g.Z, 1000);
  EXPECT_EQ(Platform::ReadGamepadBits(1), Platform::kPadDown | Platform::kPadLeft | Platform::PadButtonBit(8));
  ASSERT_EQ(Platform::ReadXInputState(1, &x), 0);
  EXPECT_EQ(x.LeftTrigger, 255);
  EXPECT_EQ(x.RightTrigger, 0);
  Unplug(id);
}

// A joystick that is no game controller is a DirectInput pad: its axes,
// hats and buttons fill the DirectInput record, and it has no XInput one.
TEST_F(SdlEventTest, AJoystickIsADirectInputPad) {
  ASSERT_EQ(Platform::StartUp(), 0);
  const SDL_JoystickID id = PlugInPad(SDL_JOYSTICK_TYPE_ARCADE_STICK, 0, 0, 3, 5, 2, "Test Stick");
  Platform::PumpMessages();
  EXPECT_EQ(Platform::IsXInputPad(1), 0);
  EXPECT_EQ(Platform::GetGamepadType(1), static_cast<int>(Platform::ControllerType::Unknown));
  Platform::XInputState x;
  EXPECT_EQ(Platform::ReadXInputState(1, &x), -1);
  std::string instance, product;
  ASSERT_EQ(Platform::GetGamepadNames(1, &instance, &product), 0);
  EXPECT_EQ(product, "Test Stick");
  SDL_Joystick* stick = PadDevice(id);
  ASSERT_NE(stick, nullptr);
  SDL_JoystickSetVirtualAxis(stick, 0, -32767);
  SDL_JoystickSetVirtualAxis(stick, 2, 16384);
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_DOWN);
  SDL_JoystickSetVirtualHat(stick, 1, SDL_HAT_LEFTUP);
  SDL_JoystickSetVirtualButton(stick, 4, SDL_PRESSED);
  Platform::PumpMessages();
  Platform::GamepadState g;
  ASSERT_EQ(Platform::ReadGamepadState(1, &g), 0);
  EXPECT_EQ(g.X, -1000);
  EXPECT_EQ(g.Y, 0);
  EXPECT_EQ(g.Z, 500);
  EXPECT_EQ(g.Rx, 0) << "the stick has three axes";
  EXPECT_EQ(g.POV[0], 18000);
  EXPECT_EQ(g.POV[1], 31500);
  EXPECT_EQ(g.POV[2], -1) << "the stick has two hats";
  for (int b = 0; b < 32; ++b) EXPECT_EQ(g.Buttons[b], b == 4 ? 128 : 0) << "button " << b + 1;
  EXPECT_EQ(Platform::ReadGamepadBits(1), Platform::kPadDown | Platform::kPadLeft | Platform::PadButtonBit(5));
  Unplug(id);
}

// Pads are numbered in the order they were plugged in, a pad plugged in
// before the start counted once; an unplugged pad's number stays free for
// the next pad while the others keep theirs.
TEST_F(SdlEventTest, PadsKeepTheirNumbersAndAFreedNumberIsReused) {
  ASSERT_GE(Platform::CountDisplays(), 1);  // starts SDL without a window
  const SDL_JoystickID first =
      PlugInPad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045e, 0x028e, 6, 15, 0, "First");
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::PumpMessages();
  EXPECT_EQ(Platform::CountGamepads(), 1);
  const SDL_JoystickID second = PlugInPad(SDL_JOYSTICK_TYPE_ARCADE_STICK, 0, 0, 2, 4, 1, "Second");
  Platform::PumpMessages();
  EXPECT_EQ(Platform::CountGamepads(), 2);
  auto name = [](int pad) {
    std::string instance, product;
    return Platform::GetGamepadNames(pad, &instance, &product) == 0 ? product : std::string("(none)");
  };
  EXPECT_EQ(name(1), "First");
  EXPECT_EQ(name(2), "Second");
  Unplug(first);
  Platform::PumpMessages();
  EXPECT_EQ(Platform::CountGamepads(), 1);
  EXPECT_EQ(name(1), "(none)");
  EXPECT_EQ(name(2), "Second");
  const SDL_JoystickID third =
      PlugInPad(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x054c, 0x05c4, 6, 15, 0, "Third");
  Platform::PumpMessages();
  EXPECT_EQ(Platform::CountGamepads(), 2);
  EXPECT_EQ(name(1), "Third");
  EXPECT_EQ(name(2), "Second");
  EXPECT_EQ(Platform::GetGamepadType(1), static_cast<int>(Platform::ControllerType::DualShock4));
  Unplug(second);
  Unplug(third);
}

#endif  // SDL 2.24

}  // namespace
