// The map world's answers to the variable store (character attributes, the
// current map's size, loops and scroll, the player-moving check, the
// panorama and fog requests) and to the interpreter (map events that start
// or are reserved, called pages, forced routes, the scripted scroll, the
// string operation's map queries).
#include "gamedata/variables/character_access.h"
#include "interpreter/event_world_access.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "mapworld/game_map.h"
#include "mapworld/map/event_start.h"
#include "presentation/effects/screen_transition.h"

namespace {

// The query answers a map event's tile graphic as its tile value + 32.
constexpr int32_t kTileGraphicNumberOffset = 32;

// Character access here goes through Find, directly or by way of Read: a missing character reads
// as 0, false or an empty string, and a write to it is dropped without a report. The object holds
// no data of its own; each call works on the globals as they stand at that moment.
class LiveMapWorld : public MapWorldAccess {
 public:
  int32_t CurrentMapId() override { return g_Map.mapId; }
  bool HasCharacter(int32_t characterId) override { return Find(characterId) != nullptr; }

  // An answer of 0 can mean a character standing at 0 or no character at all; HasCharacter tells
  // the two apart.
  int32_t HalfTileX(int32_t characterId) override { return Read(characterId, &Game_Character::x); }
  int32_t HalfTileY(int32_t characterId) override { return Read(characterId, &Game_Character::y); }
  void SetHalfTileX(int32_t characterId, int32_t value) override {
    // The value is bounded before it is stored. The column is a plain store, while the row in
    // SetHalfTileY goes through the character's own setter.
    if (Game_Character* c = Find(characterId)) c->x = BoundedHalfTile(value);
  }
  void SetHalfTileY(int32_t characterId, int32_t value) override {
    if (Game_Character* c = Find(characterId)) c->SetCellY(BoundedHalfTile(value));
  }
  int32_t Height(int32_t characterId) override { return Read(characterId, &Game_Character::height); }
  void SetHeight(int32_t characterId, int32_t value) override {
    if (Game_Character* c = Find(characterId)) c->SetHeight(value);
  }
  // On false the output is left untouched, so the caller must not read it. An empty extraGraphic
  // counts the same as a missing character.
  bool ExtraGraphic(int32_t characterId, uint8_t* value) override {
    Game_Character* c = Find(characterId);
    if (!c || c->extraGraphic.empty()) return false;
    *value = c->extraGraphic[0];
    return true;
  }
  void SetExtraGraphic(int32_t characterId, uint8_t value) override {
    Game_Character* c = Find(characterId);
    // Only an existing first element is overwritten; the write never makes an empty extraGraphic
    // grow.
    if (c && !c->extraGraphic.empty()) c->extraGraphic[0] = value;
  }
  int16_t Direction(int32_t characterId) override {
    Game_Character* c = Find(characterId);
    return c ? c->direction : 0;
  }
  void SetDirection(int32_t characterId, int16_t direction) override {
    if (Game_Character* c = Find(characterId)) c->direction = direction;
  }
  bool HasEightDirectionGraphics(int32_t characterId) override {
    Game_Character* c = Find(characterId);
    return c && c->eightDirectionGraphics;
  }
  int32_t PixelOffsetX(int32_t characterId) override { return Read(characterId, &Game_Character::offsetX); }
  int32_t PixelOffsetY(int32_t characterId) override { return Read(characterId, &Game_Character::offsetY); }
  void MoveByPixels(int32_t characterId, int32_t dx, int32_t dy) override {
    if (Game_Character* c = Find(characterId)) c->MoveByPixels(dx, dy);
  }
  std::string GraphicFile(int32_t characterId) override {
    Game_Character* c = Find(characterId);
    return c ? c->graphicFile : std::string();
  }
  void SetGraphic(int32_t characterId, const std::string& file) override {
    if (Game_Character* c = Find(characterId)) c->SetGraphic(file);
  }
  void RefreshEvent(int32_t eventId, int32_t flag) override {
    if (Game_Event* e = g_Map.mapId >= 0 ? g_Map.FindEvent(eventId) : nullptr) e->Refresh(flag);
  }
  void MarkCharacterGraphicsChanged() override { g_CharacterGraphicsChanged = 1; }
  // Adds up string lengths, not allocated capacity: a character with a 10-byte graphic file and
  // overlays of 4 and 6 bytes counts 20. The player, followers, map events and object tile names
  // each add their share.
  int64_t HeldStringBytes() override {
    int64_t bytes = NameBytes(g_Player);
    for (const Game_Character& f : g_Player.followers) bytes += NameBytes(f);
    for (const Game_Event& e : g_Map.events) bytes += NameBytes(e);
    return bytes + ObjectTileNameBytes();
  }
  int32_t CheckPlayerMoving() override { return g_Player.IsMoving() ? 1 : 0; }

