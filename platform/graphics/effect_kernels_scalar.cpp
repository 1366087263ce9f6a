// The scalar filter and transition row kernels: the arithmetic of the
// whole-image reference filters, one pixel at a time (the vector kernels
// finish their rows with these).
#include <algorithm>

#include "platform/graphics/effect_kernels.h"

namespace Platform::Internal::EffectScalar {
namespace {

void BlurTaps(uint32_t* out, const uint32_t* const* taps, int n, const BlurWeights& w) {
  const int count = 2 * w.radius + 1;
  for (int i = 0; i < n; ++i) {
    uint32_t acc[4] = {32768, 32768, 32768, 32768};
    for (int k = 0; k < count; ++k) {
      const uint32_t p = taps[k][i], wk = w.weight[k];
      acc[0] += (p & 0xFF) * wk;
      acc[1] += ((p >> 8) & 0xFF) * wk;
      acc[2] += ((p >> 16) & 0xFF) * wk;
      acc[3] += (p >> 24) * wk;
    }
    out[i] = (acc[0] >> 16) | ((acc[1] >> 16) << 8) | ((acc[2] >> 16) << 16) | ((acc[3] >> 16) << 24);
  }
}

void RuleOpacity(uint8_t* out, const uint32_t* rule, int n, const RuleLevels& l) {
  for (int i = 0; i < n; ++i) {
    const int64_t value = RuleBrightness(rule[i]);
    const int64_t alpha = ((value + l.width) * 255 - l.shift) / l.width;
    out[i] = uint8_t(std::clamp<int64_t>(alpha, 0, 255));
  }
}

}  // namespace

const EffectKernels kKernels = {BlurTaps, RuleOpacity};

}  // namespace Platform::Internal::EffectScalar
