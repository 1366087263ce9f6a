// Character sprites: loading the character, extra and overlay images through
// the graphic cache when the look changes, and picking the cell.
#include "mapworld/drawing/character_sprite.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "mapworld/characters/game_character.h"
#include "mapworld/drawing/map_view_source.h"
#include "mapworld/map/game_map.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "services/error_report.h"
#include "services/game_globals.h"

namespace {

constexpr int32_t kTileColumns = 8;            // base tileset images are 8 tiles wide
constexpr int32_t kExtraGraphicType = 9;       // System database type of the extra graphics
constexpr uint8_t kNoExtraGraphic = 0xFF;
constexpr int32_t kFewPatterns = 3, kManyPatterns = 5;

void ImageSize(int32_t entry, int* w, int* h) {
  *w = *h = 0;
  Platform::GetImageSize(GraphicCacheHandle(entry, 0), w, h);
}

}  // namespace

CharacterSprite::CharacterSprite(Game_Character* character) : owner(character) {
  if (owner != nullptr) owner->sprite = this;
  Draw();
}

int32_t CharacterSprite::PatternCount() const {
  return g_BasicGameData.AnimationPatterns() == kManyPatterns ? kManyPatterns : kFewPatterns;
}

void CharacterSprite::Load() {
  if (owner == nullptr) return;
  Game_Character& c = *owner;
  const bool changed = c.tileGraphic != shownTile || c.graphicStamp != shownStamp || c.graphicLayout != layout;
  // A file that failed is not asked for again until the character's look
  // changes: the reload request every new graphic raises for all sprites
  // looked each failed name up again, and one too long for the cache to
  // keep was resolved and reported again every frame (a loop naming 15
  // characters' graphics with 32 MB names made frames of seconds).
  const bool reload = changed || (g_CharacterGraphicsChanged != 0 && !fileFailed_);
  if (reload) LoadMainImage();
  c.spriteWidth = frameWidth;
  c.spriteHeight = frameHeight;
  LoadExtraGraphic(changed || (reload && !extraFailed_));
  if (c.overlaysChanged != 0) LoadOverlays();
  loadFailed = (mainFailed_ || overlayFailed_) ? 1 : 0;
}

void CharacterSprite::LoadMainImage() {
  Game_Character& c = *owner;
  shownTile = c.tileGraphic;
  shownStamp = c.graphicStamp;
  // A character whose image failed once used to stay invisible for the rest
  // of the map even after its graphic changed to a file that exists: the
  // failure now lasts only until the next load.
  mainFailed_ = false;
  fileFailed_ = false;
  const int32_t tile = g_TileSize;
  if (c.tileGraphic >= 0) {
    LoadGraphic(tile, tile, 1, g_Map.tilesetImage);
    entry = FindGraphicEntry(g_Map.tilesetImage);
    cell = c.tileGraphic + 1;
    frameWidth = frameHeight = anchorHeight = tile;
    anchorX = tile / 2;
    columns = kTileColumns;
    return;
  }
  layout = kLayoutPlain;
  if (c.graphicFile.empty()) {
    entry = -1;
    extraEntry = -1;
    return;
  }
  layout = c.graphicLayout;
  const int32_t p = PatternCount();
  const bool eight = c.eightDirectionGraphics != 0;
  switch (layout) {
    case kLayoutStanding: columns = eight ? 2 * p + 2 : p + 1; break;
    case kLayoutDoubled: columns = eight ? 4 * p : 2 * p; break;
    case kLayoutSingleImage: columns = 1; break;
    default: columns = eight ? 2 * p : p; break;
  }
  if (layout == kLayoutSingleImage) {
    fileFailed_ = !LoadGraphic(1, 1, 0, c.graphicFile);
    entry = fileFailed_ ? -1 : FindGraphicEntry(c.graphicFile);
    int w = 0, h = 0;
    ImageSize(entry, &w, &h);
    frameWidth = w;
    frameHeight = anchorHeight = h;
    anchorX = w / 2;
    return;
  }
  if (!LoadGraphic(columns, kDirectionRows, 0, c.graphicFile)) {
    mainFailed_ = fileFailed_ = true;
    entry = -1;
    return;
  }
  entry = FindGraphicEntry(c.graphicFile);
  int w = 0, h = 0;
  ImageSize(entry, &w, &h);
  frameWidth = w / columns;
  frameHeight = anchorHeight = h / kDirectionRows;
  anchorX = frameWidth / 2;
}

