// Every kind of cause line a player reads, in both languages, word for word
// as the wording path production takes gives it: what stands in the way of
// a write or a read, a failed write's own error, the sound font that could
// not be loaded, a file too large for the memory stated, a system error
// number, a message box that no window could show, the rule a game's file
// name breaks, the lines of the format settings file, an archive that
// stands for a folder and does not give the file, a string cut to its
// budget, what a refused save holds and the platform's notices (no window,
// no pads, no sound). A cause in English under a Japanese box (and the
// reverse) fails here.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/ui_language.h"
#include "gamedata/archive/archive_reader.h"
#include "gamedata/format_settings.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/string_budget.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "services/error_report.h"
#include "services/file_causes.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "services/platform_notices.h"
#include "services/resource_budgets.h"
#include "tests/support/archive_writer.h"
#include "tests/support/game_file_writer.h"

namespace fs = std::filesystem;

namespace {

// One wording checked in both languages. The wording is held as a callable, not as a finished
// string, because the language is a global that ExpectRows sets just before each call. A text made
// while the table is being built would be in whatever language was current then. The callable runs
// twice per row, so it must set up whatever it needs itself and give a repeatable result.
struct Row {
  // Label for the failure trace only; it is not compared with anything. It is a bare pointer, so
  // give it a string literal, which outlives the table.
  const char* kind;
  std::function<std::string()> word;  // the production wording, in the current language
  // An owned string, since several tables join the temporary folder's path into the text they
  // expect.
  std::string japanese;
  std::string english;
};

// Fixture for tests that change state shared by the whole process: the interface language, the
// environment, the game folder. Each test gets a temporary folder of its own. A test hands its
// table to ExpectRows, and TearDown puts the shared state back, so the tests do not depend on the
// order they run in.
class CauseTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp needs the six trailing X characters and overwrites them in place with the name it
    // chose, which is why this is a modifiable string passed by data().
    std::string templ = (fs::temp_directory_path() / "runner-cause-texts-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    // The canonical form has no symbolic links in it, even where the system's temporary folder is
    // reached through one. The trailing slash lets tests append a file name directly.
    folder_ = fs::canonical(templ).string() + "/";
    // Must be read before the first ExpectRows call, which overwrites the global.
    language_ = g_UiLanguage;
  }
  // Runs after a failed assertion too, so a test that stops halfway still leaves no language,
  // memory statement or game folder behind for the next one.
  void TearDown() override {
    g_UiLanguage = language_;
    // Repeats what the memory test does at its own end, for the case where that test leaves early.
    // Unsetting a variable that is not set does nothing.
    unsetenv("RUNNER_MEMORY_MB");
    // The archive test points the platform at the temporary folder; this takes that setting away
    // before the folder is deleted.
    Platform::SetGameFolder("");
    // With an error code given, a removal that fails is reported there instead of thrown, so
    // cleaning up cannot turn a passed test into a failed one. Symbolic links inside the folder
    // are removed themselves, not followed.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // Words each row twice, first with the language set to Japanese, then to English, and compares
  // the whole text each time. A mismatch does not stop the loop, so one run shows each row that
  // differs. The language is left at English on return; TearDown restores it.
  void ExpectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      // The comparisons below have the same source position for each row, so without this trace a
      // failure would not tell which cause was wrong.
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

// The refusals are built by hand, so this checks the wording alone: the paths under /g are only
// text and need not exist.
TEST_F(CauseTextsTest, WhatStandsInTheWayOfAWrite) {
  using Kind = Platform::WriteRefusalKind;
  // Gives back a second lambda that words the refusal later, under the language of the moment. It
  // captures by copy because the path is usually a temporary that is gone by the time ExpectRows
  // calls it. The error number matters to the rows where a folder cannot be written in and stays 0
  // elsewhere.
  const auto refusal = [](Kind kind, const std::string& path, int error = 0) {
    return [=] { return WordWriteRefusal(Platform::WriteRefusal{kind, path, error}); };
  };
  // Kind None must give an empty text, which is how a caller can tell that nothing stands in the
  // way. For a folder that is not writable, the error's own wording follows the colon: EIO has a
  // sentence, while EXDEV has none and appears as its Linux number, 18.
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
  // The full path and the name shown to the player are separate: the sentence opens with
  // SaveData01.sav alone, while the part about room or size names the whole path.
  const std::string file = folder_ + "Save/SaveData01.sav";
  // The folder is really there and the save file is not, so the row with error 0 has an existing
  // folder behind it and must come out empty.
  fs::create_directories(folder_ + "Save");
  const auto failure = [file](int error) { return [=] { return WordWriteFailure("SaveData01.sav", file, error); }; };
  // The error decides what is named. ENOSPC, EDQUOT and EFBIG speak of the file; EROFS speaks of
  // the folder that holds it, without a trailing slash; any other error gets the general "the
  // write failed" followed by the system error's wording, as EIO and EXDEV show.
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
  // Takes the bare errno value, so no failing system call has to be provoked.
  const auto error = [](int number) { return [=] { return WordSystemError(number); }; };
  // Some numbers share one sentence on purpose: EACCES with EPERM, EMFILE with ENFILE, EBUSY with
  // ETXTBSY. The last two rows check the fallback for a number without a sentence. Their literals,
  // 18 and 104, are Linux's values of EXDEV and ECONNRESET, so these rows hold on Linux only.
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
  // Fills in the link, the folder and the target for each kind, even where the sentence has no use
  // for them. A row such as "it is a folder" thereby also checks that unrelated paths stay out of
  // the text.
  const auto refusal = [](Kind kind) {
    return [=] {
      Platform::ReadRefusal why;
      why.kind = kind;
      // These three are plain text for the sentence; the test itself opens none of them. Only the
      // two link rows expect to see them: a link to nothing names the link, and a link out of the
      // game names all three.
      why.link = "/g/Data/link";
      why.folder = "/g/";
      why.target = "/etc/passwd";
      return WordReadRefusal(why);
    };
  };
  // The last row takes another path: it passes an empty reason to CannotBeReadLine and expects the
  // line to say that there is no such file, so a line is never left with nothing after its colon.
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
  // The chosen flag says whether the player named the font through RUNNER_SOUNDFONT. It changes
  // the sentence, so that a player who set the variable is pointed back to it. The error number is
  // given for unreadable fonts only.
  const auto failure = [](Kind kind, bool chosen, const std::string& font, int error = 0) {
    return [=] { return WordSoundFontFailure(Platform::SoundFontFailure{kind, chosen, font, error}); };
  };
  // For NoneFound the font text is not one path but the list of places searched, printed as it
  // stands. An unreadable font gets the system error's usual sentence for EIO and EMFILE, but
  // EACCES has a longer one here that adds advice about owner and permissions.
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
  // The order of the arguments is the order of the reasons in the text: first the runner's own
  // box, then the window system's dialog.
  const auto failure = [](Failure drawn, Failure dialog) { return [=] { return WordMessageBoxFailure(drawn, dialog); }; };
  // Both reasons go inside one pair of parentheses, parted by a semicolon in English and a full
  // stop in Japanese. A dialog failure of None does not leave its place blank: the third row
  // expects "no reason is known" there. The text ends with a colon because the message itself is
  // meant to follow.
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

// The platform's notices: why no window could open (each "no display" with
// the advice after it), a window that could not be made or drawn into, and
// the pads and the sound the game goes on without.
TEST_F(CauseTextsTest, ThePlatformsNotices) {
  using Notice = Platform::Notice;
  // The notice is copied into the lambda, so each row keeps its own value until ExpectRows calls
  // it.
  const auto notice = [](Notice n) { return [=] { return WordPlatformNotice(n); }; };
  // The advice about RUNNER_HEADLESS=1 belongs to the display rows only: a sentence of its own in
  // Japanese, a parenthesis in English. The rows for the window not made or not drawn into, the
  // pads and the sound must come without it.
  ExpectRows({
      {"no display named", notice(Notice::NoDisplayNamed),
       "ウィンドウを開けません：ディスプレイがありません(DISPLAY も WAYLAND_DISPLAY も設定されていません)。"
       "RUNNER_HEADLESS=1 ならウィンドウなしで動きます",
       "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set) (RUNNER_HEADLESS=1 runs without "
       "one)"},
      {"a display not reached", notice(Notice::DisplayNotReached),
       "ウィンドウを開けません：ディスプレイに接続できません。RUNNER_HEADLESS=1 ならウィンドウなしで動きます",
       "cannot open a window: no display could be reached (RUNNER_HEADLESS=1 runs without one)"},
      {"only an invisible driver", notice(Notice::OnlyInvisibleDisplay),
       "ウィンドウを開けません：DISPLAY や WAYLAND_DISPLAY のディスプレイに接続できません：見えないビデオドライバーしか使"
       "えません。RUNNER_HEADLESS=1 ならウィンドウなしで動きます",
       "cannot open a window: no display could be reached at DISPLAY or WAYLAND_DISPLAY: only an invisible video "
       "driver is available (RUNNER_HEADLESS=1 runs without one)"},
      {"a display without a screen", notice(Notice::DisplayWithoutScreen),
       "ウィンドウを開けません：ディスプレイがありません：ディスプレイに画面がありません。RUNNER_HEADLESS=1 ならウィンドウな"
       "しで動きます",
       "cannot open a window: no display: the display has no screen (RUNNER_HEADLESS=1 runs without one)"},
      {"the window not made", notice(Notice::WindowNotMade), "ウィンドウを作れません", "cannot open the window"},
      {"the window not drawn into", notice(Notice::WindowNotDrawn), "ウィンドウに描画できません",
       "cannot draw into the window"},
      {"no pads", notice(Notice::PadsUnavailable), "ゲームパッドを使えません", "pads are not available"},
      {"no sound", notice(Notice::NoAudioDevice), "音声出力デバイスを開けませんでした。音なしで動きます",
       "no audio output device could be opened; the game runs without sound"},
  });
}

// The buttons of a box, as a Japanese desktop's boxes read them.
TEST_F(CauseTextsTest, TheButtonsOfABox) {
  using Button = Platform::MessageBoxButton;
  const auto button = [](Button b) { return [=] { return WordMessageBoxButton(b); }; };
  // OK reads the same in both languages, so that row cannot catch a mix-up of languages; the other
  // three can.
  ExpectRows({
      {"OK", button(Button::Ok), "OK", "OK"},
      {"Cancel", button(Button::Cancel), "キャンセル", "Cancel"},
      {"Yes", button(Button::Yes), "はい", "Yes"},
      {"No", button(Button::No), "いいえ", "No"},
  });
}

// The same call is worded twice, with the memory stated and without. The environment is changed
// between the two tables, so the answer has to follow the variable as it is at the call, not a
// value kept from the first one.
TEST_F(CauseTextsTest, AFileTooLargeForTheMemoryStated) {
  // The last argument, 1, replaces a value the test run may have inherited, so the 1024 in the
  // expected text is certain.
  setenv("RUNNER_MEMORY_MB", "1024", 1);
  ExpectRows({
      {"stated", [] { return TooLargeForStatedMemory("Data/a.dat"); },
       "Data/a.dat は申告されたメモリ 1024 MB(RUNNER_MEMORY_MB)には大きすぎます。破損ではないため、名前はそのままです",
       "Data/a.dat is too large for the 1024 MB of memory stated (RUNNER_MEMORY_MB), not damaged: it keeps its name"},
  });
  // With no memory stated there is no limit to call the file too large for, and the text must be
  // empty in both languages.
  unsetenv("RUNNER_MEMORY_MB");
  ExpectRows({{"not stated", [] { return TooLargeForStatedMemory("Data/a.dat"); }, "", ""}});
}

// The rule a name a game gives breaks, as the refusal of that name tells it.
TEST_F(CauseTextsTest, TheRuleARefusedFileNameBreaks) {
  // A local copy for the lambdas to capture by value; naming the member inside them would capture
  // the fixture's pointer instead.
  const std::string folder = folder_;
  // A link inside the game folder that leads out of it. The name "out/passwd" looks harmless as
  // text, so only following the link can show that it leaves the folder.
  fs::create_symlink("/etc", folder_ + "out");
  // Builds the check for one name. An empty base stands for the test's own folder.
  const auto rule = [folder](const std::string& name, const std::string& base = "") {
    return [=] {
      std::string broken;
      // The name must be refused as well as explained, so a wording without a refusal also fails.
      // EXPECT is needed here: the ASSERT macros return without a value, which a lambda that
      // returns a string does not allow.
      EXPECT_FALSE(ResolveGameFileName(name, base.empty() ? folder : base, nullptr, &broken));
      return broken;
    };
  };
  // The lengths sit one past their limits: 4097 against 4096 for a path, 256 against 255 for one
  // name. The name of 4097 letters breaks both rules, and the expected text shows that the path's
  // length is reported first. The drive row likewise holds a backslash as well as a colon, and the
  // colon is what gets named.
  ExpectRows({
      {"too long a path", rule(std::string(4097, 'a')), "パスが 4096 バイトより長いです", "the path is longer than 4096 bytes"},
      {"empty", rule(""), "名前が空です", "the name is empty"},
      {"a control character", rule("a\x01b.png"), "名前に制御文字が含まれています", "the name holds a control character"},
      {"a drive", rule("C:\\x.png"), "名前に \":\" が含まれています(ドライブかストリームの指定です)",
       "the name holds \":\" (a drive or a stream)"},
      {"absolute", rule("/etc/passwd"), "名前が区切り文字で始まっています(絶対パスです)",
       "the name starts with a separator (an absolute path)"},
      {"an empty folder name", rule("a//b.png"), "名前に空のフォルダー名があります(区切り文字が二つ続いているか、末尾にあります)",
       "the name holds an empty folder name (two separators in a row, or one at the end)"},
      {"a parent folder", rule("Picture/../../x.png"), "名前に \".\" か \"..\" のフォルダー名が含まれています",
       "the name holds a \".\" or \"..\" folder name"},
      {"too long a name", rule(std::string(256, 'a')), "フォルダー名かファイル名が 255 バイトより長いです",
       "a folder or file name is longer than 255 bytes"},
      {"a link out of the game", rule("out/passwd"),
       "途中のシンボリックリンクがゲームのフォルダーの外を指しているか、先に何もありません",
       "a symbolic link on the way leaves the game's folder or leads nowhere"},
  });
}

// Every line the format settings file gets: what it set, each refusal with
// its reason, a file too large to be one.
TEST_F(CauseTextsTest, TheLinesOfTheFormatSettingsFile) {
  // Parses a text from memory, with no file involved, and joins the report into one string. Each
  // line gets its own line break, so an extra, missing or merged line shows up as a difference.
  const auto refused = [](const std::string& text) {
    return [=] {
      // Fresh defaults at each call keep one row's accepted values from reaching the next row or
      // the second language.
      FormatSettings settings = DefaultFormatSettings();
      ArchiveFormatSettings archive = DefaultArchiveFormatSettings();
      const FormatSettingsReport report = ParseFormatSettingsWithReport(text, &settings, &archive);
      std::string lines;
      // Accepted lines come before refused ones whatever their order in the text, since the report
      // keeps the two apart.
      for (const std::string& line : report.taken) lines += line + "\n";
      for (const std::string& line : report.refused) lines += line + "\n";
      return lines;
    };
  };
  const std::string folder = folder_;
  // Goes through the real file instead: it loads from the folder, then reads the report the loader
  // keeps. The file must be written before ExpectRows runs this.
  const auto loaded = [folder] {
    LoadFormatSettings(folder);
    std::string lines;
    for (const std::string& line : LastFormatSettingsReport().taken) lines += line + "\n";
    for (const std::string& line : LastFormatSettingsReport().refused) lines += line + "\n";
    return lines;
  };
  ExpectRows({
      {"taken", refused("ScramblerStride1=5\nArchiveKeySchemeA=SecretKey1\n"),
       "RunnerFormat.ini が ScramblerStride1=5 を設定しています\nRunnerFormat.ini が ArchiveKeySchemeA=(値は表示しません) を設定しています\n",
       "RunnerFormat.ini sets ScramblerStride1=5\nRunnerFormat.ini sets ArchiveKeySchemeA=(value not shown)\n"},
      {"a number out of range", refused("ScramblerShift=15\n"),
       "RunnerFormat.ini の 1 行目：ScramblerShift=15 は使えません：0 から 14 までの整数ではありません。組み込みの値のままです\n",
       "RunnerFormat.ini line 1: ScramblerShift=15 is refused: not a whole number from 0 to 14; the built-in value stays\n"},
      {"a seed out of range", refused("\nArchiveKeySchemeCSeed=4294967296\n"),
       "RunnerFormat.ini の 2 行目：ArchiveKeySchemeCSeed=(値は表示しません) は使えません：0 から 4294967295 までの整数ではありません。組み込みの値のままです\n",
       "RunnerFormat.ini line 2: ArchiveKeySchemeCSeed=(value not shown) is refused: not a whole number from 0 to 4294967295; the built-in value stays\n"},
      {"not printable", refused("ArchiveKeySchemeB=a b c d\n"),
       "RunnerFormat.ini の 1 行目：ArchiveKeySchemeB=(値は表示しません) は使えません：空白か、表示できる ASCII 文字でない文字が含まれています。組み込みの値のままです\n",
       "RunnerFormat.ini line 1: ArchiveKeySchemeB=(value not shown) is refused: it holds a space or a character that is not printable ASCII; the built-in value stays\n"},
      {"too short a key", refused("ArchiveKeySchemeA=abc\n"),
       "RunnerFormat.ini の 1 行目：ArchiveKeySchemeA=(値は表示しません) は使えません：3 文字です(使えるのは 4 ～ 63 文字)。組み込みの値のままです\n",
       "RunnerFormat.ini line 1: ArchiveKeySchemeA=(value not shown) is refused: 3 characters, where 4 to 63 are allowed; the built-in value stays\n"},
      {"a signature's length", refused("ContainerSignature=ABCDE\n"),
       "RunnerFormat.ini の 1 行目：ContainerSignature=ABCDE は使えません：5 文字です(使えるのは 4 文字)。組み込みの値のままです\n",
       "RunnerFormat.ini line 1: ContainerSignature=ABCDE is refused: 5 characters, where 4 are allowed; the built-in value stays\n"},
      {"a signature's start", refused("ContainerSignature=DXAB\n"),
       "RunnerFormat.ini の 1 行目：ContainerSignature=DXAB は使えません：署名は \"DX\" で始められません。組み込みの値のままです\n",
       "RunnerFormat.ini line 1: ContainerSignature=DXAB is refused: a signature may not start with \"DX\"; the built-in value stays\n"},
      {"no Key=Value", refused("just words\nArchiveKeySchemeA: Secret\n"),
       "RunnerFormat.ini の 1 行目：Key=Value の行ではありません。無視します\n"
       "RunnerFormat.ini の 2 行目：ArchiveKeySchemeA の行が Key=Value の行ではありません。無視します\n",
       "RunnerFormat.ini line 1: no Key=Value line; ignored\n"
       "RunnerFormat.ini line 2: the ArchiveKeySchemeA line is no Key=Value line; ignored\n"},
      {"unknown keys", refused("ArchiveKeySchemeAx=1\nSecret=2\n"),
       "RunnerFormat.ini の 1 行目：ArchiveKeySchemeA で始まるキーは知られていません。無視します\n"
       "RunnerFormat.ini の 2 行目：知られていないキーです。無視します\n",
       "RunnerFormat.ini line 1: a key beginning with ArchiveKeySchemeA is not known; ignored\n"
       "RunnerFormat.ini line 2: the key is not known; ignored\n"},
  });
  // A comment is neither accepted nor refused, yet the report must still say that the file was
  // found and set nothing.
  const std::string comment = "; only a comment\n";
  ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + kFormatSettingsFileName, {comment.begin(), comment.end()}));
  ExpectRows({{"a file that sets nothing", loaded,
               "RunnerFormat.ini は何も設定していません。組み込みの形式の値のままです\n",
               "RunnerFormat.ini sets nothing; the built-in format values stay\n"}});
  // One byte over the 65536 allowed. The content is nothing but semicolons, which would be a
  // harmless comment in a smaller file, so the size is the only ground for refusal.
  ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + kFormatSettingsFileName, std::vector<uint8_t>(65537, ';')));
  ExpectRows({{"too large a file", loaded,
               "RunnerFormat.ini は使えません：65537 バイトあり、設定ファイルに許される 65536 バイトを超えます。組み込みの形式の値のままです\n",
               "RunnerFormat.ini is refused: it holds 65537 bytes, more than the 65536 a settings file may; the built-in format values stay\n"}});
  // Loads once more with the file gone, so the loader's last report is no longer the one about the
  // oversized file when other tests run.
  fs::remove(folder_ + kFormatSettingsFileName);
  LoadFormatSettings(folder_);
}

