// The Gauss blur of a whole image at the AVX-512 level (BW and VNNI): the
// same bytes as the scalar reference, in about a third of the AVX2 blur's
// time.
//
// Both passes multiply pairs of taps at once (vpdpwssd: two 16-bit products
// added into a 32-bit sum, sixteen sums a step), each pair being one
// channel of two neighbouring pixels in the two halves of a 32-bit lane.
// What costs is not the multiplies but getting the neighbours beside each
// other: shifting a row by one pixel per tap took a shuffle or a misaligned
// load per tap and made most of the AVX2 blur's time. So each pass walks
// along its taps' direction with the taps spread over registers, one new
// register per step, the window moving by renaming:
//  - across: a band of sixteen rows is turned (16 x 16 transposes) so that a
//    register holds one column of the band, and the pairs of neighbouring
//    columns are split by channel; every output column of one channel is
//    then radius + 1 multiply-adds over the window, and the results are
//    packed to pixels and turned back into rows of an intermediate image,
//    rounded to bytes exactly as the reference stores its first pass;
//  - down: a column of sixteen pixels walks down the intermediate, one
//    channel at a time, pairing each row with the next, and each output
//    channel is written into the image with a byte-masked store.
// Every sum is 32768 plus the weighted taps, below 2^24, so its third byte
// is the rounded result.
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
// each side of a band (the widest window reaches kPad - 2 columns out).
constexpr int kBand = 16;
constexpr int kPad = 16;
constexpr int kMaxRadius = 8;
// Output columns of the first pass per chunk, and the pairs a chunk takes.
constexpr int kChunk = 64;
constexpr int kChunkPairs = kChunk + 2 * kMaxRadius + 2;
// Output rows of the second pass per run.
constexpr int kRun = 64;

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

// One output: 32768 + the window's pairs times their weights, pair m of the
// window in q[(kFirst + m) % kPairs] (the window is a ring of registers).
template <int kPairs, int kFirst = 0>
BLUR512_INLINE __m512i Window(const __m512i* q, const Pairs<kPairs>& p) {
  __m512i a = _mm512_set1_epi32(32768), b = _mm512_setzero_si512();
#pragma GCC unroll 16
  for (int m = 0; m < kPairs; m += 2) {
    a = _mm512_dpwssd_epi32(a, q[(kFirst + m) % kPairs], _mm512_set1_epi32(p.w[m]));
    if (m + 1 < kPairs) b = _mm512_dpwssd_epi32(b, q[(kFirst + m + 1) % kPairs], _mm512_set1_epi32(p.w[m + 1]));
  }
  return _mm512_add_epi32(a, b);
}

// Two outputs of a walk, i and i + 1, with the rings at step kStep: the
// window of output i is pairs i, i + 2, .., i + 2 radius, kept in the ring
// of the even outputs, that of i + 1 in the ring of the odd ones; each step
// brings one new pair into each ring in place of its oldest.
template <int kPairs, int kStep, class Source, class Sink>
BLUR512_INLINE void WalkStep(__m512i* even, __m512i* odd, Source& source, Sink& sink, int i,
                             const Pairs<kPairs>& p) {
  constexpr int radius = kPairs - 1, slot = (kStep + radius) % kPairs, first = kStep % kPairs;
  even[slot] = source(i + 2 * radius);
  odd[slot] = source(i + 2 * radius + 1);
  sink(i, Window<kPairs, first>(even, p));
  sink(i + 1, Window<kPairs, first>(odd, p));
}

template <int kPairs, class Source, class Sink, size_t... kSteps>
BLUR512_INLINE void WalkSteps(__m512i* even, __m512i* odd, Source& source, Sink& sink, int i,
                              const Pairs<kPairs>& p, std::index_sequence<kSteps...>) {
  (WalkStep<kPairs, int(kSteps)>(even, odd, source, sink, i + 2 * int(kSteps), p), ...);
}

// Outputs 0 .. n - 1 of a walk along one direction: source(t) gives pair t
// (called for t = 0, 1, 2, .. in order), sink(i, sum) takes output i. The
// main loop runs kPairs steps unrolled, so that the rings turn by renaming
// registers, not by moving them.
template <int kPairs, class Source, class Sink>
BLUR512_INLINE void Walk(Source& source, Sink& sink, int n, const Pairs<kPairs>& p) {
  __m512i even[kPairs], odd[kPairs];
#pragma GCC unroll 16
  for (int m = 0; m + 1 < kPairs; ++m) {
    even[m] = source(2 * m);
    odd[m] = source(2 * m + 1);
  }
  int i = 0;
  for (; i + 2 * kPairs <= n; i += 2 * kPairs)
    WalkSteps<kPairs>(even, odd, source, sink, i, p, std::make_index_sequence<size_t(kPairs)>());
  for (; i < n; i += 2) {
    WalkStep<kPairs, 0>(even, odd, source, sink, i, p);
#pragma GCC unroll 16
    for (int m = 0; m + 1 < kPairs; ++m) {
      even[m] = even[m + 1];
      odd[m] = odd[m + 1];
    }
  }
}

