// Preparing common events (the precompiler's run over one list): an
// ordinary event of 20,000 lines (variable operations, branches with their
// cases, counted loops with breaks, comment runs, jumps to labels; or
// without the jumps), and the
// hostile lists whose preparing grew with the square of their length: jumps
// to a label past as many loops, and branches before one end line. Each
// runs the rules now (indexed once a list) and, range(1) = 0, the rules
// before (a search from each line, kept for the tests), in the same run. The
// items are lines prepared. Also the run over many common events of two
// lines.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_event_game.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "interpreter/precompile/precompile_steps.h"
#include "platform/host/headless.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/precompile_reference.h"

namespace {

namespace C = EventCommandCode;
constexpr int32_t kPrepareVar0 = 2000000;
constexpr int32_t kPrepareRounds = 1000;  // twenty lines each
constexpr int32_t kPrepareConstantRight = 0x10;

// range(0) = 1: the same without its jumps to labels (each of which searched
// from the list's first line).
std::vector<EventCommandLine> OrdinaryEvent(bool jumps) {
  gamefiles::CommandListBuilder b;
  for (int32_t i = 0; i < kPrepareRounds; ++i) {
    const int32_t v = kPrepareVar0 + i % 8;
    const std::string label = "L" + std::to_string(i);
    b.Add(0, {C::VariableOperation, v, v, 1, 0})
        .Add(0, {C::VariableBranch, 1, v, 3, kPrepareConstantRight | 1})
        .Add(0, {C::BranchCase, 1})
        .Add(1, {C::VariableOperation, kPrepareVar0 + 9, kPrepareVar0 + 9, 1, 0})
        .Add(1, jumps ? std::vector<int32_t>{C::JumpToLabel} : std::vector<int32_t>{C::Comment}, {label})
        .Add(0, {C::BranchElse, 0})
        .Add(1, {C::VariableOperation, kPrepareVar0 + 9, kPrepareVar0 + 9, 2, 1 << 12})
        .Add(0, {C::BranchEnd})
        .Add(0, {C::LoopTimes, 3})
        .Add(1, {C::VariableOperation, v, v, 2, 0})
        .Add(1, {C::VariableBranch, 1, v, 100, kPrepareConstantRight | 0})
        .Add(1, {C::BranchCase, 1})
        .Add(2, {C::LoopBreak})
        .Add(1, {C::BranchEnd})
        .Add(0, {C::LoopEnd})
        .Add(0, {C::Label}, {label})
        .Add(0, {C::Comment}, {"note"})
        .Add(0, {C::Comment}, {"note"})
        .Add(0, {C::Comment}, {"note"})
        .Add(0, {C::StringOperation, 3000000, 0, 0}, {"text"});
  }
  return b.Build();
}

// Prepares the list once an iteration (from its plain form, as a run over
// every common event does); range(1): 1 the rules now, 0 those before.
void PrepareEach(benchmark::State& state, std::vector<EventCommandLine> lines) {
  SetUpEventBenchGame();
  const bool now = state.range(1) == 1;
  for (auto _ : state) {
    ReturnToPlainForm(lines);
    if (now)
      PrepareCommandList(lines, 0, false);
    else
      precompile_reference::PrepareCommandList(lines, 0, false);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * static_cast<int64_t>(lines.size()));
  state.SetLabel(now ? "indexed (now)" : "searching (before)");
}

void BM_PrepareOrdinaryEvent(benchmark::State& state) { PrepareEach(state, OrdinaryEvent(state.range(0) == 0)); }
BENCHMARK(BM_PrepareOrdinaryEvent)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Both rules in turn within each iteration on the ordinary event (range(0)
// as above): their thread CPU times and the ratio before / now.
void BM_PrepareOrdinaryBeforeOverNow(benchmark::State& state) {
  SetUpEventBenchGame();
  std::vector<EventCommandLine> lines = OrdinaryEvent(state.range(0) == 0);
  double before = 0, now = 0;
  for (auto _ : state) {
    for (bool indexed : {false, true}) {
      ReturnToPlainForm(lines);
      const double start = BenchThreadSeconds();
      if (indexed)
        PrepareCommandList(lines, 0, false);
      else
        precompile_reference::PrepareCommandList(lines, 0, false);
      (indexed ? now : before) += BenchThreadSeconds() - start;
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["before_ms"] = before / runs * 1e3;
  state.counters["now_ms"] = now / runs * 1e3;
  state.counters["before_over_now"] = before / now;
}
BENCHMARK(BM_PrepareOrdinaryBeforeOverNow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

// range(0) jumps to "x", range(0) endless loops, the label.
void BM_PrepareJumpsAcrossLoops(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  gamefiles::CommandListBuilder b;
  for (int32_t i = 0; i < n; ++i) b.Add(0, {C::JumpToLabel}, {"x"});
  for (int32_t i = 0; i < n; ++i) b.Add(0, {C::Loop}).Add(0, {C::LoopEnd});
  b.Add(0, {C::Label}, {"x"});
  PrepareEach(state, b.Build());
}
BENCHMARK(BM_PrepareJumpsAcrossLoops)
    ->ArgsProduct({{500, 2000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// range(0) branches of no condition and one end line.
void BM_PrepareBranchesBeforeOneEnd(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  gamefiles::CommandListBuilder b;
  for (int32_t i = 0; i < n; ++i) b.Add(0, {C::VariableBranch, 0});
  b.Add(0, {C::BranchEnd});
  PrepareEach(state, b.Build());
}
BENCHMARK(BM_PrepareBranchesBeforeOneEnd)
    ->ArgsProduct({{5000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// range(0) common events of two lines each (a variable operation and a
// comment), prepared as at the start (the run over every common
// event, headless): what the run costs beside each list's own. The budget's
// room was summed over every event for each one (20,000 events took 0.6 s
// where they took 6 ms). The items are events.
void BM_PrepareManyCommonEvents(benchmark::State& state) {
  SetUpEventBenchGame();
  setenv("RUNNER_HEADLESS", "1", 1);
  Platform::Headless::Reset();
  const size_t events = static_cast<size_t>(state.range(0));
  ResizeCommonEventList(events);
  const std::vector<EventCommandLine> plain = gamefiles::CommandListBuilder()
                                                 .Add(0, {C::VariableOperation, kPrepareVar0, kPrepareVar0, 1, 0})
                                                 .Add(0, {C::Comment}, {"note"})
                                                 .Build();
  double seconds = 0;
  for (auto _ : state) {
    // Plain lists, as the game has them when it starts or reads them anew,
    // copied into the lists held (new lists each round, placed wherever the
    // allocator finds room, took twice as long to walk).
    for (size_t i = 0; i < events; ++i) {
      std::vector<EventCommandLine>& held = g_CommonEvents[i].commands;
      held = plain;
    }
    const double start = BenchThreadSeconds();
    PrecompileCommonEvents();
    seconds += BenchThreadSeconds() - start;
  }
  state.counters["cpu_ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  ResizeCommonEventList(1);
}
BENCHMARK(BM_PrepareManyCommonEvents)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
