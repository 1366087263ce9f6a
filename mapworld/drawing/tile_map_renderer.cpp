// The tile map renderer: passes by draw kind, autotile quarters, the visible
// range shared with the draw order, and zoomed placement.
#include "mapworld/drawing/tile_map_renderer.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/saturating_math.h"

// DrawLayer and DrawObjectLayer fill this range only while startColumn is kNotComputed. A new zoom
// or screen size therefore has no effect on it until that mark is set again.
VisibleTileRange g_VisibleTileRange;
uint8_t g_TileRendererReloadRequest = 0;
// The renderer that last drew in ordinary tile mode. DrawLayer sets it after the object-tile
// branch, so object-tile drawing leaves it alone.
TileMapRenderer* g_CurrentTileMapRenderer = nullptr;
std::vector<ObjectTileSetting> g_ObjectTileSettings;

// Adds up the lengths of the file names, not the memory their strings reserve.
int64_t ObjectTileNameBytes() {
  int64_t bytes = 0;
  for (const ObjectTileSetting& setting : g_ObjectTileSettings) bytes += static_cast<int64_t>(setting.imageFile.size());
  return bytes;
}

namespace {

// A value of 204321 is autotile 2 with quarter digits 4, 3, 2, 1. Values below the unit are base
// tiles.
constexpr int32_t kAutotileUnit = 100000;   // value / unit = autotile number
constexpr int32_t kEmptyAutotile = 1;       // autotile number of the empty tile
constexpr int32_t kLastAutotile = 32;       // autotile numbers 2..32 have images
constexpr int32_t kQuarterCodes = 10000;    // value mod this: the four quarter digits
constexpr int32_t kQuarterVariants = 5;     // quarter codes 0..4, one tile row each
// Autotile n has flag index n - 1, so numbers 1 to 32 fill indexes 0 to 31 and the base tiles
// follow directly after them.
constexpr int32_t kBaseTileFlagOffset = 32; // tile-flag index of base tile v is v + 32
constexpr int32_t kBaseColumns = 8;         // base tileset images are 8 tiles wide
constexpr int32_t kAnimationFrames = 20;    // map frames per autotile animation step
constexpr int32_t kFlagDrawAbove = 0x10;    // draw kind 2
constexpr int32_t kFlagDrawWithRow = 0x100; // draw kind 1
constexpr int32_t kRangeMargin = 32;        // pixels beyond the screen still covered
constexpr int32_t kRowGridOffset = 2, kColumnGridOffset = 1;
// ComputeVisibleRange applies both limits to rows as well as columns.
constexpr int32_t kMaxRangeWidth = 150, kMaxColumns = 149;
constexpr int32_t kObjectRowsAbove = 10;      // object tiles may reach down from rows above the screen
constexpr int32_t kFullAutotile = 104444;     // all four quarters of the plain variant: nothing of its own
// Keeps object-tile entries one above the flag indexes: the entry less 1 is the flag index for
// autotiles and base tiles alike, which DrawObjectCell relies on.
constexpr int32_t kObjectTileEntryOffset = 33; // entry of base tile v is v + 33
static_assert(kLastObjectTileEntry == kAutotileUnit - 1 + kObjectTileEntryOffset,
              "the last object-tile entry is that of the last base tile");
constexpr int32_t kCellSizeUnit = 10000;
constexpr int32_t kDamagedMapExitCode = 1;  // a negative tile value ends the game

// Brings an index into 0 .. size - 1 for looping maps: -1 on a map 20 wide becomes 19, where a
// plain remainder would stay -1. A size of 0 or below gives 0.
int32_t Wrap(int32_t value, int32_t size) {
  if (size <= 0) return 0;
  const int32_t r = value % size;
  return r < 0 ? r + size : r;
}

int32_t AutotileRowCells(int32_t entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= g_GraphicCache.xDivisions.size()) return 0;
  return g_GraphicCache.xDivisions[static_cast<size_t>(entry)];
}

}  // namespace

// The result is the first pass in which a tile may be drawn. An index without a flag counts as
// kind 0, so such a tile belongs to the ground pass.
int32_t TileMapRenderer::DrawKind(int32_t flagIndex) const {
  if (flagIndex < 0 || static_cast<size_t>(flagIndex) >= drawKinds_.size()) return 0;
  return drawKinds_[static_cast<size_t>(flagIndex)];
}

