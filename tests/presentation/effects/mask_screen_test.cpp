// The mask screen: fills and stamps (golden), the record and its replay,
// scaled and centred stamps, mask images loaded once, what a hostile game
// may make it hold, and a constructor that leaves the platform alone.
#include <functional>

#include "catalogue/text_catalogue.h"
#include "gamedata/string_budget.h"
#include "gamedata/variables/system_state_access.h"
#include "presentation/presentation_access.h"
#include "services/resource_budgets.h"
#include "tests/presentation/effects/effects_fixture.h"

namespace effecttest {
namespace {

class MaskScreenTest : public EffectsTest {
 protected:
  // A w x h mask image: white (see-through in mode 0) with a black square
  // of side w / 2 in its middle.
  void PutMask(const std::string& name, int w, int h) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= w / 4 && x < w * 3 / 4 && y >= h / 4 && y < h * 3 / 4;
        pixels.push_back(inside ? 0xFF000000u : 0xFFFFFFFFu);
      }
    Put("Data/" + name, imagefiles::Png(w, h, pixels));
  }
  // A red screen drawn through the mask.
  static void DrawMasked() {
    gfxtest::FillBack(kBlack);
    Platform::EnableMaskLayer(true);
    Fill(0, 0, kScreenW, kScreenH, kRed);
    Platform::EnableMaskLayer(false);
  }
  static std::vector<int32_t> RecordedXs() {
    std::vector<int32_t> xs;
    for (const MaskOperation& op : g_MaskScreen.recordedOps) xs.push_back(op.x);
    return xs;
  }
};

TEST_F(MaskScreenTest, GoldenFillsAndStamps) {
  PutMask("m.png", 16, 16);
  g_MaskScreen.Fill(1);
  g_MaskScreen.LoadMask(8, 8, 0, 0, "m.png");   // opens a window at (12..20)
  g_MaskScreen.LoadMask(40, 8, 0, 1, "m.png");  // centred: window at (36..44, 4..12)
  DrawMasked();
  EXPECT_TRUE(golden::MatchesGolden("effects_mask_stamps", 0, 0, 64, 32, 0, 0));
  EXPECT_EQ(Pixel(14, 14), kRed);
  EXPECT_EQ(Pixel(4, 4), kBlack);
  EXPECT_EQ(Pixel(38, 6), kRed);
  EXPECT_EQ(Pixel(38, 2), kBlack);
  // Fill 0: everything passes.
  g_MaskScreen.Fill(0);
  DrawMasked();
  EXPECT_EQ(Pixel(4, 4), kRed);
}

TEST_F(MaskScreenTest, AFillDiscardsTheRecordBeforeIt) {
  PutMask("a.png", 8, 8);
  PutMask("b.png", 8, 8);
  PutMask("c.png", 8, 8);
  g_MaskScreen.Fill(1);
  g_MaskScreen.LoadMask(0, 0, 0, 0, "a.png");
  g_MaskScreen.LoadMask(10, 0, 1, 0, "b.png");
  g_MaskScreen.Fill(0);
  g_MaskScreen.LoadMask(-15000, 3, 1, 0, "c.png");
  ASSERT_EQ(g_MaskScreen.recordedOps.size(), 2u);
  EXPECT_EQ(RecordedXs(), (std::vector<int32_t>{kMaskFillMarker, kMaskLeftmostStamp}));
  EXPECT_EQ(g_MaskScreen.recordedOps[1].fileName, "c.png");
  // A mode other than 0 or 1 stamps and records nothing.
  g_MaskScreen.LoadMask(0, 0, 2, 0, "c.png");
  EXPECT_EQ(g_MaskScreen.recordedOps.size(), 2u);
}

TEST_F(MaskScreenTest, ScaledCentredStampsReplayAtTheSameScreenPlace) {
  g_ScreenScale = 2;
  PutMask("wide.png", 64, 32);
  g_MaskScreen.Fill(1);
  g_MaskScreen.LoadMask(100, 50, 0, 1, "wide.png");
  ASSERT_EQ(g_MaskScreen.recordedOps.size(), 2u);
  EXPECT_EQ(g_MaskScreen.recordedOps[1].x, 168);
  EXPECT_EQ(g_MaskScreen.recordedOps[1].y, 84);
  DrawMasked();
  const uint32_t before = Pixel(168 + 32, 84 + 16);
  EXPECT_EQ(before, kRed);
  // A graphics reload: a new layer with the record replayed, unscaled.
  g_MaskScreen.Recreate();
  DrawMasked();
  EXPECT_EQ(Pixel(168 + 32, 84 + 16), kRed);
  EXPECT_EQ(Pixel(168 + 2, 84 + 2), kBlack);
  EXPECT_EQ(g_MaskScreen.recordedOps.size(), 2u);
}

