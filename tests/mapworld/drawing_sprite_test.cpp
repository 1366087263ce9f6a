// Character sprites on a real map: the cell by layout, direction and
// pattern, blends, the bush halves, colour effects, overlays, tile graphics,
// and a failed image that no longer hides the character for good.
#include "mapworld/drawing/character_sprite.h"
#include "services/game_ini.h"

#include "tests/mapworld/drawing_fixture.h"

namespace {

using drawtest::BaseColour;
using drawtest::CellColour;
using drawtest::kBlack;
using drawtest::kTile;
using maptest::BlankMap;

constexpr int32_t kBushFlag = 0x40;
constexpr size_t kPatternSetting = 7;

class SpriteTest : public drawtest::MapDrawTest {
 protected:
  void SetUp() override {
    MapDrawTest::SetUp();
    Enter(BlankMap(4, 3), Sheet({0, kBushFlag}));
    g_Player.graphicFile = "Hero.png";
    PlacePlayer(2, 2);  // tile (1, 1): the cell covers x 16..32, y 8..32
    g_CharacterGraphicsChanged = 0;
  }
  // Draws the ground (base tile 0), then the player.
  void DrawPlayer(CharacterSprite& sprite) {
    gfxtest::FillBack(BaseColour(0));
    Platform::SetDrawTint(255, 255, 255);
    sprite.Draw();
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::SetDrawTint(255, 255, 255);
  }
  static uint32_t Subtract(uint32_t a, uint32_t b) {
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) out |= static_cast<uint32_t>(std::max(0, gfxtest::Channel(a, s) - gfxtest::Channel(b, s))) << s;
    return out;
  }
  static uint32_t Add(uint32_t a, uint32_t b) {
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) out |= static_cast<uint32_t>(std::min(255, gfxtest::Channel(a, s) + gfxtest::Channel(b, s))) << s;
    return out;
  }
};

TEST_F(SpriteTest, CellByLayoutDirectionAndPattern) {
  CharacterSprite sprite(&g_Player);
  const struct {
    int patterns, layout, columns;
    bool eight, animating;
    int16_t direction, pattern;
    int32_t cell;
  } cases[] = {
      {5, 0, 10, true, false, 9, 2, 38},   // up-right: right half of row 3
      {5, 0, 10, true, false, 1, 0, 6},    // down-left: right half of row 0
      {3, 0, 3, false, false, 6, 2, 9},
      {3, 1, 4, false, false, 4, 2, 5},    // standing: the standing cell
      {3, 1, 4, false, true, 4, 2, 8},     // walking: pattern + 2
      {3, 2, 6, false, true, 4, 1, 11},    // walking left, pattern 1
      {3, 2, 6, false, false, 4, 1, 8},
  };
  for (const auto& c : cases) {
    g_BasicGameData.byteSettings[kPatternSetting] = static_cast<uint8_t>(c.patterns);
    g_Player.eightDirectionGraphics = c.eight ? 1 : 0;
    g_Player.standAnimation = c.animating ? 1 : 0;
    g_Player.direction = c.direction;
    g_Player.pattern = c.pattern;
    sprite.layout = c.layout;
    sprite.columns = c.columns;
    EXPECT_EQ(sprite.SelectCell(), c.cell) << "layout " << c.layout << " direction " << c.direction;
  }
}

