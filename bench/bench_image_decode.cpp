// Decoding a 2048 x 2048 PNG into an image, as a picture's show does: one
// of a single colour (deflate matches) and one of noise (stored blocks).
// The decoders go row by row and look for a close between rows; this keeps
// that look's cost in sight.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "tests/support/image_writer.h"

namespace {

constexpr int kSide = 2048;

std::vector<uint8_t> DecodedPng(bool noise) {
  if (!noise) return imagefiles::SolidPng(kSide, kSide, 0xFF3080C0u);
  std::vector<uint32_t> pixels(size_t(kSide) * kSide);
  uint32_t state = 7;
  for (uint32_t& p : pixels) {
    state = state * 1103515245u + 12345u;
    p = 0xFF000000u | (state >> 8);
  }
  return imagefiles::Png(kSide, kSide, pixels);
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

}  // namespace
