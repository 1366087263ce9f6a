// The variable operation command: every calculation and assignment form in
// integer and real arithmetic, clamps, random numbers, angles, division by
// zero and the INT_MIN cases, ranges, indirection, texts and errors.
#include <gtest/gtest.h>

#include <climits>

#include "interpreter/variable_arithmetic.h"
#include "services/game_random.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

constexpr int32_t kClamp = 0x1, kReal = 0x2, kLeftConst = 0x4, kRightConst = 0x8, kTargetIndirect = 0x10,
                  kLeftIndirect = 0x20, kRightIndirect = 0x40, kRange = 0x10000;
constexpr int32_t kConsts = kLeftConst | kRightConst;

int32_t Flags(int32_t assign, int32_t calc, int32_t extra = kConsts) { return extra | assign << 8 | calc << 12; }

class VariableOperationTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(3, MakeCommonEvent({})));
  }
  // Runs one command line (args after the code) in a fresh context.
  void Run(std::vector<int32_t> args, int32_t commonEventId = -1) {
    args.insert(args.begin(), EventCommandCode::VariableOperation);
    auto lines = CommandListBuilder().Add(0, args).Build();
    EventContext context;
    context.Start(lines, -1, commonEventId);
    RunFrames(context, 1);
  }
  // target := (a calc b), combined by assign with the target's value t.
  int32_t Compute(int32_t t, int32_t assign, int32_t calc, int32_t a, int32_t b, int32_t extra = kConsts) {
    SetVar(0, t);
    Run({kVar0, a, b, Flags(assign, calc, extra)});
    return Var(0);
  }
};

struct Case {
  int32_t t, assign, calc, a, b, expected;
};

