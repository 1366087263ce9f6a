// Image filters (Gauss blur, hue-saturation-brightness, invert, levels) and
// drawing through a transition rule image.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics.h"
#include "platform/graphics/blend_kernels.h"
#include "platform/graphics/blend_rows.h"
#include "platform/graphics/effect_kernels.h"
#include "platform/graphics/image_store.h"
#include "platform/graphics/pass_look.h"
#include "platform/graphics/surface.h"

namespace Platform {

using namespace Internal;

namespace {

uint32_t* RowOf(const PixelRegion& r, int j) {
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(r.pixels));
  return reinterpret_cast<uint32_t*>(bits + size_t(r.y + j) * pixman_image_get_stride(r.pixels)) +
         r.x;
}

// The blur's scratch rows, kept between calls so that a blurred screen
// allocates nothing per frame (up to a full-HD frame with the AVX-512 blur's
// band areas, sixteen lanes times nine columns wide; larger ones are let go
// after their blur).
constexpr size_t kKeptBlurScratch = size_t(1920) * 1080 + 16 * 9 * size_t(1920 + 32) + 4096;

BlurScratch& KeptBlurScratch() {
  static BlurScratch scratch;
  return scratch;
}

void LetGoOfLargeScratch(BlurScratch& scratch) {
  if (scratch.Size() > kKeptBlurScratch) scratch.Release();
}

// The work of a blur's row of n pixels: the bytes of each tap read.
size_t BlurRowWork(int n, const BlurWeights& weights) {
  return size_t(n) * sizeof(uint32_t) * size_t(2 * weights.radius + 1);
}

// The blur through the row kernels: every row across into a scratch image
// (through a copy padded with its edge pixels), then every output row down
// from whole scratch rows. Walking each column down the image cost a cache
// miss per tap and made the old column pass most of the blur's time; the
// sums are the same integers.
void BlurThroughRows(const PixelRegion& r, const BlurWeights& weights, const EffectKernels& k, PassLook& look) {
  const int w = r.width, h = r.height, radius = weights.radius;
  BlurScratch& scratch = KeptBlurScratch();
  uint32_t* across = scratch.Words(size_t(w) * h + size_t(w) + 2 * size_t(radius));
  uint32_t* line = across + size_t(w) * h;
  std::vector<const uint32_t*> taps(size_t(2 * radius + 1));
  for (int k2 = 0; k2 <= 2 * radius; ++k2) taps[size_t(k2)] = line + k2;
  const size_t rowWork = BlurRowWork(w, weights);
  for (int row = 0; row < h && !look.Stop(rowWork); ++row) {
    const uint32_t* source = RowOf(r, row);
    std::fill(line, line + radius, source[0]);
    std::copy(source, source + w, line + radius);
    std::fill(line + radius + w, line + 2 * radius + w, source[w - 1]);
    k.blurTaps(across + size_t(row) * w, taps.data(), w, weights);
  }
  for (int row = 0; row < h && !look.Stop(rowWork); ++row) {
    for (int k2 = 0; k2 <= 2 * radius; ++k2)
      taps[size_t(k2)] = across + size_t(std::clamp(row + k2 - radius, 0, h - 1)) * w;
    k.blurTaps(RowOf(r, row), taps.data(), w, weights);
  }
  LetGoOfLargeScratch(scratch);
}

// Separable Gauss blur of premultiplied pixels; edges repeat the border.
// The loops below are the reference; the vector levels blur through the row
// kernels with the same result.
void GaussBlur(const PixelRegion& r, int kernelWidth, int strength, PassLook& look) {
  double sigma = strength / 100.0;
  if (sigma <= 0) return;
  int radius = std::clamp(int(std::ceil(sigma * 3)), 1, std::max(kernelWidth / 2, 1));
  std::vector<double> g(size_t(radius) * 2 + 1);
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) sum += g[size_t(k + radius)] = std::exp(-(k * k) / (2 * sigma * sigma));
  std::vector<uint32_t> weight(g.size());
  uint32_t total = 0;
  for (size_t k = 0; k < g.size(); ++k) total += weight[k] = uint32_t(std::lround(g[k] / sum * 65536));
  weight[size_t(radius)] += 65536 - total;  // exact normalisation: flat areas stay flat
  const BlurWeights weights{radius, weight.data()};
  const SimdLevel level = ActiveBlendLevel();
  if (std::min(level, DetectedSimdLevel()) == SimdLevel::kAvx512 && EffectAvx512::BlurImageFits(weights)) {
    BlurScratch& scratch = KeptBlurScratch();
    EffectAvx512::BlurImage(RowOf(r, 0), pixman_image_get_stride(r.pixels) / 4, r.width, r.height, weights, scratch,
                            look);
    LetGoOfLargeScratch(scratch);
    return;
  }
  if (level != SimdLevel::kScalar && BlurKernelFitsLanes(weights)) {
    BlurThroughRows(r, weights, EffectKernelsFor(level), look);
    return;
  }
  const int w = r.width, h = r.height;
  std::vector<uint32_t> line(size_t(std::max(w, h)));
  auto pass = [&](int count, int length, auto get) {
    for (int n = 0; n < count && !look.Stop(BlurRowWork(length, weights)); ++n) {
      for (int i = 0; i < length; ++i) line[size_t(i)] = *get(n, i);
      for (int i = 0; i < length; ++i) {
        uint32_t acc[4] = {32768, 32768, 32768, 32768};
        for (int k = -radius; k <= radius; ++k) {
          uint32_t p = line[size_t(std::clamp(i + k, 0, length - 1))];
          uint32_t wk = weight[size_t(k + radius)];
          acc[0] += (p & 0xFF) * wk;
          acc[1] += ((p >> 8) & 0xFF) * wk;
          acc[2] += ((p >> 16) & 0xFF) * wk;
          acc[3] += (p >> 24) * wk;
        }
        *get(n, i) = (acc[0] >> 16) | ((acc[1] >> 16) << 8) | ((acc[2] >> 16) << 16) |
                     ((acc[3] >> 16) << 24);
      }
    }
  };
  pass(h, w, [&](int row, int i) { return RowOf(r, row) + i; });
  pass(w, h, [&](int col, int i) { return RowOf(r, i) + col; });
}

