// The AVX2 row kernels: eight pixels at a time in 16-bit lanes, source
// pixels gathered, the same bytes as the scalar reference. Built with
// per-function target attributes, so the program stays plain x86-64 and runs
// these only where the CPU has AVX2.
#include <immintrin.h>

#include "platform/graphics/blend_kernels.h"

#define AVX2_FN __attribute__((target("avx2")))
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace Platform::Internal::BlendAvx2 {
namespace {

// x * y / 255 rounded, per 16-bit lane (see the SSE4.1 kernels).
AVX2_INLINE __m256i Mul(__m256i x, __m256i y) {
  __m256i t = _mm256_adds_epu16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(0x80));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(0x101));
}

// 255 - alpha of each pixel, in all four of its lanes.
AVX2_INLINE __m256i InverseAlpha(__m256i p16) {
  const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  return _mm256_xor_si256(_mm256_shuffle_epi8(p16, spread), _mm256_set1_epi16(0xFF));
}

AVX2_FN void BlendRow(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n,
                      const RowBlend& b) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaIn = _mm256_set1_epi32(b.opaqueSource ? int(0xFF000000u) : 0);
  const __m256i alphaBits = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i factor = _mm256_setr_epi16(
      b.factor[0], b.factor[1], b.factor[2], b.factor[3], b.factor[0], b.factor[1], b.factor[2],
      b.factor[3], b.factor[0], b.factor[1], b.factor[2], b.factor[3], b.factor[0], b.factor[1],
      b.factor[2], b.factor[3]);
  const bool over = b.op == RowOp::kOver;
  const bool plain = over && !b.scaled && !mask;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), alphaIn);
    if (_mm256_testz_si256(s, s)) continue;  // nothing to add
    __m256i m = zero;
    if (mask) {
      int64_t bytes;
      __builtin_memcpy(&bytes, mask + i, 8);
      if (bytes == 0) continue;
      m = _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(bytes)),
                             _mm256_set1_epi32(0x01010101));
    }
    auto* d = reinterpret_cast<__m256i*>(dst + i);
    // Opaque runs replace the target.
    if (plain) {
      __m256i a = _mm256_cmpeq_epi32(_mm256_and_si256(s, alphaBits), alphaBits);
      if (_mm256_movemask_epi8(a) == -1) {
        _mm256_storeu_si256(d, s);
        continue;
      }
    }
    __m256i lo = _mm256_unpacklo_epi8(s, zero), hi = _mm256_unpackhi_epi8(s, zero);
    if (b.scaled) {
      lo = Mul(lo, factor);
      hi = Mul(hi, factor);
    }
    if (mask) {
      lo = Mul(lo, _mm256_unpacklo_epi8(m, zero));
      hi = Mul(hi, _mm256_unpackhi_epi8(m, zero));
    }
    __m256i target = _mm256_loadu_si256(d);
    if (over) {
      __m256i dlo = Mul(_mm256_unpacklo_epi8(target, zero), InverseAlpha(lo));
      __m256i dhi = Mul(_mm256_unpackhi_epi8(target, zero), InverseAlpha(hi));
      target = _mm256_packus_epi16(dlo, dhi);
    }
    _mm256_storeu_si256(d, _mm256_adds_epu8(target, _mm256_packus_epi16(lo, hi)));
  }
  if (i < n) BlendSse41::kKernels.blendRow(dst + i, src + i, mask ? mask + i : nullptr, n - i, b);
}

// Eight steps of a walk: the lanes hold x + k * ux.
struct Lanes {
  __m256i x, y, stepX, stepY;
};

AVX2_INLINE Lanes StartLanes(const SourceWalk& w, int32_t offset) {
  const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const auto x = int32_t(uint32_t(w.x) + uint32_t(offset)), y = int32_t(uint32_t(w.y) + uint32_t(offset));
  Lanes l;
  l.x = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_mullo_epi32(k, _mm256_set1_epi32(w.ux)));
  l.y = _mm256_add_epi32(_mm256_set1_epi32(y), _mm256_mullo_epi32(k, _mm256_set1_epi32(w.uy)));
  l.stepX = _mm256_set1_epi32(int32_t(uint32_t(w.ux) * 8));
  l.stepY = _mm256_set1_epi32(int32_t(uint32_t(w.uy) * 8));
  return l;
}

AVX2_INLINE __m256i ClampLanes(__m256i v, __m256i last) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), last);
}

AVX2_INLINE __m256i Gather(const uint32_t* base, __m256i x, __m256i y, __m256i rowPixels) {
  __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(y, rowPixels), x);
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offsets, 4);
}

