// The dispatch: every command code has its handler of its kind, lists end
// where they should, and the shared argument decoding.
#include <gtest/gtest.h>

#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

// Pins the command table through FindCommand, then runs one short list through an EventContext,
// and finally calls the decoding helpers directly. The table tests execute no handler; they
// compare only the entry's kind and whether a handler is set. A command whose kind changes must
// therefore also move between the lists here.
class DispatchTest : public InterpreterTest {};

TEST_F(DispatchTest, EveryCodeIsRegistered) {
  for (int32_t code : DispatchedCommandCodes()) {
    const CommandEntry& entry = FindCommand(code);
    // These two codes are dispatched yet do nothing, so the handler check below is skipped for
    // them.
    if (code == EventCommandCode::Comment || code == EventCommandCode::Label) {
      EXPECT_EQ(entry.kind, HandlerKind::NoEffect) << code;
      continue;
    }
    EXPECT_NE(entry.handler, nullptr) << code;
    EXPECT_NE(entry.kind, HandlerKind::NoEffect) << code;
  }
  EXPECT_EQ(FindCommand(EventCommandCode::EndOfList).kind, HandlerKind::EndList);
  EXPECT_EQ(FindCommand(EventCommandCode::StopForegroundEvent).kind, HandlerKind::EndList);
  // An unregistered code still yields a usable entry, one of kind NoEffect, so callers get a
  // reference either way.
  EXPECT_EQ(FindCommand(12345).kind, HandlerKind::NoEffect);
}

TEST_F(DispatchTest, HandlerKindsFollowTheCommandTable) {
  namespace C = EventCommandCode;
  for (int32_t code : {C::Message, C::Choices, C::StringOperation, C::KeyInput, C::Transfer, C::ColorTone, C::Wait,
                       C::CallCommonEvent, C::SaveLoad, C::Download, C::Effect, C::SystemCommand, C::StopEvent})
    EXPECT_EQ(FindCommand(code).kind, HandlerKind::Return) << code;
  for (int32_t code : {C::DebugText, C::VariableBranch, C::VariableOperation, C::VariableOperationPlus, C::Sound,
                       C::Picture, C::Loop, C::JumpToLabel, C::DbOperation, C::BranchCase, C::LoopEnd, C::FileOperation,
                       C::RestartGame})
    EXPECT_EQ(FindCommand(code).kind, HandlerKind::Continue) << code;
}

TEST_F(DispatchTest, StopEventEndsTheList) {
  SetVar(0, 0);
  // The second line would set variable 0 to 5; it staying 0 shows that nothing after the stop ran.
  auto lines = CommandListBuilder().Add(0, {EventCommandCode::StopEvent}).Add(0, {121, 2000000, 5, 0, 0}).Build();
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 1);
  EXPECT_TRUE(context.IsIdle());
  EXPECT_EQ(Var(0), 0);
}

TEST_F(DispatchTest, SharedDecoding) {
  EXPECT_EQ(LeadingInteger("  -42abc"), -42);
  EXPECT_EQ(LeadingInteger("+7"), 7);
  EXPECT_EQ(LeadingInteger("abc"), 0);
  EXPECT_EQ(LeadingInteger(""), 0);
  // Shift and width are in bits: 0x12345 shifted right by 8 is 0x123, and its low 4 bits are 3.
  EXPECT_EQ(Field(0x00012345, 8, 4), 3);
  // The result is masked after the shift, so a negative word gives 15 here and not a sign-extended
  // -1.
  EXPECT_EQ(Field(-1, 28, 4), 15);
  EventCommandLine line;
  line.args = {121, 5};
  EXPECT_EQ(Arg(line, 1), 5);
  // Index 7 lies past the two arguments; absent numbers read as 0 and absent strings as empty.
  EXPECT_EQ(Arg(line, 7), 0);
  EXPECT_EQ(StringArg(line, 0), "");
  g_Variables.SetString(3000002, nullptr, " 12 apples");
  EventContext context;
  // An id naming a string yields the number its text starts with, leading blank skipped; one
  // naming a variable yields its value.
  EXPECT_EQ(ReadNumberOrTextValue(context, 3000002), 12);
  SetVar(1, 99);
  EXPECT_EQ(ReadNumberOrTextValue(context, 2000001), 99);
}

}  // namespace
