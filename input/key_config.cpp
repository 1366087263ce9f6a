/*
 * Finds which key or pad button is pressed and assigns codes to three slots. The read functions
 * search the state g_Input holds from its last poll; the assignment functions work on a system
 * variable record, and InputManager reads the live one when it polls. Key codes are the scan code
 * plus 100 and pad codes 300 plus the button number, but the record keeps pad buttons as bit
 * masks, so the pad paths convert in both directions.
 */
#include "input/key_config.h"

#include "catalogue/text_catalogue.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "services/error_report.h"
#include "services/game_globals.h"

namespace {

// Only the open search passes over these keys. Asking ReadKeyboardKeyCode for one by its code,
// such as 128 for Enter, still reports it.
bool SkippedBySearch(int scan) {
  switch (scan) {
    case 14:   // Backspace
    case 28:   // Enter
    case 42:   // Left Shift
    case 54:   // Right Shift
    case 57:   // Space
    case 58:   // Caps Lock
    case 112:  // Kana
      return true;
    default:
      return false;
  }
}

struct KeyName {
  int scan;
  const char* name;
  bool translated;
};

constexpr KeyName kKeyNames[] = {
    {1, "ESC", false},     {2, "1", false},       {3, "2", false},        {4, "3", false},
    {5, "4", false},       {6, "5", false},       {7, "6", false},        {8, "7", false},
    {9, "8", false},       {10, "9", false},      {11, "0", false},       {12, "-", false},
    {14, "BS", false},     {15, "TAB", false},    {16, "Q", false},       {17, "W", false},
    {18, "E", false},      {19, "R", false},      {20, "T", false},       {21, "Y", false},
    {22, "U", false},      {23, "I", false},      {24, "O", false},       {25, "P", false},
    {26, "[", false},      {27, "]", false},      {28, "Enter", false},   {30, "A", false},
    {31, "S", false},      {32, "D", false},      {33, "F", false},       {34, "G", false},
    {35, "H", false},      {36, "J", false},      {37, "K", false},       {38, "L", false},
    {43, "\\", false},     {44, "Z", false},      {45, "X", false},       {46, "C", false},
    {47, "V", false},      {48, "B", false},      {49, "N", false},       {50, "M", false},
    {52, ".", false},      {53, "/", false},      {55, "Num *", false},   {57, "SPACE", false},
    {58, "Caps", false},   {59, "F1", false},     {60, "F2", false},      {61, "F3", false},
    {62, "F4", false},     {63, "F5", false},     {64, "F6", false},      {65, "F7", false},
    {66, "F8", false},     {67, "F9", false},     {68, "F10", false},     {69, "NumLock", false},
    {70, "Scroll", false}, {71, "Num 7", false},  {72, "Num 8", false},   {73, "Num 9", false},
    {74, "Num -", false},  {75, "Num 4", false},  {76, "Num 5", false},   {77, "Num 6", false},
    {78, "Num +", false},  {79, "Num 1", false},  {80, "Num 2", false},   {81, "Num 3", false},
    {82, "Num 0", false},  {83, "Num .", false},  {87, "F11", false},     {88, "F12", false},
    {125, "\\", false},    {144, "^", false},     {145, "@", false},      {156, "Num Enter", false},
    {181, "Num /", false}, {197, "Pause", false}, {199, "HOME", false},   {201, "PageUp", false},
    {207, "END", false},   {209, "PageDown", false}, {211, "DEL", false},
};

// The names that differ by interface language.
const char* TranslatedKeyName(int scan) {
  switch (scan) {
    case 29: return TranslateText("左Ctrl");
    case 39: return TranslateText(";");
    case 42: return TranslateText("左Shift");
    case 51: return TranslateText(",");
    case 54: return TranslateText("右Shift");
    case 56: return TranslateText("左Alt");
    case 146: return TranslateText(":");
    case 157: return TranslateText("右Ctrl");
    case 184: return TranslateText("右Alt");
    case 200: return TranslateText("↑");
    case 203: return TranslateText("←");
    case 205: return TranslateText("→");
    case 208: return TranslateText("↓");
    default: return nullptr;
  }
}

const char* PadButtonName(int button) {
  switch (button) {
    case 1: return TranslateText("ボタン1");
    case 2: return TranslateText("ボタン2");
    case 3: return TranslateText("ボタン3");
    case 4: return TranslateText("ボタン4");
    case 5: return TranslateText("ボタン5");
    case 6: return TranslateText("ボタン6");
    case 7: return TranslateText("ボタン7");
    case 8: return TranslateText("ボタン8");
    case 9: return TranslateText("ボタン9");
    case 10: return TranslateText("ボタン10");
    case 11: return TranslateText("ボタン11");
    case 12: return TranslateText("ボタン12");
    case 13: return TranslateText("ボタン13");
    case 14: return TranslateText("ボタン14");
    case 15: return TranslateText("ボタン15");
    case 16: return TranslateText("ボタン16");
    case 17: return TranslateText("ボタン17");
    case 18: return TranslateText("ボタン18");
    case 19: return TranslateText("ボタン19");
    case 20: return TranslateText("ボタン20");
    default: return "";
  }
}

// Button n (1..20) of a mask holding exactly that button's bit, else 0.
int SingleButtonOfMask(uint32_t mask) {
  // The whole mask must match: 0x40 gives 3, while 0 or a mask of two buttons such as 0x30 gives
  // 0.
  for (int n = 1; n <= 20; ++n)
    if (mask == (16u << (n - 1))) return n;
  return 0;
}

SystemVariableRecord& RecordOf(SystemVariableRecord* state) { return state ? *state : LiveSystemRecord(); }

}  // namespace

