// Pictures through the whole program: a title screen of pictures that a
// common event shows at the start (an image fading in, a translucent band,
// a text, a line shown with a delay) and one erased over a range, as the
// player sees the final frame.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
namespace Code = EventCommandCode;

constexpr int32_t kVar = 2000000;
constexpr uint8_t kAutoRunWhenEqual = 0x21;
constexpr int32_t kWindowKind = 3 << 4, kTextKind = 2 << 4, kCentre = 1 << 12, kRange = 1 << 24;
constexpr int32_t kErase = 2;
constexpr int32_t kNeutralTint = 0x646464, kBlueTint = 0x3C3C96;

class PictureScenario : public scenario::ScenarioTest {};

TEST_F(PictureScenario, TitleScreenOfPicturesFromACommonEvent) {
  shellgame::GameSpec game = scenario::BasicGame();
  auto& title = game.commonEvents.front().event;
  title.trigger = kAutoRunWhenEqual;
  title.conditionVariable = kVar;
  title.conditionValue = 0;
  title.commands = {
      Line(0, {Code::VariableOperation, kVar, 1, 0, 0x4 | 0x8}),
      // A 2 x 2 sheet: cell 2 (green) zoomed to the whole screen, fading in over 20 frames.
      Line(0, {Code::Picture, 0, 1, 20, 2, 2, 2, 255, 0, 0, 1000, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::Picture, kWindowKind, 2, 0, 320, 40, 1, 160, 0, 20, 100, 0, 0, kBlueTint}, {"<SQUARE>"}),
      Line(0, {Code::Picture, kTextKind | kCentre, 3, 0, 0, 0, 1, 255, 160, 40, 100, 0, 0, kNeutralTint}, {"TITLE"}),
      // Shown 30 frames after the command.
      Line(0, {Code::Picture, kWindowKind, 4, 0, 100, 2, 1, 255, 110, 62, 100, 0, 0, kNeutralTint, 30},
           {"<SQUARE>"}),
      // Cells 1 and 4 (red, yellow) as pictures 10 and 11, then both erased
      // as one range: neither is left on the screen.
      Line(0, {Code::Picture, 0, 10, 0, 2, 2, 1, 255, 10, 200, 100, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::Picture, 0, 11, 0, 2, 2, 4, 255, 40, 200, 100, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::Picture, kErase | kRange, 10, 0, 0, 0, 11}),
      Line(0, {Code::EndOfList}),
  };
  ASSERT_TRUE(WriteGame(game));
  const auto sheet = imagefiles::CellSheet(2, 2, 16, 16, {0xFFFF0000u, 0xFF208040u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(WriteFile("Data/Picture/Sheet.png", std::string(sheet.begin(), sheet.end())));
  const scenario::RunResult run = Run(120);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  EXPECT_TRUE(ScreenshotMatchesGolden("picture_title", 48, 60));
}

TEST_F(PictureScenario, AMissingPictureFileIsLoggedWithItsEvent) {
  shellgame::GameSpec game = scenario::BasicGame();
  auto& title = game.commonEvents.front().event;
  title.trigger = kAutoRunWhenEqual;
  title.conditionVariable = kVar;
  title.conditionValue = 0;
  title.commands = {
      Line(0, {Code::VariableOperation, kVar, 1, 0, 0x4 | 0x8}),
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Nowhere.png"}),
      Line(0, {Code::EndOfList}),
  };
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Picture/Nowhere.png"), std::string::npos) << log;
}

}  // namespace
