// The picture command run from common events written by the test-side
// writer: shows by name, by string variable, as text and as window shapes,
// ranges in either order, zoom modes, tints from values, moves with their
// mover stamp, erases with a delay, and the delay reset; the properties the
// plus variable operation reads, and the watch lines of test play.
#include <gtest/gtest.h>

#include "presentation/picture_list.h"
#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "presentation/pictures/picture_image_cache.h"
#include "services/debug_text.h"
#include "services/error_report.h"
#include "services/resource_budgets.h"
#include "services/text/text_encoding.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "tests/support/image_writer.h"

namespace {

using gamefiles::CommandListBuilder;

constexpr int32_t kShow = 0, kMove = 1, kErase = 2, kDelayReset = 3;
constexpr int32_t kKindVariable = 1 << 4, kKindText = 2 << 4, kKindWindow = 3 << 4;
constexpr int32_t kRelative = 1 << 16, kRange = 1 << 24, kFollowsMap = 1 << 25, kTiled = 1 << 27;
constexpr int32_t kZoomYOnly = 1 << 20, kZoomXOnly = 2 << 20, kZoomKeep = 4 << 20;
constexpr int32_t kTintFromValues = 0x2000000;

// A show line: options, number, frames, divisions, pattern, opacity, x, y,
// zoom, angle, string variable, tint, delay, range end.
std::vector<int32_t> ShowLine(int32_t options, int32_t number, int32_t x, int32_t y, int32_t rangeEnd = 0,
                              int32_t delay = 0, int32_t zoom = 100, int32_t tint = 0x646464) {
  return {EventCommandCode::Picture, options, number, 0, 1, 1, 1, 255, x, y, zoom, 0, 0, tint, delay, rangeEnd};
}

class PictureCommandTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    g_ExeFolder = folder_ + "/";
    g_DataFolder = "Data/";
    g_GameDataPath = g_ExeFolder + g_DataFolder;
    g_PictureList.Clear(true);
    g_KnownPictureFiles.Clear();
    std::filesystem::create_directories(folder_ + "/Data/Picture");
    Put("Data/Picture/a.png", imagefiles::CellSheet(1, 1, 8, 6, {0xFFFF0000u}));
  }
  void TearDown() override {
    g_PictureList.Clear(true);
    InterpreterTest::TearDown();
  }
  // Runs the lines as common event 0, loaded from the written file, for
  // the given number of frames with the picture update after each.
  // before runs after the load (which starts the variables afresh).
  void RunCommonEvent(const CommandListBuilder& lines, int frames = 1, const std::function<void()>& before = {}) {
    LoadCommonEventFile({MakeCommonEvent(lines.Build())});
    if (before) before();
    EventContext context;
    context.Start(g_CommonEvents[0].commands, -1, 0);
    for (int i = 0; i < frames; ++i) {
      RunFrames(context, 1);
      UpdateAllPictures();
    }
  }
  static std::vector<int32_t> Numbers() {
    std::vector<int32_t> numbers;
    for (const Game_Picture& p : g_PictureList.pictures) numbers.push_back(p.number);
    return numbers;
  }
  static Game_Picture& Picture(int32_t number) {
    Game_Picture* p = g_PictureList.Find(number);
    EXPECT_NE(p, nullptr) << number;
    static Game_Picture none;
    return p ? *p : none;
  }
};

