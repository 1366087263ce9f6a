#include "services/error_report.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/printable_text.h"
#include "services/file_writer.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"

std::string g_LastErrorText;

namespace {
std::vector<ErrorReport> g_reports;
ErrorLocationFunction g_locationFunction = nullptr;
ErrorBoxPresenter g_presenter;
ReportGathering* g_gathering = nullptr;
bool g_keepingLines = false;
std::vector<std::string> g_keptLines;

constexpr const char* kErrorLogName = "Game_ErrorLog.txt";
// A box's text of more lines logs its first ones, as standard error shows.
constexpr int kMaxLoggedBoxLines = 64;

std::string ErrorLogPath() { return Platform::ResolvePathForCreate(GetExeFolder() + kErrorLogName); }

// The log's size as the program wrote it since it cleared it (read from
// the file at the first append to a log of another path), and whether it
// stopped at its budget.
struct ErrorLogState {
  std::string path;
  int64_t bytes = 0;
  bool stopped = false;
};
ErrorLogState g_log;

bool AppendToErrorLogFile(const std::string& path, const std::string& text) {
  return AppendToFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()) == FileWriteResult::Ok;
}

// A report as it is kept: each line cut as it is printed, so 256 reports of
// a game's longest strings hold kilobytes, not gigabytes.
ErrorReport KeptReport(bool flushSaves, const std::string& line1, const std::string& line2,
                       const std::string& line3, const std::string& cause) {
  return ErrorReport{flushSaves, Platform::ShortenedText(line1), Platform::ShortenedText(line2),
                     Platform::ShortenedText(line3), false, Platform::ShortenedText(cause)};
}
}  // namespace

std::string PrintableReportLine(std::string_view line) {
  // A line end the program put there ends the printed line anyway; inside
  // the line a break is written out, so text a game chose never starts a
  // line of its own.
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
  return Platform::PrintableText(line.substr(0, end));
}

size_t ErrorLineSplitPoint(std::string_view line) {
  size_t cut = line.size() / 2;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

void SetErrorBoxPresenter(const ErrorBoxPresenter& presenter) { g_presenter = presenter; }

bool ErrorBoxShowsReports() { return g_presenter.showsReports && g_presenter.showsReports(); }

ReportGathering::ReportGathering() : outer_(g_gathering) { g_gathering = this; }
ReportGathering::~ReportGathering() { g_gathering = outer_; }

void ReportGathering::Gather(const ErrorReport& report) {
  if (count_ == 0) first_ = report;
  ++count_;
}

void ShowErrorBoxWithCause(const std::string& cause, bool flushSaves, const std::string& line1,
                           const std::string& line2, const std::string& line3) {
  if (g_gathering) {
    // Only the first is kept: the others are counted without a copy of
    // their lines, which may name files of megabytes.
    if (g_gathering->Count() == 0)
      g_gathering->Gather(ErrorReport{flushSaves, line1, line2, line3, false, cause});
    else
      g_gathering->AddCount(1);
    return;
  }
  // Only the newest reports are kept: a game that reports every frame must
  // not grow the list for as long as it runs.
  if (g_reports.size() >= kMaxRecordedReports)
    g_reports.erase(g_reports.begin(), g_reports.begin() + (g_reports.size() - kMaxRecordedReports + 1));
  g_reports.push_back(KeptReport(flushSaves, line1, line2, line3, cause));
  if (!ErrorBoxShowsReports() || !g_presenter.show) return;
  g_reports.back().shown = true;
  if (!cause.empty()) SayCauseLine(cause);
  for (const std::string* line : {&line1, &line2, &line3})
    std::fprintf(stderr, "[error] %s\n", PrintableReportLine(*line).c_str());
  g_presenter.show(flushSaves, line1, line2, line3);
}

void SayCauseLine(const std::string& line) {
  std::fprintf(stderr, "runner: %s\n", PrintableReportLine(line).c_str());
  AppendErrorLog(line.c_str());
}

void ShowErrorBox(bool flushSaves, const std::string& line1, const std::string& line2,
                  const std::string& line3) {
  ShowErrorBoxWithCause("", flushSaves, line1, line2, line3);
}

const std::vector<ErrorReport>& RecordedErrorReports() { return g_reports; }
void ClearRecordedErrorReports() { g_reports.clear(); }

void SetErrorLocationFunction(ErrorLocationFunction function) { g_locationFunction = function; }
std::string DescribeErrorLocation() { return g_locationFunction ? g_locationFunction() : std::string(); }

bool AppendErrorLog(const char* line) {
  const std::string path = ErrorLogPath();
  if (path.empty()) return false;
  // Lines the start wrote before it cleared the last run's log are written
  // again after the clearing (cut as printed: a start's lines name files).
  if (g_keepingLines && g_keptLines.size() < kMaxKeptErrorLogLines)
    g_keptLines.push_back(Platform::ShortenedText(line ? line : ""));
  if (path != g_log.path) g_log = ErrorLogState{path, std::max<int64_t>(Platform::QueryFileSize(path), 0), false};
  if (g_log.stopped) return false;
  std::string text = PrintableReportLine(line ? line : "");
  text += "\r\n";
  const int64_t budget = Budgets().errorLogBytes;
  if (g_log.bytes + static_cast<int64_t>(text.size()) > budget) {
    // The log says itself where it stopped, so a reader of a full log knows
    // that the game reported more than it holds.
    g_log.stopped = true;
    AppendToErrorLogFile(
        path, FormatCatalogText(TranslateText("エラーログが上限 %lld バイトに達したため、これより後の報告は記録しません"),
                                static_cast<long long>(budget)) +
                  "\r\n");
    return false;
  }
  // Through the writer's no-follow append: a link planted at the log's name
  // (dangling or not) never carries the game's lines to another file.
  if (!AppendToErrorLogFile(path, text)) return false;
  g_log.bytes += static_cast<int64_t>(text.size());
  return true;
}

bool DeleteErrorLog() {
  // A link at the log's name is removed as a link: a dangling one would
  // otherwise survive the clearing and wait for the next append.
  RemoveFileOrLink(GetExeFolder() + kErrorLogName);
  g_log = ErrorLogState{};
  const std::vector<std::string> kept = std::move(g_keptLines);
  g_keptLines.clear();
  g_keepingLines = false;
  for (const std::string& line : kept) AppendErrorLog(line.c_str());
  return true;
}

void KeepErrorLogLinesUntilCleared() {
  g_keepingLines = true;
  g_keptLines.clear();
}

Platform::MessageBoxResult ShowErrorMessageBox(const std::u16string& text, const std::u16string& caption,
                                               Platform::MessageBoxButtons buttons) {
  const std::string text8 = Platform::Utf16ToUtf8(text);
  std::string_view rest = text8;
  bool first = true;
  for (int logged = 0;; ++logged) {
    if (logged == kMaxLoggedBoxLines) {
      AppendErrorLog(("...(" + std::to_string(rest.size()) + " more bytes left out)").c_str());
      break;
    }
    const std::string line(Platform::TakeLine(rest));
    AppendErrorLog((first ? "[" + Platform::Utf16ToUtf8(caption) + "] " + line : line).c_str());
    first = false;
    if (rest.empty()) break;
  }
  return Platform::ShowMessageBox(text, caption, buttons);
}
