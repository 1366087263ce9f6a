// The game's random-number generator.
#include "services/game_random.h"

#include "platform/timing.h"

uint32_t g_RandomState = 0;

namespace {

// The tick count as a state; a tick of 0 would leave the generator stuck.
// It counts from the machine's start, not the program's: the first draw of
// a run must not repeat from run to run.
uint32_t TickSeed() {
  uint32_t tick = static_cast<uint32_t>(Platform::ReadTickCount());
  return tick == 0 ? 1u : tick;
}

uint32_t Step(uint32_t x) { return static_cast<uint32_t>((static_cast<uint64_t>(x) * 16807u) % 2147483647u); }

}  // namespace

uint32_t GameRandom(RandomMode mode, uint32_t value) {
  static const bool seeded = [] {
    if (g_RandomState == 0) g_RandomState = TickSeed();
    return true;
  }();
  (void)seeded;
  if (mode == RandomMode::Next) {
    uint32_t x = Step(g_RandomState);
    while (x > 2000000000u) x = Step(x);
    g_RandomState = x;
  } else if (mode == RandomMode::Set) {
    g_RandomState = value;
  }
  if (g_RandomState == 0) g_RandomState = TickSeed();
  return g_RandomState;
}
