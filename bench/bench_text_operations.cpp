// Every operation of the string command and the text services that a game
// can aim at a text of the string budget (64 MB), each shaped to be as
// costly as its input allows: needles of 32 MB that almost match
// everywhere, removals whose every removal makes another occurrence, a
// graphic name of 64 MB of "/". Each runs once per iteration as one command
// line (or one call where no command reaches it alone). The goal is under a
// second each; the counter over_copy gives the time over one copy of a text
// of the budget's size in the same run.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_run_lines.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "services/resource_budgets.h"
#include "services/text/escaped_text.h"
#include "services/text/text_utils.h"
#include "tests/support/command_list_builder.h"

namespace {

namespace C = EventCommandCode;
constexpr int32_t kOpStr0 = 3000000, kOpStr1 = 3000001;
constexpr int32_t kFromVariable = 1;
int32_t StringOp(int32_t code) { return code << 8; }

double OpThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

size_t BudgetBytes() { return static_cast<size_t>(Budgets().stringBytes); }

// One copy of a text of the budget's size: the fastest of five.
double CopySeconds() {
  static const double seconds = [] {
    const std::string full(BudgetBytes(), 'a');
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      const double start = OpThreadSeconds();
      std::string copy = full;
      benchmark::DoNotOptimize(copy.data());
      best = std::min(best, OpThreadSeconds() - start);
    }
    return best;
  }();
  return seconds;
}

void RunOneLine(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  RunWholeList(gamefiles::CommandListBuilder().Add(0, std::move(args), std::move(strings)).Build());
}

struct TextOperation {
  std::function<void()> prepare;  // not timed
  std::function<void()> run;      // timed
};

void SetTexts(const std::string& s0, const std::string& s1) {
  g_Variables.SetString(kOpStr0, nullptr, s0);
  g_Variables.SetString(kOpStr1, nullptr, s1);
}

// S0 of the budget's size ending in "b", S1 half of it in "a" and a "b":
// at every position of S0 the needle matches up to its last byte.
void PrepareNearMatch() {
  const size_t n = BudgetBytes();
  SetTexts(std::string(n - 1, 'a') + "b", std::string(n / 2, 'a') + "b");
}

void RunStringOp(int32_t op, const std::string& literal = "", const std::string& replacement = "") {
  RunOneLine({C::StringOperation, kOpStr0, StringOp(op) | (literal.empty() ? kFromVariable : 0), kOpStr1},
             {literal, replacement});
}

void MeasureTextOperation(benchmark::State& state, const TextOperation& operation) {
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    operation.prepare();
    state.ResumeTiming();
    const double start = OpThreadSeconds();
    operation.run();
    seconds += OpThreadSeconds() - start;
  }
  const double each = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = each;
  state.counters["over_copy"] = each / CopySeconds();
}

const TextOperation kTextBefore{PrepareNearMatch, [] { RunStringOp(10); }};
const TextOperation kTextAfter{PrepareNearMatch, [] { RunStringOp(11); }};
const TextOperation kReplaceNearMatch{PrepareNearMatch, [] { RunStringOp(9, "", "x"); }};
const TextOperation kReplaceEveryByte{[] { SetTexts(std::string(BudgetBytes(), 'a'), ""); },
                                      [] { RunStringOp(9, "a", "b"); }};
const TextOperation kBranchContains{PrepareNearMatch, [] {
                                      constexpr int32_t kContains = 2 << 28, kRightFromVariable = 1 << 24;
                                      RunOneLine({C::StringBranch, 1, (kOpStr0 & 0xFFFFFF) | kRightFromVariable | kContains,
                                                  kOpStr1});
                                    }};
const TextOperation kRemoveLongNeedle{
    [] { SetTexts(std::string(BudgetBytes(), 'a'), std::string(16384, 'a') + "b"); }, [] { RunStringOp(8); }};
const TextOperation kRemoveCascadingPairs{[] {
                                            const size_t half = BudgetBytes() / 2;
                                            SetTexts(std::string(half, 'a') + std::string(half, 'b'), "ab");
                                          },
                                          [] { RunStringOp(8); }};
const TextOperation kRemoveCascadingAfterMarker{[] {
                                                  const size_t half = BudgetBytes() / 2 - 128;
                                                  std::string marker = "\x01\xFF";
                                                  marker += std::string(254, 'x');
                                                  SetTexts(marker + std::string(half, 'a') + std::string(half, 'b'), "ab");
                                                },
                                                [] { RunStringOp(8); }};
const TextOperation kRemoveCascadingLongNeedle{[] {
                                                 const size_t quarter = BudgetBytes() / 4;
                                                 std::string text(quarter, 'a');
                                                 for (size_t i = 0; i < quarter; ++i) text += "bcd";
                                                 SetTexts(text, "abcd");
                                               },
                                               [] { RunStringOp(8); }};
const TextOperation kTakeLastChar{[] {
                                    std::string text;
                                    text.reserve(BudgetBytes());
                                    while (text.size() + 3 <= BudgetBytes()) text += "\xE3\x81\x82";
                                    SetTexts("", text);
                                  },
                                  [] { RunOneLine({C::StringOperation, kOpStr0, StringOp(1) | 1 << 18 | kFromVariable, kOpStr1}); }};
