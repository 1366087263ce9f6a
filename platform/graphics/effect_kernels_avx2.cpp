// The AVX2 filter and transition row kernels: the blur's taps in 16-bit
// lanes multiplied and summed in pairs (the symmetric taps added first), the
// rule opacity sixteen pixels at a time in 16-bit lanes, the colour shift
// four opaque pixels at a time in doubles; the same bytes as the scalar
// kernels. Built with per-function target attributes, so the program stays
// plain x86-64 and runs these only where the CPU has AVX2.
#include <immintrin.h>

#include <algorithm>

#include "platform/graphics/effect_kernels.h"
#include "platform/graphics/image_store.h"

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
// neighbouring source bytes: one load and a byte shuffle take them. Other
// groups (shrinking, or near the row's end) load byte by byte.
EFFECT_AVX2_FN void ByteColumns(uint8_t* out, const uint8_t* row, int width, const int32_t* columns, int n) {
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

// The colour shift of HsbShiftPixel, step by step in the same double
// operations on four pixels (so the same roundings), with the branches
// turned into selections:
//  - fmod((G - B) / d, 6) is the quotient itself (it lies in -1 .. 1);
//  - fmod(h, 360) is h - n * 360 with n the truncated quotient estimated by
//    a multiply and put right by one step where the estimate is off by one;
//    the difference is exact, as fmod's is;
//  - fmod(y, 2) for y = h / 60 in 0 .. 6 is y - 2 floor(y / 2), exact;
//  - lround of a non-negative z is trunc(z), plus one where z - trunc(z) is
//    at least one half.
// Signed zeros may come out of these with the other sign; every later step
// gives the same value for either.
// c / 255.0 for every channel value c: the quotients the reference divides
// out, read from a table instead of three divisions per pixel.
const double* UnitLevels() {
  static const auto table = [] {
    struct Table {
      double v[256];
    } t;
    for (int c = 0; c < 256; ++c) t.v[c] = c / 255.0;
    return t;
  }();
  return table.v;
}

// Lanes whose sector is a or b, as a mask of doubles.
EFFECT_AVX2_INLINE __m256d SectorIs(__m128i sector, int a, int b) {
  const __m128i s = _mm_or_si128(_mm_cmpeq_epi32(sector, _mm_set1_epi32(a)), _mm_cmpeq_epi32(sector, _mm_set1_epi32(b)));
  return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(s));
}

// A channel's part: c in sectors c1, c2, x in x1, x2, else 0.
EFFECT_AVX2_INLINE __m256d HsbPart(__m128i sector, int c1, int c2, int x1, int x2, __m256d c, __m256d x) {
  return _mm256_or_pd(_mm256_and_pd(SectorIs(sector, c1, c2), c), _mm256_and_pd(SectorIs(sector, x1, x2), x));
}

// clamp(lround((part + m) * 255), 0, 255) of non-negative values.
EFFECT_AVX2_INLINE __m128i HsbLevel(__m256d part, __m256d m) {
  const __m256d full = _mm256_set1_pd(255.0), half = _mm256_set1_pd(0.5);
  const __m256d z = _mm256_mul_pd(_mm256_add_pd(part, m), full);
  const __m256d whole = _mm256_round_pd(z, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(z, whole), half, _CMP_GE_OQ), _mm256_set1_pd(1.0));
  const __m256d rounded = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(whole, up), _mm256_setzero_pd()), full);
  return _mm256_cvttpd_epi32(rounded);
}

