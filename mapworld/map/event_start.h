// Where map events meet the interpreter: the parallel context of a page,
// and the foreground context taking the next map event that asked to start.
#pragma once

#include "interpreter/event_context.h"

class Game_Event;

// A fresh context for a Parallel page (not the foreground).
void PrepareParallelEventContext(EventContext& context);
// One frame of an event's parallel context; an idle context starts the
// page's list again.
void RunParallelEventContext(EventContext& context, Game_Event& event);
// The idle foreground context takes the first map event (in list order)
// whose start was requested: events started by the action key or by touch
// are turned toward the player first and their request is consumed; auto
// start events keep theirs. False when no event asked.
bool TakeRequestedMapEvent(EventContext& foreground);