TEST_F(PictureCommandTest, ShowsSinglesAndRangesInEitherOrder) {
  RunCommonEvent(CommandListBuilder()
                     .Add(0, ShowLine(kShow, 5, 10, 20), {"Picture/a.png"})
                     .Add(0, ShowLine(kShow | kRange, 12, 0, 0, 10), {"Picture/a.png"})
                     // The range bit on a line too short for the range end: one number.
                     .Add(0, {EventCommandCode::Picture, kShow | kRange, 30, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0},
                          {"Picture/a.png"})
                     // ... and one that ends right before it (at the delay).
                     .Add(0, {EventCommandCode::Picture, kShow | kRange, 40, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464, 0},
                          {"Picture/a.png"}));
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 10, 11, 12, 30, 40}));
  EXPECT_EQ(Picture(5).x, 10);
  EXPECT_EQ(Picture(5).y, 20);
  EXPECT_EQ(Picture(5).fileName, "Picture/a.png");
  EXPECT_EQ(Picture(5).creatorCommonEventId, 0);
  EXPECT_EQ(Picture(11).cellWidth, 8);
  EXPECT_EQ(Picture(11).graphicHandle, Picture(5).graphicHandle);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(PictureCommandTest, SourcesByVariableTextAndWindowKinds) {
  RunCommonEvent(CommandListBuilder()
                     .Add(0, [] {
                       auto line = ShowLine(kShow | kKindVariable, 1, 0, 0);
                       line[12] = 3000001;
                       return line;
                     }(),
                          {})
                     .Add(0, ShowLine(kShow | kKindText, 2, 4, 4), {"N=\\v[4]"})
                     .Add(0, [] {
                       auto line = ShowLine(kShow | kKindWindow | kFollowsMap | kTiled, 3, 0, 0);
                       line[4] = 30, line[5] = 20;
                       return line;
                     }(),
                          {"<CIRCLE>"}),
                 1, [] {
                   g_Variables.SetString(3000001, nullptr, "Picture/a.png");
                   SetVar(4, 7);
                 });
  EXPECT_EQ(Picture(1).fileName, "Picture/a.png");
  EXPECT_EQ(Picture(2).isText, 1);
  EXPECT_EQ(Picture(2).textBlock->sourceText, "N=7");
  EXPECT_EQ(Picture(3).isWindow, 1);
  EXPECT_EQ(Picture(3).shape, 2);
  EXPECT_EQ(Picture(3).divisionsX, 30);
  // Both map bits: the tiled-skin flag wins, so the picture does not follow the map.
  EXPECT_EQ(Picture(3).tiledWindowSkin, 1);
  EXPECT_EQ(Picture(3).followsMap, 0);
}

// A tint is the packed word (red, green, blue at 0..200 each) unless its
// flag asks for three values.
TEST_F(PictureCommandTest, ZoomModesAndTintPackedOrFromValues) {
  auto tinted = ShowLine(kShow | kZoomYOnly, 1, 0, 0, 0, 0, 150, kTintFromValues);
  tinted.insert(tinted.end(), {2000001, 2000002, 2000003});
  RunCommonEvent(CommandListBuilder()
                     .Add(0, tinted, {"Picture/a.png"})
                     .Add(0, ShowLine(kShow | kZoomXOnly, 2, 0, 0, 0, 0, 150), {"Picture/a.png"})
                     .Add(0, ShowLine(kShow | kZoomKeep, 2, 0, 0, 0, 0, 300), {"Picture/a.png"})
                     .Add(0, ShowLine(kShow, 3, 0, 0, 0, 0, 100, 200 << 16 | 50 << 8 | 100), {"Picture/a.png"}),
                 1, [] {
                   SetVar(1, 250);
                   SetVar(2, 50);
                   SetVar(3, 100);
                 });
  EXPECT_EQ(Picture(1).zoomX, 100);
  EXPECT_EQ(Picture(1).zoomY, 150);
  // 250 is clamped to 200: offset 254; 50 gives -127.
  EXPECT_EQ(Picture(1).tintR, 254);
  EXPECT_EQ(Picture(1).tintG, -127);
  EXPECT_EQ(Picture(1).tintB, 0);
  EXPECT_EQ(Picture(2).zoomX, 150);
  EXPECT_EQ(Picture(2).zoomY, 100);
  EXPECT_EQ(Picture(3).tintR, 254);
  EXPECT_EQ(Picture(3).tintG, -127);
  EXPECT_EQ(Picture(3).tintB, 0);
}

// The four-corner form: corner 1 from x and y, corners 2..4 as x, y pairs
// from args[20..25], each read as a value; a move with it takes new corners.
TEST_F(PictureCommandTest, TheFourCornerFormPlacesEveryCorner) {
  constexpr int32_t kCorners = 1 << 26;
  auto show = ShowLine(kShow | kCorners, 7, 1, 2);
  show.resize(20, 0);
  show.insert(show.end(), {30, 2000004, 5, 60, 70, 80});
  auto move = ShowLine(kMove | kCorners, 7, 11, 12);
  move.resize(20, 0);
  move.insert(move.end(), {13, 14, 15, 16, 17, 18});
  RunCommonEvent(CommandListBuilder().Add(0, show, {"Picture/a.png"}), 1, [] { SetVar(4, 44); });
  Game_Picture& p = Picture(7);
  EXPECT_EQ(p.extras->cornerX, (std::array<double, 4>{1, 30, 5, 70}));
  EXPECT_EQ(p.extras->cornerY, (std::array<double, 4>{2, 44, 60, 80}));
  RunCommonEvent(CommandListBuilder().Add(0, move), 1);
  EXPECT_EQ(Picture(7).extras->cornerX, (std::array<double, 4>{11, 13, 15, 17}));
  EXPECT_EQ(Picture(7).extras->cornerY, (std::array<double, 4>{12, 14, 16, 18}));
}

