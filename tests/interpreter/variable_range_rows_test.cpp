// Ranges of the variable operation over database cells: the walk of a held
// row's cells in place against every target taken as a lone one, on random
// ranges, operations and operands, compared whole (both databases, the
// variables, the reports, the random sequence and the access state). Lines
// without a range: their direct path against the range walk, compared the
// same way on random targets of every kind.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <tuple>

#include "gamedata/database/database.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/variable_arithmetic.h"
#include "services/game_random.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "services/debug_text.h"
#include "tests/support/database_writer.h"

namespace {

using gamefiles::CommandListBuilder;

constexpr int32_t kRowsUserBase = 1000000000, kRowsChangeableBase = 1100000000;
constexpr int32_t kRowsClamp = 0x1, kRowsReal = 0x2, kRowsLeftConst = 0x4, kRowsRightConst = 0x8,
                  kRowsLeftIndirect = 0x20, kRowsRange = 0x10000;

// The same operation over the same range, run twice from the same start.
struct RowsCase {
  int32_t first, count, a, b, flags;
};

class VariableRangeRowsTest : public InterpreterTest {
 protected:
  // The reports are recorded while the game runs, and not drawn: a drawn
  // report loads a font here, and hundreds of them took most of the tests'
  // time. (The interpreter fixture's tear-down puts the error box back.)
  void SetUp() override {
    InterpreterTest::SetUp();
    SetErrorBoxPresenter({[] { return true; }, nullptr});
  }
  void TearDown() override {
    RegisterVariableCommands();
    InterpreterTest::TearDown();
  }

  // The walk the next run's lines take: the interpreter runs them through a
  // handler that passes it, as the game's handler passes the default one.
  static VariableOperationWalk walk_;
  static bool OperateWithChosenWalk(EventContext& context, const EventCommandLine& line) {
    OperateOnVariables(context, line, walk_);
    return true;
  }

  // A User database of number, text and slotless fields, a number field
  // whose cell the rows lack, a type of texts only; a Changeable one of
  // numbers and texts. Cells hold values from the whole range.
  void MakeDatabases(std::mt19937& random) {
    auto cell = [&random]() {
      const int32_t picks[] = {0, 1, -1, 999999, -999999, 2000000000, -2000000000, INT32_MIN, INT32_MAX};
      return random() % 3 == 0 ? picks[random() % 9] : static_cast<int32_t>(random() % 2001) - 1000;
    };
    auto rows = [&](size_t count, size_t numbers) {
      std::vector<std::vector<int32_t>> out(count);
      for (auto& row : out)
        for (size_t k = 0; k < numbers; ++k) row.push_back(cell());
      return out;
    };
    user_.types.clear();
    user_.typeDefs.clear();
    gamefiles::AddSimpleType(user_, {"Mixed", {1000, 2000, 1001, 1009, 0, 1002}, rows(4, 4), {}, {}, {}, {3, 0, 4, 0, 0, 5}, 0});
    gamefiles::AddSimpleType(user_, {"Texts", {2000, 2001}, {}, {{"a", "b"}, {"c", "d"}}, {}, {}, {}, 0});
    gamefiles::AddSimpleType(user_, {"Numbers", {1000, 1001, 1002}, rows(3, 3), {}, {}, {}, {7, 8, 9}, 0});
    changeable_.types.clear();
    changeable_.typeDefs.clear();
    gamefiles::AddSimpleType(changeable_, {"Kept", {1000, 1001, 2000}, rows(3, 2), {}, {}, {}, {}, 0});
    gamefiles::AddSimpleType(changeable_, {"Empty", {1000}, {}, {}, {}, {}, {}, 0});
    user_.kind = g_UserDatabase.kind;
    user_.links = g_UserDatabase.links;
    changeable_.kind = g_ChangeableDatabase.kind;
    changeable_.links = g_ChangeableDatabase.links;
    for (int32_t& v : variables_) v = cell();
  }

