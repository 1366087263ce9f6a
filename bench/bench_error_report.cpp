// A shown report naming a long file name, as a game that shows a missing
// picture of a 64 B, 64 KiB or 4 MiB name makes it, through the error box
// and through the box as it was (in the same run): each line copied, joined
// through temporaries, measured whole and each half of it laid out whole.
// The old box's wait and its copy of the screen are left out, so its figures
// are, if anything, low. Compare old / new per size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/runtime_state.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/text.h"
#include "platform/host/headless.h"
#include "platform/window.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "services/debug_text.h"
#include "shell/errors/error_box.h"

namespace {

// A scratch executable folder for the error log, and standard error sent
// away while the reports print.
class ReportBench {
 public:
  ReportBench() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_report_XXXXXX").string();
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
    SetErrorBoxShowsReports(true);
    DeleteErrorLog();
    savedStderr_ = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~ReportBench() {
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

// The box's drawing and keeping of a report as they were.
std::string OldWithoutExeFolder(const std::string& line) {
  if (!g_ExeFolder.empty() && line.compare(0, g_ExeFolder.size(), g_ExeFolder) == 0)
    return line.substr(g_ExeFolder.size());
  return line;
}

void OldDrawReportLine(const std::string& line, int y, bool mayBreak) {
  const uint32_t white = Platform::PackColor(255, 255, 255);
  if (mayBreak && Platform::MeasureTextWidthDefault(line) >= g_ScreenWidth) {
    size_t cut = ErrorLineSplitPoint(line);
    Platform::DrawTextDefault(10, y, line.substr(0, cut), white, 0);
    Platform::DrawTextDefault(10, y + 10, line.substr(cut), white, 0);
  } else {
    Platform::DrawTextDefault(10, y, line, white, 0);
  }
}

void OldShowReport(const std::string&, bool, const std::string& line1, const std::string& line2, const std::string& line3) {
  const std::string lines[3] = {OldWithoutExeFolder(line1), OldWithoutExeFolder(line2), OldWithoutExeFolder(line3)};
  for (const std::string& l : lines) AppendErrorLog(std::string(l.c_str()).c_str());
  AppendErrorLog("--------------------");
  SelectSystemFont();
  Platform::SetBlendMode(Platform::kBlendAlpha, 240);
  Platform::DrawRect(0, 192, g_ScreenWidth, 288, Platform::PackColor(0, 50, 0), true);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::SetDrawTint(255, 255, 255);
  OldDrawReportLine(lines[0], 200, true);
  OldDrawReportLine(lines[1], 234, true);
  OldDrawReportLine(lines[2], 260, false);
  Platform::PresentFrame();
  g_LastErrorText = lines[0] + "\n" + lines[1] + "\n" + lines[2];
  AppendDebugTextIfOpen(lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + " -->[0]\r\n");
  Platform::SetDefaultFontSize(12);
}

void BM_MissingPictureReport(benchmark::State& state) {
  ReportBench bench;
  const bool old = state.range(1) == 0;
  // The old box, shown to as the running game's box is.
  if (old) SetErrorBoxPresenter(ErrorBoxPresenter{[] { return true; }, OldShowReport});
  const std::string name = "Picture/" + std::string(static_cast<size_t>(state.range(0)), 'x') + ".png";
  const std::string cause = "the file " + name + " does not exist";
  const std::string line1 = TranslateText("【ピクチャ表示】ファイル読み込みエラー");
  const std::string line2 = FormatCatalogText(TranslateText("%s が見つかりません"), name.c_str());
  for (auto _ : state) {
    DeleteErrorLog();
    ShowErrorBoxWithCause(cause, true, line1, line2, "");
  }
  state.SetLabel(old ? "old" : "new");
}
BENCHMARK(BM_MissingPictureReport)
    ->ArgNames({"bytes", "new"})
    ->ArgsProduct({{64, 64 << 10, 4 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
