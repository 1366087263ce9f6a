// The current map: entering a map (file, tile set, events, parallel common
// events, panorama, loop mode), its music, the page refresh and the
// per-frame update.
#include "mapworld/map/game_map.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/string_budget.h"
#include "gamedata/variables/variables.h"
#include "interpreter/commands/common_events.h"
#include "interpreter/event_context.h"
#include "mapworld/map/world_settings.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"

std::vector<ParallelCommonEvent> g_ParallelCommonEvents;
Game_Map g_Map;
uint8_t g_CharacterGraphicsChanged = 0;
uint8_t g_PanoramaFileChanged = 0, g_FogFileChanged = 0;
uint8_t g_PanoramaNumberChanged = 0, g_FogNumberChanged = 0;
uint8_t g_ReloadingMapState = 0;

// The map reader counts each event's entry in the index of names at this
// size (a tree node: its colour and three links, then the name and the id).
static_assert(HeapBlockBytes(4 * sizeof(void*) + sizeof(decltype(Game_Map::eventNames)::value_type)) <=
                  MapEventDefinition::kEventNameEntryBytes,
              "raise kEventNameEntryBytes");

namespace {

// System database type 0 (maps): the fields read when a map is entered.
constexpr int32_t kMapType = 0;
constexpr int32_t kMapFileField = 0, kMapMusicField = 1, kMapSoundField = 2, kMapLoopField = 3,
                  kMapPanoramaField = 4, kMapPanoramaTextField = 7;
// Panorama field values: -1 and up a panorama number, -3 the panorama
// described by the text field (file and three numbers, one per line).
constexpr int32_t kPanoramaFromText = -3;
constexpr int32_t kPanoramaByFile = -2;
// Lines of the panorama text read: the file, the two scroll speeds and the
// parallax.
constexpr size_t kPanoramaTextLines = 4;
constexpr int32_t kLoopHorizontal = 1, kLoopVertical = 2, kLoopBoth = 3;
// Map music and background sound: a number field holding -3 plays the file
// named in the file field; either starts with a fade of 5 frames.
constexpr int32_t kMapMusicFileField = 5, kMapSoundFileField = 6;
constexpr int32_t kMapSoundByFile = -3;
constexpr int32_t kMapMusicFadeFrames = 5;

// Event ids below this are found through a table; larger ones (only in
// damaged or unusual maps) by a search, so that an id cannot size the table.
constexpr int32_t kDirectIndexLimit = 65536;

std::string MapFileName(int32_t mapId) {
  if (mapId < 0 || g_SystemDatabase.DataCount(kMapType) <= mapId) return {};
  return g_SystemDatabase.GetString(kMapType, mapId, kMapFileField);
}

// The leading integer of a text (blanks skipped, optional sign).
int32_t LeadingInteger(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < INT32_MAX) value = value * 10 + (text[i++] - '0');
  return static_cast<int32_t>(negative ? -value : value);
}

// A map that cannot be loaded (missing, unnamed, damaged, too large) ends the
// game after its box. The game did not end as its author meant, so the end
// is a failure (exit code 1) like the damaged data files', not the orderly
// 0 that would tell a launcher or a test script that all went well.
void EndGameForUnloadableMap() {
  RequestFatalShutdown(1);
  g_RuntimeState.sceneState = SceneState::Quit;
}
}  // namespace

void Game_Map::Reset() {
  mapId = -1;
  scrollX = scrollY = 0;
  viewTargetX = viewFromX = viewTargetY = viewFromY = 0;
  zoomTarget = zoomFrom = 100;
  viewTotalFrames = viewFramesLeft = 0;
  viewX = viewY = 0;
  zoom = 100;
  eventsDirty = 0;
  frameCounter = 0;
  shakeAmplitudeX = shakeSpeedX = shakeAmplitudeY = shakeSpeedY = 0;
  shakeFramesX = shakeFramesY = shakeReserved = 0;
  shakeAccumulatorX = shakeAccumulatorY = shakeSignX = shakeSignY = 0;
  events.clear();
  eventIndexById_.clear();
  eventRowIndexActive_ = false;
  g_ParallelCommonEvents.clear();
  savedInts.clear();
}

