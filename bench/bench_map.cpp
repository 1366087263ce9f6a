// The map world's frame: a 100 x 100 map with 500 events walking at random
// (and approaching the player), stepped as the frame step does, next to the
// same map whose events stand still. Compare as a ratio (moving / standing);
// the moving figure is also the update time per frame.
#include <benchmark/benchmark.h>

#include "gamedata/basic_game_data.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "services/game_globals.h"
#include "services/game_random.h"

namespace {

constexpr int32_t kMapSize = 100;
constexpr int kEventCount = 500;

void BuildMap(bool moving) {
  g_BasicGameData = BasicGameData(false);
  g_TileSize = 32;
  g_FrameRatio = 1;
  g_ScreenWidth = 640;
  g_ScreenHeight = 480;
  g_ScreenScale = 1;
  ForegroundContext().Reset(false);
  GameRandom(RandomMode::Set, 2024);
  g_Map = Game_Map();
  g_Player = Game_Player();
  MapData data;
  data.header.width = data.header.height = kMapSize;
  data.ResizeLayers();
  std::fill(data.layers[0].begin(), data.layers[0].end(), 0);
  data.events.clear();
  for (int i = 0; i < kEventCount; ++i) {
    MapEventDefinition e;
    e.id = i;
    e.x = (i * 37) % kMapSize;
    e.y = (i * 53) % kMapSize;
    EventPage page;
    page.graphicFile = "Walker.png";
    page.route.moveType = !moving ? 0 : (i % 5 == 0 ? 3 : 2);  // approach or random
    page.route.moveFrequency = 0;
    page.route.moveSpeed = 4;
    page.route.characterOptions = 0x02;  // walking animation
    e.pages = {page};
    data.events.push_back(e);
  }
  Tileset tiles;
  tiles.tileFlags.assign(64, 0);
  tiles.tileBytes.assign(64, 0);
  g_Map.tilesets = {tiles};
  g_Map.mapData = data;
  g_Map.EnterLoadedMap(0);
  g_Player.SetPosition(kMapSize, kMapSize, true);
  g_Player.GatherFollowers();
}

void StepFrames(benchmark::State& state) {
  for (auto _ : state) {
    g_Map.Update();
    g_Player.Update(false, true);
    g_Player.Update(true, false);
    benchmark::ClobberMemory();
  }
  g_Map = Game_Map();
}

void BM_MapFrameStandingEvents(benchmark::State& state) {
  BuildMap(false);
  StepFrames(state);
}
BENCHMARK(BM_MapFrameStandingEvents)->Unit(benchmark::kMicrosecond);

void BM_MapFrameMovingEvents(benchmark::State& state) {
  BuildMap(true);
  StepFrames(state);
}
BENCHMARK(BM_MapFrameMovingEvents)->Unit(benchmark::kMicrosecond);

}  // namespace
