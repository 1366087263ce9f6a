// Character sprites: one frame's drawing with placement, culling, blends,
// colour effects, overlays, the extra graphic and the bush halves.
#include <algorithm>

#include "mapworld/characters/game_character.h"
#include "mapworld/drawing/character_sprite.h"
#include "mapworld/drawing/map_view_source.h"
#include "mapworld/map/game_map.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace {

// Draws one character per frame. Draw loads the images, picks the cell, works out position,
// opacity and blend, leaves out what is far off screen, and then draws the extra graphic, the body
// and the overlays. The body goes out whole through DrawCells or, in a bush, in two halves through
// DrawBush. These helpers read the cell, entry and blend that Draw has stored in the sprite, so
// they depend on Draw having set them first. Flash and blink add a second, additive pass over the
// same cells.
constexpr int32_t kBushFlag = 0x40;         // tile flag: the lower half of a character is hidden
constexpr int32_t kBushOpacityDivisor = 3;  // the hidden half shows a third of the opacity
constexpr int32_t kFullOpacity = 255;
constexpr int32_t kBlendMultiplyWeighted = 3;
constexpr int32_t kNeutralChannel = 100;    // packed colours store each percentage plus 100
constexpr double kPercentToChannel = 2.55;
constexpr int32_t kPermille = 1000;
constexpr int32_t kCullMarginTiles = 4;

int32_t Channel(int32_t packed, int32_t shift) { return (packed >> shift) & 0xFF; }

}  // namespace

// Looks at the two half-tile cells in the row below c.y. One layer must carry the flag in both: a
// flag on the left in layer 0 and on the right in layer 1 does not count. A jumping or raised
// character is not hidden.
bool CharacterSprite::InBush() const {
  const Game_Character& c = *owner;
  const std::vector<int32_t>& flags = g_Map.tileFlags;
  if (flags.empty()) return false;
  auto flagAt = [&](int32_t x, int32_t y, int32_t layer) {
    const int32_t index = g_Map.TileFlagIndexAt(x, y, layer);
    if (index < 0) return 0;
    // An index past the end reads the last flag instead of running off the vector.
    return flags[std::min(static_cast<size_t>(index), flags.size() - 1)];
  };
  for (int32_t layer = 2; layer >= 0; --layer) {
    if ((flagAt(c.x, c.y + 1, layer) & kBushFlag) && (flagAt(c.x + 1, c.y + 1, layer) & kBushFlag))
      return c.jumpFramesLeft == 0 && c.height < 1;
  }
  return false;
}

