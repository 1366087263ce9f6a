// What a game's own writes tell the player when they fail: the box keeps
// its words, and the line under it says what stood in the way, for every
// writer an event can call (text output, a file copy, both screen saves, a
// save, and the system command's screen save, copy and folder making) and every way a write is stopped (a full disk, a read-only medium,
// a folder without write permission, a file where the folder must be).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "catalogue/ui_language.h"
#include "gamedata/saves/save_manager.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "services/error_report.h"
#include "services/file_writer.h"
#include "services/path_utils.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

namespace fs = std::filesystem;
using gamefiles::CommandListBuilder;

constexpr int32_t kWriteFile = 6 << 8;
constexpr int32_t kJpeg = 0, kCopy = 2, kPng = 4;
// The system command's writers (reported in test play only).
constexpr int32_t kSystemFolder = 16, kSystemJpeg = 17, kSystemCopy = 18;
// The user the no-permission rows run as: rights do not bind the superuser.
constexpr uid_t kOtherUser = 65534;

enum class Stop { FullDisk, ReadOnly, NoPermission, FileForFolder };

class WriteCausesTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(2, MakeCommonEvent({})));
    SetExeFolder(folder_ + "/");
    g_ExeFolder = GetExeFolder();
    g_DataFolder = "Data/";
    g_ScreenWidth = 32;
    g_ScreenHeight = 24;
    Platform::Internal::ResizeBackBuffer(32, 24);
    language_ = g_UiLanguage;
    g_UiLanguage = static_cast<int32_t>(UiLanguage::English);
    game_ = fs::canonical(folder_).string() + "/";
  }
  void TearDown() override {
    g_TestPlay = 0;
    SetFileWriteFaultForTesting(-1);
    std::error_code ec;
    fs::permissions(folder_ + "/Out", fs::perms::owner_all, fs::perm_options::add, ec);
    g_UiLanguage = language_;
    SetExeFolder("");
    InterpreterTest::TearDown();
  }
  void Run(std::vector<int32_t> args, std::vector<std::string> strings) {
    auto lines = CommandListBuilder().Add(0, std::move(args), std::move(strings)).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  }
  // Sets up the stop, runs the writer (as another user for NoPermission)
  // and undoes the stop.
  void RunStopped(Stop stop, const std::function<void()>& writer) {
    fs::remove_all(folder_ + "/Out");
    if (stop == Stop::FileForFolder) {
      std::ofstream(folder_ + "/Out") << "not a folder";
    } else {
      fs::create_directories(folder_ + "/Out");
    }
    if (stop == Stop::FullDisk) SetFileWriteFaultForTesting(0);
    if (stop == Stop::ReadOnly) SetFileWriteFaultForTesting(0, EROFS);
    if (stop == Stop::NoPermission) {
      ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
      ASSERT_EQ(::chmod((folder_ + "/Out").c_str(), 0555), 0);
      const bool switched = ::geteuid() == 0 && ::seteuid(kOtherUser) == 0;
      ASSERT_TRUE(switched || ::geteuid() != 0);
      writer();
      if (switched) ASSERT_EQ(::seteuid(0), 0);
      ASSERT_EQ(::chmod((folder_ + "/Out").c_str(), 0755), 0);
    } else {
      writer();
    }
    SetFileWriteFaultForTesting(-1);
  }
  // The cause line under the one report the writer gave, whose first line
  // must be line1.
  std::string CauseUnder(const std::string& line1) {
    const std::vector<ErrorReport>& reports = RecordedErrorReports();
    if (reports.size() != 1) {
      ADD_FAILURE() << reports.size() << " reports";
      return {};
    }
    EXPECT_EQ(reports[0].line1, TranslateText(line1.c_str()));
    return reports[0].cause;
  }
  std::string game_;
  int32_t language_ = 0;
};

