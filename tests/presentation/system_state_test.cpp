// The system-state record's new-game values by screen, magnification, tile
// size and data version, what Reset leaves alone, the tone and flash steps,
// the runtime state's start values and what the variable store reads of both.
#include <gtest/gtest.h>

#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/system_state_access.h"
#include "presentation/graphic_cache.h"
#include "presentation/presentation_access.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/game_ini.h"

namespace {

// Both records take start values from globals when they are built, and the tests change those
// globals freely. SetUp therefore keeps a copy of six of them and TearDown puts them back. The
// basic game data has no saved copy; SetUp calls SetDefaults on it before each test.
class SystemStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {g_ScreenWidth, g_ScreenHeight, g_ScreenScale, g_TileSize, g_FrameRatio, g_GameIni.frameSkip};
    g_BasicGameData.SetDefaults(0, false);
  }
  void TearDown() override {
    g_ScreenWidth = saved_[0];
    g_ScreenHeight = saved_[1];
    g_ScreenScale = saved_[2];
    g_TileSize = saved_[3];
    g_FrameRatio = saved_[4];
    g_GameIni.frameSkip = saved_[5];
    // Built only after the globals above are back: a record made earlier would carry this test's
    // screen size, tile size or frame skip into the next test.
    g_SystemState = Game_SystemState();
    g_RuntimeState = RuntimeState();
    SetPresentationAccess(nullptr);
  }
  // SetUp fills this by position and TearDown reads it by index, so the order must match in both:
  // width, height, scale, tile size, frame ratio, frame skip. A new global needs a place in both
  // lists and a larger array.
  std::array<int32_t, 6> saved_{};
};

// What counts is the screen width divided by the scale. 640 at scale 2 is 320 wide and gives size
// 12 and setting 5, the same as 320 at scale 1; 1600 at scale 2 is 800 wide and gives 28, like 800
// at scale 1.
TEST_F(SystemStateTest, FontSizeAndTextSettingByLogicalWidth) {
  const struct {
    int32_t width, scale, fontSize, variable23;
  } kCases[] = {{640, 1, 22, 10}, {640, 2, 12, 5}, {800, 1, 28, 10}, {320, 1, 12, 5}, {1600, 2, 28, 10}};
  for (const auto& c : kCases) {
    g_ScreenWidth = c.width;
    g_ScreenScale = c.scale;
    // Constructed inside the loop, after the globals are set, because the constructor picks the
    // values; a record made before the loop would keep those of the first case.
    const Game_SystemState s;
    EXPECT_EQ(s.DefaultFontSize(), c.fontSize) << c.width << "/" << c.scale;
    EXPECT_EQ(s.Value(kSysTextVariable23), c.variable23) << c.width << "/" << c.scale;
  }
}

// The width is 10 tiles and the height matches 4.3 tiles with the fraction dropped: 32 gives
// 137.6, so 137, and 48 gives 206.4, so 206. The input x follows 150 per 32 pixels, and at 40 the
// exact 187.5 is expected as 188.
TEST_F(SystemStateTest, MessageGeometryAndTextInputByTileSize) {
  const struct {
    int32_t tile, width, height, inputX, inputY;
  } kCases[] = {{32, 320, 137, 150, 400}, {16, 160, 68, 75, 200}, {40, 400, 172, 188, 500}, {48, 480, 206, 225, 600}};
  for (const auto& c : kCases) {
    g_TileSize = c.tile;
    const Game_SystemState s;
    EXPECT_EQ(s.Value(kSysMessageGeometryWidth), c.width) << c.tile;
    EXPECT_EQ(s.Value(kSysMessageGeometryHeight), c.height) << c.tile;
    EXPECT_EQ(s.Value(kSysTextInputX), c.inputX) << c.tile;
    EXPECT_EQ(s.Value(kSysTextInputY), c.inputY) << c.tile;
  }
}

