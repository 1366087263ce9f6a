// Map events handed to the interpreter: parallel page contexts, the
// foreground start of requested events and the lists of called pages.
#include "mapworld/map/event_start.h"

#include "gamedata/event_page.h"
#include "mapworld/characters/game_event.h"
#include "mapworld/map/game_map.h"

void PrepareParallelEventContext(EventContext& context) {
  context.Reset(false);
  context.isParallel = 1;
}

void RunParallelEventContext(EventContext& context, Game_Event& event) {
  // The context shares the page's list, which lives while it runs, also
  // after the event changed page or the map's event list moved.
  if (context.IsIdle()) context.StartShared(event.commands, event.definition.id, -1);
  context.RunFrame();
}

int32_t TakeStartingMapEvent(SharedCommandLines& lines) {
  for (Game_Event& event : g_Map.events) {
    if (!event.startRequested || event.eraseFrames != -1) continue;
    if (event.trigger != static_cast<int32_t>(EventTrigger::AutoStart)) {
      event.startRequested = 0;
      if (!event.turnedForEvent) {
        event.savedDirection = event.direction;
        event.FaceTowardPlayer();
        event.turnedForEvent = 1;
      }
    }
    lines = event.commands;
    return event.id;
  }
  return -1;
}

void RestoreTurnedEvent(int32_t eventId) {
  Game_Event* event = g_Map.FindEvent(eventId);
  if (!event || !event->turnedForEvent) return;
  event->turnedForEvent = 0;
  if (event->savedDirection != 0 && !event->fixedDirection)
    event->direction = static_cast<int16_t>(event->savedDirection);
  event->savedDirection = 0;
}

bool MapEventPageLines(int32_t eventId, int32_t page, bool refresh, SharedCommandLines& lines) {
  Game_Event* event = g_Map.mapId >= 0 ? g_Map.FindEvent(eventId) : nullptr;
  if (!event) return false;
  if (page >= 0) {
    if (static_cast<size_t>(page) >= event->definition.pages.size() ||
        static_cast<size_t>(page) >= event->pageLines.size())
      return false;
    lines = event->pageLines[static_cast<size_t>(page)];
    return true;
  }
  if (refresh) event->Refresh(0);
  lines = event->commands;
  return true;
}
