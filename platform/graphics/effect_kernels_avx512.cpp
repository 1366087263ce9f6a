// The AVX-512 colour shift: sixteen pixels a step in single precision over
// the shift's whole-number form (effect_kernels_hsb.h), a pixel whose
// result lies too near a rounding boundary handed to the double-precision
// kernel; the same bytes as the scalar kernel. Then the transition's rule
// opacity and the spread of an enlarged rule's row; the other row kernels
// of this level are the AVX2 ones (effect_kernels_avx2.cpp lists them).
// Below them, the whole-image Gauss blur of this level (it needs VNNI as
// well). Built with per-function target attributes, run only where the CPU
// has AVX-512 F/BW (and VNNI for the blur).
// GCC 12 warns of an uninitialised operand inside its own AVX-512 header
// (the unmasked forms pass an undefined vector as the unused merge source);
// the file is compiled on its own so that this reaches only the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/graphics/effect_kernels.h"
#include "platform/graphics/effect_kernels_hsb.h"
#include "platform/graphics/pass_look.h"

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

// The transition's rule opacity thirty-two pixels a step: the AVX2 kernel's
// arithmetic (the brightness from two multiply-adds, then the division by
// a 16-bit reciprocal checked by its remainder) in 512-bit lanes, the last
// step through masked loads and stores.
HSB512_FN void RuleOpacity(uint8_t* out, const uint32_t* rule, int n, const RuleLevels& l) {
  const __m512i lowBytes = _mm512_set1_epi32(0x00FF00FF);
  const __m512i blueRed = _mm512_set1_epi32(29 | (77 << 16)), green = _mm512_set1_epi32(150);
  const int32_t offset = l.width * 255 - l.shift;
  const __m512i raise = _mm512_set1_epi16(int16_t(uint16_t(offset > 0 ? offset : 0)));
  const __m512i lower = _mm512_set1_epi16(int16_t(uint16_t(offset < 0 ? -offset : 0)));
  const __m512i top = _mm512_set1_epi16(int16_t(uint16_t(256 * l.width - 1)));
  const __m512i width = _mm512_set1_epi16(int16_t(l.width)), below = _mm512_set1_epi16(int16_t(l.width - 1));
  const int inverse = 65536 / l.width;
  const __m512i reciprocal = _mm512_set1_epi16(int16_t(uint16_t(inverse < 65535 ? inverse : 65535)));
  // The pack of two rows of sixteen brightnesses interleaves them by 128-bit
  // lanes: these put the quarters back in order.
  const __m512i order = _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0);
  for (int i = 0; i < n; i += 32) {
    const int left = n - i;
    const __mmask16 first = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
    const __mmask16 second = left >= 32 ? __mmask16(0xFFFF) : left <= 16 ? 0 : __mmask16((1u << (left - 16)) - 1);
    __m512i v[2];
    for (int h = 0; h < 2; ++h) {
      const __m512i px = _mm512_maskz_loadu_epi32(h == 0 ? first : second, rule + i + 16 * h);
      v[h] = _mm512_srli_epi32(
          _mm512_add_epi32(_mm512_madd_epi16(_mm512_and_si512(px, lowBytes), blueRed),
                           _mm512_madd_epi16(_mm512_and_si512(_mm512_srli_epi32(px, 8), lowBytes), green)),
          8);
    }
    const __m512i v16 = _mm512_permutexvar_epi64(order, _mm512_packus_epi32(v[0], v[1]));
    __m512i num = _mm512_sub_epi16(_mm512_slli_epi16(v16, 8), v16);
    num = _mm512_min_epu16(_mm512_adds_epu16(_mm512_subs_epu16(num, lower), raise), top);
    __m512i q = _mm512_mulhi_epu16(num, reciprocal);
    const __m512i rest = _mm512_sub_epi16(num, _mm512_mullo_epi16(q, width));
    q = _mm512_mask_sub_epi16(q, _mm512_cmpgt_epu16_mask(rest, below), q, _mm512_set1_epi16(-1));
    const __mmask32 store = left >= 32 ? ~__mmask32(0) : __mmask32((1u << left) - 1);
    _mm512_mask_cvtepi16_storeu_epi8(out + i, store, q);
  }
}

