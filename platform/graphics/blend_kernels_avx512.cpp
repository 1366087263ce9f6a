// The AVX-512 (BW) blend rows: thirty-two pixels a step in 16-bit lanes, the
// same bytes as the scalar reference. On the CPU measured (AMD EPYC) the
// scaled and masked blends run about twice as fast as the AVX2 rows; the
// other rows and the source fetches are the AVX2 ones. Built
// with per-function target attributes, run only where the CPU has AVX-512BW.
#include <immintrin.h>

#include "platform/graphics/blend_kernels.h"

#define AVX512_FN __attribute__((target("avx512f,avx512bw")))
#define AVX512_INLINE __attribute__((target("avx512f,avx512bw"), always_inline)) inline

namespace Platform::Internal::BlendAvx512 {
namespace {

// x * y / 255 rounded, per 16-bit lane (see the SSE4.1 kernels).
AVX512_INLINE __m512i Mul(__m512i x, __m512i y) {
  __m512i t = _mm512_adds_epu16(_mm512_mullo_epi16(x, y), _mm512_set1_epi16(0x80));
  return _mm512_mulhi_epu16(t, _mm512_set1_epi16(0x101));
}

// The source of sixteen pixels scaled by the factors and the mask, packed.
template <bool kScaled, bool kMasked>
AVX512_INLINE __m512i ScaledSource(__m512i s, __m512i m, __m512i factor) {
  if constexpr (!kScaled && !kMasked) {
    return s;
  } else {
    const __m512i zero = _mm512_setzero_si512();
    __m512i lo = _mm512_unpacklo_epi8(s, zero), hi = _mm512_unpackhi_epi8(s, zero);
    if constexpr (kScaled) {
      lo = Mul(lo, factor);
      hi = Mul(hi, factor);
    }
    if constexpr (kMasked) {
      lo = Mul(lo, _mm512_unpacklo_epi8(m, zero));
      hi = Mul(hi, _mm512_unpackhi_epi8(m, zero));
    }
    return _mm512_packus_epi16(lo, hi);
  }
}

// d = s + d * (255 - alpha(s)) / 255 for sixteen pixels, saturating; the
// inverse alphas of the low and high halves come from the inverted packed
// source.
AVX512_INLINE __m512i Over(__m512i s, __m512i target) {
  const __m512i zero = _mm512_setzero_si512();
  // Bytes 3 and 7 (11 and 15) of each 128-bit lane, zero extended to 16 bits.
  const __m512i alphaLo = _mm512_set4_epi32(int(0xFF07FF07u), int(0xFF07FF07u), int(0xFF03FF03u),
                                            int(0xFF03FF03u));
  const __m512i alphaHi = _mm512_set4_epi32(int(0xFF0FFF0Fu), int(0xFF0FFF0Fu), int(0xFF0BFF0Bu),
                                            int(0xFF0BFF0Bu));
  const __m512i inverse = _mm512_xor_si512(s, _mm512_set1_epi32(-1));
  __m512i lo = Mul(_mm512_unpacklo_epi8(target, zero), _mm512_shuffle_epi8(inverse, alphaLo));
  __m512i hi = Mul(_mm512_unpackhi_epi8(target, zero), _mm512_shuffle_epi8(inverse, alphaHi));
  return _mm512_adds_epu8(_mm512_packus_epi16(lo, hi), s);
}

// The coverage of sixteen pixels in all four bytes of each.
AVX512_INLINE __m512i SpreadMask(const uint8_t* mask) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
  // The zero-masked form: the plain one leaves GCC 12 warning of an
  // uninitialised operand inside its own header.
  return _mm512_mullo_epi32(_mm512_maskz_cvtepu8_epi32(0xFFFF, bytes), _mm512_set1_epi32(0x01010101));
}

// Thirty-two pixels a step as two independent halves, so that the
// multiplications of one overlap the other's; a step whose source (or
// coverage) is all zero leaves the target.
template <bool kOver, bool kScaled, bool kMasked>
AVX512_FN void BlendRowGeneral(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n,
                               const RowBlend& b) {
  const __m512i alphaIn = _mm512_set1_epi32(b.opaqueSource ? int(0xFF000000u) : 0);
  const __m512i factor = _mm512_set1_epi64(int64_t(uint64_t(b.factor[0]) | uint64_t(b.factor[1]) << 16 |
                                                   uint64_t(b.factor[2]) << 32 | uint64_t(b.factor[3]) << 48));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m512i s0 = _mm512_or_si512(_mm512_loadu_si512(src + i), alphaIn);
    __m512i s1 = _mm512_or_si512(_mm512_loadu_si512(src + i + 16), alphaIn);
    if (_mm512_test_epi32_mask(s0, s0) == 0 && _mm512_test_epi32_mask(s1, s1) == 0) continue;
    __m512i m0 = s0, m1 = s1;
    if constexpr (kMasked) {
      uint64_t covered[4];
      __builtin_memcpy(covered, mask + i, 32);
      if ((covered[0] | covered[1] | covered[2] | covered[3]) == 0) continue;
      m0 = SpreadMask(mask + i);
      m1 = SpreadMask(mask + i + 16);
    }
    s0 = ScaledSource<kScaled, kMasked>(s0, m0, factor);
    s1 = ScaledSource<kScaled, kMasked>(s1, m1, factor);
    const __m512i t0 = _mm512_loadu_si512(dst + i), t1 = _mm512_loadu_si512(dst + i + 16);
    _mm512_storeu_si512(dst + i, kOver ? Over(s0, t0) : _mm512_adds_epu8(t0, s0));
    _mm512_storeu_si512(dst + i + 16, kOver ? Over(s1, t1) : _mm512_adds_epu8(t1, s1));
  }
  if (i < n) BlendAvx2::kKernels.blendRow(dst + i, src + i, mask ? mask + i : nullptr, n - i, b);
}

AVX512_FN void BlendRow(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n,
                        const RowBlend& b) {
  const bool over = b.op == RowOp::kOver;
  // The copy and the plain add are bound by memory: the AVX2 rows serve.
  if (!b.scaled && !mask && (!over || b.opaqueSource))
    return BlendAvx2::kKernels.blendRow(dst, src, mask, n, b);
  // The plain over without the AVX2 rows' check for opaque runs: in 512-bit
  // lanes blending them costs less than the check.
  if (!b.scaled && !mask) return BlendRowGeneral<true, false, false>(dst, src, mask, n, b);
  if (over) {
    if (!mask) return BlendRowGeneral<true, true, false>(dst, src, mask, n, b);
    if (!b.scaled) return BlendRowGeneral<true, false, true>(dst, src, mask, n, b);
    return BlendRowGeneral<true, true, true>(dst, src, mask, n, b);
  }
  if (!mask) return BlendRowGeneral<false, true, false>(dst, src, mask, n, b);
  if (!b.scaled) return BlendRowGeneral<false, false, true>(dst, src, mask, n, b);
  return BlendRowGeneral<false, true, true>(dst, src, mask, n, b);
}

void FetchNearest(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  BlendAvx2::kKernels.fetchNearest(out, s, w, n);
}

void FetchBilinear(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  BlendAvx2::kKernels.fetchBilinear(out, s, w, n);
}

void FetchColumns(uint32_t* out, const uint32_t* row, int width, const int32_t* columns, int n) {
  BlendAvx2::kKernels.fetchColumns(out, row, width, columns, n);
}

}  // namespace

const BlendKernels kKernels = {BlendRow, FetchNearest, FetchBilinear, FetchColumns};

}  // namespace Platform::Internal::BlendAvx512
