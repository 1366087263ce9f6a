// Filters, drawing through a transition rule, and the mask layer.
#include "graphics_test_util.h"

using namespace gfxtest;
using namespace Platform;

namespace {

uint32_t Straight(Handle img, int x, int y) {
  return Internal::Unpremultiply(ImagePixel(img, x, y));
}

TEST_F(GraphicsTest, InvertAndLevelsAreExact) {
  Handle img = MakeImage(3, 1, {0xFF102030u, 0x80FF0000u, 0x00000000u});
  ASSERT_TRUE(FilterImage(img, kFilterInvert));
  EXPECT_EQ(Straight(img, 0, 0), 0xFFEFDFCFu);
  EXPECT_TRUE(Near(Straight(img, 1, 0), 0x8000FFFFu, 2));
  EXPECT_EQ(ImagePixel(img, 2, 0), 0u) << "fully transparent pixels stay";
  // Levels: input 64..192 spread to 0..255, gamma 1.
  Handle lv = MakeImage(4, 1, {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u});
  ASSERT_TRUE(FilterImage(lv, kFilterLevel, 64, 192, 100, 0, 255));
  EXPECT_EQ(Straight(lv, 0, 0), 0xFF000000u);
  EXPECT_EQ(Straight(lv, 1, 0), 0xFF000000u);
  EXPECT_EQ(Straight(lv, 2, 0), 0xFF808080u);
  EXPECT_EQ(Straight(lv, 3, 0), 0xFFFFFFFFu);
  // Output range only.
  Handle out = MakeImage(2, 1, {kBlack, kWhite});
  ASSERT_TRUE(FilterImage(out, kFilterLevel, 0, 255, 100, 100, 200));
  EXPECT_EQ(Straight(out, 0, 0), 0xFF646464u);
  EXPECT_EQ(Straight(out, 1, 0), 0xFFC8C8C8u);
  // Gamma 200 brightens the middle: 0.5^(1/2) = 0.707.
  Handle g = MakeImage(1, 1, {0xFF808080u});
  ASSERT_TRUE(FilterImage(g, kFilterLevel, 0, 255, 200, 0, 255));
  EXPECT_TRUE(Near(Straight(g, 0, 0), 0xFFB5B5B5u, 1));
  // An input range of no width is a threshold: from its value on the
  // output top, below it the output bottom.
  Handle th = MakeImage(3, 1, {0xFF7F7F7Fu, 0xFF808080u, 0xFF818181u});
  ASSERT_TRUE(FilterImage(th, kFilterLevel, 128, 128, 100, 20, 220));
  EXPECT_EQ(Straight(th, 0, 0), 0xFF141414u);
  EXPECT_EQ(Straight(th, 1, 0), 0xFFDCDCDCu);
  EXPECT_EQ(Straight(th, 2, 0), 0xFFDCDCDCu);
  EXPECT_FALSE(FilterImage(g, 42));
}

TEST_F(GraphicsTest, HsbShiftsHueAndAdjustsSaturationAndBrightness) {
  Handle img = MakeImage(2, 1, {kRed, 0xFF808080u});
  ASSERT_TRUE(FilterImage(img, kFilterHsb, 0, 120, 0, 0));
  EXPECT_EQ(Straight(img, 0, 0), kGreen);
  EXPECT_EQ(Straight(img, 1, 0), 0xFF808080u) << "grey has no hue to shift";
  ASSERT_TRUE(FilterImage(img, kFilterHsb, 0, -240, 0, 0));
  EXPECT_EQ(Straight(img, 0, 0), kBlue);
  // Absolute hue.
  ASSERT_TRUE(FilterImage(img, kFilterHsb, 1, 60, 0, 0));
  EXPECT_EQ(Straight(img, 0, 0), 0xFFFFFF00u);
  // Saturation down to grey, brightness down to black.
  Handle s = MakeImage(1, 1, {kRed});
  ASSERT_TRUE(FilterImage(s, kFilterHsb, 0, 0, -255, 0));
  EXPECT_EQ(Straight(s, 0, 0), kWhite);
  ASSERT_TRUE(FilterImage(s, kFilterHsb, 0, 0, 0, -255));
  EXPECT_EQ(Straight(s, 0, 0), kBlack);
}

TEST_F(GraphicsTest, GaussBlurSpreadsEdgesAndKeepsFlatAreas) {
  std::vector<uint32_t> px(16 * 4, kBlack);
  for (int y = 0; y < 4; ++y)
    for (int x = 8; x < 16; ++x) px[size_t(y) * 16 + x] = kWhite;
  Handle img = MakeImage(16, 4, px);
  ASSERT_TRUE(FilterImage(img, kFilterGauss, 8, 200));
  EXPECT_EQ(Straight(img, 0, 2), kBlack) << "far from the edge";
  EXPECT_EQ(Straight(img, 15, 2), kWhite);
  int left = Channel(Straight(img, 7, 2), 0), right = Channel(Straight(img, 8, 2), 0);
  EXPECT_GT(left, 40);
  EXPECT_LT(right, 215);
  EXPECT_NEAR(left + right, 255, 2) << "symmetric about the edge";
  EXPECT_LT(Channel(Straight(img, 6, 2), 0), left);
  // Strength 0 changes nothing; a stronger blur spreads further.
  Handle a = MakeImage(16, 4, px), b = MakeImage(16, 4, px);
  ASSERT_TRUE(FilterImage(a, kFilterGauss, 16, 0));
  EXPECT_EQ(Straight(a, 7, 0), kBlack);
  ASSERT_TRUE(FilterImage(a, kFilterGauss, 16, 100));
  ASSERT_TRUE(FilterImage(b, kFilterGauss, 16, 400));
  EXPECT_GT(Channel(Straight(b, 5, 1), 0), Channel(Straight(a, 5, 1), 0));
  // A filter on a sub-image touches only its region.
  Handle c = MakeImage(16, 4, px);
  Handle half = CreateSubImage(0, 0, 16, 2, c);
  ASSERT_TRUE(FilterImage(half, kFilterInvert));
  EXPECT_EQ(Straight(c, 0, 0), kWhite);
  EXPECT_EQ(Straight(c, 0, 3), kBlack);
}

TEST_F(GraphicsTest, TransitionRuleRevealsByRuleValue) {
  // Rule: a horizontal ramp 0, 64, 128, 192, 255.
  Handle rule = MakeImage(5, 1, {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u, kWhite});
  Handle img = SolidImage(5, 1, kWhite);
  SetBlendMode(1, 255);
  ASSERT_TRUE(DrawImageWithTransition(0, 0, img, false, rule, 0, 64));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Back(x, 0), kWhite) << "border 0 draws all, " << x;
  ASSERT_TRUE(DrawImageWithTransition(0, 1, img, false, rule, 255, 64));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Back(x, 1), kBlack) << "border 255 draws none, " << x;
  // Border 128 with width 64: the edge sits at 128 * 319 / 255 - 64 = 96;
  // opacity = (rule - 96) * 255 / 64, clamped.
  ASSERT_TRUE(DrawImageWithTransition(0, 2, img, false, rule, 128, 64));
  EXPECT_EQ(Back(0, 2), kBlack);
  EXPECT_EQ(Back(1, 2), kBlack);
  EXPECT_TRUE(Near(Back(2, 2), 0xFF7F7F7Fu, 2));
  EXPECT_EQ(Back(3, 2), kWhite);
  EXPECT_EQ(Back(4, 2), kWhite);
  // The rule stretches over a larger image.
  Handle wide = SolidImage(10, 1, kWhite);
  ASSERT_TRUE(DrawImageWithTransition(0, 3, wide, false, rule, 128, 1));
  EXPECT_EQ(Back(1, 3), kBlack);
  EXPECT_EQ(Back(9, 3), kWhite);
  EXPECT_FALSE(DrawImageWithTransition(0, 0, img, false, 999999, 0, 64));
}

