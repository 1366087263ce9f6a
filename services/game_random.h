// The game's random numbers: the minimal standard generator
// (state * 16807 mod 2147483647), results within 1..2,000,000,000. The state
// is saved with the variables and recorded at the start of a key replay.
#pragma once

#include <cstdint>

enum class RandomMode : int32_t { Next = 0, Get = 1, Set = 2 };

// The generator state; 0 only before the first call.
extern uint32_t g_RandomState;

// Next: advance (redrawing while above 2,000,000,000) and return the state.
// Set: store value. Get (and any other mode): return the state. The first
// call seeds the state from the system tick count (Platform::ReadTickCount);
// a state that becomes 0 is replaced by the tick count, which is then the
// result.
uint32_t GameRandom(RandomMode mode, uint32_t value = 0);
