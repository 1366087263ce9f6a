// The blend row kernels alone, at each level this CPU runs, on one row of
// 1,024 pixels that stays in the first-level cache: what each kernel costs
// per pixel without the memory traffic of a whole frame. BM_RowMemcpy copies
// the same row for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/graphics/blend_kernels.h"

namespace {

using namespace Platform::Internal;

constexpr int kRow = 1024;

// Pixels are premultiplied: each colour channel is drawn from 0 to the pixel's alpha, so alpha 128
// gives channels of 0 to 128 and alpha 0 gives a pixel of all zeros. The fixed seed gives each run
// the same data.
struct RowData {
  std::vector<uint32_t> src, dst, image;
  std::vector<uint8_t> mask;
  RowData() : src(kRow), dst(kRow), image(size_t(256) * 256), mask(kRow) {
    std::mt19937 rng(17);
    auto pixel = [&] {
      uint32_t a = rng() % 256, p = a << 24;
      for (int c = 0; c < 24; c += 8) p |= (rng() % (a + 1)) << c;
      return p;
    };
    for (uint32_t& p : src) p = pixel();
    // Forcing alpha to 255 keeps the pixel validly premultiplied, as no channel can exceed 255.
    for (uint32_t& p : dst) p = pixel() | 0xFF000000u;
    for (uint32_t& p : image) p = pixel();
    // About one mask byte in four is 0 and the rest are 255, with no values between.
    for (uint8_t& m : mask) m = uint8_t(rng() % 4 == 0 ? 0 : 255);
  }
};

// Built on first use and shared by the benchmarks here; dst keeps what the last run wrote.
RowData& Data() {
  static RowData data;
  return data;
}

// SkipWithError does not return, so the caller carries on, but its state loop then runs no
// iteration and the kernel is never called.
const BlendKernels& Kernels(benchmark::State& state) {
  SimdLevel level = SimdLevel(state.range(0));
  if (level > DetectedSimdLevel()) state.SkipWithError("this CPU lacks the level");
  state.SetLabel(SimdLevelName(level));
  return BlendKernelsFor(level);
}

// One item is one pixel, so the item rate reads as pixels per second.
void Finish(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kRow);
}

// Needs at least one value, since it dereferences the smallest element.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define LEVELS ->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ComputeStatistics("min", Fastest)

void BM_RowMemcpy(benchmark::State& state) {
  RowData& d = Data();
  for (auto _ : state) {
    std::memcpy(d.dst.data(), d.src.data(), kRow * 4);
    // Makes the compiler treat the copied row as observed, so the repeated identical copies are
    // not dropped.
    benchmark::ClobberMemory();
  }
  Finish(state);
}
BENCHMARK(BM_RowMemcpy)->ComputeStatistics("min", Fastest);

void RunBlend(benchmark::State& state, const RowBlend& blend, bool masked) {
  const BlendKernels& k = Kernels(state);
  RowData& d = Data();
  for (auto _ : state) {
    k.blendRow(d.dst.data(), d.src.data(), masked ? d.mask.data() : nullptr, kRow, blend);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_RowOver(benchmark::State& state) { RunBlend(state, RowBlend{}, false); }
BENCHMARK(BM_RowOver) LEVELS;

void BM_RowOverOpacity(benchmark::State& state) {
  RowBlend b;
  b.scaled = true;
  for (uint8_t& f : b.factor) f = 200;
  RunBlend(state, b, false);
}
BENCHMARK(BM_RowOverOpacity) LEVELS;

void BM_RowOverMasked(benchmark::State& state) { RunBlend(state, RowBlend{}, true); }
BENCHMARK(BM_RowOverMasked) LEVELS;

void BM_RowAdd(benchmark::State& state) {
  RowBlend b;
  b.op = RowOp::kAdd;
  RunBlend(state, b, false);
}
BENCHMARK(BM_RowAdd) LEVELS;

// The walk is in 16.16 fixed point, a quarter pixel per step: over 1,024 pixels it goes from 3 to
// about 247 on one axis and from 10 to about 86 on the other, inside the 256 x 256 image.
void RunFetch(benchmark::State& state, bool bilinear) {
  const BlendKernels& k = Kernels(state);
  RowData& d = Data();
  SourcePixels s{reinterpret_cast<const uint8_t*>(d.image.data()), 256 * 4, 256, 256};
  // A turn of 0.3 radians across the image.
  SourceWalk w{3 << 16, 10 << 16, int32_t(0.955 * 65536 / 4), int32_t(0.296 * 65536 / 4)};
  for (auto _ : state) {
    (bilinear ? k.fetchBilinear : k.fetchNearest)(d.dst.data(), s, w, kRow);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_RowFetchNearest(benchmark::State& state) { RunFetch(state, false); }
BENCHMARK(BM_RowFetchNearest) LEVELS;

void BM_RowFetchBilinear(benchmark::State& state) { RunFetch(state, true); }
BENCHMARK(BM_RowFetchBilinear) LEVELS;

}  // namespace
