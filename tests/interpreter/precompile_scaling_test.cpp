// Preparing hostile common events: generated lists (well formed or not) are
// prepared exactly as the searching rules prepared them; label jumps past
// more loop lines than a prepared jump carries and lists of many jumps or
// branches are prepared in one pass each and run as their plain forms do;
// what preparing adds counts in the event-command budget, and a close asked
// for while a list is prepared leaves it plain.
#include <gtest/gtest.h>

#include <random>

#include "gamedata/common_event.h"
#include "interpreter/precompile/precompile_steps.h"
#include "interpreter/precompile/prepared_forms.h"
#include "platform/host/headless.h"
#include "platform/window.h"
#include "services/end_look.h"
#include "services/resource_budgets.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "tests/support/precompile_reference.h"

namespace {

using gamefiles::CommandListBuilder;
namespace C = EventCommandCode;

constexpr int32_t kScaleSelf0 = 1600000;  // the running common event's self numbers
constexpr int32_t kScaleConstantRight = 0x10;
constexpr int kScaleMaxFrames = 200;

class PrecompileScalingTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LinkDatabases();
    for (int32_t i = 0; i < 10; ++i) SetVar(i, i * 3 - 5);
    // Two fresh events: nothing read or prepared before counts.
    ResizeCommonEventList(0);
    ResizeCommonEventList(2);
  }
  // Runs the list as common event 0 to its end; the values then.
  std::vector<int32_t> RunToEnd(const std::vector<EventCommandLine>& lines) {
    for (int32_t i = 0; i < 10; ++i) SetVar(i, i * 3 - 5);
    g_CommonEvents[0].commands = lines;
    EventContext context;
    context.Start(g_CommonEvents[0].commands, -1, 0);
    for (int frame = 0; frame < kScaleMaxFrames && !context.IsIdle(); ++frame) RunFrames(context, 1);
    EXPECT_TRUE(context.IsIdle()) << "the list did not end";
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 10; ++i) values.push_back(g_Variables.GetNumber(kVar0 + i));
    return values;
  }
  // The list run plain and run prepared (through the run over every common
  // event) leaves the same values; the prepared list is returned.
  std::vector<EventCommandLine> ExpectSameRunPreparedAndPlain(const std::vector<EventCommandLine>& lines) {
    const std::vector<int32_t> plain = RunToEnd(lines);
    g_CommonEvents[0].commands = lines;
    PrecompileCommonEvents();
    std::vector<EventCommandLine> prepared = g_CommonEvents[0].commands;
    EXPECT_EQ(RunToEnd(prepared), plain);
    return prepared;
  }
};

// ---- The indexed rules against the searching ones ----

// Lists of the lines the structural and branch rules look at, at random
// indents and in any order (loops that never end, labels named twice,
// branches without their end, case lines standing for the wrong condition).
class LooseListMaker {
 public:
  explicit LooseListMaker(uint32_t seed) : random_(seed) {}

