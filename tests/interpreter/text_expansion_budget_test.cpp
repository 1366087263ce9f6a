// What a hostile game may make one expansion build: a line of "\s[0]"
// written many times with a long string grew to gigabytes before any budget
// saw it. Every line that expands a text (a string, a message, a choice, a
// text picture, a branch, a database or variable write) now stops at the
// budget of one string with one report, keeps what it held, and the game
// goes on; a text at the budget itself is still expanded whole. Messages
// and choices join the strings' total budget while they are shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalogue/text_catalogue.h"
#include "gamedata/runtime_state.h"
#include "gamedata/string_budget.h"
#include "presentation/picture_list.h"
#include "presentation/presentation_access.h"
#include "services/file_writer.h"
#include "services/resource_budgets.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;
namespace C = EventCommandCode;

constexpr char kExpansionFull[] = "展開後の文字列が上限を超えるため、展開を中止しました";
constexpr char kStringsFull[] = "文字列の合計が上限を超えたため、代入できませんでした";
constexpr int64_t kOneString = int64_t{1} << 20;
constexpr int64_t kAllStrings = int64_t{6} << 20;
// Three copies of S0 pass the budget of one string; two fit.
constexpr size_t kS0Bytes = 400 * 1024;
const std::string kThreeCopies = "\\s[0]\\s[0]\\s[0]";

constexpr int32_t kStr1 = kStr0 + 1, kStr2 = kStr0 + 2, kStr3 = kStr0 + 3;
constexpr int32_t kSetFromVariable = 1, kAppendLiteral = 1 << 8;
// Database write of a text into User type 0 (field 1 is a text).
constexpr int32_t kDbText = 2, kDbUser = 2 << 8;
constexpr int32_t kTextPicture = 2 << 4;

class ExpansionBudgetTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(1, MakeCommonEvent({})));
    LinkDatabases();
    ResourceBudgets lowered;
    lowered.stringBytes = kOneString;
    lowered.stringTotalBytes = kAllStrings;
    SetBudgetsForTesting(lowered);
    MarkHeldStringsChanged();
    g_PictureList.Clear(true);
  }
  void TearDown() override {
    g_PictureList.Clear(true);
    ForgetTheWindows();
    ResetBudgets();
    MarkHeldStringsChanged();
    InterpreterTest::TearDown();
  }
  static void RunLine(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
    auto lines = CommandListBuilder().Add(0, args, strings).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  }
  // No message or choice is pending, none was shown before.
  static void ForgetTheWindows() {
    RuntimeState& state = g_RuntimeState;
    state.pendingMessageText.clear();
    state.lastMessageText.clear();
    state.pendingChoiceText.clear();
    for (std::string& row : state.choiceRowTexts) row.clear();
    state.messageWaiter = state.choiceWaiter = nullptr;
    state.messageWaiterMode = -1;
    state.forceCloseChoice = state.forceCloseMessage = 0;
  }
  static std::string Str(int32_t id) { return g_Variables.GetString(id); }
  static void SetStr(int32_t id, const std::string& text) { g_Variables.SetString(id, nullptr, text); }
  static std::string LastLine() {
    return RecordedErrorReports().empty() ? std::string() : RecordedErrorReports().back().line1;
  }
  static size_t ReportsOf(const char* key) {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1 == TranslateText(key) ? 1 : 0;
    return n;
  }
};

struct ExpansionRow {
  const char* line;
  std::function<void()> run;
  std::function<void()> check;  // what is held afterwards
};