void TileMapRenderer::Reload(const TileMapView& view) {
  // Must run before the flags are counted, because loading the base image may lengthen the flag
  // table this view points to.
  LoadImages(view);
  const size_t count = view.tileFlags ? view.tileFlags->size() : 0;
  if (drawKinds_.size() < count) drawKinds_.resize(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const int32_t flags = (*view.tileFlags)[i];
    // Draw-above wins when a tile has both bits, so it waits for pass 2.
    drawKinds_[i] = (flags & kFlagDrawAbove) ? 2 : (flags & kFlagDrawWithRow) ? 1 : 0;
  }
  loaded_ = true;
}

void TileMapRenderer::LoadObjectImages() {
  // Set whether or not the images load. Otherwise one bad file would make DrawObjectLayer reload
  // everything on each call.
  objectImagesLoaded_ = true;
  objectCells_.assign(g_ObjectTileSettings.size(), {});
  // Unlike the cells, the failure stamps survive a reload, so files already known to fail can be
  // skipped below.
  objectFailedStamps_.resize(g_ObjectTileSettings.size(), 0);
  for (size_t i = 0; i < g_ObjectTileSettings.size(); ++i) {
    ObjectTileSetting& setting = g_ObjectTileSettings[i];
    // The image is cut into this many frames, and DrawObjectCell divides by the period, so neither
    // may be 0.
    setting.frames = std::max(setting.frames, 1);
    setting.period = std::max(setting.period, 1);
    uint64_t& failed = objectFailedStamps_[i];
    // A file that failed is not tried again while its stamp is unchanged. A stamp of 0 does not
    // record a failure, so that file is tried on each load. Skipped entries keep an empty cell
    // list and draw nothing.
    if (setting.imageFile.empty() || (setting.imageStamp != 0 && failed == setting.imageStamp)) continue;
    if (!LoadGraphic(1, setting.frames, 0, setting.imageFile)) {
      failed = setting.imageStamp;
      continue;
    }
    const int32_t entry = FindGraphicEntry(setting.imageFile);
    // Handle 0 is the whole image and the cut cells start at 1, so an image of 4 frames gives 4
    // cells here.
    for (int32_t f = 1; f < GraphicCacheHandleCount(entry); ++f) objectCells_[i].push_back(GraphicCacheHandle(entry, f));
    int w = 0, h = 0;
    if (!objectCells_[i].empty()) Platform::GetImageSize(objectCells_[i][0], &w, &h);
    // Packs both sizes into one number: a cell 48 wide and 96 high is stored as 480096. The height
    // has to stay below 10000 for DrawObjectCell to split it again.
    setting.cellSize = w * kCellSizeUnit + h;
  }
}

