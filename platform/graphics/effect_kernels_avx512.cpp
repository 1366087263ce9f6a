// The AVX-512 colour shift: sixteen pixels a step in single precision over
// the shift's whole-number form (effect_kernels_hsb.h), a pixel whose
// result lies too near a rounding boundary handed to the double-precision
// kernel; the same bytes as the scalar kernel. The other kernels of this
// level are the AVX2 ones (effect_kernels_avx2.cpp lists them). Built with
// per-function target attributes, run only where the CPU has AVX-512 F/BW.
// GCC 12 warns of an uninitialised operand inside its own AVX-512 header
// (the unmasked forms pass an undefined vector as the unused merge source);
// the file is compiled on its own so that this reaches only the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "platform/graphics/effect_kernels.h"
#include "platform/graphics/effect_kernels_hsb.h"

#define HSB512_FN __attribute__((target("avx512f,avx512bw")))
#define HSB512_INLINE __attribute__((target("avx512f,avx512bw"), always_inline)) inline

namespace Platform::Internal::EffectAvx512 {
namespace {

HSB512_INLINE __m512 Abs(__m512 x) {
  return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(0x7FFFFFFF)));
}

// The channels of sixteen pixels as floats.
HSB512_INLINE __m512 Channel(__m512i px, int shift) {
  return _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(px, shift), _mm512_set1_epi32(0xFF)));
}

// Straight colour of sixteen premultiplied pixels: c * 255 + a / 2 (at most
// 65152) divided by a and floored, at most 255. The quotient is rounded once
// in single precision, and a quotient j / a short of the next integer
// (j >= 1, a <= 255) lies 1 / 255 below it, far more than a rounding step at
// 256, so the floor is the integer one. Alpha 255 gives the pixel back.
HSB512_INLINE __m512i Unpremultiply16(__m512i px) {
  const __m512i alpha = _mm512_srli_epi32(px, 24);
  const __m512 a = _mm512_cvtepi32_ps(_mm512_max_epi32(alpha, _mm512_set1_epi32(1)));
  const __m512 halfA = _mm512_cvtepi32_ps(_mm512_srli_epi32(alpha, 1));
  const __m512 full = _mm512_set1_ps(255.0f);
  __m512i out = _mm512_slli_epi32(alpha, 24);
  for (int shift = 0; shift < 24; shift += 8) {
    const __m512 q = _mm512_div_ps(_mm512_fmadd_ps(Channel(px, shift), full, halfA), a);
    const __m512 c = _mm512_min_ps(_mm512_roundscale_ps(q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), full);
    out = _mm512_or_si512(out, _mm512_slli_epi32(_mm512_cvttps_epi32(c), shift));
  }
  return out;
}

// Premultiplied pixels of straight ones: c * a rounded as Premultiply does.
HSB512_INLINE __m512i Premultiply16(__m512i px) {
  const __m512i alpha = _mm512_srli_epi32(px, 24), byte = _mm512_set1_epi32(0xFF);
  __m512i out = _mm512_slli_epi32(alpha, 24);
  for (int shift = 0; shift < 24; shift += 8) {
    const __m512i c = _mm512_and_si512(_mm512_srli_epi32(px, shift), byte);
    const __m512i t = _mm512_add_epi32(_mm512_mullo_epi32(c, alpha), _mm512_set1_epi32(128));
    const __m512i m = _mm512_srli_epi32(_mm512_add_epi32(t, _mm512_srli_epi32(t, 8)), 8);
    out = _mm512_or_si512(out, _mm512_slli_epi32(m, shift));
  }
  return out;
}

// A shift's steps in every lane, made once per row (the hue offsets of
// HsbHueOffset for a largest red, green, blue).
struct Steps16 {
  __m512 hue, hueRed, hueGreen, hueBlue, saturation, brightness;
};

