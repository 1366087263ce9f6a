// The AVX2 filter and transition row kernels: the blur's taps in 16-bit
// lanes multiplied and summed in pairs (the symmetric taps added first), the
// rule opacity sixteen pixels at a time in 16-bit lanes, the colour shift
// eight pixels at a time in single precision; the same bytes as the scalar
// kernels. Built with per-function target attributes, so the program stays
// plain x86-64 and runs these only where the CPU has AVX2.
#include <immintrin.h>

#include <algorithm>

#include "platform/graphics/effect_kernels.h"
#include "platform/graphics/effect_kernels_hsb.h"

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

// The brightness in 32-bit lanes from two multiply-adds (blue and red, green
// alone), then the opacity of sixteen pixels in 16-bit lanes: 255 v (at most
// 65025) moved by the offset with unsigned saturation and held below
// 256 * width (the clamp to 255 afterwards gives the same), then divided
// exactly by a 16-bit reciprocal: q0 = n * floor(65536 / width) >> 16 falls
// short of n / width by less than n / 65536 < 1, so it is the quotient or
// one below, and the remainder n - q0 * width says which. (Measured: the
// rule's opacity in about a sixth less time than dividing eight lanes in
// single precision.)
EFFECT_AVX2_FN void RuleOpacity(uint8_t* out, const uint32_t* rule, int n, const RuleLevels& l) {
  const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i blueRed = _mm256_set1_epi32(29 | (77 << 16)), green = _mm256_set1_epi32(150);
  const int32_t offset = l.width * 255 - l.shift;
  const __m256i raise = _mm256_set1_epi16(int16_t(uint16_t(std::max(offset, 0))));
  const __m256i lower = _mm256_set1_epi16(int16_t(uint16_t(std::max(-offset, 0))));
  const __m256i top = _mm256_set1_epi16(int16_t(uint16_t(256 * l.width - 1)));
  const __m256i width = _mm256_set1_epi16(int16_t(l.width)), below = _mm256_set1_epi16(int16_t(l.width - 1));
  const __m256i reciprocal = _mm256_set1_epi16(int16_t(uint16_t(std::min(65536 / l.width, 65535))));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i v[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rule + i + 8 * h));
      v[h] = _mm256_srli_epi32(
          _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(px, lowBytes), blueRed),
                           _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(px, 8), lowBytes), green)),
          8);
    }
    // 32 -> 16 bits; the pack interleaves the halves by 128-bit lanes.
    const __m256i v16 = _mm256_permute4x64_epi64(_mm256_packus_epi32(v[0], v[1]), 0xD8);
    __m256i num = _mm256_sub_epi16(_mm256_slli_epi16(v16, 8), v16);
    num = _mm256_min_epu16(_mm256_adds_epu16(_mm256_subs_epu16(num, lower), raise), top);
    __m256i q = _mm256_mulhi_epu16(num, reciprocal);
    const __m256i rest = _mm256_sub_epi16(num, _mm256_mullo_epi16(q, width));
    q = _mm256_sub_epi16(q, _mm256_cmpgt_epi16(rest, below));
    const __m256i bytes = _mm256_packus_epi16(q, q);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
  }
  if (i < n) EffectScalar::kKernels.ruleOpacity(out + i, rule + i, n - i, l);
}


// Sixteen bytes of an enlargement (or a copy) come from at most sixteen
// neighbouring source bytes: one load and a byte shuffle by the spread's
// offsets take them. Other groups (shrinking, or near the row's end) load
// byte by byte.
EFFECT_AVX2_FN void SpreadBytes(uint8_t* out, const uint8_t* row, const ByteSpread& s) {
  for (int g = 0; 16 * g < s.n; ++g) {
    const int first = s.first[size_t(g)];
    if (first >= 0) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first));
      const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.offset.data() + 16 * g));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g), _mm_shuffle_epi8(bytes, lanes));
    } else {
      for (int i = 16 * g; i < s.n && i < 16 * g + 16; ++i) out[i] = row[s.columns[size_t(i)]];
    }
  }
}

// The colour shift eight pixels a step in single precision over the shift's
// whole-number form, pixels near a rounding edge handed to the double-
// precision kernel: the arithmetic of the AVX-512 kernel, shown to give the
// reference's bytes in effect_kernels_hsb.h. (Measured: four to six times
// as fast as the double-precision steps four pixels at a time it replaced.)
EFFECT_AVX2_INLINE __m256 Abs(__m256 x) {
  return _mm256_castsi256_ps(_mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(0x7FFFFFFF)));
}

EFFECT_AVX2_INLINE __m256 Channel(__m256i px, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, shift), _mm256_set1_epi32(0xFF)));
}

