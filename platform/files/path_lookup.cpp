// Loose-file paths: game data comes from a system whose file names ignore
// letter case and that separates with "\". Every lookup here turns "\" into
// "/" and matches each segment against the real names of its folder, exact
// name first, then the first name (in byte order) equal ignoring case.
#include "platform/files/path_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/files.h"

namespace Platform::Internal {
namespace {

// One folder's entry names in byte order, without "." and "..".
struct Listing {
  std::vector<std::string> names;
  // Change stamps of the folder when it was read; a folder whose stamps
  // moved on is read again.
  struct timespec mtime {};
  struct timespec ctime {};
  // Device and inode tell apart two folders that stood at the same path one after the other, even
  // when their times are equal.
  dev_t dev = 0;
  ino_t ino = 0;
};

struct FolderCache {
  std::mutex lock;
  std::unordered_map<std::string, Listing> folders;
};

FolderCache& Cache() {
  static FolderCache cache;
  return cache;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters pass unchanged, so accented
// letters match only in the same case.
char FoldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// stat() follows links, so a link whose target is gone counts as missing. The empty path stands
// for the current folder.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0;
}

}  // namespace

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(a[i]) != FoldByte(b[i])) return false;
  }
  return true;
}

std::string NormaliseSeparators(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    // Tested after the conversion, so mixed runs shrink too: "a\/b" becomes "a/b". One trailing
    // separator stays.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

// Returns false, with *names untouched, when the folder cannot be examined or opened; an empty
// folder gives true and an empty list.
bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  const std::string key = folder.empty() ? "." : folder;
  struct stat st;
  // The stamps are taken before the names are read. Taken afterwards, they could hide a name added
  // during the reading, and the cache would keep the incomplete list.
  if (::stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  FolderCache& cache = Cache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.folders.find(key);
    if (it != cache.folders.end() && SameTime(it->second.mtime, st.st_mtim) &&
        SameTime(it->second.ctime, st.st_ctim) && it->second.dev == st.st_dev && it->second.ino == st.st_ino) {
      *names = it->second.names;
      return true;
    }
  }
  DIR* dir = ::opendir(key.c_str());
  if (!dir) return false;
  Listing listing;
  listing.mtime = st.st_mtim;
  listing.ctime = st.st_ctim;
  listing.dev = st.st_dev;
  listing.ino = st.st_ino;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.names.push_back(std::move(name));
  }
  ::closedir(dir);
  // readdir() gives no fixed order. Sorted, "SAVE.DAT" finds "Save.dat" before "save.dat" on every
  // run, since "S" is the lower byte.
  std::sort(listing.names.begin(), listing.names.end());
  *names = listing.names;
  // The current folder's listing is keyed by "." and would go stale when
  // the current folder changes: only absolute keys are kept.
  if (!key.empty() && key[0] == '/') {
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.folders[key] = std::move(listing);
  }
  return true;
}

// Builds the real path segment by segment: "DATA\map.bin" becomes "data/Map.bin" if those are the
// names on disk. A relative input stays relative. On failure *resolved is untouched.
bool ResolvePath(const std::string& input, bool allowMissingTail, std::string* resolved) {
  std::string path = NormaliseSeparators(input);
  if (path.empty()) return false;
  std::string out;
  size_t pos = 0;
  bool absolute = path[0] == '/';
  if (absolute) {
    out = "/";
    pos = 1;
  }
  bool missing = false;  // a segment did not exist: the rest is kept as written
  bool trailing = !path.empty() && path.back() == '/' && path.size() > 1;
  std::vector<std::string> names;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string seg = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (seg.empty() || seg == ".") continue;
    std::string base = out;
    std::string join = base.empty() ? seg : (base.back() == '/' ? base + seg : base + "/" + seg);
    // ".." is kept in the path for the system to resolve, since after a link it means the parent
    // of the link's target. Behind a missing segment there is no folder left to search.
    if (seg == ".." || missing) {
      out = join;
      continue;
    }
    if (Exists(join)) {  // exact name first
      out = join;
      continue;
    }
    std::string found;
    std::string folder = base.empty() ? std::string() : base;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Absolute folder keys keep the cache useful across changes of the
    // current folder.
    std::string cacheFolder = folder;
    if (cacheFolder.empty() || cacheFolder[0] != '/') cacheFolder = MakeFullPath(folder.empty() ? "." : folder);
    if (ListFolder(cacheFolder, &names)) {
      for (const std::string& n : names) {
        if (EqualsIgnoringCase(n, seg)) {
          found = n;
          break;
        }
      }
    }
    // A dangling link fails Exists() but stands in the listing, so it is found here.
    // ResolveExistingPath then drops it, while ResolvePathForCreate returns it, which lets
    // IsSymbolicLink see it.
    if (!found.empty()) {
      out = base.empty() ? found : (base.back() == '/' ? base + found : base + "/" + found);
      continue;
    }
    if (!allowMissingTail) return false;
    missing = true;
    out = join;
  }
  // Inputs such as "." leave no segment; they name the current folder.
  if (out.empty()) out = ".";
  if (trailing && out.back() != '/') out.push_back('/');
  *resolved = out;
  return true;
}

