// What a hostile game may make the pictures hold: delayed operations queued
// on one picture and on all, filter records on one picture and on all,
// texts and queued texts within the strings' total budget, and records of
// all numbers together. Each store is driven
// past its budget: the operation is refused with its report, what was held
// stays, and the game goes on.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>

#include "catalogue/text_catalogue.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/string_budget.h"
#include "gamedata/variables/system_state_access.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_effects.h"
#include "presentation/pictures/picture_save.h"
#include "presentation/presentation_access.h"
#include "services/resource_budgets.h"
#include "tests/presentation/pictures_fixture.h"

namespace picturetest {
namespace {

constexpr char kQueueFull[] = "[ピクチャ] ピクチャ %d のディレイ付き操作が上限を超えたため、実行しませんでした";
constexpr char kStringsFull[] = "文字列の合計が上限を超えたため、代入できませんでした";
constexpr char kPicturesFull[] = "[ピクチャ] ピクチャの総数が上限 %lld 枚を超えるため、表示しませんでした";
constexpr char kImagesFull[] = "画像読み込みエラー　読み込んだ画像の合計が上限を超えました";
constexpr char kFiltersFull[] = "[ピクチャ] ピクチャ %d のフィルタが上限を超えたため、かけませんでした";

constexpr int64_t kStringTotal = 1 << 20;
// Room for about 18 entries of one cell under the names below.
constexpr int64_t kEntryBytes = 8 << 10;

class PictureStoreBudgetTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    // As the start installs it: the string budget counts the pictures'
    // strings through it.
    InstallPresentationAccess();
    ResourceBudgets lowered;
    lowered.stringTotalBytes = kStringTotal;
    lowered.pictures = 100;
    lowered.pictureQueue = 8;
    lowered.pictureQueueTotal = 40;
    lowered.pictureImageEntryBytes = kEntryBytes;
    lowered.pictureFilters = 4;
    lowered.pictureFiltersTotal = 10;
    SetBudgetsForTesting(lowered);
    PutSheet("tile.png", 1, 1, 8, 8, {kRed});
    MarkPictureStoresChanged();
  }
  void TearDown() override {
    ResetBudgets();
    SetPresentationAccess(nullptr);
    PictureTest::TearDown();
  }
  static void ShowTextRange(int32_t first, int32_t last, const std::string& text, int32_t delay = 0) {
    ShowTextPictureRange(first, last, text, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, delay, false);
  }
  // A hue filter on every picture of first..last, as the effect command gives it.
  static void HueFilter(int32_t first, int32_t last) {
    ApplyPictureRangeEffect(first, last, PictureEffect::FilterHue, 30, 0, 0, 0);
  }
  static int64_t FiltersInAll() {
    int64_t n = 0;
    for (const Game_Picture& p : g_PictureList.pictures) n += static_cast<int64_t>(p.extras->filters.size());
    return n;
  }
  static void DelayedMove(int32_t number) {
    Picture(number)->Move(10, 10, 1, 255, 0, 0, 100, 100, 0, kPictureNeutralTint, 5, false);
  }
  static int64_t QueuedInAll() {
    int64_t n = 0;
    for (const Game_Picture& p : g_PictureList.pictures) n += static_cast<int64_t>(p.extras->queuedOps.size());
    return n;
  }
  static size_t ReportsStartingWith(const std::string& line) {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1.starts_with(line) ? 1 : 0;
    return n;
  }
  static std::string LastLine() { return ReportCount() == 0 ? std::string() : LastReport().line1; }
  // Spelling k of one image file: the letters of k's set bits in capitals.
  void PutSpelledImage() { Put("Data/spellings.png", imagefiles::SolidPng(4, 4, kRed)); }
  static std::string Spelling(int32_t k) {
    std::string name = "spellings.png";
    for (size_t i = 0, letter = 0; i < name.size(); ++i)
      if (name[i] >= 'a' && name[i] <= 'z' && ((k >> letter++) & 1) != 0) name[i] = static_cast<char>(name[i] - 32);
    return name;
  }
  static std::string Head(const char* format) {
    const std::string text = TranslateText(format);
    return text.substr(0, text.find('%'));
  }
  static int64_t ExtrasInAll() {
    return std::count_if(g_PictureList.pictures.begin(), g_PictureList.pictures.end(),
                         [](const Game_Picture& p) { return p.extras.Held(); });
  }
  // Sources of copies past the totals: a filtered picture and a picture
  // holding one move queued for long.
  static constexpr int32_t kFilterSource = 50, kQueueSource = 51, kProbeNumbers = 500;
  static constexpr int64_t kProbeExtras = 60;
  void MakeProbeSources() {
    Show(kFilterSource, "tile.png");
    HueFilter(kFilterSource, kFilterSource);
    ShowTextRange(kQueueSource, kQueueSource, "a");
    Picture(kQueueSource)->Move(10, 10, 1, 255, 0, 0, 100, 100, 0, kPictureNeutralTint, 1000000, false);
  }
  // The total a bound on all pictures goes by: `copies` copies of source,
  // more than it takes, are refused with the report of `format`, whose last
  // number is that total (nothing is copied).
  static int64_t TotalTheBoundGoesBy(int32_t source, int32_t copies, const char* format) {
    ClearRecordedErrorReports();
    const size_t held = g_PictureList.pictures.size();
    CopyPictureToRange(kProbeNumbers, kProbeNumbers + copies - 1, source, false);
    EXPECT_EQ(g_PictureList.pictures.size(), held);
    if (ReportCount() != 1 || !LastReport().line1.starts_with(Head(format))) {
      ADD_FAILURE() << "no refusal of " << Head(format) << ": " << LastLine();
      return -1;
    }
    const std::string line = LastReport().line2;
    ClearRecordedErrorReports();
    const size_t last = line.find_last_of("0123456789");
    if (last == std::string::npos) {
      ADD_FAILURE() << "no total in " << line;
      return -1;
    }
    const size_t first = line.find_last_not_of("0123456789", last) + 1;
    return std::stoll(line.substr(first, last - first + 1));
  }
};

