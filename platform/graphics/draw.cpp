// The draw state and the compositing of every draw onto the draw target:
// blend modes, parameter, tint, sampling and the mask layer, and the image
// draws (plain, stretched, region, rotated, quad, tiled).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/graphics.h"
#include "platform/graphics/blend_rows.h"
#include "platform/graphics/effect_kernels.h"
#include "platform/graphics/image_store.h"
#include "platform/graphics/surface.h"

namespace Platform::Internal {
namespace {

struct DrawState {
  int mode = kBlendNone;
  int parameter = 255;
  int tint[3] = {255, 255, 255};
  int sampling = 0;
};

DrawState& Draw() {
  static DrawState state;
  return state;
}

bool TintIsWhite() {
  const DrawState& s = Draw();
  return s.tint[0] == 255 && s.tint[1] == 255 && s.tint[2] == 255;
}

// Opacity the current mode applies (the copy mode ignores the parameter).
int EffectiveOpacity() {
  const DrawState& s = Draw();
  return s.mode == kBlendNone ? 255 : s.parameter;
}

pixman_op_t PixmanOp(int mode) {
  switch (mode) {
    case kBlendAdd:
      return PIXMAN_OP_ADD;
    case kBlendMultiply:
    case kBlendMultiplyAlpha:
      return PIXMAN_OP_MULTIPLY;
    default:
      return PIXMAN_OP_OVER;
  }
}

uint16_t Wide(uint32_t v) { return uint16_t(v * 257); }

// Clips the destination rectangle to the target and moves the source and
// mask points along. False when nothing is left. The destination may lie
// anywhere an int holds: a rectangle wholly off the target is left before
// any point moves (moving one by INT32_MIN overflowed).
bool ClipToTarget(pixman_image_t* target, int* sx, int* sy, int* mx, int* my, int* dx, int* dy,
                  int* w, int* h) {
  int tw = pixman_image_get_width(target), th = pixman_image_get_height(target);
  if (*w <= 0 || *h <= 0 || *dx >= tw || *dy >= th || int64_t{*dx} + *w <= 0 || int64_t{*dy} + *h <= 0)
    return false;
  if (*dx < 0) {
    *w += *dx;
    *sx -= *dx;
    *mx -= *dx;
    *dx = 0;
  }
  if (*dy < 0) {
    *h += *dy;
    *sy -= *dy;
    *my -= *dy;
    *dy = 0;
  }
  if (*dx + *w > tw) *w = tw - *dx;
  if (*dy + *h > th) *h = th - *dy;
  return *w > 0 && *h > 0;
}

// The shape coverage combined with the mask layer. *owned is set when a
// temporary was made (the caller unrefs it).
pixman_image_t* CombinedMask(pixman_image_t* shape, int* mx, int* my, int dx, int dy, int w, int h,
                             pixman_image_t** owned) {
  *owned = nullptr;
  pixman_image_t* layer = ActiveMaskCoverage();
  if (!layer) return shape;
  if (!shape) {
    *mx = dx;
    *my = dy;
    return layer;
  }
  pixman_image_t* temp = pixman_image_create_bits(PIXMAN_a8, w, h, nullptr, 0);
  if (!temp) return shape;
  pixman_image_composite32(PIXMAN_OP_SRC, shape, nullptr, temp, *mx, *my, 0, 0, 0, 0, w, h);
  pixman_image_composite32(PIXMAN_OP_IN_REVERSE, layer, nullptr, temp, dx, dy, 0, 0, 0, 0, w, h);
  *owned = temp;
  *mx = 0;
  *my = 0;
  return temp;
}

// dest = max(0, dest - source) per colour channel; the alpha stays.
void SubtractOnto(pixman_image_t* source, pixman_image_t* target, int dx, int dy, int w, int h) {
  auto* sbits = reinterpret_cast<uint8_t*>(pixman_image_get_data(source));
  int sstride = pixman_image_get_stride(source);
  auto* dbits = reinterpret_cast<uint8_t*>(pixman_image_get_data(target));
  int dstride = pixman_image_get_stride(target);
  for (int j = 0; j < h; ++j) {
    auto* s = reinterpret_cast<const uint8_t*>(sbits + size_t(j) * sstride);
    auto* d = dbits + size_t(dy + j) * dstride + size_t(dx) * 4;
    for (int i = 0; i < w * 4; ++i) {
      // Byte 3 of each pixel is the alpha; it is kept.
      int v = d[i] - ((i & 3) == 3 ? 0 : s[i]);
      d[i] = uint8_t(v < 0 ? 0 : v);
    }
  }
}

// Premultiplied colours inverted: c = a - c.
void InvertColours(pixman_image_t* image) {
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
  int stride = pixman_image_get_stride(image);
  int w = pixman_image_get_width(image), h = pixman_image_get_height(image);
  for (int j = 0; j < h; ++j) {
    auto* row = reinterpret_cast<uint32_t*>(bits + size_t(j) * stride);
    for (int i = 0; i < w; ++i) {
      uint32_t p = row[i];
      uint32_t a = p >> 24;
      uint32_t r = a - ((p >> 16) & 0xFF), g = a - ((p >> 8) & 0xFF), b = a - (p & 0xFF);
      row[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
}

}  // namespace

void CompositeImage(pixman_image_t* source, int sx, int sy, pixman_image_t* shape, int mx, int my,
                    int dx, int dy, int w, int h) {
  pixman_image_t* target = DrawTargetPixels();
  if (!target || !source) return;
  if (!ClipToTarget(target, &sx, &sy, &mx, &my, &dx, &dy, &w, &h)) return;
  const int mode = Draw().mode;
  const int op = EffectiveOpacity();
  if (op <= 0) return;
  const bool hasMask = shape || ActiveMaskCoverage();
  const bool needTemp = !TintIsWhite() || mode == kBlendInvertSource || mode == kBlendSubtract ||
                        (op < 255 && hasMask);
  pixman_image_t* ownedMask = nullptr;
  if (!needTemp) {
    pixman_image_t* mask = CombinedMask(shape, &mx, &my, dx, dy, w, h, &ownedMask);
    pixman_image_t* opacity = nullptr;
    if (!mask && op < 255) {
      pixman_color_t c = {0, 0, 0, Wide(op)};
      opacity = pixman_image_create_solid_fill(&c);
      mask = opacity;
      mx = my = 0;
    }
    pixman_image_composite32(PixmanOp(mode), source, mask, target, sx, sy, mx, my, dx, dy, w, h);
    if (opacity) pixman_image_unref(opacity);
    if (ownedMask) pixman_image_unref(ownedMask);
    return;
  }
  // Tint and opacity go into a temporary copy of the placed source.
  pixman_image_t* temp = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0);
  if (!temp) return;
  const DrawState& s = Draw();
  pixman_color_t ca = {Wide(uint32_t(s.tint[0]) * op / 255), Wide(uint32_t(s.tint[1]) * op / 255),
                       Wide(uint32_t(s.tint[2]) * op / 255), Wide(op)};
  pixman_image_t* caMask = nullptr;
  if (!(TintIsWhite() && op == 255)) {
    caMask = pixman_image_create_solid_fill(&ca);
    pixman_image_set_component_alpha(caMask, 1);
  }
  pixman_image_composite32(PIXMAN_OP_SRC, source, caMask, temp, sx, sy, 0, 0, 0, 0, w, h);
  if (caMask) pixman_image_unref(caMask);
  if (mode == kBlendInvertSource) InvertColours(temp);
  pixman_image_t* mask = CombinedMask(shape, &mx, &my, dx, dy, w, h, &ownedMask);
  if (mode == kBlendSubtract) {
    if (mask) pixman_image_composite32(PIXMAN_OP_IN_REVERSE, mask, nullptr, temp, mx, my, 0, 0, 0, 0, w, h);
    SubtractOnto(temp, target, dx, dy, w, h);
  } else {
    pixman_image_composite32(PixmanOp(mode), temp, mask, target, 0, 0, mx, my, dx, dy, w, h);
  }
  if (ownedMask) pixman_image_unref(ownedMask);
  pixman_image_unref(temp);
}

namespace {

// The modes the row kernels blend: everything that composites as a plain
// "over" or "add" (unknown codes blend like alpha).
bool RowKernelsBlend(int mode) {
  return mode != kBlendSubtract && mode != kBlendMultiply && mode != kBlendMultiplyAlpha &&
         mode != kBlendInvertSource;
}

// A pixman view of a sampled source (unref when done).
pixman_image_t* PixmanView(const SampledSource& source) {
  const SourcePixels& p = source.pixels;
  pixman_image_t* view = pixman_image_create_bits(
      source.opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, p.width, p.height,
      reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(p.bits)), p.stride);
  if (!view || !source.transform) return view;
  pixman_image_set_transform(view, source.transform);
  pixman_image_set_filter(view, source.bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                          nullptr, 0);
  pixman_image_set_repeat(view, source.tiled ? PIXMAN_REPEAT_NORMAL : PIXMAN_REPEAT_PAD);
  return view;
}

// The current blend as the row kernels take it; false when they cannot.
bool CurrentRowBlend(const SampledSource& source, int op, RowBlend* blend) {
  const DrawState& s = Draw();
  if (PixmanBlends() || !RowKernelsBlend(s.mode)) return false;
  blend->op = s.mode == kBlendAdd ? RowOp::kAdd : RowOp::kOver;
  blend->opaqueSource = source.opaque;
  // The tint's factors are rounded down before they scale, as the
  // component-alpha composite this replaces rounded them.
  if (!TintIsWhite() || op < 255) {
    blend->scaled = true;
    for (int c = 0; c < 3; ++c) blend->factor[2 - c] = uint8_t(uint32_t(s.tint[c]) * op / 255);
    blend->factor[3] = uint8_t(op);
  }
  return true;
}

}  // namespace

void CompositeSampled(const SampledSource& source, int sx, int sy, pixman_image_t* shape, int mx,
                      int my, int dx, int dy, int w, int h) {
  pixman_image_t* target = DrawTargetPixels();
  if (!target || !source.pixels.bits) return;
  if (!ClipToTarget(target, &sx, &sy, &mx, &my, &dx, &dy, &w, &h)) return;
  const int op = EffectiveOpacity();
  if (op <= 0) return;
  RowBlend blend;
  if (CurrentRowBlend(source, op, &blend)) {
    CompositeArea area{sx, sy, mx, my, dx, dy, w, h};
    if (BlendRows(source, blend, shape, ActiveMaskCoverage(), target, area)) return;
  }
  pixman_image_t* view = PixmanView(source);
  if (!view) return;
  CompositeImage(view, sx, sy, shape, mx, my, dx, dy, w, h);
  pixman_image_unref(view);
}

void CompositeSampledRows(const SampledSource& source, ShapeRows& shape, int dx, int dy) {
  pixman_image_t* target = DrawTargetPixels();
  if (!target || !source.pixels.bits) return;
  int sx = 0, sy = 0, mx = 0, my = 0, cx = dx, cy = dy, w = shape.width, h = shape.height;
  if (!ClipToTarget(target, &sx, &sy, &mx, &my, &cx, &cy, &w, &h)) return;
  const int op = EffectiveOpacity();
  if (op <= 0) return;
  RowBlend blend;
  if (CurrentRowBlend(source, op, &blend)) {
    CompositeArea area{sx, sy, mx, my, cx, cy, w, h};
    if (BlendRows(source, blend, nullptr, ActiveMaskCoverage(), target, area, &shape)) return;
  }
  pixman_image_t* image = pixman_image_create_bits_no_clear(PIXMAN_a8, shape.width, shape.height, nullptr, 0);
  if (!image) return;
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(image));
  const int stride = pixman_image_get_stride(image);
  for (int j = 0; j < shape.height; ++j) std::memcpy(bits + size_t(j) * stride, shape.Row(j), size_t(shape.width));
  CompositeSampled(source, 0, 0, image, 0, 0, dx, dy, shape.width, shape.height);
  pixman_image_unref(image);
}

void CompositeColor(uint32_t straightArgb, pixman_image_t* shape, int mx, int my, int dx, int dy,
                    int w, int h) {
  pixman_image_t* target = DrawTargetPixels();
  if (!target) return;
  int sx = 0, sy = 0;
  if (!ClipToTarget(target, &sx, &sy, &mx, &my, &dx, &dy, &w, &h)) return;
  const DrawState& s = Draw();
  const int op = EffectiveOpacity();
  uint32_t a = (straightArgb >> 24) * uint32_t(op) / 255;
  if (a == 0) return;
  uint32_t c[3] = {(straightArgb >> 16) & 0xFF, (straightArgb >> 8) & 0xFF, straightArgb & 0xFF};
  for (int i = 0; i < 3; ++i) {
    c[i] = c[i] * uint32_t(s.tint[i]) / 255;
    if (s.mode == kBlendInvertSource) c[i] = 255 - c[i];
  }
  uint32_t premultiplied = Premultiply((a << 24) | (c[0] << 16) | (c[1] << 8) | c[2]);
  if (s.mode == kBlendAdd && !shape && !ActiveMaskCoverage() && !PixmanBlends()) {
    // An additive fill without coverage (the tone's brightening pass over
    // the whole screen) is a saturating sum per channel: row kernels instead
    // of pixman's general path, which took about a third of a toned frame.
    const EffectKernels& k = EffectKernelsFor(ActiveBlendLevel());
    auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(target));
    const int stride = pixman_image_get_stride(target);
    for (int j = 0; j < h; ++j)
      k.addColor(reinterpret_cast<uint32_t*>(bits + size_t(dy + j) * stride) + dx, w, premultiplied);
    return;
  }
  pixman_color_t colour = {Wide((premultiplied >> 16) & 0xFF), Wide((premultiplied >> 8) & 0xFF),
                           Wide(premultiplied & 0xFF), Wide(a)};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  pixman_image_t* ownedMask = nullptr;
  pixman_image_t* mask = CombinedMask(shape, &mx, &my, dx, dy, w, h, &ownedMask);
  if (s.mode == kBlendSubtract) {
    pixman_image_t* temp = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0);
    if (temp) {
      pixman_image_composite32(PIXMAN_OP_SRC, solid, mask, temp, 0, 0, mx, my, 0, 0, w, h);
      SubtractOnto(temp, target, dx, dy, w, h);
      pixman_image_unref(temp);
    }
  } else {
    pixman_image_composite32(PixmanOp(s.mode), solid, mask, target, 0, 0, mx, my, dx, dy, w, h);
  }
  if (ownedMask) pixman_image_unref(ownedMask);
  pixman_image_unref(solid);
}

