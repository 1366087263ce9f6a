#include "gamedata/archive/archive_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/error_report.h"
#include "services/resource_budgets.h"

namespace {

// Bytes of the header blocks of every archive alive (HeaderBlockShare).
std::atomic<int64_t> g_heldHeaderBytes{0};
// Whether a refusal for the header blocks' total was reported since an
// archive was last let go: a game naming files under a refused archive every
// frame reports it once. An archive may be let go on a thread of the
// platform's that read it last (a movie's sound).
std::atomic<bool> g_headerRefusalSaid{false};

struct ReaderSettings {
  std::string extension;  // empty: "DXA"
  std::string keyString;
  bool keySet = false;
  int priority = 0;
  bool lookup = false;
};

ReaderSettings& Settings() {
  static ReaderSettings* settings = new ReaderSettings;
  return *settings;
}

struct TableEntry {
  int uses = 0;
  std::shared_ptr<PackedArchive> archive;
  std::string path;
};

struct ArchiveTable {
  std::vector<TableEntry> entries = std::vector<TableEntry>(kMaxOpenArchives);
  int count = 0;
  // The folder (upper case, absolute) of the last archive a path resolved to.
  std::string cacheFolder;
  int cacheIndex = -1;
  bool initialised = false;
};

ArchiveTable& Table() {
  static ArchiveTable* table = new ArchiveTable;
  return *table;
}

using Guard = ArchiveReaderGuard;

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return Platform::UppercaseString(a) == Platform::UppercaseString(b);
}

std::vector<std::string> SplitNames(const std::string& path) {
  std::vector<std::string> names;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) names.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) names.push_back(current);
  return names;
}

std::vector<std::string> EncodeNames(const std::vector<std::string>& names, uint32_t codePage) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(archive::EncodeArchiveText(n, codePage));
  return out;
}

// Decodes the stored header block (its key still on) into the archive's
// tables.
bool LoadHeaderBlock(PackedArchive* a, std::vector<uint8_t> stored) {
  if (!a->noKey) archive::ApplyArchiveKey(stored.data(), stored.size(), 0, a->key);
  if (!archive::DecodeHeaderBlock(a->header, stored.data(), stored.size(), &a->headerBlock)) return false;
  a->tables = archive::ArchiveTables(a->headerBlock.data(), a->headerBlock.size(), a->header);
  a->currentFolder = 0;
  archive::ArchiveDirectoryEntry root;
  return a->tables.DirectoryAt(0, &root);
}

// Checks the header and the header block's place against the archive's
// length, and takes the block's bytes into the total of all archives before
// any of it is read: 0, -1 (damaged) or kArchiveHeadersPastBudget.
int TakeHeader(PackedArchive* a, const uint8_t* bytes, uint64_t length, const char* keyString) {
  if (length < archive::kHeaderSize) return -1;
  a->header = archive::ParseHeader(bytes);
  if (a->header.magic != archive::kMagic || a->header.version != archive::kVersion) return -1;
  if (a->header.headerBlockOffset > length || a->header.dataStart > length) return -1;
  if (a->header.HeaderBlockStored() && a->header.headerBlockSize > length - a->header.headerBlockOffset) return -1;
  if (!archive::HeaderBlockWithinBudget(a->header)) return -1;
  if (!a->headerShare.Take(a->header.headerBlockSize)) return kArchiveHeadersPastBudget;
  a->noKey = a->header.NoKey();
  a->keyString = keyString ? std::string(keyString, strnlen(keyString, archive::kMaxKeyStringLength))
                           : std::string(archive::kDefaultKeyString);
  a->key = archive::DeriveArchiveKey(a->keyString);
  a->fileSize = length;
  return 0;
}

// The stored bytes of the header block to read. A stored block is its size.
// A compressed block has no stored size: it was read from its offset to the
// archive's end, so a block before a large payload read the payload too. It
// takes at most what its Huffman stage can for the LZ stream it states
// (prefix: the first stored bytes, at most kHuffmanHeaderMaxBytes), and never
// more than the file budget. False when the stage's header is damaged.
bool StoredBlockLength(const PackedArchive& a, const uint8_t* prefix, size_t prefixLength, uint64_t* length) {
  const uint64_t available = a.fileSize - a.header.headerBlockOffset;
  if (a.header.HeaderBlockStored()) {
    *length = a.header.headerBlockSize;
    return true;
  }
  std::vector<uint8_t> header(prefix, prefix + std::min<uint64_t>(prefixLength, available));
  if (!a.noKey) archive::ApplyArchiveKey(header.data(), header.size(), 0, a.key);
  // The LZ stream holds at most two bytes for each byte it makes, and its header.
  const uint64_t streamBytes = uint64_t{2} * a.header.headerBlockSize + archive::kLzHeaderBytes;
  uint64_t takes = 0;
  if (!archive::HuffmanStreamBytes(header.data(), header.size(), streamBytes, &takes)) return false;
  *length = std::min({takes, available, static_cast<uint64_t>(Budgets().fileBytes)});
  return true;
}