// The scratch areas of one blur, 64-byte aligned.
struct Areas {
  __m512i* columns;  // a chunk's columns, from kPad left of its outputs
  __m512i* pairs;    // per channel, a chunk's pairs of neighbouring columns
  __m512i* sums;     // per channel, the sums of a chunk's output columns
  uint32_t* across;  // the first pass's image: h rows of span pixels
};

// The first pass's walk: pairs from the chunk's pair area, sums into its
// sum area.
struct StoredPairs {
  const __m512i* pairs;
  BLUR512_INLINE __m512i operator()(int t) const { return _mm512_load_si512(pairs + t); }
};
struct SumsOut {
  __m512i* sums;
  BLUR512_INLINE void operator()(int i, __m512i sum) const { _mm512_store_si512(sums + i, sum); }
};

// Output columns x0 .. x0 + n - 1 of a band, a.columns[i] holding column
// x0 - kPad + i.
template <int kPairs>
BLUR512_FN void AcrossChunk(int x0, int n, int rowsHere, int y0, int span, const Pairs<kPairs>& p, const Areas& a) {
  constexpr int radius = kPairs - 1;
  // Pair i of each channel: columns j and j + 1, j = x0 + kPad - radius + i,
  // in the low and high halves of each lane; blue and red from the even
  // bytes, green and alpha from the odd.
  const __m512i evenBytes = _mm512_set1_epi32(0x00FF00FF), lowHalf = _mm512_set1_epi32(0xFFFF);
  const __m512i* column = a.columns + kPad - radius;
  __m512i even = _mm512_and_si512(_mm512_load_si512(column), evenBytes);
  __m512i odd = _mm512_and_si512(_mm512_srli_epi32(_mm512_load_si512(column), 8), evenBytes);
  for (int i = 0; i <= n + 2 * radius; ++i) {
    const __m512i c = _mm512_load_si512(column + i + 1);
    const __m512i nextEven = _mm512_and_si512(c, evenBytes);
    const __m512i nextOdd = _mm512_and_si512(_mm512_srli_epi32(c, 8), evenBytes);
    // (x & low) | y, and x | (y & ~low).
    _mm512_store_si512(a.pairs + i, _mm512_ternarylogic_epi32(even, _mm512_slli_epi32(nextEven, 16), lowHalf, 0xEC));
    _mm512_store_si512(a.pairs + kChunkPairs + i,
                       _mm512_ternarylogic_epi32(odd, _mm512_slli_epi32(nextOdd, 16), lowHalf, 0xEC));
    _mm512_store_si512(a.pairs + 2 * kChunkPairs + i,
                       _mm512_ternarylogic_epi32(_mm512_srli_epi32(even, 16), nextEven, lowHalf, 0xF4));
    _mm512_store_si512(a.pairs + 3 * kChunkPairs + i,
                       _mm512_ternarylogic_epi32(_mm512_srli_epi32(odd, 16), nextOdd, lowHalf, 0xF4));
    even = nextEven;
    odd = nextOdd;
  }
  // Each channel's outputs: column x takes every second pair from pair x.
  for (int ch = 0; ch < 4; ++ch) {
    StoredPairs source{a.pairs + ch * kChunkPairs};
    SumsOut sink{a.sums + ch * kChunk};
    Walk<kPairs>(source, sink, n, p);
  }
  // Packed to pixels (the third byte of each sum) and turned back into rows.
  const __m512i green = _mm512_set1_epi32(0xFF00), red = _mm512_set1_epi32(0xFF0000);
  const __m512i alpha = _mm512_set1_epi32(int32_t(0xFF000000u));
  for (int x = 0; x < n; x += 16) {
    __m512i r[16];
    for (int i = 0; i < 16; ++i) {
      __m512i v = _mm512_srli_epi32(_mm512_load_si512(a.sums + x + i), 16);
      v = _mm512_ternarylogic_epi32(v, _mm512_srli_epi32(_mm512_load_si512(a.sums + kChunk + x + i), 8), green, 0xF8);
      v = _mm512_ternarylogic_epi32(v, _mm512_load_si512(a.sums + 2 * kChunk + x + i), red, 0xF8);
      r[i] = _mm512_ternarylogic_epi32(v, _mm512_slli_epi32(_mm512_load_si512(a.sums + 3 * kChunk + x + i), 8),
                                       alpha, 0xF8);
    }
    Transpose16(r);
    for (int l = 0; l < rowsHere; ++l) _mm512_store_si512(a.across + size_t(y0 + l) * span + x0 + x, r[l]);
  }
}

