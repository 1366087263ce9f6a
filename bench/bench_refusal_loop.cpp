// A game that refuses one command over and over while the player holds the
// decide key: each refusal shows a report, which the held key acknowledges
// at once. Reports a second, with the game drawing a frame between reports
// (a refusal each frame) and without (a loop refusing within one frame).
// Run the same file in an older build to compare.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/runtime_state.h"
#include "platform/graphics.h"
#include "platform/host/headless.h"
#include "platform/window.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "shell/errors/error_box.h"

namespace {

// A scratch executable folder for the error log, and standard error sent
// away while the reports print.
class RefusalBench {
 public:
  RefusalBench() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_refusal_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) folder_ = std::string(buffer.data()) + "/";
    previousExe_ = GetExeFolder();
    SetExeFolder(folder_);
    Platform::Headless::Reset();
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    Platform::SetScreenMode(640, 480, 32, 60);
    Platform::StartUp();
    // Running, and every shown report acknowledged at its first poll, as a
    // held decide key does.
    SetErrorBoxShowsReports(true);
    DeleteErrorLog();
    savedStderr_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~RefusalBench() {
    dup2(savedStderr_, 2);
    close(savedStderr_);
    SetErrorBoxShowsReports(false);
    Platform::Headless::Reset();
    SetExeFolder(previousExe_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_, previousExe_;
  int savedStderr_ = -1;
};

void GameFrame(int n) {
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::DrawRect(0, 0, g_ScreenWidth, g_ScreenHeight, Platform::PackColor(n & 255, 40, 90), true);
  Platform::PresentFrame();
}

void BM_RefusalLoopReports(benchmark::State& state) {
  RefusalBench bench;
  const bool framesBetween = state.range(0) != 0;
  const std::string line1 = "File access refused";
  const std::string line2 = "../outside.txt";
  int n = 0;
  GameFrame(n);
  for (auto _ : state) {
    if (framesBetween) GameFrame(++n);
    ShowErrorBox(true, line1, line2, "");
    // The log's bound never decides what is timed.
    if ((++n & 1023) == 0) DeleteErrorLog();
  }
  state.counters["reports_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(framesBetween ? "a frame between reports" : "reports within one frame");
}
BENCHMARK(BM_RefusalLoopReports)->ArgNames({"frames"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
