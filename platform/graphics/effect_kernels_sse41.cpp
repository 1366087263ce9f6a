// The SSE4.1 filter and transition row kernels: the AVX2 kernels' arithmetic
// (see effect_kernels_avx2.cpp) in 128-bit registers, the same bytes as the
// scalar kernels. Built with per-function target attributes, so the program
// stays plain x86-64 and runs these only where the CPU has SSE4.1.
#include <immintrin.h>

#include "platform/graphics/effect_kernels.h"
#include "platform/graphics/effect_kernels_hsb.h"

// Turns rows of pixels into blurred, colour-shifted or colour-added rows, and rule pixels or
// opacity bytes into opacity bytes, a register's worth at a time. The functions share no state:
// the callers pass rows, counts and prepared weights or levels, and reach the kernels through the
// table at the end. A row's remainder goes to the scalar kernel of the same kind, except in
// SpreadBytes, which finishes its own groups. The colour shift also sends single pixels back to
// the scalar kernel, where single precision could round differently.
#define EFFECT_SSE41_FN __attribute__((target("sse4.1")))
// An always_inline helper must not need a target feature that its caller lacks, or the compiler
// rejects the inlining; hence the same target as the kernels.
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

// With weights that sum to 65536 a channel reaches at most 255 * 65536 + 32768, which shifts down
// to 255, so the signed pack cannot saturate.
EFFECT_SSE41_INLINE __m128i Finish(__m128i lo, __m128i hi) {
  return _mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16));
}

// The taps are 2 * radius + 1 row pointers with the middle one at taps[radius]. Only the weights
// from the centre upwards are read, so the kernel has to be symmetric. The radius must not exceed
// kMaxLaneRadius, and the paired weights and each half of the centre weight must fit a signed
// 16-bit lane; GaussBlur asks BlurKernelFitsLanes before it comes here.
EFFECT_SSE41_FN void BlurTaps(uint32_t* out, const uint32_t* const* taps, int n, const BlurWeights& w) {
  const int r = w.radius;
  int32_t pairs[kMaxLaneRadius / 2 + 1];
  for (int j = 1; j <= r; j += 2) {
    // An odd radius leaves the outermost weight without a partner. With radius 3 the pairs are
    // weights 4 and 5, then weight 6 and zero; weight 7 would lie past the end.
    const uint32_t second = j + 1 <= r ? w.weight[r + j + 1] : 0;
    pairs[(j - 1) / 2] = int32_t(w.weight[r + j] | (second << 16));
  }
  const uint32_t wc = w.weight[r];
  // The multiply-add takes signed 16-bit weights, so the centre weight is split and its pixel
  // passed twice: 40001 becomes 20000 and 20001, and the two products add up to the whole.
  const __m128i centre = _mm_set1_epi32(int32_t((wc / 2) | ((wc - wc / 2) << 16)));
  // Half of 65536, so that the final shift by 16 rounds to nearest instead of down.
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
      // The two rows at the same distance share a weight, so they are added first; a sum of at
      // most 510 fits the 16-bit lane and saves a multiplication.
      __m128i a0 = _mm_add_epi16(Load2(below), Load2(above));
      __m128i a1 = _mm_add_epi16(Load2(below + 2), Load2(above + 2));
      __m128i b0 = _mm_setzero_si128(), b1 = b0;
      // When j equals the radius, the next pair would start at taps[-1]; b stays zero instead, to
      // go with the zero weight.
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
    // The scalar kernel counts columns from zero, so each tap pointer moves on by the pixels
    // already done.
    for (int k = 0; k <= 2 * r; ++k) rest[k] = taps[k] + i;
    EffectScalar::kKernels.blurTaps(out + i, rest, n - i, w);
  }
}

