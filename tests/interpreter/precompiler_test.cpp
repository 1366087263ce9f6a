// The common-event precompiler: prepared lists leave the same variables,
// strings and database cells as their plain forms (a table of shapes and
// random lists from a fixed seed), except for the differences the prepared
// arithmetic has on purpose (listed in their own test); the prepared codes
// of the edge cases; prepared slots that follow rows inserted, removed and
// grown under a running event; and single comparisons that never hold.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

#include "gamedata/database/database.h"
#include "interpreter/commands/common_events.h"
#include "interpreter/precompile/precompile_steps.h"
#include "interpreter/precompile/prepared_forms.h"
#include "services/game_random.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;
namespace C = EventCommandCode;
namespace P = PreparedCode;

constexpr int32_t kSelf0 = 1600000;         // the running common event's self numbers
constexpr int32_t kCommon1Self0 = 15000100;  // common event 1's self numbers
constexpr int32_t kUserCell = 1000000000;         // user DB type 0 row 0 field 0
constexpr int32_t kChangeableCell = 1100000000;  // changeable DB type 0 row 0 field 0
constexpr int32_t kCallCommon1 = 500001;
constexpr int32_t kConstantRight = 0x10;
constexpr int32_t kLeftConstant = 0x4;
constexpr int32_t kStringSetFromVariable = 1;
constexpr int32_t kRandomSeed = 12345;
constexpr int kMaxFrames = 5000;

// Variable operation flag words: assignment << 8 | calculation << 12.
int32_t VarFlags(int32_t assign, int32_t calc) { return assign << 8 | calc << 12; }
std::vector<int32_t> VarOp(int32_t target, int32_t a, int32_t b, int32_t assign, int32_t calc) {
  return {C::VariableOperation, target, a, b, VarFlags(assign, calc)};
}
// Database cell operation: which 0 changeable, 1 system, 2 user; direction 0 write, 1 read.
std::vector<int32_t> DbOp(int32_t which, int32_t direction, int32_t type, int32_t data, int32_t field, int32_t op,
                          int32_t value) {
  return {C::DbOperation, type, data, field, op << 4 | which << 8 | direction << 12, value};
}
std::vector<int32_t> If1(int32_t left, int32_t op, int32_t right, bool constant = true) {
  return {C::VariableBranch, 1, left, right, (constant ? kConstantRight : 0) | op};
}

// Everything a run can change that the comparison looks at.
struct GameState {
  std::vector<std::pair<std::string, std::string>> values;
};

void AddDatabase(GameState& s, const char* name, const Database& db) {
  for (size_t t = 0; t < db.types.size(); ++t) {
    const auto& rows = db.types[t].data;
    s.values.emplace_back(std::string(name) + " type " + std::to_string(t) + " rows", std::to_string(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::string where = std::string(name) + "[" + std::to_string(t) + "][" + std::to_string(r) + "]";
      for (size_t c = 0; c < rows[r].numbers.size(); ++c)
        s.values.emplace_back(where + " n" + std::to_string(c), std::to_string(rows[r].numbers[c]));
      for (size_t c = 0; c < rows[r].strings.size(); ++c)
        s.values.emplace_back(where + " s" + std::to_string(c), rows[r].strings[c]);
    }
  }
}

GameState Capture() {
  GameState s;
  for (size_t set = 0; set < g_Variables.variableSets.size(); ++set)
    for (size_t i = 0; i < g_Variables.variableSets[set].size(); ++i)
      s.values.emplace_back("var " + std::to_string(set) + ":" + std::to_string(i),
                            std::to_string(g_Variables.variableSets[set][i]));
  for (size_t c = 0; c < g_Variables.commonSelfNumbers.size(); ++c)
    for (size_t i = 0; i < g_Variables.commonSelfNumbers[c].size(); ++i)
      s.values.emplace_back("self " + std::to_string(c) + ":" + std::to_string(i),
                            std::to_string(g_Variables.commonSelfNumbers[c][i]));
  for (size_t i = 0; i < g_Variables.stringVariables.size(); ++i)
    s.values.emplace_back("string " + std::to_string(i), g_Variables.stringVariables[i]);
  AddDatabase(s, "user", g_UserDatabase);
  AddDatabase(s, "changeable", g_ChangeableDatabase);
  return s;
}

// The first difference of two states, or the empty text.
std::string FirstDifference(const GameState& plain, const GameState& prepared) {
  for (size_t i = 0; i < plain.values.size() && i < prepared.values.size(); ++i)
    if (plain.values[i] != prepared.values[i])
      return plain.values[i].first + ": plain " + plain.values[i].second + ", prepared " + prepared.values[i].first +
             " " + prepared.values[i].second;
  if (plain.values.size() != prepared.values.size()) return "different numbers of values";
  return {};
}

size_t CountPreparedLines() {
  size_t n = 0;
  for (const CommonEvent& e : g_CommonEvents)
    for (const EventCommandLine& l : e.commands) n += !l.targets.empty() || l.Code() >= P::SkipRun;
  return n;
}

class PrecompilerTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LinkDatabases();
    for (int32_t i = 0; i < 10; ++i) SetVar(i, i * 7 - 20);
    for (int32_t i = 0; i < 4; ++i) g_Variables.SetString(kStr0 + i, nullptr, "s" + std::to_string(i));
    user_.CopyFrom(g_UserDatabase);
    changeable_.CopyFrom(g_ChangeableDatabase);
    variables_.CopyFrom(g_Variables);
  }
  void RestoreInitialState() {
    g_UserDatabase.CopyFrom(user_);
    g_ChangeableDatabase.CopyFrom(changeable_);
    LinkDatabases();
    g_Variables.CopyFrom(variables_);
    GameRandom(RandomMode::Set, kRandomSeed);
  }
  // Common event 0 runs to its end (calling event 1 where it says so).
  void RunToEnd() {
    EventContext context;
    context.Start(g_CommonEvents[0].commands, -1, 0);
    for (int frame = 0; frame < kMaxFrames && !context.IsIdle(); ++frame) RunFrames(context, 1);
    ASSERT_TRUE(context.IsIdle()) << "the list did not end";
  }
  struct Runs {
    GameState plain, prepared;
    size_t preparedLines = 0;
  };
  Runs RunBothForms(const std::vector<std::vector<EventCommandLine>>& events) {
    Runs runs;
    for (bool prepare : {false, true}) {
      RestoreInitialState();
      for (size_t i = 0; i < events.size(); ++i) g_CommonEvents[i].commands = events[i];
      if (prepare) {
        PrecompileCommonEvents();
        runs.preparedLines = CountPreparedLines();
      }
      RunToEnd();
      (prepare ? runs.prepared : runs.plain) = Capture();
    }
    return runs;
  }
  void ExpectSameResults(const std::vector<std::vector<EventCommandLine>>& events, const std::string& name) {
    const Runs runs = RunBothForms(events);
    EXPECT_GT(runs.preparedLines, 0u) << name << ": nothing was prepared";
    EXPECT_EQ(FirstDifference(runs.plain, runs.prepared), "") << name;
  }

  Database user_, changeable_;
  Game_Variables variables_;
};

