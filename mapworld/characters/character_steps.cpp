// Character steps: straight and diagonal steps with sliding and the pixel
// offset resets, random steps, steps toward or away from a target, the
// backward step and jumps.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gamedata/basic_game_data.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/game_globals.h"
#include "services/game_random.h"

namespace {

bool IsDiagonal(int32_t d) { return d == kDirDownLeft || d == kDirDownRight || d == kDirUpLeft || d == kDirUpRight; }
// Holds just for diagonals, where the down ones have the lowest numbers; callers test IsDiagonal
// or pass a known diagonal.
int32_t VerticalPart(int32_t d) { return d <= kDirDownRight ? kDirDown : kDirUp; }
int32_t HorizontalPart(int32_t d) { return (d == kDirDownLeft || d == kDirUpLeft) ? kDirLeft : kDirRight; }
// Opposite keys of the number pad add up to 10, as 1 and 9 or 4 and 6. 5 gives itself, which Move
// ignores.
int32_t Opposite(int32_t d) { return 10 - d; }

// The diagonal that combines a horizontal and a vertical direction.
int32_t Combine(int32_t horizontal, int32_t vertical) {
  if (vertical == kDirDown) return horizontal == kDirLeft ? kDirDownLeft : kDirDownRight;
  return horizontal == kDirLeft ? kDirUpLeft : kDirUpRight;
}

uint32_t Random() { return GameRandom(RandomMode::Next); }


}  // namespace

void Game_Character::Move(int32_t d, bool turn) {
  if (IsDiagonal(d))
    MoveDiagonal(d, turn);
  else if (d == kDirDown || d == kDirLeft || d == kDirRight || d == kDirUp)
    MoveStraight(d, turn);
}

void Game_Character::OffsetDownCheck() {
  // A positive offset reaches into the half tile below. When that one is closed, the offset is
  // dropped and the drawn position slides back to the cell's edge.
  if (offsetY >= 1 && !CanMove(x, y, kDirDown)) offsetY = 0;
}

void Game_Character::OffsetRightCheck() {
  if (offsetX >= 1 && !CanMove(x, y, kDirRight)) offsetX = 0;
}

void Game_Character::MoveStraight(int32_t d, bool turn) {
  // Turning comes before the passability test, so a blocked character still faces the way it tried
  // to go.
  if (turn && !fixedDirection) {
    direction = static_cast<int16_t>(d);
    stopCount = 0;
  }
  if (!CanMove(x, y, d)) {
    // Offsets extend right and down from the cell, so a blocked step left or up can still close
    // the gap to the cell's own edge.
    if (d == kDirLeft) offsetX = 0;
    if (d == kDirUp) offsetY = 0;
    return;
  }
  // The step sets the facing even when turn is false; fixedDirection is what keeps it, and
  // StepBackward relies on that.
  if (!fixedDirection) direction = static_cast<int16_t>(d);
  // The cell changes at once while pixelX and pixelY stay behind. IsMoving is true from here until
  // UpdateMoveStep has slid them to the new place.
  x += DirectionDX(d, step);
  SetCellY(y + DirectionDY(d, step));
  stopCount = 0;
  if (isPlayer) RecordFollowerStep(d);
  lastMoveDirection = d;
  // Runs after the cell has changed, because the check asks about the half tile beyond the one
  // just reached.
  if (d == kDirDown) OffsetDownCheck();
  if (d == kDirRight) OffsetRightCheck();
}

int16_t Game_Character::DiagonalFacing(int32_t d) const {
  if (eightDirectionGraphics) return static_cast<int16_t>(d);
  const int32_t h = HorizontalPart(d);
  // With four-way graphics the vertical part wins unless the character faces directly against the
  // horizontal part. Moving down-left, one facing right turns left, while one facing up or left
  // turns down.
  return static_cast<int16_t>(direction == Opposite(h) ? h : VerticalPart(d));
}

void Game_Character::SetDirectionTurning(int16_t d) {
  if (fixedDirection) return;
  direction = d;
  stopCount = 0;
}

