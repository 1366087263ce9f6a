/*
 * Finds out in what form the game data is stored and reads the small container files that can
 * choose the archive extension and supply a key string. ProbeGameDataArchive classifies a path by
 * its header, and FindGameDataContainer uses it to pass over archives while it searches. The file
 * found is read whole and decoded by DecodeKeyContainer, and its choice goes into
 * g_ArchiveExtension. Searches inside the data folder depend on g_DataFolder, so that must be set
 * before them.
 */
#include "gamedata/data_probe.h"

#include <cstring>

#include "gamedata/archive/archive_format.h"
#include "gamedata/format_settings.h"
#include "platform/files.h"
#include "services/crt_random.h"

std::string g_ArchiveExtension = ".zarn";

void InitDataFolderName() { g_DataFolder = "Data/"; }
void InitArchiveExtension() { g_ArchiveExtension = ".zarn"; }

namespace {

// Containers are a few bytes; a larger file is not one of ours.
constexpr int64_t kMaxContainerSize = 1 << 20;

bool ReadWholeLooseFile(const std::string& path, int64_t maxSize, std::vector<uint8_t>* out) {
  Platform::RawFile* file = Platform::OpenRawFile(path);
  if (!file) return false;
  int64_t size = Platform::RawFileSize(file);
  // A file above the limit is refused before any allocation. After a short read out already has
  // its full size, so callers must use it only when the result is true.
  bool ok = size >= 0 && size <= maxSize;
  if (ok) {
    out->assign(static_cast<size_t>(size), 0);
    ok = Platform::ReadRawFile(file, out->data(), size) == size;
  }
  Platform::CloseRawFile(file);
  return ok;
}

void Wipe(std::vector<uint8_t>& bytes) {
  // An empty vector may hand out a null pointer, which memset must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memset(bytes.data(), 0, bytes.size());
}

std::string DataFolderWithoutSlash() {
  std::string folder = g_DataFolder;
  // The caller adds the slash back, so "Data" and "Data/" both lead to the same folder.
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

ArchiveProbeResult ProbeGameDataArchive(const std::string& utf8Path) {
  Platform::RawFile* file = Platform::OpenRawFile(utf8Path);
  // Once the file opens, its header alone decides; the folder test further down is only for a path
  // that cannot be opened.
  if (file) {
    uint8_t header[archive::kHeaderSize] = {};
    int64_t got = Platform::ReadRawFile(file, header, sizeof header);
    Platform::CloseRawFile(file);
    if (got < static_cast<int64_t>(sizeof header)) return kProbeNotArchive;
    if (header[0] != 'D' || header[1] != 'X') return kProbeNotArchive;
    if (archive::Get16(header + 2) != archive::kVersion) return kProbeOldFormat;
    // Only the upper 16 bits of this field select the scheme: 0x012C0000 gives 300 and so
    // kProbeKeySchemeB.
    switch (archive::Get32(header + 44) >> 16) {
      case 0: return kProbeKeySchemeA;
      case 300: return kProbeKeySchemeB;
      case 314: return kProbeKeySchemeC;
      default: return kProbeUnknownFormat;
    }
  }
  // Cut only at the last dot of the final name (folders may hold dots too).
  std::string base = utf8Path;
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  // A path such as ".zarn" has nothing left before its dot and so names no folder.
  if (base.empty()) return kProbeNoData;
  return Platform::ResolveExistingPath(base).empty() ? kProbeNoData : kProbeFolder;
}

const std::vector<std::string>& ContainerExtensions() {
  // Containers store a position in this list, so reordering it would change what existing files
  // choose as well as the search order.
  static const std::vector<std::string> extensions = {".zarn", ".data",    ".pak", ".bin",
                                                      ".assets", ".content", ".res", ".resource"};
  return extensions;
}

bool DecodeKeyContainer(const std::vector<uint8_t>& bytes, KeyContainer* out) {
  *out = KeyContainer();
  const std::string& signature = g_ArchiveFormatSettings.containerSignature;
  // Eight bytes are the least possible: 4 of signature, 1 seed and a body of index, length and
  // check. This also makes body[1] below readable.
  if (bytes.size() < 8 || signature.size() != 4 || std::memcmp(bytes.data(), signature.data(), 4) != 0) return false;
  CrtRandom random(static_cast<uint32_t>(bytes[4]) + static_cast<uint32_t>(g_ArchiveFormatSettings.containerSeedOffset));
  std::vector<uint8_t> body(bytes.begin() + 5, bytes.end());
  for (uint8_t& b : body) b ^= static_cast<uint8_t>(random.Next() & 0xFF);
  bool ok = false;
  size_t length = body[1];
  // The size test has to come before the sum, which reads up to body[2 + length].
  if (length <= archive::kMaxKeyStringLength && body.size() >= 3 + length && (body[0] < 8 || body[0] == 255)) {
    uint8_t sum = 0;
    for (size_t i = 0; i < 2 + length; ++i) sum = static_cast<uint8_t>(sum + body[i]);
    // For index 2, length 3 and "abc" the sum is 2 + 3 + 97 + 98 + 99 = 299, kept as 43, and
    // body[5] must hold 43. The container then chooses ".pak" and the key string "abc".
    if (sum == body[2 + length]) {
      ok = true;
      out->extensionIndex = body[0] == 255 ? -1 : body[0];
      out->keyString.assign(reinterpret_cast<const char*>(body.data() + 2), length);
    }
  }
  Wipe(body);
  return ok;
}

std::string ReadGameFileContainer(const std::string& exeFolder) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeLooseFile(exeFolder + g_DataFolder + "GameFile." + "data", kMaxContainerSize, &bytes)) return {};
  KeyContainer container;
  // The result can be ignored, since a failed decode leaves the key string empty. An extension
  // choice in this file is not applied.
  DecodeKeyContainer(bytes, &container);
  Wipe(bytes);
  return container.keyString;
}

std::string FindGameDataContainer(int mode, const std::string& exeFolder) {
  std::string folder;
  if (mode == -1) {
    folder = exeFolder;
  } else if (mode == 0) {
    folder = exeFolder + DataFolderWithoutSlash() + "/";
  } else {
    return {};
  }
  static const char* const kBaseNames[] = {"Game", "List", "Data2", "GameFile", "BasicData2"};
  std::string found;
  for (const char* base : kBaseNames) {
    for (const std::string& extension : ContainerExtensions()) {
      std::string candidate = folder + base + extension;
      if (Platform::ResolveExistingPath(candidate).empty()) continue;
      // Other probe results also mean skip: a file starting with "DX" is an archive, and a
      // candidate that cannot be opened is no container.
      if (ProbeGameDataArchive(candidate) != kProbeNotArchive) continue;
      found = candidate;
      break;
    }
    if (!found.empty()) break;
  }
  // No container: nothing to read (the last candidate is not read anyway).
  if (found.empty()) return {};
  std::vector<uint8_t> bytes;
  KeyContainer container;
  if (ReadWholeLooseFile(found, kMaxContainerSize, &bytes)) DecodeKeyContainer(bytes, &container);
  Wipe(bytes);
  // The decoder lets through only 0 to 7 or -1, so the index stays inside the list. A failed read
  // or decode leaves -1 and the current extension.
  if (container.extensionIndex >= 0) {
    g_ArchiveExtension = ContainerExtensions()[static_cast<size_t>(container.extensionIndex)];
  }
  // The extension set just above stays in force even when the key string comes from the fallback
  // file.
  if (mode == 0 && container.keyString.empty()) return ReadGameFileContainer(exeFolder);
  return container.keyString;
}
