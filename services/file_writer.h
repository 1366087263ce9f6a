// The one writer of files a game writes: whole files replaced atomically
// (a temporary file beside the target, created without following links,
// flushed, renamed over it), appends through a no-follow open, and files
// moved aside.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"

// How writing a whole file went. SourceFailed: the source of a write in
// pieces failed or asked to stop.
enum class FileWriteResult { Ok, NoSpace, CannotOpen, WriteFailed, SourceFailed };

// Writes bytes to path as one piece without ever exposing a partial file:
// a temporary file in the same folder, made new (never an existing name,
// never through a symbolic link), gets every byte (each write checked), is
// flushed to the disk and closed, and is then renamed over path. On any
// failure the temporary file is removed and a file that was at path stays
// exactly as it was. A symbolic link or anything but a regular file at path
// is refused (CannotOpen). The folders must exist. NoSpace: the free space
// of the folder's drive is below length, or the disk (or the file-size
// limit) filled up while writing.
FileWriteResult WriteWholeFileAtomically(const std::string& path, const uint8_t* bytes, size_t length);
FileWriteResult WriteWholeFileAtomically(const std::string& path, const std::string& bytes);

// The next piece of a file written in pieces: points *piece at its bytes
// (valid until the next call) and returns their count; 0 at the end, a
// negative count when the source failed or the write is to stop.
using FilePieceSource = std::function<int64_t(const uint8_t** piece)>;
// As WriteWholeFileAtomically, with the bytes taken piece by piece (a copy
// of a file larger than memory): the file at path is replaced only once the
// source reached its end. A source that fails or stops leaves no temporary
// file and the old file as it was (SourceFailed). length: the size
// expected, for the free-space check.
FileWriteResult WriteFileAtomicallyInPieces(const std::string& path, uint64_t length, const FilePieceSource& source);

// Whom the writer tells that it replaced a whole file (the file that was
// written, resolved as written, and the file that lay there just before the
// write, which does not exist for a new file). Images and other things
// decoded from that file are then stale wherever they are kept; the
// presentation installs its listener with SetFileChangeAccess at start-up,
// and until then nobody listens. Called on the thread that wrote, which is
// the main thread: the download worker hands its bytes to the main thread
// to write.
class FileChangeAccess {
 public:
  virtual ~FileChangeAccess() = default;
  virtual void FileReplaced(const std::string& /*path*/, const Platform::FileStamp& /*replaced*/ = {}) {}
};
FileChangeAccess& FileChanges();
// Null restores the listener that does nothing.
void SetFileChangeAccess(FileChangeAccess* access);

// Appends bytes to the regular file at path, creating it when missing. The
// open never follows a symbolic link (a link at path, dangling or not, is
// refused) and the bytes go in one appending write, so a log line is
// whole or absent.
FileWriteResult AppendToFile(const std::string& path, const uint8_t* bytes, size_t length);

// Why this thread's last whole-file write or append failed, as the file
// system answered: the errno of the call that failed (ENOSPC also where the
// free space was too small before a byte was written), 0 after a write that
// went well or that the writer refused itself (a link at the name). A cause
// line reads it to name a full disk or a read-only medium: the file system's
// rights alone told a full disk as a missing permission.
int LastFileWriteError();

// Removes the entry at path if it is a file or a symbolic link (the link
// itself, never its target). True when nothing is left there.
bool RemoveFileOrLink(const std::string& path);

// Moves a refused file aside: to path + suffix, with one more "x" appended
// while a file of the new name exists. The one place that renames a file
// the runner refused (damaged data files, saves of another game).
// Only the file that was read moves: readFrom is its stamp, taken from the
// descriptor it was read through, and the file at path must be that one by
// device and file number when it is renamed. A file put at the name since
// (a good copy swapped in while the start read the old), a member of an
// archive (readFrom does not exist) and a name the game may not read (a
// link leaving its folder) keep their names. Returns the new name, or ""
// when nothing was renamed.
std::string MoveFileAside(const std::string& path, const std::string& suffix, const Platform::FileStamp& readFrom);

// ---- Test hooks ----
// The free space of the drive that holds a folder (bytes; negative when it
// cannot be asked). Null restores the system's answer.
using FreeSpaceFunction = int64_t (*)(const std::string& folder);
void SetFileWriterFreeSpaceFunction(FreeSpaceFunction function);
// Makes the next whole-file writes fail like a full disk (or with `error`:
// EROFS as on a read-only medium) once `bytesBeforeFailure` bytes of the
// file were written (negative: no fault). Stays until cleared.
void SetFileWriteFaultForTesting(int64_t bytesBeforeFailure, int error = ENOSPC);
// Makes the final rename of the next whole-file writes fail.
void SetFileRenameFaultForTesting(bool fail);
