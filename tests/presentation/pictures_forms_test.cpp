// Every form a picture is drawn in, as golden frames: the bands, anchors,
// zoom and mirroring, turns, four corners, tint passes, blends and opacity,
// shapes and gradients, window skins stretched and tiled; and the guards
// against blend codes and skins a save or a small image can bring.
#include "presentation/pictures/picture_draw_terms.h"
#include "tests/presentation/pictures_fixture.h"

namespace picturetest {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Turned and four-corner pictures are sampled through floating-point
// transforms: a few levels and a few edge pixels may differ between
// builds. Blends are integer arithmetic; the tolerance of 2 levels leaves
// the platform room to round its fast kernels as its reference does.
constexpr int kTransformTolerance = 40, kTransformMismatches = 24;
constexpr int kBlendTolerance = 2;

class PictureFormsTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    // 16 x 12: four quadrants, so every turn and mirror shows.
    PutSheet("quad.png", 2, 2, 8, 6, {kRed, kGreen, kBlue, kYellow});
    PutSheet("grey40.png", 1, 1, 8, 8, {0xFF404040u});
    PutSheet("white.png", 1, 1, 8, 8, {kWhite});
    // A half-transparent blue-grey square for the blends.
    PutSheet("blend.png", 1, 1, 12, 12, {0xC0406080u});
  }
  static ShowArgs At(int32_t x, int32_t y) {
    ShowArgs a;
    a.x = x, a.y = y;
    return a;
  }
};

TEST_F(PictureFormsTest, BandsTakeTheirNumbersAndDrawInOrder) {
  const struct {
    int32_t number, band;
  } cases[] = {{-100000, kPictureBandBehindMap}, {-99999, kPictureBandOverGround}, {-1, kPictureBandOverGround},
               {0, kPictureBandNormal},          {99999, kPictureBandNormal},      {100000, kPictureBandOverWindows}};
  for (const auto& c : cases) {
    ResetPictures();
    Show(c.number, "white.png", At(10, 10));
    for (int32_t band : {kPictureBandBehindMap, kPictureBandOverGround, kPictureBandNormal, kPictureBandOverWindows}) {
      gfxtest::FillBack(kBlack);
      DrawPictureBand(band);
      EXPECT_EQ(Pixel(12, 12) == kWhite, band == c.band) << c.number << " in band " << band;
    }
  }
  // One picture per band, each overlapping the one before: drawn back to
  // front by band, whatever the draw-order keys say across bands.
  ResetPictures();
  PutSheet("c1.png", 1, 1, 16, 16, {kRed});
  PutSheet("c2.png", 1, 1, 16, 16, {kGreen});
  PutSheet("c3.png", 1, 1, 16, 16, {kBlue});
  PutSheet("c4.png", 1, 1, 16, 16, {kYellow});
  Show(100000, "c4.png", At(22, 22));
  Show(7, "c3.png", At(16, 16));
  Show(-7, "c2.png", At(10, 10));
  Show(-100000, "c1.png", At(4, 4));
  DrawBands();
  EXPECT_TRUE(golden::MatchesGolden("pictures_bands", 0, 0, 48, 48, 0, 0));
}

TEST_F(PictureFormsTest, GoldenAnchors) {
  // Each anchor places the quadrant image against its point, marked by a
  // one-pixel white square drawn over it.
  for (int32_t anchor = 0; anchor < 7; ++anchor) {
    const int32_t x = 20 + (anchor % 4) * 30, y = 16 + (anchor / 4) * 30;
    ShowArgs a = At(x, y);
    a.anchor = anchor;
    Show(anchor + 1, "quad.png", a);
    ShowArgs mark = At(x, y);
    mark.divisionsX = mark.divisionsY = 1;
    Show(anchor + 11, "<SQUARE>", mark, true);
  }
  EXPECT_EQ(ReportCount(), 0u);
  DrawBands();
  // Centre: the point lies on the middle of the box.
  EXPECT_EQ(Picture(2)->drawnLeft, 50 - 8);
  EXPECT_EQ(Picture(2)->drawnTop, 16 - 6);
  // BottomRight: the box ends at the point.
  EXPECT_EQ(Picture(5)->drawnRight, 20);
  EXPECT_EQ(Picture(5)->drawnBottom, 46);
  EXPECT_TRUE(golden::MatchesGolden("pictures_anchors", 0, 0, 128, 64, 0, 0));
}

