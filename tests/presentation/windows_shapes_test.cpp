// Shapes of window-kind pictures: where the square, the line and the
// gradients land, outlines, empty boxes and the gradient's strips.
#include <gtest/gtest.h>

#include "platform/graphics/surface.h"
#include "presentation/windows/window_shapes.h"
#include "tests/platform/graphics/graphics_test_util.h"

namespace {

using gfxtest::kBlack;
using gfxtest::kWhite;

class PictureShapeTest : public gfxtest::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Platform::Internal::ResizeBackBuffer(128, 96);
    gfxtest::FillBack(kBlack);
  }
  static uint32_t At(int x, int y) { return gfxtest::Back(x, y) | 0xFF000000u; }
};

TEST_F(PictureShapeTest, SquareFillsItsBoxOrOutlinesIt) {
  DrawPictureShape(PictureShape::Square, 0, true, 10, 20, 110, 70, 1);
  EXPECT_EQ(At(10, 20), kWhite);
  EXPECT_EQ(At(109, 69), kWhite);
  EXPECT_EQ(At(60, 45), kWhite);
  EXPECT_EQ(At(110, 69), kBlack);
  EXPECT_EQ(At(9, 20), kBlack);
  gfxtest::FillBack(kBlack);
  DrawPictureShape(PictureShape::Square, 0, false, 10, 20, 110, 70, 1);
  EXPECT_EQ(At(10, 20), kWhite);
  EXPECT_EQ(At(60, 45), kBlack);
}

TEST_F(PictureShapeTest, ALineOfNoWidthIsDrawnASquareIsNot) {
  DrawPictureShape(PictureShape::Square, 0, true, 30, 10, 30, 50, 1);
  EXPECT_EQ(At(30, 20), kBlack);
  DrawPictureShape(PictureShape::Line, 0, true, 30, 10, 30, 50, 1);
  EXPECT_EQ(At(30, 20), kWhite);
  EXPECT_EQ(At(31, 20), kBlack);
}

TEST_F(PictureShapeTest, GradientStripsStepFromStartToEndColour) {
  // Red 9 (9 x 29 = 261, held at 255) to blue 9 over four pixels.
  DrawPictureShape(PictureShape::GradientX, 900009, true, 0, 0, 4, 2, 1);
  EXPECT_EQ(At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(1, 0), 0xFFC0003Fu);
  EXPECT_EQ(At(2, 0), 0xFF80007Fu);
  EXPECT_EQ(At(3, 1), 0xFF4000BFu);
  EXPECT_EQ(At(4, 0), kBlack);
  gfxtest::FillBack(kBlack);
  // Down the box at scale 2: strips two pixels high, the rest in the end colour.
  DrawPictureShape(PictureShape::GradientY, 9, true, 0, 0, 3, 2.5, 2);
  EXPECT_EQ(At(0, 0), kBlack);
  EXPECT_EQ(At(0, 2), 0xFF00007Fu);
  EXPECT_EQ(At(5, 4), 0xFF0000FFu);
  EXPECT_EQ(At(0, 5), kBlack);
}

// A gradient box larger than the target draws every strip the target
// shows, up to its last column and row: red 9 to blue 9 over 400 (across)
// or 200 (down) strips that start before the target.
TEST_F(PictureShapeTest, AGradientPastTheTargetFillsItToItsEdges) {
  DrawPictureShape(PictureShape::GradientX, 900009, true, -100, 0, 300, 96, 1);
  EXPECT_EQ(At(0, 10), 0xFFC0003Fu);    // strip 100
  EXPECT_EQ(At(127, 10), 0xFF6F0090u);  // strip 227
  gfxtest::FillBack(kBlack);
  DrawPictureShape(PictureShape::GradientY, 900009, true, 0, -50, 128, 150, 1);
  EXPECT_EQ(At(10, 0), 0xFFC0003Fu);    // strip 50
  EXPECT_EQ(At(10, 95), 0xFF4700B8u);   // strip 145
}

TEST_F(PictureShapeTest, TrianglePointsItsWay) {
  DrawPictureShape(PictureShape::Triangle, static_cast<int32_t>(PictureTriangleDirection::Down), true, 0, 0, 40, 40,
                   1);
  EXPECT_EQ(At(20, 2), kWhite);
  EXPECT_EQ(At(20, 36), kWhite);
  EXPECT_EQ(At(2, 36), kBlack);
  gfxtest::FillBack(kBlack);
  DrawPictureShape(PictureShape::Triangle, 7, true, 0, 0, 40, 40, 1);  // no such direction
  EXPECT_EQ(At(20, 20), kBlack);
}

}  // namespace