  // Without a map both sizes are 0, so a caller that divides by them has to check first. The loop
  // and scroll answers below read their fields with no such test.
  int32_t MapWidth() override { return g_Map.mapId >= 0 ? g_Map.Width() : 0; }
  int32_t MapHeight() override { return g_Map.mapId >= 0 ? g_Map.Height() : 0; }
  bool LoopsHorizontally() override { return g_Map.loopX != 0; }
  bool LoopsVertically() override { return g_Map.loopY != 0; }
  int32_t ScrollX() override { return g_Map.scrollX; }
  int32_t ScrollY() override { return g_Map.scrollY; }
  // Stored as given: the clamping and wrapping to the map's extent sit in Game_Map's scroll
  // methods, which this call does not pass through.
  void SetScrollX(int32_t value) override { g_Map.scrollX = value; }
  void SetScrollY(int32_t value) override { g_Map.scrollY = value; }

  // These four requests only raise a flag, so several in a row before it is lowered count as one.
  // The file variants ignore the name they are handed.
  void ReloadFogFromNumber() override { g_FogNumberChanged = 1; }
  void ReloadPanoramaFromNumber() override { g_PanoramaNumberChanged = 1; }
  void MarkFogFile(const std::string& /*file*/) override { g_FogFileChanged = 1; }
  void MarkPanoramaFile(const std::string& /*file*/) override { g_PanoramaFileChanged = 1; }

 private:
  // Map events exist only while a map is loaded; the party always.
  static Game_Character* Find(int32_t characterId) {
    // Ids from 0 up are map events and negative ids the party. With mapId at -1, id 5 gives null
    // here, while id -1 still goes on to FindCharacter.
    if (characterId >= 0 && g_Map.mapId < 0) return nullptr;
    return FindCharacter(characterId);
  }
  static int64_t NameBytes(const Game_Character& c) {
    int64_t bytes = static_cast<int64_t>(c.graphicFile.size());
    for (const std::string& overlay : c.overlays) bytes += static_cast<int64_t>(overlay.size());
    return bytes;
  }
  // The member pointer lets one lookup serve every int32_t field; direction is an int16_t and so
  // needs its own lookup above.
  static int32_t Read(int32_t characterId, int32_t Game_Character::*field) {
    Game_Character* c = Find(characterId);
    return c ? c->*field : 0;
  }
};

LiveMapWorld g_LiveMapWorld;

class LiveEventWorld : public EventWorldAccess {
 public:
  void RefreshEventsIfDirty() override {
    if (g_Map.eventsDirty) g_Map.RefreshEvents();
  }
  // The leading :: is needed here and in the similar calls below: without it the name would find
  // this member first and the call would recurse without end.
  int32_t TakeStartingMapEvent(SharedCommandLines& lines) override { return ::TakeStartingMapEvent(lines); }
  void RestoreTurnedEvent(int32_t eventId) override { ::RestoreTurnedEvent(eventId); }
  bool CharacterRunsForcedRoute(int32_t characterId) override {
    Game_Character* c = characterId >= 0 && g_Map.mapId < 0 ? nullptr : FindCharacter(characterId);
    return c && c->forcedRoute;
  }
  bool AnyForcedRoute() override {
    if (g_Player.forcedRoute) return true;
    for (const Game_Character& f : g_Player.followers)
      if (f.forcedRoute) return true;
    for (const Game_Event& e : g_Map.events)
      if (e.forcedRoute) return true;
    return false;
  }
  // Covers the same three groups that AnyForcedRoute scans, so that query answers false right
  // afterwards. A group added to one must be added to the other.
  void ClearForcedRoutes() override {
    g_Player.forcedRoute = 0;
    for (Game_Character& f : g_Player.followers) f.forcedRoute = 0;
    for (Game_Event& e : g_Map.events) e.forcedRoute = 0;
  }
  // StartScroll stores distances without their sign, so a scroll by -3 and 0 leaves 3 and 0 and
  // counts as remaining; testing above zero covers all directions.
  bool ScrollRemaining() override { return g_Map.scrollLeftX > 0 || g_Map.scrollLeftY > 0; }
  bool TransitionRunning() override { return TransitionHoldsEvents(); }
  void CancelTransition() override { CancelScreenTransition(); }