// The stored header block of an archive in memory, copied out of the image.
bool LoadHeaderBlockFromImage(PackedArchive* a) {
  const uint8_t* at = a->image + a->header.headerBlockOffset;
  const uint64_t available = a->imageSize - a->header.headerBlockOffset;
  uint64_t length = 0;
  if (!StoredBlockLength(*a, at, static_cast<size_t>(std::min<uint64_t>(available, archive::kHuffmanHeaderMaxBytes)),
                         &length)) {
    return false;
  }
  ArchiveCounters().headerBytesRead += length;
  return LoadHeaderBlock(a, std::vector<uint8_t>(at, at + length));
}

// The stored header block of an archive file, read from it.
bool LoadHeaderBlockFromFile(PackedArchive* a) {
  const uint64_t available = a->fileSize - a->header.headerBlockOffset;
  std::vector<uint8_t> stored(static_cast<size_t>(
      a->header.HeaderBlockStored() ? 0 : std::min<uint64_t>(available, archive::kHuffmanHeaderMaxBytes)));
  if (!Platform::SeekRawFile(a->raw, static_cast<int64_t>(a->header.headerBlockOffset), 0)) return false;
  if (Platform::ReadRawFile(a->raw, stored.data(), static_cast<int64_t>(stored.size())) !=
      static_cast<int64_t>(stored.size())) {
    return false;
  }
  ArchiveCounters().headerBytesRead += stored.size();
  uint64_t length = 0;
  if (!StoredBlockLength(*a, stored.data(), stored.size(), &length)) return false;
  const size_t read = stored.size();
  stored.resize(static_cast<size_t>(length));
  if (length > read) {
    const int64_t rest = static_cast<int64_t>(length - read);
    if (Platform::ReadRawFile(a->raw, stored.data() + read, rest) != rest) return false;
    ArchiveCounters().headerBytesRead += static_cast<uint64_t>(rest);
  }
  return LoadHeaderBlock(a, std::move(stored));
}

}  // namespace

// ---- The header blocks' total ----

HeaderBlockShare::HeaderBlockShare(HeaderBlockShare&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}

HeaderBlockShare& HeaderBlockShare::operator=(HeaderBlockShare&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool HeaderBlockShare::Take(int64_t bytes) {
  Release();
  const int64_t budget = Budgets().archiveHeaderBytes;
  int64_t held = g_heldHeaderBytes.load();
  do {
    if (bytes > budget - held) return false;
  } while (!g_heldHeaderBytes.compare_exchange_weak(held, held + bytes));
  bytes_ = bytes;
  return true;
}

void HeaderBlockShare::Release() {
  if (bytes_ == 0) return;
  g_heldHeaderBytes -= bytes_;
  bytes_ = 0;
  g_headerRefusalSaid = false;
}

int64_t HeldArchiveHeaderBytes() { return g_heldHeaderBytes.load(); }

// ---- Settings ----

int SetArchiveExtension(const std::string& extension) {
  Guard g;
  Settings().extension = (extension.empty() || extension.size() > 63) ? std::string() : extension;
  Table().cacheFolder.clear();
  return 0;
}

int SetArchiveKeyString(const char* keyString) {
  Guard g;
  ReaderSettings& s = Settings();
  std::fill(s.keyString.begin(), s.keyString.end(), '\0');
  if (!keyString) {
    s.keyString.clear();
    s.keySet = false;
  } else {
    s.keyString.assign(keyString, strnlen(keyString, archive::kMaxKeyStringLength));
    s.keySet = true;
  }
  return 0;
}

int SetArchivePriority(int priority) {
  Settings().priority = priority;
  return 0;
}

int SetArchiveLookup(int on) {
  bool want = on != 0;
  if (want == Settings().lookup) return 0;
  Settings().lookup = want;
  if (want) {
    Platform::SetFileFunctions(ArchiveFileOperations());
  } else {
    Platform::RestoreFileFunctions();
  }
  return 0;
}

std::string ArchiveExtension() {
  Guard g;
  return Settings().extension.empty() ? std::string("DXA") : Settings().extension;
}
int ArchivePriority() { return Settings().priority; }
bool ArchiveLookupOn() { return Settings().lookup; }

// ---- One archive ----

PackedArchive::~PackedArchive() { CloseArchive(this); }

int OpenArchiveFile(PackedArchive* a, const std::string& path, const char* keyString) {
  if (a->raw || a->image) return -1;
  *a = PackedArchive();
  Platform::RawFile* raw = Platform::OpenRawFile(path);
  if (!raw) return -1;
  a->raw = raw;
  a->path = path;
  const int64_t length = Platform::RawFileSize(raw);
  uint8_t header[archive::kHeaderSize];
  int result = length >= static_cast<int64_t>(archive::kHeaderSize) &&
                       Platform::ReadRawFile(raw, header, sizeof header) == static_cast<int64_t>(sizeof header)
                   ? TakeHeader(a, header, static_cast<uint64_t>(length), keyString)
                   : -1;
  if (result == 0 && !LoadHeaderBlockFromFile(a)) result = -1;
  if (result != 0) CloseArchive(a);
  return result;
}

int OpenArchiveFileToMemory(PackedArchive* a, const std::string& path, const char* keyString) {
  if (a->raw || a->image) return -1;
  *a = PackedArchive();
  Platform::RawFile* raw = Platform::OpenRawFile(path);
  if (!raw) return -1;
  const int64_t length = Platform::RawFileSize(raw);
  bool ok = length >= static_cast<int64_t>(archive::kHeaderSize);
  if (ok) {
    a->ownedImage.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    ok = a->ownedImage && Platform::ReadRawFile(raw, a->ownedImage.get(), length) == length;
  }
  Platform::CloseRawFile(raw);
  if (!ok) {
    *a = PackedArchive();
    return -1;
  }
  a->image = a->ownedImage.get();
  a->imageSize = static_cast<uint64_t>(length);
  a->inMemory = true;
  a->path = path;
  int result = TakeHeader(a, a->image, a->imageSize, keyString);
  if (result == 0 && !LoadHeaderBlockFromImage(a)) result = -1;
  if (result != 0) {
    CloseArchive(a);
    return result;
  }
  if (!a->noKey) {
    ApplyFileKeysToImage(a);
    a->keysInImage = true;
  }
  ++ArchiveCounters().archivesLoaded;
  return 0;
}

int OpenArchiveMemory(PackedArchive* a, uint8_t* image, uint64_t size, bool copy, bool deferKeys,
                      const char* keyString, const std::string& path) {
  if (a->raw || a->image || !image) return -1;
  *a = PackedArchive();
  if (copy) {
    a->ownedImage.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!a->ownedImage) return -1;
    std::memcpy(a->ownedImage.get(), image, static_cast<size_t>(size));
    a->image = a->ownedImage.get();
  } else {
    a->image = image;
    a->callerImage = true;
  }
  a->imageSize = size;
  a->inMemory = true;
  a->path = path;
  int result = TakeHeader(a, a->image, size, keyString);
  if (result == 0 && !LoadHeaderBlockFromImage(a)) result = -1;
  // Names of an archive from memory are always read as code page 932.
  if (result == 0) {
    a->header.codePage = 932;
    a->tables = archive::ArchiveTables(a->headerBlock.data(), a->headerBlock.size(), a->header);
  }
  if (result != 0) {
    a->callerImage = false;  // nothing was changed in the caller's image
    CloseArchive(a);
    return result;
  }
  a->keysDeferred = deferKeys && !copy;
  if (!a->noKey && !a->keysDeferred) {
    ApplyFileKeysToImage(a);
    a->keysInImage = true;
  }
  return 0;
}

