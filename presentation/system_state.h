// The saved system-state record of the running game (g_SystemState): the
// foreground execution context first, then the draw ratio, the frame-skip
// level, the frame and play-time counters, the screen tone and flash, and the
// further fields the shell reads. The presentation grows it; the shell uses
// the members and operations below.
#pragma once

#include <cstdint>
#include <string>

#include "gamedata/variables.h"
#include "interpreter/event_context.h"

struct Game_SystemState {
  EventContext foregroundContext;
  // The first own field: 1.0, 0.5 or 0.25 by the frame-skip level.
  float drawRatio = 1.0f;
  // The frame-skip level (kept in step with system variable 33).
  int32_t frameSkipLevel = 0;
  // Frames drawn in the last second (written by the title bar on every drawn
  // frame; the frame step copies it to system variable 32).
  int32_t framesDrawnPerSecond = 0;
  // Colour tone (each -255..255) and flash.
  int16_t toneR = 0, toneG = 0, toneB = 0;
  int16_t flashFramesLeft = 0, flashFramesTotal = 0;
  int16_t flashR = 255, flashG = 255, flashB = 255;
  uint8_t mapViewShown = 1;
  uint8_t cursorVisible = 1;
  int32_t tileImageMode = 0;
  // Numbers of the playing background music and sound (-3 by file name).
  int32_t bgmNumber = -1, bgsNumber = -1;
  std::string bgmFile, bgsFile;
  int32_t messageFontSize = 22;
  // The fields the system variables and strings address: among them the
  // frame counter (28), the play time in seconds (29), the milliseconds into
  // the current play second (30) and the frame-skip level (33).
  SystemVariableRecord variables;
  int32_t& FrameCounter() { return variables.values[28]; }

  Game_SystemState() = default;

  // Defaults of a new game: message font size by the game screen width,
  // effects off, and the frame-skip level of Game.ini applied.
  void Reset();
  // Per frame: the flash counts down.
  void UpdateTone();
  // 0 selects the draw target (the back buffer), 1 and 2 filter it (no
  // screen effects yet).
  void ApplyScreenEffect(int32_t stage);
  // The positive part of the colour tone as an additive full-screen box.
  void ApplyColorTone(int32_t a, int32_t b, int32_t c);
  // 1 when a map screenshot was captured in this frame (never yet).
  int32_t CaptureScreenshot(int32_t mode);
};

extern Game_SystemState g_SystemState;