// Each opacity is ((v + width) * 255 - shift) / width held to 0..255, where v is the rule pixel's
// brightness. The width must be at least 1; DrawImageWithTransition clamps it to 1..255.
EFFECT_SSE41_FN void RuleOpacity(uint8_t* out, const uint32_t* rule, int n, const RuleLevels& l) {
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  // The masked pixel holds blue in the low word and red in the high one; the shifted pixel holds
  // green and alpha, and alpha meets a zero weight. The weights add up to 256, so white gives 255.
  const __m128i blueRed = _mm_set1_epi32(29 | (77 << 16)), green = _mm_set1_epi32(150);
  const __m128i offset = _mm_set1_epi32(l.width * 255 - l.shift);
  // The largest numerator whose quotient is still 255: for width 10 it is 2559.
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
      // Shifting left by 8 and subtracting v gives v * 255. With width 64 and shift 40832 the
      // offset is -24512, so v = 128 gives 8128 and an opacity of 8128 / 64 = 127.
      __m128i num = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(v, 8), v), offset);
      num = _mm_min_epi32(_mm_max_epi32(num, zero), top);
      // The added half keeps exact multiples of the width from falling just below their quotient
      // when the reciprocal is inexact. It cannot reach the next quotient, as numerators are
      // whole: for width 10, 2559.5 still gives 255.
      q[h] = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(num), half), reciprocal));
    }
    const __m128i words = _mm_packus_epi16(_mm_packus_epi32(q[0], q[1]), _mm_packus_epi32(q[2], q[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), words);
  }
  if (i < n) EffectScalar::kKernels.ruleOpacity(out + i, rule + i, n - i, l);
}


// Sixteen bytes of an enlargement (or a copy) come from at most sixteen
// neighbouring source bytes: one load and a byte shuffle by the spread's
// offsets take them. Other groups (shrinking, or near the row's end) load
// byte by byte.
EFFECT_SSE41_FN void SpreadBytes(uint8_t* out, const uint8_t* row, const ByteSpread& s) {
  for (int g = 0; 16 * g < s.n; ++g) {
    const int first = s.first[size_t(g)];
    // A group with a first column of zero or more needs sixteen readable bytes from there and
    // sixteen writable output bytes, since the store is not cut short at s.n. With first 8,
    // offsets 0, 0, 1, 1 take source bytes 8, 8, 9, 9.
    if (first >= 0) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first));
      const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.offset.data() + 16 * g));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g), _mm_shuffle_epi8(bytes, lanes));
    } else {
      for (int i = 16 * g; i < s.n && i < 16 * g + 16; ++i) out[i] = row[s.columns[size_t(i)]];
    }
  }
}


// The colour shift four pixels a step: the AVX2 kernel's single-precision
// arithmetic (effect_kernels_hsb.h), the channels placed by selections.
EFFECT_SSE41_INLINE __m128 Abs(__m128 x) {
  return _mm_castsi128_ps(_mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF)));
}

EFFECT_SSE41_INLINE __m128 Channel(__m128i px, int shift) {
  return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, shift), _mm_set1_epi32(0xFF)));
}

// Straight colour of premultiplied pixels (see the AVX-512 kernel).
EFFECT_SSE41_INLINE __m128i Unpremultiply4(__m128i px) {
  const __m128i alpha = _mm_srli_epi32(px, 24);
  // Raised to 1 so that clear lanes do not divide by zero; ShiftRow puts those pixels back
  // afterwards.
  const __m128 a = _mm_cvtepi32_ps(_mm_max_epi32(alpha, _mm_set1_epi32(1)));
  const __m128 halfA = _mm_cvtepi32_ps(_mm_srli_epi32(alpha, 1));
  const __m128 full = _mm_set1_ps(255.0f);
  __m128i out = _mm_slli_epi32(alpha, 24);
  for (int shift = 0; shift < 24; shift += 8) {
    // Half the alpha rounds the quotient to nearest: channel 64 at alpha 128 gives (16320 + 64) /
    // 128 = 128.
    const __m128 q = _mm_div_ps(_mm_add_ps(_mm_mul_ps(Channel(px, shift), full), halfA), a);
    // A channel larger than its alpha would exceed 255 and spill into the neighbouring byte.
    const __m128 c = _mm_min_ps(_mm_floor_ps(q), full);
    out = _mm_or_si128(out, _mm_slli_epi32(_mm_cvttps_epi32(c), shift));
  }
  return out;
}

EFFECT_SSE41_INLINE __m128i Premultiply4(__m128i px) {
  const __m128i alpha = _mm_srli_epi32(px, 24), byte = _mm_set1_epi32(0xFF);
  __m128i out = _mm_slli_epi32(alpha, 24);
  for (int shift = 0; shift < 24; shift += 8) {
    const __m128i c = _mm_and_si128(_mm_srli_epi32(px, shift), byte);
    // Divides by 255 with rounding through shifts alone: 128 * 128 + 128 = 16512, plus 16512 >> 8
    // = 64 makes 16576, and >> 8 gives 64.
    const __m128i t = _mm_add_epi32(_mm_mullo_epi32(c, alpha), _mm_set1_epi32(128));
    const __m128i m = _mm_srli_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 8)), 8);
    out = _mm_or_si128(out, _mm_slli_epi32(m, shift));
  }
  return out;
}

