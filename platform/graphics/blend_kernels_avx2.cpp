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

// The source of eight pixels scaled by the factors and the mask, packed.
template <bool kScaled, bool kMasked>
AVX2_INLINE __m256i ScaledSource(__m256i s, __m256i m, __m256i factor) {
  if constexpr (!kScaled && !kMasked) {
    return s;
  } else {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo = _mm256_unpacklo_epi8(s, zero), hi = _mm256_unpackhi_epi8(s, zero);
    if constexpr (kScaled) {
      lo = Mul(lo, factor);
      hi = Mul(hi, factor);
    }
    if constexpr (kMasked) {
      lo = Mul(lo, _mm256_unpacklo_epi8(m, zero));
      hi = Mul(hi, _mm256_unpackhi_epi8(m, zero));
    }
    return _mm256_packus_epi16(lo, hi);
  }
}

// d = s + d * (255 - alpha(s)) / 255 for eight pixels, saturating; the
// inverse alphas of the low and high halves come from the inverted packed
// source.
AVX2_INLINE __m256i Over(__m256i s, __m256i target) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1,
                                           3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const __m256i alphaHi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1,
                                           15, -1, 11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1,
                                           15, -1, 15, -1);
  const __m256i inverse = _mm256_xor_si256(s, _mm256_set1_epi32(-1));
  __m256i lo = Mul(_mm256_unpacklo_epi8(target, zero), _mm256_shuffle_epi8(inverse, alphaLo));
  __m256i hi = Mul(_mm256_unpackhi_epi8(target, zero), _mm256_shuffle_epi8(inverse, alphaHi));
  return _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), s);
}

// The coverage of eight pixels in all four bytes of each.
AVX2_INLINE __m256i SpreadMask(const uint8_t* mask) {
  int64_t bytes;
  __builtin_memcpy(&bytes, mask, 8);
  return _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(bytes)),
                            _mm256_set1_epi32(0x01010101));
}

// Eight pixels of an unscaled opaque source over the target through
// coverage m: s * m / 255 + t * (255 - m) / 255 per channel, each product
// rounded as Mul rounds. The source scaled by m has alpha m exactly, so this
// is the bytes of Over(ScaledSource(s, m), t) without repacking the scaled
// source and shuffling its alpha; each sum is at most m + (255 - m), so it
// is added in 16 bits and packed once. The coverage goes straight into
// 16-bit lanes from the eight mask bytes (measured: a rule-transition frame
// about a quarter faster at this level).
AVX2_INLINE __m256i Crossfade(__m256i s, __m256i target, const uint8_t* mask) {
  const __m256i zero = _mm256_setzero_si256();
  int64_t eight;
  __builtin_memcpy(&eight, mask, 8);
  const __m256i bytes = _mm256_set1_epi64x(eight);
  // In 128-bit lane k: the low half holds pixels 4k, 4k + 1, the high half
  // 4k + 2, 4k + 3; each coverage byte is repeated over a pixel's channels.
  const __m256i pickLo = _mm256_setr_epi32(int(0x80008000u), int(0x80008000u), int(0x80018001u), int(0x80018001u),
                                           int(0x80048004u), int(0x80048004u), int(0x80058005u), int(0x80058005u));
  const __m256i pickHi = _mm256_setr_epi32(int(0x80028002u), int(0x80028002u), int(0x80038003u), int(0x80038003u),
                                           int(0x80068006u), int(0x80068006u), int(0x80078007u), int(0x80078007u));
  const __m256i full = _mm256_set1_epi16(0xFF);
  const __m256i mLo = _mm256_shuffle_epi8(bytes, pickLo), mHi = _mm256_shuffle_epi8(bytes, pickHi);
  const __m256i lo = _mm256_add_epi16(Mul(_mm256_unpacklo_epi8(s, zero), mLo),
                                      Mul(_mm256_unpacklo_epi8(target, zero), _mm256_xor_si256(mLo, full)));
  const __m256i hi = _mm256_add_epi16(Mul(_mm256_unpackhi_epi8(s, zero), mHi),
                                      Mul(_mm256_unpackhi_epi8(target, zero), _mm256_xor_si256(mHi, full)));
  return _mm256_packus_epi16(lo, hi);
}

