#include "services/error_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/bounded_log.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/printable_text.h"
#include "services/file_causes.h"
#include "services/file_writer.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"

std::string g_LastErrorText;

namespace {
std::vector<ErrorReport> g_reports;
ErrorLocationFunction g_locationFunction = nullptr;
ErrorBoxPresenter g_presenter;
ReportGathering* g_gathering = nullptr;
// The start's lines, held until the run's log is begun (HoldErrorLogLines).
bool g_holdingLines = false;
std::vector<std::string> g_heldLines;

constexpr const char* kErrorLogName = "Game_ErrorLog.txt";
// A box's text of more lines logs its first ones, as standard error shows.
constexpr int kMaxLoggedBoxLines = 64;

std::string ErrorLogPath() { return Platform::ResolvePathForCreate(GetExeFolder() + kErrorLogName); }

// The log's bytes as the program wrote them since it cleared it, and
// whether it stopped at its budget. A log of another path (the executable's
// folder changed) is counted from its size when first appended to.
std::string g_logPath;
Platform::BoundedLog g_log;

// Whether standard error was told that the log cannot be written, since
// the log last took a line.
bool g_toldLogUnwritable = false;

// Mended: a log that could not be written (a full disk, a read-only
// medium) stayed empty without a word, and the player looked in it for the
// cause. Standard error says so once, with the cause, until the log takes a
// line again.
bool AppendToErrorLogFile(const std::string& path, const std::string& text) {
  if (AppendToFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()) == FileWriteResult::Ok) {
    g_toldLogUnwritable = false;
    return true;
  }
  if (!g_toldLogUnwritable) {
    g_toldLogUnwritable = true;
    const int error = LastFileWriteError();
    const std::string cause = WordWriteFailure(kErrorLogName, path, error != 0 ? error : EIO);
    std::fprintf(stderr, "runner: %s\n",
                 PrintableReportLine(FormatCatalogText(TranslateText("%s(エラーは標準エラー出力にのみ表示されます)"),
                                                       cause.c_str()))
                     .c_str());
  }
  return false;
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
  g_presenter.show(cause, flushSaves, line1, line2, line3);
}

bool GatheredReportCounted() {
  if (!g_gathering || g_gathering->Count() == 0) return false;
  g_gathering->AddCount(1);
  return true;
}

void ShowGatheredReports(const ErrorReport& first, size_t count) {
  if (count == 0) return;
  std::string line3 = first.line3;
  if (count > 1)
    line3 += (line3.empty() ? "" : " ") +
             FormatCatalogText(TranslateText("（この範囲で同じようなエラーが計%s件）"), std::to_string(count).c_str());
  ShowErrorBoxWithCause(first.cause, first.flushSaves, first.line1, first.line2, line3);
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
  if (g_holdingLines) {
    // Cut as printed: a start's lines name files.
    if (g_heldLines.size() >= kMaxHeldErrorLogLines) return false;
    g_heldLines.push_back(Platform::ShortenedText(line ? line : ""));
    return true;
  }
  const std::string path = ErrorLogPath();
  if (path.empty()) return false;
  const int64_t budget = Budgets().errorLogBytes;
  if (path != g_logPath) {
    g_logPath = path;
    g_log.Start(budget);
    g_log.Wrote(std::max<int64_t>(Platform::QueryFileSize(path), 0));
  }
  std::string text = PrintableReportLine(line ? line : "");
  text += "\r\n";
  switch (g_log.Admit(static_cast<int64_t>(text.size()))) {
    case Platform::BoundedLog::Turn::Skip:
      return false;
    case Platform::BoundedLog::Turn::WriteClosingLine:
      // The log says itself where it stopped, so a reader of a full log
      // knows that the game reported more than it holds.
      text = FormatCatalogText(TranslateText("エラーログが上限 %lld バイトに達したため、これより後の報告は記録しません"),
                               static_cast<long long>(budget)) +
             "\r\n";
      if (AppendToErrorLogFile(path, text)) g_log.Wrote(static_cast<int64_t>(text.size()));
      return false;
    case Platform::BoundedLog::Turn::Write:
      break;
  }
  // Through the writer's no-follow append: a link planted at the log's name
  // (dangling or not) never carries the game's lines to another file.
  if (!AppendToErrorLogFile(path, text)) return false;
  g_log.Wrote(static_cast<int64_t>(text.size()));
  return true;
}

bool DeleteErrorLog() {
  // A link at the log's name is removed as a link: a dangling one would
  // otherwise survive the clearing and wait for the next append.
  const std::string path = ErrorLogPath();
  RemoveFileOrLink(GetExeFolder() + kErrorLogName);
  g_logPath = path;
  g_log.Start(Budgets().errorLogBytes);
  return true;
}

bool ErrorLogPresent() { return Platform::QueryFileSize(GetExeFolder() + kErrorLogName) >= 0; }

void HoldErrorLogLines() {
  g_holdingLines = true;
  g_heldLines.clear();
}

bool ErrorLogLinesHeld() { return g_holdingLines; }

void BeginErrorLogOfRun() {
  const std::vector<std::string> held = std::move(g_heldLines);
  g_heldLines.clear();
  g_holdingLines = false;
  DeleteErrorLog();
  for (const std::string& line : held) AppendErrorLog(line.c_str());
}

void DropHeldErrorLogLines() {
  g_heldLines.clear();
  g_holdingLines = false;
}

Platform::MessageBoxResult ShowErrorMessageBox(const std::u16string& text, const std::u16string& caption,
                                               Platform::MessageBoxButtons buttons, const std::string& cause) {
  if (!cause.empty()) SayCauseLine(cause);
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
  if (cause.empty()) return Platform::ShowMessageBox(text, caption, buttons);
  return Platform::ShowMessageBox(text + u"\n\n" + Platform::Utf8ToUtf16(PrintableReportLine(cause)), caption, buttons);
}

namespace {

const char* MessageBoxFailureText(Platform::MessageBoxFailure failure) {
  using Failure = Platform::MessageBoxFailure;
  switch (failure) {
    case Failure::NoFont: return TranslateText("ボックスを描くフォントがありません");
    case Failure::WindowNotMade: return TranslateText("ボックスのウィンドウを作れません");
    case Failure::WindowNotDrawn: return TranslateText("ボックスのウィンドウに描けません");
    case Failure::DialogNotShown: return TranslateText("ウィンドウシステムのダイアログを表示できません");
    case Failure::None: break;
  }
  return TranslateText("理由はわかりません");
}

}  // namespace

std::string WordMessageBoxFailure(Platform::MessageBoxFailure drawn, Platform::MessageBoxFailure dialog) {
  // Two texts of the catalogue at once: the second lookup keeps the first
  // (each thread keeps its last 30 results).
  return FormatCatalogText(TranslateText("メッセージボックスを表示できませんでした(%s。%s)。内容は次のとおりです："),
                           MessageBoxFailureText(drawn), MessageBoxFailureText(dialog));
}
