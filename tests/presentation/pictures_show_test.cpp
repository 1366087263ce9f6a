// Showing pictures: sources through the image cache and their shared cells,
// the division rules, cut prefixes, shape keywords, screenshots, delayed
// shows and their frame, relative shows, fades, anchors, moves and erases.
#include "tests/presentation/pictures_fixture.h"

#include <array>
#include <functional>

#include "gamedata/saves/save_buffer.h"
#include "presentation/pictures/picture_save.h"
#include "presentation/pictures/picture_source_names.h"
#include "services/debug_text.h"

namespace picturetest {
namespace {

class PictureShowTest : public PictureTest {};

TEST_F(PictureShowTest, SameFileAndDivisionsShareOneCacheEntry) {
  PutSheet("a.png", 4, 2, 8, 8, {kRed, kGreen, kBlue, kYellow, kRed, kGreen, kBlue, kYellow});
  Show(1, "a.png");
  Show(2, "a.png", ShowArgs{.divisionsX = 4, .divisionsY = 2});
  Show(3, "a.png", ShowArgs{.divisionsX = 4, .divisionsY = 2});
  ASSERT_EQ(g_PictureImageCache.entries.size(), 2u);
  // Other divisions are an entry of their own, with cells of their own over
  // the one decode of the file.
  EXPECT_EQ(Picture(1)->graphicHandle, Picture(2)->graphicHandle);
  EXPECT_NE(Picture(1)->patternCells, Picture(2)->patternCells);
  EXPECT_EQ(Picture(2)->graphicHandle, Picture(3)->graphicHandle);
  EXPECT_EQ(Picture(2)->patternCells, Picture(3)->patternCells);
  EXPECT_EQ(Picture(2)->patternCells.size(), 8u);
  EXPECT_EQ(Picture(2)->cellWidth, 8);
  EXPECT_EQ(Picture(1)->cellWidth, 32);
  // Deleting the file does not matter once it is cached.
  std::filesystem::remove(folder_ + "/Data/a.png");
  Platform::InvalidateFolderCache();
  Show(4, "a.png", ShowArgs{.divisionsX = 4, .divisionsY = 2});
  EXPECT_EQ(Picture(4)->graphicHandle, Picture(2)->graphicHandle);
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(PictureShowTest, MyGamesFilesAreTheirOwnImages) {
  PutSheet("x.png", 1, 1, 4, 4, {kRed});
  Show(1, "x.png");
  Show(2, "<<MYGAMES>>x.png");
  // No such file in the player's folder: reported, not served by the data file.
  EXPECT_EQ(Picture(2)->erased, 1);
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_NE(LastReport().line2.find("x.png"), std::string::npos);
  EXPECT_EQ(g_PictureImageCache.entries.size(), 1u);
}

TEST_F(PictureShowTest, DivisionRules) {
  PutSheet("a.png", 1, 1, 100, 50, {kRed});
  const struct {
    int32_t dx, dy;
    bool erased;
    size_t reports;
    size_t cells;
    int32_t shownX, shownY;  // the divisions the picture then has
  } cases[] = {
      {3, 2, false, 0, 6, 3, 2},
      {0, 4, false, 0, 4, 1, 4},     // raised to 1 x 4 without a report outside test play
      {100, 100, true, 1, 0, 0, 0},  // 10,000 cells
      // 65536 x 65536 wrapped to 0 in 32 bits and passed the limit.
      {65536, 65536, true, 1, 0, 0, 0},
      {200, 1, false, 1, 1, 1, 1},  // more divisions than pixels: one cell
      {1, 60, false, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    ResetPictures();
    ClearRecordedErrorReports();
    Show(1, "a.png", ShowArgs{.divisionsX = c.dx, .divisionsY = c.dy});
    const Game_Picture* p = Picture(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->erased, c.erased ? 1 : 0) << c.dx << "x" << c.dy;
    EXPECT_EQ(ReportCount(), c.reports) << c.dx << "x" << c.dy;
    if (!c.erased) {
      EXPECT_EQ(p->patternCells.size(), c.cells) << c.dx << "x" << c.dy;
      EXPECT_EQ(p->divisionsX, c.shownX) << c.dx << "x" << c.dy;
      EXPECT_EQ(p->divisionsY, c.shownY) << c.dx << "x" << c.dy;
    }
    Step();
    EXPECT_EQ(Picture(1) == nullptr, c.erased) << "an erased picture leaves the list at the next update";
  }
  // In test play the divisions below 1 are reported.
  ResetPictures();
  ClearRecordedErrorReports();
  g_TestPlay = 1;
  Show(1, "a.png", ShowArgs{.divisionsX = 0, .divisionsY = 4});
  g_TestPlay = 0;
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_NE(LastReport().line1.find("> 横0 縦4"), std::string::npos);
  EXPECT_EQ(Picture(1)->divisionsX, 1);
  EXPECT_EQ(Picture(1)->divisionsY, 4);
}

TEST_F(PictureShowTest, CutPrefixCutsEachCellAndIsClamped) {
  PutSheet("a.png", 1, 1, 64, 64, {kRed});
  Show(1, "<CUT/X10-50/Y0-32>a.png");
  const Game_Picture* p = Picture(1);
  EXPECT_EQ(p->fileName, "a.png");
  EXPECT_EQ(p->extras->cutUsed, 1);
  EXPECT_EQ(p->extras->cutX, 10);
  EXPECT_EQ(p->extras->cutWidth, 40);
  EXPECT_EQ(p->extras->cutHeight, 32);
  EXPECT_EQ(p->cellWidth, 40);
  EXPECT_EQ(p->cellHeight, 32);
  Show(2, "<CUT/X60-200/Y0-32>a.png");
  EXPECT_EQ(Picture(2)->extras->cutX, 60);
  EXPECT_EQ(Picture(2)->extras->cutWidth, 4);
  EXPECT_EQ(Picture(2)->cellWidth, 4);
  // A cut starting past the cell starts at its last column and row.
  Show(4, "<CUT/X100-120/Y70-90>a.png");
  EXPECT_EQ(Picture(4)->extras->cutX, 63);
  EXPECT_EQ(Picture(4)->extras->cutY, 63);
  EXPECT_EQ(Picture(4)->cellWidth, 1);
  EXPECT_EQ(Picture(4)->cellHeight, 1);
  // Numbers near the int32 limits neither wrap nor reach outside the cell.
  Show(3, "<CUT/X-2147483648-2147483647/Y0-32>a.png");
  EXPECT_GE(Picture(3)->extras->cutWidth, 1);
}

TEST_F(PictureShowTest, ShapeKeywords) {
  const struct {
    const char* name;
    int32_t shape, parameter, filled;
    bool shown;
    size_t reports;
  } cases[] = {
      {"<SQUARE>", 0, -1, 1, true, 0},
      {"<SQUARE>FRAME", 0, -1, 0, true, 0},
      {"<LINE>FRAME", 1, -1, 1, true, 0},
      {"<CIRCLE>", 2, -1, 1, true, 0},
      {"<TRI-UP>", 3, 4, 1, true, 0},
      {"<TRI-DOWN>FRAME", 3, 1, 0, true, 0},
      {"<TRI-up>", 3, -1, 1, true, 1},  // direction reported, parameter kept
      {"<GRADY-911-119>", 5, 911119, 1, true, 0},
      {"<GRADX-999-000>", 4, 999000, 1, true, 0},
      {"<GRADX-999-0000>", -1, -1, 1, false, 1},
      {"<STAR>", -1, -1, 1, false, 1},
  };
  for (const auto& c : cases) {
    ResetPictures();
    ClearRecordedErrorReports();
    Show(1, c.name, ShowArgs{.divisionsX = 40, .divisionsY = 30}, true);
    const Game_Picture* p = Picture(1);
    EXPECT_EQ(p->erased, c.shown ? 0 : 1) << c.name;
    EXPECT_EQ(ReportCount(), c.reports) << c.name;
    if (!c.shown) continue;
    EXPECT_EQ(p->shape, c.shape) << c.name;
    EXPECT_EQ(p->shapeParameter, c.parameter) << c.name;
    EXPECT_EQ(p->shapeFilled, c.filled) << c.name;
    EXPECT_EQ(p->divisionsX, 40);
    EXPECT_EQ(p->isWindow, 1);
  }
}

// A "<" name that is no keyword loaded "successfully" with no image behind
// it; it is reported and refused like a missing file now.
TEST_F(PictureShowTest, UnknownKeywordFailsWithTheMissingFileReport) {
  Show(1, "<NOSUCH>");
  EXPECT_EQ(Picture(1)->erased, 1);
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_EQ(LastReport().line1, "【ピクチャ表示】ファイル読み込みエラー");
  EXPECT_NE(LastReport().line2.find("<NOSUCH>"), std::string::npos);
  EXPECT_TRUE(g_PictureImageCache.entries.empty());
}

TEST_F(PictureShowTest, ScreenshotsShareOneCapturePerFrame) {
  gfxtest::FillBack(kGreen);
  Show(1, "<SCREENSHOT>");
  Show(2, "<SCREENSHOT>");
  EXPECT_EQ(Picture(1)->screenshotKind, kPictureScreenshot);
  EXPECT_EQ(Picture(1)->graphicHandle, Picture(2)->graphicHandle);
  EXPECT_EQ(Picture(1)->cellWidth, kScreenW);
  EXPECT_EQ(gfxtest::ImagePixel(Picture(1)->graphicHandle, 5, 5) | 0xFF000000u, kGreen);
  // Next frame: a new capture, and the earlier pictures show it too.
  g_SystemState.UpdateTone();
  gfxtest::FillBack(kBlue);
  Show(3, "<SCREENSHOT>");
  EXPECT_EQ(gfxtest::ImagePixel(Picture(3)->graphicHandle, 5, 5) | 0xFF000000u, kBlue);
  EXPECT_EQ(Picture(1)->graphicHandle, Picture(3)->graphicHandle);
}

// No show marked "<MAP_SCREENSHOT>" as a screenshot picture; it is kind 1
// now and follows the map capture of the drawn frames.
TEST_F(PictureShowTest, MapScreenshotIsItsOwnKindAndFollowsTheCapture) {
  gfxtest::FillBack(kRed);
  Show(1, "<MAP_SCREENSHOT>");
  const Game_Picture* p = Picture(1);
  EXPECT_EQ(p->erased, 0);
  EXPECT_EQ(p->screenshotKind, kPictureMapScreenshot);
  EXPECT_EQ(gfxtest::ImagePixel(p->graphicHandle, 1, 1) | 0xFF000000u, kRed);
  g_SystemState.UpdateTone();
  gfxtest::FillBack(kYellow);
  EXPECT_EQ(g_SystemState.CaptureScreenshot(kPictureMapScreenshot), 1);
  EXPECT_EQ(gfxtest::ImagePixel(Picture(1)->graphicHandle, 1, 1) | 0xFF000000u, kYellow);
  // Without a new request the next frames keep that capture.
  g_SystemState.UpdateTone();
  EXPECT_EQ(g_SystemState.CaptureScreenshot(kPictureMapScreenshot), 0);
}

// In test play with the debug window closed a delayed show carries no
// debug line: it runs when due, and no line is looked for or added.
TEST_F(PictureShowTest, ADelayedShowInTestPlayWithTheDebugWindowClosedRunsWithoutADebugLine) {
  PutSheet("a.png", 1, 1, 4, 4, {kRed});
  g_TestPlay = 1;
  g_DebugWindowOpen = 0;
  g_DebugText.clear();
  Show(1, "a.png", ShowArgs{.delay = 1});
  EXPECT_EQ(Picture(1)->extras->queuedOpTexts[0].size(), 1u);
  for (int frame = 0; frame < 3; ++frame) Step();
  g_TestPlay = 0;
  EXPECT_EQ(Picture(1)->notShown, 0);
  EXPECT_EQ(g_DebugText, "");
}

TEST_F(PictureShowTest, DelayedShowRunsOnFrameNPlusCeilOfDelayOverRatio) {
  PutSheet("a.png", 1, 1, 4, 4, {kRed});
  for (int32_t ratio : {1, 2}) {
    for (int32_t delay : {1, 3, 4}) {
      ResetPictures();
      g_FrameRatio = ratio;
      Show(1, "a.png", ShowArgs{.delay = delay});
      ASSERT_EQ(Picture(1)->extras->queuedOps.size(), 1u);
      EXPECT_EQ(Picture(1)->extras->queuedOps[0][0], delay);
      EXPECT_EQ(Picture(1)->extras->queuedOps[0][1], 0);
      EXPECT_EQ(Picture(1)->extras->queuedOpTexts[0][0], "a.png");
      EXPECT_EQ(Picture(1)->notShown, 1);
      // The command's frame N runs its update too: the show appears in the
      // update of frame N + ceil(delay / ratio).
      const int32_t due = (delay + ratio - 1) / ratio;
      int32_t frame = 0;
      for (; frame <= 10 && Picture(1)->notShown; ++frame) Step();
      EXPECT_EQ(frame - 1, due) << "ratio " << ratio << " delay " << delay;
    }
  }
}

// What a queued operation must reproduce: the picture's save record and
// where it is drawn.
std::vector<double> RecordOf(const Game_Picture& p) {
  SaveBuffer out;
  out.StartPass(true);
  WritePictureSaveData(p, out);
  out.data.assign(static_cast<size_t>(out.position), 0);
  out.StartPass(false);
  WritePictureSaveData(p, out);
  std::vector<double> record(out.data.begin(), out.data.end());
  for (double v : {p.x, p.y, p.xFrom, p.yFrom, p.drawnLeft, p.drawnTop, p.drawnRight, p.drawnBottom})
    record.push_back(v);
  for (size_t i = 0; i < 4; ++i)
    for (double v : {p.extras->cornerX[i], p.extras->cornerY[i], p.extras->cornerXFrom[i], p.extras->cornerYFrom[i],
                     p.extras->drawnCornerX[i], p.extras->drawnCornerY[i]})
      record.push_back(v);
  return record;
}

// An operation given with a delay (of one frame or more) runs, when the
// delay is over, as the same operation given then with no delay: every
// argument kept, the relative flag too.
TEST_F(PictureShowTest, AQueuedOperationRunsAsTheSameOperationGivenWhenItFallsDue) {
  PutSheet("a.png", 2, 1, 8, 8, {kRed, kGreen});
  PutSheet("b.png", 1, 1, 6, 6, {kBlue});
  using Op = std::function<void(int32_t delay, bool relative)>;
  const std::array<int32_t, 8> corners = {4, 6, 30, 8, 5, 40, 28, 44};
  const struct {
    const char* kind;
    Op op;
  } rows[] = {
      {"show", [](int32_t d, bool r) {
         Show(1, "b.png", ShowArgs{.x = 7, .y = -5, .opacity = 200, .frames = 6, .zoomX = 150, .delay = d, .relative = r});
       }},
      {"window show", [](int32_t d, bool r) {
         Show(1, "<SQUARE>", ShowArgs{.divisionsX = 20, .divisionsY = 10, .x = 9, .y = 4, .frames = 5, .delay = d, .relative = r}, true);
       }},
      {"text show", [](int32_t d, bool r) {
         ShowTextPictureRange(1, 1, "Hi", 12, 3, 1, 255, 0, 4, 100, 100, 0, 0, kPictureNeutralTint, d, r);
       }},
      {"four-corner show", [&corners](int32_t d, bool r) {
         ShowTransformedPictureRange(1, 1, "b.png", 1, 1, corners, 1, 255, 0, 4, kPictureKeepValue, kPictureKeepValue,
                                     kPictureKeepValue, 0, kPictureNeutralTint, d, r);
       }},
      {"move", [](int32_t d, bool r) {
         Picture(1)->Move(11, -6, 2, 128, kPictureKeepBlend, 5, 120, 80, 450, 0x507090, d, r);
       }},
      {"four-corner move", [&corners](int32_t d, bool r) {
         Picture(1)->MoveTransformed(corners, kPictureKeepValue, 180, kPictureKeepBlend, 6, kPictureKeepValue,
                                     kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, d, r);
       }},
      {"erase", [](int32_t d, bool) { Picture(1)->Erase(4, d, 0x646464); }},
  };
  for (const int32_t delay : {1, 3}) {
    for (const auto& row : rows) {
      for (const bool relative : {false, true}) {
        SCOPED_TRACE(std::string(row.kind) + (relative ? ", relative" : "") + ", delay " + std::to_string(delay));
        // The same picture mid-move either way; the operation is given at
        // once in the frame the queued one falls due, or queued before.
        const auto run = [&](bool queued) {
          ResetPictures();
          Show(1, "a.png", ShowArgs{.divisionsX = 2, .x = 20, .y = 30, .frames = 10});
          Picture(1)->Move(60, 50, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 10, kPictureKeepValue,
                           kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, false);
          if (queued) row.op(delay, relative);
          for (int32_t frame = 0; frame < delay; ++frame) {
            Step();
            DrawBands();
          }
          if (!queued) row.op(0, relative);
          for (int32_t frame = 0; frame < 2; ++frame) {
            Step();
            DrawBands();
          }
          EXPECT_TRUE(Picture(1)->extras->queuedOps.empty());
          return RecordOf(*Picture(1));
        };
        const std::vector<double> given = run(false);
        EXPECT_EQ(run(true), given);
      }
    }
  }
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(PictureShowTest, DelayedShowOfAMissingFileIsReportedAtOnceAndNotQueued) {
  PutSheet("a.png", 1, 1, 4, 4, {kRed});
  Show(1, "a.png");
  Show(1, "missing.png", ShowArgs{.delay = 3});
  EXPECT_TRUE(Picture(1)->extras->queuedOps.empty());
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_EQ(Picture(1)->fileName, "a.png");
}

// A show given halfway through a move of ten frames starts its own change
// from the frame the picture would have shown next (six tenths of the way),
// in position, both zooms, angle and tint.
TEST_F(PictureShowTest, AShowGivenMidMoveStartsFromWhatIsShown) {
  PutSheet("a.png", 1, 1, 4, 4, {kRed});
  Show(1, "a.png", ShowArgs{.x = 0, .y = 10});
  Step();
  Picture(1)->Move(100, 10, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 10, 200, 300, 900, 0x646400, 0,
                   false);
  for (int i = 0; i < 5; ++i) Step();
  Show(1, "a.png", ShowArgs{.x = 0, .y = 10, .frames = 10});
  const Game_Picture* p = Picture(1);
  EXPECT_EQ(p->xFrom, 60);
  EXPECT_DOUBLE_EQ(p->zoomXFrom, 160);
  EXPECT_DOUBLE_EQ(p->zoomYFrom, 220);
  EXPECT_EQ(p->angleFrom, 540);
  EXPECT_EQ(p->tintFromB, -254 + 254 * 4 / 10);
  EXPECT_DOUBLE_EQ(p->zoomY, 100);
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(PictureShowTest, FadeInMoveAndAnchorConversion) {
  PutSheet("a.png", 1, 1, 64, 32, {kRed});
  Show(1, "a.png", ShowArgs{.x = 10, .y = 20, .opacity = 200, .frames = 10});
  Game_Picture* p = Picture(1);
  EXPECT_EQ(p->CurrentOpacity(), 0);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(p->CurrentOpacity(), 100);
  EXPECT_EQ(p->CurrentX(), 10);
  // Centre anchor at 200 %: the start moves by (+64, +32) so nothing jumps.
  Show(2, "a.png", ShowArgs{.x = 100, .y = 100, .zoomX = 200, .zoomY = 200});
  Step();
  Show(2, "a.png", ShowArgs{.x = 100, .y = 100, .zoomX = 200, .zoomY = 200, .anchor = 1});
  EXPECT_EQ(Picture(2)->xFrom, 164);
  EXPECT_EQ(Picture(2)->yFrom, 132);
  // A relative move adds to the position shown this frame: the show of 0
  // frames is at its target already.
  Picture(2)->Move(10, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 0, kPictureKeepValue,
                   kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, true);
  EXPECT_EQ(Picture(2)->x, 110);
  // Halfway through a move of 10 frames from 10 to 110, a relative move
  // starts from 60.
  Picture(1)->Move(110, 20, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 10, kPictureKeepValue,
                   kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, false);
  for (int i = 0; i < 4; ++i) Step();
  Picture(1)->Move(5, 0, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 0, kPictureKeepValue,
                   kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, true);
  EXPECT_EQ(Picture(1)->x, 65);
}

// A show that changes the anchor of a shown picture starts from where it is
// drawn: the start moves by the difference of the two anchor points, each
// anchor placing its point on the 64 x 33 cell (halves truncated).
TEST_F(PictureShowTest, EveryAnchorChangeStartsWhereThePictureIsDrawn) {
  PutSheet("a.png", 1, 1, 64, 33, {kRed});
  const std::array<std::pair<int32_t, int32_t>, 7> points = {
      {{0, 0}, {32, 16}, {0, 33}, {64, 0}, {64, 33}, {32, 0}, {32, 33}}};
  for (int32_t from = 0; from < 7; ++from)
    for (int32_t to = 0; to < 7; ++to) {
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      const int32_t number = 1 + from * 7 + to;
      Show(number, "a.png", ShowArgs{.x = 100, .y = 100, .anchor = from});
      Step();
      Show(number, "a.png", ShowArgs{.x = 100, .y = 100, .anchor = to});
      const auto [ax, ay] = points[static_cast<size_t>(from)];
      const auto [bx, by] = points[static_cast<size_t>(to)];
      EXPECT_EQ(Picture(number)->xFrom, 100 - ax + bx);
      EXPECT_EQ(Picture(number)->yFrom, 100 - ay + by);
    }
}

// A show with the map-following flag gives map coordinates: the map's
// scroll is added, except to a relative offset from a picture that already
// follows the map. A show without the flag ends the following; a relative
// one then takes the scroll off so the picture stays where it was drawn.
TEST_F(PictureShowTest, MapFollowingShowsAddAndTakeOffTheScroll) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  g_Map.scrollX = 4 * 20;
  g_Map.scrollY = -4 * 10;
  struct Case {
    bool followsBefore;
    int32_t flags;
    bool relative;
    double x, y;
    uint8_t followsAfter;
  };
  // Before: at (50, 40) in screen terms, (70, 30) when it follows the map.
  const Case cases[] = {
      {false, kPictureFlagFollowsMap, false, 5 + 20, 7 - 10, 1},
      {false, kPictureFlagFollowsMap, true, 50 + 5 + 20, 40 + 7 - 10, 1},
      {true, kPictureFlagFollowsMap, false, 5 + 20, 7 - 10, 1},
      {true, kPictureFlagFollowsMap, true, 70 + 5, 30 + 7, 1},
      {true, 0, false, 5, 7, 0},
      {true, 0, true, 70 + 5 - 20, 30 + 7 + 10, 0},
      {false, 0, true, 50 + 5, 40 + 7, 0},
  };
  int32_t number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(number);
    Show(number, "a.png", ShowArgs{.x = 50, .y = 40, .flags = c.followsBefore ? kPictureFlagFollowsMap : 0});
    Step();
    ASSERT_EQ(Picture(number)->x, c.followsBefore ? 70 : 50);
    Show(number, "a.png", ShowArgs{.x = 5, .y = 7, .flags = c.flags, .relative = c.relative});
    EXPECT_EQ(Picture(number)->x, c.x);
    EXPECT_EQ(Picture(number)->y, c.y);
    EXPECT_EQ(Picture(number)->followsMap, c.followsAfter);
    ++number;
  }
}

// A four-corner picture shown again with another file becomes plain and
// moves on from the centre of the corners it shows now (not truncated).
TEST_F(PictureShowTest, AFourCornerPictureShownWithAnotherFileContinuesFromItsCornersCentre) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  PutSheet("b.png", 1, 1, 6, 4, {kBlue});
  ShowTransformedPictureRange(1, 1, "a.png", 1, 1, {10, 10, 31, 10, 10, 21, 31, 22}, 1, 255, 0, 0, kPictureKeepValue,
                              kPictureKeepValue, kPictureKeepValue, 0, kPictureNeutralTint, 0, false);
  Step();
  Show(1, "b.png", ShowArgs{.x = 100, .y = 60, .frames = 10});
  Game_Picture* p = Picture(1);
  EXPECT_EQ(p->isTransformed, 0);
  EXPECT_EQ(p->fileName, "b.png");
  EXPECT_DOUBLE_EQ(p->xFrom, 20.5);
  EXPECT_DOUBLE_EQ(p->yFrom, 15.75);
  EXPECT_EQ(p->x, 100);
  EXPECT_EQ(p->y, 60);
}

// Where a show with the relative flag lands: its position is an offset from
// the position the picture shows in this frame (at rest, or as far as a
// running move gets), whatever the picture becomes (image, window shape or
// text); without the flag it is where the show says. A picture number that
// showed nothing takes the offset as its position.
TEST_F(PictureShowTest, ARelativeShowLandsItsOffsetAwayFromWhereThePictureIsNow) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  PutSheet("b.png", 1, 1, 6, 4, {kBlue});
  using Op = std::function<void(int32_t x, int32_t y, bool relative)>;
  const struct {
    const char* kind;
    Op op;
  } kinds[] = {
      {"image", [](int32_t x, int32_t y, bool r) { Show(1, "b.png", ShowArgs{.x = x, .y = y, .relative = r}); }},
      {"window shape",
       [](int32_t x, int32_t y, bool r) {
         Show(1, "<SQUARE>", ShowArgs{.divisionsX = 10, .divisionsY = 6, .x = x, .y = y, .relative = r}, true);
       }},
      {"text",
       [](int32_t x, int32_t y, bool r) {
         ShowTextPictureRange(1, 1, "Hi", x, y, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, r);
       }},
  };
  // How the picture stands when the show is given, and where it is then.
  const struct {
    const char* before;
    std::function<void()> prepare;
    int32_t nowX, nowY;
  } states[] = {
      {"resting", [] { Show(1, "a.png", ShowArgs{.x = 100, .y = 50}); }, 100, 50},
      {"resting left of and above the screen", [] { Show(1, "a.png", ShowArgs{.x = -40, .y = -10}); }, -40, -10},
      // Four of ten frames of a move from (20, 30) to (120, 80) drawn: the
      // show's frame is the fifth, at (70, 55).
      {"moving",
       [] {
         Show(1, "a.png", ShowArgs{.x = 20, .y = 30});
         Step();
         Picture(1)->Move(120, 80, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 10, kPictureKeepValue,
                          kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, false);
         for (int i = 0; i < 4; ++i) {
           Step();
           DrawBands();
         }
       },
       70, 55},
      {"showing nothing", [] {}, 0, 0},
  };
  const struct {
    int32_t x, y;
  } offsets[] = {{10, -20}, {-30, 15}, {0, 7}};
  for (const auto& kind : kinds) {
    for (const auto& state : states) {
      for (const auto& offset : offsets) {
        for (const bool relative : {false, true}) {
          SCOPED_TRACE(std::string(kind.kind) + ", " + state.before + ", " + std::to_string(offset.x) + ", " +
                       std::to_string(offset.y) + (relative ? ", relative" : ""));
          ResetPictures();
          state.prepare();
          kind.op(offset.x, offset.y, relative);
          const double x = offset.x + (relative ? state.nowX : 0), y = offset.y + (relative ? state.nowY : 0);
          ASSERT_NE(Picture(1), nullptr);
          EXPECT_EQ(Picture(1)->x, x);
          EXPECT_EQ(Picture(1)->y, y);
          // A show of no frames is drawn there in the frame it is given.
          Step();
          DrawBands();
          EXPECT_EQ(Picture(1)->drawnLeft, x);
          EXPECT_EQ(Picture(1)->drawnTop, y);
        }
      }
    }
  }
  EXPECT_EQ(ReportCount(), 0u);
}

// Four-corner shows with the relative flag add each corner's offset to that
// corner as shown in this frame (at rest, moving, or the box of a plain
// picture); without the flag the corners are where the show puts them, and
// a picture number that showed nothing takes the offsets as its corners.
TEST_F(PictureShowTest, ARelativeFourCornerShowAddsItsOffsetsToTheCornersShownNow) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  PutSheet("b.png", 1, 1, 6, 4, {kBlue});
  using Corners = std::array<double, 4>;
  const std::array<int32_t, 8> kStart = {10, 10, 30, 10, 10, 20, 30, 20};
  const struct {
    const char* before;
    std::function<void()> prepare;
    Corners nowX, nowY;
  } states[] = {
      {"four corners at rest",
       [&] {
         ShowTransformedPictureRange(1, 1, "a.png", 1, 1, kStart, 1, 255, 0, 0, kPictureKeepValue, kPictureKeepValue,
                                     kPictureKeepValue, 0, kPictureNeutralTint, 0, false);
         Step();
         DrawBands();
       },
       {10, 30, 10, 30}, {10, 10, 20, 20}},
      // Four of ten frames of a move by (100, 40) drawn: the show's frame is
      // the fifth, halfway.
      {"four corners moving",
       [&] {
         ShowTransformedPictureRange(1, 1, "a.png", 1, 1, kStart, 1, 255, 0, 0, kPictureKeepValue, kPictureKeepValue,
                                     kPictureKeepValue, 0, kPictureNeutralTint, 0, false);
         Step();
         Picture(1)->MoveTransformed({110, 50, 130, 50, 110, 60, 130, 60}, kPictureKeepValue, kPictureKeepValue,
                                     kPictureKeepBlend, 10, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue,
                                     kPictureKeepTint, 0, false);
         for (int i = 0; i < 4; ++i) {
           Step();
           DrawBands();
         }
       },
       {60, 80, 60, 80}, {30, 30, 40, 40}},
      {"a plain picture at rest",
       [] {
         Show(1, "a.png", ShowArgs{.x = 100, .y = 50});
         Step();
         DrawBands();
       },
       {100, 108, 100, 108}, {50, 50, 58, 58}},
      {"showing nothing", [] {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  const std::array<int32_t, 8> offsets[] = {{5, -3, 7, -3, 5, 9, 7, 9}, {-5, 10, 15, -20, 0, 3, -8, -8}};
  for (const auto& state : states) {
    for (const auto& offset : offsets) {
      for (const bool relative : {false, true}) {
        SCOPED_TRACE(std::string(state.before) + ", offsets from " + std::to_string(offset[0]) +
                     (relative ? ", relative" : ""));
        ResetPictures();
        state.prepare();
        ShowTransformedPictureRange(1, 1, "b.png", 1, 1, offset, 1, 255, 0, 0, kPictureKeepValue, kPictureKeepValue,
                                    kPictureKeepValue, 0, kPictureNeutralTint, 0, relative);
        Corners x{}, y{};
        for (size_t i = 0; i < 4; ++i) {
          x[i] = offset[2 * i] + (relative ? state.nowX[i] : 0);
          y[i] = offset[2 * i + 1] + (relative ? state.nowY[i] : 0);
        }
        ASSERT_NE(Picture(1), nullptr);
        EXPECT_EQ(Picture(1)->extras->cornerX, x);
        EXPECT_EQ(Picture(1)->extras->cornerY, y);
        Step();
        DrawBands();
        EXPECT_EQ(Picture(1)->extras->drawnCornerX, x);
        EXPECT_EQ(Picture(1)->extras->drawnCornerY, y);
      }
    }
  }
  EXPECT_EQ(ReportCount(), 0u);
}

// A plain show of the file a four-corner picture shows keeps it on four
// corners: with the relative flag every corner moves by the offset, without
// it the quadrilateral moves so that its centre (whole pixels) is on the
// position given; either way it keeps its shape.
TEST_F(PictureShowTest, APlainShowOfTheSameFileMovesTheFourCornersShownNow) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  // A quadrilateral whose corners' mean is (21.25, 15.5): its centre is
  // taken as (21, 15).
  const std::array<int32_t, 8> kStart = {10, 10, 30, 8, 12, 20, 33, 24};
  const struct {
    const char* before;
    int32_t movedFrames;  // of a move by (100, 40) over ten
    double dx, dy;        // how far the corners are moved now
    int32_t centreX, centreY;
  } states[] = {
      {"at rest", 0, 0, 0, 21, 15},
      {"moving", 4, 50, 20, 71, 35},
  };
  const struct {
    int32_t x, y;
  } positions[] = {{10, -20}, {-30, 15}, {200, 100}};
  for (const auto& state : states) {
    for (const auto& position : positions) {
      for (const bool relative : {false, true}) {
        SCOPED_TRACE(std::string(state.before) + ", " + std::to_string(position.x) + ", " +
                     std::to_string(position.y) + (relative ? ", relative" : ""));
        ResetPictures();
        ShowTransformedPictureRange(1, 1, "a.png", 1, 1, kStart, 1, 255, 0, 0, kPictureKeepValue, kPictureKeepValue,
                                    kPictureKeepValue, 0, kPictureNeutralTint, 0, false);
        Step();
        if (state.movedFrames > 0) {
          std::array<int32_t, 8> target = kStart;
          for (size_t i = 0; i < 8; ++i) target[i] += i % 2 == 0 ? 100 : 40;
          Picture(1)->MoveTransformed(target, kPictureKeepValue, kPictureKeepValue, kPictureKeepBlend, 10,
                                      kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0,
                                      false);
          for (int i = 0; i < state.movedFrames; ++i) {
            Step();
            DrawBands();
          }
        }
        Show(1, "a.png", ShowArgs{.x = position.x, .y = position.y, .relative = relative});
        ASSERT_EQ(Picture(1)->isTransformed, 1);
        const double shiftX = relative ? position.x : position.x - state.centreX;
        const double shiftY = relative ? position.y : position.y - state.centreY;
        std::array<double, 4> x{}, y{};
        for (size_t i = 0; i < 4; ++i) {
          x[i] = kStart[2 * i] + state.dx + shiftX;
          y[i] = kStart[2 * i + 1] + state.dy + shiftY;
        }
        EXPECT_EQ(Picture(1)->extras->cornerX, x);
        EXPECT_EQ(Picture(1)->extras->cornerY, y);
        Step();
        DrawBands();
        EXPECT_EQ(Picture(1)->extras->drawnCornerX, x);
        EXPECT_EQ(Picture(1)->extras->drawnCornerY, y);
      }
    }
  }
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(PictureShowTest, PatternErrorLeavesTheChangeUnstarted) {
  PutSheet("a.png", 2, 2, 4, 4, {kRed, kGreen, kBlue, kYellow});
  Show(1, "a.png", ShowArgs{.divisionsX = 2, .divisionsY = 2, .pattern = 5, .frames = 30});
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_NE(LastReport().line1.find("パターン5(Max4)"), std::string::npos);
  EXPECT_NE(Picture(1)->totalFrames, 30);
}

// A window picture draws its skin's nine cells whatever its pattern: a
// pattern past the nine is no error, and its change starts.
TEST_F(PictureShowTest, AWindowPictureTakesAnyPattern) {
  PutSheet("skin.png", 3, 3, 4, 4, {kRed, kGreen, kBlue, kYellow, kRed, kGreen, kBlue, kYellow, kRed});
  Show(1, "skin.png", ShowArgs{.divisionsX = 40, .divisionsY = 30, .pattern = 12, .frames = 30}, true);
  ASSERT_NE(Picture(1), nullptr);
  EXPECT_EQ(Picture(1)->patternCells.size(), 9u);
  EXPECT_EQ(ReportCount(), 0u);
  EXPECT_EQ(Picture(1)->totalFrames, 30);
}

TEST_F(PictureShowTest, EraseFadesOutAndTheRecordLeavesTheList) {
  PutSheet("a.png", 1, 1, 4, 4, {kRed});
  Show(1, "a.png");
  Show(2, "a.png");
  Picture(1)->Erase(3, 0, kPictureKeepTint);
  Picture(2)->Erase(2, 0, kPictureKeepTint);
  Picture(2)->Show(1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 5, false, PictureOpType::Show,
                   "a.png");
  for (int i = 0; i < 3; ++i) Step();
  // 1 is gone; 2 stays, erased, until its queued show has run.
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{2}));
  EXPECT_EQ(Picture(2)->erased, 1);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Picture(2)->erased, 0);
  EXPECT_EQ(Picture(2)->notShown, 0);
}

TEST_F(PictureShowTest, SourceNameParsersReadTheirNumbersLikeAtoi) {
  EXPECT_EQ(ReadLeadingNumber("  -12x", 0), -12);
  EXPECT_EQ(ReadLeadingNumber("+7", 0), 7);
  EXPECT_EQ(ReadLeadingNumber("x7", 0), 0);
  EXPECT_EQ(ReadLeadingNumber("99999999999", 0), INT32_MAX);
  EXPECT_EQ(ReadLeadingNumber("12", 5), 0);
  // Missing delimiters: the searches start over near the beginning.
  const PictureCutName cut = ParsePictureCutName("<CUT/X5abcdefgh");
  EXPECT_EQ(cut.x, 5);
  EXPECT_EQ(cut.rest, "<CUT/X5abcdefgh");
}

}  // namespace
}  // namespace picturetest
