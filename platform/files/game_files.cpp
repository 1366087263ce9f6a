// Game-file access through a replaceable table of operations. The default
// table serves loose files; the archive reader installs its own. Every open
// file and every search is a platform handle, so ReleaseHandle closes it
// through the table it was opened with.
#include <mutex>
#include <unordered_map>

#include "platform/core/handle_table.h"
#include "platform/files.h"

namespace Platform {
namespace {

// ---- Loose-file operations: tokens for raw files and raw searches ----

struct LooseTable {
  // Guards both maps and both counters. It is held for map work only, so a slow read of one file
  // does not hold up calls on another.
  std::mutex lock;
  std::unordered_map<uint32_t, RawFile*> files;
  std::unordered_map<int64_t, RawFind*> finds;
  // Tokens start at 1 because LooseOpen returns 0 for a failed open.
  uint32_t nextFile = 1;
  int64_t nextFind = 1;
};

// A plain static would be destroyed at exit, and a handle closed after that would reach a dead
// mutex and map.
LooseTable& Loose() {
  static LooseTable* table = new LooseTable;  // lives to process exit
  return *table;
}

// The entry of a token in one of the loose table's maps (null when there is
// none); with remove the entry is taken out of the map.
template <typename Map>
typename Map::mapped_type LooseEntry(Map LooseTable::*map, typename Map::key_type key, bool remove) {
  LooseTable& t = Loose();
  std::lock_guard<std::mutex> guard(t.lock);
  Map& entries = t.*map;
  auto it = entries.find(key);
  if (it == entries.end()) return nullptr;
  auto entry = it->second;
  // Finding and erasing happen under one lock, so when two threads close the same token only one
  // gets the pointer and the other gets null.
  if (remove) entries.erase(it);
  return entry;
}

RawFile* LooseFile(uint32_t token) { return LooseEntry(&LooseTable::files, token, false); }

uint32_t LooseOpen(const std::string& path, bool asynchronous) {
  RawFile* file = OpenRawFile(path, asynchronous);
  if (!file) return 0;
  LooseTable& t = Loose();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t token = t.nextFile++;
  // After token 4294967295 the counter wraps to 0, which would read as a failed open, so it goes
  // on at 1.
  if (t.nextFile == 0) t.nextFile = 1;
  t.files[token] = file;
  return token;
}

int LooseClose(uint32_t token) {
  // The entry leaves the map before the file is closed: later lookups miss it, and a second close
  // returns -1.
  RawFile* file = LooseEntry(&LooseTable::files, token, true);
  if (!file) return -1;
  CloseRawFile(file);
  return 0;
}

int64_t LooseTell(uint32_t token) {
  RawFile* f = LooseFile(token);
  return f ? TellRawFile(f) : -1;
}

int LooseSeek(uint32_t token, int64_t offset, int origin) {
  RawFile* f = LooseFile(token);
  return f && SeekRawFile(f, offset, origin) ? 0 : -1;
}

int64_t LooseRead(void* buffer, int64_t elementSize, int64_t count, uint32_t token) {
  RawFile* f = LooseFile(token);
  if (!f || elementSize <= 0 || count < 0) return -1;
  // Keeps the product below from overflowing: with 4-byte elements, a count above INT64_MAX / 4 is
  // refused.
  if (count > INT64_MAX / elementSize) return -1;
  int64_t bytes = ReadRawFile(f, buffer, elementSize * count);
  // Counts whole elements only: 10 bytes read as 4-byte elements give 2, though the last 2 bytes
  // are in the buffer too.
  return bytes < 0 ? -1 : bytes / elementSize;
}

int LooseAtEnd(uint32_t token) {
  RawFile* f = LooseFile(token);
  // An unknown token counts as at the end, so a loop that reads until the end stops. IsFileAtEnd
  // takes any nonzero result as true.
  return (!f || IsRawFileAtEnd(f)) ? -1 : 0;
}

// Three results: -1 for an unknown token, 1 when the file is idle, 0 while it is still busy.
int LooseReady(uint32_t token) {
  RawFile* f = LooseFile(token);
  if (!f) return -1;
  return IsRawFileIdle(f) ? 1 : 0;
}

int64_t LooseFindFirst(const std::string& pattern, FileFindRecord* record) {
  RawFind* find = FindFirstRawFile(pattern, record);
  if (!find) return -1;
  LooseTable& t = Loose();
  std::lock_guard<std::mutex> guard(t.lock);
  int64_t id = t.nextFind++;
  t.finds[id] = find;
  return id;
}

int LooseFindNext(int64_t search, FileFindRecord* record) {
  RawFind* find = LooseEntry(&LooseTable::finds, search, false);
  return find && FindNextRawFile(find, record) ? 0 : -1;
}

int LooseFindClose(int64_t search) {
  RawFind* find = LooseEntry(&LooseTable::finds, search, true);
  if (!find) return -1;
  CloseRawFind(find);
  return 0;
}

FileStamp LooseStamp(uint32_t token) { return RawFileStamp(LooseFile(token)); }

// The entries are matched by position, so their order must follow the members of
// GameFileOperations.
const GameFileOperations kLooseOperations = {
    LooseOpen, LooseClose, LooseTell, LooseSeek, LooseRead, LooseAtEnd,
    LooseReady, LooseFindFirst, LooseFindNext, LooseFindClose, LooseStamp,
};

// ---- The installed table ----

struct Installed {
  std::mutex lock;
  GameFileOperations ops = kLooseOperations;
};

Installed& Current() {
  static Installed* installed = new Installed;
  return *installed;
}

// Hands out a copy, so a caller makes all its calls on one table even if another is installed
// meanwhile, and no operation runs under the lock.
GameFileOperations CurrentOperations() {
  Installed& c = Current();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.ops;
}

// ---- Handle objects ----

struct GameFileObject : Internal::HandleObject {
  // A token means something only to the table that gave it out, so the object keeps its own copy
  // of that table.
  GameFileOperations ops;
  uint32_t token;
  GameFileObject(const GameFileOperations& o, uint32_t t) : ops(o), token(t) {}
  ~GameFileObject() override { ops.close(token); }
};

struct GameSearchObject : Internal::HandleObject {
  GameFileOperations ops;
  int64_t search;
  GameSearchObject(const GameFileOperations& o, int64_t s) : ops(o), search(s) {}
  ~GameSearchObject() override { ops.findClose(search); }
};

// The shared pointer keeps the object, and with it the file, open until the caller is done, even
// if the handle is released during the call.
std::shared_ptr<GameFileObject> FileOf(Handle h) {
  return Internal::LookupHandle<GameFileObject>(h, Internal::HandleKind::File);
}

}  // namespace

bool SetFileFunctions(const GameFileOperations& operations) {
  const GameFileOperations& o = operations;
  // The stamp operation is not required here: QueryOpenFileStamp tests for it and returns a
  // default stamp without it. A table lacking any other entry is refused and the installed one
  // stays.
  if (!o.open || !o.close || !o.tell || !o.seek || !o.read || !o.isAtEnd || !o.isReady || !o.findFirst ||
      !o.findNext || !o.findClose) {
    return false;
  }
  Installed& c = Current();
  std::lock_guard<std::mutex> guard(c.lock);
  c.ops = operations;
  return true;
}

void RestoreFileFunctions() {
  Installed& c = Current();
  std::lock_guard<std::mutex> guard(c.lock);
  c.ops = kLooseOperations;
}

const GameFileOperations& LooseFileOperations() { return kLooseOperations; }

Handle OpenReadFile(const std::string& utf8Path, int asynchronous) {
  GameFileOperations ops = CurrentOperations();
  uint32_t token = ops.open(utf8Path, asynchronous != 0);
  if (token == 0) return kNoHandle;
  Handle h = Internal::RegisterHandle(Internal::HandleKind::File, std::make_shared<GameFileObject>(ops, token));
  return h;  // a failed registration closed the file with its object
}

// Measures by seeking to the end and asking for the position. No handle object owns this token, so
// it must be closed here even when the seek fails.
int64_t QueryFileSize(const std::string& utf8Path) {
  GameFileOperations ops = CurrentOperations();
  uint32_t token = ops.open(utf8Path, false);
  if (token == 0) return -1;
  int64_t size = -1;
  if (ops.seek(token, 0, 2) == 0) size = ops.tell(token);
  ops.close(token);
  return size;
}

int64_t ReadFileBytes(void* buffer, int64_t size, Handle file) {
  auto f = FileOf(file);
  if (!f || size < 0 || (!buffer && size > 0)) return -1;
  // Reached only with a valid handle: reading 0 bytes gives 0, even with a null buffer, but -1 on
  // a bad handle.
  if (size == 0) return 0;
  return f->ops.read(buffer, 1, size, f->token);
}

int64_t TellFile(Handle file) {
  auto f = FileOf(file);
  return f ? f->ops.tell(f->token) : -1;
}

bool SeekFile(Handle file, int64_t offset, int origin) {
  auto f = FileOf(file);
  return f && f->ops.seek(f->token, offset, origin) == 0;
}

FileStamp QueryOpenFileStamp(Handle file) {
  auto f = FileOf(file);
  if (!f || !f->ops.stamp) return {};
  return f->ops.stamp(f->token);
}

bool IsFileAtEnd(Handle file) {
  auto f = FileOf(file);
  return !f || f->ops.isAtEnd(f->token) != 0;
}

Handle BeginFileSearch(const std::string& utf8Pattern, FileFindRecord* first) {
  GameFileOperations ops = CurrentOperations();
  FileFindRecord record;
  int64_t search = ops.findFirst(utf8Pattern, &record);
  if (search == -1) return kNoHandle;
  if (first) *first = record;
  // From here the object owns the search; if registration fails, its destructor ends it, though
  // *first is already filled.
  return Internal::RegisterHandle(Internal::HandleKind::FileSearch, std::make_shared<GameSearchObject>(ops, search));
}

bool NextFileSearch(Handle search, FileFindRecord* record) {
  auto s = Internal::LookupHandle<GameSearchObject>(search, Internal::HandleKind::FileSearch);
  if (!s) return false;
  FileFindRecord r;
  if (s->ops.findNext(s->search, &r) != 0) return false;
  if (record) *record = r;
  return true;
}

bool EndFileSearch(Handle search) {
  Internal::HandleKind kind;
  // ReleaseHandle also closes files, so the kind is checked first: a file handle passed here stays
  // open and gives false.
  if (!Internal::HandleKindOf(search, &kind) || kind != Internal::HandleKind::FileSearch) return false;
  return ReleaseHandle(search);
}

}  // namespace Platform
