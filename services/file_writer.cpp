#include "services/file_writer.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "platform/files.h"

namespace {

FreeSpaceFunction g_freeSpace = nullptr;
int64_t g_writeFaultAfter = -1;
bool g_renameFault = false;

// Bytes written per call; a fault may strike between two of them.
constexpr size_t kWriteChunk = 4096;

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

}  // namespace

FileWriteResult WriteWholeFileAtomically(const std::string& path, const uint8_t* bytes, size_t length) {
  const std::string target = Platform::ResolvePathForCreate(path);
  if (target.empty()) return FileWriteResult::CannotOpen;
  const std::string folder = FolderOf(target);
  const int64_t space = g_freeSpace ? g_freeSpace(folder) : SystemFreeSpace(folder);
  // When the free space cannot be asked the write is tried; a full disk
  // then shows as a failed write.
  if (space >= 0 && static_cast<uint64_t>(space) < length) return FileWriteResult::NoSpace;

  const std::string temporary = target + ".writing";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return FileWriteResult::CannotOpen;
  FileWriteResult result = FileWriteResult::Ok;
  size_t written = 0;
  while (written < length) {
    size_t chunk = length - written < kWriteChunk ? length - written : kWriteChunk;
    if (g_writeFaultAfter >= 0) {
      const uint64_t allowed = static_cast<uint64_t>(g_writeFaultAfter);
      if (written >= allowed) {
        result = FileWriteResult::NoSpace;
        break;
      }
      if (written + chunk > allowed) chunk = static_cast<size_t>(allowed - written);
    }
    const size_t done = std::fwrite(bytes + written, 1, chunk, file);
    written += done;
    if (done != chunk) {
      result = errno == ENOSPC ? FileWriteResult::NoSpace : FileWriteResult::WriteFailed;
      break;
    }
  }
  if (result == FileWriteResult::Ok && std::fflush(file) != 0)
    result = errno == ENOSPC ? FileWriteResult::NoSpace : FileWriteResult::WriteFailed;
  if (result == FileWriteResult::Ok && fsync(fileno(file)) != 0)
    result = errno == ENOSPC ? FileWriteResult::NoSpace : FileWriteResult::WriteFailed;
  if (std::fclose(file) != 0 && result == FileWriteResult::Ok)
    result = errno == ENOSPC ? FileWriteResult::NoSpace : FileWriteResult::WriteFailed;
  if (result == FileWriteResult::Ok && (g_renameFault || std::rename(temporary.c_str(), target.c_str()) != 0))
    result = FileWriteResult::WriteFailed;
  if (result != FileWriteResult::Ok) std::remove(temporary.c_str());
  Platform::InvalidateFolderCache();
  return result;
}

std::string MoveFileAside(const std::string& path, const std::string& suffix) {
  const std::string real = Platform::ResolveExistingPath(path);
  if (real.empty()) return {};
  std::string target = real + suffix;
  // Bounded so that a folder that reports every name as taken cannot hold us.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (Platform::RenameNoReplace(real, target)) {
      Platform::InvalidateFolderCache();
      return target;
    }
    if (Platform::ResolveExistingPath(target).empty()) return {};
    target += "x";
  }
  return {};
}

void SetFileWriterFreeSpaceFunction(FreeSpaceFunction function) { g_freeSpace = function; }
void SetFileWriteFaultForTesting(int64_t bytesBeforeFailure) { g_writeFaultAfter = bytesBeforeFailure; }
void SetFileRenameFaultForTesting(bool fail) { g_renameFault = fail; }
