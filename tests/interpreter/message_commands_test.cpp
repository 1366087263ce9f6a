// Message and choice commands: the expanded text waits for the windows, the
// context resumes when they close, choices reach their case lines, empty
// choices do not wait, rows beyond ten are ignored, forced closing flags.
#include <gtest/gtest.h>

#include "presentation/windows/choice_window.h"
#include "presentation/windows/message_window.h"
#include "services/game_ini.h"
#include "services/path_utils.h"
#include "tests/interpreter/interpreter_fixture.h"

// Named: another file compiled in the same unit defines test commands of
// the same names.
namespace messagetest {
namespace {

using gamefiles::CommandListBuilder;

constexpr int32_t kLog = 990;  // C: appends args[1] to the log
std::vector<int32_t> g_log;
bool Log(EventContext&, const EventCommandLine& line) {
  g_log.push_back(Arg(line, 1));
  return true;
}

int32_t ChoiceWord(int32_t rows, int32_t cancel, int32_t options = 0) { return rows | (cancel << 4) | (options << 8); }

class MessageCommandTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    g_log.clear();
    g_RuntimeState = RuntimeState();
    g_RuntimeState.sceneState = SceneState::Running;
    g_SystemState = Game_SystemState();
    g_Variables.systemState = &record_;
  }
  void TearDown() override {
    g_RuntimeState = RuntimeState();
    InterpreterTest::TearDown();
  }
  // A case line (value 2 the first row, 3 the second, ...) and its log line.
  static void AddCase(CommandListBuilder& b, int32_t value, int32_t logged) {
    b.Add(0, {402, value}).Add(1, {kLog, logged});
  }
  ScopedTestCommand log_{kLog, HandlerKind::Continue, Log};
  MessageWindow messageWindow_;
  ChoiceWindow choiceWindow_;
};

TEST_F(MessageCommandTest, MessageWaitsUntilTheWindowCloses) {
  SetVar(1, 5);
  record_.messageTextSettings = {"[", "]"};
  record_.values[10] = 3;
  EventContext context;
  context.StartOwnCopy(CommandListBuilder().Add(0, {101}, {"@7\nHello \\v[1]"}).Add(0, {kLog, 1}).Build(), -1, -1);
  RunFrames(context, 3);
  EXPECT_EQ(g_RuntimeState.pendingMessageText, "[Hello 5]");
  EXPECT_EQ(g_RuntimeState.lastMessageText, "[Hello 5]");
  EXPECT_EQ(g_RuntimeState.messageWaiter, &context);
  EXPECT_EQ(g_RuntimeState.keptMessageSetting10, 3);
  EXPECT_EQ(record_.values[0], 7);
  EXPECT_TRUE(g_log.empty());
  messageWindow_.Close();
  EXPECT_EQ(g_RuntimeState.pendingMessageText, "");
  RunFrames(context, 1);
  EXPECT_EQ(g_log, std::vector<int32_t>{1});
}

// The message window's reports (a missing inline image) name the event and
// line of the message command that gave it its text, not "line -1".
TEST_F(MessageCommandTest, MessageGivesTheWindowItsEventAndLine) {
  MessageWindow* const saved = g_MessageWindow;
  g_MessageWindow = &messageWindow_;
  const struct {
    int32_t mapEvent, commonEvent;
  } sources[] = {{4, -1}, {-1, 12}};
  for (const auto& source : sources) {
    SCOPED_TRACE(source.mapEvent);
    messageWindow_.Close();
    EventContext context;
    context.StartOwnCopy(
        CommandListBuilder().Add(0, {kLog, 1}).Add(0, {kLog, 2}).Add(0, {101}, {"\\i[9]"}).Build(),
        source.mapEvent, source.commonEvent);
    RunFrames(context, 1);
    const TextBlock& block = messageWindow_.textBlock;
    EXPECT_EQ(block.errorMapEvent, source.mapEvent);
    EXPECT_EQ(block.errorCommonEvent, source.commonEvent);
    EXPECT_EQ(block.errorLine, 2);
  }
  g_MessageWindow = saved;
}

