// Entering a map through the System database's map table: the loop mode
// the map's row sets (and what it does to walking across the edges), the
// panorama the row names by number or by its text, and the panorama after
// the test-play reload of the edited data.
#include <gtest/gtest.h>

#include "services/fatal_error.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/game_folder.h"

namespace {

using maptest::MapSettings;
using maptest::MapWorldTest;

constexpr int32_t kSysPanoramaNumber = 66, kSysPanoramaSpeedX = 67, kSysPanoramaSpeedY = 68;

class MapEntryTest : public MapWorldTest {
 protected:
  // Enters a 10 x 8 map whose row in the map table holds `settings`.
  void EnterWith(const MapSettings& settings) {
    maptest::UseMapSettings({settings});
    SetupMap(maptest::BlankMap(10, 8), 0);
  }
  // Writes `game` into the test folder, reads its databases and tile sets
  // and enters its map 0, as a start does.
  void EnterWrittenGame(const shellgame::GameSpec& game) {
    g_GameDataPath = folder_ + "/Data/";
    ASSERT_TRUE(shellgame::WriteGame(g_GameDataPath, game));
    Platform::InvalidateFolderCache();
    LoadDatabases(g_GameDataPath, false);
    ASSERT_FALSE(FatalShutdownRequested());
    ASSERT_EQ(LoadTilesets(g_Map.tilesets, g_GameDataPath), 1);
    g_Map.Setup(0);
    ASSERT_EQ(g_Map.mapId, 0);
  }
  // Holds a direction for one frame, then lets the step end.
  void StepPlayer(int32_t d) {
    g_Input.dir8 = d;
    Frame();
    g_Input.dir8 = 0;
    for (int f = 0; f < 60 && g_Player.IsMoving(); ++f) Frame();
    Frame();
  }
};

TEST_F(MapEntryTest, TheMapRowsLoopSettingLetsThePlayerWalkAcrossThatEdge) {
  // The map is 10 x 8 tiles: 20 x 16 half tiles.
  struct Case {
    int32_t loop;
    bool loopX, loopY;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {7, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop setting " << c.loop);
    MapSettings settings;
    settings.loop = c.loop;
    EnterWith(settings);
    EXPECT_EQ(g_Map.loopX != 0, c.loopX);
    EXPECT_EQ(g_Map.loopY != 0, c.loopY);
    // A step up from the top row comes out at the bottom row.
    PlacePlayer(4, 0);
    StepPlayer(kDirUp);
    EXPECT_EQ(g_Player.y, c.loopY ? 15 : 0);
    EXPECT_EQ(g_Player.pixelY, HalfTileToPixels(g_Player.y));
    // A step left from the first column comes out at the last column.
    PlacePlayer(0, 4);
    StepPlayer(kDirLeft);
    EXPECT_EQ(g_Player.x, c.loopX ? 19 : 0);
  }
}

// A map table of an older game ends before the loop field (file, music and
// sound only): its maps do not loop, and entering one reports nothing.
TEST_F(MapEntryTest, AMapTableWithoutTheLoopFieldEntersWithoutLoopingOrReports) {
  Database db;
  db.kind = DatabaseKind::System;
  db.types.clear();
  db.typeDefs.clear();
  gamefiles::AddSimpleType(db, {"Maps", {2000, 1000, 1001}, {{-2, -2}}, {{"MapData/Test.mps"}}, {}, {}, {}, 0});
  g_SystemDatabase.MoveFrom(db);
  ClearRecordedErrorReports();
  SetupMap(maptest::BlankMap(10, 8), 0);
  EXPECT_EQ(g_Map.loopX, 0);
  EXPECT_EQ(g_Map.loopY, 0);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(MapEntryTest, ThePanoramaComesFromTheNumberOrTheTextOfTheMapsRow) {
  struct Case {
    int32_t field;
    const char* text;
    int32_t number;
    const char* file;
    int32_t speedX, speedY, parallax;
    uint8_t fileChanged;
  } cases[] = {
      {5, "Sky.png\n1\n1\n1", 5, "Kept.png", 2, 2, 6, 0},  // a number: the text is not read
      {-1, "", -1, "Kept.png", 2, 2, 6, 0},
      {-3, "Sky.png\r\n8\r\n-4\r\n3", -2, "Sky.png", 8, -4, 3, 1},  // file, speeds, parallax
      {-3, "Sky.png\n8", -2, "Sky.png", 8, 0, 0, 1},               // missing lines read as 0
      {-3, "", -1, "", 0, 0, 0, 0},                                // no file: no panorama
      {-3, "Sky.png\n8\n-4\n3\nmore\n9\n", -2, "Sky.png", 8, -4, 3, 1},  // lines past the fourth unread
      {-3, "Sk\ry.png\r\n\r8\r\n-\r4\n3\r", -2, "Sky.png", 8, -4, 3, 1},  // a CR is dropped wherever it is
      {-3, "Sky.png\r8\r-4", -2, "Sky.png8-4", 0, 0, 0, 1},       // and never ends a line
      {-3, "\nSky.png\n8", -1, "", 0, 8, 0, 0},                    // an empty first line: no file
      {-3, "Sky.png\n\n\n", -2, "Sky.png", 0, 0, 0, 1},           // empty lines read as 0
      {-2, "Sky.png\n8\n8\n8", 9, "Kept.png", 2, 2, 6, 0},         // other values leave it alone
      {-4, "Sky.png\n8\n8\n8", 9, "Kept.png", 2, 2, 6, 0},
      {-100, "Sky.png\n8\n8\n8", 9, "Kept.png", 2, 2, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "panorama field " << c.field << " text \"" << c.text << "\"");
    // What the previous map left.
    g_SystemState.Value(kSysPanoramaNumber) = 9;
    g_SystemState.variables.panoramaFile = "Kept.png";
    g_SystemState.Value(kSysPanoramaSpeedX) = 2;
    g_SystemState.Value(kSysPanoramaSpeedY) = 2;
    g_SystemState.panoramaParallax = 6;
    g_PanoramaFileChanged = 0;
    MapSettings settings;
    settings.panorama = c.field;
    settings.panoramaText = c.text;
    EnterWith(settings);
    EXPECT_EQ(g_SystemState.Value(kSysPanoramaNumber), c.number);
    EXPECT_EQ(g_SystemState.variables.panoramaFile, c.file);
    EXPECT_EQ(g_SystemState.Value(kSysPanoramaSpeedX), c.speedX);
    EXPECT_EQ(g_SystemState.Value(kSysPanoramaSpeedY), c.speedY);
    EXPECT_EQ(g_SystemState.panoramaParallax, c.parallax);
    EXPECT_EQ(g_PanoramaFileChanged, c.fileChanged);
  }
  g_PanoramaFileChanged = 0;
}

TEST_F(MapEntryTest, TheTestPlayReloadTakesThePanoramaFromTheEditedMapSettings) {
  struct Case {
    int32_t field;  // the map row's panorama field after the edit
    int32_t number;
  } cases[] = {{-2, -1}, {4, 4}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "panorama field " << c.field);
    shellgame::GameSpec game;
    gamefiles::SimpleType maps{"Maps", {2000, 1000, 1001, 1002, 1003}, {{-2, -2, 0, c.field}},
                               {{game.maps[0].fileName}}, {}, {}, {}, 0};
    game.extraSystemTypes.push_back({0, maps});
    ASSERT_NO_FATAL_FAILURE(EnterWrittenGame(game));
    g_SystemState.Value(kSysPanoramaNumber) = 7;  // an event chose a panorama meanwhile

    g_Map.ReloadEditedGameData();
    EXPECT_EQ(g_Map.mapId, 0);
    EXPECT_EQ(g_SystemState.Value(kSysPanoramaNumber), c.number);
  }
}

// A reload that meets a damaged file stops there: the author sees one box,
// and the files the reload had not reached yet keep their names.
TEST_F(MapEntryTest, TheTestPlayReloadStopsAtTheFirstDamagedFile) {
  const std::string damaged = "BasicData/CommonEvent.dat", database = "BasicData/SysDataBase.dat",
                    tiles = "BasicData/TileSetData.dat";
  struct Case {
    std::vector<std::string> damagedFiles;  // in the order the reload reads them
  } cases[] = {{{damaged, database, tiles}}, {{database, tiles}}, {{tiles}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first damaged: " << c.damagedFiles[0]);
    shellgame::GameSpec game;
    ASSERT_NO_FATAL_FAILURE(EnterWrittenGame(game));
    const std::string mapFile = "Data/" + game.maps[0].fileName;
    for (const std::string& f : c.damagedFiles) Put("Data/" + f, {1, 2, 3, 4, 5, 6, 7});
    Put(mapFile, {1, 2, 3, 4, 5, 6, 7});
    Platform::ClearRecordedMessageBoxes();
    ClearRecordedErrorReports();

    g_Map.ReloadEditedGameData();
    EXPECT_TRUE(FatalShutdownRequested());
    EXPECT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_FALSE(Exists("Data/" + c.damagedFiles[0]));
    for (size_t i = 1; i < c.damagedFiles.size(); ++i) EXPECT_TRUE(Exists("Data/" + c.damagedFiles[i]));
    EXPECT_TRUE(Exists(mapFile));
    ClearFatalShutdownRequest();
    g_RuntimeState.sceneState = SceneState();
  }
}

}  // namespace
