// The per-frame character update: jumps, the slide toward the half-tile
// position, the pattern cycle, the effect timers, route waits and the
// movement history; and free movement by pixels with the camera push.
#include <algorithm>
#include <cstdlib>

#include "mapworld/characters/game_player.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace {

// Phases of a character shake at or above this never end.
constexpr int32_t kEndlessShakePhases = 100000;

// One axis of the slide toward `target`: straight moves take the full
// speed, diagonal ones the system state's percentage (at least 1).
int32_t Approach(int32_t value, int32_t target, int32_t speed, bool straight, int32_t percent) {
  const int32_t amount = straight ? speed : std::max(1, speed * percent / 100);
  return value < target ? std::min(target, value + amount) : std::max(target, value - amount);
}

}  // namespace

void Game_Character::Update() {
  if (jumpFramesLeft > 0) {
    const int32_t j = std::max(0, jumpFramesLeft - g_FrameRatio);
    jumpFramesLeft = j;
    // In 64 bits: a jump on a tall map is long, and its frames times a
    // drawn position far down it overflowed.
    pixelX = ClampToInt32((int64_t{pixelX} * j + RestingPixels(x, offsetX)) / (j + 1));
    pixelY = ClampToInt32((int64_t{pixelY} * j + RestingPixels(y, offsetY)) / (j + 1));
  } else if (IsMoving() || pixelMoving) {
    UpdateMoveStep();
  } else {
    UpdateStopAnimation();
  }
  if (flashLeft > 0) --flashLeft;
  // The effect command and a save give these any 32-bit value: the sums
  // and products are worked out in 64 bits and saturated.
  if (blinkPeriod > 0)
    blinkPhase = static_cast<int32_t>((int64_t{blinkPhase} + 1) %
                                      (blinkMode == 0 ? int64_t{2} * blinkPeriod : int64_t{blinkPeriod}));
  if (shakePhases > 0) {
    const int32_t e = shakePhases, sign = (e % 2 == 1) ? 1 : -1;
    const int64_t c = shakeCounter, p = std::max(1, shakePeriod);
    const auto factor = [&](int64_t a) { return c < p ? a * c / p : a - a * (c - p) / p; };
    // An offset past a million pixels is off any screen; the drawing adds
    // it to screen positions.
    constexpr int64_t kLimit = 1 << 20;
    shakeOffsetX = static_cast<int32_t>(std::clamp<int64_t>(sign * factor(shakeAmplitudeX), -kLimit, kLimit));
    shakeOffsetY = static_cast<int32_t>(std::clamp<int64_t>(sign * factor(shakeAmplitudeY), -kLimit, kLimit));
    shakeCounter = SaturatingSubtract(shakeCounter, 1);
    if (shakeCounter <= 0) {
      shakePhases = SaturatingAdd(e, (e >= kEndlessShakePhases && e % 2 == 0 ? 2 : 0) - 1);
      shakeCounter = SaturatingMultiply(2, shakePeriod);
    }
  } else {
    shakeOffsetX = shakeOffsetY = 0;
  }
  if (tweenLeft > 0) --tweenLeft;
  if (animTimer > world::AnimationFrames(animSpeed)) {
    if (!stepAnim && stopCount > g_FrameRatio && standAnimation == 0) {
      pattern = basePattern;
      animStep = 0;
    } else {
      const int32_t count = world::PatternCount();
      if (world::CyclicAnimation()) {
        animStep = static_cast<int16_t>((animStep + 1) % std::max(1, count));
        pattern = static_cast<int16_t>((patternOffset + animStep) % std::max(1, count));
      } else if (count == 5) {
        animStep = static_cast<int16_t>((animStep + 1) % 8);
        const int32_t s = animStep;
        pattern = static_cast<int16_t>(s < 5 ? patternOffset - std::abs(2 - s) + 2 : patternOffset + std::abs(6 - s) - 2);
      } else {
        animStep = static_cast<int16_t>((animStep + 1) % 4);
        const int32_t s = animStep;
        pattern = static_cast<int16_t>(s < 2 ? patternOffset + s : patternOffset - s + 2);
      }
    }
    animTimer = 0;
  }
  if (waitFrames > 0)
    waitFrames -= g_FrameRatio;
  else if (!isPlayer && forcedRoute)
    RunMoveRoute();
  movedTwoFramesAgo = movedLastFrame;
  movedLastFrame = movingNow;
  olderPixelDeltaX = lastPixelDeltaX;
  olderPixelDeltaY = lastPixelDeltaY;
  lastPixelDeltaX = pixelDeltaX;
  lastPixelDeltaY = pixelDeltaY;
}

