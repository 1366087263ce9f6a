// Detection of the vector instruction sets and the kernel level asked for.
#include "platform/core/cpu_features.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Platform::Internal {

SimdLevel DetectedSimdLevel() {
  // The lambda runs on the first call only, and the language makes that initialisation
  // thread-safe.
  static const SimdLevel level = [] {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // Tested from the highest level down, so the first match is the best; a CPU with F but not BW
    // falls through to the AVX2 test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
      return SimdLevel::kAvx512;
    if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
    if (__builtin_cpu_supports("sse4.1")) return SimdLevel::kSse41;
#endif
    return SimdLevel::kScalar;
  }();
  return level;
}

SimdLevel RequestedSimdLevel() {
  const SimdLevel detected = DetectedSimdLevel();
  const char* asked = std::getenv("RUNNER_BLEND_KERNELS");
  if (!asked) return detected;
  for (SimdLevel l : {SimdLevel::kScalar, SimdLevel::kSse41, SimdLevel::kAvx2, SimdLevel::kAvx512}) {
    // The enum's values rise with capability, so min caps the request: "avx512" (3) on an AVX2 CPU
    // (2) gives kAvx2. Names match exactly, so "AVX2" leaves the loop unmatched.
    if (std::strcmp(asked, SimdLevelName(l)) == 0) return std::min(l, detected);
  }
  return detected;
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kAvx512:
      return "avx512";
    case SimdLevel::kAvx2:
      return "avx2";
    case SimdLevel::kSse41:
      return "sse41";
    // kScalar lands here too, so the result is never null.
    default:
      return "scalar";
  }
}

}  // namespace Platform::Internal