pixman_image_t* RegionView(const PixelRegion& r, bool transparent) {
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(r.pixels));
  int stride = pixman_image_get_stride(r.pixels);
  auto* start = reinterpret_cast<uint32_t*>(bits + size_t(r.y) * stride + size_t(r.x) * 4);
  return pixman_image_create_bits(transparent ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, r.width,
                                  r.height, start, stride);
}

bool ConvexSpansOf(const double* xsIn, const double* ysIn, int n, int clipW, int clipH, ConvexSpans* spans) {
  if (n < 3 || n > 8) return false;
  double xs[8], ys[8];
  double area = 0;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(xsIn[i]) || !std::isfinite(ysIn[i])) return false;
    int k = (i + 1) % n;
    area += xsIn[i] * ysIn[k] - xsIn[k] * ysIn[i];
  }
  if (std::fabs(area) < 1e-9) return false;
  for (int i = 0; i < n; ++i) {
    int src = area > 0 ? i : n - 1 - i;  // counter-clockwise in the maths sense
    xs[i] = xsIn[src];
    ys[i] = ysIn[src];
  }
  double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (int i = 1; i < n; ++i) {
    minX = std::min(minX, xs[i]);
    maxX = std::max(maxX, xs[i]);
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
  }
  int x1 = int(std::max(std::floor(minX), 0.0)), y1 = int(std::max(std::floor(minY), 0.0));
  int x2 = int(std::min(std::ceil(maxX), double(clipW)));
  int y2 = int(std::min(std::ceil(maxY), double(clipH)));
  if (x1 >= x2 || y1 >= y2) return false;
  int w = x2 - x1, h = y2 - y1;
  // Edge i: e(p) = (p.y - y0) dx - (p.x - x0) dy, positive inside.
  double ex[8], ey[8], ec[8];
  bool tieInside[8];
  for (int i = 0; i < n; ++i) {
    int k = (i + 1) % n;
    double dx = xs[k] - xs[i], dy = ys[k] - ys[i];
    ex[i] = -dy;
    ey[i] = dx;
    ec[i] = -(ys[i] * dx) + xs[i] * dy;
    tieInside[i] = ex[i] > 0 || (ex[i] == 0 && ey[i] > 0);
  }
  // Along a row, each edge's test passes on one side of a point: an edge
  // with ex > 0 from some pixel on, one with ex < 0 up to some pixel, one
  // with ex == 0 for the whole row or none of it. The covered span is the
  // meeting of those ranges, so each end is settled edge by edge from where
  // the edge crosses the row, t (a pixel index). Where t is farther from a
  // whole number than the rounding of the sums can reach (slack), the pixels
  // on either side of t pass and fail for certain and need no test; only
  // near whole numbers are pixels tested, and there the sum is rounded
  // monotonically in px, so among three pixels tried from just outside t the
  // number that fail is the distance to the first that passes. (Testing
  // every edge at every pixel tried took a quarter, then still two fifths,
  // of a busy picture frame.)
  auto fails = [&](int e, int k, double eyPy) -> int {
    const double v = ex[e] * (x1 + k + 0.5) + eyPy + ec[e];
    return !((v > 0) | ((v == 0) & tieInside[e]));
  };
  double inverse[8], slack[8];
  for (int e = 0; e < n; ++e) {
    if (ex[e] == 0) continue;
    inverse[e] = -1 / ex[e];
    // A bound, with a wide margin, on how far the rounding of the sums (and
    // of t) can move the crossing: a millionth of a millionth of the sizes
    // involved, where doubles keep about sixteen digits. Beyond a quarter
    // pixel (coordinates in the billions) every row is tested.
    const double size = std::fabs(ex[e]) * (x1 + w + 2.0) + std::fabs(ey[e]) * (y1 + h + 2.0) + std::fabs(ec[e]);
    slack[e] = 1e-9 * size / std::fabs(ex[e]) + 1e-9;
  }
  spans->begin.assign(size_t(h), 0);
  spans->end.assign(size_t(h), 0);
  bool any = false;
  for (int j = 0; j < h; ++j) {
    const double py = y1 + j + 0.5;
    int a = 0, b = w - 1;
    for (int e = 0; e < n && a <= b; ++e) {
      const double eyPy = ey[e] * py;
      if (ex[e] == 0) {
        if (fails(e, 0, eyPy)) b = -1;
        continue;
      }
      const double t = (eyPy + ec[e]) * inverse[e] - x1 - 0.5, margin = slack[e];
      const bool fromHere = ex[e] > 0;  // passes from the crossing on (else up to it)
      if (t < -margin) {
        if (!fromHere) b = -1;  // crossing before the row: none pass
        continue;               // else all pass
      }
      if (t > w - 1 + margin) {
        if (fromHere) b = -1;
        continue;
      }
      // t >= -margin > -1 here, so floor(t) = int(t + 1) - 1.
      const int floorT = int(t + 1) - 1;
      const double fraction = t - floorT;
      const bool certain = margin < 0.25 && fraction > margin && fraction < 1 - margin;
      if (fromHere) {
        int first = floorT + 1;
        if (!certain) {
          const int k = std::max(floorT - 1, a);
          const int f2 = fails(e, k + 2, eyPy);
          first = k + fails(e, k, eyPy) + fails(e, k + 1, eyPy) + f2;
          if (f2)
            while (first <= b && fails(e, first, eyPy)) ++first;
        }
        a = std::max(a, first);
      } else {
        int last = floorT;
        if (!certain) {
          const int k = std::min(floorT + 2, b);
          const int f2 = fails(e, k - 2, eyPy);
          last = k - fails(e, k, eyPy) - fails(e, k - 1, eyPy) - f2;
          if (f2)
            while (last >= a && fails(e, last, eyPy)) --last;
        }
        b = std::min(b, last);
      }
    }
    if (a > b) continue;
    spans->begin[size_t(j)] = a;
    spans->end[size_t(j)] = b + 1;
    any = true;
  }
  spans->x = x1;
  spans->y = y1;
  spans->w = w;
  spans->h = h;
  return any;
}

