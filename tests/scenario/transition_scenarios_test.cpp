// A rule transition through the whole program: a common event sets a rule
// image as the transition and transfers the player to a second map with a
// transition; the old map disappears through the rule image (left first),
// while the events wait for it.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
using scenario::kAutoRunWhenEqual;
using scenario::kVar;
using scenario::kWindowKind;
namespace Code = EventCommandCode;

// System Database type 11: the transition rule images.
constexpr int32_t kRuleImagesType = 11;
// Transition command: bit 16 of args[2] makes the events wait.
constexpr int32_t kHold = 1 << 16;
constexpr int32_t kTransitionRunFrames = 60;
// Transfer options: the single transition.
constexpr int32_t kWithTransition = 1 << 4;
constexpr int32_t kPlayerCharacter = -1;
constexpr int32_t kRedTint = 0xC86464;

class TransitionScenario : public scenario::ScenarioTest {};

TEST_F(TransitionScenario, RuleTransitionFromOneMapToAnother) {
  shellgame::GameSpec game = scenario::BasicGame();
  shellgame::MapSpec second;
  second.fileName = "MapData/Map001.mps";
  second.data = game.maps[0].data;
  std::fill(second.data.layers[0].begin(), second.data.layers[0].end(), scenario::kWater);
  game.maps.push_back(second);
  game.extraSystemTypes.push_back(
      {kRuleImagesType, gamefiles::SimpleType{"Rules", {2000}, {}, {{"Picture/Rule.png"}}, {}, {}, {}, 0}});
  auto& start = game.commonEvents.front().event;
  start.trigger = kAutoRunWhenEqual;
  start.conditionVariable = kVar;
  start.conditionValue = 0;
  start.commands = {
      Line(0, {Code::VariableOperation, kVar, 1, 0, 0x4 | 0x8}),
      Line(0, {Code::Transition, 0, kTransitionRunFrames | kHold}),
      Line(0, {Code::Transfer, kPlayerCharacter, 4, 4, 1, kWithTransition}),
      // Shown only once the transition is over: the mid frame has no square.
      Line(0, {Code::Picture, kWindowKind, 1, 0, 40, 40, 1, 255, 10, 10, 100, 0, 0, kRedTint}, {"<SQUARE>"}),
      Line(0, {Code::EndOfList}),
  };
  ASSERT_TRUE(WriteGame(game));
  // Grey levels rising left to right.
  std::vector<uint32_t> rule;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 64; ++x) rule.push_back(0xFF000000u | uint32_t(x * 4) * 0x010101u);
  const auto png = imagefiles::Png(64, 2, rule);
  ASSERT_TRUE(WriteFile("Data/Picture/Rule.png", std::string(png.begin(), png.end())));

  const scenario::RunResult mid = Run(55);
  ASSERT_EQ(mid.exitCode, 0) << mid;
  EXPECT_TRUE(ScreenshotMatchesGolden("transition_rule_mid", 0, 0));
  const scenario::RunResult end = Run(130);
  ASSERT_EQ(end.exitCode, 0) << end;
  EXPECT_TRUE(ScreenshotMatchesGolden("transition_rule_end", 0, 0));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

}  // namespace
