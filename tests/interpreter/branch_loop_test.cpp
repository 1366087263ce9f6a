// Branch commands (variable and string conditions with their case lines),
// loops with break and continue, and label jumps into and out of loops.
#include <gtest/gtest.h>

#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;
namespace C = EventCommandCode;

// var[i] += value
std::vector<int32_t> AddTo(int32_t index, int32_t value) { return {C::VariableOperation, kVar0 + index, value, 0, 0x10c}; }
// var[i] := value
std::vector<int32_t> SetTo(int32_t index, int32_t value) { return {C::VariableOperation, kVar0 + index, value, 0, 0x00c}; }
// Branch on one condition: var[i] op value (constant).
std::vector<int32_t> If(int32_t index, int32_t op, int32_t value) {
  return {C::VariableBranch, 1, kVar0 + index, value, 0x10 | op};
}

class BranchLoopTest : public InterpreterTest {
 protected:
  void RunList(const std::vector<EventCommandLine>& lines, int32_t commonEventId = -1) {
    EventContext context;
    context.Start(lines, -1, commonEventId);
    RunFrames(context, 1);
    EXPECT_TRUE(context.IsIdle());
    EXPECT_TRUE(context.loopIndents.empty());
    EXPECT_EQ(context.loopIndents.size(), context.loopCounts.size());
  }
  // The result a variable branch line leaves in its slot.
  int32_t BranchResult(std::vector<int32_t> args) {
    auto lines = CommandListBuilder().Add(3, args).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    context.line = 0;
    context.ExecuteCommands();
    return context.branchResult[3];
  }
  int32_t StringBranchResult(std::vector<int32_t> args, std::vector<std::string> strings) {
    auto lines = CommandListBuilder().Add(2, args, strings).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    context.ExecuteCommands();
    return context.branchResult[2];
  }
};

TEST_F(BranchLoopTest, VariableBranchConditionTable) {
  SetVar(1, 5);
  struct Case {
    int32_t left, op, right;
    bool holds;
  };
  const Case cases[] = {
      {kVar0 + 1, 0, 4, true},  {kVar0 + 1, 0, 5, false}, {kVar0 + 1, 1, 5, true},  {kVar0 + 1, 1, 6, false},
      {kVar0 + 1, 2, 5, true},  {kVar0 + 1, 2, 4, false}, {kVar0 + 1, 3, 5, true},  {kVar0 + 1, 3, 4, false},
      {kVar0 + 1, 4, 6, true},  {kVar0 + 1, 4, 5, false}, {kVar0 + 1, 5, 4, true},  {kVar0 + 1, 5, 5, false},
      {kVar0 + 1, 6, 4, true},  {kVar0 + 1, 6, 6, false}, {kVar0 + 1, 6, 0, true},  {kVar0 + 1, 7, 5, false},
      {kVar0 + 1, 15, 5, false}, {3, 0, 2, true},  // a literal left operand
      {-5, 4, -4, true},                            // signed comparison
  };
  for (const Case& c : cases)
    EXPECT_EQ(BranchResult({C::VariableBranch, 1, c.left, c.right, 0x10 | c.op}), c.holds ? 1 : 0)
        << c.left << " op " << c.op << " " << c.right;
}

TEST_F(BranchLoopTest, VariableBranchTakesTheFirstConditionThatHolds) {
  SetVar(1, 5);
  SetVar(2, 9);
  // Condition 1: var1 > var2 (right operand a variable); 2: var1 == 5; 3: var2 == 9.
  const std::vector<int32_t> args = {C::VariableBranch, 3, kVar0 + 1, kVar0 + 2, 0, kVar0 + 1, 5, 0x12,
                                     kVar0 + 2, 9, 0x12};
  EXPECT_EQ(BranchResult(args), 2);
  EXPECT_EQ(BranchResult({C::VariableBranch, 0}), 0);  // no conditions
  EXPECT_EQ(BranchResult({C::VariableBranch, 2, kVar0 + 1, 0, 0x17, kVar0 + 2, 9, 0x12}), 2);  // code 7 never holds
  // Bits above the count are not read.
  EXPECT_EQ(BranchResult({C::VariableBranch, 0x31, kVar0 + 1, 5, 0x12}), 1);
}

