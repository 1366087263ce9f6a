// Game-file access. Every read of a game file (data files, images, sounds,
// fonts, movies) goes through OpenReadFile and friends. Paths come from
// Windows game data: "\" and "/" both separate, and loose-file names match
// case-insensitively. A table of game-file operations can be installed in
// front of loose files (the archive reader does so).
#pragma once

#include <cstdint>
#include <string>

#include "platform/handles.h"

namespace Platform {

// ---- Game files (through the installed file-operation table) ----

// Opens a game file for reading. kNoHandle (-1) when it cannot be opened
// (never 0; callers may test "> 0"). The second argument is the asynchronous
// flag passed on to the operation table (loose files always read at once).
Handle OpenReadFile(const std::string& utf8Path, int asynchronous = 0);
// Size in bytes of a game file, -1 when it cannot be opened.
int64_t QueryFileSize(const std::string& utf8Path);
// Reads up to size bytes; returns the bytes read, -1 for a bad handle.
int64_t ReadFileBytes(void* buffer, int64_t size, Handle file);
int64_t TellFile(Handle file);
bool SeekFile(Handle file, int64_t offset, int origin /*0 start, 1 current, 2 end*/);
bool IsFileAtEnd(Handle file);

// One entry found by a file search.
struct FileFindRecord {
  std::string name;   // UTF-8, the name only
  bool isFolder = false;
  uint64_t size = 0;
  int64_t writeTime = 0;  // seconds since 1970 (UTC)
};
// Starts a wildcard search ("*" and "?", folder part fixed). Returns a
// FileSearch handle and fills the first record, or kNoHandle when nothing
// matches. Release the handle with ReleaseHandle.
Handle BeginFileSearch(const std::string& utf8Pattern, FileFindRecord* first);
// Next record; false at the end.
bool NextFileSearch(Handle search, FileFindRecord* record);
// Ends a search (the same as ReleaseHandle on it). False for a handle that is
// no live search.
bool EndFileSearch(Handle search);

// ---- The table of game-file operations ----
// While an archive reader is hooked in, the operations above go through this
// table; RestoreFileFunctions puts the loose-file operations back.
struct FileStamp;
struct GameFileOperations {
  // Returns a nonzero token, 0 on failure.
  uint32_t (*open)(const std::string& utf8Path, bool asynchronous);
  int (*close)(uint32_t token);
  int64_t (*tell)(uint32_t token);
  int (*seek)(uint32_t token, int64_t offset, int origin);
  int64_t (*read)(void* buffer, int64_t elementSize, int64_t count, uint32_t token);
  int (*isAtEnd)(uint32_t token);   // -1 at end, 0 otherwise
  int (*isReady)(uint32_t token);   // 1 idle, 0 pending
  // Returns a search token and the first record, or -1 when nothing matches.
  int64_t (*findFirst)(const std::string& utf8Pattern, FileFindRecord* record);
  int (*findNext)(int64_t search, FileFindRecord* record);  // 0, -1 at end
  int (*findClose)(int64_t search);
  // The stamp of the loose file an open token reads, from its descriptor
  // (QueryOpenFileStamp). May be null: the table's files then have none.
  FileStamp (*stamp)(uint32_t token) = nullptr;
};
// Installs a table (every member but stamp must be set; a table with a null member is
// refused and the current one stays). Files opened earlier keep the table they
// were opened with until they are released.
bool SetFileFunctions(const GameFileOperations& operations);
void RestoreFileFunctions();
// The loose-file table that RestoreFileFunctions installs.
const GameFileOperations& LooseFileOperations();

// ---- Raw (loose) files, bypassing the table ----
// Path lookups fold case and accept "\"; relative paths are relative to the
// current folder. OpenRawFile opens what ResolveReadPath allows, and only a
// regular file (a pipe or a device never blocks or feeds the reader).
struct RawFile;  // opaque
RawFile* OpenRawFile(const std::string& utf8Path, bool asynchronous = false);
void CloseRawFile(RawFile* file);
int64_t ReadRawFile(RawFile* file, void* buffer, int64_t size);
bool SeekRawFile(RawFile* file, int64_t offset, int origin);
int64_t TellRawFile(RawFile* file);
bool IsRawFileAtEnd(RawFile* file);
bool IsRawFileIdle(RawFile* file);
int64_t RawFileSize(RawFile* file);

struct RawFind;  // opaque
RawFind* FindFirstRawFile(const std::string& utf8Pattern, FileFindRecord* record);
bool FindNextRawFile(RawFind* find, FileFindRecord* record);
void CloseRawFind(RawFind* find);

// The real path of an existing file or folder (case folded, "\" accepted),
// or empty when there is none. Used by code that writes next to game files.
// Relative paths stay relative (to the current folder).
std::string ResolveExistingPath(const std::string& utf8Path);
// The path under which a file should be created: every existing segment is
// replaced by its real name (case folded), the segments that do not exist
// yet are kept as written; "\" becomes "/".
std::string ResolvePathForCreate(const std::string& utf8Path);

// Whether the entry at path (case folded; the last segment itself is never
// followed) is a symbolic link, whether it leads anywhere or not.
bool IsSymbolicLink(const std::string& utf8Path);

// ---- Paths that game data names ----
// The real path (every symbolic link resolved) of relative below base, the
// engine of the one path rule: "\" separates, segments match in any letter
// case, "." and empty segments are skipped, a ".." segment is refused, and
// so is any existing segment that is a symbolic link whose target is
// missing (dangling) or lies outside base. Links that stay inside base work,
// and base itself may be a link. With allowMissingTail the segments from
// the first missing one on are appended as written (where a new file would
// go); otherwise a missing segment gives false.
bool ResolveBeneath(const std::string& base, const std::string& relative, bool allowMissingTail,
                    std::string* real);
// Makes the folders of relativeFolder below base under the same rule: the
// existing segments are taken as ResolveBeneath takes them, and each missing
// one is made as a real folder where its resolved parent is, never through a
// link; a refused segment makes nothing after it. real gets the real path of
// the last folder. False when a segment is refused, is no folder or cannot
// be made.
bool MakeFoldersBeneath(const std::string& base, const std::string& relativeFolder, std::string* real);
// The game folder: files below it are read only under the path rule above
// (OpenRawFile and every game-file read). Until set, the current folder at
// first use.
void SetGameFolder(const std::string& folder);
std::string GameFolder();
// The real path that a read of path opens, or empty when the read is
// refused: an empty path, a trailing separator, a ".." segment, a missing
// file, a dangling link, and below the game folder a link leaving it.
std::string ResolveReadPath(const std::string& utf8Path);
// Why a read of path opens nothing, or kind None when it opens a plain
// file: the rule the name broke, no such file, the link (by its path) that
// leads out of the game folder (folder: the game folder, target: where the
// link leads) or to nothing, a folder, a pipe or device. For the lines that
// tell a player why a file the game needs was refused; the layers above
// word it in the game's language (services/file_causes.h).
enum class ReadRefusalKind {
  None,
  EmptyName,
  EndsWithSeparator,
  ParentFolderName,  // a ".." segment
  NoSuchFile,
  LinkToNothing,        // link: the link
  LinkOutOfGameFolder,  // link, folder, target
  IsFolder,
  NotPlainFile,
};
struct ReadRefusal {
  ReadRefusalKind kind = ReadRefusalKind::None;
  std::string link, folder, target;
};
ReadRefusal ReadRefusalReason(const std::string& utf8Path);
// Why a file cannot be written at path, as far as the file system shows
// it, or kind None when nothing in the way is seen (the write failed for
// another reason): a file standing where a folder of the path must be, a
// folder (or a pipe or device) at the file's name, a folder on a read-only
// file system, no permission to write in the folder. path names the folder
// or file meant, error the errno of a folder that cannot be written in for
// another reason. The layers above word it for the player in the game's
// language (services/file_causes.h).
enum class WriteRefusalKind {
  None,
  EmptyName,
  FileWhereFolderMustBe,  // path: the file standing there
  IsFolder,               // path: the folder at the file's name
  NotPlainFile,           // path: the pipe, socket or device there
  ReadOnlyFileSystem,     // path: the folder
  NoPermission,           // path: the folder
  FolderNotWritable,      // path: the folder, error: why
};
struct WriteRefusal {
  WriteRefusalKind kind = WriteRefusalKind::None;
  std::string path;
  int error = 0;
};
WriteRefusal WriteRefusalReason(const std::string& utf8Path);

// The absolute form of a path ("\" read as "/", relative to the current
// folder, "." and ".." and doubled separators folded away), "/" separators.
std::string MakeFullPath(const std::string& utf8Path);
// The text with the letters a to z changed to A to Z (other bytes unchanged).
std::string UppercaseString(const std::string& text);
// Seconds since 1970 (UTC) of a Windows file time (100 ns units since 1601);
// 0 for times before 1970.
int64_t ConvertFileTime(uint64_t windowsFileTime);
// Wildcard match of one name: "*" any run, "?" any one byte, letters a to z
// match either case; "*.*" matches every name.
bool MatchFileNamePattern(const std::string& name, const std::string& pattern);

// Current folder (case folded lookup). ReadCurrentFolder gives the absolute
// path with "/" separators and no trailing separator (except the root "/").
bool ChangeCurrentFolder(const std::string& utf8Path);
std::string ReadCurrentFolder();

// Forgets cached folder listings (after the program itself created, renamed
// or removed files).
void InvalidateFolderCache();

// One state of a loose file, as the file system stamps it. A file replaced
// by a rename (the one writer's way) gets a new file number, so two stamps
// of one path differ after every such write even within one clock tick.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0, fileNumber = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // modification time, nanoseconds since 1970
  // Mended: a file deleted and made again with the same size and its old
  // modification time (which copies and extractors restore) often gets the
  // freed file number back at once, and the first four stamps matched. The
  // change time is set by the system on every change and no program sets
  // it back.
  int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the loose file at path (looked up as ResolveExistingPath
// does, links followed); exists is false when there is none (a member of an
// archive, a missing file).
FileStamp QueryFileStamp(const std::string& utf8Path);
// The stamp of the file at a path already resolved (a real path, as
// ResolveExistingPath gives it): one call to the system, no folder lookups.
// exists is false when nothing is there under that exact spelling.
FileStamp QueryResolvedFileStamp(const std::string& realPath);
// The stamp of the loose file an open game file reads, taken from its open
// descriptor: the file that was read, whatever has been put at its name
// since. exists is false for a member of an archive and for a handle that
// is no open game file.
FileStamp QueryOpenFileStamp(Handle file);
// The same for an open raw file (exists false for null).
FileStamp RawFileStamp(RawFile* file);

// Renames without replacing an existing target. False when the target exists
// (in any letter case) or the rename failed. The source is looked up with
// folded case; the target's folder too.
bool RenameNoReplace(const std::string& from, const std::string& to);

// A simple lock for the few structures shared with the download worker. The
// same thread may acquire it again (it counts); null is ignored.
struct Lock;  // opaque
Lock* InitLock();
void AcquireLock(Lock* lock);
void ReleaseLock(Lock* lock);
void DestroyLock(Lock* lock);

}  // namespace Platform
