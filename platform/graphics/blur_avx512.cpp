// The Gauss blur of a whole image at the AVX-512 level (BW and VNNI): the
// same bytes as the scalar reference.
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
// Along the sequence, each register and the next are split by channel into
// pairs (one channel of both in each lane), and each output of a channel
// is radius + 1 multiply-adds over every second pair from its own, walked
// with the window in a ring of registers (even and odd outputs apart, so
// the ring fits the register file without spilling). Every sum is 32768
// plus the weighted taps, below 2^24, so its third byte is the rounded
// result.
// GCC 12 warns of an uninitialised operand inside its own AVX-512 header
// for most of the intrinsics used here (the unmasked shifts pass an
// undefined vector as the unused merge source); the file is compiled on its
// own (not in a combined unit) so that this reaches the header.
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

#define BLUR512_FN __attribute__((target("avx512f,avx512bw,avx512vnni")))
#define BLUR512_INLINE __attribute__((target("avx512f,avx512bw,avx512vnni"), always_inline)) inline

namespace Platform::Internal::EffectAvx512 {
namespace {

// Rows of a band (one transpose), and the columns repeated from the edges on
// each side of a band (the widest window reaches kPad - 1 columns out).
constexpr int kBand = 16;
constexpr int kPad = 16;
constexpr int kMaxRadius = 8;
// Outputs of a chunk of either pass (its pairs, sums and packed pixels stay
// in the first-level cache), and the pairs a chunk takes.
constexpr int kChunk = 64;
constexpr int kChunkPairs = kChunk + 2 * kMaxRadius;
// The first pass's rows kept: a chunk of the second pass reads kChunk +
// 2 radius + 1 of them, and a band may be written up to 15 rows past what
// the next chunk waits for.
constexpr int kAcrossRows = 128;
static_assert(kAcrossRows >= kChunk + 2 * kMaxRadius + kBand);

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
  __m512i* columns;  // a chunk's columns of the first pass, from kPad left of its outputs
  __m512i* pairs;    // per channel, a chunk's pairs
  __m512i* sums;     // per channel, a chunk's sums
  uint32_t* across;  // the first pass's latest rows, kAcrossRows rows of span pixels
};

// Row y of the first pass, in a ring of rows (sixteen pixels apart more
// than the width: the second pass reads down them, and rows a round number
// of bytes apart stalled its reads a little more).
inline uint32_t* AcrossRowAt(const Areas& a, int y, int span) {
  return a.across + size_t(y % kAcrossRows) * size_t(span + 16);
}

// Pairs 0 .. count - 1 of each channel (pairs[ch * kChunkPairs + i]) from
// registers 0 .. count of a sequence (column(i)): register i and i + 1 in
// the low and high halves of each lane; blue and red from the even bytes,
// green and alpha from the odd.
template <class Column>
BLUR512_INLINE void BuildPairs(const Column& column, int count, __m512i* pairs) {
  const __m512i evenBytes = _mm512_set1_epi32(0x00FF00FF), lowHalf = _mm512_set1_epi32(0xFFFF);
  __m512i c = column(0);
  __m512i even = _mm512_and_si512(c, evenBytes), odd = _mm512_and_si512(_mm512_srli_epi32(c, 8), evenBytes);
  for (int i = 0; i < count; ++i) {
    c = column(i + 1);
    const __m512i nextEven = _mm512_and_si512(c, evenBytes);
    const __m512i nextOdd = _mm512_and_si512(_mm512_srli_epi32(c, 8), evenBytes);
    // (x & low) | y, and x | (y & ~low).
    _mm512_store_si512(pairs + i, _mm512_ternarylogic_epi32(even, _mm512_slli_epi32(nextEven, 16), lowHalf, 0xEC));
    _mm512_store_si512(pairs + kChunkPairs + i,
                       _mm512_ternarylogic_epi32(odd, _mm512_slli_epi32(nextOdd, 16), lowHalf, 0xEC));
    _mm512_store_si512(pairs + 2 * kChunkPairs + i,
                       _mm512_ternarylogic_epi32(_mm512_srli_epi32(even, 16), nextEven, lowHalf, 0xF4));
    _mm512_store_si512(pairs + 3 * kChunkPairs + i,
                       _mm512_ternarylogic_epi32(_mm512_srli_epi32(odd, 16), nextOdd, lowHalf, 0xF4));
    even = nextEven;
    odd = nextOdd;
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
  for (; i < n; i += 2) {
    RingStep<kPairs, 0>(ring, pairs, sums, i, weight);
#pragma GCC unroll 16
    for (int m = 0; m < radius; ++m) ring[m] = ring[m + 1];
  }
}

// The sums of outputs 0 .. n - 1 of every channel from a chunk's pairs.
template <int kPairs>
BLUR512_INLINE void ChunkSums(const Areas& a, int n, const Pairs<kPairs>& p) {
  for (int ch = 0; ch < 4; ++ch)
    for (int parity = 0; parity < 2; ++parity)
      WalkParity<kPairs>(a.pairs + ch * kChunkPairs, a.sums + ch * kChunk, parity, n, p);
}

// Output i of a chunk as pixels: the third byte of each channel's sum in
// that channel's byte.
BLUR512_INLINE __m512i Packed(const __m512i* sums, int i) {
  const __m512i green = _mm512_set1_epi32(0xFF00);
  const __m512i red = _mm512_set1_epi32(0xFF0000), alpha = _mm512_set1_epi32(int32_t(0xFF000000u));
  __m512i sum[4];
  for (int ch = 0; ch < 4; ++ch) sum[ch] = _mm512_load_si512(sums + ch * kChunk + i);
  __m512i v = _mm512_srli_epi32(sum[0], 16);
  v = _mm512_ternarylogic_epi32(v, _mm512_srli_epi32(sum[1], 8), green, 0xF8);  // x | (y & m)
  v = _mm512_ternarylogic_epi32(v, sum[2], red, 0xF8);
  return _mm512_ternarylogic_epi32(v, _mm512_slli_epi32(sum[3], 8), alpha, 0xF8);
}

// Block b of a band's columns: image columns 16 b - kPad .. + 15, edges
// repeated, turned so that dst[i] holds column i of the sixteen rows.
BLUR512_FN void ColumnBlock(const uint32_t* const* rows, int w, int b, __m512i* dst) {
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
  Transpose16(r);
  for (int i = 0; i < 16; ++i) _mm512_store_si512(dst + i, r[i]);
}

struct StoredColumn {
  const __m512i* columns;
  BLUR512_INLINE __m512i operator()(int j) const { return _mm512_load_si512(columns + j); }
};

// The first pass for the band of rows y0 .. y0 + 15 (rows past the image
// repeat its last) into rows of a.across, a chunk of columns at a time; a
// chunk's columns start kPad left of its outputs, and the next chunk takes
// over its last two blocks.
template <int kPairs>
BLUR512_FN void AcrossBand(const uint32_t* pixels, ptrdiff_t stride, int w, int h, int y0, int span,
                           const Pairs<kPairs>& p, const Areas& a) {
  constexpr int radius = kPairs - 1;
  const uint32_t* rows[kBand];
  for (int l = 0; l < kBand; ++l) rows[l] = pixels + std::min(y0 + l, h - 1) * stride;
  const int rowsHere = std::min(kBand, h - y0);
  for (int x0 = 0; x0 < span; x0 += kChunk) {
    const int n = std::min(kChunk, span - x0);
    int b = 0;
    if (x0 > 0) {
      for (; b < 2 * kPad / 16; ++b)
        for (int i = 0; i < 16; ++i) a.columns[16 * b + i] = a.columns[kChunk + 16 * b + i];
    }
    for (; b < n / 16 + 2 * kPad / 16; ++b) ColumnBlock(rows, w, x0 / 16 + b, a.columns + 16 * b);
    BuildPairs(StoredColumn{a.columns + kPad - radius}, n + 2 * radius, a.pairs);
    ChunkSums<kPairs>(a, n, p);
    for (int x = 0; x < n; x += 16) {
      __m512i r[16];
      for (int i = 0; i < 16; ++i) r[i] = Packed(a.sums, x + i);
      Transpose16(r);
      for (int l = 0; l < rowsHere; ++l) _mm512_store_si512(AcrossRowAt(a, y0 + l, span) + x0 + x, r[l]);
    }
  }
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
template <int kPairs>
BLUR512_FN void DownChunk(uint32_t* pixels, ptrdiff_t stride, int w, int h, int r0, int r1, const Pairs<kPairs>& p,
                          const Areas& a, const uint32_t** rows) {
  constexpr int radius = kPairs - 1;
  const int span = (w + 15) & ~15, n = r1 - r0;
  for (int t = 0; t <= n + 2 * radius; ++t) rows[t] = AcrossRowAt(a, std::clamp(r0 + t - radius, 0, h - 1), span);
  for (int x = 0; x < w; x += 16) {
    const __mmask16 valid = __mmask16((1u << std::min(16, w - x)) - 1);
    BuildPairs(AcrossRow{rows, x}, n + 2 * radius, a.pairs);
    ChunkSums<kPairs>(a, n, p);
    for (int i = 0; i < n; ++i) _mm512_mask_storeu_epi32(pixels + (r0 + i) * stride + x, valid, Packed(a.sums, i));
  }
}

template <int kPairs>
BLUR512_FN void Blur(uint32_t* pixels, ptrdiff_t stride, int w, int h, const BlurWeights& weights,
                     std::vector<uint32_t>& scratch) {
  constexpr int radius = kPairs - 1;
  const Pairs<kPairs> p = PairsOf<kPairs>(weights);
  const int span = (w + 15) & ~15;
  // In 32-bit words: columns, pairs, sums, the first pass, and alignment.
  const size_t lanes = 16, columns = size_t(kChunk + 2 * kPad) * lanes, pairs = 4 * kChunkPairs * lanes;
  const size_t sums = 4 * kChunk * lanes;
  scratch.resize(columns + pairs + sums + size_t(span + 16) * kAcrossRows + 16);
  auto* base = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(scratch.data()) + 63) & ~uintptr_t(63));
  Areas a;
  a.columns = reinterpret_cast<__m512i*>(base);
  a.pairs = a.columns + kChunk + 2 * kPad;
  a.sums = a.pairs + 4 * kChunkPairs;
  a.across = reinterpret_cast<uint32_t*>(a.sums + 4 * kChunk);
  // The passes interleaved: a chunk of output rows goes down as soon as
  // the first pass has the rows it reads (up to radius below it), which
  // are then still in the second-level cache; the first pass never reads a
  // row the second has written, as its bands lie below.
  std::vector<const uint32_t*> rows(size_t(kChunk + 2 * radius + 1));
  int down = 0;
  for (int y0 = 0; y0 < h; y0 += kBand) {
    AcrossBand<kPairs>(pixels, stride, w, h, y0, span, p, a);
    const int done = std::min(h, y0 + kBand);
    for (int r1 = std::min(h, down + kChunk); down < h && (done == h || r1 + radius <= done);
         r1 = std::min(h, down + kChunk)) {
      DownChunk<kPairs>(pixels, stride, w, h, down, r1, p, a, rows.data());
      down = r1;
    }
  }
}

}  // namespace

