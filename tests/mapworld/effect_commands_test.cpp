// The tone, transition and effect commands run by the interpreter on a
// writer-made map: tone and flash values, transition settings, capture and
// start (events wait for a holding transition), and the effect command's
// character, screen, mask and picture targets.
#include <gtest/gtest.h>

#include "gamedata/database/database.h"
#include "mapworld/map/world_settings.h"
#include "presentation/effects/mask_screen.h"
#include "presentation/effects/screen_transition.h"
#include "presentation/picture_list.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/command_list_builder.h"

namespace {

using gamefiles::CommandListBuilder;
using maptest::MapWorldTest;

using maptest::kCommandEventId;
using maptest::kOtherCommandEventId;
// Self variable 9 of this event (as the marker line names it, and as the
// store addresses it).
constexpr int32_t kMarkVariable = 1100009;
constexpr int32_t kMarkStored = 1000000 + kCommandEventId * 10 + 9;

class EffectCommandsTest : public maptest::MapCommandTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    InstallInterpreter();
    MapData map = maptest::BlankMap(20, 15);
    map.events.push_back(maptest::Event(kCommandEventId, 2, 2, {maptest::Page("A.png", EventTrigger::ActionKey)}));
    map.events.push_back(maptest::Event(kOtherCommandEventId, 6, 2, {maptest::Page("B.png", EventTrigger::ActionKey)}));
    Enter(map, maptest::Tiles({0}));
    g_MaskScreen.ResetAtStartUp();
    CreateTransitionScreens();
  }
  void TearDown() override {
    g_MaskScreen.ResetAtStartUp();
    g_PictureList.Clear(true);
    MapWorldTest::TearDown();
  }
  static std::vector<int32_t> MarkLine() { return {121, kMarkVariable, 1, 0, 0}; }
  static int32_t Mark() { return g_Variables.GetNumber(kMarkStored); }
  static int32_t Effect(int32_t target, int32_t op) { return target | op << 4; }
};

TEST_F(EffectCommandsTest, ToneAndFlashPercentages) {
  struct Case {
    std::vector<int32_t> args;
    bool flash;
    std::array<int16_t, 3> values;
    int16_t frames;
  };
  const Case cases[] = {
      // Colour from the word's bytes (3 arguments): 0, 100, 200 percent.
      {{151, 0 | 100 << 8 | 200 << 16, 5}, false, {-255, 0, 255}, 6},
      // From args[3..5] (at least 4 arguments): 50 percent is -127.
      {{151, 0, 0, 50, 100, 0}, false, {-127, 0, -255}, 1},
      // A flash: 100 percent is 255, 0 is 0.
      {{151, 0x1000000, 9, 100, 0, 200}, true, {255, 0, 510}, 10},
  };
  for (const Case& c : cases) {
    g_SystemState = Game_SystemState();
    RunOne(c.args);
    if (c.flash) {
      EXPECT_EQ(g_SystemState.flashColor, c.values);
      EXPECT_EQ(g_SystemState.flashFrames, c.frames);
      EXPECT_EQ(g_SystemState.flashTotal, c.frames);
    } else {
      EXPECT_EQ(g_SystemState.tone.target, c.values);
      EXPECT_EQ(g_SystemState.tone.total, c.frames);
    }
  }
}

TEST_F(EffectCommandsTest, TransitionSettingsAndAHoldingTransitionMakesEventsWait) {
  // Rule -1 (fade), frames from args[3], the wait bit.
  RunOne({160, -1, 7 | 1 << 16, 12});
  EXPECT_EQ(g_SystemState.transitionFrames, 12);
  EXPECT_EQ(g_SystemState.transitionHold, 1);
  EXPECT_EQ(g_RuntimeState.transitionFrames, 12);
  EXPECT_EQ(g_RuntimeState.fadeMode, 1);
  // Prepare and run: the line after waits until the transition has ended.
  Run(CommandListBuilder().Add(0, {161}).Add(0, {162}).Add(0, MarkLine()));
  ContextFrame();
  EXPECT_EQ(g_RuntimeState.transitionActive, 1);
  EXPECT_EQ(Mark(), 0);
  for (int i = 0; i < 40 && g_RuntimeState.transitionActive; ++i) {
    StepTransitionCountdown();
    DrawTransition();
    if (g_RuntimeState.transitionActive) {
      ContextFrame();
      EXPECT_EQ(Mark(), 0);
    }
  }
  EXPECT_EQ(g_RuntimeState.transitionActive, 0);
  ContextFrame();
  EXPECT_EQ(Mark(), 1);
}

