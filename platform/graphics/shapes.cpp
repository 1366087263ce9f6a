// Rectangles, lines, triangles and ellipses in a solid colour. Shapes are
// rasterised without anti-aliasing into a coverage mask and composited with
// the current blend state.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graphics.h"
#include "platform/graphics/image_store.h"
#include "platform/graphics/surface.h"

namespace Platform {

using namespace Internal;

namespace {

uint32_t Opaque(uint32_t color) { return (color & 0xFFFFFFu) | 0xFF000000u; }

bool TargetSize(int* w, int* h) {
  pixman_image_t* target = DrawTargetPixels();
  if (!target) return false;
  *w = pixman_image_get_width(target);
  *h = pixman_image_get_height(target);
  return true;
}

// The box is clipped to the target first: its corners may lie anywhere an
// int holds, farther apart than an int holds.
void FillBox(int x1, int y1, int x2, int y2, uint32_t color) {
  int tw, th;
  if (!TargetSize(&tw, &th)) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, tw);
  y2 = std::min(y2, th);
  if (x1 >= x2 || y1 >= y2) return;
  CompositeColor(color, nullptr, 0, 0, x1, y1, x2 - x1, y2 - y1);
}

// Composites a coverage mask placed at (bx, by), then drops it.
void DrawCoverage(pixman_image_t* mask, int bx, int by, uint32_t color) {
  if (!mask) return;
  CompositeColor(color, mask, 0, 0, bx, by, pixman_image_get_width(mask),
                 pixman_image_get_height(mask));
  pixman_image_unref(mask);
}

// A one-pixel line from (x1, y1) up to but not including (x2, y2).
void ThinLine(int x1, int y1, int x2, int y2, uint32_t color) {
  int tw, th;
  if (!TargetSize(&tw, &th)) return;
  if (x1 == x2 && y1 == y2) return;
  int64_t dx = std::llabs(int64_t(x2) - x1), dy = -std::llabs(int64_t(y2) - y1);
  // Only the part of the line inside the target is rasterised.
  int bx1 = std::max(std::min(x1, x2), 0), by1 = std::max(std::min(y1, y2), 0);
  int bx2 = int(std::min<int64_t>(int64_t{std::max(x1, x2)} + 1, tw));
  int by2 = int(std::min<int64_t>(int64_t{std::max(y1, y2)} + 1, th));
  if (bx1 >= bx2 || by1 >= by2) return;
  if (std::max(dx, -dy) > 4 * int64_t(tw + th) + 1000000) return;  // absurd lengths
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, bx2 - bx1, by2 - by1, nullptr, 0);
  if (!mask) return;
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(mask));
  int stride = pixman_image_get_stride(mask);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = x1, y = y1;
  while (!(x == x2 && y == y2)) {
    if (x >= bx1 && x < bx2 && y >= by1 && y < by2)
      bits[size_t(y - by1) * stride + size_t(x - bx1)] = 255;
    int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  DrawCoverage(mask, bx1, by1, color);
}

}  // namespace

void DrawRect(int x1, int y1, int x2, int y2, uint32_t color, bool filled) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  color = Opaque(color);
  if (filled || int64_t{x2} - x1 <= 2 || int64_t{y2} - y1 <= 2) {
    FillBox(x1, y1, x2, y2, color);
    return;
  }
  FillBox(x1, y1, x2, y1 + 1, color);
  FillBox(x1, y2 - 1, x2, y2, color);
  FillBox(x1, y1 + 1, x1 + 1, y2 - 1, color);
  FillBox(x2 - 1, y1 + 1, x2, y2 - 1, color);
}

void DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color, int thickness) {
  color = Opaque(color);
  if (thickness <= 1) {
    ThinLine(x1, y1, x2, y2, color);
    return;
  }
  int tw, th;
  if (!TargetSize(&tw, &th)) return;
  double dx = double(x2) - x1, dy = double(y2) - y1;
  double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return;
  double nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
  double ax = x1 + 0.5, ay = y1 + 0.5, bx = x2 + 0.5, by = y2 + 0.5;
  double xs[4] = {ax + nx, bx + nx, bx - nx, ax - nx};
  double ys[4] = {ay + ny, by + ny, by - ny, ay - ny};
  int mx, my, mw, mh;
  // The mask is made first: mx and my hold its place only once RasterConvex returns.
  pixman_image_t* mask = RasterConvex(xs, ys, 4, tw, th, &mx, &my, &mw, &mh);
  DrawCoverage(mask, mx, my, color);
}

void DrawTri(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, bool filled) {
  color = Opaque(color);
  if (!filled) {
    ThinLine(x1, y1, x2, y2, color);
    ThinLine(x2, y2, x3, y3, color);
    ThinLine(x3, y3, x1, y1, color);
    return;
  }
  int tw, th;
  if (!TargetSize(&tw, &th)) return;
  double xs[3] = {double(x1), double(x2), double(x3)};
  double ys[3] = {double(y1), double(y2), double(y3)};
  int mx, my, mw, mh;
  // The mask is made first: mx and my hold its place only once RasterConvex returns.
  pixman_image_t* mask = RasterConvex(xs, ys, 3, tw, th, &mx, &my, &mw, &mh);
  DrawCoverage(mask, mx, my, color);
}

void DrawEllipse(int cx, int cy, int rx, int ry, uint32_t color, bool filled, int thickness) {
  color = Opaque(color);
  int tw, th;
  if (!TargetSize(&tw, &th)) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  int x1 = std::max<int64_t>(int64_t(cx) - rx, 0), y1 = std::max<int64_t>(int64_t(cy) - ry, 0);
  int x2 = std::min<int64_t>(int64_t(cx) + rx + 1, tw), y2 = std::min<int64_t>(int64_t(cy) + ry + 1, th);
  if (x1 >= x2 || y1 >= y2) return;
  int irx = rx - std::max(thickness, 1), iry = ry - std::max(thickness, 1);
  bool hollow = !filled && irx > 0 && iry > 0;
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, x2 - x1, y2 - y1, nullptr, 0);
  if (!mask) return;
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(mask));
  int stride = pixman_image_get_stride(mask);
  // Inside the ellipse: (x - cx)^2 ry^2 + (y - cy)^2 rx^2 <= rx^2 ry^2.
  const double rx2 = double(rx) * rx, ry2 = double(ry) * ry;
  const double irx2 = double(irx) * irx, iry2 = double(iry) * iry;
  for (int y = y1; y < y2; ++y) {
    double ddy = double(y) - cy;
    uint8_t* row = bits + size_t(y - y1) * stride;
    for (int x = x1; x < x2; ++x) {
      double ddx = double(x) - cx;
      bool inside = ddx * ddx * ry2 + ddy * ddy * rx2 <= rx2 * ry2;
      if (inside && hollow) inside = ddx * ddx * iry2 + ddy * ddy * irx2 > irx2 * iry2;
      if (inside) row[x - x1] = 255;
    }
  }
  DrawCoverage(mask, x1, y1, color);
}

}  // namespace Platform
