// Text blocks: restart and its speed cap, colours, font-size limits, line
// metrics and measuring, reveal units, pauses, key waits, instant text and
// the owner's reveal step.
#include "tests/presentation/text_test_fixture.h"

namespace {

using TextBlockTest = TextTest;

// A reveal step adds speed x frame ratio / 30 units, so the cap lets one step go at most one unit
// past the text before the marker: with the marker at 9, a speed of 300 is 10 units a step. At 100
// the cap would be 3030, so 240 stays. Text without a speed marker has no cap.
TEST_F(TextBlockTest, RestartCapsTheSpeedBeforeTheFirstSpeedMarker) {
  struct Case {
    size_t markerAt;
    double speed;
    int32_t frameRatio;
    double expected;
  } cases[] = {
      {9, 1000.0, 1, 300.0},  // (9 + 1) x 30
      {0, 1000.0, 2, 15.0},   // 1 x 30 / 2
      {0, 0.25, 1, 1.0},      // never below 1
      {100, 240.0, 1, 240.0}, // never raised
  };
  for (const Case& c : cases) {
    g_FrameRatio = c.frameRatio;
    // The letters are one byte each, so the marker stands exactly at byte markerAt.
    TextBlock block = Block(std::string(c.markerAt, 'a') + Marker(DisplayCode::Speed, 10) + "b");
    block.speed = c.speed;
    block.Restart();
    EXPECT_DOUBLE_EQ(block.speed, c.expected) << "marker at " << c.markerAt;
  }
  TextBlock plain = Block("no marker");
  plain.speed = 1000.0;
  plain.Restart();
  EXPECT_DOUBLE_EQ(plain.speed, 1000.0);
}

// Showing at once is no separate way of drawing: Restart sets the progress far beyond the text and
// the usual walk shows all of it. Otherwise the progress returns to 0, and a key wait left from
// the text before is dropped.
TEST_F(TextBlockTest, RestartRevealsAtOnceOrFromTheStart) {
  TextBlock block = Block("abc");
  block.showAtOnce = true;
  block.Restart();
  EXPECT_DOUBLE_EQ(block.progress, 1000000.0);
  block.showAtOnce = false;
  block.progress = 5.0;
  block.waitingForKey = true;
  block.Restart();
  EXPECT_DOUBLE_EQ(block.progress, 0.0);
  EXPECT_FALSE(block.waitingForKey);
  EXPECT_EQ(block.restartedSource, "abc");
  EXPECT_EQ(block.workingText, "abc");
}

// A shorter text gives back the room of a longer one before: the strings'
// total counts the copies' sizes, so the room a copy kept (a text picture
// of megabytes given a short text) was held and counted nowhere.
TEST_F(TextBlockTest, ARestartOnAShorterTextGivesBackTheRoomOfItsCopies) {
  TextBlock block = Block(std::string(1 << 20, 'a'));
  block.Restart();
  block.sourceText = "short";
  block.Restart();
  EXPECT_EQ(block.workingText, "short");
  EXPECT_EQ(block.restartedSource, "short");
  // Compared with a fresh short string, not with the length 5, because a std::string commonly has
  // some room inside the object itself and reports that as its capacity.
  EXPECT_EQ(block.workingText.capacity(), std::string("short").capacity());
  EXPECT_EQ(block.restartedSource.capacity(), std::string("short").capacity());
}

// The fixture's table has three rows, so 0 to 2 are valid; -1 and 3 are the nearest indexes
// outside it on either side.
TEST_F(TextBlockTest, TextColoursOutsideTheTableAreBlack) {
  EXPECT_EQ(GetTextColor(1), Platform::PackColor(255, 0, 0)) << "row 1 of the System database's text colours";
  EXPECT_EQ(GetTextColor(-1), Platform::PackColor(0, 0, 0));
  EXPECT_EQ(GetTextColor(3), Platform::PackColor(0, 0, 0)) << "index equal to the table size";
}

// The upper limit is 128 divided by the pixel scale. The lower one is 7 before version 220 and 4
// from then on, or 2 at scale 2. The legacy flag moves sizes inside the limits as well: 10 to 9
// and 22 to 21 at scale 1, 5 to 6 at scale 2.
TEST_F(TextBlockTest, FontSizeLimits) {
  struct Case {
    int32_t size, pixelScale, version;
    bool legacy;
    int32_t expected;
  } cases[] = {
      {1, 1, 220, false, 4},   {1, 1, 219, false, 7},  {200, 1, 330, false, 128},
      {100, 2, 330, false, 64}, {10, 1, 330, true, 9},  {10, 1, 330, false, 10},
      {5, 2, 330, true, 6},     {5, 2, 330, false, 5},  {90, 2, 200, false, 64},
      {1, 2, 330, false, 2},    {22, 1, 330, true, 21}, {300, 1, 100, false, 128},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClampFontSizeFor(c.size, c.pixelScale, c.version, c.legacy), c.expected)
        << c.size << " at scale " << c.pixelScale << ", version " << c.version;
  g_ScreenScale = 2;
  EXPECT_EQ(ClampFontSize(100), 64) << "the running game's pixel scale";
}

// The raw width set beforehand must stay 37, neither cleared nor halved by the divisor of 2. The
// top is the pen's y and the height is the argument, both unscaled.
TEST_F(TextBlockTest, EndLineOfAnUnmovedPenRecordsWidthZeroAndKeepsTheRawWidth) {
  TextBlock block = Block("x");
  block.unitDivisor = 2;
  block.lineRawWidths = {37};
  block.penY = 20;
  block.EndLine(16);
  ASSERT_EQ(block.lineWidths.size(), 1u);
  EXPECT_EQ(block.lineWidths[0], 0);
  EXPECT_EQ(block.lineRawWidths[0], 37);
  EXPECT_EQ(block.lineTops[0], 20);
  EXPECT_EQ(block.lineHeights[0], 16);
}

TEST_F(TextBlockTest, MeasureGivesTheWidestLineAndTheLowestBottom) {
  TextBlock block = Block("ab\nwxyz");
  int32_t w = -1, h = -1;
  MeasureTextBlock(block, &w, &h);
  EXPECT_EQ(w, Width("w") + Width("x") + Width("y") + Width("z"));
  // Second line: one font size down plus the default line spacing (6 at
  // 32-pixel tiles), then one font size tall.
  EXPECT_EQ(h, kFontSize + 6 + kFontSize);
  ASSERT_EQ(block.lineTops.size(), 2u);
  EXPECT_EQ(block.lineTops[1], kFontSize + 6);
}

TEST_F(TextBlockTest, AnEmptiedBlockMeasuresZero) {
  TextBlock fresh = Block("");
  // Starting from -1 tells a measured 0 from a result that was never written.
  int32_t w = -1, h = -1;
  MeasureTextBlock(fresh, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  TextBlock block = Block("some text");
  MeasureTextBlock(block, &w, &h);
  ASSERT_GT(w, 0);
  // Only the source is cleared, with no Restart, so the block still holds the line widths of the
  // text before; measuring has to notice the change and lay the block out again.
  block.sourceText.clear();
  MeasureTextBlock(block, &w, &h);
  EXPECT_EQ(w, 0) << "not the previous text's size";
  EXPECT_EQ(h, 0);
}

TEST_F(TextBlockTest, OrdinaryCharactersCostAtMostTwoUnits) {
  // Three ASCII and two three-byte characters: 3 + 2 + 2 units.
  TextBlock block = Block("abcあい");
  // With false the walk lays out the whole text and fills the line tables; with true it draws as
  // far as progress allows. The full width is taken here, before the reveal, to compare the pen
  // with. The text costs 7 units, so at 6 the last character does not fit.
  DrawTextBlock(block, false);
  const int32_t fullWidth = block.lineWidths.at(0);
  block.progress = 6.0;
  DrawTextBlock(block, true);
  EXPECT_FALSE(TextRevealComplete(block));
  EXPECT_LT(block.penX, fullWidth) << "the last character is held back";
  block.progress = 7.0;
  DrawTextBlock(block, true);
  EXPECT_TRUE(TextRevealComplete(block));
  EXPECT_EQ(block.penX, fullWidth);
}

TEST_F(TextBlockTest, MarkersWithoutOperandsCostNothingAndAnIconCostsThree) {
  TextBlock block = Block("a" + Marker(DisplayCode::EdgeOn) + Marker(DisplayCode::EdgeOff) + "b" +
                          Marker(DisplayCode::Icon, 5) + "c");
  // The units add up to 1 + 1 + 3 + 1 = 6. A marker without operands takes 3 bytes, so after 2
  // units the walk stands at byte 9: both letters, both markers and the start byte of the icon's
  // marker.
  DrawTextBlock(block, false);
  block.progress = 2.0;
  DrawTextBlock(block, true);
  // "a", both markers and "b" fit in two units; the icon's marker waits for
  // the next unit.
  EXPECT_EQ(block.bytePos, 1 + 3 + 3 + 1 + 1);
  block.progress = 5.0;
  DrawTextBlock(block, true);
  EXPECT_FALSE(TextRevealComplete(block)) << "the icon took three units";
  block.progress = 6.0;
  DrawTextBlock(block, true);
  EXPECT_TRUE(TextRevealComplete(block));
}

TEST_F(TextBlockTest, LayoutIgnoresProgressAndDrawingAtZeroDrawsNothing) {
  TextBlock block = Block("Hello");
  DrawTextBlock(block, false);
  EXPECT_GT(block.lineWidths.at(0), 0);
  // Layout gave a line width although nothing was revealed yet. Centred and right-aligned lines
  // depend on that, as their shift needs the full width from the first frame.
  block.progress = 0.0;
  DrawTextBlock(block, true);
  EXPECT_EQ(CountLit(0, 0, kScreenW, kScreenH), 0);
  block.progress = 100.0;
  DrawTextBlock(block, true);
  EXPECT_GT(CountLit(0, 0, kScreenW, kScreenH), 0);
}

TEST_F(TextBlockTest, PauseStopsAtItsMarkerOnceForSixteenFrames) {
  TextBlock block = Block("ab" + Marker(DisplayCode::Pause) + "cd");
  DrawTextBlock(block, false);
  // Far more than the four letters cost, so only the pause can hold the pen back.
  block.progress = 100.0;
  DrawTextBlock(block, true);
  EXPECT_EQ(block.pauseFrames, 16);
  const int32_t heldAt = block.penX;
  EXPECT_EQ(heldAt, Width("a") + Width("b"));
  for (int frame = 0; frame < 15; ++frame) {
    AdvanceTextReveal(block, 1);
    DrawTextBlock(block, true);
    EXPECT_EQ(block.penX, heldAt) << "frame " << frame;
  }
  // The sixteenth step: the fifteen in the loop left one pause frame.
  AdvanceTextReveal(block, 1);
  EXPECT_EQ(block.pauseFrames, 0);
  // Each draw walks the text from its start and meets the marker again, so the block has to
  // remember a pause it has already served; otherwise the text would never get past it.
  DrawTextBlock(block, true);
  EXPECT_EQ(block.pauseFrames, 0) << "the same pause does not start again";
  EXPECT_TRUE(TextRevealComplete(block));
}

TEST_F(TextBlockTest, KeyWaitHoldsUntilTheOwnerClearsIt) {
  TextBlock block = Block("a" + Marker(DisplayCode::WaitKey) + "b");
  DrawTextBlock(block, false);
  block.progress = 100.0;
  DrawTextBlock(block, true);
  EXPECT_TRUE(block.waitingForKey);
  EXPECT_EQ(block.penX, Width("a"));
  const double before = block.progress;
  AdvanceTextReveal(block, 1);
  EXPECT_DOUBLE_EQ(block.progress, before) << "no reveal while waiting";
  // Neither drawing nor the reveal step ends a key wait; the owner does it by clearing this flag.
  block.waitingForKey = false;
  DrawTextBlock(block, true);
  EXPECT_FALSE(block.waitingForKey) << "the same wait does not start again";
  EXPECT_EQ(block.penX, Width("a") + Width("b"));

  // The same text and progress as above, so the choice layout alone makes the difference.
  TextBlock choice = Block("a" + Marker(DisplayCode::WaitKey) + "b");
  choice.choiceLayout = true;
  choice.choiceCount = 1;
  DrawTextBlock(choice, false);
  choice.progress = 100.0;
  DrawTextBlock(choice, true);
  EXPECT_FALSE(choice.waitingForKey) << "choices ignore key waits";
}

TEST_F(TextBlockTest, InstantTextRaisesProgressInTheSameFrame) {
  TextBlock block = Block("ab" + Marker(DisplayCode::InstantOn) + "cdef" + Marker(DisplayCode::InstantOff) + "gh");
  DrawTextBlock(block, false);
  // After two letters the opening marker waits for the third unit, so 3 is the least progress that
  // reaches it.
  block.progress = 3.0;
  DrawTextBlock(block, true);
  // The instant part (units 3 to 6) is shown at once; the closing marker
  // counts its start byte as the walk reads it.
  EXPECT_DOUBLE_EQ(block.progress, 7.0);
  // The eight letters need 8 units, so at 7 the last one is still hidden: the instant part does
  // not carry the text after its closing marker along.
  EXPECT_FALSE(TextRevealComplete(block));
}

// The layout walk passes the marker too, but a block that is only laid out has shown nothing to
// the player and must not be marked for closing.
TEST_F(TextBlockTest, AutoCloseIsSetByTheDrawingWalkOnly) {
  TextBlock block = Block("a" + Marker(DisplayCode::AutoClose));
  DrawTextBlock(block, false);
  EXPECT_FALSE(block.autoClose);
  block.progress = 10.0;
  DrawTextBlock(block, true);
  EXPECT_TRUE(block.autoClose);
}

TEST_F(TextBlockTest, RevealStepAddsSpeedTimesFrameRatio) {
  TextBlock block = Block("abc");
  block.speed = 60.0;
  // 60 x 2 / 30 gives 4 units, and previousProgress keeps the value from before the step.
  AdvanceTextReveal(block, 2);
  EXPECT_DOUBLE_EQ(block.progress, 4.0);
  EXPECT_DOUBLE_EQ(block.previousProgress, 0.0);
  // Would add over 33 billion units in one step; the progress is held at its upper limit instead.
  block.speed = 1e12;
  AdvanceTextReveal(block, 1);
  EXPECT_DOUBLE_EQ(block.progress, kMaxTextProgress);
}

// The empty row keeps its place with height 0, so "no" is still row 2. Text after the third row
// gets no entry, as choiceCount sets the number of rows.
TEST_F(TextBlockTest, ChoiceLayoutKeepsOneHeightPerRowAndEmptyRowsHaveNone) {
  TextBlock block = Block("yes\n\nno\nextra\n");
  block.choiceLayout = true;
  block.choiceCount = 3;
  DrawTextBlock(block, false);
  ASSERT_EQ(block.lineHeights.size(), 3u);
  EXPECT_EQ(block.lineHeights[0], kFontSize);
  EXPECT_EQ(block.lineHeights[1], 0) << "an empty row cannot be selected";
  EXPECT_EQ(block.lineHeights[2], kFontSize);
}

// The larger font counts only in its own line's height. The second top comes from the first line's
// height plus the spacing of 6, so the 24 does not push its line down.
TEST_F(TextBlockTest, SecondLineWithALargerFontIsPlacedBelowTheFirstLinesHeight) {
  TextBlock block = Block("a\n" + Marker(DisplayCode::FontSize, 24) + "b");
  DrawTextBlock(block, false);
  ASSERT_EQ(block.lineTops.size(), 2u);
  EXPECT_EQ(block.lineTops[1], kFontSize + 6);
  EXPECT_EQ(block.lineHeights[1], 24);
}

TEST_F(TextBlockTest, OldDataLineBreaksBeforeTheFirstItemMoveOnlyByTheLineSpacing) {
  struct Case {
    int16_t version;
    int32_t thirdLineTop;
  } cases[] = {
      {202, 0 + 6},                                  // first LF: nothing; second: the spacing only
      {203, kFontSize + (kFontSize + 6)},            // a line height each, spacing after a laid-out line
  };
  for (const Case& c : cases) {
    g_BasicGameData.DataVersion() = c.version;
    TextBlock block = Block("\n\nX");
    DrawTextBlock(block, false);
    // Both versions record the empty lines as well, so the X is at index 2 in either case and only
    // its top differs; the size is checked first to make that index valid.
    ASSERT_EQ(block.lineTops.size(), 3u) << c.version;
    EXPECT_EQ(block.lineTops[2], c.thirdLineTop) << c.version;
  }
}

}  // namespace
