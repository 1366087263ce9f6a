// Row-by-row compositing through the blend kernels: the mask rows trimmed to
// their covered span (a turned picture covers a slanted band of its bounding
// box), the source fetched in chunks that stay in the first-level cache, then
// blended.
#include "platform/graphics/blend_rows.h"

#include <algorithm>

namespace Platform::Internal {
namespace {

constexpr int kChunk = 256;  // pixels fetched and blended at a time
constexpr int32_t kFixedHalf = 1 << 15;

const uint8_t* MaskRow(pixman_image_t* mask, int x, int y) {
  auto* bits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(mask));
  return bits + size_t(y) * size_t(pixman_image_get_stride(mask)) + size_t(x);
}

uint32_t* TargetRow(pixman_image_t* target, int x, int y) {
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(target));
  return reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(pixman_image_get_stride(target))) + x;
}

int32_t ToFixed(int v) { return int32_t(uint32_t(v) << 16); }

}  // namespace

SampledSource SourceOf(const PixelRegion& r, bool transparent) {
  SampledSource s;
  auto* bits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(r.pixels));
  s.pixels.stride = pixman_image_get_stride(r.pixels);
  s.pixels.bits = bits + size_t(r.y) * size_t(s.pixels.stride) + size_t(r.x) * 4;
  s.pixels.width = r.width;
  s.pixels.height = r.height;
  s.opaque = !transparent;
  return s;
}

bool BlendRows(const SampledSource& source, const RowBlend& blend, pixman_image_t* shape,
               pixman_image_t* layer, pixman_image_t* target, const CompositeArea& a) {
  const SourcePixels& px = source.pixels;
  if (source.tiled || !px.bits || px.width <= 0 || px.height <= 0) return false;
  if (!source.transform &&
      (a.sx < 0 || a.sy < 0 || a.sx + a.w > px.width || a.sy + a.h > px.height))
    return false;
  const BlendKernels& k = ActiveBlendKernels();
  const pixman_transform_t* t = source.transform;
  uint32_t fetched[kChunk];
  uint8_t combined[kChunk];
  for (int j = 0; j < a.h; ++j) {
    const uint8_t* shapeRow = shape ? MaskRow(shape, a.mx, a.my + j) : nullptr;
    const uint8_t* layerRow = layer ? MaskRow(layer, a.dx, a.dy + j) : nullptr;
    // Only the span between the first and last covered pixel is walked.
    const uint8_t* trim = shapeRow ? shapeRow : layerRow;
    int begin = 0, end = a.w;
    if (trim) {
      while (begin < end && trim[begin] == 0) ++begin;
      while (end > begin && trim[end - 1] == 0) --end;
    }
    uint32_t* dst = TargetRow(target, a.dx, a.dy + j);
    for (int c = begin; c < end; c += kChunk) {
      const int n = std::min(kChunk, end - c);
      const uint8_t* mask = shapeRow ? shapeRow + c : layerRow ? layerRow + c : nullptr;
      if (shapeRow && layerRow) {
        for (int i = 0; i < n; ++i) combined[i] = uint8_t(MulUn8(shapeRow[c + i], layerRow[c + i]));
        mask = combined;
      }
      const uint32_t* src;
      if (!t) {
        src = reinterpret_cast<const uint32_t*>(px.bits + size_t(a.sy + j) * size_t(px.stride)) +
              (a.sx + c);
      } else {
        // The centre of the first pixel mapped as the reproduced arithmetic
        // maps it; the walk then steps by the map's first column.
        pixman_vector_t v = {{ToFixed(a.sx + c) + kFixedHalf, ToFixed(a.sy + j) + kFixedHalf,
                              1 << 16}};
        if (!pixman_transform_point_3d(t, &v)) continue;
        SourceWalk walk{v.vector[0], v.vector[1], t->matrix[0][0], t->matrix[1][0]};
        (source.bilinear ? k.fetchBilinear : k.fetchNearest)(fetched, px, walk, n);
        src = fetched;
      }
      k.blendRow(dst + c, src, mask, n, blend);
    }
  }
  return true;
}

}  // namespace Platform::Internal