TEST_F(PictureFormsTest, GoldenZoomAndMirror) {
  const struct {
    int32_t x, y, zoomX, zoomY;
  } cases[] = {{4, 4, 100, 100}, {24, 4, 200, 50}, {80, 4, -100, 100}, {90, 20, 100, -100}, {128, 46, -150, -150}};
  int32_t number = 1;
  for (const auto& c : cases) {
    ShowArgs a = At(c.x, c.y);
    a.zoomX = c.zoomX, a.zoomY = c.zoomY;
    Show(number++, "quad.png", a);
  }
  DrawBands();
  // Mirrored left to right: the box runs left of the position, red (the
  // top-left quadrant) now on the right.
  EXPECT_EQ(Picture(3)->drawnRight, 80 - 16);
  EXPECT_EQ(Pixel(79, 5), kRed);
  EXPECT_EQ(Pixel(65, 5), kGreen);
  // Mirrored top to bottom: blue (bottom-left) on top.
  EXPECT_EQ(Picture(4)->drawnBottom, 20 - 12);
  EXPECT_EQ(Pixel(91, 9), kBlue);
  EXPECT_TRUE(golden::MatchesGolden("pictures_zoom_mirror", 0, 0, 128, 48, 0, 0));
}

TEST_F(PictureFormsTest, GoldenTurnsArePositiveClockwise) {
  const int32_t angles[] = {300, 900, -450, 1800, 3600};
  int32_t number = 1;
  for (int32_t angle : angles) {
    ShowArgs a = At(20 + (number - 1) * 36, 24);
    a.anchor = 1;
    a.zoomX = a.zoomY = 150;
    a.angle = angle;
    Show(number++, "quad.png", a);
  }
  DrawBands();
  // A quarter turn clockwise takes the red top-left quadrant to the top
  // right; half a turn to the bottom right.
  EXPECT_EQ(Pixel(56 + 6, 24 - 8), kRed);
  EXPECT_EQ(Pixel(56 - 6, 24 + 8), kYellow);
  EXPECT_EQ(Pixel(128 + 8, 24 + 5), kRed);
  // A whole turn draws unturned, at the anchored box.
  EXPECT_EQ(Picture(5)->drawnLeft, 164 - 12);
  EXPECT_EQ(Pixel(164 - 11, 24 - 8), kRed);
  EXPECT_TRUE(golden::MatchesGolden("pictures_turns", 0, 0, 192, 48, kTransformTolerance, kTransformMismatches));
}

TEST_F(PictureFormsTest, GoldenFourCorners) {
  // A trapezoid, a bow-tie-free skew, and a plain picture taken onto four
  // corners at once and then given a turn about the corners' centre.
  ShowTransformedPictureRange(1, 1, "quad.png", 1, 1, {10, 4, 40, 4, 2, 30, 48, 30}, 1, 255, 0, 0,
                              kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kPictureNeutralTint, 0,
                              false);
  ShowTransformedPictureRange(2, 2, "quad.png", 1, 1, {56, 4, 80, 10, 56, 28, 80, 34}, 1, 255, 0, 0,
                              kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kPictureNeutralTint, 0,
                              false);
  Show(3, "quad.png", At(100, 10));
  DrawBands();
  Picture(3)->MoveTransformed({100, 10, 116, 10, 100, 22, 116, 22}, kPictureKeepValue, kPictureKeepValue,
                              kPictureKeepBlend, 0, kPictureKeepValue, kPictureKeepValue, 900, kPictureKeepTint, 0,
                              false);
  EXPECT_EQ(ReportCount(), 0u);
  DrawBands();
  EXPECT_EQ(Picture(1)->extras->drawnCornerX[3], 48);
  EXPECT_EQ(Picture(1)->extras->drawnCornerY[3], 30);
  // At a quarter turn about (108, 16) the top-left corner goes to the top
  // right; the turned offsets truncate (cos of the quarter turn is a hair
  // above 0, so 6 becomes 5.99...).
  EXPECT_EQ(Picture(3)->extras->drawnCornerX[0], 108 + 5);
  EXPECT_EQ(Picture(3)->extras->drawnCornerY[0], 16 - 8);
  EXPECT_TRUE(golden::MatchesGolden("pictures_corners", 0, 0, 128, 40, kTransformTolerance, kTransformMismatches));
}

