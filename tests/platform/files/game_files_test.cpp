/*
 * Writes real files into a temporary folder and finds, reads, searches and renames them through
 * the platform's file functions, mostly under names whose case or separators differ from those on
 * disk. Game files go through a replaceable table of operations and are held as handles, while raw
 * files go past that table and are held as pointers. The table, the folder cache and the current
 * folder belong to the whole process, so a test that changes the table or the current folder puts
 * it back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "platform/core/handle_table.h"
#include "platform/files.h"
#include "temp_folder.h"

namespace {

using namespace Platform;

// Asks for the size by name, then opens and reads that many bytes in one call. A missing file
// gives a marker text, so it cannot be mistaken for an empty one. The size query opens the file
// too, which the call counts of the replaced table below include.
std::string ReadWhole(const std::string& path) {
  int64_t size = QueryFileSize(path);
  Handle h = OpenReadFile(path);
  if (h <= 0) return "<missing>";
  // A size of -1 would turn into a huge length in the cast, so it is raised to 0 first.
  std::string data(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  int64_t got = ReadFileBytes(data.data(), size, h);
  EXPECT_EQ(got, size);
  EXPECT_TRUE(ReleaseHandle(h));
  return data;
}

TEST(GameFiles, LooseLookupFoldsCaseBothWaysAndAcceptsBackslashes) {
  TempFolder dir;
  dir.Write("Data/BasicData/Game.dat", "mixed");
  dir.Write("data2/basicdata/game.dat", "lower");
  // The two folders are stored in different case, so requests fold from lower to upper and from
  // upper to lower. Doubled separators and a "." part drop out of the path.
  const std::pair<std::string, std::string> cases[] = {
      {"Data/BasicData/Game.dat", "mixed"},
      {"data/basicdata/game.dat", "mixed"},
      {"DATA\\BASICDATA\\GAME.DAT", "mixed"},
      {"Data\\\\BasicData/./Game.dat", "mixed"},
      {"Data2/BasicData/Game.dat", "lower"},
      {"DATA2\\basicDATA\\Game.Dat", "lower"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(ReadWhole(dir / c.first), c.second);
    EXPECT_EQ(QueryFileSize(dir / c.first), static_cast<int64_t>(c.second.size()));
  }
  EXPECT_EQ(OpenReadFile(dir / "Data/BasicData/Nope.dat"), kNoHandle);
  EXPECT_EQ(QueryFileSize(dir / "Data/Nope/Game.dat"), -1);
  EXPECT_EQ(OpenReadFile(dir / "Data/BasicData"), kNoHandle);  // a folder is no file
  // The answer is spelled as on disk and with forward slashes, whatever the request looked like.
  EXPECT_EQ(ResolveExistingPath(dir / "data\\BASICDATA"), dir / "Data/BasicData");
}

// An open game file is known by the file it reads, not by its name: a file
// renamed over the name while it is open (a good copy put back) is another
// file, by device and file number; a table that states no stamps (a
// member of an archive) gives none.
TEST(GameFiles, AnOpenFileIsKnownByTheFileItReadsNotByItsName) {
  TempFolder dir;
  dir.Write("Data/a.dat", "first");
  dir.Write("copy.dat", "second");
  const FileStamp before = QueryFileStamp(dir / "Data/a.dat");
  ASSERT_TRUE(before.exists);
  Handle h = OpenReadFile(dir / "data/A.DAT");
  ASSERT_GT(h, 0);
  // On POSIX a rename over an open file takes only the name away; the handle goes on reading the
  // old file.
  ASSERT_EQ(std::rename((dir / "copy.dat").c_str(), (dir / "Data/a.dat").c_str()), 0);
  InvalidateFolderCache();
  const FileStamp open = QueryOpenFileStamp(h);
  const FileStamp now = QueryFileStamp(dir / "Data/a.dat");
  ASSERT_TRUE(open.exists);
  ASSERT_TRUE(now.exists);
  EXPECT_EQ(open.device, before.device);
  EXPECT_EQ(open.fileNumber, before.fileNumber);
  // The open handle keeps the old file in existence, so the file system cannot have given its
  // number to the new one.
  EXPECT_NE(open.fileNumber, now.fileNumber);
  EXPECT_TRUE(ReleaseHandle(h));
  EXPECT_FALSE(QueryOpenFileStamp(h).exists);  // released

  GameFileOperations noStamps = LooseFileOperations();
  // The stamp entry may be null and the table is still accepted, unlike the read entry in a later
  // test.
  noStamps.stamp = nullptr;
  ASSERT_TRUE(SetFileFunctions(noStamps));
  Handle member = OpenReadFile(dir / "Data/a.dat");
  ASSERT_GT(member, 0);
  EXPECT_FALSE(QueryOpenFileStamp(member).exists);
  EXPECT_TRUE(ReleaseHandle(member));
  // The table is shared by the process; left in place it would take the stamps from the tests
  // after this one.
  RestoreFileFunctions();
}

// Needs a file system that keeps names differing only in case as separate files.
TEST(GameFiles, ExactNameWinsOverFoldedMatch) {
  TempFolder dir;
  dir.Write("pic.png", "lower");
  dir.Write("PIC.png", "upper");
  EXPECT_EQ(ReadWhole(dir / "pic.png"), "lower");
  EXPECT_EQ(ReadWhole(dir / "PIC.png"), "upper");
  // No exact name: the first folded match in byte order ("P" < "p").
  EXPECT_EQ(ReadWhole(dir / "Pic.PNG"), "upper");
}

TEST(GameFiles, NewFilesAreFoundAfterTheCacheIsInvalidated) {
  TempFolder dir;
  dir.Write("Data/old.txt", "x");
  EXPECT_EQ(ReadWhole(dir / "DATA/OLD.TXT"), "x");  // fills the cache
  // Asked for before the file exists, so a remembered miss would show in the next lookup.
  EXPECT_EQ(OpenReadFile(dir / "data/new.txt"), kNoHandle);
  dir.Write("Data/NEW.TXT", "fresh");
  InvalidateFolderCache();
  EXPECT_EQ(ReadWhole(dir / "data/new.txt"), "fresh");
  // Without an explicit invalidation a changed folder is read again too.
  dir.Write("Data/Later.txt", "later");
  EXPECT_EQ(ReadWhole(dir / "data/LATER.txt"), "later");
}

TEST(GameFiles, ReadSeekTellAndEnd) {
  TempFolder dir;
  dir.Write("f.bin", "0123456789");
  Handle h = OpenReadFile(dir / "F.BIN");
  ASSERT_GT(h, 0);
  char buf[16] = {};
  EXPECT_FALSE(IsFileAtEnd(h));
  EXPECT_EQ(ReadFileBytes(buf, 4, h), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(TellFile(h), 4);
  // Origin 2 counts from the end: 10 - 3 puts the position at 7, leaving 3 bytes. The read of 16
  // then returns 3, a short count and no error.
  EXPECT_TRUE(SeekFile(h, -3, 2));
  EXPECT_EQ(ReadFileBytes(buf, 16, h), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_TRUE(IsFileAtEnd(h));
  // At the end a read gives 0; -1 is kept for failures such as the null buffer below.
  EXPECT_EQ(ReadFileBytes(buf, 16, h), 0);
  EXPECT_TRUE(SeekFile(h, 2, 0));
  // Origin 1 counts from the current position: 2 + 1 is 3, where the byte '3' stands.
  EXPECT_TRUE(SeekFile(h, 1, 1));
  EXPECT_EQ(ReadFileBytes(buf, 1, h), 1);
  EXPECT_EQ(buf[0], '3');
  // The position is 4 here, so -100 would land before the start and is refused.
  EXPECT_FALSE(SeekFile(h, -100, 1));
  EXPECT_EQ(ReadFileBytes(nullptr, 4, h), -1);
  EXPECT_TRUE(ReleaseHandle(h));
}

TEST(GameFiles, FilesOpenAtOnceEachReadTheirOwnBytes) {
  TempFolder dir;
  const std::string names[] = {"one.txt", "two.txt", "three.txt"};
  std::vector<Handle> handles;
  for (const std::string& name : names) {
    dir.Write(name, name + " bytes");
    handles.push_back(OpenReadFile(dir / name));
    ASSERT_GT(handles.back(), 0) << name;
  }
  // Read in turns, the last opened first.
  for (size_t k = 3; k-- > 0;) {
    char buf[32] = {};
    const int64_t got = ReadFileBytes(buf, sizeof buf, handles[k]);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<int64_t>(got, 0))), names[k] + " bytes") << names[k];
  }
  // Releasing one leaves the others readable.
  EXPECT_TRUE(ReleaseHandle(handles[0]));
  // The earlier read left this file at its end, so it goes back to the start, the 't' of
  // "two.txt".
  EXPECT_TRUE(SeekFile(handles[1], 0, 0));
  char c = 0;
  EXPECT_EQ(ReadFileBytes(&c, 1, handles[1]), 1);
  EXPECT_EQ(c, 't');
  EXPECT_TRUE(ReleaseHandle(handles[1]));
  EXPECT_TRUE(ReleaseHandle(handles[2]));
}

TEST(GameFiles, HandlesAreReleasedOnceAndThenDead) {
  TempFolder dir;
  dir.Write("a.txt", "abc");
  // Counts are taken as differences, since other handles of these kinds may be open in the
  // process.
  const int filesBefore = Internal::CountHandlesOfKind(Internal::HandleKind::File);
  const int searchesBefore = Internal::CountHandlesOfKind(Internal::HandleKind::FileSearch);
  Handle h = OpenReadFile(dir / "a.txt");
  ASSERT_GT(h, 0);
  EXPECT_EQ(Internal::CountHandlesOfKind(Internal::HandleKind::File), filesBefore + 1);
  FileFindRecord rec;
  Handle s = BeginFileSearch(dir / "*.txt", &rec);
  ASSERT_GT(s, 0);
  // The refusal must also leave the file handle alive, as the release on the next line has to
  // succeed.
  EXPECT_FALSE(EndFileSearch(h));  // not a search
  EXPECT_TRUE(ReleaseHandle(h));
  EXPECT_FALSE(ReleaseHandle(h));
  char c;
  EXPECT_EQ(ReadFileBytes(&c, 1, h), -1);
  EXPECT_EQ(TellFile(h), -1);
  EXPECT_TRUE(EndFileSearch(s));
  EXPECT_FALSE(EndFileSearch(s));
  EXPECT_FALSE(NextFileSearch(s, &rec));
  EXPECT_EQ(Internal::CountHandlesOfKind(Internal::HandleKind::File), filesBefore);
  EXPECT_EQ(Internal::CountHandlesOfKind(Internal::HandleKind::FileSearch), searchesBefore);
}

// Gathers the names a pattern finds, and their records by name if a map is given. They are sorted
// by byte value, so expected lists put "B.PNG" before "a.png" and do not depend on the order of
// the search.
std::vector<std::string> SearchNames(const std::string& pattern, std::map<std::string, FileFindRecord>* records = nullptr) {
  std::vector<std::string> names;
  FileFindRecord rec;
  Handle s = BeginFileSearch(pattern, &rec);
  if (s == kNoHandle) return names;
  // The start of the search has already filled rec with the first match, so it is used before
  // asking for the next.
  do {
    names.push_back(rec.name);
    if (records) (*records)[rec.name] = rec;
  } while (NextFileSearch(s, &rec));
  EXPECT_TRUE(EndFileSearch(s));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(GameFiles, WildcardSearchesFoldCase) {
  TempFolder dir;
  dir.Write("Pics/a.png", "1");
  dir.Write("Pics/B.PNG", "22");
  dir.Write("Pics/c.txt", "333");
  dir.Write("Pics/ab.png.bak", "4");
  std::filesystem::create_directories(dir / "Pics/Sub");
  using V = std::vector<std::string>;
  // The pattern has to cover the whole name, which leaves out "ab.png.bak".
  EXPECT_EQ(SearchNames(dir / "pics\\*.png"), (V{"B.PNG", "a.png"}));
  EXPECT_EQ(SearchNames(dir / "PICS/?.TXT"), (V{"c.txt"}));
  EXPECT_EQ(SearchNames(dir / "Pics/*"), (V{".", "..", "B.PNG", "Sub", "a.png", "ab.png.bak", "c.txt"}));
  // Here "*.*" means everything, so "Sub" is found although it has no dot.
  EXPECT_EQ(SearchNames(dir / "Pics/*.*"), (V{".", "..", "B.PNG", "Sub", "a.png", "ab.png.bak", "c.txt"}));
  EXPECT_EQ(SearchNames(dir / "Pics/a*b*"), (V{"ab.png.bak"}));
  EXPECT_EQ(SearchNames(dir / "Pics/*.gif"), V{});
  EXPECT_EQ(SearchNames(dir / "Nothing/*"), V{});
  // Nothing follows the last separator, so there is no name to match; the folder is not listed.
  EXPECT_EQ(SearchNames(dir / "Pics/"), V{});
  std::map<std::string, FileFindRecord> recs;
  // Without a wildcard the search finds the entry itself and does not list what is inside it.
  EXPECT_EQ(SearchNames(dir / "pics/sub", &recs), (V{"Sub"}));
  EXPECT_TRUE(recs["Sub"].isFolder);
  recs.clear();
  SearchNames(dir / "Pics/*", &recs);
  EXPECT_FALSE(recs["c.txt"].isFolder);
  EXPECT_EQ(recs["c.txt"].size, 3u);
  // Tells a filled-in time from zero: a file written just now is well past this in seconds since
  // 1970.
  EXPECT_GT(recs["c.txt"].writeTime, 1000000000);
  EXPECT_TRUE(recs[".."].isFolder);
}

TEST(GameFiles, NamePatternTable) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // A star may take nothing ("a**" on "a") and may have to take more after a false start. For
  // "abcbd" and "a*b?" the first b leaves "bd" unmatched, so the star must grow to "bc" before b
  // and d fit.
  const Case cases[] = {
      {"A.PNG", "*.png", true},   {"a.png", "?.PNG", true},    {"ab.png", "?.png", false},
      {"BAA", "*A", true},        {"abc", "a*c", true},        {"abc", "a*d", false},
      {"abcbd", "a*b?", true},    {"", "*", true},             {"x", "", false},
      {"noext", "*.*", true},     {"a.b.c", "*.c", true},      {"a", "a**", true},
      {"Game.dat", "GAME.DAT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(MatchFileNamePattern(c.name, c.pattern), c.match);
  }
}

// A table serving one file from memory, counting its calls.
struct FakeStore {
  std::string content = "archived bytes";
  int64_t position = 0;
  int opens = 0, closes = 0, findCloses = 0;
};
// The lambdas below capture nothing and reach the store through this pointer. It must be set
// before one of them runs and stay set until the last handle opened through them is closed.
FakeStore* g_fake = nullptr;

GameFileOperations FakeOperations() {
  // Starts from the loose table, so the entries not replaced below stay filled in.
  GameFileOperations o = LooseFileOperations();
  o.open = [](const std::string& path, bool) -> uint32_t {
    if (path != "virtual.bin") return 0;
    ++g_fake->opens;
    g_fake->position = 0;
    return 77;
  };
  // The comma counts the close and then yields 0 for success; another token gives -1 and counts
  // nothing.
  o.close = [](uint32_t t) -> int { return t == 77 ? (++g_fake->closes, 0) : -1; };
  o.tell = [](uint32_t) -> int64_t { return g_fake->position; };
  o.seek = [](uint32_t, int64_t off, int origin) -> int {
    // From origin 2 with offset 0 the position becomes 14, the length of "archived bytes".
    g_fake->position = (origin == 2 ? static_cast<int64_t>(g_fake->content.size()) : 0) + off;
    return 0;
  };
  o.read = [](void* buf, int64_t es, int64_t n, uint32_t) -> int64_t {
    int64_t left = static_cast<int64_t>(g_fake->content.size()) - g_fake->position;
    // Never copies past the content: at position 10 a request for 16 items of one byte takes the 4
    // that are left. The result is in items, not bytes, hence the division.
    int64_t take = std::min(left, es * n);
    std::memcpy(buf, g_fake->content.data() + g_fake->position, static_cast<size_t>(take));
    g_fake->position += take;
    return take / es;
  };
  o.findFirst = [](const std::string&, FileFindRecord* r) -> int64_t {
    r->name = "virtual.bin";
    return 5;
  };
  // Ends the search after its single entry.
  o.findNext = [](int64_t, FileFindRecord*) -> int { return -1; };
  o.findClose = [](int64_t) -> int { return ++g_fake->findCloses, 0; };
  return o;
}

TEST(GameFiles, ReplacedOperationTableServesFilesUntilRestored) {
  TempFolder dir;
  dir.Write("loose.txt", "loose");
  FakeStore store;
  g_fake = &store;
  GameFileOperations broken = FakeOperations();
  // A table without a read function is refused as a whole, and the one in use stays.
  broken.read = nullptr;
  EXPECT_FALSE(SetFileFunctions(broken));
  EXPECT_EQ(ReadWhole(dir / "loose.txt"), "loose");  // still the loose table

  ASSERT_TRUE(SetFileFunctions(FakeOperations()));
  EXPECT_EQ(QueryFileSize("virtual.bin"), static_cast<int64_t>(store.content.size()));
  EXPECT_EQ(ReadWhole("virtual.bin"), "archived bytes");
  EXPECT_EQ(OpenReadFile(dir / "loose.txt"), kNoHandle);  // the table decides
  // One open for the size query, two for ReadWhole (its own size query and its read). The refused
  // loose.txt returns before the counter.
  EXPECT_EQ(store.opens, 3);
  EXPECT_EQ(store.closes, 3);  // QueryFileSize twice and the released handle
  // This file and the search are left open across the restore, to show which table closes them.
  Handle keep = OpenReadFile("virtual.bin");
  ASSERT_GT(keep, 0);
  FileFindRecord rec;
  Handle s = BeginFileSearch("*", &rec);
  ASSERT_GT(s, 0);
  EXPECT_EQ(rec.name, "virtual.bin");

  RestoreFileFunctions();
  EXPECT_EQ(ReadWhole(dir / "loose.txt"), "loose");
  EXPECT_EQ(OpenReadFile("virtual.bin"), kNoHandle);
  // Handles opened through the replaced table close through it.
  EXPECT_TRUE(ReleaseHandle(keep));
  EXPECT_TRUE(EndFileSearch(s));
  EXPECT_EQ(store.closes, 4);
  EXPECT_EQ(store.findCloses, 1);
  // Cleared only now, because the two closes above still went through the store.
  g_fake = nullptr;
}

TEST(RawFiles, OpenReadAndSearchBypassTheTable) {
  TempFolder dir;
  dir.Write("Archive.zarn", "DXabcdef");
  RawFile* f = OpenRawFile(dir / "ARCHIVE.ZARN");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(RawFileSize(f), 8);
  EXPECT_TRUE(IsRawFileIdle(f));
  char buf[4];
  EXPECT_EQ(ReadRawFile(f, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "DX");
  EXPECT_TRUE(SeekRawFile(f, 6, 0));
  EXPECT_EQ(TellRawFile(f), 6);
  // Position 6 of 8 leaves two bytes, so the request for 4 comes back short and the file is at its
  // end.
  EXPECT_EQ(ReadRawFile(f, buf, 4), 2);
  EXPECT_TRUE(IsRawFileAtEnd(f));
  CloseRawFile(f);
  EXPECT_EQ(OpenRawFile(dir / "missing.zarn"), nullptr);
  FileFindRecord rec;
  RawFind* find = FindFirstRawFile(dir / "*.ZARN", &rec);
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(rec.name, "Archive.zarn");
  EXPECT_EQ(rec.size, 8u);
  // One file matches and the first call already reported it; the search still has to be closed.
  EXPECT_FALSE(FindNextRawFile(find, &rec));
  CloseRawFind(find);
}

TEST(FilePaths, FullPathsUppercaseAndFileTimes) {
  // ".." removes the "b" before it, "." drops out and the backslash separates "d" from "e". Going
  // up from the root stays at the root.
  EXPECT_EQ(MakeFullPath("/a/b/../c/./d\\e"), "/a/c/d/e");
  EXPECT_EQ(MakeFullPath("/.."), "/");
  EXPECT_EQ(MakeFullPath("x\\y"), ReadCurrentFolder() + "/x/y");
  // The three bytes of the character outside ASCII pass through unchanged.
  EXPECT_EQ(UppercaseString("Data/basicdata/\xe6\x97\xa5.dat"), "DATA/BASICDATA/\xe6\x97\xa5.DAT");
  EXPECT_EQ(ConvertFileTime(116444736000000000ull), 0);
  // Ten million ticks make a second, so a day past the zero point gives 86400. A count before that
  // point, such as 5, gives 0 and not a negative time.
  EXPECT_EQ(ConvertFileTime(116444736000000000ull + 10000000ull * 86400), 86400);
  EXPECT_EQ(ConvertFileTime(5), 0);
}

TEST(FilePaths, CurrentFolderChangesWithFoldedCase) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "Game/Save");
  // Kept to go back at the end: the current folder belongs to the process, and the temporary one
  // is not meant to last.
  const std::string before = ReadCurrentFolder();
  ASSERT_TRUE(ChangeCurrentFolder(dir / "GAME\\save"));
  // The system reports the folder with symbolic links resolved, and the temporary path may contain
  // some, so the expected path is resolved as well.
  EXPECT_EQ(ReadCurrentFolder(), std::filesystem::canonical(dir / "Game/Save").string());
  dir.Write("Game/Save/s.sav", "s");
  EXPECT_EQ(ReadWhole("S.SAV"), "s");  // relative to the new current folder
  // A relative path stays relative: ".." is kept and only the names after it take their spelling
  // from disk.
  EXPECT_EQ(ResolveExistingPath("..\\SAVE\\S.sav"), "../Save/s.sav");
  EXPECT_FALSE(ChangeCurrentFolder(dir / "Game/Nope"));
  ASSERT_TRUE(ChangeCurrentFolder(before));
  EXPECT_EQ(ReadCurrentFolder(), before);
}

TEST(FilePaths, CreatePathsReuseExistingFolders) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "Data/Save");
  // The parts that exist take their spelling from disk, "Data/Save"; the rest, "New/f.txt", stays
  // as asked.
  EXPECT_EQ(ResolvePathForCreate(dir / "DATA\\save\\New\\f.txt"), dir / "Data/Save/New/f.txt");
  EXPECT_EQ(ResolvePathForCreate(dir / "data/"), dir / "Data/");
  // Still not found, so working out the path above created no folder.
  EXPECT_EQ(ResolveExistingPath(dir / "data/new"), "");
}

TEST(FilePaths, RenameNoReplaceRefusesAnExistingTarget) {
  TempFolder dir;
  dir.Write("Data/Game.dat", "game");
  dir.Write("Data/Other.dat.broken", "old");
  dir.Write("Data/Other.dat", "other");
  EXPECT_FALSE(RenameNoReplace(dir / "Data/Other.dat", dir / "Data/Other.dat.broken"));
  EXPECT_FALSE(RenameNoReplace(dir / "Data/Other.dat", dir / "data/OTHER.DAT.BROKEN"));  // taken in another case
  // The refused renames must leave both files with their own content.
  EXPECT_EQ(ReadWhole(dir / "Data/Other.dat"), "other");
  EXPECT_EQ(ReadWhole(dir / "Data/Other.dat.broken"), "old");
  // Source and target folder are both matched without regard to case, while the new file name is
  // taken as written.
  EXPECT_TRUE(RenameNoReplace(dir / "data\\game.DAT", dir / "DATA/Game.dat.broken"));
  EXPECT_EQ(ReadWhole(dir / "Data/Game.dat.broken"), "game");
  EXPECT_TRUE(std::filesystem::exists(dir / "Data/Game.dat.broken"));  // kept in the real folder
  EXPECT_EQ(OpenReadFile(dir / "Data/Game.dat"), kNoHandle);
  EXPECT_FALSE(RenameNoReplace(dir / "Data/Missing", dir / "Data/x"));
}

TEST(Locks, SameThreadMayReacquire) {
  Lock* lock = InitLock();
  ASSERT_NE(lock, nullptr);
  AcquireLock(lock);
  // A lock that did not know its owner would block here for ever. Each acquire needs its own
  // release before the lock is destroyed.
  AcquireLock(lock);
  ReleaseLock(lock);
  ReleaseLock(lock);
  // A null lock is accepted by both calls.
  AcquireLock(nullptr);
  ReleaseLock(nullptr);
  DestroyLock(lock);
}

}  // namespace
