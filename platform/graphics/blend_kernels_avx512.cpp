// The AVX-512 (BW) blend rows: thirty-two pixels a step in 16-bit lanes, the
// same bytes as the scalar reference. On the CPU measured (AMD EPYC) the
// scaled and masked blends run about twice as fast as the AVX2 rows, and the
// bilinear fetch sixteen pixels a step; the other rows and fetches are the
// AVX2 ones. Built
// with per-function target attributes, run only where the CPU has AVX-512BW.
// GCC 12 warns of an uninitialised operand inside its own AVX-512 header
// for most of the intrinsics used here (the unmasked forms pass an undefined
// vector as the unused merge source). The file is compiled on its own (not
// in a combined unit) so that this reaches the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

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
  return _mm512_mullo_epi32(_mm512_cvtepu8_epi32(bytes), _mm512_set1_epi32(0x01010101));
}

// Sixteen pixels of an unscaled opaque source over the target through
// coverage m: s * m / 255 + t * (255 - m) / 255 per channel, each product
// rounded as Mul rounds. The source scaled by m has alpha m exactly, so this
// is the bytes of Over(ScaledSource(s, m), t) without repacking the scaled
// source and shuffling its alpha; each sum is at most m + (255 - m), so
// it is added in 16 bits and packed once. The coverage goes straight into
// 16-bit lanes from the sixteen mask bytes.
AVX512_INLINE __m512i Crossfade(__m512i s, __m512i target, const uint8_t* mask) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i bytes = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
  // In 128-bit lane k: the low half holds pixels 4k, 4k + 1, the high half
  // 4k + 2, 4k + 3; each coverage byte is repeated over a pixel's channels.
  const __m512i pickLo = _mm512_set_epi32(int(0x800D800Du), int(0x800D800Du), int(0x800C800Cu), int(0x800C800Cu),
                                          int(0x80098009u), int(0x80098009u), int(0x80088008u), int(0x80088008u),
                                          int(0x80058005u), int(0x80058005u), int(0x80048004u), int(0x80048004u),
                                          int(0x80018001u), int(0x80018001u), int(0x80008000u), int(0x80008000u));
  const __m512i pickHi = _mm512_set_epi32(int(0x800F800Fu), int(0x800F800Fu), int(0x800E800Eu), int(0x800E800Eu),
                                          int(0x800B800Bu), int(0x800B800Bu), int(0x800A800Au), int(0x800A800Au),
                                          int(0x80078007u), int(0x80078007u), int(0x80068006u), int(0x80068006u),
                                          int(0x80038003u), int(0x80038003u), int(0x80028002u), int(0x80028002u));
  const __m512i full = _mm512_set1_epi16(0xFF);
  const __m512i mLo = _mm512_shuffle_epi8(bytes, pickLo), mHi = _mm512_shuffle_epi8(bytes, pickHi);
  const __m512i lo = _mm512_add_epi16(Mul(_mm512_unpacklo_epi8(s, zero), mLo),
                                      Mul(_mm512_unpacklo_epi8(target, zero), _mm512_xor_si512(mLo, full)));
  const __m512i hi = _mm512_add_epi16(Mul(_mm512_unpackhi_epi8(s, zero), mHi),
                                      Mul(_mm512_unpackhi_epi8(target, zero), _mm512_xor_si512(mHi, full)));
  return _mm512_packus_epi16(lo, hi);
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
  // An opaque source kept at full alpha covers the target whole: the target
  // is not read (see the AVX2 rows).
  const bool replace = kOver && !kMasked && b.opaqueSource && b.factor[3] == 255;
  // The same where the mask covers a whole step of an unscaled opaque source
  // (most of a transition's shape).
  const bool replaceCovered = kOver && kMasked && !kScaled && b.opaqueSource;
  // Opaque source pixels stay opaque (see the opaque steps below).
  const bool keepsAlpha = kOver && !kMasked && b.factor[3] == 255;
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    // An uncovered step is left before its source is read.
    uint64_t covered[4] = {};
    if constexpr (kMasked) {
      __builtin_memcpy(covered, mask + i, 32);
      if ((covered[0] | covered[1] | covered[2] | covered[3]) == 0) continue;
      if (replaceCovered) {
        // Each half of sixteen pixels on its own: covered whole (the capture
        // stored), uncovered (left, its source not read), or blended.
        for (int h = 0; h < 2; ++h) {
          const uint64_t whole = covered[2 * h] & covered[2 * h + 1], any = covered[2 * h] | covered[2 * h + 1];
          if (any == 0) continue;
          const __m512i s = _mm512_or_si512(_mm512_loadu_si512(src + i + 16 * h), alphaIn);
          _mm512_storeu_si512(dst + i + 16 * h, whole == ~uint64_t{0}
                                                    ? s
                                                    : Crossfade(s, _mm512_loadu_si512(dst + i + 16 * h), mask + i + 16 * h));
        }
        continue;
      }
    }
    __m512i s0 = _mm512_or_si512(_mm512_loadu_si512(src + i), alphaIn);
    __m512i s1 = _mm512_or_si512(_mm512_loadu_si512(src + i + 16), alphaIn);
    if (_mm512_test_epi32_mask(s0, s0) == 0 && _mm512_test_epi32_mask(s1, s1) == 0) continue;
    if constexpr (kOver && !kMasked) {
      // A step of opaque pixels kept at full alpha (the opacity 255; a tint
      // scales the colours alone) leaves nothing of the target: over adds
      // it times 255 - 255. A map's ground tiles are such steps whole, under
      // a tone as well, and storing them skips the target's read and blend.
      const __m512i both = _mm512_and_si512(s0, s1);
      if (keepsAlpha && _mm512_cmpge_epu32_mask(both, _mm512_set1_epi32(int(0xFF000000u))) == 0xFFFF) {
        _mm512_storeu_si512(dst + i, ScaledSource<kScaled, false>(s0, s0, factor));
        _mm512_storeu_si512(dst + i + 16, ScaledSource<kScaled, false>(s1, s1, factor));
        continue;
      }
    }
    __m512i m0 = s0, m1 = s1;
    if constexpr (kMasked) {
      m0 = SpreadMask(mask + i);
      m1 = SpreadMask(mask + i + 16);
    }
    s0 = ScaledSource<kScaled, kMasked>(s0, m0, factor);
    s1 = ScaledSource<kScaled, kMasked>(s1, m1, factor);
    if (replace) {
      _mm512_storeu_si512(dst + i, s0);
      _mm512_storeu_si512(dst + i + 16, s1);
      continue;
    }
    const __m512i t0 = _mm512_loadu_si512(dst + i), t1 = _mm512_loadu_si512(dst + i + 16);
    _mm512_storeu_si512(dst + i, kOver ? Over(s0, t0) : _mm512_adds_epu8(t0, s0));
    _mm512_storeu_si512(dst + i + 16, kOver ? Over(s1, t1) : _mm512_adds_epu8(t1, s1));
  }
  // The row's last pixels, sixteen at a time through lane masks: a turned
  // picture's rows end anywhere, and handing the ends to the narrower rows
  // took about a sixth of a busy picture frame.
  for (; i < n; i += 16) {
    const __mmask16 lanes = __mmask16((1u << (n - i < 16 ? n - i : 16)) - 1);
    __m512i s = _mm512_or_si512(_mm512_maskz_loadu_epi32(lanes, src + i), alphaIn);
    __m512i m = s;
    if constexpr (kMasked) {
      const __m128i bytes = _mm512_castsi512_si128(_mm512_maskz_loadu_epi8(__mmask64(lanes), mask + i));
      m = _mm512_mullo_epi32(_mm512_cvtepu8_epi32(bytes), _mm512_set1_epi32(0x01010101));
    }
    s = ScaledSource<kScaled, kMasked>(s, m, factor);
    if (replace) {
      _mm512_mask_storeu_epi32(dst + i, lanes, s);
      continue;
    }
    const __m512i t = _mm512_maskz_loadu_epi32(lanes, dst + i);
    _mm512_mask_storeu_epi32(dst + i, lanes, kOver ? Over(s, t) : _mm512_adds_epu8(t, s));
  }
}

