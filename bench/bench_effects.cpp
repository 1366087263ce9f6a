// Screen effects at 640x480 and 1280x720, each as a multiple of a memcpy of
// the frame timed in the same run (counter x_memcpy): the colour tone of a
// frame (the frame drawn with the darkening tint, then the additive pass),
// a rule-transition frame, and one blur and one HSB pass of the effect
// stages. Goals on one core: tone and rule transition at most 3x, blur and
// HSB at most 8x; the widest blur of a large picture is timed as well. The
// third argument picks the kernels: 0 the scalar reference, 1 the best level
// this CPU runs (or RUNNER_BLEND_KERNELS).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_baseline.h"
#include "platform/graphics.h"
#include "platform/graphics/blend_kernels.h"
#include "platform/graphics/surface.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"

namespace {

// A frame-sized image of coloured noise (opaque).
Platform::Handle NoiseFrame(int w, int h, uint32_t seed) {
  const Platform::Handle image = Platform::CreateRenderTarget(w, h, false);
  Platform::SetDrawTarget(image);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  uint32_t state = seed;
  for (int y = 0; y < h; y += 8)
    for (int x = 0; x < w; x += 8) {
      state = state * 1103515245u + 12345u;
      Platform::DrawRect(x, y, x + 8, y + 8, state >> 8, true);
    }
  Platform::SetDrawTarget(Platform::kBackBuffer);
  return image;
}

// Chooses the kernels of argument 2 (0 scalar, 1 the best) and names them.
void ChooseKernels(benchmark::State& state) {
  using Platform::Internal::SimdLevel;
  const SimdLevel level = state.range(2) == 0 ? SimdLevel::kScalar : Platform::Internal::RequestedSimdLevel();
  Platform::Internal::SetBlendLevel(level);
  state.SetLabel(Platform::Internal::SimdLevelName(level));
}

template <typename Frame>
void Time(benchmark::State& state, int w, int h, Frame frame) {
  ChooseKernels(state);
  const double copy = FastestFrameMemcpySeconds(w, h, 5, 40);
  int64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         static_cast<double>(std::max<int64_t>(frames, 1));
  state.counters["ms"] = seconds * 1000.0;
  state.counters["x_memcpy"] = seconds / copy;
  Platform::Internal::SetBlendLevel(Platform::Internal::RequestedSimdLevel());
}

void Screen(int w, int h) {
  g_ScreenWidth = w;
  g_ScreenHeight = h;
  Platform::Internal::ResizeBackBuffer(w, h);
}

void BM_ScreenToneFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Screen(w, h);
  const Platform::Handle frame = NoiseFrame(w, h, 1);
  Game_SystemState tone(Game_SystemState::BeforeStartUp{});
  tone.tone.current = {-60, 40, 0};
  Time(state, w, h, [&] {
    tone.ApplyColorTone(false, false, nullptr);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::DrawImage(0, 0, frame, false);
    tone.ApplyColorTone(true, false, nullptr);
    Platform::SetDrawTint(255, 255, 255);
  });
  Platform::ReleaseAllImages();
}
BENCHMARK(BM_ScreenToneFrame)->ArgsProduct({{640}, {480}, {0, 1}})->ArgsProduct({{1280}, {720}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_RuleTransitionFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Screen(w, h);
  const Platform::Handle capture = NoiseFrame(w, h, 2), rule = NoiseFrame(w / 2, h / 2, 3);
  int border = 0;
  Time(state, w, h, [&] {
    Platform::SetBlendMode(Platform::kBlendAlpha, 255);
    Platform::DrawImageWithTransition(0, 0, capture, false, rule, border, 64);
    border = (border + 7) % 256;
  });
  Platform::ReleaseAllImages();
}
BENCHMARK(BM_RuleTransitionFrame)->ArgsProduct({{640}, {480}, {0, 1}})->ArgsProduct({{1280}, {720}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_ScreenBlurPass(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Screen(w, h);
  const Platform::Handle screen = NoiseFrame(w, h, 4);
  Time(state, w, h, [&] { Platform::FilterImage(screen, Platform::kFilterGauss, 16, 800); });
  Platform::ReleaseAllImages();
}
BENCHMARK(BM_ScreenBlurPass)->ArgsProduct({{640}, {480}, {0, 1}})->ArgsProduct({{1280}, {720}, {0, 1}})->Unit(benchmark::kMillisecond);

// The widest blur of a large picture (4096 x 4096, past the scratch kept
// between blurs), each run making its scratch anew as a game's blur does.
void BM_LargePictureWidestBlur(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Platform::Handle picture = NoiseFrame(w, h, 6);
  Time(state, w, h, [&] { Platform::FilterImage(picture, Platform::kFilterGauss, 32, 1600); });
  Platform::ReleaseAllImages();
}
BENCHMARK(BM_LargePictureWidestBlur)->Args({4096, 4096, 1})->Unit(benchmark::kMillisecond);

void BM_ScreenHsbPass(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Screen(w, h);
  const Platform::Handle screen = NoiseFrame(w, h, 5);
  Time(state, w, h, [&] { Platform::FilterImage(screen, Platform::kFilterHsb, 0, 30, -40, 20); });
  Platform::ReleaseAllImages();
}
BENCHMARK(BM_ScreenHsbPass)->ArgsProduct({{640}, {480}, {0, 1}})->ArgsProduct({{1280}, {720}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
