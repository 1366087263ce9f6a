// The picture list: the bucket search, range shows creating numbers in
// order, the range cap, the draw order by key and number, and a draw after
// the list was cleared under a draw order in use.
#include <functional>

#include "presentation/pictures/picture_effects.h"
#include "services/resource_budgets.h"
#include "tests/presentation/pictures_fixture.h"

namespace picturetest {
namespace {

class PictureListTest : public PictureTest {};

TEST_F(PictureListTest, FindIndexIsTheLowerBoundForAnySizeAndAfterInsertions) {
  EXPECT_EQ(FindPictureIndex(5), 0);
  EXPECT_EQ(GetPictureSourceText(5), "<<NotFound>>");
  // 1..200 step 3, with the index rebuilt, then more numbers inserted
  // without a rebuild.
  for (int32_t n = 1; n <= 200; n += 3) {
    Game_Picture p;
    p.number = n;
    g_PictureList.pictures.push_back(p);
  }
  g_PictureList.RebuildIndex();
  for (int32_t n : {0, 2, 5, 100}) {
    Game_Picture p;
    p.number = n;
    auto& list = g_PictureList.pictures;
    list.insert(list.begin() + FindPictureIndex(n), p);
  }
  const auto& list = g_PictureList.pictures;
  ASSERT_TRUE(std::is_sorted(list.begin(), list.end(),
                             [](const Game_Picture& a, const Game_Picture& b) { return a.number < b.number; }));
  for (int32_t sought = -5; sought <= 210; ++sought) {
    const auto want = std::lower_bound(list.begin(), list.end(), sought,
                                       [](const Game_Picture& p, int32_t n) { return p.number < n; }) -
                      list.begin();
    ASSERT_EQ(FindPictureIndex(sought), want) << sought;
  }
}

TEST_F(PictureListTest, RangeShowCreatesMissingNumbersInOrderAndStampsThem) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  Show(4, "a.png");
  g_Map.mapId = 7;
  g_CurrentEventId = 3;
  g_CurrentLine = 12;
  ShowPictureRange(3, 5, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false, false);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 4, 5}));
  for (int32_t n : {3, 4, 5}) {
    EXPECT_EQ(Picture(n)->creatorMapId, 7);
    EXPECT_EQ(Picture(n)->creatorEventId, 3);
    EXPECT_EQ(Picture(n)->creatorLine, 12);
    EXPECT_EQ(Picture(n)->notShown, 0);
  }
  // last below first shows nothing.
  ShowPictureRange(9, 8, "a.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false, false);
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 4, 5}));
  g_Map.mapId = -1;
  g_CurrentEventId = -1;
  g_CurrentLine = 0;
}

// Long ranges are warned about and carried out whole: they used to stop
// after 32,767 numbers. A range of every int32 number stops at the budget
// (lowered here) instead of asking for terabytes.
TEST_F(PictureListTest, LongRangesWarnAndAreCarriedOutWhole) {
  ShowPictureRange(5, 5, "<SQUARE>", 4, 4, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false, true);
  ShowPictureRange(-40000, -40000, "<SQUARE>", 4, 4, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0,
                   false, true);
  ShowPictureRange(0, 39999, "<SQUARE>", 4, 4, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false,
                   true);
  EXPECT_EQ(ReportCount(), 1u);
  ASSERT_EQ(g_PictureList.pictures.size(), 40001u);
  for (size_t i = 1; i < g_PictureList.pictures.size(); ++i)
    ASSERT_EQ(g_PictureList.pictures[i].number, static_cast<int32_t>(i - 1));
  EXPECT_EQ(g_PictureList.pictures.front().number, -40000);
  EXPECT_EQ(Picture(39999)->shape, Picture(0)->shape);
  EXPECT_GE(Picture(39999)->shape, 0) << "the last number is shown too";
  // Copies too: picture 39999 onto 50000..90000 fills all 40,001 numbers.
  ApplyPictureRangeEffect(50000, 90000, PictureEffect::CopyPictures, 39999, 0, 0, 0);
  EXPECT_EQ(g_PictureList.pictures.size(), 80002u);
  ASSERT_NE(Picture(90000), nullptr);
  EXPECT_EQ(g_PictureList.pictures.back().number, 90000);

  ResetPictures();
  ClearRecordedErrorReports();
  ResourceBudgets budgets;
  budgets.pictureRange = 50000;
  SetBudgetsForTesting(budgets);
  ShowPictureRange(INT32_MIN, INT32_MAX, "<SQUARE>", 4, 4, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0,
                   false, true);
  ResetBudgets();
  ASSERT_GE(ReportCount(), 1u);
  EXPECT_EQ(RecordedErrorReports().front().line2, std::to_string(INT32_MIN) + " - " + std::to_string(INT32_MAX));
  EXPECT_EQ(g_PictureList.pictures.size(), 50000u);
  EXPECT_EQ(g_PictureList.pictures.front().number, INT32_MIN);
  // 10,000 numbers wide warns; 9,999 does not.
  ResetPictures();
  ClearRecordedErrorReports();
  ShowPictureRange(0, 9999, "<SQUARE>", 4, 4, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false, true);
  EXPECT_EQ(ReportCount(), 0u);
  ShowPictureRange(0, 10000, "<SQUARE>", 4, 4, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false, true);
  EXPECT_EQ(ReportCount(), 1u);
  EXPECT_EQ(g_PictureList.pictures.size(), 10001u);
}

