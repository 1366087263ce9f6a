// A map frame (the events stepped, then the map drawn) at map heights from
// an ordinary 20 x 15 and 100 x 100 to a 1-wide map 4,194,304 tiles tall,
// with the same ten events and the player near the top. A frame's cost
// must not follow the map's height: compare the tall rows with the small
// ones as ratios in one run.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "gamedata/basic_game_data.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "mapworld/map_scene.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "services/game_globals.h"

namespace {

constexpr int32_t kTallTile = 32, kTallEvents = 10;

void BuildMapOfHeight(int32_t width, int32_t height) {
  g_BasicGameData = BasicGameData(false);
  g_TileSize = kTallTile;
  g_FrameRatio = 1;
  g_ScreenWidth = 640;
  g_ScreenHeight = 480;
  g_ScreenScale = 1;
  Platform::Internal::ResizeBackBuffer(640, 480);
  ForegroundContext().Reset(false);
  g_Map = Game_Map();
  g_Player = Game_Player();
  MapData data;
  data.header.width = width;
  data.header.height = height;
  data.ResizeLayers();
  for (int i = 0; i < kTallEvents; ++i) {
    MapEventDefinition e;
    e.id = i;
    e.x = i % width;
    e.y = std::min(i + 2, height - 1);
    e.pages = {EventPage{}};
    data.events.push_back(e);
  }
  Tileset tiles;
  tiles.tileFlags.assign(64, 0);
  tiles.tileBytes.assign(64, 0);
  g_Map.tilesets = {tiles};
  g_Map.mapData = std::move(data);
  g_Map.EnterLoadedMap(0);
  g_Player.SetPosition(0, 2, true);
}

void BM_MapFrameByHeight(benchmark::State& state) {
  BuildMapOfHeight(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  MapScene scene;
  scene.ResetSprites();
  for (auto _ : state) {
    g_Map.Update();
    scene.Draw();
    benchmark::ClobberMemory();
  }
  g_Map = Game_Map();
  g_Player = Game_Player();
}
BENCHMARK(BM_MapFrameByHeight)
    ->Args({20, 15})
    ->Args({100, 100})
    ->Args({1, 65536})
    ->Args({1, 4194304})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
