// The map world's save parts: character records, the player part and the
// map part, their readers for every format version, and their owners.
#include "mapworld/map/map_save.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/common_event.h"
#include "gamedata/event_command.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/saves/save_snapshot.h"
#include "gamedata/string_budget.h"
#include "gamedata/variables/variables.h"
#include "mapworld/game_map.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"

namespace {

// First format versions holding each later field.
constexpr int16_t kV100 = 100, kV105 = 105, kV112 = 112, kV114 = 114, kV115 = 115, kV120 = 120, kV138 = 138;
// Image names the map part holds: 7 before version 115, 15 before 138.
constexpr int32_t kImageNamesOld = 7, kImageNamesMid = 15, kImageNames = 31;
// Tile flags of versions before 138 lack 16 entries before entry 16.
constexpr size_t kInsertedFlagsAt = 16, kInsertedFlagCount = 16;
// The layers are not stored (system variable 127 set at saving).
constexpr int32_t kLayersOmitted = -1;
constexpr int32_t kSysOmitLayers = 127;
constexpr int32_t kLayerCount = 3;
constexpr uint64_t kIntWidth = 4;
// Smallest stored overlay name (its 16-bit length).
constexpr uint64_t kMinShortText = 2;
// The view transition: eleven numbers in this order.
template <class Map>
auto ViewFields(Map& m) {
  return std::array{&m.viewTargetX,     &m.viewFromX,      &m.viewTargetY, &m.viewFromY, &m.zoomTarget, &m.zoomFrom,
                    &m.viewTotalFrames, &m.viewFramesLeft, &m.viewX,       &m.viewY,     &m.zoom};
}

// A route index in the save's 16-bit field: an index past 32,767 (a route
// holds up to 65,536 commands) is stored as 32,767, which still lies inside
// the route, so the file reads back.
int16_t StoredRouteIndex(int32_t index) { return static_cast<int16_t>(std::clamp(index, 0, 32767)); }

// A stored route index is damaged when it lies outside its route (0 to the
// command count, the count meaning the route has ended). A saved route that
// was cleared keeps the index it last had (the runtime leaves it so when a
// forced route ends), which nothing reads until a new route is saved.
bool RouteIndexFits(int32_t index, const MoveRoute& route, bool staleWhenEmpty) {
  if (index < 0) return false;
  if (staleWhenEmpty && route.commands.empty()) return true;
  return index <= static_cast<int32_t>(route.commands.size());
}

void PutRoute(SaveBuffer& out, const MoveRoute& route) {
  std::vector<uint8_t> bytes;
  route.AppendStored(bytes);
  out.PutBytes(bytes);
}

void PutIntList(SaveBuffer& out, const std::vector<int32_t>& list) {
  out.PutInt32(static_cast<int32_t>(list.size()));
  for (int32_t v : list) out.PutInt32(v);
}

// An int32 count and that many numbers of `width` bytes; the list is
// replaced whole once every entry was read. A snapshot's read counts the
// list on its meter before it is made (a number stored in a byte is held
// in four).
bool ReadIntList(SaveBuffer& in, std::vector<int32_t>& list, uint64_t width = kIntWidth) {
  const int32_t count = in.ReadInt32();
  if (in.overrun() || !in.CountFits(count, width)) return false;
  if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(count) * sizeof(int32_t)))) {
    in.SetOverrun();
    return false;
  }
  std::vector<int32_t> read(static_cast<size_t>(count));
  for (int32_t& v : read) v = width == 1 ? in.ReadByte() : in.ReadInt32();
  if (in.overrun()) return false;
  list = std::move(read);
  return true;
}

// The graphic layout follows the file name also for an erased event (whose
// SetGraphic ignores changes).
void RestoreGraphic(Game_Character& c, const std::string& file) {
  const uint8_t erased = c.erased;
  c.erased = 0;
  c.SetGraphic(file);
  c.erased = erased;
}

// Drawn positions of saved cells and offsets, computed as the 32-bit
// arithmetic of the characters wraps (a damaged record's numbers must not
// overflow a signed multiplication).
constexpr int32_t kMaxSavedTileGraphic = 1 << 20;