int CloseArchive(PackedArchive* a) {
  if (!a->raw && !a->image) return 0;
  if (a->raw) Platform::CloseRawFile(a->raw);
  if (a->callerImage && a->keysInImage && !a->noKey) ApplyFileKeysToImage(a);  // the caller's bytes back
  std::fill(a->keyString.begin(), a->keyString.end(), '\0');
  a->raw = nullptr;
  a->image = nullptr;
  a->ownedImage.reset();
  a->headerBlock = std::vector<uint8_t>();
  a->headerShare.Release();
  a->tables = archive::ArchiveTables();
  a->inMemory = a->callerImage = a->keysDeferred = a->keysInImage = false;
  return 0;
}

int ApplyFileKeysToImage(PackedArchive* a) {
  if (!a->inMemory || a->noKey || !a->image) return -1;
  // Breadth-first over the folders; a folder reached twice (damaged tables)
  // is walked once.
  std::vector<uint64_t> folders = {0};
  std::set<uint64_t> seen = {0};
  for (size_t f = 0; f < folders.size(); ++f) {
    archive::ArchiveDirectoryEntry folder;
    if (!a->tables.DirectoryAt(folders[f], &folder)) continue;
    uint64_t childOffset;
    for (uint64_t k = 0; a->tables.ChildOffset(folder, k, &childOffset); ++k) {
      archive::ArchiveFileEntry e;
      if (!a->tables.FileEntryAt(childOffset, &e)) break;
      if (e.IsFolder()) {
        if (seen.insert(e.dataOffset).second) folders.push_back(e.dataOffset);
        continue;
      }
      if (e.dataSize == 0) continue;
      uint64_t stored;
      if (!archive::StoredLength(e, a->header.huffmanKilobytes, &stored)) continue;
      uint64_t start = a->header.dataStart + e.dataOffset;
      if (start < a->header.dataStart || start > a->imageSize || stored > a->imageSize - start) continue;
      archive::ArchiveKey key = FileKeyOf(*a, folders[f], e);
      archive::ApplyArchiveKey(a->image + start, stored, e.dataSize, key);
    }
  }
  return 0;
}

archive::ArchiveKey FileKeyOf(const PackedArchive& a, uint64_t holder, const archive::ArchiveFileEntry& entry) {
  std::string keyString = a.tables.FileKeyString(a.keyString, holder, entry);
  archive::ArchiveKey key = archive::DeriveArchiveKey(keyString);
  std::fill(keyString.begin(), keyString.end(), '\0');
  return key;
}

