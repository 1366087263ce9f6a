// The one file writer: atomic whole-file writes, no-follow appends, files moved aside.
#include "services/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace {

FreeSpaceFunction g_freeSpace = nullptr;
int64_t g_writeFaultAfter = -1;
int g_writeFaultError = ENOSPC;
bool g_renameFault = false;
FileChangeAccess g_noListener;
FileChangeAccess* g_fileChanges = &g_noListener;
// The errno of this thread's last failed write (LastFileWriteError).
thread_local int g_lastError = 0;

// Bytes written per call; a fault may strike between two of them. At 4 KB
// a 256 MB save took 65,000 calls and twice the time of 1 MB pieces.
constexpr size_t kWriteChunk = size_t{1} << 20;
// Temporary names tried beside a target before the write gives up: a stale
// or planted entry at one name moves the writer on to the next.
constexpr int kTemporaryNameAttempts = 64;
// New files get the usual permissions, narrowed by the process's umask.
constexpr mode_t kNewFileMode = 0666;

int64_t SystemFreeSpace(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::space_info info = std::filesystem::space(folder.empty() ? "." : folder, ec);
  if (ec) return -1;
  return static_cast<int64_t>(info.available);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

FileWriteResult FailureOf(int error) {
  // EFBIG: the process's file-size limit, which is a full disk to the game.
  return error == ENOSPC || error == EFBIG || error == EDQUOT ? FileWriteResult::NoSpace
                                                              : FileWriteResult::WriteFailed;
}

// Whether the entry at path is missing or a regular file; a symbolic link,
// a folder, a pipe or a device there is never written over or through.
// When it is neither, errno is the lstat's error (0 for an entry of another
// kind: a refusal, not an error of the file system).
bool MayReplace(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode)) return true;
  errno = 0;
  return false;
}

// The name of the attempt-th temporary file of target.
std::string TemporaryName(const std::string& target, int attempt) {
  return target + ".writing" + (attempt == 0 ? std::string() : std::to_string(attempt));
}

// Makes a new temporary file beside target. O_EXCL with O_NOFOLLOW: an
// existing name (a planted link above all) is never opened, only skipped.
int CreateTemporary(const std::string& target, std::string* name) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    *name = TemporaryName(target, attempt);
    const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      g_lastError = errno;
      return -1;
    }
  }
  return -1;
}

// Mended: a write killed half way (kill -9, the file-size limit) left its
// temporary file, the next write took the next name, and they piled up.
// Every write removes the temporary files of its target that a writer
// could have left: regular files of this user under the writer's names.
// A link or anything else at such a name is left alone (and skipped by
// CreateTemporary).
void RemoveStaleTemporaries(const std::string& target) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = TemporaryName(target, attempt);
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(name.c_str());
  }
}

// Writes every byte; 0 or the errno of the failure. before: the bytes of
// the file written already (a fault counts from the file's start).
int WriteAll(int fd, const uint8_t* bytes, size_t length, bool honourFault, uint64_t before = 0) {
  size_t written = 0;
  while (written < length) {
    size_t chunk = length - written < kWriteChunk ? length - written : kWriteChunk;
    if (honourFault && g_writeFaultAfter >= 0) {
      const uint64_t allowed = static_cast<uint64_t>(g_writeFaultAfter);
      if (before + written >= allowed) return g_writeFaultError;
      if (before + written + chunk > allowed) chunk = static_cast<size_t>(allowed - before - written);
    }
    const ssize_t done = ::write(fd, bytes + written, chunk);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (done == 0) return ENOSPC;
    written += static_cast<size_t>(done);
  }
  return 0;
}

// What WritePieces returns when the source failed (errno values are positive).
constexpr int kSourceFailure = -1;

// Writes every piece of source; 0, the errno of a failed write, or
// kSourceFailure.
int WritePieces(int fd, const FilePieceSource& source) {
  uint64_t written = 0;
  for (;;) {
    const uint8_t* piece = nullptr;
    const int64_t count = source(&piece);
    if (count < 0) return kSourceFailure;
    if (count == 0) return 0;
    if (const int error = WriteAll(fd, piece, static_cast<size_t>(count), true, written); error != 0) return error;
    written += static_cast<uint64_t>(count);
  }
}

// Makes the rename itself durable; a folder that cannot be flushed (some
// file systems refuse) leaves the written file in place all the same.
void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int LastFileWriteError() { return g_lastError; }

FileChangeAccess& FileChanges() { return *g_fileChanges; }
void SetFileChangeAccess(FileChangeAccess* access) { g_fileChanges = access ? access : &g_noListener; }

