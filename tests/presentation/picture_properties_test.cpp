// Picture properties: positions, sizes and changes in progress read halfway
// through a move, four-corner positions summed as the editor's player sums
// them, map-following offsets, window sizes, the mouse-over test of plain,
// turned and four-corner pictures (and of old data), movie time and length,
// and F2's copy of the choice row or the pointed text picture.
#include "input/input_manager.h"
#include "platform/system.h"
#include "presentation/pictures/picture_movie.h"
#include "presentation/pictures/picture_properties.h"
#include "presentation/pointed_text_copy.h"
#include "services/game_ini.h"
#include "presentation/text/text_expansion.h"
#include "services/text/text_encoding.h"
#include "tests/presentation/pictures_fixture.h"
#include "tests/support/movie_writer.h"

namespace picturetest {
namespace {

using Prop = PictureProperty;

constexpr int32_t kCenterAnchor = 1;
constexpr int32_t kTurnedTestVersion = 330, kOldDataVersion = 229;
constexpr int32_t kSysPictureTextSpeed = 11, kOneCharacterAFrame = 30;

int32_t Get(int32_t number, Prop property) {
  Game_Picture* p = g_PictureList.Find(number);
  return p ? p->GetProperty(static_cast<int32_t>(property)) : -999;
}

class PicturePropertyTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    PutSheet("box.png", 1, 1, 20, 10, {kRed});
    PutSheet("square.png", 1, 1, 20, 20, {kGreen});
    g_BasicGameData.DataVersion() = kTurnedTestVersion;
    g_Input.mouseX = g_Input.mouseY = 0;
  }
  void TearDown() override {
    g_Map.scrollX = g_Map.scrollY = 0;
    g_GameIni = GameIniSettings();
    PictureTest::TearDown();
  }
  static ShowArgs At(int32_t x, int32_t y) {
    ShowArgs a;
    a.x = x, a.y = y;
    return a;
  }
  static void ShowCorners(int32_t number, const std::string& source, const std::array<int32_t, 8>& corners) {
    ShowTransformedPictureRange(number, number, source, 1, 1, corners, 1, 255, 0, 0, kPictureKeepValue,
                                kPictureKeepValue, kPictureKeepValue, 0, kPictureNeutralTint, 0, false);
  }
  static void ShowText(int32_t number, const std::string& text, int32_t x, int32_t y) {
    ShowTextPictureRange(number, number, text, x, y, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false);
  }
  static int32_t MouseOverAt(int32_t number, int32_t x, int32_t y) {
    g_Input.mouseX = x, g_Input.mouseY = y;
    return Get(number, Prop::MouseOver);
  }
  static std::string Clipboard() { return WideToUtf8(Platform::GetClipboardTextW()); }
};

TEST_F(PicturePropertyTest, ValuesHalfwayThroughAMove) {
  Show(1, "box.png", At(10, 20));
  // To (20, 40), opacity 55, zoom 200 x 50, angle 40 degrees over 4 frames;
  // one frame later a quarter of the way.
  Picture(1)->Move(20, 40, kPictureKeepValue, 55, kPictureKeepBlend, 4, 200, 50, 400, kPictureKeepTint, 0, false);
  Step();
  ASSERT_EQ(Picture(1)->remainingFrames, 3);
  const struct {
    Prop property;
    int32_t value;
  } cases[] = {
      {Prop::X, 12},  // 12.5 truncated
      {Prop::Y, 25},
      {Prop::Width, 20},  // the cell, zoom not applied
      {Prop::Height, 10},
      {Prop::Pattern, 1},
      {Prop::Opacity, 205},
      {Prop::Angle, 100},
      {Prop::Zoom, 125},  // zoom X, as it is not 100
      {Prop::ZoomX, 125},
      {Prop::ZoomY, 87},  // 87.5 truncated
      {Prop::Visible, 1},
      {Prop::TextFinished, -1},  // no text
      {Prop::CornerX1, -1},      // no corners
      {Prop::CornerY4, -1},
      {Prop::DrawOrderKey, 0},
      {static_cast<Prop>(24), -1},
      {static_cast<Prop>(-1), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(1, c.property), c.value) << static_cast<int32_t>(c.property);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Get(1, Prop::X), 20);
  EXPECT_EQ(Get(1, Prop::Opacity), 55);
}

TEST_F(PicturePropertyTest, ZoomReadsYOnlyWhereXIsExactly100) {
  ShowArgs a = At(0, 0);
  a.zoomX = 100, a.zoomY = 50;
  Show(1, "box.png", a);
  a.zoomX = 120;
  Show(2, "box.png", a);
  EXPECT_EQ(Get(1, Prop::Zoom), 50);
  EXPECT_EQ(Get(2, Prop::Zoom), 120);
}

TEST_F(PicturePropertyTest, MapFollowingPicturesReadScreenPositions) {
  // Scroll -6 quarter pixels: the map offset is -6 / 4 = -1 (truncated), so
  // the show stores 29 and the property reads 30 again.
  g_Map.scrollX = -6;
  ShowArgs a = At(30, 5);
  a.flags = kPictureFlagFollowsMap;
  Show(1, "box.png", a);
  EXPECT_EQ(Picture(1)->x, 29);
  EXPECT_EQ(Get(1, Prop::X), 30);
  EXPECT_EQ(Get(1, Prop::Y), 5);
}

