#include "gamedata/map_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "catalogue/text_catalogue.h"
#include "gamedata/common_event.h"
#include "gamedata/data_file.h"
#include "platform/system.h"
#include "services/fatal_error.h"
#include "services/resource_budgets.h"

namespace {
// Smallest stored sizes, used to refuse counts that cannot fit.
constexpr uint64_t kMinStoredPage = 1 + 4 + 4 + 5 + 4 + 16 + 16 + 10 + 4 + 4 + 4 + 1;
constexpr uint64_t kMinStoredEvent = 1 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + kMinStoredPage + 1;

void ShowCorruptMapBox(const std::string& displayName) {
  ShowLoaderMessageBox(
      FormatText(TranslateText("エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
                 displayName.c_str()),
      TranslateText("マップ移動エラー"), false);
}

// A map past the cell budget, the machine's memory or the map file budget:
// not damage, so not the corrupt-map box.
void ShowTooLargeMapBox(const std::string& displayName) {
  ShowLoaderMessageBox(FormatText(TranslateText("ファイル %s は大きすぎるため読み込めません。"), displayName.c_str()),
                       TranslateText("マップ移動エラー"), false);
}
}  // namespace

MapHeader::MapHeader() : name(TranslateText("なし")) {}

bool MapHeader::Read(DataFileBuffer& source) {
  name = source.ReadText();
  tilesetId = source.ReadInt32();
  width = source.ReadInt32();
  height = source.ReadInt32();
  eventCount = source.ReadInt32();
  return !source.damaged();
}

bool MapEventDefinition::ReadHeader(DataFileBuffer& source) {
  source.Skip(4);
  id = source.ReadInt32();
  name = source.ReadText();
  x = source.ReadInt32();
  y = source.ReadInt32();
  pageCount = source.ReadInt32();
  int32_t n = source.ReadInt32();
  if (source.damaged() || n < 0 || !source.Need(static_cast<uint64_t>(n))) return false;
  if (extra.size() < static_cast<size_t>(n)) extra.resize(static_cast<size_t>(n));
  if (n > 0) std::memcpy(extra.data(), source.data.data() + source.position, static_cast<size_t>(n));
  source.position += n;
  return true;
}

MapData::MapData() { ResizeLayers(); }

int64_t MapData::MaxCellsFor(uint64_t availableMemory) {
  const uint64_t bytesPerCell = 3 * sizeof(int32_t);
  const uint64_t affordable = availableMemory / 2 / bytesPerCell;
  const uint64_t addressable = static_cast<uint64_t>(PTRDIFF_MAX) / bytesPerCell;
  const uint64_t cells = std::min(affordable, addressable);
  return std::max<int64_t>(kAlwaysAffordableCells, static_cast<int64_t>(cells));
}

bool MapData::ResizeLayers() {
  // 64-bit product: two int32 sizes never overflow it.
  const int64_t cells = int64_t{header.width} * int64_t{header.height};
  // Large maps are valid game data, within the cell budget and the machine's
  // memory: a map that stores no tiles may still declare any size. The free
  // memory is asked only for maps past the size every machine holds.
  bool ok = header.width >= 0 && header.height >= 0 && header.width <= kMaxSideTiles &&
            header.height <= kMaxSideTiles && cells <= Budgets().mapCells &&
            (cells <= kAlwaysAffordableCells || cells <= MaxCellsFor(Platform::AvailablePhysicalMemory()));
  for (auto& layer : layers) {
    if (ok) {
      layer.assign(static_cast<size_t>(cells), kEmptyTile);
    } else {
      layer.clear();
    }
  }
  return ok;
}

int64_t MapData::FileBudget() {
  // The stored tiles of the largest map the cell budget allows, and the
  // file budget for the rest (header and events).
  constexpr int64_t kStoredBytesPerCell = 3 * sizeof(int32_t);
  const ResourceBudgets& budgets = Budgets();
  if (budgets.mapCells > (INT64_MAX - budgets.fileBytes) / kStoredBytesPerCell) return INT64_MAX;
  return budgets.fileBytes + budgets.mapCells * kStoredBytesPerCell;
}

int32_t MapData::FindEventIndex(int32_t eventId) const {
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].id == eventId) return static_cast<int32_t>(i);
  }
  return -1;
}

