// Image handles: blank images, render targets and the draw target,
// sub-images, copies, CPU images, reloading, release and stale handles.
#include "graphics_test_util.h"

using namespace gfxtest;
using namespace Platform;

namespace {

// Draws into a target, then draws that target onto the back buffer with and without transparency,
// so both its alpha and its colours are checked.
TEST_F(GraphicsTest, RenderTargetReceivesDrawsAndIsDrawnBack) {
  Handle rt = CreateRenderTarget(4, 4, true);
  ASSERT_NE(rt, kNoHandle);
  EXPECT_EQ(ImagePixel(rt, 0, 0), 0u) << "a target with alpha starts transparent";
  ASSERT_TRUE(SetDrawTarget(rt));
  EXPECT_EQ(GetDrawTarget(), rt);
  SetBlendMode(1, 255);
  // Right and bottom edges are exclusive: this covers pixels 1 and 2 in each direction and leaves
  // row 0 and column 0 transparent.
  DrawRect(1, 1, 3, 3, kRed, true);
  EXPECT_EQ(ImagePixel(rt, 1, 1), kRed);
  EXPECT_EQ(ImagePixel(rt, 0, 0), 0u);
  ASSERT_TRUE(SetDrawTarget(kBackBuffer));
  FillBack(kBlue);
  // FillBack has switched to blend mode 0, so the mode is set again before the image is drawn.
  SetBlendMode(1, 255);
  ASSERT_TRUE(DrawImage(4, 4, rt, true));
  // The image lies at (4, 4), so this is its pixel (1, 1), the first red one.
  EXPECT_EQ(Back(5, 5), kRed);
  EXPECT_EQ(Back(4, 4), kBlue) << "the transparent part lets the back buffer show";
  ASSERT_TRUE(DrawImage(8, 8, rt, false));
  EXPECT_EQ(Back(8, 8), kBlack) << "drawn opaque, the transparent part is black";

  Handle opaque = CreateRenderTarget(2, 2, false);
  EXPECT_EQ(ImagePixel(opaque, 1, 1), kBlack) << "a target without alpha starts opaque black";
  ASSERT_TRUE(SetDrawTarget(opaque));
  ClearTarget();
  EXPECT_EQ(ImagePixel(opaque, 0, 0), kBlack);
}

// Images decoded from a file and views of another image are refused; one made blank by the
// platform is accepted.
TEST_F(GraphicsTest, OnlyWholeCreatedImagesCanBeTargets) {
  Handle loaded = SolidImage(2, 2, kWhite);
  Handle blank = CreateBlankImage(2, 2);
  Handle sub = CreateSubImage(0, 0, 1, 1, blank);
  EXPECT_FALSE(SetDrawTarget(loaded));
  EXPECT_FALSE(SetDrawTarget(sub));
  EXPECT_FALSE(SetDrawTarget(12345678));
  // A refused call leaves the current target as it was.
  EXPECT_EQ(GetDrawTarget(), kBackBuffer);
  EXPECT_TRUE(SetDrawTarget(blank));
}

// Both ways of releasing are covered, the single handle and the release of all images; either one
// must not leave the draw target pointing at a released image.
TEST_F(GraphicsTest, ReleasingTheTargetFallsBackToTheBackBuffer) {
  Handle rt = CreateRenderTarget(4, 4);
  ASSERT_TRUE(SetDrawTarget(rt));
  ASSERT_TRUE(ReleaseHandle(rt));
  EXPECT_EQ(GetDrawTarget(), kBackBuffer);
  DrawRect(0, 0, 1, 1, kGreen, true);
  EXPECT_EQ(Back(0, 0), kGreen);
  Handle rt2 = CreateRenderTarget(4, 4);
  ASSERT_TRUE(SetDrawTarget(rt2));
  ReleaseAllImages();
  EXPECT_EQ(GetDrawTarget(), kBackBuffer);
}

TEST_F(GraphicsTest, SubImagesShareAndOutliveTheirParent) {
  Handle parent = MakeImage(2, 2, {kRed, kGreen, kBlue, kWhite});
  // The right column of the parent: green above white.
  Handle cell = CreateSubImage(1, 0, 1, 2, parent);
  ASSERT_NE(cell, kNoHandle);
  int w = 0, h = 0;
  ASSERT_EQ(GetImageSize(cell, &w, &h), 0);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 2);
  // A view of a view, clipped to its parent.
  Handle inner = CreateSubImage(0, 1, 5, 5, cell);
  ASSERT_EQ(GetImageSize(inner, &w, &h), 0);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  // An origin outside the parent leaves nothing to view, and neither does a width of zero; both
  // give no handle rather than an empty image.
  EXPECT_EQ(CreateSubImage(3, 3, 1, 1, parent), kNoHandle);
  EXPECT_EQ(CreateSubImage(0, 0, 0, 1, parent), kNoHandle);
  // Only the parent's handle goes; the views keep the shared pixels alive, so the draws below
  // still find them.
  ASSERT_TRUE(ReleaseHandle(parent));
  ASSERT_TRUE(DrawImage(0, 0, cell, false));
  EXPECT_EQ(Back(0, 0), kGreen);
  EXPECT_EQ(Back(0, 1), kWhite);
  EXPECT_EQ(Back(1, 0), kBlack);
  ASSERT_TRUE(DrawImage(5, 5, inner, false));
  EXPECT_EQ(Back(5, 5), kWhite);
  // Stretching a cell samples only the cell (no bleeding from neighbours).
  SetSamplingMode(1);
  // One pixel by two becomes 4 x 8. The parent's left column is red and blue, so a sample taken
  // across the cell's border would tint these corners.
  ASSERT_TRUE(DrawImageStretched(8, 0, 12, 8, cell, false));
  EXPECT_EQ(Back(8, 0), kGreen);
  EXPECT_EQ(Back(11, 7), kWhite);
}