TEST_F(PictureFormsTest, GoldenTintPasses) {
  // Channel 200 draws a first pass at 255 and adds a second at 254; channel
  // 0 draws at 1 and adds nothing; 100 draws once at 255.
  const int32_t tints[] = {0xC86400, 0x000000, 0x646464, 0x96C832, 0xC8C8C8};
  int32_t number = 1;
  for (int32_t tint : tints) {
    ShowArgs a = At(4 + (number - 1) * 12, 4);
    a.tint = tint;
    Show(number, "grey40.png", a);
    a.y = 16;
    Show(number + 10, "white.png", a);
    ++number;
  }
  DrawBands();
  // Grey 0x40: red doubled less one level, green kept, blue nearly black.
  EXPECT_TRUE(gfxtest::Near(Pixel(6, 6), 0xFF7F4000u, 1)) << std::hex << Pixel(6, 6);
  // White under channel 0: the first pass at 1 leaves one level.
  EXPECT_EQ(Pixel(18, 18), 0xFF010101u);
  EXPECT_EQ(Pixel(30, 6), 0xFF404040u);
  EXPECT_TRUE(golden::MatchesGolden("pictures_tints", 0, 0, 64, 28, kBlendTolerance, 0));
}

TEST_F(PictureFormsTest, GoldenBlendsAndOpacity) {
  // Over a red-to-blue gradient: Normal, Add, Subtract, Multiply, Invert
  // and 7 (no such mode: Normal), at full opacity and at 128.
  ShowArgs back = At(0, 0);
  back.divisionsX = 112, back.divisionsY = 36;
  Show(1, "<GRADX-900-009>", back, true);
  const int32_t blends[] = {0, 1, 2, 3, 4, 7};
  for (size_t i = 0; i < std::size(blends); ++i) {
    for (int row = 0; row < 2; ++row) {
      ShowArgs a = At(4 + static_cast<int32_t>(i) * 18, 4 + row * 16);
      a.flags = blends[i];
      a.opacity = row == 0 ? 255 : 128;
      Show(10 + static_cast<int32_t>(i) * 2 + row, "blend.png", a);
    }
  }
  EXPECT_EQ(ReportCount(), 0u);
  DrawBands();
  EXPECT_EQ(Picture(11)->lastDrawnOpacity, 128);
  EXPECT_TRUE(golden::MatchesGolden("pictures_blends", 0, 0, 112, 36, kBlendTolerance, 0));
}

TEST_F(PictureFormsTest, BlendCodesOutsideTheTableDrawAsNormal) {
  // The show flags carry four bits (5..14) and a save any int32; they used
  // to index past the five blend codes.
  Show(1, "blend.png", At(4, 4));
  DrawBands();
  const std::vector<uint32_t> normal = golden::BackRegion(0, 0, 24, 24);
  for (int32_t mode : {5, 9, 14, -1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u)}) {
    Picture(1)->blendMode = mode;
    DrawBands();
    EXPECT_EQ(golden::BackRegion(0, 0, 24, 24), normal) << "blend mode " << mode;
  }
}