// ---- Shapes ----

struct Shape {
  const char* name;
  std::vector<EventCommandLine> event0, event1;
};

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  {
    CommandListBuilder b;
    for (int32_t assign = 0; assign <= 15; ++assign)
      for (int32_t calc = 0; calc <= 7; ++calc)
        b.Add(0, VarOp(kVar0 + (assign + calc) % 8, kVar0 + calc % 10, calc == 3 || calc == 4 ? 7 : kVar0 + 2, assign,
                       calc))
            .Add(0, VarOp(kVar0 + (assign + calc) % 8, kVar0 + (assign + calc) % 8, 1000, 0, 4));
    b.Add(0, VarOp(kSelf0 + 1, 5, 0, 0, 0))          // one operand
        .Add(0, VarOp(kSelf0 + 2, kSelf0 + 1, 0, 2, 1))
        .Add(0, VarOp(kVar0 + 3, 10, 4, 4, 0))          // divide by a literal sum
        .Add(0, VarOp(kVar0 + 4, 10, 4, 4, 1))          // divide by a literal difference
        .Add(0, VarOp(kVar0 + 5, 3, -3, 4, 0))          // a literal sum of 0 stays plain
        .Add(0, VarOp(kVar0 + 6, kVar0 + 1, 0, 5, 0))   // remainder by a variable
        .Add(0, VarOp(kVar0 + 7, -30, 40, 0, 6))        // random
        .Add(0, VarOp(kCommon1Self0 + 3, kVar0 + 7, 2, 1, 2));
    shapes.push_back({"arithmetic", b.Build(), {}});
  }
  {
    CommandListBuilder b;
    for (int32_t op = 0; op <= 6; ++op)
      for (int32_t right : {-6, -20, 0}) {
        b.Add(0, If1(kVar0 + 0, op, right))
            .Add(0, {C::BranchCase, 1})
            .Add(1, VarOp(kVar0 + 8, kVar0 + 8, 1, 1, 0))
            .Add(0, {C::BranchElse, 0})
            .Add(1, VarOp(kVar0 + 9, kVar0 + 9, 1, 1, 0))
            .Add(0, {C::BranchEnd});
      }
    // Four conditions, the third holds; nested branches in the bodies.
    b.Add(0, {C::VariableBranch, 4, kVar0 + 1, 0, kConstantRight | 2, kVar0 + 2, kVar0 + 3, 0, kSelf0 + 0, 0,
              kConstantRight | 2, kVar0 + 4, 100, kConstantRight | 4})
        .Add(0, {C::BranchCase, 1})
        .Add(1, VarOp(kVar0 + 5, 1, 0, 0, 0))
        .Add(0, {C::BranchCase, 2})
        .Add(1, VarOp(kVar0 + 5, 2, 0, 0, 0))
        .Add(0, {C::BranchCase, 3})
        .Add(1, If1(kVar0 + 5, 2, 0))
        .Add(1, {C::BranchCase, 1})
        .Add(2, VarOp(kVar0 + 6, 33, 0, 0, 0))
        .Add(1, {C::BranchEnd})
        .Add(0, {C::BranchCase, 4})
        .Add(1, VarOp(kVar0 + 5, 4, 0, 0, 0))
        .Add(0, {C::BranchElse, 0})
        .Add(1, VarOp(kVar0 + 5, 9, 0, 0, 0))
        .Add(0, {C::BranchEnd})
        // A literal left operand and a system variable stay plain.
        .Add(0, If1(3, 0, 2))
        .Add(0, {C::BranchCase, 1})
        .Add(1, VarOp(kVar0 + 7, 1, 0, 1, 0))
        .Add(0, {C::BranchEnd})
        .Add(0, If1(9000010, 5, 12345))
        .Add(0, {C::BranchCase, 1})
        .Add(1, VarOp(kVar0 + 7, 2, 0, 1, 0))
        .Add(0, {C::BranchElse, 0})
        .Add(1, VarOp(kVar0 + 7, 4, 0, 1, 0))
        .Add(0, {C::BranchEnd});
    shapes.push_back({"branches", b.Build(), {}});
  }
  {
    // Case lines out of the editor's layout stay plain; so does an operation
    // on a variable that has no storage.
    CommandListBuilder b;
    b.Add(0, {C::VariableBranch, 2, kVar0 + 1, -13, kConstantRight | 2, kVar0 + 2, -6, kConstantRight | 2})
        .Add(0, {C::BranchCase, 2})
        .Add(1, VarOp(kVar0 + 5, 2, 0, 0, 0))
        .Add(0, {C::BranchCase, 1})
        .Add(1, VarOp(kVar0 + 5, 1, 0, 0, 0))
        .Add(0, {C::BranchEnd})
        .Add(0, {C::VariableBranch, 2, kVar0 + 1, 0, kConstantRight | 2, kVar0 + 2, -6, kConstantRight | 2})
        .Add(0, {C::BranchCase, 1})
        .Add(1, VarOp(kVar0 + 6, 1, 0, 0, 0))
        .Add(0, {C::BranchElse, 0})
        .Add(1, VarOp(kVar0 + 6, 9, 0, 0, 0))
        .Add(0, {C::BranchCase, 2})
        .Add(1, VarOp(kVar0 + 6, 2, 0, 0, 0))
        .Add(0, {C::BranchEnd})
        .Add(0, If1(kVar0 + 1, 2, 0))
        .Add(0, {C::BranchCase, 1})
        .Add(1, VarOp(kVar0 + 7, 1, 0, 0, 0))
        .Add(0, {C::BranchElse, 3})
        .Add(1, VarOp(kVar0 + 7, 5, 0, 0, 0))
        .Add(0, {C::BranchEnd})
        .Add(0, VarOp(kVar0 + 8, kVar0 + 90000, 0, 0, 0))
        .Add(0, VarOp(kVar0 + 3, 1, 0, 1, 0))
        .Add(0, DbOp(3, 0, 0, 1, 0, 0, kVar0 + 1))  // no database: stays plain
        // A branch whose end line never comes.
        .Add(0, If1(kVar0 + 1, 2, 0))
        .Add(0, {C::BranchCase, 1})
        .Add(1, VarOp(kVar0 + 4, 1, 0, 0, 0))
        .Add(0, {C::BranchElse, 0})
        .Add(1, VarOp(kVar0 + 4, 2, 0, 0, 0))
        // A case line no later line of its indent follows.
        .Add(1, If1(kVar0 + 1, 2, 0))
        .Add(1, {C::BranchCase, 1})
        .Add(2, VarOp(kVar0 + 6, 7, 0, 0, 0));
    shapes.push_back({"case layouts and missing storage", b.Build(), {}});
  }
  {
    CommandListBuilder b;
    b.Add(0, VarOp(kSelf0 + 90, 0, 0, 0, 0))
        .Add(0, {C::Loop})
        .Add(1, VarOp(kSelf0 + 90, 1, 0, 1, 0))
        .Add(1, If1(kSelf0 + 90, 1, 5))
        .Add(1, {C::BranchCase, 1})
        .Add(2, {C::LoopBreak})
        .Add(1, {C::BranchEnd})
        .Add(1, {C::LoopTimes, 3})
        .Add(2, VarOp(kVar0 + 1, 3, 0, 1, 0))
        .Add(2, If1(kVar0 + 1, 4, 0))
        .Add(2, {C::BranchCase, 1})
        .Add(3, {C::LoopContinue})
        .Add(2, {C::BranchEnd})
        .Add(2, VarOp(kVar0 + 2, 1, 0, 1, 0))
        .Add(1, {C::LoopEnd})
        .Add(1, If1(kSelf0 + 90, 2, 2))
        .Add(1, {C::BranchCase, 1})
        .Add(2, {C::LoopContinue})
        .Add(1, {C::BranchEnd})
        .Add(1, VarOp(kVar0 + 3, 1, 0, 1, 0))
        .Add(0, {C::LoopEnd})
        .Add(0, {C::LoopTimes, 0})  // never runs: a jump past its end
        .Add(1, VarOp(kVar0 + 4, 99, 0, 0, 0))
        .Add(0, {C::LoopEnd})
        .Add(0, VarOp(kVar0 + 6, 4, 0, 0, 0))
        .Add(0, {C::LoopTimes, kVar0 + 6})  // a variable count
        .Add(1, VarOp(kVar0 + 5, 2, 0, 1, 0))
        .Add(0, {C::LoopEnd})
        .Add(0, {C::LoopContinue})  // outside any loop
        .Add(0, {C::LoopBreak});
    shapes.push_back({"loops", b.Build(), {}});
  }
  {
    CommandListBuilder b;
    b.Add(0, {C::LoopTimes, 3})
        .Add(1, VarOp(kVar0 + 1, 1, 0, 1, 0))
        .Add(1, If1(kVar0 + 1, 1, -10))
        .Add(1, {C::BranchCase, 1})
        .Add(2, {C::JumpToLabel}, {"out"})
        .Add(1, {C::BranchEnd})
        .Add(0, {C::LoopEnd})
        .Add(0, VarOp(kVar0 + 2, 50, 0, 0, 0))
        .Add(0, {C::Label}, {"out"})
        .Add(0, {C::LoopTimes, 2})
        .Add(1, {C::Label}, {"inside"})
        .Add(1, VarOp(kVar0 + 3, 1, 0, 1, 0))
        .Add(0, {C::LoopEnd})
        .Add(0, VarOp(kSelf0 + 3, 1, 0, 1, 0))
        .Add(0, If1(kSelf0 + 3, 4, 3))
        .Add(0, {C::BranchCase, 1})
        .Add(1, {C::JumpToLabel}, {"inside"})  // back into a counted loop
        .Add(0, {C::BranchEnd})
        .Add(0, {C::JumpToLabel}, {"\\v[0]x"})  // control codes: the general form
        .Add(0, VarOp(kVar0 + 4, 7, 0, 0, 0))
        .Add(0, {C::Label}, {"\\v[0]x"})
        .Add(0, {C::JumpToLabel}, {"missing"})
        .Add(0, VarOp(kVar0 + 5, 8, 0, 0, 0));
    shapes.push_back({"labels", b.Build(), {}});
  }
  {
    CommandListBuilder b;
    b.Add(0, DbOp(2, 0, 0, 1, 0, 0, kVar0 + 1))   // user write
        .Add(0, DbOp(2, 1, 0, 2, 2, 1, kVar0 + 2))  // user read, +=
        .Add(0, DbOp(0, 0, 0, 5, 2, 0, kVar0 + 3))  // changeable write past the rows: grows
        .Add(0, DbOp(0, 1, 0, 7, 0, 0, kVar0 + 4))  // changeable read of a missing row: initial
        .Add(0, DbOp(0, 1, 0, kVar0 + 9, 0, 2, kSelf0 + 4))  // row from a variable
        .Add(0, DbOp(2, 0, 0, 0, 0, 3, 4))          // literal value
        .Add(0, DbOp(2, 0, 0, 0, 0, 4, 0))          // divide by 0: unchanged
        .Add(0, DbOp(2, 0, 0, 0, 2, 6, kVar0 + 5))
        .Add(0, DbOp(2, 0, 0, 0, 2, 7, kVar0 + 6))
        .Add(0, DbOp(2, 1, 0, 0, 2, 0, 5))          // a read into a literal stays plain
        .Add(0, DbOp(1, 1, 14, 3, 0, 0, kVar0 + 7))  // system read
        .Add(0, DbOp(2, 1, 0, 1, 1, 0, kStr0 + 1))  // a text field stays plain
        .Add(0, VarOp(kVar0 + 8, 20000, 0, 0, 0))
        .Add(0, DbOp(0, 0, 0, kVar0 + 8, 0, 0, kVar0 + 1))  // a row beyond the addressable ones
        .Add(0, DbOp(2, 1, 0, kVar0 + 8, 0, 1, kVar0 + 2))
        .Add(0, If1(kUserCell + 100, 0, kChangeableCell + 200, false))
        .Add(0, {C::BranchCase, 1})
        .Add(1, VarOp(kVar0 + 8, 1, 0, 0, 0))
        .Add(0, {C::BranchElse, 0})
        .Add(1, VarOp(kVar0 + 8, 2, 0, 0, 0))
        .Add(0, {C::BranchEnd});
    // By names: type "Items", field "重さ"; the data by name on the user database.
    EventCommandLine byName;
    byName.args = {C::DbOperation, 0, 0, 0, 1 << 16 | 1 << 17 | 1 << 18 | 2 << 8 | 1 << 12, kVar0 + 9};
    byName.strings = {"", "Items", "盾", "重さ"};
    std::vector<EventCommandLine> lines = b.Build();
    lines.insert(lines.end() - 1, byName);
    EventCommandLine changeableByName = byName;
    changeableByName.args[4] = 1 << 16 | 1 << 17 | 1 << 18 | 0 << 8 | 1 << 12;
    changeableByName.args[5] = kVar0 + 0;
    lines.insert(lines.end() - 1, changeableByName);
    // The field number of "重さ" by name: the data's name-level mark stays
    // (resolving "盾" into it read the cell of that row instead).
    EventCommandLine fieldNumber = byName;
    fieldNumber.args[2] = -3;
    fieldNumber.args[5] = kVar0 + 7;
    lines.insert(lines.end() - 1, fieldNumber);
    shapes.push_back({"database", lines, {}});
  }
  {
    CommandListBuilder callee;
    callee.Add(0, VarOp(kSelf0 + 1, kSelf0 + 1, 3, 1, 0))
        .Add(0, VarOp(kVar0 + 1, kSelf0 + 1, kVar0 + 2, 0, 2))
        .Add(0, {C::LoopTimes, 2})
        .Add(1, VarOp(kVar0 + 3, 1, 0, 1, 0))
        .Add(0, {C::LoopEnd});
    CommandListBuilder caller;
    caller.Add(0, VarOp(kSelf0 + 1, 11, 0, 0, 0))
        .Add(0, {C::CallCommonEvent, kCallCommon1})
        .Add(0, VarOp(kVar0 + 4, kCommon1Self0 + 1, kSelf0 + 1, 0, 0))
        .Add(0, {C::CallCommonEvent, kCallCommon1});
    shapes.push_back({"calls", caller.Build(), callee.Build()});
  }
  {
    CommandListBuilder b;
    b.Add(0, {C::StringOperation, kStr0, 1 << 8 | 1, kStr0 + 1})
        .Add(0, {C::StringBranch, 1, kStr0 | 2 << 28}, {"s1"})
        .Add(0, {C::BranchCase, 1})
        .Add(1, VarOp(kVar0 + 1, 5, 0, 0, 0))
        .Add(0, {C::BranchElse, 0})
        .Add(1, VarOp(kVar0 + 1, 6, 0, 0, 0))
        .Add(0, {C::BranchEnd})
        .Add(0, {C::StringOperation, kStr0 + 2, 0 << 8 | 1, kStr0})
        .Add(0, {C::Comment}, {"one"})
        .Add(0, {C::Comment}, {"two"})
        .Add(0, {C::Comment}, {"three"})
        .Add(0, VarOp(kVar0 + 2, 1, 0, 1, 0))
        .Add(0, {C::Comment}, {"alone"});
    shapes.push_back({"strings and comments", b.Build(), {}});
  }
  return shapes;
}