// Data below version 230 gets -999 in both settings. From 230 on the value is 14 divided by the
// scale, so 14 at scale 1 and 7 at scale 2; 229 and 230 pin the border.
TEST_F(SystemStateTest, ChoiceWindowSettingsByDataVersionAndScale) {
  const struct {
    int16_t version;
    int32_t scale, value;
  } kCases[] = {{229, 1, -999}, {230, 1, 14}, {230, 2, 7}, {320, 1, 14}};
  for (const auto& c : kCases) {
    g_BasicGameData.DataVersion() = c.version;
    g_ScreenScale = c.scale;
    // The screen grows with the scale (1280 at scale 2), so the logical width stays 640 and only
    // the version and the scale differ between cases.
    g_ScreenWidth = 640 * c.scale;
    const Game_SystemState s;
    EXPECT_EQ(s.Value(kSysChoiceWindowSetting26), c.value) << c.version << "/" << c.scale;
    EXPECT_EQ(s.Value(kSysChoiceWindowSetting27), c.value) << c.version << "/" << c.scale;
  }
}

TEST_F(SystemStateTest, ResetSetsTheNewGameValuesAndKeepsTheRest) {
  // Must come before the record is built, since the constructor copies it into frameSkipLevel and
  // derives drawRatio from it: skip 2 goes with 0.25 here, skip 1 with 0.5 in
  // StartValuesOfTheRecord.
  g_GameIni.frameSkip = 2;
  Game_SystemState s;
  EXPECT_EQ(s.frameSkipLevel, 2);
  EXPECT_EQ(s.Value(kSysFrameSkipLevel), 2);
  EXPECT_FLOAT_EQ(s.drawRatio, 0.25f);
  EXPECT_EQ(s.Value(kSysFontThickness), 5);
  EXPECT_EQ(s.Value(kSysUiLanguageOverride), -1);
  EXPECT_EQ(s.variables.faceFound, (std::array<int32_t, 5>{0, 0, 0, 0, 0}));
  EXPECT_EQ(s.keyEnableTable[200], 1);

  // A running game changes the values; Reset brings back the new-game ones
  // and leaves tone, flash, sound and transition settings as they are.
  s.FrameCounter() = 999;
  // Value returns a reference, so these lines write into the record itself. Each number differs
  // from its start value (40 against 100, 7 against 100, 9 against 5); otherwise a Reset that
  // missed the field would still pass.
  s.Value(kSysBgmVolumePercent) = 40;
  s.Value(kSysCharacterMove129) = 7;
  s.Value(kSysFontThickness) = 9;
  s.variables.titleTemplate = "title";
  s.variables.faceNames[2] = "Face";
  s.keyEnableTable[200] = 0;
  s.effectActive = 1;
  s.effectStages[1].blurTarget = 4;
  // The settings from here to the Reset call must survive it. They too differ from a fresh record,
  // which has -1 for flashFrames, bgmId and transitionType and 20 for transitionFrames, so a Reset
  // that touched them would show.
  s.tone.current = {10, 20, 30};
  s.flashFrames = 12;
  s.bgmId = 5;
  s.transitionType = 3;
  s.transitionFrames = 45;
  s.Reset();
  EXPECT_EQ(s.FrameCounter(), 0);
  EXPECT_EQ(s.Value(kSysBgmVolumePercent), 100);
  EXPECT_EQ(s.Value(kSysCharacterMove129), 100);
  EXPECT_EQ(s.Value(kSysFontThickness), 5);
  EXPECT_EQ(s.variables.titleTemplate, "");
  EXPECT_EQ(s.variables.faceNames[2], "");
  EXPECT_EQ(s.keyEnableTable[200], 1);
  EXPECT_EQ(s.effectActive, 0);
  EXPECT_EQ(s.effectStages[1].blurTarget, 0);
  EXPECT_EQ(s.tone.current, (std::array<int16_t, 3>{10, 20, 30}));
  EXPECT_EQ(s.flashFrames, 12);
  EXPECT_EQ(s.bgmId, 5);
  EXPECT_EQ(s.transitionType, 3);
  EXPECT_EQ(s.transitionFrames, 45);
}

