// Unpacking a downloaded zip archive into its destination folder.
#include <string>

#include "interpreter/downloader.h"
#include "platform/files.h"
#include "platform/net.h"
#include "services/end_look.h"
#include "services/file_writer.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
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
  // Every byte inflated counts, refused and damaged entries too. Mended:
  // an entry was inflated whole into memory up to the budget before it was
  // refused as too large, and a refused entry left the budget as it was, so
  // a download of entries of zeros inflated gigabytes each, one after the
  // other, in one frame (minutes without a look for a close).
  int64_t budget = Budgets().unpackedZipBytes;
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
    // The size the archive states bounds what the entry inflates to: one
    // stating more than is left is refused before it is read.
    if (entry.size > static_cast<uint64_t>(budget)) {
      ++result.refused;
      continue;
    }
    MakeFoldersForPath(relative, folder.base);
    EventPath target;
    if (!ResolveUnderFolder(folder.base, relative, &target)) {
      ++result.refused;
      continue;
    }
    if (!zip->StartData()) {
      result.failed = true;
      continue;
    }
    // Written piece by piece as it is inflated: the old file stays whole
    // until the entry is complete and good.
    bool damaged = false, overBudget = false, ended = false;
    const FileWriteResult written =
        WriteFileAtomicallyInPieces(target.full, entry.size, [&](const uint8_t** piece) -> int64_t {
          const int64_t n = zip->ReadPiece(piece);
          if (n < 0) {
            damaged = true;
            return -1;
          }
          budget -= n;
          if (budget < 0) {
            overBudget = true;
            return -1;
          }
          if (n > 0 && EndRequestedDuringWork(static_cast<size_t>(n))) {
            ended = true;
            return -1;
          }
          return n;
        });
    if (overBudget) {
      // Past the budget the archive is left: the rest is not unpacked.
      ++result.refused;
      break;
    }
    if (ended) {
      result.failed = true;
      break;
    }
    if (damaged || written != FileWriteResult::Ok) {
      result.failed = true;
      continue;
    }
    ++result.written;
  }
  Platform::InvalidateFolderCache();
  return result;
}