// The last r < 32 pixels of a row through one whole step of the row: each
// pixel blends on its own, so the step runs on copies padded to 32 pixels
// and the first r are stored back (a turned picture's rows end anywhere, and
// the narrower kernels at their ends took about a sixth of a busy picture
// frame).
template <typename Row>
AVX2_INLINE void BlendTail(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int r, const RowBlend& b,
                           Row row) {
  uint32_t s[32] = {}, d[32] = {};
  uint8_t m[32] = {};
  __builtin_memcpy(s, src, size_t(r) * 4);
  __builtin_memcpy(d, dst, size_t(r) * 4);
  if (mask) __builtin_memcpy(m, mask, size_t(r));
  row(d, s, mask ? m : nullptr, 32, b);
  __builtin_memcpy(dst, d, size_t(r) * 4);
}

// The over and add blends in the general form: source scaled by the factors
// and the mask, in 16-bit lanes. The variant is chosen once per row.
// Thirty-two pixels a step as four independent groups, so that the
// multiplications of one overlap the others' (measured: 16 a step took 1.4
// times less than 8, 32 another tenth less with a mask); a step whose source
// (or coverage) is all zero leaves the target.
template <bool kOver, bool kScaled, bool kMasked>
AVX2_FN void BlendRowGeneral(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n,
                             const RowBlend& b) {
  constexpr int kGroups = 4;  // eight pixels each
  const __m256i alphaIn = _mm256_set1_epi32(b.opaqueSource ? int(0xFF000000u) : 0);
  const __m256i factor = _mm256_setr_epi16(
      b.factor[0], b.factor[1], b.factor[2], b.factor[3], b.factor[0], b.factor[1], b.factor[2],
      b.factor[3], b.factor[0], b.factor[1], b.factor[2], b.factor[3], b.factor[0], b.factor[1],
      b.factor[2], b.factor[3]);
  // An opaque source kept at full alpha covers the target whole (over adds
  // the target times 0): the target is not read (a tinted full-screen copy,
  // as the colour tone draws the frame, costs a third less).
  const bool replace = kOver && !kMasked && b.opaqueSource && b.factor[3] == 255;
  // The same where the mask covers a whole step of an unscaled opaque source
  // (most of a transition's shape).
  const bool replaceCovered = kOver && kMasked && !kScaled && b.opaqueSource;
  int i = 0;
  for (; i + 8 * kGroups <= n; i += 8 * kGroups) {
    // An uncovered step is left before its source is read.
    uint64_t covered[kGroups] = {};
    if constexpr (kMasked) {
      __builtin_memcpy(covered, mask + i, 8 * kGroups);
      if ((covered[0] | covered[1] | covered[2] | covered[3]) == 0) continue;
      if (replaceCovered) {
        // Each group of eight pixels on its own: covered whole (the capture
        // stored), uncovered (left, its source not read), or blended.
        auto* d = reinterpret_cast<__m256i*>(dst + i);
        for (int g = 0; g < kGroups; ++g) {
          if (covered[g] == 0) continue;
          const __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8 * g)), alphaIn);
          _mm256_storeu_si256(d + g, covered[g] == ~uint64_t{0}
                                         ? s
                                         : Crossfade(s, _mm256_loadu_si256(d + g), mask + i + 8 * g));
        }
        continue;
      }
    }
    __m256i s[kGroups], any = _mm256_setzero_si256();
    for (int g = 0; g < kGroups; ++g) {
      s[g] = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8 * g)), alphaIn);
      any = _mm256_or_si256(any, s[g]);
    }
    if (_mm256_testz_si256(any, any)) continue;
    __m256i m[kGroups];
    if constexpr (kMasked) {
      for (int g = 0; g < kGroups; ++g) m[g] = SpreadMask(mask + i + 8 * g);
    } else {
      for (int g = 0; g < kGroups; ++g) m[g] = s[g];
    }
    auto* d = reinterpret_cast<__m256i*>(dst + i);
    for (int g = 0; g < kGroups; ++g) s[g] = ScaledSource<kScaled, kMasked>(s[g], m[g], factor);
    if (replace) {
      for (int g = 0; g < kGroups; ++g) _mm256_storeu_si256(d + g, s[g]);
      continue;
    }
    for (int g = 0; g < kGroups; ++g) {
      const __m256i t = _mm256_loadu_si256(d + g);
      _mm256_storeu_si256(d + g, kOver ? Over(s[g], t) : _mm256_adds_epu8(t, s[g]));
    }
  }
  if (i < n) BlendTail(dst + i, src + i, mask ? mask + i : nullptr, n - i, b, BlendRowGeneral<kOver, kScaled, kMasked>);
}