// A range show of a missing file looks for it once and reports it once,
// with the count: each number looked and reported for itself (a range of
// 125,000 numbers took 40 s, and as many boxes in a window). Each number
// fares as a lone show of it does, and the next line looks again.
TEST_F(PictureListTest, ARangeOfAMissingFileReportsItOnceWithTheCount) {
  using RangeShow = std::function<void(int32_t, int32_t, const std::string&)>;
  struct Case {
    const char* what;
    RangeShow show;
    bool shownAtOnce;
  };
  const auto image = [](int32_t delay, bool window) -> RangeShow {
    return [=](int32_t first, int32_t last, const std::string& name) {
      ShowPictureRange(first, last, name, 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, delay, false,
                       window);
    };
  };
  const Case cases[] = {
      {"image", image(0, false), true},
      {"window skin", image(0, true), true},
      {"delayed image", image(5, false), false},
      {"four corners",
       [](int32_t first, int32_t last, const std::string& name) {
         ShowTransformedPictureRange(first, last, name, 1, 1, {0, 0, 8, 0, 8, 8, 0, 8}, 1, 255, 0, 0, 100, 100, 0, 0,
                                     kPictureNeutralTint, 0, false);
       },
       true},
  };
  int caseNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Gone" + std::to_string(++caseNumber) + ".png";
    ResetPictures();
    ClearRecordedErrorReports();
    c.show(1, 1, name);
    ASSERT_EQ(ReportCount(), 1u);
    const ErrorReport lone = LastReport();
    EXPECT_EQ(lone.line1, "【ピクチャ表示】ファイル読み込みエラー");
    EXPECT_NE(lone.line2.find(name), std::string::npos);
    c.show(1, 300, name);
    ASSERT_EQ(ReportCount(), 2u);
    EXPECT_EQ(LastReport().line1, lone.line1);
    EXPECT_EQ(LastReport().line2, lone.line2);
    EXPECT_EQ(LastReport().line3, (lone.line3.empty() ? "" : lone.line3 + " ") + "（この範囲で同じようなエラーが計300件）");
    ASSERT_EQ(g_PictureList.pictures.size(), 300u);
    for (const Game_Picture& p : g_PictureList.pictures) {
      ASSERT_EQ(p.erased, Picture(1)->erased) << p.number;
      ASSERT_EQ(p.notShown, Picture(1)->notShown) << p.number;
      ASSERT_EQ(p.graphicHandle, 0) << p.number;
    }
    // The file put in place is found by the next line.
    PutSheet(name, 1, 1, 8, 8, {kRed});
    c.show(1, 300, name);
    EXPECT_EQ(ReportCount(), 2u);
    if (c.shownAtOnce) {
      EXPECT_EQ(Picture(1)->erased, 0);
      EXPECT_NE(Picture(300)->graphicHandle, 0);
    }
  }
}

TEST_F(PictureListTest, DrawOrderByKeyThenNumber) {
  Game_Picture a, b, c;
  a.number = 1, a.drawOrderKey = 3;
  b.number = 2, b.drawOrderKey = -5;
  c.number = 3, c.drawOrderKey = 0;
  EXPECT_TRUE(ComparePictureDrawOrder(b, c));
  EXPECT_TRUE(ComparePictureDrawOrder(c, a));
  EXPECT_FALSE(ComparePictureDrawOrder(a, b));
  Game_Picture d = a;
  d.number = 0;
  EXPECT_TRUE(ComparePictureDrawOrder(d, a));
  g_PictureList.pictures = {d, a, b, c};
  g_PictureDrawOrderInUse = 1;
  g_PictureOrderDirty = 1;
  RebuildPictureDrawOrder();
  EXPECT_EQ(g_PictureDrawOrder, (std::vector<int32_t>{2, 3, 0, 1}));
  // Once every key is 0 again the list goes back to number order.
  for (Game_Picture& p : g_PictureList.pictures) p.drawOrderKey = 0;
  g_PictureOrderDirty = 1;
  RebuildPictureDrawOrder();
  EXPECT_EQ(g_PictureDrawOrderInUse, 0);
}

// The draw order used to keep references to records that a clear had
// destroyed; it keeps numbers now and is rebuilt before the next draw.
TEST_F(PictureListTest, DrawAfterClearDoesNotUseTheOldOrder) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  Show(1, "a.png");
  Show(2, "a.png", ShowArgs{.x = 20});
  Picture(2)->drawOrderKey = -1;
  g_PictureDrawOrderInUse = 1;
  g_PictureOrderDirty = 1;
  Step();
  EXPECT_EQ(g_PictureDrawOrder, (std::vector<int32_t>{2, 1}));
  g_PictureList.Clear(true);
  Show(5, "a.png", ShowArgs{.x = 40});
  Picture(5)->drawOrderKey = 2;
  DrawBands();
  EXPECT_EQ(Pixel(41, 1), kRed);
  EXPECT_EQ(Pixel(1, 1), kBlack);
  EXPECT_EQ(Pixel(21, 1), kBlack);
  EXPECT_EQ(g_PictureDrawOrder, (std::vector<int32_t>{5}));
}

TEST_F(PictureListTest, BandsByNumber) {
  PutSheet("a.png", 1, 1, 4, 4, {kRed});
  const struct {
    int32_t number, band;
  } cases[] = {{99999, kPictureBandNormal},     {100000, kPictureBandOverWindows}, {-1, kPictureBandOverGround},
               {-99999, kPictureBandOverGround}, {-100000, kPictureBandBehindMap}, {0, kPictureBandNormal}};
  for (const auto& c : cases) {
    ResetPictures();
    Show(c.number, "a.png");
    for (int32_t band : {kPictureBandBehindMap, kPictureBandOverGround, kPictureBandNormal, kPictureBandOverWindows}) {
      gfxtest::FillBack(kBlack);
      DrawPictureBand(band);
      EXPECT_EQ(Pixel(1, 1) == kRed, band == c.band) << c.number << " in band " << band;
    }
  }
}

}  // namespace
}  // namespace picturetest