// A move or erase line over a range that would give more pictures effects
// than their budget allows stops at the first refused picture, with one
// report (each further picture of a million was refused and reported).
TEST_F(PictureCommandTest, RangeMovesAndErasesStopAtTheFirstPictureRefusedForEffects) {
  constexpr int32_t kCorners = 1 << 26, kShown = 10, kRoom = 3;
  auto cornerMove = ShowLine(kMove | kCorners | kRange, 1, 11, 12, kShown);
  cornerMove.resize(20, 0);
  cornerMove.insert(cornerMove.end(), {13, 14, 15, 16, 17, 18});
  const std::vector<int32_t> delayedMove = ShowLine(kMove | kRange, 1, 40, 40, kShown, 5);
  const std::vector<int32_t> delayedErase = {EventCommandCode::Picture, kErase | kRange, 1, 0, 5, 0, kShown};
  const std::string full = TranslateText(
      "[ピクチャ] 効果などを持つピクチャの数が上限を超えたため、ピクチャ %d への操作を実行しませんでした");
  const auto reports = [&] {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1.starts_with(full.substr(0, full.find('%'))) ? 1 : 0;
    return n;
  };
  for (const auto& [label, line] : {std::pair{"four-corner move", cornerMove}, std::pair{"delayed move", delayedMove},
                                    std::pair{"delayed erase", delayedErase}}) {
    SCOPED_TRACE(label);
    g_PictureList.Clear(true);
    RunCommonEvent(CommandListBuilder().Add(0, ShowLine(kShow | kRange, 1, 0, 0, kShown), {"Picture/a.png"}));
    ResourceBudgets lowered;
    lowered.pictureExtras = LivePictureExtras() + kRoom;
    ScopedBudgetsForTesting budgets(lowered);
    const size_t before = reports();
    RunCommonEvent(CommandListBuilder().Add(0, line));
    EXPECT_EQ(reports() - before, 1u);
    for (int32_t n = 1; n <= kShown; ++n) EXPECT_EQ(Picture(n).extras.Held(), n <= kRoom) << n;
  }
}

TEST_F(PictureCommandTest, MovesStampTheMoverAndDelayedOperationsRunOnTheirFrame) {
  g_Map.mapId = 4;
  const std::vector<int32_t> move = {EventCommandCode::Picture, kMove | kRelative | kRange, 1, 0, 0, 0, kPictureKeepValue,
                                     kPictureKeepValue, 5, 0, 100, 0, 0, 0x646464, 0, 2};
  const std::vector<int32_t> erase = {EventCommandCode::Picture, kErase, 2, 0, 2};
  RunCommonEvent(CommandListBuilder()
                     .Add(0, ShowLine(kShow | kRange, 1, 10, 10, 2), {"Picture/a.png"})
                     .Add(0, move)
                     .Add(0, erase));
  EXPECT_EQ(Picture(1).x, 15);
  EXPECT_EQ(Picture(2).x, 15);
  EXPECT_EQ(Picture(1).moverMapId, 4);
  EXPECT_EQ(Picture(1).moverCommonEventId, 0);
  EXPECT_EQ(Picture(1).moverLine, 1);
  // The erase with delay 2 waits in the queue: frame 0 ran the command.
  ASSERT_EQ(Picture(2).extras->queuedOps.size(), 1u);
  EXPECT_EQ(Picture(2).extras->queuedOps[0][1], static_cast<int32_t>(PictureOpType::Erase));
  UpdateAllPictures();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2}));
  UpdateAllPictures();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{1}));
  g_Map.mapId = -1;
}

TEST_F(PictureCommandTest, DelayResetCancelsQueuedOperations) {
  RunCommonEvent(CommandListBuilder()
                     .Add(0, ShowLine(kShow | kRange, 1, 0, 0, 3), {"Picture/a.png"})
                     .Add(0, ShowLine(kShow | kRange, 1, 50, 0, 3, 5), {"Picture/a.png"})
                     .Add(0, {EventCommandCode::Picture, kDelayReset | kRange, 3, 2}));
  EXPECT_EQ(Picture(1).extras->queuedOps.size(), 1u);
  EXPECT_TRUE(Picture(2).extras->queuedOps.empty());
  EXPECT_TRUE(Picture(3).extras->queuedOps.empty());
  EXPECT_TRUE(Picture(3).extras->queuedOpTexts.empty());
}