TEST_F(GraphicsTest, MaskLayerBlocksWhereItHoldsOne) {
  ASSERT_TRUE(CreateMaskLayer());
  ASSERT_TRUE(FillMaskLayer(1));
  EnableMaskLayer(true);
  DrawRect(0, 0, 16, 16, kWhite, true);
  EXPECT_EQ(Back(5, 5), kBlack) << "fully masked";
  Handle img = SolidImage(4, 4, kRed);
  SetBlendMode(1, 128);
  DrawImage(0, 0, img, true);
  EXPECT_EQ(Back(1, 1), kBlack);
  EnableMaskLayer(false);
  SetBlendMode(0, 255);
  DrawRect(0, 0, 1, 1, kWhite, true);
  EXPECT_EQ(Back(0, 0), kWhite) << "masking off draws everywhere";
  FillBack(kBlack);
  ASSERT_TRUE(FillMaskLayer(0));
  EnableMaskLayer(true);
  EXPECT_TRUE(IsMaskLayerEnabled());
  DrawRect(0, 0, 16, 16, kWhite, true);
  EXPECT_EQ(Back(5, 5), kWhite) << "a layer of 0 lets everything through";
}

TEST_F(GraphicsTest, StampedMaskImagesCutAndPaint) {
  TempDir dir;
  // 4 x 2 mask image: black left half, white right half.
  std::string path = dir.Write("mask.bmp", MakeBmp(4, 2, {kBlack, kBlack, kWhite, kWhite,
                                                          kBlack, kBlack, kWhite, kWhite},
                                                   24));
  Handle mask = LoadMaskImage(path);
  ASSERT_NE(mask, kNoHandle) << int(LastImageFailure().kind);
  int w = 0, h = 0;
  ASSERT_EQ(QueryMaskSize(mask, &w, &h), 0);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_FALSE(StampMask(0, 0, mask, 0)) << "no layer yet";
  ASSERT_TRUE(CreateMaskLayer());
  FillMaskLayer(1);
  ASSERT_TRUE(StampMask(2, 2, mask, 0));  // black pixels open the layer
  EnableMaskLayer(true);
  SetBlendMode(1, 255);
  DrawRect(0, 0, 16, 16, kWhite, true);
  EXPECT_EQ(Back(2, 2), kWhite);
  EXPECT_EQ(Back(3, 3), kWhite);
  EXPECT_EQ(Back(4, 2), kBlack) << "white pixels of the mask image are see-through in mode 0";
  EXPECT_EQ(Back(1, 2), kBlack);
  EXPECT_EQ(Back(2, 4), kBlack);
  // Mode 1 paints white pixels as blocked.
  FillMaskLayer(0);
  ASSERT_TRUE(StampMask(-2, 0, mask, 1));  // partly off the layer
  EnableMaskLayer(false);
  FillBack(kBlack);
  EnableMaskLayer(true);
  SetBlendMode(2, 255);
  Handle img = SolidImage(4, 4, kGreen);
  DrawImage(0, 0, img, true);  // additive, image path
  EXPECT_EQ(Back(0, 0), kBlack);
  EXPECT_EQ(Back(1, 1), kBlack);
  EXPECT_EQ(Back(2, 0), kGreen);
  EXPECT_EQ(Back(0, 2), kGreen);
  EXPECT_FALSE(StampMask(0, 0, mask, 2));
  // Subtractive and tinted paths honour the mask too.
  EnableMaskLayer(false);
  FillBack(kWhite);
  EnableMaskLayer(true);
  SetBlendMode(3, 255);
  DrawImage(0, 0, img, true);
  EXPECT_EQ(Back(0, 0), kWhite);
  EXPECT_EQ(Back(2, 0), 0xFFFF00FFu);
  // Release.
  ReleaseAllMasks();
  EXPECT_EQ(QueryMaskSize(mask, &w, &h), -1);
  EXPECT_EQ(LoadMaskImage(dir.File("none.png")), kNoHandle);
  DestroyMaskLayer();
  EXPECT_FALSE(FillMaskLayer(1));
  FillBack(kBlack);
  DrawRect(0, 0, 2, 2, kWhite, true);  // enabled but no layer: draws normally
  EXPECT_EQ(Back(0, 0), kWhite);
}