void Game_Character::UpdateMoveStep() {
  const int32_t v = world::SlideSpeed(moveSpeed, isPlayer || isFollower) * g_FrameRatio;
  const int32_t percentX = world::SystemValue(world::kSysDiagonalPercentX);
  const int32_t percentY = world::SystemValue(world::kSysDiagonalPercentY);
  const int32_t tx = RestingPixels(x, offsetX), ty = RestingPixels(y, offsetY);
  if (pixelY < ty) pixelY = Approach(pixelY, ty, v, pixelX == tx, percentY);
  if (pixelX > tx) pixelX = Approach(pixelX, tx, v, pixelY == ty, percentX);
  if (pixelX < tx) pixelX = Approach(pixelX, tx, v, pixelY == ty, percentX);
  if (pixelY > ty) pixelY = Approach(pixelY, ty, v, pixelX == tx, percentY);
  if (HalfTileToPixels(x) < pixelX - offsetX * 4 && HalfTileToPixels(y) == pixelY - offsetY * 4) slideWhileChasing = 0;
  if (pixelX == tx && pixelY == ty) stopCount += g_FrameRatio;
  if (walkAnim)
    animTimer += g_FrameRatio;
  else if (stepAnim)
    animTimer += 0.75 * g_FrameRatio;
}

void Game_Character::UpdateStopAnimation() {
  if (standAnimation == 1 && walkAnim)
    animTimer += g_FrameRatio;
  else if (stepAnim)
    animTimer += 0.75 * g_FrameRatio;
  else if (pattern != basePattern)
    animTimer += g_FrameRatio;
  stopCount += g_FrameRatio;
}