// An archive that stands for a folder and does not give the file asked
// for: why, named by the key it was read under (the key itself never).
TEST_F(CauseTextsTest, AnArchiveThatDoesNotGiveTheFile) {
  // The game's folder, as the start sets it: archives are looked for below
  // it only.
  Platform::SetGameFolder(folder_);
  // Has to match the ending of Pack.zarn below, or the archive would not be taken as standing for
  // the folder Pack.
  SetArchiveExtension("zarn");
  // Two ways to build the archive: under an author's key, and with no key at all. Which key the
  // runner then holds is chosen per row.
  archivefiles::ArchiveOptions keyed;
  keyed.keyString = "AuthorKey-Of-The-Game";
  archivefiles::ArchiveOptions noKey;
  noKey.noKey = true;
  // The folder Pack/ is not created on disk; only the archive is, so a file asked for under Pack/
  // can come from the archive alone.
  const std::string archive = folder_ + "Pack.zarn", folder = folder_ + "Pack/";
  // Writes the archive anew, gives the runner a key, asks for the missing file's cause and takes
  // the key away again. A null key means the default one. All of this happens at each call, so
  // each language's pass starts from the same state.
  const auto cause = [archive](const archivefiles::ArchiveOptions& options, const char* key, std::string name) {
    return [=] {
      // Each row writes to the same path. An archive still open from the call before could answer
      // from its old table, so it is closed before the file is replaced.
      CloseIdleArchives(true);
      // The archive holds one file, Root.txt, of 300 equal bytes stored compressed. Rows that ask
      // for Missing.txt therefore rely on a table that can be read but does not list the name.
      EXPECT_TRUE(archivefiles::WriteFile(archive, archivefiles::BuildArchive(
                                                       {{"Root.txt", std::vector<uint8_t>(300, 'r'),
                                                         archivefiles::Stage::LzHuffman}},
                                                       options)));
      SetArchiveKeyString(key);
      // Cutting five characters takes off ".zarn": the archive's path ending in Pack.zarn becomes
      // Pack, and adding "/Root.txt" gives the path a game would ask for.
      const std::string said = ArchiveCauseOfMissingFile(archive.substr(0, archive.size() - 5) + "/" + name);
      // Put back before returning, so the key of one row is not in force for the next.
      SetArchiveKeyString(nullptr);
      return said;
    };
  };
  // The openings and the hint about RunnerFormat.ini are shared by the rows below. The hint is
  // expected only where a key may be the cause, so the row without a key and the budget row leave
  // it out.
  const std::string at = archive + "（フォルダ " + folder + " の代わり）";
  const std::string stands = "the archive " + archive + " stands for the folder " + folder + " but ";
  const std::string authorKeysJa = "(作者独自の鍵は Game.ini の隣の RunnerFormat.ini で指定します)";
  const std::string authorKeys = " (an author's own keys are named in RunnerFormat.ini beside Game.ini)";
  // The first two rows ask for a file that is in the archive, so the key alone is at fault. The
  // last two can read the table and differ in the key: with one in use, the text must add that a
  // wrong key garbles names. The expected texts contain neither key string, only whose key it was.
  ExpectRows({
      {"another key than the runner's", cause(keyed, "Not-The-Authors-Key", "Root.txt"),
       "アーカイブ " + at + "の一覧は、runner が持つ鍵では復号できません" + authorKeysJa + "：鍵がアーカイブのものでないか、アーカイブが壊れています",
       stands + "its table does not decode under the key the runner has for it" + authorKeys +
           ": the key is not the archive's, or the archive is damaged"},
      {"the default key", cause(keyed, nullptr, "Root.txt"),
       "アーカイブ " + at + "の一覧は、既定の鍵では復号できません" + authorKeysJa + "：鍵がアーカイブのものでないか、アーカイブが壊れています",
       stands + "its table does not decode under the default key" + authorKeys +
           ": the key is not the archive's, or the archive is damaged"},
      {"not listed, no key", cause(noKey, nullptr, "Missing.txt"),
       "アーカイブ " + at + "の一覧(鍵はありません)に Missing.txt がありません",
       stands + "holds no Missing.txt in its table read (it has no key)"},
      {"not listed, the runner's key", cause(keyed, "AuthorKey-Of-The-Game", "Missing.txt"),
       "アーカイブ " + at + "の、runner が持つ鍵で読んだ一覧に Missing.txt がありません" + authorKeysJa + "(アーカイブのものでない鍵では名前が化けます)",
       stands + "holds no Missing.txt in its table read under the key the runner has for it" + authorKeys +
           " (a key that is not the archive's garbles the names)"},
  });
  ResourceBudgets lowered;
  // One byte is less than any archive's table takes, so the budget is sure to be exceeded; the
  // other budgets keep their defaults.
  lowered.archiveHeaderBytes = 1;
  {
    // The braces limit the lowered budget to this one table of rows.
    ScopedBudgetsForTesting budgets(lowered);
    // Uses the right key and a file that is listed, so nothing but the budget can be the cause.
    ExpectRows({{"past the tables' budget", cause(keyed, "AuthorKey-Of-The-Game", "Root.txt"),
                 "アーカイブ " + at + "の一覧は、開いているアーカイブの一覧と合わせると予算に収まりません",
                 stands + "its table does not fit beside the tables of the archives open (their budget)"}});
  }
  // Leaves no archive open on a file that TearDown is about to delete.
  CloseIdleArchives(true);
}

