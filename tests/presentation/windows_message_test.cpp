// The message window: where the text goes, when it starts to reveal and how
// fast, the wait cursor, key waits, and closing by the player's keys, by an
// auto-close code and by the force-close command.
#include <gtest/gtest.h>

#include "gamedata/variables/system_state_access.h"
#include "mapworld/map/world_settings.h"
#include "presentation/presentation_access.h"
#include "presentation/text/text_expansion.h"
#include "presentation/windows/window_images.h"
#include "presentation/windows/window_text.h"
#include "tests/presentation/windows_fixture.h"

namespace windowtest {
namespace {

constexpr int32_t kSysX = 1, kSysY = 2, kSysCursorX = 5, kSysCursorOffset = 6;

std::string Expand(const std::string& text) { return ExpandControlCodes(text, ExpansionSource{}); }

using Frame = std::vector<uint32_t>;
Frame Capture() {
  Frame f;
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) f.push_back(gfxtest::Back(x, y) | 0xFF000000u);
  return f;
}

class MessageWindowTest : public WindowsTest {
 protected:
  // Shows the text and steps until it is fully revealed.
  void ShowRevealed(const std::string& text) {
    ShowMessage(text);
    for (int i = 0; i < 200 && !(message_->active && g_RuntimeState.messageFullyShown); ++i) Step();
    ASSERT_TRUE(g_RuntimeState.messageFullyShown);
  }
};

TEST_F(MessageWindowTest, DefaultPlaceAndTheCursorAfterTheFullReveal) {
  ShowRevealed("Hello, world");
  DrawFrame();
  ExpectGolden("message_default_place", 0, 148, 160, 28);
  // The text starts 1/40 of the screen across and 9.5/15 down.
  EXPECT_FALSE(AnyDrawn(0, 0, kScreenW, 152));
  EXPECT_FALSE(AnyDrawn(0, 0, 8, kScreenH));
  EXPECT_TRUE(AnyDrawn(8, 152, 120, 180));
}

TEST_F(MessageWindowTest, SetPlaceMovesTheTextByTheSameOffset) {
  ShowRevealed("Place");
  message_->cursorShown = false;  // the text alone
  DrawFrame();
  const Box standard = Drawn();
  message_->Close();
  g_SystemState.Value(kSysX) = 40;
  g_SystemState.Value(kSysY) = 20;
  ShowRevealed("Place");
  message_->cursorShown = false;
  DrawFrame();
  const Box moved = Drawn();
  ASSERT_GE(standard.x1, 0);
  EXPECT_EQ(moved.x1 - standard.x1, 40 - 8);
  EXPECT_EQ(moved.y1 - standard.y1, 20 - 152);
  EXPECT_EQ(moved.x2 - moved.x1, standard.x2 - standard.x1);
}

// System variable 10 is the delay: the text is taken in frame 1, placed
// again when the delay runs out, and revealed from the frame after.
struct DelayCase {
  int32_t delay;
  int firstRevealFrame;
};
class MessageDelayTest : public MessageWindowTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(MessageDelayTest, RevealStartsAfterTheDelay) {
  g_SystemState.Value(kSysMessageSetting10) = GetParam().delay;
  ShowMessage("ABCDEFGHIJKLMNOP");
  for (int frame = 1; frame <= GetParam().firstRevealFrame + 1; ++frame) {
    Step();
    DrawFrame();
    const bool revealed = message_->textBlock.progress > 0.0;
    EXPECT_EQ(revealed, frame >= GetParam().firstRevealFrame) << "frame " << frame;
    EXPECT_EQ(AnyDrawn(0, 140, kScreenW, 200), frame >= GetParam().firstRevealFrame) << "frame " << frame;
  }
  // 120 units per 30 frames: four characters a frame.
  EXPECT_DOUBLE_EQ(message_->textBlock.progress, 8.0);
}

INSTANTIATE_TEST_SUITE_P(Delays, MessageDelayTest,
                         ::testing::Values(DelayCase{1, 3}, DelayCase{0, 2}, DelayCase{-3, 2}, DelayCase{3, 5}));

TEST_F(MessageWindowTest, DelayIsTheOneTheCommandKeptFromVersion315) {
  for (int16_t version : {314, 315}) {
    // A fresh window: a closed window counts its delay down to the end.
    message_ = std::make_unique<MessageWindow>();
    g_BasicGameData.DataVersion() = version;
    g_SystemState.Value(kSysMessageSetting10) = 0;
    ShowMessage("A");
    g_SystemState.Value(kSysMessageSetting10) = 5;  // changed after the command
    Step();
    EXPECT_EQ(message_->delayFrames, version < 315 ? 5 : 0) << version;
    message_->Close();
    Step();
  }
}

TEST_F(MessageWindowTest, PartialRevealDrawsExactlyTheRevealedCharacters) {
  g_SystemState.Value(kSysMessageSetting10) = 0;
  g_SystemState.Value(kSysMessageSpeed) = 60;  // two characters a frame
  ShowMessage("ABCDEFGHIJ");
  Steps(4);  // taken, then three frames of reveal
  EXPECT_DOUBLE_EQ(message_->textBlock.progress, 6.0);
  DrawFrame();
  const Frame partial = Capture();
  message_->Close();
  Step();
  g_SystemState.Value(kSysMessageSpeed) = 100000;
  ShowRevealed("ABCDEF");
  message_->cursorShown = false;
  DrawFrame();
  EXPECT_TRUE(partial == Capture()) << "six of ten characters differ from the six-character text";
  ExpectGolden("message_partial_reveal", 0, 148, 120, 24);
}

TEST_F(MessageWindowTest, ProgressKeepsGrowingWhileWaitingButStopsAtItsCap) {
  ShowRevealed("A");
  const double before = message_->textBlock.progress;
  Step();
  EXPECT_GT(message_->textBlock.progress, before);
  g_SystemState.Value(kSysMessageSpeed) = 2000000000;
  message_->textBlock.speed = 2000000000.0;
  Steps(3);
  EXPECT_DOUBLE_EQ(message_->textBlock.progress, 50000000.0);
}

TEST_F(MessageWindowTest, WaitCursorAnimatesAndSitsAtTheDefaultPlace) {
  ShowMessage("Hi");
  Step();
  DrawFrame();
  EXPECT_FALSE(message_->cursorShown);
  ShowRevealed("Hi");  // the same message, already taken
  // Centre x: system variable 5 (tile size x 10); top 14.2/15 down.
  const int left = 160 - kCursorSize / 2, top = 240 * 142 / 150;
  for (int i = 0; i < 10; ++i) {
    DrawFrame();
    const uint32_t expected = message_->cursorTick / 5 == 0 ? kCursorFrame0 : kCursorFrame1;
    EXPECT_EQ(Pixel(left, top), expected) << "tick " << message_->cursorTick;
    EXPECT_EQ(Pixel(left + kCursorSize - 1, top + kCursorSize - 1), expected);
    EXPECT_EQ(Pixel(left - 1, top), kBlack);
    EXPECT_EQ(Pixel(left, top + kCursorSize), kBlack);
    Step();
  }
  DrawFrame();
  ExpectGolden("message_cursor", 148, 220, 24, 20);
}

// A database frame count near the largest number: its ticks (count x 5)
// overflowed every frame; it is bounded as the choice cursor's is.
TEST_F(MessageWindowTest, AHugeCursorFrameCountIsBounded) {
  MakeSystemDatabase("Cursor.png", INT32_MAX);
  message_->LoadCursorImage();
  EXPECT_EQ(message_->cursorFrameCount, window_images::kMaxCursorFrames);
  ShowRevealed("Hi");
  for (int i = 0; i < 3; ++i) {
    Step();
    DrawFrame();
  }
  EXPECT_GE(message_->cursorTick, 0);
}

TEST_F(MessageWindowTest, CursorBelowTheScreenIsHeldAtItsLowestPlace) {
  g_SystemState.Value(kSysY) = 235;
  g_SystemState.Value(kSysCursorOffset) = 20;
  g_SystemState.Value(kSysCursorX) = 100;
  ShowRevealed("A");
  DrawFrame();
  const int lowest = 240 * 145 / 150;  // 232
  EXPECT_NE(Pixel(96, lowest), kBlack);
  EXPECT_EQ(Pixel(96, lowest - 1), kBlack);
}

// Which presses close a fully revealed message.
struct CloseCase {
  const char* name;
  Presses presses;
  int32_t mouseOperation;
  bool closes;
};
class MessageCloseTest : public MessageWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MessageCloseTest, ClosesOnTheDecidingPresses) {
  g_SystemState.Value(kSysMouse) = GetParam().mouseOperation;
  ShowRevealed("Read me");
  Step(GetParam().presses);
  EXPECT_EQ(g_RuntimeState.pendingMessageText.empty(), GetParam().closes);
  EXPECT_EQ(waiter_.waitMessage, GetParam().closes ? 0 : 1);
  EXPECT_EQ(message_->active, !GetParam().closes);
  DrawFrame();
  EXPECT_EQ(AnyDrawn(0, 0, kScreenW, kScreenH), !GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, MessageCloseTest,
    ::testing::Values(CloseCase{"decide", {.decide = true}, 0, true}, CloseCase{"cancel", {.cancel = true}, 0, true},
                      CloseCase{"click_with_mouse", {.click = true}, 1, true},
                      CloseCase{"click_without_mouse", {.click = true}, 0, false},
                      CloseCase{"right_click", {.rightClick = true}, 1, false},
                      CloseCase{"direction", {.upDown = 2}, 0, false}, CloseCase{"nothing", {}, 0, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(MessageWindowTest, DecideWhileRevealingDoesNotClose) {
  g_SystemState.Value(kSysMessageSpeed) = 30;
  ShowMessage("A long text that takes a while");
  Steps(3);
  Step({.decide = true});
  EXPECT_TRUE(message_->active);
  EXPECT_EQ(waiter_.waitMessage, 1);
}

TEST_F(MessageWindowTest, KeyWaitHoldsTheRevealShowsTheCursorAndItsPressDoesNotClose) {
  g_SystemState.Value(kSysMessageSetting10) = 0;
  ShowMessage(Expand("AB\\!CD"));
  Steps(3);
  DrawFrame();
  EXPECT_TRUE(message_->textBlock.waitingForKey);
  EXPECT_TRUE(message_->cursorShown);
  const double held = message_->textBlock.progress;
  Step();
  EXPECT_DOUBLE_EQ(message_->textBlock.progress, held);
  Step({.decide = true});
  EXPECT_FALSE(message_->textBlock.waitingForKey);
  EXPECT_TRUE(message_->active);
  // The rest reveals with the cursor still shown, then the same key closes.
  for (int i = 0; i < 5; ++i) {
    Step();
    DrawFrame();
    EXPECT_TRUE(message_->cursorShown);
  }
  EXPECT_TRUE(g_RuntimeState.messageFullyShown);
  Step({.decide = true});
  EXPECT_FALSE(message_->active);
}

TEST_F(MessageWindowTest, AutoCloseCodeClosesAtTheFullRevealWithoutAKey) {
  g_SystemState.Value(kSysMessageSetting10) = 0;
  ShowMessage(Expand("ABCDEFGH\\^"));
  int closedAt = -1;
  for (int frame = 1; frame <= 10 && closedAt < 0; ++frame) {
    Step();
    DrawFrame();
    if (!message_->active) closedAt = frame;
  }
  // Taken in frame 1, four characters a frame: the drawing of frame 4
  // passes the code (the walk reaches it once the eighth character is out),
  // and the update of frame 5 closes.
  EXPECT_EQ(closedAt, 5);
  EXPECT_EQ(waiter_.waitMessage, 0);
}

TEST_F(MessageWindowTest, ForceCloseEndsAKeyWaitButNotAMessageWithChoices) {
  g_SystemState.Value(kSysMessageSetting10) = 0;
  ShowMessage(Expand("A\\!B"));
  Steps(3);
  DrawFrame();  // the drawing walk meets the key-wait code
  ASSERT_TRUE(message_->textBlock.waitingForKey);
  g_RuntimeState.forceCloseMessage = 1;
  Step();
  EXPECT_FALSE(message_->active);
  EXPECT_EQ(g_RuntimeState.forceCloseMessage, 0);

  ShowMessage("With rows");
  ShowChoices({"Yes", "No"}, -1, 0, true);
  Steps(3);
  g_RuntimeState.forceCloseMessage = 1;
  Step();
  EXPECT_TRUE(message_->active);
}

// A message without choices holds the player from the frame its window
// takes the text until it closes, through the reveal and the wait for the
// key; the idle choice window, updated first, leaves that alone.
TEST_F(MessageWindowTest, AMessageWithoutChoicesHoldsThePlayerWhileItIsShown) {
  ShowMessage("A message long enough to take some frames to reveal");
  Step();
  ASSERT_TRUE(message_->active);
  EXPECT_FALSE(choice_->opened);
  bool revealed = false;
  for (int frame = 0; frame < 400 && !revealed; ++frame) {
    EXPECT_EQ(g_RuntimeState.messageShowing, 1) << "frame " << frame;
    EXPECT_TRUE(world::PresentationHoldsPlayer()) << "frame " << frame;
    revealed = g_RuntimeState.messageFullyShown == 1;
    Step();
  }
  EXPECT_TRUE(revealed);
  Steps(5);
  EXPECT_EQ(g_RuntimeState.messageShowing, 1) << "waiting for the key";
  Step(Presses{.decide = true});
  EXPECT_FALSE(message_->active);
  EXPECT_EQ(g_RuntimeState.messageShowing, 0);
  EXPECT_FALSE(world::PresentationHoldsPlayer());
}

TEST_F(MessageWindowTest, SystemVariable12FollowsTheWindowFromItsUpdate) {
  InstallPresentationAccess();
  ShowMessage("A");
  EXPECT_EQ(Presentation().MessageWindowHasText(), 0);
  Step();
  EXPECT_EQ(Presentation().MessageWindowHasText(), 0);  // taken at the end of this update
  Step();
  EXPECT_EQ(Presentation().MessageWindowHasText(), 1);
  message_->Close();
  Step();
  EXPECT_EQ(Presentation().MessageWindowHasText(), 0);
  EXPECT_EQ(g_RuntimeState.messageShowing, 0);
}

TEST_F(MessageWindowTest, ReloadingTheCursorShowsAStandingMessageAgainFromItsStart) {
  ShowRevealed("Again");
  message_->LoadCursorImage();
  EXPECT_FALSE(message_->active);
  EXPECT_EQ(g_RuntimeState.pendingMessageText, "Again");
  Step();
  EXPECT_TRUE(message_->active);
  EXPECT_EQ(message_->delayFrames, 1);
  EXPECT_DOUBLE_EQ(message_->textBlock.progress, 0.0);
}

TEST_F(MessageWindowTest, MissingCursorImageLeavesTheTextWorking) {
  MakeSystemDatabase("Missing.png");
  ClearRecordedErrorReports();
  message_->LoadCursorImage();
  EXPECT_FALSE(message_->cursorLoaded);
  EXPECT_EQ(RecordedErrorReports().size(), 1u);
  ShowRevealed("Still here");
  DrawFrame();
  EXPECT_FALSE(AnyDrawn(0, 200, kScreenW, kScreenH));  // no cursor
  EXPECT_TRUE(AnyDrawn(0, 152, kScreenW, 200));
  Step({.decide = true});
  EXPECT_FALSE(message_->active);
}

// A shown message is held five times: the pending and the last message, and
// the window's text, its restart copy and the copy its layout walks. Every
// copy counts in the strings' total as the message command charged it, and
// a close gives the window's text and the walked copy back with their room
// (the walked copy was counted nowhere and outlived the close).
TEST_F(MessageWindowTest, EveryCopyOfAShownMessageCountsAndACloseGivesTheWalkedOnesBack) {
  struct CountedWindow {
    explicit CountedWindow(MessageWindow* window) { g_MessageWindow = window; }
    ~CountedWindow() { g_MessageWindow = nullptr; }
  } counted(message_.get());
  const std::string text(100000, 'm');
  ShowMessage(text);
  Step();
  const TextBlock& block = message_->textBlock;
  const RuntimeState& state = g_RuntimeState;
  ASSERT_TRUE(message_->active);
  ASSERT_EQ(block.workingText, text);
  auto held = [&] {
    return static_cast<int64_t>(state.pendingMessageText.size() + state.lastMessageText.size() +
                                block.sourceText.size() + block.restartedSource.size() +
                                block.workingText.size()) +
           HeldLineMetricBytes(block);
  };
  EXPECT_EQ(HeldWindowStringBytes(), held());
  EXPECT_EQ(HeldWindowStringBytes(), ShownWindowTextBytes(text));
  message_->Close();
  EXPECT_EQ(block.sourceText.capacity(), std::string().capacity());
  EXPECT_EQ(block.workingText.capacity(), std::string().capacity());
  EXPECT_EQ(HeldWindowStringBytes(), held());
  // The next message lays out anew.
  ShowRevealed("Next");
  EXPECT_EQ(block.workingText, "Next");
}

}  // namespace
}  // namespace windowtest