TEST_F(PrecompilerTest, ShapesLeaveTheSameValuesPreparedAndPlain) {
  for (const Shape& shape : Shapes()) {
    std::vector<std::vector<EventCommandLine>> events{shape.event0};
    if (!shape.event1.empty()) events.push_back(shape.event1);
    ExpectSameResults(events, shape.name);
  }
}

// ---- Random lists ----

// Structured random lists: every loop ends (counted loops of a few rounds,
// endless loops with a counter and a break), and every number written is
// brought back below 1000, so the wrapping prepared arithmetic never meets
// the plain clamp.
class RandomListMaker {
 public:
  explicit RandomListMaker(uint32_t seed) : random_(seed) {}

  std::vector<EventCommandLine> Make(bool mayCall) {
    lines_ = CommandListBuilder();
    labels_ = 0;
    mayCall_ = mayCall;
    Block(0, 0);
    return lines_.Build();
  }

 private:
  int32_t Pick(int32_t n) { return static_cast<int32_t>(random_() % static_cast<uint32_t>(n)); }
  int32_t Operand() {
    switch (Pick(6)) {
      case 0: return Pick(41) - 20;  // literal
      case 1: return kSelf0 + Pick(5);
      case 2: return kCommon1Self0 + Pick(3);
      default: return kVar0 + Pick(8);
    }
  }
  int32_t Target() { return Pick(3) == 0 ? kSelf0 + Pick(5) : kVar0 + Pick(8); }
  void Normalise(int8_t indent, int32_t target) { lines_.Add(indent, VarOp(target, target, 1000, 0, 4)); }