  std::vector<EventCommandLine> Make() {
    CommandListBuilder b;
    const int count = 1 + Pick(90);
    for (int i = 0; i < count; ++i) {
      const int8_t indent = static_cast<int8_t>(Pick(5) - 1);
      switch (Pick(16)) {
        case 0: b.Add(indent, {C::Loop}); break;
        case 1: b.Add(indent, {C::LoopTimes, Pick(3)}); break;
        case 2:
        case 3: b.Add(indent, {C::LoopEnd}); break;
        case 4: b.Add(indent, {Pick(2) == 0 ? C::LoopBreak : C::LoopContinue}); break;
        case 5: b.Add(indent, {C::Label}, {Name()}); break;
        case 6:
        case 7: b.Add(indent, {C::JumpToLabel}, {Name()}); break;
        case 8: {
          const int32_t n = Pick(6);
          std::vector<int32_t> args{C::VariableBranch, n};
          for (int32_t k = 0; k < n; ++k) {
            args.push_back(kVar0 + Pick(8));
            args.push_back(Pick(9) - 4);
            args.push_back(kScaleConstantRight | Pick(Pick(6) == 0 ? 10 : 7));
          }
          b.Add(indent, args);
          break;
        }
        case 9:
        case 10: b.Add(indent, {C::BranchCase, Pick(6)}); break;
        case 11: b.Add(indent, {C::BranchElse, Pick(4) == 0 ? 1 : 0}); break;
        case 12:
        case 13: b.Add(indent, {C::BranchEnd}); break;
        case 14: b.Add(indent, {C::Comment}, {"c"}); break;
        default: b.Add(indent, {C::VariableOperation, kVar0 + Pick(8), kVar0 + Pick(8), Pick(5), 0}); break;
      }
    }
    return b.Build();
  }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  std::string Name() {
    static const char* const kNames[] = {"a", "b", "c", "", "missing", "\\v[1]"};
    return kNames[Pick(6)];
  }
  std::mt19937 random_;
};

// The first line where two prepared lists differ (code, targets or slot
// count), or "".
std::string FirstPreparedDifference(const std::vector<EventCommandLine>& a, const std::vector<EventCommandLine>& b) {
  if (a.size() != b.size()) return "the lists' lengths";
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].args != b[i].args || a[i].targets != b[i].targets || a[i].slots.size() != b[i].slots.size())
      return "line " + std::to_string(i) + " (code " + std::to_string(a[i].Code()) + " and " +
             std::to_string(b[i].Code()) + ")";
  }
  return "";
}

TEST_F(PrecompileScalingTest, GeneratedListsArePreparedAsTheSearchingRulesPreparedThem) {
  constexpr int kLists = 4000;
  LooseListMaker maker(20261216);
  size_t jumps = 0, branches = 0;
  for (int n = 0; n < kLists; ++n) {
    const std::vector<EventCommandLine> lines = maker.Make();
    std::vector<EventCommandLine> searched = lines, indexed = lines;
    precompile_reference::PrepareCommandList(searched, 0, false);
    PrepareCommandList(indexed, 0, false);
    ASSERT_EQ(FirstPreparedDifference(searched, indexed), "") << "list " << n;
    for (const EventCommandLine& line : indexed) {
      jumps += line.Code() == C::JumpToLabel && !line.targets.empty();
      branches += line.targets.size() == PreparedBranch::kSize;
    }
  }
  // The lists exercise what they compare.
  EXPECT_GT(jumps, 1000u);
  EXPECT_GT(branches, 300u);
}

// ---- Label jumps ----

struct JumpShape {
  const char* name;
  std::vector<EventCommandLine> lines;
};
void PrintTo(const JumpShape& s, std::ostream* os) { *os << s.name; }