AVX2_FN void FetchNearest(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  const auto* base = reinterpret_cast<const uint32_t*>(s.bits);
  const __m256i lastX = _mm256_set1_epi32(s.width - 1), lastY = _mm256_set1_epi32(s.height - 1);
  const __m256i rowPixels = _mm256_set1_epi32(s.stride / 4);
  Lanes l = StartLanes(w, -1);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i x = ClampLanes(_mm256_srai_epi32(l.x, 16), lastX);
    __m256i y = ClampLanes(_mm256_srai_epi32(l.y, 16), lastY);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Gather(base, x, y, rowPixels));
    l.x = _mm256_add_epi32(l.x, l.stepX);
    l.y = _mm256_add_epi32(l.y, l.stepY);
  }
  if (i < n) {
    w.x = int32_t(uint32_t(w.x) + uint32_t(w.ux) * uint32_t(i));
    w.y = int32_t(uint32_t(w.y) + uint32_t(w.uy) * uint32_t(i));
    BlendScalar::kKernels.fetchNearest(out + i, s, w, n - i);
  }
}

// Interpolates the low or high half of eight pixels (two per 128-bit lane,
// in 16-bit lanes): vertical first (fits 16 bits), then horizontal in 32
// bits, the exact sum shifted down as the reference does.
template <int kHalf>
AVX2_INLINE __m256i Interpolate(__m256i tl, __m256i tr, __m256i bl, __m256i br, __m256i wy,
                                __m256i wx) {
  const __m256i iwy = _mm256_sub_epi16(_mm256_set1_epi16(128), wy);
  __m256i left = _mm256_add_epi16(_mm256_mullo_epi16(tl, iwy), _mm256_mullo_epi16(bl, wy));
  __m256i right = _mm256_add_epi16(_mm256_mullo_epi16(tr, iwy), _mm256_mullo_epi16(br, wy));
  __m256i w0 = _mm256_shuffle_epi32(wx, kHalf == 0 ? 0x00 : 0xAA);
  __m256i w1 = _mm256_shuffle_epi32(wx, kHalf == 0 ? 0x55 : 0xFF);
  __m256i p0 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(left, right), w0), 14);
  __m256i p1 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(left, right), w1), 14);
  return _mm256_packs_epi32(p0, p1);
}

AVX2_FN void FetchBilinear(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  const auto* base = reinterpret_cast<const uint32_t*>(s.bits);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lastX = _mm256_set1_epi32(s.width - 1), lastY = _mm256_set1_epi32(s.height - 1);
  const __m256i rowPixels = _mm256_set1_epi32(s.stride / 4);
  const __m256i one = _mm256_set1_epi32(1), weightBits = _mm256_set1_epi32(0x7F);
  const __m256i range = _mm256_set1_epi32(128);
  Lanes l = StartLanes(w, -(1 << 15));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i dx = _mm256_and_si256(_mm256_srai_epi32(l.x, 9), weightBits);
    __m256i dy = _mm256_and_si256(_mm256_srai_epi32(l.y, 9), weightBits);
    __m256i x1 = _mm256_srai_epi32(l.x, 16), y1 = _mm256_srai_epi32(l.y, 16);
    __m256i x2 = ClampLanes(_mm256_add_epi32(x1, one), lastX);
    __m256i y2 = ClampLanes(_mm256_add_epi32(y1, one), lastY);
    x1 = ClampLanes(x1, lastX);
    y1 = ClampLanes(y1, lastY);
    __m256i tl = Gather(base, x1, y1, rowPixels), tr = Gather(base, x2, y1, rowPixels);
    __m256i bl = Gather(base, x1, y2, rowPixels), br = Gather(base, x2, y2, rowPixels);
    __m256i wy = _mm256_or_si256(dy, _mm256_slli_epi32(dy, 16));
    __m256i wx = _mm256_or_si256(_mm256_sub_epi32(range, dx), _mm256_slli_epi32(dx, 16));
    __m256i lo = Interpolate<0>(_mm256_unpacklo_epi8(tl, zero), _mm256_unpacklo_epi8(tr, zero),
                                _mm256_unpacklo_epi8(bl, zero), _mm256_unpacklo_epi8(br, zero),
                                _mm256_unpacklo_epi32(wy, wy), wx);
    __m256i hi = Interpolate<2>(_mm256_unpackhi_epi8(tl, zero), _mm256_unpackhi_epi8(tr, zero),
                                _mm256_unpackhi_epi8(bl, zero), _mm256_unpackhi_epi8(br, zero),
                                _mm256_unpackhi_epi32(wy, wy), wx);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    l.x = _mm256_add_epi32(l.x, l.stepX);
    l.y = _mm256_add_epi32(l.y, l.stepY);
  }
  if (i < n) {
    w.x = int32_t(uint32_t(w.x) + uint32_t(w.ux) * uint32_t(i));
    w.y = int32_t(uint32_t(w.y) + uint32_t(w.uy) * uint32_t(i));
    BlendScalar::kKernels.fetchBilinear(out + i, s, w, n - i);
  }
}

}  // namespace

const BlendKernels kKernels = {BlendRow, FetchNearest, FetchBilinear};

}  // namespace Platform::Internal::BlendAvx2