TEST_F(VariableOperationTest, IntegerOperatorTable) {
  namespace A = VariableAssignOp;
  namespace K = VariableCalcOp;
  const Case cases[] = {
      // Calculations, assigned with Set.
      {0, A::Set, K::Add, 2, 3, 5},
      {0, A::Set, K::Add, 1500000000, 1500000000, 2000000000},
      {0, A::Set, K::Subtract, -1500000000, 1500000000, -2000000000},
      {0, A::Set, K::Subtract, 2, 7, -5},
      {0, A::Set, K::Multiply, 60000, 60000, 2000000000},
      {0, A::Set, K::Multiply, -7, 6, -42},
      {0, A::Set, K::Divide, 7, 2, 3},
      {0, A::Set, K::Divide, -7, 2, -3},
      {0, A::Set, K::Divide, 9, 0, 9},
      {0, A::Set, K::Divide, INT_MIN, -1, INT_MIN},
      {0, A::Set, K::Remainder, 7, 3, 1},
      {0, A::Set, K::Remainder, -7, 3, -1},
      {0, A::Set, K::Remainder, 7, 0, 0},
      {0, A::Set, K::Remainder, INT_MIN, -1, 0},
      {0, A::Set, K::BitAnd, 12, 10, 8},
      {0, A::Set, 7, 12, 10, 0},
      {0, A::Set, 15, 12, 10, 0},
      // Assignments with the calculation result r = a + b.
      {10, A::Add, K::Add, 5, 0, 15},
      {1500000000, A::Add, K::Add, 1500000000, 0, 2000000000},
      {10, A::Subtract, K::Add, 5, 0, 5},
      {-1500000000, A::Subtract, K::Add, 1500000000, 0, -2000000000},
      {10, A::Multiply, K::Add, 5, 0, 50},
      {-100000, A::Multiply, K::Add, 100000, 0, -2000000000},
      {10, A::Divide, K::Add, 3, 0, 3},
      {10, A::Divide, K::Add, 0, 0, 10},
      {INT_MIN, A::Divide, K::Add, -1, 0, INT_MIN},
      {10, A::Remainder, K::Add, 3, 0, 1},
      {10, A::Remainder, K::Add, 0, 0, 0},
      {INT_MIN, A::Remainder, K::Add, -1, 0, 0},
      {10, A::AtLeast, K::Add, 5, 0, 10},
      {10, A::AtLeast, K::Add, 15, 0, 15},
      {10, A::AtMost, K::Add, 5, 0, 5},
      {10, A::AtMost, K::Add, 15, 0, 10},
      {10, A::Absolute, K::Add, -15, 0, 15},
      {10, A::Absolute, K::Subtract, INT_MIN, 0, 2000000000},  // the subtraction clamps first
      {10, A::Absolute, K::Divide, INT_MIN, -1, 2000000000},   // |INT_MIN| clamps too
      {10, A::Angle, K::Add, 0, 10, 900},
      {10, A::Angle, K::Add, -10, 0, 1800},
      {10, A::Angle, K::Add, 0, -10, 2700},
      {10, A::Angle, K::Add, 0, 0, 0},
      {10, A::Angle, K::Add, 10, 10, 450},
      {10, A::Sine, K::Add, 900, 0, 1000},
      {10, A::Sine, K::Add, 300, 0, 499},  // the stored pi is a little small: 499.99999...
      {10, A::Sine, K::Add, 2700, 0, -1000},
      {10, A::Cosine, K::Add, 900, 0, 0},
      {10, A::Cosine, K::Add, 0, 0, 1000},
      {10, A::Cosine, K::Add, 1800, 0, -1000},
      // Assignment codes 12..15 store nothing.
      {10, 12, K::Add, 5, 0, 10},
      {10, 15, K::Add, 5, 0, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Compute(c.t, c.assign, c.calc, c.a, c.b), c.expected)
        << "t=" << c.t << " assign=" << c.assign << " calc=" << c.calc << " a=" << c.a << " b=" << c.b;
}

TEST_F(VariableOperationTest, RealOperatorTable) {
  namespace A = VariableAssignOp;
  namespace K = VariableCalcOp;
  const Case cases[] = {
      {0, A::Set, K::Divide, 7, 2, 3},
      {0, A::Set, K::Divide, -7, 2, -3},
      {0, A::Set, K::Divide, 7, 0, 7},
      {10, A::Multiply, K::Divide, 5, 2, 25},      // 10 x 2.5
      {10, A::Add, K::Divide, 5, 2, 12},           // trunc(12.5)
      {10, A::Subtract, K::Divide, 5, 2, 7},       // trunc(7.5)
      {10, A::Divide, K::Divide, 5, 2, 4},         // 10 / 2.5
      {10, A::Divide, K::Add, 0, 0, 10},           // x = 0 counts as 1
      {10, A::Remainder, K::Divide, 7, 2, 1},      // 10 % trunc(3.5)
      {10, A::Remainder, K::Divide, 1, 2, 0},      // trunc(0.5) = 0 counts as 1
      {10, A::AtLeast, K::Divide, 21, 2, 10},      // 10.5 > 10: trunc 10
      {10, A::AtLeast, K::Divide, 23, 2, 11},
      {10, A::AtMost, K::Divide, 19, 2, 9},
      {10, A::Absolute, K::Divide, -7, 2, 3},
      {0, A::Set, K::Multiply, 60000, 60000, 2000000000},
      {100000, A::Multiply, K::Add, 100000, 0, 2000000000},
      {-100000, A::Multiply, K::Add, 100000, 0, -2000000000},
      {1500000000, A::Add, K::Add, 1500000000, 0, 2000000000},
      {0, A::Set, K::Random, 1, 5, 0},
      {0, A::Set, K::Remainder, 7, 0, 0},
      {0, A::Set, K::BitAnd, 12, 10, 8},
      {0, A::Angle, K::Add, 0, 10, 900},
      {0, A::Sine, K::Divide, 1801, 2, 999},       // sin(90.05 degrees) x 1000 from x = 900.5
      {0, A::Set, K::Subtract, 7, 2, 5},
      {0, A::Set, K::Subtract, -3, 2, -5},
      {10, A::Add, K::Subtract, 2, 7, 5},
      {0, A::Cosine, K::Add, 0, 0, 1000},
      {0, A::Cosine, K::Add, 1800, 0, -1000},
      {0, A::Cosine, K::Divide, 3601, 2, -999},    // cos(180.05 degrees) x 1000 from x = 1800.5
      // Assignment codes 12..15 store nothing.
      {10, 12, K::Divide, 5, 2, 10},
      {10, 15, K::Add, 5, 0, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Compute(c.t, c.assign, c.calc, c.a, c.b, kConsts | kReal), c.expected)
        << "t=" << c.t << " assign=" << c.assign << " calc=" << c.calc << " a=" << c.a << " b=" << c.b;
}

TEST_F(VariableOperationTest, ClampSixDigits) {
  EXPECT_EQ(Compute(0, VariableAssignOp::Set, VariableCalcOp::Add, 1234567, 0, kConsts | kClamp), 999999);
  EXPECT_EQ(Compute(0, VariableAssignOp::Set, VariableCalcOp::Add, -1234567, 0, kConsts | kClamp), -999999);
  EXPECT_EQ(Compute(0, VariableAssignOp::Angle, VariableCalcOp::Add, -10, 0, kConsts | kClamp), 1800);
}

TEST_F(VariableOperationTest, RandomNumbersLieBetweenTheOperands) {
  GameRandom(RandomMode::Set, 12345);
  for (int i = 0; i < 200; ++i) {
    const int32_t v = Compute(0, VariableAssignOp::Set, VariableCalcOp::Random, 5, 1);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 5);
  }
  EXPECT_EQ(Compute(0, VariableAssignOp::Set, VariableCalcOp::Random, 7, 7), 7);
  // The draw decides: the smaller operand plus the draw modulo the width.
  EXPECT_EQ(RandomBetween(5, 1, 12), 1 + 12 % 5);
  // The width is taken in 32 bits and wraps: INT_MIN - INT_MAX is 1, and
  // -2e9 - 2e9 is 294,967,296.
  EXPECT_EQ(RandomBetween(INT_MIN, INT_MAX, 3), INT_MIN + 1);
  EXPECT_EQ(RandomBetween(-2000000000, 2000000000, 4000000000u), -2000000000 + 165425139);
}

TEST_F(VariableOperationTest, OperandsFromVariablesTextsAndIndirection) {
  SetVar(1, 30);
  SetVar(2, 12);
  SetVar(3, kVar0 + 1);  // holds the id of variable 1
  g_Variables.SetString(3000001, nullptr, " 25 coins");
  // Both operands from variables.
  SetVar(0, 0);
  Run({kVar0, kVar0 + 1, kVar0 + 2, Flags(VariableAssignOp::Set, VariableCalcOp::Subtract, 0)});
  EXPECT_EQ(Var(0), 18);
  // A text operand counts as its leading integer.
  Run({kVar0, 3000001, 5, Flags(VariableAssignOp::Set, VariableCalcOp::Add, kRightConst)});
  EXPECT_EQ(Var(0), 30);
  // Indirect left operand: variable 3 names variable 1.
  Run({kVar0, kVar0 + 3, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add, kLeftIndirect | kRightConst)});
  EXPECT_EQ(Var(0), 30);
  // Indirect target: variable 3 names variable 1, which receives the value.
  Run({kVar0 + 3, 7, 0, Flags(VariableAssignOp::Add, VariableCalcOp::Add, kConsts | kTargetIndirect)});
  EXPECT_EQ(Var(1), 37);
  EXPECT_EQ(Var(3), kVar0 + 1);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(VariableOperationTest, IndirectionErrorsEndTheCommand) {
  // Each line runs over a range of three targets; the error ends the command,
  // so neither its first target nor a later one is written.
  struct ErrorCase {
    int32_t target, flags;
    std::string line1;
    int32_t watched;  // a variable the command would have written had it gone on
  };
  const ErrorCase cases[] = {
      {kVar0, Flags(0, 0, kLeftIndirect | kRightConst), "変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > 12", 1},
      {kVar0, Flags(0, 0, kRightIndirect), "変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > 12", 1},
      // The target variable 4 holds 12, not an id; variable 5, the range's
      // next target, names variable 7.
      {kVar0 + 4, Flags(0, 0, kConsts | kTargetIndirect), "変数操作エラーD：999999以下の場所に格納しようとしました > 12", 7},
  };
  for (const ErrorCase& c : cases) {
    ClearRecordedErrorReports();
    SetVar(0, 99);
    SetVar(1, 0);
    SetVar(4, 12);  // a value below the variable ids
    SetVar(5, kVar0 + 7);
    SetVar(7, 0);
    Run({c.target, kVar0 + 4, kVar0 + 4, c.flags | kRange, 2});
    ASSERT_EQ(RecordedErrorReports().size(), 1u) << c.line1;
    EXPECT_EQ(RecordedErrorReports()[0].line1, c.line1);
    EXPECT_EQ(RecordedErrorReports()[0].line2, "処理地点:【行 0 】");
    EXPECT_EQ(Var(0), 99) << c.line1;
    EXPECT_EQ(Var(4), 12) << c.line1;
    EXPECT_EQ(Var(c.watched), 0) << c.line1;  // later targets are not processed
  }
}

// 1,000,000, the first variable id, is a place and no error: the command
// goes on to the range's next target.
TEST_F(VariableOperationTest, IndirectionToTheFirstIdIsNoError) {
  struct BoundaryCase {
    const char* what;
    int32_t target, flags, watched;
  } cases[] = {
      {"left operand", kVar0, Flags(0, 0, kLeftIndirect | kRightConst), 1},
      {"right operand", kVar0, Flags(0, 0, kRightIndirect), 1},
      {"target", kVar0 + 4, Flags(0, 0, kConsts | kTargetIndirect), 7},
  };
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecordedErrorReports();
    SetVar(1, -12345);
    SetVar(4, 1000000);
    SetVar(5, kVar0 + 7);
    SetVar(6, kVar0 + 8);  // the range's third target
    SetVar(7, -12345);
    Run({c.target, kVar0 + 4, kVar0 + 4, c.flags | kRange, 2});
    EXPECT_TRUE(RecordedErrorReports().empty());
    EXPECT_NE(Var(c.watched), -12345) << "the range's next target is written";
  }
}

