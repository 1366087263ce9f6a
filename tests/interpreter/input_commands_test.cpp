// Key input, auto input and input control commands under input injected
// into the headless platform and polled as the frame loop polls it: key
// waits that answer only fresh presses, the basic buttons and directions,
// the mouse and the pad, auto input for exactly one poll (its Enter
// confirming an open name entry), and input groups and keys switched off.
#include <gtest/gtest.h>

#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "platform/host/headless.h"
#include "platform/host/text_entry_input.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

constexpr int kEnter = 28, kEsc = 1, kZ = 44, kX = 45, kSpace = 57, kUp = 200, kLeftShift = 42;
constexpr int32_t kWaitForKey = 0x80;
int32_t KeyFlags(int32_t kind, int32_t sub = 0, int32_t accept = 0) { return sub | accept | kind << 8; }
constexpr int32_t kBasic = 0, kKeyboard = 1, kPad = 2, kMouse = 3, kSticks = 4, kHat = 5, kTouch = 6;

class InputCommandTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(1, MakeCommonEvent({})));
    Platform::Headless::Reset();
    g_Input = InputManager();
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    g_ScreenScale = 1;
    g_RuntimeState.textEntryOpen = 0;
    g_SystemState.variables.values[39] = -1;
  }
  void TearDown() override {
    g_Input = InputManager();
    g_RuntimeState.textEntryOpen = 0;
    Platform::Headless::Reset();
    InterpreterTest::TearDown();
  }
  static void Key(int scan, bool down) { Platform::Headless::InjectKey(scan, down); }
  // Applies script lines at once (one script replaces the one before).
  static void Script(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += "0 " + l + "\n";
    const auto errors = Platform::Headless::LoadInputScript(text);
    ASSERT_TRUE(errors.empty()) << errors.front();
    Platform::PumpMessages();
  }
  // One frame: the input poll, then the context.
  static void Frame(EventContext& context) {
    Platform::PumpMessages();
    g_Input.Poll();
    RunFrames(context, 1);
  }
  // Runs one key-input line without waiting and returns what it stored.
  int32_t ReadNow(int32_t flags, int32_t code = 0, bool withCode = false) {
    std::vector<int32_t> args{123, 2000001, flags | (withCode ? 0x1000 : 0)};
    if (withCode) args.push_back(code);
    lines_ = CommandListBuilder().Add(0, args).Build();
    SetVar(1, -77);
    context_.Start(lines_, -1, 0);
    Platform::PumpMessages();
    g_Input.Poll();
    RunFrames(context_, 1);
    return Var(1);
  }
  std::vector<EventCommandLine> lines_;
  EventContext context_;
};

TEST_F(InputCommandTest, KeyboardWaitAnswersOnlyAFreshPress) {
  Key(kZ, true);
  Platform::PumpMessages();
  g_Input.Poll();
  SetVar(1, 5);
  auto lines = CommandListBuilder().Add(0, {123, 2000001, KeyFlags(kKeyboard) | kWaitForKey}).Add(0, {121, 2000002, 1, 0, 0}).Build();
  EventContext context;
  context.Start(lines, -1, 0);
  Frame(context);  // Z still held from before the wait
  EXPECT_EQ(context.waitKey, 1);
  for (int i = 0; i < 3; ++i) Frame(context);
  EXPECT_EQ(Var(1), 5);  // the variable keeps its value while waiting
  EXPECT_EQ(Var(2), 0);
  Key(kSpace, true);  // never answers an any-key wait
  Key(kUp, true);     // arrow keys lie beyond the searched scan codes
  Frame(context);
  EXPECT_EQ(Var(1), 5);
  Key(kX, true);
  Frame(context);
  EXPECT_EQ(Var(1), 100 + kX);
  EXPECT_EQ(context.waitKey, 0);
  Frame(context);
  EXPECT_EQ(Var(2), 1);  // the list went on
}

