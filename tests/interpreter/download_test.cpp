// The download command and the downloader against a local HTTP and HTTPS
// server on 127.0.0.1: files, texts, POST, zip archives, lying servers,
// certificates, abort, and destinations that would leave the game folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "gamedata/basic_game_data.h"
#include "interpreter/downloader.h"
#include "platform/net.h"
#include "catalogue/ui_language.h"
#include "services/error_report.h"
#include "services/file_writer.h"
#include "services/path_utils.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using gamefiles::CommandListBuilder;

// Drives the download command against local servers: a test runs a command line in an event
// context, waits for the worker, then calls Poll, which delivers the result. The checks read the
// published status, string variables, files on disk and recorded error reports. Files offered to
// the server lie in a folder beside the game folder. The downloader's job state and the trusted
// certificates are shared by the whole process, so the fixture sets them up before each test and
// resets them after it. The two tests without the fixture call the helpers for file names and POST
// content directly.
constexpr int32_t kStr5 = 3000005;
// The mode argument holds either such a code or the id of a string variable: with kStr5 in its
// place the received text goes into that variable.
constexpr int32_t kSaveFile = 0;
// Bits of the flags argument, not modes. With kWait the event's waitDownload is 1 until the job
// ends; with kNoFile nothing is written below the destination.
constexpr int32_t kWait = 2;
constexpr int32_t kNoFile = 1;
// Bounds the wait for one job, so that a worker that hangs fails an assertion instead of blocking
// the whole run.
constexpr int32_t kWaitLimitMs = 20000;

class DownloadTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // Three empty common events, so that ids 0 to 2 exist; the slot test runs its line as common
    // event 2.
    LoadCommonEventFile(std::vector<CommonEvent>(3, MakeCommonEvent({})));
    // Relative destinations are resolved against this folder, so downloads land where FileText and
    // Exists look for them.
    SetExeFolder(folder_ + "/");
    g_BasicGameData.isUtf8 = 1;
    // A sibling of the game folder, not a child, so a served file can't be mistaken for a
    // downloaded one: Exists and FileText look below folder_ only.
    served_ = folder_ + "-served";
    fs::create_directories(served_);
    std::ofstream(served_ + "/hello.txt", std::ios::binary) << "hello world";
    // Has to be set before the first TLS connection, or the HTTPS rounds could not succeed.
    Platform::SetTrustedCertificatesForTesting(test_support::TestCertificateAuthorityFile());
    Downloader::ResetForTesting();
  }
  void TearDown() override {
    // The job state goes first, before the folders and settings a job relies on; the base class
    // comes last because folder_ is inherited from it.
    Downloader::ResetForTesting();
    Platform::SetTrustedCertificatesForTesting("");
    // With an error_code a failed removal is not thrown out of TearDown.
    std::error_code ec;
    fs::remove_all(served_, ec);
    SetExeFolder("");
    InterpreterTest::TearDown();
  }
  // The server offers the file under /files/ plus its name, and it may be written after the server
  // has started. Binary mode keeps the bytes exactly as given, which archives and Shift-JIS text
  // need.
  void Serve(const std::string& name, const std::string& bytes) {
    std::ofstream(served_ + "/" + name, std::ios::binary) << bytes;
  }
  // Runs one download line in a fresh context and then the frames until the
  // job ended (bounded), as the frame step polls it.
  void RunDownload(const std::string& url, const std::string& destination, int32_t flags, int32_t mode,
                   int32_t options = 0, const std::string& post = "") {
    std::vector<std::string> strings{url, destination};
    // Without post content the line carries two strings only, not an empty third one.
    if (!post.empty()) strings.push_back(post);
    auto lines = CommandListBuilder().Add(0, {EventCommandCode::Download, flags, mode, options}, strings).Build();
    // Assigned anew, so that a wait or a line position from an earlier run in the same test can't
    // carry over.
    context_ = EventContext();
    context_.Start(lines, -1, -1);
    RunFrames(context_, 1);
    // Has to be read before FinishJob, because the wait is over once the job has been polled. It
    // stays false for a refused job and for a line without kWait.
    waitedWhileRunning_ = Downloader::IsRunning() && context_.waitDownload == 1;
    FinishJob();
  }
  // The order matters: the worker only receives, and the received file is written in Poll, on the
  // test's thread. A refused command has no worker, and the wait then succeeds at once.
  void FinishJob() {
    ASSERT_TRUE(Downloader::WaitForWorkerForTesting(kWaitLimitMs));
    Downloader::Poll();
  }
  static int32_t Status() { return Downloader::PublishedStatus(DownloadStatusIndex::Status); }
  // A missing file reads as an empty string, just like an empty one, so tests that expect no file
  // ask Exists instead.
  std::string FileText(const std::string& rel) const {
    std::ifstream in(folder_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) const { return fs::exists(folder_ + "/" + rel); }
  // Every file below the test's parent folder that is neither in the game
  // folder nor in the served folder: what a hostile download left outside.
  std::vector<std::string> FilesOutside() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(fs::path(folder_).parent_path())) {
      const std::string p = entry.path().string();
      if (p.rfind(folder_, 0) == 0) continue;
      if (p.find("evil") != std::string::npos) found.push_back(p);
    }
    return found;
  }

  std::string served_;
  EventContext context_;
  bool waitedWhileRunning_ = false;
};