// var0 counts the passes; each shape ends.
std::vector<JumpShape> JumpShapes() {
  const int32_t count = kVar0, mark = kVar0 + 1;
  std::vector<JumpShape> shapes;
  // Backward from three loops deep to a label before them, twice.
  shapes.push_back({"backward out of nested loops",
                    CommandListBuilder()
                        .Add(0, {C::Label}, {"top"})
                        .Add(0, {C::VariableOperation, count, 1, 0, 1 << 8})
                        .Add(0, {C::Loop})
                        .Add(1, {C::LoopTimes, 3})
                        .Add(2, {C::Loop})
                        .Add(3, {C::VariableBranch, 1, count, 3, kScaleConstantRight | CompareOp::Less})
                        .Add(3, {C::BranchCase, 1})
                        .Add(4, {C::JumpToLabel}, {"top"})
                        .Add(3, {C::BranchEnd})
                        .Add(3, {C::LoopBreak})
                        .Add(2, {C::LoopEnd})
                        .Add(2, {C::LoopBreak})
                        .Add(1, {C::LoopEnd})
                        .Add(1, {C::LoopBreak})
                        .Add(0, {C::LoopEnd})
                        .Add(0, {C::VariableOperation, mark, count, 100, 0})
                        .Build()});
  // Forward over two loops into the body of a third: its end loops back.
  shapes.push_back({"forward into a loop body",
                    CommandListBuilder()
                        .Add(0, {C::JumpToLabel}, {"in"})
                        .Add(0, {C::LoopTimes, 2})
                        .Add(1, {C::VariableOperation, mark, 7, 0, 0})
                        .Add(0, {C::LoopEnd})
                        .Add(0, {C::Loop})
                        .Add(1, {C::LoopBreak})
                        .Add(0, {C::LoopEnd})
                        .Add(0, {C::LoopTimes, 4})
                        .Add(1, {C::Label}, {"in"})
                        .Add(1, {C::VariableOperation, count, 1, 0, 1 << 8})
                        .Add(0, {C::LoopEnd})
                        .Build()});
  // A name labelled twice: the first label, behind the jump, is the one.
  shapes.push_back({"duplicated label",
                    CommandListBuilder()
                        .Add(0, {C::VariableOperation, count, 1, 0, 1 << 8})
                        .Add(0, {C::Label}, {"x"})
                        .Add(0, {C::VariableOperation, count, 1, 0, 1 << 8})
                        .Add(0, {C::VariableBranch, 1, count, 5, kScaleConstantRight | CompareOp::Less})
                        .Add(0, {C::BranchCase, 1})
                        .Add(1, {C::LoopTimes, 2})
                        .Add(2, {C::JumpToLabel}, {"x"})
                        .Add(1, {C::LoopEnd})
                        .Add(0, {C::BranchEnd})
                        .Add(0, {C::Label}, {"x"})
                        .Add(0, {C::VariableOperation, mark, count, 0, 0})
                        .Build()});
  // Backward across a whole loop and an end that closes none.
  shapes.push_back({"backward across a loop and a lone end",
                    CommandListBuilder()
                        .Add(0, {C::LoopEnd})
                        .Add(0, {C::Label}, {"b"})
                        .Add(0, {C::VariableOperation, count, 1, 0, 1 << 8})
                        .Add(0, {C::LoopTimes, 1})
                        .Add(1, {C::VariableOperation, mark, 1, 0, 1 << 8})
                        .Add(0, {C::LoopEnd})
                        .Add(0, {C::LoopEnd})
                        .Add(0, {C::VariableBranch, 1, count, 4, kScaleConstantRight | CompareOp::Less})
                        .Add(0, {C::BranchCase, 1})
                        .Add(1, {C::JumpToLabel}, {"b"})
                        .Add(0, {C::BranchEnd})
                        .Build()});
  return shapes;
}

class JumpShapeTest : public PrecompileScalingTest, public ::testing::WithParamInterface<JumpShape> {};

TEST_P(JumpShapeTest, PreparedJumpsMatchTheSearchingRulesAndRunAsPlain) {
  const std::vector<EventCommandLine>& lines = GetParam().lines;
  const std::vector<EventCommandLine> prepared = ExpectSameRunPreparedAndPlain(lines);
  std::vector<EventCommandLine> searched = lines;
  precompile_reference::PrepareCommandList(searched, 0, false);
  EXPECT_EQ(FirstPreparedDifference(searched, prepared), "");
  size_t preparedJumps = 0;
  for (const EventCommandLine& line : prepared) preparedJumps += line.Code() == C::JumpToLabel && !line.targets.empty();
  EXPECT_GT(preparedJumps, 0u);
}
INSTANTIATE_TEST_SUITE_P(Shapes, JumpShapeTest, ::testing::ValuesIn(JumpShapes()));