TEST_F(VariableOperationTest, RangeWritesEveryTargetAndSkipsTexts) {
  Run({kVar0 + 5, 4, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add) | kRange, 2});
  EXPECT_EQ(Var(4), 0);
  EXPECT_EQ(Var(5), 4);
  EXPECT_EQ(Var(6), 4);
  EXPECT_EQ(Var(7), 4);
  EXPECT_EQ(Var(8), 0);
  // A range over this common event's slots 3..6 skips the string slots 5 and 6.
  g_Variables.SetString(15000105, nullptr, "keep");
  Run({1600003, 9, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add) | kRange, 3}, 1);
  EXPECT_EQ(g_Variables.GetNumber(15000103), 9);
  EXPECT_EQ(g_Variables.GetNumber(15000104), 9);
  EXPECT_EQ(g_Variables.GetString(15000105), "keep");
  // A negative count counts as 0.
  Run({kVar0 + 9, 3, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add) | kRange, -4});
  EXPECT_EQ(Var(9), 3);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// A range reaches every id up to its last, INT32_MAX at most, and passes
// over the ids no store holds at once: the literals, the gaps between the
// ranges and the types a database lacks (the User database has types 0..2).
// Mended: a count of 2,147,483,647 ran the line for minutes, reporting each
// id past the System database, and overflowed its last offset.
TEST_F(VariableOperationTest, RangeReachesItsLastIdPastIdsNoStoreHolds) {
  struct Reach {
    int32_t first, count;
    Database* database;  // the cell (type, data, field) it reaches; null: normal variable 1
    int32_t type, data, field;
  };
  const Reach cases[] = {
      {1999998, 3, nullptr, 0, 0, 0},                          // a gap, then variables 0 and 1
      {16000000, 984000002, &g_UserDatabase, 0, 0, 2},         // the widest gap
      {1003000000, 97000000, &g_ChangeableDatabase, 0, 0, 0},  // User types 3..99
      {1003000500, 96999500, &g_ChangeableDatabase, 0, 0, 0},  // from within type 3
      {1323999900, INT32_MAX, &g_SystemDatabase, 23, 9999, 0}, // the last type grows to the row
  };
  for (const Reach& c : cases) {
    SCOPED_TRACE(c.first);
    ClearRecordedErrorReports();
    SetVar(1, 0);
    if (c.database) c.database->SetNumber(c.type, c.data, c.field, 0);
    Run({c.first, 6, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add) | kRange, c.count});
    if (c.database) {
      EXPECT_EQ(c.database->GetNumber(c.type, c.data, c.field), 6);
    } else {
      EXPECT_EQ(Var(1), 6);
    }
  }
  // Below the variables and past the System database no id holds a value:
  // nothing is reported.
  ClearRecordedErrorReports();
  for (const int32_t first : {INT32_MIN, 1400000000}) {
    Run({first, 6, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add) | kRange, INT32_MAX});
  }
  EXPECT_TRUE(RecordedErrorReports().empty());
  // An indirect target is read also where no store holds one: its value 0
  // is reported and ends the command.
  SetVar(0, 0);
  Run({1999999, 6, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add, kConsts | kTargetIndirect) | kRange, 5});
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "変数操作エラーD：999999以下の場所に格納しようとしました > 0");
  EXPECT_EQ(Var(0), 0);
}