// A stamp changes only the pixels its mode names: mode 0 opens the layer
// under the image's black pixels, mode 1 blocks it under the white ones;
// every other pixel of the layer keeps what it held.
TEST_F(GraphicsTest, AStampChangesOnlyThePixelsItsModeNames) {
  TempDir dir;
  // 4 x 2: black left half, white right half.
  Handle mask = LoadMaskImage(dir.Write(
      "mask.bmp", MakeBmp(4, 2, {kBlack, kBlack, kWhite, kWhite, kBlack, kBlack, kWhite, kWhite}, 24)));
  ASSERT_NE(mask, kNoHandle) << int(LastImageFailure().kind);
  ASSERT_TRUE(CreateMaskLayer());
  struct Case {
    int mode, fill;
    bool blackOpen, whiteOpen;
  } cases[] = {{0, 0, true, true}, {0, 1, true, false}, {1, 0, true, false}, {1, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " over a layer of " << c.fill);
    ASSERT_TRUE(FillMaskLayer(c.fill));
    ASSERT_TRUE(StampMask(2, 2, mask, c.mode));
    EnableMaskLayer(false);
    FillBack(kBlack);
    EnableMaskLayer(true);
    SetBlendMode(1, 255);
    DrawRect(0, 0, 16, 16, kWhite, true);
    for (int y : {2, 3}) {
      EXPECT_EQ(Back(2, y), c.blackOpen ? kWhite : kBlack);
      EXPECT_EQ(Back(3, y), c.blackOpen ? kWhite : kBlack);
      EXPECT_EQ(Back(4, y), c.whiteOpen ? kWhite : kBlack);
      EXPECT_EQ(Back(5, y), c.whiteOpen ? kWhite : kBlack);
    }
    EXPECT_EQ(Back(8, 8), c.fill == 0 ? kWhite : kBlack) << "outside the stamp";
  }
  EnableMaskLayer(false);
  DestroyMaskLayer();
}