TEST_F(ExpansionBudgetTest, EachLineWhoseExpansionPassesTheBudgetIsRefusedOnceAndTheGameGoesOn) {
  const ExpansionRow rows[] = {
      {"a string set from its text",
       [] { RunLine({C::StringOperation, kStr1, 0, 0}, {kThreeCopies}); },
       [] { EXPECT_EQ(Str(kStr1), "kept"); }},
      {"a string append of its text",
       [] { RunLine({C::StringOperation, kStr1, kAppendLiteral, 0}, {kThreeCopies}); },
       [] { EXPECT_EQ(Str(kStr1), "kept"); }},
      {"a string set from a variable holding the codes",
       [] {
         SetStr(kStr2, kThreeCopies);
         RunLine({C::StringOperation, kStr1, kSetFromVariable, kStr2});
       },
       [] { EXPECT_EQ(Str(kStr1), "kept"); }},
      {"a replace-all whose replacement holds the codes",
       [] { RunLine({C::StringOperation, kStr1, 9 << 8, 0}, {"e", kThreeCopies}); },
       [] { EXPECT_EQ(Str(kStr1), "kept"); }},
      {"a variable operation on texts",
       [] {
         SetStr(kStr2, kThreeCopies);
         RunLine({C::VariableOperation, kStr1, kStr2, 0, 0});
       },
       [] { EXPECT_EQ(Str(kStr1), "kept"); }},
      {"a database write of its text",
       [] { RunLine({C::DbOperation, 0, 0, 1, kDbText | kDbUser, 0}, {kThreeCopies}); },
       [] { EXPECT_EQ(g_UserDatabase.GetString(0, 0, 1), "a"); }},
      {"a message",
       [] { RunLine({C::Message}, {kThreeCopies}); },
       [] {
         EXPECT_TRUE(g_RuntimeState.pendingMessageText.empty());
         EXPECT_TRUE(g_RuntimeState.lastMessageText.empty());
       }},
      {"a choice",
       [] { RunLine({C::Choices, 2}, {kThreeCopies, "b"}); },
       [] {
         EXPECT_TRUE(g_RuntimeState.choiceRowTexts[0].empty());
         EXPECT_EQ(g_RuntimeState.choiceRowTexts[1], "b");
       }},
      {"a text picture",
       [] {
         RunLine({C::Picture, kTextPicture, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0, 0}, {kThreeCopies});
       },
       [] { EXPECT_EQ(g_PictureList.Find(1), nullptr); }},
      {"a string branch", [] { RunLine({C::StringBranch, 1, kStr1}, {kThreeCopies}); }, [] {}},
  };
  for (const ExpansionRow& row : rows) {
    SCOPED_TRACE(row.line);
    SetStr(kStr0, std::string(kS0Bytes, 's'));
    SetStr(kStr1, "kept");
    ClearRecordedErrorReports();
    row.run();
    EXPECT_EQ(ReportsOf(kExpansionFull), 1u);
    EXPECT_EQ(RecordedErrorReports().size(), 1u) << LastLine();
    row.check();
    // The game goes on: the same line with two copies is expanded whole.
    ForgetTheWindows();
    ClearRecordedErrorReports();
    RunLine({C::StringOperation, kStr3, 0, 0}, {"\\s[0]\\s[0]"});
    EXPECT_EQ(Str(kStr3).size(), 2 * kS0Bytes);
    EXPECT_TRUE(RecordedErrorReports().empty());
  }
}

// The budget is met exactly, not approximately: a text that expands to the
// budget's size is stored whole, one byte more is refused. Codes whose
// values are longer than the text they replace count their values.
TEST_F(ExpansionBudgetTest, ATextThatExpandsToTheBudgetIsWholeAndOneByteMoreIsRefused) {
  struct Case {
    const char* what;
    size_t s0Bytes;
    std::string text;
    size_t expected;  // 0: refused
  };
  const size_t half = static_cast<size_t>(kOneString) / 2;
  const Case cases[] = {
      {"two halves", half, "\\s[0]\\s[0]", 2 * half},
      {"two halves and a byte of text", half, "\\s[0]x\\s[0]", 0},
      {"a byte of text and two halves", half, "x\\s[0]\\s[0]", 0},
      {"two halves less a byte, and a byte of text", half - 1, "\\s[0]xx\\s[0]", 2 * half},
      {"a text of the budget without codes", static_cast<size_t>(kOneString), "\\s[0]", 2 * half},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetStr(kStr0, std::string(c.s0Bytes, 's'));
    SetStr(kStr1, "kept");
    ClearRecordedErrorReports();
    RunLine({C::StringOperation, kStr1, 0, 0}, {c.text});
    if (c.expected == 0) {
      EXPECT_EQ(Str(kStr1), "kept");
      EXPECT_EQ(ReportsOf(kExpansionFull), 1u);
    } else {
      EXPECT_EQ(Str(kStr1).size(), c.expected);
      EXPECT_TRUE(RecordedErrorReports().empty()) << LastLine();
    }
  }
}