int32_t WrappedPixels(int32_t halfTiles) {
  return static_cast<int32_t>(static_cast<uint32_t>(halfTiles) * static_cast<uint32_t>(g_TileSize) * 2u);
}
int32_t WrappedAdd(int32_t pixels, int32_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(pixels) + 4u * static_cast<uint32_t>(offset));
}

Game_Character FreshFollower(int32_t index) {
  Game_Character f;
  f.passThrough = 1;
  f.isFollower = 1;
  f.id = kFirstFollowerId - index;
  return f;
}

// ---- The map part, on the running map or a snapshot's state ----

void EnterSavedMap(Game_Map& map, int32_t mapId) { map.Setup(mapId); }
void EnterSavedMap(MapSaveState& map, int32_t mapId) { map.mapId = mapId; }

// Old saves carry no tile flags of their own: the map's tile set gives them.
void TakeTilesetFlags(Game_Map& map) {
  const int32_t set = map.mapData.header.tilesetId;
  if (set >= 0 && static_cast<size_t>(set) < map.tilesets.size()) {
    map.tileset = map.tilesets[static_cast<size_t>(set)];
    map.tileFlags = map.tileset.tileFlags;
  }
}
void TakeTilesetFlags(MapSaveState&) {}

void WarnFewerEvents() {
  ShowErrorBox(true, TranslateText("【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
               TranslateText("安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
               TranslateText("このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
}

// The events: a snapshot's list is replaced whole. The running map keeps
// the events its file set up; a save holding more (the map was edited down
// since) extends the list with events without pages that take the surplus
// records, as the warning tells the player, instead of losing them.
bool ReadEvents(MapSaveState& map, SaveBuffer& in, int32_t count) {
  // Counted on the snapshot's meter before they are made: a record of 72
  // bytes in the file is one of 544 here.
  if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(count) * sizeof(Game_Character)))) {
    in.SetOverrun();
    return false;
  }
  std::vector<Game_Character> events(static_cast<size_t>(count));
  for (Game_Character& event : events) {
    if (!ReadCharacterSaveData(event, in)) return false;
  }
  map.events = std::move(events);
  return true;
}
bool ReadEvents(Game_Map& map, SaveBuffer& in, int32_t count) {
  // The events a save adds count with the map's lines and events within the
  // event-command budget: a saved record of 72 bytes grew the map by a live
  // event of 1,016. A save past it is damaged.
  const size_t held = map.events.size();
  const uint64_t added = static_cast<size_t>(count) > held ? static_cast<size_t>(count) - held : 0;
  const int64_t room = Budgets().eventCommandBytes - CommonEventCommandBytes() - LoadedMapCommandBytes();
  if (room < 0 || added > static_cast<uint64_t>(room) / MapEventDefinition::kLiveEventBytes) {
    in.SetOverrun();
    return false;
  }
  const uint64_t addedBytes = added * MapEventDefinition::kLiveEventBytes;
  SetLoadedMapCommandBytes(LoadedMapCommandBytes() + static_cast<int64_t>(addedBytes));
  if (added > 0) WarnFewerEvents();
  for (int32_t i = 0; i < count; ++i) {
    // Grown one record at a time: the list never holds more events than
    // the records the file really carries. The new event has no page (a
    // definition's default page would be chosen at the next refresh and
    // put its look over the loaded one).
    if (static_cast<size_t>(i) == map.events.size()) {
      Game_Event& added = map.events.emplace_back();
      added.eventMapId = map.mapId;
      added.definition.pageCount = 0;
      added.definition.pages.clear();
    }
    if (!ReadCharacterSaveData(map.events[static_cast<size_t>(i)], in)) return false;
  }
  return true;
}

// The running map gets zero layers of the saved size until the frame step
// reads the map file; a snapshot only notes that the save held none.
bool ZeroOmittedLayers(const Game_Map&) { return true; }
bool ZeroOmittedLayers(const MapSaveState&) { return false; }

bool ReadLayers(MapData& data, uint8_t& needReload, SaveBuffer& in, bool zeroOmitted) {
  const int32_t width = in.ReadInt32();
  const int32_t height = in.ReadInt32();
  if (in.overrun()) return false;
  if (width < 0 || height < 0) {
    in.SetOverrun();
    return false;
  }
  const int64_t cells = int64_t{width} * height;
  const int32_t start = in.position;
  const int32_t marker = in.ReadInt32();
  if (in.overrun()) return false;
  if (marker == kLayersOmitted && cells > 0) {
    // Zero layers of the saved size until the frame step reads the map
    // file; a size no map can have is a damaged file.
    if (cells > MapData::kAlwaysAffordableCells) {
      in.SetOverrun();
      return false;
    }
    for (auto& layer : data.layers) {
      if (zeroOmitted) {
        layer.assign(static_cast<size_t>(cells), 0);
      } else {
        layer.clear();
      }
    }
    needReload = 1;
  } else {
    in.position = start;
    // Width times height of a damaged file can be near 2^62: measured against
    // the bytes left before it is multiplied by the layers.
    if (cells > static_cast<int64_t>(in.Remaining())) {
      in.SetOverrun();
      return false;
    }
    if (!in.CountFits(cells * kLayerCount, kIntWidth)) return false;
    for (auto& layer : data.layers) {
      std::vector<int32_t> values(static_cast<size_t>(cells));
      for (int32_t& v : values) v = in.ReadInt32();
      layer = std::move(values);
    }
    needReload = 0;
  }
  data.header.width = width;
  data.header.height = height;
  return !in.overrun();
}

template <class Map>
bool ReadMapPart(Map& map, SaveBuffer& in) {
  const int16_t version = in.version;
  const int32_t mapId = in.ReadInt32();
  if (in.overrun()) return false;
  EnterSavedMap(map, mapId);
  // Bounded as far as a character can stand, the bottom of the tallest map
  // included (a save far down a tall map came back with its view a
  // million half tiles down): a damaged scroll overflowed the screen
  // positions drawn from it.
  const int32_t scrollLimit = HalfTileToPixels(kHalfTileLimit);
  map.scrollX = std::clamp(in.ReadInt32(), -scrollLimit, scrollLimit);
  map.scrollY = std::clamp(in.ReadInt32(), -scrollLimit, scrollLimit);
  if (in.overrun()) return false;
  if (version >= kV105 && !ReadLayers(map.mapData, map.tileLayersNeedReload, in, ZeroOmittedLayers(map))) return false;
  map.tilesetImage = in.ReadSavedPlainText();
  const int32_t names = version < kV115 ? kImageNamesOld : version < kV138 ? kImageNamesMid : kImageNames;
  for (int32_t i = 0; i < names && !in.overrun(); ++i) map.imageNames[static_cast<size_t>(i)] = in.ReadSavedPlainText();
  if (in.overrun()) return false;
  if (!ReadIntList(in, map.tileFlags, version < kV100 ? 1 : kIntWidth)) return false;
  if (version < kV138 && map.tileFlags.size() > kInsertedFlagsAt)
    map.tileFlags.insert(map.tileFlags.begin() + kInsertedFlagsAt, kInsertedFlagCount, 0);
  const int32_t eventCount = in.ReadInt32();
  if (in.overrun() || !in.CountFits(eventCount, kMinCharacterRecordBytes)) return false;
  if (!ReadEvents(map, in, eventCount)) return false;
  if (version >= kV114) {
    for (int32_t* field : ViewFields(map)) *field = in.ReadInt32();
    if (in.overrun()) return false;
    // Within the bounds the view command keeps: a damaged centre or zoom
    // overflowed the tile drawing's range of every frame.
    for (int32_t* centre : {&map.viewTargetX, &map.viewFromX, &map.viewTargetY, &map.viewFromY, &map.viewX, &map.viewY})
      *centre = std::clamp(*centre, -Game_Map::kViewLimit, Game_Map::kViewLimit);
    for (int32_t* zoom : {&map.zoomTarget, &map.zoomFrom, &map.zoom}) *zoom = std::clamp(*zoom, 1, Game_Map::kMaxZoom);
  }
  if (!ReadIntList(in, map.savedInts)) return false;
  if (version < kV115) TakeTilesetFlags(map);
  return true;
}

// ---- What a snapshot's parts hold in memory ----

template <typename T>
uint64_t ListHeapBytes(const std::vector<T>& list) {
  return HeapBlockBytes(list.size() * sizeof(T));
}

// A list of records of type Record: its allocation and each record's own.
template <typename Record, typename Own>
uint64_t RecordListBytes(const std::vector<Record>& list, Own own) {
  uint64_t bytes = ListHeapBytes(list);
  for (const Record& record : list) bytes += own(record);
  return bytes;
}

uint64_t TextListBytes(const std::vector<std::string>& list) {
  return RecordListBytes(list, [](const std::string& text) { return TextHeapBytes(text.size()); });
}

// The allocations a character record holds beside itself: its texts, both
// routes, its lists and the player's histories.
uint64_t CharacterHeapBytes(const Game_Character& c) {
  return TextHeapBytes(c.graphicFile.size()) + c.route.HeldBytes() + c.savedRoute.HeldBytes() +
         ListHeapBytes(c.reservedInts) + ListHeapBytes(c.extraGraphic) +
         HeapBlockBytes(c.stepHistory.size() * sizeof(int32_t)) + TextListBytes(c.overlays) +
         HeapBlockBytes(c.pixelHistory.size() * sizeof(PixelStep));
}

uint64_t CharacterListBytes(const std::vector<Game_Character>& list) {
  return RecordListBytes(list, CharacterHeapBytes);
}

int64_t MapStateHeldBytes(const MapSaveState& m) {
  uint64_t bytes = sizeof(MapSaveState) + TextHeapBytes(m.tilesetImage.size()) + ListHeapBytes(m.tileFlags) +
                   CharacterListBytes(m.events) + ListHeapBytes(m.savedInts);
  for (const std::string& name : m.imageNames) bytes += TextHeapBytes(name.size());
  for (const auto& layer : m.mapData.layers) bytes += ListHeapBytes(layer);
  return static_cast<int64_t>(bytes);
}

int64_t PlayerStateHeldBytes(const PlayerSaveState& p) {
  return static_cast<int64_t>(sizeof(PlayerSaveState) + CharacterHeapBytes(p.player) +
                              CharacterListBytes(p.followers));
}

// ---- Registered owners ----

class MapPart : public SavePartState {
 public:
  MapSaveState state;
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<MapPart>(*this); }
  void Write(SaveBuffer& out) override { WriteMapSaveData(state, out); }
  bool Read(SaveBuffer& in) override { return ReadMapSaveData(state, in); }
  int64_t HeldBytes() const override { return MapStateHeldBytes(state); }
};

