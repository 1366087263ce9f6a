// The string command's bombs, each run whole as one frame runs its lines: a
// text of 1,024 characters appended to itself 40 times, and a replacement of
// "a" by "aa" in such a text 40 times. Both reach the string budget (64 MB)
// after 16 rounds; the rounds after it add nothing the store keeps. The
// baseline in the same run is what the bombs must at least do: 40 copies of
// a text of the budget's size. The ratio counters give each bomb's time over
// the baseline's; appending and replacing cost what they add, so they stay
// small where copying, expanding and replacing the whole text for every
// round made them minutes.
#include <benchmark/benchmark.h>

#include <time.h>

#include <string>
#include <vector>

#include "bench/bench_run_lines.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "services/resource_budgets.h"
#include "tests/support/command_list_builder.h"

namespace {

namespace C = EventCommandCode;
constexpr int32_t kBombStr0 = 3000000;
constexpr int32_t kAppendFromVariable = 1 | 1 << 8;  // source: string variable; op: append
constexpr int32_t kReplaceAll = 9 << 8;              // source: literal; op: replace all
constexpr int kBombRounds = 40;
constexpr size_t kBombStart = 1024;

double BombThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}


std::vector<EventCommandLine> Rounds(std::vector<int32_t> args, std::vector<std::string> strings) {
  gamefiles::CommandListBuilder builder;
  for (int i = 0; i < kBombRounds; ++i) builder.Add(0, args, strings);
  return builder.Build();
}

double AppendBombSeconds() {
  const auto lines = Rounds({C::StringOperation, kBombStr0, kAppendFromVariable, kBombStr0}, {});
  g_Variables.SetString(kBombStr0, nullptr, std::string(kBombStart, 'a'));
  const double start = BombThreadSeconds();
  RunWholeList(lines);
  return BombThreadSeconds() - start;
}

double ReplaceBombSeconds() {
  const auto lines = Rounds({C::StringOperation, kBombStr0, kReplaceAll, 0}, {"a", "aa"});
  g_Variables.SetString(kBombStr0, nullptr, std::string(kBombStart, 'a'));
  const double start = BombThreadSeconds();
  RunWholeList(lines);
  return BombThreadSeconds() - start;
}

double BaselineSeconds() {
  const std::string full(static_cast<size_t>(Budgets().stringBytes), 'a');
  const double start = BombThreadSeconds();
  for (int i = 0; i < kBombRounds; ++i) {
    std::string copy = full;
    benchmark::DoNotOptimize(copy.data());
  }
  return BombThreadSeconds() - start;
}

void BM_StringBombs(benchmark::State& state) {
  double append = 0, replace = 0, baseline = 0;
  for (auto _ : state) {
    append += AppendBombSeconds();
    if (g_Variables.GetString(kBombStr0).size() != static_cast<size_t>(Budgets().stringBytes))
      state.SkipWithError("the append bomb did not reach the string budget");
    replace += ReplaceBombSeconds();
    if (g_Variables.GetString(kBombStr0).size() != static_cast<size_t>(Budgets().stringBytes))
      state.SkipWithError("the replace-all bomb did not reach the string budget");
    baseline += BaselineSeconds();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["append_bomb_s"] = append / n;
  state.counters["replace_bomb_s"] = replace / n;
  state.counters["baseline_s"] = baseline / n;
  state.counters["append_over_baseline"] = append / baseline;
  state.counters["replace_over_baseline"] = replace / baseline;
}
BENCHMARK(BM_StringBombs)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
