// The map world's save parts: the character record (map events, player,
// followers), the player part with the followers and their histories, and
// the map part (view, tiles, tile flags, image names, the events' records).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/map_data.h"
#include "mapworld/characters/game_character.h"

class SaveBuffer;
class Game_Map;
class Game_Player;

// Smallest stored character record (every string empty, both routes
// without commands): what a saved event or follower count is checked
// against before anything is sized by it.
inline constexpr uint64_t kMinCharacterRecordBytes = 72;

void WriteCharacterSaveData(const Game_Character& character, SaveBuffer& out);
// Reads one record into character; fields the file's version lacks keep
// their values. False on a shortage (the overrun flag set).
bool ReadCharacterSaveData(Game_Character& character, SaveBuffer& in);

// The map part as a save snapshot holds it (the fields a save carries).
struct MapSaveState {
  int32_t mapId = -1;
  int32_t scrollX = 0, scrollY = 0;
  // Width and height in the header; layers[l][x * height + y].
  MapData mapData;
  // 1: the save held no layers (system variable 127 was set); they come
  // from the map file, and a save written again holds none either.
  uint8_t tileLayersNeedReload = 0;
  std::string tilesetImage;
  std::array<std::string, 32> imageNames;
  std::vector<int32_t> tileFlags;
  std::vector<Game_Character> events;
  int32_t viewTargetX = 0, viewFromX = 0, viewTargetY = 0, viewFromY = 0;
  int32_t zoomTarget = 100, zoomFrom = 100;
  int32_t viewTotalFrames = 0, viewFramesLeft = 0;
  int32_t viewX = 0, viewY = 0, zoom = 100;
  std::vector<int32_t> savedInts;
};

// The running map as a save holds it; omitLayers (system variable 127)
// stores the marker -1 in place of the tile layers.
MapSaveState CaptureMapSaveState(const Game_Map& map, bool omitLayers);
void WriteMapSaveData(const MapSaveState& map, SaveBuffer& out);
// Reads the part into a snapshot's map state (lists replaced whole).
bool ReadMapSaveData(MapSaveState& map, SaveBuffer& in);
// Reads the part into the running map: the saved map is set up from its
// file first. Records of events the map no longer has extend its list
// with events without pages, with a warning.
bool ReadLiveMapSaveData(Game_Map& map, SaveBuffer& in);

// The player part: the player's record, the followers, the follow mode
// and the step histories.
struct PlayerSaveState {
  Game_Character player;
  std::vector<Game_Character> followers;
  uint8_t followMode = 0;
};
PlayerSaveState CapturePlayerSaveState(const Game_Player& player);
// A new game's player part.
PlayerSaveState FreshPlayerSaveState();
void WritePlayerSaveData(const PlayerSaveState& player, SaveBuffer& out);
bool ReadPlayerSaveData(PlayerSaveState& player, SaveBuffer& in);
// Into the running player (the follower list replaced whole).
bool ReadLivePlayerSaveData(Game_Player& player, SaveBuffer& in);

// Makes the map world the owner of the map and player parts.
void RegisterMapWorldSaveParts();
