// File operation command: screen saves, folders, copying and deleting files
// inside the game's folders, and the frame loop's extra wait.
#include <filesystem>
#include <system_error>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/saves/save_manager.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "interpreter/file_copy.h"
#include "interpreter/program_control.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "services/error_report.h"
#include "services/file_causes.h"
#include "services/file_writer.h"
#include "services/game_globals.h"
#include "services/path_utils.h"

namespace {

namespace FileOperationCode {
inline constexpr int32_t SaveScreenJpeg = 0;
inline constexpr int32_t CreateFolder = 1;
inline constexpr int32_t CopyFile = 2;
inline constexpr int32_t DeleteFile = 3;
inline constexpr int32_t SaveScreenPng = 4;
inline constexpr int32_t AddFrameWait = 5;
}  // namespace FileOperationCode

constexpr int kJpegQuality = 85;
constexpr int kPngCompression = 6;
// The system error numbers the copy report carries, as games read them.
constexpr int32_t kErrorFileNotFound = 2;
constexpr int32_t kErrorAccessDenied = 5;
constexpr int32_t kErrorDiskFull = 112;

// The one resolver for every path of the command. Mended: the paths were
// used unchecked, so a game could delete, copy or overwrite any user file.
bool ResolveCommandPath(const std::string& text, EventPath* path, bool folder = false) {
  std::string p = text;
  if (folder)
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  if (ResolveEventPath(p, GetExeFolder(), g_BasicGameData.GameTitle(), path)) return true;
  ReportPathOutsideGame(text);
  return false;
}

void MakeFoldersAbove(const EventPath& path) {
  if (path.myGames) MakeFoldersForPath(path.base.substr(1), "/");
  MakeFoldersForPath(path.relative, path.base);
}

// Encodes the current draw target and writes it through the one writer;
// on failure, *cause says why the file could not be written ("" where the
// encoding failed).
bool SaveScreen(const EventPath& path, bool png, int qualityOrCompression, std::string* cause) {
  MakeFoldersAbove(path);
  EventPath target;
  if (!ResolveUnderFolder(path.base, path.relative, &target)) {
    *cause = WordWriteFailure(path.relative, path.base + path.relative, 0);
    return false;
  }
  std::vector<uint8_t> bytes;
  bool encoded = false;
  if (png) {
    const Platform::Handle image = Platform::CreateRenderTarget(g_ScreenWidth, g_ScreenHeight, false);
    if (image < 0) return false;
    Platform::CopyTargetToImage(0, 0, g_ScreenWidth, g_ScreenHeight, image);
    encoded = Platform::EncodeImageAsPng(image, 0, 0, g_ScreenWidth, g_ScreenHeight, &bytes, qualityOrCompression);
    Platform::ReleaseHandle(image);
  } else {
    encoded = Platform::EncodeTargetAsJpeg(0, 0, g_ScreenWidth, g_ScreenHeight, &bytes, qualityOrCompression);
  }
  if (!encoded) return false;
  const bool written = WriteWholeFileAtomically(target.full, bytes.data(), bytes.size()) == FileWriteResult::Ok;
  if (!written) *cause = WordWriteFailure(path.relative, target.full, LastFileWriteError());
  Platform::InvalidateFolderCache();
  return written;
}

void SaveScreenCommand(EventContext& context, const EventCommandLine& line, bool png) {
  EventPath path;
  if (!ResolveCommandPath(context.ExpandValueCodes(StringArg(line, 0)), &path)) return;
  // A save with no cause while the run is closing is one whose screen copy
  // a close stopped: the run is ending, and nothing failed to report.
  if (std::string cause; !SaveScreen(path, png, png ? kPngCompression : kJpegQuality, &cause) &&
                         !(cause.empty() && Platform::IsClosing())) {
    ShowErrorBoxWithCause(cause, true, TranslateText("スクリーンショットの保存に失敗しました."), path.relative,
                          DescribeErrorLocation());
  }
  // Pictures that show the file take the new image from the writer's
  // notice, as after a copy or any other write. Mended: the reload was
  // asked for here only, by a name that kept "Data/" in front, so it never
  // matched a picture, nor one under "<<MYGAMES>>", and a copy never asked.
}

void CopyFileCommand(EventContext& context, const EventCommandLine& line) {
  const std::string sourceText = context.ExpandValueCodes(StringArg(line, 0));
  const std::string targetText = context.ExpandValueCodes(StringArg(line, 1));
  EventPath source, target;
  if (!ResolveCommandPath(sourceText, &source) || !ResolveCommandPath(targetText, &target)) return;
  MakeFoldersAbove(target);
  EventPath made;
  const bool targetResolved = ResolveUnderFolder(target.base, target.relative, &made);
  const FileCopyResult result =
      targetResolved ? CopyFileInPieces(source.full, made.full) : FileCopyResult::SourceMissing;
  Platform::InvalidateFolderCache();
  // A copy stopped by a close is not a failure the game is told of.
  if (result == FileCopyResult::Copied || result == FileCopyResult::Stopped) return;
  const int32_t error = result == FileCopyResult::SourceMissing ? kErrorFileNotFound
                        : result == FileCopyResult::NoSpace     ? kErrorDiskFull
                                                                : kErrorAccessDenied;
  ShowErrorBoxWithCause(CopyFailureCause(result, sourceText, source.full, targetResolved, targetText,
                                         targetResolved ? made.full : target.base + target.relative),
                        true, TranslateText("ファイルのコピーに失敗しました。"),
                        sourceText + " => " + targetText + "   / Error " + std::to_string(error), DescribeErrorLocation());
}

void DeleteFileCommand(EventContext& context, const EventCommandLine& line) {
  const std::string text = context.ExpandValueCodes(StringArg(line, 0));
  EventPath path;
  if (!ResolveCommandPath(text, &path)) return;
  std::string upperPath = Platform::UppercaseString(path.relative);
  std::string upperData = Platform::UppercaseString(g_DataFolder);
  if (!upperData.empty() && upperData.back() != '/') upperData += '/';
  if (path.myGames == false && !upperData.empty() && upperPath.rfind(upperData, 0) == 0) {
    ShowErrorBox(true, TranslateText("Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。"), text,
                 DescribeErrorLocation());
    return;
  }
  // A folder is never removed here, a link only as itself.
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path.full, ec);
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return;
  const bool removed = RemoveFileOrLink(path.full);
  Platform::InvalidateFolderCache();
  // Mended: the save was forgotten even when the delete failed, and a save
  // under "<<MYGAMES>>" was never forgotten: it was still read after the
  // delete, and the next value written brought the deleted file back.
  if (removed) g_SaveManager.ForgetSaveFileAt(path.base + path.relative);
}

bool ExecFileOperation(EventContext& context, const EventCommandLine& line) {
  switch (Arg(line, 1)) {
    case FileOperationCode::SaveScreenJpeg: SaveScreenCommand(context, line, false); break;
    case FileOperationCode::SaveScreenPng: SaveScreenCommand(context, line, true); break;
    case FileOperationCode::CreateFolder: {
      EventPath path;
      if (ResolveCommandPath(context.ExpandValueCodes(StringArg(line, 0)), &path, true)) {
        if (path.myGames) MakeFoldersForPath(path.base.substr(1), "/");
        MakeFoldersForPath(path.relative + "/", path.base);
        Platform::InvalidateFolderCache();
      }
      break;
    }
    case FileOperationCode::CopyFile: CopyFileCommand(context, line); break;
    case FileOperationCode::DeleteFile: DeleteFileCommand(context, line); break;
    case FileOperationCode::AddFrameWait: ProgramControl().AddFrameWait(context.GetNumber(Arg(line, 2))); break;
    default: break;
  }
  return true;
}

}  // namespace

void RegisterFileOperationCommands() {
  RegisterCommand(EventCommandCode::FileOperation, HandlerKind::Continue, ExecFileOperation);
}
