// What the event interpreter reaches of the map world and the presentation:
// map events that ask to start, called pages and reservations, forced move
// routes, the map's scroll, the name and graphic queries and the
// transition. The map world installs its implementation with
// SetEventWorldAccess; until then the default has no events, no routes and
// nothing running.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/event_command.h"

class EventWorldAccess {
 public:
  virtual ~EventWorldAccess() = default;

  // Game_Map::RefreshEvents when the events-dirty flag of g_Map is set.
  virtual void RefreshEventsIfDirty() {}
  // The first map event (in list order) whose start request is set and that
  // is not being erased: unless its trigger is AutoStart its request is
  // taken and it is turned toward the player (saving its direction once);
  // its shared command list is put into `lines` and its id returned. -1
  // when none wants to start.
  virtual int32_t TakeStartingMapEvent(SharedCommandLines& /*lines*/) { return -1; }
  // The foreground context ended map event eventId's list: a turn toward the
  // player is undone (its saved direction back unless its direction is
  // fixed). Events that are not on the map are ignored.
  virtual void RestoreTurnedEvent(int32_t /*eventId*/) {}

  // Forced move routes (command 201 and the wait for moves).
  virtual bool CharacterRunsForcedRoute(int32_t /*characterId*/) { return false; }
  virtual bool AnyForcedRoute() { return false; }
  virtual void ClearForcedRoutes() {}
  // The map's scroll command still has distance left.
  virtual bool ScrollRemaining() { return false; }

  // A transition that is active and running or about to start; cancelling
  // it clears its flags and releases its rule image.
  virtual bool TransitionRunning() { return false; }
  virtual void CancelTransition() {}
  // Map-event page calls (command 210): the shared command list of page
  // `page` of map event eventId's definition, or for a page below 0 the
  // event's current list (refreshed first when refresh is set). False when
  // the event or the page does not exist.
  virtual bool MapEventPageLines(int32_t /*eventId*/, int32_t /*page*/, bool /*refresh*/,
                                 SharedCommandLines& /*lines*/) {
    return false;
  }
  // Reservation of a map event (command 211): its start request is set when
  // it has commands and is not being erased.
  virtual void RequestMapEventStart(int32_t /*eventId*/) {}

  // Keyword queries of the string operation command.
  // The id of the current map's event with that name, -1 when none.
  virtual int32_t MapEventIdByName(const std::string& /*name*/) { return -1; }
  // The name of the current map's first event with that id; false when none.
  virtual bool MapEventName(int32_t /*eventId*/, std::string* /*name*/) { return false; }
  // A character's graphic text: "<TILE>" and tile value + 32 for a map
  // event with a tile graphic, else its file name and each overlay's name
  // after an LF; false when the CharacterId names no character.
  virtual bool CharacterGraphicText(int32_t /*characterId*/, std::string* /*text*/) { return false; }
  // Image name n (0..31) of the current map's tileset copy; false when none.
  virtual bool TilesetImageName(int32_t /*index*/, std::string* /*name*/) { return false; }
};

// The installed access (never null; the default when none is installed).
EventWorldAccess& EventWorld();
// Installs an access (null restores the default). The caller keeps it alive.
void SetEventWorldAccess(EventWorldAccess* access);