// A transition that makes events wait holds the player too, for as long as
// it runs; one that lets events go on lets the player walk.
TEST_F(EffectCommandsTest, OnlyAHoldingTransitionHoldsThePlayer) {
  for (const int32_t hold : {1, 0}) {
    SCOPED_TRACE(hold);
    RunOne({160, -1, 7 | hold << 16, 6});
    Run(CommandListBuilder().Add(0, {161}).Add(0, {162}));
    ContextFrame();
    ASSERT_EQ(g_RuntimeState.transitionActive, 1);
    int frames = 0;
    for (; frames < 20 && g_RuntimeState.transitionActive; ++frames) {
      EXPECT_EQ(world::PresentationHoldsPlayer(), hold == 1) << "frame " << frames;
      StepTransitionCountdown();
      DrawTransition();
    }
    EXPECT_EQ(g_RuntimeState.transitionActive, 0);
    EXPECT_GT(frames, 3);
    EXPECT_FALSE(world::PresentationHoldsPlayer());
  }
}

TEST_F(EffectCommandsTest, CaptureWaitsForTheMessageWindowAndRunWaitsForARunningTransition) {
  RunOne({160, -1, 4});
  g_RuntimeState.messageShowing = 1;
  Run(CommandListBuilder().Add(0, {161}).Add(0, MarkLine()));
  ContextFrame();
  EXPECT_EQ(Mark(), 0);
  EXPECT_EQ(g_RuntimeState.screenCaptured, 0);
  g_RuntimeState.messageShowing = 0;
  ContextFrame();
  EXPECT_EQ(Mark(), 1);
  EXPECT_EQ(g_RuntimeState.screenCaptured, 1);
  // Without hold a running transition does not stop events, but 162 waits.
  Run(CommandListBuilder().Add(0, {162}).Add(0, {162}).Add(0, MarkLine()));
  g_Variables.SetNumber(kMarkStored, 0);
  ContextFrame();
  EXPECT_EQ(g_RuntimeState.transitionActive, 1);
  EXPECT_EQ(Mark(), 0);
  for (int i = 0; i < 10; ++i) {
    StepTransitionCountdown();
    DrawTransition();
  }
  ContextFrame();
  EXPECT_EQ(Mark(), 1);
}

TEST_F(EffectCommandsTest, CharacterEffects) {
  Game_Event& e = *g_Map.FindEvent(kOtherCommandEventId);
  // Flash with strengths clamped to -100..100 and packed.
  RunOne({290, Effect(1, 0), 20, kOtherCommandEventId, 0, 150, -150, 0});
  EXPECT_EQ(e.flashColor, 200 * 65536 + 0 * 256 + 100);
  EXPECT_EQ(e.flashFrames, 20);
  // Shake with 0 frames: period 1, counter 2.
  RunOne({290, Effect(1, 1), 0, kOtherCommandEventId, 0, 3, 4, 5});
  EXPECT_EQ(e.shakePeriod, 1);
  EXPECT_EQ(e.shakeCounter, 2);
  // A glide issued half-way starts from the value reached.
  e.tweenTarget = 100;
  e.tweenValue = 0;
  e.tweenLeft = 6;  // the frame's map update counts it to 5 first
  e.tweenTotal = 10;
  RunOne({290, Effect(1, 4), 8, kOtherCommandEventId, 0, -50});
  EXPECT_EQ(e.tweenValue, 50);
  EXPECT_EQ(e.tweenTarget, -50);
  EXPECT_EQ(e.tweenTotal, 8);
  // And so does one issued a frame into that glide: 50 toward -50, an
  // eighth of the way (truncated toward the target).
  RunOne({290, Effect(1, 4), 4, kOtherCommandEventId, 0, 0});
  EXPECT_EQ(e.tweenValue, 37);
  EXPECT_EQ(e.tweenTarget, 0);
  // Directions 5 and 10 change nothing; speeds clamp; step from the raw value.
  e.direction = 2;
  RunOne({290, Effect(1, 9), 0, kOtherCommandEventId, 0, 5});
  RunOne({290, Effect(1, 9), 0, kOtherCommandEventId, 0, 10});
  EXPECT_EQ(e.direction, 2);
  RunOne({290, Effect(1, 15), 0, kOtherCommandEventId, 0, 9});
  EXPECT_EQ(e.moveSpeed, 6);
  RunOne({290, Effect(1, 18), 0, kOtherCommandEventId, 0, 2000001});
  EXPECT_EQ(e.step, 2);
  RunOne({290, Effect(1, 13), 0, kOtherCommandEventId, 0, 1});
  EXPECT_EQ(e.passThrough, 1);
}

