// The SSE4.1 row kernels: four pixels at a time in 16-bit lanes, the same
// bytes as the scalar reference. Built with per-function target attributes,
// so the program stays plain x86-64 and runs these only where the CPU has
// SSE4.1.
#include <immintrin.h>

#include "platform/graphics/blend_kernels.h"

#define SSE41_FN __attribute__((target("sse4.1")))
#define SSE41_INLINE __attribute__((target("sse4.1"), always_inline)) inline

namespace Platform::Internal::BlendSse41 {
namespace {

// x * y / 255 rounded, per 16-bit lane (t * 257 >> 16 equals
// (t + (t >> 8)) >> 8 for every product of two bytes plus 128).
SSE41_INLINE __m128i Mul(__m128i x, __m128i y) {
  __m128i t = _mm_adds_epu16(_mm_mullo_epi16(x, y), _mm_set1_epi16(0x80));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(0x101));
}

// 255 - alpha of each pixel of the low and high halves, in 16-bit lanes,
// taken from the inverted packed source.
SSE41_INLINE __m128i InverseAlphaLo(__m128i inverse) {
  return _mm_shuffle_epi8(inverse, _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
}
SSE41_INLINE __m128i InverseAlphaHi(__m128i inverse) {
  return _mm_shuffle_epi8(inverse,
                          _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));
}

// d = s + d * (255 - alpha(s)) / 255, saturating.
SSE41_INLINE __m128i Over(__m128i s, __m128i target) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i inverse = _mm_xor_si128(s, _mm_set1_epi32(-1));
  __m128i lo = Mul(_mm_unpacklo_epi8(target, zero), InverseAlphaLo(inverse));
  __m128i hi = Mul(_mm_unpackhi_epi8(target, zero), InverseAlphaHi(inverse));
  return _mm_adds_epu8(_mm_packus_epi16(lo, hi), s);
}

// The over and add blends in the general form: source scaled by the factors
// and the mask, in 16-bit lanes. The variant is chosen once per row.
template <bool kOver, bool kScaled, bool kMasked>
SSE41_FN void BlendRowGeneral(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n,
                              const RowBlend& b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaIn = _mm_set1_epi32(b.opaqueSource ? int(0xFF000000u) : 0);
  const __m128i factor = _mm_setr_epi16(b.factor[0], b.factor[1], b.factor[2], b.factor[3],
                                        b.factor[0], b.factor[1], b.factor[2], b.factor[3]);
  // An opaque source kept at full alpha covers the target whole: the target
  // is not read (see the AVX2 rows).
  const bool replace = kOver && !kMasked && b.opaqueSource && b.factor[3] == 255;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), alphaIn);
    if (_mm_testz_si128(s, s)) continue;  // nothing to add
    __m128i m;
    if constexpr (kMasked) {
      int32_t bytes;
      __builtin_memcpy(&bytes, mask + i, 4);
      if (bytes == 0) continue;
      m = _mm_mullo_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)), _mm_set1_epi32(0x01010101));
    }
    if constexpr (kScaled || kMasked) {
      __m128i lo = _mm_unpacklo_epi8(s, zero), hi = _mm_unpackhi_epi8(s, zero);
      if constexpr (kScaled) {
        lo = Mul(lo, factor);
        hi = Mul(hi, factor);
      }
      if constexpr (kMasked) {
        lo = Mul(lo, _mm_unpacklo_epi8(m, zero));
        hi = Mul(hi, _mm_unpackhi_epi8(m, zero));
      }
      s = _mm_packus_epi16(lo, hi);
    }
    auto* d = reinterpret_cast<__m128i*>(dst + i);
    if (replace) {
      _mm_storeu_si128(d, s);
      continue;
    }
    const __m128i target = _mm_loadu_si128(d);
    _mm_storeu_si128(d, kOver ? Over(s, target) : _mm_adds_epu8(target, s));
  }
  if (i < n) BlendScalar::kKernels.blendRow(dst + i, src + i, mask ? mask + i : nullptr, n - i, b);
}

// Unscaled, unmasked over: opaque runs replace the target, empty runs leave
// it.
SSE41_FN void OverPlain(uint32_t* dst, const uint32_t* src, int n, const RowBlend& b) {
  const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (_mm_testz_si128(s, s)) continue;
    auto* d = reinterpret_cast<__m128i*>(dst + i);
    if (_mm_test_all_ones(_mm_cmpeq_epi32(_mm_and_si128(s, alphaBits), alphaBits))) {
      _mm_storeu_si128(d, s);
      continue;
    }
    _mm_storeu_si128(d, Over(s, _mm_loadu_si128(d)));
  }
  if (i < n) BlendScalar::kKernels.blendRow(dst + i, src + i, nullptr, n - i, b);
}

