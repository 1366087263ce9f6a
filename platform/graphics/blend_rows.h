// Compositing of an image onto the draw target row by row through the blend
// kernels (blend_kernels.h). Internal to platform/graphics/.
#pragma once

#include <pixman.h>

#include "platform/graphics/blend_kernels.h"
#include "platform/graphics/image_store.h"

namespace Platform::Internal {

// An image to draw and how the target's pixels sample it.
struct SampledSource {
  SourcePixels pixels;
  bool opaque = false;  // the alpha channel is ignored (read as 255)
  // Target to source map; null: the source point (sx, sy) lies on the target
  // point (dx, dy) one to one.
  const pixman_transform_t* transform = nullptr;
  bool bilinear = false;
  bool tiled = false;  // repeats beyond its edges (else the edge pixels extend)
};

// The rectangle of one composite, already clipped to the target: target
// (dx, dy, w, h); (sx, sy) the source point drawn at (dx, dy) (with a
// transform, the point fed to it); (mx, my) the shape's point at (dx, dy).
struct CompositeArea {
  int sx = 0, sy = 0, mx = 0, my = 0, dx = 0, dy = 0, w = 0, h = 0;
};

// Coverage made row by row as a blend walks down its area instead of read
// from an a8 image (a transition makes its shape this way, so that the
// bytes stay in the first-level cache): Row(y) returns the shape's row y,
// x = 0 .. width - 1, valid until the next call.
class ShapeRows {
 public:
  ShapeRows(int width, int height) : width(width), height(height) {}
  virtual ~ShapeRows() = default;
  virtual const uint8_t* Row(int y) = 0;
  const int width, height;
};

// Blends the source onto the target (a8r8g8b8) with the optional shape
// (a8 coverage, its rows when shapeRows is given, or one covered span per
// row when spans is given; (mx, my) is the area's place in any of them) and
// mask layer (a8, target coordinates). False, with nothing drawn, when the
// row kernels cannot take this source (tiled, or untransformed but not
// covering the area); the caller then composites another way.
bool BlendRows(const SampledSource& source, const RowBlend& blend, pixman_image_t* shape,
               pixman_image_t* layer, pixman_image_t* target, const CompositeArea& area,
               ShapeRows* shapeRows = nullptr, const ConvexSpans* spans = nullptr);

// The point (x, y, 1) in 16.16 fixed point through a target-to-source map,
// rounded as pixman_transform_point_3d rounds it (inline: a call per row
// and chunk took a twelfth of a busy picture frame). False, like it, when a
// result leaves 32 bits.
bool MapFixedPoint(const pixman_transform_t& t, pixman_fixed_t x, pixman_fixed_t y, pixman_vector_t* out);

// A source of the region's pixels (opaque when its alpha must be ignored).
SampledSource SourceOf(const PixelRegion& region, bool transparent);

// Composites a source onto the draw target over the rectangle (dx, dy, w, h)
// with the current blend mode, parameter, tint and mask layer, as
// CompositeImage does: through the row kernels where the mode allows, else
// through pixman. (sx, sy) is the source point at (dx, dy) (with a transform,
// the point fed to it); shape is optional a8 coverage with (mx, my) its point
// at (dx, dy).
void CompositeSampled(const SampledSource& source, int sx, int sy, pixman_image_t* shape, int mx,
                      int my, int dx, int dy, int w, int h);

// The same with a shape of the source's size made row by row, drawn at
// (dx, dy): where the row kernels cannot blend, its rows are first written
// to an a8 image.
void CompositeSampledRows(const SampledSource& source, ShapeRows& shape, int dx, int dy);

// The same over a convex polygon's spans (already clipped to the target).
void CompositeSampledSpans(const SampledSource& source, const ConvexSpans& spans);

}  // namespace Platform::Internal
