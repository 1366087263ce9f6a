// A press the player made and let go before the game read its input (the
// press and its release handled in one pump of the window's events, as
// after a long frame) reaches the game as held for one read, then let go;
// a held key stays held and repeats as before. The events are put into
// SDL's queue of the real window as the window system would.
#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "gamedata/saves/input_replay.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "platform/window.h"
#include "services/game_globals.h"
#include "tests/platform/host/sdl_window_support.h"

namespace {

constexpr int kScreenWidth = 320, kScreenHeight = 240;

class PressBetweenReadsTest : public host_test::SdlWindowFixture {
 protected:
  void SetUp() override {
    host_test::SdlWindowFixture::SetUp();
    ResetGameInput();
    g_ScreenWidth = kScreenWidth;
    g_ScreenHeight = kScreenHeight;
    g_ScreenScale = 1;
    g_FrameRatio = 1;
    ASSERT_EQ(Platform::SetScreenMode(kScreenWidth, kScreenHeight, 32, 60), 0);
    ASSERT_EQ(Platform::StartUp(), 0);
  }
  void TearDown() override {
    ResetGameInput();
    host_test::SdlWindowFixture::TearDown();
  }

  static void ResetGameInput() {
    g_Input = InputManager();
    g_InputReplay = InputReplay();
    g_ReplayActive = 0;
    g_ReplayEnded = 0;
    LiveSystemRecord() = SystemVariableRecord();
  }

  // One frame of the game: the window's events pumped, the input read.
  static void Frame() {
    Platform::PumpMessages();
    g_Input.Poll();
  }
};

// One press of each kind, put into the queue with its release before the
// pump; what the game reads of it.
struct PressCase {
  const char* name;
  std::function<void(bool down)> event;  // the press (true) or the release
  std::function<int()> pressed;          // the game's newly-pressed flag
  std::function<int()> held;             // the game's held flag
};

std::vector<PressCase> KeyAndMouseCases() {
  using host_test::PushKey;
  using host_test::PushMouseButton;
  return {
      {"Enter", [](bool down) { PushKey(down, SDL_SCANCODE_RETURN, SDLK_RETURN); },
       [] { return int{g_Input.buttonPressed[0]}; }, [] { return int{g_Input.buttons[0]}; }},
      {"Z", [](bool down) { PushKey(down, SDL_SCANCODE_Z, SDLK_z); }, [] { return int{g_Input.buttonPressed[0]}; },
       [] { return int{g_Input.buttons[0]}; }},
      {"Escape", [](bool down) { PushKey(down, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); },
       [] { return int{g_Input.escPressed}; }, [] { return int{g_Input.escHeld}; }},
      {"F8", [](bool down) { PushKey(down, SDL_SCANCODE_F8, SDLK_F8); }, [] { return int{g_Input.f8Pressed}; },
       [] { return int{g_Input.f8Held}; }},
      {"F12", [](bool down) { PushKey(down, SDL_SCANCODE_F12, SDLK_F12); }, [] { return int{g_Input.f12Pressed}; },
       [] { return int{g_Input.f12Held}; }},
      {"Down", [](bool down) { PushKey(down, SDL_SCANCODE_DOWN, SDLK_DOWN); }, [] { return int{g_Input.downPressed}; },
       [] { return int{g_Input.down}; }},
      {"left mouse button", [](bool down) { PushMouseButton(down, SDL_BUTTON_LEFT, 40, 30); },
       [] { return int{g_Input.mousePressed[0]}; }, [] { return int{g_Input.mouseHeld[0]}; }},
  };
}

// Pressed and let go within one pump: the game reads the press on the next
// frame and the key up on the frame after. Mended: only the key's level was
// kept, and such a press left no trace (about one press in four on a busy
// machine, every press made while the game was stopped).
TEST_F(PressBetweenReadsTest, APressLetGoWithinOnePumpIsReadOnceThenLetGo) {
  for (const PressCase& c : KeyAndMouseCases()) {
    SCOPED_TRACE(c.name);
    Frame();
    ASSERT_EQ(c.held(), 0);
    c.event(true);
    c.event(false);
    Frame();
    EXPECT_EQ(c.pressed(), 1);
    EXPECT_EQ(c.held(), 1);
    Frame();
    EXPECT_EQ(c.pressed(), 0);
    EXPECT_EQ(c.held(), 0);
  }
}

// The press and the release in two pumps of one frame (a frame's wait
// pumps the events many times before the game reads them): the same.
TEST_F(PressBetweenReadsTest, APressLetGoBetweenTwoPumpsOfOneFrameIsReadOnce) {
  for (const PressCase& c : KeyAndMouseCases()) {
    SCOPED_TRACE(c.name);
    Frame();
    c.event(true);
    Platform::PumpMessages();
    c.event(false);
    Platform::PumpMessages();
    g_Input.Poll();
    EXPECT_EQ(c.pressed(), 1);
    Frame();
    EXPECT_EQ(c.held(), 0);
  }
}

// A key held across frames stays held on each of them, and the window
// system's repeats of it add no press: the game's own repeat of the decide
// key comes after its delay and then at its interval, as for a key without
// repeats; the release is read on the next frame.
TEST_F(PressBetweenReadsTest, AHeldKeyStaysHeldAndRepeatsAsTheGameCountsIt) {
  LiveSystemRecord().values[15] = 16;  // repeat delay, frames
  LiveSystemRecord().values[16] = 5;   // repeat interval, frames
  Frame();
  host_test::PushKey(true, SDL_SCANCODE_Z, SDLK_z);
  std::vector<int> repeats;
  int heldFrames = 0;
  for (int frame = 1; frame <= 30; ++frame) {
    if (frame > 1) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.windowID = host_test::GameWindowId();
      e.key.state = SDL_PRESSED;
      e.key.repeat = 1;
      e.key.keysym.scancode = SDL_SCANCODE_Z;
      e.key.keysym.sym = SDLK_z;
      host_test::PushEvent(e);
    }
    Frame();
    heldFrames += g_Input.buttons[0];
    if (g_Input.decideRepeat != 0) repeats.push_back(frame);
    EXPECT_EQ(g_Input.buttonPressed[0], frame == 1 ? 1 : 0) << "frame " << frame;
  }
  EXPECT_EQ(heldFrames, 30);
  EXPECT_EQ(repeats, (std::vector<int>{16, 21, 26}));
  host_test::PushKey(false, SDL_SCANCODE_Z, SDLK_z);
  Frame();
  EXPECT_EQ(g_Input.buttons[0], 0);
}