void Game_Character::MoveByPixels(int32_t dx, int32_t dy) {
  // The sums give the frame's direction of movement: a game may move by any
  // number, so they keep their sign at the ends of the range.
  pixelSumX = SaturatingAdd(pixelSumX, dx);
  pixelSumY = SaturatingAdd(pixelSumY, dy);
  const int32_t savedStep = step;
  step = 1;
  const int32_t half = g_TileSize / 2;
  const int32_t oldPixelX = pixelX, oldPixelY = pixelY;
  // One axis of the movement: `forward` and `back` the directions of the
  // axis, `across` the direction whose row or column the offset of the
  // other axis reaches into, `size` the map's tiles along the axis.
  // One rule both ways: a character never comes to stand partly on a half
  // tile it was not allowed into. An offset reaches into the next half tile
  // forward, so it is kept only where the character may step there (and
  // across from it while the other axis has an offset); else it ends at 0.
  // Going back, the half tile behind is asked before it is entered; else
  // the move ends on the edge of the character's own.
  auto axis = [&](int32_t amount, int32_t& cell, int32_t& offset, int32_t& pixel, int32_t otherOffset, bool horizontal,
                  bool loops, int32_t size) {
    const int32_t forward = horizontal ? kDirRight : kDirDown, back = horizontal ? kDirLeft : kDirUp;
    const int32_t across = horizontal ? kDirDown : kDirRight;
    // The bound of the half-tile positions ends the move as a wall does.
    auto blocked = [&](int32_t d, int32_t nextCell) {
      if (nextCell < -kHalfTileLimit || nextCell > kHalfTileLimit || !CanMove(x, y, d)) return true;
      if (otherOffset < 1) return false;
      return horizontal ? !CanMove(nextCell, y, across) : !CanMove(x, nextCell, across);
    };
    // A move longer than a lap of a looping axis goes one lap and the rest:
    // the map repeats every lap, so where one lap is open all are, and the
    // move ends on the same place of the map. (A move by millions of pixels
    // stepped across every cell on the way.)
    const int64_t lap = int64_t{size} * 2 * half, length = std::abs(int64_t{amount});
    if (loops && lap > 0 && length > lap) amount = static_cast<int32_t>((amount > 0 ? 1 : -1) * (lap + length % lap));
    if (amount > 0) {
      while (amount > 0) {
        if (blocked(forward, cell + 1)) {
          pixel -= offset * 4;
          offset = 0;
          return;
        }
        // Wide: a saved offset may lie anywhere within the bound of positions.
        if (int64_t{offset} + amount < half) {
          offset += amount;
          pixel += amount * 4;
          return;
        }
        ++cell;
        cellCrossed = 1;
        pixel += half * 4;
        amount -= half;
      }
      // The last crossing went past the pixels asked for: what it went too
      // far comes off the offset (it was at least that deep into the half
      // tile, or the crossing would not have been needed). An offset left
      // reaches into the half tile after the one reached, asked as above.
      // (Mended: it was kept unasked, and a character stood up to a half
      // tile less a pixel inside a wall until its next move.)
      if (int64_t{offset} + amount > 0 && blocked(forward, cell + 1)) amount = -offset;
      offset += amount;
      pixel += amount * 4;
    } else {
      while (amount < 0) {
        if (blocked(back, cell - 1)) {
          const int32_t m = std::max(amount, -offset);
          pixel += m * 4;
          offset += m;
          return;
        }
        if (int64_t{offset} + amount >= 0) {
          offset += amount;
          pixel += amount * 4;
          return;
        }
        --cell;
        cellCrossed = 1;
        pixel -= half * 4;
        amount += half;
      }
      // A crossing that went past the pixels asked for leaves the rest above
      // zero: the offset into the half tile reached.
      offset += amount;
      pixel += amount * 4;
    }
  };
  if (dx != 0) axis(dx, x, offsetX, pixelX, offsetY, true, g_Map.loopX, g_Map.Width());
  if (dy != 0) {
    axis(dy, y, offsetY, pixelY, offsetX, false, g_Map.loopY, g_Map.Height());
    g_Map.NoteEventRowChange(*this);
  }
  step = savedStep;
  if (dx != 0 || dy != 0) pixelMoving = 1;
  pixelDeltaX += (pixelX - oldPixelX) / 4;
  pixelDeltaY += (pixelY - oldPixelY) / 4;
  if (!isPlayer || world::ScrollLocked()) return;
  const int32_t tile = g_TileSize;
  // Wide: a drawn position less a scroll far down a tall map.
  int64_t sx = int64_t{pixelX / 4} - g_Map.scrollX / 4, sy = int64_t{pixelY / 4} - g_Map.scrollY / 4;
  if (g_Map.loopX && g_Map.Width() > 0)
    while (sx < 0) sx += int64_t{g_Map.Width()} * tile;
  if (g_Map.loopY && g_Map.Height() > 0)
    while (sy < 0) sy += int64_t{g_Map.Height()} * tile;
  const int32_t limitX = world::CameraPushX(), limitY = world::CameraPushY();
  if (pixelY > oldPixelY && 4 * sy > limitY) g_Map.ScrollDown(pixelY - oldPixelY);
  if (pixelX < oldPixelX && 4 * sx < limitX) g_Map.ScrollLeft(oldPixelX - pixelX);
  if (pixelX > oldPixelX && 4 * sx > limitX) g_Map.ScrollRight(pixelX - oldPixelX);
  if (pixelY < oldPixelY && 4 * sy < limitY) g_Map.ScrollUp(oldPixelY - pixelY);
}