bool FindArchiveFileEntry(const PackedArchive& a, const std::string& innerPath, archive::ArchiveFileEntry* entry,
                          uint64_t* holder) {
  std::vector<std::string> names = SplitNames(innerPath);
  if (names.empty()) return false;
  return a.tables.FindEntry(a.currentFolder, EncodeNames(names, a.tables.codePage), false, entry, holder);
}

bool ReadArchiveMember(const PackedArchive& a, Platform::RawFile* raw, const archive::ArchiveFileEntry& entry,
                       uint64_t offset, uint8_t* buffer, uint64_t length, const archive::ArchiveKey* key) {
  uint64_t start = a.header.dataStart + entry.dataOffset;
  if (start < a.header.dataStart) return false;
  uint64_t at = start + offset;
  if (at < start || at > a.fileSize || length > a.fileSize - at) return false;
  if (length == 0) return true;
  if (a.inMemory) {
    std::memcpy(buffer, a.image + at, static_cast<size_t>(length));
  } else {
    Platform::RawFile* file = raw ? raw : a.raw;
    if (!file) return false;
    if (Platform::TellRawFile(file) != static_cast<int64_t>(at) &&
        !Platform::SeekRawFile(file, static_cast<int64_t>(at), 0)) {
      return false;
    }
    if (Platform::ReadRawFile(file, buffer, static_cast<int64_t>(length)) != static_cast<int64_t>(length)) return false;
  }
  if (key) archive::ApplyArchiveKey(buffer, length, entry.dataSize + offset, *key);
  return true;
}

// ---- Searches ----

namespace {

std::u32string UpperPoints(const std::string& utf8) {
  std::u16string wide = Platform::CodePageToUtf16(utf8, 65001);
  std::u32string out;
  for (char16_t c : wide) out.push_back((c >= u'a' && c <= u'z') ? static_cast<char32_t>(c - u'a' + u'A') : c);
  return out;
}

}  // namespace

bool MatchArchivePattern(const std::string& nameText, const std::string& patternText) {
  const std::u32string name = UpperPoints(nameText);
  const std::u32string pattern = UpperPoints(patternText);
  size_t n = 0, p = 0;
  while (p < pattern.size()) {
    char32_t c = pattern[p];
    if (c == U'*') {
      while (p < pattern.size() && pattern[p] == U'*') ++p;
      if (p == pattern.size()) return true;
      if (pattern[p] == U'?') continue;  // "*?": the "?" takes the next character
      while (n < name.size() && name[n] != pattern[p]) ++n;
      if (n == name.size()) return false;
    } else if (c == U'?') {
      if (n >= name.size()) return false;
      ++n;
      ++p;
    } else {
      if (n >= name.size() || name[n] != c) return false;
      ++n;
      ++p;
    }
  }
  return n == name.size();
}

bool ArchiveFindFirst(const std::shared_ptr<PackedArchive>& a, const std::string& pattern, ArchiveSearch* search,
                      Platform::FileFindRecord* record) {
  size_t split = pattern.find_last_of("/\\:");
  std::string folderPart = split == std::string::npos ? std::string() : pattern.substr(0, split);
  std::string namePart = split == std::string::npos ? pattern : pattern.substr(split + 1);
  uint64_t folder = a->currentFolder;
  std::vector<std::string> names = SplitNames(folderPart);
  if (!names.empty()) {
    archive::ArchiveFileEntry e;
    if (!a->tables.FindEntry(a->currentFolder, EncodeNames(names, a->tables.codePage), true, &e, nullptr)) {
      return false;
    }
    folder = e.dataOffset;
  }
  search->archive = a;
  search->folder = folder;
  search->pattern = Platform::UppercaseString(namePart);
  search->index = 0;
  return ArchiveFindNext(search, record);
}

bool ArchiveFindNext(ArchiveSearch* s, Platform::FileFindRecord* record) {
  if (!s->archive) return false;
  const archive::ArchiveTables& t = s->archive->tables;
  archive::ArchiveDirectoryEntry folder;
  if (!t.DirectoryAt(s->folder, &folder)) return false;
  // Entries that lie outside the table end the real list early.
  uint64_t real = 0;
  {
    uint64_t off;
    archive::ArchiveFileEntry e;
    while (real < folder.fileCount && t.ChildOffset(folder, real, &off) && t.FileEntryAt(off, &e)) ++real;
  }
  const bool isRoot = folder.parentOffset == archive::kNone;
  const uint64_t total = real + (isRoot ? 1 : 2);
  while (s->index < total) {
    uint64_t i = s->index++;
    Platform::FileFindRecord r;
    if (i < real) {
      uint64_t off = 0;
      archive::ArchiveFileEntry e;
      t.ChildOffset(folder, i, &off);
      t.FileEntryAt(off, &e);
      std::string stored;
      if (!t.NameAt(e.nameOffset, nullptr, &stored, nullptr, nullptr)) continue;
      r.name = archive::DecodeArchiveText(stored, t.codePage);
      r.isFolder = e.IsFolder();
      r.size = r.isFolder ? 0 : e.dataSize;
      r.writeTime = Platform::ConvertFileTime(e.lastWriteTime);
    } else {
      r.name = i == real ? "." : "..";
      r.isFolder = true;
    }
    if (MatchArchivePattern(r.name, s->pattern)) {
      if (record) *record = r;
      return true;
    }
  }
  return false;
}

