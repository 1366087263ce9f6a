// The saved system-state record of the running game (g_SystemState): the
// foreground execution context, the draw ratio and frame-skip level, the
// values behind the system variables and strings (kept in the variable
// store's record, addressed by the kSys* slots below), the colour tone and
// flash, the music and sound numbers, the transition settings, the party
// and input switches, and the screen effects.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/variables/variables.h"
#include "interpreter/event_context.h"

// System-variable slots of the record (the numbers the variable store
// addresses) that the presentation and the interpreter read by name.
inline constexpr int32_t kSysAtLineValue = 0;
inline constexpr int32_t kSysMessageGeometryWidth = 5;
inline constexpr int32_t kSysMessageGeometryHeight = 6;
inline constexpr int32_t kSysChoiceStartRow = 7;
inline constexpr int32_t kSysDefaultFontSize = 8;
inline constexpr int32_t kSysMessageSpeed = 9;
inline constexpr int32_t kSysMessageSetting10 = 10;
inline constexpr int32_t kSysMessageSetting11 = 11;
inline constexpr int32_t kSysChoiceSetting = 14;
inline constexpr int32_t kSysTextVariable23 = 23;
inline constexpr int32_t kSysChoiceWindowSetting26 = 26;
inline constexpr int32_t kSysChoiceWindowSetting27 = 27;
inline constexpr int32_t kSysFrameCounter = 28;
inline constexpr int32_t kSysPlayTimeSeconds = 29;
// Party texts the restore-party line reads: the hero's and the five
// followers' graphics. A save's texts past them are read and dropped.
inline constexpr size_t kPartyTexts = 6;
inline constexpr int32_t kSysSecondFractionMs = 30;
inline constexpr int32_t kSysFrameSkipLevel = 33;
inline constexpr int32_t kSysTextInputX = 40;
inline constexpr int32_t kSysTextInputY = 41;
inline constexpr int32_t kSysTextInputStyle = 42;
inline constexpr int32_t kSysCharacterDrawing49 = 49;
inline constexpr int32_t kSysMouseCursorVisible = 74;
inline constexpr int32_t kSysBgmVolumePercent = 100;
inline constexpr int32_t kSysBgsVolumePercent = 101;
inline constexpr int32_t kSysSeVolumePercent = 102;
inline constexpr int32_t kSysTileDrawingMode = 121;
inline constexpr int32_t kSysTileDrawing122 = 122;
inline constexpr int32_t kSysPictureSetting = 123;
inline constexpr int32_t kSysFontThickness = 125;
inline constexpr int32_t kSysCharacterMove129 = 129;
inline constexpr int32_t kSysCharacterMove130 = 130;
inline constexpr int32_t kSysUiLanguageOverride = 141;
inline constexpr int32_t kSysInputSetting146 = 146;

// Font slots a text may ask for by face request.
inline constexpr int32_t kFontSlotCount = 5;

// A timed colour-tone change: each channel -255 (black) .. 0 .. 255 (added).
struct ScreenTone {
  std::array<int16_t, 3> current{}, target{}, start{};
  int16_t remaining = -1;  // -1 idle
  int16_t total = -1;
};

// One stage of the screen effects: a hue/saturation/brightness filter and a
// blur, each moving from its start to its target.
struct ScreenEffectStage {
  int32_t filterMode = 0;  // 0 relative, 1 absolute
  std::array<int32_t, 3> filterTarget{}, filterStart{};
  int32_t filterRemaining = 0, filterTotal = 0;
  int32_t blurTarget = 0, blurStart = 0, blurRemaining = 0, blurTotal = 0;
};

struct Game_SystemState {
  EventContext foregroundContext;
  // 1.0, 0.5 or 0.25 by the frame-skip level.
  float drawRatio = 1.0f;
  int32_t frameSkipLevel = 0;
  // Frames drawn in the last second (written by the title bar on every drawn
  // frame; the frame step copies it to system variable 32).
  int32_t framesDrawnPerSecond = 0;
  // Kept in saves and nothing else reads them.
  std::array<uint8_t, 2> reservedBytes{};
  int32_t reservedNumber = 0;
  std::array<std::string, 3> reservedTexts;

  // Numbers of the playing background music and sound (-1 none, -3 by file
  // name); their files are the record's bgmFile and bgsFile.
  int32_t bgmId = -1, bgsId = -1;
  // Volume, tempo percent and loop start of the music and sound last started.
  std::array<int32_t, 3> bgmSettings{}, bgsSettings{};

  ScreenTone tone;
  std::array<int16_t, 3> flashColor{};
  int16_t flashFrames = -1;  // the flash shows while above 0
  int16_t flashTotal = -1;

