#include "gamedata/saves/save_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "gamedata/data_file.h"
#include "platform/files.h"
#include "shell/crt_random.h"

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

uint8_t DrawSeed(CrtRandom& random) { return static_cast<uint8_t>((random.Next() >> 4) & 0xFF); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

SaveFileHeader SealSaveFile(std::vector<uint8_t>& bytes, int32_t length, CrtRandom& random) {
  SaveFileHeader header;
  for (uint8_t& seed : header.seeds) seed = DrawSeed(random);
  if (header.SeedsAllZero()) {
    for (uint8_t& seed : header.seeds) seed = DrawSeed(random);
  }
  if (bytes.size() < static_cast<size_t>(kSaveHeaderSize)) bytes.resize(kSaveHeaderSize, 0);
  if (length > static_cast<int32_t>(bytes.size())) length = static_cast<int32_t>(bytes.size());
  uint8_t check = 0;
  ScrambleDataFile(bytes.data(), kSaveHeaderSize, length, 3, header.seeds, -1, &check);
  header.checkByte = header.SeedsAllZero() ? 0 : check;
  for (int32_t i = 0; i < kSaveHeaderSize; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((random.Next() >> 8) & 0xFF);
  bytes[0] = header.seeds[0];
  bytes[3] = header.seeds[1];
  bytes[9] = header.seeds[2];
  bytes[2] = header.checkByte;
  bytes[8] = 0;
  bytes[6] = 'U';
  header.textIsUtf8 = true;
  return header;
}

SaveFileHeader OpenSaveFile(std::vector<uint8_t>& bytes) {
  SaveFileHeader header;
  if (bytes.size() < static_cast<size_t>(kSaveHeaderSize)) return header;
  header.seeds[0] = bytes[0];
  header.seeds[1] = bytes[3];
  header.seeds[2] = bytes[9];
  header.checkByte = bytes[2];
  header.textIsUtf8 = bytes[6] == 'U';
  ScrambleDataFile(bytes.data(), kSaveHeaderSize, static_cast<int32_t>(bytes.size()), 3, header.seeds, 0, nullptr);
  return header;
}

bool SaveFileCheckMatches(const std::vector<uint8_t>& bytes, int32_t end, const SaveFileHeader& header) {
  if (end > static_cast<int32_t>(bytes.size())) end = static_cast<int32_t>(bytes.size());
  const uint8_t sum = end > kSaveHeaderSize ? DataFileCheckSum(bytes.data(), kSaveHeaderSize, end) : 0;
  return sum == header.checkByte;
}

SaveWriteResult WriteWholeFileAtomically(const std::string& path, const uint8_t* bytes, size_t length) {
  const std::string target = Platform::ResolvePathForCreate(path);
  if (target.empty()) return SaveWriteResult::CannotOpen;
  const std::string folder = FolderOf(target);
  const int64_t space = g_freeSpace ? g_freeSpace(folder) : SystemFreeSpace(folder);
  // When the free space cannot be asked the write is tried; a full disk
  // then shows as a failed write.
  if (space >= 0 && static_cast<uint64_t>(space) < length) return SaveWriteResult::NoSpace;

  const std::string temporary = target + ".writing";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return SaveWriteResult::CannotOpen;
  SaveWriteResult result = SaveWriteResult::Ok;
  size_t written = 0;
  while (written < length) {
    size_t chunk = length - written < kWriteChunk ? length - written : kWriteChunk;
    if (g_writeFaultAfter >= 0) {
      const uint64_t allowed = static_cast<uint64_t>(g_writeFaultAfter);
      if (written >= allowed) {
        result = SaveWriteResult::NoSpace;
        break;
      }
      if (written + chunk > allowed) chunk = static_cast<size_t>(allowed - written);
    }
    const size_t done = std::fwrite(bytes + written, 1, chunk, file);
    written += done;
    if (done != chunk) {
      result = errno == ENOSPC ? SaveWriteResult::NoSpace : SaveWriteResult::WriteFailed;
      break;
    }
  }
  if (result == SaveWriteResult::Ok && std::fflush(file) != 0)
    result = errno == ENOSPC ? SaveWriteResult::NoSpace : SaveWriteResult::WriteFailed;
  if (result == SaveWriteResult::Ok && fsync(fileno(file)) != 0)
    result = errno == ENOSPC ? SaveWriteResult::NoSpace : SaveWriteResult::WriteFailed;
  if (std::fclose(file) != 0 && result == SaveWriteResult::Ok)
    result = errno == ENOSPC ? SaveWriteResult::NoSpace : SaveWriteResult::WriteFailed;
  if (result == SaveWriteResult::Ok && (g_renameFault || std::rename(temporary.c_str(), target.c_str()) != 0))
    result = SaveWriteResult::WriteFailed;
  if (result != SaveWriteResult::Ok) std::remove(temporary.c_str());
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

void SetSaveFreeSpaceFunction(FreeSpaceFunction function) { g_freeSpace = function; }
void SetSaveWriteFaultForTesting(int64_t bytesBeforeFailure) { g_writeFaultAfter = bytesBeforeFailure; }
void SetSaveRenameFaultForTesting(bool fail) { g_renameFault = fail; }
