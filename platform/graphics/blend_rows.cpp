// Row-by-row compositing through the blend kernels: the mask rows trimmed to
// their covered span (a turned picture covers a slanted band of its bounding
// box), the source fetched in chunks that stay in the first-level cache, then
// blended.
#include "platform/graphics/blend_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics/pass_look.h"

namespace Platform::Internal {
namespace {

constexpr int kChunk = 256;  // pixels fetched and blended at a time
constexpr int kStep = 32;    // pixels a step of the widest blend rows take
constexpr int32_t kFixedHalf = 1 << 15;

const uint8_t* MaskRow(pixman_image_t* mask, int x, int y) {
  auto* bits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(mask));
  return bits + size_t(y) * size_t(pixman_image_get_stride(mask)) + size_t(x);
}

uint32_t* TargetRow(pixman_image_t* target, int x, int y) {
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(target));
  return reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(pixman_image_get_stride(target))) + x;
}

// The first covered byte of mask[begin, end), and the end of the covered
// span, eight bytes a step first: a transition's shape often starts and ends
// its rows with long empty runs, and the byte-by-byte walk over them took
// about a sixth of a transition frame.
int FirstCovered(const uint8_t* mask, int begin, int end) {
  for (uint64_t word; begin + 8 <= end; begin += 8) {
    std::memcpy(&word, mask + begin, 8);
    if (word != 0) break;
  }
  while (begin < end && mask[begin] == 0) ++begin;
  return begin;
}

int EndOfCovered(const uint8_t* mask, int begin, int end) {
  for (uint64_t word; end - 8 >= begin; end -= 8) {
    std::memcpy(&word, mask + end - 8, 8);
    if (word != 0) break;
  }
  while (end > begin && mask[end - 1] == 0) --end;
  return end;
}

int32_t ToFixed(int v) { return int32_t(uint32_t(v) << 16); }

// Nearest source index of a 16.16 coordinate, the edge pixels extended (an
// exact half rounds down).
int NearestIndex(int32_t fixed, int size) {
  return std::clamp(int32_t(uint32_t(fixed) - 1u) >> 16, 0, size - 1);
}

// The source columns of a stretch (a map without turning) and the last
// source row fetched through them.
struct StretchColumns {
  bool ready = false;
  std::vector<int32_t> columns;  // per target column of the area
  std::vector<uint32_t> row;     // fetched pixels, per target column
  int rowY = -1, rowBegin = 0, rowEnd = 0;

  void Prepare(const pixman_transform_t& t, const SourcePixels& px, const CompositeArea& a) {
    pixman_vector_t v;
    if (!MapFixedPoint(t, ToFixed(a.sx) + kFixedHalf, ToFixed(a.sy) + kFixedHalf, &v)) return;
    columns.resize(size_t(a.w));
    row.resize(size_t(a.w));
    uint32_t x = uint32_t(v.vector[0]);
    for (int i = 0; i < a.w; ++i, x += uint32_t(t.matrix[0][0]))
      columns[size_t(i)] = NearestIndex(int32_t(x), px.width);
    ready = true;
  }

  // The fetched row for source point row sy over [begin, end); null when the
  // map fails there.
  const uint32_t* Row(const BlendKernels& k, const pixman_transform_t& t, const SourcePixels& px,
                      int sy, int begin, int end) {
    pixman_vector_t v;
    if (!MapFixedPoint(t, kFixedHalf, ToFixed(sy) + kFixedHalf, &v)) return nullptr;
    const int y = NearestIndex(v.vector[1], px.height);
    if (y != rowY || begin < rowBegin || end > rowEnd) {
      auto* source = reinterpret_cast<const uint32_t*>(px.bits + size_t(y) * size_t(px.stride));
      k.fetchColumns(row.data() + begin, source, px.width, columns.data() + begin, end - begin);
      rowY = y;
      rowBegin = begin;
      rowEnd = end;
    }
    return row.data();
  }
};

}  // namespace

