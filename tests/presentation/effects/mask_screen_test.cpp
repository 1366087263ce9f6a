// The mask screen: fills and stamps (golden), the record and its replay,
// scaled and centred stamps, mask images loaded once, and a constructor that
// leaves the platform alone.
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