// The graphic and overlay forms: a map event first takes the page whose
// conditions hold now; the player takes only the graphic.
TEST_F(EffectCommandsTest, GraphicAndOverlayFormsRefreshAMapEventsPageFirst) {
  constexpr int32_t kPaged = 7;
  MapData map = maptest::BlankMap(20, 15);
  map.events.push_back(maptest::Event(kCommandEventId, 2, 2, {maptest::Page("A.png", EventTrigger::ActionKey)}));
  EventPage second = maptest::Page("P2.png", EventTrigger::ActionKey);
  second.route.moveSpeed = 5;
  second.conditionOps[0] = 0x21;           // in use, equal
  second.conditionVariables[0] = 1000001;  // this event's self variable 1
  second.conditionValues[0] = 1;
  map.events.push_back(maptest::Event(kPaged, 8, 2, {maptest::Page("P1.png", EventTrigger::ActionKey), second}));
  Enter(map, maptest::Tiles({0}));
  Game_Event& e = *g_Map.FindEvent(kPaged);
  ASSERT_EQ(e.moveSpeed, 3);
  g_Variables.SetNumber(1000000 + kPaged * 10 + 1, 1);
  RunOne({290, Effect(1, 50), 0, kPaged}, {"G.png"});
  EXPECT_EQ(e.graphicFile, "G.png");
  EXPECT_EQ(e.moveSpeed, 5);  // the second page's settings came with it
  RunOne({290, Effect(1, 51), 0, kPaged, 0, 2}, {"O.png"});
  EXPECT_EQ(e.overlays, (std::vector<std::string>{"", "O.png"}));
  EXPECT_EQ(e.graphicFile, "G.png");
  // The player: the graphic, no overlay change.
  RunOne({290, Effect(1, 50), 0, -2}, {"Hero.png"});
  EXPECT_EQ(g_Player.graphicFile, "Hero.png");
  EXPECT_TRUE(g_Player.overlays.empty());
}

// A character shake of an even number of swings ends after them like an
// odd one; one of 100000 swings or more never ends.
TEST_F(EffectCommandsTest, ACharacterShakeEndsAfterItsSwingsUnlessEndless) {
  Game_Event& e = *g_Map.FindEvent(kOtherCommandEventId);
  struct Case {
    int32_t swings;
    bool endless;
  };
  for (const Case c : {Case{2, false}, Case{3, false}, Case{100000, true}}) {
    SCOPED_TRACE(c.swings);
    // 4 pixels across, period 2: each swing takes 4 frames.
    RunOne({290, Effect(1, 1), 2, kOtherCommandEventId, 0, 4, 0, c.swings});
    bool moved = false;
    for (int frame = 0; frame < 4 * 3 + 8; ++frame) {
      ContextFrame();
      moved = moved || e.shakeOffsetX != 0;
    }
    EXPECT_TRUE(moved);
    // Two swings' frames later.
    bool movedLater = false;
    for (int frame = 0; frame < 8; ++frame) {
      ContextFrame();
      movedLater = movedLater || e.shakeOffsetX != 0;
    }
    EXPECT_EQ(movedLater, c.endless);
    if (!c.endless) EXPECT_EQ(e.shakePhases, 0);
  }
}

TEST_F(EffectCommandsTest, ScreenTargetSetsEffectsAndTheViewGlide) {
  RunOne({290, Effect(2, 12), 6, 0, 0, 30, 40, 50});
  EXPECT_EQ(g_SystemState.effectActive, 1);
  EXPECT_EQ(g_SystemState.effectStages[0].filterMode, 1);
  EXPECT_EQ(g_SystemState.effectStages[0].filterTarget, (std::array<int32_t, 3>{30, 40, 50}));
  RunOne({290, Effect(2, 18), 3, 0, 0, 4});
  EXPECT_EQ(g_SystemState.effectStages[1].blurTarget, 4);
  RunOne({290, Effect(2, 14), 3, 0, 0, 4});  // nothing
  RunOne({290, Effect(2, 10), 0});
  EXPECT_EQ(g_SystemState.effectActive, 0);
  EXPECT_EQ(g_SystemState.effectStages[1].blurTarget, 0);
  g_SystemState.SetScreenEffect(-1, 0, 0, 0, 0);
}

