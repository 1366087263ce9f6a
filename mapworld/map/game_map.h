// The map being played (g_Map): the map file, the tile-set copy, the map
// events, the view scroll with its scripted scroll, the screen shake, the
// view transition and zoom, and the frame counter.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gamedata/map_data.h"
#include "gamedata/tileset.h"
#include "interpreter/event_context.h"
#include "mapworld/characters/game_event.h"

struct ParallelCommonEvent {
  int32_t number = 0;
  std::vector<EventContext> contexts;  // empty while the event does not run
};
extern std::vector<ParallelCommonEvent> g_ParallelCommonEvents;

// Tile flag bits (per flag index of the tile set).
enum TileFlag : int32_t {
  kTileBlockDown = 0x1,
  kTileBlockLeft = 0x2,
  kTileBlockRight = 0x4,
  kTileBlockUp = 0x8,
  kTileWall = 0xF,
  kTileAboveCharacters = 0x10,
  kTileQuarterMode = 0x20,
  kTileCounter = 0x80,
  kTileDrawKind = 0x100,
  kTileSeeLowerLayer = 0x200,
};
// Quarter-mode bits: which quarter of the tile blocks.
inline constexpr int32_t kQuarterUpperLeft = 0x8, kQuarterUpperRight = 0x4, kQuarterLowerLeft = 0x2,
                         kQuarterLowerRight = 0x1;

inline constexpr int32_t kMapLayers = 3;
inline constexpr int32_t kFrameCounterPeriod = 2400000;
inline constexpr int32_t kEndlessShakeFrames = 100000;
inline constexpr int32_t kDefaultScrollSpeed = 4;

class Game_Map {
 public:
  Tileset tileset;
  MapData mapData;
  int32_t mapId = -1;                // -1 when no map is loaded
  int32_t scrollX = 0, scrollY = 0;  // quarter pixels
  int32_t scrollDirX = 0, scrollDirY = 0;
  int32_t scrollLeftX = 0, scrollLeftY = 0;
  int32_t scrollSpeedX = kDefaultScrollSpeed, scrollSpeedY = kDefaultScrollSpeed;
  std::string tilesetImage;
  std::array<std::string, 32> imageNames;
  uint8_t eventsDirty = 0;
  std::vector<uint8_t> tileTags;
  std::vector<int32_t> tileFlags;
  std::vector<int32_t> originalTileFlags;
  std::vector<Game_Event> events;
  int32_t frameCounter = 0;
  uint8_t loopX = 0, loopY = 0;
  int32_t shakeOffsetX = 0, shakeOffsetY = 0;  // pixels
  int32_t shakeAmplitudeX = 0, shakeSpeedX = 0, shakeAmplitudeY = 0, shakeSpeedY = 0;
  int32_t shakeFramesX = 0, shakeFramesY = 0, shakeReserved = 0;
  int32_t shakeAccumulatorX = 0, shakeAccumulatorY = 0, shakeSignX = 0, shakeSignY = 0;
  std::vector<int32_t> savedInts;
  std::vector<Tileset> tilesets = InitTilesetList();
  int32_t viewTargetX = 0, viewFromX = 0, viewTargetY = 0, viewFromY = 0;
  int32_t zoomTarget = 100, zoomFrom = 100;
  int32_t viewTotalFrames = 0, viewFramesLeft = 0;
  int32_t viewX = 0, viewY = 0, zoom = 100;
  std::map<std::string, int32_t> eventNames;
  // A frame-step reload asks for the tile layers to be read again.
  uint8_t tileLayersNeedReload = 0;

  Game_Map() { Reset(); }

  int32_t Width() const { return mapData.header.width; }
  int32_t Height() const { return mapData.header.height; }

  void Reset();
  // Enters a map: loads the file the system database names for it, then
  // EnterLoadedMap. A failed load ends the game (SceneState Quit).
  void Setup(int32_t newMapId);
  // Builds the map state from mapData as now loaded (tile set, events,
  // parallel common events, panorama, loop mode, event names).
  void EnterLoadedMap(int32_t newMapId);
  void PlayMapMusic();
  void RefreshEvents();
  void Update();
  void ReloadTileLayers(int32_t id);
  // Test play (F11): reads the edited game data again and sets the map up anew.
  void ReloadEditedGameData();

