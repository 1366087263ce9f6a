/*
 * Checks the input script in two stages: how its text is parsed, and how the parsed events reach a
 * running headless platform. The InputScriptParse tests hand text straight to the parser and
 * compare the events and errors it returns, with no platform started. The ScriptDeliveryTest tests
 * load a script, start the platform, present frames to move the script on, and read the result
 * back through the ordinary input calls. Loading comes before StartUp because lines for frame 0
 * are expected to be in force as soon as it returns. A line for frame N is due once N frames have
 * been presented, except during a declared wait without frames, when the clock counts instead.
 */
#include <cstdio>
#include <fstream>

#include "platform/host/input_script.h"
#include "platform/input.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "tests/platform/host/host_test_support.h"

namespace {

using host_test::HostTest;
using Platform::Host::ParseInputScript;
using Platform::Host::ScriptAction;
using Platform::Host::ScriptKeyCode;
namespace Headless = Platform::Headless;

// Names match in either letter case, and a single digit is the name of a key rather than a code:
// "1" gives 2, while "01" is read as the number 1. Numbers are accepted up to 255; 256, negative
// numbers and unknown names give -1.
TEST(InputScriptParse, KeyNamesAndCodes) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"Z", 44},     {"z", 44},         {"x", 45},       {"Q", 16},      {"1", 2},
      {"0", 11},     {"9", 10},         {"Enter", 28},   {"space", 57},  {"Escape", 1},
      {"Up", 200},   {"Left", 203},     {"Right", 205},  {"Down", 208},  {"F1", 59},
      {"F10", 68},   {"F11", 87},       {"F12", 88},     {"28", 28},     {"01", 1},
      {"255", 255},  {"NumpadEnter", 156}, {"PrintScreen", 183}, {"LShift", 42},
      {"256", -1},   {"F13", -1},       {"Nonsense", -1}, {"-1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptKeyCode(c.name), c.code) << c.name;
}

// The trailing comment and the spaces before it are cut from the text, but the space inside "Ann
// Lee" stays. An empty compose is a valid event with empty text, whereas an empty type is an
// error, so four lines give three events and one error.
TEST(InputScriptParse, TypedAndComposedTextKeepTheRestOfTheLine) {
  auto r = ParseInputScript(
      "3 type Ann Lee  # name\n"
      "+1 compose \xE3\x81\xAB\xE3\x81\xBB\n"
      "+1 compose\n"
      "6 type\n");
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[0].action, ScriptAction::TypeText);
  EXPECT_EQ(r.events[0].text, "Ann Lee");
  EXPECT_EQ(r.events[1].action, ScriptAction::ComposeText);
  // The first line is at frame 3, so +1 makes this 4.
  EXPECT_EQ(r.events[1].frame, 4);
  EXPECT_EQ(r.events[1].text, "\xE3\x81\xAB\xE3\x81\xBB");
  EXPECT_EQ(r.events[2].action, ScriptAction::ComposeText);
  EXPECT_EQ(r.events[2].text, "");
  ASSERT_EQ(r.errors.size(), 1u);  // "type" needs text
}

