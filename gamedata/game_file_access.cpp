// Game-file access through archives: the open-file table behind every game
// file the platform opens while the archive lookup is on. A handle names a
// slot (its index with bits 28 to 31 set); a slot holds either a loose raw
// file or a stream over one file inside an archive.
#include <algorithm>
#include <cstring>
#include <map>

#include "gamedata/archive/archive_reader.h"
#include "platform/system.h"

namespace {

// One open file inside an archive. A compressed file is decoded whole at
// its first read and then served from memory: opening, seeking and telling
// take the size from the file table, so a size query (open, seek to the
// end, tell, close) before the read decodes nothing. A stored file is read
// piecewise from the archive.
struct ArchiveStream {
  std::shared_ptr<PackedArchive> archive;
  archive::ArchiveFileEntry entry;
  bool compressed = false;
  bool decodedReady = false;
  bool damaged = false;  // the decoding failed: every read fails
  std::vector<uint8_t> decoded;
  Platform::RawFile* raw = nullptr;  // file mode: the stream's own view of the archive file
  bool useKey = false;
  archive::ArchiveKey key{};
  bool atEnd = false;
  uint64_t position = 0;
  uint64_t storedLength = 0;

  ~ArchiveStream() {
    if (raw) Platform::CloseRawFile(raw);
  }
};

struct OpenFileSlot {
  bool inArchive = false;
  Platform::RawFile* raw = nullptr;
  int archiveIndex = -1;
  std::unique_ptr<ArchiveStream> stream;