struct StoreRow {
  const char* attack;
  std::function<void()> drive;
  const char* report;        // the first line's text up to its first number
  std::function<void()> check;  // what is held afterwards
};

TEST_F(PictureStoreBudgetTest, EachStoreDrivenPastItsBudgetIsRefusedAndTheGameGoesOn) {
  const std::string longText(200 * 1024, 'a');
  const StoreRow rows[] = {
      {"a delayed move queued in a loop on one picture",
       [] {
         ShowTextRange(1, 1, "a");
         for (int k = 0; k < 20; ++k) DelayedMove(1);
       },
       kQueueFull,
       [] {
         EXPECT_EQ(Picture(1)->extras->queuedOps.size(), 8u);
         EXPECT_EQ(ReportsStartingWith(Head(kQueueFull)), 12u);
       }},
      {"delayed moves queued on many pictures",
       [] {
         ShowTextRange(1, 10, "a");
         for (int32_t n = 1; n <= 10; ++n)
           for (int k = 0; k < 5; ++k) DelayedMove(n);
       },
       kQueueFull,
       [] {
         EXPECT_EQ(QueuedInAll(), 40);
         EXPECT_EQ(ReportsStartingWith(Head(kQueueFull)), 10u);
       }},
      {"delayed shows of a long text",
       [&] {
         for (int k = 0; k < 8; ++k) ShowTextRange(1, 1, longText, 5);
       },
       kStringsFull,
       [] {
         // Five texts of 200 KB fit the 1 MB; the sixth is refused.
         EXPECT_EQ(Picture(1)->extras->queuedOps.size(), 5u);
         EXPECT_LE(HeldPictureStringBytes(), kStringTotal);
       }},
      {"a range of text pictures of a long text", [&] { ShowTextRange(1, 50, longText); }, kStringsFull,
       [] {
         // Each keeps its text three times (600 KB): one fits, the range
         // stops at the second with one report.
         EXPECT_EQ(Picture(1)->textBlock->sourceText.size(), 200u * 1024);
         EXPECT_TRUE(Picture(2)->textBlock->sourceText.empty());
         EXPECT_LE(HeldPictureStringBytes(), kStringTotal);
         EXPECT_EQ(ReportsStartingWith(TranslateText(kStringsFull)), 1u);
       }},
      {"a second range of shapes past the pictures in total",
       [] {
         ShowTextRange(1, 60, "a");
         ShowTextRange(1001, 1060, "a");
       },
       kPicturesFull,
       [] {
         EXPECT_EQ(g_PictureList.pictures.size(), 60u);
         EXPECT_EQ(Picture(1001), nullptr);
       }},
      {"copies of a picture past the pictures in total",
       [] {
         ShowTextRange(1, 1, "a");
         CopyPictureToRange(2, 200, 1, false);
       },
       kPicturesFull, [] { EXPECT_EQ(g_PictureList.pictures.size(), 1u); }},
      {"copies of a picture carrying its long text",
       [&] {
         ShowTextRange(1, 1, std::string(100 * 1024, 'b'));
         CopyPictureToRange(2, 5, 1, false);
       },
       kStringsFull,
       [] {
         EXPECT_EQ(g_PictureList.pictures.size(), 1u);
         EXPECT_LE(HeldPictureStringBytes(), kStringTotal);
       }},
      {"pictures showing one file under as many spellings",
       [this] {
         PutSpelledImage();
         for (int32_t n = 1; n <= 60; ++n) Show(n, Spelling(n));
       },
       kImagesFull,
       [] {
         // The first pictures show it; past the entries' budget the others
         // are refused one by one.
         EXPECT_LE(g_PictureImageCache.entryBytes, kEntryBytes);
         EXPECT_FALSE(Picture(1)->patternCells.empty());
         EXPECT_TRUE(Picture(60)->patternCells.empty());
         const size_t shown = static_cast<size_t>(std::count_if(
             g_PictureList.pictures.begin(), g_PictureList.pictures.end(),
             [](const Game_Picture& p) { return !p.patternCells.empty(); }));
         EXPECT_EQ(g_PictureImageCache.entries.size(), shown);
         EXPECT_EQ(ReportsStartingWith(TranslateText(kImagesFull)), 60 - shown);
       }},
      {"copies of a picture carrying a full queue",
       [] {
         ShowTextRange(1, 1, "a");
         for (int k = 0; k < 8; ++k) DelayedMove(1);
         CopyPictureToRange(2, 6, 1, false);
       },
       kQueueFull,
       [] {
         EXPECT_EQ(g_PictureList.pictures.size(), 1u);
         EXPECT_EQ(QueuedInAll(), 8);
       }},
      {"copies of a picture carrying its filters",
       [] {
         Show(1, "tile.png");
         for (int k = 0; k < 3; ++k) HueFilter(1, 1);
         CopyPictureToRange(2, 4, 1, false);
       },
       kFiltersFull,
       [] {
         EXPECT_EQ(g_PictureList.pictures.size(), 1u);
         EXPECT_EQ(FiltersInAll(), 3);
       }},
  };
  for (const StoreRow& row : rows) {
    SCOPED_TRACE(row.attack);
    ResetPictures();
    MarkPictureStoresChanged();
    ClearRecordedErrorReports();
    row.drive();
    EXPECT_GE(ReportCount(), 1u);
    EXPECT_GE(ReportsStartingWith(Head(row.report)), 1u) << LastLine();
    row.check();
    // The game goes on: an ordinary show of a picture already there works.
    const size_t reports = ReportCount();
    ShowTextRange(1, 1, "on");
    EXPECT_EQ(ReportCount(), reports) << LastLine();
    EXPECT_EQ(Picture(1)->textBlock->sourceText, "on");
  }
}