// One group of sixteen bytes of a spread: a load and a byte shuffle, or
// byte by byte through its columns.
HSB512_INLINE void SpreadGroup(uint8_t* out, const uint8_t* row, const ByteSpread& s, int g) {
  const int32_t first = s.first[size_t(g)];
  if (first >= 0) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first));
    const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.offset.data() + 16 * g));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g), _mm_shuffle_epi8(bytes, lanes));
  } else {
    for (int i = 16 * g; i < s.n && i < 16 * g + 16; ++i) out[i] = row[s.columns[size_t(i)]];
  }
}

// An enlargement's bytes sixty-four a step where four groups of sixteen
// each come from the sixteen bytes from their first column: the four loads
// put into one register's 128-bit lanes, then one byte shuffle by the
// spread's offsets. Other groups go one at a time.
HSB512_FN void SpreadBytes(uint8_t* out, const uint8_t* row, const ByteSpread& s) {
  const int groups = int(s.first.size());
  int g = 0;
  for (; g + 4 <= groups; g += 4) {
    const int32_t* first = s.first.data() + g;
    if ((first[0] | first[1] | first[2] | first[3]) < 0) {
      for (int k = 0; k < 4; ++k) SpreadGroup(out, row, s, g + k);
      continue;
    }
    __m512i bytes = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first[0])));
    bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first[1])), 1);
    bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first[2])), 2);
    bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first[3])), 3);
    const __m512i lanes = _mm512_loadu_si512(s.offset.data() + 16 * g);
    _mm512_storeu_si512(out + 16 * g, _mm512_shuffle_epi8(bytes, lanes));
  }
  for (; g < groups; ++g) SpreadGroup(out, row, s, g);
}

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

// ---- The Gauss blur of a whole image (AVX-512 BW and VNNI) ----
//
// Both passes multiply pairs of taps at once (vpdpwssd: two 16-bit products
// added into a 32-bit sum, sixteen sums a step), each pair being one
// channel of two neighbouring pixels in the two halves of a 32-bit lane.
// What costs is not the multiplies but getting the neighbours beside each
// other: shifting a row by one pixel per tap took a shuffle or a misaligned
// load per tap and made most of the AVX2 blur's time. So both passes run
// along a sequence of registers of sixteen pixels each, the taps' direction
// going from register to register:
//  - across: a band of sixteen rows is turned (16 x 16 transposes) so that
//    a register holds one column of the band; the results are turned back
//    into rows of an intermediate image, rounded to bytes exactly as the
//    reference stores its first pass;
//  - down: the registers are the intermediate's rows at sixteen columns.
// Along the sequence, each register and the next are split into pairs (one
// channel of one pixel position of both in each lane), and each output
// lane is radius + 1 multiply-adds over every second pair from its own, walked
// with the window in a ring of registers (even and odd outputs apart, so
// the ring fits the register file without spilling). Every sum is 32768
// plus the weighted taps, below 2^24, so its third byte is the rounded
// result.
#define BLUR512_FN __attribute__((target("avx512f,avx512bw,avx512vnni,avx512vbmi")))
#define BLUR512_INLINE __attribute__((target("avx512f,avx512bw,avx512vnni,avx512vbmi"), always_inline)) inline