// A shift's steps in every lane, made once per row.
struct Steps4 {
  // The three hues are the step plus 0, 120 and 240 degrees, for red, green or blue as the largest
  // channel. Saturation and brightness are on a 0..255 scale.
  __m128 hue, hueGreen, hueBlue, saturation, brightness;
};

// The shifted colour (0x00RRGGBB) of four straight pixels; *near gets the
// lanes (a movemask) whose values lie within the margin of a rounding edge.
template <bool kAbsolute>
EFFECT_SSE41_INLINE __m128i Shift4(__m128i px, const Steps4& s, int* near) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f);
  const __m128 r = Channel(px, 16), g = Channel(px, 8), b = Channel(px, 0);
  const __m128 mx = _mm_max_ps(_mm_max_ps(r, g), b);
  const __m128 d = _mm_sub_ps(mx, _mm_min_ps(_mm_min_ps(r, g), b));
  const __m128 v = _mm_min_ps(_mm_max_ps(_mm_add_ps(mx, s.brightness), zero), full);
  // Keeps dl above zero for black pixels, which brightness may still lift.
  const __m128 mx1 = _mm_max_ps(mx, one);
  const __m128 dl = _mm_mul_ps(mx1, full);
  // Saturation is kept as the fraction ns / dl; holding ns to 0..dl holds it to 0..1.
  const __m128 ns = _mm_min_ps(
      _mm_max_ps(_mm_add_ps(_mm_mul_ps(d, full), _mm_mul_ps(s.saturation, mx1)), zero), dl);
  __m128 num, t;
  if constexpr (kAbsolute) {
    // No turn is wrapped here, so the step must already lie within one turn.
    num = s.hue;
    t = _mm_set1_ps(60.0f);
  } else {
    const __m128 d1 = _mm_max_ps(d, one);
    const __m128 isRed = _mm_cmpeq_ps(r, mx), isGreen = _mm_cmpeq_ps(g, mx);
    // Blue, then green over it, then red over both.
    __m128 diff = _mm_blendv_ps(_mm_sub_ps(r, g), _mm_sub_ps(b, r), isGreen);
    __m128 offset = _mm_blendv_ps(s.hueBlue, s.hueGreen, isGreen);
    diff = _mm_blendv_ps(diff, _mm_sub_ps(g, b), isRed);
    offset = _mm_blendv_ps(offset, s.hue, isRed);
    const __m128 sixty = _mm_set1_ps(60.0f);
    // Hue is scaled by d1, and t is sixty degrees on that scale. For red 200, green 100, blue 50
    // and no hue step, num is 3000 and t is 9000: 20 degrees.
    t = _mm_mul_ps(d1, sixty);
    num = _mm_add_ps(_mm_mul_ps(offset, d1), _mm_mul_ps(diff, sixty));
    const __m128 turn = _mm_mul_ps(t, _mm_set1_ps(6.0f));
    // One correction each way is enough for a step of 0 to 359, as the sum then runs from -60 to
    // 659 degrees.
    num = _mm_add_ps(num, _mm_and_ps(_mm_cmplt_ps(num, zero), turn));
    num = _mm_sub_ps(num, _mm_and_ps(_mm_cmpge_ps(num, turn), turn));
  }
  const __m128 t2 = _mm_add_ps(t, t);
  const __m128 past2 = _mm_cmpge_ps(num, t2);
  const __m128 past4 = _mm_cmpge_ps(num, _mm_add_ps(t2, t2));
  // Past 240 degrees both masks are set, so two subtractions leave a position within one pair of
  // sectors.
  __m128 within = _mm_sub_ps(num, _mm_and_ps(past2, t2));
  within = _mm_sub_ps(within, _mm_and_ps(past4, t2));
  const __m128 odd = _mm_cmpge_ps(within, t);
  // The distance from the pair's middle serves the rising and the falling sector with one formula
  // for mid.
  const __m128 nf = Abs(_mm_sub_ps(within, t));
  const __m128 lo = _mm_div_ps(_mm_mul_ps(v, _mm_sub_ps(dl, ns)), dl);
  const __m128 mid =
      _mm_sub_ps(v, _mm_div_ps(_mm_mul_ps(_mm_mul_ps(v, ns), nf), _mm_mul_ps(dl, t)));
  const __m128 loR = _mm_round_ps(lo, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m128 midR = _mm_round_ps(mid, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m128 edge = _mm_set1_ps(kHsbRoundingEdge);
  *near = _mm_movemask_ps(_mm_or_ps(_mm_cmpge_ps(Abs(_mm_sub_ps(lo, loR)), edge),
                                    _mm_cmpge_ps(Abs(_mm_sub_ps(mid, midR)), edge)));
  // Within a sector pair the odd sector swaps V and mid; the pair turns
  // (first, second, lo) round the channels: pair 0 (red, green, blue),
  // pair 1 (green, blue, red), pair 2 (blue, red, green).
  const __m128 first = _mm_blendv_ps(v, midR, odd), second = _mm_blendv_ps(midR, v, odd);
  // The past4 choice must come last, because past2 is set there too.
  const __m128 red = _mm_blendv_ps(_mm_blendv_ps(first, loR, past2), second, past4);
  const __m128 green = _mm_blendv_ps(_mm_blendv_ps(second, first, past2), loR, past4);
  const __m128 blue = _mm_blendv_ps(_mm_blendv_ps(loR, second, past2), first, past4);
  return _mm_or_si128(
      _mm_or_si128(_mm_slli_epi32(_mm_cvttps_epi32(red), 16), _mm_slli_epi32(_mm_cvttps_epi32(green), 8)),
      _mm_cvttps_epi32(blue));
}

// Rewrites the row in place. Opaque groups skip the conversion to straight colour and back; lanes
// marked near are then redone by the scalar kernel.
template <bool kAbsolute>
EFFECT_SSE41_INLINE void ShiftRow(uint32_t* row, int n, const HsbShift& shift, const HsbSteps& steps) {
  const Steps4 s = {_mm_set1_ps(float(steps.hue)), _mm_set1_ps(float(steps.hue + 120)),
                    _mm_set1_ps(float(steps.hue + 240)), _mm_set1_ps(float(steps.saturation)),
                    _mm_set1_ps(float(steps.brightness))};
  const __m128i alphaBits = _mm_set1_epi32(int32_t(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + i);
    const __m128i px = _mm_loadu_si128(p);
    const __m128i alpha = _mm_and_si128(px, alphaBits);
    int near = 0;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBits)) == 0xFFFF) {
      _mm_storeu_si128(p, _mm_or_si128(Shift4<kAbsolute>(px, s, &near), alphaBits));
    } else {
      // Fully transparent pixels stay as they are.
      const __m128i clear = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
      const __m128i straight = Unpremultiply4(px);
      const __m128i shifted = Shift4<kAbsolute>(straight, s, &near);
      const __m128i out = Premultiply4(_mm_or_si128(shifted, _mm_and_si128(straight, alphaBits)));
      // Clear pixels are kept unchanged, so they need no second pass.
      near &= ~_mm_movemask_ps(_mm_castsi128_ps(clear));
      _mm_storeu_si128(p, _mm_blendv_epi8(out, px, clear));
    }
    if (near) {
      alignas(16) uint32_t original[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(original), px);
      for (unsigned rest = unsigned(near); rest; rest &= rest - 1) {
        const int k = __builtin_ctz(rest);
        // The vector result already overwrote the row, so the scalar kernel gets the saved input
        // back first; otherwise the pixel would be shifted twice.
        row[i + k] = original[k];
        EffectScalar::kKernels.hsbRow(row + i + k, 1, shift);
      }
    }
  }
  if (i < n) EffectScalar::kKernels.hsbRow(row + i, n - i, shift);
}

EFFECT_SSE41_FN void HsbRow(uint32_t* row, int n, const HsbShift& shift) {
  HsbSteps steps;
  // A shift that cannot be put into steps goes to the scalar kernel for the whole row.
  if (!HsbStepsOf(shift, &steps)) {
    EffectScalar::kKernels.hsbRow(row, n, shift);
    return;
  }
  if (shift.absolute) ShiftRow<true>(row, n, shift, steps);
  else ShiftRow<false>(row, n, shift, steps);
}

EFFECT_SSE41_FN void AddColor(uint32_t* row, int n, uint32_t color) {
  const __m128i c = _mm_set1_epi32(int32_t(color));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + i);
    // Each byte, alpha included, stops at 255 instead of wrapping: 200 + 100 gives 255.
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), c));
  }
  if (i < n) EffectScalar::kKernels.addColor(row + i, n - i, color);
}

}  // namespace

// Filled by position, so the order must follow the members of EffectKernels.
const EffectKernels kKernels = {BlurTaps, RuleOpacity, SpreadBytes, AddColor, HsbRow};

}  // namespace Platform::Internal::EffectSse41
