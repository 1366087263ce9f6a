// Every kind of cause line a player reads, in both languages, word for word
// as the wording path production takes gives it: what stands in the way of
// a write or a read, a failed write's own error, the sound font that could
// not be loaded, a file too large for the memory stated, a system error
// number, a message box that no window could show. A cause in
// English under a Japanese box (and the reverse) fails here.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/ui_language.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "services/error_report.h"
#include "services/file_causes.h"
#include "services/resource_budgets.h"

namespace fs = std::filesystem;

namespace {

struct Row {
  const char* kind;
  std::function<std::string()> word;  // the production wording, in the current language
  std::string japanese;
  std::string english;
};

class CauseTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "runner-cause-texts-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    folder_ = fs::canonical(templ).string() + "/";
    language_ = g_UiLanguage;
  }
  void TearDown() override {
    g_UiLanguage = language_;
    unsetenv("RUNNER_MEMORY_MB");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  void ExpectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.kind);
      g_UiLanguage = static_cast<int32_t>(UiLanguage::Japanese);
      EXPECT_EQ(row.word(), row.japanese);
      g_UiLanguage = static_cast<int32_t>(UiLanguage::English);
      EXPECT_EQ(row.word(), row.english);
    }
  }
  std::string folder_;
  int32_t language_ = 0;
};

TEST_F(CauseTextsTest, WhatStandsInTheWayOfAWrite) {
  using Kind = Platform::WriteRefusalKind;
  const auto refusal = [](Kind kind, const std::string& path, int error = 0) {
    return [=] { return WordWriteRefusal(Platform::WriteRefusal{kind, path, error}); };
  };
  ExpectRows({
      {"none", refusal(Kind::None, "/g/Save"), "", ""},
      {"empty name", refusal(Kind::EmptyName, ""), "名前が空です", "the name is empty"},
      {"a file where the folder must be", refusal(Kind::FileWhereFolderMustBe, "/g/Save"),
       "フォルダー /g/Save があるべき場所にファイルがあります", "a file stands where the folder /g/Save must be"},
      {"a folder", refusal(Kind::IsFolder, "/g/Game.ini"), "/g/Game.ini はフォルダーで、ファイルではありません",
       "/g/Game.ini is a folder, not a file"},
      {"not a plain file", refusal(Kind::NotPlainFile, "/g/a.txt"),
       "/g/a.txt は通常のファイルではありません(パイプ、ソケット、デバイスなど)",
       "/g/a.txt is not a plain file (a pipe, a socket or a device)"},
      {"read-only medium", refusal(Kind::ReadOnlyFileSystem, "/g"),
       "フォルダー /g は読み取り専用のファイルシステムにあります", "the folder /g is on a read-only file system"},
      {"no permission", refusal(Kind::NoPermission, "/g"), "フォルダー /g に書き込む権限がありません",
       "there is no permission to write in the folder /g"},
      {"folder not writable", refusal(Kind::FolderNotWritable, "/g", EIO),
       "フォルダー /g に書き込めません：入出力エラーです(ディスクや媒体の故障の可能性があります)",
       "the folder /g cannot be written in: an input/output error (the disk or the medium may be failing)"},
      {"folder not writable, an error of no name", refusal(Kind::FolderNotWritable, "/g", EXDEV),
       "フォルダー /g に書き込めません：システムのエラー(番号 18)",
       "the folder /g cannot be written in: a system error (number 18)"},
  });
}

TEST_F(CauseTextsTest, AFailedWritesOwnError) {
  const std::string file = folder_ + "Save/SaveData01.sav";
  fs::create_directories(folder_ + "Save");
  const auto failure = [file](int error) { return [=] { return WordWriteFailure("SaveData01.sav", file, error); }; };
  ExpectRows({
      {"full disk", failure(ENOSPC), "SaveData01.savに書き込めません：ディスクがいっぱいで、" + file + " を書き込む空きがありません",
       "SaveData01.sav cannot be written: the disk is full: there is no room for " + file},
      {"quota", failure(EDQUOT),
       "SaveData01.savに書き込めません：このユーザーに許されたディスク容量を使い切り、" + file + " を書き込む空きがありません",
       "SaveData01.sav cannot be written: the disk space allowed to this user is used up: there is no room for " + file},
      {"file size limit", failure(EFBIG),
       "SaveData01.savに書き込めません：" + file + " がこのシステムで許されるファイルの大きさを超えます",
       "SaveData01.sav cannot be written: " + file + " would pass the largest file size allowed here"},
      {"read-only medium", failure(EROFS),
       "SaveData01.savに書き込めません：フォルダー " + folder_ + "Save は読み取り専用のファイルシステムにあります",
       "SaveData01.sav cannot be written: the folder " + folder_ + "Save is on a read-only file system"},
      {"another error", failure(EIO),
       "SaveData01.savに書き込めません：書き込みに失敗しました：入出力エラーです(ディスクや媒体の故障の可能性があります)",
       "SaveData01.sav cannot be written: the write failed: an input/output error (the disk or the medium may be "
       "failing)"},
      {"an error of no name", failure(EXDEV), "SaveData01.savに書き込めません：書き込みに失敗しました：システムのエラー(番号 18)",
       "SaveData01.sav cannot be written: the write failed: a system error (number 18)"},
      {"no error, nothing in the way", failure(0), "", ""},
  });
}

