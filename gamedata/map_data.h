// Map files (".mps"): header, three tile layers and the map events.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/event_page.h"

class DataFileBuffer;

struct MapHeader {
  std::string name;  // default: the translated "なし"
  std::u16string wideName;
  int32_t tilesetId = 0;
  int32_t width = 20;
  int32_t height = 15;
  int32_t eventCount = 0;

  MapHeader();
  bool Read(DataFileBuffer& source);
};

struct MapEventDefinition {
  // What the live event each definition becomes takes beside its copies of
  // its active page (EventPage::CopiedBytes): its record (checked where the
  // live event is defined), and for an event with a parallel page the
  // context running it. The map reader counts them with the map's lines.
  static constexpr uint64_t kLiveEventBytes = 1088;
  static constexpr uint64_t kParallelContextBytes = 2432;
  // Beside the live event, the map keeps for each definition the sprite
  // that draws it (a block of its own and its pointer; checked where the
  // sprite is made; it holds a third copy of the graphic name) and an entry
  // in its index of event names (a tree node holding a second copy of the
  // name; checked where the index is filled). Neither was counted: ~60 MB
  // and up to 64 MB of names at the event-command budget.
  static constexpr uint64_t kEventSpriteBytes = 296;
  static constexpr uint64_t kEventNameEntryBytes = 80;

  int32_t id = -1;
  std::string name;
  std::u16string wideName;
  int32_t x = 0;
  int32_t y = 0;
  int32_t pageCount = 1;
  std::vector<uint8_t> extra;
  std::vector<EventPage> pages{EventPage{}};

  bool ReadHeader(DataFileBuffer& source);
  void CopyFrom(const MapEventDefinition& other) { *this = other; }
};

// How loading a map ended. TooLarge: a map file larger than the map file
// budget, a map whose size is past the cell budget or needs more memory
// than the machine has, a map with a side past kMaxSideTiles, a map whose
// part beside its tiles is past the file budget, or whose lines and event
// records pass what the event-command budget leaves beside the common
// events' (reported as too large; the file keeps its name).
enum class MapLoadResult { Ok, NoFileName, Missing, BadFormat, TooLarge, Damaged };

class MapData {
 public:
  // The value of every tile after a resize.
  static constexpr int32_t kEmptyTile = 100000;
  // Cells (width x height) any machine can hold; larger maps are measured
  // against the memory available (MaxCellsFor).
  static constexpr int64_t kAlwaysAffordableCells = int64_t{1} << 22;
  // Tiles a side of a map may have. Drawn positions and the view's scroll
  // count quarter pixels in 32 bits: a map 1 tile wide and 100 million tall
  // is within the cell budget, yet its height overflowed them past about
  // 11 million rows (at 48-pixel tiles, the largest a game can choose).
  // 8,388,608 rows take 1,610,612,736 quarter pixels at 48 pixels, which
  // leaves a quarter of the range for what is added to a position (its
  // offset, a screen, a step over a looping edge). Past it the map is
  // refused as too large.
  static constexpr int32_t kMaxSideTiles = int32_t{1} << 23;
  static constexpr int32_t kLargestTileSize = 48;
  static constexpr int32_t kQuarterPixelsPerPixel = 4;
  static constexpr int64_t kMaxSideQuarterPixels = int64_t{kMaxSideTiles} * kLargestTileSize * kQuarterPixelsPerPixel;
  static_assert(kMaxSideQuarterPixels + INT32_MAX / 4 <= INT32_MAX);
  // Most cells the three layers may have when availableMemory bytes are
  // free: the layers take at most half of it, never less than
  // kAlwaysAffordableCells (also when the free memory is unknown, 0).
  static int64_t MaxCellsFor(uint64_t availableMemory);

  MapHeader header;
  // layers[l][x * height + y].
  std::array<std::vector<int32_t>, 3> layers;
  std::vector<MapEventDefinition> events;  // sorted by id, stable

  MapData();

  // 3 layers of width x height tiles, all kEmptyTile. False (layers empty)
  // when the size is negative, a side is past kMaxSideTiles or the cells
  // need more memory than is available.
  bool ResizeLayers();
  // The tile value; kEmptyTile outside the map and when the layers do not
  // hold the header's size (a map reset after a failed load).
  int32_t Tile(int layer, int32_t x, int32_t y) const {
    if (layer < 0 || layer >= static_cast<int>(layers.size()) || x < 0 || y < 0 || x >= header.width ||
        y >= header.height)
      return kEmptyTile;
    const std::vector<int32_t>& values = layers[static_cast<size_t>(layer)];
    const size_t index = static_cast<size_t>(x) * static_cast<size_t>(header.height) + static_cast<size_t>(y);
    return index < values.size() ? values[index] : kEmptyTile;
  }
  int32_t FindEventIndex(int32_t eventId) const;

  // Largest map file read: it follows the map-cell budget (the three stored
  // layers of the largest map allowed) plus the file budget for the rest,
  // so a large map within the cell budget is never refused for its size.
  // Parse holds the part beside the stored tiles to the file budget.
  static int64_t FileBudget();

  // Loads gameDataPath + fileName. Reports a failure with its message box
  // (a damaged file takes the damaged-file path: renamed, reported, shutdown
  // requested). A missing file leaves the map as it was; other failures leave
  // the map reset.
  bool Load(const std::string& gameDataPath, const std::string& fileName);
  MapLoadResult LoadWithResult(const std::string& gameDataPath, const std::string& fileName);

  // Parses a whole map file held in `buffer` (position 0). No message for
  // Damaged: the caller reports it. BadFormat shows the corrupt-map box
  // naming displayName, TooLarge the too-large box.
  MapLoadResult Parse(DataFileBuffer& buffer, const std::string& displayName);
};
