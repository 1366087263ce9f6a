// String input: typing (and input-method composition) into the text entry
// until it is confirmed or cancelled, set and append, the one-entry-at-a-time
// wait, length limits, and the entry released with its context.
#include <gtest/gtest.h>

#include "gamedata/basic_game_data.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "platform/host/text_entry_input.h"
#include "platform/text.h"
#include "platform/text_entry.h"
#include "presentation/system_state.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;
using namespace Platform::Host;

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

// Mended: when the platform refused another entry, the input ended as
// cancelled but the command went on to store its empty text, wiping an
// Append target; a cancelled input keeps the target's text.
TEST_F(StringInputTest, AnAppendTargetKeepsItsTextWhenThePlatformRefusesTheEntry) {
  std::vector<Platform::Handle> held;
  while (Platform::CountTextEntries() < Platform::kMaxTextEntries)
    held.push_back(Platform::CreateTextEntry(10, 1, 0, 0, 0, 0));
  SetStr(0, "ab");
  auto lines = InputLines(kAppend);
  EventContext context;
  context.Start(lines, -1, -1);
  RunFrames(context, 1);
  EXPECT_EQ(context.textInputHandle, 0);
  EXPECT_EQ(Str(0), "ab");
  EXPECT_EQ(Str(1), "after");
  EXPECT_EQ(InputState(), -1);
  EXPECT_EQ(g_RuntimeState.textEntryOpen, 0);
  for (Platform::Handle h : held) Platform::DestroyTextEntry(h);
}

// The entry drawn by DrawTextInput on a grey screen: white text whose edge is
// black, in the platform style that the text-entry style setting (system
// variable 42) selects. A setting outside 0..3 (a save can hold one) leaves
// the style the entry opened with, which follows the game's text rendering.
class TextInputDrawingTest : public StringInputTest {
 protected:
  static constexpr int kW = 160, kH = 48;
  static constexpr int kGrey = 100;
  void SetUp() override {
    StringInputTest::SetUp();
    savedScale_ = g_ScreenScale;
    g_ScreenScale = 1;
    SetLiveSystemRecord(&g_SystemState.variables);
    savedRecord_ = g_SystemState.variables;
    g_Variables.SetNumber(9000008, 16);  // text size
    g_Variables.SetNumber(9000040, 4);   // the entry's position
    g_Variables.SetNumber(9000041, 4);
    // System database type 12, rows 10..12: text, caret and composition colours.
    Database colours;
    std::vector<std::vector<int32_t>> rows(13, std::vector<int32_t>{0, 0, 0});
    rows[10] = rows[11] = {255, 255, 255};
    rows[12] = {0, 0, 255};
    gamefiles::AddSimpleType(colours, {"Colours", {1000, 1001, 1002}, rows, {}, {}, {}, {}, 0});
    g_SystemDatabase.types[12] = colours.types[0];
    g_SystemDatabase.typeDefs[12] = colours.typeDefs[0];
    Database::NoteStructureChanged();
    Platform::Internal::ResizeBackBuffer(kW, kH);
    Platform::SetDrawTarget(Platform::kBackBuffer);
  }
  void TearDown() override {
    g_SystemState.variables = savedRecord_;
    SetLiveSystemRecord(&record_);
    g_ScreenScale = savedScale_;
    StringInputTest::TearDown();
  }
  // Grey screen, the entry drawn over it.
  static void Draw(EventContext& context) {
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::DrawRect(0, 0, kW, kH, Platform::PackColor(kGrey, kGrey, kGrey), true);
    Platform::SetBlendMode(Platform::kBlendAlpha, 255);
    context.DrawTextInput();
  }
  static int Red(int x, int y) {
    pixman_image_t* back = Platform::Internal::BackBufferPixels();
    auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(back));
    const uint32_t p = reinterpret_cast<uint32_t*>(bits + size_t(y) * pixman_image_get_stride(back))[x];
    return static_cast<int>((p >> 16) & 0xFF);
  }
  int savedScale_ = 1;
  SystemVariableRecord savedRecord_;
};