// `jumps` jumps to "x", `pairs` counted loops of one round, the label, a mark.
std::vector<EventCommandLine> JumpsOverLoops(int32_t jumps, int32_t pairs) {
  CommandListBuilder b;
  for (int32_t i = 0; i < jumps; ++i) b.Add(0, {C::JumpToLabel}, {"x"});
  for (int32_t i = 0; i < pairs; ++i) b.Add(0, {C::LoopTimes, 1}).Add(0, {C::LoopEnd});
  b.Add(0, {C::Label}, {"x"}).Add(0, {C::VariableOperation, kVar0 + 1, 9, 0, 0});
  return b.Build();
}

// A prepared jump carries at most kMaxPreparedJumpPairs loop changes: one
// past them runs plain, and both run alike.
TEST_F(PrecompileScalingTest, AJumpPastMoreLoopLinesThanItCarriesStaysPlainAndRunsAlike) {
  constexpr int32_t kPairsWithin = static_cast<int32_t>(kMaxPreparedJumpPairs / 2);  // 254 loop lines
  const std::vector<EventCommandLine> within = ExpectSameRunPreparedAndPlain(JumpsOverLoops(1, kPairsWithin));
  EXPECT_EQ(within[0].targets.size(), 3 + 2 * 2 * static_cast<size_t>(kPairsWithin));
  const std::vector<EventCommandLine> past = ExpectSameRunPreparedAndPlain(JumpsOverLoops(1, kPairsWithin + 1));
  EXPECT_EQ(past[0].Code(), C::JumpToLabel);
  EXPECT_TRUE(past[0].targets.empty());
  EXPECT_EQ(past[0].targets.capacity(), 0u);
}

// 4,000 jumps across 4,000 loops made 4,000 jumps of 8,000 loop changes
// each (+390 MB, 2 s): they now stay plain, and the loops are prepared.
TEST_F(PrecompileScalingTest, ThousandsOfJumpsAcrossThousandsOfLoopsHoldLittleAndRun) {
  constexpr int32_t kJumps = 4000, kPairs = 4000;
  const std::vector<EventCommandLine> prepared = ExpectSameRunPreparedAndPlain(JumpsOverLoops(kJumps, kPairs));
  for (int32_t i = 0; i < kJumps; ++i) ASSERT_TRUE(prepared[static_cast<size_t>(i)].targets.empty()) << i;
  // One 32-B block a prepared loop line (its end's line), nothing a jump.
  EXPECT_LE(PreparedBytes(prepared), uint64_t{2} * kPairs * 32);
  EXPECT_EQ(g_CommonEvents[0].preparedBytes, static_cast<int64_t>(PreparedBytes(prepared)));
}

// 20,000 jumps and their label, without loops: each jump finds its label in
// the name index (each searched the list from its first line).
TEST_F(PrecompileScalingTest, TwentyThousandJumpsAreEachPreparedWithTheirLabel) {
  constexpr int32_t kJumps = 20000;
  const std::vector<EventCommandLine> prepared = ExpectSameRunPreparedAndPlain(JumpsOverLoops(kJumps, 0));
  const std::vector<int32_t> expected{PreparedKind::Jump, kJumps, 0};
  for (int32_t i = 0; i < kJumps; ++i) ASSERT_EQ(prepared[static_cast<size_t>(i)].targets, expected) << i;
}

// ---- Variable branches ----

// 40,000 branches of no condition at one indent and one end line: each
// paired through the list's case-line links (each searched to the end:
// 3.7 s).
TEST_F(PrecompileScalingTest, FortyThousandBranchesBeforeOneEndArePairedWithIt) {
  constexpr int32_t kBranches = 40000;
  CommandListBuilder b;
  for (int32_t i = 0; i < kBranches; ++i) b.Add(0, {C::VariableBranch, 0});
  b.Add(0, {C::BranchEnd}).Add(0, {C::VariableOperation, kVar0 + 1, 3, 0, 0});
  const std::vector<EventCommandLine> prepared = ExpectSameRunPreparedAndPlain(b.Build());
  for (int32_t i = 0; i < kBranches; ++i) {
    const EventCommandLine& line = prepared[static_cast<size_t>(i)];
    ASSERT_EQ(line.targets.size(), PreparedBranch::kSize) << i;
    ASSERT_EQ(line.targets[PreparedBranch::kElseOrEnd], kBranches) << i;
  }
}