TEST_F(BranchLoopTest, StringBranchConditionTable) {
  g_Variables.SetString(3000001, nullptr, "apple pie");
  g_Variables.SetString(3000002, nullptr, "pie");
  g_Variables.SetString(3000003, nullptr, "");
  struct Case {
    int32_t left, op;
    std::string right;
    bool holds;
  };
  const Case cases[] = {
      {3000001, 0, "apple pie", true}, {3000001, 0, "apple", false}, {3000001, 1, "apple", true},
      {3000001, 1, "apple pie", false}, {3000001, 2, "le p", true},  {3000001, 2, "cake", false},
      {3000001, 3, "apple", true},      {3000001, 3, "pie", false},  {3000003, 0, "", true},
      {3000001, 2, "", false},          {3000001, 3, "", false},     {3000001, 4, "apple pie", false},
      {3000001, 15, "apple pie", false},
  };
  for (const Case& c : cases) {
    const int32_t word = c.left | c.op << 28;
    EXPECT_EQ(StringBranchResult({C::StringBranch, 1, word}, {c.right}), c.holds ? 1 : 0)
        << c.left << " op " << c.op << " '" << c.right << "'";
  }
  // The right text from a variable: bits 24-27 not 0, its id after the condition words.
  EXPECT_EQ(StringBranchResult({C::StringBranch, 2, 3000001 | 3 << 28, 3000001 | 1 << 24 | 2 << 28, 0, 3000002},
                               {"nope", ""}),
            2);
}

TEST_F(BranchLoopTest, OnlyTheMatchingCaseRuns) {
  SetVar(1, 7);
  auto lines = CommandListBuilder()
                   .Add(0, {C::VariableBranch, 2, kVar0 + 1, 3, 0x12, kVar0 + 1, 7, 0x12})
                   .Add(0, {C::BranchCase, 1})
                   .Add(1, AddTo(2, 1))
                   .Add(0, {C::BranchCase, 2})
                   .Add(1, AddTo(2, 10))
                   .Add(0, {C::BranchElse, 0})
                   .Add(1, AddTo(2, 100))
                   .Add(0, {C::BranchEnd})
                   .Add(0, AddTo(2, 1000))
                   .Build();
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 1);
  EXPECT_EQ(Var(2), 1010);
  EXPECT_EQ(context.branchResult[0], kNoBranchResult);
  SetVar(1, 0);
  SetVar(2, 0);
  RunList(lines);
  EXPECT_EQ(Var(2), 1100);  // no condition: the else case
}

TEST_F(BranchLoopTest, CountedLoops) {
  struct Case {
    int32_t count, rounds;
  };
  for (Case c : {Case{3, 3}, Case{1, 1}, Case{0, 0}, Case{-4, 0}}) {
    SetVar(1, 0);
    RunList(CommandListBuilder()
                .Add(0, {C::LoopTimes, c.count})
                .Add(1, AddTo(1, 1))
                .Add(0, {C::LoopEnd})
                .Add(0, AddTo(1, 100))
                .Build());
    EXPECT_EQ(Var(1), c.rounds + 100) << c.count;
  }
}

TEST_F(BranchLoopTest, BreakAndContinue) {
  // Endless loop: i += 1; if i == 3 continue; sum += i; if i >= 5 break.
  auto lines = CommandListBuilder()
                   .Add(0, {C::Loop})
                   .Add(1, AddTo(1, 1))
                   .Add(1, If(1, 2, 3))
                   .Add(1, {C::BranchCase, 1})
                   .Add(2, {C::LoopContinue})
                   .Add(1, {C::BranchEnd})
                   .Add(1, {C::VariableOperation, kVar0 + 2, kVar0 + 1, 0, 0x108})
                   .Add(1, If(1, 1, 5))
                   .Add(1, {C::BranchCase, 1})
                   .Add(2, {C::LoopBreak})
                   .Add(1, {C::BranchEnd})
                   .Add(0, {C::LoopEnd})
                   .Add(0, AddTo(3, 1))
                   .Build();
  RunList(lines);
  EXPECT_EQ(Var(1), 5);
  EXPECT_EQ(Var(2), 1 + 2 + 4 + 5);
  EXPECT_EQ(Var(3), 1);
}

