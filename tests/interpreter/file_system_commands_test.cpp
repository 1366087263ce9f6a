// The file operation command (1000) and the system commands (1001, 1002,
// 10001): screen saves, folders, copies and deletes through the one
// resolver and writer, the frame wait, restarts, the stop request and the
// map settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalogue/ui_language.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/saves/save_manager.h"
#include "interpreter/program_control.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;
using gamefiles::CommandListBuilder;

// Runs one file or system command at a time through the real interpreter and checks what it leaves
// on disk, in the error reports or in globals. File and System both go through Run, which puts the
// command into a one-line list and runs it for one frame. SetUp points the resolver at the test's
// game folder and places a second folder beside it, so it has to finish before a command runs.
// Error reports pile up within a test, so tests that count them per row clear them first.
constexpr int32_t kJpeg = 0, kFolder = 1, kCopy = 2, kDelete = 3, kPng = 4, kWait = 5;
constexpr int32_t kRestart = 14, kCreateFolder = 16, kSystemJpeg = 17, kSystemCopy = 18, kMapSetting = 20;
// The first line of the refusal report, compared in full. It says that files cannot be written or
// read outside the game folder and that "./" cannot be used either.
constexpr const char* kOutside = "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";

// Takes the program's place while a test runs, so a restart is counted and a wait is stored as
// received, sign included, instead of being carried out.
class RecordingProgramControl : public ProgramControlAccess {
 public:
  void AddFrameWait(int32_t ms) override { waits.push_back(ms); }
  void RestartProgram() override { ++restarts; }
  std::vector<int32_t> waits;
  int restarts = 0;
};

class FileSystemCommandsTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(2, MakeCommonEvent({})));
    SetExeFolder(folder_ + "/");
    g_ExeFolder = GetExeFolder();  // as the start sets it
    g_DataFolder = "Data/";
    g_ScreenWidth = 32;
    g_ScreenHeight = 24;
    Platform::Internal::ResizeBackBuffer(32, 24);
    // The sibling's path begins with the game folder's whole path. A check that compared leading
    // characters without the closing slash would take it for a path inside.
    outside_ = folder_ + "-outside";
    fs::create_directories(outside_);
    // The witness file: a refused operation must leave this text as it is. The temporary stream
    // closes at the end of the statement, so the text is on disk before a command runs.
    std::ofstream(outside_ + "/secret.txt") << "secret";
    SetProgramControlAccess(&control_);
    // The tile table and the reload request are globals that outlive a test, and the tests below
    // check exact sizes and counts, so both start from nothing.
    g_ObjectTileSettings.clear();
    g_TileRendererReloadRequest = 0;
  }
  void TearDown() override {
    // The registered pointer leads to a member of this fixture, so it is taken back before the
    // fixture is destroyed.
    SetProgramControlAccess(nullptr);
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(outside_, ec);
    SetExeFolder("");
    g_ObjectTileSettings.clear();
    InterpreterTest::TearDown();
  }
  // The line's numbers are the command code, the operation and the amount, in that order. The
  // context is new for each call, so a wait left by one command cannot hold back the next. The two
  // -1 mean that the lines belong to no map event and no common event.
  void Run(int32_t code, int32_t op, std::vector<std::string> strings, int32_t amount = 0) {
    auto lines = CommandListBuilder().Add(0, {code, op, amount}, std::move(strings)).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  }
  void File(int32_t op, std::vector<std::string> strings, int32_t amount = 0) {
    Run(EventCommandCode::FileOperation, op, std::move(strings), amount);
  }
  // System commands get a single text, so an operation with two operands carries both in it, as in
  // "save/a.dat>>backup/b.dat".
  void System(int32_t op, const std::string& text) { Run(EventCommandCode::SystemCommand, op, {text}); }
  // A file that cannot be opened reads as an empty string, so a match with some expected text also
  // proves that the file exists.
  std::string Text(const std::string& rel) const {
    std::ifstream in(folder_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Writes straight to disk, past the commands under test, so it can also fill the Data folder,
  // where the delete command is refused.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(folder_ + "/" + rel).parent_path());
    std::ofstream(folder_ + "/" + rel, std::ios::binary) << text;
  }
  std::string OutsideText() const {
    std::ifstream in(outside_ + "/secret.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  RecordingProgramControl control_;
  std::string outside_;
};

TEST_F(FileSystemCommandsTest, ScreenSavesWritePngAndJpegFilesInNewFolders) {
  File(kPng, {"SS/shot.png"});
  // Backslashes count as separators: the file is expected at SS/deep/shot.jpg, with the missing
  // folder made on the way.
  File(kJpeg, {"SS\\deep\\shot.jpg"});
  System(kSystemJpeg, "SS/system.jpg");
  // The leading bytes show the real format, whatever the file's extension. For a missing file
  // substr(0, 4) of the empty text is empty too, so the check fails without throwing.
  EXPECT_EQ(Text("SS/shot.png").substr(0, 4), "\x89PNG");
  EXPECT_EQ(Text("SS/deep/shot.jpg").substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(Text("SS/system.jpg").substr(0, 2), "\xFF\xD8");
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(FileSystemCommandsTest, FoldersCopiesAndDeletesStayInsideTheGameFolder) {
  File(kFolder, {"A/B/C"});
  EXPECT_TRUE(fs::is_directory(folder_ + "/A/B/C"));
  Write("save/a.dat", "data");
  File(kCopy, {"save/a.dat", "backup/a.dat"});
  EXPECT_EQ(Text("backup/a.dat"), "data");
  System(kSystemCopy, "save/a.dat>>backup/b.dat");
  EXPECT_EQ(Text("backup/b.dat"), "data");
  System(kCreateFolder, "One");
  EXPECT_TRUE(fs::is_directory(folder_ + "/One"));
  File(kDelete, {"backup/a.dat"});
  EXPECT_FALSE(fs::exists(folder_ + "/backup/a.dat"));
  EXPECT_TRUE(RecordedErrorReports().empty());

  // A missing source: the copy report with the system's error number 2,
  // and the target as it was.
  File(kCopy, {"save/missing.dat", "backup/b.dat"});
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line2, "save/missing.dat => backup/b.dat   / Error 2");
  EXPECT_EQ(Text("backup/b.dat"), "data");
}

// Each row: a path that would reach outside the game folder.
TEST_F(FileSystemCommandsTest, PathsLeavingTheGameFolderAreRefusedByEveryOperation) {
  // Climbs out of the game folder and down into its sibling, so the path leads to a file that
  // really exists and could be damaged.
  const std::string rel = "../" + fs::path(outside_).filename().string() + "/secret.txt";
  // A link inside the game folder that leads outside.
  fs::create_symlink(outside_, folder_ + "/link");
  for (const std::string& path : {rel, outside_ + "/secret.txt", std::string("C:/secret.txt"),
                                  std::string("link/secret.txt")}) {
    SCOPED_TRACE(path);
    ClearRecordedErrorReports();
    // The test writes no Data/x.txt, yet the report expected is the one about leaving the folder,
    // so the refused target has to win over the missing source.
    File(kCopy, {"Data/x.txt", path});
    File(kDelete, {path});
    File(kPng, {path});
    // Counted before the system commands run: one report each for the copy, the delete and the
    // screen save. For the two system operations below, only the untouched witness file is
    // checked.
    EXPECT_EQ(RecordedErrorReports().size(), 3u);
    for (const auto& report : RecordedErrorReports()) EXPECT_EQ(report.line1, kOutside);
    System(kSystemCopy, "Data/x.txt>>" + path);
    System(kSystemJpeg, path);
    EXPECT_EQ(OutsideText(), "secret");
  }
}

TEST_F(FileSystemCommandsTest, DeletesInTheDataFolderOrThroughLinksLeadingOutAreRefused) {
  // The Data folder is protected in any of these spellings, so the comparison must ignore case.
  for (const char* path : {"Data/x.txt", "data/x.txt", "DATA/X.TXT"}) {
    ClearRecordedErrorReports();
    Write("Data/x.txt", "x");
    File(kDelete, {path});
    ASSERT_EQ(RecordedErrorReports().size(), 1u) << path;
    // A different text from kOutside, because the path does lie inside the game folder. It says
    // that operations in the Data folder, and paths with "../" or "./", are not allowed.
    EXPECT_EQ(RecordedErrorReports()[0].line1, "Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。");
    EXPECT_EQ(Text("Data/x.txt"), "x");
  }
  // A link inside the folder is removed as itself; its target stays. A
  // link that leads outside is refused by the resolver.
  Write("inner.txt", "inner");
  fs::create_symlink(folder_ + "/inner.txt", folder_ + "/inner-link");
  File(kDelete, {"inner-link"});
  // symlink_status looks at the link itself. A plain exists follows it, and would also say false
  // if the delete had removed the target and left the link dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ + "/inner-link")));
  EXPECT_EQ(Text("inner.txt"), "inner");
  fs::create_symlink(outside_ + "/secret.txt", folder_ + "/pointer");
  ClearRecordedErrorReports();
  File(kDelete, {"pointer"});
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, kOutside);
  EXPECT_EQ(OutsideText(), "secret");
}

TEST_F(FileSystemCommandsTest, TheFrameWaitAndBothRestartsGoThroughTheProgram) {
  File(kWait, {}, 500);
  // A negative amount must arrive unchanged, neither clamped nor dropped.
  File(kWait, {}, -200);
  EXPECT_EQ(control_.waits, (std::vector<int32_t>{500, -200}));
  Run(EventCommandCode::RestartGame, 0, {});
  System(kRestart, "");
  EXPECT_EQ(control_.restarts, 2);
  // Numbers next to the handled operations must not restart the program, so the count stays at 2.
  for (int32_t other : {13, 15, 19, 21}) System(other, "x");
  EXPECT_EQ(control_.restarts, 2);
}

TEST_F(FileSystemCommandsTest, StopForegroundAsksTheForegroundOnlyWhileItRuns) {
  Run(EventCommandCode::StopForegroundEvent, 0, {});
  EXPECT_EQ(g_StopForegroundRequest, 0);
  auto lines = CommandListBuilder().Add(0, {EventCommandCode::Wait, 100}).Build();
  // Starting the list is enough to make the foreground busy. Run uses a context of its own, so the
  // foreground gets no frame that would take up the request before it is checked.
  ForegroundContext().Start(lines, -1, -1);
  Run(EventCommandCode::StopForegroundEvent, 0, {});
  EXPECT_EQ(g_StopForegroundRequest, 1);
}

TEST_F(FileSystemCommandsTest, MapSettingsFillTheObjectTileTable) {
  System(kMapSetting, "RESET");
  // The text reads file=>object,offsetX,offsetY/frames,period. The entry is the object number plus
  // one, so object 5 fills entry 6 and the table grows to 7.
  System(kMapSetting, "tree.png=>5,0,-16/4,10");
  ASSERT_EQ(g_ObjectTileSettings.size(), 7u);
  EXPECT_EQ(g_ObjectTileSettings[6].imageFile, "tree.png");
  EXPECT_EQ(g_ObjectTileSettings[6].offsetX, 0);
  EXPECT_EQ(g_ObjectTileSettings[6].offsetY, -16);
  EXPECT_EQ(g_ObjectTileSettings[6].frames, 4);
  EXPECT_EQ(g_ObjectTileSettings[6].period, 10);
  EXPECT_EQ(g_TileRendererReloadRequest, 1);

  g_TileRendererReloadRequest = 0;
  // Object 0 is ignored silently: the table keeps its size, no reload is requested, and the report
  // count further down has no room for one.
  System(kMapSetting, "x.png=>0,1,2/3,4");
  EXPECT_EQ(g_ObjectTileSettings.size(), 7u);
  EXPECT_EQ(g_TileRendererReloadRequest, 0);
  // Without the part after the slash, frames and period both become 1. Object 3 lands in entry 4,
  // inside the existing table.
  System(kMapSetting, "x.png=>3,1,2");
  EXPECT_EQ(g_ObjectTileSettings[4].offsetX, 1);
  EXPECT_EQ(g_ObjectTileSettings[4].offsetY, 2);
  EXPECT_EQ(g_ObjectTileSettings[4].frames, 1);
  EXPECT_EQ(g_ObjectTileSettings[4].period, 1);
  System(kMapSetting, "no arrow");
  System(kSystemCopy, "no separator");
  ASSERT_EQ(RecordedErrorReports().size(), 2u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "[MapSetting Error] Not found \"=>\"");
  EXPECT_EQ(RecordedErrorReports()[1].line1, "[Copy Error] Not found \">>\"");
  System(kMapSetting, "RESET");
  EXPECT_TRUE(g_ObjectTileSettings.empty());
}

// Test play's boxes of a folder that could not be made (a file stands at
// its name) and of a map setting naming a tile past the last, in the
// game's language.
TEST_F(FileSystemCommandsTest, TestPlaysFolderAndTileBoxesSpeakTheGamesLanguage) {
  // A plain file holds the name, so making a folder called Taken has to fail. The last checks make
  // sure the file kept its text.
  Write("Taken", "a file, not a folder");
  const int32_t testPlay = g_TestPlay, language = g_UiLanguage;
  g_TestPlay = 1;
  struct Case {
    UiLanguage language;
    const char* folder;
    const char* tile;
  };
  const Case cases[] = {
      {UiLanguage::Japanese, "[System] フォルダーを作成できませんでした", "[MapSetting Error] タイル番号が範囲外です"},
      {UiLanguage::English, "[System] CreateFolder failed", "[MapSetting Error] Tile number out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    g_UiLanguage = static_cast<int32_t>(c.language);
    ClearRecordedErrorReports();
    System(kCreateFolder, "Taken");
    // Object 200000 must be refused before the table grows to hold it, which is why the table is
    // expected to be empty at the end.
    System(kMapSetting, "x.png=>200000,0,0/1,1");
    ASSERT_EQ(RecordedErrorReports().size(), 2u);
    EXPECT_EQ(RecordedErrorReports()[0].line1, c.folder);
    EXPECT_EQ(RecordedErrorReports()[0].line2, "Taken");
    EXPECT_EQ(RecordedErrorReports()[1].line1, c.tile);
  }
  g_TestPlay = testPlay;
  g_UiLanguage = language;
  EXPECT_EQ(Text("Taken"), "a file, not a folder");
  EXPECT_TRUE(g_ObjectTileSettings.empty());
}

// A setting for the object right after the last one grows the lists by one
// entry; both settings stay whole.
TEST_F(FileSystemCommandsTest, MapSettingsForConsecutiveObjectsGrowTheLists) {
  System(kMapSetting, "RESET");
  // Object 1 goes to entry 2, so the size becomes 3; object 2 then needs entry 3 and size 4.
  System(kMapSetting, "a=>1,0,0/1,1");
  ASSERT_EQ(g_ObjectTileSettings.size(), 3u);
  System(kMapSetting, "b=>2,4,8/3,5");
  ASSERT_EQ(g_ObjectTileSettings.size(), 4u);
  struct Entry {
    const char* file;
    // Entries 0 and 1 were named by no setting and hold the filler values: no file, no offset, and
    // one frame with period one.
    int32_t x, y, frames, period;
  } expected[] = {{"", 0, 0, 1, 1}, {"", 0, 0, 1, 1}, {"a", 0, 0, 1, 1}, {"b", 4, 8, 3, 5}};  // counts at least 1
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const ObjectTileSetting& s = g_ObjectTileSettings[k];
    EXPECT_EQ(s.imageFile, expected[k].file);
    EXPECT_EQ(s.offsetX, expected[k].x);
    EXPECT_EQ(s.offsetY, expected[k].y);
    EXPECT_EQ(s.frames, expected[k].frames);
    EXPECT_EQ(s.period, expected[k].period);
  }
  // A setting for an object already in the lists leaves their size.
  System(kMapSetting, "c=>1,0,0/1,1");
  EXPECT_EQ(g_ObjectTileSettings.size(), 4u);
  EXPECT_EQ(g_ObjectTileSettings[2].imageFile, "c");
  EXPECT_EQ(g_ObjectTileSettings[3].imageFile, "b");
}

// Makes a file impossible to delete: the immutable attribute where the
// process may set it (root included), else a read-only folder (which root
// ignores). False when neither holds here.
class UndeletableFile {
 public:
  explicit UndeletableFile(const std::string& path) : path_(path) {
    // Tried first because it stops root as well. It fails where the process lacks the privilege or
    // the file system has no such attribute.
    if (SetImmutable(true)) {
      immutable_ = true;
    } else if (::geteuid() != 0) {
      // Deleting a file needs write permission on its folder, not on the file, so the folder is
      // what gets locked.
      folder_ = fs::path(path).parent_path().string();
      readOnly_ = ::chmod(folder_.c_str(), 0555) == 0;
    }
  }
  ~UndeletableFile() { Release(); }
  bool Holds() const { return immutable_ || readOnly_; }
  // Clears both flags after undoing them, so a second call, such as the destructor's after an
  // explicit one, does nothing.
  void Release() {
    if (immutable_) SetImmutable(false);
    if (readOnly_) ::chmod(folder_.c_str(), 0755);
    immutable_ = readOnly_ = false;
  }

 private:
  bool SetImmutable(bool on) {
    // Read access is enough for the attribute calls, and an immutable file could not be opened for
    // writing when the attribute has to come off again.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first, so that setting or clearing one bit leaves the file's
    // other attributes alone.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  std::string path_, folder_;
  bool immutable_ = false, readOnly_ = false;
};

TEST_F(FileSystemCommandsTest, ASaveIsForgottenOnlyOnceItsFileIsReallyDeleted) {
  // 2000000 + n names variable n, so 2000005 is variable 5. Variables 8 and 9 only carry values
  // into and out of the commands.
  constexpr int32_t kSlot = 1, kValueId = 2000005, kReadInto = 9, kWriteFrom = 8;
  auto runLine = [](std::vector<int32_t> args) {
    auto lines = CommandListBuilder().Add(0, std::move(args)).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  };
  // The value the save of slot 1 holds in variable 5, read into variable 9.
  auto readSaved = [&] {
    // Overwrites the earlier result, so a read that stores nothing returns -77 and not a leftover
    // 4321.
    SetVar(kReadInto, -77);
    runLine({EventCommandCode::ReadSaveFileValue, 2000000 + kReadInto, kSlot, kValueId});
    return Var(kReadInto);
  };
  // What a read gives without a save is measured here, not assumed. It must differ from 4321, or
  // the final check would prove nothing.
  const int32_t noSave = readSaved();
  SetVar(kWriteFrom, 4321);
  runLine({EventCommandCode::WriteSaveFileValue, 2000000 + kWriteFrom, kSlot, kValueId});
  // A written value may still be pending; the delete needs a real file to act on.
  ASSERT_TRUE(FlushPendingSaves());
  const std::string file = folder_ + "/Save/SaveData01.sav";
  ASSERT_TRUE(fs::exists(file));
  ASSERT_EQ(readSaved(), 4321);
  ASSERT_NE(noSave, 4321);
  {
    // Lives only in this block: at its end the lock is lifted, and the second delete below can
    // succeed.
    UndeletableFile guard(file);
    if (!guard.Holds()) GTEST_SKIP() << "this system lets no file be made undeletable";
    File(kDelete, {"Save/SaveData01.sav"});
    ASSERT_TRUE(fs::exists(file)) << "the delete was meant to fail";
    // The file is still there, and so is what the game knows of it.
    EXPECT_EQ(readSaved(), 4321);
  }
  // The lower-case spelling must find SaveData01.sav on disk and also the save the game remembers
  // for slot 1.
  File(kDelete, {"save/savedata01.sav"});
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(readSaved(), noSave);
}

// A save under "<<MYGAMES>>" that the file command deletes is gone for the
// game as one under Save/ is: a read gives what a missing file gives, and
// the next value written starts a new file instead of bringing the deleted
// one back. The names may be spelled differently by the two commands.
TEST_F(FileSystemCommandsTest, ADeletedSaveUnderMyGamesIsForgotten) {
  // Moves the user's folders under outside_, so the test stays away from the real home and
  // TearDown removes what it made. It also places the saves outside the game folder, where
  // "<<MYGAMES>>" paths are still allowed.
  ScopedEnvironment home("HOME", outside_ + "/home");
  ScopedEnvironment config("XDG_CONFIG_HOME", outside_ + "/config");
  if (g_BasicGameData.strings.empty()) g_BasicGameData.strings.resize(1);
  g_BasicGameData.strings[0] = "Quest";
  const std::string base = outside_ + "/home/Documents/My Games/Quest/";
  // The save is chosen by a string variable here: its id stands where the test above passes the
  // slot number, and its text is the file name.
  constexpr int32_t kName = kStr0 + 1, kValueId = 2000005, kOtherValueId = 2000006, kReadInto = 9, kWriteFrom = 8;
  auto runLine = [](std::vector<int32_t> args) {
    auto lines = CommandListBuilder().Add(0, std::move(args)).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  };
  // The rows pair the name used for saving with the one used for deleting: identical, with an
  // extra slash and other case, with a backslash, and without a subfolder.
  struct Case {
    const char* saveName;
    const char* deleteName;
    const char* file;
  } cases[] = {
      {"<<MYGAMES>>Save/A.sav", "<<MYGAMES>>Save/A.sav", "Save/A.sav"},
      {"<<MYGAMES>>Save/B.sav", "<<MYGAMES>>/save/b.sav", "Save/B.sav"},
      {"<<MYGAMES>>Save\\C.sav", "<<MYGAMES>>save/c.sav", "Save/C.sav"},
      {"<<MYGAMES>>D.sav", "<<MYGAMES>>D.sav", "D.sav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saveName);
    g_Variables.SetString(kName, nullptr, c.saveName);
    auto read = [&](int32_t id) {
      SetVar(kReadInto, -77);
      runLine({EventCommandCode::ReadSaveFileValue, 2000000 + kReadInto, kName, id});
      return Var(kReadInto);
    };
    // A fatal assertion needs a function that returns nothing and leaves only that function, here
    // the lambda.
    auto write = [&](int32_t id, int32_t value) {
      SetVar(kWriteFrom, value);
      runLine({EventCommandCode::WriteSaveFileValue, 2000000 + kWriteFrom, kName, id});
      ASSERT_TRUE(FlushPendingSaves());
    };
    const int32_t noSave = read(kValueId);
    write(kValueId, 4321);
    ASSERT_TRUE(fs::exists(base + c.file));
    ASSERT_EQ(read(kValueId), 4321);
    ASSERT_NE(noSave, 4321);
    File(kDelete, {c.deleteName});
    EXPECT_FALSE(fs::exists(base + c.file));
    EXPECT_EQ(read(kValueId), noSave);
    // Writes a different value on purpose: if the deleted save were still in memory, this write
    // would put its 4321 back on disk.
    write(kOtherValueId, 1);
    EXPECT_EQ(read(kOtherValueId), 1);
    EXPECT_EQ(read(kValueId), noSave);
    // With the memory dropped, the next read has to come from the flushed file, which must not
    // contain the old value either.
    g_SaveManager.Clear();  // what a restart knows: only the file
    EXPECT_EQ(read(kValueId), noSave);
  }
}

}  // namespace
