// The terms a picture's running effects add to its draw: colour sums for the
// tint, shift and shake, zoom about a point, extra zoom, the zoom wave,
// extra angle and opacity, and the offset of turning about a point.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "presentation/pictures/picture_draw_terms.h"

namespace {

// Tint channels run 0..200 with 100 neutral; one step is 2.55 levels (the
// double nearest 2.55, so 100 steps fall just short of 255).
constexpr double kTintStep = 2.55;
constexpr int32_t kNeutralChannel = 100;
constexpr double kTermsTenthDegreeToRadian = 3.1415926535 / 1800;
// Colour sums past this only saturate the tint; the bound keeps sums from a
// damaged save inside int32 arithmetic.
constexpr double kColourSumLimit = 1000000;

// Truncation toward zero that saturates instead of overflowing (effect
// values come from saves and may be any int32).
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(std::trunc(v), lo, hi));
}

int32_t Channel(int32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// The value from `from` toward `target` with `remaining` of `total` frames
// left, in single precision.
float Toward(int32_t target, int32_t from, int32_t remaining, int32_t total) {
  return static_cast<float>(target) - static_cast<float>(int64_t{target} - from) * static_cast<float>(remaining) /
                                          static_cast<float>(std::max(total, 1));
}

int32_t CurrentInt(int32_t v, int32_t from, int32_t r, int32_t t) {
  return static_cast<int32_t>(v + (int64_t{from} - v) * r / std::max(t, 1));
}

}  // namespace