#if SDL_VERSION_ATLEAST(2, 24, 0)
// A pad's button pressed and let go within one pump: a controller's A and
// its direction pad, a joystick's first button.
TEST_F(PressBetweenReadsTest, APadButtonLetGoWithinOnePumpIsReadOnce) {
  struct PadCase {
    const char* name;
    SDL_JoystickType type;
    int button;  // the virtual device's button
    std::function<int()> pressed;
    std::function<int()> held;
  } cases[] = {
      {"controller A", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, [] { return int{g_Input.buttonPressed[0]}; },
       [] { return int{g_Input.buttons[0]}; }},
      {"controller up", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 11, [] { return int{g_Input.upPressed}; },
       [] { return int{g_Input.up}; }},
      {"joystick button 1", SDL_JOYSTICK_TYPE_ARCADE_STICK, 0, [] { return int{g_Input.buttonPressed[0]}; },
       [] { return int{g_Input.buttons[0]}; }},
  };
  for (const PadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SDL_JoystickID id = host_test::PlugInPad(c.type, 0x045e, 0x028e, 6, 15, 0, "Test Pad");
    Frame();
    Frame();
    SDL_Joystick* pad = host_test::PadDevice(id);
    ASSERT_NE(pad, nullptr);
    ASSERT_EQ(c.held(), 0);
    // The device's press and release, each read by SDL as it comes.
    SDL_JoystickSetVirtualButton(pad, c.button, SDL_PRESSED);
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualButton(pad, c.button, SDL_RELEASED);
    SDL_JoystickUpdate();
    Frame();
    EXPECT_EQ(c.pressed(), 1);
    EXPECT_EQ(c.held(), 1);
    Frame();
    EXPECT_EQ(c.held(), 0);
    host_test::Unplug(id);
    Frame();
  }
}
#endif

// The pointer moved as the window system reports it.
void PushPointerMove(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = host_test::GameWindowId();
  e.motion.x = x;
  e.motion.y = y;
  host_test::PushEvent(e);
}

// A click, and the pointer moved on before the game read it: the game reads
// the press where it was made, and the pointer where it went on its next
// read. Mended: the press was kept for the next read but not its place, and
// a click on one row of a choice chose the row the pointer had moved to.
TEST_F(PressBetweenReadsTest, AKeptClickIsReadWhereItWasMade) {
  constexpr int kClickX = 40, kClickY = 30, kMovedX = 200, kMovedY = 130;
  struct ClickCase {
    const char* name;
    bool pumpBetween;  // the click and the move in two pumps of one frame
    bool letGo;        // the button let go before the move
  } cases[] = {
      {"click, then a move, in one pump", false, true},
      {"click and move in two pumps of one frame", true, true},
      {"press held through the move", false, false},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    PushPointerMove(kMovedX, kMovedY);
    Frame();
    host_test::PushMouseButton(true, SDL_BUTTON_LEFT, kClickX, kClickY);
    if (c.letGo) host_test::PushMouseButton(false, SDL_BUTTON_LEFT, kClickX, kClickY);
    if (c.pumpBetween) Platform::PumpMessages();
    PushPointerMove(kMovedX, kMovedY);
    Frame();
    EXPECT_EQ(g_Input.mousePressed[0], 1);
    EXPECT_EQ(g_Input.mouseX, kClickX);
    EXPECT_EQ(g_Input.mouseY, kClickY);
    Frame();
    EXPECT_EQ(g_Input.mousePressed[0], 0);
    EXPECT_EQ(g_Input.mouseX, kMovedX);
    EXPECT_EQ(g_Input.mouseY, kMovedY);
    if (!c.letGo) host_test::PushMouseButton(false, SDL_BUTTON_LEFT, kMovedX, kMovedY);
    Frame();
  }
}

// The window loses the keyboard with a press not yet read: the press goes
// with the keys it let go of, and none is read after the focus is back.
TEST_F(PressBetweenReadsTest, APressUnreadWhenTheFocusGoesIsNotReadAfter) {
  Platform::SetRunInBackground(true);
  Frame();
  host_test::PushKey(true, SDL_SCANCODE_RETURN, SDLK_RETURN);
  host_test::PushKey(false, SDL_SCANCODE_RETURN, SDLK_RETURN);
  host_test::PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, host_test::GameWindowId());
  host_test::PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, host_test::GameWindowId());
  Frame();
  EXPECT_EQ(g_Input.buttons[0], 0);
  EXPECT_EQ(g_Input.buttonPressed[0], 0);
}

}  // namespace