// ---- What preparing holds ----

// A list of every prepared form: each counts what it holds, and the events'
// total is what they hold read and prepared.
std::vector<EventCommandLine> EveryPreparedForm() {
  return CommandListBuilder()
      .Add(0, {C::Comment}, {"a"})
      .Add(0, {C::Comment}, {"b"})
      .Add(0, {C::LoopTimes, 2})
      .Add(1, {C::VariableOperation, kVar0, kVar0, 1, 1 << 8})
      .Add(1, {C::VariableBranch, 1, kVar0, 3, kScaleConstantRight | 1})
      .Add(1, {C::BranchCase, 1})
      .Add(2, {C::LoopContinue})
      .Add(1, {C::BranchElse, 0})
      .Add(2, {C::JumpToLabel}, {"out"})
      .Add(1, {C::BranchEnd})
      .Add(0, {C::LoopEnd})
      .Add(0, {C::Label}, {"out"})
      .Add(0, {C::VariableOperation, kScaleSelf0, kVar0, 0, 0})
      .Build();
}

TEST_F(PrecompileScalingTest, PreparedLinesCountInTheEventCommandBudget) {
  const int64_t before = CommonEventCommandBytes();
  g_CommonEvents[0].commands = EveryPreparedForm();
  PrecompileCommonEvents();
  const int64_t held = static_cast<int64_t>(PreparedBytes(g_CommonEvents[0].commands));
  EXPECT_GT(held, 0);
  EXPECT_EQ(g_CommonEvents[0].preparedBytes, held);
  EXPECT_EQ(CommonEventCommandBytes(), before + held);
  // Prepared again, nothing is counted twice.
  PrecompileCommonEvents();
  EXPECT_EQ(CommonEventCommandBytes(), before + held);
}

// A budget the read lines fill leaves no room for preparing: the list stays
// plain, holds nothing beside its lines, and runs as before.
TEST_F(PrecompileScalingTest, ABudgetWithoutRoomForPreparingLeavesTheListPlain) {
  const std::vector<EventCommandLine> lines = EveryPreparedForm();
  const std::vector<int32_t> plain = RunToEnd(lines);
  g_CommonEvents[0].commands = lines;
  ResourceBudgets lowered;
  lowered.eventCommandBytes = LoadedMapCommandBytes() + CommonEventCommandBytes();
  const ScopedBudgetsForTesting budgets(lowered);
  PrecompileCommonEvents();
  EXPECT_EQ(g_CommonEvents[0].preparedBytes, 0);
  EXPECT_EQ(PreparedBytes(g_CommonEvents[0].commands), 0u);
  EXPECT_EQ(FirstPreparedDifference(g_CommonEvents[0].commands, lines), "");
  EXPECT_EQ(RunToEnd(g_CommonEvents[0].commands), plain);
}