  // 0 while the screen is frozen (the live map is not drawn).
  uint8_t mapVisible = 1;
  // Set and cleared by the commands that let the player move during events.
  uint8_t autoMoveDuringEvents = 0;
  // Set and cleared by the scroll command.
  int32_t scrollLocked = 0;
  // Transition settings: System Database type 11 row (negative: plain fade),
  // length in frames, and whether events and the player wait meanwhile.
  int32_t transitionType = -1;
  int32_t transitionFrames = 20;
  uint8_t transitionHold = 0;
  // Party change command: its texts (at most kPartyTexts), and 0 while the
  // followers are off.
  std::vector<std::string> partyStrings;
  uint8_t followersActive = 1;
  int32_t panoramaParallax = 0, fogParallax = 0;
  // Map-mask setting of the effect command.
  int32_t effectCommandValue = 0;

  // Screen effects: the effect screen (-1 until needed), whether effects are
  // in force, and the two stages.
  int32_t effectScreen = -1;
  int32_t effectActive = 0;
  std::array<ScreenEffectStage, 2> effectStages;

  // Face name of font slot 4 as chosen, and per slot 1 installed, -1 not
  // installed, 0 none (the requests are the record's faceNames).
  std::string currentFontName;
  // Input switches saved with the game: the 14 group flags, the key-enable
  // table and the two further flags.
  std::array<uint8_t, 14> inputGroupFlags{};
  std::array<uint8_t, 256> keyEnableTable{};
  std::array<uint8_t, 2> inputExtraFlags{};

  // The values the system variables and strings address.
  SystemVariableRecord variables;

  // A new game's record: start values, then Reset.
  Game_SystemState();
  // The program's own instance, built before any game data is read: start
  // values only. Reset reads the game's settings and the screen, which static
  // construction must not touch; the start-up resets it once they are known.
  struct BeforeStartUp {};
  explicit Game_SystemState(BeforeStartUp);

  int32_t& Value(int32_t slot) { return variables.values[static_cast<size_t>(slot)]; }
  int32_t Value(int32_t slot) const { return variables.values[static_cast<size_t>(slot)]; }
  int32_t& FrameCounter() { return Value(kSysFrameCounter); }
  int32_t DefaultFontSize() const { return Value(kSysDefaultFontSize); }
  bool MouseCursorVisible() const { return Value(kSysMouseCursorVisible) != 0; }

  // The new-game values that depend on the screen, the tile size, the data
  // version and Game.ini; everything else (tone, flash, sound, panorama, fog,
  // transition, party) keeps its value.
  void Reset();
  // Sets the frame-skip level (clamped to 0..2) and the draw ratio with it.
  void ApplyFrameSkipLevel(int32_t level);
  // ---- Tone, flash, screen effects and screenshots (presentation/effects) ----
  // Per frame: the tone moves toward its target, the flash counts down, the
  // effect timers run down, the screenshots may be taken again.
  void UpdateTone();
  // Starts a tone change toward (r, g, b) (-255..255) over frames + 1 steps.
  void StartTone(int32_t r, int32_t g, int32_t b, int32_t frames);
  // Starts a flash of the colour (channel values 0..255) over frames + 1 steps.
  void StartFlash(int32_t r, int32_t g, int32_t b, int32_t frames);
  // The colour tone: overlayPass draws its positive part as an additive
  // full-screen box (the blend mode is left additive); otherwise its negative
  // part becomes the draw tint (also written to outTint when given); noTone
  // resets the tint.
  void ApplyColorTone(bool overlayPass, bool noTone, int32_t* outTint);
  // The flash over the whole screen while it runs.
  void DrawFlash() const;
  // Effect command values: -1 resets, 1/2/6/7 a stage's colour filter
  // (relative/absolute), 3/8 a stage's blur; every type but -1 switches the
  // effects on.
  void SetScreenEffect(int32_t type, int32_t a, int32_t b, int32_t c, int32_t frames);
  // Resets every effect value and timer of both stages; effects off.
  void ResetScreenEffects();
  // Creates the effect screen when there is none (also after a loaded save).
  void EnsureEffectScreen();
  // 0 selects the draw target (the effect screen while effects are in
  // force), 1 and 2 filter the effect screen with their stage; 2 then copies
  // it to the back buffer.
  void ApplyScreenEffect(int32_t stage);
  // Takes the map (1) or screen (2) screenshot that pictures show; 1 when
  // a new one was taken.
  int32_t CaptureScreenshot(int32_t mode);
};

extern Game_SystemState g_SystemState;