bool MapFixedPoint(const pixman_transform_t& t, pixman_fixed_t x, pixman_fixed_t y, pixman_vector_t* out) {
  // Whole and fractional parts multiplied apart, the fractional sums rounded
  // once at the end.
  const int64_t in[3] = {x, y, 1 << 16};
  bool fits = true;
  for (int i = 0; i < 3; ++i) {
    int64_t whole = 0, fraction = 0;
    for (int j = 0; j < 3; ++j) {
      whole += int64_t(t.matrix[i][j]) * (in[j] >> 16);
      fraction += int64_t(t.matrix[i][j]) * (in[j] & 0xFFFF);
    }
    const int64_t r = whole + ((fraction + 0x8000) >> 16);
    out->vector[i] = pixman_fixed_t(uint32_t(uint64_t(r)));
    fits = fits && r == int64_t(out->vector[i]);
  }
  return fits;
}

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
               pixman_image_t* layer, pixman_image_t* target, const CompositeArea& a,
               ShapeRows* shapeRows, const ConvexSpans* spans) {
  const SourcePixels& px = source.pixels;
  if (source.tiled || !px.bits || px.width <= 0 || px.height <= 0) return false;
  if (!source.transform &&
      (a.sx < 0 || a.sy < 0 || a.sx + a.w > px.width || a.sy + a.h > px.height))
    return false;
  const BlendKernels& k = ActiveBlendKernels();
  const pixman_transform_t* t = source.transform;
  // A stretch without turning samples the same source column in every row
  // and, when enlarged, the same source row in several rows: the columns are
  // worked out once and a fetched row is kept while the source row repeats.
  StretchColumns stretch;
  if (t && !source.bilinear && t->matrix[0][1] == 0 && t->matrix[1][0] == 0)
    stretch.Prepare(*t, px, a);
  uint32_t fetched[kChunk];
  uint8_t combined[kChunk];
  // A copy of the largest image into a picture's filter copy took 2 s at
  // the reference kernels, deaf to a close: the rows stop once the program
  // is asked to end (what they leave half drawn is never shown: the frame
  // loop ends before the next present).
  PassLook look;
  for (int j = 0; j < a.h && !look.Stop(size_t(a.w) * sizeof(uint32_t)); ++j) {
    const uint8_t* shapeRow = shapeRows ? shapeRows->Row(a.my + j) + a.mx
                              : shape   ? MaskRow(shape, a.mx, a.my + j)
                                        : nullptr;
    const uint8_t* layerRow = layer ? MaskRow(layer, a.dx, a.dy + j) : nullptr;
    // Only the span between the first and last covered pixel is walked.
    const uint8_t* trim = shapeRow ? shapeRow : layerRow;
    int begin = 0, end = a.w;
    if (spans) {
      // Covered whole between the span's ends: no mask but the layer's, and
      // no widening (the kernels take the row's ends themselves).
      const size_t row = size_t(a.my + j);
      begin = std::max(spans->begin[row] - a.mx, 0);
      end = std::min(spans->end[row] - a.mx, a.w);
      if (begin >= end) continue;
    } else if (trim) {
      begin = FirstCovered(trim, begin, end);
      end = EndOfCovered(trim, begin, end);
      if (begin == end) continue;
      // Widened to whole steps of the widest kernels: the pixels added are
      // uncovered, so they keep their bytes, and a row no longer ends in a
      // short run through the narrower kernels (about a fourteenth of a
      // transition frame).
      begin &= ~(kStep - 1);
      end = std::min(a.w, (end + kStep - 1) & ~(kStep - 1));
    }
    if (begin == end) continue;
    const uint32_t* stretchRow = stretch.ready ? stretch.Row(k, *t, px, a.sy + j, begin, end) : nullptr;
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
      } else if (stretchRow) {
        src = stretchRow + c;
      } else {
        // The centre of the first pixel mapped as the reproduced arithmetic
        // maps it; the walk then steps by the map's first column.
        pixman_vector_t v;
        if (!MapFixedPoint(*t, ToFixed(a.sx + c) + kFixedHalf, ToFixed(a.sy + j) + kFixedHalf, &v)) continue;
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
