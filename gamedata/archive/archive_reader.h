// The archive reader: packed archives look like folders. A game path such as
// Data/BasicData/Game.dat is served from the archive Data.zarn beside the
// folder Data when that archive exists (the outermost folder with an archive
// wins). Archives stay open in a table with use counts; a file inside one is
// opened through the game-file operations (game_file_access.cpp), which the
// platform's OpenReadFile, QueryFileSize, ReadFileBytes and BeginFileSearch
// use while the archive lookup is on.
//
// Paths are UTF-8 and relative to the current folder; "\" and "/" both
// separate. Archive files are found with the caller's spelling, case folded
// by the platform's loose-file lookup; upper case is used only for the
// archive's own names and for comparisons. Raw reads are synchronous, so no
// load or read is ever pending.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/archive/archive_format.h"
#include "platform/files.h"

// ---- Settings (the start-up configures them) ----

// The extension (UTF-8, without the dot) appended to a folder path to name
// its archive; empty or longer than 63 characters: the default "DXA".
int SetArchiveExtension(const std::string& extension);
// The key string of every archive opened later (first 63 bytes); null: the
// default key string.
int SetArchiveKeyString(const char* keyString);
// 0: a file inside an archive wins over a loose file; 1: the loose file wins.
int SetArchivePriority(int priority);
// On: installs the game-file operations of the archive reader in the
// platform (SetFileFunctions); off: the loose-file operations again.
int SetArchiveLookup(int on);
std::string ArchiveExtension();
int ArchivePriority();
bool ArchiveLookupOn();

// ---- One open archive ----

// The bytes of one archive's decoded header block in the total of the
// header blocks of every archive alive (HeldArchiveHeaderBytes, bounded by
// ResourceBudgets::archiveHeaderBytes), whoever holds the archive: the table
// or a stream still open. Given back when the archive closes or a fresh
// record is moved over it.
class HeaderBlockShare {
 public:
  HeaderBlockShare() = default;
  HeaderBlockShare(HeaderBlockShare&& other) noexcept;
  HeaderBlockShare& operator=(HeaderBlockShare&& other) noexcept;
  ~HeaderBlockShare() { Release(); }
  // Takes bytes into the total; false (nothing taken) when they would take
  // it past its budget.
  bool Take(int64_t bytes);
  void Release();

 private:
  int64_t bytes_ = 0;
};
int64_t HeldArchiveHeaderBytes();

// What an open refused because the header blocks of the archives alive and
// its own would pass their budget returns (other failures return -1).
inline constexpr int kArchiveHeadersPastBudget = -2;

struct PackedArchive {
  archive::ArchiveHeader header;
  Platform::RawFile* raw = nullptr;  // file mode
  // Memory mode, an image the reader owns. Not zero-filled first: in the
  // preload that pass over the whole archive cost as much as the read.
  std::unique_ptr<uint8_t[]> ownedImage;
  uint8_t* image = nullptr;          // memory mode: owned image or the caller's
  uint64_t imageSize = 0;
  uint64_t fileSize = 0;  // length of the archive file or image
  std::vector<uint8_t> headerBlock;
  HeaderBlockShare headerShare;  // headerBlock's bytes in the total of all archives
  archive::ArchiveTables tables;
  uint64_t currentFolder = 0;  // directory-table offset
  std::string path;
  bool noKey = false;
  archive::ArchiveKey key{};
  std::string keyString;
  bool inMemory = false;
  bool callerImage = false;   // the image belongs to the caller (used in place)
  bool keysDeferred = false;  // file keys applied while reading
  bool keysInImage = false;   // file keys applied once in the image

  PackedArchive() = default;
  // Resetting (*archive = PackedArchive()) moves a fresh record in.
  PackedArchive& operator=(PackedArchive&&) = default;
  ~PackedArchive();
};

// The opens return 0, or kArchiveHeadersPastBudget or -1 with the archive
// closed. Each reads of the header block only what it can take: a stored
// block's size, a compressed one's what its Huffman stage can take for the
// stream it states, never past the file budget.
// Opens an archive file (file mode: members read from the file as needed).
int OpenArchiveFile(PackedArchive* archive, const std::string& path, const char* keyString);
// Reads the whole archive into an image the reader owns and removes every
// file's key once.
int OpenArchiveFileToMemory(PackedArchive* archive, const std::string& path, const char* keyString);
// Memory mode over a caller's image: copied (and owned) with copy, else used
// in place; deferKeys (in place only) leaves the image untouched and applies
// keys while reading. An in-place image whose keys were removed gets them
// back at CloseArchive.
int OpenArchiveMemory(PackedArchive* archive, uint8_t* image, uint64_t size, bool copy, bool deferKeys,
                      const char* keyString, const std::string& path);
int CloseArchive(PackedArchive* archive);
// Applies every file's key once to the image (memory mode without NoKey).
int ApplyFileKeysToImage(PackedArchive* archive);

// Finds a file (not a folder) by its inner path (UTF-8) from the archive's
// current folder; the folder holding it goes to *holder.
bool FindArchiveFileEntry(const PackedArchive& archive, const std::string& innerPath, archive::ArchiveFileEntry* entry,
                          uint64_t* holder);
// Reads `length` stored bytes of a file at `offset` into its stored data,
// with its key removed (key null: none). raw: the file-mode raw file to read
// from (the archive's own when null). False when the range lies outside the
// archive.
bool ReadArchiveMember(const PackedArchive& archive, Platform::RawFile* raw, const archive::ArchiveFileEntry& entry,
                       uint64_t offset, uint8_t* buffer, uint64_t length, const archive::ArchiveKey* key);
