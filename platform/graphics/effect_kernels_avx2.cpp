// The AVX2 filter and transition row kernels: the blur's taps in 16-bit
// lanes multiplied and summed in pairs (the symmetric taps added first), the
// rule opacity eight pixels at a time; the same bytes as the scalar
// kernels. Built with per-function target attributes, so the program stays
// plain x86-64 and runs these only where the CPU has AVX2.
#include <immintrin.h>

#include "platform/graphics/effect_kernels.h"

#define EFFECT_AVX2_FN __attribute__((target("avx2")))
#define EFFECT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace Platform::Internal::EffectAvx2 {
namespace {

// Four pixels as sixteen 16-bit channels (pixels 0, 1 in the low half, 2, 3
// in the high half).
EFFECT_AVX2_INLINE __m256i Load4(const uint32_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Adds a * wa + b * wb per channel (weights packed wa | wb << 16) to the sums
// of pixels 0 and 2 (lo) and 1 and 3 (hi).
EFFECT_AVX2_INLINE void MultiplyAdd(__m256i a, __m256i b, __m256i weights, __m256i* lo, __m256i* hi) {
  *lo = _mm256_add_epi32(*lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights));
  *hi = _mm256_add_epi32(*hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights));
}

// The sums of four pixels shifted down and packed to 16 bits, pixels in
// order within each half.
EFFECT_AVX2_INLINE __m256i Finish(__m256i lo, __m256i hi) {
  return _mm256_packs_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16));
}

// Sums of 2 * r + 1 taps folded about the centre: taps r - j and r + j share
// weight[r + j], so they are added before the multiply (at most 510 in 16
// bits), and the folded taps go into the multiply-adds in pairs. The centre
// weight, which may not fit a signed 16-bit lane, is split in two halves.
EFFECT_AVX2_FN void BlurTaps(uint32_t* out, const uint32_t* const* taps, int n, const BlurWeights& w) {
  const int r = w.radius;
  int32_t pairs[kMaxLaneRadius / 2 + 1];
  for (int j = 1; j <= r; j += 2) {
    const uint32_t second = j + 1 <= r ? w.weight[r + j + 1] : 0;
    pairs[(j - 1) / 2] = int32_t(w.weight[r + j] | (second << 16));
  }
  const uint32_t wc = w.weight[r];
  const __m256i centre = _mm256_set1_epi32(int32_t((wc / 2) | ((wc - wc / 2) << 16)));
  const __m256i rounding = _mm256_set1_epi32(32768);
  const uint32_t* middle = taps[r];
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i lo0 = rounding, hi0 = rounding, lo1 = rounding, hi1 = rounding;
    __m256i c0 = Load4(middle + i), c1 = Load4(middle + i + 4);
    MultiplyAdd(c0, c0, centre, &lo0, &hi0);
    MultiplyAdd(c1, c1, centre, &lo1, &hi1);
    for (int j = 1; j <= r; j += 2) {
      const __m256i weights = _mm256_set1_epi32(pairs[(j - 1) / 2]);
      const uint32_t* below = taps[r - j] + i;
      const uint32_t* above = taps[r + j] + i;
      __m256i a0 = _mm256_add_epi16(Load4(below), Load4(above));
      __m256i a1 = _mm256_add_epi16(Load4(below + 4), Load4(above + 4));
      __m256i b0 = _mm256_setzero_si256(), b1 = b0;
      if (j + 1 <= r) {
        const uint32_t* below2 = taps[r - j - 1] + i;
        const uint32_t* above2 = taps[r + j + 1] + i;
        b0 = _mm256_add_epi16(Load4(below2), Load4(above2));
        b1 = _mm256_add_epi16(Load4(below2 + 4), Load4(above2 + 4));
      }
      MultiplyAdd(a0, b0, weights, &lo0, &hi0);
      MultiplyAdd(a1, b1, weights, &lo1, &hi1);
    }
    // Halves: (0 1 | 2 3) and (4 5 | 6 7); packed to bytes the quarters run
    // 0 1, 4 5, 2 3, 6 7.
    const __m256i bytes = _mm256_packus_epi16(Finish(lo0, hi0), Finish(lo1, hi1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(bytes, 0xD8));
  }
  if (i < n) {
    const uint32_t* rest[2 * kMaxLaneRadius + 1];
    for (int k = 0; k <= 2 * r; ++k) rest[k] = taps[k] + i;
    EffectScalar::kKernels.blurTaps(out + i, rest, n - i, w);
  }
}

// The opacity in 32-bit lanes: the brightness from two multiply-adds (blue
// and red, green alone), the numerator clamped to 0 .. 256 * width - 1 (the
// clamp to 255 afterwards gives the same), then divided in single precision:
// (n + 1/2) / width lies at least 1 / (2 * width) from an integer and the
// float error stays below 3e-5, so truncating it gives the integer quotient.
EFFECT_AVX2_FN void RuleOpacity(uint8_t* out, const uint32_t* rule, int n, const RuleLevels& l) {
  const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i blueRed = _mm256_set1_epi32(29 | (77 << 16)), green = _mm256_set1_epi32(150);
  const __m256i offset = _mm256_set1_epi32(l.width * 255 - l.shift);
  const __m256i top = _mm256_set1_epi32(256 * l.width - 1), zero = _mm256_setzero_si256();
  const __m256 half = _mm256_set1_ps(0.5f), reciprocal = _mm256_set1_ps(1.0f / float(l.width));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i q[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rule + i + 8 * h));
      __m256i v = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(px, lowBytes), blueRed),
                                   _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(px, 8), lowBytes), green));
      v = _mm256_srli_epi32(v, 8);
      __m256i num = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 8), v), offset);
      num = _mm256_min_epi32(_mm256_max_epi32(num, zero), top);
      const __m256 x = _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(num), half), reciprocal);
      q[h] = _mm256_cvttps_epi32(x);
    }
    // 32 -> 16 -> 8 bits; the packs interleave the halves by 128-bit lanes.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(q[0], q[1]), 0xD8);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
  }
  if (i < n) EffectScalar::kKernels.ruleOpacity(out + i, rule + i, n - i, l);
}

}  // namespace

const EffectKernels kKernels = {BlurTaps, RuleOpacity};

}  // namespace Platform::Internal::EffectAvx2