  // Runs the case from the databases made last, and describes all it left.
  std::string RunAndDescribe(const RowsCase& c, bool inPlace) {
    return RunLineAndDescribe({c.first, c.a, c.b, c.flags, c.count}, {.heldRowsInPlace = inPlace}, -1);
  }
  // Runs one line (args after the code) from the databases, variables and
  // texts made last, in common event commonEventId (-1: none), and describes
  // all it left.
  std::string RunLineAndDescribe(const std::vector<int32_t>& args, VariableOperationWalk walk, int32_t commonEventId) {
    g_UserDatabase.CopyFrom(user_);
    g_ChangeableDatabase.CopyFrom(changeable_);
    // The system variables and character attributes a line may write, as
    // the fixture made them.
    if (!startRecord_) {
      startRecord_.emplace(record_, world_, runtime_, presentation_);
      system_.CopyFrom(g_SystemDatabase);
    }
    std::tie(record_, world_, runtime_, presentation_) = *startRecord_;
    g_SystemDatabase.CopyFrom(system_);
    Game_Variables fresh;
    g_Variables.MoveFrom(fresh);
    g_Variables.systemState = &record_;
    for (int32_t v = 0; v < kGameVariables; ++v) SetVar(v, variables_[static_cast<size_t>(v)]);
    for (int32_t s = 0; s < kDescribedTexts; ++s) g_Variables.SetString(kStr0 + s, nullptr, "text" + std::to_string(s));
    GameRandom(RandomMode::Set, 12345);
    ClearRecordedErrorReports();
    g_Map.eventsDirty = 0;
    g_Variables.selectedMapId = -7;
    before_ = Describe();
    walk_ = walk;
    FindCommand(EventCommandCode::VariableOperation);  // the game's handlers first, then this one over them
    RegisterCommand(EventCommandCode::VariableOperation, HandlerKind::Continue, OperateWithChosenWalk);
    std::vector<int32_t> line = args;
    line.insert(line.begin(), EventCommandCode::VariableOperation);
    auto lines = CommandListBuilder().Add(0, line).Build();
    EventContext context;
    context.Start(lines, -1, commonEventId);
    RunFrames(context, 1);
    RegisterVariableCommands();
    return Describe();
  }

  static constexpr int32_t kGameVariables = 10;
  static constexpr int32_t kDescribedVariables = kGameVariables + 2;  // two ids past them
  static constexpr int32_t kDescribedTexts = 3;
  static constexpr int32_t kCommon1Self0 = 15000100;

  static std::string Describe() {
    std::ostringstream out;
    // First: the reads of variables below take the map chosen for access.
    out << "dirty " << g_Map.eventsDirty << " map " << g_Variables.selectedMapId << '\n';
    for (Database* db : {&g_UserDatabase, &g_ChangeableDatabase}) {
      for (const DatabaseTypeValues& type : db->types) {
        out << "type rows " << type.data.size() << ":";
        for (const DatabaseData& row : type.data) {
          for (int32_t n : row.numbers) out << ' ' << n;
          for (const std::string& s : row.strings) out << " '" << s << "'";
          out << " |";
        }
        out << '\n';
      }
    }
    out << "reports " << RecordedErrorReports().size() << '\n';
    for (const ErrorReport& r : RecordedErrorReports()) out << r.line1 << " / " << r.line2 << " / " << r.line3 << '\n';
    // The stores a lone target writes, read where a read reports nothing.
    auto slot = [&out](int32_t id) {
      const int32_t* value = g_Variables.FindNumberSlot(id, -1);
      out << id << '=' << (value ? std::to_string(*value) : std::string("none")) << ' ';
    };
    for (int32_t v = 0; v < kDescribedVariables; ++v) slot(kVar0 + v);
    for (int32_t k = 0; k < 4; ++k) slot(kVar0 + 100000 + k);  // spare set 1 (3 rows)
    for (int32_t k = 0; k < 6; ++k) slot(kCommon1Self0 + k);
    for (int32_t k = 0; k < 4; ++k) out << "system " << g_Variables.GetNumber(9000000 + k) << ' ';
    for (int32_t s = 0; s < kDescribedTexts; ++s) out << "S" << s << "='" << g_Variables.GetString(kStr0 + s) << "' ";
    out << '\n';
    out << "random " << GameRandom(RandomMode::Get) << " next " << GameRandom(RandomMode::Next) << '\n';
    return out.str();
  }