  void Block(int8_t indent, int depth) {
    const int count = 1 + Pick(5);
    for (int i = 0; i < count; ++i) Statement(indent, depth);
  }
  void Statement(int8_t indent, int depth) {
    const int kind = Pick(depth >= 3 ? 6 : 11);
    switch (kind) {
      case 0:
      case 1:
      case 2: {
        const int32_t target = Target();
        lines_.Add(indent, VarOp(target, Operand(), Operand(), Pick(14), Pick(8)));
        Normalise(indent, target);
        break;
      }
      case 3: {
        static const int32_t kOps[] = {0, 1, 2, 3, 4, 6, 7};
        const int32_t which = Pick(2) == 0 ? 0 : 2;
        const int32_t row = Pick(4) == 0 ? kVar0 + Pick(3) : Pick(5);
        const int32_t direction = Pick(2);
        const int32_t target = kVar0 + Pick(8);
        lines_.Add(indent, DbOp(which, direction, 0, row, Pick(2) * 2, kOps[Pick(7)], direction ? target : Operand()));
        if (direction) Normalise(indent, target);
        break;
      }
      case 4:
        for (int n = 1 + Pick(3); n > 0; --n) lines_.Add(indent, {C::Comment}, {"c"});
        break;
      case 5:
        if (mayCall_ && Pick(2) == 0)
          lines_.Add(indent, {C::CallCommonEvent, kCallCommon1});
        else
          lines_.Add(indent, {C::StringOperation, kStr0 + Pick(3), kStringSetFromVariable, kStr0 + Pick(4)});
        break;
      case 6:
      case 7: Branch(indent, depth); break;
      case 8: CountedLoop(indent, depth); break;
      case 9: EndlessLoop(indent, depth); break;
      default: ForwardJump(indent, depth); break;
    }
  }
  void Branch(int8_t indent, int depth) {
    const int32_t n = 1 + Pick(3);
    std::vector<int32_t> args{C::VariableBranch, n};
    for (int32_t k = 0; k < n; ++k) {
      const bool constant = Pick(2) == 0;
      args.push_back(Pick(6) == 0 ? Pick(10) : Pick(3) == 0 ? kSelf0 + Pick(5) : kVar0 + Pick(8));
      args.push_back(constant ? Pick(41) - 20 : Operand());
      args.push_back((constant ? kConstantRight : 0) | Pick(Pick(8) == 0 ? 10 : 7));
    }
    lines_.Add(indent, args);
    for (int32_t k = 1; k <= n; ++k) {
      lines_.Add(indent, {C::BranchCase, k});
      BodyWithEscapes(static_cast<int8_t>(indent + 1), depth + 1);
    }
    if (Pick(2) == 0) {
      lines_.Add(indent, {C::BranchElse, 0});
      BodyWithEscapes(static_cast<int8_t>(indent + 1), depth + 1);
    }
    lines_.Add(indent, {C::BranchEnd});
  }
  // A body inside a loop may break out of or continue the loop.
  void BodyWithEscapes(int8_t indent, int depth) {
    Block(indent, depth);
    if (loopDepth_ > 0 && Pick(4) == 0) lines_.Add(indent, {Pick(2) == 0 ? C::LoopBreak : C::LoopContinue});
  }
  void CountedLoop(int8_t indent, int depth) {
    lines_.Add(indent, {C::LoopTimes, Pick(4)});
    ++loopDepth_;
    Block(static_cast<int8_t>(indent + 1), depth + 1);
    --loopDepth_;
    lines_.Add(indent, {C::LoopEnd});
  }
  void EndlessLoop(int8_t indent, int depth) {
    const int32_t counter = kSelf0 + 90 + depth;
    lines_.Add(indent, VarOp(counter, 0, 0, 0, 0)).Add(indent, {C::Loop});
    const int8_t body = static_cast<int8_t>(indent + 1);
    lines_.Add(body, VarOp(counter, 1, 0, 1, 0))
        .Add(body, If1(counter, 1, 1 + Pick(4)))
        .Add(body, {C::BranchCase, 1})
        .Add(static_cast<int8_t>(body + 1), {C::LoopBreak})
        .Add(body, {C::BranchEnd});
    ++loopDepth_;
    Block(body, depth + 1);
    --loopDepth_;
    lines_.Add(indent, {C::LoopEnd});
  }
  void ForwardJump(int8_t indent, int depth) {
    const std::string name = "L" + std::to_string(labels_++);
    lines_.Add(indent, {C::JumpToLabel}, {name});
    Block(indent, depth + 1);
    lines_.Add(indent, {C::Label}, {name});
  }