TEST_F(PictureFormsTest, GoldenShapesAndGradients) {
  struct Shape {
    const char* name;
    int32_t x, y, w, h, zoomX, tint;
  };
  // White shapes take their colour from darkening tints.
  const Shape shapes[] = {
      {"<SQUARE>", 2, 2, 20, 12, 100, 0x640000},     {"<SQUARE>FRAME", 26, 2, 20, 12, 100, kPictureNeutralTint},
      {"<LINE>", 50, 2, 20, 12, 100, 0x006400},     {"<LINE>", 94, 2, 20, 12, -100, 0x000064},
      {"<CIRCLE>", 2, 18, 20, 14, 100, 0x646400},   {"<CIRCLE>FRAME", 26, 18, 20, 14, 100, kPictureNeutralTint},
      {"<TRI-UP>", 50, 18, 14, 12, 100, 0x323232},  {"<TRI-DOWN>", 66, 18, 14, 12, 100, 0x006464},
      {"<TRI-LEFT>", 82, 18, 14, 12, 100, 0x640064}, {"<TRI-RIGHT>FRAME", 98, 18, 14, 12, 100, kPictureNeutralTint},
      {"<GRADX-900-009>", 2, 36, 40, 10, 100, kPictureNeutralTint},
      {"<GRADY-090-909>", 46, 36, 20, 20, 100, kPictureNeutralTint},
      {"<GRADX-999-000>", 70, 36, 40, 10, 100, 0x646400},
  };
  int32_t number = 1;
  for (const Shape& s : shapes) {
    ShowArgs a = At(s.x, s.y);
    a.divisionsX = s.w, a.divisionsY = s.h, a.zoomX = s.zoomX, a.tint = s.tint;
    Show(number++, s.name, a, true);
  }
  EXPECT_EQ(ReportCount(), 0u);
  DrawBands();
  // A square of 20 x 12 at (2, 2) fills exactly its box, red by its tint.
  EXPECT_TRUE(gfxtest::Near(Pixel(21, 13), kRed, 1));
  EXPECT_EQ(Pixel(22, 13), kBlack);
  EXPECT_TRUE(golden::MatchesGolden("pictures_shapes", 0, 0, 116, 58, kBlendTolerance, 0));
}

TEST_F(PictureFormsTest, GoldenWindowSkinsStretchedAndTiled) {
  // A 12 x 12 skin: nine 4 x 4 cells in their own colours, each with a
  // white top-left pixel, so copies and stretches show.
  std::vector<uint32_t> skin(12 * 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const int cell = (y / 4) * 3 + x / 4;
      skin[static_cast<size_t>(y * 12 + x)] =
          (x % 4 == 0 && y % 4 == 0) ? kWhite : 0xFF000000u | static_cast<uint32_t>(0x203040 + cell * 0x141008);
    }
  Put("Data/skin.png", imagefiles::Png(12, 12, skin));
  PutSheet("tiny.png", 1, 1, 2, 2, {kRed});
  ShowArgs a = At(2, 2);
  a.divisionsX = 40, a.divisionsY = 26;
  Show(1, "skin.png", a, true);
  a.x = 46, a.flags = kPictureFlagTiledSkin;
  Show(2, "skin.png", a, true);
  // Zoom -100 still draws the top-left cell at the top left of its box.
  a.x = 130, a.zoomX = a.zoomY = -100;
  a.y = 30;
  Show(3, "skin.png", a, true);
  // A skin image under 3 x 3 pixels has no nine cells: no skin is drawn.
  a = At(2, 32);
  a.divisionsX = 20, a.divisionsY = 20;
  Show(4, "tiny.png", a, true);
  DrawBands();
  EXPECT_EQ(Pixel(2, 2), kWhite);
  EXPECT_EQ(Pixel(46, 2), kWhite);
  EXPECT_EQ(Picture(3)->drawnLeft, 90);
  EXPECT_EQ(Picture(3)->drawnTop, 4);
  EXPECT_EQ(Pixel(90, 4), kWhite);
  ASSERT_NE(Picture(4), nullptr);
  EXPECT_EQ(Picture(4)->patternCells.size(), 1u);
  EXPECT_EQ(Pixel(5, 35), kBlack);
  EXPECT_TRUE(golden::MatchesGolden("pictures_skins", 0, 0, 136, 56, 0, 0));
}

