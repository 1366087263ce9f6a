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
//   ArchiveKeySchemeA=...  key string of archives of key scheme A (4..63 printable ASCII characters)
//   ArchiveKeySchemeB=...  key string of archives of key scheme B (4..63 printable ASCII characters)
//   ArchiveKeySchemeCSeed=n  seed from which the 45-character key string of
//                          key scheme C is derived (0..4294967295)
//   ContainerSignature=RKS1  first 4 bytes of a key-string container (4
//                          printable ASCII characters, not starting with "DX")
//   ContainerSeedOffset=n  added to a container's seed byte to seed its
//                          unscrambling (0..65535)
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
// Returns false (and keeps the defaults) when the file does not exist or is
// refused (a folder, a pipe, a link out of the game folder). A file over
// 64 KiB is read as empty.
bool LoadFormatSettings(const std::string& folder);

// The archive settings of the same file (the Archive... and Container...
// keys): our own defaults, filled in by DefaultArchiveFormatSettings. Key
// strings are never logged or printed. LoadFormatSettings sets
// g_ArchiveFormatSettings too.
struct ArchiveFormatSettings {
  std::string keySchemeA;
  std::string keySchemeB;
  uint32_t keySchemeCSeed = 0;
  std::string containerSignature;
  int32_t containerSeedOffset = 0;
};
extern ArchiveFormatSettings g_ArchiveFormatSettings;
ArchiveFormatSettings DefaultArchiveFormatSettings();
// Parses the archive keys of settings text over *settings; returns the
// number taken.
int ParseArchiveFormatSettings(const std::string& text, ArchiveFormatSettings* settings);

// What the last LoadFormatSettings did, in lines for standard error and the
// logs: every value it set (key strings and their seed as "value not shown")
// and every value or line it refused with the reason, or the refusal of the
// whole file. Empty lists when there is no file (the usual case).
struct FormatSettingsReport {
  bool fileRead = false;
  std::vector<std::string> taken;
  std::vector<std::string> refused;
  bool scramblerFromFile = false;  // a scrambler value came from the file
};
const FormatSettingsReport& LastFormatSettingsReport();
// Parses settings text over both groups of settings and says what it did.
FormatSettingsReport ParseFormatSettingsWithReport(const std::string& text, FormatSettings* settings,
                                                   ArchiveFormatSettings* archive);
// While scrambler values of the settings file are in force (the file set
// one, and g_FormatSettings still holds what the file gave): one line that
// names them, for the report of a data file that fails its check under
// them; "" otherwise.
std::string ScramblerSettingsInForce();