// Entries no picture shows leave room at once: one picture showing one file
// under a new spelling at each step of a long frame holds the spelling it
// shows, not one entry per spelling until the frame's end.
TEST_F(PictureStoreBudgetTest, AFileShownUnderANewSpellingAtEachStepHoldsWhatIsShown) {
  PutSpelledImage();
  constexpr int32_t kSpellings = 200;
  for (int32_t k = 0; k < kSpellings; ++k) Show(1, Spelling(k));
  EXPECT_EQ(ReportCount(), 0u) << LastLine();
  EXPECT_LE(g_PictureImageCache.entryBytes, kEntryBytes);
  EXPECT_EQ(Picture(1)->fileName, Spelling(kSpellings - 1));
  ASSERT_FALSE(Picture(1)->patternCells.empty());
  EXPECT_EQ(gfxtest::ImagePixel(Picture(1)->patternCells[0], 1, 1) | kBlack, kRed);
}

// The names delayed shows found are only a note that the file exists: past
// their budget they are all forgotten, and a later show of a forgotten name
// looks at its file again and still shows it.
struct KnownNamesRow {
  const char* attack;
  int64_t names;  // the budget, in names of the spelled file
  std::function<void()> drive;
  std::function<void()> check;  // what is held afterwards
};

TEST_F(PictureStoreBudgetTest, TheNamesDelayedShowsFoundAreForgottenPastTheirBudget) {
  PutSpelledImage();
  PutSheet("gone.png", 1, 1, 4, 4, {kRed});
  const int64_t nameBytes = KnownPictureFileBytes(Spelling(0));
  auto delayedShow = [](int32_t number, const std::string& name) { Show(number, name, ShowArgs{.delay = 1}); };
  // A show delayed by a frame is carried out in the second update.
  auto runQueued = [] {
    Step();
    Step();
  };
  const KnownNamesRow rows[] = {
      {"a new spelling of one file at each delayed show", 10,
       [&] {
         for (int32_t k = 0; k < 60; ++k) {
           delayedShow(1, Spelling(k));
           ASSERT_EQ(Picture(1)->extras->queuedOps.size(), 1u) << k;
           runQueued();
           ASSERT_LE(g_KnownPictureFiles.bytes, 10 * nameBytes) << k;
         }
       },
       [&] {
         EXPECT_GE(g_KnownPictureFiles.names.size(), 1u);
         EXPECT_LE(g_KnownPictureFiles.names.size(), 10u);
         EXPECT_EQ(Picture(1)->fileName, Spelling(59));
         EXPECT_FALSE(Picture(1)->patternCells.empty());
       }},
      {"a name longer than the whole budget", 0,
       [&] {
         for (int k = 0; k < 3; ++k) delayedShow(1, Spelling(0));
         runQueued();
       },
       [] {
         EXPECT_TRUE(g_KnownPictureFiles.names.empty());
         EXPECT_EQ(g_KnownPictureFiles.bytes, 0);
         EXPECT_FALSE(Picture(1)->patternCells.empty());
       }},
      {"a file removed after its name was forgotten", 2,
       [&] {
         delayedShow(1, "gone.png");
         std::filesystem::remove(folder_ + "/Data/gone.png");
         Platform::InvalidateFolderCache();
         // Known: the file is not looked at again and the show is queued.
         delayedShow(2, "gone.png");
         EXPECT_EQ(Picture(2)->extras->queuedOps.size(), 1u);
         for (int32_t k = 0; k < 3; ++k) delayedShow(3, Spelling(k));
         delayedShow(4, "gone.png");
       },
       [] {
         // Forgotten: the file is looked at, found missing and reported,
         // and nothing is queued.
         EXPECT_FALSE(g_KnownPictureFiles.names.contains("gone.png"));
         EXPECT_TRUE(Picture(4) == nullptr || Picture(4)->extras->queuedOps.empty());
         EXPECT_EQ(ReportCount(), 1u);
       }},
  };
  for (const KnownNamesRow& row : rows) {
    SCOPED_TRACE(row.attack);
    ResetPictures();
    ClearRecordedErrorReports();
    ResourceBudgets lowered = Budgets();
    lowered.knownPictureFileBytes = row.names * nameBytes;
    SetBudgetsForTesting(lowered);
    row.drive();
    row.check();
    // A show of a name forgotten or never kept finds its file and shows it.
    delayedShow(9, Spelling(0));
    ASSERT_NE(Picture(9), nullptr);
    EXPECT_EQ(Picture(9)->extras->queuedOps.size(), 1u);
    runQueued();
    EXPECT_EQ(Picture(9)->fileName, Spelling(0));
    EXPECT_FALSE(Picture(9)->patternCells.empty());
  }
}

