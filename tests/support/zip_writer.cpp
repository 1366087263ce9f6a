// Zip archives for tests through minizip's writer.
#include "tests/support/zip_writer.h"

#include <minizip/zip.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace test_support {
namespace {
// Builds a zip archive by letting minizip write a temporary file, which is then read back and
// deleted. Each entry carries Unix mode bits that tell links from plain files, and a flag for the
// encoding of its name. An empty string means the temporary file could not be created or opened.
constexpr unsigned long kUnixMadeBy = 3u << 8 | 20;
constexpr unsigned long kLinkMode = 0120777;
constexpr unsigned long kFileMode = 0100644;
constexpr unsigned long kUtf8Flag = 1u << 11;
}  // namespace

std::string MakeZip(const std::vector<ZipTestEntry>& entries) {
  char path[] = "/tmp/runner-zip-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
  if (!zip) return {};
  for (const ZipTestEntry& e : entries) {
    zip_fileinfo info{};
    // The Unix mode belongs in the upper 16 bits; the host number 3 in kUnixMadeBy tells readers
    // to look there.
    info.external_fa = (e.link ? kLinkMode : kFileMode) << 16;
    zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                            kUnixMadeBy, e.utf8Name ? kUtf8Flag : 0, 0);
    zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
    zipCloseFileInZip(zip);
  }
  // Closing writes the central directory, so it must come before the file is read back.
  zipClose(zip, nullptr);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return bytes;
}

}  // namespace test_support
