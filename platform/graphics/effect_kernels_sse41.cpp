// The SSE4.1 filter and transition row kernels: the AVX2 kernels' arithmetic
// (see effect_kernels_avx2.cpp) in 128-bit registers, the same bytes as the
// scalar kernels. Built with per-function target attributes, so the program
// stays plain x86-64 and runs these only where the CPU has SSE4.1.
#include <immintrin.h>

#include "platform/graphics/effect_kernels.h"

#define EFFECT_SSE41_FN __attribute__((target("sse4.1")))
#define EFFECT_SSE41_INLINE __attribute__((target("sse4.1"), always_inline)) inline

namespace Platform::Internal::EffectSse41 {
namespace {

// Two pixels as eight 16-bit channels.
EFFECT_SSE41_INLINE __m128i Load2(const uint32_t* p) {
  return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Adds a * wa + b * wb per channel to the sums of pixel 0 (lo) and 1 (hi).
EFFECT_SSE41_INLINE void MultiplyAdd(__m128i a, __m128i b, __m128i weights, __m128i* lo, __m128i* hi) {
  *lo = _mm_add_epi32(*lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights));
  *hi = _mm_add_epi32(*hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights));
}

EFFECT_SSE41_INLINE __m128i Finish(__m128i lo, __m128i hi) {
  return _mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16));
}

EFFECT_SSE41_FN void BlurTaps(uint32_t* out, const uint32_t* const* taps, int n, const BlurWeights& w) {
  const int r = w.radius;
  int32_t pairs[kMaxLaneRadius / 2 + 1];
  for (int j = 1; j <= r; j += 2) {
    const uint32_t second = j + 1 <= r ? w.weight[r + j + 1] : 0;
    pairs[(j - 1) / 2] = int32_t(w.weight[r + j] | (second << 16));
  }
  const uint32_t wc = w.weight[r];
  const __m128i centre = _mm_set1_epi32(int32_t((wc / 2) | ((wc - wc / 2) << 16)));
  const __m128i rounding = _mm_set1_epi32(32768);
  const uint32_t* middle = taps[r];
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i lo0 = rounding, hi0 = rounding, lo1 = rounding, hi1 = rounding;
    __m128i c0 = Load2(middle + i), c1 = Load2(middle + i + 2);
    MultiplyAdd(c0, c0, centre, &lo0, &hi0);
    MultiplyAdd(c1, c1, centre, &lo1, &hi1);
    for (int j = 1; j <= r; j += 2) {
      const __m128i weights = _mm_set1_epi32(pairs[(j - 1) / 2]);
      const uint32_t* below = taps[r - j] + i;
      const uint32_t* above = taps[r + j] + i;
      __m128i a0 = _mm_add_epi16(Load2(below), Load2(above));
      __m128i a1 = _mm_add_epi16(Load2(below + 2), Load2(above + 2));
      __m128i b0 = _mm_setzero_si128(), b1 = b0;
      if (j + 1 <= r) {
        const uint32_t* below2 = taps[r - j - 1] + i;
        const uint32_t* above2 = taps[r + j + 1] + i;
        b0 = _mm_add_epi16(Load2(below2), Load2(above2));
        b1 = _mm_add_epi16(Load2(below2 + 2), Load2(above2 + 2));
      }
      MultiplyAdd(a0, b0, weights, &lo0, &hi0);
      MultiplyAdd(a1, b1, weights, &lo1, &hi1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(Finish(lo0, hi0), Finish(lo1, hi1)));
  }
  if (i < n) {
    const uint32_t* rest[2 * kMaxLaneRadius + 1];
    for (int k = 0; k <= 2 * r; ++k) rest[k] = taps[k] + i;
    EffectScalar::kKernels.blurTaps(out + i, rest, n - i, w);
  }
}

EFFECT_SSE41_FN void RuleOpacity(uint8_t* out, const uint32_t* rule, int n, const RuleLevels& l) {
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i blueRed = _mm_set1_epi32(29 | (77 << 16)), green = _mm_set1_epi32(150);
  const __m128i offset = _mm_set1_epi32(l.width * 255 - l.shift);
  const __m128i top = _mm_set1_epi32(256 * l.width - 1), zero = _mm_setzero_si128();
  const __m128 half = _mm_set1_ps(0.5f), reciprocal = _mm_set1_ps(1.0f / float(l.width));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i q[4];
    for (int h = 0; h < 4; ++h) {
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rule + i + 4 * h));
      __m128i v = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(px, lowBytes), blueRed),
                                _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(px, 8), lowBytes), green));
      v = _mm_srli_epi32(v, 8);
      __m128i num = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(v, 8), v), offset);
      num = _mm_min_epi32(_mm_max_epi32(num, zero), top);
      q[h] = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(num), half), reciprocal));
    }
    const __m128i words = _mm_packus_epi16(_mm_packus_epi32(q[0], q[1]), _mm_packus_epi32(q[2], q[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), words);
  }
  if (i < n) EffectScalar::kKernels.ruleOpacity(out + i, rule + i, n - i, l);
}


// Sixteen bytes of an enlargement (or a copy) come from at most sixteen
// neighbouring source bytes: one load and a byte shuffle take them. Other
// groups (shrinking, or near the row's end) load byte by byte.
EFFECT_SSE41_FN void ByteColumns(uint8_t* out, const uint8_t* row, int width, const int32_t* columns, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const int first = columns[i], last = columns[i + 15];
    if (last - first < 16 && first + 16 <= width) {
      const __m128i base = _mm_set1_epi32(first);
      const auto* c = reinterpret_cast<const __m128i*>(columns + i);
      const __m128i lanes = _mm_packus_epi16(
          _mm_packs_epi32(_mm_sub_epi32(_mm_loadu_si128(c), base), _mm_sub_epi32(_mm_loadu_si128(c + 1), base)),
          _mm_packs_epi32(_mm_sub_epi32(_mm_loadu_si128(c + 2), base), _mm_sub_epi32(_mm_loadu_si128(c + 3), base)));
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(bytes, lanes));
    } else {
      for (int k = 0; k < 16; ++k) out[i + k] = row[columns[i + k]];
    }
  }
  for (; i < n; ++i) out[i] = row[columns[i]];
}


EFFECT_SSE41_FN void AddColor(uint32_t* row, int n, uint32_t color) {
  const __m128i c = _mm_set1_epi32(int32_t(color));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + i);
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), c));
  }
  if (i < n) EffectScalar::kKernels.addColor(row + i, n - i, color);
}

}  // namespace

// The colour shift works in doubles, two to a 128-bit register: it stays
// with the scalar kernel at this level.
const EffectKernels kKernels = {BlurTaps, RuleOpacity, ByteColumns, AddColor, EffectScalar::kKernels.hsbRow};

}  // namespace Platform::Internal::EffectSse41
