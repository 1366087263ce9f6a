// The player's event starts: events under the player, in front of it (with
// the reach across counters) and in the cell it walks into.
#include "gamedata/event_page.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"

namespace {

// Finds the events the player touches or faces by comparing half-tile ranges, and asks them to
// start. Each check gives up while the foreground is busy, widens the range by the event's reach
// and by one row for a tall player or event, and skips jumping events. The check under the player
// takes passable events too, while the two aimed at another cell leave them out.
bool Within(int32_t low, int32_t value, int32_t high) { return low <= value && value <= high; }

}  // namespace

// Requests every event that qualifies, not just the first. With the player at x 10 and a reach of
// 1, triggers 0 to 3 accept an event at x 9 to 11, and trigger 4 accepts 8 to 12.
bool Game_Player::CheckTouchEventsHere(const TriggerMask& mask) {
  if (world::ForegroundBusy()) return false;
  const int32_t pt = tallCollision ? 1 : 0;
  bool started = false;
  for (Game_Event& e : g_Map.events) {
    const int32_t rx = e.ReachX(), ry = e.ReachY(), t = e.trigger;
    if (!Within(y - ry - pt, e.y, y + ry + (e.tallCollision ? 1 : 0))) continue;
    bool qualifies = false;
    if (t >= 0 && t <= 3) qualifies = mask[static_cast<size_t>(t)] && Within(x - rx, e.x, x + rx);
    if (t == 4) qualifies = mask[4] && Within(x - rx - 1, e.x, x + rx + 1);
    if (!qualifies || e.IsJumping()) continue;
    e.RequestStart();
    started = started || e.startRequested;
  }
  return started;
}

bool Game_Player::CheckEventsInFront(const TriggerMask& mask) {
  if (world::ForegroundBusy()) return false;
  const int32_t d = direction, w = g_Map.Width(), h = g_Map.Height();
  int32_t fx = x + DirectionDX(d, step), fy = y;
  if (d >= kDirDownLeft && d <= kDirDownRight) fy = y + step;
  if (d >= kDirUpLeft && d <= kDirUpRight) fy = tallCollision ? y - 2 : y - step;
  // A player with an offset stands partly in the next cell, so the cell ahead on the left is one
  // nearer.
  if ((d == kDirDownLeft || d == kDirLeft || d == kDirUpLeft) && offsetX >= 1) ++fx;
  if (d >= kDirUpLeft && offsetY >= 1) ++fy;
  if (g_Map.loopX) {
    if (fx >= 2 * w - 1) fx = fx + 1 - 2 * w;
    if (fx <= -1) fx += 2 * w;
  }
  if (g_Map.loopY) {
    if (fy >= 2 * h - 1) fy = fy + 1 - 2 * h;
    if (fy <= -1) fy += 2 * h;
  }
  // The extra row of a tall player counts only when facing sideways; facing up, fy has already
  // allowed for it.
  const int32_t pt = (d >= kDirLeft && d <= kDirRight) && tallCollision ? 1 : 0;
  const int32_t ky = (d == kDirLeft || d == kDirRight) && offsetY >= 1 ? 1 : 0;
  const int32_t kx = (d == kDirDown || d == kDirUp) && offsetX >= 1 ? 1 : 0;
  auto tryCell = [&](int32_t cx, int32_t cy, int32_t ptUsed, int32_t kxUsed, int32_t kyUsed) {
    for (Game_Event& e : g_Map.events) {
      const int32_t rx = e.ReachX(), ry = e.ReachY(), t = e.trigger;
      if (t < 0 || t > 4 || !mask[static_cast<size_t>(t)]) continue;
      if (!Within(cx - rx - 1, e.x, cx + rx + 1 + kxUsed)) continue;
      if (!Within(cy - ry - ptUsed, e.y, cy + ry + kyUsed + (e.tallCollision ? 1 : 0))) continue;
      if (e.IsJumping() || e.IsPassableHere()) continue;
      e.RequestStart();
      return true;
    }
    return false;
  };
  if (tryCell(fx, fy, pt, kx, ky)) return true;
  // Only a counter in front extends the reach, by two more cells, and that second try drops the
  // allowances for height and offset.
  if (!g_Map.IsCounterAt(fx, fy)) return false;
  const int32_t fx2 = fx + DirectionDX(d, 2), fy2 = fy + DirectionDY(d, 2);
  return tryCell(fx2, fy2, 0, 0, 0);
}

// d does not move the cell, which the caller has worked out; it only selects the axis that an
// offset widens.
bool Game_Player::CheckTouchEventsAt(int32_t cellX, int32_t cellY, int32_t d) {
  if (world::ForegroundBusy()) return false;
  const int32_t pt = tallCollision ? 1 : 0;
  const int32_t ky = (d == kDirLeft || d == kDirRight) && offsetY >= 1 ? 1 : 0;
  const int32_t kx = (d == kDirDown || d == kDirUp) && offsetX >= 1 ? 1 : 0;
  bool started = false;
  for (Game_Event& e : g_Map.events) {
    const int32_t rx = e.ReachX(), ry = e.ReachY(), t = e.trigger;
    if (t != static_cast<int32_t>(EventTrigger::PlayerTouch) && t != static_cast<int32_t>(EventTrigger::EventTouch))
      continue;
    if (!Within(cellY - ry - pt, e.y, cellY + ry + ky + (e.tallCollision ? 1 : 0))) continue;
    if (!Within(cellX - rx - 1, e.x, cellX + rx + 1 + kx)) continue;
    if (e.IsJumping() || e.IsPassableHere()) continue;
    e.RequestStart();
    started = started || e.startRequested;
  }
  return started;
}
