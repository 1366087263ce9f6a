// Scaling and turning line masks. Internal to platform/.
#pragma once

#include <pixman.h>

#include <cstdint>

#include "platform/fonts/font_internal.h"

namespace Platform::Internal {

// dest = origin + M (p - pivot) for a point p of the text's own space (the
// space in which a LineMask's offset is given).
struct MaskPlacement {
  double m00 = 1, m01 = 0, m10 = 0, m11 = 1;
  double originX = 0, originY = 0;
  double pivotX = 0, pivotY = 0;
};

// Resamples both planes of the mask into `out`, whose offset is then in
// destination pixels (absolute). smooth: bilinear, else nearest (which keeps
// 0/255 coverage 0/255). False (and an empty mask) for an empty input or a
// degenerate or far-off placement.
// clip: the destination pixels that can show, [x0, x1) x [y0, y1); the
// mask is made only over them (what lies outside is never blended), so a
// line zoomed far past the screen costs the screen, not its whole size.
struct MaskClip {
  int x0 = INT32_MIN / 2, y0 = INT32_MIN / 2, x1 = INT32_MAX / 2, y1 = INT32_MAX / 2;
};
bool TransformLineMask(const LineMask& in, const MaskPlacement& place, bool smooth, LineMask* out,
                       const MaskClip& clip = MaskClip());

// An a8 pixman image over one plane of the mask (no copy; the mask must
// outlive it). Null for an empty plane.
pixman_image_t* WrapMask(const LineMask& mask, bool edge);

}  // namespace Platform::Internal
