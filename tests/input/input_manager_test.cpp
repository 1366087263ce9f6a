// The input manager: directions, buttons, repeat, pads, mouse, auto input,
// input groups and inactive windows, driven through the headless platform.
#include <set>

#include "tests/input/input_test_fixture.h"

namespace {

// The arrow keys held during one poll.
struct Held {
  bool up, down, left, right;
};

// Sets all four keys, including those that are up, so a key missing from the next state is
// released and not left down from the last one.
void SetArrows(Held h) {
  InputTest::Key(scan::Up, h.up);
  InputTest::Key(scan::Down, h.down);
  InputTest::Key(scan::Left, h.left);
  InputTest::Key(scan::Right, h.right);
}

// A sequence of polls and the directions expected after the last one. Directions follow the
// numeric keypad: 8 up, 2 down, 4 left, 6 right, odd numbers for diagonals and 0 for none.
struct DirectionCase {
  const char* name;
  std::vector<Held> polls;
  int dir8, dir4;
};

class DirectionResolution : public InputTest, public ::testing::WithParamInterface<DirectionCase> {};

// The result depends on the order of presses, so each state gets a poll of its own and only the
// final directions are compared.
TEST_P(DirectionResolution, LatestPressAndFourWayFallback) {
  const DirectionCase& c = GetParam();
  for (const Held& h : c.polls) {
    SetArrows(h);
    Poll();
  }
  EXPECT_EQ(g_Input.dir8, c.dir8);
  EXPECT_EQ(g_Input.dir4, c.dir4);
}

constexpr Held U{true, false, false, false}, D{false, true, false, false}, L{false, false, true, false},
    R{false, false, false, true}, UD{true, true, false, false}, LR{false, false, true, true},
    UR{true, false, false, true}, LD{false, true, true, false}, ULD{true, true, true, false}, None{};

// The later press wins between opposite keys, and down or right wins when both arrive in one poll.
// dir4 follows the latest press, so up and then right gives 6 while dir8 gives 9. When that key is
// let go, an earlier one still held takes over: left, down, up, then up released gives dir4 2 and
// dir8 1.
INSTANTIATE_TEST_SUITE_P(
    Table, DirectionResolution,
    ::testing::Values(DirectionCase{"up", {U}, 8, 8}, DirectionCase{"right", {R}, 6, 6},
                      DirectionCase{"up_then_down_too", {U, UD}, 2, 2},
                      DirectionCase{"down_released_up_held", {U, UD, U}, 8, 8},
                      DirectionCase{"up_down_same_poll", {UD}, 2, 2},
                      DirectionCase{"left_right_same_poll", {LR}, 6, 6},
                      DirectionCase{"down_then_up_too", {D, UD}, 8, 8},
                      DirectionCase{"diagonal_up_right", {U, UR}, 9, 6},
                      DirectionCase{"right_released_up_still_held", {U, UR, U}, 8, 8},
                      DirectionCase{"up_released_fallback_down", {L, LD, ULD, LD}, 1, 2},
                      DirectionCase{"everything_released", {U, UR, None}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, PressEdgesLastOnlyOnePoll) {
  // The key stays down over both polls: `up` remains 1, while upPressed and dirPressed fall back
  // to 0 on the second.
  Key(scan::Up, true);
  Poll();
  EXPECT_EQ(g_Input.upPressed, 1);
  EXPECT_EQ(g_Input.dirPressed, 8);
  Poll();
  EXPECT_EQ(g_Input.upPressed, 0);
  EXPECT_EQ(g_Input.dirPressed, 0);
  EXPECT_EQ(g_Input.up, 1);
  // Up and right newly pressed together: the later in the order wins.
  Key(scan::Up, false);
  Poll();
  Key(scan::Up, true);
  Key(scan::Right, true);
  Poll();
  EXPECT_EQ(g_Input.dirPressed, 6);
  // The two axes repeat separately, so up still shows in vertRepeat although dirPressed names only
  // right.
  EXPECT_EQ(g_Input.vertRepeat, 8);
  EXPECT_EQ(g_Input.horzRepeat, 6);
}

// Escape's press (what closes the screenshot notice) lasts the one poll on
// which the key went down, however long it is held, and never comes without it.
TEST_F(InputTest, EscapePressLastsOnlyThePollItWentDownOn) {
  // Two presses of different length, three polls and one poll, each give a single 1, at polls 2
  // and 7 counted from 0.
  const struct {
    bool held;
    int pressed;
  } polls[] = {{false, 0}, {false, 0}, {true, 1}, {true, 0}, {true, 0}, {false, 0}, {false, 0}, {true, 1}, {false, 0}};
  int n = 0;
  for (const auto& p : polls) {
    Key(scan::Esc, p.held);
    Poll();
    EXPECT_EQ(g_Input.escHeld, p.held ? 1 : 0) << "poll " << n;
    EXPECT_EQ(g_Input.escPressed, p.pressed) << "poll " << n;
    ++n;
  }
}

// Holds one key for a number of polls and returns the polls, counted from 1, on which its repeat
// flag was set. The delay goes to system value 15 and the interval to 16. The key is still down on
// return, so a caller can check held counters and the last poll's flags.
std::vector<int> RepeatPolls(int frameRatio, int delay, int interval, int polls, bool direction) {
  g_FrameRatio = frameRatio;
  LiveSystemRecord().values[15] = delay;
  LiveSystemRecord().values[16] = interval;
  InputTest::Key(direction ? scan::Down : scan::Z, true);
  std::vector<int> hits;
  for (int i = 1; i <= polls; ++i) {
    InputTest::Poll();
    if (direction ? g_Input.dir4Repeat != 0 : g_Input.decideRepeat != 0) hits.push_back(i);
  }
  return hits;
}

TEST_F(InputTest, DecideRepeatsAfterDelayThenEveryInterval60Fps) {
  // The first repeat comes on poll 16, the delay itself, and then every 5 polls. The press itself
  // on poll 1 sets no repeat flag.
  EXPECT_EQ(RepeatPolls(1, 16, 5, 30, false), (std::vector<int>{16, 21, 26}));
  EXPECT_EQ(g_Input.decideHeldFrames, 30);
}

// Cancel has counters of its own, so the Decide timing is checked again with X held and must give
// the same polls.
TEST_F(InputTest, CancelRepeatsAfterDelayThenEveryInterval) {
  g_FrameRatio = 1;
  LiveSystemRecord().values[15] = 16;
  LiveSystemRecord().values[16] = 5;
  Key(scan::X, true);
  std::vector<int> hits;
  for (int i = 1; i <= 30; ++i) {
    Poll();
    if (g_Input.cancelRepeat != 0) hits.push_back(i);
  }
  EXPECT_EQ(hits, (std::vector<int>{16, 21, 26}));
  EXPECT_EQ(g_Input.cancelHeldFrames, 30);
}

TEST_F(InputTest, DecideRepeatsAt30FpsWithHalvedTimes) {
  // A frame ratio of 2 halves both times as whole numbers: 16 becomes 8, and 5 becomes 2, not 2.5.
  EXPECT_EQ(RepeatPolls(2, 16, 5, 14, false), (std::vector<int>{8, 10, 12, 14}));
}

TEST_F(InputTest, RepeatDelayZeroBehavesAsOne) {
  // With a delay of 1 the repeat falls on the press itself, then on 1 + 5 = 6 and 11.
  EXPECT_EQ(RepeatPolls(1, 0, 5, 12, false), (std::vector<int>{1, 6, 11}));
}

TEST_F(InputTest, HeldDirectionRepeatsOnPressThenFromItsSeventeenthPoll) {
  const std::vector<int> hits = RepeatPolls(1, 16, 5, 27, true);
  // Unlike the buttons, a direction reports its press on poll 1 and counts the delay from there: 1
  // + 16 = 17, then 22 and 27.
  EXPECT_EQ(hits, (std::vector<int>{1, 17, 22, 27}));
  // Poll 27 is the last one and also a repeat, so the flag still holds the direction, 2 for down.
  EXPECT_EQ(g_Input.dir4Repeat, 2);
}

// A stick position from -1000 to 1000 on each axis, with positive y pointing down, and the
// directions it should give.
struct StickCase {
  int x, y;
  bool up, down, left, right;
  int dir8;
};

class StickSectors : public InputTest, public ::testing::WithParamInterface<StickCase> {};

// Checks the raw axis value as well as the directions, so a wrong sector can be told from a wrong
// reading.
TEST_P(StickSectors, LeftStickGivesDirections) {
  const StickCase& c = GetParam();
  Script({"pad 1 connect dinput 1", "pad 1 axis x " + std::to_string(c.x), "pad 1 axis y " + std::to_string(c.y)});
  Poll();
  EXPECT_EQ(g_Input.stickLX, c.x);
  EXPECT_EQ(g_Input.up, c.up);
  EXPECT_EQ(g_Input.down, c.down);
  EXPECT_EQ(g_Input.left, c.left);
  EXPECT_EQ(g_Input.right, c.right);
  EXPECT_EQ(g_Input.dir8, c.dir8);
}

// The sectors of neighbouring directions overlap, which is what makes diagonals. 10 degrees off
// the axis is still right alone, while 30 degrees off gives right and down together, so dir8 is 3.
INSTANTIATE_TEST_SUITE_P(Table, StickSectors,
                         ::testing::Values(StickCase{1000, 0, false, false, false, true, 6},
                                           StickCase{0, 1000, false, true, false, false, 2},
                                           StickCase{-1000, 0, false, false, true, false, 4},
                                           StickCase{0, -1000, true, false, false, false, 8},
                                           StickCase{700, 700, false, true, false, true, 3},
                                           StickCase{-700, -700, true, false, true, false, 7},
                                           // 10 degrees below right: right only (angle 100).
                                           StickCase{985, 174, false, false, false, true, 6},
                                           // 30 degrees below right lies in both sectors (angle 300).
                                           StickCase{866, 500, false, true, false, true, 3}));

TEST_F(InputTest, StickOptionOffIgnoresTheStick) {
  LiveSystemRecord().values[135] = 0;
  Script({"pad 1 connect dinput 1", "pad 1 axis x 1000"});
  Poll();
  EXPECT_EQ(g_Input.right, 0);
  // The option stops the stick from giving directions, but its position is still measured.
  EXPECT_EQ(g_Input.stickLX, 1000);
}

// Hat values are hundredths of a degree clockwise from up: 9000 is right, 18000 down, 27000 left
// and -1 centred.
struct HatCase {
  int before;  // hat value of the previous poll (-1 none)
  int hat;
  int pov4;
  int dir8;
};

class HatSectors : public InputTest, public ::testing::WithParamInterface<HatCase> {};

// The first poll only establishes the previous hat value. The four-way result of a diagonal
// depends on it.
TEST_P(HatSectors, HatResolvesToFourWayAndDirections) {
  const HatCase& c = GetParam();
  Script({"pad 1 connect dinput 1", "pad 1 hat " + std::to_string(c.before)});
  Poll();
  Script({"pad 1 hat " + std::to_string(c.hat)});
  Poll();
  EXPECT_EQ(g_Input.povRaw, c.hat);
  EXPECT_EQ(g_Input.pov4, c.pov4);
  EXPECT_EQ(g_Input.dir8, c.dir8);
}

// A diagonal resolves to the neighbour the hat did not come from: 4500 gives 9000 after 0, but 0
// after 9000. That matches the arrow keys, where the latest press wins. From the centre, 4500
// gives 0. dir8 is the same diagonal in each case.
INSTANTIATE_TEST_SUITE_P(Table, HatSectors,
                         ::testing::Values(HatCase{0, 4500, 9000, 9}, HatCase{9000, 4500, 0, 9},
                                           HatCase{-1, 4500, 0, 9}, HatCase{18000, 13500, 9000, 3},
                                           HatCase{9000, 13500, 18000, 3}, HatCase{18000, 22500, 27000, 1},
                                           HatCase{0, 31500, 27000, 7}, HatCase{27000, 31500, 0, 7},
                                           HatCase{-1, 27000, 27000, 4}, HatCase{-1, 18000, 18000, 2}));

TEST_F(InputTest, HatOffCentreAtLoopStartIsIgnoredUntilCentred) {
  Script({"pad 1 connect dinput 1", "pad 1 hat 9000"});
  // Run before the first poll, while the hat already points right. That marks the hat as not
  // trusted, and a poll with the hat centred is needed to restore trust.
  g_Input.PumpAndCheckPov();
  EXPECT_EQ(g_Input.povTrusted, 0);
  Poll();
  EXPECT_EQ(g_Input.right, 0);
  Script({"pad 1 hat -1"});
  Poll();
  EXPECT_EQ(g_Input.povTrusted, 1);
  Script({"pad 1 hat 9000"});
  Poll();
  EXPECT_EQ(g_Input.right, 1);
  // The hat option off: no directions from the hat.
  LiveSystemRecord().values[134] = 0;
  // The hat has not moved since the last poll, so only the option can have removed the direction.
  Poll();
  EXPECT_EQ(g_Input.right, 0);
}

TEST_F(InputTest, HatGivesDirectionsWhateverTheInputGroup) {
  // Closing the up group silences the arrow key, but the hat's up below still counts.
  g_Input.upInput = 0;
  Key(scan::Up, true);
  Script({"pad 1 connect dinput 1"});
  Poll();
  EXPECT_EQ(g_Input.up, 0);
  Script({"pad 1 hat 0"});
  Poll();
  EXPECT_EQ(g_Input.up, 1);
}

TEST_F(InputTest, ButtonsFromKeysPadAndConfiguration) {
  struct Case {
    int scan;
    int button;
  } cases[] = {{scan::Z, 0}, {scan::Enter, 0}, {scan::Space, 0}, {156, 0}, {scan::X, 1}, {scan::Esc, 1},
               {scan::Backspace, 1}, {82, 1}, {210, 1}, {scan::C, 2}, {scan::LShift, 2}, {54, 2}};
  for (const Case& c : cases) {
    Key(c.scan, true);
    Poll();
    // Checks all four buttons, so a key that also triggered a neighbouring button would fail.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(g_Input.buttons[b], b == c.button ? 1 : 0) << c.scan << " " << b;
    EXPECT_EQ(g_Input.buttonPressed[c.button], 1) << c.scan;
    // Released and polled before the next key, since several keys share a button and the next
    // press would otherwise not be a new one.
    Key(c.scan, false);
    Poll();
  }
  // A reconfigured Decide key: A (scan 30) instead of Z.
  LiveSystemRecord().keyboardKeys[0] = 130;
  Key(scan::Z, true);
  Poll();
  EXPECT_EQ(g_Input.buttons[0], 0);
  Key(30, true);
  Poll();
  EXPECT_EQ(g_Input.buttons[0], 1);
  Key(30, false);
  Key(scan::Z, false);
  // Pad buttons by the configured masks: button 2 is Cancel.
  Script({"pad 1 connect dinput 1", "pad 1 button 2 down"});
  Poll();
  EXPECT_EQ(g_Input.buttons[1], 1);
  // Pad button n sits at bit n + 3: button 2 is bit 5, or 0x20. The triggers tested further down
  // follow the same rule as buttons 11 and 12, at 0x4000 and 0x8000.
  EXPECT_EQ(g_Input.padBits & 0x20u, 0x20u);
}

// Two kinds of switch are covered: decideInput closes a whole button, and keyEnabled closes one
// key while rawKeys still shows it held.
TEST_F(InputTest, InputGroupsAndKeyEnablingSwitchSourcesOff) {
  g_Input.decideInput = 0;
  g_Input.keyEnabled[scan::Down] = 0;
  Key(scan::Z, true);
  Key(scan::Down, true);
  Key(80, true);  // numeric keypad 2 still gives down
  Poll();
  EXPECT_EQ(g_Input.buttons[0], 0);
  EXPECT_EQ(g_Input.keys[scan::Down], 0);
  EXPECT_EQ(g_Input.rawKeys[scan::Down], 1);
  EXPECT_EQ(g_Input.down, 1);
  // The disabled Down key is still held here, so `down` falling to 0 shows that the keypad key
  // alone had been giving it.
  Key(80, false);
  Poll();
  EXPECT_EQ(g_Input.down, 0);
}

// Scripted presses let go in the frame they went down in (a key, a mouse
// button, a pad button) are read as held on the next poll and let go on the
// poll after, as the window's are.
TEST_F(InputTest, AScriptedPressLetGoInItsFrameIsReadOnceThenLetGo) {
  // The pointer is placed inside the screen first, because a press made outside it does not count.
  Script({"pad 1 connect dinput 1", "mouse 300 200"});
  Poll();
  Script({"key Enter down", "key Enter up", "button left down", "button left up", "pad 1 button 2 down",
          "pad 1 button 2 up"});
  g_Input.Poll();
  EXPECT_EQ(g_Input.buttonPressed[0], 1) << "Enter";
  EXPECT_EQ(g_Input.buttonPressed[1], 1) << "pad button 2";
  EXPECT_EQ(g_Input.mousePressed[0], 1);
  Poll();
  EXPECT_EQ(g_Input.buttons[0], 0);
  EXPECT_EQ(g_Input.buttons[1], 0);
  EXPECT_EQ(g_Input.mouseNow[0], 0);
}

// A scripted click and a move of the pointer in one frame: the click is
// read where it was made, the pointer where it went on the poll after.
TEST_F(InputTest, AScriptedClickIsReadWhereItWasMade) {
  Script({"mouse 500 400"});
  Poll();
  Script({"mouse 100 50", "click left", "mouse 500 400"});
  g_Input.Poll();
  EXPECT_EQ(g_Input.mousePressed[0], 1);
  // The pointer had already moved on to 500, 400 within the same frame. The poll that reads the
  // click must still report 100, 50.
  EXPECT_EQ(g_Input.mouseX, 100);
  EXPECT_EQ(g_Input.mouseY, 50);
  Poll();
  EXPECT_EQ(g_Input.mousePressed[0], 0);
  EXPECT_EQ(g_Input.mouseX, 500);
  EXPECT_EQ(g_Input.mouseY, 400);
}

// Auto input is a one-shot request that passes the switches which block the real devices, as the
// two lines below set up for Decide and F8.
TEST_F(InputTest, AutoInputCountsForExactlyOnePoll) {
  g_Input.decideInput = 0;
  g_Input.keyEnabled[scan::F8] = 0;
  g_Input.autoDecide = 1;
  g_Input.autoLeft = 1;
  g_Input.autoKeys[scan::F8] = 1;
  g_Input.autoKeys[scan::Enter] = 1;
  g_Input.autoMouseX = 100;
  g_Input.autoMouseY = 50;
  g_Input.autoMouseLeft = 1;
  g_Input.autoWheelSet = 1;
  g_Input.autoWheel = 3;
  Poll();
  EXPECT_EQ(g_Input.buttons[0], 1);
  EXPECT_EQ(g_Input.left, 1);
  EXPECT_EQ(g_Input.keys[scan::F8], 1);
  EXPECT_EQ(g_Input.f8Pressed, 1);
  EXPECT_EQ(g_Input.autoEnter, 1);
  EXPECT_EQ(g_Input.mouseX, 100);
  EXPECT_EQ(g_Input.mouseY, 50);
  EXPECT_EQ(g_Input.mousePressed[0], 1);
  EXPECT_EQ(g_Input.wheel, 3);
  // The poll takes each request and clears it. For the mouse position the cleared state is
  // kNoAutoValue, because 0 is a valid coordinate.
  EXPECT_EQ(g_Input.autoDecide, 0);
  EXPECT_EQ(g_Input.autoMouseX, kNoAutoValue);
  // A second poll without new requests must show everything released, or one automatic press would
  // act as a held key.
  Poll();
  EXPECT_EQ(g_Input.buttons[0], 0);
  EXPECT_EQ(g_Input.left, 0);
  EXPECT_EQ(g_Input.keys[scan::F8], 0);
  EXPECT_EQ(g_Input.autoEnter, 0);
  EXPECT_EQ(g_Input.mouseNow[0], 0);
  EXPECT_EQ(g_Input.wheel, 0);
}

// The press decides whether a button counts: one that starts outside the screen is ignored, and
// one that starts inside stays held wherever the pointer goes.
TEST_F(InputTest, MousePressOutsideDoesNotCountDragOutsideStaysHeld) {
  Platform::Headless::InjectMouse(700, 100, Platform::kMouseLeft);
  Poll();
  EXPECT_EQ(g_Input.mouseNow[0], 0);
  EXPECT_EQ(g_Input.mouseX, 640);  // clamped
  // Lets the button go first, so that the next injection is a new press made inside the screen.
  Platform::Headless::InjectMouse(700, 100, 0);
  Poll();
  Platform::Headless::InjectMouse(300, 200, Platform::kMouseLeft);
  Poll();
  EXPECT_EQ(g_Input.mouseNow[0], 1);
  EXPECT_EQ(g_Input.mousePressed[0], 1);
  Platform::Headless::InjectMouse(-20, 600, Platform::kMouseLeft);
  Poll();
  EXPECT_EQ(g_Input.mouseNow[0], 1);
  EXPECT_EQ(g_Input.mousePressed[0], 0);
  EXPECT_EQ(g_Input.mouseX, 0);
  EXPECT_EQ(g_Input.mouseY, 480);
  EXPECT_EQ(g_Input.rawMouseX, -20);
  // Movement is taken from the clamped positions: 0 - 300 = -300 and 480 - 200 = 280. The raw
  // position would give -320 and 400.
  EXPECT_EQ(g_Input.mouseDX, -300);
  EXPECT_EQ(g_Input.mouseDY, 280);
}

TEST_F(InputTest, ScaledScreenDividesMouseAndInactiveWindowKeepsIt) {
  g_ScreenScale = 2;
  g_ScreenWidth = 1280;
  g_ScreenHeight = 960;
  Platform::Headless::InjectMouse(301, 121, 0);
  Poll();
  // Window coordinates are divided by the scale as whole numbers, so 301 / 2 gives 150 and 121 / 2
  // gives 60.
  EXPECT_EQ(g_Input.mouseX, 150);
  EXPECT_EQ(g_Input.mouseY, 60);
  // While the window is inactive the pointer keeps its last position, and the jump to 900, 700
  // must not appear as movement.
  Platform::Headless::InjectFocus(false);
  Platform::Headless::InjectMouse(900, 700, Platform::kMouseLeft);
  Poll();
  Poll();
  EXPECT_EQ(g_Input.mouseX, 150);
  EXPECT_EQ(g_Input.mouseY, 60);
  EXPECT_EQ(g_Input.mouseNow[0], 0);
  EXPECT_EQ(g_Input.mouseDX, 0);
}

TEST_F(InputTest, InactiveWindowReadsOnlyRawKeysAndWindowsKey) {
  Poll();
  Platform::Headless::InjectFocus(false);
  Key(scan::Z, true);
  Key(scan::F12, true);
  Key(scan::LCtrl, true);
  Key(scan::LWin, true);
  // The pad is given input as well, so the checks below show that an inactive window reads it as
  // idle: no buttons, a centred stick, and -1 for triggers and hat.
  Script({"pad 1 connect xinput", "pad 1 button 1 down", "pad 1 axis x 900"});
  Poll();
  EXPECT_EQ(g_Input.keys[scan::Z], 0);
  EXPECT_EQ(g_Input.rawKeys[scan::Z], 1);
  EXPECT_EQ(g_Input.buttons[0], 0);
  EXPECT_EQ(g_Input.f12Held, 0);
  EXPECT_EQ(g_Input.f12Pressed, 0);
  EXPECT_EQ(g_Input.ctrlHeld, 0);
  EXPECT_EQ(g_Input.padBits, 0u);
  EXPECT_EQ(g_Input.stickLX, 0);
  EXPECT_EQ(g_Input.triggerL, -1);
  EXPECT_EQ(g_Input.povRaw, -1);
  EXPECT_EQ(g_Input.winKeyPressed, 1);
  // Coming back: the held keys count again, and F12 is a fresh press.
  Platform::Headless::InjectFocus(true);
  Poll();
  EXPECT_EQ(g_Input.buttons[0], 1);
  // F12 has been down all along, but its held state was kept at 0 while the window was inactive,
  // so the first active poll sees a new press. The Windows key was already seen while inactive and
  // gives no second press.
  EXPECT_EQ(g_Input.f12Pressed, 1);
  EXPECT_EQ(g_Input.ctrlPressed, 1);
  EXPECT_EQ(g_Input.winKeyPressed, 0);
}

TEST_F(InputTest, WheelTurnedWhileInactiveIsDropped) {
  Poll();
  Platform::Headless::InjectFocus(false);
  Poll();
  // Turned before the focus returns, so the movement belongs to the inactive time even though an
  // active poll is the first to find it.
  Platform::Headless::InjectWheel(2);
  Platform::Headless::InjectFocus(true);
  Poll();
  EXPECT_EQ(g_Input.wheel, 0);
  // A second poll makes sure that the turn was discarded and not just delayed. The -1 after it
  // shows that the wheel works again.
  Poll();
  EXPECT_EQ(g_Input.wheel, 0);
  Platform::Headless::InjectWheel(-1);
  Poll();
  EXPECT_EQ(g_Input.wheel, -1);
}

// Analogue triggers count both as buttons and as a measured value.
TEST_F(InputTest, XInputTriggersAreButtonsElevenAndTwelve) {
  Script({"pad 1 connect xinput", "pad 1 trigger left 10", "pad 1 trigger right 9"});
  Poll();
  // 10 is enough to press a trigger and 9 is not, so only the left bit is set.
  EXPECT_EQ(g_Input.padBits & 0xC000u, 0x4000u);
  EXPECT_EQ(g_Input.buttons[3], 1);
  // Raw values of 0 to 255 are scaled to 0 to 1000 and cut off: 10 * 1000 / 255 gives 39, and 9
  // gives 35.
  EXPECT_EQ(g_Input.triggerL, 39);
  EXPECT_EQ(g_Input.triggerR, 35);
  Script({"pad 1 trigger right 255"});
  Poll();
  EXPECT_EQ(g_Input.padBits & 0x8000u, 0x8000u);
  EXPECT_EQ(g_Input.triggerR, 1000);
}

// One DirectInput pad state and the trigger and right stick values it should give. The pad type
// decides which axes belong to the triggers and which to the stick.
struct TriggerCase {
  int type;
  int rx, ry;
  bool button7, button8;
  int triggerL, triggerR;
  bool rightStickFromZ;
};

class DirectInputTriggers : public InputTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(DirectInputTriggers, PadTypeDecidesTriggers) {
  const TriggerCase& c = GetParam();
  Script({"pad 1 connect dinput " + std::to_string(c.type), "pad 1 axis rx " + std::to_string(c.rx),
          "pad 1 axis ry " + std::to_string(c.ry), "pad 1 axis z 300", "pad 1 axis rz -400",
          std::string("pad 1 button 7 ") + (c.button7 ? "down" : "up"),
          std::string("pad 1 button 8 ") + (c.button8 ? "down" : "up")});
  Poll();
  EXPECT_EQ(g_Input.triggerL, c.triggerL);
  EXPECT_EQ(g_Input.triggerR, c.triggerR);
  // The script gives z and rz values of their own, 300 and -400, so the result shows which pair of
  // axes was used for the right stick.
  EXPECT_EQ(g_Input.stickRX, c.rightStickFromZ ? 300 : c.rx);
  EXPECT_EQ(g_Input.stickRY, c.rightStickFromZ ? -400 : c.ry);
}

// A trigger whose button is up reads 0. Type 4 maps -1000..1000 onto 0..1000, so 0 gives 500 and
// 601 gives 1601 / 2 = 800. Type 8 has no trigger axes: a pressed button gives 1000, and rx and ry
// are the stick. Type 0 takes the axis value as it is, 250, but gives 1000 when the button is down
// and the axis reads 0.
INSTANTIATE_TEST_SUITE_P(Table, DirectInputTriggers,
                         ::testing::Values(TriggerCase{4, 0, -1000, true, true, 500, 0, true},
                                           TriggerCase{4, 601, 0, true, false, 800, 0, true},
                                           TriggerCase{8, 100, 200, true, false, 1000, 0, false},
                                           TriggerCase{0, 0, 250, true, true, 1000, 250, true},
                                           TriggerCase{0, 700, 250, false, true, 0, 250, true}));

TEST_F(InputTest, TriggerModeOffLeavesTriggersUnmeasured) {
  LiveSystemRecord().values[146] = 0;
  Script({"pad 1 connect dinput 4", "pad 1 axis rx 500", "pad 1 button 7 down"});
  Poll();
  EXPECT_EQ(g_Input.triggerL, -1);
  // With the mode off, rx belongs to the right stick even on type 4, which otherwise uses it for
  // the left trigger.
  EXPECT_EQ(g_Input.stickRX, 500);
}

// Changes one switch of each kind first, so that the checks cannot pass on values that were never
// touched.
TEST_F(InputTest, ResetDefaultsEnablesEverythingAgain) {
  g_Input.keyEnabled[5] = 0;
  g_Input.mouseInput = 0;
  g_Input.rightPlayer = 0;
  Key(scan::Z, true);
  Poll();
  g_Input.ResetDefaults();
  EXPECT_EQ(g_Input.keyEnabled[5], 1);
  EXPECT_EQ(g_Input.mouseInput, 1);
  EXPECT_EQ(g_Input.rightPlayer, 1);
  // Z is still held on the platform. The reset clears the polled state itself, and no poll has run
  // since to read the key again.
  EXPECT_EQ(g_Input.keys[scan::Z], 0);
  EXPECT_EQ(g_Input.pov4, -1);
}

}  // namespace