// An opaque source drawn unscaled and unmasked replaces the target.
SSE41_FN void CopyOpaque(uint32_t* dst, const uint32_t* src, int n) {
  const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, alphaBits));
  }
  for (; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
}

// Unscaled, unmasked add: a saturating byte sum.
SSE41_FN void AddPlain(uint32_t* dst, const uint32_t* src, int n, const RowBlend& b) {
  const __m128i alphaIn = _mm_set1_epi32(b.opaqueSource ? int(0xFF000000u) : 0);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), alphaIn);
    auto* d = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(d, _mm_adds_epu8(_mm_loadu_si128(d), s));
  }
  if (i < n) BlendScalar::kKernels.blendRow(dst + i, src + i, nullptr, n - i, b);
}

SSE41_FN void BlendRow(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n,
                       const RowBlend& b) {
  const bool over = b.op == RowOp::kOver;
  if (!b.scaled && !mask) {
    if (!over) return AddPlain(dst, src, n, b);
    if (b.opaqueSource) return CopyOpaque(dst, src, n);
    return OverPlain(dst, src, n, b);
  }
  if (over) {
    if (!mask) return BlendRowGeneral<true, true, false>(dst, src, mask, n, b);
    if (!b.scaled) return BlendRowGeneral<true, false, true>(dst, src, mask, n, b);
    return BlendRowGeneral<true, true, true>(dst, src, mask, n, b);
  }
  if (!mask) return BlendRowGeneral<false, true, false>(dst, src, mask, n, b);
  if (!b.scaled) return BlendRowGeneral<false, false, true>(dst, src, mask, n, b);
  return BlendRowGeneral<false, true, true>(dst, src, mask, n, b);
}

// Source indices of four steps of a walk: the lanes hold x + k * ux.
struct Lanes {
  __m128i x, y, stepX, stepY;
};

SSE41_INLINE Lanes StartLanes(const SourceWalk& w, int32_t offset) {
  const __m128i k = _mm_setr_epi32(0, 1, 2, 3);
  Lanes l;
  const auto x = int32_t(uint32_t(w.x) + uint32_t(offset)), y = int32_t(uint32_t(w.y) + uint32_t(offset));
  l.x = _mm_add_epi32(_mm_set1_epi32(x), _mm_mullo_epi32(k, _mm_set1_epi32(w.ux)));
  l.y = _mm_add_epi32(_mm_set1_epi32(y), _mm_mullo_epi32(k, _mm_set1_epi32(w.uy)));
  l.stepX = _mm_set1_epi32(int32_t(uint32_t(w.ux) * 4));
  l.stepY = _mm_set1_epi32(int32_t(uint32_t(w.uy) * 4));
  return l;
}

SSE41_INLINE __m128i ClampLanes(__m128i v, __m128i last) {
  return _mm_min_epi32(_mm_max_epi32(v, _mm_setzero_si128()), last);
}

// Pixel offsets (in pixels from the first row's start) of four (x, y) lanes.
SSE41_INLINE __m128i Offsets(__m128i x, __m128i y, __m128i rowPixels) {
  return _mm_add_epi32(_mm_mullo_epi32(y, rowPixels), x);
}

SSE41_INLINE __m128i Gather(const uint32_t* base, __m128i offsets) {
  alignas(16) int32_t o[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(o), offsets);
  return _mm_setr_epi32(int32_t(base[o[0]]), int32_t(base[o[1]]), int32_t(base[o[2]]),
                        int32_t(base[o[3]]));
}

SSE41_FN void FetchNearest(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  const auto* base = reinterpret_cast<const uint32_t*>(s.bits);
  const __m128i lastX = _mm_set1_epi32(s.width - 1), lastY = _mm_set1_epi32(s.height - 1);
  const __m128i rowPixels = _mm_set1_epi32(s.stride / 4);
  Lanes l = StartLanes(w, -1);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i x = ClampLanes(_mm_srai_epi32(l.x, 16), lastX);
    __m128i y = ClampLanes(_mm_srai_epi32(l.y, 16), lastY);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Gather(base, Offsets(x, y, rowPixels)));
    l.x = _mm_add_epi32(l.x, l.stepX);
    l.y = _mm_add_epi32(l.y, l.stepY);
  }
  if (i < n) {
    w.x = int32_t(uint32_t(w.x) + uint32_t(w.ux) * uint32_t(i));
    w.y = int32_t(uint32_t(w.y) + uint32_t(w.uy) * uint32_t(i));
    BlendScalar::kKernels.fetchNearest(out + i, s, w, n - i);
  }
}

