// Filters on a picture far past the records it keeps: every frame around a
// fold draws what the steps applied one by one draw (a picture with room
// for every record, beside it), no step is refused, and the records stay
// within their bound; a close asked before filters are applied again (a
// save read back) stops them between records.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "gamedata/saves/save_buffer.h"
#include "platform/host/headless.h"
#include "platform/window.h"
#include "presentation/pictures/picture_budget.h"
#include "services/end_look.h"
#include "services/resource_budgets.h"
#include "tests/presentation/effects/effects_fixture.h"

namespace effecttest {
namespace {

namespace E = PictureEffect;
using picturetest::ShowArgs;

constexpr int kSide = 32;
// The picture under test at x 0, the one filtered step by step at x 40.
constexpr int32_t kFolded = 1, kOneByOne = 2;
constexpr int kOneByOneX = 40;

struct FilterStep {
  int32_t code, p1, p2, p3;
};

struct FoldCase {
  const char* name;
  std::vector<FilterStep> frame;  // the filters of one frame
  int64_t machineMegabytes;       // 0: the default budgets
  int foldsAtLeast;
};
void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class PictureFilterFoldTest : public EffectsTest, public ::testing::WithParamInterface<FoldCase> {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    // Every pixel a colour of its own: hues, saturations and brightnesses
    // all round, so that roundings show.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 |
                         static_cast<uint32_t>((x * 5 + y * 3) % 256));
    Put("Data/colours.png", imagefiles::Png(kSide, kSide, pixels));
  }
  void TearDown() override {
    ResetBudgets();
    EffectsTest::TearDown();
  }
  static std::vector<uint32_t> Drawn(int x0) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) pixels.push_back(Pixel(x0 + x, y));
    return pixels;
  }
};

TEST_P(PictureFilterFoldTest, EveryFrameAroundAFoldIsTheStepsAppliedOneByOne) {
  const FoldCase& c = GetParam();
  const ResourceBudgets bounded =
      c.machineMegabytes == 0 ? ResourceBudgets{} : BudgetsOfMachine(static_cast<uint64_t>(c.machineMegabytes) << 20);
  const int64_t bound = bounded.pictureFilters;
  // The picture filtered one by one keeps every record: no fold ever.
  ResourceBudgets roomy = bounded;
  roomy.pictureFilters = roomy.pictureFiltersTotal = int64_t{1} << 30;
  const int frames = static_cast<int>((bound * (c.foldsAtLeast + 1) + c.foldsAtLeast) /
                                      static_cast<int64_t>(c.frame.size()));
  SetBudgetsForTesting(roomy);
  Show(kFolded, "colours.png");
  Show(kOneByOne, "colours.png", ShowArgs{.x = kOneByOneX});
  MarkPictureStoresChanged();
  int folds = 0;
  for (int frame = 0; frame < frames; ++frame) {
    const size_t before = std::as_const(*Picture(kFolded)).extras->filters.size();
    for (const FilterStep& s : c.frame) {
      SetBudgetsForTesting(bounded);
      ApplyPictureRangeEffect(kFolded, kFolded, s.code, s.p1, s.p2, s.p3, 0);
      SetBudgetsForTesting(roomy);
      ApplyPictureRangeEffect(kOneByOne, kOneByOne, s.code, s.p1, s.p2, s.p3, 0);
    }
    Step();
    DrawBands();
    const size_t after = std::as_const(*Picture(kFolded)).extras->filters.size();
    ASSERT_LE(static_cast<int64_t>(after), bound) << frame;
    folds += after < before + c.frame.size() ? 1 : 0;
    // Every frame, not only those of a fold: a fold may show later.
    ASSERT_EQ(Drawn(0), Drawn(kOneByOneX)) << "frame " << frame << " of records " << after;
  }
  EXPECT_GE(folds, c.foldsAtLeast);
  EXPECT_EQ(std::as_const(*Picture(kOneByOne)).extras->filters.size(), frames * c.frame.size());
  EXPECT_EQ(ReportCount(), 0u) << (ReportCount() ? LastReport().line1 : "");
  // The colours moved: the steps did something the comparison could see.
  Show(3, "colours.png", ShowArgs{.x = 80});
  DrawBands();
  EXPECT_NE(Drawn(0), Drawn(80));
}

