// The map scene on a real map: the tile renderer fed from Game_Map, the
// characters between the tile passes in screen-row order, and the whole
// view with panorama and fog as golden frames.
#include "mapworld/map_scene.h"

#include <filesystem>
#include <utility>

#include "mapworld/drawing/map_view_source.h"
#include "shell/game_main.h"
#include "tests/mapworld/drawing_fixture.h"

namespace {

using drawtest::BaseColour;
using drawtest::CellColour;
using drawtest::kBlack;
using drawtest::kScreenH;
using drawtest::kScreenW;
using drawtest::kTile;
using maptest::BlankMap;
using maptest::Event;
using maptest::Page;
using maptest::SetTile;

constexpr int32_t kKindRow = 0x100, kKindAbove = 0x10;

class MapSceneTest : public drawtest::MapDrawTest {
 protected:
  // A 4 x 3 map: base tile 0 everywhere but the empty right column, a row
  // tile (kind 1) at (0, 0) and an above tile (kind 2) at (2, 0).
  MapData SceneMap() {
    MapData map = BlankMap(4, 3);
    for (int y = 0; y < 3; ++y) SetTile(map, 0, 3, y, maptest::kEmpty);
    SetTile(map, 1, 0, 0, 1);
    SetTile(map, 1, 2, 0, 2);
    return map;
  }
  void EnterScene(MapData map) {
    Enter(map, Sheet({0, kKindRow, kKindAbove}));
    g_Player.graphicFile = "Hero.png";
    PlacePlayer(0, 2);  // tile (0, 1)
  }
  // Enters a 4 x 3 map of base tile 0 at (1, 1) only (or everywhere) with
  // object tiles on and Tree.png, one tile-sized cell per colour, as base
  // tile 0's object tile. The caller clears g_ObjectTileSettings at the end.
  ObjectTileSetting& EnterWithTree(const std::vector<uint32_t>& cells, bool everywhere = false) {
    Put("Data/Tree.png", imagefiles::CellSheet(1, static_cast<int>(cells.size()), kTile, kTile, cells));
    MapData map = BlankMap(4, 3);
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 3; ++y) SetTile(map, 0, x, y, everywhere ? 0 : maptest::kEmpty);
    SetTile(map, 0, 1, 1, 0);
    Enter(map, Sheet({0}));
    g_ObjectTileSettings.assign(40, ObjectTileSetting());
    ObjectTileSetting& tree = g_ObjectTileSettings[0 + 33];  // base tile 0
    tree.imageFile = "Tree.png";
    g_SystemState.Value(mapdraw::kSysObjectTileMode) = 1;
    return tree;
  }
};

TEST_F(MapSceneTest, TheRendererReadsTheMapColumnByColumn) {
  // A map that is not square shows a transposed layer at once.
  MapData map = BlankMap(4, 2);
  SetTile(map, 0, 3, 0, 5);
  SetTile(map, 0, 0, 1, 6);
  Enter(map, Sheet({0}));
  MapScene scene;
  scene.Draw();
  EXPECT_EQ(At(3 * kTile + 2, 2), BaseColour(5));
  EXPECT_EQ(At(2, kTile + 2), BaseColour(6));
  EXPECT_EQ(At(kTile + 2, 2), BaseColour(0));
  EXPECT_EQ(At(2, 2 * kTile + 2), kBlack) << "below a map that does not loop";
}

// A map 1 tile wide and 65,536 tall draws its frame with the draw order's
// buckets and the event row index of a map 1,024 tall: neither follows the
// map's height (a map 4,194,304 tall took 2.6 GB a frame for the two).
TEST_F(MapSceneTest, ATallThinMapDrawsWithTheOrderAndRowIndexOfAnOrdinaryOne) {
  auto frame = [&](int32_t height) {
    MapData map = BlankMap(1, height);
    map.events = {Event(1, 0, 2, {Page("Hero.png", EventTrigger::ActionKey)})};
    Enter(map, Sheet({0}));
    g_Player.graphicFile = "Hero.png";
    PlacePlayer(0, 2);  // tile (0, 1)
    MapScene scene;
    g_Map.Update();
    Clear();
    scene.Draw();
    EXPECT_EQ(At(4, 12), CellColour(g_Player.pattern + 1)) << height << ": the player";
    EXPECT_EQ(At(4, 40), CellColour(g_Map.events[0].pattern + 1)) << height << ": the event below it, over it";
    EXPECT_EQ(At(4, 4), BaseColour(0)) << height << ": the ground above the player";
    return std::make_pair(scene.drawOrder.HeldBuckets(), g_Map.HeldEventRowSlots());
  };
  const auto ordinary = frame(1024), tall = frame(65536);
  EXPECT_EQ(tall.first, ordinary.first) << "draw order buckets";
  EXPECT_EQ(tall.second, ordinary.second) << "event row index slots";
}

