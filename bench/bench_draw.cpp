// Full-frame draws of the drawing group next to a plain memcpy of the same
// bytes and pixman's own composite of the same operation, so the results
// read as ratios. Sizes: 640 x 480 and 1280 x 720. The draws run the blend
// kernels this CPU offers (RUNNER_BLEND_KERNELS=scalar, sse41, avx2 or avx512
// picks one). On a shared machine run with --benchmark_repetitions=N and compare
// the "_min" rows: the fastest run is the one least disturbed by others.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/graphics/image_store.h"
#include "platform/graphics/surface.h"

namespace {

using namespace Platform;

// A back buffer of the given size and a source image of size (sw, sh) with
// a gradient of colours and alphas.
struct Scene {
  Handle image = kNoHandle;
  pixman_image_t* source = nullptr;  // the image's pixels
  pixman_image_t* target = nullptr;
  Scene(int w, int h, int sw, int sh) {
    ReleaseAllImages();
    Internal::ResizeBackBuffer(w, h);
    image = CreateRenderTarget(sw, sh, true);
    SetDrawTarget(image);
    SetBlendMode(0, 255);
    for (int y = 0; y < sh; y += 8)
      DrawRect(0, y, sw, y + 8, PackColor(y % 256, (y * 3) % 256, 255 - y % 256), true);
    SetDrawTarget(kBackBuffer);
    auto obj = Internal::LookupHandle<Internal::ImageObject>(image, Internal::HandleKind::Image);
    source = obj->store->pixels;
    // Give the source varying alpha.
    auto* bits = reinterpret_cast<uint32_t*>(pixman_image_get_data(source));
    for (int i = 0; i < sw * sh; ++i) {
      uint32_t a = uint32_t(i * 7) & 0xFF;
      bits[i] = Internal::Premultiply((a << 24) | (bits[i] & 0xFFFFFF));
    }
    target = Internal::BackBufferPixels();
    SetBlendMode(0, 255);
    SetDrawTint(255, 255, 255);
    SetSamplingMode(0);
  }
};

void Report(benchmark::State& state, int w, int h) {
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define SIZES ->Args({640, 480})->Args({1280, 720})->ComputeStatistics("min", Fastest)

void Memcpy(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint32_t> a(size_t(w) * h, 0x12345678u), b(size_t(w) * h);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
  Report(state, w, h);
}
BENCHMARK(Memcpy) SIZES;

// ---- Opaque copy ----
void OpaqueCopy_Ours(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  for (auto _ : state) DrawImage(0, 0, s.image, false);
  Report(state, w, h);
}
BENCHMARK(OpaqueCopy_Ours) SIZES;

void OpaqueCopy_Pixman(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_SRC, s.source, nullptr, s.target, 0, 0, 0, 0, 0, 0, w, h);
  Report(state, w, h);
}
BENCHMARK(OpaqueCopy_Pixman) SIZES;

// ---- Alpha blend (image alpha and parameter 200) ----
void AlphaBlend_Ours(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  SetBlendMode(1, 200);
  for (auto _ : state) DrawImage(0, 0, s.image, true);
  Report(state, w, h);
}
BENCHMARK(AlphaBlend_Ours) SIZES;

void AlphaBlend_Pixman(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  pixman_color_t c = {0, 0, 0, 200 * 257};
  pixman_image_t* mask = pixman_image_create_solid_fill(&c);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_OVER, s.source, mask, s.target, 0, 0, 0, 0, 0, 0, w, h);
  pixman_image_unref(mask);
  Report(state, w, h);
}
BENCHMARK(AlphaBlend_Pixman) SIZES;

// ---- Additive ----
void Additive_Ours(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  SetBlendMode(2, 255);
  for (auto _ : state) DrawImage(0, 0, s.image, true);
  Report(state, w, h);
}
BENCHMARK(Additive_Ours) SIZES;

void Additive_Pixman(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_ADD, s.source, nullptr, s.target, 0, 0, 0, 0, 0, 0, w, h);
  Report(state, w, h);
}
BENCHMARK(Additive_Pixman) SIZES;

// ---- Tinted alpha blend ----
void Tinted_Ours(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  SetBlendMode(1, 255);
  SetDrawTint(200, 150, 100);
  for (auto _ : state) DrawImage(0, 0, s.image, true);
  SetDrawTint(255, 255, 255);
  Report(state, w, h);
}
BENCHMARK(Tinted_Ours) SIZES;

// The same with pixman by hand: tint into a temporary, then OVER.
void Tinted_Pixman(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  pixman_color_t c = {200 * 257, 150 * 257, 100 * 257, 0xFFFF};
  pixman_image_t* ca = pixman_image_create_solid_fill(&c);
  pixman_image_set_component_alpha(ca, 1);
  for (auto _ : state) {
    pixman_image_t* temp = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, s.source, ca, temp, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_composite32(PIXMAN_OP_OVER, temp, nullptr, s.target, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(temp);
  }
  pixman_image_unref(ca);
  Report(state, w, h);
}
BENCHMARK(Tinted_Pixman) SIZES;

// ---- Stretched 2x (nearest) ----
void Stretched_Ours(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w / 2, h / 2);
  SetBlendMode(1, 255);
  for (auto _ : state) DrawImageStretched(0, 0, w, h, s.image, true);
  Report(state, w, h);
}
BENCHMARK(Stretched_Ours) SIZES;

void Stretched_Pixman(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w / 2, h / 2);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(s.source, &t);
  pixman_image_set_filter(s.source, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_OVER, s.source, nullptr, s.target, 0, 0, 0, 0, 0, 0, w, h);
  pixman_image_set_transform(s.source, nullptr);
  Report(state, w, h);
}
BENCHMARK(Stretched_Pixman) SIZES;

// ---- Rotated (0.3 rad about the centre, bilinear) ----
void Rotated_Ours(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  SetBlendMode(1, 255);
  SetSamplingMode(1);
  for (auto _ : state) DrawImageRotatedF(w / 2.0, h / 2.0, 1.0, 0.3, s.image, true);
  Report(state, w, h);
}
BENCHMARK(Rotated_Ours) SIZES;

void Rotated_Pixman(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  Scene s(w, h, w, h);
  pixman_f_transform ft;
  pixman_f_transform_init_translate(&ft, -w / 2.0, -h / 2.0);
  pixman_f_transform_rotate(&ft, nullptr, std::cos(-0.3), std::sin(-0.3));
  pixman_f_transform_translate(&ft, nullptr, w / 2.0, h / 2.0);
  pixman_transform_t t;
  pixman_transform_from_pixman_f_transform(&t, &ft);
  pixman_image_set_transform(s.source, &t);
  pixman_image_set_filter(s.source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_OVER, s.source, nullptr, s.target, 0, 0, 0, 0, 0, 0, w, h);
  pixman_image_set_transform(s.source, nullptr);
  Report(state, w, h);
}
BENCHMARK(Rotated_Pixman) SIZES;

}  // namespace