TEST_F(DownloadTest, FilesArriveOverHttpAndHttpsWithTheirProgress) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls);
    test_support::LocalHttpServer server(served_, tls);
    ASSERT_TRUE(server.Running());
    // The destination changes its separator along with the scheme, so a trailing backslash has to
    // work like a slash.
    const std::string folder = tls ? "Secure/" : "Plain\\";
    // The query must not get into the file name: from /files/hello.txt?x=1 only hello.txt is left.
    RunDownload(server.Url("/files/hello.txt?x=1"), folder, kWait, kSaveFile);
    EXPECT_TRUE(waitedWhileRunning_);
    EXPECT_EQ(context_.waitDownload, 0);
    EXPECT_EQ(FileText(std::string(tls ? "Secure" : "Plain") + "/hello.txt"), "hello world");
    EXPECT_EQ(Status(), DownloadStatusCode::Done);
    // After a complete transfer both counts are the body's length: "hello world" has 11 bytes.
    EXPECT_EQ(Downloader::PublishedStatus(DownloadStatusIndex::Received), 11);
    EXPECT_EQ(Downloader::PublishedStatus(DownloadStatusIndex::Total), 11);
    EXPECT_EQ(Downloader::LastHttpStatus(), 200);
  }
  // The scheme in capitals, as games write it, is the same address.
  {
    test_support::LocalHttpServer server(served_, false);
    const std::string url = server.Url("/files/hello.txt");
    ASSERT_EQ(url.rfind("http://", 0), 0u);
    RunDownload("HTTP://" + url.substr(7), "Upper/", 0, kSaveFile);
    EXPECT_EQ(FileText("Upper/hello.txt"), "hello world");
    EXPECT_EQ(Status(), DownloadStatusCode::Done);
  }
  // A destination that names a file saves under that name.
  test_support::LocalHttpServer server(served_, false);
  // Without a separator at its end, the last part of the destination is the file's name, and the
  // name in the URL is not used.
  RunDownload(server.Url("/files/hello.txt"), "Data/new.txt", 0, kSaveFile);
  EXPECT_EQ(FileText("Data/new.txt"), "hello world");
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(DownloadTest, TextsArriveConvertedAndExpandedAndPostSendsItsContent) {
  test_support::LocalHttpServer server(served_, false);
  ASSERT_TRUE(server.Running());
  SetVar(1, 42);
  // The bytes 82 A0 are one hiragana letter in Shift-JIS, and E3 81 82 is the same letter in
  // UTF-8. The text also holds \v[1], which is replaced by variable 1, so the string variable ends
  // up with that letter followed by "=42".
  Serve("sjis.txt", "\x82\xA0=\\v[1]");
  RunDownload(server.Url("/files/sjis.txt"), "T/", kNoFile, kStr5);
  EXPECT_EQ(g_Variables.GetString(kStr5), "\xE3\x81\x82=42");
  EXPECT_FALSE(Exists("T/sjis.txt"));  // kept in memory only

  // The received text as sent (0x100), a POST with its own content type
  // (0x10, content in UTF-8 0x20, the URL in UTF-8 0x2).
  RunDownload(server.Url("/echo"), "T/", kNoFile, kStr5, 0x100 | 0x10 | 0x20 | 0x2,
              "<<CONTENT>>application/json<<CONTENT_END>>{\"a\":1}");
  // The echo answers with method, content type, user agent, accepted types, query and body, joined
  // by bars. The empty field before the body is the missing query. The content type is what stood
  // between the two markers, and neither marker is sent.
  EXPECT_EQ(g_Variables.GetString(kStr5), "POST|application/json|ZARN RPG EDITOR|*/*||{\"a\":1}");
  // A line with three arguments never reads the options: GET.
  auto lines = CommandListBuilder().Add(0, {EventCommandCode::Download, kNoFile, kStr5}, {server.Url("/echo"), "T/"}).Build();
  // Run by hand, because RunDownload puts an options argument into every line it builds.
  context_ = EventContext();
  context_.Start(lines, -1, -1);
  RunFrames(context_, 1);
  FinishJob();
  EXPECT_EQ(g_Variables.GetString(kStr5), "GET||ZARN RPG EDITOR|*/*||");
}