PictureDrawTerms ComputePictureDrawTerms(const Game_Picture& p) {
  PictureDrawTerms e;
  const PictureExtras& fx = *p.extras;
  constexpr int kShifts[3] = {16, 8, 0};
  double flash[3] = {0, 0, 0};
  // Flash fade: twice the colour's offset, falling to nothing.
  if (fx.flashRemaining > 0)
    for (size_t i = 0; i < 3; ++i)
      flash[i] = Trunc((Channel(fx.flashColor, kShifts[i]) - kNeutralChannel) * kTintStep * 2 * fx.flashRemaining /
                       std::max(fx.flashTotal, 1));
  // Flash pulse: rises to the colour's offset at the middle and back. A
  // pulse whose half is below one frame (a total of 1, as a short pulse
  // divided by the frame ratio can leave) used to divide by zero; it adds
  // nothing.
  if (fx.pulseRemaining > 0) {
    const int32_t half = fx.pulseTotal / 2;
    if (half >= 1) {
      const double k = double(half - std::abs(int64_t{fx.pulseRemaining} - half)) / half;
      for (size_t i = 0; i < 3; ++i)
        flash[i] = Trunc((Channel(fx.pulseColor, kShifts[i]) - kNeutralChannel) * kTintStep * k + flash[i]);
    }
  }
  double sums[3];
  for (size_t i = 0; i < 3; ++i) {
    const int32_t target = Channel(fx.toneTarget, kShifts[i]), from = Channel(fx.toneFrom, kShifts[i]);
    double v;
    if (fx.toneRemaining < 1) {
      v = (target - kNeutralChannel) * kTintStep;
    } else {
      const float change = static_cast<float>(target - from) * static_cast<float>(fx.toneRemaining) /
                           static_cast<float>(std::max(fx.toneTotal, 1));
      v = static_cast<double>(static_cast<float>(target - kNeutralChannel) - change) * kTintStep;
    }
    sums[i] = Trunc(2 * v + flash[i]);
  }
  if (fx.blinkPeriod > 0 && (fx.blinkMode == 0 || fx.blinkMode == 1)) {
    const double k = fx.blinkMode == 0 ? std::abs(double(fx.blinkPhase) - fx.blinkPeriod) / fx.blinkPeriod
                                       : (double(fx.blinkPeriod) - fx.blinkPhase) / fx.blinkPeriod;
    for (size_t i = 0; i < 3; ++i)
      sums[i] = Trunc((Channel(fx.blinkColor, kShifts[i]) - kNeutralChannel) * kTintStep * 2 * k + sums[i]);
  }
  e.colorR = static_cast<int32_t>(std::clamp(sums[0], -kColourSumLimit, kColourSumLimit));
  e.colorG = static_cast<int32_t>(std::clamp(sums[1], -kColourSumLimit, kColourSumLimit));
  e.colorB = static_cast<int32_t>(std::clamp(sums[2], -kColourSumLimit, kColourSumLimit));

  e.shiftX = Toward(fx.shiftX, fx.shiftXFrom, fx.shiftRemaining, fx.shiftTotal);
  e.shiftY = Toward(fx.shiftY, fx.shiftYFrom, fx.shiftRemaining, fx.shiftTotal);
  // Shake: over one swing (the timer from twice the period down to 0) the
  // offset rises to the amplitude and falls back, each swing the other way.
  if (fx.shakeCount > 0 && fx.shakePeriod >= 1) {
    const int32_t q = fx.shakeCount % 2 == 1 ? 1 : -1;
    const float period = static_cast<float>(fx.shakePeriod);
    double ox, oy;
    if (fx.shakeTimer < fx.shakePeriod) {
      ox = double(Trunc(fx.shakeX * static_cast<float>(fx.shakeTimer) / period)) * q;
      oy = double(Trunc(fx.shakeY * static_cast<float>(fx.shakeTimer) / period)) * q;
    } else {
      const float past = static_cast<float>(int64_t{fx.shakeTimer} - fx.shakePeriod);
      ox = double(int64_t{fx.shakeX} - Trunc(fx.shakeX * past / period)) * q;
      oy = double(int64_t{fx.shakeY} - Trunc(fx.shakeY * past / period)) * q;
    }
    e.shiftX += ox;
    e.shiftY += oy;
  }
  if (fx.pointZoom != 100 || fx.pointZoomFrom != 100) {
    if (fx.pointZoomRemaining <= 0) {
      e.pointX = fx.zoomPointX, e.pointY = fx.zoomPointY, e.pointZoom = fx.pointZoom;
    } else {
      e.pointX = Trunc(Toward(fx.zoomPointX, fx.zoomPointXFrom, fx.pointZoomRemaining, fx.pointZoomTotal));
      e.pointY = Trunc(Toward(fx.zoomPointY, fx.zoomPointYFrom, fx.pointZoomRemaining, fx.pointZoomTotal));
      e.pointZoom = Trunc(Toward(fx.pointZoom, fx.pointZoomFrom, fx.pointZoomRemaining, fx.pointZoomTotal));
    }
  }
  if (fx.extraZoomActive) {
    e.zoomFactorX = Toward(fx.extraZoomX, fx.extraZoomXFrom, fx.extraZoomRemaining, fx.extraZoomTotal) / 100.0;
    e.zoomFactorY = Toward(fx.extraZoomY, fx.extraZoomYFrom, fx.extraZoomRemaining, fx.extraZoomTotal) / 100.0;
  }
  if (fx.wavePeriod != 0 && fx.waveTimer >= 0) {
    const float w = static_cast<float>(fx.wavePeriod - std::abs(int64_t{fx.waveTimer} - fx.wavePeriod));
    e.zoomAddX = static_cast<float>(fx.waveA) * w / static_cast<float>(fx.wavePeriod);
    e.zoomAddY = static_cast<float>(fx.waveB) * w / static_cast<float>(fx.wavePeriod);
  }
  if (fx.extraAngleOpacityActive) {
    e.extraAngle = Toward(fx.extraAngle, fx.extraAngleFrom, fx.extraAngleRemaining, fx.extraAngleTotal);
    e.extraOpacity = Toward(fx.extraOpacity, fx.extraOpacityFrom, fx.extraOpacityRemaining, fx.extraOpacityTotal);
  }
  if (fx.rotateActive) {
    // Carried around the position on the circle of the scaled vector (u, v)
    // as the picture turns.
    const int32_t r = std::max(p.remainingFrames, 0), t = std::max(p.totalFrames, 1);
    const int32_t angle = CurrentInt(Trunc(static_cast<float>(p.angle) + static_cast<float>(e.extraAngle)),
                                     Trunc(static_cast<float>(p.angleFrom) + static_cast<float>(e.extraAngle)), r, t);
    const double a = angle * kTermsTenthDegreeToRadian;
    const double zx = p.zoomX * e.zoomFactorX + e.zoomAddX, zxf = p.zoomXFrom * e.zoomFactorX + e.zoomAddX;
    const double zy = p.zoomY * e.zoomFactorY + e.zoomAddY, zyf = p.zoomYFrom * e.zoomFactorY + e.zoomAddY;
    const double curX = zx + (zxf - zx) * r / t, curY = zy + (zyf - zy) * r / t;
    const double u = Toward(fx.rotateA, fx.rotateAFrom, fx.rotateRemaining, fx.rotateTotal);
    const double v = Toward(fx.rotateB, fx.rotateBFrom, fx.rotateRemaining, fx.rotateTotal);
    e.offsetX = Trunc((std::cos(a) * u * curX - std::sin(a) * v * curY) / 100);
    e.offsetY = Trunc((std::sin(a) * u * curX + std::cos(a) * v * curY) / 100);
  }
  return e;
}