// A message or a choice holds its text five times while it is shown (the
// pending text, the window's three copies, the kept last message): a text
// the strings' total budget cannot hold so is not shown, with the
// budget's report; ordinary messages, shown one after another, never meet
// the budget.
class MessageTextBudgetTest : public ExpansionBudgetTest {
 protected:
  void SetUp() override {
    ExpansionBudgetTest::SetUp();
    // As the start installs it: the budget counts the windows' texts.
    InstallPresentationAccess();
    MarkHeldStringsChanged();
  }
  void TearDown() override {
    SetFileChangeAccess(nullptr);
    ExpansionBudgetTest::TearDown();
  }
  // The player read the message: the window gives its text up.
  static void CloseTheMessage() { g_RuntimeState.pendingMessageText.clear(); }
};

TEST_F(MessageTextBudgetTest, AMessageTheStringsCannotHoldWhileShownIsNotShown) {
  // S0, S1 and S2 hold 3 MB of the 6 MB; a message of 1 MB held five
  // times does not fit beside them, one of 600 KB does.
  SetStr(kStr0, std::string(kOneString - 10, 'm'));
  SetStr(kStr1, std::string(kOneString, 'n'));
  SetStr(kStr2, std::string(kOneString, 'o'));
  ClearRecordedErrorReports();
  RunLine({C::Message}, {"\\s[0]"});
  EXPECT_TRUE(g_RuntimeState.pendingMessageText.empty());
  EXPECT_EQ(ReportsOf(kStringsFull), 1u);
  ClearRecordedErrorReports();
  RunLine({C::Choices, 2}, {"\\s[0]", "b"});
  EXPECT_TRUE(g_RuntimeState.choiceRowTexts[0].empty());
  EXPECT_TRUE(g_RuntimeState.choiceRowTexts[1].empty());
  EXPECT_EQ(ReportsOf(kStringsFull), 1u);
  ClearRecordedErrorReports();
  SetStr(kStr0, std::string(600 * 1024, 'm'));
  RunLine({C::Message}, {"\\s[0]"});
  EXPECT_EQ(g_RuntimeState.pendingMessageText.size(), 600u * 1024);
  EXPECT_TRUE(RecordedErrorReports().empty()) << LastLine();
}

// The rows of a choice stop being expanded once what they would be charged
// passes what the strings have left: rows after it are never built (each
// of them would pass the budget of one string and say so), and the choice
// is refused with the strings' report as when every row was built.
TEST_F(MessageTextBudgetTest, AChoiceStopsExpandingItsRowsOnceTheyPassTheRoomLeft) {
  // S0 holds 900 KB of the 6 MB: two rows of it charged four times pass
  // what is left; the eight rows after them would each pass one string.
  SetStr(kStr0, std::string(900 * 1024, 'm'));
  ClearRecordedErrorReports();
  std::vector<std::string> rows{"\\s[0]", "\\s[0]"};
  rows.resize(10, kThreeCopies);
  RunLine({C::Choices, 10}, rows);
  for (const std::string& row : g_RuntimeState.choiceRowTexts) EXPECT_TRUE(row.empty());
  EXPECT_TRUE(g_RuntimeState.pendingChoiceText.empty());
  EXPECT_EQ(ReportsOf(kStringsFull), 1u) << LastLine();
  EXPECT_EQ(ReportsOf(kExpansionFull), 0u) << "rows past the room left were expanded";
  // A choice whose rows fit is shown whole.
  ClearRecordedErrorReports();
  RunLine({C::Choices, 3}, {"\\s[0]", "b", "c"});
  EXPECT_EQ(g_RuntimeState.choiceRowTexts[0].size(), 900u * 1024);
  EXPECT_EQ(g_RuntimeState.choiceRowTexts[2], "c");
  EXPECT_TRUE(RecordedErrorReports().empty()) << LastLine();
}

TEST_F(MessageTextBudgetTest, MessagesShownOneAfterAnotherNeverMeetTheBudget) {
  SetStr(kStr0, std::string(500 * 1024, 'm'));
  ClearRecordedErrorReports();
  // Forty messages of 500 KB: 80 MB if each stayed counted.
  for (int k = 0; k < 40; ++k) {
    RunLine({C::Message}, {"\\s[0]" + std::to_string(k)});
    ASSERT_EQ(g_RuntimeState.pendingMessageText, std::string(500 * 1024, 'm') + std::to_string(k));
    CloseTheMessage();
  }
  EXPECT_TRUE(RecordedErrorReports().empty()) << LastLine();
}

}  // namespace