namespace {

// The spans as an a8 mask over their box (null when it cannot be made).
pixman_image_t* MaskOfSpans(const ConvexSpans& spans) {
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, spans.w, spans.h, nullptr, 0);
  if (!mask) return nullptr;
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(mask));
  int stride = pixman_image_get_stride(mask);
  for (int j = 0; j < spans.h; ++j) {
    const int a = spans.begin[size_t(j)], b = spans.end[size_t(j)];
    if (a < b) std::memset(bits + size_t(j) * stride + a, 255, size_t(b - a));
  }
  return mask;
}

}  // namespace

void CompositeSampledSpans(const SampledSource& source, const ConvexSpans& spans) {
  pixman_image_t* target = DrawTargetPixels();
  if (!target || !source.pixels.bits) return;
  if (spans.x < 0 || spans.y < 0 || spans.x + spans.w > pixman_image_get_width(target) ||
      spans.y + spans.h > pixman_image_get_height(target))
    return;
  const int op = EffectiveOpacity();
  if (op <= 0) return;
  RowBlend blend;
  if (CurrentRowBlend(source, op, &blend)) {
    CompositeArea area{spans.x, spans.y, 0, 0, spans.x, spans.y, spans.w, spans.h};
    if (BlendRows(source, blend, nullptr, ActiveMaskCoverage(), target, area, nullptr, &spans)) return;
  }
  pixman_image_t* shape = MaskOfSpans(spans);
  if (!shape) return;
  CompositeSampled(source, spans.x, spans.y, shape, 0, 0, spans.x, spans.y, spans.w, spans.h);
  pixman_image_unref(shape);
}

