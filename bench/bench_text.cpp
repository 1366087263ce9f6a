// Text drawing: a full 640x480 screen of text lines, next to a plain copy of
// the same frame's bytes. Compare the times as a ratio (text / memcpy). And
// a message window's text block revealing character by character.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "platform/text.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "presentation/text/text_block.h"
#include "presentation/text/text_expansion.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"
#include "services/text/text_encoding.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kLineHeight = 20;

const std::string kLine = "勇者は王様から伝説の剣を受け取った。Level 12 HP 345/400 MP 67";

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> source(size_t(kWidth) * kHeight, 0xFF204060u);
  std::vector<uint32_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size() * 4);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()) * 4);
}
BENCHMARK(BM_FrameMemcpy);

// One full screen: 24 lines of text, each as wide as the screen allows.
void DrawScreen(Platform::Handle font, uint32_t edgeColor) {
  for (int y = 0; y + kLineHeight <= kHeight; y += kLineHeight)
    Platform::DrawTextWithFont(4, y, kLine, Platform::PackColor(255, 255, 255), font, edgeColor);
}

void BM_TextScreen(benchmark::State& state) {
  const int style = int(state.range(0));
  Platform::Internal::ResizeBackBuffer(kWidth, kHeight);
  Platform::SetBlendMode(Platform::kBlendAlpha, 255);
  Platform::Handle font = Platform::MakeFont("ＭＳ ゴシック", 18, 5, style, 7, 2);
  DrawScreen(font, 0);  // glyphs cached before timing, as in a running game
  for (auto _ : state) {
    DrawScreen(font, 0);
    benchmark::ClobberMemory();
  }
  state.SetLabel(style == Platform::kFontStyleAntialias8x8Edge ? "anti-aliased, edge 2"
                 : style == Platform::kFontStyleAntialias8x8   ? "anti-aliased"
                                                                : "plain");
  Platform::ReleaseHandle(font);
}
BENCHMARK(BM_TextScreen)
    ->Arg(Platform::kFontStyleNormal)
    ->Arg(Platform::kFontStyleAntialias8x8)
    ->Arg(Platform::kFontStyleAntialias8x8Edge)
    ->Unit(benchmark::kMicrosecond);

// The message-window pattern: one call per character.
void BM_TextScreenPerCharacter(benchmark::State& state) {
  Platform::Internal::ResizeBackBuffer(kWidth, kHeight);
  Platform::SetBlendMode(Platform::kBlendAlpha, 255);
  Platform::Handle font = Platform::MakeFont("ＭＳ ゴシック", 18, 5, Platform::kFontStyleAntialias8x8Edge, 7, 1);
  std::vector<std::string> characters;
  for (size_t pos = 0; pos < kLine.size();) {
    int n = Platform::GetCharByteLength(65001, std::string_view(kLine).substr(pos));
    characters.push_back(kLine.substr(pos, size_t(n)));
    pos += size_t(n);
  }
  for (auto _ : state) {
    for (int y = 0; y + kLineHeight <= kHeight; y += kLineHeight) {
      int x = 4;
      for (const std::string& c : characters) {
        Platform::DrawTextWithFont(x, y, c, 0xFFFFFF, font, 0);
        x += Platform::MeasureTextWidth(c, font);
      }
    }
    benchmark::ClobberMemory();
  }
  Platform::ReleaseHandle(font);
}
BENCHMARK(BM_TextScreenPerCharacter)->Unit(benchmark::kMicrosecond);

// Scaled text pictures: the same screen drawn at 1.5x.
void BM_TextScreenScaled(benchmark::State& state) {
  Platform::Internal::ResizeBackBuffer(kWidth, kHeight);
  Platform::SetBlendMode(Platform::kBlendAlpha, 255);
  Platform::Handle font = Platform::MakeFont("ＭＳ ゴシック", 12, 5, Platform::kFontStyleAntialias8x8);
  for (auto _ : state) {
    for (int y = 0; y + 30 <= kHeight; y += 30)
      Platform::DrawTextScaledF(4.0f, float(y), 1.5, 1.5, kLine, 0xFFFFFF, font, 0);
    benchmark::ClobberMemory();
  }
  Platform::ReleaseHandle(font);
}
BENCHMARK(BM_TextScreenScaled)->Unit(benchmark::kMicrosecond);

// The screen the text benchmarks draw on: the back buffer at the screen's
// size, alpha blending, no scale.
void SetUpTextScreen() {
  Platform::Internal::ResizeBackBuffer(kWidth, kHeight);
  Platform::SetBlendMode(Platform::kBlendAlpha, 255);
  g_ScreenScale = 1;
  g_ScreenWidth = kWidth;
  g_ScreenHeight = kHeight;
}

// A full message window (four lines of edged text, about 30 characters
// each) revealing at one character per frame: the layout call of a new text
// once, then every frame one reveal step and one drawing walk, as the
// message window does. Time per iteration = time per frame.
void BM_MessageWindowReveal(benchmark::State& state) {
  SetUpTextScreen();
  g_FrameRatio = 1;
  g_SystemState.Value(kSysDefaultFontSize) = 22;
  g_SystemState.Value(kSysFontThickness) = 5;
  SelectDefaultFonts();
  const std::string edge = MakeMarker(DisplayCode::EdgeOn);
  TextBlock block;
  block.sourceText = edge + "勇者は王様から伝説の剣を受け取った。Level 12\n" + edge +
                     "「この剣で魔王を倒してくれ！」と王様は言った。\n" + edge +
                     "HP 345/400  MP 67/90  Gold 1280  Exp 5021\n" + edge + "旅の仲間を探しに、酒場へ向かおう。";
  block.originX = 40;
  block.originY = 360;
  // Two units per frame: one full-width character per frame.
  block.speed = block.baseSpeed = 60.0;
  DrawTextBlock(block, false);
  for (auto _ : state) {
    AdvanceTextReveal(block, 1);
    if (TextRevealComplete(block)) {
      block.progress = 0.0;  // start the reveal over
      state.PauseTiming();
      Platform::ClearWholeTarget();
      state.ResumeTiming();
    }
    DrawTextBlock(block, true);
    benchmark::ClobberMemory();
  }
  state.SetLabel("4 edged lines, one character per frame");
}
BENCHMARK(BM_MessageWindowReveal)->Unit(benchmark::kMicrosecond);