class PlayerPart : public SavePartState {
 public:
  PlayerSaveState state = FreshPlayerSaveState();
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<PlayerPart>(*this); }
  void Write(SaveBuffer& out) override { WritePlayerSaveData(state, out); }
  bool Read(SaveBuffer& in) override { return ReadPlayerSaveData(state, in); }
  int64_t HeldBytes() const override { return PlayerStateHeldBytes(state); }
};

}  // namespace

void WriteCharacterSaveData(const Game_Character& c, SaveBuffer& out) {
  out.PutInt32(c.id);
  out.PutInt32(c.x);
  out.PutInt32(c.y);
  out.PutInt32(c.height);
  out.PutByte(c.erased);
  out.PutInt32(c.tileGraphic);
  out.PutShortText(c.graphicFile);
  for (int16_t v : {c.opacity, c.blendMode, c.direction, c.pattern}) out.PutInt16(v);
  out.PutByte(c.forcedRoute);
  out.PutByte(c.passThrough);
  PutRoute(out, c.route);
  PutRoute(out, c.savedRoute);
  for (int16_t v : {c.moveType, c.moveSpeed, c.moveFrequency, c.animSpeed, StoredRouteIndex(c.routeIndex),
                    StoredRouteIndex(c.savedRouteIndex)})
    out.PutInt16(v);
  out.PutByte(c.fixedDirection);
  out.PutByte(c.drawAbove);
  out.PutByte(c.turnedForEvent);
  PutIntList(out, c.reservedInts);
  out.PutByte(c.walkAnim);
  out.PutByte(c.stepAnim);
  for (int32_t v : {c.blinkColor, c.blinkPeriod, c.blinkPhase, c.blinkMode, c.step, c.tweenTarget, c.tweenTotal,
                    c.tweenLeft})
    out.PutInt32(v);
  if (c.overlays.size() > static_cast<size_t>(INT16_MAX)) out.RefuseWrite(FormatCatalogText(TranslateText("%I64u 個の重ね表示"), uint64_t{c.overlays.size()}));
  out.PutInt16(static_cast<int16_t>(c.overlays.size()));
  for (const std::string& overlay : c.overlays) out.PutShortText(overlay);
  out.PutInt32(c.effectValue);
  out.PutByte(c.effectFlag);
  out.PutInt32(c.offsetX);
  out.PutInt32(c.offsetY);
  out.PutInt32(c.standAnimation);
  out.PutInt32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(c.lastPageDirection)) << 16) |
                                    static_cast<uint16_t>(c.basePattern)));
}

