// Format settings: the values that decide whether the game's data files can be
// read at all and that the data files themselves do not carry (the strides
// and the shift of the data-file scrambler). Our defaults are built in; a
// game folder may override any of them in the text file "RunnerFormat.ini"
// beside Game.ini, one "Key=Value" per line:
//
//   ScramblerStride1=1     stride of the first scrambling pass (1..64)
//   ScramblerStride2=2     stride of the second pass (1..64)
//   ScramblerStride3=5     stride of the third pass (1..64)
//   ScramblerShift=4       right shift of each generator draw (0..14)
//
// Blank lines and lines starting with ";" or "#" are ignored; a "[section]"
// line is ignored; keys match case-insensitively; a value outside its range
// keeps the default. The runtime and the test-side file writer use the same
// g_FormatSettings, so they always agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FormatSettings {
  int32_t scramblerStrides[3] = {1, 2, 5};
  int32_t scramblerShift = 4;
};

// Name of the settings file inside the game folder.
inline constexpr const char* kFormatSettingsFileName = "RunnerFormat.ini";

// The settings in force (the built-in defaults until LoadFormatSettings).
extern FormatSettings g_FormatSettings;

// The built-in defaults.
FormatSettings DefaultFormatSettings();

// Parses settings text over the defaults. Unknown keys are ignored. Returns
// the number of settings taken from the text.
int ParseFormatSettings(const std::string& text, FormatSettings* settings);

// Reads "<folder>RunnerFormat.ini" (folder empty or ending in "/") as a loose
// file and sets g_FormatSettings to the defaults overridden by the file.
// Returns false (and keeps the defaults) when the file does not exist.
bool LoadFormatSettings(const std::string& folder);