TEST_F(PictureFormsTest, CellsOpacityAndTheScreenDecideWhatIsDrawn) {
  PutSheet("three.png", 3, 1, 8, 8, {kRed, kGreen, kBlue});
  // A pattern past the cells (as a save can hold) shows the last cell.
  Show(1, "three.png", ShowArgs{.divisionsX = 3, .x = 10, .y = 10});
  Picture(1)->pattern = 5;
  DrawBands();
  EXPECT_EQ(Pixel(12, 12), kBlue);
  // No cells: nothing drawn, the box recorded all the same.
  Picture(1)->patternCells.clear();
  Picture(1)->x = 30;
  DrawBands();
  EXPECT_EQ(Pixel(32, 12), kBlack);
  EXPECT_EQ(Picture(1)->drawnLeft, 30);
  // Opacity 0, computed only: the box is recorded, nothing drawn.
  ResetPictures();
  Show(2, "white.png", ShowArgs{.x = 40, .y = 40, .opacity = 0});
  Picture(2)->lastDrawnOpacity = -1;
  Picture(2)->Draw(false);
  EXPECT_EQ(Picture(2)->drawnLeft, 40);
  EXPECT_EQ(Picture(2)->drawnBottom, 48);
  EXPECT_EQ(Picture(2)->lastDrawnOpacity, -1);
  // Off the screen: a right edge at -1 is not drawn; a bottom edge at -5
  // still is (the top limit is -10).
  const struct {
    int32_t x, y;
    bool drawn;
  } edges[] = {{-9, 20, false}, {-8, 20, true}, {20, -13, true}, {20, -18, true}, {20, -19, false}, {320, 20, true}, {321, 20, false}};
  for (const auto& e : edges) {
    ResetPictures();
    Show(3, "white.png", ShowArgs{.x = e.x, .y = e.y});
    Picture(3)->lastDrawnOpacity = -1;
    DrawBands();
    EXPECT_EQ(Picture(3)->lastDrawnOpacity == 255, e.drawn) << e.x << "," << e.y;
  }
}

TEST_F(PictureFormsTest, PicturesBelowZeroDarkenWithTheScreenTone) {
  g_SystemState.tone.current = {-100, 0, 50};
  const struct {
    int32_t number, version;
    uint32_t colour;
  } cases[] = {{-5, 306, 0xFF9BFFFFu}, {-5, 305, kWhite}, {5, 330, kWhite}};
  for (const auto& c : cases) {
    ResetPictures();
    g_BasicGameData.DataVersion() = static_cast<int16_t>(c.version);
    Show(c.number, "white.png", At(10, 10));
    DrawBands();
    EXPECT_EQ(Pixel(12, 12), c.colour) << c.number << " at version " << c.version;
  }
}

TEST_F(PictureFormsTest, AWholeTurnDrawsUnturnedOnlyWhenBothAnglesAgree) {
  ShowArgs a = At(40, 40);
  a.angle = 3600;
  Show(1, "quad.png", a);
  Game_Picture& p = *Picture(1);
  EXPECT_EQ(ComputePictureGeometry(p).kind, PictureGeometry::Kind::Image);
  p.angleFrom = 0;
  p.remainingFrames = p.totalFrames = 10;
  EXPECT_EQ(ComputePictureGeometry(p).kind, PictureGeometry::Kind::TurnedImage);
  // A four-corner picture at a whole turn records no box.
  ShowTransformedPictureRange(2, 2, "quad.png", 1, 1, {10, 10, 30, 10, 10, 20, 30, 20}, 1, 255, 0, 0,
                              kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kPictureNeutralTint, 0,
                              false);
  Picture(2)->Draw(false);
  EXPECT_EQ(Picture(2)->drawnLeft, -10000);
  EXPECT_EQ(Picture(2)->drawnBottom, -10000);
}

TEST_F(PictureFormsTest, OldDataTurnsWithOneScale) {
  // Before editor version 230 a turned picture has one scale: its zoomX,
  // or its zoomY where zoomX is 100.
  ShowArgs a = At(60, 40);
  a.anchor = 1;
  a.zoomX = 100, a.zoomY = 300;
  a.angle = 1800;
  g_BasicGameData.DataVersion() = 229;
  Show(1, "quad.png", a);
  DrawBands();
  // Tripled both ways: 48 x 36 about (60, 40).
  EXPECT_EQ(Pixel(60 - 23, 40 - 17), kYellow);
  EXPECT_EQ(Pixel(60 + 23, 40 + 17), kRed);
  g_BasicGameData.DataVersion() = 330;
  DrawBands();
  // Newer data: 16 x 36.
  EXPECT_EQ(Pixel(60 - 23, 40 - 17), kBlack);
  EXPECT_EQ(Pixel(60 + 7, 40 + 17), kRed);
}