void CharacterSprite::LoadExtraGraphic(bool mainReloaded) {
  Game_Character& c = *owner;
  if (c.tileGraphic >= 0) {
    extraEntry = -1;
    c.appliedExtraGraphic = -1;
    return;
  }
  const int32_t selector = c.extraGraphic.empty() ? 0 : c.extraGraphic[0];
  if (!mainReloaded && (c.appliedExtraGraphic == selector || c.graphicFile.empty())) return;
  c.appliedExtraGraphic = static_cast<int16_t>(selector);
  const int32_t p = PatternCount();
  extraColumns = c.eightDirectionGraphics ? 2 * p : p;
  extraEntry = -1;
  extraFailed_ = false;
  if (selector == kNoExtraGraphic || !mapdraw::ExtraGraphicsEnabled()) return;
  // A selector without its System database row means no extra graphic; the
  // read would otherwise stop the game with a database error every reload.
  if (g_SystemDatabase.TypeCount() <= kExtraGraphicType || selector >= g_SystemDatabase.DataCount(kExtraGraphicType))
    return;
  const std::string name = g_SystemDatabase.GetString(kExtraGraphicType, selector, 0);
  if (name.empty()) return;
  if (!LoadGraphic(extraColumns, kDirectionRows, 0, name)) {
    extraFailed_ = true;
    return;
  }
  extraEntry = FindGraphicEntry(name);
  int w = 0, h = 0;
  ImageSize(extraEntry, &w, &h);
  extraAnchorX = (w / std::max(extraColumns, 1)) / 2;
  extraHeight = h / kDirectionRows;
}

void CharacterSprite::LoadOverlays() {
  Game_Character& c = *owner;
  // Every overlay is loaded again when one changes: a name already cached
  // is a lookup, and the sprite keeps no copy of the names to compare.
  const size_t count = c.overlays.size();
  if (overlayEntries.size() != count) {
    overlayEntries.resize(count, -1);
    overlayAnchorX.resize(count, 0);
    overlayAnchorHeight.resize(count, 0);
    overlayWidth.resize(count, 0);
    overlayHeight.resize(count, 0);
  }
  overlayFailed_ = false;
  for (size_t i = 0; i < count; ++i) {
    if (!LoadOverlay(i)) {
      // The failed overlay is dropped: nothing stays drawn under its name
      // (the overlay shown before used to). It is tried again when the
      // overlays change, not every frame: overlaysChanged stayed set, and a
      // name too long for the cache to keep was resolved and reported again
      // at each draw. The overlays after it still load.
      overlayEntries[i] = -1;
      overlayFailed_ = true;
    }
  }
  for (size_t i = count; i < overlayEntries.size(); ++i) overlayEntries[i] = -1;
  c.overlaysChanged = 0;
}

bool CharacterSprite::LoadOverlay(size_t i) {
  Game_Character& c = *owner;
  if (c.tileGraphic >= 0 && !c.overlays[i].empty()) {
    ShowErrorBox(true, TranslateText("タイル画像には重ねキャラチップは使えません！"), "", DescribeErrorLocation());
    c.overlays[i].clear();
    overlayEntries[i] = -1;
  }
  const std::string& file = c.overlays[i];
  if (file.empty()) {
    overlayEntries[i] = -1;
    return true;
  }
  int w = 0, h = 0;
  int baseW = 0, baseH = 0;
  if (layout == kLayoutSingleImage) {
    if (!LoadGraphic(1, 1, 0, file)) return false;
    overlayEntries[i] = FindGraphicEntry(file);
    ImageSize(overlayEntries[i], &w, &h);
    overlayAnchorX[i] = w / 2;
    overlayAnchorHeight[i] = h;
    overlayWidth[i] = w;
    overlayHeight[i] = h;
    baseW = frameWidth;
    baseH = frameHeight;
  } else {
    if (!LoadGraphic(columns, kDirectionRows, 0, file)) return false;
    overlayEntries[i] = FindGraphicEntry(file);
    ImageSize(overlayEntries[i], &w, &h);
    overlayWidth[i] = w / std::max(columns, 1);
    overlayHeight[i] = h / kDirectionRows;
    overlayAnchorX[i] = overlayWidth[i] / 2;
    overlayAnchorHeight[i] = overlayHeight[i];
    baseW = columns * frameWidth;
    baseH = kDirectionRows * frameHeight;
  }
  if (w != baseW || h != baseH) {
    ShowErrorBox(true,
                 FormatCatalogText(TranslateText("重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)"), w,
                                   h, baseW, baseH),
                 file, DescribeErrorLocation());
    c.overlays[i].clear();
    overlayEntries[i] = -1;
  }
  return true;
}

int32_t CharacterSprite::SelectCell() const {
  const Game_Character& c = *owner;
  const int32_t d = c.direction, p = c.pattern, patterns = PatternCount();
  const bool eight = c.eightDirectionGraphics != 0;
  const bool animating = c.movingNow || c.movedLastFrame || c.movedTwoFramesAgo || c.standAnimation == 1;
  int32_t row = (d - 2) / 2, half = 0;
  if (eight && d % 2 != 0) {
    row = d < 5 ? (d - 1) / 2 : (d - 3) / 2;
    half = columns / 2;
  }
  switch (layout) {
    case kLayoutStanding: return row * columns + half + (animating ? p + 2 : 1);
    case kLayoutDoubled: return row * columns + half + p + 1 + (animating ? patterns : 0);
    default: return row * columns + half + p + 1;
  }
}
