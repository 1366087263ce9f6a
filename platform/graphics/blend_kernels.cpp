// The choice of the blend row kernels: made once at start-up, changed only
// by tests and benchmarks that compare the levels.
#include "platform/graphics/blend_kernels.h"

#include <algorithm>

namespace Platform::Internal {
namespace {

struct KernelChoice {
  SimdLevel level = RequestedSimdLevel();
  const BlendKernels* kernels = &BlendKernelsFor(level);
  bool pixman = false;
};

KernelChoice& Choice() {
  static KernelChoice choice;
  return choice;
}

}  // namespace

const BlendKernels& BlendKernelsFor(SimdLevel level) {
  switch (std::min(level, DetectedSimdLevel())) {
    case SimdLevel::kAvx512:
      return BlendAvx512::kKernels;
    case SimdLevel::kAvx2:
      return BlendAvx2::kKernels;
    case SimdLevel::kSse41:
      return BlendSse41::kKernels;
    default:
      return BlendScalar::kKernels;
  }
}

const BlendKernels& ActiveBlendKernels() { return *Choice().kernels; }

SimdLevel ActiveBlendLevel() { return Choice().level; }

void SetBlendLevel(SimdLevel level) {
  Choice().level = std::min(level, DetectedSimdLevel());
  Choice().kernels = &BlendKernelsFor(level);
}

void SetPixmanBlends(bool on) { Choice().pixman = on; }
bool PixmanBlends() { return Choice().pixman; }

}  // namespace Platform::Internal
