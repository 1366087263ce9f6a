// Zip archives read from memory through minizip.
#include <minizip/unzip.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/net.h"

namespace Platform {
namespace {

// The name buffer; longer names are read cut and then refused by their
// stated length.
constexpr size_t kNameBufferBytes = 4096;
constexpr size_t kReadPieceBytes = 81920;
// General-purpose flag bit 11: the name is UTF-8.
constexpr unsigned long kUtf8NameFlag = 1u << 11;
// "Version made by" host 3 is Unix; its mode sits in the high 16 bits of the
// external attributes.
constexpr unsigned long kUnixHost = 3;
// The file type bits of a Unix mode, in octal: a link with mode 0120777 masked with 0170000 leaves
// 0120000, whatever its permission bits are.
constexpr unsigned long kModeTypeMask = 0170000;
constexpr unsigned long kModeLink = 0120000;

// One open stream over the caller's string: it borrows the bytes and owns only its read position.
// OpenMemory allocates it and CloseMemory deletes it.
struct MemoryStream {
  const std::string* bytes = nullptr;
  uint64_t position = 0;
};

voidpf OpenMemory(voidpf opaque, const void*, int) {
  auto* stream = new MemoryStream;
  stream->bytes = static_cast<const std::string*>(opaque);
  return stream;
}
// Copies at most what is left, so a read near the end comes back short and one at the end gives 0.
uLong ReadMemory(voidpf, voidpf s, void* buffer, uLong size) {
  auto* stream = static_cast<MemoryStream*>(s);
  const uint64_t length = stream->bytes->size();
  if (stream->position >= length) return 0;
  const uint64_t n = std::min<uint64_t>(size, length - stream->position);
  std::memcpy(buffer, stream->bytes->data() + stream->position, n);
  stream->position += n;
  return static_cast<uLong>(n);
}
uLong WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T TellMemory(voidpf, voidpf s) { return static_cast<MemoryStream*>(s)->position; }
// Moves within 0..length, the end itself included; a refused seek leaves the position as it was.
long SeekMemory(voidpf, voidpf s, ZPOS64_T offset, int origin) {
  auto* stream = static_cast<MemoryStream*>(s);
  const uint64_t length = stream->bytes->size();
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = stream->position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) base = length;
  else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
  // Tested by subtraction so that base + offset cannot wrap. With 100 bytes, offset 10 from the
  // end gives base 100 > 90 and is refused; offset 0 from the end is accepted.
  if (offset > length || base > length - offset) return -1;
  stream->position = base + offset;
  return 0;
}
int CloseMemory(voidpf, voidpf s) {
  delete static_cast<MemoryStream*>(s);
  return 0;
}
int ErrorMemory(voidpf, voidpf) { return 0; }

// Owns the minizip handle, which holds the current entry; open_ tells whether that entry's data is
// open and must be closed before moving on.
class MinizipArchive : public ZipArchive {
 public:
  explicit MinizipArchive(unzFile file) : file_(file) {}
  ~MinizipArchive() override {
    if (open_) unzCloseCurrentFile(file_);
    unzClose(file_);
  }

  bool Next(ZipEntry* entry) override {
    if (open_) {
      unzCloseCurrentFile(file_);
      open_ = false;
    }
    // Opening the archive already stands on its first entry, so the first call must not advance or
    // that entry would be skipped.
    if (started_ && unzGoToNextFile(file_) != UNZ_OK) return false;
    started_ = true;
    unz_file_info64 info{};
    char name[kNameBufferBytes + 1] = {};
    if (unzGetCurrentFileInfo64(file_, &info, name, kNameBufferBytes, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    // A name longer than the buffer keeps its stated length, so the caller
    // refuses it instead of taking a cut name.
    entry->name.assign(name, std::min<size_t>(info.size_filename, kNameBufferBytes));
    // A stated length of 5000 gives 4096 stored bytes and 904 question marks. The last character
    // is then a question mark, so such an entry never counts as a folder.
    if (info.size_filename > kNameBufferBytes) entry->name.append(info.size_filename - kNameBufferBytes, '?');
    entry->nameIsUtf8 = (info.flag & kUtf8NameFlag) != 0;
    const char last = entry->name.empty() ? '\0' : entry->name.back();
    entry->isFolder = last == '/' || last == '\\';
    entry->isLink = (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & kModeTypeMask) == kModeLink;
    entry->size = info.uncompressed_size;
    return true;
  }

  // Stops before the piece that would pass limit; exactly limit bytes still succeed. After
  // TooLarge or damage found midway, out keeps the pieces read so far and the entry may stay open
  // until the next StartData, Next or the destructor closes it.
  ZipReadResult Read(std::string* out, uint64_t limit) override {
    out->clear();
    if (!StartData()) return ZipReadResult::Damaged;
    const uint8_t* piece = nullptr;
    for (int64_t n; (n = ReadPiece(&piece)) != 0;) {
      if (n < 0) return ZipReadResult::Damaged;
      if (out->size() + static_cast<uint64_t>(n) > limit) return ZipReadResult::TooLarge;
      out->append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
    }
    return ZipReadResult::Ok;
  }

  // Starts the current entry from its beginning again if it was already open. The buffer is made
  // on first use and kept for later entries.
  bool StartData() override {
    if (open_) unzCloseCurrentFile(file_);
    open_ = unzOpenCurrentFile(file_) == UNZ_OK;
    if (open_ && !piece_) piece_.reset(new uint8_t[kReadPieceBytes]);
    return open_;
  }

  int64_t ReadPiece(const uint8_t** piece) override {
    if (!open_) return -1;
    const int n = unzReadCurrentFile(file_, piece_.get(), static_cast<unsigned>(kReadPieceBytes));
    if (n < 0) return -1;
    if (n > 0) {
      *piece = piece_.get();
      return n;
    }
    // The stored checksum is compared when the entry is closed.
    open_ = false;
    // The entry is closed by now, so a further call without StartData gives -1, not 0 again.
    return unzCloseCurrentFile(file_) == UNZ_OK ? 0 : -1;
  }

 private:
  unzFile file_;
  bool started_ = false;
  bool open_ = false;
  std::unique_ptr<uint8_t[]> piece_;
};

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(const std::string* bytes) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenMemory;
  functions.zread_file = ReadMemory;
  functions.zwrite_file = WriteMemory;
  functions.ztell64_file = TellMemory;
  functions.zseek64_file = SeekMemory;
  functions.zclose_file = CloseMemory;
  functions.zerror_file = ErrorMemory;
  // The cast only fits minizip's pointer type; the callbacks never write to the string.
  functions.opaque = const_cast<std::string*>(bytes);
  unzFile file = unzOpen2_64("memory", &functions);
  if (!file) return nullptr;
  return std::make_unique<MinizipArchive>(file);
}

}  // namespace Platform