// A range that writes past a type's last row grows the type once to the
// rows it writes (it grew a row per write, each growth walking every row),
// and a range reports once, with the number of reports its targets gave:
// normal variables past the game's ten, the whole id space.
TEST_F(VariableOperationTest, ARangeGrowsATypeOnceAndReportsOnce) {
  const int32_t set = Flags(VariableAssignOp::Set, VariableCalcOp::Add) | kRange;
  ClearRecordedErrorReports();
  const uint64_t before = g_DatabaseStructureGeneration;
  Run({1000000000, 6, 0, set, 999999});  // User type 0, 3 rows, number fields 0 and 2
  EXPECT_EQ(g_DatabaseStructureGeneration - before, 1u);
  EXPECT_EQ(g_UserDatabase.DataCount(0), 10000);
  EXPECT_EQ(g_UserDatabase.GetNumber(0, 9999, 2), 6);
  EXPECT_EQ(g_UserDatabase.GetNumber(0, 1, 0), 6);
  // User type 2 (number field 0, 2 rows) up to row 4 field 1: rows 0..4
  // are written; then to row 5 field 0.
  Run({1002000000, 7, 0, set, 401});
  EXPECT_EQ(g_UserDatabase.DataCount(2), 5);
  EXPECT_EQ(g_UserDatabase.GetNumber(2, 4, 0), 7);
  Run({1002000000, 7, 0, set, 500});
  EXPECT_EQ(g_UserDatabase.DataCount(2), 6);
  // A type of text fields only is never written, and never grows.
  ClearRecordedErrorReports();
  Run({1001000000, 7, 0, set, 5099});
  EXPECT_EQ(g_UserDatabase.DataCount(1), 0);
  EXPECT_EQ(g_DatabaseStructureGeneration - before, 3u);
  EXPECT_TRUE(RecordedErrorReports().empty());

  ClearRecordedErrorReports();
  Run({kVar0, 5, 0, set, 99999});
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(Var(9), 5);
  EXPECT_EQ(RecordedErrorReports()[0].line2,
            "エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを11個に増やしてください");
  EXPECT_EQ(RecordedErrorReports()[0].line3, "2000010 （この範囲で同じようなエラーが計99990件）");
  // One refused target alone is reported as it is.
  ClearRecordedErrorReports();
  Run({kVar0 + 9, 5, 0, set, 1});
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line3, "2000010");
  // A range that stores nothing (assignment 12) reads the rows past User
  // type 2's sixth: rows 6..10 of its one number field, five reports in one.
  ClearRecordedErrorReports();
  Run({1002000000, 5, 0, Flags(12, VariableCalcOp::Add) | kRange, 1099});
  ASSERT_EQ(RecordedErrorReports().size(), 2u);  // and the frame's note of a missed database read
  EXPECT_NE(RecordedErrorReports()[0].line3.find("（この範囲で同じようなエラーが計5件）"), std::string::npos)
      << RecordedErrorReports()[0].line3;
  EXPECT_EQ(g_UserDatabase.DataCount(2), 6);
  // Every id from 100 on: one report (the rows past User type 2's sixth are
  // read, and the frame notes the missed database read after it).
  ClearRecordedErrorReports();
  Run({100, 5, 0, set, INT32_MAX});
  ASSERT_EQ(RecordedErrorReports().size(), 2u);
  EXPECT_FALSE(RecordedErrorReports()[0].line3.empty());  // the count
  EXPECT_EQ(RecordedErrorReports()[1].line3, "");
}