// Block b of a band's columns: image columns 16 b - kPad .. + 15, edges
// repeated, turned so that dst[i] holds column i of the sixteen rows.
BLUR512_FN void ColumnBlock(const uint32_t* const* rows, int w, int b, __m512i* dst) {
  const int first = 16 * b - kPad;
  __m512i r[16];
  if (first >= 0 && first + 16 <= w) {
    for (int l = 0; l < kBand; ++l) r[l] = _mm512_loadu_si512(rows[l] + first);
  } else {
    alignas(64) uint32_t block[kBand][16];
    for (int l = 0; l < kBand; ++l)
      for (int i = 0; i < 16; ++i) block[l][i] = rows[l][std::clamp(first + i, 0, w - 1)];
    for (int l = 0; l < kBand; ++l) r[l] = _mm512_load_si512(block[l]);
  }
  Transpose16(r);
  for (int i = 0; i < 16; ++i) _mm512_store_si512(dst + i, r[i]);
}

// The first pass for the band of rows y0 .. y0 + 15 (rows past the image
// repeat its last) into rows of a.across, in chunks of kChunk output
// columns whose columns, pairs, sums and packed pixels stay in the
// first-level cache; a chunk's columns start kPad left of its outputs, and
// the next chunk takes over its last two blocks.
template <int kPairs>
BLUR512_FN void AcrossBand(const uint32_t* pixels, ptrdiff_t stride, int w, int h, int y0, int span,
                           const Pairs<kPairs>& p, const Areas& a) {
  const uint32_t* rows[kBand];
  for (int l = 0; l < kBand; ++l) rows[l] = pixels + std::min(y0 + l, h - 1) * stride;
  for (int x0 = 0; x0 < span; x0 += kChunk) {
    const int n = std::min(kChunk, span - x0);
    int b = 0;
    if (x0 > 0) {
      for (; b < 2 * kPad / 16; ++b)
        for (int i = 0; i < 16; ++i) a.columns[16 * b + i] = a.columns[kChunk + 16 * b + i];
    }
    for (; b < n / 16 + 2 * kPad / 16; ++b) ColumnBlock(rows, w, x0 / 16 + b, a.columns + 16 * b);
    AcrossChunk<kPairs>(x0, n, std::min(kBand, h - y0), y0, span, p, a);
  }
}

// Channel kChannel of a row moved to the third byte, nothing else kept.
template <int kChannel>
BLUR512_INLINE __m512i Lifted(const uint32_t* row) {
  const __m512i third = _mm512_set1_epi32(0xFF0000), v = _mm512_load_si512(row);
  if constexpr (kChannel == 0) return _mm512_and_si512(_mm512_slli_epi32(v, 16), third);
  else if constexpr (kChannel == 1) return _mm512_and_si512(_mm512_slli_epi32(v, 8), third);
  else if constexpr (kChannel == 2) return _mm512_and_si512(v, third);
  else return _mm512_and_si512(_mm512_srli_epi32(v, 8), third);
}

// A sum's third byte moved to byte kChannel.
template <int kChannel>
BLUR512_INLINE __m512i Placed(__m512i sum) {
  if constexpr (kChannel == 0) return _mm512_srli_epi32(sum, 16);
  else if constexpr (kChannel == 1) return _mm512_srli_epi32(sum, 8);
  else if constexpr (kChannel == 2) return sum;
  else return _mm512_slli_epi32(sum, 8);
}

// The pair of the row whose channel is in *last (third byte) and the next
// row; *last moves on to that row.
template <int kChannel>
BLUR512_INLINE __m512i NextPair(const uint32_t* nextRow, __m512i* last) {
  const __m512i l = Lifted<kChannel>(nextRow);
  const __m512i pair = _mm512_or_si512(_mm512_srli_epi32(*last, 16), l);
  *last = l;
  return pair;
}