// One line may make two events: tap and click add their own release one frame after the press, so
// "10 tap Enter" gives a press at 10 and a release at 11. The comment line and the blank line give
// neither events nor errors.
TEST(InputScriptParse, EveryCommandProducesItsEvents) {
  auto r = ParseInputScript(
      "# a comment line\n"
      "\n"
      "0 pad 1 connect xinput 4 My Pad\n"
      "5 key Z down   # trailing comment\n"
      "+2 key 44 up\n"
      "10 tap Enter\n"
      "12 mouse 320 -7\n"
      "12 button left down\n"
      "13 click right\n"
      "14 wheel -3\n"
      "15 pad 1 button 3 down\n"
      "15 pad 1 axis rx -250\n"
      "15 pad 1 hat 27000\n"
      "15 pad 1 trigger right 200\n"
      "16 touch 7 10 20\n"
      "17 touch 7 up\n"
      "18 focus 0\n"
      "19 pad 1 disconnect\n"
      "20 close\n"
      "21 tool click 30 405\n"
      "22 box click 100 41\n");
  // The streamed errors[0] is evaluated only when the assertion fails, which is when the list has
  // an entry to show.
  ASSERT_TRUE(r.errors.empty()) << r.errors[0];
  // The expected rows stand in delivery order. The +2 after frame 5 gives 7, and the release of
  // the click made at 13 comes before the wheel at 14 because its line is earlier. Named buttons,
  // axes and triggers arrive as numbers: left is 1 and right is 2 for the mouse, rx is axis 3, and
  // the right trigger is 1.
  struct Expect {
    int64_t frame;
    ScriptAction action;
    int a, b;
  } expected[] = {
      {0, ScriptAction::PadConnect, 1, 0},
      {5, ScriptAction::KeyDown, 44, 0},
      {7, ScriptAction::KeyUp, 44, 0},
      {10, ScriptAction::KeyDown, 28, 0},
      {11, ScriptAction::KeyUp, 28, 0},
      {12, ScriptAction::MouseMove, 320, -7},
      {12, ScriptAction::MouseButtonDown, 1, 0},
      {13, ScriptAction::MouseButtonDown, 2, 0},
      {14, ScriptAction::MouseButtonUp, 2, 0},
      {14, ScriptAction::Wheel, -3, 0},
      {15, ScriptAction::PadButtonDown, 3, 0},
      {15, ScriptAction::PadAxis, 3, -250},
      {15, ScriptAction::PadHat, 27000, 0},
      {15, ScriptAction::PadTrigger, 1, 200},
      {16, ScriptAction::TouchMove, 7, 10},
      {17, ScriptAction::TouchUp, 7, 0},
      {18, ScriptAction::Focus, 0, 0},
      {19, ScriptAction::PadDisconnect, 0, 0},
      {20, ScriptAction::Close, 0, 0},
      {21, ScriptAction::ToolClick, 30, 405},
      {22, ScriptAction::BoxClick, 100, 41},
  };
  // This must stop the test on a mismatch, since the loop and the checks after it index events by
  // position.
  ASSERT_EQ(r.events.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.events[i].frame, expected[i].frame);
    EXPECT_EQ(r.events[i].action, expected[i].action);
    EXPECT_EQ(r.events[i].a, expected[i].a);
    EXPECT_EQ(r.events[i].b, expected[i].b);
  }
  // Values that do not fit in a and b are carried in c, text and pad, so they are checked apart
  // from the table.
  EXPECT_EQ(r.events[0].c, 4);  // controller type
  EXPECT_EQ(r.events[0].text, "My Pad");
  EXPECT_EQ(r.events[0].pad, 1);
  EXPECT_EQ(r.events[14].c, 20);  // touch y
}

// A bad line costs only itself: it gives one error and no event, and parsing goes on with the next
// line.
TEST(InputScriptParse, BadLinesAreReportedAndSkippedTheRestIsKept) {
  // Some entries are malformed and others are well formed but out of range, such as hat 36000 or
  // trigger 256. Each entry must be a single line that fails, because the error count and the line
  // numbers below are worked out from its position.
  const char* bad[] = {
      "key Z down",            // no frame
      "x5 key Z down",         // bad frame
      "5",                     // no command
      "5 jump",                // unknown command
      "5 key Z sideways",      // bad state
      "5 key NoSuchKey down",  // unknown key
      "5 key 300 down",        // scan code out of range
      "5 mouse 1",             // missing y
      "5 button thumb down",   // unknown button
      "5 wheel lots",          // not a number
      "5 pad 0 button 1 down", // pad 0
      "5 pad 1 button 33 down",
      "5 pad 1 axis w 5",
      "5 pad 1 axis x 2000",
      "5 pad 1 hat 36000",
      "5 pad 1 trigger left 256",
      "5 pad 1 connect bluetooth",
      "5 touch 1 2",
      "5 focus 2",
      "5 close now",
      "5 tool click 3",        // missing y
      "5 box click 3",         // missing y
      "5 box press 3 4",       // not a click
      "5 tool press 3 4",      // only clicks
      "5 tool click -1 4",     // outside the window
  };
  std::string script = "1 key Z down\n";
  for (const char* line : bad) script += std::string(line) + "\n";
  script += "2 key Z up\n";
  auto r = ParseInputScript(script);
  ASSERT_EQ(r.errors.size(), std::size(bad));
  for (size_t i = 0; i < std::size(bad); ++i) {
    // Each message names its line.
    EXPECT_NE(r.errors[i].find("line " + std::to_string(i + 2) + ":"), std::string::npos)
        << r.errors[i];
  }
  // Only the two good lines left events; a line that failed halfway must not leave a partial one.
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].action, ScriptAction::KeyDown);
  EXPECT_EQ(r.events[1].action, ScriptAction::KeyUp);
  EXPECT_EQ(r.events[1].frame, 2);
}