void CharacterSprite::Draw() {
  if (owner == nullptr || g_Map.mapId == -1) return;
  Load();
  Game_Character& c = *owner;
  c.sprite = this;
  if (loadFailed) return;
  // Any effectFlag other than 0 or 1 leaves the mask layer as the previous drawing set it.
  if (g_MaskScreen.active) {
    if (c.effectFlag == 0) Platform::EnableMaskLayer(false);
    if (c.effectFlag == 1) Platform::EnableMaskLayer(true);
  }

  // A tile graphic keeps the cell that loading gave it; only file graphics pick theirs by
  // direction.
  if (c.tileGraphic < 0 && shownTile < 0) {
    if (layout == kLayoutSingleImage) {
      cell = 1;
    } else if (entry != -1) {
      cell = SelectCell();
      const int32_t d = c.direction;
      // Direction 6 is row 2, so with 3 columns and pattern 1 the cell is 2 * 3 + 1 + 1 = 8.
      // Diagonals use the right half of a row.
      extraCell = (d - 2) / 2 * extraColumns;
      if (c.eightDirectionGraphics && d % 2 != 0) extraCell = (d < 5 ? (d - 1) / 2 : (d - 3) / 2) * extraColumns + extraColumns / 2;
      extraCell += c.pattern + 1;
      // A valid effectValue replaces the animated cell; 0 is left out because handle 0 is the
      // whole image.
      if (c.effectValue >= 1 && c.effectValue < GraphicCacheHandleCount(entry)) cell = c.effectValue;
    }
  }

  // Saturated: the top of a long jump's arc lies billions of pixels up.
  screenX = SaturatingAdd(c.ScreenX(true), g_Map.shakeOffsetX);
  screenY = SaturatingAdd(c.ScreenY(true).first, g_Map.shakeOffsetY);
  orderY = SaturatingAdd(c.DrawOrderY(), g_Map.shakeOffsetY);
  // A soft mode flag of 1 caps the opacity at 254, so without a glide the unblended case below is
  // not chosen.
  opacity = SaturatingAdd(std::min<int32_t>(c.opacity, kFullOpacity - mapdraw::SoftModeFlag()), c.OpacityGlide());
  // A negative sum is as invisible as 0 (it used to reach the blend clamp).
  if (opacity <= 0) return;
  const bool bush = InBush();
  // In a bush the blend set here serves the lower half, for example 255 / 3 = 85; DrawBush sets
  // the opacity of the upper half itself.
  const int32_t q = bush ? kBushOpacityDivisor : 1;
  blend = c.blendMode;
  switch (blend) {
    case 0:
      if (opacity == kFullOpacity && !bush)
        Platform::SetBlendMode(Platform::kBlendNone, kFullOpacity);
      else
        Platform::SetBlendMode(Platform::kBlendAlpha, opacity / q);
      break;
    case 1: Platform::SetBlendMode(Platform::kBlendAdd, opacity / q); break;
    case 2: Platform::SetBlendMode(Platform::kBlendSubtract, opacity / q); break;
    case kBlendMultiplyWeighted: Platform::SetBlendMode(Platform::kBlendMultiplyAlpha, opacity / q); break;
    default: break;
  }
  if (entry == -1 || cell >= GraphicCacheHandleCount(entry) || cell < 0) return;

  const mapdraw::ViewZoom zoom = mapdraw::CurrentViewZoom();
  int32_t x = zoom.X(screenX), y = zoom.Y(screenY), oy = zoom.Y(orderY);
  const int32_t s = mapdraw::PixelScale(), tile = g_TileSize;
  const int32_t w = g_ScreenWidth / s, h = g_ScreenHeight / s;
  const int32_t zFrameWidth = zoom.Size(frameWidth), zFrameHeight = zoom.Size(frameHeight);
  // The test against the top edge uses oy, not y, because the extra graphic is placed at oy and
  // may be in view while the body is high above the screen.
  if (x + zFrameWidth < -tile || x - zFrameWidth > w + tile || oy < -kCullMarginTiles * tile ||
      y - zFrameHeight > h + tile)
    return;
  y += mapdraw::SystemValue(mapdraw::kSysCharacterOffsetY);
  oy += mapdraw::SystemValue(mapdraw::kSysCharacterOffsetY);

  if (extraEntry != -1) {
    // The inner max keeps the upper limit at 1 or more, since std::clamp is undefined when its
    // limits cross.
    extraCell = std::clamp(extraCell, 1, std::max(GraphicCacheHandleCount(extraEntry) - 1, 1));
    if (mapdraw::ExtraGraphicsEnabled()) {
      const int32_t zx = zoom.Size(extraAnchorX), zh = zoom.Size(extraHeight);
      const int32_t raised = std::max(c.height, 0);
      // The extra graphic shrinks as the character rises. With zx 20 and height 40, mx is 10 and
      // my is 5, so its width falls from 40 to 20. The caps stop it from turning inside out
      // sideways.
      const int32_t mx = std::min(4 * zx / 5, raised / 4), my = std::min(zx / 2, raised / 8);
      Platform::DrawImageStretched((x - zx + mx) * s, (oy - zh + my) * s, (x + zx - mx) * s, (oy - my) * s,
                                   GraphicCacheHandle(extraEntry, extraCell), true);
    }
  }

  const bool stretched = s != 1 || zoom.zoom != 100;
  const bool effect = c.flashLeft > 0 || c.blinkPeriod > 0;
  int offsets[3] = {0, 0, 0};
  if (effect) {
    // Strengths are in thousandths: 15 of 30 flash frames left gives 500.
    const int32_t f = c.flashLeft * kPermille / std::max(c.flashFrames, 1);
    int32_t g = 0;
    // Mode 0 takes the distance from the period, so the strength rises again once the phase passes
    // it; mode 1 just falls. Other modes add no blink.
    if (c.blinkMode == 0)
      g = std::abs(c.blinkPhase - c.blinkPeriod) * kPermille / std::max(c.blinkPeriod, 1);
    else if (c.blinkMode == 1)
      g = (c.blinkPeriod - c.blinkPhase) * kPermille / std::max(c.blinkPeriod, 1);
    const int32_t shifts[3] = {16, 8, 0};
    for (int i = 0; i < 3; ++i) {
      // A stored 200 means 100 percent; at strength 500 that is 50, and 50 * 2.55 is cut to 127.
      // Stored values below 100 give negative offsets.
      const double flash = static_cast<int32_t>(((Channel(c.flashColor, shifts[i]) - kNeutralChannel) * f / kPermille) *
                                                kPercentToChannel);
      const double blink = ((Channel(c.blinkColor, shifts[i]) - kNeutralChannel) * g / kPermille) * kPercentToChannel;
      offsets[i] = static_cast<int>(flash + blink);
    }
  }

  if (bush) {
    DrawBush(x, y, stretched, q, effect, offsets);
  } else {
    // The tint is capped at 255, so this pass can only darken: an offset of -51 gives 204.
    // Brightening needs the additive pass below, which uses the offsets themselves as its tint.
    if (effect)
      Platform::SetDrawTint(std::min(255 + offsets[0], 255), std::min(255 + offsets[1], 255),
                            std::min(255 + offsets[2], 255));
    DrawCells(x, y, stretched);
    if (effect) {
      Platform::SetBlendMode(Platform::kBlendAdd, kFullOpacity);
      Platform::SetDrawTint(std::min(offsets[0], 255), std::min(offsets[1], 255), std::min(offsets[2], 255));
      DrawCells(x, y, stretched);
    }
  }
  // Replaces the tint left by the effect passes, which would otherwise colour whatever is drawn
  // next. The returns above all come before the first tint is set.
  mapdraw::ApplyToneTint();
}

