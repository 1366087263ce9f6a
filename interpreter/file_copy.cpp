// Copies of a game's files: the source read a piece at a time into the one
// atomic writer, looking for a close between pieces.
#include "interpreter/file_copy.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "catalogue/text_catalogue.h"
#include "services/end_look.h"
#include "services/file_causes.h"
#include "services/file_writer.h"

namespace {

// Bytes read and written at a time: one look's work.
constexpr size_t kCopyPieceBytes = EndLook::kWorkPerLook;

}  // namespace

// Mended: both copy commands read the whole source into memory first: a
// file of 3 GB in the game folder took 2 GB before the out-of-memory end,
// and a close waited seconds for it.
FileCopyResult CopyFileInPieces(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(from, ec)) return FileCopyResult::SourceMissing;
  std::ifstream in(from, std::ios::binary);
  if (!in) return FileCopyResult::SourceMissing;
  const uintmax_t length = std::filesystem::file_size(from, ec);
  std::unique_ptr<char[]> buffer(new char[kCopyPieceBytes]);
  bool readFailed = false, stopped = false;
  const FileWriteResult result =
      WriteFileAtomicallyInPieces(to, ec ? 0 : length, [&](const uint8_t** piece) -> int64_t {
        // Each piece is a look's work: a close asked while the piece before
        // was read or written stops the copy here.
        if (EndRequestedDuringWork(0)) {
          stopped = true;
          return -1;
        }
        in.read(buffer.get(), static_cast<std::streamsize>(kCopyPieceBytes));
        const std::streamsize count = in.gcount();
        if (in.bad()) {
          readFailed = true;
          return -1;
        }
        CountWork(static_cast<size_t>(count));
        *piece = reinterpret_cast<const uint8_t*>(buffer.get());
        return count;
      });
  switch (result) {
    case FileWriteResult::Ok: return FileCopyResult::Copied;
    case FileWriteResult::NoSpace: return FileCopyResult::NoSpace;
    case FileWriteResult::SourceFailed: return stopped ? FileCopyResult::Stopped : FileCopyResult::SourceFailed;
    default: return readFailed ? FileCopyResult::SourceFailed : FileCopyResult::CannotWrite;
  }
}

std::string CopyFailureCause(FileCopyResult result, const std::string& sourceText, const std::string& sourceFull,
                             bool targetResolved, const std::string& targetText, const std::string& targetFull) {
  switch (result) {
    case FileCopyResult::SourceMissing:
      if (!targetResolved) return WordWriteFailure(targetText, targetFull, 0);
      return CannotBeReadLine(sourceText, ReadRefusalText(sourceFull));
    case FileCopyResult::SourceFailed:
      return CannotBeReadLine(
          sourceText,
          TranslateText("読み取りが途中で失敗しました（媒体の読み取りエラーか、読み取り中にファイルが変わりました）"));
    case FileCopyResult::NoSpace:
    case FileCopyResult::CannotWrite: return WordWriteFailure(targetText, targetFull, LastFileWriteError());
    case FileCopyResult::Copied:
    case FileCopyResult::Stopped: return {};
  }
  return {};
}
