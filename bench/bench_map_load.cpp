// Map load with N events stored in descending id order (N = 1,000 and
// 10,000): the whole parse and the entry into the map as the runner does
// them, and beside them, in the same run, the two steps that were quadratic
// as they were (an insertion after each event read; the id index rebuilt
// after each event made) against how they are done now (one stable sort;
// each event joining the index). Compare old / new per step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamedata/data_file.h"
#include "gamedata/map_data.h"
#include "mapworld/game_map.h"
#include "tests/support/game_file_writer.h"

namespace {

constexpr int32_t kIndexLimit = 65536;  // ids the index holds directly

MapData MapOfDescendingEvents(int32_t count) {
  MapData m;
  m.header.width = m.header.height = 20;
  m.ResizeLayers();
  for (int32_t i = 0; i < count; ++i) {
    MapEventDefinition e;
    e.id = count - i;
    e.x = i % 20;
    e.y = (i / 20) % 15;
    m.events.push_back(e);
  }
  m.header.eventCount = count;
  return m;
}

std::vector<uint8_t> StoredMap(int32_t count) { return gamefiles::MakeMapFile(MapOfDescendingEvents(count), {}); }

void BM_MapParse(benchmark::State& state) {
  const std::vector<uint8_t> bytes = StoredMap(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    DataFileBuffer buffer;
    buffer.Reset(bytes);
    MapData map;
    if (map.Parse(buffer, "Bench.mps") != MapLoadResult::Ok) state.SkipWithError("the map did not load");
    benchmark::DoNotOptimize(map.events.data());
  }
}
BENCHMARK(BM_MapParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MapEnter(benchmark::State& state) {
  const std::vector<uint8_t> bytes = StoredMap(static_cast<int32_t>(state.range(0)));
  DataFileBuffer buffer;
  buffer.Reset(bytes);
  MapData parsed;
  if (parsed.Parse(buffer, "Bench.mps") != MapLoadResult::Ok) state.SkipWithError("the map did not load");
  g_Map.tilesets = {Tileset()};
  for (auto _ : state) {
    g_Map.mapData = parsed;
    g_Map.EnterLoadedMap(0);
    benchmark::DoNotOptimize(g_Map.events.data());
  }
  g_Map = Game_Map();
}
BENCHMARK(BM_MapEnter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The sort step. Old: each event read was moved back past every larger id.
void BM_SortOldInsertionAfterEachEvent(benchmark::State& state) {
  const MapData source = MapOfDescendingEvents(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<MapEventDefinition> events;
    events.reserve(source.events.size());
    for (const MapEventDefinition& read : source.events) {
      events.push_back(read);
      for (size_t k = events.size() - 1; k > 0 && events[k].id < events[k - 1].id; --k)
        std::swap(events[k], events[k - 1]);
    }
    benchmark::DoNotOptimize(events.data());
  }
}
BENCHMARK(BM_SortOldInsertionAfterEachEvent)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SortNewStableSortOnce(benchmark::State& state) {
  const MapData source = MapOfDescendingEvents(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<MapEventDefinition> events;
    events.reserve(source.events.size());
    for (const MapEventDefinition& read : source.events) events.push_back(read);
    std::stable_sort(events.begin(), events.end(),
                     [](const MapEventDefinition& a, const MapEventDefinition& b) { return a.id < b.id; });
    benchmark::DoNotOptimize(events.data());
  }
}
BENCHMARK(BM_SortNewStableSortOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The index step over the sorted ids. Old: rebuilt whole after each event.
void BuildIndexOld(const std::vector<int32_t>& ids, std::vector<int32_t>& index) {
  for (size_t made = 1; made <= ids.size(); ++made) {
    index.clear();
    for (size_t i = 0; i < made; ++i) {
      const int32_t id = ids[i];
      if (id < 0 || id >= kIndexLimit) continue;
      if (static_cast<size_t>(id) >= index.size()) index.resize(static_cast<size_t>(id) + 1, -1);
      if (index[static_cast<size_t>(id)] < 0) index[static_cast<size_t>(id)] = static_cast<int32_t>(i);
    }
  }
}

void BuildIndexNew(const std::vector<int32_t>& ids, std::vector<int32_t>& index) {
  index.clear();
  for (size_t i = 0; i < ids.size(); ++i) {
    const int32_t id = ids[i];
    if (id < 0 || id >= kIndexLimit) continue;
    if (static_cast<size_t>(id) >= index.size()) index.resize(static_cast<size_t>(id) + 1, -1);
    if (index[static_cast<size_t>(id)] < 0) index[static_cast<size_t>(id)] = static_cast<int32_t>(i);
  }
}

std::vector<int32_t> SortedIds(int32_t count) {
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= count; ++id) ids.push_back(id);
  return ids;
}

void BM_IndexOldRebuiltAfterEachEvent(benchmark::State& state) {
  const std::vector<int32_t> ids = SortedIds(static_cast<int32_t>(state.range(0)));
  std::vector<int32_t> index;
  for (auto _ : state) {
    BuildIndexOld(ids, index);
    benchmark::DoNotOptimize(index.data());
  }
}
BENCHMARK(BM_IndexOldRebuiltAfterEachEvent)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_IndexNewEachEventJoins(benchmark::State& state) {
  const std::vector<int32_t> ids = SortedIds(static_cast<int32_t>(state.range(0)));
  std::vector<int32_t> index;
  for (auto _ : state) {
    BuildIndexNew(ids, index);
    benchmark::DoNotOptimize(index.data());
  }
}
BENCHMARK(BM_IndexNewEachEventJoins)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