  Database user_, changeable_, system_;
  std::string before_;  // the description just before the last run
  std::array<int32_t, kGameVariables> variables_{};
  std::optional<std::tuple<SystemVariableRecord, FakeMapWorld, FakeRuntime, FakePresentation>> startRecord_;
};

VariableOperationWalk VariableRangeRowsTest::walk_;

TEST_F(VariableRangeRowsTest, WalkingHeldRowsInPlaceChangesNothingATargetByTargetRangeGives) {
  std::mt19937 random(20261216);
  int changed = 0;
  for (int round = 0; round < 400; ++round) {
    MakeDatabases(random);
    const bool changeable = random() % 3 == 0;
    const int32_t type = static_cast<int32_t>(random() % (changeable ? 3 : 4));
    const int32_t first = (changeable ? kRowsChangeableBase : kRowsUserBase) + type * 1000000 +
                          static_cast<int32_t>(random() % 6) * 100 + static_cast<int32_t>(random() % 8);
    // Mostly a few rows; some ranges run into the next types.
    const int32_t count = random() % 8 == 0 ? static_cast<int32_t>(random() % 1100000) : static_cast<int32_t>(random() % 700);
    // Operands: constants, normal variables, cells of the range itself (read
    // while the range writes them), other cells, and an indirect read.
    auto operand = [&](int32_t& value, int32_t constFlag, bool& constant) {
      switch (random() % 5) {
        case 0: value = kVar0 + static_cast<int32_t>(random() % 4); constant = false; break;
        case 1: value = first + static_cast<int32_t>(random() % 3); constant = false; break;
        case 2:  // any cell of the first rows: before, inside or past the range; held or not
          value = (random() % 2 ? kRowsUserBase : kRowsChangeableBase) + static_cast<int32_t>(random() % 3) * 1000000 +
                  static_cast<int32_t>(random() % 5) * 100 + static_cast<int32_t>(random() % 4);
          constant = false;
          break;
        default: value = static_cast<int32_t>(random() % 2001) - 1000; constant = true; break;
      }
      return constant ? constFlag : 0;
    };
    RowsCase c{first, count, 0, 0, kRowsRange};
    bool leftConstant = false, rightConstant = false;
    c.flags |= operand(c.a, kRowsLeftConst, leftConstant);
    c.flags |= operand(c.b, kRowsRightConst, rightConstant);
    if (!leftConstant && random() % 6 == 0) c.flags |= kRowsLeftIndirect;
    if (random() % 4 == 0) c.flags |= kRowsReal;
    if (random() % 4 == 0) c.flags |= kRowsClamp;
    c.flags |= static_cast<int32_t>(random() % 14) << 8;                                 // assignment, past Cosine too
    c.flags |= static_cast<int32_t>(random() % 3 == 0 ? VariableCalcOp::Random : random() % 8) << 12;
    SCOPED_TRACE(::testing::Message() << "round " << round << " first " << c.first << " count " << c.count << " a " << c.a
                                      << " b " << c.b << " flags " << std::hex << c.flags);
    const std::string targetByTarget = RunAndDescribe(c, false);
    const std::string inPlace = RunAndDescribe(c, true);
    ASSERT_EQ(inPlace, targetByTarget);
    if (inPlace != before_) ++changed;
  }
  // Most cases changed something: a comparison of untouched states would
  // show nothing.
  EXPECT_GT(changed, 300);
}

// A cell the debug window watches, inside a range walked in place, is
// written through the watched path: its line appears, and the cells around
// it get their values all the same.
TEST_F(VariableRangeRowsTest, AWatchedCellInsideARangeShowsItsLine) {
  std::mt19937 random(7);
  MakeDatabases(random);
  const int32_t set = kRowsRange | kRowsLeftConst | kRowsRightConst;  // Set, A + B
  const int32_t watched = kRowsUserBase + 2 * 1000000 + 1 * 100 + 1;  // Numbers, row 1, field 1
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace);
    g_DebugWindowOpen = 1;
    g_ValWatchSet = {watched};
    g_DebugText.clear();
    const std::string described = RunAndDescribe({kRowsUserBase + 2 * 1000000, 299, 40, 2, set}, inPlace);
    g_DebugWindowOpen = 0;
    g_ValWatchSet.clear();
    EXPECT_NE(g_DebugText.find(std::to_string(watched) + " = 42"), std::string::npos) << g_DebugText;
    for (int32_t row = 0; row < 3; ++row)
      for (int32_t field = 0; field < 3; ++field) EXPECT_EQ(g_UserDatabase.GetNumber(2, row, field), 42);
  }
}