  std::mt19937 random_;
  CommandListBuilder lines_;
  int labels_ = 0;
  int loopDepth_ = 0;
  bool mayCall_ = false;
};

TEST_F(PrecompilerTest, RandomListsLeaveTheSameValuesPreparedAndPlain) {
  constexpr int kLists = 150;
  RandomListMaker maker(20261215);
  for (int i = 0; i < kLists; ++i) {
    std::vector<EventCommandLine> event0 = maker.Make(true);
    std::vector<EventCommandLine> event1 = maker.Make(false);
    ExpectSameResults({event0, event1}, "random list " + std::to_string(i));
    if (HasFailure()) break;
  }
}

// ---- The differences the prepared forms have on purpose ----

TEST_F(PrecompilerTest, DocumentedDifferencesOfThePreparedForms) {
  struct Case {
    const char* name;
    std::vector<EventCommandLine> lines;
    std::string where;  // the value that differs
    std::string plain, prepared;
  };
  const Case cases[] = {
      // Prepared variable operations wrap in 32 bits; the plain one clamps.
      {"sum clamps plain, wraps prepared",
       CommandListBuilder()
           .Add(0, {C::VariableOperation, kVar0 + 1, 1500000000, 0, kLeftConstant})
           .Add(0, VarOp(kVar0 + 1, kVar0 + 1, kVar0 + 1, 0, 0))
           .Build(),
       "var 0:1", "2000000000", "-1294967296"},
      {"assigned product clamps plain, wraps prepared",
       CommandListBuilder().Add(0, VarOp(kVar0 + 2, 300000, 0, 0, 0)).Add(0, VarOp(kVar0 + 2, kVar0 + 2, 0, 3, 0)).Build(),
       "var 0:2", "2000000000", std::to_string(static_cast<int32_t>(300000u * 300000u))},
      // A prepared database remainder by 0 makes the cell 1; the plain one 0.
      {"database remainder by 0", CommandListBuilder().Add(0, DbOp(2, 0, 0, 0, 0, 5, 0)).Build(), "user[0][0] n0", "0",
       "1"},
      // Labels are compared as stored: a label whose name holds control codes
      // is not found by a prepared jump to the expanded name.
      {"label names as stored",
       CommandListBuilder()
           .Add(0, VarOp(kVar0 + 3, 1, 0, 0, 0))
           .Add(0, {C::JumpToLabel}, {"x-20"})
           .Add(0, VarOp(kVar0 + 3, 2, 0, 0, 0))
           .Add(0, {C::Label}, {"x\\v[0]"})  // "x-20" once expanded
           .Add(0, VarOp(kVar0 + 3, 10, 0, 1, 0))
           .Add(0, {C::Label}, {"x-20"})
           .Build(),
       "var 0:3", "11", "1"},
      // A jump into the body of a case: the prepared case line after that
      // body leads to the branch's end, as after any case body; the plain
      // else line still finds its number (0) in the untouched result slot
      // and runs the else body too.
      {"jump into a case body",
       CommandListBuilder()
           .Add(0, VarOp(kVar0 + 3, 1, 0, 0, 0))
           .Add(0, {C::JumpToLabel}, {"inside"})
           .Add(0, If1(kVar0 + 9, 0, 999))
           .Add(0, {C::BranchCase, 1})
           .Add(1, {C::Label}, {"inside"})
           .Add(1, VarOp(kVar0 + 3, 10, 0, 1, 0))
           .Add(0, {C::BranchElse, 0})
           .Add(1, VarOp(kVar0 + 3, 100, 0, 1, 0))
           .Add(0, {C::BranchEnd})
           .Build(),
       "var 0:3", "111", "11"},
  };
  for (const Case& c : cases) {
    const Runs runs = RunBothForms({c.lines});
    auto find = [&](const GameState& s) {
      for (const auto& [name, value] : s.values)
        if (name == c.where) return value;
      return std::string("<missing>");
    };
    EXPECT_EQ(find(runs.plain), c.plain) << c.name;
    EXPECT_EQ(find(runs.prepared), c.prepared) << c.name;
  }
  // Prepared writes pass by the side effects of the plain write: the page
  // refresh request and the value watch.
  RestoreInitialState();
  g_CommonEvents[0].commands = CommandListBuilder().Add(0, VarOp(kVar0 + 1, 5, 0, 0, 0)).Build();
  PrecompileCommonEvents();
  g_Map.eventsDirty = 0;
  EventContext context;
  context.Start(g_CommonEvents[0].commands, -1, 0);
  g_StepCounter = 0;
  context.ExecuteCommands();
  EXPECT_EQ(Var(1), 5);
  EXPECT_EQ(g_Map.eventsDirty, 0);
}

