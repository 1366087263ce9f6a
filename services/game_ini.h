// The player's settings file Game.ini beside the executable.
#pragma once

#include <cstdint>
#include <string>

struct GameIniSettings {
  int32_t softModeFlag = 0;
  int32_t windowModeFlag = 1;   // 1 window, 0 frameless full screen, -1 full screen
  int32_t seAndBgm = 3;         // 0 none, 1 SE, 2 BGM, 3 both
  int32_t frameSkip = 0;
  std::string proxy;
  std::string proxyPort;
  int32_t screenShotFlag = 1;
  int32_t f12Reset = 1;
  int32_t displayNumber = 0;
  int32_t oldDirectXUse = 0;
  int32_t clipBoardUse = 1;
  int32_t mainTextToClipBoard = 0;
  int32_t selectedTextToClipBoardF2 = 0;
  int32_t startWindowScale = -1;  // thousandths; 0 or below: the game's own
};

extern GameIniSettings g_GameIni;

// Reads Game.ini (defaults where it is missing) and returns its Start value.
int32_t ReadGameIni();
// Writes Game.ini from g_GameIni with the given Start and FrameSkip values.
bool WriteGameIni(int32_t start, int32_t frameSkipLevel);

// The exact bytes WriteGameIni writes (CR LF line ends, the header line
// ending in CR CR LF).
std::string ComposeGameIniText(int32_t start, int32_t frameSkipLevel);
// Back to the defaults, as if the file was never read in this run.
void ResetGameIniState();
