// The look for a request to end the program (the window's close, SIGTERM or
// SIGINT, a RUNNER_FRAMES bound) from inside one long frame: between command
// lines and inside the walks of one line over a text, a list or a range.
#pragma once

#include <cstddef>

namespace EndLook {
// Work between two looks: about a millisecond of walking bytes. A look reads
// the clock; the window itself is asked only every few milliseconds.
inline constexpr size_t kWorkPerLook = size_t{1} << 20;
extern size_t g_workSinceLook;
bool LookNow();
}  // namespace EndLook

// Counts work done (bytes walked, or kWorkPerLook for an item that may take
// long, such as a picture drawn from text) and looks once enough was done
// since the last look. True once the program was asked to end: the walk
// stops where it is, its line keeps what it has made so far in memory, and
// the next look between lines (made at once) ends the frame before another
// line runs.
inline bool EndRequestedDuringWork(size_t work) {
  EndLook::g_workSinceLook += work;
  if (EndLook::g_workSinceLook < EndLook::kWorkPerLook) return false;
  return EndLook::LookNow();
}

// Counts work done by a line that does not stop half way (a copy or an
// expansion of a long text): the look between lines comes as soon after it
// as the work asks.
inline void CountWork(size_t work) { EndLook::g_workSinceLook += work; }