// Before editor version 230 a turned TopCenter or BottomCenter picture
// turns about the point half its width right of its position, on the
// position's row (TopCenter) or its height above (BottomCenter); newer data
// turns every anchor about the middle of its anchored box.
TEST_F(PictureFormsTest, OldDataTurnsTopAndBottomCentredPicturesBesideTheirPosition) {
  const struct {
    int32_t version, anchor;
    int32_t centreX, centreY;
  } cases[] = {{229, 5, 60 + 8, 40}, {229, 6, 60 + 8, 40 - 12}, {330, 5, 60, 40 + 6}, {330, 6, 60, 40 - 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " anchor " + std::to_string(c.anchor));
    ResetPictures();
    g_BasicGameData.DataVersion() = static_cast<int16_t>(c.version);
    ShowArgs a = At(60, 40);
    a.anchor = c.anchor;
    a.angle = 1800;
    Show(1, "quad.png", a);
    DrawBands();
    // Half a turn: the 16 x 12 image about the centre, red now bottom right.
    int left = 1000, top = 1000, right = -1, bottom = -1;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 130; ++x)
        if (Pixel(x, y) != kBlack) left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    EXPECT_EQ(left, c.centreX - 8);
    EXPECT_EQ(right, c.centreX + 7);
    EXPECT_EQ(top, c.centreY - 6);
    EXPECT_EQ(bottom, c.centreY + 5);
    EXPECT_EQ(Pixel(c.centreX + 4, c.centreY + 3), kRed);
    EXPECT_EQ(Pixel(c.centreX - 4, c.centreY - 3), kYellow);
  }
}

TEST_F(PictureFormsTest, MapFollowingPicturesWrapOnLoopingMaps) {
  // A looping map of 20 tiles of 16 pixels on a 320-pixel screen.
  g_Map.mapData.header.width = 20;
  g_Map.mapData.header.height = 15;
  g_Map.loopX = 1;
  ShowArgs a = At(29, 10);
  a.flags = kPictureFlagFollowsMap;
  Show(1, "white.png", a);
  g_Map.scrollX = 32 * 4;
  DrawBands();
  // Left edge at -3 after the scroll: drawn one map width on, at 317.
  EXPECT_EQ(Picture(1)->drawnLeft, 317);
  EXPECT_EQ(Picture(1)->effectOffsetX, 320);
  EXPECT_EQ(Pixel(318, 12), kWhite);
  // Without the loop it stays where the scroll put it.
  g_Map.loopX = 0;
  DrawBands();
  EXPECT_EQ(Picture(1)->drawnLeft, -3);
  EXPECT_EQ(Picture(1)->effectOffsetX, 0);
  EXPECT_EQ(Pixel(2, 12), kWhite);
  g_Map.mapData.header.width = g_Map.mapData.header.height = 0;
  g_Map.scrollX = 0;
}

TEST_F(PictureFormsTest, WindowBoxEdgesByAnchor) {
  // A 31 x 21 box at zoom 150 (46.5 x 31.5) placed at (50, 40): left and
  // top anchors round the far edge, centred rows do not, right and bottom
  // anchors end at the position, and the centred columns of TopCenter and
  // BottomCenter measure from their truncated near edge.
  const struct {
    int32_t anchor;
    double left, right, top, bottom;
  } cases[] = {{0, 50, 97, 40, 72}, {1, 26, 73, 24, 55}, {2, 50, 97, 8, 40}, {3, 3, 50, 40, 72},
               {4, 3, 50, 8, 40},   {5, 26, 72, 40, 71}, {6, 26, 72, 8, 40}};
  for (const auto& c : cases) {
    ResetPictures();
    ShowArgs a = At(50, 40);
    a.divisionsX = 31, a.divisionsY = 21, a.zoomX = a.zoomY = 150, a.anchor = c.anchor;
    Show(1, "<SQUARE>", a, true);
    Picture(1)->Draw(false);
    const Game_Picture& p = *Picture(1);
    EXPECT_EQ(p.drawnLeft, c.left) << "anchor " << c.anchor;
    EXPECT_EQ(p.drawnRight, c.right) << "anchor " << c.anchor;
    EXPECT_EQ(p.drawnTop, c.top) << "anchor " << c.anchor;
    EXPECT_EQ(p.drawnBottom, c.bottom) << "anchor " << c.anchor;
  }
}

}  // namespace
}  // namespace picturetest