// The view is made before anything is drawn, so green can show up in it only if it shares the
// target's pixels instead of holding a copy.
TEST_F(GraphicsTest, DrawingIntoATargetShowsThroughItsSubImages) {
  Handle rt = CreateRenderTarget(4, 4);
  Handle quarter = CreateSubImage(2, 2, 2, 2, rt);
  SetDrawTarget(rt);
  DrawRect(2, 2, 4, 4, kGreen, true);
  SetDrawTarget(kBackBuffer);
  DrawImage(0, 0, quarter, false);
  EXPECT_EQ(Back(0, 0), kGreen);
  EXPECT_EQ(Back(1, 1), kGreen);
}

TEST_F(GraphicsTest, RecreateFromMemoryRefillsSubImages) {
  Handle img = SolidImage(2, 2, kRed);
  Handle cell = CreateSubImage(1, 1, 1, 1, img);
  std::string blue = MakeBmp(2, 2, std::vector<uint32_t>(4, kBlue));
  // The new pixels go in behind the existing handle, so the view made earlier shows blue without
  // being made again.
  ASSERT_TRUE(RecreateImageFromMemory(blue.data(), blue.size(), img));
  DrawImage(0, 0, cell, false);
  EXPECT_EQ(Back(0, 0), kBlue);
  // A failed decode keeps the pixels.
  std::string junk = "not an image at all";
  // The old picture must survive a failed decode, so a caller can go on drawing the handle after a
  // false result.
  EXPECT_FALSE(RecreateImageFromMemory(junk.data(), junk.size(), img));
  EXPECT_EQ(LastImageFailure().kind, ImageFailureKind::UnknownFormat);
  EXPECT_EQ(ImagePixel(img, 0, 0), kBlue);
  EXPECT_FALSE(RecreateImageFromMemory(blue.data(), blue.size(), cell)) << "not a whole image";
  EXPECT_FALSE(RecreateImageFromMemory(blue.data(), blue.size(), 999999));
}

