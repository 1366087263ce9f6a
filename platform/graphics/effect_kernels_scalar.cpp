// The scalar filter and transition row kernels: the arithmetic of the
// whole-image reference filters, one pixel at a time (the vector kernels
// finish their rows with these).
#include <algorithm>
#include <cmath>

#include "platform/graphics/effect_kernels.h"
#include "platform/graphics/image_store.h"

namespace Platform::Internal {

// Takes and returns colour in the low 24 bits only: alpha is ignored on the way in and the top
// byte comes back 0, so HsbRow puts it back.
uint32_t HsbShiftPixel(uint32_t s, const HsbShift& shift) {
  const double ds = shift.saturation, dv = shift.brightness;
  double R = ((s >> 16) & 0xFF) / 255.0, G = ((s >> 8) & 0xFF) / 255.0, B = (s & 0xFF) / 255.0;
  double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  double v = mx, d = mx - mn, sat = mx > 0 ? d / mx : 0, h = 0;
  if (d > 0) {
    // Gives -60..60, negative when blue exceeds green; the wrap below brings it into range. When
    // red ties for largest, this branch wins.
    if (mx == R) h = 60 * std::fmod((G - B) / d, 6.0);
    else if (mx == G) h = 60 * ((B - R) / d + 2);
    else h = 60 * ((R - G) / d + 4);
  }
  h = shift.absolute ? shift.hue : h + shift.hue;
  h = std::fmod(h, 360.0);
  // fmod keeps the sign, so -30 becomes 330 here. A tiny negative can round up to exactly 360,
  // which the % 6 below sends to sector 0.
  if (h < 0) h += 360;
  sat = std::clamp(sat + ds, 0.0, 1.0);
  v = std::clamp(v + dv, 0.0, 1.0);
  // c is the spread between largest and smallest channel, x the middle one above the smallest, m
  // the smallest. At hue 30, x = c / 2.
  double c = v * sat, x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1)), m = v - c;
  double rgb[3];
  int sector = int(h / 60) % 6;
  switch (sector) {
    case 0: rgb[0] = c; rgb[1] = x; rgb[2] = 0; break;
    case 1: rgb[0] = x; rgb[1] = c; rgb[2] = 0; break;
    case 2: rgb[0] = 0; rgb[1] = c; rgb[2] = x; break;
    case 3: rgb[0] = 0; rgb[1] = x; rgb[2] = c; break;
    case 4: rgb[0] = x; rgb[1] = 0; rgb[2] = c; break;
    default: rgb[0] = c; rgb[1] = 0; rgb[2] = x; break;
  }
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k)
    out = (out << 8) | uint32_t(std::clamp(std::lround((rgb[k] + m) * 255), 0L, 255L));
  return out;
}

// Succeeds only if saturation and brightness are exact 255ths, so the whole-number form loses
// nothing; on false, *steps is untouched. A saturation of 0.5 rounds to 128, and 128 / 255 differs
// from 0.5, so it is refused.
bool HsbStepsOf(const HsbShift& shift, HsbSteps* steps) {
  constexpr int kHueReach = 1 << 20;
  if (shift.hue < -kHueReach || shift.hue > kHueReach) return false;
  // Written as negated comparisons so that NaN is refused too, before lround sees it.
  if (!(std::fabs(shift.saturation) <= 1) || !(std::fabs(shift.brightness) <= 1)) return false;
  const long saturation = std::lround(shift.saturation * 255), brightness = std::lround(shift.brightness * 255);
  if (std::labs(saturation) > 255 || std::labs(brightness) > 255) return false;
  if (double(saturation) / 255.0 != shift.saturation || double(brightness) / 255.0 != shift.brightness) return false;
  steps->hue = ((shift.hue % 360) + 360) % 360;
  steps->saturation = int(saturation);
  steps->brightness = int(brightness);
  return true;
}

}  // namespace Platform::Internal

namespace Platform::Internal::EffectScalar {
namespace {

void BlurTaps(uint32_t* out, const uint32_t* const* taps, int n, const BlurWeights& w) {
  const int count = 2 * w.radius + 1;
  for (int i = 0; i < n; ++i) {
    // Half of 65536, so the final >> 16 rounds to nearest. Weights must sum to at most 65536, or a
    // channel could pass 255 and spill into its neighbour when packed.
    uint32_t acc[4] = {32768, 32768, 32768, 32768};
    for (int k = 0; k < count; ++k) {
      const uint32_t p = taps[k][i], wk = w.weight[k];
      acc[0] += (p & 0xFF) * wk;
      acc[1] += ((p >> 8) & 0xFF) * wk;
      acc[2] += ((p >> 16) & 0xFF) * wk;
      acc[3] += (p >> 24) * wk;
    }
    out[i] = (acc[0] >> 16) | ((acc[1] >> 16) << 8) | ((acc[2] >> 16) << 16) | ((acc[3] >> 16) << 24);
  }
}

void RuleOpacity(uint8_t* out, const uint32_t* rule, int n, const RuleLevels& l) {
  for (int i = 0; i < n; ++i) {
    const int64_t value = RuleBrightness(rule[i]);
    // With a positive width, opacity falls from 255 to 0 as shift goes from value * 255 to (value
    // + width) * 255. Width must not be 0.
    const int64_t alpha = ((value + l.width) * 255 - l.shift) / l.width;
    out[i] = uint8_t(std::clamp<int64_t>(alpha, 0, 255));
  }
}

void SpreadBytes(uint8_t* out, const uint8_t* row, const ByteSpread& s) {
  for (int i = 0; i < s.n; ++i) out[i] = row[s.columns[size_t(i)]];
}

// Adds per channel, alpha included, stopping at 255 so no carry reaches the next byte: 200 + 100
// gives 255.
void AddColor(uint32_t* row, int n, uint32_t color) {
  for (int i = 0; i < n; ++i) {
    uint32_t sum = 0;
    for (int shift = 0; shift < 32; shift += 8)
      sum |= std::min(((row[i] >> shift) & 0xFF) + ((color >> shift) & 0xFF), 255u) << shift;
    row[i] = sum;
  }
}

void HsbRow(uint32_t* row, int n, const HsbShift& shift) {
  for (int i = 0; i < n; ++i) {
    const uint32_t s = Unpremultiply(row[i]);
    // Fully transparent pixels have no colour to shift and stay as they are.
    if ((s >> 24) == 0) continue;
    row[i] = Premultiply((s & 0xFF000000u) | (HsbShiftPixel(s, shift) & 0xFFFFFFu));
  }
}

}  // namespace

// Filled by position, so the order must follow the members of EffectKernels.
const EffectKernels kKernels = {BlurTaps, RuleOpacity, SpreadBytes, AddColor, HsbRow};

}  // namespace Platform::Internal::EffectScalar