// A range whose targets reach rows past a type's last one reads the first
// of them as a lone target does, with its report, and makes the rows it
// writes in one step: the line shows that report once, counting one for
// each row made that holds its targets (each such row's first read reported
// when the range wrote target by target). The Changeable database reports
// no read of a missing row. User and Changeable type 0: 3 rows, number
// fields 0 and 2; type 2: 2 rows, number field 0.
TEST_F(VariableOperationTest, ARangePastATypesLastRowReportsItsMissingRowsOnce) {
  struct PastRows {
    int32_t first, count;
    int32_t firstNumberTarget;  // the target whose read reports first
    size_t reports;              // in the range's one report (0: none)
    int32_t rowsAfter;           // the type's rows after the line
  };
  const PastRows cases[] = {
      {1000000000, 999999, 1000000300, 9997, 10000},  // the whole type: rows 3..9999
      {1000000302, 200, 1000000302, 3, 6},            // from row 3's last field to row 5 field 2
      {1000000500, 150, 1000000500, 2, 7},            // rows 5 and 6: rows 3 and 4 are made unread
      {1000000301, 1, 1000000302, 1, 4},              // a text field, then one number target
      {1002000000, 401, 1002000200, 3, 5},            // rows 2..4 of type 2
      {1100000002, 997, 1100000300, 0, 10},           // the Changeable database (its id 1100000000 names the database form)
  };
  const int32_t set = Flags(VariableAssignOp::Set, VariableCalcOp::Add) | kRange;
  Database user, changeable;
  user.CopyFrom(g_UserDatabase);
  changeable.CopyFrom(g_ChangeableDatabase);
  for (const PastRows& c : cases) {
    SCOPED_TRACE(c.first);
    // The lone target's report first, from the same start.
    ClearRecordedErrorReports();
    Run({c.firstNumberTarget, 6, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add)});
    const std::vector<ErrorReport> lone = RecordedErrorReports();
    g_UserDatabase.CopyFrom(user);
    g_ChangeableDatabase.CopyFrom(changeable);

    ClearRecordedErrorReports();
    const uint64_t before = g_DatabaseStructureGeneration;
    Run({c.first, 6, 0, set, c.count});
    EXPECT_EQ(g_DatabaseStructureGeneration - before, 1u);
    const Database& db = c.first < 1100000000 ? g_UserDatabase : g_ChangeableDatabase;
    const int32_t type = (c.first / 1000000) % 100;
    EXPECT_EQ(db.DataCount(type), c.rowsAfter);
    for (int32_t id = c.firstNumberTarget; id <= c.first + c.count; ++id)
      if (IsNumericVariableId(id)) EXPECT_EQ(g_Variables.GetNumber(id), 6) << id;
    if (c.reports == 0) {
      EXPECT_TRUE(lone.empty());
      EXPECT_TRUE(RecordedErrorReports().empty());
      continue;
    }
    // The range's report and the frame's note of a missed database read, as
    // the lone target gives them.
    ASSERT_EQ(lone.size(), 2u);
    ASSERT_EQ(RecordedErrorReports().size(), 2u);
    const ErrorReport& report = RecordedErrorReports()[0];
    EXPECT_NE(report.line1.find("存在しないデータ番号 " + std::to_string((c.firstNumberTarget % 1000000) / 100)),
              std::string::npos)
        << report.line1;
    EXPECT_EQ(report.line1, lone[0].line1);
    EXPECT_EQ(report.line2, lone[0].line2);
    EXPECT_EQ(report.line3, c.reports == 1 ? lone[0].line3
                                           : "（この範囲で同じようなエラーが計" + std::to_string(c.reports) + "件）");
    EXPECT_EQ(RecordedErrorReports()[1].line1, lone[1].line1);
    g_UserDatabase.CopyFrom(user);
    g_ChangeableDatabase.CopyFrom(changeable);
  }
}