// Every start value of a new game's record: the system variables as a game
// reads them through the variable store, then the members without a number.
// The screen is 640 x 480 at magnification 1 with 32-pixel tiles, data
// version 330, frame skip 1 in Game.ini.
TEST_F(SystemStateTest, StartValuesOfTheRecord) {
  g_ScreenWidth = 640;
  g_ScreenHeight = 480;
  g_ScreenScale = 1;
  g_TileSize = 32;
  g_GameIni.frameSkip = 1;
  g_BasicGameData.DataVersion() = 330;
  Game_SystemState s;
  Game_Variables store;
  // The store keeps a pointer into s and owns nothing, so s is declared first and outlives it.
  store.systemState = &s.variables;
  // The local record stands in as the live one while the variables are read. The former pointer is
  // kept because s ends with this test, and a live pointer left on it would dangle.
  SystemVariableRecord* const liveBefore = &LiveSystemRecord();
  SetLiveSystemRecord(&s.variables);
  const struct {
    int32_t number, value;
  } kVariables[] = {
      {0, 0},       {1, -1},       {2, -1},       {3, -1},    {4, -1},  {5, 320},   {6, 137},   {7, 0},
      {8, 22},      {9, 120},      {10, 1},       {11, 1000000}, {14, 1}, {15, 16},  {16, 5},    {17, -1},
      {18, -1},     {19, -1},      {21, 0},       {22, 0},    {23, 10}, {24, 0},    {25, -1},   {26, 14},
      {27, 14},     {28, 0},       {29, 0},       {30, 0},    {31, 0},    {32, 0},  {33, 1},    {36, 0},    {37, 2},
      {39, 0},      {40, 150},     {41, 400},     {42, 1},    {49, 0},  {50, 0},    {59, 0},    {60, 0},
      {61, -1},     {62, 0},       {63, 0},       {64, 0},    {65, 255}, {66, -1},  {67, 0},    {68, 0},
      {73, 0},      {74, 1},       {87, -1},      {88, -1},   {89, -1}, {90, -1},   {91, -1},   {95, 0},
      {97, 0},      {100, 100},    {101, 100},    {102, 100}, {121, 0}, {122, 0},   {123, 0},   {125, 5},
      {127, 0},     {129, 100},    {130, 100},    {131, 0},   {132, 0}, {134, 1},   {135, 1},   {146, 1},
      // 1: the tile range and the draw order follow the view zoom.
      {139, 1},
  };
  // The values belong to the screen, tiles and version set above: 320 and 137 are the message size
  // for 32-pixel tiles, 10 is the text setting for a 640-wide screen, and 14 is the choice setting
  // from version 230 on. Variables 12, 13, 20, 69 and 75 are left out of the table; the last two
  // tests read them from the runtime state.
  for (const auto& c : kVariables) EXPECT_EQ(store.GetSystemVariable(c.number), c.value) << "variable " << c.number;
  EXPECT_EQ(s.Value(kSysUiLanguageOverride), -1);  // variable 141 reads the language in force

  EXPECT_FLOAT_EQ(s.drawRatio, 0.5f);
  EXPECT_EQ(s.frameSkipLevel, 1);
  EXPECT_EQ(s.reservedBytes, (std::array<uint8_t, 2>{0, 0}));
  EXPECT_EQ(s.reservedNumber, 0);
  EXPECT_EQ(s.bgmId, -1);
  EXPECT_EQ(s.bgsId, -1);
  EXPECT_EQ(s.tone.current, (std::array<int16_t, 3>{0, 0, 0}));
  EXPECT_EQ(s.tone.target, (std::array<int16_t, 3>{0, 0, 0}));
  EXPECT_EQ(s.tone.start, (std::array<int16_t, 3>{0, 0, 0}));
  // -1 means that no change is running. 0 would not do as the idle value, because UpdateTone takes
  // it as a change that is due and moves the tone to its target.
  EXPECT_EQ(s.tone.remaining, -1);
  EXPECT_EQ(s.tone.total, -1);
  EXPECT_EQ(s.flashColor, (std::array<int16_t, 3>{0, 0, 0}));
  EXPECT_EQ(s.flashFrames, -1);
  EXPECT_EQ(s.flashTotal, -1);
  EXPECT_EQ(s.autoMoveDuringEvents, 0);
  EXPECT_EQ(s.mapVisible, 1);
  EXPECT_EQ(s.scrollLocked, 0);
  EXPECT_EQ(s.transitionType, -1);
  EXPECT_EQ(s.transitionFrames, 20);
  EXPECT_EQ(s.transitionHold, 0);
  EXPECT_TRUE(s.partyStrings.empty());
  EXPECT_EQ(s.panoramaParallax, 0);
  EXPECT_EQ(s.fogParallax, 0);
  EXPECT_EQ(s.variables.keyboardKeys, (std::array<int32_t, 3>{144, 145, 146}));
  EXPECT_EQ(s.variables.padButtons, (std::array<uint32_t, 3>{16, 32, 64}));
  EXPECT_EQ(s.variables.messageTextSettings, (std::array<std::string, 2>{}));
  EXPECT_EQ(s.bgmSettings, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(s.bgsSettings, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(s.variables.bgmFile, "");
  EXPECT_EQ(s.variables.bgsFile, "");
  EXPECT_EQ(s.variables.panoramaFile, "");
  EXPECT_EQ(s.variables.fogFile, "");
  EXPECT_EQ(s.reservedTexts, (std::array<std::string, 3>{}));
  EXPECT_EQ(s.followersActive, 1);
  EXPECT_EQ(s.effectScreen, -1);
  EXPECT_EQ(s.effectActive, 0);
  for (const ScreenEffectStage& stage : s.effectStages) {
    EXPECT_EQ(stage.filterMode, 0);
    EXPECT_EQ(stage.filterTarget, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(stage.blurTarget, 0);
    EXPECT_EQ(stage.filterRemaining, 0);
    EXPECT_EQ(stage.blurRemaining, 0);
  }
  EXPECT_EQ(s.effectCommandValue, 0);
  EXPECT_EQ(s.variables.titleTemplate, "");
  EXPECT_EQ(s.variables.faceNames, (std::array<std::string, 5>{}));
  EXPECT_EQ(s.variables.faceFound, (std::array<int32_t, 5>{0, 0, 0, 0, 0}));
  EXPECT_EQ(s.currentFontName, "");
  for (uint8_t flag : s.inputGroupFlags) EXPECT_EQ(flag, 1);
  for (uint8_t flag : s.keyEnableTable) EXPECT_EQ(flag, 1);
  for (uint8_t flag : s.inputExtraFlags) EXPECT_EQ(flag, 1);
  // Reached even when a value above is wrong, as an EXPECT notes the failure and goes on. An
  // ASSERT added before this line could return early and leave the live pointer on a dead record.
  SetLiveSystemRecord(liveBefore);
}

// A window-mode switch, a device restore and a loaded game make the
// transition screens again; a common event reserved before is dropped then.
TEST_F(SystemStateTest, MakingTheTransitionScreensDropsTheReservedCommonEvent) {
  g_RuntimeState.reservedCommonEvent = 4;
  CreateTransitionScreens();
  EXPECT_EQ(g_RuntimeState.reservedCommonEvent, -1);
}

// Each step places the tone by the frames remaining before it counts them down. Red goes from 0 to
// -100 over 2 frames: 2 remaining gives 0, 1 gives -50, 0 gives -100, and then remaining is -1 and
// the tone rests.
TEST_F(SystemStateTest, ToneMovesToItsTargetAndAZeroFrameChangeDoesNotDivideByZero) {
  g_FrameRatio = 1;
  Game_SystemState s;
  s.tone.start = {0, 0, 0};
  s.tone.target = {-100, 50, 0};
  s.tone.total = s.tone.remaining = 2;
  std::vector<int16_t> reds;
  // A change of 2 frames takes three calls to arrive; the fourth shows that a finished change
  // leaves the tone alone.
  for (int i = 0; i < 4; ++i) {
    s.UpdateTone();
    reds.push_back(s.tone.current[0]);
  }
  EXPECT_EQ(reds, (std::vector<int16_t>{0, -50, -100, -100}));
  EXPECT_EQ(s.tone.remaining, -1);

  // A change of 0 frames used to divide by zero; it lands on the target.
  s.tone.start = s.tone.current;
  s.tone.target = {255, 255, 255};
  s.tone.total = s.tone.remaining = 0;
  s.UpdateTone();
  EXPECT_EQ(s.tone.current, (std::array<int16_t, 3>{255, 255, 255}));
  EXPECT_EQ(s.tone.remaining, -1);

  // UpdateTone also counts the flash down, by the frame ratio and not by one: 3 becomes 1, then
  // -1. The third call shows that it stops there and does not run on to -3.
  g_FrameRatio = 2;
  s.flashFrames = 3;
  s.UpdateTone();
  EXPECT_EQ(s.flashFrames, 1);
  s.UpdateTone();
  EXPECT_EQ(s.flashFrames, -1);
  s.UpdateTone();
  EXPECT_EQ(s.flashFrames, -1);
}

// The constructor reads the data version, so the version is set before each object is made. Up to
// 202 the text compatibility is 1, from 203 on it is 0.
TEST_F(SystemStateTest, RuntimeStateStartValues) {
  g_BasicGameData.DataVersion() = 202;
  EXPECT_EQ(RuntimeState().textCompatibility, 1);
  g_BasicGameData.DataVersion() = 203;
  const RuntimeState r;
  EXPECT_EQ(r.textCompatibility, 0);
  EXPECT_EQ(r.sceneState, SceneState::ReturnToTitle);
  EXPECT_EQ(r.messageWaiterMode, -1);
  EXPECT_EQ(r.messageSetting, 99);
  EXPECT_EQ(r.choiceWaiterSlot, -1);
  EXPECT_EQ(r.reservedCommonEvent, -1);
  EXPECT_EQ(r.fadeMode, 1);
  EXPECT_EQ(r.transitionCounter, 20);
  EXPECT_EQ(r.transitionFrames, 20);
  EXPECT_EQ(r.currentTransitionMode, -1);
  EXPECT_EQ(r.transitionRemaining, -1);
  EXPECT_EQ(r.choiceCursorRow, -1);
  EXPECT_EQ(r.mouseConfined, 1);
  EXPECT_EQ(r.mouseConfineSwitch, 0);
  EXPECT_EQ(r.mapDrawCache[5], -99999);
  EXPECT_FALSE(r.MessageOrChoicePending());
}

TEST_F(SystemStateTest, SystemVariablesReadTheMessageAndChoiceState) {
  InstallPresentationAccess();
  Game_Variables store;
  store.systemState = &g_SystemState.variables;
  // Read with a fresh runtime state first, so that the later values can only come from the fields
  // set below; variable 20 gives -1 because no choice row is under the cursor.
  EXPECT_EQ(store.GetSystemVariable(12), 0);
  EXPECT_EQ(store.GetSystemVariable(13), 0);
  EXPECT_EQ(store.GetSystemVariable(20), -1);

  g_RuntimeState.pendingMessageText = "Hello";
  g_RuntimeState.messageWindowActive = 1;  // the message window took it
  g_RuntimeState.lastMessageText = "Hello";
  g_RuntimeState.choiceCursorRow = 2;
  g_RuntimeState.choiceRowTexts[0] = "Yes";
  // System strings 40 to 49 are choice rows 0 to 9. The first and last rows are filled to pin both
  // ends, and string 41 must stay empty because row 1 was never set.
  g_RuntimeState.choiceRowTexts[9] = "Tenth";
  EventCommandLine line;
  line.args = {0};
  ForegroundContext().Start({line, line}, 1, -1);
  EXPECT_EQ(store.GetSystemVariable(12), 1);
  EXPECT_EQ(store.GetSystemVariable(13), 1);
  EXPECT_EQ(store.GetSystemVariable(20), 2);
  EXPECT_EQ(store.GetSystemString(25), "Hello");
  EXPECT_EQ(store.GetSystemString(40), "Yes");
  EXPECT_EQ(store.GetSystemString(49), "Tenth");
  EXPECT_EQ(store.GetSystemString(41), "");
  // TearDown renews the two records but not the foreground context, so the lines started here have
  // to be cleared by the test itself.
  ForegroundContext().Reset(false);
}

// The mouse switch and the clock mode are kept in the runtime state.
TEST_F(SystemStateTest, MouseSwitchAndClockModeLiveInTheRuntimeState) {
  InstallPresentationAccess();
  Game_Variables store;
  store.systemState = &g_SystemState.variables;
  // The 7 shows that the number is stored as given and not folded to 0 or 1.
  for (int32_t value : {1, 0, 7}) {
    SCOPED_TRACE(value);
    store.SetSystemVariable(69, value);
    EXPECT_EQ(g_RuntimeState.mouseConfineSwitch, value);
    EXPECT_EQ(g_RuntimeState.titleBarMode, -10);
    // Writing variable 69 also sets titleBarMode to -10. Clearing it here makes the next round
    // prove that again, instead of finding the -10 left from this one.
    g_RuntimeState.titleBarMode = 0;
    store.SetSystemVariable(75, value);
    EXPECT_EQ(g_RuntimeState.clockMode, value);
    // Written past the store and with different offsets, so a read from a second copy, or from the
    // other field, would fail: for 7 the store must give 47 and 57.
    g_RuntimeState.mouseConfineSwitch = value + 40;
    g_RuntimeState.clockMode = value + 50;
    EXPECT_EQ(store.GetSystemVariable(69), value + 40);
    EXPECT_EQ(store.GetSystemVariable(75), value + 50);
  }
}

}  // namespace
