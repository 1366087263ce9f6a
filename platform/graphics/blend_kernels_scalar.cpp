// The scalar reference row kernels: one pixel at a time, the arithmetic every
// faster version must match byte for byte.
#include <algorithm>

#include "platform/graphics/blend_kernels.h"

namespace Platform::Internal::BlendScalar {
namespace {

constexpr int32_t kFixedOne = 1 << 16;
// Taken off before the shift down to a whole index, so a coordinate exactly on a pixel boundary
// picks the lower pixel: 0x20000 gives 1, 0x20001 gives 2.
constexpr int32_t kFixedEpsilon = 1;
constexpr int kBilinearBits = 7;  // weights 0..128

// Each byte is summed and capped apart, so no carry reaches the next channel: 200 + 100 gives 255.
uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t c = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    r |= std::min(c, 255u) << shift;
  }
  return r;
}

uint32_t MulChannels(uint32_t p, const uint8_t factor[4]) {
  uint32_t r = 0;
  for (int c = 0; c < 4; ++c) r |= MulUn8((p >> (8 * c)) & 0xFF, factor[c]) << (8 * c);
  return r;
}

uint32_t MulAll(uint32_t p, uint32_t m) {
  const uint8_t f[4] = {uint8_t(m), uint8_t(m), uint8_t(m), uint8_t(m)};
  return MulChannels(p, f);
}

void BlendRow(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n, const RowBlend& b) {
  const uint32_t alphaIn = b.opaqueSource ? 0xFF000000u : 0;
  for (int i = 0; i < n; ++i) {
    // Alpha is filled in before the factors and mask apply, so they scale it too and the target's
    // share below follows: opaque under mask 128 leaves alpha 128, and the target keeps 127/255.
    uint32_t s = src[i] | alphaIn;
    if (b.scaled) s = MulChannels(s, b.factor);
    if (mask) s = MulAll(s, mask[i]);
    if (b.op == RowOp::kAdd) {
      dst[i] = SaturatingAdd(dst[i], s);
    } else {
      dst[i] = SaturatingAdd(MulAll(dst[i], 255 - (s >> 24)), s);
    }
  }
}

// Needs size of at least 1, since std::clamp is undefined when its upper bound is below its lower.
int Clamp(int v, int size) { return std::clamp(v, 0, size - 1); }

// Fixed-point sums wrap as the 32-bit sums of the arithmetic reproduced do.
int32_t Plus(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

const uint32_t* Row(const SourcePixels& s, int y) {
  return reinterpret_cast<const uint32_t*>(s.bits + size_t(y) * size_t(s.stride));
}

void FetchNearest(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  for (int i = 0; i < n; ++i) {
    int x = Clamp(Plus(w.x, -kFixedEpsilon) >> 16, s.width);
    int y = Clamp(Plus(w.y, -kFixedEpsilon) >> 16, s.height);
    out[i] = Row(s, y)[x];
    w.x = Plus(w.x, w.ux);
    w.y = Plus(w.y, w.uy);
  }
}

void FetchBilinear(uint32_t* out, const SourcePixels& s, SourceWalk w, int n) {
  constexpr int32_t kRange = 1 << kBilinearBits;
  for (int i = 0; i < n; ++i) {
    // Pixel centres lie at halves: 1.5 becomes 1.0, which is column 1 with dx 0.
    int32_t fx = Plus(w.x, -kFixedOne / 2), fy = Plus(w.y, -kFixedOne / 2);
    int32_t dx = (fx >> (16 - kBilinearBits)) & (kRange - 1);
    int32_t dy = (fy >> (16 - kBilinearBits)) & (kRange - 1);
    int x1 = fx >> 16, y1 = fy >> 16;
    // The right and lower neighbours come from the unclamped index. At coordinate 0, x1 is -1 and
    // both columns clamp to 0; clamping x1 first would blend in column 1.
    int x2 = Clamp(x1 + 1, s.width), y2 = Clamp(y1 + 1, s.height);
    x1 = Clamp(x1, s.width);
    y1 = Clamp(y1, s.height);
    const uint32_t tl = Row(s, y1)[x1], tr = Row(s, y1)[x2];
    const uint32_t bl = Row(s, y2)[x1], br = Row(s, y2)[x2];
    const uint32_t wtl = uint32_t((kRange - dx) * (kRange - dy)), wtr = uint32_t(dx * (kRange - dy));
    const uint32_t wbl = uint32_t((kRange - dx) * dy), wbr = uint32_t(dx * dy);
    uint32_t r = 0;
    for (int c = 0; c < 32; c += 8) {
      uint32_t sum = ((tl >> c) & 0xFF) * wtl + ((tr >> c) & 0xFF) * wtr + ((bl >> c) & 0xFF) * wbl +
                     ((br >> c) & 0xFF) * wbr;
      // The four weights add up to 128 * 128 = 16384, so shifting by 14 divides by their total,
      // rounding down.
      r |= (sum >> (2 * kBilinearBits)) << c;
    }
    out[i] = r;
    w.x = Plus(w.x, w.ux);
    w.y = Plus(w.y, w.uy);
  }
}

// Indices are used unchecked, so the caller clamps them to the row beforehand.
void FetchColumns(uint32_t* out, const uint32_t* row, int, const int32_t* columns, int n) {
  for (int i = 0; i < n; ++i) out[i] = row[columns[i]];
}

}  // namespace

const BlendKernels kKernels = {BlendRow, FetchNearest, FetchBilinear, FetchColumns};

}  // namespace Platform::Internal::BlendScalar
