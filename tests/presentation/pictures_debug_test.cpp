// The picture debug view's reading of the live picture list: one record per
// picture in list order, the corners of a four-corner picture, the mouse-over
// test and the map's scroll.
#include <array>

#include "presentation/picture_debug_access.h"
#include "tests/presentation/pictures_fixture.h"

namespace picturetest {
namespace {

class PictureDebugReadTest : public PictureTest {
 protected:
  void TearDown() override {
    // The test installs the debug access globally, so it is taken out before the base fixture
    // tears down.
    SetPictureDebugAccess(nullptr);
    PictureTest::TearDown();
  }
};

TEST_F(PictureDebugReadTest, RecordsFollowTheLivePicturesInListOrder) {
  PutSheet("a.png", 2, 1, 8, 8, {kRed, kGreen});
  PutSheet("b.png", 1, 1, 8, 8, {kBlue});
  // Picture 7 is shown before picture 3, yet index 0 reads picture 3 below: the list runs by
  // number, not by order of showing.
  Show(7, "a.png", ShowArgs{.divisionsX = 2, .x = 100, .y = 50, .opacity = 128});
  // Four x, y pairs: upper left (10, 12), upper right (30, 14), lower left (11, 40), lower right
  // (33, 42).
  const std::array<int32_t, 8> corners = {10, 12, 30, 14, 11, 40, 33, 42};
  ShowTransformedPictureRange(3, 3, "b.png", 1, 1, corners, 1, 255, 0, 0, kPictureKeepValue, kPictureKeepValue,
                              kPictureKeepValue, 0, kPictureNeutralTint, 0, false);
  Step();
  DrawBands();
  // Scroll counts quarter pixels, so 17 pixels are 68; the negative one must read back as -20, not
  // clamped to 0.
  g_Map.scrollX = 4 * 17;
  g_Map.scrollY = -4 * 5;

  InstallPictureDebugAccess();
  PictureDebugAccess& live = PictureDebug();
  ASSERT_EQ(live.PictureCount(), 2);
  PictureDebugRecord r;
  // A marker that refused reads must leave in place; index 2 equals the count, the first past the
  // end.
  r.number = -99;
  for (int32_t bad : {-1, 2, 1000}) {
    EXPECT_FALSE(live.ReadPicture(bad, &r)) << bad;
    EXPECT_FALSE(live.MouseOver(bad, 12, 14)) << bad;
  }
  EXPECT_EQ(r.number, -99);

  ASSERT_TRUE(live.ReadPicture(0, &r));
  EXPECT_EQ(r.number, 3);
  EXPECT_EQ(r.fileName, "b.png");
  EXPECT_EQ(r.fourCorners, 1);
  const double cornerX[4] = {10, 30, 11, 33}, cornerY[4] = {12, 14, 40, 42};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.cornerX[i], cornerX[i]) << i;
    EXPECT_EQ(r.cornerY[i], cornerY[i]) << i;
    EXPECT_EQ(r.startCornerX[i], Picture(3)->extras->cornerXFrom[i]) << i;
    EXPECT_EQ(r.startCornerY[i], Picture(3)->extras->cornerYFrom[i]) << i;
  }
  EXPECT_TRUE(live.MouseOver(0, 20, 25));
  EXPECT_FALSE(live.MouseOver(0, 60, 25));

  ASSERT_TRUE(live.ReadPicture(1, &r));
  EXPECT_EQ(r.number, 7);
  EXPECT_EQ(r.fileName, "a.png");
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 50);
  EXPECT_EQ(r.divisionsX, 2);
  EXPECT_EQ(r.cellWidth, 8);
  EXPECT_EQ(r.opacity, 128);
  EXPECT_EQ(r.fourCorners, 0);
  EXPECT_EQ(r.drawnX1, 100);
  EXPECT_EQ(r.drawnY1, 50);
  EXPECT_TRUE(live.MouseOver(1, 104, 54));
  EXPECT_FALSE(live.MouseOver(1, 20, 25));
  // The picture shows one 8-pixel cell from x = 100, so 110 misses it although the whole 16-pixel
  // sheet would reach 116.
  EXPECT_FALSE(live.MouseOver(1, 110, 54));

  EXPECT_EQ(live.MapScrollX(), 4 * 17);
  EXPECT_EQ(live.MapScrollY(), -4 * 5);
}

}  // namespace
}  // namespace picturetest