// ---- The table ----

namespace {

// The cause line of an archive refused for the header blocks' total: the
// game goes on with the folder's loose files.
void SayArchiveHeadersPastBudget(const std::string& path) {
  if (g_headerRefusalSaid.exchange(true)) return;
  SayCauseLine(FormatCatalogText(TranslateText("%s は開きません：そのヘッダーブロックと、開いている %d 個のアーカイブのヘッダーブロックで、"
                                              "予算の %I64d バイトを超えます。そのフォルダーのファイルは個別のファイルとして読みます"),
                                path.c_str(), OpenArchiveCount(), Budgets().archiveHeaderBytes));
}

}  // namespace

int InitArchiveReader() {
  Guard g;
  ArchiveTable& t = Table();
  if (t.initialised) return -1;
  t.initialised = true;
  CloseIdleArchives(false);
  return 0;
}

int EndArchiveReader() {
  Guard g;
  ArchiveTable& t = Table();
  if (!t.initialised) return -1;
  CloseIdleArchives(true);
  t.initialised = false;
  return 0;
}

int CloseIdleArchives(bool all) {
  Guard g;
  ArchiveTable& t = Table();
  int examined = 0;
  for (size_t i = 0; i < t.entries.size(); ++i) {
    TableEntry& e = t.entries[i];
    if (!e.archive) continue;
    ++examined;
    if (all || e.uses <= 0) {
      e = TableEntry();  // open streams keep their own reference
      --t.count;
      if (t.cacheIndex == static_cast<int>(i)) t.cacheFolder.clear(), t.cacheIndex = -1;
    }
  }
  return examined;
}