TEST_F(DownloadTest, TheQueryIsEncodedOnRequestAndACommonEventsOwnSlotIsMadeAbsolute) {
  test_support::LocalHttpServer server(served_, false);
  ASSERT_TRUE(server.Running());
  // Option 0x4: the text after the first "?" is percent-encoded, the "?" stays.
  RunDownload(server.Url("/echo?a=b c&d=e/f"), "T/", kNoFile, kStr5, 0x4);
  // Only the values are changed: the space becomes "+" and the slash "%2F", while "=" and "&" stay
  // as separators. So "a=b c&d=e/f" is sent as "a=b+c&d=e%2Ff".
  EXPECT_EQ(g_Variables.GetString(kStr5), "GET||ZARN RPG EDITOR|*/*|a=b+c&d=e%2Ff|");
  // The counterpart without the option: the slash in the query is sent as written.
  RunDownload(server.Url("/echo?a=b/c"), "T/", kNoFile, kStr5, 0);
  EXPECT_EQ(g_Variables.GetString(kStr5), "GET||ZARN RPG EDITOR|*/*|a=b/c|");
  // Slot 5 of "this common event" in common event 2: its absolute id.
  constexpr int32_t kThisCommonSlot5 = 1600005, kCommon2Slot5 = 15000000 + 2 * 100 + 5;
  // An old text in slot 15000000 + 2 * 100 + 5 = 15000205, so the check below shows that the
  // download replaced it.
  g_Variables.SetString(kCommon2Slot5, nullptr, "old");
  auto lines = CommandListBuilder()
                   .Add(0, {EventCommandCode::Download, kNoFile, kThisCommonSlot5, 0}, {server.Url("/files/hello.txt"), "T/"})
                   .Build();
  context_ = EventContext();
  // The last argument runs the list as common event 2, the owner that slot id 1600005 refers to.
  context_.Start(lines, -1, 2);
  RunFrames(context_, 1);
  // The text is delivered here, after the event's frame is over, so the job has to carry the
  // absolute id rather than 1600005.
  FinishJob();
  EXPECT_EQ(g_Variables.GetString(kCommon2Slot5), "hello world");
  // The same slot of common event 1, 15000105, must stay empty.
  EXPECT_EQ(g_Variables.GetString(15000000 + 1 * 100 + 5), "");
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(DownloadTest, ZipArchivesUnpackBelowTheDestinationOnly) {
  test_support::LocalHttpServer server(served_, true);
  ASSERT_TRUE(server.Running());
  // "a/" is an entry for a folder, without content. The backslash in "c\\d.txt" has to be taken as
  // a separator, so that entry unpacks to c/d.txt.
  Serve("good.zip", test_support::MakeZip({{"a/", ""}, {"a/b.txt", "bee"}, {"c\\d.txt", "dee"}}));
  RunDownload(server.Url("/files/good.zip"), "Unz/", kWait, DownloadMode::Zip);
  EXPECT_EQ(Status(), DownloadStatusCode::Done);
  EXPECT_EQ(FileText("Unz/a/b.txt"), "bee");
  EXPECT_EQ(FileText("Unz/c/d.txt"), "dee");
  // The archive itself is not left beside what was unpacked from it.
  EXPECT_FALSE(Exists("Unz/good.zip"));

  const std::string outsideName = fs::path(folder_).filename().string() + "-evil.txt";
  Serve("bad.zip", test_support::MakeZip({
                       {"../../" + outsideName, "x"},
                       {"/tmp/" + outsideName, "x"},
                       {"C:\\evil.txt", "x"},
                       {"ok/../../evil.txt", "x"},
                       {"evil-link", "/etc", true},
                       {"fine.txt", "fine"},
                       // Control characters have no place in a file name.
                       {std::string("tab\tname.txt"), "x"},
                       {std::string("del\x7Fname.txt"), "x"},
                       {std::string("sub/bell\x07.txt"), "x"},
                   }));
  // Uses the other zip mode, so both codes are seen to unpack.
  RunDownload(server.Url("/files/bad.zip"), "Bad/", 0, DownloadMode::ZipToo);
  // Mended: refused entries made the job fail; the rest is unpacked.
  EXPECT_EQ(Status(), DownloadStatusCode::Failed);
  // Refused entries stand before and after this one in the archive, so unpacking has to go on past
  // a refusal instead of stopping there.
  EXPECT_EQ(FileText("Bad/fine.txt"), "fine");
  EXPECT_FALSE(Exists("Bad/evil-link"));
  EXPECT_FALSE(Exists("Bad/tab\tname.txt"));
  EXPECT_FALSE(Exists("Bad/del\x7Fname.txt"));
  EXPECT_FALSE(Exists("Bad/sub/bell\x07.txt"));
  EXPECT_FALSE(fs::exists("/tmp/" + outsideName));
  EXPECT_TRUE(FilesOutside().empty());

  // Kept in memory only (the no-file bit): nothing is unpacked, in either
  // zip mode, and the job is done.
  for (int32_t mode : {DownloadMode::Zip, DownloadMode::ZipToo}) {
    SCOPED_TRACE(mode);
    // The same archive unpacked in the first part of this test, so only the no-file bit can be
    // what keeps the folder from appearing.
    RunDownload(server.Url("/files/good.zip"), "Memory/", kNoFile, mode);
    EXPECT_EQ(Status(), DownloadStatusCode::Done);
    // Not even the destination folder is created.
    EXPECT_FALSE(Exists("Memory"));
  }

  // Not a zip at all: failed, not done.
  Serve("plain.zip", "not a zip");
  RunDownload(server.Url("/files/plain.zip"), "Plain/", 0, DownloadMode::Zip);
  EXPECT_EQ(Status(), DownloadStatusCode::Failed);
}

// Each row: a server answer that must fail the job and leave the old file.
TEST_F(DownloadTest, FailuresPublishMinusOneAndKeepTheOldFile) {
  test_support::LocalHttpServer server(served_, false);
  test_support::LocalHttpServer wrongHost(served_, true, true);
  ASSERT_TRUE(server.Running() && wrongHost.Running());
  // httpStatus is what LastHttpStatus must give: 404 for an error answer, 200 where the headers
  // were fine but the body failed the job, and -1 where the connection failed before any HTTP
  // answer came.
  struct Row {
    std::string url;
    int32_t httpStatus;
  } rows[] = {
      {server.Url("/missing"), 404},
      {server.Url("/short.bin"), 200},
      {server.Url("/huge.bin"), 200},
      {wrongHost.Url("/files/hello.txt"), -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    fs::create_directories(folder_ + "/Keep");
    // Written again for each row, so every row starts with the old content in place.
    std::ofstream(folder_ + "/Keep/target.bin", std::ios::binary) << "old";
    RunDownload(row.url, "Keep/target.bin", kWait, kSaveFile);
    EXPECT_EQ(Status(), DownloadStatusCode::Failed);
    // A failed job publishes -1 here instead of the bytes it had received so far.
    EXPECT_EQ(Downloader::PublishedStatus(DownloadStatusIndex::Received), -1);
    EXPECT_EQ(Downloader::LastHttpStatus(), row.httpStatus);
    EXPECT_EQ(context_.waitDownload, 0);
    EXPECT_EQ(FileText("Keep/target.bin"), "old");
    EXPECT_EQ(fs::directory_iterator(folder_ + "/Keep")->path().filename(), "target.bin");
  }
  // A failed transfer is told through the status alone. Error reports are for refused jobs and for
  // files that can't be written.
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(DownloadTest, AbortEndsTheJobAtOnceAndTheLateWorkerTouchesNothing) {
  test_support::LocalHttpServer server(served_, false);
  ASSERT_TRUE(server.Running());
  // Built by hand: RunDownload would wait for the end of a transfer that doesn't end by itself.
  auto lines = CommandListBuilder()
                   .Add(0, {EventCommandCode::Download, kWait, kSaveFile, 0}, {server.Url("/slow.bin"), "Slow/"})
                   .Build();
  context_.Start(lines, -1, -1);
  RunFrames(context_, 1);
  ASSERT_TRUE(Downloader::IsRunning());
  // Until the first bytes arrive, however long that takes (the body never
  // ends by itself).
  while (Downloader::PublishedStatus(DownloadStatusIndex::Received) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Downloader::Poll();
  }
  // The announced size is published while the body is still incomplete.
  EXPECT_EQ(Downloader::PublishedStatus(DownloadStatusIndex::Total), 100000);
  // There is no Poll between this call and the checks, so Abort itself has to settle the status
  // and release the waiting event.
  Downloader::Abort();
  EXPECT_FALSE(Downloader::IsRunning());
  EXPECT_EQ(Status(), DownloadStatusCode::Failed);
  EXPECT_EQ(context_.waitDownload, 0);
  EXPECT_FALSE(Exists("Slow/slow.bin"));
  // The next job starts at once and is not touched by the old worker.
  RunDownload(server.Url("/files/hello.txt"), "Slow/", 0, kSaveFile);
  EXPECT_EQ(Status(), DownloadStatusCode::Done);
  EXPECT_EQ(FileText("Slow/hello.txt"), "hello world");
}

TEST_F(DownloadTest, ASecondJobWhileOneRunsIsRefusedWithoutWaiting) {
  test_support::LocalHttpServer server(served_, false);
  ASSERT_TRUE(server.Running());
  // Both lines run in the same frame: the first doesn't ask to wait, so the event reaches the
  // second while /slow.bin is still being received.
  auto lines = CommandListBuilder()
                   .Add(0, {EventCommandCode::Download, 0, kSaveFile, 0}, {server.Url("/slow.bin"), "S/"})
                   .Add(0, {EventCommandCode::Download, kWait, kSaveFile, 0}, {server.Url("/files/hello.txt"), "S/"})
                   .Build();
  context_.Start(lines, -1, -1);
  RunFrames(context_, 1);
  // The refused line asked to wait. Had it set the wait, the event would be held by a job that
  // never started.
  EXPECT_EQ(context_.waitDownload, 0);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "前のインターネット接続が未終了です、以下のURLに接続できませんでした");
  // The slow job is still running at this point and would not end by itself.
  Downloader::Abort();
}

TEST_F(DownloadTest, DestinationsOutsideTheGameFolderAreRefused) {
  // Paths that climb with either separator, an absolute path, a drive letter, and one that goes
  // down once and up twice: "a/../../b/" ends beside the game folder.
  for (const char* destination : {"../", "..\\evil/", "/tmp/", "C:/x/", "a/../../b/"}) {
    SCOPED_TRACE(destination);
    // Each round expects exactly one report, so the previous round's has to go first.
    ClearRecordedErrorReports();
    // No server is needed, since the destination alone decides. The report checked below can't
    // come from a failed connection, which leaves none.
    RunDownload("http://127.0.0.1:1/files/hello.txt", destination, kWait, kSaveFile);
    EXPECT_FALSE(Downloader::IsRunning());
    EXPECT_EQ(context_.waitDownload, 0);
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1, "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
  }
}

// The game's documents folder itself, named by its marker and a separator,
// is a destination inside the game's folders.
TEST_F(DownloadTest, TheGamesDocumentsFolderItselfTakesADownload) {
  const std::string home = folder_ + "-home";
  // Both settings have to last as long as the downloads, because the marker's folder is found
  // below this home folder.
  ScopedEnvironment homeSetting("HOME", home);
  ScopedEnvironment config("XDG_CONFIG_HOME", home + "/config");
  // The first string names the game's folder below My Games. The list may be empty here, so it is
  // given a first element before that is assigned.
  if (g_BasicGameData.strings.empty()) g_BasicGameData.strings.resize(1);
  g_BasicGameData.strings[0] = "Quest";
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home + "/Documents/My Games/Quest");
  test_support::LocalHttpServer server(served_, false);
  ASSERT_TRUE(server.Running());
  for (const char* destination : {"<<MYGAMES>>/", "<<MYGAMES>>\\"}) {
    SCOPED_TRACE(destination);
    // The first round's file has to go, or the second could pass without having written anything.
    fs::remove(home + "/Documents/My Games/Quest/hello.txt", ec);
    RunDownload(server.Url("/files/hello.txt"), destination, 0, kSaveFile);
    EXPECT_EQ(Status(), DownloadStatusCode::Done);
    std::ifstream in(home + "/Documents/My Games/Quest/hello.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello world");
  }
  EXPECT_TRUE(RecordedErrorReports().empty());
  fs::remove_all(home, ec);
}

TEST_F(DownloadTest, BrowserModeOpensOnlyWebAddresses) {
  RunDownload("https://example.invalid/page", "", 0, DownloadMode::OpenInBrowserToo);
  EXPECT_TRUE(RecordedErrorReports().empty());
  // An address with another scheme is not opened but reported, and the report's second line holds
  // the address.
  RunDownload("file:///etc/passwd", "", 0, DownloadMode::OpenInBrowser);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line2, "file:///etc/passwd");
}