// A range that reports for targets of held rows before it reaches the
// type's missing rows (its operand is a missing cell, read for every
// target) counts as the two ranges it joins: the rows made at once add only
// what the first missing row's target reported, once for each further row.
TEST_F(VariableOperationTest, ARangeAcrossHeldAndMissingRowsCountsAsItsTwoParts) {
  const int32_t readMissing = Flags(VariableAssignOp::Set, VariableCalcOp::Add, kRightConst) | kRange;
  constexpr int32_t kMissingCell = 1000009900;  // row 99 of type 0, past its rows
  Database user;
  user.CopyFrom(g_UserDatabase);
  const auto countOf = [&](int32_t first, int32_t count) {
    g_UserDatabase.CopyFrom(user);
    ClearRecordedErrorReports();
    Run({first, kMissingCell, 0, readMissing, count});
    if (RecordedErrorReports().empty()) return int64_t{0};
    const std::string& third = RecordedErrorReports()[0].line3;
    const size_t at = third.find("計");
    return at == std::string::npos ? int64_t{1} : int64_t{std::atoll(third.c_str() + at + std::string("計").size())};
  };
  const int64_t held = countOf(1000000000, 299);      // rows 0..2
  const int64_t missing = countOf(1000000300, 199);   // rows 3..4, made by the range
  const int64_t whole = countOf(1000000000, 499);     // both
  EXPECT_GT(held, 0);
  EXPECT_GT(missing, 0);
  EXPECT_EQ(whole, held + missing);
  g_UserDatabase.CopyFrom(user);
}