// The sheets of the standing ("T") and doubled ("TX") layouts hold a
// standing column, or a second set of patterns, beside the walking ones;
// with eight-direction graphics every row holds two directions. The sheet
// is cut into cells one tile wide only by the right column count.
TEST_F(SpriteTest, StandingAndDoubledSheetsAreCutByTheirLayoutsColumns) {
  struct Case {
    const char* file;
    bool eight;
    int32_t columns;
  } cases[] = {{"FourT.png", false, 4}, {"EightT.png", true, 8}, {"FourTX.png", false, 6}, {"EightTX.png", true, 12},
               {"Eight.png", true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << (c.eight ? " eight directions" : ""));
    // Up to 48 cells: red in steps of 5.
    auto colour = [](int32_t k) { return 0xFF000060u | (static_cast<uint32_t>(5 * k) << 16); };
    std::vector<uint32_t> colours;
    for (int32_t k = 1; k <= 4 * c.columns; ++k) colours.push_back(colour(k));
    Put(std::string("Data/") + c.file, imagefiles::CellSheet(c.columns, 4, kTile, 24, colours));
    g_Player.SetGraphic(c.file);
    g_Player.eightDirectionGraphics = c.eight ? 1 : 0;
    g_Player.direction = kDirLeft;
    g_Player.pattern = 1;
    CharacterSprite sprite(&g_Player);
    DrawPlayer(sprite);
    EXPECT_EQ(sprite.columns, c.columns);
    EXPECT_EQ(sprite.frameWidth, kTile);
    EXPECT_EQ(At(kTile + 4, 20), colour(sprite.SelectCell()));
  }
}

TEST_F(SpriteTest, EachDirectionRowAndPatternIsDrawn) {
  CharacterSprite sprite(&g_Player);
  const int16_t directions[] = {2, 4, 6, 8};
  for (int row = 0; row < 4; ++row)
    for (int16_t p = 0; p < 3; ++p) {
      g_Player.direction = directions[row];
      g_Player.pattern = p;
      DrawPlayer(sprite);
      EXPECT_EQ(At(kTile + 4, 20), CellColour(row * 3 + p + 1)) << directions[row] << " " << p;
      EXPECT_EQ(At(kTile + 4, 4), BaseColour(0)) << "above the cell";
    }
  g_Player.effectValue = 12;  // the effect command's forced cell
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 20), CellColour(12));
}

TEST_F(SpriteTest, BlendsAndOpacity) {
  CharacterSprite sprite(&g_Player);
  const uint32_t ground = BaseColour(0), body = CellColour(g_Player.pattern + 1);
  g_Player.blendMode = 1;
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 20), Add(ground, body)) << "additive";
  g_Player.blendMode = 2;
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 20), Subtract(ground, body)) << "subtractive";
  g_Player.blendMode = 0;
  g_Player.opacity = 0;
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 20), ground) << "opacity 0 draws nothing";
  g_Player.opacity = 128;
  DrawPlayer(sprite);
  EXPECT_TRUE(gfxtest::Near(At(kTile + 4, 20), 0xFF000000u | (((body & 0xFEFEFE) >> 1) + ((ground & 0xFEFEFE) >> 1)), 2));
  EXPECT_TRUE(golden::MatchesGolden("sprite_half_opacity", 0));
  // In the soft mode a character's full opacity is drawn one below the top.
  const int32_t softMode = g_GameIni.softModeFlag;
  for (const int32_t soft : {1, 0}) {
    g_GameIni.softModeFlag = soft;
    g_Player.opacity = 255;
    DrawPlayer(sprite);
    EXPECT_EQ(sprite.opacity, 255 - soft);
    EXPECT_TRUE(gfxtest::Near(At(kTile + 4, 20), body, 2));
  }
  g_GameIni.softModeFlag = softMode;
}

TEST_F(SpriteTest, InABushTheLowerHalfTileShowsAThirdOfTheOpacity) {
  // Both half cells under the feet of tile (1, 1) are bush tiles.
  g_Map.mapData.layers[0][static_cast<size_t>(1 * 3 + 1)] = 1;
  CharacterSprite sprite(&g_Player);
  DrawPlayer(sprite);
  const uint32_t body = CellColour(g_Player.pattern + 1), ground = BaseColour(0);
  EXPECT_EQ(At(kTile + 4, 12), body) << "upper part at full opacity";
  const uint32_t lower = At(kTile + 4, 28);
  for (int s = 0; s < 24; s += 8) {
    const int expected = gfxtest::Channel(ground, s) + (gfxtest::Channel(body, s) - gfxtest::Channel(ground, s)) * 85 / 255;
    EXPECT_NEAR(gfxtest::Channel(lower, s), expected, 2) << "channel " << s;
  }
  g_Player.jumpFramesLeft = 3;  // a jumping character is not in the bush
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 28), body);
  EXPECT_TRUE(golden::MatchesGolden("sprite_jump_over_bush"));
}

