// One pixel move of the player with its five followers trailing it, the
// followers' path kept over N moves (the follow mode that walks the
// recorded path, at the spacing that keeps N): the move should cost the
// same whatever N. Beside it, what the history did with each move before
// it was a ring (a move inserted at the front of two vectors of N, the
// oldest dropped) and what the ring does, alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/variables/variables.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "mapworld/map/world_settings.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"

namespace {

constexpr int32_t kFollowerMapSize = 200;
// The path mode keeps 18 moves per unit of spacing.
constexpr int64_t kMovesKeptPerSpacing = 18;

// The player on an open map with the path of `moves` moves kept (built once
// for each length: filling a long path took the old history seconds).
void BuildFollowerPath(int64_t moves) {
  static int64_t built = -1;
  if (built == moves) return;
  built = moves;
  g_BasicGameData = BasicGameData(false);
  g_TileSize = 32;
  g_FrameRatio = 1;
  g_ScreenWidth = 640;
  g_ScreenHeight = 480;
  g_ScreenScale = 1;
  ForegroundContext().Reset(false);
  g_SystemState = Game_SystemState();
  SetLiveSystemRecord(&g_SystemState.variables);
  g_SystemState.Value(world::kSysFollowerSpacing) = static_cast<int32_t>(moves / kMovesKeptPerSpacing);
  g_Map = Game_Map();
  g_Player = Game_Player();
  MapData data;
  data.header.width = data.header.height = kFollowerMapSize;
  data.ResizeLayers();
  std::fill(data.layers[0].begin(), data.layers[0].end(), 0);
  data.events.clear();
  Tileset tiles;
  tiles.tileFlags.assign(64, 0);
  tiles.tileBytes.assign(64, 0);
  g_Map.tilesets = {tiles};
  g_Map.mapData = data;
  g_Map.EnterLoadedMap(0);
  g_Player.SetPosition(kFollowerMapSize, kFollowerMapSize, true);
  g_Player.GatherFollowers();
  for (int64_t i = 0; i < moves; ++i) {
    g_Player.RecordFollowerPixelStep(i % 2 == 0 ? 1 : -1, 0);
    g_Player.UpdateFollowers();
  }
}

// Moves right and left by a pixel in turn, as the player's update records
// its moves.
void BM_PixelMoveWithFollowers(benchmark::State& state) {
  BuildFollowerPath(state.range(0));
  int32_t dx = 1;
  for (auto _ : state) {
    g_Player.RecordFollowerPixelStep(dx, 0);
    g_Player.UpdateFollowers();
    dx = -dx;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PixelMoveWithFollowers)->Arg(1800)->Arg(18000)->Arg(180000)->Unit(benchmark::kNanosecond);

// The history as it was kept: two vectors, newest first.
void BM_PixelHistoryFrontInserts(benchmark::State& state) {
  std::vector<int32_t> xs(static_cast<size_t>(state.range(0)), 1), ys(xs.size(), 0);
  int32_t dx = 1;
  for (auto _ : state) {
    xs.insert(xs.begin(), dx);
    ys.insert(ys.begin(), 0);
    xs.pop_back();
    ys.pop_back();
    dx = -dx;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PixelHistoryFrontInserts)->Arg(1800)->Arg(18000)->Arg(180000)->Unit(benchmark::kNanosecond);

void BM_PixelHistoryRing(benchmark::State& state) {
  PixelHistory history(kPixelHistorySteps);
  for (int64_t i = 0; i < state.range(0); ++i) history.PushNewest({1, 0});
  int32_t dx = 1;
  for (auto _ : state) {
    history.PushNewest({dx, 0});
    history.DropOldest();
    dx = -dx;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PixelHistoryRing)->Arg(1800)->Arg(18000)->Arg(180000)->Unit(benchmark::kNanosecond);

}  // namespace