pixman_image_t* RasterConvex(const double* xs, const double* ys, int n, int clipW, int clipH,
                             int* bx, int* by, int* bw, int* bh) {
  ConvexSpans spans;
  if (!ConvexSpansOf(xs, ys, n, clipW, clipH, &spans)) return nullptr;
  pixman_image_t* mask = MaskOfSpans(spans);
  if (!mask) return nullptr;
  *bx = spans.x;
  *by = spans.y;
  *bw = spans.w;
  *bh = spans.h;
  return mask;
}

void BlendCoverage(pixman_image_t* coverage, int x, int y, uint32_t color) {
  if (!coverage) return;
  CompositeColor(color, coverage, 0, 0, x, y, pixman_image_get_width(coverage),
                 pixman_image_get_height(coverage));
}

void BlendPixels(pixman_image_t* source, int x, int y) {
  if (!source) return;
  CompositeImage(source, 0, 0, nullptr, 0, 0, x, y, pixman_image_get_width(source),
                 pixman_image_get_height(source));
}

}  // namespace Platform::Internal

namespace Platform {

using namespace Internal;

namespace {

// Source-to-destination affine map: X = a u + b v + c, Y = d u + e v + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  void Apply(double u, double v, double* x, double* y) const {
    *x = a * u + b * v + c;
    *y = d * u + e * v + f;
  }
};

