// The choice of the filter and transition row kernels by level, and the
// weights the vector blur kernels take.
#include "platform/graphics/effect_kernels.h"

#include <algorithm>

namespace Platform::Internal {

bool BlurKernelFitsLanes(const BlurWeights& w) {
  // Signed 16-bit multipliers: the centre is split into two halves, every
  // other weight goes in whole.
  constexpr uint32_t kLaneLimit = 32767;
  if (w.radius < 1 || w.radius > kMaxLaneRadius || !w.weight) return false;
  for (int k = 0; k <= 2 * w.radius; ++k) {
    const uint32_t limit = k == w.radius ? 2 * kLaneLimit : kLaneLimit;
    if (w.weight[k] > limit || w.weight[k] != w.weight[2 * w.radius - k]) return false;
  }
  return true;
}

const EffectKernels& EffectKernelsFor(SimdLevel level) {
  switch (std::min(level, DetectedSimdLevel())) {
    case SimdLevel::kAvx512:
      return EffectAvx512::kKernels;
    case SimdLevel::kAvx2:
      return EffectAvx2::kKernels;
    case SimdLevel::kSse41:
      return EffectSse41::kKernels;
    default:
      return EffectScalar::kKernels;
  }
}

}  // namespace Platform::Internal