  bool MapEventPageLines(int32_t eventId, int32_t page, bool refresh, SharedCommandLines& lines) override {
    return ::MapEventPageLines(eventId, page, refresh, lines);
  }
  void RequestMapEventStart(int32_t eventId) override {
    if (Game_Event* e = g_Map.mapId >= 0 ? g_Map.FindEvent(eventId) : nullptr) e->RequestStart();
  }

  // The string operation command's queries about the current map.
  int32_t MapEventIdByName(const std::string& name) override {
    // No loaded map and an unknown name both give -1.
    if (g_Map.mapId < 0) return -1;
    const auto it = g_Map.eventNames.find(name);
    return it == g_Map.eventNames.end() ? -1 : it->second;
  }
  bool MapEventName(int32_t eventId, std::string* name) override {
    const Game_Event* e = g_Map.mapId >= 0 ? g_Map.FindEvent(eventId) : nullptr;
    if (!e) return false;
    *name = e->definition.name;
    return true;
  }
  // A map event with tileGraphic 5 answers the tile tag followed by 37. Tile 0 is a valid tile,
  // and only a negative value falls through to the file names.
  bool CharacterGraphicText(int32_t characterId, std::string* text) override {
    const Game_Character* c = characterId >= 0 && g_Map.mapId < 0 ? nullptr : FindCharacter(characterId);
    if (!c) return false;
    // The player and followers always answer with their file names.
    if (characterId >= 0 && c->tileGraphic >= 0) {
      *text = "<TILE>" + std::to_string(c->tileGraphic + kTileGraphicNumberOffset);
      return true;
    }
    *text = c->graphicFile;
    // Each overlay goes on its own line after the graphic file, so two overlays make three lines;
    // an empty overlay name still adds its line break.
    for (const std::string& overlay : c->overlays) *text += "\n" + overlay;
    return true;
  }
  bool TilesetImageName(int32_t index, std::string* name) override {
    // The negative test comes before the cast to size_t; with three images, indexes 0 to 2 pass.
    // On false the name is left unchanged.
    if (g_Map.mapId < 0 || index < 0 || static_cast<size_t>(index) >= g_Map.tileset.images.size()) return false;
    *name = g_Map.tileset.images[static_cast<size_t>(index)];
    return true;
  }
};

LiveEventWorld g_LiveEventWorld;

}  // namespace

// Both objects have static storage, so the addresses passed on stay valid until the program ends.
void InstallMapWorldAccess() {
  SetMapWorldAccess(&g_LiveMapWorld);
  SetEventWorldAccess(&g_LiveEventWorld);
}
