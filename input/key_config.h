// Key configuration codes: one number space for keyboard keys and pad
// buttons. A keyboard key is 100 + its scan code (100..355); pad button n
// (1..20) is 300 + n (301..320) and stands for the pad bit 16 << (n - 1).
//
// The operations read g_Input (input/input_manager.h) and the configurable
// Decide, Cancel and Sub keys and buttons of a system-state record
// (SystemVariableRecord::keyboardKeys / padButtons; a null record means the
// live one).
#pragma once

#include <cstdint>
#include <string>

struct SystemVariableRecord;

inline constexpr int32_t kKeyCodeFirst = 100;
inline constexpr int32_t kKeyCodeLast = 355;
inline constexpr int32_t kPadCodeFirst = 301;
inline constexpr int32_t kPadCodeLast = 320;

// The key-input command's keyboard read. A code in 100..355 asks for that
// key (the code when held, else 0). Any other code searches scan codes 2..146
// (Backspace, Enter, the Shift keys, Space, Caps Lock and Kana never count)
// and returns the first held one as a code. With remember or newOnly a key
// already held at the previous poll, or equal to `last`, is passed over;
// remember keeps the returned key in `last`.
int32_t ReadKeyboardKeyCode(bool remember, bool newOnly, int32_t& last, int32_t code);
// The same for pad buttons 1..15 (codes 301..315) from g_Input.padBits.
int32_t ReadPadButtonCode(bool remember, bool newOnly, int32_t& last, int32_t code);

// Display name of a scan code ("???" for a key without a name); some names
// come from the interface text catalogue.
std::string KeyCodeName(int32_t scan);

// Sets slot 0 Decide, 1 Cancel or 2 Sub of the keyboard (keyboard true,
// codes 100..355) or the pad (codes 301..320, stored as the bit mask). A slot
// of the same kind that already holds the new value takes the old value of
// the target slot (the two swap). A code out of range changes nothing and is
// reported in test play.
void SetKeyAssignment(int32_t code, int32_t slot, bool keyboard, SystemVariableRecord* state = nullptr);
// The code of a slot: the keyboard code, or 300 + n when the pad mask is
// exactly one button's bit (else 0). 0 for a slot outside 0..2.
int32_t GetKeyAssignmentCode(int32_t slot, bool keyboard, const SystemVariableRecord* state = nullptr);
// Name of a slot of the live record: the key's name, or "ボタンn" for a pad
// slot; empty for an unusable value or slot.
std::string KeyAssignmentName(int32_t slot, bool keyboard);
