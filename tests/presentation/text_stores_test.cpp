// What a hostile game may make the text drawer hold, each store driven past
// its bound through text pictures: the font cache under a huge ruby size,
// the text colours under a System database of many colour rows, and the line
// metrics of texts of many line breaks. Past each bound the text is drawn at
// the bound or refused with its report, and the game goes on.
#include <malloc.h>

#include <functional>

#include "catalogue/text_catalogue.h"
#include "gamedata/database/database.h"
#include "gamedata/string_budget.h"
#include "gamedata/variables/system_state_access.h"
#include "platform/text.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/presentation_access.h"
#include "presentation/text/text_block.h"
#include "services/resource_budgets.h"
#include "services/text/control_codes.h"
#include "tests/presentation/pictures_fixture.h"

namespace textstores {
namespace {

using picturetest::PictureTest;

constexpr char kStringsFull[] = "文字列の合計が上限を超えたため、代入できませんでした";
constexpr int64_t kStringTotal = 1 << 20;
// A ruby size far past any font: the list of sizes grew to it (8 bytes a
// size for each of the 100 keys).
constexpr int32_t kHugeRubySize = 1000000;
// Colour rows of the System database, and text pictures reading them: a
// table per block took 4 bytes a row in each (80 MB here).
constexpr int32_t kColourRows = 100000;
constexpr int32_t kColourPictures = 200;
// What the colour pictures may take besides the colours: their records,
// texts and metrics.
constexpr int64_t kColourPicturesSlack = 8 << 20;
// Line breaks of the long text: 20 KB charged three times, 320 KB of metrics.
constexpr size_t kLineBreaks = 20000;

class TextStoreTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    InstallPresentationAccess();
    ResourceBudgets lowered;
    lowered.stringTotalBytes = kStringTotal;
    SetBudgetsForTesting(lowered);
    MarkPictureStoresChanged();
    SetLiveSystemRecord(&g_SystemState.variables);
    savedSystemTypes_ = g_SystemDatabase.types;
  }
  void TearDown() override {
    g_SystemDatabase.types = savedSystemTypes_;
    g_SystemDatabase.RecountHeld();
    Database::NoteStructureChanged();
    ResetBudgets();
    SetPresentationAccess(nullptr);
    PictureTest::TearDown();
  }
  static void ShowTextRange(int32_t first, int32_t last, const std::string& text, int32_t x = 0) {
    ShowTextPictureRange(first, last, text, x, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false);
  }
  // Rows of text colours in the System database: white, row 1 red.
  static void SetColourRows(int32_t rows) {
    if (g_SystemDatabase.types.size() <= static_cast<size_t>(kTextColourType))
      g_SystemDatabase.types.resize(static_cast<size_t>(kTextColourType) + 1);
    DatabaseTypeValues& type = g_SystemDatabase.types[static_cast<size_t>(kTextColourType)];
    type.fieldSlots = {1000, 1001, 1002};
    DatabaseData white;
    white.strings.clear();
    white.numbers = {255, 255, 255};
    type.data.assign(static_cast<size_t>(rows), white);
    type.data[1].numbers = {255, 0, 0};
    g_SystemDatabase.RecountHeld();
    Database::NoteStructureChanged();
  }
  // Bytes the text pictures hold for their texts and line metrics, counted
  // from the blocks themselves.
  static int64_t HeldTextAndLineBytes() {
    int64_t bytes = 0;
    for (const Game_Picture& p : g_PictureList.pictures) {
      const TextBlock& b = *p.textBlock;
      bytes += static_cast<int64_t>(b.sourceText.size() + b.restartedSource.size() + b.workingText.size());
      for (const std::vector<int32_t>* list : {&b.lineWidths, &b.lineTops, &b.lineHeights, &b.lineRawWidths})
        bytes += static_cast<int64_t>(list->capacity() * sizeof(int32_t));
    }
    return bytes;
  }
  static size_t Reports(const char* line) {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1 == TranslateText(line) ? 1 : 0;
    return n;
  }
  // Bytes the allocator has given out, mapped blocks included.
  static int64_t AllocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
  }

 private:
  std::vector<DatabaseTypeValues> savedSystemTypes_;
};

