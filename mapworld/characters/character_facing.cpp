// Character facing: turning, facing toward or away from the player, and
// facing along a pixel movement.
#include <cmath>
#include <cstdlib>

#include "gamedata/basic_game_data.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/game_globals.h"

namespace {

// Directions follow the number pad: 2 down, 4 left, 6 right, 8 up, diagonals between. The
// eight-way turn goes clockwise in 45 degree steps, the four-way one in 90, where a diagonal comes
// back unchanged.
int16_t TurnedRight(int16_t d, bool eight) {
  if (eight) {
    switch (d) {
      case 2: return 1; case 1: return 4; case 4: return 7; case 7: return 8;
      case 8: return 9; case 9: return 6; case 6: return 3; case 3: return 2;
      default: return d;
    }
  }
  switch (d) {
    case 2: return 4; case 4: return 8; case 8: return 6; case 6: return 2;
    default: return d;
  }
}

int16_t TurnedLeft(int16_t d, bool eight) {
  // Inverts TurnedRight by searching for the direction whose right turn gives d, so the two turns
  // cannot drift apart. For d = 4 the eight-way search finds 1, the four-way one 2.
  for (int16_t from = 1; from <= 9; ++from)
    if (from != 5 && TurnedRight(from, eight) == d && (eight || from % 2 == 0)) return from;
  return d;
}

// Differences character minus player for the facing rules: the player's
// position counts one further when it stands past a quarter tile.
void PlayerDifference(const Game_Character& c, int32_t* hx, int32_t* hy) {
  const int32_t adjustX = g_Player.offsetX >= g_TileSize / 4 ? 1 : 0;
  const int32_t adjustY = g_Player.offsetY >= g_TileSize / 4 ? 1 : 0;
  // Positions count half tiles, so a lap is twice the map's size. On a looping map 20 tiles wide,
  // 39 against a player at 0 gives 39 - 40 = -1: the player is one half tile to the right.
  auto axis = [](int32_t own, int32_t adjust, int32_t player, bool loops, int32_t period) {
    const int32_t d = own - adjust - player;
    if (!loops) return d;
    int32_t result = d;
    if (std::abs(d) > std::abs(own - player - period)) result = own - player - period;
    if (std::abs(d) > std::abs(own - player + period)) result = own - player + period;
    return result;
  };
  *hx = axis(c.x, adjustX, g_Player.x, g_Map.loopX, 2 * g_Map.Width());
  *hy = axis(c.y, adjustY, g_Player.y, g_Map.loopY, 2 * g_Map.Height());
}

bool Comparable(int32_t a, int32_t b) {
  // Counts as diagonal while neither distance is over three times the other: 2 and 6 pass, 2 and 7
  // do not, nor does a zero.
  return a != 0 && b != 0 && std::abs(a) <= 3 * std::abs(b) && std::abs(b) <= 3 * std::abs(a);
}

int16_t Diagonal(bool left, bool up) {
  if (up) return left ? kDirUpLeft : kDirUpRight;
  return left ? kDirDownLeft : kDirDownRight;
}

}  // namespace

void Game_Character::TurnRight() {
  if (fixedDirection) return;
  direction = TurnedRight(direction, eightDirectionGraphics);
  // Update compares stopCount with the frame ratio before going back to the standing pattern, so a
  // turn restarts that wait.
  stopCount = 0;
}

void Game_Character::TurnLeft() {
  if (fixedDirection) return;
  direction = TurnedLeft(direction, eightDirectionGraphics);
  stopCount = 0;
}

void Game_Character::FaceTowardPlayer() {
  int32_t hx = 0, hy = 0;
  PlayerDifference(*this, &hx, &hy);
  if (hx == 0 && hy == 0) return;
  if (Comparable(hx, hy)) {
    // The difference is character minus player, so a positive hx puts the player to the left and a
    // positive hy above.
    SetDirectionTurning(DiagonalFacing(Diagonal(hx > 0, hy > 0)));
  } else if (std::abs(hx) > std::abs(hy)) {
    SetDirectionTurning(hx > 0 ? kDirLeft : kDirRight);
  } else {
    SetDirectionTurning(hy > 0 ? kDirUp : kDirDown);
  }
}

void Game_Character::FaceAwayFromPlayer() {
  int32_t hx = 0, hy = 0;
  PlayerDifference(*this, &hx, &hy);
  if (hx == 0 && hy == 0) return;
  if (world::MoveDirections() == 8 && g_DataVersion >= kEightWayAwayVersion && Comparable(hx, hy)) {
    SetDirectionTurning(DiagonalFacing(Diagonal(hx <= 0, hy <= 0)));
  } else if (std::abs(hy) >= std::abs(hx)) {
    SetDirectionTurning(hy <= 0 ? kDirUp : kDirDown);
  } else {
    SetDirectionTurning(hx <= 0 ? kDirLeft : kDirRight);
  }
}

void Game_Character::FaceAngle(int32_t dx, int32_t dy) {
  if (!eightDirectionGraphics || fixedDirection) return;
  constexpr double kPi = 3.1415926535;
  static constexpr int16_t kSectors[9] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
  // Tenths of a degree clockwise from up, brought into 0 to 3599. Adding 225 centres each 450-wide
  // sector on its direction: a move right gives 900, then 1125 / 450 = 2, which is 6. The ninth
  // entry repeats 8 for angles from 3375 on.
  const int32_t tenths =
      static_cast<int32_t>(std::atan2(static_cast<double>(dx), -static_cast<double>(dy)) / kPi * 1800 + 3600) % 3600;
  direction = kSectors[(tenths + 225) / 450];
  stopCount = 0;
}