std::shared_ptr<ImageObject> FindImage(Handle image) {
  return LookupHandle<ImageObject>(image, HandleKind::Image);
}

// Draws the source rectangle (ux, uy, uw, uh) of an image through a map.
// With a polygon (destination corners, n of them) only the pixels inside it
// are drawn; otherwise the destination rectangle (x1, y1)-(x2, y2).
bool DrawMapped(const ImageObject& image, int ux, int uy, int uw, int uh, bool transparent,
                const Affine& m, const double* polyX, const double* polyY, int polyN,
                int x1, int y1, int x2, int y2, pixman_repeat_t repeat) {
  pixman_image_t* target = DrawTargetPixels();
  if (!target) return false;
  PixelRegion region = RegionOf(image);
  if (region.Empty()) return false;
  if (ux < 0 || uy < 0 || uw <= 0 || uh <= 0 || ux + uw > region.width || uy + uh > region.height)
    return false;
  PixelRegion part = region;
  part.x += ux;
  part.y += uy;
  part.width = uw;
  part.height = uh;
  // Destination to source: the inverse of m.
  double det = m.a * m.e - m.b * m.d;
  if (std::fabs(det) < 1e-12) return true;  // nothing visible
  pixman_f_transform ft;
  ft.m[0][0] = m.e / det;
  ft.m[0][1] = -m.b / det;
  ft.m[0][2] = (m.b * m.f - m.e * m.c) / det;
  ft.m[1][0] = -m.d / det;
  ft.m[1][1] = m.a / det;
  ft.m[1][2] = (m.d * m.c - m.a * m.f) / det;
  ft.m[2][0] = 0;
  ft.m[2][1] = 0;
  ft.m[2][2] = 1;
  pixman_transform_t t;
  if (!pixman_transform_from_pixman_f_transform(&t, &ft)) return false;
  SampledSource source = SourceOf(part, transparent);
  source.transform = &t;
  source.bilinear = GetSamplingMode() != 0;
  source.tiled = repeat == PIXMAN_REPEAT_NORMAL;
  int tw = pixman_image_get_width(target), th = pixman_image_get_height(target);
  if (polyN > 0) {
    // Spans, not an a8 mask: the row kernels blend each row's covered span
    // whole, with nothing to clear, scan or widen.
    ConvexSpans spans;
    if (ConvexSpansOf(polyX, polyY, polyN, tw, th, &spans)) CompositeSampledSpans(source, spans);
  } else {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, tw);
    y2 = std::min(y2, th);
    if (x1 < x2 && y1 < y2) CompositeSampled(source, x1, y1, nullptr, 0, 0, x1, y1, x2 - x1, y2 - y1);
  }
  return true;
}

