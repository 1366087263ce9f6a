// Pixel moves frame by frame: a move goes exactly its pixels in each of the
// four directions, within a half tile, across one or several, and around a
// looping map, for the player, a map event and a follower replaying the
// player's moves; a move toward a wall, a solid event or the map's edge ends
// on the last half tile the character may stand on, never inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/mapworld/map_fixture.h"

namespace {

using maptest::MapWorldTest;

enum class PixelMover { Player, Event, Follower };

const char* PixelMoverName(PixelMover m) {
  return m == PixelMover::Player ? "player" : m == PixelMover::Event ? "event" : "follower";
}

// 32-pixel tiles: a half tile is 16 pixels.
constexpr int32_t kPixelMoveHalf = 16;
constexpr int32_t kPixelMoveMapW = 40, kPixelMoveMapH = 36;
constexpr int32_t kPixelMoveEventId = 5;
constexpr int kPixelMoveFrames = 14;

class PixelMovesTest : public MapWorldTest {
 protected:
  // The map: looping both ways or not; the event stands on `eventX`, `eventY`.
  void EnterPixelMoveMap(bool loops, int32_t eventX, int32_t eventY) {
    maptest::MapSettings settings;
    settings.loop = loops ? 3 : 0;
    maptest::UseMapSettings({settings});
    MapData map = maptest::BlankMap(kPixelMoveMapW, kPixelMoveMapH);
    map.events.push_back(
        maptest::Event(kPixelMoveEventId, eventX / 2, eventY / 2, {maptest::Page("", EventTrigger::ActionKey)}));
    SetupMap(map, 0);
    ASSERT_EQ(g_Map.loopX, loops ? 1 : 0);
  }
  // Where the character stands along the axis, in pixels: the half tiles and
  // the offset into the last.
  static int64_t AxisPixels(const Game_Character& c, bool horizontal) {
    return horizontal ? int64_t{c.x} * kPixelMoveHalf + c.offsetX : int64_t{c.y} * kPixelMoveHalf + c.offsetY;
  }
};

// Moves of 1, 3, h - 1, h, h + 1 and 2h + 3 pixels a frame (h = 16). Each
// frame the position must have gone exactly the pixels moved so far (on the
// looping map: the same place of the map, within the map), the offset stay
// within its half tile, and the drawn position stand on it.
TEST_F(PixelMovesTest, EveryFrameMovesExactlyThePixelsAsked) {
  const int32_t amounts[] = {1, 3, kPixelMoveHalf - 1, kPixelMoveHalf, kPixelMoveHalf + 1, 2 * kPixelMoveHalf + 3};
  const int16_t directions[] = {kDirRight, kDirDown, kDirLeft, kDirUp};
  const int64_t lapX = int64_t{kPixelMoveMapW} * 2 * kPixelMoveHalf, lapY = int64_t{kPixelMoveMapH} * 2 * kPixelMoveHalf;
  for (const bool loops : {false, true}) {
    for (const PixelMover mover : {PixelMover::Player, PixelMover::Event, PixelMover::Follower}) {
      for (const int16_t d : directions) {
        for (const int32_t amount : amounts) {
          SCOPED_TRACE(testing::Message() << (loops ? "looping" : "plain") << " map, " << PixelMoverName(mover)
                                          << ", direction " << d << ", " << amount << " px a frame");
          const bool horizontal = d == kDirLeft || d == kDirRight;
          const int32_t sign = (d == kDirRight || d == kDirDown) ? 1 : -1;
          // On the looping map the mover starts 3 half tiles before the edge
          // it heads for, so that it goes round; on the plain map in the middle.
          const int32_t cells = horizontal ? 2 * kPixelMoveMapW : 2 * kPixelMoveMapH;
          const int32_t along = loops ? (sign > 0 ? cells - 3 : 2) : cells / 2;
          const int32_t startX = horizontal ? along : kPixelMoveMapW, startY = horizontal ? kPixelMoveMapH : along;
          // The event stands where the mover starts; the player stays out of
          // its way when the event moves.
          EnterPixelMoveMap(loops, startX, startY);
          Game_Event* event = g_Map.FindEvent(kPixelMoveEventId);
          ASSERT_NE(event, nullptr);
          event->SetPosition(startX, startY, true);
          if (mover == PixelMover::Event) {
            PlacePlayer(horizontal ? 4 : 1, horizontal ? 1 : 4);
          } else {
            event->SetPosition(horizontal ? 4 : 1, horizontal ? 1 : 4, true);
            PlacePlayer(startX, startY);
            g_SystemState.Value(world::kSysFollowerSpacing) = 1;
            g_Player.GatherFollowers();
          }
          Game_Character& moving = mover == PixelMover::Event ? static_cast<Game_Character&>(*event) : g_Player;
          const Game_Character& watched = mover == PixelMover::Follower ? g_Player.followers[0] : moving;
          const int64_t start = AxisPixels(watched, horizontal);
          const int64_t lap = horizontal ? lapX : lapY;
          for (int frame = 1; frame <= kPixelMoveFrames; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            moving.MoveByPixels(horizontal ? sign * amount : 0, horizontal ? 0 : sign * amount);
            Frame();
            // Follower 1 at spacing 1 repeats the player's move of three
            // frames before.
            const int moves = mover == PixelMover::Follower ? std::max(0, frame - 3) : frame;
            int64_t want = start + int64_t{sign} * amount * moves, got = AxisPixels(watched, horizontal);
            if (loops) {
              want = (want % lap + lap) % lap;
              got = (got % lap + lap) % lap;
            }
            ASSERT_EQ(got, want);
            // Gone round, it stands on the map again: a character carrying
            // an offset wraps as one standing on a half tile does.
            const int32_t cell = horizontal ? watched.x : watched.y;
            EXPECT_GE(cell, 0);
            EXPECT_LT(cell, cells);
            const int32_t offset = horizontal ? watched.offsetX : watched.offsetY;
            EXPECT_GE(offset, 0);
            EXPECT_LT(offset, kPixelMoveHalf);
            EXPECT_EQ(horizontal ? watched.pixelX : watched.pixelY,
                      HalfTileToPixels(horizontal ? watched.x : watched.y) + offset * 4);
            EXPECT_EQ(horizontal ? watched.offsetY : watched.offsetX, 0) << "the other axis stays";
          }
        }
      }
    }
  }
}

enum class PixelObstacle { Wall, WallAcross, SolidEvent, MapEdge };

const char* PixelObstacleName(PixelObstacle o) {
  switch (o) {
    case PixelObstacle::Wall: return "wall";
    case PixelObstacle::WallAcross: return "wall across";
    case PixelObstacle::SolidEvent: return "solid event";
    case PixelObstacle::MapEdge: return "map edge";
  }
  return "";
}

// Horizontal moves go along half-tile row kBlockedRow, vertical ones along
// half-tile column kBlockedColumn (both even: the character's feet, its
// half-tile row + 1, lie in tile row kBlockedRow / 2; its columns, the
// half tile and the next, in tile column kBlockedColumn / 2).
constexpr int32_t kBlockedRow = 20, kBlockedColumn = 20;
constexpr int32_t kBlockerEventId = 6;
constexpr int32_t kBlockedTileWall = 1;  // base tile 1 of the fixture's tile set: a wall
// Where the characters not in the move stand, out of its way.
constexpr int32_t kParkedX = 4, kParkedY = 60, kParkedEventX = 60;
// The mover starts this many half tiles before the last one it may reach.
constexpr int32_t kBlockedRunUp = 3;

// A move toward an obstacle: `at` is the wall's tile along the axis, or the
// solid event's half tile; `last` the last half tile the character may
// stand on. A wall tile T blocks a character whose columns or feet row
// reach into half tiles 2T and 2T + 1: going right or down the last is
// 2T - 2, going left 2T + 2, going up 2T + 1 (the feet are the lower half).
// A solid event blocks a character on its row whose half-tile column is
// within one of its own: right e - 2, left e + 2; down and up only its own
// row: e - 1, e + 1. On the map (40 x 36 tiles) the last half tiles are 78
// across and 70 down, the first 0.
struct BlockedPixelMove {
  PixelObstacle obstacle;
  int16_t direction;
  int32_t at;
  int32_t last;
};

// "Wall across": the wall stands one tile beside the path (below it, right
// of it) and the mover carries an offset of half a half tile toward it on
// the other axis, so that only the half tile it reaches on that side blocks.
constexpr BlockedPixelMove kBlockedPixelMoves[] = {
    {PixelObstacle::Wall, kDirRight, 20, 38},        {PixelObstacle::Wall, kDirLeft, 10, 22},
    {PixelObstacle::Wall, kDirDown, 15, 28},         {PixelObstacle::Wall, kDirUp, 5, 11},
    {PixelObstacle::WallAcross, kDirRight, 20, 38},  {PixelObstacle::WallAcross, kDirLeft, 10, 22},
    {PixelObstacle::WallAcross, kDirDown, 15, 28},   {PixelObstacle::WallAcross, kDirUp, 5, 11},
    {PixelObstacle::SolidEvent, kDirRight, 40, 38},  {PixelObstacle::SolidEvent, kDirLeft, 20, 22},
    {PixelObstacle::SolidEvent, kDirDown, 29, 28},   {PixelObstacle::SolidEvent, kDirUp, 10, 11},
    {PixelObstacle::MapEdge, kDirRight, 0, 78},      {PixelObstacle::MapEdge, kDirLeft, 0, 0},
    {PixelObstacle::MapEdge, kDirDown, 0, 70},       {PixelObstacle::MapEdge, kDirUp, 0, 0},
};

// Moves of 1, 3, h - 1, h + 1 and 2h + 3 pixels a frame toward the obstacle,
// from every offset into the half tile the move starts on (a first move of
// 0 to h - 1 pixels in the open): each frame the position is exactly the
// pixels moved so far, or the last half tile it may stand on when that is
// nearer, with no offset into the blocked one; the drawn position stands on
// it. Mended: after the last half tile crossed in a move right or down, the
// rest of the move was kept as the offset unasked, and the character stood
// up to h - 1 pixels inside the wall until the next move snapped it back.
TEST_F(PixelMovesTest, MovesTowardAnObstacleEndOnTheLastHalfTileItMayStandOn) {
  const int32_t amounts[] = {1, 3, kPixelMoveHalf - 1, kPixelMoveHalf + 1, 2 * kPixelMoveHalf + 3};
  const int32_t acrossOffset = kPixelMoveHalf / 2;
  for (const BlockedPixelMove& move : kBlockedPixelMoves) {
    for (const PixelMover mover : {PixelMover::Player, PixelMover::Event}) {
      SCOPED_TRACE(testing::Message() << PixelObstacleName(move.obstacle) << ", direction " << move.direction << ", "
                                      << PixelMoverName(mover));
      const bool horizontal = move.direction == kDirLeft || move.direction == kDirRight;
      const int32_t sign = (move.direction == kDirRight || move.direction == kDirDown) ? 1 : -1;
      const int32_t startCell = move.last - sign * kBlockedRunUp;
      MapData map = maptest::BlankMap(kPixelMoveMapW, kPixelMoveMapH);
      if (move.obstacle == PixelObstacle::Wall || move.obstacle == PixelObstacle::WallAcross) {
        const int32_t beside = move.obstacle == PixelObstacle::WallAcross ? 1 : 0;
        if (horizontal)
          maptest::SetTile(map, 0, move.at, kBlockedRow / 2 + beside, maptest::Tile(kBlockedTileWall));
        else
          maptest::SetTile(map, 0, kBlockedColumn / 2 + beside, move.at, maptest::Tile(kBlockedTileWall));
      }
      map.events.push_back(maptest::Event(kPixelMoveEventId, 0, 0, {maptest::Page("", EventTrigger::ActionKey)}));
      map.events.push_back(
          maptest::Event(kBlockerEventId, 0, 0, {maptest::Page("Block.png", EventTrigger::ActionKey)}));
      maptest::UseMapSettings({maptest::MapSettings{}});
      SetupMap(map, 0, maptest::Tiles({0, kTileWall}));
      Game_Event* event = g_Map.FindEvent(kPixelMoveEventId);
      Game_Event* blocker = g_Map.FindEvent(kBlockerEventId);
      ASSERT_NE(event, nullptr);
      ASSERT_NE(blocker, nullptr);
      ASSERT_TRUE(blocker->HasGraphic());
      Game_Character& moving = mover == PixelMover::Event ? static_cast<Game_Character&>(*event) : g_Player;
      for (const int32_t amount : amounts) {
        for (int32_t lead = 0; lead < kPixelMoveHalf; ++lead) {
          SCOPED_TRACE(testing::Message() << amount << " px a frame after a first move of " << lead);
          if (move.obstacle == PixelObstacle::SolidEvent)
            blocker->SetPosition(horizontal ? move.at : kBlockedColumn, horizontal ? kBlockedRow : move.at, true);
          else
            blocker->SetPosition(kParkedEventX, kParkedY, true);
          if (mover == PixelMover::Event)
            PlacePlayer(kParkedX, kParkedY);
          else
            event->SetPosition(kParkedX, kParkedY, true);
          moving.SetPosition(horizontal ? startCell : kBlockedColumn, horizontal ? kBlockedRow : startCell, true);
          const int32_t across = move.obstacle == PixelObstacle::WallAcross ? acrossOffset : 0;
          moving.MoveByPixels(horizontal ? sign * lead : across, horizontal ? across : sign * lead);
          Frame();
          const int64_t start = AxisPixels(moving, horizontal);
          ASSERT_EQ(start, int64_t{startCell} * kPixelMoveHalf + sign * lead) << "the first move is in the open";
          ASSERT_EQ(horizontal ? moving.offsetY : moving.offsetX, across);
          const int64_t last = int64_t{move.last} * kPixelMoveHalf;
          const int frames = (kBlockedRunUp * kPixelMoveHalf) / amount + 3;
          for (int frame = 1; frame <= frames; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            moving.MoveByPixels(horizontal ? sign * amount : 0, horizontal ? 0 : sign * amount);
            Frame();
            const int64_t free = start + int64_t{sign} * amount * frame;
            const int64_t want = sign > 0 ? std::min(free, last) : std::max(free, last);
            ASSERT_EQ(AxisPixels(moving, horizontal), want);
            const int32_t offset = horizontal ? moving.offsetX : moving.offsetY;
            ASSERT_GE(offset, 0);
            ASSERT_LT(offset, kPixelMoveHalf);
            ASSERT_EQ(horizontal ? moving.pixelX : moving.pixelY,
                      HalfTileToPixels(horizontal ? moving.x : moving.y) + offset * 4)
                << "drawn where it stands";
            ASSERT_EQ(horizontal ? moving.y : moving.x, horizontal ? kBlockedRow : kBlockedColumn);
            ASSERT_EQ(horizontal ? moving.offsetY : moving.offsetX, across) << "the other axis stays";
          }
          ASSERT_EQ(AxisPixels(moving, horizontal), last) << "the move reached the obstacle";
        }
      }
    }
  }
}

}  // namespace
