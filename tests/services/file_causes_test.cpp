// The cause lines of failed writes as the player reads them: the failed
// write's own error names a full disk (the writer's fault seam and its
// free-space check), a used-up quota, the file-size limit and a read-only
// medium; what stands in the way is named where the error does not say it;
// both in the game's language. And the error log that cannot be written
// is said on standard error, once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/ui_language.h"
#include "services/error_report.h"
#include "services/file_causes.h"
#include "services/file_writer.h"
#include "services/path_utils.h"

namespace fs = std::filesystem;

namespace {

class FileCausesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "runner-causes-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    game_ = fs::canonical(templ).string() + "/";
    language_ = g_UiLanguage;
  }
  void TearDown() override {
    SetFileWriteFaultForTesting(-1);
    SetFileWriterFreeSpaceFunction(nullptr);
    g_UiLanguage = language_;
    std::error_code ec;
    fs::remove_all(game_, ec);
  }
  // The cause line of a write of "settings" to relative that is expected to
  // fail, in English (1) or Japanese (0).
  std::string CauseOfFailedWrite(const std::string& relative, int32_t language) {
    g_UiLanguage = language;
    EXPECT_NE(WriteWholeFileAtomically(game_ + relative, std::string("settings")), FileWriteResult::Ok);
    return WriteFailureCauseLine(relative, game_ + relative);
  }
  std::string game_;
  int32_t language_ = 0;
};

TEST_F(FileCausesTest, TheFailedWritesOwnErrorIsNamedInTheGamesLanguage) {
  struct Case {
    const char* name;
    void (*fault)();
    const char* english;   // after "Game.ini cannot be written: "; "@" is the game folder
    const char* japanese;  // after "Game.iniに書き込めません："
  };
  const Case cases[] = {
      {"the disk fills while the bytes are written", [] { SetFileWriteFaultForTesting(3); },
       "the disk is full: there is no room for @Game.ini", "ディスクがいっぱいで、@Game.ini を書き込む空きがありません"},
      {"the free space is below the file's size", [] { SetFileWriterFreeSpaceFunction([](const std::string&) -> int64_t { return 2; }); },
       "the disk is full: there is no room for @Game.ini", "ディスクがいっぱいで、@Game.ini を書き込む空きがありません"},
  };
  auto withFolder = [&](std::string text) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) text.replace(at, 1, game_);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(game_ + "Game.ini") << "old";
    c.fault();
    EXPECT_EQ(CauseOfFailedWrite("Game.ini", 1), "Game.ini cannot be written: " + withFolder(c.english));
    EXPECT_EQ(LastFileWriteError(), ENOSPC);
    EXPECT_EQ(CauseOfFailedWrite("Game.ini", 0), "Game.iniに書き込めません：" + withFolder(c.japanese));
    SetFileWriteFaultForTesting(-1);
    SetFileWriterFreeSpaceFunction(nullptr);
    // The old file is kept, and a write that goes well leaves no error.
    std::ifstream in(game_ + "Game.ini");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_EQ(WriteWholeFileAtomically(game_ + "Game.ini", std::string("new")), FileWriteResult::Ok);
    EXPECT_EQ(LastFileWriteError(), 0);
  }
}

// The errors a write's folder rights do not show, worded from the error
// alone; an error that says nothing the file system shows falls back to
// what stands in the way, then to the error itself.
TEST_F(FileCausesTest, EachErrorIsWordedAndTheFileSystemsStateWhereItSaysMore) {
  g_UiLanguage = 1;
  const std::string file = game_ + "Save/SaveData01.sav";
  struct Case {
    int error;
    std::string english;
  };
  const Case cases[] = {
      {EDQUOT, "the disk space allowed to this user is used up: there is no room for " + file},
      {EFBIG, file + " would pass the largest file size allowed here"},
      {EROFS, "the folder " + game_ + "Save is on a read-only file system"},
      {EIO, "the write failed: an input/output error (the disk or the medium may be failing)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(WordWriteFailure("SaveData01.sav", file, c.error), "SaveData01.sav cannot be written: " + c.english);
  }
  EXPECT_EQ(WordWriteFailure("SaveData01.sav", file, 0), "") << "nothing in the way and no error: no cause";
  // A file where the Save folder must be is named whatever the error.
  std::ofstream(game_ + "Save") << "not a folder";
  for (int error : {0, ENOTDIR, EIO})
    EXPECT_EQ(WordWriteFailure("SaveData01.sav", file, error),
              "SaveData01.sav cannot be written: a file stands where the folder " + game_ + "Save must be");
  g_UiLanguage = 0;
  EXPECT_EQ(WordWriteFailure("SaveData01.sav", file, 0),
            "SaveData01.savに書き込めません：フォルダー " + game_ + "Save があるべき場所にファイルがあります");
}

// Through the writer: a save into a folder where a file stands fails, and
// its cause names that file, as the save's band shows it.
TEST_F(FileCausesTest, ASaveWhereAFileStandsForItsFolderNamesTheFile) {
  std::ofstream(game_ + "Save") << "not a folder";
  EXPECT_EQ(CauseOfFailedWrite("Save/SaveData01.sav", 1),
            "Save/SaveData01.sav cannot be written: a file stands where the folder " + game_ + "Save must be");
}

// An error log that cannot be written (here a folder stands at its name):
// standard error says so once with the cause, not for every line, and
// again after the log took a line in between.
TEST_F(FileCausesTest, AnErrorLogThatCannotBeWrittenIsSaidOnceOnStandardError) {
  g_UiLanguage = 1;
  const std::string exeFolder = GetExeFolder();
  SetExeFolder(game_);
  DeleteErrorLog();
  fs::create_directories(game_ + "Game_ErrorLog.txt");
  const std::string said = "runner: Game_ErrorLog.txt cannot be written: " + game_ +
                           "Game_ErrorLog.txt is a folder, not a file (the errors are on standard error only)\n";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(AppendErrorLog("first"));
  EXPECT_FALSE(AppendErrorLog("second"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), said);
  fs::remove(game_ + "Game_ErrorLog.txt");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(AppendErrorLog("third"));
  fs::remove(game_ + "Game_ErrorLog.txt");
  fs::create_directories(game_ + "Game_ErrorLog.txt");
  EXPECT_FALSE(AppendErrorLog("fourth"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), said);
  fs::remove(game_ + "Game_ErrorLog.txt");
  SetExeFolder(exeFolder);
}

}  // namespace