// 1 / x within 2^-28 + 2^-24 (1 + 2^-24) of x's inverse: the 14-bit
// estimate and one Newton step, e = 1 - x y then y + y e, each rounded
// once (in place of a division, which took a third of the shift's time).
HSB512_INLINE __m512 Inverse(__m512 x) {
  const __m512 y = _mm512_rcp14_ps(x);
  return _mm512_fmadd_ps(y, _mm512_fnmadd_ps(x, y, _mm512_set1_ps(1.0f)), y);
}

// The shifted colour (0x00RRGGBB) of sixteen straight pixels; *near gets
// the lanes whose values lie within the margin of a rounding boundary.
template <bool kAbsolute>
HSB512_INLINE __m512i Shift16(__m512i px, const Steps16& s, __mmask16* near) {
  const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f), full = _mm512_set1_ps(255.0f);
  const __m512 r = Channel(px, 16), g = Channel(px, 8), b = Channel(px, 0);
  const __m512 mx = _mm512_max_ps(_mm512_max_ps(r, g), b);
  const __m512 d = _mm512_sub_ps(mx, _mm512_min_ps(_mm512_min_ps(r, g), b));
  const __m512 v = _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(mx, s.brightness), zero), full);
  const __m512 mx1 = _mm512_max_ps(mx, one);
  const __m512 dl = _mm512_mul_ps(mx1, full);
  const __m512 ns = _mm512_min_ps(
      _mm512_max_ps(_mm512_fmadd_ps(d, full, _mm512_mul_ps(s.saturation, mx1)), zero), dl);
  __m512 num, t;
  if constexpr (kAbsolute) {
    num = s.hue;
    t = _mm512_set1_ps(60.0f);
  } else {
    const __m512 d1 = _mm512_max_ps(d, one);
    const __mmask16 isRed = _mm512_cmp_ps_mask(r, mx, _CMP_EQ_OQ);
    const __mmask16 isGreen = __mmask16(_mm512_cmp_ps_mask(g, mx, _CMP_EQ_OQ) & ~isRed);
    __m512 diff = _mm512_sub_ps(r, g), offset = s.hueBlue;
    diff = _mm512_mask_sub_ps(diff, isGreen, b, r);
    offset = _mm512_mask_mov_ps(offset, isGreen, s.hueGreen);
    diff = _mm512_mask_sub_ps(diff, isRed, g, b);
    offset = _mm512_mask_mov_ps(offset, isRed, s.hueRed);
    const __m512 sixty = _mm512_set1_ps(60.0f);
    t = _mm512_mul_ps(d1, sixty);
    num = _mm512_fmadd_ps(offset, d1, _mm512_mul_ps(diff, sixty));
    const __m512 turn = _mm512_mul_ps(t, _mm512_set1_ps(6.0f));
    num = _mm512_mask_sub_ps(num, _mm512_cmp_ps_mask(num, turn, _CMP_GE_OQ), num, turn);
  }
  const __m512 t2 = _mm512_add_ps(t, t);
  const __mmask16 past2 = _mm512_cmp_ps_mask(num, t2, _CMP_GE_OQ);
  const __mmask16 past4 = _mm512_cmp_ps_mask(num, _mm512_add_ps(t2, t2), _CMP_GE_OQ);
  __m512 within = _mm512_mask_sub_ps(num, past2, num, t2);
  within = _mm512_mask_sub_ps(within, past4, within, t2);
  const __mmask16 odd = _mm512_cmp_ps_mask(within, t, _CMP_GE_OQ);
  const __m512 nf = Abs(_mm512_sub_ps(within, t));
  const __m512 inverse = Inverse(_mm512_mul_ps(dl, t));
  const __m512 lo = _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(v, _mm512_sub_ps(dl, ns)), t), inverse);
  const __m512 mid = _mm512_sub_ps(v, _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(v, ns), nf), inverse));
  // Rounded by the bias: the low byte of each biased value is the channel.
  const __m512 bias = _mm512_set1_ps(kHsbRoundingBias);
  const __m512 loBiased = _mm512_add_ps(lo, bias), midBiased = _mm512_add_ps(mid, bias);
  const __m512 loOff = Abs(_mm512_sub_ps(lo, _mm512_sub_ps(loBiased, bias)));
  const __m512 midOff = Abs(_mm512_sub_ps(mid, _mm512_sub_ps(midBiased, bias)));
  *near = _mm512_cmp_ps_mask(_mm512_max_ps(loOff, midOff), _mm512_set1_ps(kHsbRoundingEdge), _CMP_GE_OQ);
  // Byte 3 keeps the bias's bits; the shuffle below never takes it.
  const __m512i packed = _mm512_or_si512(
      _mm512_or_si512(_mm512_castps_si512(loBiased), _mm512_slli_epi32(_mm512_castps_si512(midBiased), 8)),
      _mm512_slli_epi32(_mm512_castps_si512(_mm512_add_ps(v, bias)), 16));
  // Sector 0..5 picks which of the three values each channel takes.
  const __m512i two = _mm512_set1_epi32(2);
  __m512i sector = _mm512_maskz_mov_epi32(past2, two);
  sector = _mm512_mask_add_epi32(sector, past4, sector, two);
  sector = _mm512_mask_add_epi32(sector, odd, sector, _mm512_set1_epi32(1));
  const __m512i order = _mm512_permutexvar_epi32(
      sector, _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, int32_t(kHsbSectorBytes[5]), int32_t(kHsbSectorBytes[4]),
                               int32_t(kHsbSectorBytes[3]), int32_t(kHsbSectorBytes[2]), int32_t(kHsbSectorBytes[1]),
                               int32_t(kHsbSectorBytes[0])));
  const __m512i lane = _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0);
  return _mm512_shuffle_epi8(packed, _mm512_add_epi32(order, lane));
}