TEST_F(MaskScreenTest, AMaskFileLoadsOnceAndAMissingOneIsReportedOnce) {
  PutMask("m.png", 8, 8);
  g_MaskScreen.LoadMask(0, 0, 0, 0, "m.png");
  const int handles = Platform::CountImageHandles();
  g_MaskScreen.LoadMask(20, 0, 0, 0, "m.png");
  EXPECT_EQ(g_MaskScreen.masks.size(), 1u);
  EXPECT_EQ(Platform::CountImageHandles(), handles);
  EXPECT_EQ(g_MaskScreen.recordedOps.size(), 3u);
  const size_t reports = ReportCount();
  g_MaskScreen.LoadMask(0, 0, 0, 1, "gone.png");
  g_MaskScreen.LoadMask(0, 0, 0, 1, "gone.png");
  EXPECT_EQ(ReportCount(), reports + 1);
  // Recorded anyway, so a replay tries the file again.
  EXPECT_EQ(g_MaskScreen.recordedOps.size(), 5u);
  // A path outside the game's folders is never opened.
  g_MaskScreen.LoadMask(0, 0, 0, 0, "../outside.png");
  EXPECT_EQ(g_MaskScreen.masks.at("../outside.png"), Platform::kNoHandle);
}

TEST_F(MaskScreenTest, ClearWhileInactiveKeepsTheRecord) {
  g_MaskScreen.recordedOps.push_back(MaskOperation{3, 4, 1, "x.png"});
  g_MaskScreen.Clear();
  EXPECT_EQ(g_MaskScreen.active, 0);
  EXPECT_EQ(g_MaskScreen.recordedOps.size(), 1u);
  g_MaskScreen.Fill(1);
  g_MaskScreen.Clear();
  DrawMasked();
  EXPECT_EQ(Pixel(1, 1), kRed);
  EXPECT_EQ(RecordedXs(), (std::vector<int32_t>{kMaskFillMarker}));
}

constexpr char kImagesFull[] = "[マスク] マスク画像の数が上限 %lld 個を超えたため、読み込みませんでした";
constexpr char kPixelsFull[] = "画像読み込みエラー　読み込んだ画像の合計が上限を超えました";
constexpr char kStringsFull[] = "文字列の合計が上限を超えたため、代入できませんでした";
constexpr char kNotFound[] = "■LoadGraphic error:以下のファイルが見つかりません";

// Each store of the mask screen driven past its budget (lowered to keep the
// inputs small): the stamp is refused with its report, the layer and the
// record stay as they were, and the game goes on.
class MaskStoreBudgetTest : public MaskScreenTest {
 protected:
  static constexpr int64_t kStamps = 3, kImages = 2, kPixels = 200, kStrings = 4096;
  void SetUp() override {
    MaskScreenTest::SetUp();
    // As the start installs it: the string budget counts the record's names
    // through it.
    InstallPresentationAccess();
    ResourceBudgets lowered;
    lowered.maskStamps = kStamps;
    lowered.maskImages = kImages;
    lowered.decodedImagePixels = kPixels;
    lowered.stringTotalBytes = kStrings;
    SetBudgetsForTesting(lowered);
    MarkHeldStringsChanged();
    for (const char* name : {"a.png", "b.png", "c.png"}) PutMask(name, 8, 8);  // 64 pixels each
    PutMask("big.png", 16, 16);                                               // 256 pixels
  }
  void TearDown() override {
    ResetBudgets();
    SetPresentationAccess(nullptr);
    MaskScreenTest::TearDown();
  }
  static size_t ReportsStartingWith(const char* format) {
    const std::string text = TranslateText(format);
    const std::string head = text.substr(0, text.find('%'));
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1.starts_with(head) ? 1 : 0;
    return n;
  }
};

struct MaskStoreRow {
  const char* attack;
  std::function<void()> drive;
  const char* report;  // the first line's text up to its first number
  std::function<void()> check;
};

