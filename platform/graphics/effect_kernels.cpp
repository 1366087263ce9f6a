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

ByteSpread MakeByteSpread(std::vector<int32_t> columns, int width) {
  ByteSpread s;
  s.n = int(columns.size());
  s.columns = std::move(columns);
  s.first.assign(size_t(s.n + 15) / 16, -1);
  s.offset.assign(s.first.size() * 16, 0);
  for (int g = 0; g + 1 <= s.n / 16; ++g) {
    const int32_t* c = s.columns.data() + 16 * g;
    if (c[15] - c[0] >= 16 || c[0] + 16 > width) continue;
    s.first[size_t(g)] = c[0];
    for (int k = 0; k < 16; ++k) s.offset[size_t(16 * g + k)] = uint8_t(c[k] - c[0]);
  }
  return s;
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
