// Pixel moves through the whole program: a game moves the hero by a few
// pixels every frame with the effect command, and where the hero is drawn
// goes exactly those pixels each frame, across half tiles too, and stops at
// the edge of a wall, never inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

constexpr uint8_t kPixelWalkEveryFrame = 0x23;  // a common event that runs every frame
constexpr int32_t kPixelWalkHero = -2;
constexpr int32_t kPixelWalkCharacterMove = 1 | 7 << 4;  // effect: a character, moved by pixels
constexpr int32_t kPixelWalkReadCharacter = 1 << 12;     // variable operation plus: a character's value
constexpr int32_t kPixelWalkScreenX = 6, kPixelWalkScreenY = 7;
constexpr int32_t kPixelWalkAppend = 1 << 8;

class PixelMoveScenario : public scenario::ScenarioTest {
 protected:
  // Runs the game for `frames` with a common event that moves the hero by
  // (dx, dy) pixels every frame and appends where it is drawn to walk.txt;
  // `drawn` gets those positions, one a frame.
  scenario::RunResult WalkEveryFrame(shellgame::GameSpec game, int32_t dx, int32_t dy, int frames,
                                     std::vector<std::pair<int, int>>& drawn) {
    gamefiles::StoredCommonEvent walker;
    walker.event.name = "Pixel walk";
    walker.event.trigger = kPixelWalkEveryFrame;
    walker.event.commands = {
        Line(0, {Code::Effect, kPixelWalkCharacterMove, 0, kPixelWalkHero, 0, dx, dy, 0}),
        Line(0, {Code::VariableOperationPlus, kVar + 1, kPixelWalkReadCharacter, kPixelWalkHero, kPixelWalkScreenX}),
        Line(0, {Code::VariableOperationPlus, kVar + 2, kPixelWalkReadCharacter, kPixelWalkHero, kPixelWalkScreenY}),
        Line(0, {Code::StringOperation, kStr + 1, kPixelWalkAppend, 0}, {"\\v[1] \\v[2]\n"}),
        Line(0, {Code::StringOperation, kStr + 1, kStringWriteFile, 0}, {"walk.txt"}),
        Line(0, {Code::EndOfList}),
    };
    game.commonEvents.push_back(walker);
    if (!WriteGame(game)) {
      ADD_FAILURE() << "the game was not written";
      return {};
    }
    const scenario::RunResult run = Run(frames);
    std::istringstream lines(ReadFile("walk.txt"));
    int sx = 0, sy = 0;
    while (lines >> sx >> sy) drawn.emplace_back(sx, sy);
    return run;
  }
};

// The hero moves 4 pixels right and 2 down a frame (16-pixel tiles: a half
// tile is 8). Mended: once a half tile was crossed, a move right or down
// went a whole half tile every frame (4, 4, then 8, 8, ... across; 2, 2, 2,
// then 8 down).
TEST_F(PixelMoveScenario, TheHeroMovedByPixelsEachFrameGoesExactlyThosePixels) {
  std::vector<std::pair<int, int>> drawn;
  const scenario::RunResult run = WalkEveryFrame(scenario::BasicGame(), 4, 2, 60, drawn);
  ASSERT_EQ(run.exitCode, 0) << run;
  ASSERT_GE(drawn.size(), 12u) << ReadFile("walk.txt");
  // The first frame's move from the start tile (10, 7); the hero is drawn
  // from its middle, half a tile right of the tile's edge.
  EXPECT_EQ(drawn.front(), std::make_pair(scenario::kStartX * scenario::kTile + 4 + scenario::kTile / 2,
                                          scenario::kStartY * scenario::kTile + 2 + scenario::kTile))
      << ReadFile("walk.txt");
  for (size_t i = 1; i < drawn.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i + 1);
    EXPECT_EQ(drawn[i].first - drawn[i - 1].first, 4);
    EXPECT_EQ(drawn[i].second - drawn[i - 1].second, 2);
  }
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

// The hero moves 5 pixels a frame toward a wall four tiles to its right:
// drawn 5 pixels further each frame until it stands against the wall, then
// there every frame after. Mended: the move that crossed the last open half
// tile kept its last 2 pixels, and the hero was drawn 2 pixels inside the
// wall for a frame before the next move snapped it back.
TEST_F(PixelMoveScenario, TheHeroMovedByPixelsTowardAWallStopsAgainstIt) {
  constexpr int32_t kWallTileX = scenario::kStartX + 4;
  shellgame::GameSpec game = scenario::BasicGame();
  MapData& map = game.maps[0].data;
  map.layers[0][static_cast<size_t>(kWallTileX * map.header.height + scenario::kStartY)] = scenario::kWall;
  std::vector<std::pair<int, int>> drawn;
  const scenario::RunResult run = WalkEveryFrame(game, 5, 0, 70, drawn);
  ASSERT_EQ(run.exitCode, 0) << run;
  // From the start tile's edge to the last half tile before the wall: three
  // tiles (the hero's width is a tile) in 5-pixel moves takes 10 frames.
  const int startX = scenario::kStartX * scenario::kTile + scenario::kTile / 2;
  const int lastX = (kWallTileX - 1) * scenario::kTile + scenario::kTile / 2;
  ASSERT_GE(drawn.size(), 16u) << ReadFile("walk.txt");
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i + 1);
    EXPECT_EQ(drawn[i].first, std::min(startX + 5 * static_cast<int>(i + 1), lastX));
    EXPECT_EQ(drawn[i].second, scenario::kStartY * scenario::kTile + scenario::kTile);
  }
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

}  // namespace