// First pixel whose centre is at or after the edge e; an edge past what an
// int holds is off every target, and is kept at the int's end.
int PixelEdge(double e) {
  return int(std::clamp(std::ceil(e - 0.5), double(INT_MIN), double(INT_MAX)));
}

// Stretches a source rectangle onto a destination rectangle (either may be
// mirrored by giving x2 < x1 or y2 < y1).
bool DrawStretchedRect(Handle handle, double x1, double y1, double x2, double y2, int ux, int uy,
                       int uw, int uh, bool transparent, bool flipX, bool flipY) {
  auto image = FindImage(handle);
  if (!image) return false;
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    return false;
  PixelRegion region = RegionOf(*image);
  if (region.Empty()) return false;
  // Clip the source rectangle to the image, moving the destination along.
  double sxScale = (x2 - x1) / uw, syScale = (y2 - y1) / uh;
  if (flipX) {
    std::swap(x1, x2);
    sxScale = -sxScale;
  }
  if (flipY) {
    std::swap(y1, y2);
    syScale = -syScale;
  }
  int cx1 = std::max(ux, 0), cy1 = std::max(uy, 0);
  int cx2 = int(std::min<int64_t>(int64_t{ux} + uw, region.width));
  int cy2 = int(std::min<int64_t>(int64_t{uy} + uh, region.height));
  if (cx1 >= cx2 || cy1 >= cy2) return false;
  double nx1 = x1 + (cx1 - ux) * sxScale, nx2 = x1 + (cx2 - ux) * sxScale;
  double ny1 = y1 + (cy1 - uy) * syScale, ny2 = y1 + (cy2 - uy) * syScale;
  Affine m;
  m.a = sxScale;
  m.c = nx1;  // source u runs from 0 at the clipped part's left edge
  m.e = syScale;
  m.f = ny1;
  int px1 = PixelEdge(std::min(nx1, nx2)), px2 = PixelEdge(std::max(nx1, nx2));
  int py1 = PixelEdge(std::min(ny1, ny2)), py2 = PixelEdge(std::max(ny1, ny2));
  if (px1 >= px2 || py1 >= py2) return true;
  return DrawMapped(*image, cx1, cy1, cx2 - cx1, cy2 - cy1, transparent, m, nullptr, nullptr, 0,
                    px1, py1, px2, py2, PIXMAN_REPEAT_PAD);
}