bool ReadCharacterSaveData(Game_Character& c, SaveBuffer& in) {
  const int16_t version = in.version;
  // Graphic names come back without asking the string budget.
  MarkHeldStringsChanged();
  c.id = in.ReadInt32();
  // Cells and the height within the bounds the commands keep: a damaged
  // record's far cells overflowed the pixel arithmetic of every frame.
  c.x = BoundedHalfTile(in.ReadInt32());
  const int32_t y = BoundedHalfTile(in.ReadInt32());
  c.SetHeight(in.ReadInt32());
  c.erased = in.ReadByte();
  if (in.overrun()) return false;
  c.y = y;
  c.pixelX = WrappedPixels(c.x);
  c.pixelY = WrappedPixels(c.y);
  // Far past the chips of any tile set image: a damaged number overflowed
  // the chip's place on the image.
  c.tileGraphic = std::clamp(in.ReadInt32(), -1, kMaxSavedTileGraphic);
  const std::string graphic = in.ReadSavedPlainText(true);
  if (in.overrun()) return false;
  RestoreGraphic(c, graphic);
  for (int16_t* v : {&c.opacity, &c.blendMode, &c.direction, &c.pattern}) *v = in.ReadInt16();
  c.forcedRoute = in.ReadByte();
  c.passThrough = in.ReadByte();
  if (in.overrun()) return false;
  MoveRoute route, savedRoute;
  if (!route.Read(in) || !savedRoute.Read(in)) {
    in.SetOverrun();
    return false;
  }
  c.route = std::move(route);
  c.savedRoute = std::move(savedRoute);
  for (int16_t* v : {&c.moveType, &c.moveSpeed, &c.moveFrequency, &c.animSpeed}) *v = in.ReadInt16();
  const int32_t routeIndex = in.ReadInt16(), savedRouteIndex = in.ReadInt16();
  if (in.overrun()) return false;
  // Mended: an index outside its route (a negative one, or one past the
  // end) made the route runner read outside the list.
  if (!RouteIndexFits(routeIndex, c.route, false) || !RouteIndexFits(savedRouteIndex, c.savedRoute, true)) {
    in.SetOverrun();
    return false;
  }
  c.routeIndex = routeIndex;
  c.savedRouteIndex = savedRouteIndex;
  c.fixedDirection = in.ReadByte();
  c.drawAbove = in.ReadByte();
  c.turnedForEvent = in.ReadByte();
  if (in.overrun() || !ReadIntList(in, c.reservedInts)) return false;
  if (version >= kV112) {
    c.walkAnim = in.ReadByte();
    c.stepAnim = in.ReadByte();
  }
  if (version >= kV115) {
    for (int32_t* v : {&c.blinkColor, &c.blinkPeriod, &c.blinkPhase, &c.blinkMode}) *v = in.ReadInt32();
  }
  // A step is one half tile or two; any other number from a save made every
  // step reach past the ends of the int range.
  if (version >= kV120) c.step = std::clamp(in.ReadInt32(), 1, 2);
  if (in.overrun()) return false;
  if (version < kV138) return true;
  for (int32_t* v : {&c.tweenTarget, &c.tweenTotal, &c.tweenLeft}) *v = in.ReadInt32();
  const int16_t overlayCount = in.ReadInt16();
  if (in.overrun() || !in.CountFits(overlayCount, kMinShortText)) return false;
  std::vector<std::string> overlays(static_cast<size_t>(overlayCount));
  for (std::string& overlay : overlays) overlay = in.ReadSavedPlainText(true);
  if (in.overrun()) return false;
  // Each name goes to its slot through the character's own overlay rule, as
  // a command sets it: an erased event takes none (a direct assignment used
  // to hand them to it) and names past the last slot land on it.
  for (size_t i = 0; i < overlays.size(); ++i) c.SetOverlayGraphic(overlays[i], static_cast<int32_t>(i + 1));
  c.effectValue = in.ReadInt32();
  c.effectFlag = in.ReadByte();
  c.offsetX = BoundedHalfTile(in.ReadInt32());
  c.offsetY = BoundedHalfTile(in.ReadInt32());
  c.standAnimation = in.ReadInt32();
  const uint32_t packed = static_cast<uint32_t>(in.ReadInt32());
  if (in.overrun()) return false;
  c.pixelX = WrappedAdd(c.pixelX, c.offsetX);
  c.pixelY = WrappedAdd(c.pixelY, c.offsetY);
  c.basePattern = static_cast<int16_t>(packed & 0xFFFF);
  c.lastPageDirection = static_cast<int16_t>(packed >> 16);
  return true;
}