// The message text goes to the clipboard only when Game.ini allows the
// clipboard and asks for the message text there: both flags.
TEST_F(MessageCommandTest, MessageReachesTheClipboardOnlyWithBothFlags) {
  const int32_t savedUse = g_GameIni.clipBoardUse, savedMain = g_GameIni.mainTextToClipBoard;
  const struct {
    int32_t use, mainText;
    bool copied;
  } cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.use) + "/" + std::to_string(c.mainText));
    g_GameIni.clipBoardUse = c.use;
    g_GameIni.mainTextToClipBoard = c.mainText;
    SetClipboardText("before");
    messageWindow_.Close();
    EventContext context;
    context.StartOwnCopy(CommandListBuilder().Add(0, {101}, {"Hello"}).Build(), -1, -1);
    RunFrames(context, 1);
    ASSERT_EQ(g_RuntimeState.pendingMessageText, "Hello");
    EXPECT_EQ(GetClipboardText(), c.copied ? u"Hello" : u"before");
  }
  g_GameIni.clipBoardUse = savedUse;
  g_GameIni.mainTextToClipBoard = savedMain;
}

TEST_F(MessageCommandTest, EmptyMessageStillShowsASpaceAndASecondContextWaitsItsTurn) {
  EventContext first, second;
  first.StartOwnCopy(CommandListBuilder().Add(0, {101}, {""}).Build(), -1, -1);
  second.StartOwnCopy(CommandListBuilder().Add(0, {101}, {"next"}).Add(0, {kLog, 2}).Build(), -1, -1);
  RunFrames(first, 1);
  RunFrames(second, 2);
  EXPECT_EQ(g_RuntimeState.pendingMessageText, " ");
  EXPECT_EQ(second.waitMessage, 0);  // still retrying its line
  messageWindow_.Close();
  RunFrames(second, 1);
  EXPECT_EQ(g_RuntimeState.pendingMessageText, "next");
  EXPECT_EQ(g_RuntimeState.messageWaiter, &second);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(MessageCommandTest, MessageWithChoicesResumesWithTheChosenRow) {
  CommandListBuilder b;
  b.Add(0, {kLog, 0}).Add(0, {101}, {"Which?"}).Add(0, {102, ChoiceWord(2, 3)}, {"Yes", "No"});
  AddCase(b, 2, 10);
  AddCase(b, 3, 11);
  b.Add(0, {499}).Add(0, {kLog, 99});
  EventContext context;
  context.StartOwnCopy(b.Build(), -1, -1);
  RunFrames(context, 2);
  EXPECT_EQ(g_RuntimeState.pendingMessageText, "Which?");
  EXPECT_EQ(g_RuntimeState.pendingChoiceText, "Yes\nNo\n");
  EXPECT_EQ(g_RuntimeState.messageCarriesChoices, 1);
  EXPECT_EQ(g_RuntimeState.choiceCount, 2);
  EXPECT_EQ(g_RuntimeState.choiceCancelCode, 1);
  EXPECT_EQ(g_RuntimeState.choiceWaiter, &context);
  EXPECT_EQ(g_RuntimeState.choiceRowTexts[0], "Yes");
  EXPECT_EQ(g_RuntimeState.choiceRowTexts[1], "No");
  messageWindow_.Close();
  choiceWindow_.selectedRow = 1;
  choiceWindow_.Close();
  RunFrames(context, 2);
  EXPECT_EQ(g_log, (std::vector<int32_t>{0, 11, 99}));  // the choice line did not run a second time
  EXPECT_EQ(g_RuntimeState.pendingChoiceText, "");
}

// The stop command run by another event ends a foreground event that waits
// on a message with choices: both windows close, the branch results below
// the waiting line's indent are forgotten, and nothing of the list runs on.
TEST_F(MessageCommandTest, AStopRequestClosesTheWindowsOfAWaitingMessageAndChoice) {
  MessageWindow* const savedMessage = g_MessageWindow;
  ChoiceWindow* const savedChoice = g_ChoiceWindow;
  g_MessageWindow = &messageWindow_;
  g_ChoiceWindow = &choiceWindow_;
  SetVar(1, 0);
  CommandListBuilder b;
  // The branch leaves its result in slot 0; the jump to the label inside
  // its case keeps it there while the message waits.
  b.Add(0, {111, 1, kVar0 + 1, 0, 0x10 | 2})  // variable 1 == 0: holds
      .Add(0, {213}, {"in"})
      .Add(0, {401, 1})
      .Add(1, {212}, {"in"})
      .Add(1, {101}, {"Which?"})
      .Add(1, {102, ChoiceWord(2, 3)}, {"Yes", "No"});
  b.Add(1, {402, 2}).Add(2, {kLog, 10});
  b.Add(1, {499});
  b.Add(1, {kLog, 99});
  b.Add(0, {499});
  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  foreground.StartOwnCopy(b.Build(), -1, -1);
  RunFrames(foreground, 2);
  ASSERT_EQ(foreground.waitMessage, 1);
  ASSERT_EQ(foreground.branchResult[0], 1);
  ASSERT_EQ(g_RuntimeState.pendingChoiceText, "Yes\nNo\n");
  EventContext other;
  other.StartOwnCopy(CommandListBuilder().Add(0, {EventCommandCode::StopForegroundEvent}).Build(), -1, -1);
  RunFrames(other, 1);
  RunFrames(foreground, 1);
  EXPECT_TRUE(foreground.IsIdle());
  EXPECT_EQ(foreground.waitMessage, 0);
  EXPECT_EQ(foreground.branchResult[0], kNoBranchResult);
  EXPECT_EQ(g_RuntimeState.pendingMessageText, "");
  EXPECT_EQ(g_RuntimeState.pendingChoiceText, "");
  EXPECT_EQ(g_RuntimeState.messageWaiter, nullptr);
  EXPECT_EQ(g_RuntimeState.choiceWaiter, nullptr);
  RunFrames(foreground, 2);
  EXPECT_TRUE(g_log.empty());
  foreground.Reset(true);
  g_MessageWindow = savedMessage;
  g_ChoiceWindow = savedChoice;
}

TEST_F(MessageCommandTest, ChoiceWithoutVisibleRowsTakesTheCancelValueAtOnce) {
  SetVar(1, 0);
  CommandListBuilder b;
  b.Add(0, {102, ChoiceWord(2, 3)}, {"", "\\s[0]"});
  AddCase(b, 2, 10);
  AddCase(b, 3, 11);
  b.Add(0, {499});
  EventContext context;
  context.StartOwnCopy(b.Build(), -1, -1);
  RunFrames(context, 1);
  EXPECT_EQ(g_log, std::vector<int32_t>{11});
  EXPECT_EQ(g_RuntimeState.forceCloseChoice, 1);
  EXPECT_EQ(g_RuntimeState.pendingChoiceText, "");
  EXPECT_TRUE(context.IsIdle());
}

// A choice line with more strings than the window's ten rows used to write
// past the ten row texts; the extra rows are ignored.
TEST_F(MessageCommandTest, RowsBeyondTenAreIgnored) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 14; ++i) rows.push_back("r" + std::to_string(i));
  EventContext context;
  context.StartOwnCopy(CommandListBuilder().Add(0, {102, ChoiceWord(14, 0)}, rows).Build(), -1, -1);
  RunFrames(context, 1);
  EXPECT_EQ(g_RuntimeState.choiceRowTexts[9], "r10");
  EXPECT_EQ(g_RuntimeState.pendingChoiceText, "r1\nr2\nr3\nr4\nr5\nr6\nr7\nr8\nr9\nr10\n");
}

TEST_F(MessageCommandTest, ForcedClosingFlagsAndWaitersThatGoAway) {
  EventContext closer;
  closer.StartOwnCopy(CommandListBuilder().Add(0, {105}).Add(0, {104}).Build(), -1, -1);
  RunFrames(closer, 1);
  EXPECT_EQ(g_RuntimeState.forceCloseMessage, 1);
  EXPECT_EQ(g_RuntimeState.forceCloseChoice, 1);
  {
    EventContext speaker;
    speaker.StartOwnCopy(CommandListBuilder().Add(0, {101}, {"hi"}).Build(), -1, -1);
    RunFrames(speaker, 1);
    EXPECT_EQ(g_RuntimeState.forceCloseMessage, 0);  // each message clears it
    EXPECT_EQ(g_RuntimeState.messageWaiter, &speaker);
  }
  EXPECT_EQ(g_RuntimeState.messageWaiter, nullptr);  // forgotten with its context
  messageWindow_.Close();
}

}  // namespace
}  // namespace messagetest