TEST(DownloadFileNameTest, NamesThatCouldLeaveTheFolderFallBack) {
  struct Case {
    const char* url;
    bool ok;
    const char* name;
  } cases[] = {
      {"http://h/dir/file.zip?a=b/c", true, "file.zip"},
      {"http://h/dir/", true, "index.htm"},
      {"http://host", true, "host"},
      {"http://h:8080", true, "index.htm"},
      {"http://h/a\\..\\b", true, "index.htm"},
      {"http://h/..", true, "index.htm"},
      {"http://h/x:y", true, "index.htm"},
      {"http://h/a\x01z", true, "index.htm"},
      {"/file", false, ""},
      {"x", true, "index.htm"},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(DownloadFileName(c.url, &name), c.ok) << c.url;
    // The name is compared only on success; the row "/file" expects the call to fail.
    if (c.ok) EXPECT_EQ(name, c.name) << c.url;
  }
}

TEST(PostContentTest, TheContentTypeComesFromItsMarkers) {
  std::string type, body;
  // Without markers the whole text is the body, and the type is that of a web form.
  SplitPostContent("a=1&b=2", &type, &body);
  EXPECT_EQ(type, "application/x-www-form-urlencoded");
  EXPECT_EQ(body, "a=1&b=2");
  // What stands before the first marker is dropped. Both strings still hold the first call's
  // results, so the call has to replace them, not append.
  SplitPostContent("drop<<CONTENT>>text/plain<<CONTENT_END>>keep", &type, &body);
  EXPECT_EQ(type, "text/plain");
  EXPECT_EQ(body, "keep");
}

