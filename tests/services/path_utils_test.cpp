#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue/ui_language.h"
#include "platform/files.h"
#include "platform/system.h"
#include "services/path_utils.h"

#include "tests/support/whole_file.h"

namespace fs = std::filesystem;

namespace {

// The rules' words in English while it lives: their words in both languages
// are the cause table's; these tests name which rule a path breaks.
struct EnglishWhileAlive {
  int32_t language = g_UiLanguage;
  EnglishWhileAlive() { g_UiLanguage = static_cast<int32_t>(UiLanguage::English); }
  ~EnglishWhileAlive() { g_UiLanguage = language; }
};

class TempFolder {
 public:
  TempFolder() {
    std::string templ = (fs::temp_directory_path() / "runner-paths-XXXXXX").string();
    char* made = mkdtemp(templ.data());
    path_ = made ? made : "";
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  const std::string& path() const { return path_; }
  void Write(const std::string& rel, const std::string& content) const {
    fs::path p = fs::path(path_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

 private:
  std::string path_;
};

// Lexical join and fold of a relative path under a base.
std::string JoinLexically(const std::string& base, const std::string& rel) {
  std::string r = rel;
  for (char& c : r) {
    if (c == '\\') c = '/';
  }
  return fs::path(base + "/" + r).lexically_normal().string();
}

TEST(GameFileNames, RefusesEverythingThatCouldLeaveTheFolderOrIsNoFileName) {
  TempFolder dir;
  const char* unsafe[] = {
      "/etc/passwd", "\\Windows\\x", "//server/share", "\\\\server\\share", "C:x", "C:\\x", "c:/x",
      "..", "../a", "..\\a", "a/..", "a/../b", "a\\..\\b", "a/b/..", "./a", "a/./b", ".", "a//b",
      "a\\\\b", "a:b", "a/.\\b", "/", "\\", "a/./", "",
      // A trailing separator: "DataBase.dat/" is no second name of a file.
      "Save/", "BasicData\\DataBase.dat\\",
  };
  for (const char* p : unsafe) {
    SCOPED_TRACE(p);
    std::string path = "untouched";
    EXPECT_FALSE(ResolveGameFileName(p, dir.path() + "/", &path));
    EXPECT_EQ(path, "untouched");
  }
  EXPECT_FALSE(ResolveGameFileName(std::string("a\0/../b", 7), dir.path() + "/", nullptr));
  EXPECT_FALSE(ResolveGameFileName(std::string("a\0b", 3), dir.path() + "/", nullptr));
}

// A refused name says which rule it broke, so the report can name it.
TEST(GameFileNames, ARefusedNameSaysTheRuleItBroke) {
  const EnglishWhileAlive english;
  TempFolder dir;
  fs::create_symlink("/etc", dir.path() + "/out");
  const std::pair<std::string, const char*> cases[] = {
      {"/etc/passwd", "starts with a separator"},
      {"Picture/../../x.png", "\".\" or \"..\" folder name"},
      {"C:\\x.png", "holds \":\""},
      {"a//b.png", "empty folder name"},
      {"Picture/", "empty folder name"},
      {"", "the name is empty"},
      {std::string("a\x01b.png"), "control character"},
      {std::string(256, 'a') + ".png", "longer than 255 bytes"},
      {std::string(4097, 'a'), "longer than 4096 bytes"},
      {"out/passwd", "symbolic link"},
  };
  for (const auto& [name, rule] : cases) {
    SCOPED_TRACE(name.substr(0, 40));
    std::string broken;
    EXPECT_FALSE(ResolveGameFileName(name, dir.path() + "/", nullptr, &broken));
    EXPECT_NE(broken.find(rule), std::string::npos) << broken;
  }
  std::string broken = "stale";
  EXPECT_TRUE(ResolveGameFileName("Picture/x.png", dir.path() + "/", nullptr, &broken));
  EXPECT_EQ(broken, "");
}

TEST(GameFileNames, AcceptsEveryLegalFileName) {
  TempFolder dir;
  const char* safe[] = {
      "Save/a.sav", "Save\\a.sav", "a", "Data/BasicData/Game.dat", "..a", "a.b.c", "Hero..png", "100%.png",
      "%APPDATA%/x", "file..txt", "日本語/ファイル.txt", "a b/c",
  };
  const std::string base = dir.path() + "/";
  for (const char* p : safe) {
    SCOPED_TRACE(p);
    std::string path;
    ASSERT_TRUE(ResolveGameFileName(p, base, &path));
    std::string slashes = p;
    for (char& c : slashes) c = c == '\\' ? '/' : c;
    EXPECT_EQ(path, base + slashes);
    const std::string joined = JoinLexically(dir.path(), p);
    EXPECT_EQ(joined.compare(0, dir.path().size(), dir.path()), 0) << joined;
  }
}

TEST(MakeFolders, CreatesEachFolderAndReturnsTheFileName) {
  TempFolder dir;
  const std::string base = dir.path() + "/";
  const std::string cwd = Platform::ReadCurrentFolder();
  EXPECT_EQ(MakeFoldersForPath("Save\\Sub/deep\\file.sav", base), "file.sav");
  EXPECT_TRUE(fs::is_directory(dir / "Save/Sub/deep"));
  EXPECT_EQ(Platform::ReadCurrentFolder(), cwd);  // current folder unchanged
  // Existing folders are reused in whatever letter case they have.
  EXPECT_EQ(MakeFoldersForPath("SAVE/sub/Other/x.txt", base), "x.txt");
  EXPECT_TRUE(fs::is_directory(dir / "Save/Sub/Other"));
  EXPECT_FALSE(fs::exists(dir / "SAVE"));
  EXPECT_EQ(MakeFoldersForPath("bare.txt", base), "bare.txt");
  EXPECT_EQ(MakeFoldersForPath("a//b/./c.txt", base), "c.txt");
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
}

TEST(MakeFolders, RefusesDrivesAbsolutePathsAndParentSegments) {
  TempFolder dir;
  const std::string base = dir.path() + "/inner/";
  fs::create_directories(base);
  const char* refused[] = {"C:\\x\\f.txt", "C:f.txt", "/tmp/x/f.txt", "\\x\\f.txt", "a/../b/f.txt", "../f.txt", "..\\up\\f"};
  for (const char* p : refused) {
    SCOPED_TRACE(p);
    EXPECT_EQ(MakeFoldersForPath(p, base), "");
  }
  // Nothing was made anywhere.
  EXPECT_TRUE(fs::is_empty(base));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A link in the base that leaves it (or leads nowhere) refuses the whole
// path: nothing is made through it, nor before it. A link that stays inside
// is followed, and the folders go where it leads.
TEST(MakeFolders, MakesNothingThroughALinkThatLeavesTheBase) {
  TempFolder dir;
  const std::string base = dir.path() + "/game/";
  fs::create_directories(base + "real");
  fs::create_directories(dir / "outside");
  fs::create_symlink(dir / "outside", base + "lnk");
  fs::create_symlink(dir / "outside/missing", base + "dangling");
  fs::create_symlink(base + "real", base + "inner");
  Platform::InvalidateFolderCache();
  const char* refused[] = {"lnk/newdir/", "lnk/deep/er/f.txt", "LNK\\sub\\f.txt", "new/../lnk/x/f", "dangling/f.txt",
                           "dangling/sub/f.txt"};
  for (const char* p : refused) {
    SCOPED_TRACE(p);
    EXPECT_EQ(MakeFoldersForPath(p, base), "");
  }
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
  EXPECT_FALSE(fs::exists(dir / "outside/missing"));
  EXPECT_FALSE(fs::exists(base + "new"));
  // Inside the base a link is a folder like any other.
  EXPECT_EQ(MakeFoldersForPath("Inner/made/f.txt", base), "f.txt");
  EXPECT_TRUE(fs::is_directory(base + "real/made"));
  // The base itself may be reached through a link.
  fs::create_symlink(base, dir / "alias");
  EXPECT_EQ(MakeFoldersForPath("via/f.txt", dir / "alias/"), "f.txt");
  EXPECT_TRUE(fs::is_directory(base + "via"));
  // A file stands where a folder would go: nothing is made below it.
  dir.Write("game/plain", "x");
  EXPECT_EQ(MakeFoldersForPath("plain/sub/f.txt", base), "f.txt");
  EXPECT_TRUE(fs::is_regular_file(base + "plain"));
}

TEST(MovieNames, Extensions) {
  const std::pair<const char*, bool> cases[] = {
      {"op.MP4", true}, {"op.Mp4", true}, {"x.avi", true}, {"a.ogv", true}, {"m.MPG", true},
      {"op.mpeg", false}, {"avi", false}, {".avi", true}, {"xavi", false}, {"op.mp3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(IsMovieFileName(c.first), c.second);
  }
}

TEST(ExeFolder, IsTheFolderOfStartWithSlashes) {
  const std::string folder = GetExeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder.find('\\'), std::string::npos);
  EXPECT_EQ(GetExeFolderW().size(), folder.size());  // ASCII build folders
  SetExeFolder("/games\\demo");
  EXPECT_EQ(GetExeFolder(), "/games/demo/");
  SetExeFolder(folder);
  EXPECT_EQ(GetExeFolder(), folder);
}

TEST(MyGames, ExpandsOnlyALeadingMarker) {
  const std::string docs = Platform::DocumentsFolder();
  // Without the marker at the start: unchanged, or the executable's folder.
  EXPECT_EQ(ExpandMyGamesPath("x<<MYGAMES>>/a", "T", 0), "x<<MYGAMES>>/a");
  EXPECT_EQ(ExpandMyGamesPath("x<<MYGAMES>>/a", "T", 2), "x<<MYGAMES>>/a");
  EXPECT_EQ(ExpandMyGamesPath("Save/a", "T", 1), GetExeFolder());
  EXPECT_EQ(ExpandMyGamesPath("Save/a", "T", 4), "");
  if (docs.empty()) GTEST_SKIP() << "no documents folder on this system";
  const std::string f = docs + "/My Games/AB/";
  EXPECT_EQ(ExpandMyGamesPath("<<MYGAMES>>Save/a.sav", "A/B", 0), f + "Save/a.sav");
  EXPECT_EQ(ExpandMyGamesPath("<<MYGAMES>>Save/a.sav", "A\\B", 1), f);
  EXPECT_EQ(ExpandMyGamesPath("<<MYGAMES>>Save/a.sav", "A/B", 2), "Save/a.sav");
  EXPECT_EQ(ExpandMyGamesPath("<<MYGAMES>>Save/a.sav", "A/B", 4), "1");
  EXPECT_EQ(ExpandMyGamesPath("<<MYGAMES>>Save/a.sav", "A/B", 3), "");
  EXPECT_EQ(ExpandMyGamesPath("<<MYGAMES>>x", "", 1), docs + "/My Games/");
}

// A name of many markers, each becoming the documents folder and a long
// title, is built only one byte past the longest path an event may name:
// the path rule refuses it there as too long, as it refused the whole
// expansion (100,000 markers and a title of 1,000 bytes built ~100 MB).
TEST(MyGames, ANameOfManyMarkersIsBuiltOnlyOneBytePastTheLongestPath) {
  const std::string docs = Platform::DocumentsFolder();
  if (docs.empty()) GTEST_SKIP() << "no documents folder on this system";
  const std::string title(1000, 'T');
  const std::string folder = docs + "/My Games/" + title + "/";
  const EnglishWhileAlive english;
  struct Case {
    int markers;
    size_t size;  // of the expansion
  };
  const Case cases[] = {{1, folder.size() + 5}, {3, 3 * folder.size() + 5}, {100000, 4097}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markers);
    std::string name;
    for (int i = 0; i < c.markers; ++i) name += "<<MYGAMES>>";
    name += "a.png";
    const std::string expanded = ExpandMyGamesPath(name, title, 0);
    ASSERT_EQ(expanded.size(), c.size);
    EXPECT_EQ(expanded.compare(0, folder.size(), folder), 0);
    std::string path, rule;
    if (c.size > 4096) {
      EXPECT_FALSE(ResolveGameFileName(expanded, "/", &path, &rule));
      EXPECT_EQ(rule, "the path is longer than 4096 bytes");
    }
  }
}

TEST(MoveFolder, MovesFilesAndFoldersReplacingExistingOnes) {
  TempFolder dir;
  dir.Write("Data/_NetDownloadData/Game.dat", "new game");
  dir.Write("Data/_NetDownloadData/Map/m1.mps", "map one");
  dir.Write("Data/_NetDownloadData/.hidden", "stays");
  dir.Write("Data/game.dat", "old game");
  dir.Write("Data/MAP/keep.mps", "keep");
  EXPECT_EQ(MoveFolderContents(dir / "data/_netdownloaddata", dir / "Data"), 1);
  EXPECT_EQ(ReadWholeFile(dir / "Data/game.dat"), "new game");  // the existing name was replaced
  EXPECT_FALSE(fs::exists(dir / "Data/Game.dat"));
  EXPECT_EQ(ReadWholeFile(dir / "Data/MAP/m1.mps"), "map one");  // merged into the existing folder
  EXPECT_EQ(ReadWholeFile(dir / "Data/MAP/keep.mps"), "keep");
  EXPECT_FALSE(fs::exists(dir / "Data/_NetDownloadData/Game.dat"));
  EXPECT_FALSE(fs::exists(dir / "Data/_NetDownloadData/Map"));
  EXPECT_EQ(ReadWholeFile(dir / "Data/_NetDownloadData/.hidden"), "stays");
  // A long path is moved whole.
  std::string deep = "L";
  for (int i = 0; i < 30; ++i) deep += "/folder_with_a_long_name_" + std::to_string(i);
  dir.Write("src/" + deep + "/f.txt", "deep");
  EXPECT_EQ(MoveFolderContents(dir / "src", dir / "dst"), 1);
  EXPECT_EQ(ReadWholeFile(dir / ("dst/" + deep + "/f.txt")), "deep");
}

TEST(MoveFolder, RefusesSameFolderMissingSourceAndTargetInsideSource) {
  TempFolder dir;
  dir.Write("Src/a.txt", "a");
  EXPECT_EQ(MoveFolderContents(dir / "Src", dir / "SRC"), 0);
  EXPECT_EQ(MoveFolderContents(dir / "Src", dir / "src/"), 0);
  EXPECT_EQ(MoveFolderContents(dir / "Src", dir / "Src/Inner"), 0);
  EXPECT_EQ(MoveFolderContents(dir / "Missing", dir / "Out"), 0);
  EXPECT_EQ(MoveFolderContents("", dir / "Out"), 0);
  EXPECT_EQ(ReadWholeFile(dir / "Src/a.txt"), "a");
  EXPECT_FALSE(fs::exists(dir / "Src/Inner"));
  EXPECT_FALSE(fs::exists(dir / "Out"));
}

TEST(MoveFolder, SymbolicLinksAreMovedAsLinksNeverFollowed) {
  TempFolder dir;
  dir.Write("outside/secret.txt", "secret");
  dir.Write("src/plain.txt", "plain");
  fs::create_directory_symlink(dir / "outside", dir / "src/linkdir");
  fs::create_symlink(dir / "outside/secret.txt", dir / "src/linkfile");
  // A link in the target must not be written through either.
  dir.Write("dst/x", "");
  fs::create_symlink(dir / "outside/secret.txt", dir / "dst/plain.txt");
  EXPECT_EQ(MoveFolderContents(dir / "src", dir / "dst"), 1);
  EXPECT_EQ(ReadWholeFile(dir / "outside/secret.txt"), "secret");  // untouched
  EXPECT_TRUE(fs::exists(dir / "outside/secret.txt"));
  EXPECT_TRUE(fs::is_symlink(dir / "dst/linkdir"));
  EXPECT_EQ(fs::read_symlink(dir / "dst/linkdir"), fs::path(dir / "outside"));
  EXPECT_TRUE(fs::is_symlink(dir / "dst/linkfile"));
  EXPECT_FALSE(fs::is_symlink(dir / "dst/plain.txt"));
  EXPECT_EQ(ReadWholeFile(dir / "dst/plain.txt"), "plain");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "src/linkdir")));
  // A source that is itself a link is refused.
  fs::create_directory_symlink(dir / "outside", dir / "srclink");
  EXPECT_EQ(MoveFolderContents(dir / "srclink", dir / "dst2"), 0);
  EXPECT_TRUE(fs::exists(dir / "outside/secret.txt"));
}

TEST(TextFiles, LineFeedsAreWrittenAsCrLf) {
  TempFolder dir;
  fs::create_directories(dir / "Logs");
  ASSERT_TRUE(WriteTextFile("a\nb\r\nc\n", dir / "logs/out.txt"));
  EXPECT_EQ(ReadWholeFile(dir / "Logs/out.txt"), "a\r\nb\r\r\nc\r\n");
  ASSERT_TRUE(WriteTextFile(std::string("x\0y", 3), dir / "Logs/OUT.txt"));  // the same file, emptied
  EXPECT_EQ(ReadWholeFile(dir / "Logs/out.txt"), "x");
  EXPECT_FALSE(fs::exists(dir / "Logs/OUT.txt"));
}

TEST(TextFiles, FailureShowsTheWriteErrorBox) {
  TempFolder dir;
  Platform::ClearRecordedMessageBoxes();
  const std::string name = dir / "no/such/folder/f.txt";
  EXPECT_FALSE(WriteTextFile("text", name));
  const auto& boxes = Platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].buttons, Platform::MessageBoxButtons::Ok);
  // The file name is filled into the message; the caption is not empty.
  const std::u16string wideName(name.begin(), name.end());
  EXPECT_NE(boxes[0].text.find(wideName), std::u16string::npos);
  EXPECT_FALSE(boxes[0].caption.empty());
  Platform::ClearRecordedMessageBoxes();
}