AVX512_FN void BlendRow(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n,
                        const RowBlend& b) {
  const bool over = b.op == RowOp::kOver;
  // The copy and the plain add are bound by memory: the AVX2 rows serve.
  if (!b.scaled && !mask && (!over || b.opaqueSource))
    return BlendAvx2::kKernels.blendRow(dst, src, mask, n, b);
  // The plain over: opaque steps stored, the rest blended in 512-bit lanes.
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

// Nearest fetch, sixteen coordinates a step; the last step's lanes past n
// are clamped into the source like the others and left unstored.
AVX512_FN void FetchNearest(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  const auto* base = reinterpret_cast<const int*>(s.bits);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lastX = _mm512_set1_epi32(s.width - 1), lastY = _mm512_set1_epi32(s.height - 1);
  const __m512i rowPixels = _mm512_set1_epi32(s.stride / 4);
  const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // A coordinate exactly on a pixel edge takes the pixel before (the walk's
  // epsilon, as the reference subtracts it).
  const auto x0 = int32_t(uint32_t(w.x) - 1u), y0 = int32_t(uint32_t(w.y) - 1u);
  __m512i lx = _mm512_add_epi32(_mm512_set1_epi32(x0), _mm512_mullo_epi32(k, _mm512_set1_epi32(w.ux)));
  __m512i ly = _mm512_add_epi32(_mm512_set1_epi32(y0), _mm512_mullo_epi32(k, _mm512_set1_epi32(w.uy)));
  const __m512i stepX = _mm512_set1_epi32(int32_t(uint32_t(w.ux) * 16));
  const __m512i stepY = _mm512_set1_epi32(int32_t(uint32_t(w.uy) * 16));
  for (int i = 0; i < n; i += 16) {
    const __m512i x = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(lx, 16), zero), lastX);
    const __m512i y = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(ly, 16), zero), lastY);
    const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(y, rowPixels), x);
    const __mmask16 lanes = __mmask16((1u << (n - i < 16 ? n - i : 16)) - 1);
    _mm512_mask_storeu_epi32(out + i, lanes, _mm512_i32gather_epi32(at, base, 4));
    lx = _mm512_add_epi32(lx, stepX);
    ly = _mm512_add_epi32(ly, stepY);
  }
}