// A tile past the tile set's flags (a map edited against a larger tile
// set) takes the set's last flag: here the bush; with no flags at all
// nothing is a bush.
TEST_F(SpriteTest, ATilePastTheTileSetsFlagsTakesItsLastFlag) {
  g_Map.mapData.layers[0][static_cast<size_t>(1 * 3 + 1)] = 1;
  CharacterSprite sprite(&g_Player);
  DrawPlayer(sprite);
  const uint32_t inBush = At(kTile + 4, 28);
  ASSERT_NE(inBush, CellColour(g_Player.pattern + 1));
  for (const size_t past : {size_t(0), size_t(1), size_t(7)}) {
    SCOPED_TRACE(past);
    g_Map.mapData.layers[0][static_cast<size_t>(1 * 3 + 1)] = static_cast<int32_t>(g_Map.tileFlags.size() + past);
    DrawPlayer(sprite);
    EXPECT_EQ(At(kTile + 4, 28), inBush);
  }
  // A tile set without flags has no bush anywhere.
  g_Map.mapData.layers[0][static_cast<size_t>(1 * 3 + 1)] = 1;
  g_Map.tileFlags = std::vector<int32_t>();
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 28), CellColour(g_Player.pattern + 1));
}

TEST_F(SpriteTest, FlashAddsItsColourOnTop) {
  CharacterSprite sprite(&g_Player);
  g_Player.flashColor = (200 << 16) + (100 << 8) + 100;  // red +100 %
  g_Player.flashFrames = 10;
  g_Player.flashLeft = 10;
  DrawPlayer(sprite);
  const uint32_t body = CellColour(g_Player.pattern + 1);
  EXPECT_EQ(At(kTile + 4, 20), Add(body, body & 0xFFFF0000u));
  g_Player.flashColor = (0 << 16) + (100 << 8) + 100;  // red -100 %: darkened
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 20), body & 0xFF00FFFFu);
}

TEST_F(SpriteTest, AFlashTintsACharacterInABushToo) {
  g_Map.mapData.layers[0][static_cast<size_t>(1 * 3 + 1)] = 1;  // the feet in a bush
  CharacterSprite sprite(&g_Player);
  const uint32_t body = CellColour(g_Player.pattern + 1);
  g_Player.flashColor = (0 << 16) + (100 << 8) + 100;  // red -100 %: darkened
  g_Player.flashFrames = 10;
  g_Player.flashLeft = 10;
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 12), body & 0xFF00FFFFu) << "the upper part";
  g_Player.flashColor = (200 << 16) + (100 << 8) + 100;  // red +100 %
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 12), Add(body, body & 0xFFFF0000u));
}

TEST_F(SpriteTest, OverlaysUseTheSameCellAndAWrongSizeIsReported) {
  std::vector<uint32_t> pixels(48 * 96, 0);
  for (int cy = 0; cy < 4; ++cy)
    for (int cx = 0; cx < 3; ++cx)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels[static_cast<size_t>((cy * 24 + 20 + y) * 48 + cx * 16 + x)] = 0xFFFFFFFFu;
  Put("Data/Hat.png", imagefiles::Png(48, 96, pixels));
  Put("Data/Small.png", imagefiles::CellSheet(3, 4, 8, 8, {}));
  g_Player.overlays = {"Hat.png", "Small.png"};
  g_Player.overlaysChanged = 1;
  CharacterSprite sprite(&g_Player);
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 1, 29), 0xFFFFFFFFu) << "the overlay's cell over the body";
  EXPECT_EQ(At(kTile + 8, 20), CellColour(g_Player.pattern + 1));
  EXPECT_EQ(g_Player.overlays[1], "") << "the overlay of another size is dropped";
  EXPECT_EQ(RecordedErrorReports().back().line2, "Small.png");
  EXPECT_EQ(g_Player.overlaysChanged, 0);
}