void Game_Map::Setup(int32_t newMapId) {
  mapId = newMapId;
  const std::string fileName = MapFileName(newMapId);
  mapData = MapData();
  // The lines of the map left go before the next map's are read, so two
  // maps' lines are not held together (a context running a list of the map
  // left keeps that list while it runs). A map that fails to load ends the
  // game.
  for (Game_Event& event : events) {
    event.pageLines.clear();
    event.commands = NoCommandLines();
  }
  if (!mapData.Load(g_GameDataPath, fileName) || FatalShutdownRequested()) {
    EndGameForUnloadableMap();
    return;
  }
  EnterLoadedMap(newMapId);
}

void Game_Map::EnterLoadedMap(int32_t newMapId) {
  eventRowIndexActive_ = false;  // the index names the old list's events
  mapId = newMapId;
  const int32_t set = mapData.header.tilesetId;
  tileset = set >= 0 && static_cast<size_t>(set) < tilesets.size() ? tilesets[static_cast<size_t>(set)] : Tileset();
  tilesetImage = tileset.images[0];
  for (size_t i = 0; i < 31; ++i) imageNames[i] = tileset.images[i + 1];
  tileFlags = tileset.tileFlags;
  originalTileFlags = tileFlags;
  tileTags = tileset.tileBytes;
  scrollX = scrollY = 0;
  eventsDirty = 0;
  events.clear();
  // The events' graphic names come from the map without asking the string
  // budget: counted again before the next growth.
  MarkHeldStringsChanged();
  events.reserve(mapData.events.size());
  eventIndexById_.clear();
  // The index is needed while the events select their first pages: each
  // event joins it once made, so an event finds those made before it, and
  // the first event of an id keeps the id, as a rebuild gives. Rebuilding
  // it whole after each event took 1.7 s for 20,000 events. Each event
  // takes its definition (pages and lines) out of mapData, which keeps the
  // ids only: a map's lines are held once, by its events.
  eventNames.clear();
  for (MapEventDefinition& definition : mapData.events) {
    eventNames[definition.name] = definition.id;
    events.emplace_back(newMapId, std::move(definition));
    const int32_t eventId = events.back().id;
    if (eventId < 0 || eventId >= kDirectIndexLimit) continue;
    const size_t slot = static_cast<size_t>(eventId);
    if (slot >= eventIndexById_.size()) eventIndexById_.resize(slot + 1, -1);
    if (eventIndexById_[slot] < 0) eventIndexById_[slot] = static_cast<int32_t>(events.size() - 1);
  }
  if (g_ParallelCommonEvents.empty()) {
    for (size_t i = 0; i < g_CommonEvents.size(); ++i) {
      const CommonEventTrigger t = g_CommonEvents[i].TriggerKind();
      if (t != CommonEventTrigger::ParallelWhileTrue && t != CommonEventTrigger::ParallelAlways) continue;
      g_ParallelCommonEvents.push_back({static_cast<int32_t>(i), {}});
      UpdateParallelCommonEventTrigger(g_ParallelCommonEvents.back());
    }
  }
  scrollDirX = scrollDirY = 0;
  scrollLeftX = scrollLeftY = 0;
  scrollSpeedX = scrollSpeedY = kDefaultScrollSpeed;
  ApplyMapPanorama();
  // Games whose map table has no loop field read as not looping (a read of
  // the missing cell would be reported).
  const int32_t loop = g_SystemDatabase.DataCount(kMapType) > newMapId && newMapId >= 0 &&
                               g_SystemDatabase.FieldCount(kMapType) > kMapLoopField
                           ? g_SystemDatabase.GetNumber(kMapType, newMapId, kMapLoopField)
                           : 0;
  loopX = (loop == kLoopHorizontal || loop == kLoopBoth) ? 1 : 0;
  loopY = (loop == kLoopVertical || loop == kLoopBoth) ? 1 : 0;
}

