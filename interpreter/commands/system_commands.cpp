// System command, restarting the game and stopping the foreground event.
#include <filesystem>
#include <system_error>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/string_budget.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "interpreter/file_copy.h"
#include "interpreter/program_control.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "services/error_report.h"
#include "services/file_causes.h"
#include "services/file_writer.h"
#include "services/game_globals.h"
#include "services/path_utils.h"

namespace {

namespace SystemCommandCode {
inline constexpr int32_t Restart = 14;
inline constexpr int32_t CreateFolder = 16;
inline constexpr int32_t SaveScreenJpeg = 17;
inline constexpr int32_t CopyFile = 18;
inline constexpr int32_t None = 19;
inline constexpr int32_t MapSetting = 20;
}  // namespace SystemCommandCode

constexpr int kSystemJpegQuality = 95;
constexpr const char* kCopySeparator = ">>";
constexpr const char* kMapSettingSeparator = "=>";
constexpr const char* kMapSettingReset = "RESET";

// Mended: these paths were taken as written, absolute ones included. They
// go through the one resolver; refusals and failures are told in test play.
bool ResolveSystemPath(const std::string& text, EventPath* path) {
  if (ResolveEventPath(text, GetExeFolder(), g_BasicGameData.GameTitle(), path)) return true;
  if (g_TestPlay) ReportPathOutsideGame(text);
  return false;
}

// cause: the line under the box that says what stood in the way ("" none).
void ReportInTestPlay(const std::string& what, const std::string& path, const std::string& cause = {}) {
  if (g_TestPlay) ShowErrorBoxWithCause(cause, true, what, path, DescribeErrorLocation());
}

void CreateOneFolder(const std::string& text) {
  std::string name = text;
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  EventPath path;
  if (!ResolveSystemPath(name, &path)) return;
  std::error_code ec;
  std::filesystem::create_directory(path.full, ec);
  Platform::InvalidateFolderCache();
  if (ec)
    ReportInTestPlay(TranslateText("[System] フォルダーを作成できませんでした"), text,
                     WordWriteFailure(path.relative, path.full, ec.value()));
}

void SaveScreenAsJpeg(const std::string& text) {
  EventPath path;
  if (!ResolveSystemPath(text, &path)) return;
  std::vector<uint8_t> bytes;
  // A screen copy a close stopped is no failure: the run is ending.
  if (!Platform::EncodeTargetAsJpeg(0, 0, g_ScreenWidth, g_ScreenHeight, &bytes, kSystemJpegQuality)) {
    if (!Platform::IsClosing()) ReportInTestPlay(TranslateText("スクリーンショットの保存に失敗しました."), text);
    return;
  }
  const bool saved = WriteWholeFileAtomically(path.full, bytes.data(), bytes.size()) == FileWriteResult::Ok;
  const int error = LastFileWriteError();
  Platform::InvalidateFolderCache();
  // Mended: a failed write had no cause line under its box, as the event's
  // own screen saves have.
  if (!saved)
    ReportInTestPlay(TranslateText("スクリーンショットの保存に失敗しました."), text,
                     WordWriteFailure(path.relative, path.full, error));
}

void CopyOneFile(const std::string& text) {
  const size_t at = text.find(kCopySeparator);
  if (at == std::string::npos) {
    ShowErrorBox(true, "[Copy Error] Not found \">>\"", DescribeErrorLocation(), "");
    return;
  }
  const std::string sourceText = text.substr(0, at), targetText = text.substr(at + 2);
  EventPath source, target;
  if (!ResolveSystemPath(sourceText, &source) || !ResolveSystemPath(targetText, &target)) return;
  const FileCopyResult result = CopyFileInPieces(source.full, target.full);
  Platform::InvalidateFolderCache();
  // A copy stopped by a close is not a failure the game is told of.
  if (result != FileCopyResult::Copied && result != FileCopyResult::Stopped)
    ReportInTestPlay(TranslateText("ファイルのコピーに失敗しました。"), text,
                     CopyFailureCause(result, sourceText, source.full, true, targetText, target.full));
}

// "file=>n,x,y/frames,period": each number is the leading integer of what is
// left; a missing "," leaves the text as it is for the next number.
void ApplyMapSetting(const std::string& text) {
  if (text == kMapSettingReset) {
    g_ObjectTileSettings.clear();
    return;
  }
  const size_t arrow = text.find(kMapSettingSeparator);
  if (arrow == std::string::npos) {
    ShowErrorBox(true, "[MapSetting Error] Not found \"=>\"", DescribeErrorLocation(), "");
    return;
  }
  const std::string file = text.substr(0, arrow);
  std::string rest = text.substr(arrow + 2);
  auto after = [&rest](char separator, bool emptyWhenMissing) {
    const size_t at = rest.find(separator);
    if (at != std::string::npos) rest = rest.substr(at + 1);
    else if (emptyWhenMissing) rest.clear();
  };
  const int32_t n = LeadingInteger(rest);
  after(',', false);
  const int32_t x = LeadingInteger(rest);
  after(',', false);
  const int32_t y = LeadingInteger(rest);
  after('/', true);
  const int32_t frames = LeadingInteger(rest);
  after(',', true);
  const int32_t period = LeadingInteger(rest);
  if (n <= 0) return;
  // Mended: the lists grew to whatever number the line named, so
  // "x.png=>2000000000" ended the game out of memory. No map cell names an
  // entry past the last base tile: such a line changes nothing.
  if (n >= kLastObjectTileEntry) {
    ReportInTestPlay(TranslateText("[MapSetting Error] タイル番号が範囲外です"), text);
    return;
  }
  // Mended: each line kept its name, of up to 64 MiB, counted nowhere
  // until the reset line, and a name too long to be a path was looked up
  // and reported again at every reload. The name fits a path and the
  // strings' total, or the line changes nothing (reported once).
  const size_t k = static_cast<size_t>(n) + 1;
  if (!MayHoldFileName(k < g_ObjectTileSettings.size() ? g_ObjectTileSettings[k].imageFile.size() : 0, file)) return;
  if (k >= g_ObjectTileSettings.size()) g_ObjectTileSettings.resize(k + 1);
  ObjectTileSetting& setting = g_ObjectTileSettings[k];
  setting.imageFile = file;
  static uint64_t imageStamps = 0;
  setting.imageStamp = ++imageStamps;
  setting.offsetX = x;
  setting.offsetY = y;
  setting.frames = std::max(1, frames);
  setting.period = std::max(1, period);
  g_TileRendererReloadRequest = 1;
}

// Mended: the restart of the system command skipped the save writes that
// commands scheduled in the same frame; both restarts end through the
// program's shutdown, which writes them first.
bool ExecRestartGame(EventContext&, const EventCommandLine&) {
  ProgramControl().RestartProgram();
  return true;
}

bool ExecStopForegroundEvent(EventContext&, const EventCommandLine&) {
  if (!ForegroundContext().IsIdle()) g_StopForegroundRequest = 1;
  return true;
}

bool ExecSystemCommand(EventContext& context, const EventCommandLine& line) {
  switch (Arg(line, 1)) {
    case SystemCommandCode::Restart: ProgramControl().RestartProgram(); break;
    case SystemCommandCode::CreateFolder: CreateOneFolder(StringArg(line, 0)); break;
    case SystemCommandCode::SaveScreenJpeg: SaveScreenAsJpeg(context.ExpandValueCodes(StringArg(line, 0))); break;
    case SystemCommandCode::CopyFile: CopyOneFile(context.ExpandValueCodes(StringArg(line, 0))); break;
    case SystemCommandCode::MapSetting: ApplyMapSetting(context.ExpandValueCodes(StringArg(line, 0))); break;
    case SystemCommandCode::None:
    default: break;
  }
  return true;
}

}  // namespace

void RegisterSystemCommands() {
  RegisterCommand(EventCommandCode::RestartGame, HandlerKind::Continue, ExecRestartGame);
  RegisterCommand(EventCommandCode::StopForegroundEvent, HandlerKind::EndList, ExecStopForegroundEvent);
  RegisterCommand(EventCommandCode::SystemCommand, HandlerKind::Return, ExecSystemCommand);
}
