// Scaling and turning line masks (scaled and rotated text).
#include <pixman.h>

#include <algorithm>
#include <cmath>

#include "platform/fonts/font_internal.h"
#include "platform/fonts/mask_transform.h"

namespace Platform::Internal {

pixman_image_t* WrapMask(const LineMask& mask, bool edge) {
  const std::vector<uint8_t>& data = edge ? mask.edge : mask.body;
  if (mask.empty() || data.empty()) return nullptr;
  return pixman_image_create_bits(PIXMAN_a8, mask.width, mask.height,
                                  reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(data.data())),
                                  mask.stride);
}

namespace {

// (skipX, skipY): where out starts within the whole transformed mask the
// inverse maps from; the composite starts there, so each pixel is sampled
// exactly as in the whole mask (a transform moved by the clip rounded its
// fixed-point offset differently and changed smooth coverage by a level).
void TransformPlane(const LineMask& in, bool edge, const pixman_f_transform& inverse, bool smooth, int skipX,
                    int skipY, LineMask* out) {
  pixman_image_t* source = WrapMask(in, edge);
  std::vector<uint8_t>& target = edge ? out->edge : out->body;
  target.assign(size_t(out->stride) * out->height, 0);
  if (!source) return;
  pixman_image_t* dest = pixman_image_create_bits(
      PIXMAN_a8, out->width, out->height, reinterpret_cast<uint32_t*>(target.data()), out->stride);
  pixman_transform_t fixed;
  if (dest && pixman_transform_from_pixman_f_transform(&fixed, &inverse)) {
    pixman_image_set_transform(source, &fixed);
    pixman_image_set_filter(source, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_NONE);
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dest, skipX, skipY, 0, 0, 0, 0, out->width,
                             out->height);
  }
  if (dest) pixman_image_unref(dest);
  pixman_image_unref(source);
}

}  // namespace

bool TransformLineMask(const LineMask& in, const MaskPlacement& place, bool smooth, LineMask* out,
                       const MaskClip& clip) {
  *out = LineMask();
  if (in.empty()) return false;
  const double a = place.m00, b = place.m01, c = place.m10, d = place.m11;
  const double det = a * d - b * c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return false;
  // Corners of the mask in the text's own space, relative to the pivot.
  const double x0 = in.offsetX - place.pivotX, y0 = in.offsetY - place.pivotY;
  const double x1 = x0 + in.width, y1 = y0 + in.height;
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (double px : {x0, x1}) {
    for (double py : {y0, y1}) {
      double dx = place.originX + a * px + b * py;
      double dy = place.originY + c * px + d * py;
      minX = std::min(minX, dx);
      maxX = std::max(maxX, dx);
      minY = std::min(minY, dy);
      maxY = std::max(maxY, dy);
    }
  }
  // Keep far-off text from asking for absurd masks.
  constexpr double kLimit = 1 << 20;
  if (!(minX > -kLimit && maxX < kLimit && minY > -kLimit && maxY < kLimit)) return false;
  // Only what can show is made: a text picture zoomed far past the screen
  // made a mask of up to 64 M pixels for each line, every frame (seconds a
  // frame for an 81-byte game).
  const int wholeX = int(std::floor(minX)), wholeY = int(std::floor(minY));
  const int outX = std::max(wholeX, clip.x0);
  const int outY = std::max(wholeY, clip.y0);
  const int width = std::min(int(std::ceil(maxX)), clip.x1) - outX;
  const int height = std::min(int(std::ceil(maxY)), clip.y1) - outY;
  if (width <= 0 || height <= 0 || double(width) * height > 64.0 * 1024 * 1024) return false;
  out->offsetX = outX;
  out->offsetY = outY;
  out->width = width;
  out->height = height;
  out->stride = (width + 3) & ~3;
  // From a pixel (u, v) of the whole transformed mask back to a source pixel:
  // p = pivot + M^-1 ((u + wholeX, v + wholeY) - origin); source = p - offset.
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  const double tu = wholeX - place.originX, tv = wholeY - place.originY;
  pixman_f_transform inverse;
  inverse.m[0][0] = ia;
  inverse.m[0][1] = ib;
  inverse.m[0][2] = ia * tu + ib * tv + place.pivotX - in.offsetX;
  inverse.m[1][0] = ic;
  inverse.m[1][1] = id;
  inverse.m[1][2] = ic * tu + id * tv + place.pivotY - in.offsetY;
  inverse.m[2][0] = 0;
  inverse.m[2][1] = 0;
  inverse.m[2][2] = 1;
  TransformPlane(in, false, inverse, smooth, outX - wholeX, outY - wholeY, out);
  if (!in.edge.empty()) TransformPlane(in, true, inverse, smooth, outX - wholeX, outY - wholeY, out);
  return true;
}

}  // namespace Platform::Internal