TEST_F(MapSceneTest, CharactersGoBetweenThePassesByScreenRow) {
  MapData map = SceneMap();
  map.events = {Event(1, 2, 1, {Page("Hero.png", EventTrigger::ActionKey)})};
  EnterScene(map);
  MapScene scene;
  scene.Draw();
  // The player (feet at y 32, 24 pixels tall) reaches into row 0, whose row
  // tile is drawn before the player's bucket.
  EXPECT_EQ(At(4, 12), CellColour(g_Player.pattern + 1)) << "player over the row tile of the row above";
  EXPECT_EQ(At(4, 4), BaseColour(1)) << "the row tile above the player's head";
  EXPECT_EQ(At(2 * kTile + 4, 12), BaseColour(2)) << "the kind-2 tile covers the event";
  EXPECT_EQ(At(2 * kTile + 4, 20), CellColour(g_Map.events[0].pattern + 1)) << "the event's body below it";
  EXPECT_EQ(At(3 * kTile + 4, 20), kBlack) << "no tile in the empty column";
  EXPECT_TRUE(golden::MatchesGolden("scene_order"));
}

TEST_F(MapSceneTest, ARowTileInTheCharactersOwnRowCoversItsFeet) {
  MapData map = BlankMap(4, 3);
  SetTile(map, 1, 0, 1, 1);  // row tile where the player stands
  Enter(map, Sheet({0, kKindRow}));
  g_Player.graphicFile = "Hero.png";
  PlacePlayer(0, 2);
  MapScene scene;
  scene.Draw();
  EXPECT_EQ(At(4, 20), BaseColour(1));
  EXPECT_EQ(At(4, 12), CellColour(g_Player.pattern + 1));
}

TEST_F(MapSceneTest, PanoramaBehindAndFogOverTheWholeView) {
  Put("Data/Sky.png", imagefiles::CellSheet(2, 1, 32, 48, {0xFF3060A0u, 0xFF6090C0u}));
  Put("Data/Mist.png", imagefiles::CellSheet(1, 1, 64, 48, {0x80FFFFFFu}));
  EnterScene(SceneMap());
  g_SystemState.variables.panoramaFile = "Sky.png";
  g_PanoramaFileChanged = 1;
  g_SystemState.variables.fogFile = "Mist.png";
  g_SystemState.Value(65) = 128;
  g_FogFileChanged = 1;
  MapScene scene;
  scene.Draw();
  EXPECT_EQ(scene.panorama.number, -2);
  EXPECT_EQ(scene.fog.number, -2);
  EXPECT_TRUE(golden::MatchesGolden("scene_panorama_fog"));
}

TEST_F(MapSceneTest, ZoomedViewAndSmoothRows) {
  EnterScene(SceneMap());
  g_Map.zoom = 200;
  g_Map.viewX = 16;
  g_Map.viewY = 16;
  MapScene scene;
  scene.Draw();
  EXPECT_TRUE(golden::MatchesGolden("scene_zoom200"));
  drawtest::MapDrawTest::Clear();
  g_SystemState.Value(mapdraw::kSysSmoothMapDrawing) = 1;
  g_Map.zoom = 150;
  scene.Draw();
  EXPECT_TRUE(golden::MatchesGolden("scene_zoom150_smooth", 2));
}

TEST_F(MapSceneTest, ObjectTilesAreImagesOfTheirOwnWithOffsetAndAnimation) {
  ObjectTileSetting& tree = EnterWithTree({0xFF11AA22u, 0xFF22BB33u});
  tree.offsetY = -8;
  tree.frames = 2;
  tree.period = 10;
  MapScene scene;
  scene.Draw();
  EXPECT_EQ(At(kTile + 4, kTile - 6), 0xFF11AA22u) << "raised by its offset";
  EXPECT_EQ(At(kTile + 4, kTile + 10), kBlack);
  g_Map.frameCounter = 10;
  drawtest::MapDrawTest::Clear();
  scene.Draw();
  EXPECT_EQ(At(kTile + 4, kTile - 6), 0xFF22BB33u) << "the next frame after one period";
  EXPECT_EQ(tree.cellSize, kTile * 10000 + kTile);
  g_ObjectTileSettings.clear();
}