// At the total of queued operations, a delay reset leaves its room at
// once: the next delayed move is queued (the total the bound went by stood
// at the count before the reset), and the one after it is refused against
// the total held again.
TEST_F(PictureCommandTest, ADelayResetAtTheQueueTotalLeavesItsRoom) {
  constexpr int32_t kLater = 100;
  ResourceBudgets lowered;
  lowered.pictureQueueTotal = 3;
  ScopedBudgetsForTesting budgets(lowered);
  const std::string full =
      TranslateText("[ピクチャ] ピクチャ %d のディレイ付き操作が上限を超えたため、実行しませんでした");
  const auto refusals = [&] {
    std::vector<std::string> totals;
    for (const ErrorReport& r : RecordedErrorReports())
      if (r.line1.starts_with(full.substr(0, full.find('%')))) totals.push_back(r.line2);
    return totals;
  };
  const std::string heldThree = FormatCatalogText(TranslateText("このピクチャ %lld 件 / 全体 %lld 件"), 1LL, 3LL);
  const std::string heldThreeOnTwo =
      FormatCatalogText(TranslateText("このピクチャ %lld 件 / 全体 %lld 件"), 2LL, 3LL);
  RunCommonEvent(CommandListBuilder()
                     .Add(0, ShowLine(kShow | kRange, 1, 0, 0, 3), {"Picture/a.png"})
                     .Add(0, ShowLine(kMove | kRange, 1, 50, 0, 3, kLater))
                     .Add(0, ShowLine(kMove, 1, 60, 0, 0, kLater))
                     .Add(0, {EventCommandCode::Picture, kDelayReset, 2})
                     .Add(0, ShowLine(kMove, 3, 70, 0, 0, kLater))
                     .Add(0, ShowLine(kMove, 3, 80, 0, 0, kLater)));
  EXPECT_EQ(refusals(), (std::vector<std::string>{heldThree, heldThreeOnTwo}));
  EXPECT_EQ(Picture(1).extras->queuedOps.size(), 1u);
  EXPECT_TRUE(Picture(2).extras->queuedOps.empty());
  EXPECT_EQ(Picture(3).extras->queuedOps.size(), 2u);
}

TEST_F(PictureCommandTest, MissingFileIsReportedWithTheCommandsLocation) {
  RunCommonEvent(CommandListBuilder().Add(0, ShowLine(kShow, 1, 0, 0), {"Picture/none.png"}));
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_NE(RecordedErrorReports()[0].line2.find("Picture/none.png"), std::string::npos);
  EXPECT_TRUE(g_PictureList.pictures.empty()) << "the failed show is erased and leaves the list";
}

// Command 124 reading a picture property into normal variable `variable`.
std::vector<int32_t> ReadProperty(int32_t variable, int32_t number, int32_t property) {
  constexpr int32_t kPictureCategory = 4 << 12;
  return {EventCommandCode::VariableOperationPlus, 2000000 + variable, kPictureCategory, number, property};
}

TEST_F(PictureCommandTest, PlusVariableOperationReadsPictureProperties) {
  // Picture 5 moves from (10, 20) to (30, 20) over 4 frames; the reads run
  // in the frame after the move started.
  const std::vector<int32_t> move = {EventCommandCode::Picture, kMove, 5, 4, 0, 0, kPictureKeepValue,
                                     kPictureKeepValue, 30, 20, 100, 0, 0, 0x646464, 0};
  RunCommonEvent(CommandListBuilder()
                     .Add(0, ShowLine(kShow, 5, 10, 20), {"Picture/a.png"})
                     .Add(0, move)
                     .Add(0, {EventCommandCode::Wait, 1})
                     .Add(0, ReadProperty(1, 5, 0))    // X
                     .Add(0, ReadProperty(2, 5, 2))    // Width
                     .Add(0, ReadProperty(3, 5, 9))    // Visible
                     .Add(0, ReadProperty(4, 6, 9))    // Visible of no picture: 0
                     .Add(0, ReadProperty(5, 6, 0))    // any other property of no picture: -1
                     .Add(0, ReadProperty(6, 5, 13))   // a corner of a plain picture: -1
                     .Add(0, ReadProperty(7, 1000005, 4)),  // the number from variable 5 (-1): none
                 3, [] { SetVar(7, 123); });
  EXPECT_EQ(Var(1), 15);  // a quarter of the way
  EXPECT_EQ(Var(2), 8);
  EXPECT_EQ(Var(3), 1);
  EXPECT_EQ(Var(4), 0);
  EXPECT_EQ(Var(5), -1);
  EXPECT_EQ(Var(6), -1);
  EXPECT_EQ(Var(7), -1);
}