// Queued operations that ran give their place back: a game that queues and
// runs a delayed move every frame never meets the budget.
TEST_F(PictureStoreBudgetTest, QueuedOperationsThatRanLeaveRoom) {
  ShowTextRange(1, 5, "a");
  for (int frame = 0; frame < 200; ++frame) {
    for (int32_t n = 1; n <= 5; ++n) DelayedMove(n);
    Step();
  }
  EXPECT_EQ(ReportCount(), 0u) << LastLine();
  EXPECT_LE(QueuedInAll(), 40);
}

// A colour cycle: a hue turn a frame on one picture, far past the records
// one picture may keep (4 here). No turn is refused: neighbouring turns
// merge into one, the records stay within the budget, the picture shows
// the turns' sum, and a save of it read back draws it within the steps'
// roundings (the merged records replay a turn once where the steps
// rounded at each).
TEST_F(PictureStoreBudgetTest, AHueTurnAFrameIsNeverRefusedAndItsRecordsStayBounded) {
  constexpr uint32_t kColour = 0xFF3080C0u;
  constexpr int kFrames = 30, kTurn = 30;  // 900 degrees, two turns and a half
  constexpr int kLevels = 6;               // the steps' roundings against one turn's
  PutSheet("hues.png", 1, 1, 8, 8, {kColour});
  Show(1, "hues.png");
  Show(2, "hues.png");
  for (int frame = 0; frame < kFrames; ++frame) {
    ApplyPictureRangeEffect(1, 1, PictureEffect::FilterHue, kTurn, 0, 0, 0);
    Step();
    ASSERT_LE(std::as_const(*Picture(1)).extras->filters.size(), 4u) << frame;
  }
  EXPECT_EQ(ReportCount(), 0u) << LastLine();
  ApplyPictureRangeEffect(2, 2, PictureEffect::FilterHue, kFrames * kTurn % 360, 0, 0, 0);
  const auto shown = [](int32_t number) { return gfxtest::ImagePixel(Picture(number)->patternCells[0], 1, 1); };
  const uint32_t cycled = shown(1), once = shown(2);
  ASSERT_NE(once & 0xFFFFFFu, kColour & 0xFFFFFFu);
  for (int shift : {0, 8, 16}) {
    SCOPED_TRACE(shift);
    EXPECT_LE(std::abs(static_cast<int>((cycled >> shift) & 0xFF) - static_cast<int>((once >> shift) & 0xFF)),
              kLevels);
  }
  const std::vector<uint8_t> bytes = Written(g_PictureList);
  ResetPictures();
  SaveBuffer in;
  in.Reset(bytes);
  in.textIsUtf8 = 1;
  ASSERT_TRUE(ReadPictureListSaveData(g_PictureList, in, true));
  ASSERT_NE(Picture(1), nullptr);
  const uint32_t readBack = shown(1);
  for (int shift : {0, 8, 16}) {
    SCOPED_TRACE(shift);
    EXPECT_LE(std::abs(static_cast<int>((readBack >> shift) & 0xFF) - static_cast<int>((cycled >> shift) & 0xFF)),
              kLevels);
  }
}

