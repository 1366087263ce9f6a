// Panorama and fog: loading by file and by settings text, the scroll by
// speed, frame rate and parallax, the wrapped draw, and the fog's blend.
#include "mapworld/drawing/map_layers.h"

#include "services/game_ini.h"
#include "tests/mapworld/drawing_fixture.h"

namespace {

using drawtest::kScreenH;
using drawtest::kScreenW;
using maptest::BlankMap;

// Indexes into g_SystemState.Value, where the layers read their speeds, blend and opacity and
// where a settings text writes its numbers.
constexpr int32_t kSysFogSpeedX = 62, kSysFogBlend = 64, kSysFogOpacity = 65, kSysPanoramaSpeedX = 67,
                  kSysPanoramaSpeedY = 68;
// Four different opaque colours, none of them black, so one pixel tells which quadrant of the
// image landed there or that nothing was drawn.
constexpr uint32_t kTopLeft = 0xFF204060u, kTopRight = 0xFF608020u, kBottomLeft = 0xFFA0C0E0u,
                   kBottomRight = 0xFFE0A060u;

// Holds one layer of each kind and a four-quadrant image as large as the 64 x 48 screen. A layer's
// offsets count eighths of a pixel, so one image is 512 wide and 384 high in those units.
class LayerTest : public drawtest::MapDrawTest {
 protected:
  // The base SetUp runs first: it sets the data folder and screen size and empties the graphic
  // cache before the image is written and the map entered.
  void SetUp() override {
    MapDrawTest::SetUp();
    // Four quadrants of the screen's size.
    Put("Data/Sky.png", imagefiles::CellSheet(2, 2, kScreenW / 2, kScreenH / 2,
                                              {kTopLeft, kTopRight, kBottomLeft, kBottomRight}));
    Enter(BlankMap(4, 3), Sheet({0}));
  }
  // Takes a bare name or a settings text with more lines. Nothing loads here: the raised flag
  // makes the next Draw take the text, so tests draw once before they look at the layer.
  void SetPanoramaFile(const std::string& text) {
    g_SystemState.variables.panoramaFile = text;
    g_PanoramaFileChanged = 1;
  }
  void SetFogFile(const std::string& text) {
    g_SystemState.variables.fogFile = text;
    g_FogFileChanged = 1;
  }
  MapLayer panorama{MapLayer::Kind::Panorama};
  MapLayer fog{MapLayer::Kind::Fog};
};

// At speed 8 both kinds move 8 eighths, one pixel, a frame at ratio 1. At ratio 2 the panorama's
// step doubles to 16 while the fog's halves to 4.
TEST_F(LayerTest, SpeedsPerFrameAtBothFrameRates) {
  const struct {
    bool isFog;
    int32_t frameRatio, eighthsPerFrame;
  } cases[] = {{false, 1, 8}, {false, 2, 16}, {true, 1, 8}, {true, 2, 4}};
  for (const auto& c : cases) {
    g_FrameRatio = c.frameRatio;
    // A new layer for each case starts from offset 0. Three steps reach at most 48 eighths, far
    // below the 512 where the image would wrap.
    MapLayer layer(c.isFog ? MapLayer::Kind::Fog : MapLayer::Kind::Panorama);
    if (c.isFog) SetFogFile("Sky.png"); else SetPanoramaFile("Sky.png");
    layer.Draw();
    g_SystemState.Value(c.isFog ? kSysFogSpeedX : kSysPanoramaSpeedX) = 8;
    for (int i = 0; i < 3; ++i) layer.UpdateScroll();
    EXPECT_EQ(layer.offsetX, 3 * c.eighthsPerFrame) << (c.isFog ? "fog" : "panorama") << " at ratio " << c.frameRatio;
  }
}

// The image moves against the scroll, and a negative offset wraps by the image's width. Scrolled
// 32 pixels, parallax 1 gives -32, which wraps to 32; parallax 2 takes half, -16, which wraps to
// 48; -2 moves the other way, to 16; 0 stays put.
TEST_F(LayerTest, ParallaxFollowsAShareOfTheMapScroll) {
  const struct {
    int32_t parallax, offsetPixels;
  } cases[] = {{0, 0}, {1, kScreenW - 32}, {2, kScreenW - 16}, {-2, 16}};
  for (const auto& c : cases) {
    SetPanoramaFile("Sky.png");
    panorama.Draw();
    g_SystemState.panoramaParallax = c.parallax;
    g_Map.scrollX = 32 * 4;  // 32 pixels right
    panorama.UpdateScroll();
    // The offset is in eighths, so dividing by 8 gives pixels.
    EXPECT_EQ(panorama.offsetX / 8, c.offsetPixels) << "parallax " << c.parallax;
  }
}

TEST_F(LayerTest, TheImageWrapsAtItsOffset) {
  SetPanoramaFile("Sky.png");
  panorama.Draw();
  // 8 pixels right and 4 down, written straight into the layer so the draw is tested apart from
  // the scroll.
  panorama.offsetX = 8 * 8;
  panorama.offsetY = 4 * 8;
  panorama.Draw();
  EXPECT_EQ(At(0, 0), kBottomRight) << "the image's last columns and rows wrap to the top left";
  EXPECT_EQ(At(8, 4), kTopLeft);
  // Screen pixel (63, 47) less the offset is image pixel (55, 43), past the middle at (32, 24)
  // both ways.
  EXPECT_EQ(At(kScreenW - 1, kScreenH - 1), kBottomRight);
  EXPECT_TRUE(golden::MatchesGolden("panorama_wrap"));
}

// Zoomed, an image at rest keeps its quadrants meeting at the zoom centre:
// no offset of its own is made up.
TEST_F(LayerTest, AZoomedImageAtRestIsNotShifted) {
  SetPanoramaFile("Sky.png");
  panorama.Draw();
  g_Map.zoom = 200;
  // The zoom centre is put at the screen's middle, where the quadrants meet unzoomed, so the four
  // pixels around it must keep their colours at 200 percent.
  g_Map.viewX = kScreenW / 2;
  g_Map.viewY = kScreenH / 2;
  // The second frame would show an offset that builds up from one draw to the next.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    panorama.Draw();
    EXPECT_EQ(panorama.offsetX, 0);
    EXPECT_EQ(panorama.offsetY, 0);
    EXPECT_EQ(At(kScreenW / 2 - 1, kScreenH / 2 - 1), kTopLeft);
    EXPECT_EQ(At(kScreenW / 2, kScreenH / 2 - 1), kTopRight);
    EXPECT_EQ(At(kScreenW / 2 - 1, kScreenH / 2), kBottomLeft);
    EXPECT_EQ(At(kScreenW / 2, kScreenH / 2), kBottomRight);
  }
}

