// Passability and collision: tile flags of the three layers (edges, quarter
// tiles, walls, see-through to the lower layer), map bounds and looping,
// and the other characters; counters, tags and the tile questions of the
// event commands.
#include <algorithm>
#include <functional>

#include "mapworld/characters/game_player.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"

namespace {

int32_t Mod(int32_t value, int32_t period) {
  if (period <= 0) return 0;
  if (value >= 0 && value < period) return value;  // no division for positions inside the map
  const int32_t r = value % period;
  return r < 0 ? r + period : r;
}

// The flag index of a stored tile value: base tiles from 32, autotiles by
// their hundred-thousands (0 = empty).
constexpr int32_t kAutotileBase = 100000;
constexpr int32_t kBaseTileFlagOffset = 32;

// Slots of the event row index: one a row on maps up to 512 tiles tall or
// with at least half as many events as rows; past that, twice the events
// (at least kEventRowSlotsAtLeast), so the index and its clearing each
// frame follow the events and not the map's height (a map 4,194,304 tiles
// tall held 201 MB of empty rows and walked them every frame).
constexpr size_t kEventRowSlotsAtLeast = 1024;
size_t EventRowSlotsFor(int32_t rowCount, size_t events) {
  return std::min(static_cast<size_t>(rowCount), std::max(kEventRowSlotsAtLeast, 2 * events));
}

// Whether the quarter of (x, y) that the flag word blocks in quarter mode.
bool QuarterBlocks(int32_t f, int32_t x, int32_t y) {
  const bool evenX = x % 2 == 0, evenY = y % 2 == 0;
  if (evenX && !evenY) return f & kQuarterLowerLeft;
  if (evenX && evenY) return f & kQuarterUpperLeft;
  if (!evenX && evenY) return f & kQuarterUpperRight;
  return f & kQuarterLowerRight;
}

// The bit of the edge a step in direction d crosses (none for 0 and 10).
int32_t EdgeBit(int32_t d) {
  if (d != 2 && d != 4 && d != 6 && d != 8) return 0;
  return (1 << (d / 2 - 1)) & kTileWall;
}

int32_t StepTwoBit(int32_t d) {
  switch (d) {
    case 2: return kTileBlockDown;
    case 8: return kTileBlockUp;
    case 4: return kTileBlockLeft;
    case 6: return kTileBlockRight;
    default: return 0;
  }
}

}  // namespace

int32_t Game_Map::TileFlagIndexAt(int32_t x, int32_t y, int32_t layer) const {
  const int32_t w = Width(), h = Height();
  const auto& tiles = mapData.layers[static_cast<size_t>(layer)];
  if (w <= 0 || h <= 0 || tiles.empty()) return 0;
  const int32_t value = mapData.Tile(layer, Mod(x, 2 * w) / 2, Mod(y, 2 * h) / 2);
  return value < kAutotileBase ? value + kBaseTileFlagOffset : value / kAutotileBase - 1;
}

bool Game_Map::IsPassable(int32_t x, int32_t y, int32_t d, int32_t step, bool tall) const {
  const int32_t w = Width(), h = Height();
  if (!loopX && (x < 0 || x >= 2 * w - 1)) return false;
  if (!loopY && (y < (tall ? -1 : 0) || y >= 2 * h - 1)) return false;
  const int32_t b = EdgeBit(d);
  const int32_t row = y + 1;
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t column = x + k;
    int32_t layer = kMapLayers - 1;
    while (true) {
      int32_t index = TileFlagIndexAt(column, row, layer);
      while (index == 0 && layer > 0) index = TileFlagIndexAt(column, row, --layer);
      if (index < 0 || static_cast<size_t>(index) >= tileFlags.size()) return false;
      const int32_t f = tileFlags[static_cast<size_t>(index)];
      if (f & kTileQuarterMode) {
        if (step == 2 && (f & kTileWall)) return false;
        if (QuarterBlocks(f, column, row)) return false;
      } else {
        if (d == 6 && k == 0 && (f & kTileBlockRight) && x % 2 != 0) return false;
        if (d == 4 && k == 1 && (f & kTileBlockLeft) && x % 2 != 0) return false;
        if ((f & b) && step == 1) {
          if (d == 6 && k == 0 && (f & kTileBlockRight)) return false;
          if (d == 4 && k == 0 && (f & kTileBlockLeft) && x % 2 == 0) return false;
          if (d == 2 && y % 2 == 0 && (f & kTileBlockDown)) return false;
          if (d == 8 && y % 2 != 0 && (f & kTileBlockUp)) return false;
        }
        if (!(f & b) || step != 1) {
          if (step == 2 && (f & StepTwoBit(d))) return false;
        }
        if ((f & kTileWall) == kTileWall) return false;
      }
      if ((f & kTileSeeLowerLayer) && layer > 0) {
        --layer;
        continue;
      }
      break;
    }
  }
  return true;
}

