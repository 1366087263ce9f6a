// The event interpreter in its plain (not precompiled) form: a common event
// with a tight loop of variable operations, run by the dispatch loop, next to
// the same arithmetic written in C++. Compare commands per second, and the
// ratio of the two times per round. Also the string command taking the last
// character of texts of two sizes: the ratio of the times follows the ratio
// of the sizes (8) when the walk is linear.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/database_writer.h"

namespace {

namespace C = EventCommandCode;
constexpr int32_t kVar0 = 2000000;
// Flag words: constant operands, assignment << 8, calculation << 12.
constexpr int32_t kAddConstant = 0x10c;         // var += constant
constexpr int32_t kSetTimesConstant = 0x2008;   // var = var * constant
constexpr int32_t kSetRemainder = 0x4008;       // var = var % constant
constexpr int32_t kAddVariable = 0x108;         // var += var
// Lines per round: four operations and the loop end.
constexpr int64_t kCommandsPerRound = 5;
constexpr int32_t kBatch = 1000000;

void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  // System types 0..23; type 14 holds the normal variables.
  for (int t = 0; t < 24; ++t)
    gamefiles::AddSimpleType(g_SystemDatabase, {"S" + std::to_string(t), {1000, 2000},
                                                std::vector<std::vector<int32_t>>(t == 14 ? 100 : 1), {}, {}, {}, {}, 0});
  ResizeCommonEventList(1);
  g_CommonEvents[0].commands = gamefiles::CommandListBuilder()
                                   .Add(0, {C::Loop})
                                   .Add(1, {C::VariableOperation, kVar0, 1, 0, kAddConstant})
                                   .Add(1, {C::VariableOperation, kVar0 + 1, kVar0, 3, kSetTimesConstant})
                                   .Add(1, {C::VariableOperation, kVar0 + 2, kVar0 + 1, 7, kSetRemainder})
                                   .Add(1, {C::VariableOperation, kVar0 + 3, kVar0 + 2, 0, kAddVariable})
                                   .Add(0, {C::LoopEnd})
                                   .Build();
  g_Variables.Reset();
}

void BM_InterpreterVariableLoop(benchmark::State& state) {
  SetUpGame();
  EventContext context;
  context.Start(g_CommonEvents[0].commands, -1, 0);
  for (auto _ : state) {
    // One batch of lines, as one frame with that many steps left runs them.
    g_StepCounter = kStepCounterLimit - kBatch;
    context.ExecuteCommands();
    ++context.line;
  }
  benchmark::DoNotOptimize(g_Variables.GetNumber(kVar0 + 3));
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
  state.SetLabel("commands");
}
BENCHMARK(BM_InterpreterVariableLoop)->Unit(benchmark::kMillisecond);

// The same rounds in C++ on an array: the baseline of the ratio.
void BM_NativeVariableLoop(benchmark::State& state) {
  std::vector<int32_t> v(4, 0);
  for (auto _ : state) {
    for (int64_t i = 0; i < kBatch / kCommandsPerRound; ++i) {
      v[0] += 1;
      v[1] = v[0] * 3;
      v[2] = v[1] % 7;
      v[3] += v[2];
      benchmark::DoNotOptimize(v.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
  state.SetLabel("commands' worth");
}
BENCHMARK(BM_NativeVariableLoop)->Unit(benchmark::kMillisecond);

// Takes the last character of a text of state.range(0) three-byte characters
// held in string variable 0 (the text is restored outside the timing).
void BM_TakeLastCharacter(benchmark::State& state) {
  SetUpGame();
  constexpr int32_t kStr0 = 3000000;
  constexpr int32_t kTakeLastFromVariable = 1 | 1 << 8 | 1 << 18;
  const auto lines = gamefiles::CommandListBuilder().Add(0, {C::StringOperation, kStr0 + 1, kTakeLastFromVariable, kStr0}).Build();
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += "\xE3\x81\x82";
  for (auto _ : state) {
    state.PauseTiming();
    g_Variables.SetString(kStr0, nullptr, text);
    EventContext context;
    context.Start(lines, -1, -1);
    state.ResumeTiming();
    g_StepCounter = 0;
    context.ExecuteCommands();
  }
  benchmark::DoNotOptimize(g_Variables.GetString(kStr0 + 1));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 3);
}
BENCHMARK(BM_TakeLastCharacter)->Arg(1 << 14)->Arg(1 << 17)->Unit(benchmark::kMillisecond);

}  // namespace