bool DrawRotatedImpl(double x, double y, double pivotX, double pivotY, double scaleX,
                     double scaleY, double angle, Handle handle, bool transparent, bool flipX,
                     bool flipY) {
  auto image = FindImage(handle);
  if (!image) return false;
  PixelRegion region = RegionOf(*image);
  if (region.Empty()) return false;
  double values[] = {x, y, pivotX, pivotY, scaleX, scaleY, angle};
  for (double v : values)
    if (!std::isfinite(v)) return false;
  int w = region.width, h = region.height;
  // u' = flip(u) - pivot; scaled, turned, moved to (x, y).
  double fu = flipX ? -1 : 1, fv = flipY ? -1 : 1;
  double ou = (flipX ? w : 0) - pivotX, ov = (flipY ? h : 0) - pivotY;
  double cs = std::cos(angle), sn = std::sin(angle);
  Affine m;
  m.a = cs * scaleX * fu;
  m.b = -sn * scaleY * fv;
  m.c = x + cs * scaleX * ou - sn * scaleY * ov;
  m.d = sn * scaleX * fu;
  m.e = cs * scaleY * fv;
  m.f = y + sn * scaleX * ou + cs * scaleY * ov;
  double px[4], py[4];
  m.Apply(0, 0, &px[0], &py[0]);
  m.Apply(w, 0, &px[1], &py[1]);
  m.Apply(w, h, &px[2], &py[2]);
  m.Apply(0, h, &px[3], &py[3]);
  return DrawMapped(*image, 0, 0, w, h, transparent, m, px, py, 4, 0, 0, 0, 0, PIXMAN_REPEAT_PAD);
}

// The affine map taking three source points to three destination points.
bool AffineFromPoints(const double u[3], const double v[3], const double x[3], const double y[3],
                      Affine* m) {
  double du1 = u[1] - u[0], dv1 = v[1] - v[0], du2 = u[2] - u[0], dv2 = v[2] - v[0];
  double det = du1 * dv2 - du2 * dv1;
  if (std::fabs(det) < 1e-12) return false;
  double dx1 = x[1] - x[0], dx2 = x[2] - x[0], dy1 = y[1] - y[0], dy2 = y[2] - y[0];
  m->a = (dx1 * dv2 - dx2 * dv1) / det;
  m->b = (du1 * dx2 - du2 * dx1) / det;
  m->d = (dy1 * dv2 - dy2 * dv1) / det;
  m->e = (du1 * dy2 - du2 * dy1) / det;
  m->c = x[0] - m->a * u[0] - m->b * v[0];
  m->f = y[0] - m->d * u[0] - m->e * v[0];
  return true;
}

}  // namespace

void SetBlendMode(int mode, int parameter) {
  Draw().mode = mode;
  Draw().parameter = std::clamp(parameter, 0, 255);
}

void GetBlendMode(int* mode, int* parameter) {
  if (mode) *mode = Draw().mode;
  if (parameter) *parameter = Draw().parameter;
}

void SetDrawTint(int red, int green, int blue) {
  Draw().tint[0] = std::clamp(red, 0, 255);
  Draw().tint[1] = std::clamp(green, 0, 255);
  Draw().tint[2] = std::clamp(blue, 0, 255);
}

void SetSamplingMode(int mode) { Draw().sampling = mode == 0 ? 0 : 1; }
int GetSamplingMode() { return Draw().sampling; }

bool DrawImage(int x, int y, Handle image, bool transparent) {
  auto object = FindImage(image);
  if (!object) return false;
  PixelRegion region = RegionOf(*object);
  if (region.Empty()) return false;
  if (!DrawTargetPixels()) return false;
  CompositeSampled(SourceOf(region, transparent), 0, 0, nullptr, 0, 0, x, y, region.width,
                   region.height);
  return true;
}