TEST_F(MaskStoreBudgetTest, EachStoreDrivenPastItsBudgetIsRefusedAndTheGameGoesOn) {
  const MaskStoreRow rows[] = {
      {"stamps of ever new mask names",
       [] {
         for (const char* name : {"a.png", "b.png", "c.png"}) g_MaskScreen.LoadMask(0, 0, 1, 0, name);
       },
       kImagesFull,
       [] {
         EXPECT_EQ(g_MaskScreen.masks.size(), 2u);
         EXPECT_EQ(g_MaskScreen.masks.count("c.png"), 0u);
         EXPECT_EQ(RecordedXs(), (std::vector<int32_t>{kMaskFillMarker, 0, 0}));
       }},
      {"a mask past the decoded pixels the images hold",
       [] { g_MaskScreen.LoadMask(0, 0, 1, 0, "big.png"); },
       kPixelsFull,
       [] {
         EXPECT_EQ(g_MaskScreen.maskPixels, 0);
         EXPECT_TRUE(g_MaskScreen.masks.empty());
         EXPECT_EQ(RecordedXs(), (std::vector<int32_t>{kMaskFillMarker}));
       }},
      {"a name longer than any path",
       [] { g_MaskScreen.LoadMask(0, 0, 1, 0, std::string(20000, 'n')); },
       kNotFound,
       [] {
         EXPECT_TRUE(g_MaskScreen.masks.empty());
         EXPECT_EQ(RecordedXs(), (std::vector<int32_t>{kMaskFillMarker}));
       }},
      {"stamps of a long missing name past the strings held",
       [] {
         for (int k = 0; k < 3; ++k) g_MaskScreen.LoadMask(0, 0, 1, 0, std::string(1500, 'm'));
       },
       kStringsFull,
       [] {
         // Two names of 1,500 bytes fit the 4,096; the third is refused.
         EXPECT_EQ(g_MaskScreen.recordedOps.size(), 3u);
         EXPECT_EQ(g_MaskScreen.recordedNameBytes, 3000);
       }},
  };
  for (const MaskStoreRow& row : rows) {
    SCOPED_TRACE(row.attack);
    g_MaskScreen.ResetAtStartUp();
    MarkHeldStringsChanged();
    ClearRecordedErrorReports();
    row.drive();
    EXPECT_GE(ReportsStartingWith(row.report), 1u);
    row.check();
    // The game goes on: a fill and a stamp of a mask already kept, or of
    // one with room, work.
    const size_t reports = ReportCount();
    g_MaskScreen.Fill(1);
    g_MaskScreen.LoadMask(0, 0, 0, 0, "a.png");
    EXPECT_EQ(ReportCount(), reports);
    DrawMasked();
    EXPECT_EQ(Pixel(3, 3), kRed);
  }
}

// Stamps in a loop, each a little further right, past the stamps the
// record may hold (a fog of war revealed by a stamp a frame): every stamp
// is made with no report, the record never holds more stamps than the
// budget (past it, it is folded into the layer's values), and a graphics
// reload replays the layer as it was. A fill then forgets the fold.
TEST_F(MaskStoreBudgetTest, StampsPastTheBudgetAreFoldedIntoTheLayerNeverRefused) {
  constexpr int32_t kStep = 6, kStampCount = 10;  // windows at 2..6, 8..12, ..., 56..60
  g_MaskScreen.Fill(1);
  for (int32_t k = 0; k < kStampCount; ++k) {
    g_MaskScreen.LoadMask(k * kStep, 2 * (k % 2), 0, 0, k % 3 == 2 ? "b.png" : "a.png");
    EXPECT_LE(static_cast<int64_t>(g_MaskScreen.recordedOps.size()), kStamps + 1) << k;
  }
  EXPECT_EQ(ReportCount(), 0u);
  EXPECT_FALSE(g_MaskScreen.foldedLayer.empty());
  EXPECT_LE(g_MaskScreen.recordedNameBytes, kStamps * static_cast<int64_t>(std::string("a.png").size()));
  const auto frame = [] {
    DrawMasked();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 70; ++x) pixels.push_back(Pixel(x, y));
    return pixels;
  };
  const std::vector<uint32_t> before = frame();
  // Every stamp opened its window, the first as well as the last.
  EXPECT_EQ(Pixel(3, 3), kRed);
  EXPECT_EQ(Pixel((kStampCount - 1) * kStep + 3, 5), kRed);
  EXPECT_EQ(Pixel((kStampCount - 1) * kStep + 3, 12), kBlack);
  g_MaskScreen.Recreate();
  EXPECT_EQ(frame(), before);
  g_MaskScreen.Fill(1);
  EXPECT_TRUE(g_MaskScreen.foldedLayer.empty());
  EXPECT_EQ(RecordedXs(), (std::vector<int32_t>{kMaskFillMarker}));
  g_MaskScreen.Recreate();
  DrawMasked();
  EXPECT_EQ(Pixel(3, 3), kBlack);
}

// A game that fills the layer and stamps it again every frame never meets
// the budget: a fill gives the record's stamps up.
TEST_F(MaskStoreBudgetTest, AFillLeavesRoomForNewStamps) {
  for (int frame = 0; frame < 20; ++frame) {
    g_MaskScreen.Fill(1);
    g_MaskScreen.LoadMask(frame, 0, 0, 0, "a.png");
    g_MaskScreen.LoadMask(frame, 10, 0, 0, "b.png");
  }
  EXPECT_EQ(ReportCount(), 0u);
  EXPECT_EQ(g_MaskScreen.recordedOps.size(), 3u);
}

TEST_F(MaskScreenTest, ConstructionTouchesNoPlatform) {
  // The program's mask screen is built before the platform exists; building
  // one must leave the platform's layer as it is.
  g_MaskScreen.Fill(1);
  { MaskScreen fresh; EXPECT_EQ(fresh.active, 0); }
  DrawMasked();
  EXPECT_EQ(Pixel(1, 1), kBlack);
}

}  // namespace
}  // namespace effecttest
