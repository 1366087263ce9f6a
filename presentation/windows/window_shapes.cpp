// Shapes of a window-kind picture: the platform's primitives in white, and
// the gradients as one strip per game pixel.
#include "presentation/windows/window_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics.h"

namespace {

constexpr int32_t kDigitStep = 29;
constexpr int32_t kDigits = 6;

uint32_t White() { return Platform::PackColor(255, 255, 255); }

// Start and end colours of a gradient from its six decimal digits, d1 the
// leftmost.
std::array<int32_t, kDigits> GradientChannels(int32_t parameter) {
  std::array<int32_t, kDigits> c{};
  int32_t rest = std::abs(parameter);
  for (int32_t i = kDigits - 1; i >= 0; --i) {
    c[static_cast<size_t>(i)] = std::min(255, (rest % 10) * kDigitStep);
    rest /= 10;
  }
  return c;
}

// Strips of one game pixel from the start colour toward the end colour
// along x (or y), then the rest of the box in the end colour. Only the
// strips that reach the draw target are drawn: a box zoomed far past the
// screen used to cost one rectangle per game pixel of its length.
void DrawGradient(bool alongX, int32_t parameter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t s) {
  const std::array<int32_t, kDigits> c = GradientChannels(parameter);
  const int64_t start = alongX ? x1 : y1;
  const int64_t n = (alongX ? std::abs(int64_t{x2} - x1) : std::abs(int64_t{y2} - y1)) / s;
  int targetW = 0, targetH = 0;
  Platform::GetImageSize(Platform::GetDrawTarget(), &targetW, &targetH);
  const int64_t extent = alongX ? targetW : targetH;
  // Strip i covers start + i*s up to start + (i+1)*s.
  const int64_t first = std::clamp<int64_t>((-start) / s - 1, 0, n);
  const int64_t last = std::clamp<int64_t>((extent - start) / s + 1, 0, n);
  for (int64_t i = first; i < last; ++i) {
    const uint32_t colour = Platform::PackColor(static_cast<int>(c[0] - (i * (c[0] - c[3])) / n),
                                                static_cast<int>(c[1] - (i * (c[1] - c[4])) / n),
                                                static_cast<int>(c[2] - (i * (c[2] - c[5])) / n));
    const int a = static_cast<int>(start + i * s), b = static_cast<int>(start + (i + 1) * s);
    if (alongX)
      Platform::DrawRect(a, y1, b, y2, colour, true);
    else
      Platform::DrawRect(x1, a, x2, b, colour, true);
  }
  const uint32_t end = Platform::PackColor(c[3], c[4], c[5]);
  const int rest = static_cast<int>(std::clamp<int64_t>(start + n * s, INT32_MIN, INT32_MAX));
  if (alongX)
    Platform::DrawRect(rest, y1, x2, y2, end, true);
  else
    Platform::DrawRect(x1, rest, x2, y2, end, true);
}

void DrawTriangle(int32_t direction, bool filled, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
  switch (static_cast<PictureTriangleDirection>(direction)) {
    case PictureTriangleDirection::Down: Platform::DrawTri(x1, y1, x2, y1, mx, y2, White(), filled); return;
    case PictureTriangleDirection::Left: Platform::DrawTri(x2, y1, x2, y2, x1, my, White(), filled); return;
    case PictureTriangleDirection::Right: Platform::DrawTri(x1, y1, x1, y2, x2, my, White(), filled); return;
    case PictureTriangleDirection::Up: Platform::DrawTri(x1, y2, x2, y2, mx, y1, White(), filled); return;
  }
}

}  // namespace

void DrawPictureShape(PictureShape shape, int32_t parameter, bool filled, double x1, double y1, double x2,
                      double y2, int32_t scale) {
  if (shape != PictureShape::Line && (std::fabs(x2 - x1) < 1.0 || std::fabs(y2 - y1) < 1.0)) return;
  const int32_t s = scale;
  const int32_t X1 = static_cast<int32_t>(x1 * s), X2 = static_cast<int32_t>(x2 * s);
  const int32_t Y1 = static_cast<int32_t>(y1 * s), Y2 = static_cast<int32_t>(y2 * s);
  switch (shape) {
    case PictureShape::Square: Platform::DrawRect(X1, Y1, X2, Y2, White(), filled); return;
    // The thickness argument carries the filled flag, which a line always has.
    case PictureShape::Line: Platform::DrawLineSegment(X1, Y1, X2, Y2, White(), filled ? 1 : 0); return;
    case PictureShape::Circle:
      Platform::DrawEllipse((X1 + X2) / 2, (Y1 + Y2) / 2, std::abs(X2 - X1) / 2, std::abs(Y2 - Y1) / 2, White(), filled,
                            1);
      return;
    case PictureShape::Triangle: DrawTriangle(parameter, filled, X1, Y1, X2, Y2); return;
    case PictureShape::GradientX: DrawGradient(true, parameter, X1, Y1, X2, Y2, s); return;
    case PictureShape::GradientY: DrawGradient(false, parameter, X1, Y1, X2, Y2, s); return;
    default: return;  // a skin, or a shape value above 5
  }
}
