// The view of the map: scrolling (by the player, by script, centred on a
// tile), the screen shake and the view transition with zoom.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace {

// The view's scroll and the periods of looping axes count quarter pixels:
// worked out in 64 bits, since a map's side may reach MapData::kMaxSideTiles,
// whose extent with a scroll added passes the int range.
int64_t SpanQuarterPixels(int32_t tiles) { return int64_t{tiles} * g_TileSize * 4; }
int32_t MaxScroll(int32_t tiles, int32_t view) {
  return ClampToInt32(std::max<int64_t>(0, SpanQuarterPixels(tiles) - int64_t{view} * 4));
}
// scroll in [0, period) of a looping axis, and the periods it was moved by.
int32_t WrapScroll(int64_t scroll, int64_t period, int32_t* wraps = nullptr) {
  if (wraps != nullptr) *wraps = ClampToInt32((scroll + period) / period);
  return static_cast<int32_t>(((scroll + period) % period + period) % period);
}

// Scroll speed code 8 covers the whole distance in one frame.
constexpr int32_t kInstantScrollCode = 8;
constexpr int32_t kLargeDistance = 2000000000;

int32_t ScrollSpeedFor(int32_t code, int32_t distance, double length) {
  double base = 0;
  if (code == kInstantScrollCode)
    base = static_cast<double>(g_TileSize) * std::min(kLargeDistance / (2 * std::max(1, g_TileSize)), distance) * 2;
  else if (code < kInstantScrollCode)
    base = std::pow(2.0, code + 1);
  else
    base = std::pow(2.0, code);
  const double speed = length > 0 ? base * distance / length : 0;
  return std::max(1, static_cast<int32_t>(std::min(speed, static_cast<double>(INT32_MAX))));
}

void ShakeAxis(int32_t amplitude, int32_t speed, int32_t& frames, int32_t& acc, int32_t& sign) {
  if (frames <= 0 && acc == 0) return;
  // The strongest, fastest shake (2^15 by 2^15) steps past what an int
  // holds: the swing is kept within it, and the side it is on is compared,
  // not multiplied.
  const int64_t step = int64_t{speed} * amplitude * sign * 64 / std::max(1, g_FrameRatio) / 10;
  const int64_t next = acc + step;
  if (frames > 1 || (next > 0 && acc > 0) || (next < 0 && acc < 0))
    acc = ClampToInt32(next);
  else
    acc = 0;
  if (acc > amplitude * 128) sign = -1;
  if (acc < -amplitude * 128) sign = 1;
  if (frames >= 1 && frames < kEndlessShakeFrames) --frames;
}

}  // namespace

void Game_Map::ScrollDown(int32_t amount) {
  scrollY = SaturatingAdd(scrollY, amount);
  if (!loopY) scrollY = std::clamp(scrollY, 0, MaxScroll(Height(), world::ViewHeight()));
}

int32_t Game_Map::ScrollUp(int32_t amount) {
  const int64_t moved = int64_t{scrollY} - amount;
  if (!loopY) {
    scrollY = ClampToInt32(std::max<int64_t>(0, moved));
    return 0;
  }
  int32_t wraps = 0;
  scrollY = WrapScroll(moved, std::max<int64_t>(1, SpanQuarterPixels(Height())), &wraps);
  return wraps;
}

void Game_Map::ScrollLeft(int32_t amount) {
  const int64_t moved = int64_t{scrollX} - amount;
  if (!loopX) {
    scrollX = ClampToInt32(std::max<int64_t>(0, moved));
    return;
  }
  scrollX = WrapScroll(moved, std::max<int64_t>(1, SpanQuarterPixels(Width())));
}

void Game_Map::ScrollRight(int32_t amount) {
  scrollX = SaturatingAdd(scrollX, amount);
  if (!loopX) scrollX = std::clamp(scrollX, 0, MaxScroll(Width(), world::ViewWidth()));
}