// The work of a row of a pass that reads each pixel once.
size_t RowWork(const PixelRegion& r) { return size_t(r.width) * sizeof(uint32_t); }

template <typename F>
void ForEachStraight(const PixelRegion& r, PassLook& look, F f) {
  for (int j = 0; j < r.height && !look.Stop(RowWork(r)); ++j) {
    uint32_t* row = RowOf(r, j);
    for (int i = 0; i < r.width; ++i) {
      uint32_t s = Unpremultiply(row[i]);
      if ((s >> 24) == 0) continue;
      row[i] = Premultiply((s & 0xFF000000u) | (f(s) & 0xFFFFFFu));
    }
  }
}

void ShiftHsb(const PixelRegion& r, int absolute, int hue, int saturation, int brightness, PassLook& look) {
  HsbShift shift;
  shift.absolute = absolute != 0;
  shift.hue = hue;
  shift.saturation = std::clamp(saturation, -255, 255) / 255.0;
  shift.brightness = std::clamp(brightness, -255, 255) / 255.0;
  const SimdLevel level = ActiveBlendLevel();
  if (level != SimdLevel::kScalar) {
    const EffectKernels& k = EffectKernelsFor(level);
    for (int j = 0; j < r.height && !look.Stop(RowWork(r)); ++j) k.hsbRow(RowOf(r, j), r.width, shift);
    return;
  }
  ForEachStraight(r, look, [&](uint32_t s) { return HsbShiftPixel(s, shift); });
}

void Invert(const PixelRegion& r, PassLook& look) {
  for (int j = 0; j < r.height && !look.Stop(RowWork(r)); ++j) {
    uint32_t* row = RowOf(r, j);
    for (int i = 0; i < r.width; ++i) {
      uint32_t p = row[i], a = p >> 24;
      row[i] = (a << 24) | ((a - ((p >> 16) & 0xFF)) << 16) | ((a - ((p >> 8) & 0xFF)) << 8) |
               (a - (p & 0xFF));
    }
  }
}

void Levels(const PixelRegion& r, int inMin, int inMax, int gamma, int outMin, int outMax, PassLook& look) {
  inMin = std::clamp(inMin, 0, 255);
  inMax = std::clamp(inMax, 0, 255);
  outMin = std::clamp(outMin, 0, 255);
  outMax = std::clamp(outMax, 0, 255);
  double exponent = 100.0 / std::max(gamma, 1);
  uint8_t lut[256];
  for (int c = 0; c < 256; ++c) {
    double t = inMax > inMin ? std::clamp(double(c - inMin) / (inMax - inMin), 0.0, 1.0)
                             : (c >= inMax ? 1.0 : 0.0);
    t = std::pow(t, exponent);
    lut[c] = uint8_t(std::clamp(std::lround(outMin + t * (outMax - outMin)), 0L, 255L));
  }
  ForEachStraight(r, look, [&](uint32_t s) {
    return (uint32_t(lut[(s >> 16) & 0xFF]) << 16) | (uint32_t(lut[(s >> 8) & 0xFF]) << 8) |
           lut[s & 0xFF];
  });
}

