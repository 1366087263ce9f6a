// A map world on writer-made maps and tile sets: the fixture enters a map
// written and read back through the real file formats, with the game-wide
// settings, the player, the variables and the input at known values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/character_access.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "interpreter/event_context.h"
#include "interpreter/event_world_access.h"
#include "mapworld/game_map.h"
#include "mapworld/map/world_settings.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/game_random.h"
#include "shell/errors/error_box.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/database_writer.h"

namespace maptest {

// Base tile n of the test tile set (flag index n + 32).
inline int32_t Tile(int32_t n) { return n; }
inline constexpr int32_t kEmpty = MapData::kEmptyTile;
// The deepest pixel move of the player a follower reads: the fifth
// follower's at the largest spacing (a 16-bit system value), three moves a
// unit.
inline constexpr size_t kDeepestPixelMoveRead = 5 * 3 * 32767;

// A map of w x h tiles: layer 0 all base tile 0, layers 1 and 2 empty.
inline MapData BlankMap(int32_t w, int32_t h) {
  MapData map;
  map.header.width = w;
  map.header.height = h;
  map.header.tilesetId = 0;
  map.ResizeLayers();
  std::fill(map.layers[0].begin(), map.layers[0].end(), Tile(0));
  map.events.clear();
  return map;
}

inline void SetTile(MapData& map, int layer, int32_t x, int32_t y, int32_t value) {
  map.layers[static_cast<size_t>(layer)][static_cast<size_t>(x * map.header.height + y)] = value;
}

// A tile set whose base tiles 0..flags.size()-1 carry the given flag words
// (and tags).
inline Tileset Tiles(const std::vector<int32_t>& flags, const std::vector<uint8_t>& tags = {}) {
  Tileset set;
  set.name = "test";
  set.tileFlags.assign(32 + flags.size(), 0);
  set.tileBytes.assign(32 + flags.size(), 0);
  for (size_t i = 0; i < flags.size(); ++i) {
    set.tileFlags[32 + i] = flags[i];
    if (i < tags.size()) set.tileBytes[32 + i] = tags[i];
  }
  return set;
}

// One row of the System database's map table: the loop mode (1 across, 2
// up and down, 3 both) and the panorama field with its text.
struct MapSettings {
  int32_t loop = 0;
  int32_t panorama = -2;  // -2 leaves the panorama as it is
  std::string panoramaText;
};

// Installs a System database whose map table has one row per entry, each
// naming the map file the fixture writes ("MapData/Test.mps").
inline void UseMapSettings(const std::vector<MapSettings>& rows) {
  Database db;
  db.kind = DatabaseKind::System;
  db.types.clear();
  db.typeDefs.clear();
  // Fields: file, music, sound, loop, panorama, music file, sound file,
  // panorama text.
  gamefiles::SimpleType maps{"Maps", {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003}, {}, {}, {}, {}, {}, 0};
  for (const MapSettings& row : rows) {
    maps.numbers.push_back({-2, -2, row.loop, row.panorama});
    maps.strings.push_back({"MapData/Test.mps", "", "", row.panoramaText});
  }
  gamefiles::AddSimpleType(db, maps);
  g_SystemDatabase.MoveFrom(db);
}

inline EventCommandLine Line(std::vector<int32_t> args) {
  EventCommandLine line;
  line.args = std::move(args);
  return line;
}

// A page showing `graphic` ("" none) with the trigger and a short list.
inline EventPage Page(const std::string& graphic, EventTrigger trigger, uint8_t flags = 0) {
  EventPage page;
  page.graphicFile = graphic;
  page.trigger = static_cast<uint8_t>(trigger);
  page.route.characterOptions = flags;
  page.route.moveType = 0;
  page.route.moveSpeed = 3;
  page.route.animSpeed = 3;
  page.route.moveFrequency = 0;
  page.commands = {Line({101, 7}), Line({-1})};
  return page;
}

inline MapEventDefinition Event(int32_t id, int32_t x, int32_t y, std::vector<EventPage> pages) {
  MapEventDefinition e;
  e.id = id;
  e.name = "Ev" + std::to_string(id);
  e.x = x;
  e.y = y;
  e.pageCount = static_cast<int32_t>(pages.size());
  e.pages = std::move(pages);
  return e;
}

class MapWorldTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    g_BasicGameData = BasicGameData(false);
    g_TileSize = 32;
    g_FrameRatio = 1;
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    g_ScreenScale = 1;
    g_TestPlay = 0;
    LiveSystemRecord() = SystemVariableRecord();
    g_Variables = Game_Variables();
    g_SystemState = Game_SystemState();
    // As in the running game, the system variables are the system state's.
    SetLiveSystemRecord(&g_SystemState.variables);
    g_RuntimeState = RuntimeState();
    ForegroundContext() = EventContext();
    ForegroundContext().Reset(false);
    g_Input = InputManager();
    g_Map = Game_Map();
    g_Player = Game_Player();
    g_CharacterGraphicsChanged = 0;
    GameRandom(RandomMode::Set, 12345);
    SetErrorBoxShowsReports(true);
    ClearRecordedErrorReports();
    InstallMapWorldAccess();
  }
  void TearDown() override {
    SetMapWorldAccess(nullptr);
    SetEventWorldAccess(nullptr);
    SetLiveSystemRecord(nullptr);
    g_Map = Game_Map();
    g_Player = Game_Player();
    ForegroundContext() = EventContext();
    SetErrorBoxShowsReports(false);
    g_BasicGameData = BasicGameData(false);
    Database empty;
    g_SystemDatabase.MoveFrom(empty);
    GameDataTest::TearDown();
  }

  // Writes the map and tile set with the test-side writer, reads them back
  // with the loaders and enters the map as map 0.
  void Enter(const MapData& map, const Tileset& tiles = Tiles({0})) {
    WriteMapFiles(map, tiles);
    MapData loaded;
    ASSERT_TRUE(loaded.Load(folder_ + "/Data/", "MapData/Test.mps"));
    g_Map.mapData = loaded;
    g_Map.EnterLoadedMap(0);
  }
  // Enters the map as a transfer does: the map table (UseMapSettings) names
  // the file, and the map's settings come from its row.
  void SetupMap(const MapData& map, int32_t mapId, const Tileset& tiles = Tiles({0})) {
    WriteMapFiles(map, tiles);
    g_GameDataPath = folder_ + "/Data/";
    g_Map.Setup(mapId);
    ASSERT_EQ(g_Map.mapId, mapId);
    ASSERT_EQ(g_Map.Width(), map.header.width);
  }
  void WriteMapFiles(const MapData& map, const Tileset& tiles) {
    gamefiles::MapFileOptions options;
    options.utf8 = true;
    Put("Data/MapData/Test.mps", gamefiles::MakeMapFile(map, options));
    gamefiles::HeaderOptions header;
    header.utf8 = true;
    Put("Data/BasicData/TileSetData.dat", gamefiles::MakeTilesetFile({tiles}, 4, header));
    ASSERT_EQ(LoadTilesets(g_Map.tilesets, folder_ + "/Data/"), 1);
  }

  // Places the player on a half-tile position (no slide).
  void PlacePlayer(int32_t x, int32_t y, int16_t direction = kDirDown) {
    g_Player.SetPosition(x, y, true);
    g_Player.direction = direction;
  }

  // One frame as the frame step runs it: the map, the player's movement
  // pass, then its input pass.
  void Frame() {
    g_Map.Update();
    g_Player.Update(false, true);
    g_Player.Update(true, false);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  // Frames until the character's slide ends (at most `limit`).
  static int SlideFrames(Game_Character& c, int limit = 1000) {
    int frames = 0;
    while (c.IsMoving() && frames < limit) {
      c.Update();
      ++frames;
    }
    return frames;
  }

  // Presses the decide key for one frame's input pass.
  static void PressDecide() {
    g_Input.buttons[static_cast<int>(VirtualButton::Decide)] = 1;
    g_Input.buttonPressed[static_cast<int>(VirtualButton::Decide)] = 1;
  }
  static void ReleaseDecide() {
    g_Input.buttons[static_cast<int>(VirtualButton::Decide)] = 0;
    g_Input.buttonPressed[static_cast<int>(VirtualButton::Decide)] = 0;
  }

  size_t ErrorCount() const { return RecordedErrorReports().size(); }
};

// Event command lines run in the foreground context as map event
// kCommandEventId's, one frame of the map and the context at a time.
inline constexpr int32_t kCommandEventId = 1;
// A second event beside it, for commands aimed at another event.
inline constexpr int32_t kOtherCommandEventId = 2;

class MapCommandTest : public MapWorldTest {
 protected:
  static EventContext& Run(const gamefiles::CommandListBuilder& list) {
    EventContext& context = ForegroundContext();
    context.Reset(true);
    context.StartOwnCopy(list.Build(), kCommandEventId, -1);
    return context;
  }
  static void ContextFrame() {
    g_StepCounter = 0;
    g_Map.Update();
    ForegroundContext().RunFrame();
  }
  static void RunOne(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
    Run(gamefiles::CommandListBuilder().Add(0, std::move(args), std::move(strings)));
    ContextFrame();
  }
};

}  // namespace maptest
