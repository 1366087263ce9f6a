// Raw (loose) files and folder searches, with folded-case lookups. Reads are
// synchronous, so a raw file is always idle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/files/path_lookup.h"

namespace Platform {

// The position is kept here and not in the descriptor, since reads go through pread, which leaves
// the descriptor's own offset alone. The size is the one found at opening and is not refreshed if
// the file grows later.
struct RawFile {
  int fd = -1;
  int64_t size = 0;
  int64_t position = 0;
};

// A search walks a list of names taken when it starts, so entries created later do not turn up.
// The details of a hit are read when it is reached.
struct RawFind {
  std::string folder;  // real path of the folder, ending with "/" (or empty)
  std::string pattern;
  std::vector<std::string> names;  // candidates in listing order
  size_t next = 0;
};

namespace {

// The record is built locally and handed over at the end, so a failed stat (a dangling link, or an
// entry deleted since the listing) still gives the name with the other fields at their defaults. A
// null record is allowed.
void FillRecord(const std::string& folder, const std::string& name, FileFindRecord* record) {
  FileFindRecord r;
  r.name = name;
  struct stat st;
  std::string full = folder + name;
  if (::stat(full.empty() ? "." : full.c_str(), &st) == 0) {
    r.isFolder = S_ISDIR(st.st_mode);
    r.size = r.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
    r.writeTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  }
  if (record) *record = r;
}

// The index moves on before the name is tested, so the next call resumes just after the last hit.
bool StepFind(RawFind* find, FileFindRecord* record) {
  while (find->next < find->names.size()) {
    const std::string& name = find->names[find->next++];
    if (MatchFileNamePattern(name, find->pattern)) {
      FillRecord(find->folder, name, record);
      return true;
    }
  }
  return false;
}

}  // namespace

// "*.*" is a case of its own because it must also find names without a dot. Only ASCII letters are
// folded. Example: name "aab", pattern "*ab". The first "a" matches, then "a" meets "b"; the
// search returns to just after the star with starN moved to 1, and "ab" then matches to the end.
bool MatchFileNamePattern(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // Iterative wildcard match with one backtrack point (the last "*").
  size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

RawFile* OpenRawFile(const std::string& utf8Path, bool /*asynchronous*/) {
  const std::string path = ResolveReadPath(utf8Path);
  if (path.empty()) return nullptr;
  // The resolved path holds no links; O_NOFOLLOW keeps a link swapped in
  // since from being followed. O_NONBLOCK: a pipe shipped as a data file
  // must not hold the open (it is refused by the check below).
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  // The check asks the open descriptor, not the path, so it speaks of the very file that will be
  // read. Folders, pipes and devices are refused here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto* file = new RawFile;
  file->fd = fd;
  file->size = st.st_size;
  return file;
}

void CloseRawFile(RawFile* file) {
  if (!file) return;
  ::close(file->fd);
  delete file;
}

int64_t ReadRawFile(RawFile* file, void* buffer, int64_t size) {
  if (!file || size < 0 || (!buffer && size > 0)) return -1;
  int64_t done = 0;
  auto* out = static_cast<char*>(buffer);
  // One pread may give fewer bytes than asked, so the loop goes on until the request is filled or
  // the file ends. With 4 bytes left and 10 asked, it gets 4, then 0, and returns 4. An
  // interrupted call is repeated.
  while (done < size) {
    ssize_t r = ::pread(file->fd, out + done, static_cast<size_t>(size - done), file->position + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;
    done += r;
  }
  file->position += done;
  return done;
}

bool SeekRawFile(RawFile* file, int64_t offset, int origin) {
  if (!file) return false;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = file->position; break;
    case 2: base = file->size; break;
    default: return false;
  }
  // The base is not negative, so only a positive offset could overflow; the test comes before the
  // addition because signed overflow is undefined. With size 100, origin 2 and offset -30 the
  // target is 70. A target past the end is accepted, one below zero leaves the position as it was.
  if ((offset > 0 && base > INT64_MAX - offset)) return false;
  int64_t target = base + offset;
  if (target < 0) return false;
  file->position = target;
  return true;
}

int64_t TellRawFile(RawFile* file) { return file ? file->position : -1; }

bool IsRawFileAtEnd(RawFile* file) { return !file || file->position >= file->size; }

bool IsRawFileIdle(RawFile* file) { return file != nullptr; }

int64_t RawFileSize(RawFile* file) { return file ? file->size : -1; }

// Asks the system anew, unlike RawFileSize, so a change made since opening shows in the stamp.
FileStamp RawFileStamp(RawFile* file) {
  struct stat st;
  if (!file || ::fstat(file->fd, &st) != 0) return FileStamp{};
  return Internal::StampOfStat(st);
}

RawFind* FindFirstRawFile(const std::string& utf8Pattern, FileFindRecord* record) {
  std::string pattern = Internal::NormaliseSeparators(utf8Pattern);
  size_t slash = pattern.rfind('/');
  std::string folderPart = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  std::string namePart = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (namePart.empty()) return nullptr;
  std::string folder;
  if (!folderPart.empty()) {
    folder = ResolveExistingPath(folderPart);
    if (folder.empty()) return nullptr;
    if (folder.back() != '/') folder.push_back('/');
  }
  std::vector<std::string> names;
  if (!Internal::ListFolder(folder.empty() ? MakeFullPath(".") : MakeFullPath(folder), &names)) return nullptr;
  auto* find = new RawFind;
  find->folder = folder;
  find->pattern = namePart;
  // "." and ".." come first, as the folder listing of the game's home
  // system gives them (not in the root).
  if (MakeFullPath(folder.empty() ? "." : folder) != "/") {
    find->names.push_back(".");
    find->names.push_back("..");
  }
  // A name without wildcards finds only its own entry (exact case first).
  bool wild = namePart.find_first_of("*?") != std::string::npos;
  // If "Save.dat" and "save.dat" both exist, asking for "save.dat" must give that one alone, so
  // the exact name replaces the whole list, dot entries included. Without an exact hit the names
  // stay in and StepFind picks by folded case.
  if (!wild) {
    std::string exact;
    for (const std::string& n : names) {
      if (n == namePart) exact = n;
    }
    if (!exact.empty()) {
      find->names = {exact};
    } else {
      for (const std::string& n : names) find->names.push_back(n);
    }
  } else {
    for (const std::string& n : names) find->names.push_back(n);
  }
  // The first hit is delivered here, so a search that is returned has already filled one record.
  // The caller frees it with CloseRawFind.
  if (!StepFind(find, record)) {
    delete find;
    return nullptr;
  }
  return find;
}

bool FindNextRawFile(RawFind* find, FileFindRecord* record) {
  if (!find) return false;
  return StepFind(find, record);
}

void CloseRawFind(RawFind* find) { delete find; }

// ---- Lock ----

struct Lock {
  // Recursive, so a thread that holds the lock may take it again; it must release it as many times
  // as it took it.
  std::recursive_mutex mutex;
};

Lock* InitLock() { return new Lock; }
void AcquireLock(Lock* lock) {
  if (lock) lock->mutex.lock();
}
void ReleaseLock(Lock* lock) {
  if (lock) lock->mutex.unlock();
}
void DestroyLock(Lock* lock) { delete lock; }

}  // namespace Platform