// A relative frame counts from the line above it in the text, not from the highest frame so far:
// after 9, 3 and 3, +1 means 4 and not 10. The two events at frame 3 must keep their order, or the
// key would be released before it was pressed.
TEST(InputScriptParse, EventsAreOrderedByFrameKeepingLineOrderWithinAFrame) {
  auto r = ParseInputScript("9 key 2 down\n3 key 3 down\n3 key 3 up\n+1 key 4 down\n");
  ASSERT_EQ(r.events.size(), 4u);
  EXPECT_EQ(r.events[0].frame, 3);
  EXPECT_EQ(r.events[0].action, ScriptAction::KeyDown);
  EXPECT_EQ(r.events[1].frame, 3);
  EXPECT_EQ(r.events[1].action, ScriptAction::KeyUp);
  EXPECT_EQ(r.events[2].frame, 4);  // +1 after frame 3
  EXPECT_EQ(r.events[3].frame, 9);
}

using ScriptDeliveryTest = HostTest;

// Takes a fresh snapshot of all 256 keys and returns the entry for one scan code, so code must be
// 0 to 255. It uses EXPECT because the ASSERT macros cannot be used in a function that returns a
// value.
uint8_t KeyHeld(int code) {
  uint8_t keys[256];
  EXPECT_EQ(Platform::ReadKeyboard(keys), 0);
  return keys[code];
}

TEST_F(ScriptDeliveryTest, KeysArriveAtTheirFrame) {
  // LoadInputScript returns the error messages, so an empty result means that the whole script was
  // accepted.
  ASSERT_TRUE(Headless::LoadInputScript("0 key Left down\n2 key Z down\n3 key Z up\n"
                                        "3 key Left up\n").empty());
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_EQ(KeyHeld(203), 1);  // frame 0 applies at start-up
  EXPECT_EQ(KeyHeld(44), 0);
  ASSERT_EQ(Platform::PresentFrame(), 0);  // 1 frame presented
  EXPECT_EQ(KeyHeld(44), 0);
  ASSERT_EQ(Platform::PresentFrame(), 0);  // 2: Z goes down
  EXPECT_EQ(KeyHeld(44), 1);
  // Waiting and pumping do not bring the next frame's input early.
  Platform::WaitMilliseconds(100);
  // Two frames have been presented, so the releases at frame 3 are still to come, although 100 ms
  // is about six frames' time at 60 a second.
  Platform::PumpMessages();
  EXPECT_EQ(KeyHeld(44), 1);
  EXPECT_EQ(KeyHeld(203), 1);
  ASSERT_EQ(Platform::PresentFrame(), 0);  // 3
  EXPECT_EQ(KeyHeld(44), 0);
  EXPECT_EQ(KeyHeld(203), 0);
}

// While the game waits for the player without presenting frames (an error
// band), the script's frames go on by the clock, 60 a second: a line later
// than the wait's frame arrives during the wait, and the lines after the
// wait keep their distance from it.
TEST_F(ScriptDeliveryTest, AWaitWithoutFramesLetsTheScriptGoOnByTheClock) {
  // Z goes up at frame 10, which no present reaches before the wait, so only the clock can bring
  // it. X at 12 then shows where the count stands afterwards.
  ASSERT_TRUE(Headless::LoadInputScript("2 key Z down\n10 key Z up\n12 key X down\n").empty());
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::PresentFrame();
  Platform::PresentFrame();
  EXPECT_EQ(KeyHeld(44), 1);  // frame 2
  Platform::BeginWaitWithoutFrames();
  Platform::BeginWaitWithoutFrames();  // a wait inside the wait counts once
  int waits = 0;
  // From frame 2 to frame 10 is eight frames, about 133 ms at 60 a second, which takes nine waits
  // of 16 ms. The limit of 100 ends the loop if the key never comes up.
  while (KeyHeld(44) == 1 && waits < 100) {
    Platform::WaitMilliseconds(16);
    Platform::PumpMessages();
    ++waits;
  }
  EXPECT_EQ(KeyHeld(44), 0) << "frame 10 came during the wait";
  EXPECT_GE(waits, 8);   // eight frames' time at least
  EXPECT_LE(waits, 10);
  Platform::EndWaitWithoutFrames();
  // Begin was called twice, so End is called twice to match.
  Platform::EndWaitWithoutFrames();
  // Frame 10 passed while waiting; X is two frames later, in presented
  // frames now.
  EXPECT_EQ(KeyHeld(45), 0);
  // The count stands at 10 after the wait, so this present makes 11 and the next makes 12, the
  // frame of X.
  Platform::PresentFrame();
  EXPECT_EQ(KeyHeld(45), 0);
  Platform::PresentFrame();
  EXPECT_EQ(KeyHeld(45), 1);
}