TEST_F(BranchLoopTest, ContinueOnTheLastRoundOfACountedLoopLeavesIt) {
  RunList(CommandListBuilder()
              .Add(0, {C::LoopTimes, 3})
              .Add(1, AddTo(1, 1))
              .Add(1, {C::LoopContinue})
              .Add(1, AddTo(2, 1))
              .Add(0, {C::LoopEnd})
              .Build());
  EXPECT_EQ(Var(1), 3);
  EXPECT_EQ(Var(2), 0);
}

TEST_F(BranchLoopTest, BreakLeavesOnlyTheInnermostLoop) {
  RunList(CommandListBuilder()
              .Add(0, {C::LoopTimes, 2})
              .Add(1, {C::LoopTimes, 5})
              .Add(2, AddTo(1, 1))
              .Add(2, {C::LoopBreak})
              .Add(1, {C::LoopEnd})
              .Add(1, AddTo(2, 1))
              .Add(0, {C::LoopEnd})
              .Build());
  EXPECT_EQ(Var(1), 2);
  EXPECT_EQ(Var(2), 2);
}

TEST_F(BranchLoopTest, JumpOutOfALoopLeavesIt) {
  EventContext context;
  auto lines = CommandListBuilder()
                   .Add(0, {C::Loop})
                   .Add(1, AddTo(1, 1))
                   .Add(1, {C::JumpToLabel}, {"out"})
                   .Add(0, {C::LoopEnd})
                   .Add(0, {C::Label}, {"out"})
                   .Add(0, AddTo(2, 1))
                   .Build();
  RunList(lines);
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(Var(2), 1);
}

TEST_F(BranchLoopTest, JumpBackIntoACountedLoopRunsItsBodyToTheEndOnce) {
  // After the loop ends, jump back to a label inside it (once): the loop is
  // entered with the count 0, so its body runs to the end once.
  auto lines = CommandListBuilder()
                   .Add(0, {C::LoopTimes, 2})
                   .Add(1, AddTo(1, 1))
                   .Add(1, {C::Label}, {"inside"})
                   .Add(1, AddTo(2, 1))
                   .Add(0, {C::LoopEnd})
                   .Add(0, AddTo(3, 1))
                   .Add(0, If(3, 2, 1))
                   .Add(0, {C::BranchCase, 1})
                   .Add(1, {C::JumpToLabel}, {"inside"})
                   .Add(0, {C::BranchEnd})
                   .Build();
  RunList(lines);
  EXPECT_EQ(Var(1), 2);
  EXPECT_EQ(Var(2), 3);
  EXPECT_EQ(Var(3), 2);
}