void TileMapRenderer::LoadImages(const TileMapView& view) {
  // Object mode 1 replaces the tile set's images with the object-tile ones. Any other value except
  // 0 loads nothing and leaves the images already held.
  if (view.objectTileMode != 0) {
    if (view.objectTileMode == 1) LoadObjectImages();
    return;
  }
  // Loading the ordinary images drops the object-tile mark, so a later return to object mode loads
  // those images afresh.
  objectImagesLoaded_ = false;
  const int32_t tile = view.tileSize;
  // The name is kept even when the image cannot be loaded. DrawLayer compares it with the view's,
  // so a missing file is not tried again at each draw.
  baseImageName_ = view.baseImage;
  baseEntry_ = -1;
  if (!baseImageName_.empty() && LoadGraphic(tile, tile, 1, baseImageName_)) {
    baseEntry_ = FindGraphicEntry(baseImageName_);
    int w = 0, h = 0;
    Platform::GetImageSize(GraphicCacheHandle(baseEntry_, 0), &w, &h);
    if (w != kBaseColumns * tile)
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
                                     kBaseColumns * tile, w),
                   TranslateText("このままでは強制終了の可能性があります。"),
                   TranslateText("「タイルセット設定」で適切なタイル用ファイルを選択してください"));
    // Tile sets store flags only up to the last tile the editor saw; tiles
    // of a taller image have none, and the passability test read them as
    // walls. They get open flags.
    const size_t tiles = static_cast<size_t>(kBaseTileFlagOffset + kBaseColumns * (tile > 0 ? h / tile : 0));
    // With 32-pixel tiles an image 512 high has 16 rows of 8 tiles, so the table must hold 32 +
    // 128 = 160 flags. A longer table is left as it is.
    if (view.tileFlags != nullptr && view.tileFlags->size() < tiles) view.tileFlags->resize(tiles, 0);
  }
  // Slot i belongs to autotile number i + 2, as number 1 is the empty tile and has no image. Each
  // slot is cleared first, so a name that is empty or fails to load leaves it absent.
  for (int32_t i = 0; i < kAutotileCount; ++i) {
    const std::string name(view.autotileImages[static_cast<size_t>(i)]);
    auto& present = autotilePresent_[static_cast<size_t>(i)];
    auto& entry = autotileEntries_[static_cast<size_t>(i)];
    auto& frames = autotileFrames_[static_cast<size_t>(i)];
    present = 0;
    entry = -1;
    frames = 0;
    // Cut into half-tile cells, because DrawCell picks each quarter of an autotile separately.
    if (name.empty() || !LoadGraphic(tile / 2, tile / 2, 1, name)) continue;
    entry = FindGraphicEntry(name);
    int w = 0, h = 0;
    Platform::GetImageSize(GraphicCacheHandle(entry, 0), &w, &h);
    // Animation frames lie side by side, each one tile wide: a sheet 96 wide with 32-pixel tiles
    // has 3.
    frames = tile > 0 ? w / tile : 0;
    if (w < tile || h < kQuarterVariants * tile)
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)"),
                                     name.c_str(), w, h, tile, kQuarterVariants * tile),
                   TranslateText("このままでは強制終了の可能性があります。"),
                   TranslateText("「タイルセット設定」で適切なタイル用ファイルを選択してください"));
    // An image narrower than one tile has no frame to animate through: it
    // counts as absent instead of dividing by its zero frames.
    present = frames > 0 ? 1 : 0;
  }
}

// Works out which screen tiles to visit: start is included and end is not. The offsets turn a
// screen column or row into an index of the drawn-layer grid, and start plus offset is never
// negative.
void TileMapRenderer::ComputeVisibleRange(const TileMapView& view) const {
  VisibleTileRange& r = g_VisibleTileRange;
  const int32_t tile = std::max(view.tileSize, 1);
  const int32_t scale = std::max(view.pixelScale, 1);
  const int32_t w = view.screenWidth / scale, h = view.screenHeight / scale;
  if (view.zoomRange == 0) {
    r.endColumn = (w + tile - 1) / tile + 1;
    // Takes effect only for tiles smaller than the margin. A width of 320 with 16-pixel tiles
    // gives 21 columns, 336 pixels, short of 352, so one more is added. With 32-pixel tiles the 11
    // columns already reach 352.
    if (w + kRangeMargin > r.endColumn * tile) ++r.endColumn;
    r.endRow = (h + tile - 1) / tile + 1;
    if (h + kRangeMargin > r.endRow * tile) ++r.endRow;
    r.startColumn = r.startRow = -1;
    r.columnOffset = kColumnGridOffset;
    r.rowOffset = kRowGridOffset;
    return;
  }
  if (view.zoomRange < 0) {
    r.startColumn = r.startRow = -1;
    r.endColumn = 21;
    r.endRow = 16;
    r.columnOffset = kColumnGridOffset;
    r.rowOffset = kRowGridOffset;
    return;
  }
  // The zoom is kept at 1 or more for the divisions. The margins a and b grow as the view shrinks,
  // 2 and 6 at zoom 50, but stay at 1 and 3 from zoom 100 up.
  const int32_t z = std::max(view.zoom, 1), zc = std::min(z, 100);
  const int32_t a = 100 / zc, b = 300 / zc;
  // Inverts the zoom around the centre to find the tiles under the screen edges. For 320 pixels at
  // scale 1, zoom 50, centre 160 and 32-pixel tiles, start is -250 / 50 - 2 = -7 and end is 480 /
  // 32 + 6 = 21. The size is in game pixels, the screen in output pixels.
  auto axis = [&](int32_t size, int32_t screen, int32_t centre, int32_t minOffset, int32_t* start,
                  int32_t* end, int32_t* offset) {
    *start = ((z - 100) * centre / tile) / z - a;
    *end = (((size - centre) * 100 / z + centre) / tile) + b;
    // Widens the end if the tiles would not cover the screen and its margin. In the example 21
    // tiles cover 336 pixels, short of 352, so end becomes 24.
    if (screen - (tile * z * *end) / 100 + kRangeMargin >= 1) *end += 1 + a;
    // A far zoomed-out view is cut to a span around its middle, which bounds the work and the grid
    // indexes. The last step of the axis then allows at most 149 tiles.
    if (*end - *start >= kMaxRangeWidth) {
      const int32_t mid = (*start + *end) / 2;
      *start = mid - kMaxRangeWidth / 2;
      *end = mid + kMaxRangeWidth / 2;
    }
    *offset = std::max(-*start, minOffset);
    *end = std::min(*end, *start + kMaxColumns);
  };
  axis(w, view.screenWidth, view.zoomCenterX, kColumnGridOffset, &r.startColumn, &r.endColumn,
       &r.columnOffset);
  axis(h, view.screenHeight, view.zoomCenterY, kRowGridOffset, &r.startRow, &r.endRow, &r.rowOffset);
}

