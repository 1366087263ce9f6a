// Process-wide values that the start-up sets and later code reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Version of this program: major x 100 + minor / 10 (3.24 -> 324).
extern int32_t g_ExeVersion;
extern int32_t g_TestPlay;         // 1 in test play
extern int32_t g_TestPlayOptions;  // bit 0: stop at position errors
extern std::string g_SystemLanguageName;
// The folder that plays the executable's role (the current folder at start),
// "/" separators and a trailing "/".
extern std::string g_ExeFolder;
// The game-data folder relative to g_ExeFolder, with a trailing "/" ("Data/").
extern std::string g_DataFolder;
// g_ExeFolder + g_DataFolder.
extern std::string g_GameDataPath;
extern int32_t g_TileSize;
extern int32_t g_ScreenScale;
extern int32_t g_ScreenWidth;
extern int32_t g_ScreenHeight;
// 60 divided by the game's frames per second (1 or 2).
extern int32_t g_FrameRatio;
extern int32_t g_MidiAvailable;
// The sampling mode of scaled drawing (byteSettings[18], set by the title start).
extern int32_t g_SamplingMode;
// Microsecond clock at the start of the current frame (-1 before the first;
// the frame loop sets it); the interpreter's step-limit report measures the
// frame's time against it.
extern int64_t g_FrameStartUs;
struct MonitorRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
extern MonitorRect g_StartMonitorRect;
extern std::vector<std::u16string> g_PrivateFontFiles;
extern std::string g_StartupClipboardText;