TEST_F(GraphicsTest, CopyTargetToImageAndClears) {
  DrawRect(2, 2, 4, 4, kRed, true);
  Handle copy = CreateRenderTarget(16, 16);
  // The region's corner (2, 2) lands at (0, 0) of the image. The red square covers target pixels 2
  // and 3, hence image pixels 0 and 1; image pixel (2, 2) comes from target pixel (4, 4), which is
  // black.
  ASSERT_TRUE(CopyTargetToImage(2, 2, 6, 6, copy));
  EXPECT_EQ(ImagePixel(copy, 0, 0), kRed);
  EXPECT_EQ(ImagePixel(copy, 1, 1), kRed);
  EXPECT_EQ(ImagePixel(copy, 2, 2), kBlack);
  // The end is exclusive here too: pixels 0 to 2 are cleared and (3, 3) stays red.
  ClearTarget(0, 0, 3, 3);
  EXPECT_EQ(Back(2, 2), kBlack);
  EXPECT_EQ(Back(3, 3), kRed);
  ClearTarget();
  EXPECT_EQ(Back(3, 3), kBlack);
  // ClearWholeTarget clears the back buffer even while a target is set.
  DrawRect(0, 0, 2, 2, kGreen, true);
  SetDrawTarget(copy);
  ClearWholeTarget();
  EXPECT_EQ(Back(0, 0), kBlack);
  // The image is the current target at this point, yet it keeps its pixels.
  EXPECT_EQ(ImagePixel(copy, 0, 0), kRed);
  EXPECT_FALSE(CopyTargetToImage(0, 0, 4, 4, 777777));
}

TEST_F(GraphicsTest, CpuImagesRoundTripTheTarget) {
  DrawRect(0, 0, 16, 16, 0xFF336699u, true);
  DrawRect(3, 4, 5, 6, kWhite, true);
  Handle cpu = CreateCpuImage(16, 16);
  ASSERT_NE(cpu, kNoHandle);
  ASSERT_TRUE(CopyTargetToCpuImage(0, 0, 16, 16, cpu));
  // Wipes the back buffer, so the colours read below can only come from the CPU image.
  FillBack(kBlack);
  Handle img = CreateImageFromCpuImage(cpu);
  ASSERT_NE(img, kNoHandle);
  EXPECT_EQ(CreateImageFromCpuImage(img), kNoHandle) << "an image handle is not a CPU image";
  DrawImage(0, 0, img, false);
  EXPECT_EQ(Back(0, 0), 0xFF336699u);
  // The white rectangle covers x 3 to 4 and y 4 to 5, so this is its last pixel.
  EXPECT_EQ(Back(4, 5), kWhite);
  EXPECT_TRUE(DestroyCpuImage(cpu));
  // A destroyed handle is refused by each later use: a second destroy, a copy into it and a
  // conversion to an image.
  EXPECT_FALSE(DestroyCpuImage(cpu));
  EXPECT_FALSE(CopyTargetToCpuImage(0, 0, 4, 4, cpu));
  EXPECT_EQ(CreateImageFromCpuImage(cpu), kNoHandle);
  Handle a = CreateCpuImage(2, 2), b = CreateCpuImage(2, 2);
  EXPECT_NE(a, b);
  ReleaseAllCpuImages();
  EXPECT_FALSE(DestroyCpuImage(a));
  EXPECT_EQ(CreateCpuImage(0, 5), kNoHandle);
}

// A region of the target lands at the CPU image's corner; the rest of the
// CPU image keeps what it held (as made), wherever the region lies.
TEST_F(GraphicsTest, OnlyTheAskedRegionReachesTheCpuImage) {
  // White surrounds the red region, so a copy that took too much or started at the wrong place
  // would bring white into the CPU image.
  DrawRect(0, 0, 16, 16, kWhite, true);
  DrawRect(4, 2, 8, 6, kRed, true);
  Handle cpu = CreateCpuImage(16, 16);
  ASSERT_NE(cpu, kNoHandle);
  // The starting contents are read by way of an image and compared against later, so the test does
  // not assume what a new CPU image holds.
  Handle fresh = CreateImageFromCpuImage(cpu);
  ASSERT_NE(fresh, kNoHandle);
  const uint32_t asMade = ImagePixel(fresh, 0, 0);
  // If the starting value equalled either colour, the loop below could not tell a copied pixel
  // from an untouched one.
  ASSERT_NE(asMade, kRed);
  ASSERT_NE(asMade, kWhite);
  ReleaseHandle(fresh);
  ASSERT_TRUE(CopyTargetToCpuImage(4, 2, 8, 6, cpu));
  Handle img = CreateImageFromCpuImage(cpu);
  ASSERT_NE(img, kNoHandle);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      // The region from (4, 2) to (8, 6) is 4 x 4 and lands at the corner, so only x and y below 4
      // turn red.
      EXPECT_EQ(ImagePixel(img, x, y), x < 4 && y < 4 ? kRed : asMade);
    }
  }
  ReleaseHandle(img);
  DestroyCpuImage(cpu);
}