// Pass 0 has to come first in a frame: it fixes the scroll and marks the cells as undrawn, and
// later passes build on both. Pass 1 draws the single map row given, so that characters can be
// drawn between rows. Other passes walk the whole visible range and ignore the row.
void TileMapRenderer::DrawLayer(const TileMapView& view, int32_t pass, int32_t row) {
  if (view.layers == nullptr || view.width <= 0 || view.height <= 0 || view.tileSize <= 0) return;
  if (view.maskSetting == -1 || view.maskSetting == 0) Platform::EnableMaskLayer(false);
  if (view.maskSetting == 1) Platform::EnableMaskLayer(true);
  if (view.objectTileMode == 1) {
    DrawObjectLayer(view, pass, row);
    return;
  }
  // Catches the first draw and a changed base image name. A change of autotiles or flags alone
  // does not pass this test.
  if (!loaded_ || baseImageName_ != view.baseImage) Reload(view);
  if (view.zoom <= 0) return;
  g_CurrentTileMapRenderer = this;
  const int32_t tile = view.tileSize;
  const int32_t mapH = view.height * tile;
  if (pass == 0) {
    scrollX_ = view.scrollX - view.shakeX;
    // The scroll is wrapped before the shake is taken off, so a shake at the top of the map can
    // leave it slightly negative. The horizontal scroll is not wrapped here, as DrawCell wraps
    // each column.
    scrollY_ = Wrap(view.scrollY, mapH) - view.shakeY;
    std::fill(drawnLayer_.begin(), drawnLayer_.end(), -1);
  } else {
    // Later passes reuse the scroll stored by pass 0 rather than the view's, so all passes of a
    // frame line up.
    scrollY_ %= mapH;
  }
  animationStep_ = view.frameCounter / kAnimationFrames;
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  if (g_VisibleTileRange.startColumn == VisibleTileRange::kNotComputed) ComputeVisibleRange(view);
  const VisibleTileRange& r = g_VisibleTileRange;
  if (r.startRow >= r.endRow) return;

  if (pass == 1) {
    int32_t sy = scrollY_;
    if (sy + view.shakeY < 0 && sy < 0) sy += mapH;
    // Turns the map row into a screen row: row 12 with a scroll of 320 and 32-pixel tiles is
    // screen row 2.
    const int32_t screenRow = row - sy / tile;
    if (screenRow > r.endRow) return;
    const int32_t mapRow = sy / tile + screenRow;
    // On a map without vertical looping a row outside it draws nothing, which also drops
    // kDrawNoRow. On a looping map DrawCell wraps the row.
    if (!view.loopY && (mapRow < 0 || mapRow >= view.height)) return;
    DrawRow(view, pass, screenRow);
    return;
  }
  for (int32_t screenRow = r.startRow; screenRow < r.endRow; ++screenRow) {
    const int32_t mapRow = scrollY_ / tile + screenRow;
    if (!view.loopY && (mapRow < 0 || mapRow >= view.height)) continue;
    const int32_t gridRow = screenRow + r.rowOffset;
    // Grid rows only grow in this loop, so the first one past the grid ends the pass.
    if (gridRow < 0 || gridRow >= kGrid) return;
    DrawRow(view, pass, screenRow);
  }
}

