/*
 * Fits a drawing screen into a window and converts positions between the two in integer
 * arithmetic. ComputePresentRect yields the rectangle that the other three functions work from,
 * and products are widened to 64 bits before they are divided.
 */
#include "platform/host/present_math.h"

#include <cstdint>

namespace Platform::Host {

namespace {

// Division in C++ truncates toward zero, so an inexact quotient of operands with opposite signs is
// lowered by one: -1 / 2 gives 0, then -1.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

PixelRect ComputePresentRect(int windowW, int windowH, int screenW, int screenH) {
  PixelRect r;
  if (windowW <= 0 || windowH <= 0 || screenW <= 0 || screenH <= 0) return r;
  // Compare windowW / screenW with windowH / screenH without rounding.
  if (int64_t{windowW} * screenH <= int64_t{windowH} * screenW) {
    r.w = windowW;
    // Adding half the divisor rounds to nearest: a 640x480 screen in a window 801 wide gets 601
    // rows, where truncation would give 600.
    r.h = static_cast<int>((int64_t{screenH} * windowW + screenW / 2) / screenW);
  } else {
    r.h = windowH;
    r.w = static_cast<int>((int64_t{screenW} * windowH + screenH / 2) / screenH);
  }
  if (r.w > windowW) r.w = windowW;
  if (r.h > windowH) r.h = windowH;
  r.x = (windowW - r.w) / 2;
  r.y = (windowH - r.h) / 2;
  return r;
}

int IntegerPrescale(const PixelRect& rect, int screenW, int screenH) {
  if (screenW <= 0 || screenH <= 0) return 1;
  int kx = rect.w / screenW;
  int ky = rect.h / screenH;
  int k = kx < ky ? kx : ky;
  return k < 1 ? 1 : k;
}

void WindowToScreen(const PixelRect& rect, int screenW, int screenH, int windowX, int windowY,
                    int* screenX, int* screenY) {
  if (rect.w <= 0 || rect.h <= 0) {
    *screenX = windowX;
    *screenY = windowY;
    return;
  }
  *screenX = static_cast<int>(FloorDiv(int64_t{windowX - rect.x} * screenW, rect.w));
  *screenY = static_cast<int>(FloorDiv(int64_t{windowY - rect.y} * screenH, rect.h));
}

void ScreenToWindow(const PixelRect& rect, int screenW, int screenH, int screenX, int screenY,
                    int* windowX, int* windowY) {
  if (screenW <= 0 || screenH <= 0) {
    *windowX = screenX;
    *windowY = screenY;
    return;
  }
  // The window pixels that map to screen pixel s run from ceil(s * w / sw)
  // to ceil((s + 1) * w / sw) - 1; take the middle one.
  auto middle = [](int s, int w, int sw) {
    // Negating before and after FloorDiv gives the ceiling. Doubled from 640 to 1280, screen pixel
    // 3 covers window pixels 6 to 7, and 6 is taken.
    int64_t first = -FloorDiv(-int64_t{s} * w, sw);
    int64_t last = -FloorDiv(-(int64_t{s} + 1) * w, sw) - 1;
    // In a rectangle smaller than the screen, a screen pixel may own no window pixel.
    if (last < first) last = first;
    return static_cast<int>((first + last) / 2);
  };
  *windowX = rect.x + middle(screenX, rect.w, screenW);
  *windowY = rect.y + middle(screenY, rect.h, screenH);
}

}  // namespace Platform::Host