// The key of one file found in the folder `holder`.
archive::ArchiveKey FileKeyOf(const PackedArchive& archive, uint64_t holder, const archive::ArchiveFileEntry& entry);

// Wildcard match of the archive searches: "?" one character, "*" (a run of
// them counts as one) everything up to the first occurrence of the pattern
// character after it, with no backtracking; ignores the case of a to z.
bool MatchArchivePattern(const std::string& name, const std::string& pattern);

// One search inside an archive.
struct ArchiveSearch {
  std::shared_ptr<PackedArchive> archive;
  uint64_t folder = 0;
  std::string pattern;  // upper-cased
  uint64_t index = 0;   // next entry; fileCount and fileCount + 1 are "." and ".."
};
// Starts a search with a pattern such as "BasicData/*.dat"; false when the
// folder does not exist or nothing matches.
bool ArchiveFindFirst(const std::shared_ptr<PackedArchive>& archive, const std::string& pattern,
                      ArchiveSearch* search, Platform::FileFindRecord* record);
bool ArchiveFindNext(ArchiveSearch* search, Platform::FileFindRecord* record);

// ---- The table of open archives ----

inline constexpr int kMaxOpenArchives = 4096;

// Finds the archive by path (exactly via the hint, else ignoring the case
// of a to z) or opens it (from an image, to memory or as a file), and adds
// one use. -1 when it cannot be opened or the table is full. Like a full
// table, an archive whose header block does not fit beside those of the
// archives alive closes the idle archives first; still refused, it is
// reported with a cause line (once until an archive is let go) and its
// folder's loose files are read instead.
int AcquireArchive(const std::string& path, uint8_t* image, uint64_t imageSize, bool copy, int hint, bool toMemory);
// Drops one use (not below 0).
void DropArchiveUse(int index);
std::shared_ptr<PackedArchive> ArchiveAt(int index);
// Resolves a path to the archive that covers it: 0 with the archive's index
// (one use added) and the inner path (UTF-8, "/" separators), -1 when no
// archive covers it.
int ResolveArchivePath(const std::string& path, int* index, std::string* innerPath);
// Closes idle archives (use count 0 or below), or all; returns the number of
// entries examined.
int CloseIdleArchives(bool all);
int FindOpenArchive(const std::string& path);
// Where a file was not found and a folder of its path has an archive (the
// folder's name and the archive extension) that cannot be read, or whose
// table holds no such file: a line naming that archive and why (its header,
// its table, the key it was read under), or that lists the file but whose
// data for it could not be read (a cut or damaged copy). Empty when no such
// archive is there. The start's boxes for a missing data file named only
// the folders looked in, and the archive there never.
std::string ArchiveCauseOfMissingFile(const std::string& path);
// Why the archive at archivePath (standing for `folder`) is no archive this
// runner reads: shorter than an archive's header, or not beginning with one
// of its format. Empty when its header reads, or no file is there.
std::string ArchiveHeaderCause(const std::string& archivePath, const std::string& folder);
// Reads the whole archive into memory now and keeps one use on it; 0 or -1.
int PreloadArchive(const std::string& path, int asynchronous);
// Drops one use of the archive of that path and closes every idle archive.
int ReleaseArchive(const std::string& path);
int InitArchiveReader();
int EndArchiveReader();
// Inspection (tests and diagnostics).
int OpenArchiveCount();
// What the reader has done since the counters were last cleared
// (ArchiveCounters() = {}).
struct ArchiveReaderCounters {
  uint64_t memberDecodes = 0;        // compressed members decoded
  uint64_t archivesLoaded = 0;       // archives read whole into memory
  uint64_t memberOpensInMemory = 0;  // members opened from an archive in memory
  uint64_t memberOpensFromFile = 0;  // members opened from an archive file
  uint64_t headerBytesRead = 0;      // stored header-block bytes read from a file or copied from an image
};
ArchiveReaderCounters& ArchiveCounters();
int ArchiveUseCount(int index);
bool ArchiveInMemory(int index);

// ---- Game-file operations (game_file_access.cpp) ----

inline constexpr int kMaxOpenGameFiles = 0x8000;
inline constexpr uint32_t kGameFileHandleBits = 0xF0000000u;

// The operation table SetArchiveLookup installs.
const Platform::GameFileOperations& ArchiveFileOperations();
uint32_t OpenGameFile(const std::string& path, bool asynchronous);
int CloseGameFile(uint32_t handle);
int64_t TellGameFile(uint32_t handle);
int SeekGameFile(uint32_t handle, int64_t offset, int origin);
int64_t ReadGameFile(void* buffer, int64_t elementSize, int64_t count, uint32_t handle);
int IsGameFileAtEnd(uint32_t handle);
int IsGameFileReady(uint32_t handle);
// 1 inside an archive, 0 loose file, -1 bad handle.
int IsArchiveMemberHandle(uint32_t handle);
int64_t FindFirstGameFile(const std::string& pattern, Platform::FileFindRecord* record);
int FindNextGameFile(int64_t search, Platform::FileFindRecord* record);
int FindCloseGameFile(int64_t search);
int OpenGameFileCount();
// The lock of the open-file table (also guards the archive table).
Platform::Lock* ArchiveReaderLock();

// Holds ArchiveReaderLock for its lifetime.
struct ArchiveReaderGuard {
  ArchiveReaderGuard() { Platform::AcquireLock(ArchiveReaderLock()); }
  ~ArchiveReaderGuard() { Platform::ReleaseLock(ArchiveReaderLock()); }
  ArchiveReaderGuard(const ArchiveReaderGuard&) = delete;
  ArchiveReaderGuard& operator=(const ArchiveReaderGuard&) = delete;
};