// A hue and saturation filter in a loop on one picture (no two compose),
// past the records one picture keeps: none is refused (each was, with a
// report, past the bound), the oldest records leave, and the picture keeps
// its copy with every step on it.
TEST_F(PictureStoreBudgetTest, FiltersThatComposeWithNoneAreFoldedNotRefused) {
  Show(1, "tile.png");
  for (int k = 0; k < 10; ++k) ApplyPictureRangeEffect(1, 1, PictureEffect::FilterHue, 30 + k, 10, 0, 0);
  EXPECT_EQ(ReportCount(), 0u) << LastLine();
  const auto& filters = std::as_const(*Picture(1)).extras->filters;
  ASSERT_EQ(filters.size(), 4u);
  EXPECT_EQ(filters.front()[1], 36);
  EXPECT_EQ(filters.back()[1], 39);
  EXPECT_NE(std::as_const(*Picture(1)).extras->filterCopy, -1);
}

// Filters over a range of pictures in a loop, past the total on all of
// them: none is refused (a round each frame froze once the records filled
// the total, a report at every round); each new record takes the place of
// its picture's oldest, and a picture holding none still keeps its one.
TEST_F(PictureStoreBudgetTest, FiltersPastTheTotalTakeTheirPicturesOldestPlace) {
  for (int32_t n = 1; n <= 5; ++n) Show(n, "tile.png");
  for (int k = 0; k < 4; ++k) HueFilter(1, 5);
  EXPECT_EQ(ReportCount(), 0u) << LastLine();
  EXPECT_EQ(FiltersInAll(), 10);
  for (int32_t n = 1; n <= 5; ++n) EXPECT_EQ(std::as_const(*Picture(n)).extras->filters.size(), 2u) << n;
  Show(6, "tile.png");
  HueFilter(6, 6);
  HueFilter(6, 6);
  EXPECT_EQ(ReportCount(), 0u) << LastLine();
  EXPECT_EQ(std::as_const(*Picture(6)).extras->filters.size(), 1u);
  EXPECT_EQ(FiltersInAll(), 11);
}

