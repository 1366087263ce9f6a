// The current map and view as the map drawers read them.
#include "mapworld/drawing/map_view_source.h"

#include <algorithm>

#include "gamedata/basic_game_data.h"
#include "mapworld/map/game_map.h"
#include "platform/graphics.h"
#include "presentation/effects/mask_screen.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/game_ini.h"

namespace mapdraw {

namespace {
constexpr size_t kExtraGraphicSetting = 5;  // Game.dat byte: 1 lets characters carry an extra graphic
}  // namespace

int32_t SystemValue(int32_t number) { return g_SystemState.Value(number); }

int32_t SoftModeFlag() { return g_GameIni.softModeFlag; }

bool ExtraGraphicsEnabled() {
  // The size is tested first, so a settings table too short to hold this byte counts as the option
  // being off.
  return g_BasicGameData.byteSettings.size() > kExtraGraphicSetting &&
         g_BasicGameData.byteSettings[kExtraGraphicSetting] == 1;
}

// Callers divide by this value, as MapLayer::LoadFile does with the screen size, so a stored scale
// of 0 must not reach them.
int32_t PixelScale() { return std::max(g_ScreenScale, 1); }

TileMapView CurrentTileMapView() {
  TileMapView view;
  // The layers and tile flags are passed as pointers into g_Map, not as copies. The tile renderer
  // can lengthen the map's own flag table through this view.
  view.layers = &g_Map.mapData.layers;
  view.width = g_Map.Width();
  view.height = g_Map.Height();
  view.baseImage = g_Map.tilesetImage;
  for (size_t i = 0; i < view.autotileImages.size(); ++i) view.autotileImages[i] = g_Map.imageNames[i];
  view.tileFlags = &g_Map.tileFlags;
  // The map's scroll counts quarter pixels: 130 becomes 32, and the remainder is dropped.
  view.scrollX = g_Map.scrollX / 4;
  view.scrollY = g_Map.scrollY / 4;
  view.shakeX = g_Map.shakeOffsetX;
  view.shakeY = g_Map.shakeOffsetY;
  view.zoom = g_Map.zoom;
  view.zoomCenterX = g_Map.viewX;
  view.zoomCenterY = g_Map.viewY;
  view.loopX = g_Map.loopX != 0;
  view.loopY = g_Map.loopY != 0;
  view.frameCounter = g_Map.frameCounter;
  view.zoomRange = SystemValue(kSysZoomRange);
  view.smooth = SystemValue(kSysSmoothMapDrawing) == 1;
  view.objectTileMode = SystemValue(kSysObjectTileMode);
  view.pixelScale = PixelScale();
  view.screenWidth = g_ScreenWidth;
  view.screenHeight = g_ScreenHeight;
  view.tileSize = g_TileSize;
  // With no active mask the field keeps its default. TileMapRenderer::DrawLayer turns the mask
  // layer off for -1 or 0 and on for 1.
  if (g_MaskScreen.active == 1) view.maskSetting = g_SystemState.effectCommandValue;
  return view;
}

ViewZoom CurrentViewZoom() { return ViewZoom{g_Map.zoom, g_Map.viewX, g_Map.viewY}; }

void ToneTint(int* red, int* green, int* blue) {
  const auto& tone = g_SystemState.tone.current;
  *red = 255 + std::min<int>(tone[0], 0);
  *green = 255 + std::min<int>(tone[1], 0);
  *blue = 255 + std::min<int>(tone[2], 0);
}

void ApplyToneTint() {
  const auto& tone = g_SystemState.tone.current;
  // One channel at 0 or below is enough to set the tint. A tone of -55, 20, 0 gives 200, 255, 255:
  // channels above 0 do not brighten here.
  if (tone[0] > 0 && tone[1] > 0 && tone[2] > 0) return;
  int r = 255, g = 255, b = 255;
  ToneTint(&r, &g, &b);
  Platform::SetDrawTint(r, g, b);
}

}  // namespace mapdraw