MapSaveState CaptureMapSaveState(const Game_Map& map, bool omitLayers) {
  MapSaveState s;
  s.mapId = map.mapId;
  s.scrollX = map.scrollX;
  s.scrollY = map.scrollY;
  s.mapData.header.width = map.Width();
  s.mapData.header.height = map.Height();
  s.tileLayersNeedReload = omitLayers ? 1 : 0;
  if (!omitLayers) s.mapData.layers = map.mapData.layers;
  s.tilesetImage = map.tilesetImage;
  s.imageNames = map.imageNames;
  s.tileFlags = map.tileFlags;
  s.events.assign(map.events.begin(), map.events.end());
  for (size_t i = 0; i < 11; ++i) *ViewFields(s)[i] = *ViewFields(map)[i];
  s.savedInts = map.savedInts;
  return s;
}

void WriteMapSaveData(const MapSaveState& m, SaveBuffer& out) {
  out.PutInt32(m.mapId);
  out.PutInt32(m.scrollX);
  out.PutInt32(m.scrollY);
  const int32_t width = m.mapData.header.width, height = m.mapData.header.height;
  out.PutInt32(width);
  out.PutInt32(height);
  const size_t cells = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
  if (m.tileLayersNeedReload && cells > 0) {
    out.PutInt32(kLayersOmitted);
  } else {
    for (const auto& layer : m.mapData.layers) {
      for (size_t i = 0; i < cells; ++i) out.PutInt32(i < layer.size() ? layer[i] : MapData::kEmptyTile);
    }
  }
  out.PutText(m.tilesetImage);
  for (int32_t i = 0; i < kImageNames; ++i) out.PutText(m.imageNames[static_cast<size_t>(i)]);
  PutIntList(out, m.tileFlags);
  out.PutInt32(static_cast<int32_t>(m.events.size()));
  for (const Game_Character& event : m.events) WriteCharacterSaveData(event, out);
  for (const int32_t* field : ViewFields(m)) out.PutInt32(*field);
  PutIntList(out, m.savedInts);
}