// Filters given up leave room: a game that clears a picture's filters and
// applies one again every frame never meets the budget.
TEST_F(PictureStoreBudgetTest, FiltersClearedLeaveRoom) {
  for (int32_t n = 1; n <= 3; ++n) Show(n, "tile.png");
  for (int frame = 0; frame < 50; ++frame) {
    ApplyPictureRangeEffect(1, 3, PictureEffect::ClearFilters, 0, 0, 0, 0);
    HueFilter(1, 3);
    HueFilter(1, 3);
  }
  EXPECT_EQ(ReportCount(), 0u) << LastLine();
  EXPECT_EQ(FiltersInAll(), 6);
}

// Texts given up leave room: showing a long text again and again on one
// picture never fills the strings' budget.
TEST_F(PictureStoreBudgetTest, ATextShownAgainReplacesItsBytes) {
  const std::string text(300 * 1024, 'c');
  for (int k = 0; k < 5; ++k) ShowTextRange(1, 1, text + std::to_string(k));
  EXPECT_EQ(ReportCount(), 0u) << LastLine();
  EXPECT_EQ(Picture(1)->textBlock->sourceText, text + "4");
}

// The file name a picture shows counts in the strings' total while it is
// shown, and leaves it with the picture.
TEST_F(PictureStoreBudgetTest, AShownFileNameCountsInTheStringsTotal) {
  PutSpelledImage();
  const int64_t before = HeldPictureStringBytes();
  Show(1, Spelling(0));
  ASSERT_NE(Picture(1), nullptr);
  EXPECT_GE(HeldPictureStringBytes() - before, static_cast<int64_t>(Spelling(0).size()));
  ResetPictures();
  EXPECT_EQ(HeldPictureStringBytes(), before);
}

// The places a text picture keeps of its layout count with its text: a text
// whose copies and line metrics just fit the strings' total is refused when
// its places would pass it, and a shorter text shown after a long one gives
// the long one's places back.
TEST_F(PictureStoreBudgetTest, AKeptLayoutCountsWithItsTextAndIsGivenBack) {
  // Three copies of the text and one line's metrics leave less room than
  // the places take.
  const int64_t fitting = (kStringTotal - TextLineMetricBytes("")) / 3 - 16;
  const std::string tooLong(static_cast<size_t>(fitting), 'k');
  ASSERT_GT(TextLayoutPlaceBytes(tooLong), kStringTotal - 3 * fitting - TextLineMetricBytes(""));
  ShowTextRange(1, 1, tooLong);
  EXPECT_TRUE(Picture(1) == nullptr || Picture(1)->textBlock->sourceText.empty());
  EXPECT_EQ(ReportCount(), 1u);
  ClearRecordedErrorReports();

  const std::string text(static_cast<size_t>(fitting / 2), 'k');
  ShowTextRange(1, 1, text);
  ASSERT_NE(Picture(1), nullptr);
  const TextBlock& block = *Picture(1)->textBlock;
  EXPECT_GT(HeldLayoutPlaceBytes(block), 0);
  EXPECT_LE(HeldLayoutPlaceBytes(block), TextLayoutPlaceBytes(text));
  EXPECT_EQ(PictureShownStringBytes(*Picture(1)), ShownTextBytes(text) - TextLayoutPlaceBytes(text) +
                                                       HeldLayoutPlaceBytes(block));
  ShowTextRange(1, 1, "short");
  EXPECT_LE(HeldLayoutPlaceBytes(*Picture(1)->textBlock), TextLayoutPlaceBytes("short"));
  EXPECT_EQ(ReportCount(), 0u) << LastLine();
}