TEST_F(EffectCommandsTest, MaskTargetFillsStampsAndSwitchesUse) {
  // Fill 0 on a mask screen never made creates it first.
  RunOne({290, Effect(3, 3), 0});
  EXPECT_EQ(g_MaskScreen.active, 1);
  ASSERT_EQ(g_MaskScreen.recordedOps.size(), 1u);
  RunOne({290, Effect(3, 4), 0});
  EXPECT_EQ(g_MaskScreen.recordedOps[0].modeOrValue, 1);
  // Characters -10..5: the followers, the player, this event and events 0..5.
  RunOne({290, Effect(3, 7), 0, -10, 5});
  EXPECT_EQ(g_Player.effectFlag, 1);
  EXPECT_EQ(g_Map.FindEvent(kCommandEventId)->effectFlag, 1);
  EXPECT_EQ(g_Map.FindEvent(kOtherCommandEventId)->effectFlag, 1);
  // Off for event 2 alone: the events outside the range keep theirs.
  RunOne({290, Effect(3, 8), 0, 2, 2});
  EXPECT_EQ(g_Map.FindEvent(kOtherCommandEventId)->effectFlag, 0);
  EXPECT_EQ(g_Map.FindEvent(kCommandEventId)->effectFlag, 1);
  EXPECT_EQ(g_Player.effectFlag, 1);
  // Tile layers.
  RunOne({290, Effect(3, 9), 0});
  EXPECT_EQ(g_SystemState.effectCommandValue, 1);
  RunOne({290, Effect(3, 10), 0});
  EXPECT_EQ(g_SystemState.effectCommandValue, 0);
  // Pictures: on over a range given backwards, then off everywhere.
  for (int32_t n : {1, 2, 3, 9}) {
    g_PictureList.pictures.emplace_back();
    g_PictureList.pictures.back().number = n;
  }
  g_PictureList.RebuildIndex();
  RunOne({290, Effect(3, 1), 0, 3, 1});
  std::vector<int32_t> use;
  for (const Game_Picture& p : g_PictureList.pictures) use.push_back(p.extras->maskUse);
  EXPECT_EQ(use, (std::vector<int32_t>{1, 1, 1, 0}));
  RunOne({290, Effect(3, 0), 0});
  use.clear();
  for (const Game_Picture& p : g_PictureList.pictures) use.push_back(p.extras->maskUse);
  EXPECT_EQ(use, (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(g_MaskScreen.recordedOps.size(), 1u);
  EXPECT_EQ(g_MaskScreen.recordedOps[0].modeOrValue, 0);
}

// Stamps of a mask image: mode 0 or 1 by the sub-operation, the position in
// window pixels; a missing file is reported and the stamp still recorded for
// a rebuild.
TEST_F(EffectCommandsTest, MaskStampsRecordTheirModeAndPlace) {
  g_ScreenScale = 2;
  RunOne({290, Effect(3, 5), 0, 0, 0, 10, 20, 0}, {"m.png"});
  RunOne({290, Effect(3, 6), 0, 0, 0, 30, 40, 0}, {"n.png"});
  g_ScreenScale = 1;
  ASSERT_EQ(g_MaskScreen.recordedOps.size(), 3u);  // the creating fill, then the stamps
  EXPECT_EQ(g_MaskScreen.recordedOps[1].x, 20);
  EXPECT_EQ(g_MaskScreen.recordedOps[1].y, 40);
  EXPECT_EQ(g_MaskScreen.recordedOps[1].modeOrValue, 0);
  EXPECT_EQ(g_MaskScreen.recordedOps[1].fileName, "m.png");
  EXPECT_EQ(g_MaskScreen.recordedOps[2].x, 60);
  EXPECT_EQ(g_MaskScreen.recordedOps[2].modeOrValue, 1);
  EXPECT_EQ(g_MaskScreen.recordedOps[2].fileName, "n.png");
  EXPECT_EQ(ErrorCount(), 2u);
}

TEST_F(EffectCommandsTest, PictureTargetAppliesEffectsInNumberOrder) {
  for (int32_t n : {3, 5, 10, 11}) {
    g_PictureList.pictures.emplace_back();
    g_PictureList.pictures.back().number = n;
  }
  g_PictureList.RebuildIndex();
  // First 10, last 3: pictures 3..10 shake.
  RunOne({290, Effect(0, 3), 4, 10, 3, 2, 3, 1});
  std::vector<int32_t> shaking;
  for (const Game_Picture& p : g_PictureList.pictures) shaking.push_back(p.extras->shakeX);
  EXPECT_EQ(shaking, (std::vector<int32_t>{2, 2, 2, 0}));
}

}  // namespace