void Game_Map::ApplyMapPanorama() {
  if (mapId < 0 || g_SystemDatabase.DataCount(kMapType) <= mapId ||
      g_SystemDatabase.FieldCount(kMapType) < kMapPanoramaField + 1)
    return;
  SystemVariableRecord& record = LiveSystemRecord();
  const int32_t p = g_SystemDatabase.GetNumber(kMapType, mapId, kMapPanoramaField);
  if (p >= -1) {
    record.values[world::kSysPanoramaNumber] = p;
    g_PanoramaNumberChanged = 1;
    return;
  }
  if (p != kPanoramaFromText || g_SystemDatabase.FieldCount(kMapType) < kMapPanoramaTextField + 1) return;
  record.values[world::kSysPanoramaNumber] = kPanoramaByFile;
  const std::string text = g_SystemDatabase.GetString(kMapType, mapId, kMapPanoramaTextField);
  // Only the four lines read are cut out, each without its CRs (a CR never
  // ends a line): the text may be a string long, and splitting all of it
  // took 545 MB and 5.3 s for 8 million line breaks at every map load.
  std::array<std::string, kPanoramaTextLines> lines;
  size_t start = 0;
  for (std::string& line : lines) {
    if (start > text.size()) break;
    const size_t end = std::min(text.find('\n', start), text.size());
    line = text.substr(start, end - start);
    std::erase(line, '\r');
    start = end + 1;
  }
  record.panoramaFile = lines[0];
  record.values[world::kSysPanoramaSpeedX] = LeadingInteger(lines[1]);
  record.values[world::kSysPanoramaSpeedY] = LeadingInteger(lines[2]);
  // The third number is the parallax: left out, the previous map's parallax
  // moved this map's panorama.
  g_SystemState.panoramaParallax = LeadingInteger(lines[3]);
  if (record.panoramaFile.empty()) {
    g_PanoramaFileChanged = 0;
    record.values[world::kSysPanoramaNumber] = -1;
  } else {
    g_PanoramaFileChanged = 1;
  }
}

void Game_Map::PlayMapMusic() {
  if (mapId < 0 || g_SystemDatabase.DataCount(kMapType) <= mapId) return;
  // Background music (kind 0), then background sound (kind 1): a number
  // plays that System Database row, -3 the file the map names. Play sets
  // the levels from the row; the volume a sound command asked for last is
  // not carried over to the map's music.
  const int32_t numberFields[2] = {kMapMusicField, kMapSoundField};
  const int32_t fileFields[2] = {kMapMusicFileField, kMapSoundFileField};
  const int32_t fieldCount = g_SystemDatabase.FieldCount(kMapType);
  for (int32_t kind = 0; kind < 2; ++kind) {
    if (fieldCount <= numberFields[kind]) continue;
    const int32_t n = g_SystemDatabase.GetNumber(kMapType, mapId, numberFields[kind]);
    if (n == kMapSoundByFile && fieldCount > fileFields[kind]) {
      SoundRequest request;
      request.kind = kind;
      request.fadeFrames = kMapMusicFadeFrames;
      request.fileName = g_SystemDatabase.GetString(kMapType, mapId, fileFields[kind]);
      const int32_t slot = g_SoundManager.RunSoundCommand(request);
      if (slot != kSoundRequestDone) g_SoundManager.Play(kind, slot, kMapMusicFadeFrames, 0, -1);
    } else if (n >= -1) {
      g_SoundManager.Play(kind, n, kMapMusicFadeFrames, 0, -1);
    }
  }
}

void Game_Map::RefreshEvents() {
  if (mapId >= 0) {
    g_Variables.selectedMapId = mapId;
    for (Game_Event& e : events) e.Refresh(0);
    UpdateParallelCommonEventTriggers();
  }
  eventsDirty = 0;
}