TEST_F(SpriteTest, AnOverlayDifferingInOneSideOnlyIsDroppedToo) {
  // The body sheet is 48 x 96: an overlay as wide but shorter, and one as
  // tall but narrower, are each reported and dropped.
  const struct {
    int cellW, cellH;
  } cases[] = {{16, 20}, {12, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cellW << " x " << c.cellH);
    ClearRecordedErrorReports();
    std::vector<uint32_t> white(12, 0xFFFFFFFFu);
    Put("Data/Odd.png", imagefiles::CellSheet(3, 4, c.cellW, c.cellH, white));
    ClearGraphicCache();
    g_Player.overlays = {"Odd.png"};
    g_Player.overlaysChanged = 1;
    CharacterSprite sprite(&g_Player);
    DrawPlayer(sprite);
    EXPECT_EQ(g_Player.overlays[0], "");
    ASSERT_FALSE(RecordedErrorReports().empty());
    EXPECT_EQ(RecordedErrorReports().back().line2, "Odd.png");
    EXPECT_EQ(At(kTile + 4, 20), CellColour(g_Player.pattern + 1)) << "the body shows without the overlay";
  }
}

TEST_F(SpriteTest, AnOverlayThatFailsToLoadIsDroppedAndTriedAgain) {
  std::vector<uint32_t> white(48 * 96, 0xFFFFFFFFu);
  Put("Data/Hat.png", imagefiles::Png(48, 96, white));
  g_Player.overlays = {"Hat.png"};
  g_Player.overlaysChanged = 1;
  CharacterSprite sprite(&g_Player);
  DrawPlayer(sprite);
  ASSERT_EQ(At(kTile + 4, 20), 0xFFFFFFFFu) << "the first overlay covers the body";
  // The overlay changes to a file that is not there.
  g_Player.overlays = {"Cap.png"};
  g_Player.overlaysChanged = 1;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    DrawPlayer(sprite);
    EXPECT_NE(At(kTile + 4, 20), 0xFFFFFFFFu) << "the old overlay is not drawn under the missing file's name";
    // Tried again when the overlays change, not at every draw (a name too
    // long for the cache to keep was looked up and reported each frame).
    EXPECT_EQ(g_Player.overlaysChanged, 0) << "the failed load waits for the next change";
  }
  // The file appears and the cache forgets the failure (as a cache clear
  // does) while the sprite stays: the next change of the overlays takes
  // the file.
  std::vector<uint32_t> grey(48 * 96, 0xFF808080u);
  Put("Data/Cap.png", imagefiles::Png(48, 96, grey));
  g_GraphicCache.failedNames.clear();
  g_Player.SetOverlayGraphic("Cap.png", 1);
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 20), 0xFF808080u) << "the overlay loads once its file exists";
  EXPECT_EQ(g_Player.overlaysChanged, 0);
}

TEST_F(SpriteTest, ATileGraphicShowsItsBaseCell) {
  g_Player.graphicFile.clear();
  g_Player.tileGraphic = 5;
  CharacterSprite sprite(&g_Player);
  DrawPlayer(sprite);
  EXPECT_EQ(At(kTile + 4, 20), BaseColour(5));
  EXPECT_EQ(g_Player.spriteHeight, kTile);
}