// The lines are name, horizontal speed, vertical speed and parallax. The first text stops after
// the horizontal speed, so the vertical speed keeps its 7; in the second the parallax of 5000 is
// capped at 999.
TEST_F(LayerTest, SettingsTextsSetOnlyTheLinesTheyHave) {
  g_SystemState.Value(kSysPanoramaSpeedY) = 7;
  SetPanoramaFile("Sky.png\n16");
  panorama.Draw();
  // The stored text is cut down to the bare name once its settings have been taken.
  EXPECT_EQ(g_SystemState.variables.panoramaFile, "Sky.png");
  EXPECT_EQ(g_SystemState.Value(kSysPanoramaSpeedX), 16);
  EXPECT_EQ(g_SystemState.Value(kSysPanoramaSpeedY), 7);
  SetPanoramaFile("Sky.png\n1\n2\n5000");
  panorama.Draw();
  EXPECT_EQ(g_SystemState.panoramaParallax, 999);
  EXPECT_EQ(panorama.number, -2);
}

TEST_F(LayerTest, AFogSettingsTextWithCrLfLoadsItsFile) {
  // Splitting at the line feed alone would leave a carriage return on the name, and the file would
  // not be found.
  SetFogFile("Sky.png\r\n8\r\n0\r\n0");
  fog.Draw();
  EXPECT_NE(fog.entry, -1) << "the name has no trailing carriage return";
  EXPECT_EQ(g_SystemState.variables.fogFile, "Sky.png");
  EXPECT_EQ(g_SystemState.Value(kSysFogSpeedX), 8);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// Draw leaves its blend mode set, so the test reads it back afterwards. Opacity is held to 0 to
// 255: 300 becomes 255 and -5 becomes 0.
TEST_F(LayerTest, FogBlendAndOpacity) {
  SetFogFile("Sky.png");
  const struct {
    int32_t setting, opacity, mode, parameter;
  } cases[] = {{0, 300, Platform::kBlendAlpha, 255}, {1, 100, Platform::kBlendAdd, 100},
               {2, -5, Platform::kBlendSubtract, 0}, {7, 50, Platform::kBlendMultiply, 50}};
  for (const auto& c : cases) {
    g_SystemState.Value(kSysFogBlend) = c.setting;
    g_SystemState.Value(kSysFogOpacity) = c.opacity;
    fog.Draw();
    int mode = -1, parameter = -1;
    Platform::GetBlendMode(&mode, &parameter);
    EXPECT_EQ(mode, c.mode) << c.setting;
    EXPECT_EQ(parameter, c.parameter) << c.setting;
  }
}

TEST_F(LayerTest, MissingAndEmptyFiles) {
  g_SystemState.Value(66) = -2;  // by file, with no file named: nothing, quietly
  panorama.Draw();
  EXPECT_EQ(panorama.entry, -1);
  EXPECT_TRUE(RecordedErrorReports().empty());
  SetPanoramaFile("Nowhere.png");
  panorama.Draw();
  EXPECT_EQ(panorama.entry, -1);
  // Unlike the unnamed file above, a named one that is missing is reported.
  EXPECT_EQ(RecordedErrorReports().back().line1, "遠景画像が変更されましたが、以下の画像はありません！");
}

TEST_F(LayerTest, AViewJumpWithParallaxKeepsTheImageCoveringTheScreen) {
  // Parallax 1 follows the map's scroll: a jump far to the right or left
  // must leave the offsets within one image, or a strip stays uncovered.
  for (const int32_t scrollPixels : {0, 1000, 12345, -777}) {
    // The same scroll is used both ways, though the image wraps at 64 pixels across and 48 down.
    // Negative scrolls must also end in an offset of 0 or more.
    SCOPED_TRACE(scrollPixels);
    SetPanoramaFile("Sky.png\n0\n0\n1");
    panorama.Draw();
    g_Map.scrollX = scrollPixels * 4;
    g_Map.scrollY = scrollPixels * 4;
    panorama.UpdateScroll();
    EXPECT_GE(panorama.offsetX, 0);
    EXPECT_LT(panorama.offsetX, 8 * kScreenW);
    EXPECT_GE(panorama.offsetY, 0);
    EXPECT_LT(panorama.offsetY, 8 * kScreenH);
    // Blacked out first, so an uncovered strip shows as black at one of the corners read below.
    Clear();
    panorama.Draw();
    EXPECT_NE(At(0, 0), drawtest::kBlack);
    EXPECT_NE(At(kScreenW - 1, 0), drawtest::kBlack);
    EXPECT_NE(At(0, kScreenH - 1), drawtest::kBlack);
  }
}

// A view far down a tall map (1.5 billion quarter pixels, about row
// 7,800,000 at 48-pixel tiles) moves a panorama following it as a view the
// same way down the image does: twice the scroll overflowed, and the image
// stood at another offset.
TEST_F(LayerTest, AViewFarDownATallMapShiftsTheParallaxPanoramaAsANearOneDoes) {
  // Doubled, this is 3,000,000,000, past the 2,147,483,647 an int32_t holds. Wrapping at 32 bits
  // would shift the result by 256 eighths, or 32 pixels, within the 384 of one image.
  constexpr int32_t kFarScroll = 1500000000;
  const int32_t imageEighths = 8 * kScreenH;
  for (const int32_t parallax : {1, 2, -2}) {
    SCOPED_TRACE(parallax);
    // Loads the image again, then sets parallax and scroll before UpdateScroll, which works the
    // offset out from both.
    auto offsetAt = [&](int32_t scroll) {
      SetPanoramaFile("Sky.png");
      panorama.Draw();
      g_SystemState.panoramaParallax = parallax;
      g_Map.scrollY = scroll;
      panorama.UpdateScroll();
      return panorama.offsetY;
    };
    // 1,500,000,000 is 3,906,250 times 384, so the near view is at scroll 0 and both offsets must
    // agree there.
    EXPECT_EQ(offsetAt(kFarScroll), offsetAt(kFarScroll % imageEighths));
  }
}

// With the soft mode on, full opacity is drawn as alpha 254 for both kinds. With it off, the
// panorama is drawn without blending and the fog with alpha 255.
TEST_F(LayerTest, SoftwareRenderingFromGameIniBlendsFullOpacity) {
  struct Case {
    int32_t softMode;
    bool isFog;
    int mode, parameter;
  } cases[] = {{0, false, Platform::kBlendNone, 255}, {1, false, Platform::kBlendAlpha, 254},
               {0, true, Platform::kBlendAlpha, 255}, {1, true, Platform::kBlendAlpha, 254}};
  const int32_t saved = g_GameIni.softModeFlag;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "soft mode " << c.softMode << (c.isFog ? " fog" : " panorama"));
    g_GameIni.softModeFlag = c.softMode;
    g_SystemState.Value(kSysFogBlend) = 0;
    g_SystemState.Value(kSysFogOpacity) = 255;
    MapLayer layer(c.isFog ? MapLayer::Kind::Fog : MapLayer::Kind::Panorama);
    if (c.isFog) SetFogFile("Sky.png"); else SetPanoramaFile("Sky.png");
    // A mode and parameter that no case expects, so a Draw that set neither could not pass on what
    // was left over.
    Platform::SetBlendMode(Platform::kBlendAdd, 7);
    layer.Draw();
    int mode = -1, parameter = -1;
    Platform::GetBlendMode(&mode, &parameter);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(parameter, c.parameter);
  }
  // g_GameIni is shared by the whole program, so its flag is put back for the tests that follow.
  g_GameIni.softModeFlag = saved;
}

}  // namespace