// Unscaled, unmasked over: opaque runs replace the target, empty runs leave
// it.
AVX2_FN void OverPlain(uint32_t* dst, const uint32_t* src, int n, const RowBlend& b) {
  const __m256i alphaBits = _mm256_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8));
    const __m256i any = _mm256_or_si256(s0, s1);
    if (_mm256_testz_si256(any, any)) continue;
    auto* d = reinterpret_cast<__m256i*>(dst + i);
    const __m256i alphas = _mm256_and_si256(_mm256_and_si256(s0, s1), alphaBits);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaBits)) == -1) {
      _mm256_storeu_si256(d, s0);
      _mm256_storeu_si256(d + 1, s1);
      continue;
    }
    const __m256i t0 = _mm256_loadu_si256(d), t1 = _mm256_loadu_si256(d + 1);
    _mm256_storeu_si256(d, Over(s0, t0));
    _mm256_storeu_si256(d + 1, Over(s1, t1));
  }
  if (i < n) BlendTail(dst + i, src + i, nullptr, n - i, b, [](uint32_t* d, const uint32_t* s, const uint8_t*, int m, const RowBlend& rb) { OverPlain(d, s, m, rb); });
}

// An opaque source drawn unscaled and unmasked replaces the target.
AVX2_FN void CopyOpaque(uint32_t* dst, const uint32_t* src, int n) {
  const __m256i alphaBits = _mm256_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(s, alphaBits));
  }
  for (; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
}

// Unscaled, unmasked add: a saturating byte sum.
AVX2_FN void AddPlain(uint32_t* dst, const uint32_t* src, int n, const RowBlend& b) {
  const __m256i alphaIn = _mm256_set1_epi32(b.opaqueSource ? int(0xFF000000u) : 0);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), alphaIn);
    auto* d = reinterpret_cast<__m256i*>(dst + i);
    _mm256_storeu_si256(d, _mm256_adds_epu8(_mm256_loadu_si256(d), s));
  }
  if (i < n) BlendSse41::kKernels.blendRow(dst + i, src + i, nullptr, n - i, b);
}

AVX2_FN void BlendRow(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n,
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
  // The last group's lanes past n are clamped into the source like the
  // others, so the group is worked out whole and only its first pixels kept
  // (a turned picture's rows end anywhere; the scalar ends took about a
  // tenth of a busy picture frame).
  for (int i = 0; i < n; i += 8) {
    __m256i x = ClampLanes(_mm256_srai_epi32(l.x, 16), lastX);
    __m256i y = ClampLanes(_mm256_srai_epi32(l.y, 16), lastY);
    // Plain loads: faster than a gather instruction on the CPUs measured.
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(_mm256_mullo_epi32(y, rowPixels), x));
    const int count = n - i < 8 ? n - i : 8;
    for (int k = 0; k < count; ++k) out[i + k] = base[at[k]];
    l.x = _mm256_add_epi32(l.x, l.stepX);
    l.y = _mm256_add_epi32(l.y, l.stepY);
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

// Bilinear fetch with four 32-bit gathers per corner (sources one pixel wide
// or high).
AVX2_FN void FetchBilinearNarrow(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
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

// The pair of source indices (p, p + 1) that holds both samples of a
// coordinate, and the weight of p + 1. Where the edge is extended both
// samples are one pixel: the pair at the edge with weight 0 or 128 gives
// exactly that pixel's sum, so every pair lies inside the source.
AVX2_INLINE void EdgePair(__m256i first, __m256i weight, __m256i lastPair, __m256i* index,
                          __m256i* pairWeight) {
  const __m256i below = _mm256_cmpgt_epi32(_mm256_setzero_si256(), first);
  const __m256i beyond = _mm256_cmpgt_epi32(first, lastPair);
  weight = _mm256_andnot_si256(below, weight);
  *pairWeight = _mm256_blendv_epi8(weight, _mm256_set1_epi32(128), beyond);
  *index = ClampLanes(first, lastPair);
}

// The even and the odd 32-bit elements of a and b (per 128-bit lane: a's
// two, then b's two).
AVX2_INLINE __m256i Even(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
}
AVX2_INLINE __m256i Odd(__m256i a, __m256i b) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
}

// The pixel pairs at four offsets: pairs a and b in the low 128-bit lane,
// c and d in the high one.
AVX2_INLINE __m256i PairsAt(const uint32_t* p, int32_t a, int32_t b, int32_t c, int32_t d) {
  __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + a));
  __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + c));
  lo = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(p + b)));
  hi = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(hi), reinterpret_cast<const double*>(p + d)));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Bilinear fetch: each row's two samples are adjacent, so one 64-bit gather