// The pixel pairs at four offsets: a, b in the low 128-bit lane, c, d above.
AVX512_INLINE __m256i PairsAt(const uint32_t* p, int32_t a, int32_t b, int32_t c, int32_t d) {
  __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + a));
  __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + c));
  lo = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(p + b)));
  hi = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(hi), reinterpret_cast<const double*>(p + d)));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Pairs of pixels 0, 1 | 4, 5 | 8, 9 | 12, 13 (first = 0) or 2, 3 | 6, 7 |
// 10, 11 | 14, 15 (first = 2) of sixteen offsets.
AVX512_INLINE __m512i PairsOf(const uint32_t* p, const int32_t* at, int first) {
  const __m256i low = PairsAt(p, at[first], at[first + 1], at[first + 4], at[first + 5]);
  const __m256i high = PairsAt(p, at[first + 8], at[first + 9], at[first + 12], at[first + 13]);
  return _mm512_inserti64x4(_mm512_zextsi256_si512(low), high, 1);
}

AVX512_INLINE __m512i Even(__m512i a, __m512i b) {
  return _mm512_castps_si512(_mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), 0x88));
}
AVX512_INLINE __m512i Odd(__m512i a, __m512i b) {
  return _mm512_castps_si512(_mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), 0xDD));
}

// See the AVX2 fetch: the pair (p, p + 1) holding both samples of a
// coordinate and the weight of p + 1, exact at the extended edges.
AVX512_INLINE void EdgePair(__m512i first, __m512i weight, __m512i lastPair, __m512i* index,
                            __m512i* pairWeight) {
  const __mmask16 below = _mm512_cmpgt_epi32_mask(_mm512_setzero_si512(), first);
  const __mmask16 beyond = _mm512_cmpgt_epi32_mask(first, lastPair);
  weight = _mm512_maskz_mov_epi32(__mmask16(~below), weight);
  *pairWeight = _mm512_mask_mov_epi32(weight, beyond, _mm512_set1_epi32(128));
  *index = _mm512_min_epi32(_mm512_max_epi32(first, _mm512_setzero_si512()), lastPair);
}

// Interpolates the low or high half of sixteen pixels (see the AVX2 fetch).
template <int kHalf>
AVX512_INLINE __m512i Interpolate(__m512i tl, __m512i tr, __m512i bl, __m512i br, __m512i wy,
                                  __m512i wx) {
  const __m512i iwy = _mm512_sub_epi16(_mm512_set1_epi16(128), wy);
  __m512i left = _mm512_add_epi16(_mm512_mullo_epi16(tl, iwy), _mm512_mullo_epi16(bl, wy));
  __m512i right = _mm512_add_epi16(_mm512_mullo_epi16(tr, iwy), _mm512_mullo_epi16(br, wy));
  __m512i w0 = _mm512_shuffle_epi32(wx, kHalf == 0 ? _MM_PERM_AAAA : _MM_PERM_CCCC);
  __m512i w1 = _mm512_shuffle_epi32(wx, kHalf == 0 ? _MM_PERM_BBBB : _MM_PERM_DDDD);
  __m512i p0 = _mm512_srli_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(left, right), w0), 14);
  __m512i p1 = _mm512_srli_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(left, right), w1), 14);
  return _mm512_packs_epi32(p0, p1);
}

