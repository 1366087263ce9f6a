// The choice window: opening frames, fade and cursor blink, the cursor keys
// with wrap-around and skipped empty rows, decide, cancel, the special keys,
// the mouse, forced closing, the choice shown with a message, the old
// layouts by tile size, and rows that break into several lines.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/presentation/windows_fixture.h"

namespace windowtest {
namespace {

constexpr int32_t kSysStartRow = 7, kSysFrame = 14;

class ChoiceWindowTest : public WindowsTest {
 protected:
  // Opens a lone choice and steps past its delay so it takes input.
  void OpenReady(const std::vector<std::string>& rows, int32_t cancelCode = -1, int32_t options = 0) {
    ShowChoices(rows, cancelCode, options);
    Steps(5);
    ASSERT_TRUE(choice_->active);
    ASSERT_EQ(choice_->delayFrames, 0);
  }
  int32_t Result() const { return waiter_.branchResult[kSlot]; }
  // The cursor of the selected row reaches 4 pixels left of the rows and 3
  // above its line; without it that pixel looks like its neighbour further
  // left (frame or black).
  bool CursorDrawn() const {
    const TextBlock& b = choice_->textBlock;
    const size_t row = static_cast<size_t>(std::max(choice_->selectedRow, 0));
    if (row >= b.lineTops.size()) return false;
    const int32_t top = choice_->y + g_SystemState.Value(kSysChoiceWindowSetting27) + b.lineTops[row] - 3;
    return Pixel(choice_->x - 4, top) != Pixel(choice_->x - 8, top);
  }
};

TEST_F(ChoiceWindowTest, LoneChoiceOpeningFramesFadeAndCursor) {
  ShowChoices({"First", "Second", "Third"});
  // Frame M = 1 takes the choice: rows drawn from M + 4, input from M + 5,
  // the frame fades in from M + 5 and is opaque, with the cursor, in M + 8.
  for (int frame = 1; frame <= 10; ++frame) {
    Step(frame == 5 || frame == 6 ? Presses{.upDown = 2} : Presses{});
    DrawFrame();
    EXPECT_EQ(choice_->delayFrames <= 0, frame >= 5) << frame;
    EXPECT_EQ(AnyDrawn(0, 0, kScreenW, kScreenH), frame >= 5) << frame;
    EXPECT_EQ(choice_->frameOpacity, std::min(255, std::max(0, frame - 5) * 64)) << frame;
    EXPECT_EQ(CursorDrawn(), frame >= 9) << frame;
  }
  // The press of frame 5 came before input was taken; frame 6's moved.
  EXPECT_EQ(choice_->selectedRow, 1);
  ExpectGolden("choice_alone", 100, 110, 120, 110);
}

TEST_F(ChoiceWindowTest, BlinkStartsAt252AndStaysInItsRange) {
  Step();
  EXPECT_EQ(choice_->cursorAlpha, 252);
  for (int i = 0; i < 300; ++i) {
    Step();
    EXPECT_GE(choice_->cursorAlpha, 185);
    EXPECT_LE(choice_->cursorAlpha, 255);
  }
}

TEST_F(ChoiceWindowTest, CursorKeysWrapAndSkipEmptyRows) {
  OpenReady({"A", "", "C", "D"});
  EXPECT_EQ(choice_->selectedRow, 0);
  Step({.upDown = 8});
  EXPECT_EQ(choice_->selectedRow, 3);
  Step({.upDown = 2});
  EXPECT_EQ(choice_->selectedRow, 0);
  Step({.upDown = 2});
  EXPECT_EQ(choice_->selectedRow, 2);  // row 1 is empty
  Step({.upDown = 8});
  EXPECT_EQ(choice_->selectedRow, 0);
  EXPECT_EQ(g_RuntimeState.choiceCursorRow, 0);
  Step({.decide = true});
  EXPECT_EQ(Result(), 2);
  EXPECT_EQ(waiter_.waitMessage, 0);
  EXPECT_TRUE(g_RuntimeState.pendingChoiceText.empty());
  Step();
  EXPECT_EQ(g_RuntimeState.choiceCursorRow, -1);
}

TEST_F(ChoiceWindowTest, StartRowComesFromSystemVariable7AndSkipsEmptyRows) {
  g_SystemState.Value(kSysStartRow) = 5;
  OpenReady({"A", "B", "C"});
  EXPECT_EQ(choice_->selectedRow, 2);
  EXPECT_EQ(g_SystemState.Value(kSysStartRow), 0);
  Step({.decide = true});
  choice_->Close();
  g_SystemState.Value(kSysStartRow) = 1;
  OpenReady({"A", "", "C"});
  EXPECT_EQ(choice_->selectedRow, 2);
}

// What each key decides (cancel code = the command's cancel setting - 2).
struct KeyCase {
  const char* name;
  int32_t cancelCode, options;
  Presses presses;
  int32_t mouseOperation;
  int32_t result;  // -7: still open
};
class ChoiceKeyTest : public ChoiceWindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ChoiceKeyTest, DeliversTheResult) {
  g_SystemState.Value(kSysMouse) = GetParam().mouseOperation;
  OpenReady({"Yes", "No", "Maybe"}, GetParam().cancelCode, GetParam().options);
  Step({.upDown = 2});  // row 1
  Step(GetParam().presses);
  EXPECT_EQ(Result(), GetParam().result);
  EXPECT_EQ(choice_->active, GetParam().result == -7);
  EXPECT_EQ(waiter_.waitMessage, GetParam().result == -7 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChoiceKeyTest,
    ::testing::Values(KeyCase{"decide", -1, 0, {.decide = true}, 0, 3},
                      KeyCase{"cancel_not_allowed", -1, 0, {.cancel = true}, 0, -7},
                      KeyCase{"cancel_setting_0", -2, 0, {.cancel = true}, 0, 0},
                      KeyCase{"cancel_to_row_2", 2, 0, {.cancel = true}, 0, 4},
                      KeyCase{"decide_and_cancel", 0, 0, {.decide = true, .cancel = true}, 0, 3},
                      KeyCase{"left_key", -1, 1, {.left = true}, 0, 100},
                      KeyCase{"left_without_option", -1, 2, {.left = true}, 0, -7},
                      KeyCase{"right_key", -1, 2, {.right = true}, 0, 101},
                      KeyCase{"click", -1, 0, {.click = true}, 1, 3},
                      KeyCase{"click_without_mouse", -1, 0, {.click = true}, 0, -7},
                      KeyCase{"right_click_cancels", 1, 0, {.rightClick = true}, 1, 3},
                      KeyCase{"right_click_not_allowed", -1, 0, {.rightClick = true}, 1, -7}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(ChoiceWindowTest, ForcedCloseAfterTheRowsAreShown) {
  for (int32_t options : {0, 4}) {
    OpenReady({"A", "B"}, -1, options);
    Step({.upDown = 2});
    g_RuntimeState.forceCloseChoice = 1;
    Step();
    EXPECT_EQ(Result(), options == 4 ? 102 : 3) << options;
    EXPECT_FALSE(choice_->active);
  }
}

TEST_F(ChoiceWindowTest, MouseSelectsTheRowUnderIt) {
  g_SystemState.Value(kSysMouse) = 1;
  OpenReady({"Alpha", "Beta", "", "Delta"});
  const TextBlock& b = choice_->textBlock;
  const int32_t margin = g_SystemState.Value(kSysChoiceWindowSetting27);
  const auto rowMiddle = [&](size_t row) { return choice_->y + margin + b.lineTops[row] + b.lineHeights[row] / 2; };
  SetMouse(choice_->x + 2, rowMiddle(3));
  Step();
  EXPECT_EQ(choice_->selectedRow, 3);
  // The empty row has no height and is never chosen by the mouse.
  SetMouse(choice_->x + 2, choice_->y + margin + b.lineTops[2]);
  Step();
  EXPECT_NE(choice_->selectedRow, 2);
  SetMouse(choice_->x + 2, rowMiddle(1));
  Step({.click = true});
  EXPECT_EQ(Result(), 3);
}

TEST_F(ChoiceWindowTest, LoneChoiceWaitsWhileAFullyShownMessageStands) {
  ShowMessage("Read first");
  for (int i = 0; i < 5; ++i) Step();
  ASSERT_TRUE(g_RuntimeState.messageFullyShown);
  ShowChoices({"A", "B"});
  g_RuntimeState.messageWaiter = nullptr;  // the message belongs to another event
  Steps(3);
  EXPECT_FALSE(choice_->active);
  Step({.decide = true});  // closes the message, which stood whole in this frame
  Step();
  EXPECT_FALSE(choice_->active);
  Step();
  EXPECT_TRUE(choice_->active);
}

TEST_F(ChoiceWindowTest, ChoiceWithAMessageOpensAfterTheFullRevealAndBothCloseTogether) {
  g_SystemState.Value(kSysMessageSetting10) = 1;
  ShowMessage("Which one?");
  ShowChoices({"Left", "Right"}, -1, 0, true);
  int opened = -1;
  for (int frame = 1; frame <= 20 && opened < 0; ++frame) {
    Step();
    if (choice_->active) opened = frame;
  }
  // The message is taken in frame 1, waits a frame, reveals its ten
  // characters in frames 3 to 5 and is whole in frame 5; the choice opens in
  // the frame after.
  ASSERT_EQ(opened, 6);
  Step({.upDown = 2});  // delay of system variable 10 still running
  EXPECT_EQ(choice_->selectedRow, 0);
  Step({.upDown = 2});  // two frames after opening
  EXPECT_EQ(choice_->selectedRow, 1);
  Steps(4);
  DrawFrame();
  ExpectGolden("choice_with_message", 100, 110, 120, 110);
  ExpectGolden("message_with_choice", 0, 148, 160, 24);
  EXPECT_FALSE(message_->cursorShown);
  Step({.decide = true});
  EXPECT_EQ(Result(), 3);
  EXPECT_FALSE(choice_->active);
  EXPECT_FALSE(message_->active);
  EXPECT_EQ(waiter_.waitMessage, 0);
  EXPECT_TRUE(g_RuntimeState.pendingMessageText.empty());
}

TEST_F(ChoiceWindowTest, WithoutFrameTheCursorShowsAtOnce) {
  g_SystemState.Value(kSysFrame) = 0;
  OpenReady({"A", "B"});
  DrawFrame();
  EXPECT_EQ(choice_->frameOpacity, 0);
  EXPECT_TRUE(CursorDrawn());
  EXPECT_EQ(Pixel(choice_->x - g_SystemState.Value(kSysChoiceWindowSetting26), choice_->y), kBlack);
}

TEST_F(ChoiceWindowTest, FrameCoversTheRowsWithItsMargins) {
  OpenReady({"Row"});
  Steps(4);
  DrawFrame();
  const int32_t m = g_SystemState.Value(kSysChoiceWindowSetting26), mv = g_SystemState.Value(kSysChoiceWindowSetting27);
  const int32_t left = choice_->x - m, right = choice_->x + m + choice_->width;
  const int32_t top = choice_->y, bottom = choice_->y + 2 * mv + choice_->height;
  EXPECT_EQ(Pixel(left, top), SkinColour(0));
  EXPECT_EQ(Pixel(right - 1, top), SkinColour(2));
  EXPECT_EQ(Pixel(left, bottom - 1), SkinColour(6));
  EXPECT_EQ(Pixel(right - 1, bottom - 1), SkinColour(8));
  EXPECT_EQ(Pixel(left + kSkinCell, top), SkinColour(1));
  EXPECT_EQ(Pixel(left, top + kSkinCell), SkinColour(3));
  EXPECT_EQ(Pixel(left - 1, top), kBlack);
  EXPECT_EQ(Pixel(right, bottom - 1), kBlack);
  // Centred on 10 tiles across and on 170 down.
  EXPECT_EQ(choice_->x, 160 - choice_->width / 2);
  EXPECT_EQ(choice_->y, 170 - choice_->height / 2);
}

TEST_F(ChoiceWindowTest, OldDataPlacesTheRowsByTileSize) {
  g_BasicGameData.DataVersion() = 229;
  g_TileSize = 32;
  OpenReady({"Old"});
  // a = 32 x 4 / 10 = 12: the text starts 14 pixels in.
  EXPECT_FLOAT_EQ(choice_->textBlock.originX, static_cast<float>(choice_->x + 14));
  EXPECT_FLOAT_EQ(choice_->textBlock.originY, static_cast<float>(choice_->y + 14));
  EXPECT_EQ(choice_->width, choice_->textBlock.lineWidths[0] + 26);
}

// Data of version 230 on has the margin layout: the area is the rows' own
// and the text starts at the window's corner, down by the vertical margin;
// one version older grows the area by 26 and places the text by tile size.
TEST_F(ChoiceWindowTest, TheMarginLayoutStartsAtDataVersion230) {
  struct Case {
    int32_t version;
    int32_t growth, textX, textY;  // text from x and y
  };
  g_TileSize = 32;
  const int32_t margin = g_SystemState.Value(kSysChoiceWindowSetting27);
  for (const Case& c : {Case{229, 26, 14, 14}, Case{230, 0, 0, margin}}) {
    SCOPED_TRACE(c.version);
    g_BasicGameData.DataVersion() = c.version;
    OpenReady({"Wide row", "B"});
    const TextBlock& b = choice_->textBlock;
    EXPECT_EQ(choice_->width, std::max(b.lineWidths[0], b.lineWidths[1]) + c.growth);
    EXPECT_EQ(choice_->height, b.lineTops[1] + b.lineHeights[1] + c.growth);
    EXPECT_FLOAT_EQ(b.originX, static_cast<float>(choice_->x + c.textX));
    EXPECT_FLOAT_EQ(b.originY, static_cast<float>(choice_->y + c.textY));
    choice_->Close();
    Step();
  }
}

// The text's start is in screen pixels: at pixel scale 2 it is twice the
// window's position in game pixels, in either layout.
TEST_F(ChoiceWindowTest, TheTextStartScalesWithThePixelScale) {
  g_TileSize = 32;
  const int32_t margin = g_SystemState.Value(kSysChoiceWindowSetting27);
  g_ScreenScale = 2;
  for (const auto& [version, textX, textY] : {std::tuple{229, 14, 14}, std::tuple{230, 0, margin}}) {
    SCOPED_TRACE(version);
    g_BasicGameData.DataVersion() = version;
    OpenReady({"Row"});
    EXPECT_FLOAT_EQ(choice_->textBlock.originX, static_cast<float>((choice_->x + textX) * 2));
    EXPECT_FLOAT_EQ(choice_->textBlock.originY, static_cast<float>((choice_->y + textY) * 2));
    choice_->Close();
    Step();
  }
  g_ScreenScale = 1;
}

// From data version 230 a row reaches 4 screen pixels past the text on each
// side and 3 above and below: fewer game pixels the larger the pixel scale.
// The mouse picks a row only inside that reach (the edges themselves are
// outside), and the cursor is drawn over the same rectangle.
TEST_F(ChoiceWindowTest, ARowsReachShrinksInGamePixelsAsThePixelScaleGrows) {
  g_SystemState.Value(kSysMouse) = 1;
  struct Case {
    int32_t scale, across, down;  // the reach in game pixels
  };
  for (const Case& c : {Case{1, 4, 3}, Case{2, 2, 1}, Case{3, 1, 1}}) {
    SCOPED_TRACE(c.scale);
    g_ScreenScale = c.scale;
    OpenReady({"Alpha", "Beta"});
    const TextBlock& b = choice_->textBlock;
    const int32_t top = choice_->y + g_SystemState.Value(kSysChoiceWindowSetting27);
    const int32_t middle1 = top + b.lineTops[1] + b.lineHeights[1] / 2, middle0 = top + b.lineHeights[0] / 2;
    const int32_t left = choice_->x - c.across, right = choice_->x + choice_->width + c.across;
    const auto rowAt = [&](int32_t mx, int32_t my) {
      SetMouse(choice_->x + 2, middle0);
      Step();
      SetMouse(mx, my);
      Step();
      return choice_->selectedRow;
    };
    EXPECT_EQ(rowAt(left + 1, middle1), 1);
    EXPECT_EQ(rowAt(left, middle1), 0);
    EXPECT_EQ(rowAt(right - 1, middle1), 1);
    EXPECT_EQ(rowAt(right, middle1), 0);
    // Row 1's reach below its line.
    const int32_t bottom = top + b.lineTops[1] + b.lineHeights[1] + c.down;
    EXPECT_EQ(rowAt(choice_->x + 2, bottom - 1), 1);
    EXPECT_EQ(rowAt(choice_->x + 2, bottom), 0);
    choice_->Close();
    Step();
  }
  g_ScreenScale = 1;
}

// Below data version 230 the frame and the row rectangle (the cursor and
// the mouse's reach) sit at offsets fixed by the tile size; other tile
// sizes take those of 32; the frame's bottom changes at version 228.
TEST_F(ChoiceWindowTest, OldDataFramesAndRowsFollowTheTileSize) {
  struct Case {
    int32_t tileSize, version;
    int32_t rowLeft, rowRight, rowTop, rowBottom;  // from x, x + width, y + l, y + l + h
    int32_t frameLeft, frameRight, frameBottom;    // from x, x + width, y + height
  };
  const Case cases[] = {
      {16, 229, 6, -15, 7, 9, -1, -8, -10},  {32, 229, 10, -9, 12, 15, 0, 3, 2},
      {40, 229, 16, -3, 16, 19, 0, 13, 8},   {40, 228, 16, -3, 16, 19, 0, 13, 8},
      {40, 227, 16, -3, 16, 19, 0, 13, 2},   {48, 229, 15, 2, 19, 22, 0, 16, 12},
      {24, 229, 10, -9, 12, 15, 0, 3, 2},
  };
  g_SystemState.Value(kSysMouse) = 1;
  g_SystemState.Value(3) = 150;  // the window's centre
  g_SystemState.Value(4) = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tileSize) + " " + std::to_string(c.version));
    g_BasicGameData.DataVersion() = c.version;
    g_TileSize = c.tileSize;
    SetMouse(0, 0);
    OpenReady({"First row", "Second"});
    Steps(4);
    DrawFrame();
    const int32_t x = choice_->x, y = choice_->y, w = choice_->width, h = choice_->height;
    const Box drawn = Drawn();
    EXPECT_EQ(drawn.x1, x + c.frameLeft);
    EXPECT_EQ(drawn.y1, y);
    EXPECT_EQ(drawn.x2, x + w + c.frameRight);
    EXPECT_EQ(drawn.y2, y + h + c.frameBottom);
    // The mouse selects the first row only strictly inside its rectangle;
    // before each probe it rests on the second row alone.
    const TextBlock& b = choice_->textBlock;
    const int32_t left = x + c.rowLeft, right = x + w + c.rowRight;
    const int32_t top = y + b.lineTops[0] + c.rowTop, bottom = y + b.lineTops[0] + b.lineHeights[0] + c.rowBottom;
    const int32_t secondBottom = y + b.lineTops[1] + b.lineHeights[1] + c.rowBottom;
    const int32_t midX = (left + right) / 2, midY = (top + bottom) / 2;
    struct Probe {
      int32_t px, py;
      bool inside;
    };
    const Probe probes[] = {{left + 1, midY, true},   {left, midY, false},      {right - 1, midY, true},
                            {right, midY, false},     {midX, top + 1, true},    {midX, top, false},
                            {midX, bottom - 1, true}, {midX, bottom, false}};
    for (const Probe& p : probes) {
      SCOPED_TRACE(std::to_string(p.px) + "," + std::to_string(p.py));
      SetMouse(midX, secondBottom - 1);
      Step();
      ASSERT_EQ(choice_->selectedRow, 1);
      SetMouse(p.px, p.py);
      Step();
      EXPECT_EQ(choice_->selectedRow == 0, p.inside);
    }
    choice_->Close();
    Step();
  }
}

// Rows that all lay out empty leave no line: the choice closes as it opens
// and gives the cancel result.
TEST_F(ChoiceWindowTest, RowsThatLayOutNoLineCloseAtOnceWithTheCancelResult) {
  ShowChoices({"", "", ""}, 3);
  Step();
  EXPECT_FALSE(choice_->active);
  EXPECT_EQ(Result(), 5);
  EXPECT_EQ(waiter_.waitMessage, 0);
  EXPECT_EQ(g_RuntimeState.choiceCursorRow, 3);
  EXPECT_TRUE(g_RuntimeState.pendingChoiceText.empty());
}

// A row whose text breaks lays out as two lines, but only the rows have
// heights: the window used to read the height of its last line past the end
// of the list. It now ends at the last line that has a height.
TEST_F(ChoiceWindowTest, RowThatBreaksEndsTheWindowAtTheLastRowWithAHeight) {
  OpenReady({"Top\nand more", "Bottom"});
  const TextBlock& b = choice_->textBlock;
  ASSERT_EQ(b.lineTops.size(), 3u);
  ASSERT_EQ(b.lineHeights.size(), 2u);
  EXPECT_EQ(choice_->height, b.lineTops[1] + b.lineHeights[1]);
  DrawFrame();  // draws without reading past the lists
}

// The window images are loaded again when the game reloads or the screen
// is rebuilt: each load releases the images of the one before.
TEST_F(ChoiceWindowTest, LoadingTheWindowImagesAgainHoldsNoMoreImages) {
  const int handles = Platform::CountImageHandles();
  for (int load = 0; load < 3; ++load) {
    choice_->LoadImages();
    message_->LoadCursorImage();
    EXPECT_EQ(Platform::CountImageHandles(), handles) << load;
  }
  EXPECT_TRUE(choice_->windowLoaded);
  EXPECT_TRUE(choice_->cursorLoaded);
  EXPECT_TRUE(message_->cursorLoaded);
  OpenReady({"Row"});
  Steps(4);
  DrawFrame();
  EXPECT_EQ(Pixel(choice_->x - g_SystemState.Value(kSysChoiceWindowSetting26), choice_->y), SkinColour(0));
}

TEST_F(ChoiceWindowTest, MissingImagesLeaveTheRowsWorking) {
  Database empty;
  g_SystemDatabase.MoveFrom(empty);
  MakeSystemDatabase("Cursor.png", 2, "NoCursor.png");
  choice_->LoadImages();
  EXPECT_FALSE(choice_->cursorLoaded);
  OpenReady({"A", "B"});
  Steps(4);
  DrawFrame();
  Step({.upDown = 2});
  Step({.decide = true});
  EXPECT_EQ(Result(), 3);
}

TEST_F(ChoiceWindowTest, CursorWithMoreFramesThanRowsIsReportedOnce) {
  // 6 pixel rows for 12 cell rows; a count of a million once built nine
  // million cell handles at every title start.
  for (int32_t frames : {4, 1000000, INT32_MAX}) {
    SCOPED_TRACE(frames);
    MakeSystemDatabase("Cursor.png", 2, "Select.png", frames);
    ClearRecordedErrorReports();
    choice_->LoadImages();
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(choice_->cursorCellHeight, 0);
    EXPECT_TRUE(choice_->cursorLoaded);
    EXPECT_LE(choice_->cursorFrameCount, 1000);
    EXPECT_LE(choice_->cursorCells.size(), 1u + 9u * 1000u);
  }
}

}  // namespace
}  // namespace windowtest