TEST(Clipboard, EmptyTextIsRefusedAndTextRoundTrips) {
  EXPECT_FALSE(SetClipboardText(""));
  if (!SetClipboardText("日本 text")) GTEST_SKIP() << "no clipboard here";
  EXPECT_EQ(GetClipboardText(), u"日本 text");
  // Text that ends at once (a NUL first) is as empty: refused, the
  // clipboard keeps what it held.
  EXPECT_FALSE(SetClipboardText(std::string("\0after", 6)));
  EXPECT_EQ(GetClipboardText(), u"日本 text");
}

// A cache keeps one copy of each file: every spelling of a loose file
// (letter case, "\") has the file's one key, while two loose files whose
// names differ only in letter case are two files with two keys. A name
// with no file behind it (an archive member) is keyed by its folded form.
TEST(FileCacheKeys, OneKeyPerFileWhateverTheSpelling) {
  TempFolder dir;
  dir.Write("Pic/Sheet.png", "sheet");
  dir.Write("Two/a.png", "small a");
  dir.Write("Two/A.png", "capital A");
  const std::string sheet = FileCacheKey(dir / "Pic/Sheet.png");
  for (const char* spelling : {"pic/SHEET.png", "PIC\\sheet.PNG", "Pic\\Sheet.png"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(FileCacheKey(dir / spelling), sheet);
  }
  EXPECT_NE(FileCacheKey(dir / "Two/a.png"), FileCacheKey(dir / "Two/A.png"));
  EXPECT_NE(FileCacheKey(dir / "Two/a.png"), sheet);
  EXPECT_EQ(FileCacheKey("Data\\Map\\Town.MPS"), "data/map/town.mps");
  EXPECT_EQ(FileCacheKey("data/map/town.mps"), "data/map/town.mps");
}

}  // namespace

namespace {

TEST(ExeFolder, GuardMakesTheExecutablesFolderCurrentAgain) {
  TempFolder dir;
  fs::create_directories(dir / "Other");
  const std::string exe = GetExeFolder();
  {
    CurrentFolderGuard guard;
    ASSERT_TRUE(Platform::ChangeCurrentFolder(dir / "other"));
    EXPECT_NE(Platform::ReadCurrentFolder() + "/", exe);
  }
  EXPECT_EQ(Platform::ReadCurrentFolder() + "/", exe);
}

}  // namespace