INSTANTIATE_TEST_SUITE_P(
    Filters, PictureFilterFoldTest,
    ::testing::Values(
        FoldCase{"HueTurnAFrame", {{E::FilterHue, 7, 0, 0}}, 0, 2},
        FoldCase{"HueTurnAFrameOnAStatedMachine", {{E::FilterHue, 7, 0, 0}}, 512, 2},
        FoldCase{"HsbSetAndBlurAFrame", {{E::FilterHsb, 40, 10, -5}, {E::FilterBlur, 1, 0, 0}}, 0, 1},
        FoldCase{"HsbSetAndBlurAFrameOnAStatedMachine", {{E::FilterHsb, 40, 10, -5}, {E::FilterBlur, 1, 0, 0}},
                 512, 2},
        FoldCase{"HueTurnWithSaturationAndLevels", {{E::FilterHue, 11, 3, 0}, {E::FilterLevels, 2, 250, 1}}, 512,
                 2},
        FoldCase{"HueTurnsOverriddenByAnHsbSetAndInversions",
                 {{E::FilterHue, 13, 0, 0}, {E::FilterHsb, 200, 0, 0}, {E::FilterInvert, 0, 0, 0},
                  {E::FilterInvert, 0, 0, 0}, {E::FilterHue, 5, 0, 0}},
                 512, 2}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// What a fold keeps for a load: the records that compose merged, one that
// overrides another in its place, and no more than the bound.
TEST_F(PictureFilterFoldTest, AFoldMergesWhatComposesAndKeepsTheNewest) {
  ResourceBudgets lowered;
  lowered.pictureFilters = 6;
  SetBudgetsForTesting(lowered);
  Show(kFolded, "colours.png");
  const auto records = [] { return std::as_const(*Picture(kFolded)).extras->filters; };
  for (int k = 0; k < 3; ++k) ApplyPictureRangeEffect(kFolded, kFolded, E::FilterHue, 100, 0, 0, 0);
  ApplyPictureRangeEffect(kFolded, kFolded, E::FilterInvert, 0, 0, 0, 0);
  ApplyPictureRangeEffect(kFolded, kFolded, E::FilterInvert, 0, 0, 0, 0);
  ApplyPictureRangeEffect(kFolded, kFolded, E::FilterHsb, 20, 0, 0, 0);
  // Full: the turns become one of 300, the inversions nothing, and the
  // turn is overridden by the set.
  ApplyPictureRangeEffect(kFolded, kFolded, E::FilterBlur, 2, 0, 0, 0);
  const int32_t hsb = static_cast<int32_t>(PictureFilterKind::Hsb);
  const int32_t blur = static_cast<int32_t>(PictureFilterKind::Blur);
  EXPECT_EQ(records(), (std::vector<std::vector<int32_t>>{{hsb, 20, 0, 0, 0}, {blur, 2, 0, 0, 0}}));
  // Nothing composes: the oldest leave.
  for (int k = 1; k <= 6; ++k) ApplyPictureRangeEffect(kFolded, kFolded, E::FilterBlur, k, 0, 0, 0);
  std::vector<std::vector<int32_t>> newest;
  for (int k = 2; k <= 6; ++k) newest.push_back({blur, k, 0, 0, 0});
  const std::vector<std::vector<int32_t>> kept = records();
  ASSERT_EQ(kept.size(), 6u);
  EXPECT_EQ(std::vector(kept.begin() + 1, kept.end()), newest);
  EXPECT_EQ(ReportCount(), 0u);
}

// Filters a frame on more pictures than the total on all of them holds
// records for: none is refused, each frame of the picture under test draws
// what the steps one by one draw, and the records stay within the total
// and one a picture (a picture holding none keeps its one).
TEST_F(PictureFilterFoldTest, FiltersPastTheTotalOnAllPicturesAreNeverRefused) {
  ResourceBudgets bounded;
  bounded.pictureFiltersTotal = 6;
  ResourceBudgets roomy;
  roomy.pictureFilters = roomy.pictureFiltersTotal = int64_t{1} << 30;
  constexpr int32_t kOthers[] = {3, 4, 5, 6};
  SetBudgetsForTesting(bounded);
  Show(kFolded, "colours.png");
  Show(kOneByOne, "colours.png", ShowArgs{.x = kOneByOneX});
  for (int32_t n : kOthers) Show(n, "colours.png", ShowArgs{.x = 80});
  MarkPictureStoresChanged();
  const auto held = [] {
    int64_t records = 0;
    for (const Game_Picture& p : g_PictureList.pictures)
      if (p.number != kOneByOne && p.extras.Held()) records += static_cast<int64_t>(p.extras->filters.size());
    return records;
  };
  for (int frame = 0; frame < 12; ++frame) {
    // A hue turn that changes the saturation: no two compose.
    for (int32_t n : kOthers) ApplyPictureRangeEffect(n, n, E::FilterHue, 9, 4, 0, 0);
    ApplyPictureRangeEffect(kFolded, kFolded, E::FilterHue, 9, 4, 0, 0);
    SetBudgetsForTesting(roomy);
    ApplyPictureRangeEffect(kOneByOne, kOneByOne, E::FilterHue, 9, 4, 0, 0);
    SetBudgetsForTesting(bounded);
    Step();
    DrawBands();
    ASSERT_EQ(Drawn(0), Drawn(kOneByOneX)) << "frame " << frame;
  }
  EXPECT_EQ(ReportCount(), 0u) << (ReportCount() ? LastReport().line1 : "");
  EXPECT_LE(held(), bounded.pictureFiltersTotal + 5);
  EXPECT_EQ(std::as_const(*Picture(kFolded)).extras->filters.size(), 1u);
  EXPECT_EQ(std::as_const(*Picture(kOneByOne)).extras->filters.size(), 12u);
  // The newest step is the one kept.
  EXPECT_EQ(std::as_const(*Picture(kFolded)).extras->filters.back()[1], 9);
}

// A rebuild of the graphics (a switch to or from full screen) past folds
// keeps what the picture shows while its file stays as it was: the steps
// one by one, not the folded records applied again to the unfiltered image
// (one turn of the sum, rounded once, stood apart from twenty turns rounded
// each). A file changed since shows with the records applied again (a grey
// turned is the grey).
TEST_F(PictureFilterFoldTest, ARebuildKeepsWhatAFoldedPictureShowsUntilItsFileChanges) {
  ResourceBudgets bounded;
  bounded.pictureFilters = 6;
  ResourceBudgets roomy;
  roomy.pictureFilters = roomy.pictureFiltersTotal = int64_t{1} << 30;
  SetBudgetsForTesting(roomy);
  Show(kFolded, "colours.png");
  Show(kOneByOne, "colours.png", ShowArgs{.x = kOneByOneX});
  MarkPictureStoresChanged();
  constexpr int kTurns = 20;
  for (int k = 0; k < kTurns; ++k) {
    SetBudgetsForTesting(bounded);
    ApplyPictureRangeEffect(kFolded, kFolded, E::FilterHue, 7, 0, 0, 0);
    SetBudgetsForTesting(roomy);
    ApplyPictureRangeEffect(kOneByOne, kOneByOne, E::FilterHue, 7, 0, 0, 0);
  }
  SetBudgetsForTesting(bounded);
  ASSERT_LT(std::as_const(*Picture(kFolded)).extras->filters.size(), static_cast<size_t>(kTurns));
  Step();
  DrawBands();
  const std::vector<uint32_t> shown = Drawn(0);
  ASSERT_EQ(shown, Drawn(kOneByOneX));
  for (const int32_t mode : {1, 0, 1}) {
    SCOPED_TRACE(mode);
    ReloadPictureGraphics(mode);
    Step();
    DrawBands();
    EXPECT_EQ(Drawn(0), shown);
    EXPECT_EQ(Drawn(kOneByOneX), shown);
  }
  // The filters stay and go on from what is shown.
  SetBudgetsForTesting(bounded);
  ApplyPictureRangeEffect(kFolded, kFolded, E::FilterHue, 7, 0, 0, 0);
  SetBudgetsForTesting(roomy);
  ApplyPictureRangeEffect(kOneByOne, kOneByOne, E::FilterHue, 7, 0, 0, 0);
  Step();
  DrawBands();
  EXPECT_EQ(Drawn(0), Drawn(kOneByOneX));
  EXPECT_NE(Drawn(0), shown);
  constexpr uint32_t kGrey = 0xFF808080u;
  Put("Data/colours.png", imagefiles::SolidPng(kSide, kSide, kGrey));
  const Platform::Handle oldCopy = std::as_const(*Picture(kFolded)).extras->filterCopy;
  ASSERT_NE(oldCopy, Platform::kNoHandle);
  ReloadPictureGraphics(1);
  // The copy of the old source is given back with it (a rebuild of a
  // changed file at every switch kept one image more each time).
  EXPECT_FALSE(Platform::ReleaseHandle(oldCopy));
  EXPECT_NE(std::as_const(*Picture(kFolded)).extras->filterCopy, oldCopy);
  Step();
  DrawBands();
  EXPECT_EQ(Drawn(0), std::vector<uint32_t>(kSide * kSide, kGrey));
  EXPECT_EQ(Drawn(kOneByOneX), std::vector<uint32_t>(kSide * kSide, kGrey));
  EXPECT_EQ(ReportCount(), 0u) << (ReportCount() ? LastReport().line1 : "");
}

// A rebuild of the graphics after the picture's file was replaced behind
// the game's back, its stamp apart in one part only (the size, with the
// old modification time put back; the time, at the same size) or the file
// now under another letter case: the records are applied again to the new
// file (a grey turned is the grey), the old filter copy is not kept.
TEST_F(PictureFilterFoldTest, ARebuildAfterAFileChangedInOnePartOfItsStampFiltersTheNewFile) {
  constexpr uint32_t kRed = 0xFFC04020u, kGrey = 0xFF808080u;
  const std::vector<uint8_t> red = imagefiles::SolidPng(kSide, kSide, kRed);
  const std::vector<uint8_t> grey = imagefiles::SolidPng(kSide, kSide, kGrey);
  ASSERT_EQ(red.size(), grey.size());
  std::vector<uint32_t> speckled(kSide * kSide, kGrey);
  speckled[kSide + 1] = 0xFF818181u;  // a pixel apart, to change the file's size
  const std::vector<uint8_t> greyOfAnotherSize = imagefiles::Png(kSide, kSide, speckled);
  ASSERT_NE(greyOfAnotherSize.size(), red.size());
  // Each change on a file of its own: the picture shows it first as red.
  const auto path = [&](const std::string& name) { return std::filesystem::path(folder_) / "Data" / name; };
  struct Change {
    const char* name;
    std::string file;
    std::function<void()> make;
    std::vector<uint32_t> shown;  // the new file's pixels: greys, which a hue turn keeps
  };
  const Change changes[] = {
      {"its size only", "sized.png",
       [&] {
         const auto time = std::filesystem::last_write_time(path("sized.png"));
         Put("Data/sized.png", greyOfAnotherSize);
         std::filesystem::last_write_time(path("sized.png"), time);
       },
       speckled},
      {"its time only", "timed.png",
       [&] {
         const auto time = std::filesystem::last_write_time(path("timed.png"));
         Put("Data/timed.png", grey);
         std::filesystem::last_write_time(path("timed.png"), time + std::chrono::seconds(5));
       },
       std::vector<uint32_t>(kSide * kSide, kGrey)},
      {"the file under another letter case", "cased.png",
       [&] {
         std::filesystem::remove(path("cased.png"));
         Put("Data/CASED.PNG", grey);
       },
       std::vector<uint32_t>(kSide * kSide, kGrey)},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    Put("Data/" + change.file, red);
    Show(kFolded, change.file);
    for (int k = 0; k < 3; ++k) ApplyPictureRangeEffect(kFolded, kFolded, E::FilterHue, 90, 0, 0, 0);
    Step();
    DrawBands();
    const std::vector<uint32_t> turned = Drawn(0);
    ASSERT_NE(turned, std::vector<uint32_t>(kSide * kSide, kRed));
    ASSERT_NE(turned, std::vector<uint32_t>(kSide * kSide, kGrey));
    change.make();
    ReloadPictureGraphics(1);
    Step();
    DrawBands();
    EXPECT_EQ(Drawn(0), change.shown);
    // And kept so at the next rebuild, the file as it is now.
    ReloadPictureGraphics(1);
    Step();
    DrawBands();
    EXPECT_EQ(Drawn(0), change.shown);
  }
  EXPECT_EQ(ReportCount(), 0u) << (ReportCount() ? LastReport().line1 : "");
}

// A save of pictures heavy with filters read back: SIGTERM asked before the
// read stops the filters applied again after the first look, each record a
// pass over the image (counted as its pixels). Each record darkens white by
// 2% (down to about 25, where its rounding holds): what is shown counts the
// passes done.
class EndDuringFiltersAppliedAgainTest : public PictureFilterFoldTest {
 protected:
  void TearDown() override {
    Platform::ShutDown();
    // A start takes the caught signal back: the next tests run as before it.
    Platform::StartUp();
    Platform::ShutDown();
    Platform::Headless::Reset();
    EndLook::g_workSinceLook = 0;
    unsetenv("RUNNER_HEADLESS");
    PictureFilterFoldTest::TearDown();
  }
  static constexpr int kRecords = 999, kPictures = 2;
};

TEST_F(EndDuringFiltersAppliedAgainTest, ACloseStopsTheRecordsBetweenPasses) {
  setenv("RUNNER_HEADLESS", "1", 1);
  Platform::Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  // 256 x 256: four passes are a look's work.
  Put("Data/white.png", imagefiles::SolidPng(256, 256, 0xFFFFFFFFu));
  for (int32_t n = 1; n <= kPictures; ++n) {
    Show(n, "white.png");
    ApplyPictureRangeEffect(n, n, E::FilterLevels, 0, 255, 0, 250);
    Picture(n)->extras->filters.assign(kRecords, {static_cast<int32_t>(PictureFilterKind::Levels), 0, 255, 0, 250});
  }
  const std::vector<uint8_t> bytes = Written(g_PictureList);
  const auto readBack = [&bytes] {
    ResetPictures();
    SaveBuffer in;
    in.Reset(bytes);
    in.textIsUtf8 = 1;
    EXPECT_TRUE(ReadPictureListSaveData(g_PictureList, in, true));
  };
  const auto shown = [](int32_t n) {
    return gfxtest::Channel(gfxtest::ImagePixel(Picture(n)->graphicHandle, 5, 5), 0);
  };
  // Read back whole, every pass runs: black.
  EndLook::g_workSinceLook = 0;
  readBack();
  for (int32_t n = 1; n <= kPictures; ++n) EXPECT_LT(shown(n), 40) << n;
  // With a close asked, the first picture stops within two looks' passes
  // (eight; a pass darkens 255 to 250, eight to 217) and the others at
  // their first look.
  EndLook::g_workSinceLook = 0;
  raise(SIGTERM);
  readBack();
  ASSERT_EQ(g_PictureList.pictures.size(), static_cast<size_t>(kPictures));
  for (int32_t n = 1; n <= kPictures; ++n) EXPECT_GE(shown(n), 200) << n;
  // The records read stay: the program ends, and nothing is lost for it.
  EXPECT_EQ(std::as_const(*Picture(1)).extras->filters.size(), static_cast<size_t>(kRecords));
}

// A close asked before a filter folds a full list of heavy records: the
// fold makes no pass over the image (it filtered the image again by every
// record kept, with no look for a close: 8 s a frame after 998 Hsb filters
// on 512 x 512), so the one filter asked is the only pass made.
TEST_F(EndDuringFiltersAppliedAgainTest, AFoldWithACloseAskedMakesNoPassButTheFilters) {
  setenv("RUNNER_HEADLESS", "1", 1);
  Platform::Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  Put("Data/white.png", imagefiles::SolidPng(256, 256, 0xFFFFFFFFu));
  Show(1, "white.png");
  ApplyPictureRangeEffect(1, 1, E::FilterLevels, 0, 255, 0, 250);
  const auto shown = [] { return gfxtest::Channel(gfxtest::ImagePixel(Picture(1)->graphicHandle, 5, 5), 0); };
  const int once = shown();
  ASSERT_LT(once, 255);
  // The records of 990 levels and 10 hue turns, as a game that darkened the
  // picture and then turned its colours would keep them.
  std::vector<std::vector<int32_t>>& records = Picture(1)->extras->filters;
  records.assign(990, {static_cast<int32_t>(PictureFilterKind::Levels), 0, 255, 0, 250});
  records.resize(1000, {static_cast<int32_t>(PictureFilterKind::Hue), 7, 0, 0, 0});
  EndLook::g_workSinceLook = 0;
  raise(SIGTERM);
  // A hue turn of a grey changes none of its levels.
  ApplyPictureRangeEffect(1, 1, E::FilterHue, 7, 0, 0, 0);
  EXPECT_EQ(shown(), once);
  EXPECT_EQ(std::as_const(*Picture(1)).extras->filters.size(), 992u);
  EXPECT_EQ(ReportCount(), 0u);
}

}  // namespace
}  // namespace effecttest