TEST_F(MapSceneTest, ObjectTilesShakeWithTheGround) {
  EnterWithTree({0xFF11AA22u}).offsetY = -8;
  MapScene scene;
  scene.Draw();
  ASSERT_EQ(At(kTile, kTile - 6), 0xFF11AA22u) << "unshaken: from x 16 to 31";
  ASSERT_EQ(At(kTile - 1, kTile - 6), kBlack);
  drawtest::MapDrawTest::Clear();
  g_Map.StartShake(3, 1, 1, 30);  // sideways
  for (int f = 0; f < 10 && g_Map.shakeOffsetX < 2; ++f) g_Map.Update();
  const int32_t dx = g_Map.shakeOffsetX;
  ASSERT_GE(dx, 2);
  scene.Draw();
  // The object tile stands in for its base tile and moves by the shake as
  // the base tiles do.
  EXPECT_EQ(At(kTile + dx, kTile - 6), 0xFF11AA22u);
  EXPECT_EQ(At(kTile + dx - 1, kTile - 6), kBlack);
  EXPECT_EQ(At(2 * kTile + dx - 1, kTile - 6), 0xFF11AA22u);
  EXPECT_EQ(At(2 * kTile + dx, kTile - 6), kBlack);
  g_ObjectTileSettings.clear();
}

// The system command's map setting takes any int as an object tile's
// offset: at the extremes the tile lies far off the screen, drawn plain and
// zoomed. Mended: the offset was added to the cell's place in 32 bits.
TEST_F(MapSceneTest, ObjectTilesOffsetByTheExtremesOfAnIntDrawNothing) {
  ObjectTileSetting& tree = EnterWithTree({0xFF11AA22u}, true);
  MapScene scene;
  for (const int32_t zoom : {100, 150}) {
    for (const int32_t x : {INT32_MIN, INT32_MAX}) {
      for (const int32_t y : {INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", offset " << x << ", " << y);
        g_Map.zoom = zoom;
        tree.offsetX = x;
        tree.offsetY = y;
        drawtest::MapDrawTest::Clear();
        scene.Draw();
        for (int py = 0; py < 3 * kTile; py += 4)
          for (int px = 0; px < 4 * kTile; px += 4) ASSERT_EQ(At(px, py), kBlack) << px << ", " << py;
      }
    }
  }
  g_ObjectTileSettings.clear();
}

TEST_F(MapSceneTest, ObjectTileSettingsShortenedAfterTheLoadDrawNothingOfTheLostEntries) {
  // The system command's reset leaves fewer settings than the renderer
  // loaded images for: the draw must bound its entry by both lists.
  EnterWithTree({0xFF11AA22u});
  MapScene scene;
  scene.Draw();
  ASSERT_EQ(At(kTile + 4, kTile + 4), 0xFF11AA22u);
  g_ObjectTileSettings = std::vector<ObjectTileSetting>(5);
  drawtest::MapDrawTest::Clear();
  scene.Draw();
  EXPECT_EQ(At(kTile + 4, kTile + 4), kBlack) << "an entry the settings no longer hold is not drawn";
  g_ObjectTileSettings.clear();
}

TEST_F(MapSceneTest, BaseTilesPastTheStoredFlagsAreOpenGround) {
  // The tile set stores flags for base tile 0 only; its image has 16 tiles.
  MapData map = BlankMap(4, 3);
  SetTile(map, 0, 2, 1, 12);
  Enter(map, Sheet({0}));
  MapScene scene;
  scene.Draw();
  EXPECT_GE(g_Map.tileFlags.size(), 32u + 16u) << "the flags cover every tile of the image";
  Game_Character walker;
  walker.id = 900;
  walker.step = 1;
  // From half-tile (2, 1) one half step right enters tile (2, 1).
  EXPECT_TRUE(walker.CanMove(2, 1, 6)) << "a tile the editor stored no flags for is no wall";
  EXPECT_EQ(At(2 * kTile + 4, kTile + 4), BaseColour(12));
}

