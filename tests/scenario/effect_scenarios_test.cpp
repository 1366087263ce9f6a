// The effect command through the whole program: a common event shows a
// picture and starts effects on it, on the hero and on the whole screen; the
// player sees the map greyed by the first effect stage while the picture,
// drawn after that stage, keeps its colours, and the effects running at
// chosen frames.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
namespace Code = EventCommandCode;

constexpr int32_t kPlayerTarget = -2;
// The effect command's flag word: the target, the sub-operation above it.
constexpr int32_t Effect(int32_t target, int32_t op) { return target | op << 4; }
enum : int32_t { kPictures = 0, kCharacter = 1, kScreen = 2 };
enum : int32_t { kShake = 3, kZoomWave = 7, kCharacterFlash = 0, kStage1Relative = 11 };

class EffectScenario : public scenario::ScenarioTest {};

TEST_F(EffectScenario, PictureCharacterAndScreenEffectsFromACommonEvent) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      // Two pictures of the 2 x 2 sheet, whole, at (40, 40) and (120, 40).
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 40, 40, 100, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::Picture, 0, 2, 0, 1, 1, 1, 255, 120, 40, 100, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      // Picture 1 shakes 8 pixels across, period 6, for 100 swings;
      // picture 2 swells by 50 % across and down, period 10, without pause.
      Line(0, {Code::Effect, Effect(kPictures, kShake), 6, 1, 1, 8, 0, 100}),
      Line(0, {Code::Effect, Effect(kPictures, kZoomWave), 10, 2, 2, 50, 50, 0}),
      // The hero flashes red over 60 frames.
      Line(0, {Code::Effect, Effect(kCharacter, kCharacterFlash), 60, kPlayerTarget, 0, 100, 0, 0}),
      // The map turns grey over 20 frames (the pictures are drawn after).
      Line(0, {Code::Effect, Effect(kScreen, kStage1Relative), 20, 0, 0, 0, -255, 0}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto sheet = imagefiles::CellSheet(2, 2, 16, 16, {0xFFFF0000u, 0xFF208040u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(WriteFile("Data/Picture/Sheet.png", std::string(sheet.begin(), sheet.end())));
  // While everything moves, then with the grey reached and the flash faded.
  const scenario::RunResult moving = Run(40);
  ASSERT_EQ(moving.exitCode, 0) << moving;
  EXPECT_TRUE(ScreenshotMatchesGolden("effects_moving", 0, 0));
  const scenario::RunResult settled = Run(90);
  ASSERT_EQ(settled.exitCode, 0) << settled;
  EXPECT_TRUE(ScreenshotMatchesGolden("effects_settled", 0, 0));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

}  // namespace