namespace Platform::Internal::EffectAvx512 {
namespace {

// Rows of a band (one transpose), and the columns repeated from the edges on
// each side of a band (the widest window reaches kPad - 1 columns out).
constexpr int kBand = 16;
constexpr int kPad = 16;
constexpr int kMaxRadius = 8;
// Outputs of a chunk of either pass (its pairs, sums and packed pixels stay
// in the first-level cache; chunks of 32 measured about a tenth faster than
// of 64, and those of 16 slower again), and the pairs a chunk takes.
constexpr int kChunk = 32;
constexpr int kChunkPairs = kChunk + 2 * kMaxRadius;
// The first pass's rows kept: a chunk of the second pass reads kChunk +
// 2 radius + 1 of them, and a band may be written up to 15 rows past what
// the next chunk waits for.
constexpr int kAcrossRows = 64;
static_assert(kAcrossRows >= kChunk + 2 * kMaxRadius + kBand);
// The columns of a band kept: a chunk reads kPad either side of its
// outputs, and the next chunk's new blocks go in beside them, so no block
// is moved (copying the two a chunk shares with the next cost a tenth of
// the first pass).
constexpr int kColumnRing = 128;
static_assert(kColumnRing >= 2 * kChunk + 2 * kPad && (kColumnRing & (kColumnRing - 1)) == 0);

// r[i] row i of a 16 x 16 block of 32-bit lanes; returns column c in r[c].
BLUR512_INLINE void Transpose16(__m512i r[16]) {
  __m512i t[16], u[16];
  for (int i = 0; i < 16; i += 2) {
    t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
  }
  // u[4g + k]: column k (plus 4 per 128-bit lane) of rows 4g .. 4g + 3.
  for (int g = 0; g < 16; g += 4) {
    u[g] = _mm512_unpacklo_epi64(t[g], t[g + 2]);
    u[g + 1] = _mm512_unpackhi_epi64(t[g], t[g + 2]);
    u[g + 2] = _mm512_unpacklo_epi64(t[g + 1], t[g + 3]);
    u[g + 3] = _mm512_unpackhi_epi64(t[g + 1], t[g + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    const __m512i v = _mm512_shuffle_i32x4(u[k], u[4 + k], 0x88), v2 = _mm512_shuffle_i32x4(u[k], u[4 + k], 0xDD);
    const __m512i w = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0x88), w2 = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0xDD);
    r[k] = _mm512_shuffle_i32x4(v, w, 0x88);
    r[8 + k] = _mm512_shuffle_i32x4(v, w, 0xDD);
    r[4 + k] = _mm512_shuffle_i32x4(v2, w2, 0x88);
    r[12 + k] = _mm512_shuffle_i32x4(v2, w2, 0xDD);
  }
}

// Weights in pairs: pair m multiplies taps 2m and 2m + 1 (a last odd tap
// pairs with 0).
template <int kPairs>
struct Pairs {
  int32_t w[kPairs];
};

template <int kPairs>
Pairs<kPairs> PairsOf(const BlurWeights& weights) {
  Pairs<kPairs> p{};
  const int count = 2 * weights.radius + 1;
  for (int m = 0; m < kPairs; ++m) {
    const uint32_t a = 2 * m < count ? weights.weight[2 * m] : 0;
    const uint32_t b = 2 * m + 1 < count ? weights.weight[2 * m + 1] : 0;
    p.w[m] = int32_t(a | (b << 16));
  }
  return p;
}

// The scratch areas of one blur, 64-byte aligned.
struct Areas {
  __m512i* columns;  // the latest columns of a band, in a ring of kColumnRing
  __m512i* pairs;    // per quarter (BuildPairs), a chunk's pairs
  __m512i* sums;     // per quarter, a chunk's sums
  uint32_t* across;  // the first pass's latest rows, kAcrossRows rows of span pixels
};

// Row y of the first pass, in a ring of rows (sixteen pixels apart more
// than the width: the second pass reads down them, and rows a round number
// of bytes apart stalled its reads a little more).
inline uint32_t* AcrossRowAt(const Areas& a, int y, int span) {
  return a.across + size_t(y % kAcrossRows) * size_t(span + 16);
}

// Pairs 0 .. count - 1 of a sequence of registers (column(i)) in quarters
// (pairs[q * kChunkPairs + i]): register i and i + 1 in the low and high
// halves of each 32-bit lane, one channel of one pixel position per lane.
// Where every pixel is opaque, the alpha lanes are left out (kChannels 3:
// their sums would all give 255): a quarter per channel, dword d of quarter
// c holding byte c of pixel d, each quarter one two-register byte permute
// with the odd bytes zeroed.
BLUR512_INLINE __m512i PairIndex(int channel) {
  alignas(64) uint8_t index[64];
  for (int j = 0; j < 64; ++j) {
    const int source = (j & ~3) + channel;
    index[j] = uint8_t((j & 2) ? source + 64 : source);  // byte 2 of a dword: the next register
  }
  return _mm512_load_si512(index);
}

template <int kChannels, class Column>
BLUR512_INLINE void BuildPairs(const Column& column, int count, __m512i* pairs) {
  if constexpr (kChannels == 4) {
    // With every channel the even bytes (blue, red) and the odd ones
    // (green, alpha) of each register are interleaved as 16-bit words with
    // the next register's (quarters 0 and 1 blue and red of the low and
    // high half of each 128-bit lane's pixels, 2 and 3 green and alpha),
    // which is cheaper than four permutes.
    const __m512i evenBytes = _mm512_set1_epi32(0x00FF00FF);
    __m512i c = column(0);
    __m512i even = _mm512_and_si512(c, evenBytes), odd = _mm512_and_si512(_mm512_srli_epi32(c, 8), evenBytes);
    for (int i = 0; i < count; ++i) {
      c = column(i + 1);
      const __m512i nextEven = _mm512_and_si512(c, evenBytes);
      const __m512i nextOdd = _mm512_and_si512(_mm512_srli_epi32(c, 8), evenBytes);
      _mm512_store_si512(pairs + i, _mm512_unpacklo_epi16(even, nextEven));
      _mm512_store_si512(pairs + kChunkPairs + i, _mm512_unpackhi_epi16(even, nextEven));
      _mm512_store_si512(pairs + 2 * kChunkPairs + i, _mm512_unpacklo_epi16(odd, nextOdd));
      _mm512_store_si512(pairs + 3 * kChunkPairs + i, _mm512_unpackhi_epi16(odd, nextOdd));
      even = nextEven;
      odd = nextOdd;
    }
    return;
  }
  const __mmask64 low = 0x5555555555555555ull;  // bytes 0 and 2 of each dword
  __m512i index[kChannels];
  for (int q = 0; q < kChannels; ++q) index[q] = PairIndex(q);
  __m512i c = column(0);
  for (int i = 0; i < count; ++i) {
    const __m512i next = column(i + 1);
    for (int q = 0; q < kChannels; ++q)
      _mm512_store_si512(pairs + q * kChunkPairs + i, _mm512_maskz_permutex2var_epi8(low, c, index[q], next));
    c = next;
  }
}

// One output: 32768 plus the window's pairs times their weights, pair m of
// the window in ring[(kFirst + m) % kPairs], in one chain of multiply-adds
// (a walk's outputs are independent, so their chains overlap; two or three
// chains per output, added at the end, measured slower).
template <int kPairs, int kFirst = 0>
BLUR512_INLINE __m512i Window(const __m512i* ring, const __m512i* weight) {
  __m512i sum = _mm512_set1_epi32(32768);
#pragma GCC unroll 16
  for (int m = 0; m < kPairs; ++m) sum = _mm512_dpwssd_epi32(sum, ring[(kFirst + m) % kPairs], weight[m]);
  return sum;
}

// Output i takes pairs i, i + 2, .., i + 2 radius; at step kStep of the
// ring the newest pair goes in place of the oldest.
template <int kPairs, int kStep>
BLUR512_INLINE void RingStep(__m512i* ring, const __m512i* pairs, __m512i* sums, int i, const __m512i* weight) {
  constexpr int radius = kPairs - 1;
  ring[(kStep + radius) % kPairs] = _mm512_load_si512(pairs + i + 2 * radius);
  _mm512_store_si512(sums + i, Window<kPairs, kStep % kPairs>(ring, weight));
}

template <int kPairs, size_t... kSteps>
BLUR512_INLINE void RingSteps(__m512i* ring, const __m512i* pairs, __m512i* sums, int i, const __m512i* weight,
                              std::index_sequence<kSteps...>) {
  (RingStep<kPairs, int(kSteps)>(ring, pairs, sums, i + 2 * int(kSteps), weight), ...);
}

// The last count (below kPairs) outputs of a walk from step 0 of the ring,
// unrolled as well.
template <int kPairs, int kCount = kPairs - 1>
BLUR512_INLINE void RingTail(__m512i* ring, const __m512i* pairs, __m512i* sums, int i, const __m512i* weight,
                             int count) {
  if constexpr (kCount > 0) {
    if (count == kCount) {
      RingSteps<kPairs>(ring, pairs, sums, i, weight, std::make_index_sequence<size_t(kCount)>());
      return;
    }
    RingTail<kPairs, kCount - 1>(ring, pairs, sums, i, weight, count);
  }
}

// The outputs of one parity (i = parity, parity + 2, .. below n) of one
// channel. The main loop runs kPairs steps unrolled, so that the ring turns
// by renaming registers, not by moving them; the weights stay in registers.
template <int kPairs>
BLUR512_FN void WalkParity(const __m512i* pairs, __m512i* sums, int parity, int n, const Pairs<kPairs>& p) {
  constexpr int radius = kPairs - 1;
  __m512i weight[kPairs], ring[kPairs];
#pragma GCC unroll 16
  for (int m = 0; m < kPairs; ++m) weight[m] = _mm512_set1_epi32(p.w[m]);
#pragma GCC unroll 16
  for (int m = 0; m < radius; ++m) ring[m] = _mm512_load_si512(pairs + parity + 2 * m);
  int i = parity;
  for (; i + 2 * radius < n; i += 2 * kPairs)
    RingSteps<kPairs>(ring, pairs, sums, i, weight, std::make_index_sequence<size_t(kPairs)>());
  RingTail<kPairs>(ring, pairs, sums, i, weight, (n - i + 1) / 2);
}

// The sums of outputs 0 .. n - 1 of the first kChannels quarters from a
// chunk's pairs.
template <int kPairs, int kChannels>
BLUR512_INLINE void ChunkSums(const Areas& a, int n, const Pairs<kPairs>& p) {
  for (int q = 0; q < kChannels; ++q)
    for (int parity = 0; parity < 2; ++parity)
      WalkParity<kPairs>(a.pairs + q * kChunkPairs, a.sums + q * kChunk, parity, n, p);
}

// Output i of a chunk as pixels: the third byte of each sum in its
// channel's byte. Without alpha, one byte permute puts blue and green in
// place and a blend takes red from its sums as they lie, with alpha 255.
BLUR512_INLINE __m512i PackIndex() {
  alignas(64) uint8_t index[64];
  for (int j = 0; j < 64; ++j) index[j] = uint8_t((j & ~3) + 2 + (j & 1) * 64);
  return _mm512_load_si512(index);
}

template <int kChannels>
BLUR512_INLINE __m512i Packed(const __m512i* sums, int i, __m512i index) {
  if constexpr (kChannels == 4) {
    // Within each 128-bit lane, quarter 0 holds blue and red of pixels 0
    // and 1 and quarter 2 their green and alpha (quarters 1 and 3 the same
    // of pixels 2 and 3): blue | green << 8 and red | alpha << 8 side by
    // side, packed to 16 bits, are the pixels in order.
    const __m512i second = _mm512_set1_epi32(0xFF00);
    __m512i half[2];
    for (int q = 0; q < 2; ++q)
      half[q] = _mm512_ternarylogic_epi32(_mm512_srli_epi32(_mm512_load_si512(sums + q * kChunk + i), 16),
                                          _mm512_srli_epi32(_mm512_load_si512(sums + (q + 2) * kChunk + i), 8),
                                          second, 0xF8);  // x | (y & m)
    return _mm512_packus_epi32(half[0], half[1]);
  }
  const __mmask64 upper = 0xCCCCCCCCCCCCCCCCull;  // bytes 2 and 3 of each dword
  const __m512i blueGreen = _mm512_permutex2var_epi8(_mm512_load_si512(sums + i), index,
                                                     _mm512_load_si512(sums + kChunk + i));
  // A sum's fourth byte is 0 (it is below 2^24).
  const __m512i redAlpha =
      _mm512_or_si512(_mm512_load_si512(sums + 2 * kChunk + i), _mm512_set1_epi32(int32_t(0xFF000000u)));
  return _mm512_mask_blend_epi8(upper, blueGreen, redAlpha);
}

// Block b of a band's columns: image columns 16 b - kPad .. + 15, edges
// repeated, turned so that dst[i] holds column i of the sixteen rows.
BLUR512_FN bool ColumnBlock(const uint32_t* const* rows, int w, int b, __m512i* dst) {
  const int first = 16 * b - kPad;
  __m512i r[16];
  if (first >= 0 && first + 16 <= w) {
    for (int l = 0; l < kBand; ++l) r[l] = _mm512_loadu_si512(rows[l] + first);
  } else {
    // Columns left of the image repeat its first, those right of it its
    // last: masked loads over the edge pixels.
    const int from = std::clamp(-first, 0, 16), to = std::clamp(w - first, from, 16);
    const __mmask16 left = __mmask16((1u << from) - 1), inside = __mmask16(((1u << to) - 1) & ~left);
    for (int l = 0; l < kBand; ++l) {
      __m512i v = _mm512_set1_epi32(int32_t(rows[l][w - 1]));
      v = _mm512_mask_mov_epi32(v, left, _mm512_set1_epi32(int32_t(rows[l][0])));
      r[l] = inside ? _mm512_mask_loadu_epi32(v, inside, rows[l] + first) : v;
    }
  }
  const __m512i alpha = _mm512_set1_epi32(int32_t(0xFF000000u));
  __m512i all = alpha;
  for (int l = 0; l < kBand; ++l) all = _mm512_and_si512(all, r[l]);
  Transpose16(r);
  for (int i = 0; i < 16; ++i) _mm512_store_si512(dst + i, r[i]);
  return _mm512_cmpeq_epi32_mask(all, alpha) == 0xFFFF;
}

// Column first + j of a band from the ring of columns (column c at
// (c + kPad) mod kColumnRing).
struct StoredColumn {
  const __m512i* columns;
  int first;
  BLUR512_INLINE __m512i operator()(int j) const {
    return _mm512_load_si512(columns + ((first + j + kPad) & (kColumnRing - 1)));
  }
};

// The first pass for the band of rows y0 .. y0 + 15 (rows past the image
// repeat its last) into rows of a.across, a chunk of columns at a time; a
// chunk reads from kPad left of its outputs, the last two blocks it turned
// being the next chunk's first two. A chunk whose blocks are all opaque
// leaves alpha out (see BuildPairs); returns whether every chunk did.
template <int kPairs, int kChannels>
BLUR512_INLINE void AcrossChunk(const Areas& a, int y0, int rowsHere, int x0, int n, int span,
                                const Pairs<kPairs>& p) {
  constexpr int radius = kPairs - 1;
  const __m512i pack = PackIndex();
  BuildPairs<kChannels>(StoredColumn{a.columns, x0 - radius}, n + 2 * radius, a.pairs);
  ChunkSums<kPairs, kChannels>(a, n, p);
  for (int x = 0; x < n; x += 16) {
    __m512i r[16];
    for (int i = 0; i < 16; ++i) r[i] = Packed<kChannels>(a.sums, x + i, pack);
    Transpose16(r);
    for (int l = 0; l < rowsHere; ++l) _mm512_store_si512(AcrossRowAt(a, y0 + l, span) + x0 + x, r[l]);
  }
}

template <int kPairs>
BLUR512_FN bool AcrossBand(const uint32_t* pixels, ptrdiff_t stride, int w, int h, int y0, int span,
                           const Pairs<kPairs>& p, const Areas& a) {
  const uint32_t* rows[kBand];
  for (int l = 0; l < kBand; ++l) rows[l] = pixels + std::min(y0 + l, h - 1) * stride;
  const int rowsHere = std::min(kBand, h - y0);
  // Whether the blocks in the ring are opaque, by their place in it.
  bool blockOpaque[kColumnRing / 16] = {};
  bool bandOpaque = true;
  for (int x0 = 0; x0 < span; x0 += kChunk) {
    const int n = std::min(kChunk, span - x0);
    for (int b = x0 > 0 ? 2 * kPad / 16 : 0; b < n / 16 + 2 * kPad / 16; ++b) {
      const int block = x0 / 16 + b, slot = block % (kColumnRing / 16);
      blockOpaque[slot] = ColumnBlock(rows, w, block, a.columns + 16 * slot);
    }
    bool opaque = true;
    for (int b = 0; b < n / 16 + 2 * kPad / 16; ++b) opaque = opaque && blockOpaque[(x0 / 16 + b) % (kColumnRing / 16)];
    if (opaque) AcrossChunk<kPairs, 3>(a, y0, rowsHere, x0, n, span, p);
    else AcrossChunk<kPairs, 4>(a, y0, rowsHere, x0, n, span, p);
    bandOpaque = bandOpaque && opaque;
  }
  return bandOpaque;
}

// Sixteen columns of the first pass's rows; rows[t] is row t - radius,
// rows past the ends repeating the edge rows. Each read asks for the next
// sixteen columns of its row too: the rows lie a row's width apart, and
// the walk down them would otherwise wait for every one.
struct AcrossRow {
  const uint32_t* const* rows;
  int x;
  BLUR512_INLINE __m512i operator()(int j) const {
    _mm_prefetch(reinterpret_cast<const char*>(rows[j] + x + 16), _MM_HINT_T0);
    return _mm512_load_si512(rows[j] + x);
  }
};

// The second pass for output rows r0 .. r1 - 1, sixteen columns at a time.
template <int kPairs, int kChannels>
BLUR512_FN void DownChunk(uint32_t* pixels, ptrdiff_t stride, int w, int h, int r0, int r1, const Pairs<kPairs>& p,
                          const Areas& a, const uint32_t** rows) {
  constexpr int radius = kPairs - 1;
  const int span = (w + 15) & ~15, n = r1 - r0;
  for (int t = 0; t <= n + 2 * radius; ++t) rows[t] = AcrossRowAt(a, std::clamp(r0 + t - radius, 0, h - 1), span);
  const __m512i pack = PackIndex();
  for (int x = 0; x < w; x += 16) {
    const __mmask16 valid = __mmask16((1u << std::min(16, w - x)) - 1);
    BuildPairs<kChannels>(AcrossRow{rows, x}, n + 2 * radius, a.pairs);
    ChunkSums<kPairs, kChannels>(a, n, p);
    for (int i = 0; i < n; ++i)
      _mm512_mask_storeu_epi32(pixels + (r0 + i) * stride + x, valid, Packed<kChannels>(a.sums, i, pack));
  }
}

template <int kPairs>
BLUR512_FN void Blur(uint32_t* pixels, ptrdiff_t stride, int w, int h, const BlurWeights& weights,
                     BlurScratch& scratch, PassLook& look) {
  constexpr int radius = kPairs - 1;
  const Pairs<kPairs> p = PairsOf<kPairs>(weights);
  const int span = (w + 15) & ~15;
  // In 32-bit words: columns, pairs, sums, the first pass, and alignment.
  const size_t lanes = 16, columns = size_t(kColumnRing) * lanes, pairs = 4 * kChunkPairs * lanes;
  const size_t sums = 4 * kChunk * lanes;
  uint32_t* words = scratch.Words(columns + pairs + sums + size_t(span + 16) * kAcrossRows + 16);
  auto* base = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(words) + 63) & ~uintptr_t(63));
  Areas a;
  a.columns = reinterpret_cast<__m512i*>(base);
  a.pairs = a.columns + kColumnRing;
  a.sums = a.pairs + 4 * kChunkPairs;
  a.across = reinterpret_cast<uint32_t*>(a.sums + 4 * kChunk);
  // The passes interleaved: a chunk of output rows goes down as soon as
  // the first pass has the rows it reads (up to radius below it), which
  // are then still in the second-level cache; the first pass never reads a
  // row the second has written, as its bands lie below.
  // Alpha is left out where every pixel read is opaque: in the first pass
  // by chunks (AcrossBand); a band whose pixels are all opaque has opaque
  // first-pass rows again (the weights add up to 65536), and a chunk of the
  // second pass that reads only such rows leaves alpha out as well. The
  // first row of the earliest band not opaque and the end of the latest one
  // tell which rows those are.
  std::vector<const uint32_t*> rows(size_t(kChunk + 2 * radius + 1));
  int down = 0, firstMixed = h, lastMixed = 0;
  // A band's work: both passes' taps over its rows.
  const size_t bandWork = size_t(span) * kBand * sizeof(uint32_t) * size_t(2 * kPairs) * 2;
  for (int y0 = 0; y0 < h && !look.Stop(bandWork); y0 += kBand) {
    const int done = std::min(h, y0 + kBand);
    if (!AcrossBand<kPairs>(pixels, stride, w, h, y0, span, p, a)) {
      firstMixed = std::min(firstMixed, y0);
      lastMixed = done;
    }
    for (int r1 = std::min(h, down + kChunk); down < h && (done == h || r1 + radius <= done);
         r1 = std::min(h, down + kChunk)) {
      // The chunk reads rows down - radius .. r1 - 1 + radius (clamped).
      const int from = std::max(0, down - radius), to = std::min(h, r1 + radius);
      if (to <= firstMixed || from >= lastMixed) DownChunk<kPairs, 3>(pixels, stride, w, h, down, r1, p, a, rows.data());
      else DownChunk<kPairs, 4>(pixels, stride, w, h, down, r1, p, a, rows.data());
      down = r1;
    }
  }
}

}  // namespace