// This event's self variables, run where no map event called the line, each
// refuse with a report: the range shows one box with the number of its
// refused targets, and goes on to write the map self variables after them.
TEST_F(VariableOperationTest, ARangeOverThisEventsSelfVariablesWithoutAMapEventCountsItsTargets) {
  const int32_t set = Flags(VariableAssignOp::Set, VariableCalcOp::Add) | kRange;
  struct SelfRange {
    int32_t first, count;
    const char* countText;  // the count in the range's one report
    int32_t writtenFirst, writtenLast;  // the map self ids written after them (none: 0, -1)
  };
  const SelfRange cases[] = {
      {1100000, 9, "計10件", 0, -1},
      {1100050, 99949, "計99950件", 0, -1},  // to the last of the ids
      {1199995, 9, "計5件", 1200000, 1200004},
  };
  for (const SelfRange& c : cases) {
    SCOPED_TRACE(c.first);
    ClearRecordedErrorReports();
    Run({c.first, 8, 0, set, c.count});
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_NE(RecordedErrorReports()[0].line1.find("呼出元マップEvがありませんでした"), std::string::npos);
    EXPECT_EQ(RecordedErrorReports()[0].line3, std::string("（この範囲で同じようなエラーが") + c.countText + "）");
    for (int32_t id = c.writtenFirst; id <= c.writtenLast; ++id) EXPECT_EQ(g_Variables.GetNumber(id), 8) << id;
  }
}

// A range whose targets hold values but each read of an operand reports
// (a database row the type lacks) writes every target and shows one box.
TEST_F(VariableOperationTest, ARangeWhoseOperandReportsWritesEveryTarget) {
  const int32_t missingRow = 1000005000;  // User type 0 has 3 rows
  ClearRecordedErrorReports();
  Run({1000010, missingRow, 7, Flags(VariableAssignOp::Set, VariableCalcOp::Add, kRightConst) | kRange, 4});
  ASSERT_EQ(RecordedErrorReports().size(), 2u);  // and the frame's note of a missed database read
  EXPECT_NE(RecordedErrorReports()[0].line3.find("（この範囲で同じようなエラーが計5件）"), std::string::npos)
      << RecordedErrorReports()[0].line3;
  // Every target gets the value the first one got.
  const int32_t written = g_Variables.GetNumber(1000010);
  EXPECT_NE(written, 0);
  for (int32_t id = 1000011; id <= 1000014; ++id) EXPECT_EQ(g_Variables.GetNumber(id), written) << id;
}

