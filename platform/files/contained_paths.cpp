// The path rule for names that game data gives: lookups below a base that
// no symbolic link can leave, and the read check of every loose game file.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/files/path_lookup.h"

namespace Platform {
namespace {

std::mutex g_gameFolderLock;
std::string g_gameFolder;  // absolute, no trailing "/" (except the root)

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Whether inner is outer or lies below it (both absolute, no trailing "/").
bool IsUnder(const std::string& inner, const std::string& outer) {
  if (inner == outer) return true;
  if (outer == "/") return !inner.empty() && inner[0] == '/';
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

std::string RealPathOf(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  ::free(real);
  return out;
}

// The real form of a folder that may not exist yet (a game whose data sits
// in archives has no data folder): the longest existing part resolved, the
// rest appended as written.
std::string RealBaseOf(const std::string& base) {
  std::string path = WithoutTrailingSlash(MakeFullPath(base.empty() ? "." : base));
  std::string tail;
  for (;;) {
    std::string real = RealPathOf(path);
    if (!real.empty()) return tail.empty() ? real : WithoutTrailingSlash(real) + tail;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path == "/") return {};
    tail = path.substr(slash) + tail;
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

std::vector<std::string> SegmentsOf(const std::string& path) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

}  // namespace

namespace {

enum class MissingSegment { Refuse, KeepAsWritten, MakeFolder };

// The walk of the path rule below base: each existing segment is taken in
// whatever letter case it has, and a symbolic link only when it leads to
// something below base. A missing segment ends the walk, is kept as written
// with every later one, or is made as a real folder, by the mode.
bool WalkBeneath(const std::string& base, const std::string& relative, MissingSegment missingMode,
                 std::string* real, std::string* refusedLink = nullptr) {
  const std::string root = RealBaseOf(base);
  if (root.empty()) return false;
  std::string current = root;
  bool missing = false;
  std::vector<std::string> names;
  for (const std::string& segment : SegmentsOf(Internal::NormaliseSeparators(relative))) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") return false;
    const std::string join = (current == "/" ? current : current + "/") + segment;
    if (missing) {
      current = join;
      continue;
    }
    struct stat st;
    std::string found;
    if (::lstat(join.c_str(), &st) == 0) {
      found = join;
    } else if (Internal::ListFolder(current, &names)) {
      for (const std::string& name : names) {
        if (!Internal::EqualsIgnoringCase(name, segment)) continue;
        const std::string candidate = (current == "/" ? current : current + "/") + name;
        if (::lstat(candidate.c_str(), &st) == 0) found = candidate;
        break;
      }
    }
    if (found.empty()) {
      if (missingMode == MissingSegment::Refuse) return false;
      if (missingMode == MissingSegment::KeepAsWritten) {
        missing = true;
        current = join;
        continue;
      }
      // mkdir never follows a link at the name it makes; what stands there
      // now (made by someone else meanwhile) is looked at as any segment.
      if (::mkdir(join.c_str(), 0777) != 0 && errno != EEXIST) return false;
      if (::lstat(join.c_str(), &st) != 0) return false;
      found = join;
    }
    if (!S_ISLNK(st.st_mode)) {
      current = found;
      continue;
    }
    // A link must lead to something that exists (a dangling one would let a
    // write create its target anywhere) and stay below the base.
    const std::string target = RealPathOf(found);
    if (target.empty() || !IsUnder(target, root)) {
      if (refusedLink) *refusedLink = found;
      return false;
    }
    current = target;
  }
  if (real) *real = current;
  return true;
}

}  // namespace

bool ResolveBeneath(const std::string& base, const std::string& relative, bool allowMissingTail,
                    std::string* real) {
  return WalkBeneath(base, relative, allowMissingTail ? MissingSegment::KeepAsWritten : MissingSegment::Refuse,
                     real);
}

bool MakeFoldersBeneath(const std::string& base, const std::string& relativeFolder, std::string* real) {
  std::string made;
  const bool ok = WalkBeneath(base, relativeFolder, MissingSegment::MakeFolder, &made);
  InvalidateFolderCache();
  if (!ok) return false;
  // Every segment now exists: it must be a folder (a file of that name, or a
  // link to one, holds no folders).
  struct stat st;
  if (::stat(made.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (real) *real = made;
  return true;
}

void SetGameFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(g_gameFolderLock);
  g_gameFolder = folder.empty() ? std::string() : WithoutTrailingSlash(MakeFullPath(folder));
}

std::string GameFolder() {
  std::lock_guard<std::mutex> guard(g_gameFolderLock);
  if (g_gameFolder.empty()) g_gameFolder = WithoutTrailingSlash(ReadCurrentFolder());
  return g_gameFolder;
}

std::string ResolveReadPath(const std::string& utf8Path) {
  if (utf8Path.empty()) return {};
  // A file name never ends with a separator: "DataBase.dat/" is no other
  // name for "DataBase.dat".
  if (utf8Path.back() == '/' || utf8Path.back() == '\\') return {};
  const std::string path = Internal::NormaliseSeparators(utf8Path);
  for (const std::string& segment : SegmentsOf(path))
    if (segment == "..") return {};
  const std::string full = MakeFullPath(path);
  const std::string game = GameFolder();
  if (IsUnder(full, game)) {
    std::string real;
    if (!ResolveBeneath(game, full.substr(game.size()), false, &real)) return {};
    return real;
  }
  // Outside the game folder (the documents folder, files of the program):
  // the caller checked the name; a dangling link still opens nothing.
  const std::string existing = ResolveExistingPath(full);
  return existing.empty() ? std::string() : RealPathOf(existing);
}

bool IsSymbolicLink(const std::string& utf8Path) {
  const std::string found = ResolvePathForCreate(utf8Path);
  struct stat st;
  return !found.empty() && ::lstat(found.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {
ReadRefusal Refused(ReadRefusalKind kind, const std::string& link = {}, const std::string& folder = {},
                    const std::string& target = {}) {
  ReadRefusal refusal;
  refusal.kind = kind;
  refusal.link = link;
  refusal.folder = folder;
  refusal.target = target;
  return refusal;
}
}  // namespace

ReadRefusal ReadRefusalReason(const std::string& utf8Path) {
  using Kind = ReadRefusalKind;
  if (utf8Path.empty()) return Refused(Kind::EmptyName);
  if (utf8Path.back() == '/' || utf8Path.back() == '\\') return Refused(Kind::EndsWithSeparator);
  const std::string path = Internal::NormaliseSeparators(utf8Path);
  for (const std::string& segment : SegmentsOf(path))
    if (segment == "..") return Refused(Kind::ParentFolderName);
  const std::string full = MakeFullPath(path);
  const std::string game = GameFolder();
  std::string real;
  if (IsUnder(full, game)) {
    std::string link;
    if (!WalkBeneath(game, full.substr(game.size()), MissingSegment::Refuse, &real, &link)) {
      if (link.empty()) return Refused(Kind::NoSuchFile);
      const std::string target = RealPathOf(link);
      if (target.empty()) return Refused(Kind::LinkToNothing, link);
      return Refused(Kind::LinkOutOfGameFolder, link, game, target);
    }
  } else {
    const std::string existing = ResolveExistingPath(full);
    if (existing.empty()) return Refused(Kind::NoSuchFile);
    real = RealPathOf(existing);
    if (real.empty()) return Refused(Kind::LinkToNothing, existing);
  }
  struct stat st;
  if (::stat(real.c_str(), &st) != 0) return Refused(Kind::NoSuchFile);
  if (S_ISDIR(st.st_mode)) return Refused(Kind::IsFolder);
  if (!S_ISREG(st.st_mode)) return Refused(Kind::NotPlainFile);
  return {};
}

namespace {
// Why nothing can be made in the folder, kind None when it can. access()
// says more than a missing permission: a read-only file system (a game on a
// read-only medium or mount) was told as a permission problem, and the
// player looked at the folder's rights. Asked for the effective user, whose
// rights the writes run under (access() asks for the real one).
WriteRefusal FolderWriteProblem(const std::string& folder) {
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  const int error = errno;
  if (error == EROFS) return {WriteRefusalKind::ReadOnlyFileSystem, folder, error};
  if (error == EACCES || error == EPERM) return {WriteRefusalKind::NoPermission, folder, error};
  return {WriteRefusalKind::FolderNotWritable, folder, error};
}
}  // namespace

WriteRefusal WriteRefusalReason(const std::string& utf8Path) {
  if (utf8Path.empty()) return {WriteRefusalKind::EmptyName, {}, 0};
  const std::vector<std::string> segments = SegmentsOf(MakeFullPath(Internal::NormaliseSeparators(utf8Path)));
  std::string at;  // the real form of the folders walked so far ("" is the root)
  for (size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].empty()) continue;
    const bool last = i + 1 == segments.size();
    const std::string found = ResolveExistingPath(at + "/" + segments[i]);
    struct stat st;
    if (found.empty() || ::stat(found.c_str(), &st) != 0) {
      // From here on the folders and the file are made: that needs the
      // right to write in the last folder that exists.
      return FolderWriteProblem(at.empty() ? "/" : at);
    }
    if (!last && !S_ISDIR(st.st_mode)) return {WriteRefusalKind::FileWhereFolderMustBe, found, 0};
    if (last && S_ISDIR(st.st_mode)) return {WriteRefusalKind::IsFolder, found, 0};
    if (last && !S_ISREG(st.st_mode)) return {WriteRefusalKind::NotPlainFile, found, 0};
    if (last) {
      // The file is replaced by a new one renamed over it: what counts is
      // the right to write in its folder, not in the file.
      if (WriteRefusal why = FolderWriteProblem(at.empty() ? "/" : at); why.kind != WriteRefusalKind::None)
        return why;
    }
    at = found;
  }
  return {};
}

}  // namespace Platform
