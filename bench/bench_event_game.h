// The game the event benchmarks run in (the system database's types, type
// 14 holding the normal variables, and one common event), made once a
// process, and the thread CPU time they measure with.
#pragma once

#include <time.h>

#include <string>
#include <vector>

#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/variables/variables.h"
#include "tests/support/database_writer.h"

// Makes the game once: a second benchmark file setting it up again added
// the 24 types a second time.
inline void SetUpEventBenchGame() {
  static bool done = false;
  if (done) return;
  done = true;
  constexpr int kSystemTypes = 24, kVariableType = 14, kVariableRows = 100;
  for (int t = 0; t < kSystemTypes; ++t)
    gamefiles::AddSimpleType(g_SystemDatabase,
                             {"S" + std::to_string(t), {1000, 2000},
                              std::vector<std::vector<int32_t>>(t == kVariableType ? kVariableRows : 1), {}, {}, {}, {}, 0});
  ResizeCommonEventList(1);
  g_Variables.Reset();
}

// The CPU time of this thread in seconds (a shared machine's load does not
// count).
inline double BenchThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