// The totals on all pictures follow every path that changes what the live
// pictures hold: at each step the total a bound goes by (shown in its
// refusal report) is what a fresh count of the live list finds, so the
// bounds refuse, and filters past the total take an oldest place, at the
// same step as with a count at every check.
TEST_F(PictureStoreBudgetTest, TheTotalsFollowEveryPathThatChangesThem) {
  ResourceBudgets budgets = Budgets();
  budgets.pictureExtras = kProbeExtras;
  SetBudgetsForTesting(budgets);
  MakeProbeSources();
  struct Path {
    const char* path;
    std::function<void()> run;
  };
  const Path paths[] = {
      {"a fold of one picture's records",
       [] {
         Show(7, "tile.png");
         for (int k = 0; k < 6; ++k) ApplyPictureRangeEffect(7, 7, PictureEffect::FilterBlur, 1 + k % 3, 0, 0, 0);
       }},
      {"a copy, and a move of a filtered picture",
       [] {
         Show(10, "tile.png");
         HueFilter(10, 10);
         CopyPictureToRange(20, 20, 10, false);
         CopyPictureToRange(30, 30, 10, true);
       }},
      {"filters past the total, and on a picture holding none",
       [] {
         for (int32_t n = 1; n <= 6; ++n) Show(n, "tile.png");
         HueFilter(1, 6);
         HueFilter(1, 6);
         Show(9, "tile.png");
         HueFilter(9, 9);
       }},
      {"a clear of one picture's filters",
       [] { ApplyPictureRangeEffect(2, 2, PictureEffect::ClearFilters, 0, 0, 0, 0); }},
      {"a filtered picture shown again", [] { Show(3, "tile.png"); }},
      {"a filtered picture erased",
       [] {
         Picture(4)->Erase(0, 0, kPictureNeutralTint);
         Step();
       }},
      {"delayed moves that ran",
       [] {
         DelayedMove(5);
         DelayedMove(6);
         for (int k = 0; k < 7; ++k) Step();
       }},
      {"an effect, its extras made",
       [] {
         Show(8, "tile.png");
         ApplyPictureRangeEffect(8, 8, PictureEffect::FlashFade, 255, 0, 0, 30);
       }},
      {"the effect reset, its extras given up",
       [] { ApplyPictureRangeEffect(8, 8, PictureEffect::ResetEffects, 0, 0, 0, 0); }},
      {"a save read back",
       [this] {
         const std::vector<uint8_t> bytes = Written(g_PictureList);
         ResetPictures();
         SaveBuffer in;
         in.Reset(bytes);
         in.textIsUtf8 = 1;
         ASSERT_TRUE(ReadPictureListSaveData(g_PictureList, in, true));
         // The sources as the probes need them (a save keeps no text
         // picture's queue).
         MakeProbeSources();
       }},
      {"filters past the total after the load", [] { HueFilter(1, 30); }},
      {"the list cleared",
       [this] {
         ResetPictures();
         MakeProbeSources();
       }},
      // Copies and moves overwrite records whole and take a moved source
      // out: what each destination held goes, what it gets comes.
      {"a filtered, queued picture copied over pictures holding filters, a queue and extras",
       [] {
         for (int32_t n = 60; n <= 63; ++n) Show(n, "tile.png");
         HueFilter(60, 61);
         HueFilter(60, 61);
         DelayedMove(61);
         ApplyPictureRangeEffect(62, 62, PictureEffect::FlashFade, 255, 0, 0, 30);
         HueFilter(63, 63);
         DelayedMove(63);
         CopyPictureToRange(60, 62, 63, false);
       }},
      {"a plain picture copied over pictures holding extras", [] {
         Show(64, "tile.png");
         CopyPictureToRange(60, 61, 64, false);
       }},
      {"a picture holding extras moved onto one holding them", [] { CopyPictureToRange(62, 62, 63, true); }},
      {"a move within the source's own range, onto new numbers", [] { CopyPictureToRange(62, 64, 62, true); }},
      {"a plain picture moved over a filtered one", [] { CopyPictureToRange(63, 63, 60, true); }},
      {"filters past the total after the copies",
       [] {
         HueFilter(61, 64);
         HueFilter(61, 64);
       }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.path);
    ClearRecordedErrorReports();
    path.run();
    EXPECT_EQ(ReportCount(), 0u) << LastLine();
    EXPECT_EQ(TotalTheBoundGoesBy(kFilterSource, 11, kFiltersFull), FiltersInAll());
    EXPECT_EQ(TotalTheBoundGoesBy(kQueueSource, 41, kQueueFull), QueuedInAll());
    EXPECT_EQ(TotalTheBoundGoesBy(kFilterSource, kProbeExtras + 1, kExtrasFull), ExtrasInAll());
  }
}

}  // namespace
}  // namespace picturetest