TEST_F(TextInputDrawingTest, TheStyleSettingSelectsThePlatformStyle) {
  struct Case {
    const char* what;
    int8_t rendering;  // the game's text rendering: 0 anti-aliased, 1 plain
    int32_t style;     // system variable 42
    bool edged, blended;
  };
  const Case cases[] = {
      {"0: plain", 0, 0, false, false},
      {"1: anti-aliased", 1, 1, false, true},
      {"2: edged", 0, 2, true, false},
      {"3: anti-aliased and edged", 1, 3, true, true},
      {"outside 0..3, anti-aliased game", 0, 7, false, true},
      {"outside 0..3, plain game", 1, 7, false, false},
  };
  // The entry is opened by a called common event: the caller draws it.
  LoadCommonEventFile({MakeCommonEvent(InputLines(0))});
  SetLiveSystemRecord(&g_SystemState.variables);  // system variables write the live game's record
  const auto callerLines = CommandListBuilder().Add(0, {EventCommandCode::CallCommonEvent, 500000, 0}).Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_BasicGameData.byteSettings[14] = static_cast<uint8_t>(c.rendering);
    if (c.style >= 0 && c.style <= 3) {
      g_Variables.SetNumber(9000042, c.style);
    } else {
      g_SystemState.Value(kSysTextInputStyle) = c.style;
    }
    EventContext caller;
    caller.Start(callerLines, -1, -1);
    RunFrames(caller, 1);
    ASSERT_EQ(caller.children.size(), 1u);
    ASSERT_NE(caller.children.front().textInputHandle, 0);
    TypeIntoTextEntry("WMW");
    Draw(caller);
    int edged = 0, blended = 0, text = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int r = Red(x, y);
        if (r < kGrey) ++edged;
        if (r != 0 && r != kGrey && r != 255) ++blended;
        if (r == 255) ++text;
      }
    EXPECT_GT(text, 20);
    EXPECT_EQ(edged > 0, c.edged) << edged;
    EXPECT_EQ(blended > 0, c.blended) << blended;
    PressTextEntryKey(kEnter);
    RunFrames(caller, 1);
    EXPECT_EQ(Str(0), "WMW");
    EXPECT_TRUE(caller.children.empty());
  }
}

// Dark text (brightness 70 or less) gets a contrast edge of its own colour
// lightened by 70 in every channel instead of black.
TEST_F(TextInputDrawingTest, DarkTextIsEdgedInALighterColour) {
  struct Case {
    int32_t grey;  // the text colour, r = g = b
    int edge;      // the expected edge's red
  } cases[] = {{20, 90}, {70, 140}, {71, 0}};
  LoadCommonEventFile({MakeCommonEvent(InputLines(0))});
  SetLiveSystemRecord(&g_SystemState.variables);
  g_BasicGameData.byteSettings[14] = 1;  // plain text: exact colours
  g_Variables.SetNumber(9000042, 2);     // edged
  const auto callerLines = CommandListBuilder().Add(0, {EventCommandCode::CallCommonEvent, 500000, 0}).Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grey);
    for (int32_t field = 0; field < 3; ++field) g_SystemDatabase.SetNumber(12, 10, field, c.grey);
    EventContext caller;
    caller.Start(callerLines, -1, -1);
    RunFrames(caller, 1);
    ASSERT_EQ(caller.children.size(), 1u);
    TypeIntoTextEntry("WMW");
    Draw(caller);
    int edge = 0, text = 0, other = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int r = Red(x, y);
        if (r == c.edge) ++edge;
        else if (r == c.grey) ++text;
        else if (r != kGrey && r != 255) ++other;  // 255: the caret
      }
    EXPECT_GT(text, 20);
    EXPECT_GT(edge, 20);
    EXPECT_EQ(other, 0);
    PressTextEntryKey(kEnter);
    RunFrames(caller, 1);
    EXPECT_TRUE(caller.children.empty());
  }
}

}  // namespace
