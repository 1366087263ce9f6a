// Tile and tileset commands: auto-move during events, chip settings, the
// tileset switch, tile rewrites with their autotile shapes, and the chip
// numbering conversion they share with the variable command that reads tiles.
#include <algorithm>
#include <cstdint>

#include "gamedata/basic_game_data.h"
#include "gamedata/tileset.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "mapworld/game_map.h"
#include "mapworld/map/world_settings.h"
#include "presentation/system_state.h"
#include "services/saturating_math.h"

namespace {

// Chip settings: the chip value that restores every flag.
constexpr int32_t kRestoreAllFlags = -1000000;
// System variable 121: tile drawing mode (1: every tile an image of its own,
// whose tile-flag entries are shifted by one).
constexpr int32_t kSysTileDrawingMode = 121;
// Tile values: base tiles below 100000; autotile n (0..31) is
// (n + 1) x 100000 + four corner digits; tile indices 0..31 are autotiles.
constexpr int32_t kAutotileUnit = 100000;
constexpr int32_t kAutotileCount = 32;
constexpr int32_t kFullCornerCode = 4444;
// Old numbering (data before 230, or not UTF-8) had 16 autotile slots.
constexpr int32_t kNewNumberingVersion = 230;
constexpr int32_t kOldAutotileSlots = 16;

bool ExecAutoMoveOn(EventContext&, const EventCommandLine&) {
  g_SystemState.autoMoveDuringEvents = 1;
  return true;
}

bool ExecAutoMoveOff(EventContext&, const EventCommandLine&) {
  g_SystemState.autoMoveDuringEvents = 0;
  return true;
}

// The tile index of a chip argument: literal chips use the editor's chip
// numbering; values held in variables already use tile indices (old
// numbering converted).
int32_t TileIndexOfChip(EventContext& context, int32_t stored) {
  const int32_t value = context.GetNumber(stored);
  if (stored >= ValueId::kLiteralLimit) return ConvertChipNumber(value, 1);
  return ChipNumberToTileIndex(value);
}

bool ExecChipSetting(EventContext& context, const EventCommandLine& line) {
  if (Arg(line, 1) == kRestoreAllFlags) {
    g_Map.tileFlags = g_Map.originalTileFlags;
    g_TileRendererReloadRequest = 1;
    return true;
  }
  // Wide enough for the shift of the largest index a variable can hold.
  int64_t index = TileIndexOfChip(context, Arg(line, 1));
  if (world::SystemValue(kSysTileDrawingMode) == 1) ++index;
  if (index >= 0 && static_cast<uint64_t>(index) < g_Map.tileFlags.size())
    g_Map.tileFlags[static_cast<size_t>(index)] = Arg(line, 2);
  g_TileRendererReloadRequest = 1;
  return true;
}

bool ExecSwitchTileset(EventContext& context, const EventCommandLine& line) {
  const int32_t number = ArgValue(context, line, 1);
  if (number < 0 || static_cast<size_t>(number) >= g_Map.tilesets.size()) return true;
  g_Map.tileset = g_Map.tilesets[static_cast<size_t>(number)];
  g_Map.tilesetImage = g_Map.tileset.images[0];
  for (size_t i = 0; i + 1 < g_Map.tileset.images.size(); ++i) g_Map.imageNames[i] = g_Map.tileset.images[i + 1];
  g_Map.tileFlags = g_Map.tileset.tileFlags;
  g_Map.originalTileFlags = g_Map.tileFlags;
  g_Map.tileTags = g_Map.tileset.tileBytes;
  // Only the tile images and the sprites of tile graphics load again: the
  // panorama, the fog and the sprites' own state stay as they are.
  g_CharacterGraphicsChanged = 1;
  g_TileRendererReloadRequest = 1;
  return true;
}

int32_t& CellOf(std::vector<int32_t>& layer, int32_t height, int32_t x, int32_t y) {
  return layer[static_cast<size_t>(x) * static_cast<size_t>(height) + static_cast<size_t>(y)];
}

// Recomputes the corner codes of the autotiles 1..31 around a rewritten
// rectangle (the rectangle grown by one cell, clipped to the map), leaving
// the cells well inside the rectangle, whose neighbours are all the same.
void RecomputeAutotiles(std::vector<int32_t>& layer, int32_t w, int32_t h, int32_t x, int32_t y, int32_t width,
                        int32_t height) {
  const int32_t x0 = std::max(0, x - 1), x1 = std::min(w - 1, x + width);
  const int32_t y0 = std::max(0, y - 1), y1 = std::min(h - 1, y + height);
  for (int32_t cx = x0; cx <= x1; ++cx) {
    for (int32_t cy = y0; cy <= y1; ++cy) {
      if (x < cx && cx < x + width - 1 && y < cy && cy < y + height - 1) continue;
      const int32_t k = CellOf(layer, h, cx, cy) / kAutotileUnit;
      if (k < 2) continue;
      std::array<bool, 9> same{};
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = cx + dx, ny = cy + dy;
          bool s = true;
          if (nx >= 0 && ny >= 0 && nx < w && ny < h) {
            const int32_t v = CellOf(layer, h, nx, ny);
            s = v >= k * kAutotileUnit && v <= k * kAutotileUnit + (kAutotileUnit - 1);
          }
          same[static_cast<size_t>((dx + 1) + 3 * (dy + 1))] = s;
        }
      }
      CellOf(layer, h, cx, cy) = k * kAutotileUnit + AutotileCode(same);
    }
  }
}