bool ReadMapSaveData(MapSaveState& map, SaveBuffer& in) { return ReadMapPart(map, in); }
bool ReadLiveMapSaveData(Game_Map& map, SaveBuffer& in) { return ReadMapPart(map, in); }

PlayerSaveState CapturePlayerSaveState(const Game_Player& player) {
  PlayerSaveState s;
  s.player = player;
  s.followers = player.followers;
  s.followMode = player.followMode;
  return s;
}

PlayerSaveState FreshPlayerSaveState() { return CapturePlayerSaveState(Game_Player()); }

void WritePlayerSaveData(const PlayerSaveState& p, SaveBuffer& out) {
  WriteCharacterSaveData(p.player, out);
  out.PutInt32(static_cast<int32_t>(p.followers.size()));
  for (const Game_Character& follower : p.followers) WriteCharacterSaveData(follower, out);
  out.PutByte(p.followMode);
  out.PutByte(p.player.stepRecorded);
  PutIntList(out, p.player.stepHistory.NewestFirst());
  const PixelHistory& pixels = p.player.pixelHistory;
  out.PutInt32(static_cast<int32_t>(pixels.size()));
  for (size_t i = 0; i < pixels.size(); ++i) {
    out.PutInt32(pixels[i].dx);
    out.PutInt32(pixels[i].dy);
  }
}