bool DrawImageStretched(int x1, int y1, int x2, int y2, Handle image, bool transparent) {
  int w = 0, h = 0;
  if (GetImageSize(image, &w, &h) != 0) return false;
  return DrawStretchedRect(image, x1, y1, x2, y2, 0, 0, w, h, transparent, false, false);
}

bool DrawImageStretchedF(double x1, double y1, double x2, double y2, Handle image,
                         bool transparent) {
  int w = 0, h = 0;
  if (GetImageSize(image, &w, &h) != 0) return false;
  return DrawStretchedRect(image, x1, y1, x2, y2, 0, 0, w, h, transparent, false, false);
}

bool DrawImageRegion(int x, int y, int srcX, int srcY, int width, int height, Handle image,
                     bool transparent, bool flipX, bool flipY) {
  if (width <= 0 || height <= 0) return false;
  return DrawStretchedRect(image, x, y, double(x) + width, double(y) + height, srcX, srcY, width,
                           height, transparent, flipX, flipY);
}

bool DrawImageRegionStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int srcWidth,
                              int srcHeight, Handle image, bool transparent) {
  if (srcWidth <= 0 || srcHeight <= 0) return false;
  return DrawStretchedRect(image, x1, y1, x2, y2, srcX, srcY, srcWidth, srcHeight, transparent,
                           false, false);
}

bool DrawImageRotated(double x, double y, double pivotX, double pivotY, double scaleX,
                      double scaleY, double angle, Handle image, bool transparent, bool flipX,
                      bool flipY) {
  return DrawRotatedImpl(x, y, pivotX, pivotY, scaleX, scaleY, angle, image, transparent, flipX,
                         flipY);
}

bool DrawImageRotatedF(double x, double y, double scale, double angle, Handle image,
                       bool transparent, bool flipX, bool flipY) {
  int w = 0, h = 0;
  if (GetImageSize(image, &w, &h) != 0) return false;
  return DrawRotatedImpl(x, y, w / 2.0, h / 2.0, scale, scale, angle, image, transparent, flipX,
                         flipY);
}

bool DrawImageRotatedFast(float x, float y, float pivotX, float pivotY, float scaleX, float scaleY,
                          float angle, Handle image, bool transparent, bool flipX, bool flipY) {
  return DrawRotatedImpl(x, y, pivotX, pivotY, scaleX, scaleY, angle, image, transparent, flipX,
                         flipY);
}

bool DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                   Handle image, bool transparent) {
  auto object = FindImage(image);
  if (!object) return false;
  PixelRegion region = RegionOf(*object);
  if (region.Empty()) return false;
  double w = region.width, h = region.height;
  // Triangle 1: top-left, top-right, bottom-right; triangle 2: top-left,
  // bottom-right, bottom-left.
  const double su[2][3] = {{0, w, w}, {0, w, 0}};
  const double sv[2][3] = {{0, 0, h}, {0, h, h}};
  const double dx[2][3] = {{x1, x2, x3}, {x1, x3, x4}};
  const double dy[2][3] = {{y1, y2, y3}, {y1, y3, y4}};
  for (int t = 0; t < 2; ++t) {
    Affine m;
    if (!AffineFromPoints(su[t], sv[t], dx[t], dy[t], &m)) continue;
    DrawMapped(*object, 0, 0, region.width, region.height, transparent, m, dx[t], dy[t], 3, 0, 0,
               0, 0, PIXMAN_REPEAT_PAD);
  }
  return true;
}

bool DrawImageTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale,
                    double angle, Handle image, bool transparent) {
  auto object = FindImage(image);
  if (!object) return false;
  PixelRegion region = RegionOf(*object);
  if (region.Empty() || !std::isfinite(scale) || !std::isfinite(angle) || scale == 0) return false;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return true;
  // Grid origin o = (x1, y1) + offset * scale; the pattern turns about the
  // rectangle's centre c: X = c + R (o + s u - c).
  double ox = x1 + offsetX * scale, oy = y1 + offsetY * scale;
  double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
  double cs = std::cos(angle), sn = std::sin(angle);
  Affine m;
  m.a = cs * scale;
  m.b = -sn * scale;
  m.d = sn * scale;
  m.e = cs * scale;
  m.c = cx + cs * (ox - cx) - sn * (oy - cy);
  m.f = cy + sn * (ox - cx) + cs * (oy - cy);
  return DrawMapped(*object, 0, 0, region.width, region.height, transparent, m, nullptr, nullptr, 0,
                    x1, y1, x2, y2, PIXMAN_REPEAT_NORMAL);
}

}  // namespace Platform