// Straight colour of premultiplied pixels (see the AVX-512 kernel).
EFFECT_AVX2_INLINE __m256i Unpremultiply8(__m256i px) {
  const __m256i alpha = _mm256_srli_epi32(px, 24);
  const __m256 a = _mm256_cvtepi32_ps(_mm256_max_epi32(alpha, _mm256_set1_epi32(1)));
  const __m256 halfA = _mm256_cvtepi32_ps(_mm256_srli_epi32(alpha, 1));
  const __m256 full = _mm256_set1_ps(255.0f);
  __m256i out = _mm256_slli_epi32(alpha, 24);
  for (int shift = 0; shift < 24; shift += 8) {
    const __m256 q = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(Channel(px, shift), full), halfA), a);
    const __m256 c = _mm256_min_ps(_mm256_floor_ps(q), full);
    out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_cvttps_epi32(c), shift));
  }
  return out;
}

EFFECT_AVX2_INLINE __m256i Premultiply8(__m256i px) {
  const __m256i alpha = _mm256_srli_epi32(px, 24), byte = _mm256_set1_epi32(0xFF);
  __m256i out = _mm256_slli_epi32(alpha, 24);
  for (int shift = 0; shift < 24; shift += 8) {
    const __m256i c = _mm256_and_si256(_mm256_srli_epi32(px, shift), byte);
    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(c, alpha), _mm256_set1_epi32(128));
    const __m256i m = _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
    out = _mm256_or_si256(out, _mm256_slli_epi32(m, shift));
  }
  return out;
}

// A shift's steps in every lane, made once per row (the hue offsets of
// HsbHueOffset for a largest red, green, blue).
struct Steps8 {
  __m256 hue, hueRed, hueGreen, hueBlue, saturation, brightness;
};

// The shifted colour (0x00RRGGBB) of eight straight pixels; *near gets the
// lanes (a movemask) whose values lie within the margin of a rounding edge.
template <bool kAbsolute>
EFFECT_AVX2_INLINE __m256i Shift8(__m256i px, const Steps8& s, int* near) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f);
  const __m256 r = Channel(px, 16), g = Channel(px, 8), b = Channel(px, 0);
  const __m256 mx = _mm256_max_ps(_mm256_max_ps(r, g), b);
  const __m256 d = _mm256_sub_ps(mx, _mm256_min_ps(_mm256_min_ps(r, g), b));
  const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(mx, s.brightness), zero), full);
  const __m256 mx1 = _mm256_max_ps(mx, one);
  const __m256 dl = _mm256_mul_ps(mx1, full);
  const __m256 ns = _mm256_min_ps(
      _mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(d, full), _mm256_mul_ps(s.saturation, mx1)), zero), dl);
  __m256 num, t;
  if constexpr (kAbsolute) {
    num = s.hue;
    t = _mm256_set1_ps(60.0f);
  } else {
    const __m256 d1 = _mm256_max_ps(d, one);
    const __m256 isRed = _mm256_cmp_ps(r, mx, _CMP_EQ_OQ), isGreen = _mm256_cmp_ps(g, mx, _CMP_EQ_OQ);
    // Blue, then green over it, then red over both.
    __m256 diff = _mm256_blendv_ps(_mm256_sub_ps(r, g), _mm256_sub_ps(b, r), isGreen);
    __m256 offset = _mm256_blendv_ps(s.hueBlue, s.hueGreen, isGreen);
    diff = _mm256_blendv_ps(diff, _mm256_sub_ps(g, b), isRed);
    offset = _mm256_blendv_ps(offset, s.hueRed, isRed);
    const __m256 sixty = _mm256_set1_ps(60.0f);
    t = _mm256_mul_ps(d1, sixty);
    num = _mm256_add_ps(_mm256_mul_ps(offset, d1), _mm256_mul_ps(diff, sixty));
    const __m256 turn = _mm256_mul_ps(t, _mm256_set1_ps(6.0f));
    num = _mm256_sub_ps(num, _mm256_and_ps(_mm256_cmp_ps(num, turn, _CMP_GE_OQ), turn));
  }
  const __m256 t2 = _mm256_add_ps(t, t);
  const __m256 past2 = _mm256_cmp_ps(num, t2, _CMP_GE_OQ);
  const __m256 past4 = _mm256_cmp_ps(num, _mm256_add_ps(t2, t2), _CMP_GE_OQ);
  __m256 within = _mm256_sub_ps(num, _mm256_and_ps(past2, t2));
  within = _mm256_sub_ps(within, _mm256_and_ps(past4, t2));
  const __m256 odd = _mm256_cmp_ps(within, t, _CMP_GE_OQ);
  const __m256 nf = Abs(_mm256_sub_ps(within, t));
  const __m256 lo = _mm256_div_ps(_mm256_mul_ps(v, _mm256_sub_ps(dl, ns)), dl);
  const __m256 mid =
      _mm256_sub_ps(v, _mm256_div_ps(_mm256_mul_ps(_mm256_mul_ps(v, ns), nf), _mm256_mul_ps(dl, t)));
  // Rounded by the bias: the low byte of each biased value is the channel.
  const __m256 bias = _mm256_set1_ps(kHsbRoundingBias);
  const __m256 loBiased = _mm256_add_ps(lo, bias), midBiased = _mm256_add_ps(mid, bias);
  const __m256 loOff = Abs(_mm256_sub_ps(lo, _mm256_sub_ps(loBiased, bias)));
  const __m256 midOff = Abs(_mm256_sub_ps(mid, _mm256_sub_ps(midBiased, bias)));
  *near = _mm256_movemask_ps(
      _mm256_cmp_ps(_mm256_max_ps(loOff, midOff), _mm256_set1_ps(kHsbRoundingEdge), _CMP_GE_OQ));
  // Byte 3 keeps the bias's bits; the shuffle below never takes it.
  const __m256i packed = _mm256_or_si256(
      _mm256_or_si256(_mm256_castps_si256(loBiased), _mm256_slli_epi32(_mm256_castps_si256(midBiased), 8)),
      _mm256_slli_epi32(_mm256_castps_si256(_mm256_add_ps(v, bias)), 16));
  // Sector 0..5 (masks are -1): 2 past2 + 2 past4 + odd.
  const __m256i sector = _mm256_sub_epi32(
      _mm256_setzero_si256(),
      _mm256_add_epi32(_mm256_add_epi32(_mm256_castps_si256(past2), _mm256_castps_si256(past4)),
                       _mm256_add_epi32(_mm256_castps_si256(past2), _mm256_add_epi32(_mm256_castps_si256(past4),
                                                                                     _mm256_castps_si256(odd)))));
  const __m256i order = _mm256_permutevar8x32_epi32(
      _mm256_setr_epi32(int32_t(kHsbSectorBytes[0]), int32_t(kHsbSectorBytes[1]), int32_t(kHsbSectorBytes[2]),
                        int32_t(kHsbSectorBytes[3]), int32_t(kHsbSectorBytes[4]), int32_t(kHsbSectorBytes[5]), 0, 0),
      sector);
  const __m256i lane = _mm256_setr_epi32(0, 0x04040404, 0x08080808, 0x0C0C0C0C, 0, 0x04040404, 0x08080808, 0x0C0C0C0C);
  return _mm256_shuffle_epi8(packed, _mm256_add_epi32(order, lane));
}