// A download that cannot be written keeps the box's words (a read-only
// file) and says under them what stood in the way: a full disk, a
// read-only medium, a folder without write permission, a file where the
// folder must be.
TEST_F(DownloadTest, ADownloadThatCannotBeWrittenSaysWhatStoodInTheWay) {
  test_support::LocalHttpServer server(served_, false);
  const int32_t language = g_UiLanguage;
  g_UiLanguage = static_cast<int32_t>(UiLanguage::English);
  // The reports name resolved paths, so the expected texts need the canonical folder; the two
  // differ when the temporary folder is reached through a symbolic link.
  const std::string game = fs::canonical(folder_).string() + "/";
  const std::string file = game + "Out/hello.txt", out = game + "Out";
  enum class Stop { FullDisk, ReadOnly, NoPermission, FileForFolder };
  struct Way {
    Stop stop;
    std::string why;
  };
  const Way ways[] = {
      {Stop::FullDisk, "the disk is full: there is no room for " + file},
      {Stop::ReadOnly, "the folder " + out + " is on a read-only file system"},
      {Stop::NoPermission, "there is no permission to write in the folder " + out},
      {Stop::FileForFolder, "a file stands where the folder " + out + " must be"},
  };
  constexpr uid_t kOtherUser = 65534;  // rights do not bind the superuser
  for (const Way& way : ways) {
    SCOPED_TRACE(static_cast<int>(way.stop));
    // The previous round may have left a file or a folder under this name; remove_all takes
    // either.
    fs::remove_all(folder_ + "/Out");
    if (way.stop == Stop::FileForFolder)
      std::ofstream(folder_ + "/Out") << "not a folder";
    else
      fs::create_directories(folder_ + "/Out");
    ClearRecordedErrorReports();
    bool switched = false;
    if (way.stop == Stop::NoPermission) {
      // 0777 lets the other user through the game folder, and 0555 lets it enter and read Out but
      // not create a file there.
      ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
      ASSERT_EQ(::chmod((folder_ + "/Out").c_str(), 0555), 0);
      // The superuser ignores mode bits, so a run as root steps down for this round. Any other
      // user skips seteuid and is bound by 0555 as it is.
      switched = ::geteuid() == 0 && ::seteuid(kOtherUser) == 0;
      ASSERT_TRUE(switched || ::geteuid() != 0);
    }
    auto lines = CommandListBuilder()
                     .Add(0, {EventCommandCode::Download, kWait, kSaveFile, 0}, {server.Url("/files/hello.txt"), "Out/"})
                     .Build();
    context_ = EventContext();
    context_.Start(lines, -1, -1);
    RunFrames(context_, 1);
    // The worker has to be finished before the fault is set, and Poll has to come after it,
    // because Poll does the writing.
    ASSERT_TRUE(Downloader::WaitForWorkerForTesting(kWaitLimitMs));
    // The fault stands for the write of the received file only.
    if (way.stop == Stop::FullDisk) SetFileWriteFaultForTesting(0);
    if (way.stop == Stop::ReadOnly) SetFileWriteFaultForTesting(0, EROFS);
    Downloader::Poll();
    // Taken back right after the one write it is meant for, so later writes work again.
    SetFileWriteFaultForTesting(-1);
    // Root has to be back before the chmod below, which only the folder's owner or the superuser
    // may do.
    if (switched) ASSERT_EQ(::seteuid(0), 0);
    if (way.stop == Stop::NoPermission) ASSERT_EQ(::chmod((folder_ + "/Out").c_str(), 0755), 0);
    EXPECT_EQ(Status(), DownloadStatusCode::Failed);
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1,
              "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。");
    EXPECT_EQ(RecordedErrorReports()[0].cause, file + " cannot be written: " + way.why);
    // Where a file stands in the folder's place, the path below it can't be resolved; the library
    // counts that as not found, so this is false and nothing is thrown.
    EXPECT_FALSE(fs::is_regular_file(file));
  }
  g_UiLanguage = language;
}

}  // namespace
