// Decoding a 2048 x 2048 PNG into an image, as a picture's show does: one
// of a single colour (deflate matches) and one of noise (stored blocks); a
// TIFF of noise, one stored as one tile, a PNG with an alpha file, and a
// new opaque image. The decodes and the fill go by rows or bands and look
// for a close between them; this keeps that look's cost in sight.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "tests/support/image_writer.h"

namespace {

constexpr int kSide = 2048;

constexpr int kTiffRowsPerStrip = 16;

std::vector<uint32_t> Noise() {
  std::vector<uint32_t> pixels(size_t(kSide) * kSide);
  uint32_t state = 7;
  for (uint32_t& p : pixels) {
    state = state * 1103515245u + 12345u;
    p = 0xFF000000u | (state >> 8);
  }
  return pixels;
}

std::vector<uint8_t> DecodedPng(bool noise) {
  if (!noise) return imagefiles::SolidPng(kSide, kSide, 0xFF3080C0u);
  return imagefiles::Png(kSide, kSide, Noise());
}

void BM_DecodeLargePng(benchmark::State& state) {
  const std::vector<uint8_t> png = DecodedPng(state.range(0) != 0);
  state.SetLabel(state.range(0) != 0 ? "noise" : "one colour");
  for (auto _ : state) {
    const Platform::Handle image = Platform::CreateImageFromMemory(png.data(), png.size());
    if (image == Platform::kNoHandle) state.SkipWithError("not decoded");
    Platform::ReleaseHandle(image);
  }
}
BENCHMARK(BM_DecodeLargePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// BM_DecodeLargeTiff/R: strips of R rows (16: bands of whole strips; the
// whole image: one strip, packed in runs so that libtiff does not cut it
// into strips of its own, read by scanlines).
void BM_DecodeLargeTiff(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::vector<uint8_t> tiff = imagefiles::Tiff(kSide, kSide, Noise(), rows, rows == kSide);
  for (auto _ : state) {
    const Platform::Handle image = Platform::CreateImageFromMemory(tiff.data(), tiff.size());
    if (image == Platform::kNoHandle) state.SkipWithError("not decoded");
    Platform::ReleaseHandle(image);
  }
}
BENCHMARK(BM_DecodeLargeTiff)->Arg(kTiffRowsPerStrip)->Arg(kSide)->Unit(benchmark::kMillisecond);

// The image stored as one tile (black, packed in runs): read a tile at a
// time, its rows converted in bands with a look between them.
void BM_DecodeOneTileTiff(benchmark::State& state) {
  const std::vector<uint8_t> tiff = imagefiles::OneBlackTileTiff(kSide, kSide, kSide);
  for (auto _ : state) {
    const Platform::Handle image = Platform::CreateImageFromMemory(tiff.data(), tiff.size());
    if (image == Platform::kNoHandle) state.SkipWithError("not decoded");
    Platform::ReleaseHandle(image);
  }
}
BENCHMARK(BM_DecodeOneTileTiff)->Unit(benchmark::kMillisecond);

// One colour for both: the merge of the alpha file weighs against the decodes.
void BM_DecodeWithAlphaFile(benchmark::State& state) {
  const std::vector<uint8_t> png = DecodedPng(false);
  const std::vector<uint8_t> alpha = imagefiles::SolidPng(kSide, kSide, 0xFF808080u);
  for (auto _ : state) {
    const Platform::Handle image = Platform::CreateImageFromMemory(png.data(), png.size(), alpha.data(), alpha.size());
    if (image == Platform::kNoHandle) state.SkipWithError("not decoded");
    Platform::ReleaseHandle(image);
  }
}
BENCHMARK(BM_DecodeWithAlphaFile)->Unit(benchmark::kMillisecond);

void BM_NewOpaqueImage(benchmark::State& state) {
  for (auto _ : state) {
    const Platform::Handle image = Platform::CreateBlankImage(kSide, kSide, false);
    if (image == Platform::kNoHandle) state.SkipWithError("not made");
    Platform::ReleaseHandle(image);
  }
}
BENCHMARK(BM_NewOpaqueImage)->Unit(benchmark::kMillisecond);

}  // namespace