TEST_F(PicturePropertyTest, FourCornerPositionsSumTruncatedCorners) {
  ShowCorners(1, "box.png", {10, 4, 20, 4, 10, 14, 20, 14});
  Picture(1)->MoveTransformed({11, 5, 21, 5, 11, 15, 21, 15}, kPictureKeepValue, kPictureKeepValue,
                              kPictureKeepBlend, 2, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue,
                              kPictureKeepTint, 0, false);
  Step();
  // Corners x 10.5, 20.5, 10.5, 20.5: the sum truncated at each step is
  // 10, 30, 40, 60, so X is 15; y 4.5, 4.5, 14.5, 14.5 gives 4, 8, 22, 36.
  const struct {
    Prop property;
    int32_t value;
  } cases[] = {
      {Prop::X, 15},
      {Prop::Y, 9},
      {Prop::CornerX1, 10},
      {Prop::CornerY1, 4},
      {Prop::CornerX2, 20},
      {Prop::CornerY3, 14},
      {Prop::CornerX4, 20},
      {Prop::CornerY4, 14},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(1, c.property), c.value) << static_cast<int32_t>(c.property);
}

TEST_F(PicturePropertyTest, WindowSizeIsItsDivisionsZoomed) {
  ShowArgs a = At(0, 0);
  a.divisionsX = 100, a.divisionsY = 40;
  a.zoomX = a.zoomY = 150;
  Show(1, "<SQUARE>", a, true);
  ASSERT_NE(Picture(1), nullptr);
  EXPECT_EQ(Get(1, Prop::Width), 150);
  EXPECT_EQ(Get(1, Prop::Height), 60);
}

TEST_F(PicturePropertyTest, FadingOutIsVisibleUntilItsLastFrame) {
  Show(1, "box.png");
  Picture(1)->Erase(2, 0, kPictureKeepTint);
  EXPECT_EQ(Get(1, Prop::Visible), 1);
  Step();
  EXPECT_EQ(Get(1, Prop::Visible), 1);
  Step();
  // Gone from the list, or still listed with no frames left: not visible.
  EXPECT_NE(Get(1, Prop::Visible), 1);
}

// A picture whose image did not load shows nothing: not visible.
TEST_F(PicturePropertyTest, APictureWhoseImageDidNotLoadIsNotVisible) {
  Show(1, "missing.png");
  EXPECT_NE(Get(1, Prop::Visible), 1);
}

