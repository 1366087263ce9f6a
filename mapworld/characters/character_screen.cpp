// Where a character is drawn: screen x and y with the jump arc, height,
// shake and looping, and the row that places it in the draw order.
#include <algorithm>
#include <cstdlib>

#include "mapworld/characters/game_character.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace {

// Division rounding toward positive infinity, of a drawn position less a
// scroll: their difference far down a tall map passes the int range, its
// quarter never does.
int32_t CeilDiv4(int64_t v) { return static_cast<int32_t>(v >= 0 ? (v + 3) / 4 : -((-v) / 4)); }
int32_t ScreenOffset(int32_t pixel, int32_t scroll) { return CeilDiv4(int64_t{pixel} - scroll); }

// s raised by whole spans of a looping axis until it is at least `floor`,
// in one step: a long jump's arc can put s billions of pixels up, which a
// span at a time took millions of turns to lift.
int64_t LiftToAtLeast(int64_t s, int64_t floor, int64_t span) {
  return s < floor ? s + (floor - s + span - 1) / span * span : s;
}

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
  int64_t s = ScreenOffset(pixelX, g_Map.scrollX) + g_TileSize / 2;
  if (g_Map.loopX) {
    const int32_t span = g_Map.Width() * g_TileSize;
    if (wrap && span > 0) s = LiftToAtLeast(s, 0, span);
    const int32_t view = world::ViewWidth();
    if (s > view + std::max(0, (span - view) / 2)) s -= span;
  }
  return ClampToInt32(s + shakeOffsetX);
}

std::pair<int32_t, int32_t> Game_Character::ScreenY(bool wrap) const {
  // In 64 bits: a jump across a tall map is long enough for its frames
  // squared to overflow.
  const int64_t away = std::abs(int64_t{jumpFramesLeft} - jumpHalf), half = jumpHalf;
  const int64_t arc = (away * away - half * half) * 3 / std::max(1, 160 / g_TileSize);
  int64_t s = arc + ScreenOffset(pixelY, g_Map.scrollY) + g_TileSize - height;
  const int32_t b = UpperBound();
  if (g_Map.loopY && wrap) {
    const int32_t span = g_Map.Height() * g_TileSize;
    if (span > 0) {
      s = LiftToAtLeast(s, b, span);
      if (s > span) s -= span;
      if (s <= b) s += span;
    }
  }
  return {ClampToInt32(s + shakeOffsetY), b};
}

int32_t Game_Character::DrawOrderY() const {
  int64_t s = ScreenOffset(pixelY, g_Map.scrollY) + g_TileSize;
  const int32_t b = UpperBound();
  if (g_Map.loopY) {
    const int32_t span = g_Map.Height() * g_TileSize;
    if (span > 0) {
      s = LiftToAtLeast(s, b, span);
      if (s > span - g_Map.scrollY / 4) s -= span;
      if (s <= b) s += span;
      if (s > span) s -= span;
    }
  }
  return ClampToInt32(s + shakeOffsetY);
}