  // ---- The event list ----
  // The event with that id, or null.
  Game_Event* FindEvent(int32_t eventId);

  // ---- Scrolling, shake and the view transition (map_view.cpp) ----
  void ScrollDown(int32_t amount);
  int32_t ScrollUp(int32_t amount);
  void ScrollLeft(int32_t amount);
  void ScrollRight(int32_t amount);
  void StartScroll(int32_t dx, int32_t dy, int32_t speedCode);
  void StartShake(int32_t power, int32_t speed, int32_t axis, int32_t frames);
  void UpdateShake();
  // The effect command gives any number: the centre stays within twice the
  // largest screen and the zoom within a hundred times, where the drawing's
  // products of the two stay in range.
  static constexpr int32_t kViewLimit = 1 << 15, kMaxZoom = 10000;
  void StartViewTransition(int32_t x, int32_t y, int32_t newZoom, int32_t frames);

  // ---- Tiles (map/passability.cpp) ----
  int32_t TileFlagIndexAt(int32_t x, int32_t y, int32_t layer) const;
  bool IsPassable(int32_t x, int32_t y, int32_t d, int32_t step, bool tall) const;
  bool IsCellPassable(int32_t x, int32_t y) const;
  bool IsCounterAt(int32_t x, int32_t y) const;
  uint8_t TileTagAt(int32_t x, int32_t y) const;

  // ---- Events by row, for collision (map/passability.cpp) ----
  // The indexes into `events` filed by their half-tile row (wrapped into
  // the map's rowCount rows). There is a slot a row up to a count that
  // follows the number of events, never the map's height; past it rows a
  // multiple of the slot count apart share a slot, so a reader tests each
  // event's own row. The index is in force while Update steps the events;
  // every function that writes an event's row (steps, jumps, placement,
  // pixel moves, loop wraps, the position attributes of the variable store)
  // re-files the event at once, so a command or a move route that moves
  // another event is seen by the events stepping after it.
  bool EventRowIndexInForce(int32_t rowCount) const { return eventRowIndexActive_ && eventRowCount_ == rowCount; }
  // The slot of a row in [0, rowCount) while the index is in force (no
  // division where each row has its own slot: collisions ask it often).
  size_t EventRowSlot(int32_t row) const {
    const size_t r = static_cast<size_t>(row), slots = eventsByRow_.size();
    return r < slots ? r : r % slots;
  }
  const std::vector<int32_t>& EventsInRowSlot(size_t slot) const { return eventsByRow_[slot]; }
  // The slots the index holds room for (for tests of the memory it takes).
  size_t HeldEventRowSlots() const { return eventsByRow_.capacity(); }
  // A character's row changed: re-files it when it is one of this map's
  // events and the index is in force.
  void NoteEventRowChange(const Game_Character& character);

 private:
  void RebuildEventIndex();
  void ApplyMapPanorama();
  void UpdateViewTransition();
  void UpdateEvents();
  void RebuildEventRowIndex();
  void RefileEventRow(size_t index);
  std::vector<int32_t> eventIndexById_;  // event id -> index in events, -1 none
  std::vector<std::vector<int32_t>> eventsByRow_;  // slot -> indexes into events
  std::vector<int32_t> eventRowOf_;                // index into events -> its slot there
  int32_t eventRowCount_ = 0;                      // the rows the index was built for
  bool eventRowIndexActive_ = false;
};

extern Game_Map g_Map;

// Centres the view on a half-tile position.
void CenterViewOnTile(int32_t x, int32_t y);
// No cell of an event that blocks and shows a graphic covers (x, y).
bool IsCellFreeOfEvents(int32_t x, int32_t y);

// Set when a character's graphic changed; cleared after the next drawn frame.
extern uint8_t g_CharacterGraphicsChanged;
// Requests to the map scene's layers: load the panorama or fog file now
// named, or load again from the number now stored.
extern uint8_t g_PanoramaFileChanged, g_FogFileChanged;
extern uint8_t g_PanoramaNumberChanged, g_FogNumberChanged;
// Set by a frame-step reload around one Update: events select their pages
// without applying the pages' looks and settings.
extern uint8_t g_ReloadingMapState;