MapLoadResult MapData::Parse(DataFileBuffer& buffer, const std::string& displayName) {
  // The lines of the map held before are given back; a map that fails to
  // load holds none.
  SetLoadedMapCommandBytes(0);
  header = MapHeader();
  for (auto& layer : layers) layer.clear();
  events.clear();
  if (buffer.Size() < 25) return MapLoadResult::Damaged;
  uint8_t* d = buffer.data.data();
  uint8_t seeds[3] = {d[0], d[3], d[9]};
  uint8_t checkByte = d[2];
  buffer.position = 20;
  if (std::memcmp(d + 10, "ZARNM", 5) != 0) {
    ScrambleDataFile(d, 20, static_cast<int32_t>(buffer.Size()), 3, seeds, 0, nullptr);
  }
  buffer.textIsUtf8 = d[16] == 'U' ? 1 : 0;
  buffer.ReadInt32();
  uint8_t format = buffer.ReadByte();
  if (format != 101 && format != 102) {
    ShowCorruptMapBox(displayName);
    return MapLoadResult::BadFormat;
  }
  if (!header.Read(buffer)) return MapLoadResult::Damaged;
  if (header.width < 0 || header.height < 0) return MapLoadResult::Damaged;

  // Tile layers: -1 means none stored. Stored tiles must lie in the file
  // before the layers are sized, so their size is bounded by the file's.
  if (!buffer.Need(4)) return MapLoadResult::Damaged;
  int32_t first = 0;
  std::memcpy(&first, d + buffer.position, 4);
  const bool tilesStored = first != -1;
  uint64_t tileBytes = 0;
  if (tilesStored) {
    const uint64_t values = 3 * static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
    if (!buffer.Need(values * 4)) return MapLoadResult::Damaged;
    tileBytes = values * 4;
  }
  // The cell allowance of the map file budget pays for the stored tiles
  // only: the rest (header and events) stays within the file budget, as any
  // other data file. A map storing no tiles carried 1.26 GB of events.
  if (buffer.Size() - tileBytes > static_cast<uint64_t>(Budgets().fileBytes)) {
    ShowTooLargeMapBox(displayName);
    return MapLoadResult::TooLarge;
  }
  if (!ResizeLayers()) {
    ShowTooLargeMapBox(displayName);
    return MapLoadResult::TooLarge;
  }
  if (tilesStored) {
    for (auto& layer : layers) {
      for (auto& v : layer) v = buffer.ReadInt32();
    }
  } else {
    buffer.position += 4;
  }

  // Events. The map's lines join the common events' within the
  // event-command budget, held once: the live events take them over and
  // share them with the contexts that run them. The records beside them
  // count too, each before it is made: the definition and its pages, and
  // the live event each definition becomes with its copy of a page (a 64 MB
  // event part of 650,000 tiny events took about 1.6 GB).
  constexpr int64_t kHeldCopiesOfMapLines = 1;
  constexpr uint64_t kEventRecordBytes = sizeof(MapEventDefinition) + MapEventDefinition::kLiveEventBytes +
                                         MapEventDefinition::kEventSpriteBytes +
                                         MapEventDefinition::kEventNameEntryBytes;
  // The name is held by the definition (then the live event) and again by
  // the map's index of event names.
  constexpr uint64_t kHeldNameCopies = 2;
  // A definition's first page lives in the one-page list it starts with.
  constexpr uint64_t kFirstPageBytes =
      HeapBlockBytes(sizeof(EventPage)) + HeapBlockBytes(sizeof(EventCommandLine)) + HeapBlockBytes(3);
  CommandMeter meter(Budgets().eventCommandBytes - CommonEventCommandBytes(), kHeldCopiesOfMapLines);
  if (header.eventCount > 0) {
    if (!buffer.Need(static_cast<uint64_t>(header.eventCount) * kMinStoredEvent))
      return MapLoadResult::Damaged;
    if (!ChargeCommandBytes(static_cast<uint64_t>(header.eventCount) * kEventRecordBytes)) {
      ShowTooLargeMapBox(displayName);
      return MapLoadResult::TooLarge;
    }
    events.reserve(static_cast<size_t>(header.eventCount));
    for (int32_t i = 0; i < header.eventCount; ++i) {
      events.emplace_back();
      MapEventDefinition& def = events.back();
      buffer.Skip(1);
      if (!def.ReadHeader(buffer)) return MapLoadResult::Damaged;
      bool pagesRead = ChargeCommandBytes(kHeldNameCopies * TextHeapBytes(def.name.size()) +
                                          HeapBlockBytes(def.extra.size()) + kFirstPageBytes) &&
                       def.pages[0].Read(buffer);
      if (pagesRead && def.pageCount > 1) {
        if (!buffer.Need(static_cast<uint64_t>(def.pageCount - 1) * kMinStoredPage))
          return MapLoadResult::Damaged;
        pagesRead = ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(def.pageCount) * sizeof(EventPage)));
        if (pagesRead) def.pages.reserve(static_cast<size_t>(def.pageCount));
        for (int32_t p = 1; pagesRead && p < def.pageCount; ++p) {
          def.pages.emplace_back();
          pagesRead = def.pages.back().Read(buffer);
        }
      }
      // The live event copies the allocations of its active page (its look,
      // route and options, twice: the page record and what it applies), and
      // runs a parallel page in a context of its own.
      if (pagesRead) {
        uint64_t liveCopies = 0, spriteName = 0;
        bool parallel = false;
        for (const EventPage& page : def.pages) {
          liveCopies = std::max(liveCopies, page.CopiedBytes());
          spriteName = std::max(spriteName, TextHeapBytes(page.graphicFile.size()));
          parallel = parallel || page.trigger == static_cast<uint8_t>(EventTrigger::Parallel);
        }
        pagesRead = ChargeCommandBytes(2 * liveCopies + spriteName +
                                       (parallel ? MapEventDefinition::kParallelContextBytes : 0));
      }
      if (meter.Passed()) {
        ShowTooLargeMapBox(displayName);
        return MapLoadResult::TooLarge;
      }
      if (!pagesRead) return MapLoadResult::Damaged;
      buffer.Skip(1);
      if (buffer.damaged()) return MapLoadResult::Damaged;
    }
    // Sorted by id once all are read; a stable sort keeps events of one id
    // in file order, as the insertion after each event did (which took
    // 27 s for 20,000 events stored in descending order).
    std::stable_sort(events.begin(), events.end(),
                     [](const MapEventDefinition& a, const MapEventDefinition& b) { return a.id < b.id; });
  }
  SetLoadedMapCommandBytes(meter.Used());
  buffer.Skip(1);  // end byte
  if (buffer.damaged()) return MapLoadResult::Damaged;
  if (seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0) {
    if (!ScrambleDataFile(d, 20, buffer.position, 0, nullptr, 3, &checkByte))
      return MapLoadResult::Damaged;
  }
  return MapLoadResult::Ok;
}