int AcquireArchive(const std::string& path, uint8_t* image, uint64_t imageSize, bool copy, int hint, bool toMemory) {
  Guard g;
  ArchiveTable& t = Table();
  if (hint >= 0 && hint < kMaxOpenArchives && t.entries[static_cast<size_t>(hint)].archive &&
      t.entries[static_cast<size_t>(hint)].path == path) {
    ++t.entries[static_cast<size_t>(hint)].uses;
    return hint;
  }
  for (size_t i = 0; i < t.entries.size(); ++i) {
    if (t.entries[i].archive && EqualsIgnoringCase(t.entries[i].path, path)) {
      ++t.entries[i].uses;
      return static_cast<int>(i);
    }
  }
  if (t.count >= kMaxOpenArchives) CloseIdleArchives(false);
  if (t.count >= kMaxOpenArchives) return -1;
  auto a = std::make_shared<PackedArchive>();
  const ReaderSettings& s = Settings();
  const char* key = s.keySet ? s.keyString.c_str() : nullptr;
  auto open = [&] {
    if (image) return OpenArchiveMemory(a.get(), image, imageSize, copy, false, key, path);
    if (toMemory) return OpenArchiveFileToMemory(a.get(), path, key);
    return OpenArchiveFile(a.get(), path, key);
  };
  int result = open();
  if (result == kArchiveHeadersPastBudget) {
    const int64_t held = HeldArchiveHeaderBytes();
    CloseIdleArchives(false);
    if (HeldArchiveHeaderBytes() < held) result = open();
  }
  if (result == kArchiveHeadersPastBudget) SayArchiveHeadersPastBudget(path);
  if (result != 0) return -1;
  for (size_t i = 0; i < t.entries.size(); ++i) {
    if (!t.entries[i].archive) {
      t.entries[i].archive = std::move(a);
      t.entries[i].uses = 1;
      t.entries[i].path = path;
      ++t.count;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void DropArchiveUse(int index) {
  Guard g;
  ArchiveTable& t = Table();
  if (index < 0 || index >= kMaxOpenArchives) return;
  TableEntry& e = t.entries[static_cast<size_t>(index)];
  if (e.archive && e.uses > 0) --e.uses;
}

std::shared_ptr<PackedArchive> ArchiveAt(int index) {
  Guard g;
  if (index < 0 || index >= kMaxOpenArchives) return nullptr;
  return Table().entries[static_cast<size_t>(index)].archive;
}

namespace {

// Where the first folder name below the game's folder starts in a full
// path, or the path's length when it lies outside the game's folder.
// Archives are looked for in the game's own folders only: one standing for a
// folder above the game (/tmp/Game.zarn beside a game in /tmp/Game,
// /home.zarn) is no part of it, and another user could put one there to
// stand for every file of the game; each such try also looked through the
// folders above the game at every open of a loose file.
size_t FirstNameBelowGameFolder(const std::string& full) {
  const std::string game = Platform::GameFolder();
  const size_t start = game == "/" ? 1 : game.size() + 1;
  if (full.size() <= start || full.compare(0, game.size(), game) != 0 || full[start - 1] != '/') return full.size();
  return start;
}

}  // namespace

int ResolveArchivePath(const std::string& path, int* index, std::string* innerPath) {
  Guard g;
  ArchiveTable& t = Table();
  const std::string full = Platform::MakeFullPath(path);
  const std::string upper = Platform::UppercaseString(full);
  if (!t.cacheFolder.empty() && upper.size() > t.cacheFolder.size() &&
      upper.compare(0, t.cacheFolder.size(), t.cacheFolder) == 0 && upper[t.cacheFolder.size()] == '/') {
    int cached = t.cacheIndex;
    const TableEntry* e = cached >= 0 ? &t.entries[static_cast<size_t>(cached)] : nullptr;
    std::string archivePath = e && e->archive ? e->path : std::string();
    int found = archivePath.empty() ? -1 : AcquireArchive(archivePath, nullptr, 0, false, cached, false);
    if (found >= 0) {
      *index = found;
      *innerPath = full.substr(t.cacheFolder.size() + 1);
      return 0;
    }
    t.cacheFolder.clear();
    t.cacheIndex = -1;
  }
  const std::string extension = "." + (Settings().extension.empty() ? std::string("DXA") : Settings().extension);
  // Each folder of the path below the game's folder, outermost first; the
  // file name itself is never tried.
  const size_t start = FirstNameBelowGameFolder(full);
  for (size_t i = start; i < full.size(); ++i) {
    if (full[i] != '/') continue;
    if (full[i - 1] == '/') return -1;  // an empty folder name
    int found = AcquireArchive(full.substr(0, i) + extension, nullptr, 0, false, -1, false);
    if (found < 0) continue;
    t.cacheFolder = upper.substr(0, i);
    t.cacheIndex = found;
    *index = found;
    *innerPath = full.substr(i + 1);
    return 0;
  }
  return -1;
}

namespace {

// Where a compressed table that did not decode states its end, when it was
// read under the archive's own key: the first bytes it decodes to are the
// header of an LZ stream that makes exactly the table's size (under a wrong
// key that is a chance of 2^-32). A copy cut inside its table was told as
// read under a wrong key, and its author looked for a key. The end is past
// every file (UINT64_MAX) when the file ends inside the table's own header.
bool CompressedTableEndUnderItsKey(const std::string& archivePath, const archive::ArchiveHeader& header,
                                   uint64_t length, const char* keyString, uint64_t* statedEnd) {
  // The header of 256 weights and the codes of the LZ header's bytes, each
  // at most as long as a path through the tree.
  constexpr uint64_t kProbeBytes = archive::kHuffmanHeaderMaxBytes + archive::kLzHeaderBytes * 32;
  // A table's own header (the weights and the LZ header's codes) that runs
  // past the file's end is a cut copy: where the file holds less than any
  // such header takes, whatever the key; else where the sizes the header
  // states first are ones this table's stream can have (under a wrong key
  // they seldom are, and a whole archive read under one, whose garbled
  // header runs on past its end, is told by its key). Mended: a copy cut
  // inside that header (326 or fewer of a table's 726 bytes left, or none)
  // was told as read under a wrong key.
  const auto headerPastTheEnd = [&] {
    *statedEnd = UINT64_MAX;
    return true;
  };
  if (header.headerBlockOffset >= length) return headerPastTheEnd();
  std::vector<uint8_t> probe(static_cast<size_t>(std::min(length - header.headerBlockOffset, kProbeBytes)));
  Platform::RawFile* raw = Platform::OpenRawFile(archivePath);
  if (!raw) return false;
  const bool read = Platform::SeekRawFile(raw, static_cast<int64_t>(header.headerBlockOffset), 0) &&
                    Platform::ReadRawFile(raw, probe.data(), static_cast<int64_t>(probe.size())) ==
                        static_cast<int64_t>(probe.size());
  Platform::CloseRawFile(raw);
  if (!read) return false;
  if (!header.NoKey()) {
    archive::ArchiveKey key = archive::DeriveArchiveKey(
        keyString ? std::string(keyString, strnlen(keyString, archive::kMaxKeyStringLength))
                  : std::string(archive::kDefaultKeyString));
    archive::ApplyArchiveKey(probe.data(), probe.size(), 0, key);
    std::fill(key.begin(), key.end(), uint8_t{0});
  }
  std::vector<uint8_t> lzHeader;
  uint64_t stated = 0;
  bool sourceEnded = false;
  if (!archive::HuffmanStreamHead(probe.data(), probe.size(), archive::kLzHeaderBytes, &lzHeader, &stated,
                                  &sourceEnded)) {
    if (!sourceEnded || probe.size() >= kProbeBytes) return false;
    if (probe.size() < archive::kHuffmanHeaderMinBytes) return headerPastTheEnd();
    uint64_t decoded = 0, coded = 0;
    const uint64_t largestStream = uint64_t{2} * header.headerBlockSize + archive::kLzHeaderBytes;
    const bool statesThisTable = archive::HuffmanStatedSizes(probe.data(), probe.size(), &decoded, &coded) &&
                                 decoded >= archive::kLzHeaderBytes && decoded <= largestStream &&
                                 coded >= (decoded + 7) / 8 && coded <= decoded * 32;
    return statesThisTable ? headerPastTheEnd() : false;
  }
  uint32_t decodedSize = 0;
  if (!archive::LzDecodedSize(lzHeader.data(), lzHeader.size(), &decodedSize) || decodedSize != header.headerBlockSize)
    return false;
  *statedEnd = stated > UINT64_MAX - header.headerBlockOffset ? UINT64_MAX : header.headerBlockOffset + stated;
  return true;
}

}  // namespace

std::string ArchiveHeaderCause(const std::string& archivePath, const std::string& folder) {
  Platform::RawFile* raw = Platform::OpenRawFile(archivePath);
  if (!raw) return {};
  const int64_t length = Platform::RawFileSize(raw);
  uint8_t bytes[archive::kHeaderSize];
  const bool headerRead = length >= static_cast<int64_t>(archive::kHeaderSize) &&
                          Platform::ReadRawFile(raw, bytes, sizeof bytes) == static_cast<int64_t>(sizeof bytes);
  Platform::CloseRawFile(raw);
  if (!headerRead)
    return FormatCatalogText(
        TranslateText("アーカイブ %s（フォルダ %s の代わり）はアーカイブのヘッダーより短いファイルです（途中で切れたか壊れたコピーです）"),
        archivePath.c_str(), folder.c_str());
  const archive::ArchiveHeader header = archive::ParseHeader(bytes);
  if (header.magic != archive::kMagic || header.version != archive::kVersion)
    return FormatCatalogText(
        TranslateText("アーカイブ %s（フォルダ %s の代わり）は、この実行ファイルが読める形式のアーカイブのヘッダーで始まっていません"),
        archivePath.c_str(), folder.c_str());
  return {};
}

std::string ArchiveCauseOfMissingFile(const std::string& path) {
  const std::string full = Platform::MakeFullPath(path);
  // A copy of the key string, wiped when this returns (as the start wipes
  // the keys it builds).
  struct WipedKey {
    std::string text;
    ~WipedKey() { std::fill(text.begin(), text.end(), '\0'); }
  } key;
  bool keySet = false;
  {
    Guard g;
    keySet = Settings().keySet;
    key.text = Settings().keyString;
  }
  const std::string extension = "." + ArchiveExtension();
  for (size_t i = FirstNameBelowGameFolder(full); i < full.size(); ++i) {
    if (full[i] != '/') continue;
    const std::string archivePath = full.substr(0, i) + extension;
    Platform::RawFile* raw = Platform::OpenRawFile(archivePath);
    if (!raw) continue;
    const int64_t length = Platform::RawFileSize(raw);
    uint8_t bytes[archive::kHeaderSize];
    const bool headerRead = length >= static_cast<int64_t>(archive::kHeaderSize) &&
                            Platform::ReadRawFile(raw, bytes, sizeof bytes) == static_cast<int64_t>(sizeof bytes);
    Platform::CloseRawFile(raw);
    const std::string folder = full.substr(0, i) + "/";
    if (const std::string cause = ArchiveHeaderCause(archivePath, folder); !cause.empty() || !headerRead)
      return cause;
    const archive::ArchiveHeader header = archive::ParseHeader(bytes);
    const uint64_t size = static_cast<uint64_t>(length);
    // The causes that name the archive and the folder it stands for.
    const auto told = [&](const char* key) {
      return FormatCatalogText(TranslateText(key), archivePath.c_str(), folder.c_str());
    };
    const auto tablePastItsEnd = [&] {
      return told("アーカイブ %s（フォルダ %s の代わり）の一覧はアーカイブの終わりより先まで続いています（途中で切れたか壊れたコピーです）");
    };
    if (header.headerBlockOffset > size || header.dataStart > size ||
        (header.HeaderBlockStored() && header.headerBlockSize > size - header.headerBlockOffset))
      return tablePastItsEnd();
    if (!archive::HeaderBlockWithinBudget(header))
      return told("アーカイブ %s（フォルダ %s の代わり）の一覧は、アーカイブの一覧に許される大きさを超えています");
    PackedArchive opened;
    const int result = OpenArchiveFile(&opened, archivePath, keySet ? key.text.c_str() : nullptr);
    if (result == kArchiveHeadersPastBudget)
      return told("アーカイブ %s（フォルダ %s の代わり）の一覧は、開いているアーカイブの一覧と合わせると予算に収まりません");
    uint64_t statedEnd = 0;
    if (result != 0 && !header.HeaderBlockStored() &&
        CompressedTableEndUnderItsKey(archivePath, header, size, keySet ? key.text.c_str() : nullptr, &statedEnd)) {
      if (statedEnd > size) return tablePastItsEnd();
      return told("アーカイブ %s（フォルダ %s の代わり）の一覧を読み取れませんでした（途中で切れたか壊れたコピーです）");
    }
    // The key the table was read under is named by where it came from; the
    // key string itself is never said.
    if (result != 0)
      return told(header.NoKey() ? "アーカイブ %s（フォルダ %s の代わり）の一覧を復号できません(鍵はありません)：アーカイブが壊れています"
                  : keySet
                      ? "アーカイブ %s（フォルダ %s の代わり）の一覧は、runner が持つ鍵では復号できません(作者独自の鍵は Game.ini "
                        "の隣の RunnerFormat.ini で指定します)：鍵がアーカイブのものでないか、アーカイブが壊れています"
                      : "アーカイブ %s（フォルダ %s の代わり）の一覧は、既定の鍵では復号できません(作者独自の鍵は Game.ini の隣の "
                        "RunnerFormat.ini で指定します)：鍵がアーカイブのものでないか、アーカイブが壊れています");
    archive::ArchiveFileEntry entry;
    uint64_t holder = 0;
    const std::string inner = full.substr(i + 1);
    if (!FindArchiveFileEntry(opened, inner, &entry, &holder))
      return FormatCatalogText(
          TranslateText(header.NoKey() ? "アーカイブ %s（フォルダ %s の代わり）の一覧(鍵はありません)に %s がありません"
                        : keySet ? "アーカイブ %s（フォルダ %s の代わり）の、runner が持つ鍵で読んだ一覧に %s がありません(作者独自の鍵は "
                                   "Game.ini の隣の RunnerFormat.ini で指定します)(アーカイブのものでない鍵では名前が化けます)"
                                 : "アーカイブ %s（フォルダ %s の代わり）の、既定の鍵で読んだ一覧に %s がありません(作者独自の鍵は "
                                   "Game.ini の隣の RunnerFormat.ini で指定します)(アーカイブのものでない鍵では名前が化けます)"),
          archivePath.c_str(), folder.c_str(), inner.c_str());
    // The table lists the file, so its data is what failed: a copy cut
    // short (or whose table points past its end) was told as a missing file,
    // and the author looked for a file the archive does hold.
    uint64_t stored = 0;
    const uint64_t start = opened.header.dataStart + entry.dataOffset;
    if (!archive::StoredLength(entry, opened.header.huffmanKilobytes, &stored) || start < opened.header.dataStart ||
        start > size || stored > size - start)
      return FormatCatalogText(
          TranslateText("アーカイブ %s（フォルダ %s の代わり）は %s を一覧に載せていますが、そのデータはアーカイブの終わりより先にあります（途中で切れたか壊れたコピーです）"),
          archivePath.c_str(), folder.c_str(), inner.c_str());
    return FormatCatalogText(
        TranslateText("アーカイブ %s（フォルダ %s の代わり）は %s を一覧に載せていますが、そのデータを読み取れませんでした（途中で切れたか壊れたコピーです）"),
        archivePath.c_str(), folder.c_str(), inner.c_str());
  }
  return {};
}

int FindOpenArchive(const std::string& path) {
  Guard g;
  ArchiveTable& t = Table();
  for (size_t i = 0; i < t.entries.size(); ++i) {
    if (t.entries[i].archive && t.entries[i].path == path) return static_cast<int>(i);
  }
  return -1;
}

int PreloadArchive(const std::string& path, int /*asynchronous: reads are synchronous*/) {
  Guard g;
  ArchiveTable& t = Table();
  for (TableEntry& e : t.entries) {
    if (!e.archive || !EqualsIgnoringCase(e.path, path)) continue;
    // Already open: in the start-up order the first data file read (Game.dat)
    // has opened it in file mode. Its entry is read into memory in place (index
    // and path stay, so the path cache holds); streams still open keep the
    // file-mode archive they hold until they close.
    if (!e.archive->inMemory) {
      auto loaded = std::make_shared<PackedArchive>();
      const ReaderSettings& s = Settings();
      const int result = OpenArchiveFileToMemory(loaded.get(), e.path, s.keySet ? s.keyString.c_str() : nullptr);
      if (result == kArchiveHeadersPastBudget) SayArchiveHeadersPastBudget(e.path);
      if (result != 0) return -1;
      e.archive = std::move(loaded);
    }
    ++e.uses;
    return 0;
  }
  return AcquireArchive(path, nullptr, 0, false, -1, true) < 0 ? -1 : 0;
}

int ReleaseArchive(const std::string& path) {
  Guard g;
  ArchiveTable& t = Table();
  for (TableEntry& e : t.entries) {
    if (e.archive && EqualsIgnoringCase(e.path, path)) {
      if (e.uses > 0) --e.uses;
      break;
    }
  }
  CloseIdleArchives(false);
  return 0;
}

ArchiveReaderCounters& ArchiveCounters() {
  static ArchiveReaderCounters* counters = new ArchiveReaderCounters;
  return *counters;
}

int OpenArchiveCount() {
  Guard g;
  return Table().count;
}

int ArchiveUseCount(int index) {
  Guard g;
  if (index < 0 || index >= kMaxOpenArchives) return -1;
  const TableEntry& e = Table().entries[static_cast<size_t>(index)];
  return e.archive ? e.uses : -1;
}

bool ArchiveInMemory(int index) {
  auto a = ArchiveAt(index);
  return a && a->inMemory;
}