namespace {

// The player part into a player and its follower list.
bool ReadPlayerPart(Game_Character& player, std::vector<Game_Character>& followers, uint8_t& followMode,
                    SaveBuffer& in) {
  if (!ReadCharacterSaveData(player, in)) return false;
  const int32_t count = in.ReadInt32();
  if (in.overrun() || !in.CountFits(count, kMinCharacterRecordBytes)) return false;
  // Mended: the list took the stored count, while the player's update moves
  // five followers every frame (a save holding fewer wrote past the list).
  // The player always has five: records past them are read and dropped, and
  // followers past a shorter count keep their state.
  std::vector<Game_Character> read = followers;
  read.resize(std::min(read.size(), static_cast<size_t>(kFollowerCount)));
  while (read.size() < static_cast<size_t>(kFollowerCount))
    read.push_back(FreshFollower(static_cast<int32_t>(read.size())));
  for (int32_t i = 0; i < count; ++i) {
    Game_Character dropped;
    Game_Character& follower = i < kFollowerCount ? read[static_cast<size_t>(i)] : dropped;
    if (!ReadCharacterSaveData(follower, in)) return false;
  }
  followers = std::move(read);
  followMode = in.ReadByte();
  player.stepRecorded = in.ReadByte();
  std::vector<int32_t> stepHistory;
  if (in.overrun() || !ReadIntList(in, stepHistory)) return false;
  // Steps past the deepest a follower reads are dropped.
  player.stepHistory.AssignNewestFirst(stepHistory);
  if (in.version < kV138) return true;
  const int32_t pixels = in.ReadInt32();
  if (in.overrun() || !in.CountFits(pixels, 2 * kIntWidth)) return false;
  // Moves past the deepest a follower reads are read and dropped.
  std::vector<PixelStep> steps(std::min(static_cast<size_t>(pixels), player.pixelHistory.bound()));
  for (int32_t i = 0; i < pixels; ++i) {
    PixelStep step;
    step.dx = in.ReadInt32();
    step.dy = in.ReadInt32();
    if (static_cast<size_t>(i) < steps.size()) steps[static_cast<size_t>(i)] = step;
  }
  if (in.overrun()) return false;
  player.pixelHistory.AssignNewestFirst(steps);
  return true;
}

}  // namespace

bool ReadPlayerSaveData(PlayerSaveState& p, SaveBuffer& in) {
  return ReadPlayerPart(p.player, p.followers, p.followMode, in);
}

bool ReadLivePlayerSaveData(Game_Player& player, SaveBuffer& in) {
  return ReadPlayerPart(player, player.followers, player.followMode, in);
}

void RegisterMapWorldSaveParts() {
  SavePartOwner map;
  map.makeFresh = []() -> std::unique_ptr<SavePartState> { return std::make_unique<MapPart>(); };
  map.captureLive = []() -> std::unique_ptr<SavePartState> {
    auto part = std::make_unique<MapPart>();
    part->state = CaptureMapSaveState(g_Map, LiveSystemRecord().values[kSysOmitLayers] != 0);
    return part;
  };
  map.readLive = [](SaveBuffer& in) { return ReadLiveMapSaveData(g_Map, in); };
  RegisterSavePart(SavePartId::Map, map);

  SavePartOwner player;
  player.makeFresh = []() -> std::unique_ptr<SavePartState> { return std::make_unique<PlayerPart>(); };
  player.captureLive = []() -> std::unique_ptr<SavePartState> {
    auto part = std::make_unique<PlayerPart>();
    part->state = CapturePlayerSaveState(g_Player);
    return part;
  };
  player.readLive = [](SaveBuffer& in) { return ReadLivePlayerSaveData(g_Player, in); };
  RegisterSavePart(SavePartId::Player, player);
}
