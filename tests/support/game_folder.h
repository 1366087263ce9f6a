// Writes a small but complete game folder (Game.dat, the three databases,
// CommonEvent.dat, TileSetData.dat, map files) with the test-side writers.
// The shell tests start the runner on such folders; the demo-game generator
// builds its game with it as well.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/database/database.h"
#include "tests/support/database_writer.h"
#include "tests/support/game_file_writer.h"

namespace shellgame {

struct MapSpec {
  std::string fileName = "MapData/Map000.mps";
  MapData data;
};

struct GameSpec {
  gamefiles::GameDatContents gameDat = gamefiles::DefaultGameDat();
  bool gameDatUtf8 = true;
  std::vector<gamefiles::StoredCommonEvent> commonEvents;
  std::vector<Tileset> tilesets{Tileset()};
  std::vector<MapSpec> maps{MapSpec()};
  // Start position (system database type 7, data 0): map, x, y in tiles.
  int32_t startMap = 0, startX = 0, startY = 0;
  bool writeCommonEvents = true;
  // System database types 1, 2, 3 (music, background sounds, effects: file
  // name, volume, tempo, loop start); empty ones are left unused.
  std::vector<gamefiles::SimpleType> soundTypes;
  bool writeDatabases = true;
  // Rows of System database type 14 (the normal variables); 0 writes no
  // type 14 (types 8..13 and 15 are written without rows when it is).
  int32_t normalVariables = 0;
  // Further System database types by number (window images 10, text
  // colours 12, ...); the types between are written empty.
  std::vector<std::pair<int32_t, gamefiles::SimpleType>> extraSystemTypes;
  // User database types (none: one unused type).
  std::vector<gamefiles::SimpleType> userTypes;
  // Changeable database types (none: one unused type).
  std::vector<gamefiles::SimpleType> changeableTypes;

  GameSpec() {
    gameDat.shortSettings[16] = 320;  // screen width
    gameDat.shortSettings[17] = 240;  // screen height
    gameDat.byteSettings[21] = 0;
    gameDat.byteSettings[4] = 60;
    gameDat.byteSettings[3] = 0;  // no MIDI library wanted
    maps[0].data.header.width = 20;
    maps[0].data.header.height = 15;
    maps[0].data.ResizeLayers();
    for (auto& layer : maps[0].data.layers) std::fill(layer.begin(), layer.end(), 0);
    gamefiles::StoredCommonEvent event;
    event.event.name = "Title";
    commonEvents.push_back(event);
  }
};

inline bool WriteDatabase(const std::string& basicData, const std::string& stem, DatabaseKind kind,
                          const std::vector<gamefiles::SimpleType>& types) {
  Database db;
  db.kind = kind;
  db.types.clear();
  db.typeDefs.clear();
  for (const auto& t : types) gamefiles::AddSimpleType(db, t);
  gamefiles::HeaderOptions header;
  header.utf8 = true;
  return gamefiles::WriteDatabaseFiles(basicData, stem, gamefiles::MakeDatabaseFiles(db, header));
}

// Writes the game into dataFolder (created; ends with "/").
inline bool WriteGame(const std::string& dataFolder, const GameSpec& setup) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dataFolder + "BasicData", ec);
  fs::create_directories(dataFolder + "MapData", ec);
  const std::string basic = dataFolder + "BasicData/";
  gamefiles::HeaderOptions header;
  header.utf8 = setup.gameDatUtf8;
  bool ok = gamefiles::WriteFileBytes(basic + "Game.dat", gamefiles::MakeGameDat(setup.gameDat, header));
  gamefiles::HeaderOptions utf8Header;
  utf8Header.utf8 = true;
  if (setup.writeCommonEvents)
    ok = ok && gamefiles::WriteFileBytes(basic + "CommonEvent.dat",
                                         gamefiles::MakeCommonEventFile(setup.commonEvents, utf8Header));
  ok = ok && gamefiles::WriteFileBytes(basic + "TileSetData.dat", gamefiles::MakeTilesetFile(setup.tilesets, 4, utf8Header));
  if (setup.writeDatabases) {
    gamefiles::SimpleType maps;
    maps.name = "Maps";
    maps.slots = {2000};
    for (const MapSpec& m : setup.maps) maps.strings.push_back({m.fileName}), maps.numbers.push_back({});
    gamefiles::SimpleType empty;
    empty.name = "Unused";
    empty.slots = {1000};
    empty.numbers = {{0}};
    empty.strings = {{}};
    gamefiles::SimpleType start;
    start.name = "Start";
    start.slots = {1000, 1001, 1002};
    start.numbers = {{setup.startMap, setup.startX, setup.startY}};
    start.strings = {{}};
    std::vector<gamefiles::SimpleType> system{maps, empty, empty, empty, empty, empty, empty, start};
    for (size_t i = 0; i < setup.soundTypes.size() && i < 3; ++i) system[i + 1] = setup.soundTypes[i];
    if (setup.normalVariables > 0) {
      gamefiles::SimpleType unused;
      unused.name = "Unused";
      unused.slots = {1000};
      while (system.size() < 14) system.push_back(unused);
      gamefiles::SimpleType variables = unused;
      variables.name = "Variables";
      variables.numbers.assign(static_cast<size_t>(setup.normalVariables), {0});
      variables.strings.assign(static_cast<size_t>(setup.normalVariables), {});
      system.push_back(variables);
      system.push_back(unused);  // type 15: the store sizes variables only when it exists
    }
    for (const auto& [number, type] : setup.extraSystemTypes) {
      gamefiles::SimpleType unused;
      unused.name = "Unused";
      unused.slots = {1000};
      while (system.size() <= static_cast<size_t>(number)) system.push_back(unused);
      system[static_cast<size_t>(number)] = type;
    }
    ok = ok && WriteDatabase(basic, "SysDataBase", DatabaseKind::System, system);
    ok = ok && WriteDatabase(basic, "DataBase", DatabaseKind::User,
                             setup.userTypes.empty() ? std::vector<gamefiles::SimpleType>{empty} : setup.userTypes);
    ok = ok && WriteDatabase(basic, "CDataBase", DatabaseKind::Changeable,
                             setup.changeableTypes.empty() ? std::vector<gamefiles::SimpleType>{empty}
                                                           : setup.changeableTypes);
  }
  for (const MapSpec& m : setup.maps) {
    gamefiles::MapFileOptions options;
    options.utf8 = true;
    ok = ok && gamefiles::WriteFileBytes(dataFolder + m.fileName, gamefiles::MakeMapFile(m.data, options));
  }
  return ok;
}

}  // namespace shellgame