// fetches both (half the gathered elements of four 32-bit gathers).
AVX2_FN void FetchBilinear(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  if (s.width < 2 || s.height < 2) return FetchBilinearNarrow(out, s, w, n);
  const auto* pixels = reinterpret_cast<const uint32_t*>(s.bits);
  const uint32_t* below = pixels + s.stride / 4;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lastX = _mm256_set1_epi32(s.width - 2), lastY = _mm256_set1_epi32(s.height - 2);
  const __m256i rowPixels = _mm256_set1_epi32(s.stride / 4);
  const __m256i weightBits = _mm256_set1_epi32(0x7F);
  const __m256i range = _mm256_set1_epi32(128);
  Lanes l = StartLanes(w, -(1 << 15));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i x, y, dx, dy;
    EdgePair(_mm256_srai_epi32(l.x, 16), _mm256_and_si256(_mm256_srai_epi32(l.x, 9), weightBits),
             lastX, &x, &dx);
    EdgePair(_mm256_srai_epi32(l.y, 16), _mm256_and_si256(_mm256_srai_epi32(l.y, 9), weightBits),
             lastY, &y, &dy);
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(_mm256_mullo_epi32(y, rowPixels), x));
    __m256i t0 = PairsAt(pixels, at[0], at[1], at[4], at[5]);
    __m256i t1 = PairsAt(pixels, at[2], at[3], at[6], at[7]);
    __m256i b0 = PairsAt(below, at[0], at[1], at[4], at[5]);
    __m256i b1 = PairsAt(below, at[2], at[3], at[6], at[7]);
    __m256i tl = Even(t0, t1), tr = Odd(t0, t1), bl = Even(b0, b1), br = Odd(b0, b1);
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

// Eight target pixels of an enlargement sample at most eight neighbouring
// source pixels: one load and a lane permutation take them. Other groups
// (shrinking, or near the row's end) load pixel by pixel.
AVX2_FN void FetchColumns(uint32_t* out, const uint32_t* row, int width, const int32_t* columns,
                          int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
    __m128i low = _mm_min_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
    __m128i high = _mm_max_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
    low = _mm_min_epi32(low, _mm_shuffle_epi32(low, 0x4E));
    low = _mm_min_epi32(low, _mm_shuffle_epi32(low, 0xB1));
    high = _mm_max_epi32(high, _mm_shuffle_epi32(high, 0x4E));
    high = _mm_max_epi32(high, _mm_shuffle_epi32(high, 0xB1));
    const int first = _mm_cvtsi128_si32(low), last = _mm_cvtsi128_si32(high);
    if (last - first < 8 && first + 8 <= width) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first));
      const __m256i lanes = _mm256_sub_epi32(c, _mm256_set1_epi32(first));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                          _mm256_permutevar8x32_epi32(pixels, lanes));
    } else {
      for (int k = 0; k < 8; ++k) out[i + k] = row[columns[i + k]];
    }
  }
  for (; i < n; ++i) out[i] = row[columns[i]];
}

}  // namespace

const BlendKernels kKernels = {BlendRow, FetchNearest, FetchBilinear, FetchColumns};

}  // namespace Platform::Internal::BlendAvx2