void CenterViewOnTile(int32_t x, int32_t y) {
  const int64_t tile = g_TileSize;
  g_Map.scrollX = ClampToInt32((2 * int64_t{x} + 2) * tile -
                               2 * (world::ViewWidth() + 2 * int64_t{world::SystemValue(world::kSysCameraOffsetX)}));
  g_Map.scrollY = ClampToInt32((2 * int64_t{y} + 2) * tile -
                               2 * (world::ViewHeight() + 2 * int64_t{world::SystemValue(world::kSysCameraOffsetY)}));
  if (!g_Map.loopX) g_Map.scrollX = std::clamp(g_Map.scrollX, 0, MaxScroll(g_Map.Width(), world::ViewWidth()));
  if (!g_Map.loopY) g_Map.scrollY = std::clamp(g_Map.scrollY, 0, MaxScroll(g_Map.Height(), world::ViewHeight()));
}

void Game_Map::StartScroll(int32_t dx, int32_t dy, int32_t speedCode) {
  scrollDirX = dx > 0 ? 6 : 4;
  scrollDirY = dy > 0 ? 2 : 8;
  scrollLeftX = std::abs(dx);
  scrollLeftY = std::abs(dy);
  const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  scrollSpeedX = ScrollSpeedFor(speedCode, scrollLeftX, length);
  scrollSpeedY = ScrollSpeedFor(speedCode, scrollLeftY, length);
}

void Game_Map::StartShake(int32_t power, int32_t speed, int32_t axis, int32_t frames) {
  const int32_t amplitude = static_cast<int32_t>(std::pow(2.0, power));
  const int32_t rate = static_cast<int32_t>(std::pow(2.0, speed));
  if (axis == 0) {
    shakeAmplitudeY = amplitude;
    shakeSpeedY = rate;
    shakeFramesY = SaturatingAdd(frames, 1);
    shakeSignY = 1;
  } else if (axis == 1) {
    shakeAmplitudeX = amplitude;
    shakeSpeedX = rate;
    shakeFramesX = SaturatingAdd(frames, 1);
    shakeSignX = 1;
  }
}

void Game_Map::UpdateShake() {
  ShakeAxis(shakeAmplitudeX, shakeSpeedX, shakeFramesX, shakeAccumulatorX, shakeSignX);
  ShakeAxis(shakeAmplitudeY, shakeSpeedY, shakeFramesY, shakeAccumulatorY, shakeSignY);
}

namespace {
// target - (target - from) x left / total: the point a glide has reached,
// in 64 bits (the places and the zoom are any number the effect command
// gives) and saturated.
int32_t GlidePoint(int32_t target, int32_t from, int32_t left, int32_t total) {
  return ClampToInt32(int64_t{target} - (int64_t{target} - from) * left / std::max(1, total));
}
}  // namespace

void Game_Map::StartViewTransition(int32_t x, int32_t y, int32_t newZoom, int32_t frames) {
  x = std::clamp(x, -kViewLimit, kViewLimit);
  y = std::clamp(y, -kViewLimit, kViewLimit);
  newZoom = std::clamp(newZoom, 1, kMaxZoom);
  const int32_t d = viewTotalFrames, e = viewFramesLeft;
  zoomFrom = GlidePoint(zoomTarget, zoomFrom, e, d);
  if (zoomFrom == 100) {
    viewFromX = x;
    viewFromY = y;
  } else {
    viewFromX = GlidePoint(viewTargetX, viewFromX, e, d);
    viewFromY = GlidePoint(viewTargetY, viewFromY, e, d);
  }
  viewTargetX = x;
  viewTargetY = y;
  zoomTarget = newZoom;
  viewTotalFrames = viewFramesLeft = frames;
}

void Game_Map::UpdateViewTransition() {
  if (viewFramesLeft > 0) {
    if (--viewFramesLeft == 0) zoomFrom = zoomTarget;
    viewX = GlidePoint(viewTargetX, viewFromX, viewFramesLeft, viewTotalFrames);
    viewY = GlidePoint(viewTargetY, viewFromY, viewFramesLeft, viewTotalFrames);
    zoom = GlidePoint(zoomTarget, zoomFrom, viewFramesLeft, viewTotalFrames);
  } else {
    viewX = viewTargetX;
    viewY = viewTargetY;
    zoom = zoomTarget;
  }
}
