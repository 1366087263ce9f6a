// The row kernels of the image filters, the transition drawing and the
// tone's additive fill (Gauss blur taps, rule-image opacity, colour shift,
// saturating colour sum) in a scalar version and SSE4.1 / AVX2 versions
// (and an AVX-512 colour shift and transition rows), chosen with the blend
// kernels' level. Internal to platform/graphics/.
//
// The whole-image filters of filters.cpp are the reference: at the scalar
// level they run as they always have, and at every vector level these row
// kernels give the same bytes (a test compares them on random images).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/cpu_features.h"

namespace Platform::Internal {

class PassLook;

// A symmetric blur kernel of 2 * radius + 1 weights in 16.16 fixed point
// that sum to 65536 (weight[radius] is the centre).
struct BlurWeights {
  int radius = 0;
  const uint32_t* weight = nullptr;
};

// The scratch words of a blur, which it writes before it reads them: grown
// without being filled. Zeroing the whole-image scratch of a blur of an
// 8192 x 8192 image (256 MiB) came before the pass's first look for a
// close and took 0.8 to 4 s of CPU on a busy machine; a block this large is
// mapped fresh and its pages are made as the rows first reach them, between
// the looks.
class BlurScratch {
 public:
  // At least `words` words, their contents left as they are (a larger area
  // replaces the last one, which is let go first).
  uint32_t* Words(size_t words) {
    if (words > size_) {
      words_.reset();
      size_ = 0;
      words_ = std::make_unique_for_overwrite<uint32_t[]>(words);
      size_ = words;
    }
    return words_.get();
  }
  size_t Size() const { return size_; }
  void Release() {
    words_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<uint32_t[]> words_;
  size_t size_ = 0;
};

// The opacity a transition gives a rule pixel of brightness v (0..255):
// clamp(((v + width) * 255 - shift) / width, 0, 255), the division
// truncating, with width 1..255 and shift = border * (255 + width), border
// 0..255.
struct RuleLevels {
  int width = 1;
  int32_t shift = 0;
};

// Brightness of a premultiplied pixel as the transition reads its rule:
// (77 red + 150 green + 29 blue) >> 8.
inline uint32_t RuleBrightness(uint32_t p) {
  return (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29) >> 8;
}

// A hue, saturation and brightness shift: hue in degrees (absolute: the hue
// replaced, else added), saturation and brightness added as fractions
// (clamp(value, -255, 255) / 255).
struct HsbShift {
  bool absolute = false;
  int hue = 0;
  double saturation = 0, brightness = 0;
};

// The shift of one straight 0xAARRGGBB pixel in double precision (the
// reference arithmetic); returns the new 0xRRGGBB.
uint32_t HsbShiftPixel(uint32_t straight, const HsbShift& shift);

// A shift in whole steps, as the vector kernels take it: the hue reduced to
// 0..359, saturation and brightness in 255ths (-255..255).
struct HsbSteps {
  int hue = 0;
  int saturation = 0, brightness = 0;
};

// The steps of a shift whose saturation and brightness are whole 255ths
// (as the filter makes them) and whose hue lies within +-2^20 degrees, the
// ranges in which the vector kernels' arithmetic is shown to match
// HsbShiftPixel; false for any other shift (it goes through the scalar
// kernel).
bool HsbStepsOf(const HsbShift& shift, HsbSteps* steps);

// A stretch of a row of bytes, out[i] = row[columns[i]] for i < n (columns
// non-decreasing within 0 .. width - 1), made once per draw for the byte
// shuffles of the vector kernels: a group of sixteen out bytes whose source
// bytes lie within the sixteen from its first column (all inside the row)
// takes them as offsets from that column; any other group, and a last group
// of fewer than sixteen, has first -1 and goes through its columns.
struct ByteSpread {
  int n = 0;
  std::vector<int32_t> columns;  // n
  std::vector<int32_t> first;    // per group of sixteen
  std::vector<uint8_t> offset;   // per out byte of a group with a first
};
ByteSpread MakeByteSpread(std::vector<int32_t> columns, int width);

struct EffectKernels {
  // Per channel of n pixels: out[i] = (32768 + sum over k of weight[k] *
  // taps[k][i]) >> 16, for the 2 * radius + 1 tap rows. The vector versions
  // need each weight but the centre below 32768 and the centre below 65535
  // (BlurKernelFitsLanes); out may not overlap the taps.
  void (*blurTaps)(uint32_t* out, const uint32_t* const* taps, int n, const BlurWeights& weights);
  // out[i] = the opacity of rule pixel rule[i] (RuleLevels).
  void (*ruleOpacity)(uint8_t* out, const uint32_t* rule, int n, const RuleLevels& levels);
  // out[i] = row[spread.columns[i]] for the spread's n bytes (ByteSpread):
  // a row of opacities stretched as a transition samples its rule.
  void (*spreadBytes)(uint8_t* out, const uint8_t* row, const ByteSpread& spread);
  // row[i] = row[i] + color per channel, saturating at 255, for n pixels
  // (an additive fill of one premultiplied colour: the tone's brightening
  // pass).
  void (*addColor)(uint32_t* row, int n, uint32_t color);
  // Shifts n premultiplied pixels in place: each read back as straight
  // colour, shifted by HsbShiftPixel and premultiplied again; fully
  // transparent pixels stay as they are.
  void (*hsbRow)(uint32_t* row, int n, const HsbShift& shift);
};

// Whether the vector blur kernels take these weights (16-bit lanes, at most
// kMaxLaneRadius taps each side, symmetric); other weights blur through the
// scalar reference.
inline constexpr int kMaxLaneRadius = 128;
bool BlurKernelFitsLanes(const BlurWeights& weights);

// The kernels of one level (the best lower one this CPU runs when it lacks
// the level asked for); the level is the blend kernels' (SetBlendLevel).
const EffectKernels& EffectKernelsFor(SimdLevel level);

namespace EffectScalar {
extern const EffectKernels kKernels;
}
namespace EffectSse41 {
extern const EffectKernels kKernels;
}
namespace EffectAvx2 {
extern const EffectKernels kKernels;
}
namespace EffectAvx512 {
// The AVX-512 level: the AVX2 kernels but for the colour shift and the
// transition's rows.
extern const EffectKernels kKernels;
void HsbRow(uint32_t* row, int n, const HsbShift& shift);
void RuleOpacity(uint8_t* out, const uint32_t* rule, int n, const RuleLevels& levels);
void SpreadBytes(uint8_t* out, const uint8_t* row, const ByteSpread& spread);

// The whole-image blur of this level, the same bytes as the reference:
// whether it takes these weights on this CPU (it needs AVX-512 BW and VNNI,
// a radius of at most 8, every weight below 32768 and their sum 65536), and
// the blur of w x h pixels, rows stride pixels apart, in place, with its
// scratch areas in scratch; it stops between bands of rows once look says
// the program is ending.
bool BlurImageFits(const BlurWeights& weights);
void BlurImage(uint32_t* pixels, ptrdiff_t stride, int w, int h, const BlurWeights& weights,
               BlurScratch& scratch, PassLook& look);
}  // namespace EffectAvx512

}  // namespace Platform::Internal
