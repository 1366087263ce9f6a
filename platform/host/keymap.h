// The keyboard table: SDL scancodes (physical key positions) to the
// DirectInput scan codes that game data stores. Internal to platform/host.
#pragma once

#include <vector>

namespace Platform::Host {

// Scan code of a physical key, 0 when the key has none.
int ScanCodeFromSdlScancode(int sdlScancode);

// The same, honouring the Japanese layout: when the layout puts "^", "@" or
// ":" on the keys beside the digits and letters (SDL key codes), those keys
// report the Japanese scan codes 144, 145 and 146.
int ScanCodeFromSdlKey(int sdlScancode, int sdlKeycode);

// The SDL scancodes of every key of a PC keyboard (full-size 104/105-key
// keyboards, the Japanese 109-key keyboard, and the common media keys).
const std::vector<int>& PcKeyboardSdlScancodes();

// Keys that share a scan code with another key of the list because the
// systems report the same position under two names (the ISO key beside
// Enter is the backslash key).
const std::vector<int>& AliasSdlScancodes();

}  // namespace Platform::Host