// A range passes over the random-number ids without drawing, whether one
// or many of them come before the ids it writes: the game's sequence of
// random numbers is not moved by it.
TEST_F(VariableOperationTest, ARangeDrawsNoNumberForTheRandomIdsItPassesOver) {
  const int32_t set = Flags(VariableAssignOp::Set, VariableCalcOp::Add) | kRange;
  const int32_t systemVariable0 = 9000000;
  for (const int32_t first : {8000000, 8999998, 8999999}) {
    SCOPED_TRACE(first);
    GameRandom(RandomMode::Set, 12345);
    g_Variables.SetNumber(systemVariable0, 0);
    Run({first, 3, 0, set, systemVariable0 - first});
    EXPECT_EQ(GameRandom(RandomMode::Get), 12345u);
    EXPECT_EQ(g_Variables.GetNumber(systemVariable0), 3);
  }
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// The targets of a range in the rows a type lacks are all refused alike:
// a range that stores nothing but draws a number for each target it works
// on moves the game's random sequence (saved with the variables) the same
// wherever in those rows it starts. User type 0 has 3 rows, number fields 0
// and 2.
TEST_F(VariableOperationTest, ARangeOverRowsATypeLacksDrawsAlikeWhereverItStarts) {
  const int32_t drawNothingStored = Flags(12, VariableCalcOp::Random) | kRange;
  std::vector<uint32_t> after;
  for (const int32_t first : {1000000300, 1000000302, 1000000400}) {
    GameRandom(RandomMode::Set, 12345);
    Run({first, 5, 0, drawNothingStored, 1000000999 - first});
    after.push_back(GameRandom(RandomMode::Get));
  }
  EXPECT_NE(after[0], 12345u);
  EXPECT_EQ(after[1], after[0]);
  EXPECT_EQ(after[2], after[0]);
  EXPECT_EQ(g_UserDatabase.DataCount(0), 3);
}

// The database form names one cell; with the range flag its count (the type
// argument) repeats it, at most 100 times: every type a database id names.
// Mended: a type from a variable (2,000,000 and more) repeated it for
// minutes.
TEST_F(VariableOperationTest, DatabaseFormRangeRepeatsItsCell) {
  struct Repeat {
    int32_t typeArgument, type, repeats;
  };
  SetVar(5, 0);
  const Repeat cases[] = {{2, 2, 3}, {0, 0, 1}, {kVar0 + 5, 0, 100}};
  for (const Repeat& c : cases) {
    SCOPED_TRACE(c.typeArgument);
    g_ChangeableDatabase.SetNumber(c.type, 0, 0, 10);
    Run({1100000000, 1, 0, Flags(VariableAssignOp::Add, VariableCalcOp::Add) | kRange, c.typeArgument, 0, 0});
    EXPECT_EQ(g_ChangeableDatabase.GetNumber(c.type, 0, 0), 10 + c.repeats);
  }
}

TEST_F(VariableOperationTest, DatabaseTargetForm) {
  SetVar(1, 1);  // the data number comes from a variable
  Run({1100000000, 77, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add), 0, kVar0 + 1, 2});
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(0, 1, 2), 77);
}

TEST_F(VariableOperationTest, TextTargets) {
  g_Variables.SetString(3000001, nullptr, "ab");
  g_Variables.SetString(3000002, nullptr, "cd");
  g_Variables.SetString(3000003, nullptr, "old");
  Run({3000003, 3000001, 3000002, Flags(VariableAssignOp::Set, VariableCalcOp::Add, 0)});
  EXPECT_EQ(g_Variables.GetString(3000003), "abcd");
  Run({3000003, 3000001, 3000002, Flags(VariableAssignOp::Add, VariableCalcOp::Add, 0)});
  EXPECT_EQ(g_Variables.GetString(3000003), "abcdabcd");
  // Only the left text unless the calculation is Add.
  Run({3000003, 3000001, 3000002, Flags(VariableAssignOp::Set, VariableCalcOp::Subtract, 0)});
  EXPECT_EQ(g_Variables.GetString(3000003), "ab");
  // A left operand 0 leaves the text empty.
  Run({3000003, 0, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add, 0)});
  EXPECT_EQ(g_Variables.GetString(3000003), "");
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(VariableOperationTest, NumberIntoTextIsReported) {
  g_Variables.SetString(3000003, nullptr, "old");
  Run({3000003, kVar0 + 1, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add, 0)});
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました");
  EXPECT_EQ(RecordedErrorReports()[0].line2, "格納したい場合は、「右辺の左」にだけ、数値を格納して下さい");
  EXPECT_EQ(g_Variables.GetString(3000003), "old");
}

TEST_F(VariableOperationTest, ThisCommonEventsSlotsAreRewritten) {
  Run({1600002, 33, 0, Flags(VariableAssignOp::Set, VariableCalcOp::Add)}, 2);
  EXPECT_EQ(g_Variables.GetNumber(15000202), 33);
}

TEST_F(VariableOperationTest, SetsTheEventsDirtyFlag) {
  // Through the dispatch alone: the frame run sets the flag as well.
  EventContext context;
  auto lines = CommandListBuilder().Add(0, {121, kVar0, 1, 0, Flags(0, 0)}).Build();
  context.Start(lines, -1, -1);
  g_Map.eventsDirty = 0;
  EXPECT_TRUE(context.ExecuteCommands());
  EXPECT_EQ(Var(0), 1);
  EXPECT_EQ(g_Map.eventsDirty, 1);
}

}  // namespace
