// Tile sets (BasicData/TileSetData.dat) and chip numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class DataFileBuffer;

struct Tileset {
  std::string name;
  std::array<std::string, 32> images;  // [0] base tiles, the rest autotiles
  std::u16string wideName;
  std::array<std::u16string, 32> wideImages;
  std::vector<uint8_t> tileBytes;  // tag byte per tile-table entry
  std::vector<int32_t> tileFlags;  // flag word per tile-table entry

  Tileset();
  // Reads one stored tile set in the layout of g_TilesetFormat. False when it
  // is damaged (data past the end, counts that cannot fit). `room`, when
  // given, is what the names and tables the tile sets hold may still take
  // (TilesetTableRoom): each is taken from it before it is made, and past it
  // the tile set is damaged.
  bool Read(DataFileBuffer& source, int64_t* room = nullptr);
};

// Format level 1..4 of the last TileSetData.dat read.
extern int32_t g_TilesetFormat;

std::vector<Tileset> InitTilesetList();

// How loading the tile sets ended.
enum class TilesetLoadResult { Ok, Missing, BadFormat, BadEndByte, Damaged, TooLarge };

// Loads gameDataPath + "BasicData/TileSetData.dat" into `list`. 1 on success,
// 0 on failure (a damaged file takes the damaged-file path).
int LoadTilesets(std::vector<Tileset>& list, const std::string& gameDataPath);
TilesetLoadResult LoadTilesetsWithResult(std::vector<Tileset>& list, const std::string& gameDataPath);
// Stored size of the smallest tile set of a format level 1..4.
uint64_t MinStoredTileset(int32_t format);
// Parses a whole TileSetData.dat held in `buffer`. No message for Damaged:
// a count past Budgets().tilesets, or more than the file's bytes hold, is damage
// found before the list grows, and the names and tables of all tile sets
// hold at most Budgets().fileBytes in memory (a format-1 flag byte is held
// in 4).
TilesetLoadResult ParseTilesets(DataFileBuffer& buffer, std::vector<Tileset>& list);

// Tile-table index of a chip number: 8.. -> c + 24, 0..7 -> c, -11..-34 ->
// -c - 3; any other is reported through the error box and gives 0.
int32_t ChipNumberToTileIndex(int32_t chipNumber);