TEST_F(GraphicsTest, HandleCountsReleaseAndStaleHandles) {
  // Counts are compared with this starting value; a sub-image counts as a handle of its own, so
  // the three images below add 3.
  int before = CountImageHandles();
  Handle a = SolidImage(2, 2, kWhite);
  Handle b = CreateBlankImage(3, 3);
  Handle c = CreateSubImage(0, 0, 1, 1, a);
  EXPECT_EQ(CountImageHandles(), before + 3);
  EXPECT_TRUE(ReleaseHandle(c));
  EXPECT_FALSE(ReleaseHandle(c));
  EXPECT_EQ(CountImageHandles(), before + 2);
  // Stale handles fail cleanly everywhere.
  int w = -5, h = -5;
  EXPECT_EQ(GetImageSize(c, &w, &h), -1);
  // A failed size query leaves the caller's variables untouched.
  EXPECT_EQ(w, -5);
  EXPECT_FALSE(DrawImage(0, 0, c, true));
  EXPECT_FALSE(DrawImageStretched(0, 0, 4, 4, c, true));
  EXPECT_FALSE(DrawImageRotatedF(0, 0, 1, 0, c, true));
  EXPECT_FALSE(DrawImageQuad(0, 0, 1, 0, 1, 1, 0, 1, c, true));
  EXPECT_FALSE(DrawImageTiled(0, 0, 4, 4, 0, 0, 1, 0, c, true));
  EXPECT_FALSE(FilterImage(c, kFilterInvert));
  EXPECT_EQ(CreateSubImage(0, 0, 1, 1, c), kNoHandle);
  EXPECT_FALSE(SaveImageAsPng(c, 0, 0, 1, 1, "/nonexistent/x.png"));
  EXPECT_EQ(GetImageSize(kNoHandle, &w, &h), -1);
  // The back buffer has no image behind its handle value here, but its size can be asked for like
  // an image's.
  ASSERT_EQ(GetImageSize(kBackBuffer, &w, &h), 0);
  EXPECT_EQ(w, 16);
  ReleaseAllImages();
  EXPECT_EQ(CountImageHandles(), 0);
  EXPECT_FALSE(DrawImage(0, 0, a, true));
  EXPECT_FALSE(DrawImage(0, 0, b, true));
  // Sizes the platform refuses.
  EXPECT_EQ(CreateBlankImage(0, 4), kNoHandle);
  EXPECT_EQ(CreateRenderTarget(-1, 4), kNoHandle);
  // Ten thousand million pixels, more than a 32-bit count can hold; the request must be refused,
  // not wrapped to a small size.
  EXPECT_EQ(CreateRenderTarget(100000, 100000), kNoHandle);
}

TEST_F(GraphicsTest, BlendHelpersForTextAndPixels) {
  // A coverage mask in one colour, honouring blend parameter and tint.
  pixman_image_t* cov = pixman_image_create_bits(PIXMAN_a8, 2, 1, nullptr, 0);
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(cov));
  bits[0] = 255;
  bits[1] = 128;
  SetBlendMode(1, 255);
  Internal::BlendCoverage(cov, 3, 3, 0xFFFFFFFFu);
  EXPECT_EQ(Back(3, 3), kWhite);
  // Coverage 128 of white over black gives 128, which is 0x80.
  EXPECT_TRUE(Near(Back(4, 3), 0xFF808080u, 1));
  SetDrawTint(255, 0, 0);
  SetBlendMode(1, 128);
  Internal::BlendCoverage(cov, 3, 5, 0xFFFFFFFFu);
  // The red tint leaves only the red channel of white, and blend parameter 128 halves it to 0x80.
  // At coverage 128 it is halved again: 128 * 128 / 255 = 64, which is 0x40.
  EXPECT_TRUE(Near(Back(3, 5), 0xFF800000u, 1));
  EXPECT_TRUE(Near(Back(4, 5), 0xFF400000u, 1));
  pixman_image_unref(cov);
  SetDrawTint(255, 255, 255);
  // Premultiplied pixels.
  pixman_image_t* px = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, nullptr, 0);
  // Premultiplied, so green may not exceed alpha; 0x80 in both stands for full green at half
  // opacity.
  SetRawPixel(px, 0, 0, 0x80008000u);  // half-transparent green
  FillBack(kBlue);
  SetBlendMode(1, 255);
  Internal::BlendPixels(px, 0, 0);
  // Green adds its 0x80 as stored, while the blue below keeps 255 - 128 = 127, which is 0x7F.
  EXPECT_TRUE(Near(Back(0, 0), 0xFF00807Fu, 1));
  pixman_image_unref(px);
}

