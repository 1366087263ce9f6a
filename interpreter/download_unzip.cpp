// Unpacking a downloaded zip archive into its destination folder.
#include <string>

#include "interpreter/downloader.h"
#include "platform/files.h"
#include "platform/net.h"
#include "services/file_writer.h"
#include "services/path_utils.h"
#include "services/text/text_encoding.h"

namespace {

// The name of an entry below the destination with "/" separators, or false
// when it could leave the folder. Mended: names were joined to the folder
// unchecked, so "../x", "/etc/x", "C:\x" or a link wrote anywhere.
bool EntryPathBelow(const Platform::ZipEntry& entry, std::string* name) {
  std::string n = entry.name;
  // Names without the UTF-8 flag are in the game's code page; converted
  // first, a Shift_JIS trail byte 0x5C is no separator.
  if (!entry.nameIsUtf8 && !IsValidUtf8(n.c_str())) n = GameTextToUtf8(n, nullptr, CurrentLocaleName());
  for (char& c : n) {
    if (c == '\\') c = '/';
  }
  if (entry.isLink || n.empty() || n[0] == '/' || n.find(':') != std::string::npos) return false;
  while (!n.empty() && n.back() == '/') n.pop_back();
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    const std::string segment = n.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (unsigned char c : segment) {
      if (c < 0x20 || c == 0x7f) return false;
    }
    start = end + 1;
  }
  *name = n;
  return true;
}

}  // namespace

ZipUnpackResult UnpackDownloadedZip(const std::string& bytes, const EventPath& folder) {
  ZipUnpackResult result;
  std::unique_ptr<Platform::ZipArchive> zip = Platform::ZipArchive::Open(&bytes);
  if (!zip) return result;
  result.opened = true;
  int64_t budget = kMaxUnpackedBytes;
  const std::string prefix = folder.relative.empty() ? "" : folder.relative + "/";
  Platform::ZipEntry entry;
  while (zip->Next(&entry)) {
    std::string name;
    if (!EntryPathBelow(entry, &name)) {
      ++result.refused;
      continue;
    }
    const std::string relative = prefix + name;
    // Mended: the folders of an entry were made before its name was
    // resolved, so "lnk/new/" made folders wherever a link the game ships
    // leads. Every entry goes through the one path rule first, and its
    // folders are made only along the path that rule resolves.
    if (!ResolveUnderFolder(folder.base, relative, nullptr)) {
      ++result.refused;
      continue;
    }
    if (entry.isFolder) {
      MakeFoldersForPath(relative + "/", folder.base);
      continue;
    }
    std::string data;
    const Platform::ZipReadResult read = zip->Read(&data, static_cast<uint64_t>(budget));
    if (read == Platform::ZipReadResult::TooLarge) {
      ++result.refused;
      continue;
    }
    if (read != Platform::ZipReadResult::Ok) {
      result.failed = true;
      continue;
    }
    budget -= static_cast<int64_t>(data.size());
    MakeFoldersForPath(relative, folder.base);
    EventPath target;
    if (!ResolveUnderFolder(folder.base, relative, &target)) {
      ++result.refused;
      continue;
    }
    if (WriteWholeFileAtomically(target.full, reinterpret_cast<const uint8_t*>(data.data()), data.size()) !=
        FileWriteResult::Ok) {
      result.failed = true;
      continue;
    }
    ++result.written;
  }
  Platform::InvalidateFolderCache();
  return result;
}
