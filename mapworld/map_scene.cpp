#include "mapworld/map_scene.h"

#include "mapworld/game_map.h"
#include "platform/graphics.h"
#include "shell/game_globals.h"

MapScene::MapScene() {
  g_MessageWindow = &messageWindow;
  g_ChoiceWindow = &choiceWindow;
  ResetSprites();
}

MapScene::~MapScene() {
  choiceWindow.ReleaseImages();
  if (messageWindow.cursorImage != Platform::kNoHandle) Platform::ReleaseHandle(messageWindow.cursorImage);
  if (tileImage != Platform::kNoHandle) Platform::ReleaseHandle(tileImage);
  if (g_MessageWindow == &messageWindow) g_MessageWindow = nullptr;
  if (g_ChoiceWindow == &choiceWindow) g_ChoiceWindow = nullptr;
}

void MapScene::ResetSprites() {
  if (tileImage != Platform::kNoHandle) Platform::ReleaseHandle(tileImage);
  tileImage = Platform::kNoHandle;
  tileImageMap = -1;
}

void MapScene::ResetWindowsAndMask() {
  messageWindow.LoadCursorImage();
  choiceWindow.LoadImages();
}

void MapScene::Draw() {
  if (g_Map.mapId < 0) return;
  if (tileImageMap != g_Map.mapId) {
    if (tileImage != Platform::kNoHandle) Platform::ReleaseHandle(tileImage);
    tileImage = Platform::kNoHandle;
    int32_t set = g_Map.mapData.header.tilesetId;
    if (set >= 0 && static_cast<size_t>(set) < g_Map.tilesets.size() &&
        !g_Map.tilesets[static_cast<size_t>(set)].images[0].empty())
      tileImage = Platform::LoadImageFromFile(g_DataFolder + g_Map.tilesets[static_cast<size_t>(set)].images[0]);
    tileImageMap = g_Map.mapId;
  }
  if (tileImage == Platform::kNoHandle) return;
  int imageW = 0, imageH = 0;
  Platform::GetImageSize(tileImage, &imageW, &imageH);
  const int32_t tile = g_TileSize, scale = g_ScreenScale < 1 ? 1 : g_ScreenScale;
  const int32_t columns = imageW / tile;
  if (columns <= 0) return;
  Platform::SetBlendMode(Platform::kBlendAlpha, 255);
  for (int layer = 0; layer < 3; ++layer) {
    if (g_Map.mapData.layers[static_cast<size_t>(layer)].empty()) continue;
    for (int32_t x = 0; x < g_Map.mapData.header.width; ++x) {
      for (int32_t y = 0; y < g_Map.mapData.header.height; ++y) {
        int32_t v = g_Map.mapData.Tile(layer, x, y);
        if (v < 0 || v >= MapData::kEmptyTile || (layer > 0 && v == 0)) continue;
        int32_t sx = (v % columns) * tile, sy = (v / columns) * tile;
        if (sy + tile > imageH) continue;
        int32_t dx = (x * tile - viewScrollX) * scale, dy = (y * tile - viewScrollY) * scale;
        if (dx >= g_ScreenWidth || dy >= g_ScreenHeight || dx + tile * scale <= 0 || dy + tile * scale <= 0) continue;
        if (scale == 1)
          Platform::DrawImageRegion(dx, dy, sx, sy, tile, tile, tileImage, true);
        else
          Platform::DrawImageRegionStretched(dx, dy, dx + tile * scale, dy + tile * scale, sx, sy, tile, tile,
                                             tileImage, true);
      }
    }
  }
  Platform::SetBlendMode(Platform::kBlendNone, 255);
}