// The layer's values are read only where there is a layer: without one
// (never made, or destroyed) the read answers false and leaves what it was
// given, where it read through no image and ended the program; with one it
// reads what a fill left.
TEST_F(GraphicsTest, TheMaskLayerIsReadOnlyWhereThereIsOne) {
  DestroyMaskLayer();
  std::vector<uint8_t> values{7};
  int w = -1, h = -1;
  EXPECT_FALSE(ReadMaskLayer(&values, &w, &h));
  EXPECT_EQ(values, std::vector<uint8_t>{7});
  EXPECT_EQ(w, -1);
  ASSERT_TRUE(CreateMaskLayer());
  ASSERT_TRUE(FillMaskLayer(1));
  ASSERT_TRUE(ReadMaskLayer(&values, &w, &h));
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(values, std::vector<uint8_t>(static_cast<size_t>(w) * h, 1));
  DestroyMaskLayer();
  EXPECT_FALSE(ReadMaskLayer(&values, &w, &h));
}

TEST_F(GraphicsTest, ShapesTextAndTransformedDrawsHonourTheMask) {
  ASSERT_TRUE(CreateMaskLayer());
  FillMaskLayer(1);
  EnableMaskLayer(true);
  SetBlendMode(1, 255);
  DrawEllipse(8, 8, 4, 4, kWhite, true);
  DrawTri(0, 0, 8, 0, 0, 8, kWhite, true);
  Handle img = SolidImage(4, 4, kWhite);
  DrawImageRotatedF(8, 8, 2.0, 0.5, img, true);
  DrawImageStretched(0, 0, 16, 16, img, true);
  pixman_image_t* cov = pixman_image_create_bits(PIXMAN_a8, 4, 4, nullptr, 0);
  auto* covBits = reinterpret_cast<uint8_t*>(pixman_image_get_data(cov));
  std::fill(covBits, covBits + pixman_image_get_stride(cov) * 4, 255);
  Internal::BlendCoverage(cov, 0, 0, 0xFFFFFFFFu);
  pixman_image_unref(cov);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Back(x, y), kBlack) << x << "," << y;
}

}  // namespace