FileStamp StampOfStat(const struct stat& st) {
  const auto nanoseconds = [](const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.fileNumber = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.modifiedNs = nanoseconds(st.st_mtim);
  // The change time also moves on when a file is renamed or its modification time is set back.
  stamp.changedNs = nanoseconds(st.st_ctim);
  return stamp;
}

}  // namespace Platform::Internal

namespace Platform {

using namespace Internal;

std::string ResolveExistingPath(const std::string& utf8Path) {
  std::string resolved;
  if (!ResolvePath(utf8Path, false, &resolved)) return std::string();
  if (!Exists(resolved)) return std::string();  // ".." past a missing name
  return resolved;
}

// Empty only for an empty input; otherwise the path may or may not exist.
std::string ResolvePathForCreate(const std::string& utf8Path) {
  std::string resolved;
  if (!ResolvePath(utf8Path, true, &resolved)) return std::string();
  return resolved;
}

// Works on the text alone and asks the disk only for the current folder: links are not followed,
// and ".." at the root is dropped, so "/a/../../b" gives "/b".
std::string MakeFullPath(const std::string& utf8Path) {
  std::string path = NormaliseSeparators(utf8Path);
  if (path.empty() || path[0] != '/') {
    std::string cwd = ReadCurrentFolder();
    path = cwd + "/" + path;
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string seg = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string UppercaseString(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

int64_t ConvertFileTime(uint64_t windowsFileTime) {
  constexpr uint64_t kEpochDifference = 116444736000000000ull;  // 1601 to 1970 in 100 ns
  // Checked before the subtraction, which would wrap round in unsigned arithmetic. Times before
  // 1970 give 0; 116444736010000000 gives 1 second.
  if (windowsFileTime < kEpochDifference) return 0;
  return static_cast<int64_t>((windowsFileTime - kEpochDifference) / 10000000ull);
}

bool ChangeCurrentFolder(const std::string& utf8Path) {
  std::string resolved = ResolveExistingPath(utf8Path);
  if (resolved.empty()) return false;
  return ::chdir(resolved.c_str()) == 0;
}

std::string ReadCurrentFolder() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) break;
    // ERANGE means the buffer is too small and is doubled; any other error, such as a deleted
    // current folder, gives an empty string.
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// Two changes close together can leave a folder with the same time stamps, so code that makes or
// renames entries clears the cache instead of relying on them.
void InvalidateFolderCache() {
  FolderCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.folders.clear();
}

FileStamp QueryResolvedFileStamp(const std::string& realPath) {
  FileStamp stamp;
  struct stat st;
  if (realPath.empty() || ::stat(realPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  return Internal::StampOfStat(st);
}

FileStamp QueryFileStamp(const std::string& utf8Path) { return QueryResolvedFileStamp(ResolveExistingPath(utf8Path)); }

bool RenameNoReplace(const std::string& from, const std::string& to) {
  std::string source = ResolveExistingPath(from);
  if (source.empty()) return false;
  // The system call below compares exact names only. This also refuses a change of case alone:
  // "a.txt" to "A.txt" finds the source itself as taken.
  if (!ResolveExistingPath(to).empty()) return false;  // taken, in any letter case
  std::string target = ResolvePathForCreate(to);
  if (target.empty()) return false;
  // The flag joins the check and the rename in one step, so a file made at the target since the
  // lookup above is not overwritten.
  int r = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a hard link fails on an existing name.
    struct stat st;
    // Folders cannot be hard-linked, so for them the failure stands.
    if (::lstat(source.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      r = ::link(source.c_str(), target.c_str());
      // The old name goes only once the new one exists, so the file has a name throughout.
      if (r == 0) ::unlink(source.c_str());
    }
  }
  InvalidateFolderCache();
  return r == 0;
}

}  // namespace Platform