bool Game_Character::CanMoveOnce(int32_t fromX, int32_t fromY, int32_t d) {
  const int32_t w = g_Map.Width(), h = g_Map.Height();
  int32_t nx = fromX + DirectionDX(d, step), ny = fromY + DirectionDY(d, step);
  if (!g_Map.loopX && (nx < 0 || nx >= 2 * w - 1)) return false;
  if (!g_Map.loopY && (ny < (tallCollision ? -1 : 0) || ny >= 2 * h - 1)) return false;
  const int32_t periodX = 2 * w, periodY = 2 * h;
  if (g_Map.loopX) nx = Mod(nx, periodX);
  if (g_Map.loopY) ny = Mod(ny, periodY);
  if (passThrough) return true;
  if (!g_Map.IsPassable(fromX, fromY, d, step, tallCollision) ||
      !g_Map.IsPassable(nx, ny, d == 0 ? 0 : 10 - d, step, tallCollision))
    return false;
  const bool party = isPlayer || isFollower;
  const int32_t row = Mod(ny, periodY), rowAbove = Mod(ny - 1, periodY), rowBelow = Mod(ny + 1, periodY);
  const int32_t left = Mod(nx - 1, periodX), middle = Mod(nx, periodX), right = Mod(nx + 1, periodX);
  auto columnsMatch = [&](int32_t column) {
    const int32_t c = Mod(column, periodX);
    return c == left || c == middle || c == right;
  };
  auto blocks = [&](const Game_Event& e) {
    if (e.id == id || e.passThrough) return false;
    const int32_t r = Mod(e.y, periodY);
    bool rows = false;
    if (e.tallCollision) {
      rows = r == row || r == rowBelow || (step == 2 && tallCollision && r == rowAbove);
    } else {
      rows = r == row;
    }
    if (!rows || !columnsMatch(e.x)) return false;
    return !party || e.HasGraphic();
  };
  // Every frame each standing event asks this for its next steps, so the
  // scan over all events dominated the map's frame time (1.1 ms for 500
  // walking events): while the map steps its events only the rows an event
  // could block from are read.
  if (g_Map.EventRowIndexInForce(periodY)) {
    // Rows may share a slot: each slot is read once, and `blocks` tests
    // the event's own row.
    const size_t slots[3] = {g_Map.EventRowSlot(row), g_Map.EventRowSlot(rowBelow), g_Map.EventRowSlot(rowAbove)};
    for (int32_t k = 0; k < 3; ++k) {
      if ((k >= 1 && slots[k] == slots[0]) || (k == 2 && slots[k] == slots[1])) continue;  // a slot once
      for (const int32_t index : g_Map.EventsInRowSlot(slots[k]))
        if (blocks(g_Map.events[static_cast<size_t>(index)])) return false;
    }
  } else {
    for (const Game_Event& e : g_Map.events) {
      const int32_t r = Mod(e.y, periodY);
      if (r != row && r != rowBelow && r != rowAbove) continue;  // only the position is read
      if (blocks(e)) return false;
    }
  }
  if (!isPlayer && !g_Player.passThrough && HasGraphic()) {
    const int32_t py = Mod(g_Player.y, periodY);
    const bool rows = py == Mod(ny, periodY) || (g_Player.tallCollision && Mod(g_Player.y - 1, periodY) == Mod(ny, periodY));
    if (rows && columnsMatch(g_Player.x)) return false;
  }
  return true;
}

bool Game_Character::CanMove(int32_t fromX, int32_t fromY, int32_t d) {
  if (!CanMoveOnce(fromX, fromY, d)) return false;
  if (tallCollision && step == 1) return CanMoveOnce(fromX, fromY - 1, d);
  return true;
}

bool Game_Player::CanMoveWithinMap(int32_t fromX, int32_t fromY, int32_t d) {
  if (isFollower) return true;
  const int32_t w = g_Map.Width(), h = g_Map.Height();
  const int32_t nx = Mod(fromX + DirectionDX(d, step), 2 * w), ny = Mod(fromY + DirectionDY(d, step), 2 * h);
  if (!g_Map.loopX && nx > 2 * w - 2) return false;
  if (!g_Map.loopY && ny > 2 * h - 2) return false;
  return CanMove(fromX, fromY, d);
}

bool Game_Event::IsPassableHere() const {
  if (HasGraphic() && !passThrough) return false;
  return g_Map.IsPassable(x, y, 0, world::MovementUnit() + 1, false);
}

bool IsCellFreeOfEvents(int32_t x, int32_t y) {
  const int32_t periodX = 2 * g_Map.Width(), periodY = 2 * g_Map.Height();
  for (const Game_Event& e : g_Map.events) {
    if (e.passThrough || !e.HasGraphic()) continue;
    const int32_t c = Mod(e.x, periodX), r = Mod(e.y, periodY);
    const bool column = c == Mod(x - 1, periodX) || c == Mod(x, periodX);
    const bool row = r == Mod(y, periodY) || (e.tallCollision && r == Mod(y - 1, periodY));
    if (column && row) return false;
  }
  return true;
}