// The second pass's walk over channel kChannel of sixteen columns: pair t
// holds rows[t] and rows[t + 1] (rows[t] is row t - radius of the first
// pass, rows past the ends repeating the edge rows), output i goes to row
// r0 + i of the image with a byte-masked store.
template <int kChannel>
struct RowPairs {
  const uint32_t* const* rows;
  int x;
  __m512i last;  // the channel of the row before the next pair's second
  BLUR512_INLINE __m512i operator()(int t) { return NextPair<kChannel>(rows[t + 1] + x, &last); }
};
template <int kChannel>
struct ChannelOut {
  uint32_t* pixels;
  ptrdiff_t stride;
  int n;
  __mmask64 bytes;
  BLUR512_INLINE void operator()(int i, __m512i sum) const {
    if (i < n) _mm512_mask_storeu_epi8(pixels + i * stride, bytes, Placed<kChannel>(sum));
  }
};

// Channel kChannel of the pixels at columns x .. x + 15 of rows r0 .. r1 - 1.
template <int kPairs, int kChannel>
BLUR512_FN void DownColumn(uint32_t* pixels, ptrdiff_t stride, int r0, int r1, const uint32_t* const* rows,
                           int x, __mmask64 valid, const Pairs<kPairs>& p) {
  RowPairs<kChannel> source{rows + r0, x, Lifted<kChannel>(rows[r0] + x)};
  ChannelOut<kChannel> sink{pixels + r0 * stride + x, stride, r1 - r0,
                            valid & (__mmask64(0x1111111111111111ull) << kChannel)};
  Walk<kPairs>(source, sink, r1 - r0, p);
}

template <int kPairs>
BLUR512_FN void Blur(uint32_t* pixels, ptrdiff_t stride, int w, int h, const BlurWeights& weights,
                     std::vector<uint32_t>& scratch) {
  constexpr int radius = kPairs - 1;
  const Pairs<kPairs> p = PairsOf<kPairs>(weights);
  const int span = (w + 15) & ~15, pw = kChunk + 2 * kPad;
  // In 32-bit words: columns, pairs, sums, the first pass, and alignment.
  const size_t lanes = 16, columns = size_t(pw) * lanes, pairs = 4 * kChunkPairs * lanes, sums = 4 * kChunk * lanes;
  scratch.resize(columns + pairs + sums + size_t(span) * h + 16);
  auto* base = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(scratch.data()) + 63) & ~uintptr_t(63));
  Areas a;
  a.columns = reinterpret_cast<__m512i*>(base);
  a.pairs = a.columns + pw;
  a.sums = a.pairs + 4 * kChunkPairs;
  a.across = reinterpret_cast<uint32_t*>(a.sums + 4 * kChunk);
  for (int y0 = 0; y0 < h; y0 += kBand) AcrossBand<kPairs>(pixels, stride, w, h, y0, span, p, a);
  // Row pointers of the down pass from radius rows above the image to
  // radius + 2 below (an odd last row reads one pair further).
  std::vector<const uint32_t*> rows(size_t(h + 2 * radius + 3));
  for (int t = 0; t < int(rows.size()); ++t)
    rows[size_t(t)] = a.across + size_t(std::clamp(t - radius, 0, h - 1)) * span;
  // Sixteen columns at a time, in runs of kRun rows, so that the four
  // channels' walks find the run's rows in the first-level cache.
  for (int x = 0; x < w; x += 16) {
    const int n = std::min(16, w - x);
    const __mmask64 valid = n == 16 ? ~__mmask64(0) : (__mmask64(1) << (4 * n)) - 1;
    for (int r0 = 0; r0 < h; r0 += kRun) {
      const int r1 = std::min(h, r0 + kRun);
      DownColumn<kPairs, 0>(pixels, stride, r0, r1, rows.data(), x, valid, p);
      DownColumn<kPairs, 1>(pixels, stride, r0, r1, rows.data(), x, valid, p);
      DownColumn<kPairs, 2>(pixels, stride, r0, r1, rows.data(), x, valid, p);
      DownColumn<kPairs, 3>(pixels, stride, r0, r1, rows.data(), x, valid, p);
    }
  }
}

}  // namespace

bool BlurImageFits(const BlurWeights& weights) {
  static const bool cpu = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vnni");
  if (!cpu || weights.radius < 1 || weights.radius > kMaxRadius || !weights.weight) return false;
  for (int k = 0; k <= 2 * weights.radius; ++k)
    if (weights.weight[k] > 32767) return false;
  return true;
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
