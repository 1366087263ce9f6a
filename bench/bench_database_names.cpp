// The databases' name indexes at 2.6 million names (three databases of
// 100 types of 8,700 rows, each row named by its definition; the most the
// row budget lets a hostile game name): the build (LinkDatabases, at the
// start, at every save loaded and every reload), the memory it holds, and
// a lookup by name as a database line makes it. Beside each, in the same
// run, the index as it was: a std::map a type, a node and a copy of each
// name.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gamedata/database/database.h"
#include "services/resource_budgets.h"

namespace {

constexpr int32_t kNameTypes = 100, kNamedRows = 8700;
constexpr int32_t kLookups = 4096;

// Every name of the three databases, as "name <database>-<type>-<row>" in
// the definitions, rows of one number cell; the budget of the databases'
// bytes is raised so that the index is built whole.
void FillNamedDatabases() {
  static bool done = false;
  if (done) return;
  done = true;
  ResourceBudgets roomy;
  roomy.databaseBytes = int64_t{8} << 30;
  SetBudgetsForTesting(roomy);
  int32_t which = 0;
  for (Database* db : {&g_ChangeableDatabase, &g_SystemDatabase, &g_UserDatabase}) {
    db->types.assign(kNameTypes, DatabaseTypeValues{});
    db->typeDefs.assign(kNameTypes, DatabaseTypeDef{});
    for (int32_t t = 0; t < kNameTypes; ++t) {
      DatabaseTypeValues& values = db->types[static_cast<size_t>(t)];
      values.fieldSlots = {1000};
      values.data.assign(kNamedRows, DatabaseData{{0}, {}});
      DatabaseTypeDef& def = db->typeDefs[static_cast<size_t>(t)];
      def.name = "type " + std::to_string(t);
      def.fieldNames = {"value"};
      def.dataNames.resize(kNamedRows);
      for (int32_t d = 0; d < kNamedRows; ++d)
        def.dataNames[static_cast<size_t>(d)] =
            "name " + std::to_string(which) + "-" + std::to_string(t) + "-" + std::to_string(d);
    }
    db->RecountHeld();
    ++which;
  }
}

int64_t HeapInUse() { return static_cast<int64_t>(mallinfo2().uordblks); }

// The index as it was built: each type's names into a map, the lowest
// number of a name kept by walking down.
using MapIndexes = std::array<std::vector<std::map<std::string, int32_t>>, 3>;
void BuildMapIndexes(MapIndexes& indexes) {
  const Database* const all[3] = {&g_ChangeableDatabase, &g_SystemDatabase, &g_UserDatabase};
  for (size_t which = 0; which < 3; ++which) {
    const Database& db = *all[which];
    indexes[which].assign(static_cast<size_t>(db.TypeCount()), {});
    for (int32_t t = db.TypeCount() - 1; t >= 0; --t) {
      auto& names = indexes[which][static_cast<size_t>(t)];
      for (int32_t d = db.DataCount(t) - 1; d >= 0; --d) names[db.DataName(t, d, 0)] = d;
    }
  }
}

// Names a line looks up: random rows of random types (fixed seed).
const std::vector<std::pair<int32_t, std::string>>& LookedUpNames() {
  static std::vector<std::pair<int32_t, std::string>> names;
  if (names.empty()) {
    std::mt19937 random(7);
    for (int32_t i = 0; i < kLookups; ++i) {
      const int32_t t = static_cast<int32_t>(random() % kNameTypes), d = static_cast<int32_t>(random() % kNamedRows);
      names.emplace_back(t, "name 2-" + std::to_string(t) + "-" + std::to_string(d));
    }
  }
  return names;
}

void BM_NameIndexBuildBefore(benchmark::State& state) {
  FillNamedDatabases();
  ReleaseDatabaseNameIndexes();
  int64_t held = 0;
  for (auto _ : state) {
    MapIndexes indexes;
    const int64_t before = HeapInUse();
    BuildMapIndexes(indexes);
    held = HeapInUse() - before;
    benchmark::DoNotOptimize(indexes);
  }
  state.counters["held_MB"] = static_cast<double>(held) / 1e6;
}
BENCHMARK(BM_NameIndexBuildBefore)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NameIndexBuildNow(benchmark::State& state) {
  FillNamedDatabases();
  int64_t held = 0;
  for (auto _ : state) {
    ReleaseDatabaseNameIndexes();
    const int64_t before = HeapInUse();
    LinkDatabases();
    held = HeapInUse() - before;
  }
  state.counters["held_MB"] = static_cast<double>(held) / 1e6;
  state.counters["counted_MB"] = static_cast<double>(DatabaseNameIndexBytes()) / 1e6;
  state.counters["names"] = static_cast<double>(g_DatabaseDataNameIndex[2][0].size()) * kNameTypes * 3;
}
BENCHMARK(BM_NameIndexBuildNow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NameLookupBefore(benchmark::State& state) {
  FillNamedDatabases();
  static MapIndexes indexes;
  if (indexes[2].empty()) BuildMapIndexes(indexes);
  const auto& names = LookedUpNames();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [type, name] = names[i++ % names.size()];
    const auto& index = indexes[2][static_cast<size_t>(type)];
    const auto found = index.find(name);
    benchmark::DoNotOptimize(found == index.end() ? -1 : found->second);
  }
}
BENCHMARK(BM_NameLookupBefore);

void BM_NameLookupNow(benchmark::State& state) {
  FillNamedDatabases();
  if (g_DatabaseDataNameIndex[2].empty()) LinkDatabases();
  const auto& names = LookedUpNames();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [type, name] = names[i++ % names.size()];
    const int32_t* found = g_DatabaseDataNameIndex[2][static_cast<size_t>(type)].Find(name);
    benchmark::DoNotOptimize(found ? *found : -1);
  }
}
BENCHMARK(BM_NameLookupNow);

}  // namespace