template <bool kAbsolute>
HSB512_INLINE void ShiftRow(uint32_t* row, int n, const HsbShift& shift, const HsbSteps& steps) {
  const Steps16 s = {_mm512_set1_ps(float(steps.hue)), _mm512_set1_ps(float(HsbHueOffset(steps.hue, 0))),
                     _mm512_set1_ps(float(HsbHueOffset(steps.hue, 120))),
                     _mm512_set1_ps(float(HsbHueOffset(steps.hue, 240))), _mm512_set1_ps(float(steps.saturation)),
                     _mm512_set1_ps(float(steps.brightness))};
  const __m512i alphaBits = _mm512_set1_epi32(int32_t(0xFF000000u));
  for (int i = 0; i < n; i += 16) {
    const __mmask16 inRow = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    const __m512i px = _mm512_maskz_loadu_epi32(inRow, row + i);
    const __mmask16 opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(px, alphaBits), alphaBits);
    __mmask16 near;
    __mmask16 write = inRow;
    __m512i out;
    if (opaque == inRow) {
      out = _mm512_or_si512(Shift16<kAbsolute>(px, s, &near), alphaBits);
    } else {
      const __mmask16 seen = _mm512_test_epi32_mask(px, alphaBits);
      write = __mmask16(write & seen);
      const __m512i straight = Unpremultiply16(px);
      const __m512i shifted = Shift16<kAbsolute>(straight, s, &near);
      out = Premultiply16(_mm512_or_si512(shifted, _mm512_and_si512(straight, alphaBits)));
    }
    near = __mmask16(near & write);
    _mm512_mask_storeu_epi32(row + i, __mmask16(write & ~near), out);
    for (unsigned rest = near; rest; rest &= rest - 1)
      EffectScalar::kKernels.hsbRow(row + i + __builtin_ctz(rest), 1, shift);
  }
}

}  // namespace

HSB512_FN void HsbRow(uint32_t* row, int n, const HsbShift& shift) {
  HsbSteps steps;
  if (!HsbStepsOf(shift, &steps)) {
    EffectScalar::kKernels.hsbRow(row, n, shift);
    return;
  }
  if (shift.absolute) ShiftRow<true>(row, n, shift, steps);
  else ShiftRow<false>(row, n, shift, steps);
}

}  // namespace Platform::Internal::EffectAvx512
