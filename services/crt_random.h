// The C runtime's random generator of the system the game data comes from:
// state = state * 214013 + 2531011 (mod 2^32), result (state >> 16) & 0x7FFF.
// Data-file scrambling and save headers depend on this exact sequence.
#pragma once

#include <cstdint>

class CrtRandom {
 public:
  explicit CrtRandom(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }
  uint32_t State() const { return state_; }

 private:
  uint32_t state_;
};