// A called common event waits on a key when the edited data is read again
// and its list no longer reaches the waiting line: the wait ends without
// reading a key, and the caller goes on.
TEST_F(InputCommandTest, AKeyWaitWhoseLineAReloadRemovedEnds) {
  auto waiting = CommandListBuilder()
                     .Add(0, {121, 2000003, 1, 0, 0})
                     .Add(0, {121, 2000003, 2, 0, 0})
                     .Add(0, {123, 2000001, KeyFlags(kKeyboard) | kWaitForKey})
                     .Build();
  LoadCommonEventFile({MakeCommonEvent({}), MakeCommonEvent(waiting)});
  auto lines = CommandListBuilder().Add(0, {EventCommandCode::CallCommonEvent, 500001, 0}).Add(0, {121, 2000002, 1, 0, 0}).Build();
  EventContext caller;
  caller.Start(lines, -1, -1);
  for (int i = 0; i < 3; ++i) Frame(caller);
  ASSERT_EQ(caller.children.size(), 1u);
  ASSERT_EQ(caller.children.front().waitKey, 1);
  ASSERT_EQ(Var(3), 2);

  LoadCommonEventFile({MakeCommonEvent({}), MakeCommonEvent(CommandListBuilder().Add(0, {121, 2000003, 7, 0, 0}).Build())});
  ASSERT_LT(g_CommonEvents[1].commands.size(), 3u) << "the waiting line is gone";
  SetVar(1, 5);
  Frame(caller);
  Frame(caller);
  EXPECT_TRUE(caller.children.empty() || caller.children.front().waitKey == 0);
  EXPECT_EQ(Var(1), 5) << "no key was read";
  EXPECT_EQ(Var(2), 1) << "the caller went on";
  EXPECT_TRUE(caller.IsIdle());
}

TEST_F(InputCommandTest, ImmediateReadsOfKeysButtonsAndDirections) {
  EXPECT_EQ(ReadNow(KeyFlags(kKeyboard)), 0);
  EXPECT_EQ(ReadNow(KeyFlags(kBasic, 0, 0x70)), 0);
  Key(kUp, true);
  Key(kZ, true);
  EXPECT_EQ(ReadNow(KeyFlags(kKeyboard)), 100 + kZ);
  EXPECT_EQ(ReadNow(KeyFlags(kKeyboard), 100 + kUp, true), 100 + kUp);  // one key by its code
  EXPECT_EQ(ReadNow(KeyFlags(kBasic, 1)), 8);
  EXPECT_EQ(ReadNow(KeyFlags(kBasic, 3)), 8);
  EXPECT_EQ(ReadNow(KeyFlags(kBasic, 4)), 0);
  EXPECT_EQ(ReadNow(KeyFlags(kBasic, 7)), 8);
  Key(kEnter, true);
  Key(kEsc, true);
  // Decide is looked at before cancel.
  EXPECT_EQ(ReadNow(KeyFlags(kBasic, 0, 0x30)), 10);
  EXPECT_EQ(ReadNow(KeyFlags(kBasic, 0, 0x20)), 11);
  Key(kLeftShift, true);
  EXPECT_EQ(ReadNow(KeyFlags(kBasic, 0, 0x40)), 12);
  EXPECT_EQ(ReadNow(KeyFlags(9)), 0);  // a kind without a meaning
}

TEST_F(InputCommandTest, DecideWaitAnswersItsPressAndHoldsDirectionsWhileHeld) {
  auto lines = CommandListBuilder().Add(0, {123, 2000001, KeyFlags(kBasic, 1, 0x10) | kWaitForKey}).Build();
  EventContext context;
  context.Start(lines, -1, 0);
  SetVar(1, 0);
  Frame(context);
  Key(kEnter, true);
  Frame(context);
  EXPECT_EQ(Var(1), 10);
  // With setting 59 = 1 decide held keeps the directions back.
  g_SystemState.variables.values[59] = 1;
  SetVar(1, 0);
  context.Start(lines, -1, 0);
  Frame(context);
  Key(kUp, true);
  Frame(context);
  EXPECT_EQ(Var(1), 0);
  Key(kEnter, false);
  Key(kUp, false);
  Frame(context);
  Key(kUp, true);
  Frame(context);
  EXPECT_EQ(Var(1), 8);
}

