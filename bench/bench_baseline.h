// The baseline the frame benchmarks report their figures against: one
// memcpy of a frame's bytes.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

// Seconds of one memcpy of a w x h frame: the fastest of several batches, so
// that a batch slowed by other work on the machine does not flatter the
// ratios.
inline double FastestFrameMemcpySeconds(int w, int h, int batches = 10, int runs = 20) {
  std::vector<uint32_t> a(static_cast<size_t>(w) * h, 0x12345678u), b(a.size());
  double best = 1e9;
  for (int batch = 0; batch < batches; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
      std::memcpy(b.data(), a.data(), a.size() * 4);
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs);
  }
  return best;
}