TEST_F(MapSceneTest, AGraphicsReloadKeepsTheLayersScrollAndTheFogsParallax) {
  Put("Data/Mist.png", imagefiles::CellSheet(1, 1, 64, 48, {0x80FFFFFFu}));
  EnterScene(SceneMap());
  g_SystemState.variables.fogFile = "Mist.png\n8\n0\n2";  // speed 8 across, parallax 2
  g_FogFileChanged = 1;
  MapScene scene;
  scene.Draw();
  ASSERT_EQ(g_SystemState.fogParallax, 2);
  scene.UpdateMapLayers();
  const int32_t first = scene.fog.offsetX;
  scene.UpdateMapLayers();
  const int32_t step = scene.fog.offsetX - first;
  ASSERT_GT(step, 0);
  const int32_t before = scene.fog.offsetX;
  // A window-mode switch rebuilds every graphic; the next frame step takes
  // the tile images again.
  const std::filesystem::path folder = std::filesystem::current_path();
  ReloadAllGraphics();  // it enters the executable's folder, where the program runs
  std::filesystem::current_path(folder);
  ASSERT_EQ(g_TileRendererReloadRequested, 1);
  scene.StepFrame();
  EXPECT_EQ(g_TileRendererReloadRequested, 0);
  EXPECT_EQ(g_SystemState.fogParallax, 2) << "the fog keeps its parallax";
  EXPECT_EQ(scene.fog.offsetX, before + step) << "the fog scrolls on from where it was";
}

// A new game's tile range follows the view zoom: zoomed out to 50 % about
// the screen's centre, a map larger than the view fills the screen to its
// corners (a screen-sized block of tiles with black around it before).
TEST_F(MapSceneTest, ANewGameZoomedOutShowsTheMapToTheScreensCorners) {
  g_SystemState = Game_SystemState();
  MapData map = BlankMap(16, 12);
  Enter(map, Sheet({0}));
  g_Map.StartViewTransition(kScreenW / 2, kScreenH / 2, 50, 0);
  g_Map.Update();
  g_Map.scrollX = 4 * kTile * 4;  // the view in the middle of the map
  g_Map.scrollY = 3 * kTile * 4;
  MapScene scene;
  scene.Draw();
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kScreenW - 1, 0}, std::pair{0, kScreenH - 1},
                             std::pair{kScreenW - 1, kScreenH - 1}, std::pair{kScreenW / 2, kScreenH / 2}})
    EXPECT_EQ(At(x, y), BaseColour(0)) << x << ", " << y;
}

// Zoomed out so far that the tiles in view pass the most the renderer
// draws, the drawn range stays about the view's centre: a 40 x 30 map at
// 5 % about the screen's centre lies at x 31..62, y 23..46.
TEST_F(MapSceneTest, ZoomedFarOutTheMapIsDrawnAboutTheViewsCentre) {
  g_SystemState = Game_SystemState();
  Enter(BlankMap(40, 30), Sheet({0}));
  g_Map.StartViewTransition(kScreenW / 2, kScreenH / 2, 5, 0);
  g_Map.Update();
  g_Map.scrollX = g_Map.scrollY = 0;
  MapScene scene;
  scene.Draw();
  for (const auto& [x, y] : {std::pair{32, 24}, std::pair{45, 35}, std::pair{61, 45}})
    EXPECT_EQ(At(x, y), BaseColour(0)) << x << ", " << y;
  for (const auto& [x, y] : {std::pair{28, 24}, std::pair{32, 20}, std::pair{10, 10}})
    EXPECT_EQ(At(x, y), kBlack) << x << ", " << y;
}

TEST_F(MapSceneTest, ZoomedOutALoopingMapShowsACharacterAboveTheScreensTopRow) {
  // The map loops up and down (its row in the map table says so). At 50 %
  // with the zoom range on, the drawn rows start three rows above the
  // screen, and a character there is drawn there, not wrapped to the bottom.
  maptest::MapSettings settings;
  settings.loop = 2;
  maptest::UseMapSettings({settings});
  MapData map = BlankMap(4, 3);
  map.events = {Event(1, 1, 0, {Page("Hero.png", EventTrigger::ActionKey)})};
  Enter(map, Sheet({0}));
  ASSERT_EQ(g_Map.loopY, 1);
  g_SystemState.Value(mapdraw::kSysZoomRange) = 1;
  g_Map.StartViewTransition(kTile * 2, kTile * 3 / 2, 50, 0);
  g_Map.Update();
  g_Map.scrollY = 2 * kTile * 4;  // two rows down: the event's row is above the screen
  MapScene scene;
  scene.Draw();
  EXPECT_EQ(g_VisibleTileRange.startRow, -3);
  // Feet one tile above the screen's top: -2 tiles of scroll + 1 tile of height.
  EXPECT_EQ(scene.eventSprites[0]->screenY, -kTile);
  EXPECT_EQ(scene.eventSprites[0]->orderY, -kTile);
}

}  // namespace
