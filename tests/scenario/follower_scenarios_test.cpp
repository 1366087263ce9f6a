// Followers through the whole program: a party of five followers trails the
// hero moved by pixels along its path, then, in the follow mode that repeats
// the latest move, moves with the hero as one formation.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kSetConstant;
using scenario::kStr;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

constexpr int32_t kFollowerHero = -2, kFirstFollowerCharacter = -3;
constexpr int32_t kFollowers = 5;
constexpr int32_t kFollowerMoveCharacter = 1 | 7 << 4;  // effect: a character, moved by pixels
constexpr int32_t kFollowerReadCharacter = 1 << 12;     // variable operation plus: a character's value
constexpr int32_t kFollowerScreenX = 6, kFollowerScreenY = 7;
// Party change: set member n's graphic (member 1 the hero), and the party
// actions of switching the follow mode.
constexpr int32_t kSetPartyMember = 2;
constexpr int32_t kFollowModeRepeatLatest = 4 | 3 << 4;
constexpr int32_t kFollowerSpacingVariable = 9000037;
constexpr int32_t kFollowerSpacing = 2;
// The path: moves left, one a frame; then, repeating the latest move, down.
constexpr int32_t kLeftMoves = 36, kLeftPixels = 4;
constexpr int32_t kDownMoves = 30, kDownPixels = 2;

class FollowerScenario : public scenario::ScenarioTest {};

// Follower k repeats the move 3 x spacing x k moves back on the path: 24k
// pixels behind the hero, left of its start. In the repeat mode each
// follower takes the hero's latest move as the hero takes it, so the line
// moves down with the hero and keeps its shape.
TEST_F(FollowerScenario, FollowersTrailThePathThenRepeatTheLatestMoveAsOneFormation) {
  std::vector<EventCommandLine> lines;
  for (int32_t member = 2; member <= 1 + kFollowers; ++member)
    lines.push_back(Line(0, {Code::PartyChange, kSetPartyMember, member}, {scenario::kMarkerSheet}));
  lines.push_back(Line(0, {Code::VariableOperation, kFollowerSpacingVariable, kFollowerSpacing, 0, kSetConstant}));
  lines.push_back(Line(0, {Code::LoopTimes, kLeftMoves}));
  lines.push_back(Line(1, {Code::Effect, kFollowerMoveCharacter, 0, kFollowerHero, 0, -kLeftPixels, 0, 0}));
  lines.push_back(Line(1, {Code::Wait, 1}));
  lines.push_back(Line(0, {Code::LoopEnd}));
  lines.push_back(Line(0, {Code::PartyChange, kFollowModeRepeatLatest, 0}));
  lines.push_back(Line(0, {Code::LoopTimes, kDownMoves}));
  lines.push_back(Line(1, {Code::Effect, kFollowerMoveCharacter, 0, kFollowerHero, 0, 0, kDownPixels, 0}));
  lines.push_back(Line(1, {Code::Wait, 1}));
  lines.push_back(Line(0, {Code::LoopEnd}));
  lines.push_back(Line(0, {Code::Wait, 10}));
  // Where the hero and each follower are drawn.
  std::string places;
  for (int32_t c = 0; c <= kFollowers; ++c) {
    const int32_t character = c == 0 ? kFollowerHero : kFirstFollowerCharacter - (c - 1);
    lines.push_back(Line(0, {Code::VariableOperationPlus, kVar + 10 + 2 * c, kFollowerReadCharacter, character,
                             kFollowerScreenX}));
    lines.push_back(Line(0, {Code::VariableOperationPlus, kVar + 11 + 2 * c, kFollowerReadCharacter, character,
                             kFollowerScreenY}));
    places += "\\v[" + std::to_string(10 + 2 * c) + "] \\v[" + std::to_string(11 + 2 * c) + "]\n";
  }
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, scenario::kStringSet, 0}, {places}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kStringWriteFile, 0}, {"places.txt"}));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));

  const scenario::RunResult run = Run(170);
  ASSERT_EQ(run.exitCode, 0) << run;
  std::istringstream read(ReadFile("places.txt"));
  std::vector<std::pair<int, int>> drawn;
  int sx = 0, sy = 0;
  while (read >> sx >> sy) drawn.emplace_back(sx, sy);
  ASSERT_EQ(drawn.size(), static_cast<size_t>(1 + kFollowers)) << ReadFile("places.txt");
  const int heroX = scenario::kStartX * scenario::kTile + scenario::kTile / 2 - kLeftMoves * kLeftPixels;
  const int heroY = scenario::kStartY * scenario::kTile + scenario::kTile + kDownMoves * kDownPixels;
  for (int k = 0; k <= kFollowers; ++k) {
    SCOPED_TRACE(testing::Message() << "character " << k);
    EXPECT_EQ(drawn[static_cast<size_t>(k)].first, heroX + 3 * kFollowerSpacing * kLeftPixels * k);
    EXPECT_EQ(drawn[static_cast<size_t>(k)].second, heroY);
  }
  // The hero and the five markers in a row: tiles and characters, exact.
  EXPECT_TRUE(ScreenshotMatchesGolden("followers_repeat_latest_move"));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

}  // namespace
