/*
 * Holds the current map and the player as globals and switches or reloads the map's data. Setup
 * swaps in a map by its id, and ReloadEditedGameData reads the game data again before running
 * Setup on the same id. Player positions and the view's scroll are clamped to the size Setup
 * stores in g_Map, so a map has to be set up before either is placed.
 */
#include "mapworld/game_map.h"

#include <algorithm>

#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "interpreter/event_context.h"
#include "presentation/runtime_state.h"
#include "presentation/sound_manager.h"
#include "shell/fatal_error.h"
#include "shell/game_globals.h"
#include "shell/game_main.h"

std::vector<ParallelCommonEvent> g_ParallelCommonEvents;
Game_Map g_Map;
Game_Player g_Player;
uint8_t g_CharacterGraphicsChanged = 0;

void Game_Map::Reset() {
  mapId = -1;
  scrollX = scrollY = 0;
  g_ParallelCommonEvents.clear();
}

void Game_Map::Setup(int32_t newMapId) {
  std::string fileName;
  // With 5 entries, ids 0 to 4 give a file name; any other id leaves it empty, so nothing is
  // loaded and the map keeps MapData's defaults, though mapId still takes the new id.
  if (g_SystemDatabase.DataCount(0) > newMapId && newMapId >= 0)
    fileName = g_SystemDatabase.GetString(0, newMapId, 0);
  mapId = newMapId;
  data = MapData();
  if (!fileName.empty()) data.Load(g_GameDataPath, fileName);
  if (FatalShutdownRequested()) g_RuntimeState.sceneState = SceneState::Quit;
  width = data.header.width;
  height = data.header.height;
  eventsDirty = 1;
}

void Game_Map::Update() {
  g_StepCounter = 0;
  eventsDirty = 0;
  ++updates;
}

void Game_Map::ReloadEditedGameData() {
  const int32_t keptScrollX = scrollX, keptScrollY = scrollY;
  if (g_CommonEvents.empty()) ResizeCommonEventList(1);
  LoadCommonEvents(g_GameDataPath, "BasicData/CommonEvent.dat");
  if (FatalShutdownRequested()) return;
  RebuildCommonEventNameIndex();
  LoadDatabases(g_GameDataPath, true);
  if (FatalShutdownRequested()) return;
  LinkDatabases();
  PrecompileCommonEvents();
  LoadTilesets(tilesets, g_GameDataPath);
  if (FatalShutdownRequested()) return;
  g_SoundManager.Reset();
  g_ParallelCommonEvents.clear();
  ForegroundContext().Reset(true);
  LinkDatabases();
  if (mapId >= 0) {
    Setup(mapId);
    // Setup returns nothing, so a fatal load shows only as the Quit scene state.
    if (g_RuntimeState.sceneState == SceneState::Quit) return;
    PlayMapMusic();
  }
  scrollX = keptScrollX;
  scrollY = keptScrollY;
}

void Game_Map::PlayMapMusic() {}
void Game_Map::ReloadTileLayers(int32_t) { tileLayersNeedReload = 0; }

void Game_Player::Update(bool, bool) {}
void Game_Player::SetGraphic(const std::string& file) {
  if (graphicFile != file) g_CharacterGraphicsChanged = 1;
  graphicFile = file;
}
void Game_Player::SetPosition(int32_t x, int32_t y) {
  // Half tiles: a map 20 tiles wide allows 0 to 39, and an empty map gives 0.
  halfX = std::clamp(x, 0, std::max(0, g_Map.width * 2 - 1));
  halfY = std::clamp(y, 0, std::max(0, g_Map.height * 2 - 1));
}
void Game_Player::GatherFollowers() {}
void Game_Player::ApplyMovementSettings() {}

void CenterViewOnTile(int32_t x, int32_t y) {
  // Scroll in pixels x 4 so that the half-tile position is at the view's
  // centre, kept inside the map.
  int32_t tile = g_TileSize;
  int32_t viewW = g_ScreenWidth / std::max(1, g_ScreenScale), viewH = g_ScreenHeight / std::max(1, g_ScreenScale);
  int32_t px = x * tile / 2 + tile / 2 - viewW / 2, py = y * tile / 2 + tile / 2 - viewH / 2;
  // With 16-pixel tiles and a 320-pixel view, x = 21 gives 168 + 8 - 160 = 16, stored as 64. A map
  // narrower than the view stays at 0.
  px = std::clamp(px, 0, std::max(0, g_Map.width * tile - viewW));
  py = std::clamp(py, 0, std::max(0, g_Map.height * tile - viewH));
  g_Map.scrollX = px * 4;
  g_Map.scrollY = py * 4;
}