bool Game_Map::IsCellPassable(int32_t x, int32_t y) const {
  const int32_t w = Width(), h = Height();
  if (!loopX && (x < 0 || x >= 2 * w)) return false;
  if (!loopY && (y < 0 || y >= 2 * h)) return false;
  for (int32_t layer = kMapLayers - 1; layer >= 0; --layer) {
    const int32_t index = TileFlagIndexAt(x, y, layer);
    if (index == 0 && layer > 0) continue;
    if (index < 0 || static_cast<size_t>(index) >= tileFlags.size()) return false;
    const int32_t f = tileFlags[static_cast<size_t>(index)];
    if ((f & kTileWall) == kTileWall) return false;
    if (f & kTileSeeLowerLayer) continue;
    if (f & kTileQuarterMode) return !QuarterBlocks(f, x, y);
    if (f & kTileAboveCharacters) continue;
    return true;
  }
  return true;
}

bool Game_Map::IsCounterAt(int32_t x, int32_t y) const {
  if (mapId < 0) return false;
  auto counterAt = [&](int32_t cx, int32_t cy, int32_t layer, bool* valid) {
    const int32_t index = TileFlagIndexAt(cx, cy, layer);
    if (index < 0 || static_cast<size_t>(index) >= tileFlags.size()) {
      *valid = false;
      return false;
    }
    return (tileFlags[static_cast<size_t>(index)] & kTileCounter) != 0;
  };
  for (int32_t layer = 0; layer < kMapLayers; ++layer) {
    bool valid = true;
    if (world::MovementUnit() == 1) {
      if (counterAt(x, y, layer, &valid)) return true;
      continue;
    }
    bool any = false;
    for (int32_t cx = x - 1; cx <= x + 1; ++cx)
      for (int32_t cy = y; cy <= y + 1; ++cy) any = counterAt(cx, cy, layer, &valid) || any;
    if (valid && any) return true;
  }
  return false;
}

uint8_t Game_Map::TileTagAt(int32_t x, int32_t y) const {
  if (mapId < 0) return 0;
  for (int32_t layer = kMapLayers - 1; layer >= 0; --layer) {
    uint8_t best = 0;
    for (int32_t cx = x; cx <= x + 1; ++cx) {
      const int32_t index = TileFlagIndexAt(cx, y + 1, layer);
      if (index >= 0 && static_cast<size_t>(index) < tileTags.size())
        best = std::max(best, tileTags[static_cast<size_t>(index)]);
    }
    if (best != 0) return best;
  }
  return 0;
}

void Game_Map::RebuildEventRowIndex() {
  const int32_t periodY = 2 * Height();
  eventRowIndexActive_ = false;
  if (periodY <= 0) return;
  // The slots keep their storage from frame to frame.
  const size_t slots = EventRowSlotsFor(periodY, events.size());
  if (eventsByRow_.size() != slots) eventsByRow_.resize(slots);
  for (std::vector<int32_t>& bucket : eventsByRow_) bucket.clear();
  eventRowCount_ = periodY;
  eventRowOf_.resize(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    const size_t slot = EventRowSlot(Mod(events[i].y, periodY));
    eventsByRow_[slot].push_back(static_cast<int32_t>(i));
    eventRowOf_[i] = static_cast<int32_t>(slot);
  }
  eventRowIndexActive_ = true;
}

void Game_Map::NoteEventRowChange(const Game_Character& character) {
  if (!eventRowIndexActive_ || events.empty()) return;
  // Only the map's own events are filed; the player, the followers and
  // characters outside the list (a map being built) are not.
  const Game_Character* first = events.data();
  const Game_Character* end = events.data() + events.size();
  if (std::less<const Game_Character*>()(&character, first) || !std::less<const Game_Character*>()(&character, end))
    return;
  RefileEventRow(static_cast<size_t>(static_cast<const Game_Event*>(&character) - events.data()));
}

void Game_Map::RefileEventRow(size_t index) {
  const int32_t r = static_cast<int32_t>(EventRowSlot(Mod(events[index].y, eventRowCount_)));
  const int32_t old = eventRowOf_[index];
  if (r == old) return;
  std::vector<int32_t>& from = eventsByRow_[static_cast<size_t>(old)];
  const auto at = std::find(from.begin(), from.end(), static_cast<int32_t>(index));
  if (at != from.end()) {
    *at = from.back();
    from.pop_back();
  }
  eventsByRow_[static_cast<size_t>(r)].push_back(static_cast<int32_t>(index));
  eventRowOf_[index] = r;
}