FileWriteResult WriteFileAtomicallyInPieces(const std::string& path, uint64_t length, const FilePieceSource& source) {
  g_lastError = 0;
  const std::string target = Platform::ResolvePathForCreate(path);
  if (target.empty() || target.back() == '/') return FileWriteResult::CannotOpen;
  if (!MayReplace(target)) {
    g_lastError = errno;
    return FileWriteResult::CannotOpen;
  }
  const std::string folder = FolderOf(target);
  const int64_t space = g_freeSpace ? g_freeSpace(folder) : SystemFreeSpace(folder);
  // When the free space cannot be asked the write is tried; a full disk
  // then shows as a failed write.
  if (space >= 0 && static_cast<uint64_t>(space) < length) {
    g_lastError = ENOSPC;
    return FileWriteResult::NoSpace;
  }

  RemoveStaleTemporaries(target);
  std::string temporary;
  const int fd = CreateTemporary(target, &temporary);
  if (fd < 0) return FileWriteResult::CannotOpen;
  FileWriteResult result = FileWriteResult::Ok;
  if (const int error = WritePieces(fd, source); error != 0) {
    result = error == kSourceFailure ? FileWriteResult::SourceFailed : FailureOf(error);
    if (error != kSourceFailure) g_lastError = error;
  }
  if (result == FileWriteResult::Ok && ::fsync(fd) != 0) result = FailureOf(g_lastError = errno);
  if (::close(fd) != 0 && result == FileWriteResult::Ok) result = FailureOf(g_lastError = errno);
  // The target is looked at again just before the rename: a link planted
  // while the bytes were written is not replaced either.
  if (result == FileWriteResult::Ok && !MayReplace(target)) result = FileWriteResult::CannotOpen;
  // The file the rename replaces, for the listener to find what was decoded
  // from it by its identity rather than by asking about every decode.
  const Platform::FileStamp replaced =
      result == FileWriteResult::Ok ? Platform::QueryResolvedFileStamp(target) : Platform::FileStamp();
  if (result == FileWriteResult::Ok && (g_renameFault || ::rename(temporary.c_str(), target.c_str()) != 0)) {
    result = FileWriteResult::WriteFailed;
    g_lastError = g_renameFault ? EIO : errno;
  }
  if (result != FileWriteResult::Ok) {
    ::unlink(temporary.c_str());
  } else {
    FlushFolder(folder);
  }
  Platform::InvalidateFolderCache();
  if (result == FileWriteResult::Ok) FileChanges().FileReplaced(target, replaced);
  return result;
}

FileWriteResult WriteWholeFileAtomically(const std::string& path, const uint8_t* bytes, size_t length) {
  bool given = false;
  return WriteFileAtomicallyInPieces(path, length, [&](const uint8_t** piece) -> int64_t {
    if (given) return 0;
    given = true;
    *piece = bytes;
    return static_cast<int64_t>(length);
  });
}

FileWriteResult WriteWholeFileAtomically(const std::string& path, const std::string& bytes) {
  return WriteWholeFileAtomically(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

FileWriteResult AppendToFile(const std::string& path, const uint8_t* bytes, size_t length) {
  g_lastError = 0;
  const std::string target = Platform::ResolvePathForCreate(path);
  if (target.empty() || target.back() == '/') return FileWriteResult::CannotOpen;
  const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        kNewFileMode);
  if (fd < 0) {
    g_lastError = errno;  // ELOOP: a link at the name, refused by the no-follow open
    return FileWriteResult::CannotOpen;
  }
  struct stat st;
  FileWriteResult result = FileWriteResult::Ok;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) result = FileWriteResult::CannotOpen;
  if (result == FileWriteResult::Ok) {
    if (const int error = WriteAll(fd, bytes, length, false); error != 0) result = FailureOf(g_lastError = error);
  }
  if (::close(fd) != 0 && result == FileWriteResult::Ok) result = FailureOf(g_lastError = errno);
  Platform::InvalidateFolderCache();
  return result;
}

bool RemoveFileOrLink(const std::string& path) {
  // Looked up without following: ResolveExistingPath misses a dangling link.
  std::string real = Platform::ResolvePathForCreate(path);
  if (real.empty()) return false;
  struct stat st;
  if (::lstat(real.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return false;
  const bool removed = ::unlink(real.c_str()) == 0;
  Platform::InvalidateFolderCache();
  return removed;
}

std::string MoveFileAside(const std::string& path, const std::string& suffix, const Platform::FileStamp& readFrom) {
  const auto isTheFileRead = [&](const std::string& real) {
    const Platform::FileStamp now = Platform::QueryResolvedFileStamp(real);
    return now.exists && now.device == readFrom.device && now.fileNumber == readFrom.fileNumber;
  };
  if (!readFrom.exists) return {};
  // Only a file that the game may read is renamed: a name that climbs out
  // of the game folder or a link leaving it never moves a user's file.
  if (Platform::ResolveReadPath(path).empty()) return {};
  const std::string real = Platform::ResolveExistingPath(path);
  if (real.empty()) return {};
  std::string target = real + suffix;
  // Bounded so that a folder that reports every name as taken cannot hold us.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Asked before every try: the name may change hands between two.
    // Mended: a good copy put in place of a damaged file while the start
    // read it was the one renamed.
    if (!isTheFileRead(real)) return {};
    if (Platform::RenameNoReplace(real, target)) {
      Platform::InvalidateFolderCache();
      if (isTheFileRead(target)) return target;
      // Swapped in between the question and the rename: the other file
      // goes back to its name.
      Platform::RenameNoReplace(target, real);
      return {};
    }
    if (Platform::ResolveExistingPath(target).empty()) return {};
    target += "x";
  }
  return {};
}

void SetFileWriterFreeSpaceFunction(FreeSpaceFunction function) { g_freeSpace = function; }
void SetFileWriteFaultForTesting(int64_t bytesBeforeFailure, int error) {
  g_writeFaultAfter = bytesBeforeFailure;
  g_writeFaultError = error;
}
void SetFileRenameFaultForTesting(bool fail) { g_renameFault = fail; }