EFFECT_AVX2_INLINE __m128i HsbFour(__m128i straight, const HsbShift& shift) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d sixty = _mm256_set1_pd(60.0);
  const __m256d turn = _mm256_set1_pd(360.0), half = _mm256_set1_pd(0.5);
  const __m128i byte = _mm_set1_epi32(0xFF);
  const double* unit = UnitLevels();
  // The masked gathers name their merge source (the plain form leaves it
  // undefined, which GCC 12 reports as uninitialised).
  const __m256d every = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d R = _mm256_mask_i32gather_pd(zero, unit, _mm_and_si128(_mm_srli_epi32(straight, 16), byte), every, 8);
  const __m256d G = _mm256_mask_i32gather_pd(zero, unit, _mm_and_si128(_mm_srli_epi32(straight, 8), byte), every, 8);
  const __m256d B = _mm256_mask_i32gather_pd(zero, unit, _mm_and_si128(straight, byte), every, 8);
  const __m256d mx = _mm256_max_pd(_mm256_max_pd(R, G), B), mn = _mm256_min_pd(_mm256_min_pd(R, G), B);
  const __m256d d = _mm256_sub_pd(mx, mn);
  const __m256d positive = _mm256_cmp_pd(mx, zero, _CMP_GT_OQ);
  __m256d sat = _mm256_and_pd(_mm256_div_pd(d, _mm256_blendv_pd(one, mx, positive)), positive);
  // The hue: the case of the largest channel, red first, then green.
  const __m256d isRed = _mm256_cmp_pd(mx, R, _CMP_EQ_OQ);
  const __m256d isGreen = _mm256_andnot_pd(isRed, _mm256_cmp_pd(mx, G, _CMP_EQ_OQ));
  __m256d numerator = _mm256_sub_pd(R, G), offset = _mm256_set1_pd(4.0);
  numerator = _mm256_blendv_pd(numerator, _mm256_sub_pd(B, R), isGreen);
  offset = _mm256_blendv_pd(offset, _mm256_set1_pd(2.0), isGreen);
  numerator = _mm256_blendv_pd(numerator, _mm256_sub_pd(G, B), isRed);
  const __m256d coloured = _mm256_cmp_pd(d, zero, _CMP_GT_OQ);
  const __m256d q = _mm256_div_pd(numerator, _mm256_blendv_pd(one, d, coloured));
  __m256d h = _mm256_mul_pd(sixty, _mm256_blendv_pd(_mm256_add_pd(q, offset), q, isRed));
  h = _mm256_and_pd(h, coloured);
  const __m256d hue = _mm256_set1_pd(double(shift.hue));
  h = shift.absolute ? hue : _mm256_add_pd(h, hue);
  // fmod(h, 360).
  const __m256d n = _mm256_round_pd(_mm256_mul_pd(h, _mm256_set1_pd(1.0 / 360.0)),
                                    _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  __m256d rest = _mm256_sub_pd(h, _mm256_mul_pd(n, turn));
  const __m256d negative = _mm256_cmp_pd(h, zero, _CMP_LT_OQ);
  // h >= 0: the rest belongs in [0, 360); h < 0: in (-360, 0].
  const __m256d low = _mm256_blendv_pd(zero, _mm256_sub_pd(zero, turn), negative);
  const __m256d tooLow = _mm256_or_pd(_mm256_andnot_pd(negative, _mm256_cmp_pd(rest, zero, _CMP_LT_OQ)),
                                      _mm256_and_pd(negative, _mm256_cmp_pd(rest, low, _CMP_LE_OQ)));
  const __m256d tooHigh = _mm256_or_pd(_mm256_andnot_pd(negative, _mm256_cmp_pd(rest, turn, _CMP_GE_OQ)),
                                       _mm256_and_pd(negative, _mm256_cmp_pd(rest, zero, _CMP_GT_OQ)));
  rest = _mm256_add_pd(rest, _mm256_and_pd(tooLow, turn));
  rest = _mm256_sub_pd(rest, _mm256_and_pd(tooHigh, turn));
  h = _mm256_add_pd(rest, _mm256_and_pd(_mm256_cmp_pd(rest, zero, _CMP_LT_OQ), turn));
  sat = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(sat, _mm256_set1_pd(shift.saturation)), zero), one);
  const __m256d v = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(mx, _mm256_set1_pd(shift.brightness)), zero), one);
  const __m256d c = _mm256_mul_pd(v, sat);
  const __m256d y = _mm256_div_pd(h, sixty);
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d wrapped = _mm256_sub_pd(
      y, _mm256_mul_pd(two, _mm256_round_pd(_mm256_mul_pd(y, half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)));
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d x = _mm256_mul_pd(c, _mm256_sub_pd(one, _mm256_andnot_pd(signBit, _mm256_sub_pd(wrapped, one))));
  const __m256d m = _mm256_sub_pd(v, c);
  // Sector 0..5 (6 wraps to 0): red, green and blue take c, x or 0.
  __m128i sector = _mm256_cvttpd_epi32(y);
  sector = _mm_andnot_si128(_mm_cmpeq_epi32(sector, _mm_set1_epi32(6)), sector);
  // Red: c in 0, 5; x in 1, 4. Green: c in 1, 2; x in 0, 3. Blue: c in 3, 4; x in 2, 5.
  const __m128i red = HsbLevel(HsbPart(sector, 0, 5, 1, 4, c, x), m);
  const __m128i green = HsbLevel(HsbPart(sector, 1, 2, 0, 3, c, x), m);
  const __m128i blue = HsbLevel(HsbPart(sector, 3, 4, 2, 5, c, x), m);
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(green, 8)), blue);
}

// Groups of four opaque pixels go through HsbFour; any other group pixel by
// pixel through the scalar kernel.
EFFECT_AVX2_FN void HsbRow(uint32_t* row, int n, const HsbShift& shift) {
  const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + i);
    const __m128i px = _mm_loadu_si128(p);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, alpha), alpha)) != 0xFFFF) {
      EffectScalar::kKernels.hsbRow(row + i, 4, shift);
      continue;
    }
    _mm_storeu_si128(p, _mm_or_si128(HsbFour(px, shift), alpha));
  }
  if (i < n) EffectScalar::kKernels.hsbRow(row + i, n - i, shift);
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

const EffectKernels kKernels = {BlurTaps, RuleOpacity, ByteColumns, AddColor, HsbRow};

}  // namespace Platform::Internal::EffectAvx2

namespace Platform::Internal::EffectAvx512 {

const EffectKernels kKernels = {EffectAvx2::BlurTaps, EffectAvx2::RuleOpacity, EffectAvx2::ByteColumns,
                                EffectAvx2::AddColor, HsbRow};

}  // namespace Platform::Internal::EffectAvx512
