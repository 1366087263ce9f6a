// Key configuration codes: reading keys and pad buttons by code, key names,
// and the configurable Decide, Cancel and Sub assignments.
#include "catalogue/ui_language.h"
#include "input/key_config.h"
#include "tests/input/input_test_fixture.h"

namespace {

// Checks the numbering that key configuration uses and the functions that read, name and store it.
// A keyboard code is the scan code plus 100, and a pad code is 300 plus the button number, stored
// in the system record as a single bit. The table cases change an assignment and compare both
// devices' arrays. The later tests inject input, poll, and then ask the readers for a code,
// passing a `last` variable that the readers use as memory between calls.
struct AssignCase {
  const char* name;
  bool keyboard;
  int32_t code, slot;
  std::array<int32_t, 3> keyboardAfter;
  std::array<uint32_t, 3> padAfter;
};

// Each table row runs as its own test with a fresh SetUp, so every row starts from the default
// assignments and no row sees another's swap.
class KeyAssignment : public InputTest, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(KeyAssignment, SetSwapsAndStores) {
  const AssignCase& c = GetParam();
  SetKeyAssignment(c.code, c.slot, c.keyboard);
  EXPECT_EQ(LiveSystemRecord().keyboardKeys, c.keyboardAfter);
  EXPECT_EQ(LiveSystemRecord().padButtons, c.padAfter);
}

// The defaults, Z, X and C and pad buttons 1 to 3; a row that expects both unchanged shows that
// the call was ignored.
constexpr std::array<int32_t, 3> kKeys{144, 145, 146};
constexpr std::array<uint32_t, 3> kPads{0x10, 0x20, 0x40};

// A code already held by another slot is swapped, not duplicated: giving 145 to slot 0 moves that
// slot's old 144 to slot 1. Pad button n is stored as 0x10 shifted left by n - 1, so code 320,
// button 20, becomes 0x800000. The accepted ranges include their ends, 355 and 320 among them.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyAssignment,
    ::testing::Values(AssignCase{"decide_takes_cancel_key", true, 145, 0, {145, 144, 146}, kPads},
                      AssignCase{"sub_takes_decide_key", true, 144, 2, {146, 145, 144}, kPads},
                      AssignCase{"new_key", true, 130, 1, {144, 130, 146}, kPads},
                      AssignCase{"highest_key", true, 355, 0, {355, 145, 146}, kPads},
                      AssignCase{"keyboard_below_range", true, 99, 0, kKeys, kPads},
                      AssignCase{"keyboard_zero", true, 0, 0, kKeys, kPads},
                      AssignCase{"keyboard_above_range", true, 356, 0, kKeys, kPads},
                      AssignCase{"cancel_takes_sub_button", false, 303, 1, kKeys, {0x10, 0x40, 0x20}},
                      AssignCase{"button_20", false, 320, 0, kKeys, {0x800000, 0x20, 0x40}},
                      AssignCase{"pad_below_range", false, 300, 0, kKeys, kPads},
                      AssignCase{"pad_above_range", false, 321, 2, kKeys, kPads},
                      AssignCase{"slot_out_of_range", true, 130, 3, kKeys, kPads}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, OutOfRangeCodesAreReportedOnlyInTestPlay) {
  SetKeyAssignment(99, 0, true);
  // The same bad code is ignored silently here, as g_TestPlay is still 0 from SetUp.
  EXPECT_TRUE(RecordedErrorReports().empty());
  g_TestPlay = 1;
  SetKeyAssignment(99, 0, true);
  SetKeyAssignment(400, 0, false);
  // ASSERT, not EXPECT, since the next lines index both reports.
  ASSERT_EQ(RecordedErrorReports().size(), 2u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました");
  EXPECT_EQ(RecordedErrorReports()[1].line1, "ERROR:キー設定(パッド)で範囲外(301～320外)の値を与えました");
}

TEST_F(InputTest, AssignmentCodesAndNames) {
  EXPECT_EQ(GetKeyAssignmentCode(0, true), 144);
  EXPECT_EQ(GetKeyAssignmentCode(2, false), 303);
  EXPECT_EQ(GetKeyAssignmentCode(3, true), 0);
  EXPECT_EQ(GetKeyAssignmentCode(-1, false), 0);
  EXPECT_EQ(KeyAssignmentName(0, true), "Z");
  EXPECT_EQ(KeyAssignmentName(1, false), "ボタン2");
  // 0x30 holds the bits of buttons 1 and 2, so no single code fits and the result is 0 with an
  // empty name.
  LiveSystemRecord().padButtons[1] = 0x30;  // two buttons
  EXPECT_EQ(GetKeyAssignmentCode(1, false), 0);
  EXPECT_EQ(KeyAssignmentName(1, false), "");
  LiveSystemRecord().keyboardKeys[2] = 300;  // scan 200
  EXPECT_EQ(KeyAssignmentName(2, true), "↑");
  EXPECT_EQ(KeyAssignmentName(5, true), "");
  // A record other than the live one.
  SystemVariableRecord other;
  // The swap happens inside the given record: 146 was in slot 2, which receives the old 144, while
  // the live record keeps its own 144.
  SetKeyAssignment(146, 0, true, &other);
  EXPECT_EQ(other.keyboardKeys, (std::array<int32_t, 3>{146, 145, 144}));
  EXPECT_EQ(GetKeyAssignmentCode(0, true, &other), 146);
  EXPECT_EQ(LiveSystemRecord().keyboardKeys[0], 144);
}

TEST_F(InputTest, KeyNames) {
  const std::pair<int, const char*> names[] = {
      {1, "ESC"}, {2, "1"}, {10, "9"}, {11, "0"}, {28, "Enter"}, {44, "Z"}, {57, "SPACE"}, {59, "F1"},
      {68, "F10"}, {87, "F11"}, {88, "F12"}, {125, "\\"}, {144, "^"}, {156, "Num Enter"}, {211, "DEL"},
      {29, "左Ctrl"}, {42, "左Shift"}, {203, "←"}, {0, "???"}, {13, "???"}, {255, "???"}, {-5, "???"}};
  for (const auto& [scanCode, name] : names) EXPECT_EQ(KeyCodeName(scanCode), name) << scanCode;
  const int32_t saved = g_UiLanguage;
  // Only names that contain words change with the language; the letter Z reads the same in both.
  g_UiLanguage = 1;
  EXPECT_EQ(KeyCodeName(42), "Left Shift");
  EXPECT_EQ(KeyCodeName(44), "Z");
  g_UiLanguage = saved;
}

TEST_F(InputTest, KeyboardSearchSkipsEnterAndFindsTheLowestKey) {
  Key(scan::Z, true);
  Key(scan::Enter, true);
  Key(scan::Up, true);
  Poll();
  int32_t last = 0;
  // Enter would be 128, lower than Z's 144, yet the search passes it over; a last argument of 0
  // means search, any other value asks about that one key.
  EXPECT_EQ(ReadKeyboardKeyCode(false, false, last, 0), 144);
  EXPECT_EQ(ReadKeyboardKeyCode(false, false, last, 128), 128);  // Enter asked by code
  EXPECT_EQ(ReadKeyboardKeyCode(false, false, last, 300), 300);  // Up asked by code
  EXPECT_EQ(ReadKeyboardKeyCode(false, false, last, 145), 0);
  Key(scan::Z, false);
  Poll();
  EXPECT_EQ(ReadKeyboardKeyCode(false, false, last, 0), 0);  // Enter and Up are never found
}

TEST_F(InputTest, KeyboardSearchWithMemoryReportsAKeyOncePerPress) {
  int32_t last = 0;
  std::vector<int32_t> results;
  const bool held[] = {true, true, true, false, true};
  for (bool h : held) {
    Key(scan::X, h);
    Poll();
    // With memory on, a held key answers only while it differs from `last`; the poll with X up
    // clears the memory, so the fifth poll reports 145 again.
    results.push_back(ReadKeyboardKeyCode(true, false, last, 0));
  }
  EXPECT_EQ(results, (std::vector<int32_t>{145, 0, 0, 0, 145}));
  // newOnly without memory: the key equal to `last` is passed over, and so is
  // a key held at the previous poll.
  EXPECT_EQ(last, 45);
  // `last` is still 45, the scan code of X and not its code 145, so X is skipped; finding nothing
  // sets `last` to 0.
  EXPECT_EQ(ReadKeyboardKeyCode(false, true, last, 0), 0);
  EXPECT_EQ(last, 0);
  // Now X is found, because it was up at the poll before the latest one; without memory `last`
  // stays 0.
  EXPECT_EQ(ReadKeyboardKeyCode(false, true, last, 0), 145);
  EXPECT_EQ(last, 0);
  // This second poll with X still down makes it a key held before, so newOnly rejects it.
  Poll();
  EXPECT_EQ(ReadKeyboardKeyCode(false, true, last, 0), 0);
}

TEST_F(InputTest, PadButtonReadsWithMemory) {
  Script({"pad 1 connect dinput 1", "pad 1 button 2 down"});
  int32_t last = 0;
  std::vector<int32_t> results;
  for (int i = 0; i < 3; ++i) {
    Poll();
    results.push_back(ReadPadButtonCode(true, false, last, 0));
  }
  // Script only pumps the platform; the release reaches g_Input with the Poll that follows.
  Script({"pad 1 button 2 up"});
  Poll();
  results.push_back(ReadPadButtonCode(true, false, last, 0));
  Script({"pad 1 button 2 down"});
  Poll();
  results.push_back(ReadPadButtonCode(true, false, last, 0));
  EXPECT_EQ(results, (std::vector<int32_t>{302, 0, 0, 0, 302}));

  // By code: held gives the code, a code of 316..320 or 300 gives 0.
  last = 0;
  EXPECT_EQ(ReadPadButtonCode(false, false, last, 302), 302);
  EXPECT_EQ(ReadPadButtonCode(false, false, last, 301), 0);
  Script({"pad 1 button 17 down"});
  Poll();
  // The bit for button 17 is set in padBits, so the 0 for code 317 below comes from the reader's
  // limit and not from a missing press.
  EXPECT_EQ(g_Input.padBits & (16u << 16), 16u << 16);
  EXPECT_EQ(ReadPadButtonCode(false, false, last, 317), 0);
  EXPECT_EQ(ReadPadButtonCode(false, false, last, 300), 0);
  // The search sees only buttons 1..15: with button 2 released, nothing.
  Script({"pad 1 button 2 up"});
  Poll();
  // Button 17 is still down here and does not count.
  EXPECT_EQ(ReadPadButtonCode(false, false, last, 0), 0);
  // Button 15 is the last the search sees, button 16 is past it.
  Script({"pad 1 button 15 down"});
  Poll();
  EXPECT_EQ(ReadPadButtonCode(false, false, last, 0), 315);
  Script({"pad 1 button 15 up", "pad 1 button 16 down"});
  Poll();
  EXPECT_EQ(ReadPadButtonCode(false, false, last, 0), 0);
}

}  // namespace
