// The event interpreter: a common event with a tight loop of variable
// operations, run by the dispatch loop in its plain and in its prepared
// (precompiled) form, next to the same arithmetic written in C++. Compare
// commands per second, and the ratio of the two times per round; the ratio
// benchmark runs both forms in one process and reports prepared / plain.
// A common event of 20,000 lines run whole in one frame, plain and prepared.
// A loop of lone-target variable operations and a branch, its lines on their
// direct path and through the range walk.
// A range over every value id against one over the game's variables.
// Writes past a type's last row one at a time against writes into held rows.
// Also the string command taking the last character of texts of two sizes:
// the ratio of the times follows the ratio of the sizes (8) when the walk is
// linear.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_event_game.h"
#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "interpreter/precompile/precompile_steps.h"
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

// The game, and common event 0 holding the loop of the variable benchmark.
void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  SetUpEventBenchGame();
  g_CommonEvents[0].commands = gamefiles::CommandListBuilder()
                                   .Add(0, {C::Loop})
                                   .Add(1, {C::VariableOperation, kVar0, 1, 0, kAddConstant})
                                   .Add(1, {C::VariableOperation, kVar0 + 1, kVar0, 3, kSetTimesConstant})
                                   .Add(1, {C::VariableOperation, kVar0 + 2, kVar0 + 1, 7, kSetRemainder})
                                   .Add(1, {C::VariableOperation, kVar0 + 3, kVar0 + 2, 0, kAddVariable})
                                   .Add(0, {C::LoopEnd})
                                   .Build();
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

// Simple variable commands the precompiler prepares (operands are literals
// or variables, no option bits): var0 += 1; var1 = var0 * 3; var2 = var1 - var0;
// var3 += var2, in an endless loop.
constexpr int32_t kAddAssign = 1 << 8, kMultiply = 2 << 12, kSubtract = 1 << 12;
std::vector<EventCommandLine> SimpleVariableLoop() {
  return gamefiles::CommandListBuilder()
      .Add(0, {C::Loop})
      .Add(1, {C::VariableOperation, kVar0, 1, 0, kAddAssign})
      .Add(1, {C::VariableOperation, kVar0 + 1, kVar0, 3, kMultiply})
      .Add(1, {C::VariableOperation, kVar0 + 2, kVar0 + 1, kVar0, kSubtract})
      .Add(1, {C::VariableOperation, kVar0 + 3, kVar0 + 2, 0, kAddAssign})
      .Add(0, {C::LoopEnd})
      .Build();
}

// Common event 1 holds the simple loop, plain or prepared.
void UseSimpleLoop(bool prepared) {
  SetUpGame();
  if (g_CommonEvents.size() < 2) ResizeCommonEventList(2);
  g_Variables.Reset();
  g_CommonEvents[1].commands = SimpleVariableLoop();
  if (prepared)
    PrepareCommandList(g_CommonEvents[1].commands, 1, false);
  else
    ReturnToPlainForm(g_CommonEvents[1].commands);
}

// One batch of lines of common event 1, as one frame with that many steps
// left runs them.
void RunBatch(EventContext& context) {
  g_StepCounter = kStepCounterLimit - kBatch;
  context.ExecuteCommands();
  ++context.line;
}

