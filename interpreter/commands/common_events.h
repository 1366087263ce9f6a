// What the common-event call family shares with the rest of the program: the
// name tables of the call by name, and the trigger test of the parallel
// common events.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct ParallelCommonEvent;

// Each common event's name to its index, and each ".common" file imported
// by a call by name to the index of its first event.
extern std::map<std::string, int32_t> g_CommonEventIndexByName;
extern std::map<std::string, int32_t> g_ImportedCommonFiles;
// Empties both tables and fills the name index from g_CommonEvents (title
// start, a save snapshot read back, an editor data update).
void RebuildCommonEventNames();
// After CommonEvent.dat was read again while the game runs (the test-play
// reload of edited data, the reload the frame step applies): the name index
// is rebuilt and the ".common" files imported before are read again and
// appended in their order, so that calls by name of their events go on
// working. The caller precompiles afterwards.
void RestoreCommonEventsAfterReload();

// Calls nested deeper than this are refused whatever their kind: each level
// runs inside the frame of its caller, so the depth is what the stack holds.
inline constexpr int32_t kHardCallDepthLimit = 1000;

// Re-evaluates the slot's trigger: a context is made when the event should
// run and has none, and destroyed (even in the middle of its list) when it
// should not run.
void UpdateParallelCommonEventTrigger(ParallelCommonEvent& slot);
// The same for every slot of g_ParallelCommonEvents.
void UpdateParallelCommonEventTriggers();