// The same window with the whole text shown (the frames that wait for the
// decide key after the reveal).
void BM_MessageWindowShown(benchmark::State& state) {
  SetUpTextScreen();
  g_SystemState.Value(kSysDefaultFontSize) = 22;
  SelectDefaultFonts();
  const std::string edge = MakeMarker(DisplayCode::EdgeOn);
  TextBlock block;
  block.sourceText = edge + "勇者は王様から伝説の剣を受け取った。Level 12\n" + edge +
                     "「この剣で魔王を倒してくれ！」と王様は言った。\n" + edge +
                     "HP 345/400  MP 67/90  Gold 1280  Exp 5021\n" + edge + "旅の仲間を探しに、酒場へ向かおう。";
  block.originX = 40;
  block.originY = 360;
  block.showAtOnce = true;
  DrawTextBlock(block, false);
  for (auto _ : state) {
    DrawTextBlock(block, true);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MessageWindowShown)->Unit(benchmark::kMicrosecond);


// The layout of a text picture of one megabyte, as every frame that draws it
// lays it out: a ruby group whose ruby text is the megabyte (each ruby
// character was its own string: 32 bytes and an allocation a byte), and the
// same megabyte as plain text (the walk looks for a close as it goes).
void LongTextLayout(benchmark::State& state, const std::string& text) {
  Platform::Internal::ResizeBackBuffer(kWidth, kHeight);
  g_ScreenScale = 1;
  g_ScreenWidth = kWidth;
  g_ScreenHeight = kHeight;
  g_SystemState.Value(kSysDefaultFontSize) = 22;
  g_SystemState.Value(kSysTextVariable23) = 8;
  SelectDefaultFonts();
  TextBlock block;
  block.sourceText = text;
  for (auto _ : state) {
    DrawTextBlock(block, false);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
constexpr size_t kLongTextBytes = size_t{1} << 20;
void BM_LongRubyLayout(benchmark::State& state) {
  LongTextLayout(state, MakeMarker(DisplayCode::Ruby) + "王様," + std::string(kLongTextBytes, 'b') + "]");
}
BENCHMARK(BM_LongRubyLayout)->Unit(benchmark::kMillisecond);
void BM_LongPlainLayout(benchmark::State& state) { LongTextLayout(state, std::string(kLongTextBytes, 'b')); }
BENCHMARK(BM_LongPlainLayout)->Unit(benchmark::kMillisecond);


// The expansion of a text of 16 MiB of returns (a return after each letter):
// its returns leave in place as the scan finds them (a list of their
// positions took 8 bytes a return and the scan looked for no close).
void BM_ExpandTextOfReturns(benchmark::State& state) {
  std::string text;
  for (size_t k = 0; k < (size_t{16} << 20) / 2; ++k) text += "a\r";
  for (auto _ : state) {
    std::string expanded = ExpandControlCodes(text, ExpansionSource{});
    benchmark::DoNotOptimize(expanded.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ExpandTextOfReturns)->Unit(benchmark::kMillisecond);

// One short line through the text conversions each way (their rings keep
// the newest results): the per-call cost the rings add to a short text.
void BM_ShortTextConversions(benchmark::State& state) {
  const std::string locale = "jpn_jpn.932";
  const std::string gameText = Utf8ToGameText(kLine, locale);
  const std::u16string wide = Utf8ToWide(kLine);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Utf8ToWide(kLine));
    benchmark::DoNotOptimize(WideToUtf8(wide));
    benchmark::DoNotOptimize(Utf8ToGameText(kLine, locale));
    benchmark::DoNotOptimize(GameTextToUtf8(gameText, nullptr, locale));
    benchmark::DoNotOptimize(CodePageToWide(gameText, locale));
    benchmark::DoNotOptimize(WideToCodePage(wide, locale));
  }
}
BENCHMARK(BM_ShortTextConversions);

}  // namespace

// A text picture's frame: its text laid out once (as a show does), then one
// drawing walk a frame, with its layout kept (the parts that show nothing
// passed) and, in the same run, walked whole as before. Arguments: the
// text's lines (4: an ordinary picture; 200,000: about 9 MB) and 1 to keep
// the layout. Time per iteration = time per frame.
void BM_TextPictureFrame(benchmark::State& state) {
  SetUpTextScreen();
  g_SystemState.Value(kSysDefaultFontSize) = 22;
  SelectDefaultFonts();
  const int64_t lines = state.range(0);
  TextBlock block;
  block.keepsLayout = state.range(1) != 0;
  for (int64_t i = 0; i < lines; ++i) block.sourceText += kLine + "\n";
  block.originX = 40;
  block.originY = 40;
  block.showAtOnce = true;
  DrawTextBlock(block, false);
  for (auto _ : state) {
    DrawTextBlock(block, true);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(block.sourceText.size()) + " bytes, " +
                 (block.keepsLayout ? "layout kept" : "walked whole"));
}
BENCHMARK(BM_TextPictureFrame)
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->Unit(benchmark::kMicrosecond);
