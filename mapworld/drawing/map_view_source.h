// What the map drawers read of the current map and view each frame: the tile
// renderer's view, the view zoom, the screen-tone tint and the settings of
// the system state that steer map drawing.
#pragma once

#include <cstdint>

#include "mapworld/drawing/tile_map_renderer.h"

namespace mapdraw {

// System variables that steer map drawing.
inline constexpr int32_t kSysObjectTileMode = 121;   // 1: every tile is an image of its own
inline constexpr int32_t kSysSmoothMapDrawing = 122;  // 1: sub-pixel zoomed tiles, bilinear sampling
inline constexpr int32_t kSysZoomRange = 139;         // 0 the plain screen range, 1 follows the zoom
inline constexpr int32_t kSysCharacterOffsetY = 49;   // pixels every character is moved down

// The Game.ini software-rendering setting (SoftModeFlag), the one the
// windows read too: with 1, full opacity is drawn as 254 with blending.
int32_t SoftModeFlag();

int32_t SystemValue(int32_t number);
// The game lets characters carry an extra graphic from the System database.
bool ExtraGraphicsEnabled();
// The game's pixel scale (at least 1).
int32_t PixelScale();

// The current map as the tile renderer reads it (scroll in pixels).
TileMapView CurrentTileMapView();

// The view zoom of the map: a point p maps to p + (p - centre) x (zoom -
// 100) / 100 and a size m to m x zoom / 100, truncating toward zero.
// The zoom and the centre are any number the view glide was given: the
// products are worked out in 64 bits, and a place or size beyond sixteen
// million pixels (off any screen) is drawn at that distance, so that the
// drawing's own sums stay in range.
struct ViewZoom {
  static constexpr int64_t kLimit = int64_t{1} << 24;
  int32_t zoom = 100, centreX = 0, centreY = 0;
  static int32_t Bounded(int64_t v) { return static_cast<int32_t>(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v); }
  int32_t X(int32_t p) const { return Bounded(p + (int64_t{p} - centreX) * (int64_t{zoom} - 100) / 100); }
  int32_t Y(int32_t p) const { return Bounded(p + (int64_t{p} - centreY) * (int64_t{zoom} - 100) / 100); }
  int32_t Size(int32_t m) const { return Bounded(int64_t{m} * zoom / 100); }
};
ViewZoom CurrentViewZoom();

// When any channel of the screen tone is 0 or below, map drawing is tinted
// by 255 + min(channel, 0); otherwise the tint is left as it is.
void ApplyToneTint();
// The tint the tone rule gives (white when no channel is at or below 0).
void ToneTint(int* red, int* green, int* blue);

}  // namespace mapdraw