// Bilinear fetch, sixteen pixels a step, both samples of a row loaded as one
// pair (see the AVX2 fetch).
AVX512_FN void FetchBilinear(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  if (s.width < 2 || s.height < 2) return BlendAvx2::kKernels.fetchBilinear(out, s, w, n);
  const auto* pixels = reinterpret_cast<const uint32_t*>(s.bits);
  const uint32_t* below = pixels + s.stride / 4;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lastX = _mm512_set1_epi32(s.width - 2), lastY = _mm512_set1_epi32(s.height - 2);
  const __m512i rowPixels = _mm512_set1_epi32(s.stride / 4);
  const __m512i weightBits = _mm512_set1_epi32(0x7F);
  const __m512i range = _mm512_set1_epi32(128);
  const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const auto x0 = int32_t(uint32_t(w.x) - (1u << 15)), y0 = int32_t(uint32_t(w.y) - (1u << 15));
  __m512i lx = _mm512_add_epi32(_mm512_set1_epi32(x0), _mm512_mullo_epi32(k, _mm512_set1_epi32(w.ux)));
  __m512i ly = _mm512_add_epi32(_mm512_set1_epi32(y0), _mm512_mullo_epi32(k, _mm512_set1_epi32(w.uy)));
  const __m512i stepX = _mm512_set1_epi32(int32_t(uint32_t(w.ux) * 16));
  const __m512i stepY = _mm512_set1_epi32(int32_t(uint32_t(w.uy) * 16));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i x, y, dx, dy;
    EdgePair(_mm512_srai_epi32(lx, 16), _mm512_and_si512(_mm512_srai_epi32(lx, 9), weightBits),
             lastX, &x, &dx);
    EdgePair(_mm512_srai_epi32(ly, 16), _mm512_and_si512(_mm512_srai_epi32(ly, 9), weightBits),
             lastY, &y, &dy);
    alignas(64) int32_t at[16];
    _mm512_store_si512(at, _mm512_add_epi32(_mm512_mullo_epi32(y, rowPixels), x));
    const __m512i t0 = PairsOf(pixels, at, 0), t1 = PairsOf(pixels, at, 2);
    const __m512i b0 = PairsOf(below, at, 0), b1 = PairsOf(below, at, 2);
    const __m512i tl = Even(t0, t1), tr = Odd(t0, t1), bl = Even(b0, b1), br = Odd(b0, b1);
    const __m512i wy = _mm512_or_si512(dy, _mm512_slli_epi32(dy, 16));
    const __m512i wx = _mm512_or_si512(_mm512_sub_epi32(range, dx), _mm512_slli_epi32(dx, 16));
    const __m512i lo = Interpolate<0>(_mm512_unpacklo_epi8(tl, zero), _mm512_unpacklo_epi8(tr, zero),
                                      _mm512_unpacklo_epi8(bl, zero), _mm512_unpacklo_epi8(br, zero),
                                      _mm512_unpacklo_epi32(wy, wy), wx);
    const __m512i hi = Interpolate<2>(_mm512_unpackhi_epi8(tl, zero), _mm512_unpackhi_epi8(tr, zero),
                                      _mm512_unpackhi_epi8(bl, zero), _mm512_unpackhi_epi8(br, zero),
                                      _mm512_unpackhi_epi32(wy, wy), wx);
    _mm512_storeu_si512(out + i, _mm512_packus_epi16(lo, hi));
    lx = _mm512_add_epi32(lx, stepX);
    ly = _mm512_add_epi32(ly, stepY);
  }
  if (i < n) {
    w.x = int32_t(uint32_t(w.x) + uint32_t(w.ux) * uint32_t(i));
    w.y = int32_t(uint32_t(w.y) + uint32_t(w.uy) * uint32_t(i));
    BlendAvx2::kKernels.fetchBilinear(out + i, s, w, n - i);
  }
}

void FetchColumns(uint32_t* out, const uint32_t* row, int width, const int32_t* columns, int n) {
  BlendAvx2::kKernels.fetchColumns(out, row, width, columns, n);
}

}  // namespace

const BlendKernels kKernels = {BlendRow, FetchNearest, FetchBilinear, FetchColumns};

}  // namespace Platform::Internal::BlendAvx512