class PictureWatchTest : public PictureCommandTest {
 protected:
  void SetUp() override {
    PictureCommandTest::SetUp();
    g_TestPlay = 1;
    g_DebugWindowOpen = 1;
    g_DebugText.clear();
    g_PictureWatchSet = {2, 7};
  }
  void TearDown() override {
    g_TestPlay = 0;
    g_DebugWindowOpen = 0;
    g_DebugText.clear();
    g_PictureWatchSet.clear();
    PictureCommandTest::TearDown();
  }
  // The watch line of picture 2 with a label, written by line `line` of
  // common event 0, as the debug text holds it.
  static std::string Watch(const std::string& label, int32_t line) {
    std::string text = std::string("# PictureWatch=> 2 <") + label + ">\r\n     -->[";
    text += FormatCatalogText(TranslateText("ｺﾓﾝ%d/"), 0) + FormatCatalogText(TranslateText("%d行]"), line);
    return Utf8ToGameText(text + "\r\n", CurrentLocaleName());
  }
};

TEST_F(PictureWatchTest, CommandAndDelayedOperationLines) {
  const std::string d = TranslateText("D");
  const std::vector<int32_t> effect = {EventCommandCode::Effect, 0, 10, 3, 1, 100, 100, 100};
  const std::vector<int32_t> move = {EventCommandCode::Picture, kMove, 2, 0, 0, 0, kPictureKeepValue,
                                     kPictureKeepValue, 5, 5, 100, 0, 0, 0x646464, 1};
  const std::vector<int32_t> erase = {EventCommandCode::Picture, kErase, 2, 0, 3};
  RunCommonEvent(CommandListBuilder()
                     .Add(0, ShowLine(kShow | kRange, 1, 0, 0, 3), {"Picture/a.png"})
                     .Add(0, effect)
                     .Add(0, move)
                     .Add(0, erase),
                 1);
  // In the frame of the commands: one line per command for picture 2 (7
  // lies outside every range), the delays in brackets.
  EXPECT_EQ(g_DebugText, Watch(TranslateText("New"), 0) + Watch(TranslateText("Effect"), 1) +
                             Watch(std::string(TranslateText("Move")) + "(" + d + "1)", 2) +
                             Watch(std::string(TranslateText("Delete")) + "(" + d + "3)", 3));
  // The delayed move and erase write their own lines when they run, naming
  // the line that queued them.
  g_DebugText.clear();
  for (int i = 0; i < 4; ++i) UpdateAllPictures();
  EXPECT_EQ(g_DebugText, Watch(std::string(TranslateText("Move")) + "/" + d, 2) +
                             Watch(std::string(TranslateText("Delete")) + "/" + d, 3));
}

TEST_F(PictureWatchTest, ClosedDebugWindowWritesAndCarriesNoLine) {
  g_DebugWindowOpen = 0;
  RunCommonEvent(CommandListBuilder().Add(0, ShowLine(kShow, 2, 0, 0, 0, 2), {"Picture/a.png"}), 1);
  ASSERT_EQ(Picture(2).extras->queuedOpTexts.size(), 1u);
  EXPECT_EQ(Picture(2).extras->queuedOpTexts[0].size(), 1u);
  g_DebugWindowOpen = 1;  // opened before the show runs: the show had no line to carry
  for (int i = 0; i < 3; ++i) UpdateAllPictures();
  EXPECT_EQ(g_DebugText, "");
}

TEST_F(PictureWatchTest, DelayedShowCarriesItsLine) {
  RunCommonEvent(CommandListBuilder().Add(0, ShowLine(kShow | kRange, 1, 0, 0, 2, 2), {"Picture/a.png"}), 1);
  const std::string d = TranslateText("D");
  ASSERT_EQ(Picture(2).extras->queuedOpTexts.size(), 1u);
  ASSERT_EQ(Picture(2).extras->queuedOpTexts[0].size(), 2u);
  // Picture 1 is not watched: its entry has an empty line.
  ASSERT_EQ(Picture(1).extras->queuedOpTexts[0].size(), 2u);
  EXPECT_EQ(Picture(1).extras->queuedOpTexts[0][1], "");
  EXPECT_EQ(g_DebugText, Watch(std::string(TranslateText("New")) + "(" + d + "2)", 0));
  g_DebugText.clear();
  for (int i = 0; i < 3; ++i) UpdateAllPictures();
  EXPECT_EQ(g_DebugText, Watch(std::string(TranslateText("New")) + "/" + d, 0));
}

}  // namespace