  ~OpenFileSlot() {
    if (raw) Platform::CloseRawFile(raw);
  }
};

// One search: inside an archive (holding one use of it) or of loose files.
struct GameFileSearch {
  bool inArchive = false;
  int archiveIndex = -1;
  std::unique_ptr<ArchiveSearch> archiveSearch;
  Platform::RawFind* raw = nullptr;
};

struct OpenFileTable {
  std::vector<std::unique_ptr<OpenFileSlot>> slots = std::vector<std::unique_ptr<OpenFileSlot>>(kMaxOpenGameFiles);
  int count = 0;
  std::map<int64_t, GameFileSearch> searches;
  int64_t nextSearch = 1;
  bool initialised = false;
};

OpenFileTable& Files() {
  static OpenFileTable* table = new OpenFileTable;
  return *table;
}

using Guard = ArchiveReaderGuard;

bool IsPlainFileName(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

OpenFileSlot* SlotOf(uint32_t handle) {
  if ((handle & kGameFileHandleBits) != kGameFileHandleBits) return nullptr;
  uint32_t index = handle & ~kGameFileHandleBits;
  OpenFileTable& t = Files();
  if (index >= t.slots.size()) return nullptr;
  return t.slots[index].get();
}

bool OpenStream(ArchiveStream* s, const std::shared_ptr<PackedArchive>& a, const std::string& innerPath) {
  uint64_t holder = 0;
  if (!a || !FindArchiveFileEntry(*a, innerPath, &s->entry, &holder)) return false;
  s->archive = a;
  const archive::ArchiveFileEntry& e = s->entry;
  if (!archive::StoredLength(e, a->header.huffmanKilobytes, &s->storedLength)) return false;
  // The stored data must lie inside the archive before anything is allocated.
  uint64_t start = a->header.dataStart + e.dataOffset;
  if (start < a->header.dataStart || start > a->fileSize || s->storedLength > a->fileSize - start) return false;
  if (!a->inMemory) {
    s->raw = Platform::OpenRawFile(a->path);
    if (!s->raw) return false;
  }
  // Keys: removed once in the image already, or applied while reading.
  s->useKey = !a->noKey && !a->keysInImage;
  if (s->useKey) s->key = FileKeyOf(*a, holder, e);
  // An empty file has nothing stored, whatever stages its entry names.
  s->compressed = e.dataSize != 0 && (e.HasLz() || e.HasHuffman());
  return true;
}

// Decodes a compressed file whole (once per stream): straight from the
// image when its keys are already removed, else from a copy of the stored
// bytes with the key removed.
bool DecodeStream(ArchiveStream* s) {
  const PackedArchive& a = *s->archive;
  const archive::ArchiveFileEntry& e = s->entry;
  const uint8_t k = a.header.huffmanKilobytes;
  ++ArchiveCounters().memberDecodes;
  if (a.inMemory && !s->useKey) {
    const uint8_t* stored = a.image + a.header.dataStart + e.dataOffset;
    return archive::DecodeStoredFile(e, k, stored, static_cast<size_t>(s->storedLength), &s->decoded);
  }
  std::vector<uint8_t> staging(static_cast<size_t>(s->storedLength));
  if (!ReadArchiveMember(a, s->raw, e, 0, staging.data(), s->storedLength, s->useKey ? &s->key : nullptr)) {
    return false;
  }
  return archive::DecodeStoredFile(e, k, staging.data(), staging.size(), &s->decoded);
}

int64_t StreamRead(ArchiveStream* s, uint8_t* buffer, uint64_t length) {
  if (s->atEnd) return 0;
  const uint64_t size = s->entry.dataSize;
  if (s->position >= size) {
    s->atEnd = true;
    return 0;
  }
  if (length > size - s->position) length = size - s->position;
  if (s->compressed && !s->decodedReady) {
    if (s->damaged || !DecodeStream(s)) {
      // A damaged member: its bytes are not served, the read fails.
      s->damaged = true;
      s->decoded.clear();
      s->decoded.shrink_to_fit();
      return -1;
    }
    s->decodedReady = true;
  }
  if (s->compressed) {
    std::memcpy(buffer, s->decoded.data() + s->position, static_cast<size_t>(length));
  } else if (!ReadArchiveMember(*s->archive, s->raw, s->entry, s->position, buffer, length,
                                s->useKey ? &s->key : nullptr)) {
    return -1;
  }
  s->atEnd = false;
  s->position += length;
  return static_cast<int64_t>(length);
}

void StreamSeek(ArchiveStream* s, int64_t offset, int origin) {
  const int64_t size = static_cast<int64_t>(s->entry.dataSize);
  int64_t base = origin == 1 ? static_cast<int64_t>(s->position) : origin == 2 ? size : 0;
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : size;
  s->position = static_cast<uint64_t>(std::clamp<int64_t>(target, 0, size));
  s->atEnd = false;
}

void EnsureInitialised() {
  OpenFileTable& t = Files();
  if (t.initialised) return;
  t.initialised = true;
  InitArchiveReader();
}

}  // namespace

Platform::Lock* ArchiveReaderLock() {
  static Platform::Lock* lock = Platform::InitLock();
  return lock;
}

uint32_t OpenGameFile(const std::string& path, bool asynchronous) {
  Guard g;
  EnsureInitialised();
  OpenFileTable& t = Files();
  if (t.count >= kMaxOpenGameFiles) {
    Platform::AppendLogWide(u"同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  size_t index = 0;
  while (index < t.slots.size() && t.slots[index]) ++index;
  if (index == t.slots.size()) return 0;
  // The archive lookup would drop a trailing separator or fold a climb
  // away: such names are no file names and are refused before either
  // lookup (loose files refuse them too).
  if (!IsPlainFileName(path)) return 0;
  auto slot = std::make_unique<OpenFileSlot>();
  auto tryArchive = [&]() {
    int archiveIndex = -1;
    std::string inner;
    if (ResolveArchivePath(path, &archiveIndex, &inner) != 0) return false;
    auto stream = std::make_unique<ArchiveStream>();
    if (!OpenStream(stream.get(), ArchiveAt(archiveIndex), inner)) {
      DropArchiveUse(archiveIndex);
      return false;
    }
    ArchiveReaderCounters& counters = ArchiveCounters();
    ++(stream->archive->inMemory ? counters.memberOpensInMemory : counters.memberOpensFromFile);
    slot->inArchive = true;
    slot->archiveIndex = archiveIndex;
    slot->stream = std::move(stream);
    return true;
  };
  auto tryLoose = [&]() {
    slot->raw = Platform::OpenRawFile(path, asynchronous);
    return slot->raw != nullptr;
  };
  bool ok = ArchivePriority() == 1 ? (tryLoose() || tryArchive()) : (tryArchive() || tryLoose());
  if (!ok) return 0;
  t.slots[index] = std::move(slot);
  ++t.count;
  return static_cast<uint32_t>(index) | kGameFileHandleBits;
}

int CloseGameFile(uint32_t handle) {
  Guard g;
  OpenFileSlot* slot = SlotOf(handle);
  if (!slot) return -1;
  if (slot->inArchive) DropArchiveUse(slot->archiveIndex);
  Files().slots[handle & ~kGameFileHandleBits].reset();
  --Files().count;
  return 0;
}

int64_t TellGameFile(uint32_t handle) {
  Guard g;
  OpenFileSlot* slot = SlotOf(handle);
  if (!slot) return -1;
  if (slot->inArchive) return static_cast<int64_t>(slot->stream->position);
  return Platform::TellRawFile(slot->raw);
}

int SeekGameFile(uint32_t handle, int64_t offset, int origin) {
  Guard g;
  OpenFileSlot* slot = SlotOf(handle);
  if (!slot || origin < 0 || origin > 2) return -1;
  if (slot->inArchive) {
    StreamSeek(slot->stream.get(), offset, origin);
    return 0;
  }
  return Platform::SeekRawFile(slot->raw, offset, origin) ? 0 : -1;
}

int64_t ReadGameFile(void* buffer, int64_t elementSize, int64_t count, uint32_t handle) {
  Guard g;
  OpenFileSlot* slot = SlotOf(handle);
  if (!slot || elementSize <= 0 || count < 0 || count > INT64_MAX / elementSize) return -1;
  if (!buffer && count > 0) return -1;
  const int64_t bytes = elementSize * count;
  int64_t got;
  if (slot->inArchive) {
    got = StreamRead(slot->stream.get(), static_cast<uint8_t*>(buffer), static_cast<uint64_t>(bytes));
  } else {
    got = Platform::ReadRawFile(slot->raw, buffer, bytes);
  }
  return got < 0 ? -1 : got / elementSize;
}

int IsGameFileAtEnd(uint32_t handle) {
  Guard g;
  OpenFileSlot* slot = SlotOf(handle);
  if (!slot) return -1;
  if (slot->inArchive) return slot->stream->atEnd ? -1 : 0;
  return Platform::IsRawFileAtEnd(slot->raw) ? -1 : 0;
}

int IsGameFileReady(uint32_t handle) {
  Guard g;
  OpenFileSlot* slot = SlotOf(handle);
  if (!slot) return -1;
  if (slot->inArchive) return 1;
  return Platform::IsRawFileIdle(slot->raw) ? 1 : 0;
}

int IsArchiveMemberHandle(uint32_t handle) {
  Guard g;
  OpenFileSlot* slot = SlotOf(handle);
  if (!slot) return -1;
  return slot->inArchive ? 1 : 0;
}

int OpenGameFileCount() {
  Guard g;
  return Files().count;
}

int64_t FindFirstGameFile(const std::string& pattern, Platform::FileFindRecord* record) {
  Guard g;
  EnsureInitialised();
  OpenFileTable& t = Files();
  GameFileSearch search;
  int archiveIndex = -1;
  std::string inner;
  // A folder an archive covers lists only the archive's entries.
  if (ResolveArchivePath(pattern, &archiveIndex, &inner) == 0) {
    search.inArchive = true;
    search.archiveIndex = archiveIndex;
    search.archiveSearch = std::make_unique<ArchiveSearch>();
    if (!ArchiveFindFirst(ArchiveAt(archiveIndex), inner, search.archiveSearch.get(), record)) {
      DropArchiveUse(archiveIndex);
      return -1;
    }
  } else {
    search.raw = Platform::FindFirstRawFile(pattern, record);
    if (!search.raw) return -1;
  }
  int64_t id = t.nextSearch++;
  t.searches[id] = std::move(search);
  return id;
}

int FindNextGameFile(int64_t search, Platform::FileFindRecord* record) {
  Guard g;
  OpenFileTable& t = Files();
  auto it = t.searches.find(search);
  if (it == t.searches.end()) return -1;
  if (it->second.inArchive) return ArchiveFindNext(it->second.archiveSearch.get(), record) ? 0 : -1;
  return Platform::FindNextRawFile(it->second.raw, record) ? 0 : -1;
}

int FindCloseGameFile(int64_t search) {
  Guard g;
  OpenFileTable& t = Files();
  auto it = t.searches.find(search);
  if (it == t.searches.end()) return -1;
  if (it->second.inArchive) {
    DropArchiveUse(it->second.archiveIndex);
  } else {
    Platform::CloseRawFind(it->second.raw);
  }
  t.searches.erase(it);
  return 0;
}

// A member of an archive has no stamp: it is no file of its own, and a
// failed check never renames the archive that holds it.
Platform::FileStamp GameFileStamp(uint32_t handle) {
  Guard g;
  OpenFileSlot* slot = SlotOf(handle);
  if (!slot || slot->inArchive) return {};
  return Platform::RawFileStamp(slot->raw);
}

const Platform::GameFileOperations& ArchiveFileOperations() {
  static const Platform::GameFileOperations operations = {
      OpenGameFile,    CloseGameFile,   TellGameFile,      SeekGameFile,     ReadGameFile,
      IsGameFileAtEnd, IsGameFileReady, FindFirstGameFile, FindNextGameFile, FindCloseGameFile,
      GameFileStamp,
  };
  return operations;
}
