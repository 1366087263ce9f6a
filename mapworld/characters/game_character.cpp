// Characters: construction, movement settings, look and placement.
#include "mapworld/characters/game_character.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/text_catalogue.h"
#include "gamedata/string_budget.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

int32_t DirectionDX(int32_t d, int32_t step) {
  if (d == kDirDownRight || d == kDirRight || d == kDirUpRight) return step;
  if (d == kDirDownLeft || d == kDirLeft || d == kDirUpLeft) return -step;
  return 0;
}

int32_t DirectionDY(int32_t d, int32_t step) {
  if (d >= kDirDownLeft && d <= kDirDownRight) return step;
  if (d >= kDirUpLeft && d <= kDirUpRight) return -step;
  return 0;
}

int32_t HalfTileToPixels(int32_t halfTiles) { return ClampToInt32(int64_t{halfTiles} * g_TileSize * 2); }

int32_t RestingPixels(int32_t halfTiles, int32_t offset) {
  return ClampToInt32(int64_t{HalfTileToPixels(halfTiles)} + int64_t{offset} * 4);
}

int32_t BoundedHalfTile(int32_t halfTiles) { return std::clamp(halfTiles, -kHalfTileLimit, kHalfTileLimit); }

int64_t LoopDifference(int64_t a, int64_t b, bool loops, int64_t period) {
  const int64_t d = a - b;
  if (!loops) return d;
  int64_t result = d;
  if (std::abs(d) > std::abs(d - period)) result = d - period;
  if (std::abs(d) > std::abs(d + period)) result = d + period;
  return result;
}

void Game_Character::SetHeight(int32_t pixels) { height = std::clamp(pixels, -kHalfTileLimit, kHalfTileLimit); }

int32_t Game_Character::OpacityGlide() const {
  // The difference is below 2^32 and the frames left at most 2^31, so the
  // product, and the target less it, stay within 64 bits.
  const int64_t covered = (int64_t{tweenTarget} - tweenValue) * tweenLeft / std::max(tweenTotal, 1);
  return ClampToInt32(tweenTarget - covered);
}

MoveRoute Game_Character::DefaultRoute() {
  MoveRoute r;
  r.moveType = 0;
  r.animSpeed = r.moveSpeed = r.moveFrequency = r.characterOptions = 3;
  r.routeOptions = kRouteSkipBlocked;
  return r;
}

Game_Character::Game_Character() {
  eightDirectionGraphics = world::EightDirectionGraphics() ? 1 : 0;
  pattern = world::PatternCount() == 5 ? 2 : 1;
  ApplyMovementSettings();
  SetGraphic("");
}

void Game_Character::ApplyMovementSettings() {
  tallCollision = world::TallCollisionSetting() ? 1 : 0;
  step = world::StepSize();
  const int32_t patterns = world::PatternCount();
  if (patterns == 3) patternOffset = basePattern = 1;
  if (patterns == 5) patternOffset = basePattern = 2;
}

bool Game_Character::IsMoving() {
  const bool moving = pixelX - offsetX * 4 != HalfTileToPixels(x) || pixelY - offsetY * 4 != HalfTileToPixels(y);
  movingNow = moving ? 1 : 0;
  return moving;
}

void Game_Character::SetGraphic(const std::string& file) {
  if (erased && !isPlayer && !isFollower) return;
  graphicFile = file;
  static uint64_t stamps = 0;
  graphicStamp = ++stamps;
  auto has = [&](const char* a, const char* b) {
    return file.find(a) != std::string::npos || file.find(b) != std::string::npos;
  };
  graphicLayout = 0;
  if (has("T.png", "T.PNG")) graphicLayout = 1;
  if (has("TX.png", "TX.PNG")) graphicLayout = 2;
  if (has("$.png", "$.PNG")) graphicLayout = -1;
  g_CharacterGraphicsChanged = 1;
}

void Game_Character::SetOverlayGraphic(const std::string& file, int32_t n) {
  n = std::clamp(n, 1, 5);
  if (erased && !isPlayer && !isFollower) return;
  if (overlays.size() < static_cast<size_t>(n)) overlays.resize(static_cast<size_t>(n));
  overlays[static_cast<size_t>(n - 1)] = file;
  overlaysChanged = 1;
  while (!overlays.empty() && overlays.back().empty()) overlays.pop_back();
}

bool Game_Character::SetGraphicName(const std::string& file) {
  if (erased && !isPlayer && !isFollower) return false;
  if (!MayHoldStringBytes(graphicFile.size(), file.size())) return false;
  SetGraphic(file);
  return true;
}

bool Game_Character::SetOverlayName(const std::string& file, int32_t n) {
  if (erased && !isPlayer && !isFollower) return false;
  const size_t slot = static_cast<size_t>(std::clamp(n, 1, 5) - 1);
  if (!MayHoldStringBytes(slot < overlays.size() ? overlays[slot].size() : 0, file.size())) return false;
  SetOverlayGraphic(file, n);
  return true;
}

void Game_Character::SetPosition(int32_t newX, int32_t newY, bool inHalfTiles) {
  const int32_t unit = inHalfTiles ? 1 : 0;
  const int32_t width = g_Map.Width(), height = g_Map.Height();
  // The largest position in the given unit: tiles run to width - 1, half
  // tiles to 2 x width - 1. Clamping half tiles with the tile bound used to
  // drop the character mid-map, and negative positions used to pass.
  const int32_t maxX = std::max(0, width * (unit + 1) - 1), maxY = std::max(0, height * (unit + 1) - 1);
  if (newX > maxX || newY > maxY || newX < 0 || newY < 0) {
    char first[512], second[256];
    std::snprintf(first, sizeof first,
                  TranslateText("エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"), id,
                  newX, newY, g_Map.mapId);
    std::snprintf(second, sizeof second,
                  TranslateText("強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"), width - 1,
                  height - 1);
    ShowErrorBox(true, first, second, DescribeErrorLocation());
    newX = std::clamp(newX, 0, maxX);
    newY = std::clamp(newY, 0, maxY);
  }
  const int32_t periodX = std::max(1, 2 * width), periodY = std::max(1, 2 * height);
  x = (newX % periodX) * (2 - unit);
  // A character covers its half-tile column and the next: on an axis that
  // does not loop, the last half tile leaves that column outside the map,
  // where no step is allowed in or out (a player placed there froze). It
  // stands on the last cell a character can leave instead.
  if (!g_Map.loopX) x = std::min(x, std::max(0, periodX - 2));
  int32_t cellY = (newY % periodY) * (2 - unit);
  if (!g_Map.loopY) cellY = std::min(cellY, std::max(0, periodY - 2));
  SetCellY(cellY);
  offsetX = offsetY = 0;
  savedDirection = 0;
  pixelX = HalfTileToPixels(x);
  pixelY = HalfTileToPixels(y);
}

void Game_Character::SetCellY(int32_t newY) {
  if (newY == y) return;
  y = newY;
  g_Map.NoteEventRowChange(*this);
}