const TextOperation kStripCodes{[] {
                                  std::string text;
                                  text.reserve(BudgetBytes());
                                  while (text.size() + 8 <= BudgetBytes()) text += std::string("ab\x01\x03\x05\x01xy", 8);
                                  SetTexts("", text);
                                },
                                [] { RunOneLine({C::StringOperation, kOpStr0, StringOp(0) | 1 << 18 | kFromVariable, kOpStr1}); }};
const TextOperation kAppendToTheBudget{[] { SetTexts(std::string(BudgetBytes() / 2, 'a'), ""); },
                                       [] { RunOneLine({C::StringOperation, kOpStr0, StringOp(1) | kFromVariable, kOpStr0}); }};
// A variable's text of the budget's size set into and appended to another
// (each copied the text about four times).
const TextOperation kSetFromVariableAtTheBudget{[] { SetTexts("", std::string(BudgetBytes(), 'a')); },
                                                [] { RunStringOp(0); }};
const TextOperation kAppendFromVariableAtTheBudget{[] { SetTexts("", std::string(BudgetBytes(), 'a')); },
                                                   [] { RunStringOp(1); }};

// Calls that no command line reaches alone.
std::string g_opInput, g_opOutput;
const TextOperation kGraphicNameOfSlashes{[] { g_opInput.assign(BudgetBytes(), '/'); },
                                          [] {
                                            g_opOutput = CollapseRuns(ReplaceAll(g_opInput, "\x01\x02\x01", "/"), '/');
                                            benchmark::DoNotOptimize(g_opOutput.data());
                                          }};
const TextOperation kReplaceAllLineFeeds{[] { g_opInput.assign(BudgetBytes() / 2, '\n'); },
                                         [] {
                                           g_opOutput = ReplaceAll(g_opInput, "\n", "\r\n");
                                           benchmark::DoNotOptimize(g_opOutput.data());
                                         }};
// The string command expands its source: a text that is codes all through,
// whose expansion reaches the budget (each "\\c[1]ab" of 7 bytes becomes 9:
// a text of the budget's size expands past it and is refused at once).
const TextOperation kExpandEveryCode{[] {
                                       std::string text;
                                       const size_t bytes = BudgetBytes() / 9 * 7;
                                       text.reserve(bytes);
                                       while (text.size() + 7 <= bytes) text += "\\c[1]ab";
                                       SetTexts("", text);
                                     },
                                     [] { RunStringOp(0); }};
// Forty copies of a string of half the budget in one text: the expansion
// stops at the budget (it built 1.3 GB before).
const TextOperation kExpandFortyCopies{[] { SetTexts("", std::string(BudgetBytes() / 2, 'a')); },
                                       [] {
                                         std::string forty;
                                         for (int k = 0; k < 40; ++k) forty += "\\s[1]";
                                         RunOneLine({C::StringOperation, kOpStr0, StringOp(0), 0}, {forty});
                                       }};
const TextOperation kSearchNearMatch{[] { g_opInput.assign(BudgetBytes() - 1, 'a'); },
                                     [] {
                                       const int32_t at = FindInEscapedText(g_opInput, std::string(BudgetBytes() / 2, 'a') + "b", 0);
                                       benchmark::DoNotOptimize(at);
                                     }};

#define TEXT_OPERATION(name, op) \
  BENCHMARK_CAPTURE(MeasureTextOperation, name, op)->Unit(benchmark::kMillisecond)->Iterations(3)

TEXT_OPERATION(TextBeforeNearMatch, kTextBefore);
TEXT_OPERATION(TextAfterNearMatch, kTextAfter);
TEXT_OPERATION(ReplaceAllNearMatch, kReplaceNearMatch);
TEXT_OPERATION(ReplaceAllEveryByte, kReplaceEveryByte);
TEXT_OPERATION(BranchContainsNearMatch, kBranchContains);
TEXT_OPERATION(RemoveAll16KbNeedle, kRemoveLongNeedle);
TEXT_OPERATION(RemoveAllCascadingPairs, kRemoveCascadingPairs);
TEXT_OPERATION(RemoveAllCascadingAfterMarker, kRemoveCascadingAfterMarker);
TEXT_OPERATION(RemoveAllCascadingLongNeedle, kRemoveCascadingLongNeedle);
TEXT_OPERATION(TakeLastChar, kTakeLastChar);
TEXT_OPERATION(StripCodes, kStripCodes);
TEXT_OPERATION(AppendToTheBudget, kAppendToTheBudget);
TEXT_OPERATION(SetFromVariableAtTheBudget, kSetFromVariableAtTheBudget);
TEXT_OPERATION(AppendFromVariableAtTheBudget, kAppendFromVariableAtTheBudget);
TEXT_OPERATION(GraphicNameOfSlashes, kGraphicNameOfSlashes);
TEXT_OPERATION(ReplaceAllLineFeeds, kReplaceAllLineFeeds);
TEXT_OPERATION(SearchNearMatch, kSearchNearMatch);
TEXT_OPERATION(ExpandEveryCode, kExpandEveryCode);
TEXT_OPERATION(ExpandFortyCopies, kExpandFortyCopies);

}  // namespace