// ---- An import against a run over every common event ----

// A ".common" import prepares the events it adds, and again the earlier
// events whose lines name their self numbers (those lines had no storage
// before and stayed plain): the lines are those a run over every common
// event gives, and the first event's sum wraps as a prepared one does.
TEST_F(PrecompilerTest, AnImportPreparesWhatARunOverEveryEventPrepares) {
  RebuildCommonEventNames();
  g_DataFolder = "Data/";
  g_TestPlay = 0;
  const int32_t added = static_cast<int32_t>(g_CommonEvents.size());
  auto selfOf = [](int32_t event, int32_t slot) { return kCommon1Self0 + (event - 1) * 100 + slot; };
  // The first added event sets its self number 0 to 1,500,000,000; the
  // second is only named.
  CommonEvent first = MakeCommonEvent(
      CommandListBuilder().Add(0, {C::VariableOperation, kSelf0, 1500000000, 0, kLeftConstant}).Build());
  first.name = "Added";
  const CommonEvent second = MakeCommonEvent(CommandListBuilder().Add(0, VarOp(kSelf0 + 1, 4, 0, 0, 0)).Build());
  Put("Data/extra.common", gamefiles::MakeCommonImport({gamefiles::StoredCommonEvent{first},
                                                         gamefiles::StoredCommonEvent{second}}, true));
  g_CommonEvents[0].commands = CommandListBuilder()
                                   .Add(0, {C::CallCommonEventByName, 0, 0}, {"Data/extra.common"})
                                   .Add(0, VarOp(kVar0 + 1, selfOf(added, 0), selfOf(added, 0), 0, 0))
                                   .Add(0, If1(selfOf(added, 0), 2, 1500000000))
                                   .Add(0, {C::BranchCase, 1})
                                   .Add(1, VarOp(kVar0 + 2, 1, 0, 0, 0))
                                   .Add(0, {C::BranchEnd})
                                   .Build();
  // Event 1 names the second added event, and one that is never added.
  g_CommonEvents[1].commands = CommandListBuilder()
                                   .Add(0, VarOp(selfOf(added + 1, 2), kVar0 + 1, 0, 0, 0))
                                   .Add(0, VarOp(kVar0 + 3, selfOf(added + 7, 0), 1, 0, 0))
                                   .Build();
  PrecompileCommonEvents();
  EXPECT_TRUE(g_CommonEvents[0].commands[1].targets.empty());  // no storage yet: plain
  EventContext& context = ForegroundContext();
  context.Reset(false);
  context.isForeground = 1;
  context.Start(g_CommonEvents[0].commands, -1, 0);
  RunFrames(context, 3);
  EXPECT_TRUE(context.IsIdle());
  ASSERT_EQ(g_CommonEvents.size(), static_cast<size_t>(added) + 2);
  EXPECT_EQ(Var(1), -1294967296);  // the plain form clamps to 2,000,000,000
  EXPECT_EQ(Var(2), 1);
  std::vector<std::vector<EventCommandLine>> imported;
  for (const CommonEvent& e : g_CommonEvents) imported.push_back(e.commands);
  EXPECT_EQ(imported[0][1].Code(), P::FastVariableFirst);
  EXPECT_EQ(imported[1][0].Code(), P::FastVariableFirst);
  EXPECT_TRUE(imported[1][1].targets.empty());
  PrecompileCommonEvents();
  for (size_t e = 0; e < imported.size(); ++e)
    for (size_t i = 0; i < imported[e].size(); ++i) {
      const EventCommandLine& full = g_CommonEvents[e].commands[i];
      EXPECT_EQ(imported[e][i].args, full.args) << "event " << e << " line " << i;
      EXPECT_EQ(imported[e][i].targets, full.targets) << "event " << e << " line " << i;
      EXPECT_EQ(imported[e][i].slots, full.slots) << "event " << e << " line " << i;
    }
  ForegroundContext() = EventContext();
  g_CommonEvents.resize(static_cast<size_t>(added));
  RebuildCommonEventNames();
}

// ---- Prepared codes ----

struct CodeCase {
  const char* name;
  std::vector<EventCommandLine> lines;
  bool testPlay;
  std::vector<int32_t> codes;  // of every line but the end line
  size_t line;                 // a line whose targets are checked
  std::vector<int32_t> targets;
};