// Outside such a wait, waiting and pumping bring nothing early (frames count
// presents only).
TEST_F(ScriptDeliveryTest, WaitingOutsideAWaitWithoutFramesBringsNothingEarly) {
  ASSERT_TRUE(Headless::LoadInputScript("3 key Z down\n").empty());
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  // Fifty waits of 16 ms are 800 ms, or 48 frames by the clock, far past frame 3, yet Z must stay
  // up because nothing was presented.
  for (int i = 0; i < 50; ++i) {
    Platform::WaitMilliseconds(16);
    Platform::PumpMessages();
  }
  EXPECT_EQ(KeyHeld(44), 0);
  Platform::EndWaitWithoutFrames();  // unmatched: harmless
  // The three presents still bring Z at its own frame, so neither the time spent waiting nor the
  // unmatched end has shifted the count.
  for (int i = 0; i < 3; ++i) Platform::PresentFrame();
  EXPECT_EQ(KeyHeld(44), 1);
}

TEST_F(ScriptDeliveryTest, MouseWheelFocusAndTouchFollowTheScript) {
  ASSERT_TRUE(Headless::LoadInputScript("1 mouse 100 50\n1 button left down\n"
                                        "1 wheel 2\n1 wheel 1\n2 click middle\n"
                                        "2 touch 3 5 6\n2 focus 0\n3 touch 3 up\n3 focus 1\n")
                  .empty());
  ASSERT_EQ(Platform::SetScreenMode(64, 48, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_EQ(Platform::ReadMouseButtons(), 0);
  Platform::PresentFrame();
  int x = 0, y = 0;
  ASSERT_EQ(Platform::GetMousePosition(&x, &y), 0);
  // The scripted position is reported as written, even though (100, 50) lies outside the 64 by 48
  // screen.
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(Platform::ReadMouseButtons(), Platform::kMouseLeft);
  // Turns within a frame add up, 2 + 1 = 3. Passing false leaves the total in place for the next
  // read, while true takes it, so the third read finds 0.
  EXPECT_EQ(Platform::TakeWheelRotation(false), 3);
  EXPECT_EQ(Platform::TakeWheelRotation(true), 3);
  EXPECT_EQ(Platform::TakeWheelRotation(true), 0);
  EXPECT_EQ(Platform::IsWindowActive(), 1);
  Platform::PresentFrame();
  // The middle click of frame 2 is still held here; its automatic release comes at frame 3, while
  // left stays down because the script never releases it.
  EXPECT_EQ(Platform::ReadMouseButtons(), Platform::kMouseLeft | Platform::kMouseMiddle);
  EXPECT_EQ(Platform::IsWindowActive(), 0);
  ASSERT_EQ(Platform::CountTouches(), 1);
  int id = 0;
  ASSERT_EQ(Platform::ReadTouchPoint(0, &x, &y, &id), 0);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  EXPECT_EQ(id, 3);
  // Only one touch is down, so index 1 is past the end.
  EXPECT_EQ(Platform::ReadTouchPoint(1, &x, &y, &id), -1);
  Platform::PresentFrame();
  EXPECT_EQ(Platform::ReadMouseButtons(), Platform::kMouseLeft);
  EXPECT_EQ(Platform::CountTouches(), 0);
  EXPECT_EQ(Platform::IsWindowActive(), 1);
}

TEST_F(ScriptDeliveryTest, ScriptedCloseEndsThePump) {
  ASSERT_TRUE(Headless::LoadInputScript("2 close\n").empty());
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_EQ(Platform::PumpMessages(), 0);
  Platform::PresentFrame();
  EXPECT_EQ(Platform::PumpMessages(), 0);
  EXPECT_FALSE(Platform::IsClosing());
  Platform::PresentFrame();
  EXPECT_EQ(Platform::PumpMessages(), -1);
  EXPECT_TRUE(Platform::IsClosing());
  // Passing true takes the request, so the next poll finds none, but the closing state remains and
  // the pump goes on returning -1.
  EXPECT_TRUE(Platform::PollCloseRequest(true));
  EXPECT_FALSE(Platform::PollCloseRequest(false));
  // The window stays closing once asked.
  EXPECT_EQ(Platform::PumpMessages(), -1);
}

// The bad third line does not stop the file from being used: the lines around it still take
// effect, including the close after it.
TEST_F(ScriptDeliveryTest, ScriptFileFromTheEnvironmentIsReadAtStart) {
  const std::string path = host_test::TempPath("input.txt");
  {
    // The inner block closes the stream, so the text is on disk before the platform reads it.
    std::ofstream out(path);
    out << "0 key Space down\n1 key Space up\nthis line is bad\n4 close\n";
  }
  // SetUp has cleared this variable, so it is set here, and TearDown clears it again so that it
  // does not reach later tests.
  setenv("RUNNER_INPUT", path.c_str(), 1);
  Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_EQ(KeyHeld(57), 1);
  int frames = 0;
  while (Platform::PumpMessages() == 0) {
    Platform::PresentFrame();
    // Ends the test if the close never arrives, instead of looping for ever.
    ASSERT_LT(++frames, 100);
  }
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(KeyHeld(57), 0);
  std::remove(path.c_str());
}

// Pad 1 is an XInput pad and must show in both the general and the XInput record. Pad 2 is a
// DirectInput pad and must show only in the general one.
TEST_F(ScriptDeliveryTest, ScriptedPadsFillBothRecords) {
  ASSERT_TRUE(Headless::LoadInputScript("0 pad 1 connect xinput 2 Test Pad\n"
                                        "0 pad 2 connect dinput 4\n"
                                        "1 pad 1 button 1 down\n1 pad 1 button 8 down\n"
                                        "1 pad 1 axis x 800\n1 pad 1 axis y -100\n"
                                        "1 pad 1 axis rx -1000\n"
                                        "1 pad 1 trigger left 30\n1 pad 1 hat 4500\n"
                                        "1 pad 2 button 7 down\n1 pad 2 axis z 300\n"
                                        "1 pad 2 hat 18000\n1 pad 2 axis y 700\n")
                  .empty());
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_EQ(Platform::CountGamepads(), 2);
  EXPECT_EQ(Platform::IsXInputPad(1), 1);
  EXPECT_EQ(Platform::IsXInputPad(2), 0);
  EXPECT_EQ(Platform::IsXInputPad(3), -1);
  // 0x1001 gives the type of pad 1, which is 2; pad 2 was connected with type 4.
  EXPECT_EQ(Platform::GetGamepadType(0x1001), 2);
  EXPECT_EQ(Platform::GetGamepadType(2), static_cast<int>(Platform::ControllerType::DualShock4));
  EXPECT_EQ(Platform::GetGamepadType(3), -1);
  std::string instance, product;
  ASSERT_EQ(Platform::GetGamepadNames(1, &instance, &product), 0);
  EXPECT_EQ(product, "Test Pad");
  EXPECT_EQ(Platform::GetGamepadNames(5, &instance, &product), -1);
  // The pads connect at frame 0, but their buttons, axes and hats are set at frame 1, so one
  // present is needed before reading them.
  Platform::PresentFrame();

  Platform::SetGamepadDeadZone(1, 0.15);
  Platform::GamepadState st;
  ASSERT_EQ(Platform::ReadGamepadState(1, &st), 0);
  // Outside the dead zone the value passes unchanged; 800 is not rescaled.
  EXPECT_EQ(st.X, 800);
  EXPECT_EQ(st.Y, 0);  // inside the dead zone of 150
  EXPECT_EQ(st.Rx, -1000);
  EXPECT_EQ(st.POV[0], 4500);
  // Script buttons count from 1 and the record from 0, so button 1 is entry 0, and a pressed entry
  // holds 128.
  EXPECT_EQ(st.Buttons[0], 128);   // A is button 1
  EXPECT_EQ(st.Buttons[7], 128);   // Start is button 8
  EXPECT_EQ(st.Buttons[1], 0);
  Platform::XInputState xs;
  ASSERT_EQ(Platform::ReadXInputState(1, &xs), 0);
  EXPECT_EQ(xs.Buttons[Platform::kXInputA], 1);
  EXPECT_EQ(xs.Buttons[Platform::kXInputStart], 1);
  EXPECT_EQ(xs.Buttons[Platform::kXInputDpadUp], 1);     // 45 degrees: up and right
  EXPECT_EQ(xs.Buttons[Platform::kXInputDpadRight], 1);
  EXPECT_EQ(xs.Buttons[Platform::kXInputDpadDown], 0);
  EXPECT_EQ(xs.LeftTrigger, 30);
  // Script axes run to 1000 and thumb values to 32767, so 800 becomes 26213 in whole numbers, and
  // -1000 becomes -32767, not -32768.
  EXPECT_EQ(xs.ThumbLX, 800 * 32767 / 1000);
  EXPECT_EQ(xs.ThumbRX, -32767);
  uint32_t bits = Platform::ReadGamepadBits(1);
  EXPECT_EQ(bits, Platform::kPadUp | Platform::kPadRight | Platform::PadButtonBit(1) |
                      Platform::PadButtonBit(8));

  ASSERT_EQ(Platform::ReadGamepadState(2, &st), 0);
  EXPECT_EQ(st.Z, 300);
  EXPECT_EQ(st.Y, 700);
  EXPECT_EQ(st.POV[0], 18000);
  EXPECT_EQ(st.Buttons[6], 128);
  // xs still holds pad 1's values, with a left trigger of 30, so the 0 below shows that a failed
  // read clears the record.
  EXPECT_EQ(Platform::ReadXInputState(2, &xs), -1);
  EXPECT_EQ(xs.LeftTrigger, 0);
  EXPECT_EQ(Platform::ReadGamepadBits(2), Platform::kPadDown | Platform::PadButtonBit(7));

  // A missing pad gives a cleared record with centred hats.
  st.X = 5;
  // X was set to 5 just before, so the 0 below can only come from this failed read.
  EXPECT_EQ(Platform::ReadGamepadState(4, &st), -1);
  EXPECT_EQ(st.X, 0);
  EXPECT_EQ(st.POV[0], -1);
  EXPECT_EQ(Platform::ReadGamepadBits(4), 0u);
}

// Plays one script twice from a reset platform and compares text traces of what a program would
// see, including the clock.
TEST_F(ScriptDeliveryTest, SameScriptGivesSameInputEveryRun) {
  const char* script = "0 key Z down\n3 mouse 4 5\n5 key Z up\n6 wheel 1\n";
  auto run = [&] {
    // Without this the second run would start with the first one's input state and frame count.
    Headless::Reset();
    EXPECT_TRUE(Headless::LoadInputScript(script).empty());
    Platform::StartUp();
    std::string trace;
    // Each pass pumps until the clock reaches the end of its frame, 16667 microseconds being about
    // a sixtieth of a second, then records and presents. Pass f therefore reads the input after f
    // presents.
    for (int f = 0; f < 8; ++f) {
      while (Platform::ReadMicroseconds() < (f + 1) * 16667) Platform::PumpMessages();
      int x, y;
      Platform::GetMousePosition(&x, &y);
      // One entry holds Z, mouse x, the wheel turn and the time. With the time in the trace, two
      // runs match only if the clock repeats to the microsecond.
      trace += std::to_string(KeyHeld(44)) + "," + std::to_string(x) + "," +
               std::to_string(Platform::TakeWheelRotation(true)) + "," +
               std::to_string(Platform::ReadMicroseconds()) + ";";
      Platform::PresentFrame();
    }
    return trace;
  };
  std::string first = run();
  EXPECT_EQ(first, run());
  // Equal traces alone would also pass if no input arrived. This entry needs Z held before the
  // mouse moves, as in passes 0 to 2, and the next one needs Z up, x at 4 and one wheel turn, as
  // in pass 6.
  EXPECT_NE(first.find("1,0,0"), std::string::npos);
  EXPECT_NE(first.find("0,4,1"), std::string::npos);
}

}  // namespace