// x is the middle of the image and y its bottom edge, so overlays of other sizes still line up at
// the feet.
void CharacterSprite::DrawCells(int32_t x, int32_t y, bool stretched) const {
  const mapdraw::ViewZoom zoom = mapdraw::CurrentViewZoom();
  const int32_t s = mapdraw::PixelScale();
  auto one = [&](int32_t image, int32_t ax, int32_t ah) {
    const Platform::Handle handle = GraphicCacheHandle(image, cell);
    // Skips just this image; the remaining overlays are still drawn.
    if (handle == Platform::kNoHandle) return;
    const int32_t zx = zoom.Size(ax), zh = zoom.Size(ah);
    if (!stretched)
      Platform::DrawImage(x - zx, y - zh, handle, true);
    else
      Platform::DrawImageStretched((x - zx) * s, (y - zh) * s, (x + zx) * s, y * s, handle, true);
  };
  one(entry, anchorX, anchorHeight);
  for (size_t i = 0; i < overlayEntries.size(); ++i)
    if (overlayEntries[i] != -1) one(overlayEntries[i], overlayAnchorX[i], overlayAnchorHeight[i]);
}

// Draws either the bottom half tile of the cell or everything above it, cut from the whole image
// because the cached cells are not split at that height.
void CharacterSprite::DrawBushParts(int32_t x, int32_t y, bool stretched, bool lower) const {
  const mapdraw::ViewZoom zoom = mapdraw::CurrentViewZoom();
  const int32_t s = mapdraw::PixelScale(), half = g_TileSize / 2, zHalf = zoom.zoom * g_TileSize / 200;
  // Cells count from 1, so cell 8 with 3 columns is column 1, row 2.
  const int32_t k = (cell - 1) % std::max(columns, 1), r = (cell - 1) / std::max(columns, 1);
  auto one = [&](int32_t image, int32_t ax, int32_t ah, int32_t fw, int32_t fh) {
    const Platform::Handle whole = GraphicCacheHandle(image, 0);
    if (whole == Platform::kNoHandle) return;
    const int32_t zx = zoom.Size(ax), zh = zoom.Size(ah), zw = zoom.Size(fw), zfh = zoom.Size(fh);
    const int32_t srcX = k * fw, srcY = lower ? (r + 1) * fh - half : r * fh, srcH = lower ? half : fh - half;
    if (!stretched) {
      Platform::DrawImageRegion(x - zx, lower ? y - zh + zfh - half : y - zh, srcX, srcY, fw, srcH, whole, true);
      return;
    }
    // Zoomed parts are cut as temporary sub-images and released at once.
    const Platform::Handle part = Platform::CreateSubImage(srcX, srcY, fw, srcH, whole);
    if (part == Platform::kNoHandle) return;
    // Both parts use the same edge, y - zh + zfh - zHalf, so no gap opens between them at any
    // zoom. At zoom 150 and tile 32, zHalf is 24.
    const int32_t top = lower ? y - zh + zfh - zHalf : y - zh, bottom = lower ? y - zh + zfh : y - zh + zfh - zHalf;
    Platform::DrawImageStretched((x - zx) * s, top * s, (x - zx + zw) * s, bottom * s, part, true);
    Platform::ReleaseHandle(part);
  };
  one(entry, anchorX, anchorHeight, frameWidth, frameHeight);
  for (size_t i = 0; i < overlayEntries.size(); ++i)
    if (overlayEntries[i] != -1)
      one(overlayEntries[i], overlayAnchorX[i], overlayAnchorHeight[i], overlayWidth[i], overlayHeight[i]);
}

void CharacterSprite::DrawBush(int32_t x, int32_t y, bool stretched, int32_t /*divisor*/, bool effect,
                               const int* offsets) const {
  if (effect)
    Platform::SetDrawTint(std::min(255 + offsets[0], 255), std::min(255 + offsets[1], 255),
                          std::min(255 + offsets[2], 255));
  // The lower half has to come first, while the reduced opacity set by Draw is still in force; the
  // next call replaces it for the upper half.
  DrawBushParts(x, y, stretched, true);
  Platform::SetBlendMode(blend + 1, opacity);
  DrawBushParts(x, y, stretched, false);
  if (effect) {
    Platform::SetBlendMode(Platform::kBlendAdd, kFullOpacity);
    Platform::SetDrawTint(std::min(offsets[0], 255), std::min(offsets[1], 255), std::min(offsets[2], 255));
    DrawBushParts(x, y, stretched, true);
    Platform::SetBlendMode(Platform::kBlendAdd, opacity);
    DrawBushParts(x, y, stretched, false);
  }
}
