// The unsaved state of the running game. The title start replaces it by a
// freshly constructed one. Presentation code adds its members here (pending
// message and choice texts, transitions, the captured still image, ...).
#pragma once

#include <cstdint>
#include <string>

enum class SceneState : int32_t { Quit = -1, ReturnToTitle = 0, Running = 1 };

struct RuntimeState {
  SceneState sceneState = SceneState::ReturnToTitle;
  // A data reload waits for the next frame step; the error box is silent
  // while it is set.
  uint8_t reloadPending = 0;

  // Pending player transfer (half tiles).
  uint8_t transferPending = 0;
  int32_t transferMap = 0;
  int32_t transferX = 0;
  int32_t transferY = 0;

  uint8_t drawingHeld = 0;
  uint8_t transferScreen = 0;
  int32_t textEntryOpen = 0;

  // What the title bar shows: 0 the game's title, 1 the information line,
  // -10 / -11 requests to rebuild the one or the other.
  int32_t titleBarMode = 0;

  // Copy of the start of the current play second (milliseconds clock).
  int32_t playSecondStartMs = 0;

  // Mouse confinement: the switch (system variable 69; F9 may toggle when
  // not 0) and whether confinement is allowed now (system variable 70).
  int32_t mouseConfineSwitch = 0;
  int32_t mouseConfined = 1;

  int32_t clockMode = 0;
  int32_t clockOffset = 0;
  int32_t httpStatus = -1;

  // System database sound types 1..3: the first of their 10 spare rows (-11
  // when the type does not exist) and how many of them are in use.
  int32_t firstSpareSoundRow[3] = {-11, -11, -11};
  int32_t spareSoundRowsInUse[3] = {0, 0, 0};
  // A countdown lowered by the frame ratio each step (not below -10) and its
  // companion (the countdown minus the frame ratio).
  int32_t countdown = 0;
  int32_t countdownNext = 0;
  // The still image of the frozen map view (-1 none).
  int32_t frozenImage = -1;
  std::string lastErrorText;
};

extern RuntimeState g_RuntimeState;