// The system's error numbers a player meets, each in the game's language;
// any other by its number (never the C library's English).
TEST_F(CauseTextsTest, ASystemErrorNumber) {
  const auto error = [](int number) { return [=] { return WordSystemError(number); }; };
  ExpectRows({
      {"ENOSPC", error(ENOSPC), "ディスクに空きがありません", "there is no room left on the disk"},
      {"EDQUOT", error(EDQUOT), "このユーザーに許されたディスク容量を使い切りました",
       "the disk space allowed to this user is used up"},
      {"EFBIG", error(EFBIG), "ファイルがこのシステムで許される大きさを超えます",
       "the file would pass the largest file size allowed here"},
      {"EACCES", error(EACCES), "権限がありません", "there is no permission"},
      {"EPERM", error(EPERM), "権限がありません", "there is no permission"},
      {"EROFS", error(EROFS), "読み取り専用のファイルシステムです", "the file system is read-only"},
      {"EIO", error(EIO), "入出力エラーです(ディスクや媒体の故障の可能性があります)",
       "an input/output error (the disk or the medium may be failing)"},
      {"ENAMETOOLONG", error(ENAMETOOLONG), "名前が長すぎます", "the name is too long"},
      {"ENOTDIR", error(ENOTDIR), "パスの途中にフォルダーではないものがあります", "a part of the path is not a folder"},
      {"EISDIR", error(EISDIR), "フォルダーです", "it is a folder"},
      {"ENOENT", error(ENOENT), "ファイルまたはフォルダーがありません", "there is no such file or folder"},
      {"EMFILE", error(EMFILE), "開いているファイルが多すぎます", "too many files are open"},
      {"ENFILE", error(ENFILE), "開いているファイルが多すぎます", "too many files are open"},
      {"ENOMEM", error(ENOMEM), "メモリが足りません", "there is not enough memory"},
      {"ELOOP", error(ELOOP), "リンクが多すぎるか、循環しています", "the links are too many or lead in a circle"},
      {"EBUSY", error(EBUSY), "使用中です", "it is in use"},
      {"ETXTBSY", error(ETXTBSY), "使用中です", "it is in use"},
      {"EEXIST", error(EEXIST), "同じ名前のものがすでにあります", "something of the same name is already there"},
      {"EXDEV", error(EXDEV), "システムのエラー(番号 18)", "a system error (number 18)"},
      {"ECONNRESET", error(ECONNRESET), "システムのエラー(番号 104)", "a system error (number 104)"},
  });
}

TEST_F(CauseTextsTest, WhatStandsInTheWayOfARead) {
  using Kind = Platform::ReadRefusalKind;
  const auto refusal = [](Kind kind) {
    return [=] {
      Platform::ReadRefusal why;
      why.kind = kind;
      why.link = "/g/Data/link";
      why.folder = "/g/";
      why.target = "/etc/passwd";
      return WordReadRefusal(why);
    };
  };
  ExpectRows({
      {"none", refusal(Kind::None), "", ""},
      {"empty name", refusal(Kind::EmptyName), "名前が空です", "the name is empty"},
      {"ends with a separator", refusal(Kind::EndsWithSeparator), "名前が区切り文字で終わっています",
       "the name ends with a separator"},
      {"parent folder", refusal(Kind::ParentFolderName), "名前に \"..\" のフォルダー名が含まれています",
       "the name holds a \"..\" folder name"},
      {"no such file", refusal(Kind::NoSuchFile), "ファイルがありません", "there is no such file"},
      {"link to nothing", refusal(Kind::LinkToNothing), "リンク /g/Data/link の先に何もありません",
       "the link /g/Data/link leads to nothing"},
      {"link out of the game", refusal(Kind::LinkOutOfGameFolder),
       "リンク /g/Data/link はゲームフォルダー /g/ の外(/etc/passwd)を指しています。そこへのリンクは使えません",
       "the link /g/Data/link leads out of the game folder /g/ (to /etc/passwd); links there are refused"},
      {"a folder", refusal(Kind::IsFolder), "フォルダーです", "it is a folder"},
      {"not a plain file", refusal(Kind::NotPlainFile), "通常のファイルではありません(パイプ、ソケット、デバイスなど)",
       "it is not a plain file (a pipe, a socket or a device)"},
      {"cannot be read, no reason", [] { return CannotBeReadLine("/g/Data/a.dat", ""); },
       "/g/Data/a.datを読み込めません：ファイルがありません", "/g/Data/a.dat cannot be read: there is no such file"},
  });
}

