// Where map events meet the interpreter: the parallel context of a page,
// the foreground context taking the next map event that asked to start,
// the turn back when its list ends, and the lists of called pages.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/event_context.h"

class Game_Event;

// A fresh context for a Parallel page (not the foreground).
void PrepareParallelEventContext(EventContext& context);
// One frame of an event's parallel context; an idle context starts the
// page's list again.
void RunParallelEventContext(EventContext& context, Game_Event& event);
// The first map event (in list order) whose start was requested and that is
// not fading out: events started by the action key or by touch are turned
// toward the player (their direction saved once) and their request is
// consumed; auto-start events keep theirs. Its shared list is put into
// `lines` and its id returned; -1 when no event asked.
int32_t TakeStartingMapEvent(SharedCommandLines& lines);
// The foreground list of a map event ended: an event turned toward the
// player turns back (unless its direction is fixed).
void RestoreTurnedEvent(int32_t eventId);
// The list a page call runs: page `page` of event eventId's definition, or
// for a page below 0 the event's current list (the event refreshed first
// when `refresh` is set). False when no map is loaded, the event is not on
// it or the page does not exist.
bool MapEventPageLines(int32_t eventId, int32_t page, bool refresh, SharedCommandLines& lines);
