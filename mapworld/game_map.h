// The current map, the player and the parallel common events.
//
// The shell's form: the map loads its map file and keeps its size and
// scroll, the player keeps its position and graphic; movement, events and
// drawing arrive with the map world and replace these bodies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/map_data.h"
#include "gamedata/tileset.h"
#include "interpreter/event_context.h"

struct ParallelCommonEvent {
  int32_t number = 0;
  std::vector<EventContext> contexts;  // empty while the event does not run
};
extern std::vector<ParallelCommonEvent> g_ParallelCommonEvents;

class Game_Map {
 public:
  int32_t mapId = -1;  // -1 when no map is loaded
  MapData data;
  int32_t width = 0, height = 0;
  int32_t scrollX = 0, scrollY = 0;  // pixels x 4
  uint8_t eventsDirty = 0;
  uint8_t tileLayersNeedReload = 0;
  int32_t updates = 0;
  std::vector<Tileset> tilesets = InitTilesetList();

  void Reset();
  // Enters a map: reads its file name from the system database (type 0,
  // data mapId, field 0) and loads the map file. A fatal load error sets
  // SceneState to Quit.
  void Setup(int32_t newMapId);
  // Per frame: g_StepCounter back to 0, then the map's own updates.
  void Update();
  void PlayMapMusic();
  void ReloadTileLayers(int32_t id);
  // Test play (F11): reads the edited common events, the System and User
  // databases, the tile sets and the current map's file again and resets
  // the sound manager, keeping the scroll. Stops at the first load that
  // asks for the shutdown. The map's events, panorama and music arrive with
  // the map world.
  void ReloadEditedGameData();
};

class Game_Player {
 public:
  int32_t halfX = 0, halfY = 0;
  int16_t direction = 2;
  std::string graphicFile;
  int32_t waitCounter = 0;
  double animationTimer = 0;
  int16_t lastMoveDirection = -1;

  void Update(bool actionPass, bool movePass);
  void SetGraphic(const std::string& file);
  void SetPosition(int32_t x, int32_t y);
  void GatherFollowers();
  void ApplyMovementSettings();
};

extern Game_Map g_Map;
extern Game_Player g_Player;
// Set when a character's graphic changed; cleared after the next drawn frame.
extern uint8_t g_CharacterGraphicsChanged;
// Centres the view on a half-tile position.
void CenterViewOnTile(int32_t x, int32_t y);