void Game_Character::MoveDiagonal(int32_t d, bool turn) {
  const int32_t v = VerticalPart(d), h = HorizontalPart(d);
  const int32_t dx = DirectionDX(d, step), dy = DirectionDY(d, step);
  // The facing is chosen once, from the direction held before the step.
  const int16_t facing = DiagonalFacing(d);
  if (turn) SetDirectionTurning(facing);
  // Both ways round the corner must be open, vertical then horizontal and horizontal then
  // vertical, so a diagonal step never cuts past a blocked corner.
  const bool free = CanMove(x, y, v) && CanMove(x, y + dy, h) && CanMove(x, y, h) && CanMove(x + dx, y, v);
  if (free) {
    lastMoveDirection = d;
    SetDirectionTurning(facing);
    x += dx;
    SetCellY(y + dy);
    stopCount = 0;
    if (isPlayer) RecordFollowerStep(d);
    switch (d) {
      case kDirDownLeft: OffsetDownCheck(); break;
      case kDirDownRight: OffsetRightCheck(); OffsetDownCheck(); break;
      case kDirUpRight: OffsetRightCheck(); break;
      default: break;
    }
    return;
  }
  // StepToward and MoveAwayFromPlayer set slideWhileChasing in eight-way movement, and
  // UpdateMoveStep clears it. With neither flag set, a blocked diagonal ends here, though the
  // facing may already have turned.
  if (!slideAlways && !slideWhileChasing) return;
  // Slide along one axis: the vertical part first unless the last step
  // already went that way, then the horizontal part, then the vertical.
  const bool verticalFirst = lastMoveDirection != v;
  // A 0 marks an unused place. For down-left after a step down the order is 0, left, down; after
  // any other step it is down, left, 0.
  const int32_t order[3] = {verticalFirst ? v : 0, h, verticalFirst ? 0 : v};
  for (int32_t slide : order) {
    if (slide == 0 || !CanMove(x, y, slide)) continue;
    // Remembering the slide, not the diagonal asked for, lets repeated blocked diagonals alternate
    // between the two axes where both are open.
    lastMoveDirection = slide;
    SetDirectionTurning(facing);
    const bool vertical = slide == v;
    if (vertical && (d == kDirDownLeft || d == kDirUpLeft || d == kDirUpRight)) offsetX = 0;
    if (!vertical && (d == kDirDownLeft || d == kDirUpLeft || d == kDirUpRight)) offsetY = 0;
    x += DirectionDX(slide, step);
    SetCellY(y + DirectionDY(slide, step));
    stopCount = 0;
    if (isPlayer) RecordFollowerStep(slide);
    if (vertical && (d == kDirDownLeft || d == kDirDownRight)) OffsetDownCheck();
    if (!vertical && (d == kDirDownRight || d == kDirUpRight)) OffsetRightCheck();
    return;
  }
}

void Game_Character::MoveRandomBy(bool touching) {
  // The four straight directions must come first: four-way movement masks the random number with 3
  // and so picks from the first half, eight-way masks with 7.
  static constexpr int32_t kEightWay[8] = {kDirDown, kDirLeft, kDirRight, kDirUp,
                                           kDirDownLeft, kDirDownRight, kDirUpLeft, kDirUpRight};
  const int32_t setting = world::MoveDirections();
  if (setting == 8)
    TakeStep(kEightWay[Random() & 7], touching, false);
  else if (setting == 4)
    TakeStep(kEightWay[Random() & 3], touching, false);
}

void Game_Character::MoveRandom() { MoveRandomBy(false); }

// dx and dy are character minus target, so a positive dx means the target is to the left. Callers
// return beforehand when both are zero, since that case would otherwise give a step down.
void Game_Character::StepToward(int64_t dx, int64_t dy, bool touching) {
  const int32_t setting = world::MoveDirections();
  if (setting == 8) {
    slideWhileChasing = 1;
    const int32_t h = dx <= 0 ? kDirRight : kDirLeft, v = dy <= 0 ? kDirDown : kDirUp;
    if (dx != 0 && dy != 0)
      TakeStep(Combine(h, v), touching, true);
    else
      TakeStep(dx != 0 ? h : v, touching, true);
    return;
  }
  if (setting != 4) return;
  int64_t ax = std::abs(dx), ay = std::abs(dy);
  // A tie is broken by a random bit that lengthens one axis by 1, so a character on an exact
  // diagonal does not favour one axis.
  if (ax == ay) (Random() & 1) ? ++ay : ++ax;
  const int32_t h = dx <= 0 ? kDirRight : kDirLeft, v = dy <= 0 ? kDirDown : kDirUp;
  const bool horizontalFirst = ax > ay;
  TakeStep(horizontalFirst ? h : v, touching, true);
  const int64_t other = horizontalFirst ? dy : dx;
  // IsMoving turns true as soon as a step changes the cell, so the second axis is tried when the
  // first attempt led to no movement and there is distance left to cover on it.
  if (!IsMoving() && other != 0) TakeStep(horizontalFirst ? v : h, touching, true);
}

void Game_Character::MoveTowardPlayer() {
  const int64_t dx = LoopDifference(x, g_Player.x, g_Map.loopX, 2 * g_Map.Width());
  const int64_t dy = LoopDifference(y, g_Player.y, g_Map.loopY, 2 * g_Map.Height());
  if (dx == 0 && dy == 0) return;
  StepToward(dx, dy, false);
}