TEST_F(PrecompilerTest, PreparedCodesOfTheEdgeCases) {
  const CodeCase cases[] = {
      {"a single comment stays", CommandListBuilder().Add(0, {C::Comment}).Add(0, {C::Wait, 1}).Build(), true,
       {C::Comment, C::Wait}, 0, {}},
      {"a comment run becomes one skip",
       CommandListBuilder().Add(0, {C::Comment}).Add(0, {C::Comment}).Add(0, {C::Comment}).Add(0, {C::Wait, 1}).Build(),
       true, {P::SkipRun, C::Comment, C::Comment, C::Wait}, 0, {2}},
      {"debug text joins a run outside test play",
       CommandListBuilder().Add(0, {C::Comment}).Add(0, {C::DebugText}, {"x"}).Add(0, {C::DebugText}, {"MessageBox:y"}).Build(),
       false, {P::SkipRun, C::Comment, C::DebugText}, 0, {1}},
      {"debug text ends a run in test play",
       CommandListBuilder().Add(0, {C::Comment}).Add(0, {C::DebugText}, {"x"}).Add(0, {C::Comment}).Build(), true,
       {C::Comment, C::DebugText, C::Comment}, 0, {}},
      {"continue outside and inside a loop",
       CommandListBuilder().Add(0, {C::LoopContinue}).Add(0, {C::Loop}).Add(1, {C::LoopContinue}).Add(0, {C::LoopEnd}).Build(),
       true, {C::LoopContinue, C::Loop, P::ContinueJump, P::LoopEndJump}, 2, {1, 3}},
      {"a counted loop of the literal 0",
       CommandListBuilder().Add(0, {C::LoopTimes, 0}).Add(1, {C::LoopBreak}).Add(0, {C::LoopEnd}).Add(0, {C::LoopTimes, kVar0}).Add(0, {C::LoopEnd}).Build(),
       true, {P::LoopJump, P::BreakJump, P::LoopTimesEnd, C::LoopTimes, P::LoopTimesEnd}, 0, {2}},
      {"one condition Equal",
       CommandListBuilder().Add(0, If1(kVar0, 2, 3)).Add(0, {C::BranchCase, 1}).Add(0, {C::BranchEnd}).Build(), true,
       {P::CompareJumpFirst + 2, C::BranchCase, C::BranchEnd}, 1, {PreparedKind::BranchEnd, 2}},
      {"two conditions are prepared in place",
       CommandListBuilder().Add(0, {C::VariableBranch, 2, kVar0 + 1, 3, kConstantRight | 2, kVar0 + 2, kVar0 + 3, 1}).Add(0, {C::BranchCase, 1}).Add(0, {C::BranchCase, 2}).Add(0, {C::BranchEnd}).Build(),
       true, {C::VariableBranch, C::BranchCase, C::BranchCase, C::BranchEnd}, 0, {PreparedKind::Branch, 2, 2, 1, 0, 0, 1, 2, 0, 0, 3, 0}},
      {"a random left operand stays plain",
       CommandListBuilder().Add(0, If1(8000010, 2, 3)).Add(0, {C::BranchCase, 1}).Add(0, {C::BranchElse, 0}).Add(0, {C::BranchEnd}).Build(),
       true, {C::VariableBranch, C::BranchCase, P::FastCase, C::BranchEnd}, 1, {PreparedKind::Jump, 2}},
      {"a variable plus the literal 0",
       CommandListBuilder().Add(0, VarOp(kVar0, kVar0 + 1, 0, 0, 0)).Add(0, VarOp(kVar0, 1, -1, 4, 0)).Build(), true,
       {P::FastVariableFirst, C::VariableOperation}, 0, {PreparedVariable::kOneOperand, 0, 0, 0, 0, 0, 0, 0}},
      {"a label with control codes stays general",
       CommandListBuilder().Add(0, {C::JumpToLabel}, {"a\\v[1]"}).Add(0, {C::Label}, {"a\\v[1]"}).Add(0, {C::JumpToLabel}, {"b"}).Add(0, {C::Label}, {"b"}).Build(),
       true, {C::JumpToLabel, C::Label, C::JumpToLabel, C::Label}, 2, {PreparedKind::Jump, 3, 0}},
  };
  for (const CodeCase& c : cases) {
    g_TestPlay = c.testPlay ? 1 : 0;
    g_CommonEvents[0].commands = c.lines;
    PrecompileCommonEvents();
    const auto& lines = g_CommonEvents[0].commands;
    std::vector<int32_t> codes;
    for (size_t i = 0; i + 1 < lines.size(); ++i) codes.push_back(lines[i].Code());
    EXPECT_EQ(codes, c.codes) << c.name;
    EXPECT_EQ(lines[c.line].targets, c.targets) << c.name;
    // Preparing again gives the same lines.
    const std::vector<EventCommandLine> once = lines;
    PrecompileCommonEvents();
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].args, once[i].args) << c.name << " line " << i;
      EXPECT_EQ(lines[i].targets, once[i].targets) << c.name << " line " << i;
    }
  }
}

TEST_F(PrecompilerTest, DatabaseNamesAreResolvedOnceOnTheUserDatabaseOnly) {
  EventCommandLine user;
  user.args = {C::DbOperation, 0, 0, 0, 1 << 16 | 1 << 17 | 1 << 18 | 2 << 8 | 1 << 12, kVar0 + 1};
  user.strings = {"", "Items", "盾", "重さ"};
  EventCommandLine changeable = user;
  changeable.args[4] = 1 << 16 | 1 << 17 | 1 << 18 | 0 << 8 | 1 << 12;
  EventCommandLine unknown = user;
  unknown.strings[1] = "NoSuchType";
  g_CommonEvents[0].commands = {user, changeable, unknown, CommandListBuilder().Build()[0]};
  PrecompileCommonEvents();
  const auto& lines = g_CommonEvents[0].commands;
  EXPECT_EQ(lines[0].args, (std::vector<int32_t>{P::FastDbRead, 0, 1, 2, 2 << 8 | 1 << 12, kVar0 + 1}));
  // The changeable database keeps its data name: never prepared.
  EXPECT_EQ(lines[1].Code(), C::DbOperation);
  EXPECT_EQ(lines[1].args[1], 0);
  EXPECT_TRUE(lines[1].targets.empty());
  EXPECT_EQ(lines[2].args, unknown.args);

  // A name-level mark in the data or the field is no place for a number
  // found by name; preparing again gives the same lines.
  constexpr int32_t kAllNames = 1 << 16 | 1 << 17 | 1 << 18, kUserRead = 2 << 8 | 1 << 12;
  EventCommandLine fieldLevel = user;  // the field number of "重さ"
  fieldLevel.args[2] = -3;
  EventCommandLine dataLevel = user;  // the data number of "盾"
  dataLevel.args[3] = -3;
  EventCommandLine unknownField = fieldLevel;  // no such field: stays plain
  unknownField.strings[3] = "Items";
  g_CommonEvents[0].commands = {fieldLevel, dataLevel, unknownField, CommandListBuilder().Build()[0]};
  PrecompileCommonEvents();
  const std::vector<EventCommandLine> once = lines;
  EXPECT_EQ(lines[0].args, (std::vector<int32_t>{C::DbOperation, 0, -3, 2, kAllNames | kUserRead, kVar0 + 1}));
  EXPECT_EQ(lines[1].args, (std::vector<int32_t>{C::DbOperation, 0, 1, -3, kAllNames | kUserRead, kVar0 + 1}));
  EXPECT_EQ(lines[2].args, (std::vector<int32_t>{C::DbOperation, 0, -3, 0, kAllNames | kUserRead, kVar0 + 1}));
  PrecompileCommonEvents();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].args, once[i].args) << "line " << i;
    EXPECT_EQ(lines[i].targets, once[i].targets) << "line " << i;
  }
}