// A valid code is simply tested for being held. Otherwise scans 2..146 are searched, so Esc and
// the arrow keys are not found. With remember or newOnly set, a key must also be new since the
// previous poll. Example: Z (scan 44) returns 144 and remember stores 44 in last; a newOnly call
// in the same poll then skips it.
int32_t ReadKeyboardKeyCode(bool remember, bool newOnly, int32_t& last, int32_t code) {
  if (remember) last = 0;
  if (code >= kKeyCodeFirst && code <= kKeyCodeLast) return g_Input.keys[code - 100] ? code : 0;
  for (int scan = 2; scan <= 146; ++scan) {
    if (SkippedBySearch(scan) || !g_Input.keys[scan]) continue;
    if (!remember && !newOnly) return scan + 100;
    if (scan == last || g_Input.prevKeys[scan]) continue;
    last = remember ? scan : 0;
    return scan + 100;
  }
  last = 0;
  return 0;
}

// Here last holds the full code, not a bare number as in the keyboard search. With remember set,
// holding button 3 (bit 0x40) returns 303 once and then 0 until it is released.
int32_t ReadPadButtonCode(bool remember, bool newOnly, int32_t& last, int32_t code) {
  if (!remember && !newOnly) last = 0;
  const uint32_t bits = g_Input.padBits;
  if (code >= 301 && code <= 315) {
    if (!(bits & (16u << (code - 301)))) {
      last = 0;
      return 0;
    }
    if (last == code) return 0;
    last = remember ? code : 0;
    return code;
  }
  if (code == 300 || (code >= 316 && code <= 320)) {
    last = 0;
    return 0;
  }
  // The lowest held button decides: if it is the remembered one, the search ends with 0 and higher
  // buttons are not looked at.
  for (int n = 1; n <= 15; ++n) {
    if (!(bits & (16u << (n - 1)))) continue;
    const int32_t found = 300 + n;
    if (found == last) return 0;
    last = remember ? found : 0;
    return found;
  }
  last = 0;
  return 0;
}

std::string KeyCodeName(int32_t scan) {
  if (const char* translated = TranslatedKeyName(scan)) return translated;
  for (const KeyName& k : kKeyNames)
    if (k.scan == scan) return k.name;
  return "???";
}

// A slot outside 0..2 is ignored silently. A code out of range leaves the record unchanged and is
// reported only in test play.
void SetKeyAssignment(int32_t code, int32_t slot, bool keyboard, SystemVariableRecord* state) {
  if (slot < 0 || slot > 2) return;
  SystemVariableRecord& record = RecordOf(state);
  if (keyboard) {
    if (code == 0 || code < kKeyCodeFirst || code > kKeyCodeLast) {
      if (g_TestPlay)
        ShowErrorBox(true, TranslateText("ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"),
                     DescribeErrorLocation(), "");
      return;
    }
    auto& keys = record.keyboardKeys;
    const int32_t old = keys[static_cast<size_t>(slot)];
    // Another slot that already has this code receives the old one, so the two swap: {144, 145,
    // 146} with slot 0 set to 145 becomes {145, 144, 146}. old must be read before the slot is
    // overwritten.
    for (size_t other = 0; other < 3; ++other)
      if (static_cast<int32_t>(other) != slot && keys[other] == code) keys[other] = old;
    keys[static_cast<size_t>(slot)] = code;
    return;
  }
  if (code < kPadCodeFirst || code > kPadCodeLast) {
    if (g_TestPlay)
      ShowErrorBox(true, TranslateText("ERROR:キー設定(パッド)で範囲外(301～320外)の値を与えました"),
                   DescribeErrorLocation(), "");
    return;
  }
  // Code 301 gives 0x10 and 303 gives 0x40, the layout of padBits, so InputManager can test the
  // mask directly.
  const uint32_t mask = 16u << (code - 301);
  auto& pads = record.padButtons;
  const uint32_t old = pads[static_cast<size_t>(slot)];
  for (size_t other = 0; other < 3; ++other)
    if (static_cast<int32_t>(other) != slot && pads[other] == mask) pads[other] = old;
  pads[static_cast<size_t>(slot)] = mask;
}

// Returns codes in the form SetKeyAssignment takes. 0 stands for a bad slot or a pad mask that is
// not exactly one button.
int32_t GetKeyAssignmentCode(int32_t slot, bool keyboard, const SystemVariableRecord* state) {
  if (slot < 0 || slot > 2) return 0;
  const SystemVariableRecord& record = state ? *state : LiveSystemRecord();
  if (keyboard) return record.keyboardKeys[static_cast<size_t>(slot)];
  const int n = SingleButtonOfMask(record.padButtons[static_cast<size_t>(slot)]);
  return n ? 300 + n : 0;
}

std::string KeyAssignmentName(int32_t slot, bool keyboard) {
  if (slot < 0 || slot > 2) return {};
  const SystemVariableRecord& record = LiveSystemRecord();
  // The stored code carries the added 100, which KeyCodeName does not expect.
  if (keyboard) return KeyCodeName(record.keyboardKeys[static_cast<size_t>(slot)] - 100);
  const int n = SingleButtonOfMask(record.padButtons[static_cast<size_t>(slot)]);
  return n ? PadButtonName(n) : std::string();
}