// A string cut to its budget (test play) and what a refused save holds.
TEST_F(CauseTextsTest, AStringCutAndWhatARefusedSaveHolds) {
  // Kept so that the last lines can restore it; TearDown does not know about this global.
  const int32_t testPlay = g_TestPlay;
  g_TestPlay = 1;
  // The report goes to a recorded list, not to a return value. Clearing the list first makes its
  // last entry the one made by this call, in this language.
  const auto cut = [] {
    ClearRecordedErrorReports();
    ReportStringCut(64);
    // An empty list gives an empty text, which fails the comparison with a readable message;
    // calling back() on an empty list would be undefined.
    return RecordedErrorReports().empty() ? std::string() : RecordedErrorReports().back().line2;
  };
  // The buffer is made inside the lambda, after the language is set, so the result is right
  // whether the refusal is worded when the text is put in or when it is asked for. The length in
  // the expected text, 40000, is that of the string put in.
  const auto refusal = [] {
    SaveBuffer buffer;
    buffer.StartPass(true);
    buffer.PutShortText(std::string(40000, 'x'));
    return buffer.refusal();
  };
  ExpectRows({
      {"a string cut", cut, "文字列が長すぎます：64 バイトに切り詰めました", "string too long: cut to 64 bytes"},
      {"a text too long for its field", refusal, "40000 バイトの文字列", "text of 40000 bytes"},
  });
  // Reached even when a row differs, since ExpectRows records failures without stopping the test.
  g_TestPlay = testPlay;
  ClearRecordedErrorReports();
}

}  // namespace