MapLoadResult MapData::LoadWithResult(const std::string& gameDataPath, const std::string& fileName) {
  if (fileName.empty()) {
    ShowLoaderMessageBox(TranslateText("マップファイル名が設定されていないマップに移動しようとしました。"),
                         TranslateText("読み込みエラー"), true);
    return MapLoadResult::NoFileName;
  }
  std::string path = gameDataPath + fileName;
  DataFileBuffer& buffer = g_DataFileBuffer;
  FileReadResult read = ReadWholeDataFile(path, buffer, FileBudget());
  if (read == FileReadResult::Missing) {
    // The cause line tells a map in a damaged archive, a refused link or a
    // map renamed ".broken" by an earlier start from one that is not there.
    ShowLoaderMessageBox(FormatText(TranslateText("マップファイル %s がありません"), path.c_str()),
                         TranslateText("読み込みエラー"), true, MissingDataFileCause(path));
    return MapLoadResult::Missing;
  }
  if (read == FileReadResult::TooLarge) {
    // Like a map past the cell budget: reported, the map reset, the file
    // kept under its name (it was renamed ".broken" as damaged).
    *this = MapData();
    ShowTooLargeMapBox(fileName);
    return MapLoadResult::TooLarge;
  }
  MapLoadResult result = MapLoadResult::Damaged;
  if (read == FileReadResult::Ok) result = Parse(buffer, fileName);
  // A damaged or too large file leaves an empty default map, never a
  // half-read one.
  if (result == MapLoadResult::Damaged || result == MapLoadResult::TooLarge) *this = MapData();
  buffer.Release();
  if (result == MapLoadResult::Damaged) {
    ReportFailedDataFile(path, buffer.readFrom);
  }
  return result;
}

bool MapData::Load(const std::string& gameDataPath, const std::string& fileName) {
  return LoadWithResult(gameDataPath, fileName) == MapLoadResult::Ok;
}