// A line without a range takes its direct path: on random lone targets of
// every kind (variables in and past the game's, spare and self ones, this
// event's and this common event's, system variables, texts, random numbers,
// database cells held, in missing rows, types and fields, the database
// form, literals; direct or indirect), operands, operations and options,
// it leaves all that the range walk leaves for one target.
class VariableLoneTargetTest : public VariableRangeRowsTest {};

TEST_F(VariableLoneTargetTest, TheDirectPathChangesNothingTheRangeWalkGivesForOneTarget) {
  std::mt19937 random(1612);
  auto pick = [&random](std::initializer_list<int32_t> ids) { return ids.begin()[random() % ids.size()]; };
  auto databaseCell = [&random]() {
    return (random() % 2 ? kRowsUserBase : kRowsChangeableBase) + static_cast<int32_t>(random() % 4) * 1000000 +
           static_cast<int32_t>(random() % 6) * 100 + static_cast<int32_t>(random() % 7);
  };
  auto anyId = [&]() {
    switch (random() % 11) {
      case 0:
      case 1: return kVar0 + static_cast<int32_t>(random() % kDescribedVariables);
      case 2: return kVar0 + 100000 + static_cast<int32_t>(random() % 4);
      case 3: return pick({1100000, 1100001, 1600000, 1600003, 1600005, kCommon1Self0 + 2, 1500000});
      case 4: return kStr0 + static_cast<int32_t>(random() % kDescribedTexts);
      case 5: return 8000000 + static_cast<int32_t>(random() % 100);
      case 6: return 9000000 + static_cast<int32_t>(random() % 4);
      case 7:
      case 8: return databaseCell();
      case 9: return pick({0, 5, 999999, -3, INT32_MIN, INT32_MAX});
      default: return pick({1200000, 9180000, 1099999999, 1500000000});
    }
  };
  int changed = 0, reported = 0;
  for (int round = 0; round < 1500; ++round) {
    MakeDatabases(random);
    // Variables that hold ids sometimes: the targets and operands read
    // through them.
    for (int32_t& v : variables_)
      if (random() % 2) v = anyId();
    std::vector<int32_t> args = {anyId(), anyId(), anyId()};
    int32_t flags = 0;
    if (random() % 3 == 0) flags |= kRowsLeftConst;
    if (random() % 3 == 0) flags |= kRowsRightConst;
    if (random() % 5 == 0) flags |= 0x10;  // target indirect
    if (random() % 6 == 0) flags |= kRowsLeftIndirect;
    if (random() % 6 == 0) flags |= 0x40;  // right indirect
    if (random() % 4 == 0) flags |= kRowsReal;
    if (random() % 4 == 0) flags |= kRowsClamp;
    flags |= static_cast<int32_t>(random() % 16) << 8 | static_cast<int32_t>(random() % 16) << 12;
    if (random() % 8 == 0) args[0] = kRowsChangeableBase;  // the database form: type, row, field after
    // The range flag with no further target: a count of 0 or below, or the
    // database form's type 0.
    if (random() % 8 == 0) flags |= kRowsRange;
    args.push_back(flags);
    if (args[0] == kRowsChangeableBase || random() % 4 == 0 || (flags & kRowsRange)) {
      if (args[0] != kRowsChangeableBase) args.push_back(pick({0, -1, INT32_MIN}));
      else args.push_back((flags & kRowsRange) ? 0 : pick({0, 1, kVar0}));
      args.push_back(pick({0, 1, 4, kVar0 + 1}));
      args.push_back(pick({0, 1, 2, 5}));
    }
    const int32_t commonEventId = random() % 2 ? 1 : -1;
    SCOPED_TRACE(::testing::Message() << "round " << round << " args " << ::testing::PrintToString(args)
                                      << " common " << commonEventId);
    const std::string rangeWalk = RunLineAndDescribe(args, {.loneTargetsDirect = false}, commonEventId);
    const std::string direct = RunLineAndDescribe(args, {}, commonEventId);
    ASSERT_EQ(direct, rangeWalk);
    if (direct != before_) ++changed;
    if (!RecordedErrorReports().empty()) ++reported;
  }
  // Most lines changed something, and many reported: neither comparison is
  // of untouched states alone.
  EXPECT_GT(changed, 1000);
  EXPECT_GT(reported, 200);
}

}  // namespace