// What an event prepared holds leaves that much less room for the events
// prepared after it in the same run: with room for one and a half events'
// preparing, the first is prepared whole and the second only in part (the
// budget holds all they hold).
TEST_F(PrecompileScalingTest, EachEventPreparedLeavesLessRoomForTheNext) {
  constexpr int32_t kOperations = 10;
  CommandListBuilder b;
  for (int32_t i = 0; i < kOperations; ++i) b.Add(0, {C::VariableOperation, kVar0 + i, kVar0, 1, 0});
  const std::vector<EventCommandLine> lines = b.Build();
  std::vector<EventCommandLine> alone = lines;
  PrepareCommandList(alone, 0, false);
  const int64_t whole = static_cast<int64_t>(PreparedBytes(alone));
  ASSERT_GT(whole, 0);
  g_CommonEvents[0].commands = lines;
  g_CommonEvents[1].commands = lines;
  ResourceBudgets lowered;
  lowered.eventCommandBytes = LoadedMapCommandBytes() + CommonEventCommandBytes() + whole + whole / 2;
  const ScopedBudgetsForTesting budgets(lowered);
  PrecompileCommonEvents();
  EXPECT_EQ(g_CommonEvents[0].preparedBytes, whole);
  EXPECT_GT(g_CommonEvents[1].preparedBytes, 0);
  EXPECT_LT(g_CommonEvents[1].preparedBytes, whole);
  EXPECT_LE(LoadedMapCommandBytes() + CommonEventCommandBytes(), lowered.eventCommandBytes);
}

// Lines left plain give back what they were given: no block stays behind.
TEST_F(PrecompileScalingTest, LinesLeftPlainHoldNoPreparedBlocks) {
  // A branch and a variable operation whose operands have no storage (a
  // common event's self number past the store), a list prepared twice.
  constexpr int32_t kMissingSelf = 15000000 + 100 * 9000;
  std::vector<EventCommandLine> lines = CommandListBuilder()
                                            .Add(0, {C::VariableBranch, 1, kMissingSelf, 3, kScaleConstantRight | 1})
                                            .Add(0, {C::BranchCase, 1})
                                            .Add(0, {C::BranchEnd})
                                            .Add(0, {C::VariableOperation, kMissingSelf, 1, 2, 0})
                                            .Build();
  PrepareCommandList(lines, 0, false);
  EXPECT_EQ(lines[0].targets.capacity() + lines[0].slots.capacity(), 0u);
  EXPECT_EQ(lines[3].targets.capacity() + lines[3].slots.capacity(), 0u);
  std::vector<EventCommandLine> prepared = EveryPreparedForm();
  PrepareCommandList(prepared, 0, false);
  ASSERT_GT(PreparedBytes(prepared), 0u);
  ReturnToPlainForm(prepared);
  EXPECT_EQ(PreparedBytes(prepared), 0u);
}

// ---- A close asked for while preparing ----

class PrecompileCloseTest : public PrecompileScalingTest {
 protected:
  void SetUp() override {
    PrecompileScalingTest::SetUp();
    setenv("RUNNER_HEADLESS", "1", 1);
    Platform::Headless::Reset();
    ASSERT_EQ(Platform::StartUp(), 0);
    EndLook::g_workSinceLook = 0;  // as just after a look
  }
  void TearDown() override {
    Platform::ShutDown();
    Platform::StartUp();
    Platform::ShutDown();
    Platform::Headless::Reset();
    EndLook::g_workSinceLook = 0;
    PrecompileScalingTest::TearDown();
  }
};

// A list of 40,000 branches asked to close while it is prepared stays plain
// (the close is answered within about a millisecond of work), and so do the
// events after it.
TEST_F(PrecompileCloseTest, AListPreparedWhenACloseIsAskedForStaysPlain) {
  constexpr int32_t kBranches = 40000;
  CommandListBuilder b;
  for (int32_t i = 0; i < kBranches; ++i) b.Add(0, {C::VariableBranch, 0});
  b.Add(0, {C::BranchEnd});
  g_CommonEvents[0].commands = b.Build();
  g_CommonEvents[1].commands = EveryPreparedForm();
  Platform::Headless::RequestClose();
  PrecompileCommonEvents();
  EXPECT_TRUE(Platform::IsClosing());
  EXPECT_EQ(PreparedBytes(g_CommonEvents[0].commands), 0u);
  EXPECT_EQ(PreparedBytes(g_CommonEvents[1].commands), 0u);
  EXPECT_EQ(g_CommonEvents[0].preparedBytes + g_CommonEvents[1].preparedBytes, 0);
}

}  // namespace