// True means a step was attempted, even if it was blocked; false means there was no target or the
// character already stands on it.
bool Game_Character::MoveToward(bool byCharacter, int32_t idOrX, int32_t targetY) {
  int64_t tx = 0, ty = 0;
  if (byCharacter) {
    // A map without events has no target, not even a party member.
    if (g_Map.events.empty()) return false;
    Game_Character* target = FindCharacter(idOrX);
    if (!target) return false;
    // An offset of a quarter tile or more is past the middle of a half tile, so the target counts
    // as standing in the next one.
    tx = target->x + (target->offsetX >= g_TileSize / 4 ? 1 : 0);
    ty = target->y + (target->offsetY >= g_TileSize / 4 ? 1 : 0);
  } else {
    // Tile coordinates become half tiles, tile 7 being position 14, in 64 bits so that doubling a
    // large argument cannot overflow.
    tx = int64_t{2} * idOrX;
    ty = int64_t{2} * targetY;
  }
  const int64_t dx = LoopDifference(x, tx, g_Map.loopX, 2 * g_Map.Width());
  const int64_t dy = LoopDifference(y, ty, g_Map.loopY, 2 * g_Map.Height());
  if (dx == 0 && dy == 0) return false;
  StepToward(dx, dy, false);
  return true;
}

void Game_Character::MoveAwayFromPlayer() {
  const int64_t dx = LoopDifference(x, g_Player.x, g_Map.loopX, 2 * g_Map.Width());
  const int64_t dy = LoopDifference(y, g_Player.y, g_Map.loopY, 2 * g_Map.Height());
  if (dx == 0 && dy == 0) return;
  const int64_t ax = std::abs(dx), ay = std::abs(dy);
  // The signs are the reverse of those in StepToward: a character right of the player has a
  // positive dx and goes further right.
  const int32_t h = dx <= 0 ? kDirLeft : kDirRight, v = dy <= 0 ? kDirUp : kDirDown;
  if (world::MoveDirections() == 8 && g_DataVersion >= kEightWayAwayVersion) {
    slideWhileChasing = 1;
    // Distances of 1 and 3 still give a diagonal step, 1 and 4 a straight one along the longer
    // axis.
    if (dx != 0 && dy != 0 && ax <= 3 * ay && ay <= 3 * ax)
      Move(Combine(h, v), true);
    else if (ay >= ax && dy != 0)
      Move(v, true);
    else
      Move(h, true);
    return;
  }
  // The tie-break changes copies, and the second attempt below tests the untouched differences, so
  // no step is tried on an axis without distance.
  int64_t bx = ax, by = ay;
  if (bx == by) (Random() & 1) ? ++by : ++bx;
  const bool horizontalFirst = bx > by;
  Move(horizontalFirst ? h : v, true);
  const int64_t other = horizontalFirst ? dy : dx;
  if (!IsMoving() && other != 0) Move(horizontalFirst ? v : h, true);
}

void Game_Character::StepBackward() {
  const uint8_t held = fixedDirection;
  // Both kinds of step write the facing even without turn, so it is locked for the move. The
  // former value is put back because the character may have been locked already.
  fixedDirection = 1;
  Move(Opposite(direction), false);
  fixedDirection = held;
}

void Game_Character::StepForward() {
  if (direction != 5) Move(direction, false);
}

void Game_Character::Jump(int32_t jumpX, int32_t jumpY) {
  // Wide: a route may give any number, and the step doubles it.
  const int64_t dx = int64_t{jumpX} * step, dy = int64_t{jumpY} * step;
  const int64_t landX = x + dx, landY = y + dy;
  // A jump on the spot skips the facing and the landing test, yet still gets its frames below.
  if (dx != 0 || dy != 0) {
    if (!fixedDirection) {
      // Equal distances face vertically. The turn comes before the landing is tested, so a refused
      // jump still turns the character.
      if (std::abs(dy) >= std::abs(dx))
        direction = dy < 0 ? kDirUp : kDirDown;
      else
        direction = dx < 0 ? kDirLeft : kDirRight;
    }
    // A landing beyond the bound of half-tile positions is refused as a
    // wall would refuse it (a looping map only looked open out there).
    const auto beyond = [](int64_t c) { return c < -kHalfTileLimit || c > kHalfTileLimit; };
    if (beyond(landX) || beyond(landY)) return;
    // Passability is asked once, for the landing position; cells passed over are not tested.
    if (!CanMove(static_cast<int32_t>(landX), static_cast<int32_t>(landY), kDirNone)) return;
  }
  if (walkAnim || stepAnim) pattern = basePattern;
  animTimer = 0;
  savedDirection = 0;
  x = static_cast<int32_t>(landX);
  SetCellY(static_cast<int32_t>(landY));
  stopCount = 0;
  const int32_t distance = static_cast<int32_t>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  // The distance is in half-tile positions. A distance of 10 at speed 4 gives (10 - 4 + 15) / 2 =
  // 10, a jump of 20 frames; a higher speed shortens it.
  const int32_t half = (distance - moveSpeed + 15) / 2;
  jumpHalf = half;
  // Twice the half makes the arc in ScreenY start and end at ground height, with its peak when
  // jumpHalf frames are left. Update brings the drawn position to the landing as the count reaches
  // 0.
  jumpFramesLeft = 2 * half;
}