bool ExecRewriteTiles(EventContext& context, const EventCommandLine& line) {
  const int32_t layerNumber = SaturatingSubtract(ArgValue(context, line, 1), 1);
  const int32_t x = ArgValue(context, line, 2);
  const int32_t y = ArgValue(context, line, 3);
  int32_t width = ArgValue(context, line, 4);
  int32_t height = ArgValue(context, line, 5);
  const int32_t index = TileIndexOfChip(context, Arg(line, 6));
  const int32_t w = g_Map.Width(), h = g_Map.Height();
  if (layerNumber < 0 || layerNumber >= kMapLayers) return true;
  if (index < 0 || static_cast<size_t>(index) >= g_Map.tileFlags.size()) return true;
  if (x < 0 || x >= w || y < 0 || y >= h) return true;
  std::vector<int32_t>& layer = g_Map.mapData.layers[static_cast<size_t>(layerNumber)];
  // Damaged layers (shorter than the map) are left alone.
  if (layer.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return true;
  width = std::min(width, w - x);
  height = std::min(height, h - y);
  const int32_t value =
      index < kAutotileCount ? index * kAutotileUnit + kAutotileUnit + kFullCornerCode : index - kAutotileCount;
  for (int32_t cx = x; cx < x + width; ++cx)
    for (int32_t cy = y; cy < y + height; ++cy) CellOf(layer, h, cx, cy) = value;
  RecomputeAutotiles(layer, w, h, x, y, width, height);
  return true;
}

}  // namespace

int32_t AutotileCornerKind(bool vertical, bool horizontal, bool diagonal) {
  if (!vertical && !horizontal) return 0;
  if (vertical && !horizontal) return 1;
  if (!vertical) return 2;
  return diagonal ? 4 : 3;
}

int32_t AutotileCode(const std::array<bool, 9>& same) {
  auto at = [&](int32_t dx, int32_t dy) { return same[static_cast<size_t>((dx + 1) + 3 * (dy + 1))]; };
  const bool up = at(0, -1), down = at(0, 1), left = at(-1, 0), right = at(1, 0);
  return 1000 * AutotileCornerKind(up, left, at(-1, -1)) + 100 * AutotileCornerKind(up, right, at(1, -1)) +
         10 * AutotileCornerKind(down, left, at(-1, 1)) + AutotileCornerKind(down, right, at(1, 1));
}

int32_t ConvertChipNumber(int32_t chip, int32_t direction) {
  if (g_DataVersion >= kNewNumberingVersion && g_BasicGameData.isUtf8 == 1) return chip;
  // A number too large to shift names no tile (no table is that long).
  if (direction == 1)
    return chip < kOldAutotileSlots ? chip : chip > INT32_MAX - kOldAutotileSlots ? -1 : chip + kOldAutotileSlots;
  if (direction == -1) {
    if (chip >= kOldAutotileSlots && chip < kAutotileCount) return -1;
    return chip >= kAutotileCount ? chip - kOldAutotileSlots : chip;
  }
  return chip;
}

void RegisterTileCommands() {
  RegisterCommand(EventCommandCode::AutoMoveDuringEventsOn, HandlerKind::Return, ExecAutoMoveOn);
  RegisterCommand(EventCommandCode::AutoMoveDuringEventsOff, HandlerKind::Return, ExecAutoMoveOff);
  RegisterCommand(EventCommandCode::ChipSetting, HandlerKind::Return, ExecChipSetting);
  RegisterCommand(EventCommandCode::SwitchTileset, HandlerKind::Return, ExecSwitchTileset);
  RegisterCommand(EventCommandCode::RewriteTiles, HandlerKind::Return, ExecRewriteTiles);
}
