// Pixel moves frame by frame: a move goes exactly its pixels in each of the
// four directions, within a half tile, across one or several, and around a
// looping map, for the player, a map event and a follower replaying the
// player's moves.
#include <gtest/gtest.h>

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

}  // namespace
