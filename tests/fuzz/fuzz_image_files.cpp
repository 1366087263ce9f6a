// Fuzzes the image file decoders (PNG, JPEG, BMP, TIFF in strips or tiles,
// a strip larger than a look's work read by scanlines, a tile larger than a
// look's work converted in bands, a tile larger than its image refused):
// each input is decoded whole, and its pixels are read.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/image_store.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/image_writer.h"

namespace {
constexpr int kSeedSide = 24;
// One strip of more rows than a look's work at this width, packed in runs
// of two greys, a grey a row (a few kilobytes): it is read by scanlines.
constexpr int kStripWidth = 512, kStripHeight = 600;
// One tile of 1024 over an image of 600 (taken: a tile of 1024 fits any
// image), and one of 1040 over a small image (refused); some 50 KB each.
constexpr int kTakenTileImageSide = 600, kTakenTileSide = 1024, kRefusedTileSide = 1040;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::vector<uint32_t> pixels(size_t(kSeedSide) * kSeedSide);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 40503u);
  std::vector<uint32_t> greys(size_t(kStripWidth) * kStripHeight, 0xFF808080u);
  for (size_t i = 0; i < greys.size(); ++i)
    if (i / kStripWidth % 3 == 0) greys[i] = 0xFF202020u;
  WriteSeedsIfAsked({imagefiles::Png(kSeedSide, kSeedSide, pixels),
                     imagefiles::Tiff(kSeedSide, kSeedSide, pixels, 5),
                     imagefiles::Tiff(kSeedSide, kSeedSide, pixels, kSeedSide),
                     imagefiles::Tiff(kStripWidth, kStripHeight, greys, kStripHeight, true),
                     imagefiles::OneBlackTileTiff(kTakenTileImageSide, kTakenTileImageSide, kTakenTileSide),
                     imagefiles::OneBlackTileTiff(kSeedSide, kSeedSide, kRefusedTileSide)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Platform::Internal::DecodedImage image;
  Platform::ImageFailure failure;
  if (Platform::Internal::DecodeImage(data, size, &image, &failure)) {
    // Every row the decode says it made is there.
    uint32_t sum = 0;
    for (const uint32_t p : image.argb) sum += p;
    if (image.argb.size() != size_t(image.width) * size_t(image.height)) __builtin_trap();
    volatile uint32_t kept = sum;
    (void)kept;
  }
  return 0;
}