struct StoreRow {
  const char* attack;
  std::function<void()> drive;
  std::function<void()> check;  // what is held and shown afterwards
};

TEST_F(TextStoreTest, EachTextStoreDrivenPastItsBoundHoldsItsBoundAndTheGameGoesOn) {
  const size_t fixedSizeEntries = static_cast<size_t>(kFontKeyCount) * (kMaxFontPixels + 1);
  int64_t allocatedBefore = 0;
  const StoreRow rows[] = {
      {"ruby text with system variable 23 set past every font size",
       [] {
         g_Variables.SetSystemVariable(kSysTextVariable23, kHugeRubySize);
         ShowTextRange(1, 1, MakeMarker(DisplayCode::Ruby) + "A,b]");
         Step();
         DrawBands();
       },
       [&] {
         EXPECT_EQ(g_FontCache.HeldSizeEntries(), fixedSizeEntries) << "no size list grew";
         const int32_t antialias = g_FontCache.AntialiasIndex(kAntialiasDefault);
         EXPECT_NE(g_FontCache.CachedHandle(0, 0, antialias, kMaxFontPixels), 0) << "the ruby is made at the largest size";
         EXPECT_EQ(Picture(1)->textBlock->rubySize, kMaxFontPixels);
         EXPECT_TRUE(RecordedErrorReports().empty());
         // No caller grows a list either.
         const Platform::Handle font = g_FontCache.GetFont(0, kHugeRubySize, 5, 0, kAntialiasOn);
         ASSERT_GT(font, 0);
         EXPECT_EQ(Platform::GetFontSize(font), kMaxFontPixels);
         EXPECT_EQ(g_FontCache.HeldSizeEntries(), fixedSizeEntries);
       }},
      {"many text pictures over a System database of many colour rows",
       [&] {
         SetColourRows(kColourRows);
         allocatedBefore = AllocatedBytes();
         ShowTextRange(1, kColourPictures, MakeMarker(DisplayCode::Color, 1) + "■", 8);
         Step();
         DrawBands();
       },
       [&] {
         EXPECT_EQ(g_PictureList.pictures.size(), static_cast<size_t>(kColourPictures));
         EXPECT_LT(AllocatedBytes() - allocatedBefore, kColourPicturesSlack) << "no block holds a copy of the colours";
         int red = 0, other = 0;
         for (int y = 0; y < ::kScreenH; ++y)
           for (int x = 0; x < ::kScreenW; ++x) {
             const uint32_t p = Pixel(x, y);
             red += p == picturetest::kRed ? 1 : 0;
             other += p != picturetest::kRed && p != picturetest::kBlack && (p & 0xFFFF) != 0 ? 1 : 0;
           }
         EXPECT_GT(red, 20) << "the square in row 1 of the colours";
         EXPECT_EQ(other, 0) << "no pixel of another colour";
       }},
      {"a range of text pictures of a text of many line breaks",
       [] { ShowTextRange(1, 10, std::string(kLineBreaks, '\n') + "a"); Step(); DrawBands(); },
       [] {
         // Each takes 60 KB of text and 320 KB of line metrics: two fit the
         // 1 MB, the third is refused with one report.
         EXPECT_EQ(Picture(2)->textBlock->sourceText.size(), kLineBreaks + 1);
         EXPECT_TRUE(Picture(3)->textBlock->sourceText.empty());
         EXPECT_EQ(Reports(kStringsFull), 1u);
         EXPECT_LE(HeldTextAndLineBytes(), kStringTotal);
         EXPECT_EQ(Picture(1)->textBlock->lineTops.size(), kLineBreaks + 1) << "the lines it holds are laid out";
       }},
  };
  for (const StoreRow& row : rows) {
    SCOPED_TRACE(row.attack);
    ResetPictures();
    g_FontCache.Clear();
    ClearRecordedErrorReports();
    MarkPictureStoresChanged();
    row.drive();
    row.check();
  }
}

}  // namespace
}  // namespace textstores