bool BlurImageFits(const BlurWeights& weights) {
  static const bool cpu = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("avx512vbmi");
  if (!cpu || weights.radius < 1 || weights.radius > kMaxRadius || !weights.weight) return false;
  uint32_t sum = 0;
  for (int k = 0; k <= 2 * weights.radius; ++k) {
    if (weights.weight[k] > 32767) return false;
    sum += weights.weight[k];
  }
  return sum == 65536;
}

void BlurImage(uint32_t* pixels, ptrdiff_t stride, int w, int h, const BlurWeights& weights,
               BlurScratch& scratch, PassLook& look) {
  switch (weights.radius) {
    case 1: return Blur<2>(pixels, stride, w, h, weights, scratch, look);
    case 2: return Blur<3>(pixels, stride, w, h, weights, scratch, look);
    case 3: return Blur<4>(pixels, stride, w, h, weights, scratch, look);
    case 4: return Blur<5>(pixels, stride, w, h, weights, scratch, look);
    case 5: return Blur<6>(pixels, stride, w, h, weights, scratch, look);
    case 6: return Blur<7>(pixels, stride, w, h, weights, scratch, look);
    case 7: return Blur<8>(pixels, stride, w, h, weights, scratch, look);
    default: return Blur<9>(pixels, stride, w, h, weights, scratch, look);
  }
}

}  // namespace Platform::Internal::EffectAvx512
