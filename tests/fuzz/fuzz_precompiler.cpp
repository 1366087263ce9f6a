// Fuzzes the common-event precompiler: the input is read as two command
// lists of any shape (loops, branches, case lines, labels, variable and
// database commands with ids of every kind), which are prepared twice and
// once more as an import prepares its events (each run must give the same
// lines) and run for a few bounded frames.
#include <cstdlib>
#include <string>
#include <vector>

#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "services/game_globals.h"
#include "services/game_random.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/database_writer.h"

namespace {

namespace C = EventCommandCode;

constexpr size_t kEvents = 2;
constexpr size_t kMaxLines = 200;
constexpr int kFrames = 3;
constexpr int32_t kStepsPerFrame = 3000;

// The codes the precompiler prepares or scans, and a few neighbours.
const int32_t kCodes[] = {C::Comment,     C::DebugText,       C::ClearDebugText, C::VariableBranch, C::StringBranch,
                          C::VariableOperation, C::Loop,      C::LoopBreak,      C::LoopContinue,   C::LoopTimes,
                          C::CallCommonEvent,   C::Label,     C::JumpToLabel,    C::DbOperation,    C::DbInsertRemove,
                          C::BranchCase,        C::BranchElse, C::LoopEnd,       C::BranchEnd,      C::StringOperation};
// Value ids of every kind the slots resolve or refuse.
const int32_t kIds[] = {0,        1,        -3,        7,          2000000,    2000003,    2000009,   2100001,
                        1600000,  1600001,  1600005,   1600099,    15000000,   15000101,   1100000,   1000005,
                        3000000,  8000010,  9000010,   1000000000, 1000000100, 1000200000, 1100000100, 1100000002,
                        1300140300, 1999999999, 999999, 1000000, 500000, 500001};
const char* const kNames[] = {"", "a", "b", "\\v[0]", "MessageBox:x", "ValWatch:ON=2000000", "Items", "重さ", "盾"};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Value() {
    const uint8_t b = Next();
    if (b < 128) return kIds[b % (sizeof(kIds) / sizeof(kIds[0]))];
    if (b < 192) return static_cast<int32_t>(b) - 160;
    // A full word: flag words and the rest.
    int32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Next();
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::vector<EventCommandLine> ReadList(Bytes& in) {
  std::vector<EventCommandLine> lines;
  const size_t count = 1 + in.Next() % kMaxLines;
  for (size_t i = 0; i < count && !in.empty(); ++i) {
    EventCommandLine line;
    line.args = {kCodes[in.Next() % (sizeof(kCodes) / sizeof(kCodes[0]))]};
    line.indent = static_cast<int8_t>(in.Next() % 5);
    for (int n = in.Next() % 15; n > 0; --n) line.args.push_back(in.Value());
    for (int n = in.Next() % 5; n > 0; --n) line.strings.push_back(kNames[in.Next() % (sizeof(kNames) / sizeof(kNames[0]))]);
    lines.push_back(std::move(line));
  }
  EventCommandLine end;
  end.args = {kEndOfListCode};
  lines.push_back(end);
  return lines;
}

void AddTypes(Database& db) {
  gamefiles::AddSimpleType(db, {"Items", {1000, 2000, 1001}, {{1, 2}, {3, 4}, {5, 6}}, {{"a"}, {"b"}, {"c"}},
                                {"価格", "名前", "重さ"}, {"剣", "盾", "剣"}, {7, 0, 9}, 0});
  gamefiles::AddSimpleType(db, {"Empty", {2000}, {}, {}, {"text"}, {}, {}, 0});
}

Database& SavedUser() {
  static Database db;
  return db;
}
Database& SavedChangeable() {
  static Database db;
  return db;
}

void ResetGame() {
  g_UserDatabase.CopyFrom(SavedUser());
  g_ChangeableDatabase.CopyFrom(SavedChangeable());
  LinkDatabases();
  Game_Variables fresh;
  g_Variables.MoveFrom(fresh);
  GameRandom(RandomMode::Set, 1);
}

bool SameLines(const std::vector<EventCommandLine>& a, const std::vector<EventCommandLine>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].args != b[i].args || a[i].targets != b[i].targets) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  for (int t = 0; t < 24; ++t)
    gamefiles::AddSimpleType(g_SystemDatabase, {"S" + std::to_string(t), {1000, 2000},
                                                std::vector<std::vector<int32_t>>(t == 14 ? 10 : 2), {}, {}, {}, {}, 0});
  AddTypes(SavedUser());
  AddTypes(SavedChangeable());
  ResizeCommonEventList(static_cast<int32_t>(kEvents));
  InstallInterpreter();
  std::vector<std::vector<uint8_t>> seeds;
  // A loop with a branch, a variable operation and a database write; a
  // label jump; comment runs.
  seeds.push_back({12, 6, 0, 0, 0, 1, 1, 5, 4, 3, 0, 10, 1, 0, 1, 3, 1, 2, 15, 1, 1, 1, 0, 5, 1, 1, 4, 6, 0,
                   13, 1, 5, 19, 10, 2, 0, 0, 17, 0, 0, 0, 18, 1, 0, 0, 12, 2, 1, 0, 1, 0, 0});
  seeds.push_back({8, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 1, 1, 11, 0, 0, 1, 1, 13, 0, 5, 0, 2, 0, 3, 15, 1, 0,
                   1, 0, 1, 40, 0, 0, 0});
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  g_TestPlay = in.Next() & 1;
  ResetGame();
  for (size_t e = 0; e < kEvents; ++e) g_CommonEvents[e].commands = ReadList(in);
  PrecompileCommonEvents();
  // Preparing an unchanged list again gives the same lines.
  std::vector<std::vector<EventCommandLine>> once;
  for (const CommonEvent& e : g_CommonEvents) once.push_back(e.commands);
  PrecompileCommonEvents();
  for (size_t e = 0; e < kEvents; ++e)
    if (!SameLines(once[e], g_CommonEvents[e].commands)) std::abort();
  // So does preparing the last event again as an import prepares what it
  // added (with the earlier events that name its self numbers).
  PrecompileAddedCommonEvents(kEvents - 1);
  for (size_t e = 0; e < kEvents; ++e)
    if (!SameLines(once[e], g_CommonEvents[e].commands)) std::abort();
  {
    EventContext context;
    context.Start(g_CommonEvents[0].commands, -1, 0);
    for (int frame = 0; frame < kFrames && !context.IsIdle(); ++frame) {
      g_StepCounter = kStepCounterLimit - kStepsPerFrame;
      context.RunFrame();
    }
  }
  g_TestPlay = 0;
  FuzzCleanUp();
  return 0;
}