TEST_F(InputCommandTest, MousePadHatSticksAndTouch) {
  Platform::Headless::InjectMouse(100, 50, Platform::kMouseLeft);
  EXPECT_EQ(ReadNow(KeyFlags(kMouse, 0, 0x70)), 20);
  EXPECT_EQ(ReadNow(KeyFlags(kMouse, 1)), 100);
  EXPECT_EQ(ReadNow(KeyFlags(kMouse, 2)), 50);
  Script({"pad 1 connect dinput 1", "pad 1 button 3 down", "pad 1 hat 4500", "pad 1 axis x 1000"});
  EXPECT_EQ(ReadNow(KeyFlags(kPad)), 303);
  EXPECT_EQ(ReadNow(KeyFlags(kPad), 316, true), 0);
  EXPECT_EQ(ReadNow(KeyFlags(kHat, 3)), 8);
  EXPECT_EQ(ReadNow(KeyFlags(kHat, 6)), 6);
  EXPECT_EQ(ReadNow(KeyFlags(kHat, 2)), 9);
  EXPECT_EQ(ReadNow(KeyFlags(kSticks, 2)), 1000);
  EXPECT_EQ(ReadNow(KeyFlags(kSticks, 3)), 0);
  EXPECT_EQ(ReadNow(KeyFlags(kSticks, 4)), 1000);
  Script({"pad 1 axis x 0", "pad 1 axis y 1000"});
  EXPECT_EQ(ReadNow(KeyFlags(kSticks, 3)), 900);
  Script({"pad 1 axis x -1000", "pad 1 axis y 0"});
  EXPECT_EQ(ReadNow(KeyFlags(kSticks, 3)), 1800);
  // No touch: -1, and a wait for it ends at once with -1.
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 1), 0, true), -1);
  Script({"touch 7 30 40"});
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 1), 0, true), 30);
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 3), 0, true), 7);
}

// Variable operation plus reads the mouse and the pad kind as the frame's
// input poll left them: the buttons 2 in the frame of the press, 1 while
// held; the position in game pixels and its change since the last frame.
TEST_F(InputCommandTest, VariablePlusReadsTheMouseAndThePadKind) {
  constexpr int32_t kGameCategory = 3 << 12;
  constexpr int32_t kLeft = 7, kRight = 8, kMiddle = 9, kMoveX = 11, kMoveY = 12, kX = 20, kY = 21, kPadKind = 27;
  const std::vector<int32_t> items{kLeft, kRight, kMiddle, kX, kY, kMoveX, kMoveY, kPadKind};
  // One frame: the poll, then one line per item into variables 1, 2, ...
  auto frame = [&]() {
    CommandListBuilder list;
    for (size_t i = 0; i < items.size(); ++i) {
      SetVar(static_cast<int32_t>(i + 1), -77);
      list.Add(0, {EventCommandCode::VariableOperationPlus, kVar0 + static_cast<int32_t>(i + 1), kGameCategory, items[i]});
    }
    lines_ = list.Build();
    context_.Start(lines_, -1, 0);
    Platform::PumpMessages();
    g_Input.Poll();
    RunFrames(context_, 1);
    std::vector<int32_t> read;
    for (size_t i = 0; i < items.size(); ++i) read.push_back(Var(static_cast<int32_t>(i + 1)));
    return read;
  };
  using Row = std::vector<int32_t>;
  Platform::Headless::InjectMouse(100, 50, Platform::kMouseLeft);
  EXPECT_EQ(frame(), (Row{2, 0, 0, 100, 50, 100, 50, -1}));  // no pad: -1
  Platform::Headless::InjectMouse(130, 40, Platform::kMouseLeft | Platform::kMouseMiddle);
  EXPECT_EQ(frame(), (Row{1, 0, 2, 130, 40, 30, -10, -1}));
  Platform::Headless::InjectMouse(130, 40, Platform::kMouseRight);
  EXPECT_EQ(frame(), (Row{0, 2, 0, 130, 40, 0, 0, -1}));
  EXPECT_EQ(frame(), (Row{0, 1, 0, 130, 40, 0, 0, -1}));
  // The first pad: 1 for an XInput pad, 0 for another kind.
  Script({"pad 1 connect xinput 2"});
  EXPECT_EQ(frame().back(), 1);
  Platform::Headless::Reset();
  Script({"pad 1 connect dinput 1"});
  EXPECT_EQ(frame().back(), 0);
}

