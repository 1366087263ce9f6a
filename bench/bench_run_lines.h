// Runs a command list to its end in one go, as the frame run walks it, for
// the benchmarks of single lines.
#pragma once

#include <vector>

#include "gamedata/event_command.h"
#include "interpreter/event_context.h"

inline void RunWholeList(const std::vector<EventCommandLine>& lines) {
  EventContext context;
  context.Start(lines, -1, -1);
  g_StepCounter = 0;
  while (!context.IsIdle()) {
    if (!context.ExecuteCommands()) break;
    ++context.line;
  }
}
