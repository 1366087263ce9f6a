// String input: typing (and input-method composition) into the text entry
// until it is confirmed or cancelled, set and append, the one-entry-at-a-time
// wait, length limits, and the entry released with its context.
#include <gtest/gtest.h>

#include "gamedata/basic_game_data.h"
#include "platform/host/text_entry_input.h"
#include "platform/text_entry.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;
using namespace Platform::Host;

constexpr int32_t kStr0 = 3000000;
constexpr int32_t kTextInput = 3;
constexpr int32_t kAppend = 1 << 8;
constexpr int32_t kCancelAllowed = 0x1000;
constexpr int32_t kStartWithTarget = 0x2000;
constexpr int kEnter = 28, kEscape = 1, kBackspace = 14;
constexpr size_t kSysTextInputState = 39;
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC";   // 日本
const std::string kNihonKana = "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93";  // にほん

class StringInputTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(3, MakeCommonEvent({})));
    g_BasicGameData.isUtf8 = 1;
    g_RuntimeState.textEntryOpen = 0;
    entriesBefore_ = Platform::CountTextEntries();
  }
  void TearDown() override {
    g_RuntimeState.textEntryOpen = 0;
    InterpreterTest::TearDown();
  }
  std::vector<EventCommandLine> InputLines(int32_t flags, int32_t maxLength = 20) {
    return CommandListBuilder()
        .Add(0, {EventCommandCode::StringOperation, kStr0, kTextInput | flags, maxLength})
        .Add(0, {EventCommandCode::StringOperation, kStr0 + 1, 0, 0}, {"after"})
        .Build();
  }
  static std::string Str(int32_t i) { return g_Variables.GetString(kStr0 + i); }
  static void SetStr(int32_t i, const std::string& t) { g_Variables.SetString(kStr0 + i, nullptr, t); }
  static int32_t InputState() { return g_SystemState.variables.values[kSysTextInputState]; }
  int entriesBefore_ = 0;
};

TEST_F(StringInputTest, JapaneseThroughCompositionIsStoredOnEnter) {
  SetStr(0, "old");
  auto lines = InputLines(0);
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 1);
  ASSERT_NE(context.textInputHandle, 0);
  EXPECT_EQ(Str(0), "");  // Set: the target reads empty while the player types
  EXPECT_EQ(InputState(), 1);
  ComposeInTextEntry(kNihonKana);
  PressTextEntryKey(kEnter);  // belongs to the input method while it composes
  RunFrames(context, 2);
  EXPECT_NE(context.textInputHandle, 0);
  EXPECT_EQ(Platform::GetTextEntryComposition(context.textInputHandle), kNihonKana);
  TypeIntoTextEntry(kNihon);
  TypeIntoTextEntry("\\x");
  PressTextEntryKey(kBackspace);
  PressTextEntryKey(kEnter);
  RunFrames(context, 1);
  EXPECT_EQ(context.textInputHandle, 0);
  EXPECT_EQ(Str(0), kNihon + "\x01\x02\x01");  // a backslash as the literal-backslash marker
  EXPECT_EQ(Str(1), "after");                    // the list went on
  EXPECT_EQ(InputState(), 0);
  EXPECT_EQ(g_RuntimeState.textEntryOpen, 0);
  EXPECT_EQ(Platform::CountTextEntries(), entriesBefore_);
}

TEST_F(StringInputTest, AppendKeepsTheOldTextAndCancelRestoresIt) {
  SetStr(0, "ab");
  auto lines = InputLines(kAppend | kCancelAllowed);
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 1);
  TypeIntoTextEntry("cd");
  PressTextEntryKey(kEnter);
  RunFrames(context, 1);
  EXPECT_EQ(Str(0), "abcd");

  EventContext again;
  again.Start(lines, -1, -1);
  RunFrames(again, 1);
  TypeIntoTextEntry("zz");
  PressTextEntryKey(kEscape);
  RunFrames(again, 1);
  EXPECT_EQ(Str(0), "abcd");
  EXPECT_EQ(InputState(), -1);
  EXPECT_EQ(Platform::CountTextEntries(), entriesBefore_);
}

TEST_F(StringInputTest, EscapeDoesNotCancelWithoutPermission) {
  auto lines = InputLines(0);
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 1);
  PressTextEntryKey(kEscape);
  RunFrames(context, 1);
  EXPECT_NE(context.textInputHandle, 0);
  TypeIntoTextEntry("ok");
  PressTextEntryKey(kEnter);
  RunFrames(context, 1);
  EXPECT_EQ(Str(0), "ok");
}

TEST_F(StringInputTest, TheEntryStartsWithTheTargetsText) {
  SetStr(0, "a\x01\x02\x01" "b");
  auto lines = InputLines(kStartWithTarget);
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 1);
  EXPECT_EQ(Platform::GetTextEntryString(context.textInputHandle), "a\\b");
  PressTextEntryKey(kEnter);
  RunFrames(context, 1);
  EXPECT_EQ(Str(0), "a\x01\x02\x01" "b");
}

TEST_F(StringInputTest, ASecondInputWaitsForTheFirst) {
  auto lines = InputLines(0);
  EventContext first, second;
  first.Start(lines, -1, -1);
  second.Start(lines, -1, -1);
  RunFrames(first, 1);
  RunFrames(second, 3);
  EXPECT_EQ(second.textInputHandle, 0);
  EXPECT_EQ(second.line, 0);  // the command runs again each frame
  PressTextEntryKey(kEnter);
  RunFrames(first, 1);
  RunFrames(second, 1);
  EXPECT_NE(second.textInputHandle, 0);
  PressTextEntryKey(kEnter);
  RunFrames(second, 1);
}

TEST_F(StringInputTest, MaximumLengthLimits) {
  struct Case {
    int32_t requested;
    bool utf8;
    int16_t version;
    int32_t expected;
  } cases[] = {{0, true, 320, 4}, {-5, true, 320, 4}, {10000, true, 320, 5000},
               {10, true, 230, 10}, {10, false, 320, 15}, {10, true, 229, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    g_BasicGameData.isUtf8 = c.utf8 ? 1 : 0;
    g_BasicGameData.DataVersion() = c.version;
    auto lines = InputLines(kCancelAllowed, c.requested);
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
    EXPECT_EQ(context.textInputMaxLength, c.expected);
    PressTextEntryKey(kEscape);
    RunFrames(context, 1);
  }
  // Typing stops at the limit (UTF-8 bytes): four bytes hold one 日.
  g_BasicGameData.isUtf8 = 1;
  g_BasicGameData.DataVersion() = 320;
  auto lines = InputLines(0, 4);
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 1);
  TypeIntoTextEntry(kNihon);
  PressTextEntryKey(kEnter);
  RunFrames(context, 1);
  EXPECT_EQ(Str(0), kNihon.substr(0, 3));
}

// Mended: a context destroyed with its entry open left the platform's entry
// behind (and the platform holds at most 256).
TEST_F(StringInputTest, AContextDestroyedWithAnOpenEntryReleasesIt) {
  SetStr(0, "ab");
  {
    auto lines = InputLines(kAppend);
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
    ASSERT_EQ(Platform::CountTextEntries(), entriesBefore_ + 1);
  }
  EXPECT_EQ(Platform::CountTextEntries(), entriesBefore_);
  EXPECT_EQ(g_RuntimeState.textEntryOpen, 0);
  EXPECT_EQ(Str(0), "ab");
}

}  // namespace