template <bool kAbsolute>
EFFECT_AVX2_INLINE void ShiftRow(uint32_t* row, int n, const HsbShift& shift, const HsbSteps& steps) {
  const Steps8 s = {_mm256_set1_ps(float(steps.hue)), _mm256_set1_ps(float(HsbHueOffset(steps.hue, 0))),
                    _mm256_set1_ps(float(HsbHueOffset(steps.hue, 120))),
                    _mm256_set1_ps(float(HsbHueOffset(steps.hue, 240))), _mm256_set1_ps(float(steps.saturation)),
                    _mm256_set1_ps(float(steps.brightness))};
  const __m256i alphaBits = _mm256_set1_epi32(int32_t(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i);
    const __m256i px = _mm256_loadu_si256(p);
    const __m256i alpha = _mm256_and_si256(px, alphaBits);
    int near = 0;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaBits)) == -1) {
      _mm256_storeu_si256(p, _mm256_or_si256(Shift8<kAbsolute>(px, s, &near), alphaBits));
    } else {
      // Fully transparent pixels stay as they are.
      const __m256i clear = _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256());
      const __m256i straight = Unpremultiply8(px);
      const __m256i shifted = Shift8<kAbsolute>(straight, s, &near);
      const __m256i out = Premultiply8(_mm256_or_si256(shifted, _mm256_and_si256(straight, alphaBits)));
      near &= ~_mm256_movemask_ps(_mm256_castsi256_ps(clear));
      _mm256_storeu_si256(p, _mm256_blendv_epi8(out, px, clear));
    }
    if (near) {
      alignas(32) uint32_t original[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(original), px);
      for (unsigned rest = unsigned(near); rest; rest &= rest - 1) {
        const int k = __builtin_ctz(rest);
        row[i + k] = original[k];
        EffectScalar::kKernels.hsbRow(row + i + k, 1, shift);
      }
    }
  }
  if (i < n) EffectScalar::kKernels.hsbRow(row + i, n - i, shift);
}

EFFECT_AVX2_FN void HsbRow(uint32_t* row, int n, const HsbShift& shift) {
  HsbSteps steps;
  if (!HsbStepsOf(shift, &steps)) {
    EffectScalar::kKernels.hsbRow(row, n, shift);
    return;
  }
  if (shift.absolute) ShiftRow<true>(row, n, shift, steps);
  else ShiftRow<false>(row, n, shift, steps);
}

EFFECT_AVX2_FN void AddColor(uint32_t* row, int n, uint32_t color) {
  const __m256i c = _mm256_set1_epi32(int32_t(color));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i);
    _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), c));
  }
  if (i < n) EffectScalar::kKernels.addColor(row + i, n - i, color);
}

}  // namespace

const EffectKernels kKernels = {BlurTaps, RuleOpacity, SpreadBytes, AddColor, HsbRow};

}  // namespace Platform::Internal::EffectAvx2

namespace Platform::Internal::EffectAvx512 {

const EffectKernels kKernels = {EffectAvx2::BlurTaps, RuleOpacity, SpreadBytes, EffectAvx2::AddColor, HsbRow};

}  // namespace Platform::Internal::EffectAvx512