// Interpolates two pixels (the low or high half of four, in 16-bit lanes)
// from their corner pixels: vertical first (fits 16 bits), then horizontal
// in 32 bits; the exact sum shifted down as the reference does.
SSE41_INLINE __m128i Interpolate(__m128i tl, __m128i tr, __m128i bl, __m128i br, __m128i wy,
                                 __m128i wx, int first) {
  const __m128i range = _mm_set1_epi16(128);
  const __m128i iwy = _mm_sub_epi16(range, wy);
  __m128i left = _mm_add_epi16(_mm_mullo_epi16(tl, iwy), _mm_mullo_epi16(bl, wy));
  __m128i right = _mm_add_epi16(_mm_mullo_epi16(tr, iwy), _mm_mullo_epi16(br, wy));
  __m128i w0 = first == 0 ? _mm_shuffle_epi32(wx, 0x00) : _mm_shuffle_epi32(wx, 0xAA);
  __m128i w1 = first == 0 ? _mm_shuffle_epi32(wx, 0x55) : _mm_shuffle_epi32(wx, 0xFF);
  __m128i p0 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(left, right), w0), 14);
  __m128i p1 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(left, right), w1), 14);
  return _mm_packs_epi32(p0, p1);
}

SSE41_FN void FetchBilinear(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  const auto* base = reinterpret_cast<const uint32_t*>(s.bits);
  const __m128i zero = _mm_setzero_si128();
  const __m128i lastX = _mm_set1_epi32(s.width - 1), lastY = _mm_set1_epi32(s.height - 1);
  const __m128i rowPixels = _mm_set1_epi32(s.stride / 4);
  const __m128i one = _mm_set1_epi32(1), weightBits = _mm_set1_epi32(0x7F);
  const __m128i range = _mm_set1_epi32(128);
  Lanes l = StartLanes(w, -(1 << 15));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i dx = _mm_and_si128(_mm_srai_epi32(l.x, 9), weightBits);
    __m128i dy = _mm_and_si128(_mm_srai_epi32(l.y, 9), weightBits);
    __m128i x1 = _mm_srai_epi32(l.x, 16), y1 = _mm_srai_epi32(l.y, 16);
    __m128i x2 = ClampLanes(_mm_add_epi32(x1, one), lastX);
    __m128i y2 = ClampLanes(_mm_add_epi32(y1, one), lastY);
    x1 = ClampLanes(x1, lastX);
    y1 = ClampLanes(y1, lastY);
    __m128i tl = Gather(base, Offsets(x1, y1, rowPixels));
    __m128i tr = Gather(base, Offsets(x2, y1, rowPixels));
    __m128i bl = Gather(base, Offsets(x1, y2, rowPixels));
    __m128i br = Gather(base, Offsets(x2, y2, rowPixels));
    // Weights: wy in both 16-bit halves of a lane; wx as the pair
    // (128 - dx, dx) for the horizontal multiply-add.
    __m128i wy = _mm_or_si128(dy, _mm_slli_epi32(dy, 16));
    __m128i wx = _mm_or_si128(_mm_sub_epi32(range, dx), _mm_slli_epi32(dx, 16));
    __m128i lo = Interpolate(_mm_unpacklo_epi8(tl, zero), _mm_unpacklo_epi8(tr, zero),
                             _mm_unpacklo_epi8(bl, zero), _mm_unpacklo_epi8(br, zero),
                             _mm_unpacklo_epi32(wy, wy), wx, 0);
    __m128i hi = Interpolate(_mm_unpackhi_epi8(tl, zero), _mm_unpackhi_epi8(tr, zero),
                             _mm_unpackhi_epi8(bl, zero), _mm_unpackhi_epi8(br, zero),
                             _mm_unpackhi_epi32(wy, wy), wx, 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    l.x = _mm_add_epi32(l.x, l.stepX);
    l.y = _mm_add_epi32(l.y, l.stepY);
  }
  if (i < n) {
    w.x = int32_t(uint32_t(w.x) + uint32_t(w.ux) * uint32_t(i));
    w.y = int32_t(uint32_t(w.y) + uint32_t(w.uy) * uint32_t(i));
    BlendScalar::kKernels.fetchBilinear(out + i, s, w, n - i);
  }
}

}  // namespace

const BlendKernels kKernels = {BlendRow, FetchNearest, FetchBilinear,
                               BlendScalar::kKernels.fetchColumns};

}  // namespace Platform::Internal::BlendSse41