TEST_F(CauseTextsTest, TheSoundFontThatCouldNotBeLoaded) {
  using Kind = Platform::SoundFontFailureKind;
  const auto failure = [](Kind kind, bool chosen, const std::string& font, int error = 0) {
    return [=] { return WordSoundFontFailure(Platform::SoundFontFailure{kind, chosen, font, error}); };
  };
  ExpectRows({
      {"none", failure(Kind::None, false, ""), "", ""},
      {"none found", failure(Kind::NoneFound, false, "/a.sf2, /b.sf2"),
       "General MIDI のサウンドフォントが見つかりません(探した場所：/a.sf2, /b.sf2)。インストールするか、"
       "RUNNER_SOUNDFONT に .sf2 ファイルを指定してください",
       "no General MIDI sound font was found (looked for /a.sf2, /b.sf2); install one or name a .sf2 file in "
       "RUNNER_SOUNDFONT"},
      {"chosen, missing", failure(Kind::Missing, true, "/x.sf2"), "RUNNER_SOUNDFONT が指すサウンドフォント /x.sf2 がありません",
       "the sound font RUNNER_SOUNDFONT names, /x.sf2, does not exist"},
      {"default, missing", failure(Kind::Missing, false, "/x.sf2"), "サウンドフォント /x.sf2 がありません",
       "the sound font /x.sf2 does not exist"},
      {"chosen, no permission", failure(Kind::Unreadable, true, "/x.sf2", EACCES),
       "RUNNER_SOUNDFONT が指すサウンドフォント /x.sf2 を読み込めません：読み取る権限がありません（ファイルの所有者とアクセス権限を確認してください）",
       "the sound font RUNNER_SOUNDFONT names, /x.sf2, cannot be read: there is no permission to read it (check the "
       "file's owner and permissions)"},
      {"default, read error", failure(Kind::Unreadable, false, "/x.sf2", EIO),
       "サウンドフォント /x.sf2 を読み込めません：入出力エラーです(ディスクや媒体の故障の可能性があります)",
       "the sound font /x.sf2 cannot be read: an input/output error (the disk or the medium may be failing)"},
      {"default, too many files open", failure(Kind::Unreadable, false, "/x.sf2", EMFILE),
       "サウンドフォント /x.sf2 を読み込めません：開いているファイルが多すぎます",
       "the sound font /x.sf2 cannot be read: too many files are open"},
      {"chosen, no sound font", failure(Kind::NotASoundFont, true, "/g/Game.ini"),
       "RUNNER_SOUNDFONT が指すファイル /g/Game.ini はサウンドフォントとして読み込めませんでした",
       "the sound font RUNNER_SOUNDFONT names, /g/Game.ini, could not be loaded as a sound font"},
      {"default, no sound font", failure(Kind::NotASoundFont, false, "/g/a.sf2"),
       "ファイル /g/a.sf2 はサウンドフォントとして読み込めませんでした",
       "the sound font /g/a.sf2 could not be loaded as a sound font"},
  });
}

// Why the text of a message box went to standard error only: the runner's
// own box and the window system's dialog each failed.
TEST_F(CauseTextsTest, AMessageBoxThatNoWindowCouldShow) {
  using Failure = Platform::MessageBoxFailure;
  const auto failure = [](Failure drawn, Failure dialog) { return [=] { return WordMessageBoxFailure(drawn, dialog); }; };
  ExpectRows({
      {"no font, no dialog", failure(Failure::NoFont, Failure::DialogNotShown),
       "メッセージボックスを表示できませんでした(ボックスを描くフォントがありません。ウィンドウシステムのダイアログを表示で"
       "きません)。内容は次のとおりです：",
       "a message box could not be shown (no font to draw the box with; the window system's dialog could not be "
       "shown); it said:"},
      {"no window", failure(Failure::WindowNotMade, Failure::DialogNotShown),
       "メッセージボックスを表示できませんでした(ボックスのウィンドウを作れません。ウィンドウシステムのダイアログを表示できま"
       "せん)。内容は次のとおりです：",
       "a message box could not be shown (the box's window could not be made; the window system's dialog could not be "
       "shown); it said:"},
      {"not drawn, no reason", failure(Failure::WindowNotDrawn, Failure::None),
       "メッセージボックスを表示できませんでした(ボックスのウィンドウに描けません。理由はわかりません)。内容は次のとおりです：",
       "a message box could not be shown (the box's window could not be drawn on; no reason is known); it said:"},
  });
}

TEST_F(CauseTextsTest, AFileTooLargeForTheMemoryStated) {
  setenv("RUNNER_MEMORY_MB", "1024", 1);
  ExpectRows({
      {"stated", [] { return TooLargeForStatedMemory("Data/a.dat"); },
       "Data/a.dat は申告されたメモリ 1024 MB(RUNNER_MEMORY_MB)には大きすぎます。破損ではないため、名前はそのままです",
       "Data/a.dat is too large for the 1024 MB of memory stated (RUNNER_MEMORY_MB), not damaged: it keeps its name"},
  });
  unsetenv("RUNNER_MEMORY_MB");
  ExpectRows({{"not stated", [] { return TooLargeForStatedMemory("Data/a.dat"); }, "", ""}});
}

}  // namespace
