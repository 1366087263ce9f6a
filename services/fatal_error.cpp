#include "services/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/files.h"
#include "platform/system.h"
#include "services/error_report.h"
#include "services/file_writer.h"
#include "services/resource_budgets.h"
#include "services/text/text_encoding.h"

namespace {
bool g_requested = false;
int g_exitCode = 0;
std::string g_lastBrokenName;
ShutdownFunction g_shutdown = nullptr;

}  // namespace

void RequestFatalShutdown(int exitCode) {
  if (g_requested) return;
  g_requested = true;
  g_exitCode = exitCode;
}
bool FatalShutdownRequested() { return g_requested; }
int FatalShutdownExitCode() { return g_exitCode; }
void ClearFatalShutdownRequest() {
  g_requested = false;
  g_exitCode = 0;
}

const std::string& LastBrokenFileName() { return g_lastBrokenName; }

namespace {
// Reports a data file that ends the game, then asks for the shutdown. A
// file that was renamed is named by its new name after the text (the second
// line of the error box, the last line of a message box); a cause line, when
// given, is shown under the text and said before it.
void ReportFatalDataFile(const std::string& text, const std::string& renamedTo = "", const std::string& cause = "") {
  bool visible = ErrorBoxShowsReports();
  ShowErrorBoxWithCause(cause, true, text, renamedTo, "");
  if (!visible) {
    std::u16string wide = Utf8ToWide(renamedTo.empty() ? text : text + "\n" + renamedTo);
    ShowErrorMessageBox(wide, TranslateTextW("エラー"), Platform::MessageBoxButtons::Ok, cause);
  }
  RequestFatalShutdown(1);
}
}  // namespace

void ReportDataFileFailingUnderSettings(const std::string& utf8Path, const std::string& settingsLine) {
  g_lastBrokenName.clear();
  const std::string cause = FormatCatalogText(
      TranslateText("%s。データと合っていない可能性があります：%s はこの設定での検査に通らず、名前はそのままです"),
      settingsLine.c_str(), utf8Path.c_str());
  const char* format = TranslateText(
      "ファイル %s を読み込めませんでした。\nRunnerFormat.ini のスクランブル設定がデータと合っていない可能性があります。");
  ReportFatalDataFile(FormatCatalogText(format, utf8Path.c_str()), "", cause);
}

void ReportDamagedDataFile(const std::string& utf8Path, const Platform::FileStamp& readFrom) {
  // Named as it is spelled on disk, where the player looks for it: the name
  // a game gives may differ in letter case and separators.
  const std::string real = Platform::ResolveExistingPath(utf8Path);
  const std::string onDisk = real.empty() ? utf8Path : real;
  g_lastBrokenName = MoveFileAside(utf8Path, ".broken", readFrom);
  // A file that kept its name is never said to be renamed. Mended: a
  // damaged member of an archive, which no rename reaches, was said to be
  // renamed, and the player looked for a ".broken" file that was not there.
  const char* format =
      g_lastBrokenName.empty()
          ? TranslateText("ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。")
          : TranslateText("ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。");
  ReportFatalDataFile(FormatCatalogText(format, onDisk.c_str()), g_lastBrokenName);
}

void ReportTooLargeDataFile(const std::string& utf8Path, bool forTheMemoryStated) {
  g_lastBrokenName.clear();
  ReportFatalDataFile(FormatCatalogText(TranslateText("ファイル %s は大きすぎるため読み込めません。"), utf8Path.c_str()), "",
                     forTheMemoryStated ? TooLargeForStatedMemory(utf8Path) : std::string());
}

void SetShutdownFunction(ShutdownFunction function) { g_shutdown = function; }

void EndGameInOrder() {
  if (g_shutdown) g_shutdown();
  std::fprintf(stderr, "the game ended with no shutdown installed\n");
  std::abort();
}
