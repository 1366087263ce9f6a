// The row kernels of the image blends (source fetch and blend onto the
// target row) in a scalar reference and SSE4.1 / AVX2 / AVX-512 versions, and
// the choice among them. Internal to platform/graphics/.
//
// Every version gives the same bytes as the scalar one (a test compares them
// on random images); the scalar one keeps the arithmetic of the pixman
// operations the draws used before: x * y / 255 rounded as
// t = x * y + 128, (t + (t >> 8)) >> 8, sums saturating at 255, 16.16 fixed
// source coordinates and 7-bit bilinear weights.
#pragma once

#include <cstdint>

#include "platform/core/cpu_features.h"

namespace Platform::Internal {

// x * y / 255, rounded (the blends' one multiplication).
inline uint32_t MulUn8(uint32_t x, uint32_t y) {
  uint32_t t = x * y + 0x80;
  return ((t >> 8) + t) >> 8;
}

enum class RowOp : uint8_t { kOver, kAdd };

// What one blend row does with each source pixel s (premultiplied ARGB):
//  1. opaqueSource: s's alpha reads as 255 (an image drawn without alpha);
//  2. scaled: each channel times factor[c] / 255 (blue, green, red, alpha:
//     the tint times the opacity, and the opacity);
//  3. with a mask row: all channels times mask[i] / 255;
//  4. kOver: d = s + d * (255 - alpha(s)) / 255; kAdd: d = d + s; per
//     channel, saturating at 255.
struct RowBlend {
  RowOp op = RowOp::kOver;
  bool opaqueSource = false;
  bool scaled = false;
  uint8_t factor[4] = {255, 255, 255, 255};
};

// Premultiplied a8r8g8b8 pixels of a source.
struct SourcePixels {
  const uint8_t* bits = nullptr;
  int stride = 0;  // bytes per row
  int width = 0, height = 0;
};

// A walk through the source in 16.16 fixed point: pixel i of a row samples
// (x + i * ux, y + i * uy). Coordinates outside the source take the nearest
// edge pixel.
struct SourceWalk {
  int32_t x = 0, y = 0, ux = 0, uy = 0;
};

struct BlendKernels {
  // Blends n source pixels onto dst (mask may be null: full coverage).
  void (*blendRow)(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int n,
                   const RowBlend& blend);
  // n pixels by nearest sampling: pixel (floor(x - e), floor(y - e)) with
  // e = 1/65536, so an exact half rounds down.
  void (*fetchNearest)(uint32_t* out, const SourcePixels& source, SourceWalk walk, int n);
  // n pixels by bilinear sampling of the four pixels around (x - 1/2, y - 1/2).
  void (*fetchBilinear)(uint32_t* out, const SourcePixels& source, SourceWalk walk, int n);
  // out[i] = row[columns[i]] for n pixels (columns within 0 .. width - 1):
  // one source row through precomputed columns, as a stretch samples it.
  void (*fetchColumns)(uint32_t* out, const uint32_t* row, int width, const int32_t* columns,
                       int n);
};

// The kernels of one level (the best lower one this CPU runs when it lacks
// the level asked for).
const BlendKernels& BlendKernelsFor(SimdLevel level);

// The kernels the draws use: chosen once at start-up, the best this CPU
// runs, or the level RUNNER_BLEND_KERNELS names (scalar, sse41, avx2,
// avx512).
const BlendKernels& ActiveBlendKernels();
SimdLevel ActiveBlendLevel();
// Chooses the level for the following draws (tests and benchmarks compare
// the levels with it); a level this CPU lacks gives the best lower one.
void SetBlendLevel(SimdLevel level);

// The pixman composites instead of the row kernels (the arithmetic the row
// kernels reproduce; tests compare against it). Off by default.
void SetPixmanBlends(bool on);
bool PixmanBlends();

namespace BlendScalar {
extern const BlendKernels kKernels;
}
namespace BlendSse41 {
extern const BlendKernels kKernels;
}
namespace BlendAvx2 {
extern const BlendKernels kKernels;
}
namespace BlendAvx512 {
extern const BlendKernels kKernels;
}

}  // namespace Platform::Internal
