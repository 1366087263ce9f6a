// The unsaved state of the running game (g_RuntimeState): the scene state,
// the message and choice texts waiting for their windows with the contexts
// waiting on them, the pending transfer, the screen transition, mouse
// confinement, the dynamic sound slots and the flags that the frame step,
// the interpreter and the windows share. The title start replaces it by a
// freshly constructed one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class EventContext;

enum class SceneState : int32_t { Quit = -1, ReturnToTitle = 0, Running = 1 };

// Rows a choice line can show.
inline constexpr int32_t kMaxChoiceRows = 10;

struct RuntimeState {
  SceneState sceneState = SceneState::ReturnToTitle;

  // ---- Messages and choices ----
  // The message waiting for the message window (empty: none).
  std::string pendingMessageText;
  // The last message shown (system string 25).
  std::string lastMessageText;
  // The choices waiting for the choice window, each row followed by "\n".
  std::string pendingChoiceText;
  // Rows of the pending choice and each row's expanded text (system strings 40..49).
  int32_t choiceCount = 0;
  std::array<std::string, kMaxChoiceRows> choiceRowTexts;
  // Cancel code (bits 4-7 of the choice line minus 2) and options (bits 8-11).
  int32_t choiceCancelCode = 0;
  int32_t choiceOptions = 0;
  // The context the message window releases (wait mode -1: none) and the
  // context that receives the choice result in its branch slot (-1: none).
  EventContext* messageWaiter = nullptr;
  int32_t messageWaiterMode = -1;
  EventContext* choiceWaiter = nullptr;
  int32_t choiceWaiterSlot = -1;
  // A message followed by a choice line shows both; the copy belongs to the
  // choice window.
  uint8_t messageCarriesChoices = 0;
  uint8_t messageCarriesChoicesCopy = 0;
  uint8_t forceCloseMessage = 0;
  uint8_t forceCloseChoice = 0;
  // System variable 10 kept at the start of every message.
  int32_t keptMessageSetting10 = 0;
  int32_t messageSetting = 99;
  // A message or choice window shows: the player does not move, transfers
  // and screen captures wait.
  uint8_t messageShowing = 0;
  // The message window holds a message (system variable 12, as of the
  // window's last update), and the message stood fully revealed in it (the
  // choice window of the next frame reads this).
  int32_t messageWindowActive = 0;
  uint8_t messageFullyShown = 0;
  // The choice window's cursor row (system variable 20), -1 while closed.
  int32_t choiceCursorRow = -1;
  // The common event to start when the foreground context is next idle.
  int32_t reservedCommonEvent = -1;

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

  // ---- Screen transition ----
  // Settings: 1 plain fade, 0 rule image; its graph (0 none) and path.
  uint8_t fadeMode = 1;
  int32_t ruleImage = 0;
  std::string ruleImageName;
  int32_t transitionFrames = 20;
  uint8_t transitionHold = 0;
  // The running transition.
  uint8_t transitionActive = 0;
  uint8_t screenCaptured = 0;
  uint8_t captureRequest = 0;
  int32_t transitionCounter = 20;
  int32_t currentTransitionMode = -1;  // 1 fade, 0 rule, -1 idle
  int32_t currentRuleImage = -1;
  int32_t transitionRemaining = -1;
  int32_t transitionTotal = -1;
  int32_t captureGraph = 0;
  int32_t freezeGraph = 0;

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

  // Character and tileset graphics changed; tile images must be reloaded;
  // the panorama and fog files changed.
  uint8_t graphicsChanged = 0;
  uint8_t tileReloadPending = 0;
  uint8_t panoramaFileChanged = 0, fogFileChanged = 0;
  // Text drawn as older editors drew it (game data of version 202 and before).
  uint8_t textCompatibility = 0;

  // System database sound types 1..3: the first of their 10 spare rows (-11
  // when the type does not exist) and how many of them are in use.
  int32_t firstSpareSoundRow[3] = {-11, -11, -11};
  int32_t spareSoundRowsInUse[3] = {0, 0, 0};
  uint8_t midiPausedSilent = 0;
  int32_t bgmDbVolume = 0, bgsDbVolume = 0;
  int32_t lastRequestedVolume = 0;
  // The still image of the frozen map view (-1 none).
  int32_t frozenImage = -1;
  // Positions the tile layers and the draw order were last drawn for.
  std::array<int32_t, 6> mapDrawCache{-99999, -99999, -99999, -99999, -99999, -99999};
  std::string lastErrorText;

  // Start values; the text compatibility flag follows the loaded game data.
  RuntimeState();
  // The program's own instance, built before any game data is read.
  struct BeforeStartUp {};
  explicit RuntimeState(BeforeStartUp) {}

  // True while a message or a choice waits for its window.
  bool MessageOrChoicePending() const { return !pendingMessageText.empty() || !pendingChoiceText.empty(); }
};

extern RuntimeState g_RuntimeState;