TEST_F(SpriteTest, AFailedImageHidesTheCharacterOnlyUntilALoadSucceeds) {
  g_Player.graphicFile = "Missing.png";
  CharacterSprite sprite(&g_Player);
  DrawPlayer(sprite);
  EXPECT_EQ(sprite.loadFailed, 1);
  EXPECT_EQ(At(kTile + 4, 20), BaseColour(0));
  g_Player.SetGraphic("Hero.png");
  DrawPlayer(sprite);
  EXPECT_EQ(sprite.loadFailed, 0);
  EXPECT_EQ(At(kTile + 4, 20), CellColour(g_Player.pattern + 1)) << "drawn again with the existing file";
}

TEST_F(SpriteTest, AnExtraGraphicWithoutItsDatabaseRowIsNoneAndReportsNothing) {
  g_BasicGameData.byteSettings[5] = 1;  // characters may carry extra graphics
  g_Player.extraGraphic = {3};
  CharacterSprite sprite(&g_Player);
  DrawPlayer(sprite);
  EXPECT_EQ(sprite.extraEntry, -1);
  EXPECT_TRUE(RecordedErrorReports().empty());
  EXPECT_EQ(At(kTile + 4, 20), CellColour(g_Player.pattern + 1));
}

TEST_F(SpriteTest, ZoomedInABushTheLowerHalfTileIsZoomedUnderTheFeet) {
  PlacePlayer(2, 4);  // feet at (24, 48), the screen's bottom edge
  g_Map.mapData.layers[0][static_cast<size_t>(1 * 3 + 2)] = 1;  // the feet in a bush
  CharacterSprite sprite(&g_Player);
  g_Map.zoom = 150;  // the 16 x 24 cell shows 24 x 36, the half tile 12 high
  g_Map.viewX = 24;
  g_Map.viewY = 48;
  DrawPlayer(sprite);
  const uint32_t body = CellColour(g_Player.pattern + 1), ground = BaseColour(0);
  uint32_t third = 0xFF000000u;
  for (int s = 0; s < 24; s += 8)
    third |= static_cast<uint32_t>(gfxtest::Channel(ground, s) +
                                   (gfxtest::Channel(body, s) - gfxtest::Channel(ground, s)) * 85 / 255)
             << s;
  for (const int y : {36, 41, 47}) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(gfxtest::Near(At(24, y), third, 2)) << "the lower 12 rows at a third";
  }
  for (const int y : {12, 24, 35}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(At(24, y), body) << "the upper part at full opacity";
  }
  EXPECT_EQ(At(24, 11), ground) << "nothing above the zoomed cell";
  EXPECT_EQ(At(24, 2), ground);
  EXPECT_EQ(At(24 - 13, 40), ground) << "12 pixels either side of the feet";
  EXPECT_TRUE(gfxtest::Near(At(24 - 12, 40), third, 2));
}

TEST_F(SpriteTest, ZoomKeepsTheCentreAndDoublesTheSize) {
  PlacePlayer(2, 4);  // feet at (24, 48), the screen's bottom edge
  CharacterSprite sprite(&g_Player);
  g_Map.zoom = 200;
  g_Map.viewX = 24;
  g_Map.viewY = 48;
  DrawPlayer(sprite);
  const uint32_t body = CellColour(g_Player.pattern + 1);
  EXPECT_EQ(At(24 - 16, 47), body) << "twice as wide about the feet";
  EXPECT_EQ(At(24 + 15, 47), body);
  EXPECT_EQ(At(24 - 17, 47), BaseColour(0));
  EXPECT_EQ(At(24 + 16, 47), BaseColour(0));
  EXPECT_EQ(At(24, 0), body) << "twice as tall: 48 pixels up from the feet";
  g_Map.viewX = 24 - 10;  // a character 10 pixels right of the centre moves 10 further
  DrawPlayer(sprite);
  EXPECT_EQ(At(24 + 10 - 16, 47), body);
  EXPECT_EQ(At(24 + 10 - 17, 47), BaseColour(0));
}

}  // namespace