// range(0): 0 plain, 1 prepared.
void BM_SimpleVariableCommands(benchmark::State& state) {
  UseSimpleLoop(state.range(0) == 1);
  EventContext context;
  context.Start(g_CommonEvents[1].commands, -1, 1);
  for (auto _ : state) RunBatch(context);
  benchmark::DoNotOptimize(g_Variables.GetNumber(kVar0 + 3));
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
  state.SetLabel(state.range(0) == 1 ? "prepared commands" : "plain commands");
}
BENCHMARK(BM_SimpleVariableCommands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both forms in turn within each iteration: millions of commands per second
// of each (thread CPU time) and their ratio (prepared / plain), measured in
// the same run.
void BM_PreparedOverPlain(benchmark::State& state) {
  double plainSeconds = 0, preparedSeconds = 0;
  for (auto _ : state) {
    for (bool prepared : {false, true}) {
      state.PauseTiming();
      UseSimpleLoop(prepared);
      EventContext context;
      context.Start(g_CommonEvents[1].commands, -1, 1);
      state.ResumeTiming();
      const double start = BenchThreadSeconds();
      RunBatch(context);
      const double seconds = BenchThreadSeconds() - start;
      (prepared ? preparedSeconds : plainSeconds) += seconds;
    }
  }
  const double batches = static_cast<double>(state.iterations()) * kBatch;
  state.counters["plain_Mcmd_per_s"] = batches / plainSeconds / 1e6;
  state.counters["prepared_Mcmd_per_s"] = batches / preparedSeconds / 1e6;
  state.counters["prepared_over_plain"] = plainSeconds / preparedSeconds;
}
BENCHMARK(BM_PreparedOverPlain)->Unit(benchmark::kMillisecond)->Iterations(20);

// A common event of 20,000 lines (variable operations, single branches with
// their cases, comment runs) run whole, as one frame runs it; range(0): 0 plain,
// 1 prepared. The items are the lines of the event.
constexpr int32_t kLongEventRounds = 2000;  // ten lines each
void BM_LongCommonEventFrame(benchmark::State& state) {
  SetUpGame();
  if (g_CommonEvents.size() < 3) ResizeCommonEventList(3);
  g_Variables.Reset();
  gamefiles::CommandListBuilder b;
  for (int32_t i = 0; i < kLongEventRounds; ++i) {
    const int32_t v = kVar0 + i % 8;
    b.Add(0, {C::VariableOperation, v, v, 1, 0})
        .Add(0, {C::VariableOperation, kVar0 + 8, v, 7, 4 << 12})
        .Add(0, {C::VariableBranch, 1, kVar0 + 8, 3, 0x10 | 1})
        .Add(0, {C::BranchCase, 1})
        .Add(1, {C::VariableOperation, kVar0 + 9, kVar0 + 9, 1, 0})
        .Add(0, {C::BranchElse, 0})
        .Add(1, {C::VariableOperation, kVar0 + 9, kVar0 + 9, 2, 1 << 12})
        .Add(0, {C::BranchEnd})
        .Add(0, {C::Comment}, {"note"})
        .Add(0, {C::Comment}, {"note"});
  }
  g_CommonEvents[2].commands = b.Build();
  if (state.range(0) == 1) PrepareCommandList(g_CommonEvents[2].commands, 2, false);
  for (auto _ : state) {
    EventContext context;
    context.Start(g_CommonEvents[2].commands, -1, 2);
    g_StepCounter = 0;
    context.ExecuteCommands();
    benchmark::DoNotOptimize(context.line);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLongEventRounds * 10);
  state.SetLabel(state.range(0) == 1 ? "prepared lines" : "plain lines");
}
BENCHMARK(BM_LongCommonEventFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A loop of variable operations with one target each and a branch with its
// two cases, in the plain stored form: the lines of a game's busy common
// event. range(0): 0 lines without a range take their direct path, 1 they
// take the range walk. The items are lines.
std::vector<EventCommandLine> LoneTargetLoop() {
  return gamefiles::CommandListBuilder()
      .Add(0, {C::Loop})
      .Add(1, {C::VariableOperation, kVar0, kVar0, 1, 0})             // v0 = v0 + 1
      .Add(1, {C::VariableOperation, kVar0 + 1, kVar0, 7, 4 << 12})   // v1 = v0 % 7
      .Add(1, {C::VariableBranch, 1, kVar0 + 1, 3, 0x10 | 1})         // v1 = 3?
      .Add(1, {C::BranchCase, 1})
      .Add(2, {C::VariableOperation, kVar0 + 2, kVar0 + 2, 1, 0})     // v2 = v2 + 1
      .Add(1, {C::BranchElse, 0})
      .Add(2, {C::VariableOperation, kVar0 + 3, kVar0 + 3, 2, 1 << 12})  // v3 = v3 - 2
      .Add(1, {C::BranchEnd})
      .Add(0, {C::LoopEnd})
      .Build();
}

// The variable operation's handler through the plain range walk: put in the
// game's handler's place while the lines are measured that way.
bool OperateThroughRangeWalk(EventContext& context, const EventCommandLine& line) {
  OperateOnVariables(context, line, {.loneTargetsDirect = false});
  return true;
}
void TakeRangeWalk(bool rangeWalk) {
  FindCommand(C::VariableOperation);  // the game's handlers first
  if (rangeWalk) RegisterCommand(C::VariableOperation, HandlerKind::Continue, OperateThroughRangeWalk);
  else RegisterVariableCommands();
}

// Common event 3 holds that loop, plain.
void UseLoneTargetLoop() {
  SetUpGame();
  if (g_CommonEvents.size() < 4) ResizeCommonEventList(4);
  g_Variables.Reset();
  g_CommonEvents[3].commands = LoneTargetLoop();
}

void BM_LoneTargetLines(benchmark::State& state) {
  UseLoneTargetLoop();
  TakeRangeWalk(state.range(0) == 1);
  EventContext context;
  context.Start(g_CommonEvents[3].commands, -1, 3);
  for (auto _ : state) RunBatch(context);
  TakeRangeWalk(false);
  benchmark::DoNotOptimize(g_Variables.GetNumber(kVar0 + 3));
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
  state.SetLabel(state.range(0) == 1 ? "lines, through the range walk" : "lines, direct");
}
BENCHMARK(BM_LoneTargetLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both paths in turn within each iteration: millions of lines per second of
// each (thread CPU time) and the range walk's time over the direct path's,
// measured in the same run.
void BM_LoneTargetDirectOverRangeWalk(benchmark::State& state) {
  double directSeconds = 0, rangeWalkSeconds = 0;
  for (auto _ : state) {
    for (bool rangeWalk : {false, true}) {
      state.PauseTiming();
      UseLoneTargetLoop();
      TakeRangeWalk(rangeWalk);
      EventContext context;
      context.Start(g_CommonEvents[3].commands, -1, 3);
      state.ResumeTiming();
      const double start = BenchThreadSeconds();
      RunBatch(context);
      (rangeWalk ? rangeWalkSeconds : directSeconds) += BenchThreadSeconds() - start;
    }
  }
  TakeRangeWalk(false);
  const double lines = static_cast<double>(state.iterations()) * kBatch;
  state.counters["direct_Mlines_per_s"] = lines / directSeconds / 1e6;
  state.counters["range_walk_Mlines_per_s"] = lines / rangeWalkSeconds / 1e6;
  state.counters["range_walk_over_direct"] = rangeWalkSeconds / directSeconds;
}
BENCHMARK(BM_LoneTargetDirectOverRangeWalk)->Unit(benchmark::kMillisecond)->Iterations(20);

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

// One variable operation over a range of targets, run whole as one line:
// every id from 100 on but the system variables and the characters'
// attributes (the variables past the game's hundred, the old common self ids
// and the rows past a User type's last one are refused and reported once,
// ids that hold nothing are passed over, the type grows once to its 10,000
// rows), against a range over the game's hundred normal variables, both in
// the same run. The whole line must stay well under a second.
constexpr int32_t kSetConstantsRange = 0x10000 | 0xC;
constexpr int32_t kSetVariableRange = 0x10000 | 0x8;  // A from a variable, B constant
void BM_RangeOverEveryIdOverHundredVariables(benchmark::State& state) {
  SetUpGame();
  Database user;
  gamefiles::AddSimpleType(user, {"Items", {1000, 2000, 1001}, {{1, 2}, {3, 4}}, {}, {}, {}, {}, 0});
  auto lineOf = [](std::vector<std::pair<int32_t, int32_t>> ranges) {
    gamefiles::CommandListBuilder b;
    for (const auto& [first, last] : ranges) b.Add(0, {C::VariableOperation, first, 7, 0, kSetConstantsRange, last - first});
    return b.Build();
  };
  const auto every = lineOf({{100, 8999999}, {9200000, INT32_MAX}}), hundred = lineOf({{kVar0, kVar0 + 99}});
  double everySeconds = 0, hundredSeconds = 0;
  for (auto _ : state) {
    for (bool whole : {false, true}) {
      g_UserDatabase.CopyFrom(user);
      g_Variables.Reset();
      EventContext context;
      context.Start(whole ? every : hundred, -1, -1);
      g_StepCounter = 0;
      const double start = BenchThreadSeconds();
      context.ExecuteCommands();
      (whole ? everySeconds : hundredSeconds) += BenchThreadSeconds() - start;
    }
  }
  benchmark::DoNotOptimize(g_UserDatabase.DataCount(0));
  const double rounds = static_cast<double>(state.iterations());
  state.counters["every_id_seconds"] = everySeconds / rounds;
  state.counters["every_id_over_hundred"] = everySeconds / hundredSeconds;
  g_UserDatabase.CopyFrom(Database());
}
BENCHMARK(BM_RangeOverEveryIdOverHundredVariables)->Unit(benchmark::kMillisecond)->Iterations(3);

// One line setting every held cell of a User database at its budget (100
// types of 10,000 rows of 100 number fields: 100 million targets) to a
// constant, and to a variable, against the same line over a hundred
// variables in the same run.
void BM_RangeOverEveryHeldDatabaseCell(benchmark::State& state) {
  SetUpGame();
  {
    Database user;
    gamefiles::AddSimpleType(user, {"Full", std::vector<int32_t>(100, 1000), {}, {}, {}, {}, {}, 0});
    for (int32_t k = 0; k < 100; ++k) user.types[0].fieldSlots[static_cast<size_t>(k)] = 1000 + k;
    user.types[0].data.assign(kDatabaseAddressableRows, DatabaseData{std::vector<int32_t>(100, 0), {}});
    user.typeDefs[0].dataNames.assign(kDatabaseAddressableRows, std::string());
    for (int32_t t = 1; t < 100; ++t) {
      user.types.push_back(user.types[0]);
      user.typeDefs.push_back(user.typeDefs[0]);
    }
    g_UserDatabase.MoveFrom(user);
  }
  // Set to a constant, and set to variable 0 (read again for every target).
  auto lineOf = [](int32_t first, int32_t last, int32_t value, bool fromVariable) {
    return gamefiles::CommandListBuilder()
        .Add(0, {C::VariableOperation, first, fromVariable ? kVar0 : value, 0,
                 fromVariable ? kSetVariableRange : kSetConstantsRange, last - first})
        .Build();
  };
  double everySeconds = 0, hundredSeconds = 0, fromVariableSeconds = 0;
  int32_t value = 5;
  for (auto _ : state) {
    ++value;
    for (int form : {0, 1, 2}) {  // a hundred variables, every cell, every cell from a variable
      const auto line = form == 0 ? lineOf(kVar0 + 1, kVar0 + 100, value, false)
                                  : lineOf(1000000000, 1099999999, value + (form == 2), form == 2);
      g_Variables.Reset();
      g_Variables.SetNumber(kVar0, value + 1);
      EventContext context;
      context.Start(line, -1, -1);
      g_StepCounter = 0;
      const double start = BenchThreadSeconds();
      context.ExecuteCommands();
      (form == 0 ? hundredSeconds : form == 1 ? everySeconds : fromVariableSeconds) += BenchThreadSeconds() - start;
      if (form > 0 && g_UserDatabase.GetNumber(99, 9999, 99) != value + (form == 2))
        state.SkipWithError("the last cell was not written");
    }
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["every_cell_seconds"] = everySeconds / rounds;
  state.counters["every_cell_over_hundred"] = everySeconds / hundredSeconds;
  state.counters["from_variable_seconds"] = fromVariableSeconds / rounds;
  state.counters["from_variable_over_hundred"] = fromVariableSeconds / hundredSeconds;
  g_UserDatabase.CopyFrom(Database());
}
BENCHMARK(BM_RangeOverEveryHeldDatabaseCell)->Unit(benchmark::kMillisecond)->Iterations(2);


// Writes past a type's last row, one row at a time, in a User database of
// a thousand types (the type budget), against the same writes into rows
// already held, in the same run: each growth asks the row and byte budgets
// of all databases (counters, not a walk of the types or rows).
void BM_WritesPastTheLastRow(benchmark::State& state) {
  SetUpGame();
  constexpr int32_t kTypes = 1000, kRows = 10000;
  constexpr int32_t kUserType99 = 1000000000 + 99 * 1000000;  // the last type a value id addresses
  Database user;
  for (int32_t t = 0; t < kTypes; ++t) gamefiles::AddSimpleType(user, {"T", {1000, 1001}, {{0, 0}}, {}, {}, {}, {}, 0});
  double growSeconds = 0, heldSeconds = 0;
  for (auto _ : state) {
    for (bool grow : {true, false}) {
      if (grow) g_UserDatabase.CopyFrom(user);
      const double start = BenchThreadSeconds();
      for (int32_t row = 1; row < kRows; ++row) g_Variables.SetNumber(kUserType99 + row * 100, row);
      (grow ? growSeconds : heldSeconds) += BenchThreadSeconds() - start;
    }
    if (g_UserDatabase.GetNumber(99, kRows - 1, 0) != kRows - 1) state.SkipWithError("the last row was not written");
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["grow_ms"] = 1000 * growSeconds / rounds;
  state.counters["grow_over_held"] = growSeconds / heldSeconds;
  g_UserDatabase.CopyFrom(Database());
}
BENCHMARK(BM_WritesPastTheLastRow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