// The shape of a transition at the vector levels, made row by row as the
// blend walks down the image: each rule row's opacity worked out once and
// kept while the stretch repeats it (an enlarged rule's row is worked out at
// its own width, then its bytes spread), the rule columns taken through a
// table made once per draw, instead of two divisions per pixel. The row
// stays in the first-level cache between its making and its blend.
class TransitionRows final : public ShapeRows {
 public:
  TransitionRows(const PixelRegion& r, const PixelRegion& rr, const RuleLevels& levels, SimdLevel level)
      : ShapeRows(r.width, r.height),
        rule_(rr),
        levels_(levels),
        kernels_(EffectKernelsFor(level)),
        blendKernels_(BlendKernelsFor(level)),
        row_(size_t(r.width)) {
    if (rr.width == r.width) return;
    std::vector<int32_t> columns(size_t(r.width));
    for (int i = 0; i < r.width; ++i) columns[size_t(i)] = int32_t(int64_t(i) * rr.width / r.width);
    if (rr.width < r.width) {
      opacity_.resize(size_t(rr.width));
      spread_ = MakeByteSpread(std::move(columns), rr.width);
    } else {
      columns_ = std::move(columns);
      fetched_.resize(size_t(r.width));
    }
  }

  const uint8_t* Row(int y) override {
    const int ruleRow = int(int64_t(y) * rule_.height / height);
    if (ruleRow == previous_) return row_.data();
    previous_ = ruleRow;
    const uint32_t* rule = RowOf(rule_, ruleRow);
    if (!opacity_.empty()) {
      kernels_.ruleOpacity(opacity_.data(), rule, rule_.width, levels_);
      kernels_.spreadBytes(row_.data(), opacity_.data(), spread_);
    } else if (columns_.empty()) {
      kernels_.ruleOpacity(row_.data(), rule, width, levels_);
    } else {
      blendKernels_.fetchColumns(fetched_.data(), rule, rule_.width, columns_.data(), width);
      kernels_.ruleOpacity(row_.data(), fetched_.data(), width, levels_);
    }
    return row_.data();
  }

 private:
  const PixelRegion& rule_;
  const RuleLevels levels_;
  const EffectKernels& kernels_;
  const BlendKernels& blendKernels_;
  ByteSpread spread_;  // an enlarged rule's
  std::vector<int32_t> columns_;  // a shrunk rule's
  std::vector<uint32_t> fetched_;
  std::vector<uint8_t> opacity_, row_;
  int previous_ = -1;
};

}  // namespace

bool FilterImage(Handle image, int kind, int p1, int p2, int p3, int p4, int p5) {
  auto object = LookupHandle<ImageObject>(image, HandleKind::Image);
  if (!object) return false;
  PixelRegion r = RegionOf(*object);
  if (r.Empty()) return false;
  PassLook look;
  switch (kind) {
    case kFilterGauss: GaussBlur(r, p1, p2, look); break;
    case kFilterHsb: ShiftHsb(r, p1, p2, p3, p4, look); break;
    case kFilterInvert: Invert(r, look); break;
    case kFilterLevel: Levels(r, p1, p2, p3, p4, p5, look); break;
    default: return false;
  }
  return !look.Stopped();
}

Handle LoadTransitionImage(const std::string& utf8Path) { return LoadImageFromFile(utf8Path); }

bool DrawImageWithTransition(int x, int y, Handle image, bool transparent, Handle ruleImage,
                             int border, int borderWidth) {
  auto object = LookupHandle<ImageObject>(image, HandleKind::Image);
  auto rule = LookupHandle<ImageObject>(ruleImage, HandleKind::Image);
  if (!object || !rule) return false;
  PixelRegion r = RegionOf(*object), rr = RegionOf(*rule);
  if (r.Empty() || rr.Empty() || !DrawTargetPixels()) return false;
  const int b = std::clamp(border, 0, 255);
  const int width = std::clamp(borderWidth, 1, 255);
  // Opacity = (rule - edge) * 255 / width with the edge running from
  // -width (border 0) to 255 (border 255).
  const SimdLevel level = ActiveBlendLevel();
  const int64_t shift = int64_t(b) * (255 + width);
  if (level != SimdLevel::kScalar) {
    // The same shape, made row by row and composited through the blend rows
    // as an image draw is.
    TransitionRows shape(r, rr, RuleLevels{width, int32_t(shift)}, level);
    CompositeSampledRows(SourceOf(r, transparent), shape, x, y);
    return true;
  }
  pixman_image_t* shape = pixman_image_create_bits(PIXMAN_a8, r.width, r.height, nullptr, 0);
  if (!shape) return false;
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(shape));
  int stride = pixman_image_get_stride(shape);
  // The reference: the opacity worked out per pixel, composited by pixman.
  for (int j = 0; j < r.height; ++j) {
    const uint32_t* ruleRow = RowOf(rr, int(int64_t(j) * rr.height / r.height));
    uint8_t* out = bits + size_t(j) * stride;
    for (int i = 0; i < r.width; ++i) {
      int64_t value = RuleBrightness(ruleRow[int64_t(i) * rr.width / r.width]);
      int64_t alpha = ((value + width) * 255 - shift) / width;
      out[i] = uint8_t(std::clamp<int64_t>(alpha, 0, 255));
    }
  }
  pixman_image_t* view = RegionView(r, transparent);
  if (view) {
    CompositeImage(view, 0, 0, shape, 0, 0, x, y, r.width, r.height);
    pixman_image_unref(view);
  }
  pixman_image_unref(shape);
  return true;
}

}  // namespace Platform