TEST_F(InputCommandTest, StickAndTriggerReadsBySubCode) {
  // Every axis its own value, so that a sub-code reading the wrong axis shows;
  // the pad's axes are taken as they are (setting 146 off: Rx and Ry are the
  // right stick, and such a pad has no triggers).
  int32_t& padAxesSetting = LiveSystemRecord().values[146];
  const int32_t keptSetting = padAxesSetting;
  padAxesSetting = 0;
  Script({"pad 1 connect dinput 1", "pad 1 axis x 700", "pad 1 axis y -800", "pad 1 axis z 300", "pad 1 axis rx 400",
          "pad 1 axis ry -500", "pad 1 axis rz 600"});
  struct Row {
    int32_t sub, expected;
  } rows[] = {
      {1, -800}, {2, 700},  {3, 3111}, {4, 1063}, {5, -500}, {6, 400},  {7, 3086}, {8, 640},
      {9, -1},   {10, -1},  {11, 300}, {12, 400}, {13, -500}, {14, 600}, {0, 0},    {15, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ReadNow(KeyFlags(kSticks, r.sub)), r.expected) << "sub-code " << r.sub;
  // A pad that reports its triggers: 0..255 read as 0..1000.
  Script({"pad 1 connect xinput", "pad 1 trigger left 51", "pad 1 trigger right 255"});
  EXPECT_EQ(ReadNow(KeyFlags(kSticks, 9)), 200);
  EXPECT_EQ(ReadNow(KeyFlags(kSticks, 10)), 1000);
  padAxesSetting = keptSetting;
}

TEST_F(InputCommandTest, HatReadsBySubCode) {
  struct Row {
    int32_t hat, sub, expected;
  } rows[] = {
      // Four ways from the snapped hat; a hat between the sectors gives 0.
      {0, 1, 8}, {9000, 1, 6}, {18000, 1, 2}, {27000, 1, 4}, {1000, 1, 0},
      // Exactly eight ways.
      {0, 2, 8}, {4500, 2, 9}, {9000, 2, 6}, {13500, 2, 3}, {18000, 2, 2}, {22500, 2, 1}, {27000, 2, 4},
      {31500, 2, 7}, {1000, 2, 0},
      // One direction each, sector ends included.
      {4500, 3, 8}, {31500, 3, 8}, {4501, 3, 0}, {31499, 3, 0},
      {13500, 4, 2}, {22500, 4, 2}, {13499, 4, 0}, {22501, 4, 0},
      {22500, 5, 4}, {31500, 5, 4}, {22499, 5, 0}, {31501, 5, 0},
      {4500, 6, 6}, {13500, 6, 6}, {4499, 6, 0}, {13501, 6, 0},
      // Vertical: down before up; horizontal: left before right.
      {18000, 7, 2}, {0, 7, 8}, {9000, 7, 0},
      {27000, 8, 4}, {9000, 8, 6}, {0, 8, 0}, {31500, 8, 4}, {13500, 8, 6},
      // Sub-codes without a meaning, and a centred hat.
      {0, 0, 0}, {0, 9, 0}, {-1, 2, 0}, {-1, 3, 0},
  };
  for (const Row& r : rows) {
    g_Input = InputManager();
    Script({"pad 1 connect dinput 1", "pad 1 hat " + std::to_string(r.hat)});
    EXPECT_EQ(ReadNow(KeyFlags(kHat, r.sub)), r.expected) << "hat " << r.hat << " sub-code " << r.sub;
  }
}

TEST_F(InputCommandTest, MouseButtonsInOrderWheelAndSubCodes) {
  struct Row {
    int buttons;
    int32_t accept, expected;
  } rows[] = {
      {Platform::kMouseRight, 0x70, 21},
      {Platform::kMouseMiddle, 0x70, 22},
      {Platform::kMouseLeft | Platform::kMouseRight, 0x20, 21},
      {Platform::kMouseRight | Platform::kMouseMiddle, 0x60, 21},
      {Platform::kMouseRight, 0x50, 0},
      {Platform::kMouseMiddle, 0x30, 0},
      {0, 0x70, 0},
  };
  for (const Row& r : rows) {
    Platform::Headless::InjectMouse(10, 20, r.buttons);
    EXPECT_EQ(ReadNow(KeyFlags(kMouse, 0, r.accept)), r.expected) << r.buttons << " " << r.accept;
  }
  Script({"wheel 3"});
  EXPECT_EQ(ReadNow(KeyFlags(kMouse, 3)), 3);
  EXPECT_EQ(ReadNow(KeyFlags(kMouse, 4)), 0);
}

TEST_F(InputCommandTest, MouseWaitAnswersAPressNotAHold) {
  Platform::Headless::InjectMouse(10, 20, Platform::kMouseRight);
  Platform::PumpMessages();
  g_Input.Poll();
  auto lines = CommandListBuilder().Add(0, {123, 2000001, KeyFlags(kMouse, 0, 0x70) | kWaitForKey}).Build();
  EventContext context;
  SetVar(1, 5);
  context.Start(lines, -1, 0);
  for (int i = 0; i < 3; ++i) Frame(context);
  EXPECT_EQ(context.waitKey, 1);
  EXPECT_EQ(Var(1), 5);
  Platform::Headless::InjectMouse(10, 20, 0);
  Frame(context);
  Platform::Headless::InjectMouse(10, 20, Platform::kMouseMiddle);
  Frame(context);
  EXPECT_EQ(Var(1), 22);
  EXPECT_EQ(context.waitKey, 0);
}

TEST_F(InputCommandTest, ImmediateDirectionReadsBySubCode) {
  constexpr int kDown = 208, kLeft = 203, kRight = 205;
  struct Row {
    std::vector<int> keys;
    int32_t sub, expected;
  } rows[] = {
      {{kLeft}, 5, 4},  {{kLeft}, 6, 0},        {{kLeft}, 8, 4},         {{kLeft}, 2, 4},  {{kLeft}, 1, 4},
      {{kRight}, 6, 6}, {{kRight}, 5, 0},       {{kRight}, 8, 6},        {{kRight}, 2, 6}, {{kUp, kRight}, 2, 9},
      {{kUp, kRight}, 8, 6}, {{kUp, kRight}, 7, 8}, {{kDown, kLeft}, 2, 1}, {{kDown, kLeft}, 4, 2},
      {{kDown, kLeft}, 8, 4}, {{kDown}, 2, 2},  {{kLeft}, 0, 0},         {{kLeft}, 9, 0},  {{}, 8, 0},
  };
  for (const Row& r : rows) {
    Platform::Headless::Reset();
    g_Input = InputManager();
    for (int k : r.keys) Key(k, true);
    EXPECT_EQ(ReadNow(KeyFlags(kBasic, r.sub)), r.expected) << "sub-code " << r.sub << " keys " << r.keys.size();
  }
}

TEST_F(InputCommandTest, DirectionWaitsAnswerAFreshPress) {
  constexpr int kDown = 208, kLeft = 203, kRight = 205;
  struct Row {
    std::vector<int> keys;
    int32_t sub, expected;
  } rows[] = {
      {{kLeft}, 5, 4}, {{kRight}, 6, 6}, {{kRight}, 8, 6}, {{kLeft}, 8, 4}, {{kDown, kLeft}, 2, 1}, {{kUp}, 2, 8},
      {{kDown}, 7, 2},
  };
  for (const Row& r : rows) {
    Platform::Headless::Reset();
    g_Input = InputManager();
    auto lines = CommandListBuilder().Add(0, {123, 2000001, KeyFlags(kBasic, r.sub) | kWaitForKey}).Build();
    EventContext context;
    SetVar(1, 0);
    context.Start(lines, -1, 0);
    Frame(context);
    EXPECT_EQ(context.waitKey, 1);
    for (int k : r.keys) Key(k, true);
    Frame(context);
    EXPECT_EQ(Var(1), r.expected) << "sub-code " << r.sub;
    EXPECT_EQ(context.waitKey, 0) << "sub-code " << r.sub;
  }
  // The other side's press does not end a one-direction wait.
  Platform::Headless::Reset();
  g_Input = InputManager();
  auto lines = CommandListBuilder().Add(0, {123, 2000001, KeyFlags(kBasic, 6) | kWaitForKey}).Build();
  EventContext context;
  SetVar(1, 0);
  context.Start(lines, -1, 0);
  Frame(context);
  Key(kLeft, true);
  Frame(context);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(context.waitKey, 1);
}

TEST_F(InputCommandTest, HeldDirectionAnswersOnItsRepeatUnlessDecideHoldsItBack) {
  constexpr int kLeft = 203;
  // Setting 3: bit 0 holds the directions back while decide is held, but
  // decide's own repeat does not answer (only the value 1 lets it).
  g_SystemState.variables.values[59] = 3;
  Key(kEnter, true);
  Key(kLeft, true);
  Platform::PumpMessages();
  g_Input.Poll();
  auto lines = CommandListBuilder().Add(0, {123, 2000001, KeyFlags(kBasic, 5, 0x10) | kWaitForKey}).Build();
  EventContext context;
  SetVar(1, 0);
  context.Start(lines, -1, 0);
  for (int i = 0; i < 60; ++i) Frame(context);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(context.waitKey, 1);
  Key(kEnter, false);
  for (int i = 0; i < 60 && context.waitKey != 0; ++i) Frame(context);
  EXPECT_EQ(Var(1), 4);  // left still held: its repeat answers
}

TEST_F(InputCommandTest, TouchYIsScaledAndClampedAndOtherSubCodesGiveMinusOne) {
  g_ScreenScale = 2;
  Script({"touch 5 -40 2000"});
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 1), 0, true), 0);
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 2), 0, true), 240);
  Script({"touch 5 90 77"});
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 1), 0, true), 45);
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 2), 0, true), 38);
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 4), 0, true), -1);
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 0), 0, true), -1);
  EXPECT_EQ(ReadNow(KeyFlags(kTouch, 2), 1, true), -1);  // no second touch
}