TEST_F(WriteCausesTest, EveryWriterOfAnEventSaysWhatStoodInTheWay) {
  g_Variables.SetString(kStr0, nullptr, "text");
  std::ofstream(folder_ + "/source.txt") << "source";
  struct Writer {
    const char* name;
    std::function<void()> run;
    std::string line1;
    std::string shown;  // the file's name as the cause line gives it
  };
  const std::vector<Writer> writers{
      {"text output", [this] { Run({EventCommandCode::StringOperation, kStr0, kWriteFile, 0}, {"Out/a.txt"}); },
       "【テキスト出力】 ファイルを出力できませんでした。", "Out/a.txt"},
      {"file copy", [this] { Run({EventCommandCode::FileOperation, kCopy, 0}, {"source.txt", "Out/a.txt"}); },
       "ファイルのコピーに失敗しました。", "Out/a.txt"},
      {"PNG screen save", [this] { Run({EventCommandCode::FileOperation, kPng, 0}, {"Out/a.png"}); },
       "スクリーンショットの保存に失敗しました.", "Out/a.png"},
      {"JPEG screen save", [this] { Run({EventCommandCode::FileOperation, kJpeg, 0}, {"Out/a.jpg"}); },
       "スクリーンショットの保存に失敗しました.", "Out/a.jpg"},
      {"the system command's screen save", [this] { Run({EventCommandCode::SystemCommand, kSystemJpeg, 0}, {"Out/a.jpg"}); },
       "スクリーンショットの保存に失敗しました.", "Out/a.jpg"},
      {"the system command's file copy",
       [this] { Run({EventCommandCode::SystemCommand, kSystemCopy, 0}, {"source.txt>>Out/a.txt"}); },
       "ファイルのコピーに失敗しました。", "Out/a.txt"},
  };
  g_TestPlay = 1;
  const std::string out = game_ + "Out";
  struct Way {
    Stop stop;
    const char* name;
    std::function<std::string(const std::string& file)> why;  // after "<shown> cannot be written: "
  };
  const std::vector<Way> ways{
      {Stop::FullDisk, "full disk", [&](const std::string& file) { return "the disk is full: there is no room for " + out + "/" + file; }},
      {Stop::ReadOnly, "read-only medium", [&](const std::string&) { return "the folder " + out + " is on a read-only file system"; }},
      {Stop::NoPermission, "no permission", [&](const std::string&) { return "there is no permission to write in the folder " + out; }},
      {Stop::FileForFolder, "a file where the folder must be",
       [&](const std::string&) { return "a file stands where the folder " + out + " must be"; }},
  };
  for (const Writer& writer : writers) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(writer.name) + ", " + way.name);
      ClearRecordedErrorReports();
      RunStopped(way.stop, writer.run);
      const std::string file = writer.shown.substr(writer.shown.find('/') + 1);
      EXPECT_EQ(CauseUnder(writer.line1), writer.shown + " cannot be written: " + way.why(file));
      EXPECT_FALSE(fs::is_regular_file(folder_ + "/" + writer.shown));
    }
  }
}

// The system command's folder making, in test play: the two ways that stop
// a folder (its making goes through no file writer, whose faults stand for
// a full disk and a read-only medium).
TEST_F(WriteCausesTest, TheSystemCommandsFolderMakingSaysWhatStoodInTheWay) {
  g_TestPlay = 1;
  const std::string out = game_ + "Out";
  struct Way {
    Stop stop;
    std::string why;
  };
  const Way ways[] = {
      {Stop::NoPermission, "there is no permission to write in the folder " + out},
      {Stop::FileForFolder, "a file stands where the folder " + out + " must be"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(static_cast<int>(way.stop));
    ClearRecordedErrorReports();
    RunStopped(way.stop, [this] { Run({EventCommandCode::SystemCommand, kSystemFolder, 0}, {"Out/New"}); });
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1, "[System] CreateFolder failed");
    EXPECT_EQ(RecordedErrorReports()[0].cause, "Out/New cannot be written: " + way.why);
    EXPECT_FALSE(fs::is_directory(folder_ + "/Out/New"));
  }
}

// The save command's writer, the same four ways.
TEST_F(WriteCausesTest, ASaveSaysWhatStoodInTheWay) {
  const std::string save = game_ + "Out/SaveData01.sav";
  const std::string out = game_ + "Out";
  struct Way {
    Stop stop;
    std::string why;
  };
  const Way ways[] = {
      {Stop::FullDisk, "the disk is full: there is no room for " + save},
      {Stop::ReadOnly, "the folder " + out + " is on a read-only file system"},
      {Stop::NoPermission, "there is no permission to write in the folder " + out},
      {Stop::FileForFolder, "a file stands where the folder " + out + " must be"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(static_cast<int>(way.stop));
    ClearRecordedErrorReports();
    g_SaveManager.Clear();
    RunStopped(way.stop, [] {
      g_SaveManager.SaveGame(1, "Out/SaveData");
      FlushPendingSaves();
    });
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].cause, save + " cannot be written: " + way.why);
    EXPECT_FALSE(fs::is_regular_file(save));
  }
}

}  // namespace
