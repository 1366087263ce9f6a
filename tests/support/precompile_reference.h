// The precompiler's list rules as they were before each list was indexed
// once: the reference the indexed rules must match on every list.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedata/event_command.h"

namespace precompile_reference {
// Every step on one list, searching from each line as the rules once did
// (quadratic in the list; for small generated lists only).
bool PrepareCommandList(std::vector<EventCommandLine>& lines, int32_t commonEvent, bool testPlay);
}  // namespace precompile_reference