void Game_Map::Update() {
  g_StepCounter = 0;
  if (eventsDirty) RefreshEvents();
  if (scrollLeftX > 0) {
    const int32_t amount = std::min(scrollSpeedX, scrollLeftX);
    if (scrollDirX == 4) ScrollLeft(amount);
    if (scrollDirX == 6) ScrollRight(amount);
    scrollLeftX = std::max(0, scrollLeftX - scrollSpeedX);
  }
  if (scrollLeftY > 0) {
    const int32_t amount = std::min(scrollSpeedY, scrollLeftY);
    if (scrollDirY == 2) ScrollDown(amount);
    if (scrollDirY == 8) ScrollUp(amount);
    scrollLeftY = std::max(0, scrollLeftY - scrollSpeedY);
  }
  UpdateShake();
  const int32_t tileSetting = g_TileSize;
  shakeOffsetX = static_cast<int32_t>(int64_t{tileSetting} * shakeAccumulatorX / 2048);
  shakeOffsetY = static_cast<int32_t>(int64_t{tileSetting} * shakeAccumulatorY / 2048);
  UpdateViewTransition();
  UpdateEvents();
  if (g_LoadedThisFrame) return;
  frameCounter = (frameCounter + 1) % kFrameCounterPeriod;
}

// The events step with the row index in force. An event command may
// replace the event list (a transfer): the index is then built again for
// the new list.
void Game_Map::UpdateEvents() {
  RebuildEventRowIndex();
  for (size_t i = 0; i < events.size(); ++i) {
    events[i].Update();
    if (g_LoadedThisFrame) break;
    if (!eventRowIndexActive_) RebuildEventRowIndex();
  }
  eventRowIndexActive_ = false;
}

void Game_Map::ReloadTileLayers(int32_t id) {
  tileLayersNeedReload = 0;
  MapData fresh;
  const std::string fileName = MapFileName(id);
  if (!fresh.Load(g_GameDataPath, fileName)) {
    EndGameForUnloadableMap();
    return;
  }
  if (fresh.header.width != mapData.header.width || fresh.header.height != mapData.header.height) {
    // The layers are read by the stored size; a map file resized since keeps
    // its new size with the layers.
    mapData.header.width = fresh.header.width;
    mapData.header.height = fresh.header.height;
  }
  mapData.layers = std::move(fresh.layers);
}

Game_Event* Game_Map::FindEvent(int32_t eventId) {
  if (eventId < 0) return nullptr;
  if (static_cast<size_t>(eventId) < eventIndexById_.size()) {
    const int32_t index = eventIndexById_[static_cast<size_t>(eventId)];
    return index < 0 ? nullptr : &events[static_cast<size_t>(index)];
  }
  if (eventId < kDirectIndexLimit) return nullptr;
  for (Game_Event& e : events)
    if (e.id == eventId) return &e;
  return nullptr;
}

void Game_Map::RebuildEventIndex() {
  eventIndexById_.clear();
  for (size_t i = 0; i < events.size(); ++i) {
    const int32_t eventId = events[i].id;
    if (eventId < 0 || eventId >= kDirectIndexLimit) continue;
    if (static_cast<size_t>(eventId) >= eventIndexById_.size()) eventIndexById_.resize(static_cast<size_t>(eventId) + 1, -1);
    if (eventIndexById_[static_cast<size_t>(eventId)] < 0) eventIndexById_[static_cast<size_t>(eventId)] = static_cast<int32_t>(i);
  }
}

// Test play (F11): the edited common events, databases, tile sets and map
// file are read again and the sound manager is reset; the scroll is kept.
void Game_Map::ReloadEditedGameData() {
  const int32_t keptScrollX = scrollX, keptScrollY = scrollY;
  if (g_CommonEvents.empty()) ResizeCommonEventList(1);
  LoadCommonEvents(g_GameDataPath, "BasicData/CommonEvent.dat");
  if (FatalShutdownRequested()) return;
  RestoreCommonEventsAfterReload();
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
  // The panorama is taken again from the edited map settings; a map that
  // names none no longer keeps the number of the old data.
  LiveSystemRecord().values[world::kSysPanoramaNumber] = -1;
  if (mapId >= 0) {
    Setup(mapId);
    if (g_RuntimeState.sceneState == SceneState::Quit) return;
    PlayMapMusic();
  }
  scrollX = keptScrollX;
  scrollY = keptScrollY;
}