bool BlurImageFits(const BlurWeights& weights) {
  static const bool cpu = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vnni");
  if (!cpu || weights.radius < 1 || weights.radius > kMaxRadius || !weights.weight) return false;
  uint32_t sum = 0;
  for (int k = 0; k <= 2 * weights.radius; ++k) {
    if (weights.weight[k] > 32767) return false;
    sum += weights.weight[k];
  }
  return sum == 65536;
}

void BlurImage(uint32_t* pixels, ptrdiff_t stride, int w, int h, const BlurWeights& weights,
               std::vector<uint32_t>& scratch) {
  switch (weights.radius) {
    case 1: return Blur<2>(pixels, stride, w, h, weights, scratch);
    case 2: return Blur<3>(pixels, stride, w, h, weights, scratch);
    case 3: return Blur<4>(pixels, stride, w, h, weights, scratch);
    case 4: return Blur<5>(pixels, stride, w, h, weights, scratch);
    case 5: return Blur<6>(pixels, stride, w, h, weights, scratch);
    case 6: return Blur<7>(pixels, stride, w, h, weights, scratch);
    case 7: return Blur<8>(pixels, stride, w, h, weights, scratch);
    default: return Blur<9>(pixels, stride, w, h, weights, scratch);
  }
}

}  // namespace Platform::Internal::EffectAvx512
