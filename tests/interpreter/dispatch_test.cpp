// The dispatch: every command code has a handler of its kind, and handlers
// not built yet log once per run in test play and let the list go on.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/debug/debug_window.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

class DispatchTest : public InterpreterTest {};

TEST_F(DispatchTest, EveryCodeIsRegistered) {
  for (int32_t code : DispatchedCommandCodes()) {
    const CommandEntry& entry = FindCommand(code);
    if (code == EventCommandCode::Comment || code == EventCommandCode::Label) {
      EXPECT_EQ(entry.kind, HandlerKind::NoEffect) << code;
      continue;
    }
    EXPECT_NE(entry.handler, nullptr) << code;
    EXPECT_NE(entry.kind, HandlerKind::NoEffect) << code;
  }
  EXPECT_EQ(FindCommand(EventCommandCode::EndOfList).kind, HandlerKind::EndList);
  EXPECT_EQ(FindCommand(EventCommandCode::StopForegroundEvent).kind, HandlerKind::EndList);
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

TEST_F(DispatchTest, OnlyCommandsOfLaterIssuesLackTheirHandler) {
  namespace C = EventCommandCode;
  // Still arriving with their own issues: pictures, colour tone and
  // transitions, effects, saves and loads, downloads, file operations and
  // the system commands.
  const std::vector<int32_t> later = {C::Picture,  C::ColorTone,         C::Transition,         C::PrepareTransition,
                                      C::RunTransition, C::SaveLoad,    C::ReadSaveFileValue,  C::WriteSaveFileValue,
                                      C::Download, C::Effect,            C::FileOperation,      C::RestartGame,
                                      C::StopForegroundEvent, C::SystemCommand};
  std::vector<int32_t> unexpected;
  for (int32_t code : NotBuiltYetCodes())
    if (std::find(later.begin(), later.end(), code) == later.end()) unexpected.push_back(code);
  EXPECT_TRUE(unexpected.empty()) << "without a handler: " << ::testing::PrintToString(unexpected);
  for (int32_t code : {C::KeyInput, C::VariableOperationPlus, C::AutoInput, C::InputControl, C::Transfer,
                       C::AutoMoveDuringEventsOn, C::AutoMoveDuringEventsOff, C::ChipSetting, C::SwitchTileset,
                       C::RewriteTiles, C::DbOperation, C::DbCsv, C::DbInsertRemove, C::PartyChange, C::ShakeScreen,
                       C::ScrollScreen})
    EXPECT_FALSE(FindCommand(code).notBuiltYet) << code;
}

TEST_F(DispatchTest, NotBuiltYetLogsOncePerRunInTestPlayAndGoesOn) {
  const auto pending = NotBuiltYetCodes();
  ASSERT_FALSE(pending.empty());
  const int32_t code = pending.front();
  g_DebugText.clear();
  auto lines = CommandListBuilder().Add(0, {code}).Add(0, {code}).Build();
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 2);
  EXPECT_TRUE(context.IsIdle());
  EXPECT_EQ(ReportedNotBuiltYet(), (std::vector<int32_t>{code}));
  const std::string expected = "not built yet: event command " + std::to_string(code);
  EXPECT_NE(g_DebugText.find(expected), std::string::npos);
  EXPECT_EQ(g_DebugText.find(expected), g_DebugText.rfind(expected));

  ResetNotBuiltYetReports();
  g_TestPlay = 0;
  context.Start(lines, -1, -1);
  RunFrames(context, 2);
  EXPECT_TRUE(ReportedNotBuiltYet().empty());
}

TEST_F(DispatchTest, StopEventEndsTheList) {
  SetVar(0, 0);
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
  EXPECT_EQ(Field(0x00012345, 8, 4), 3);
  EXPECT_EQ(Field(-1, 28, 4), 15);
  EventCommandLine line;
  line.args = {121, 5};
  EXPECT_EQ(Arg(line, 1), 5);
  EXPECT_EQ(Arg(line, 7), 0);
  EXPECT_EQ(StringArg(line, 0), "");
  g_Variables.SetString(3000002, nullptr, " 12 apples");
  EventContext context;
  EXPECT_EQ(ReadNumberOrTextValue(context, 3000002), 12);
  SetVar(1, 99);
  EXPECT_EQ(ReadNumberOrTextValue(context, 2000001), 99);
}

}  // namespace