// Each grid cell holds the highest layer drawn there so far, -1 for none. Positions outside the
// grid are left out, as they have no place to remember that.
void TileMapRenderer::DrawRow(const TileMapView& view, int32_t pass, int32_t screenRow) {
  const VisibleTileRange& r = g_VisibleTileRange;
  const int32_t gridRow = screenRow + r.rowOffset;
  if (gridRow < 0 || gridRow >= kGrid) return;
  for (int32_t column = r.startColumn; column < r.endColumn; ++column) {
    const int32_t gridColumn = column + r.columnOffset;
    if (gridColumn < 0 || gridColumn >= kGrid) continue;
    DrawCell(view, pass, screenRow, column, &drawnLayer_[static_cast<size_t>(gridRow * kGrid + gridColumn)]);
  }
}

// Draws the cell's layers from the bottom up and stops at the first tile whose kind belongs to a
// later pass. The next pass resumes above the last layer drawn, so layers keep their order. With
// kinds 0, 2, 0, pass 0 draws the first layer, pass 1 nothing, and pass 2 the other two.
void TileMapRenderer::DrawCell(const TileMapView& view, int32_t pass, int32_t screenRow, int32_t column,
                               int32_t* drawn) {
  const int32_t tile = view.tileSize, half = tile / 2;
  const int32_t mapColumnRaw = scrollX_ / tile + column;
  if (!view.loopX && (mapColumnRaw < 0 || mapColumnRaw >= view.width)) return;
  const int32_t mapColumn = Wrap(mapColumnRaw, view.width);
  const int32_t mapRow = Wrap(scrollY_ / tile + screenRow, view.height);
  // Map layers are stored column by column (x * height + y).
  const size_t cellIndex = static_cast<size_t>(mapColumn) * static_cast<size_t>(view.height) + static_cast<size_t>(mapRow);
  // The whole tiles of the scroll choose the map cell and the remainder shifts it. A scroll of 70
  // with 32-pixel tiles puts map column 2 at x = -6.
  const int32_t x = column * tile - scrollX_ % tile, y = screenRow * tile - scrollY_ % tile;
  for (int32_t layer = *drawn + 1; layer <= 2; ++layer) {
    const std::vector<int32_t>& values = (*view.layers)[static_cast<size_t>(layer)];
    // A layer with too few values reads as the empty autotile.
    const int32_t v = cellIndex < values.size() ? values[cellIndex] : kAutotileUnit;
    if (v >= kAutotileUnit) {
      const int32_t n = v / kAutotileUnit;
      // Tested before the image is looked up, so even an autotile that draws nothing holds back
      // the layers above it until its pass.
      if (DrawKind(n - 1) > pass) return;
      // Autotile numbers past the 31 image slots draw nothing (they used to
      // read past the slots).
      if (n == kEmptyAutotile || n > kLastAutotile || !autotilePresent_[static_cast<size_t>(n - 2)]) continue;
      *drawn = layer;
      const int32_t slot = n - 2;
      const int32_t entry = autotileEntries_[static_cast<size_t>(slot)];
      const int32_t frames = autotileFrames_[static_cast<size_t>(slot)];
      // Half-tile cells in one row of the sheet, as the cache cut it: a
      // sheet that is not a whole number of tiles wide has a cell left over
      // at each row's end, which two cells per frame did not count.
      const int32_t rowCells = AutotileRowCells(entry);
      // The frame count cannot be 0 here, because a slot is marked present only with at least one
      // frame.
      const int32_t f = animationStep_ % frames;
      const int32_t codes = v % kQuarterCodes;
      // One variant digit per quarter, in the order top left, top right, bottom left, bottom
      // right.
      const int32_t digits[4] = {codes / 1000, codes / 100 % 10, codes / 10 % 10, codes % 10};
      for (int32_t q = 0; q < 4; ++q) {
        const int32_t d = digits[q];
        if (d >= kQuarterVariants) continue;  // no such variant row in the image
        const int32_t right = q % 2, bottom = q / 2;
        // The leading 1 skips handle 0, the whole image. With 6 cells per row, frame 1, variant 2
        // and the bottom right quarter, this is 1 + 1 + 2 + 6 x 5 = 34.
        const int32_t element = 1 + right + 2 * f + rowCells * (2 * d + bottom);
        const Platform::Handle handle = GraphicCacheHandle(entry, element);
        if (handle != Platform::kNoHandle) Place(view, handle, x + right * half, y + bottom * half, half, half);
      }
      continue;
    }
    if (v < 0) {
      // A damaged map: reported once, then the game ends with exit code 1
      // through the orderly shutdown when this frame is done (the cell
      // stays empty meanwhile).
      if (!reportedNegative_) {
        reportedNegative_ = true;
        ShowErrorBox(true, TranslateText("【エラー】"),
                     TranslateText("存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
                     FormatCatalogText(TranslateText("　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"), v, layer + 1,
                                       mapColumnRaw, scrollY_ / tile + screenRow));
        RequestFatalShutdown(kDamagedMapExitCode);
      }
      return;
    }
    // The handle count includes the whole image: 128 tiles make 129 handles, so 127 is the last
    // value drawn. A value past it is skipped before its kind is tested and does not hold back the
    // layers above.
    if (v >= GraphicCacheHandleCount(baseEntry_) - 1) continue;
    if (DrawKind(v + kBaseTileFlagOffset) > pass) return;
    *drawn = layer;
    Place(view, GraphicCacheHandle(baseEntry_, v + 1), x, y, tile, tile);
  }
}

void TileMapRenderer::Place(const TileMapView& view, int32_t handle, int32_t x, int32_t y, int32_t w,
                            int32_t h) const {
  const int32_t s = std::max(view.pixelScale, 1);
  if (s == 1 && view.zoom == 100) {
    Platform::DrawImage(x, y, handle, true);
    return;
  }
  const double k = (view.zoom - 100) / 100.0;
  const double cx = static_cast<double>(view.zoomCenterX) * s, cy = static_cast<double>(view.zoomCenterY) * s;
  auto zx = [&](double px) { return px + (px - cx) * k; };
  auto zy = [&](double py) { return py + (py - cy) * k; };
  // Both corners are zoomed, rather than one corner and a size, so a tile's right edge is worked
  // out from the same place as its neighbour's left edge. At zoom 150, scale 1 and centre 160, a
  // tile from 192 to 224 lands on 208 to 256.
  const double x1 = zx(x * s), y1 = zy(y * s), x2 = zx((x + w) * s), y2 = zy((y + h) * s);
  // Smooth drawing keeps fractions and extends the lower edge by half a zoomed game pixel, so each
  // row slightly overlaps the next.
  if (view.smooth)
    Platform::DrawImageStretchedF(x1, y1, x2, y2 + 0.5 * s * view.zoom / 100.0, handle, true);
  else
    Platform::DrawImageStretched(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                                 static_cast<int>(y2), handle, true);
}

// The object-tile counterpart of the passes in DrawLayer, with its own grid of drawn layers. The
// scroll stays unwrapped in pass 0, since DrawObjectCell wraps both the column and the row.
void TileMapRenderer::DrawObjectLayer(const TileMapView& view, int32_t pass, int32_t row) {
  if (!loaded_ || !objectImagesLoaded_) Reload(view);
  const int32_t tile = view.tileSize;
  const int32_t mapH = view.height * tile;
  if (pass == 0) {
    scrollX_ = view.scrollX - view.shakeX;
    scrollY_ = view.scrollY - view.shakeY;
    std::fill(objectDrawnLayer_.begin(), objectDrawnLayer_.end(), -1);
  } else {
    scrollY_ %= mapH;
  }
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  if (g_VisibleTileRange.startColumn == VisibleTileRange::kNotComputed) {
    // The range is computed on a copy of the view that follows the zoom, whatever the zoom range
    // setting says.
    TileMapView zoomed = view;
    zoomed.zoomRange = 1;
    ComputeVisibleRange(zoomed);
    g_VisibleTileRange.startRow -= kObjectRowsAbove;
    // The offset must follow the lifted start row: a start of -7 becomes -17 and needs an offset
    // of 17. With the old offset the first grid row would be negative, and a full pass would end
    // there.
    g_VisibleTileRange.rowOffset = std::max(-g_VisibleTileRange.startRow, kRowGridOffset);
  }
  const VisibleTileRange& r = g_VisibleTileRange;
  if (r.startRow >= r.endRow) return;
  // Returns false for a row outside the grid, which ends a full pass. Pass 1 ignores the result.
  auto drawRow = [&](int32_t screenRow) {
    const int32_t gridRow = screenRow + r.rowOffset;
    if (gridRow < 0 || gridRow >= kGrid) return false;
    for (int32_t column = r.startColumn; column < r.endColumn; ++column) {
      const int32_t gridColumn = column + r.columnOffset;
      if (gridColumn < 0 || gridColumn >= kGrid) continue;
      DrawObjectCell(view, pass, screenRow, column,
                     &objectDrawnLayer_[static_cast<size_t>(gridRow * kGrid + gridColumn)]);
    }
    return true;
  };
  if (pass == 1) {
    const int32_t screenRow = row - scrollY_ / tile;
    if (screenRow <= r.endRow) drawRow(screenRow);
    return;
  }
  for (int32_t screenRow = r.startRow; screenRow < r.endRow; ++screenRow) {
    const int32_t mapRow = scrollY_ / tile + screenRow;
    if (!view.loopY && (mapRow < 0 || mapRow >= view.height)) continue;
    if (!drawRow(screenRow)) return;
  }
}

// Keeps the same layer order across passes as DrawCell, but draws one whole image per tile, so the
// quarter digits of an autotile do not choose its look.
void TileMapRenderer::DrawObjectCell(const TileMapView& view, int32_t pass, int32_t screenRow, int32_t column,
                                     int32_t* drawn) {
  const int32_t tile = view.tileSize;
  // Object tiles wrap horizontally on every map.
  const int32_t mapColumn = Wrap(scrollX_ / tile + column, view.width);
  const int32_t mapRow = Wrap(scrollY_ / tile + screenRow, view.height);
  const size_t cellIndex = static_cast<size_t>(mapColumn) * static_cast<size_t>(view.height) + static_cast<size_t>(mapRow);
  const int32_t x = column * tile - scrollX_ % tile, y = screenRow * tile - scrollY_ % tile;
  for (int32_t layer = *drawn + 1; layer <= 2; ++layer) {
    const std::vector<int32_t>& values = (*view.layers)[static_cast<size_t>(layer)];
    const int32_t v = cellIndex < values.size() ? values[cellIndex] : kAutotileUnit;
    // These values are passed over before any kind is tested, so they do not hold back the layers
    // above. A negative value is simply skipped in this mode.
    if (v == kAutotileUnit || v == kFullAutotile || v < 0) continue;
    // Autotile 304444 uses entry 3 and base tile 10 uses entry 43. Less 1, these give the flag
    // indexes 2 and 42 for the test below.
    const int32_t j = v >= kAutotileUnit ? v / kAutotileUnit : v + kObjectTileEntryOffset;
    // The settings may have been shortened since the images were loaded
    // (the system command resets them): an entry must exist in both lists.
    const size_t entries = std::min(objectCells_.size(), g_ObjectTileSettings.size());
    if (j < 0 || static_cast<size_t>(j) >= entries || objectCells_[static_cast<size_t>(j)].empty()) continue;
    if (DrawKind(j - 1) > pass) return;
    *drawn = layer;
    const ObjectTileSetting& setting = g_ObjectTileSettings[static_cast<size_t>(j)];
    const std::vector<int32_t>& cells = objectCells_[static_cast<size_t>(j)];
    // The period is bounded again because the settings may have been replaced since loading. At
    // map frame 50, a period of 10 with 3 cells shows cell 5 % 3 = 2.
    const int32_t frame = (view.frameCounter / std::max(setting.period, 1)) % static_cast<int32_t>(cells.size());
    const int32_t handle = cells[static_cast<size_t>(frame)];
    const int32_t s = std::max(view.pixelScale, 1);
    // The offsets are any int the system command's map setting was given:
    // the places are worked out past the int range, where the tile is off
    // the screen.
    if (s == 1 && view.zoom == 100) {
      Platform::DrawImage(ClampToInt32(int64_t{setting.offsetX} + x), ClampToInt32(int64_t{setting.offsetY} + y),
                          handle, true);
      continue;
    }
    // Splits the packed size: 480096 gives 48 wide and 96 high.
    const int32_t w = setting.cellSize / kCellSizeUnit, h = setting.cellSize % kCellSizeUnit;
    const double k = (view.zoom - 100) / 100.0;
    const double cx = static_cast<double>(view.zoomCenterX) * s, cy = static_cast<double>(view.zoomCenterY) * s;
    auto zx = [&](double px) { return px + (px - cx) * k; };
    auto zy = [&](double py) { return py + (py - cy) * k; };
    const double ox = setting.offsetX, oy = setting.offsetY;
    // The offset is added after the pixel scale but before the zoom, so it counts output pixels at
    // zoom 100 and is scaled along with the tile.
    Platform::DrawImageStretchedF(zx(double(x) * s + ox), zy(double(y) * s + oy), zx(double(x + w) * s + ox),
                                  zy(double(y + h) * s + oy), handle, true);
  }
}

TileMapRenderer::~TileMapRenderer() {
  // Clears the shared pointer only if it names this renderer, so destroying another one does not
  // lose the current one.
  if (g_CurrentTileMapRenderer == this) g_CurrentTileMapRenderer = nullptr;
}

// Answers one question about an autotile value, chosen by kind, without drawing. Frame answers
// depend on the images loaded and on the animation step left by the last DrawLayer.
int32_t TileMapRenderer::DecodeAutotilePiece(int32_t kind, int32_t flagIndex, int32_t value, int32_t x, int32_t y,
                                             bool quarterMode) const {
  // These repeat the constants at the top of the file and have to stay equal to them, or the
  // answers no longer match what is drawn.
  constexpr int32_t kUnit = 100000, kCodes = 10000, kFramesPerStep = 20;
  // Autotile numbers 2..32 use images 0..30.
  const int32_t image = value / kUnit - 2;
  const int32_t frames = image >= 0 && image < kAutotileCount ? autotileFrames_[static_cast<size_t>(image)] : 0;
  const int32_t codes = value % kCodes;
  // The coordinates count half tiles, so their lowest bits select the quarter: x 5 and y 2 give
  // quarter 1, the top right.
  const int32_t quarter = (x & 1) + 2 * (y & 1);
  static constexpr int32_t kDigitScale[4] = {1000, 100, 10, 1};
  const int32_t digit = codes / kDigitScale[quarter] % 10;
  // An absent image has 0 frames. Dividing by at least 1 keeps the frame at 0 then.
  const int32_t frame = animationStep_ % std::max(frames, 1);
  switch (kind) {
    // Variants are reported from 1. For the whole tile 1111 raises all four digits at once: codes
    // 0123 become 1234.
    case 0: return quarterMode ? digit + 1 : codes + 1111;
    case 1: return frame + 1;
    case 2: return frames;
    // The cell number in the sheet, as DrawCell finds it when a row holds exactly two cells per
    // frame. With 3 frames, frame 1, digit 2 and quarter 3 it is 2 + 2 + 6 x 5 = 34.
    case 3:
      if (!quarterMode) return -1;
      switch (quarter) {
        case 0: return 1 + 2 * frame + 4 * frames * digit;
        case 1: return 2 + 2 * frame + 4 * frames * digit;
        case 2: return 1 + 2 * frame + 2 * frames * (2 * digit + 1);
        default: return 2 + 2 * frame + 2 * frames * (2 * digit + 1);
      }
    // The length of the whole animation in map frames: 3 frames last 60.
    case 4: return frames * kFramesPerStep;
    case 5: return flagIndex;
    default: return -1;
  }
}