// ---- Mended faults ----

// A single comparison whose operation never holds (7..15) runs its else
// case, as in the plain form (it got a code the dispatch did not know, which
// skipped every case).
TEST_F(PrecompilerTest, SingleComparisonThatNeverHoldsRunsTheElseCase) {
  for (int32_t op : {7, 9, 15}) {
    const auto lines = CommandListBuilder()
                           .Add(0, If1(kVar0 + 1, op, 0))
                           .Add(0, {C::BranchCase, 1})
                           .Add(1, VarOp(kVar0 + 2, 1, 0, 0, 0))
                           .Add(0, {C::BranchElse, 0})
                           .Add(1, VarOp(kVar0 + 2, 2, 0, 0, 0))
                           .Add(0, {C::BranchEnd})
                           .Build();
    const Runs runs = RunBothForms({lines});
    EXPECT_EQ(FirstDifference(runs.plain, runs.prepared), "") << op;
    EXPECT_EQ(Var(2), 2) << op;
  }
}

// Rows inserted before a cell, a type grown under it and rows removed from
// under it while a prepared event runs: its slots follow the cells (a stale
// slot reads the row that moved, or freed rows, which the sanitizer build
// reports).
TEST_F(PrecompilerTest, RowChangesUnderARunningPreparedEvent) {
  constexpr int32_t kInsert = 0 << 12, kRemove = 1 << 12;
  constexpr int32_t kInitialField0 = 7;  // the changeable type's initial number
  const auto lines =
      CommandListBuilder()
          .Add(0, VarOp(kVar0 + 8, 3, 0, 0, 0))  // user[0][1] as stored
          .Add(0, VarOp(kVar0 + 9, 600, 0, 0, 0))
          .Add(0, VarOp(kVar0 + 4, 100, 0, 0, 0))
          .Add(0, VarOp(kSelf0 + 10, kInitialField0, 0, 0, 0))
          .Add(0, VarOp(kVar0 + 1, 0, 0, 0, 0))
          .Add(0, VarOp(kVar0 + 2, 0, 0, 0, 0))
          .Add(0, {C::LoopTimes, 4})
          .Add(1, If1(kUserCell + 100, 2, kVar0 + 8, false))
          .Add(1, {C::BranchCase, 1})
          .Add(2, VarOp(kVar0 + 1, 1, 0, 1, 0))
          .Add(1, {C::BranchEnd})
          .Add(1, DbOp(2, 0, 0, 1, 0, 1, 1))  // user[0][1] += 1
          .Add(1, VarOp(kVar0 + 8, 1, 0, 1, 0))
          .Add(1, DbOp(2, 0, 0, kVar0 + 9, 0, 0, 9))  // grows the user type
          .Add(1, VarOp(kVar0 + 9, 1, 0, 1, 0))
          .Add(1, DbOp(0, 0, 0, 1, 0, 0, kVar0 + 4))  // changeable[0][1] := var4
          .Add(1, VarOp(kVar0 + 4, 1, 0, 1, 0))
          .Add(1, {C::DbInsertRemove, 0, 0, 0, kInsert, 2})  // fresh rows 0 and 1
          .Add(1, If1(kSelf0 + 10, 2, kChangeableCell + 100, false))
          .Add(1, {C::BranchCase, 1})
          .Add(2, VarOp(kVar0 + 2, 1, 0, 1, 0))
          .Add(1, {C::BranchEnd})
          .Add(1, DbOp(0, 1, 0, kUserCell + 100, 0, 0, kVar0 + 5))  // row from a user cell
          .Add(0, {C::LoopEnd})
          .Add(0, {C::DbInsertRemove, 0, 0, 0, kRemove, 100})  // every changeable row gone
          .Add(0, If1(kSelf0 + 10, 2, kChangeableCell + 100, false))
          .Add(0, {C::BranchCase, 1})
          .Add(1, VarOp(kVar0 + 3, 1, 0, 0, 0))
          .Add(0, {C::BranchElse, 0})
          .Add(1, VarOp(kVar0 + 3, 2, 0, 0, 0))
          .Add(0, {C::BranchEnd})
          .Build();
  const Runs runs = RunBothForms({lines});
  EXPECT_GT(runs.preparedLines, 5u);
  EXPECT_EQ(FirstDifference(runs.plain, runs.prepared), "");
  EXPECT_EQ(Var(1), 4);
  EXPECT_EQ(Var(2), 4);
  EXPECT_EQ(Var(3), 1);
  EXPECT_EQ(g_UserDatabase.DataCount(0), 604);
}

// A copied prepared list (the reserved and AutoRun common events run copies)
// reads its own literals, not those of the list it was copied from.
TEST_F(PrecompilerTest, CopiedPreparedLinesResolveTheirOwnLiterals) {
  g_CommonEvents[0].commands = CommandListBuilder().Add(0, VarOp(kVar0 + 1, 7, 5, 0, 0)).Build();
  PrecompileCommonEvents();
  EventContext context;
  context.StartOwnCopy(g_CommonEvents[0].commands, -1, 0);
  g_CommonEvents[0].commands = CommandListBuilder().Build();  // the original lines are freed
  RunFrames(context, 1);
  EXPECT_EQ(Var(1), 12);
}

TEST_F(PrecompilerTest, ValueWatchInTestPlayLeavesEveryEventPlain) {
  g_CommonEvents[0].commands = CommandListBuilder().Add(0, VarOp(kVar0, 1, 0, 0, 0)).Build();
  g_CommonEvents[1].commands = CommandListBuilder().Add(0, {C::DebugText}, {"ValWatch:ON=2000000"}).Build();
  g_TestPlay = 1;
  PrecompileCommonEvents();
  EXPECT_EQ(g_CommonEvents[0].commands[0].Code(), C::VariableOperation);
  EXPECT_TRUE(g_CommonEvents[0].commands[0].targets.empty());
  g_TestPlay = 0;
  PrecompileCommonEvents();
  EXPECT_EQ(g_CommonEvents[0].commands[0].Code(), P::FastVariableFirst);
}

}  // namespace
