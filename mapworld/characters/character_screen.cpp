// Where a character is drawn: screen x and y with the jump arc, height,
// shake and looping, and the row that places it in the draw order.
#include <algorithm>
#include <cstdlib>

#include "mapworld/characters/game_character.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/game_globals.h"

namespace {

// Division rounding toward positive infinity.
int32_t CeilDiv4(int32_t v) { return v >= 0 ? (v + 3) / 4 : -((-v) / 4); }

// The top of the tile rows drawn this frame (zoom range on): a character
// on a vertically looping map is wrapped below it, not below the screen's
// top, so a zoomed-out view shows it above the screen rows. The bound reads
// the range the tile renderer and the draw order set for this frame.
int32_t UpperBound() {
  if (world::SystemValue(world::kSysDrawAboveTopRow) < 1) return 0;
  return std::min(0, g_TileSize * (g_VisibleTileRange.startRow + 1) * 4);
}

}  // namespace

int32_t Game_Character::ScreenX(bool wrap) const {
  int32_t s = CeilDiv4(pixelX - g_Map.scrollX) + g_TileSize / 2;
  if (g_Map.loopX) {
    const int32_t span = g_Map.Width() * g_TileSize;
    if (wrap && span > 0)
      while (s < 0) s += span;
    const int32_t view = world::ViewWidth();
    if (s > view + std::max(0, (span - view) / 2)) s -= span;
  }
  return s + shakeOffsetX;
}

std::pair<int32_t, int32_t> Game_Character::ScreenY(bool wrap) const {
  const int32_t jumpAway = std::abs(jumpFramesLeft - jumpHalf);
  const int32_t arc = (jumpAway * jumpAway - jumpHalf * jumpHalf) * 3 / std::max(1, 160 / g_TileSize);
  int32_t s = arc + CeilDiv4(pixelY - g_Map.scrollY) + g_TileSize - height;
  const int32_t b = UpperBound();
  if (g_Map.loopY && wrap) {
    const int32_t span = g_Map.Height() * g_TileSize;
    if (span > 0) {
      while (s < b) s += span;
      if (s > span) s -= span;
      if (s <= b) s += span;
    }
  }
  return {s + shakeOffsetY, b};
}

int32_t Game_Character::DrawOrderY() const {
  int32_t s = CeilDiv4(pixelY - g_Map.scrollY) + g_TileSize;
  const int32_t b = UpperBound();
  if (g_Map.loopY) {
    const int32_t span = g_Map.Height() * g_TileSize;
    if (span > 0) {
      while (s < b) s += span;
      if (s > span - g_Map.scrollY / 4) s -= span;
      if (s <= b) s += span;
      if (s > span) s -= span;
    }
  }
  return s + shakeOffsetY;
}