TEST_F(BranchLoopTest, JumpBackFromOneLoopIntoAnEarlierOneLeavesTheFirstThenEntersTheSecond) {
  // From inside the endless loop B back to a label inside the counted loop A:
  // B is left and A entered (count 0), in that order, so A's end line ends A
  // and B starts afresh, where its break ends the list. Entering before
  // leaving would pop A again and leave B's endless count on the stack, and
  // A's body would then repeat until the step limit.
  RunList(CommandListBuilder()
              .Add(0, {C::LoopTimes, 1})
              .Add(1, {C::Label}, {"inA"})
              .Add(1, AddTo(1, 1))
              .Add(0, {C::LoopEnd})
              .Add(0, {C::Loop})
              .Add(1, AddTo(2, 1))
              .Add(1, If(2, 2, 1))
              .Add(1, {C::BranchCase, 1})
              .Add(2, {C::JumpToLabel}, {"inA"})
              .Add(1, {C::BranchEnd})
              .Add(1, {C::LoopBreak})
              .Add(0, {C::LoopEnd})
              .Add(0, AddTo(3, 1))
              .Build());
  EXPECT_EQ(Var(1), 2);
  EXPECT_EQ(Var(2), 2);
  EXPECT_EQ(Var(3), 1);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(BranchLoopTest, LabelsBeforeTheJumpWinAndMissingLabelsAreIgnored) {
  auto lines = CommandListBuilder()
                   .Add(0, SetTo(1, 0))
                   .Add(0, {C::Label}, {"L"})
                   .Add(0, AddTo(1, 1))
                   .Add(0, If(1, 4, 3))
                   .Add(0, {C::BranchCase, 1})
                   .Add(1, {C::JumpToLabel}, {"L"})
                   .Add(0, {C::BranchEnd})
                   .Add(0, {C::JumpToLabel}, {"nowhere"})
                   .Add(0, {C::Label}, {"L"})
                   .Add(0, AddTo(2, 1))
                   .Build();
  RunList(lines);
  EXPECT_EQ(Var(1), 3);
  EXPECT_EQ(Var(2), 1);
}

TEST_F(BranchLoopTest, JumpForwardIntoALoopEntersIt) {
  // Jump from before an endless loop to a label inside it; the break then
  // finds the loop on the stack and leaves it.
  RunList(CommandListBuilder()
              .Add(0, {C::JumpToLabel}, {"in"})
              .Add(0, {C::Loop})
              .Add(1, AddTo(1, 1))
              .Add(1, {C::Label}, {"in"})
              .Add(1, AddTo(2, 1))
              .Add(1, {C::LoopBreak})
              .Add(0, {C::LoopEnd})
              .Add(0, AddTo(3, 1))
              .Build());
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(Var(2), 1);
  EXPECT_EQ(Var(3), 1);
}

TEST_F(BranchLoopTest, LabelNamesAreExpandedAtTheTimeOfTheJump) {
  SetVar(1, 2);
  RunList(CommandListBuilder()
              .Add(0, {C::JumpToLabel}, {"L\\v[1]"})
              .Add(0, {C::Label}, {"L1"})
              .Add(0, AddTo(2, 1))
              .Add(0, {C::Label}, {"L\\v[1]"})
              .Add(0, AddTo(3, 1))
              .Build());
  EXPECT_EQ(Var(2), 0);
  EXPECT_EQ(Var(3), 1);
  // The right text of a string branch is expanded too; the left one is not.
  g_Variables.SetString(3000001, nullptr, "L2");
  EXPECT_EQ(StringBranchResult({C::StringBranch, 1, 3000001}, {"L\\v[1]"}), 1);
  g_Variables.SetString(3000001, nullptr, "L\\v[1]");
  EXPECT_EQ(StringBranchResult({C::StringBranch, 1, 3000001}, {"L\\v[1]"}), 0);
}

TEST_F(BranchLoopTest, StrayLoopLinesKeepTheStacksTogether) {
  // An end line and a continue without a loop, then a break outside any loop.
  RunList(CommandListBuilder()
              .Add(0, {C::LoopEnd})
              .Add(0, {C::LoopContinue})
              .Add(0, {C::LoopBreak})
              .Add(0, AddTo(1, 1))
              .Build());
  EXPECT_EQ(Var(1), 1);
}

// A case line not taken whose indent no later line has (a damaged list):
// the list ends there and the case's body does not run.
TEST_F(BranchLoopTest, ACaseNotTakenWithoutALaterLineOfItsIndentEndsTheList) {
  SetVar(1, 5);
  auto lines = CommandListBuilder()
                   .Add(0, AddTo(2, 1))
                   .Add(1, If(1, CompareOp::Equal, 0))
                   .Add(1, {C::BranchCase, 1})
                   .Add(2, AddTo(2, 10))
                   .Add(2, AddTo(2, 100))
                   .Build();
  ASSERT_NE(lines.back().indent, 1);
  RunList(lines);
  EXPECT_EQ(Var(2), 1);
}

TEST_F(BranchLoopTest, ChoiceCaseMatchesTheWrittenResult) {
  auto lines = CommandListBuilder()
                   .Add(0, {C::ChoiceCase, 3})
                   .Add(1, AddTo(1, 1))
                   .Add(0, {C::ChoiceCase, 4})
                   .Add(1, AddTo(1, 10))
                   .Add(0, {C::ChoiceElse, 5})
                   .Add(1, AddTo(1, 100))
                   .Add(0, {C::BranchEnd})
                   .Build();
  EventContext context;
  context.Start(lines, -1, -1);
  context.branchResult[0] = 4;  // as the choice window leaves it
  RunFrames(context, 1);
  EXPECT_EQ(Var(1), 10);
}

}  // namespace