TEST_F(InputCommandTest, AutoInputActsInTheNextPollOnly) {
  auto lines = CommandListBuilder()
                   .Add(0, {125, 0x01 | 0x80})
                   .Add(0, {125, 1 << 28, 50})     // clamped to code 100: scan 0
                   .Add(0, {125, 1 << 28, 100 + kZ})
                   .Add(0, {125, static_cast<int32_t>(2u << 28) | 0x01 | 0x08 | 0x10, 120, 90})
                   .Build();
  EventContext context;
  context.Start(lines, -1, 0);
  RunFrames(context, 1);
  Platform::PumpMessages();
  g_Input.Poll();
  EXPECT_EQ(g_Input.buttons[0], 1);
  EXPECT_EQ(g_Input.up, 1);
  EXPECT_EQ(g_Input.keys[0], 1);
  EXPECT_EQ(g_Input.keys[kZ], 1);
  EXPECT_EQ(g_Input.mouseNow[0], 1);
  EXPECT_EQ(g_Input.mouseX, 120);
  EXPECT_EQ(g_Input.wheel, 120);  // bits 0x08 and 0x10 both read args[2]
  Platform::PumpMessages();
  g_Input.Poll();
  EXPECT_EQ(g_Input.buttons[0], 0);
  EXPECT_EQ(g_Input.keys[kZ], 0);
  EXPECT_EQ(g_Input.mouseNow[0], 0);
}