// Both the reported handle and the pixels behind it must go back to the back buffer; the read at
// (31, 7) checks the last pixel of the new size.
TEST_F(GraphicsTest, BackBufferResizeResetsTheTarget) {
  Handle rt = CreateRenderTarget(4, 4);
  SetDrawTarget(rt);
  Internal::ResizeBackBuffer(32, 8);
  EXPECT_EQ(GetDrawTarget(), kBackBuffer);
  EXPECT_EQ(pixman_image_get_width(Internal::BackBufferPixels()), 32);
  EXPECT_EQ(Internal::DrawTargetPixels(), Internal::BackBufferPixels());
  EXPECT_EQ(Back(31, 7), kBlack);
}

}  // namespace

namespace {

// Rows of the draw target kept by the platform and put back pixel for
// pixel (the screen under the error band), without an image handle, on
// the back buffer and on a render target; only the rows asked for.
TEST_F(GraphicsTest, KeptTargetRowsComeBackAsTheyWere) {
  FillBack(kBlue);
  SetBlendMode(1, 255);
  DrawRect(0, 10, 8, 12, kRed, true);
  const int handles = CountImageHandles();
  // The end row is exclusive: rows 9 to 12 are kept, which are blue, red, red and blue.
  ASSERT_TRUE(KeepTargetRows(9, 13));
  EXPECT_EQ(CountImageHandles(), handles);
  FillBack(kWhite);
  ASSERT_TRUE(RestoreTargetRows());
  EXPECT_EQ(Back(0, 10), kRed);
  EXPECT_EQ(Back(7, 11), kRed);
  EXPECT_EQ(Back(0, 9), kBlue);
  EXPECT_EQ(Back(0, 12), kBlue);
  EXPECT_EQ(Back(0, 8), kWhite) << "a row outside the kept ones";
  EXPECT_EQ(Back(0, 13), kWhite) << "a row outside the kept ones";
  // Rows past the target are left out; a target of another size takes none,
  // though one of its sides be the kept one's (the back buffer is 16 x 16).
  ASSERT_TRUE(KeepTargetRows(-5, 100000));
  // Each size shares one side with the kept rows, so a check of width alone or height alone would
  // let one of them through.
  for (const auto& [width, height] : {std::pair{4, 16}, std::pair{16, 4}}) {
    Handle other = CreateRenderTarget(width, height, false);
    ASSERT_TRUE(SetDrawTarget(other));
    EXPECT_FALSE(RestoreTargetRows()) << width << " x " << height;
    ASSERT_TRUE(SetDrawTarget(kBackBuffer));
  }
  Handle rt = CreateRenderTarget(4, 4, false);
  ASSERT_TRUE(SetDrawTarget(rt));
  EXPECT_FALSE(RestoreTargetRows());
  // Replaces the rows kept from the back buffer, so the restore that was refused just above now
  // succeeds on this target.
  ASSERT_TRUE(KeepTargetRows(0, 4));
  DrawRect(0, 0, 4, 4, kRed, true);
  ASSERT_TRUE(RestoreTargetRows());
  // Black is what a target without alpha starts with, so the red drawn after the keep is gone.
  EXPECT_EQ(ImagePixel(rt, 2, 2), kBlack);
  ASSERT_TRUE(SetDrawTarget(kBackBuffer));
}

}  // namespace