TEST_F(PicturePropertyTest, TextFinishedOnceTheRevealReachesTheEnd) {
  // One character a frame: the frame's advance taken off the position
  // reached, plus one, meets the length when the last character shows.
  g_SystemState.Value(kSysPictureTextSpeed) = kOneCharacterAFrame;
  ShowText(1, "abcdefghij", 0, 0);
  DrawBands();  // lays the text out
  std::vector<int32_t> finished;
  for (int i = 0; i < 11; ++i) {
    finished.push_back(Get(1, Prop::TextFinished));
    Step();
    DrawBands();
  }
  EXPECT_EQ(finished, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(PicturePropertyTest, MouseOverPlainTurnedAndFourCornerPictures) {
  Show(1, "box.png", At(40, 40));  // 40..60 x 40..50
  ShowArgs turned = At(100, 100);
  turned.anchor = kCenterAnchor;
  turned.angle = 450;  // a diamond about (100, 100), half-diagonal 14.1
  Show(2, "square.png", turned);
  // Corners 1, 2, 3 span a triangle; corner 4 lies inside it, so the
  // bounding box holds points the picture does not cover.
  ShowCorners(3, "square.png", {200, 100, 240, 100, 200, 140, 204, 104});
  const struct {
    int32_t number, x, y, now, oldData;
  } cases[] = {
      {1, 40, 40, 1, 1},  {1, 60, 50, 1, 1},    {1, 39, 45, 0, 0},    {1, 61, 45, 0, 0},
      {2, 100, 100, 1, 1}, {2, 112, 100, 1, 0}, {2, 108, 92, 0, 1},  // tip of the diamond; corner of the box
      {3, 210, 110, 1, 1}, {3, 230, 130, 0, 1}, {3, 199, 110, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MouseOverAt(c.number, c.x, c.y), c.now) << c.number << " at " << c.x << "," << c.y;
  // Data of editor version 229 tests every picture against its box.
  g_BasicGameData.DataVersion() = kOldDataVersion;
  for (const auto& c : cases)
    EXPECT_EQ(MouseOverAt(c.number, c.x, c.y), c.oldData) << c.number << " at " << c.x << "," << c.y << " (old)";
  Picture(1)->Erase(0, 0, kPictureKeepTint);
  EXPECT_NE(MouseOverAt(1, 50, 45), 1);
}

TEST_F(PicturePropertyTest, BowTieIsUnderTheMouseInsideEitherTriangle) {
  // Corners 1 (0,0) 2 (40,0) 3 (40,40) 4 (0,40): drawn 1-2-4-3, crossing.
  ShowCorners(1, "square.png", {60, 60, 100, 60, 100, 100, 60, 100});
  EXPECT_EQ(MouseOverAt(1, 80, 65), 1);
  EXPECT_EQ(MouseOverAt(1, 65, 80), 1);
  EXPECT_EQ(MouseOverAt(1, 80, 101), 0);
}

TEST_F(PicturePropertyTest, MovieTimeAndLength) {
  moviefiles::MovieSpec recipe;
  recipe.framesPerSecond = 10;
  recipe.keyframeInterval = 2;
  recipe.frameColors = {0xE02020, 0x20E020, 0x2020E0, 0x808080};
  const std::vector<uint8_t> bytes = moviefiles::SolidColorMovie(recipe);
  ASSERT_FALSE(bytes.empty());
  Put("Data/clip.avi", bytes);
  Show(1, "clip.avi");
  ASSERT_EQ(Picture(1)->isMovie, 1);
  EXPECT_EQ(Get(1, Prop::MovieLength), 400);
  ApplyPictureMovieSeek(*Picture(1), 120);
  EXPECT_EQ(Get(1, Prop::MovieTime), 120);
  // Halted 20 ms before its end, it reads its full length.
  ApplyPictureMovieSeek(*Picture(1), 380);
  ApplyPictureMovieSpeed(*Picture(1), 0);
  EXPECT_EQ(Get(1, Prop::MovieTime), 400);
}

class PointedTextCopyTest : public PicturePropertyTest {
 protected:
  void SetUp() override {
    PicturePropertyTest::SetUp();
    g_GameIni.selectedTextToClipBoardF2 = 1;
    g_GameIni.clipBoardUse = 1;
    Platform::SetClipboardTextW(u"before");
    g_RuntimeState.choiceCursorRow = -1;
  }
  // Text pictures as the frame shows them: updated and drawn.
  static void Frame() {
    Step();
    DrawBands();
  }
};

TEST_F(PointedTextCopyTest, ChoiceRowTextWithoutItsCodes) {
  // A colour code inside the row: the row holds its marker, the copy not.
  g_RuntimeState.choiceRowTexts[1] = ExpandControlCodes("Go \\c[2]east", ExpansionSource{});
  ASSERT_NE(g_RuntimeState.choiceRowTexts[1], "Go east");
  g_RuntimeState.choiceCursorRow = 1;
  ShowText(1, "picture", 0, 0);
  Frame();
  g_Input.mouseX = g_Input.mouseY = 2;
  CopyPointedTextToClipboard();
  EXPECT_EQ(Clipboard(), "Go east");
}

TEST_F(PointedTextCopyTest, HighestNumberedVisibleTextPictureUnderTheMouse) {
  ShowText(1, "low", 10, 10);
  ShowText(2, "high", 10, 10);
  ShowText(3, "elsewhere", 200, 200);
  Show(4, "box.png", At(0, 0));  // an image above them all is not text
  g_RuntimeState.choiceCursorRow = 11;  // rows past the tenth are not copied
  Frame();
  g_Input.mouseX = 12, g_Input.mouseY = 12;
  CopyPointedTextToClipboard();
  EXPECT_EQ(Clipboard(), "high");
  // Picture 2 drawn fully transparent is skipped.
  Picture(2)->Move(kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, 0, kPictureKeepBlend, 0,
                   kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, kPictureKeepTint, 0, true);
  Frame();
  CopyPointedTextToClipboard();
  EXPECT_EQ(Clipboard(), "low");
}

TEST_F(PointedTextCopyTest, NothingCopiedWhereNotAllowedOrNothingQualifies) {
  ShowText(1, "text", 10, 10);
  Frame();
  g_Input.mouseX = 12, g_Input.mouseY = 12;
  const struct {
    int32_t f2, use, choiceRow;
    const char* choiceText;
  } cases[] = {
      {1, 0, -1, ""},      // clipboard use off
      {0, 1, -1, ""},      // F2 copy off
      {1, 1, 0, ""},       // an empty choice row copies nothing, and no picture is tried
  };
  for (const auto& c : cases) {
    g_GameIni.selectedTextToClipBoardF2 = c.f2;
    g_GameIni.clipBoardUse = c.use;
    g_RuntimeState.choiceCursorRow = c.choiceRow;
    g_RuntimeState.choiceRowTexts[0] = c.choiceText;
    CopyPointedTextToClipboard();
    EXPECT_EQ(Clipboard(), "before") << c.f2 << c.use << c.choiceRow;
  }
  // A text picture never drawn is skipped.
  g_GameIni.selectedTextToClipBoardF2 = 1, g_GameIni.clipBoardUse = 1;
  g_RuntimeState.choiceCursorRow = -1;
  ShowText(2, "undrawn", 10, 10);
  CopyPointedTextToClipboard();
  EXPECT_EQ(Clipboard(), "text");
}

}  // namespace
}  // namespace picturetest
