/*
 * Gives the process-wide values their storage and starting state; nothing here computes or checks
 * them.
 */
#include "services/game_globals.h"

int32_t g_ExeVersion = 0;
int32_t g_TestPlay = 0;
int32_t g_TestPlayOptions = 0;
std::string g_SystemLanguageName;
std::string g_ExeFolder;
std::string g_DataFolder = "Data/";
// Starts empty although g_DataFolder does not, and does not follow later changes to either part.
std::string g_GameDataPath;
int32_t g_TileSize = 32;
int32_t g_ScreenScale = 1;
int32_t g_ScreenWidth = 640;
int32_t g_ScreenHeight = 480;
int32_t g_FrameRatio = 1;
int32_t g_MidiAvailable = 1;
int32_t g_SamplingMode = 0;
int64_t g_FrameStartUs = -1;
MonitorRect g_StartMonitorRect;
std::vector<std::u16string> g_PrivateFontFiles;
std::string g_StartupClipboardText;