TEST_F(InputCommandTest, AutoInputEnterConfirmsAnOpenNameEntry) {
  auto entry = CommandListBuilder().Add(0, {EventCommandCode::StringOperation, 3000000, 3, 20}).Build();
  EventContext typing;
  typing.Start(entry, -1, 0);
  RunFrames(typing, 1);
  ASSERT_NE(typing.textInputHandle, 0);
  Platform::Host::TypeIntoTextEntry("Ann");
  Frame(typing);
  EXPECT_NE(typing.textInputHandle, 0);  // typing alone does not finish it
  auto press = CommandListBuilder().Add(0, {125, 1 << 28, 100 + kEnter}).Build();
  EventContext presser;
  presser.Start(press, -1, 0);
  RunFrames(presser, 1);
  Frame(typing);
  EXPECT_EQ(typing.textInputHandle, 0);
  EXPECT_EQ(g_Variables.GetString(3000000), "Ann");
  EXPECT_EQ(g_SystemState.variables.values[39], 0);  // confirmed, not cancelled
  EXPECT_EQ(g_RuntimeState.textEntryOpen, 0);
}

TEST_F(InputCommandTest, InputControlSwitchesGroupsKeysMouseAndPad) {
  struct Case {
    int32_t word;
    uint8_t decideRead, decidePlayer;
  } cases[] = {{0x01 | 0x100, 1, 0}, {0x01 | 0x200, 0, 0}, {0x01, 1, 1}};
  for (const Case& c : cases) {
    auto lines = CommandListBuilder().Add(0, {126, c.word}).Build();
    EventContext context;
    context.Start(lines, -1, 0);
    RunFrames(context, 1);
    EXPECT_EQ(g_Input.decideInput, c.decideRead) << c.word;
    EXPECT_EQ(g_Input.decidePlayer, c.decidePlayer) << c.word;
    EXPECT_EQ(g_Input.cancelPlayer, 1);
  }
  // Decide off: Enter no longer reaches the key input.
  auto off = CommandListBuilder().Add(0, {126, 0x01 | 0x200}).Build();
  EventContext context;
  context.Start(off, -1, 0);
  RunFrames(context, 1);
  Key(kEnter, true);
  EXPECT_EQ(ReadNow(KeyFlags(kBasic, 0, 0x10)), 0);
  // All keys off by the literal -1; a variable holding -1 switches code 100.
  SetVar(3, -1);
  auto keys = CommandListBuilder()
                  .Add(0, {126, (1 << 28) | 0x100 | 0, -1})
                  .Add(0, {126, (1 << 28) | 0, 2000003})
                  .Add(0, {126, (1 << 28) | 0x100 | 1})
                  .Build();
  context.Start(keys, -1, 0);
  RunFrames(context, 1);
  EXPECT_EQ(g_Input.keyEnabled[kZ], 0);
  EXPECT_EQ(g_Input.keyEnabled[0], 1);
  EXPECT_EQ(g_Input.mouseInput, 0);
  Key(kZ, true);
  EXPECT_EQ(ReadNow(KeyFlags(kKeyboard)), 0);
  Key(kZ, false);
  // Every device at once: all keys, the mouse and the pads off, then on.
  for (const uint8_t on : {0, 1}) {
    SCOPED_TRACE(on);
    auto all = CommandListBuilder().Add(0, {126, (1 << 28) | (on ? 0 : 0x100) | 3}).Build();
    context.Start(all, -1, 0);
    RunFrames(context, 1);
    for (size_t k = 0; k < 256; ++k) EXPECT_EQ(g_Input.keyEnabled[k], on) << k;
    EXPECT_EQ(g_Input.mouseInput, on);
    EXPECT_EQ(g_Input.padInput, on);
  }
}

}  // namespace
