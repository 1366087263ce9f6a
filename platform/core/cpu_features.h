// The vector instruction sets this CPU offers, for kernels chosen at run
// time (the program itself is built for plain x86-64).
#pragma once

namespace Platform::Internal {

enum class SimdLevel : int { kScalar = 0, kSse41 = 1, kAvx2 = 2, kAvx512 = 3 };  // AVX-512: F and BW

// The best level this CPU runs (detected once).
SimdLevel DetectedSimdLevel();

// The level RUNNER_BLEND_KERNELS asks for ("scalar", "sse41", "avx2", "avx512"),
// lowered to what the CPU runs; the detected level when it is unset or
// names none of them.
SimdLevel RequestedSimdLevel();

// Short name of a level ("scalar", "sse41", "avx2", "avx512").
const char* SimdLevelName(SimdLevel level);

}  // namespace Platform::Internal
