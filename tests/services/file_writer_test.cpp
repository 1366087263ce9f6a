// The one file writer: a failure of any step leaves the old file whole and
// is reported; the temporary file and the target never go through a link.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/file_writer.h"

#include "tests/support/whole_file.h"

namespace fs = std::filesystem;

namespace {

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "runner-writer-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = fs::canonical(templ).string();
    fs::create_directories(root_ + "/game");
    fs::create_directories(root_ + "/outside");
    target_ = root_ + "/game/Game.ini";
    std::ofstream(target_, std::ios::binary) << kOld;
  }
  void TearDown() override {
    SetFileWriteFaultForTesting(-1);
    SetFileRenameFaultForTesting(false);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Names in the game folder other than the target (a temporary file left
  // behind shows here).
  int StrayEntries() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(root_ + "/game"))
      if (entry.path().filename() != "Game.ini") ++count;
    return count;
  }
  static constexpr const char* kOld = "old settings\r\n";
  std::string root_, target_;
};

TEST_F(FileWriterTest, ReplacesTheWholeFile) {
  EXPECT_EQ(WriteWholeFileAtomically(target_, std::string("new")), FileWriteResult::Ok);
  EXPECT_EQ(ReadWholeFile(target_), "new");
  EXPECT_EQ(StrayEntries(), 0);
  // A file in another letter case is the same file to the game.
  EXPECT_EQ(WriteWholeFileAtomically(root_ + "/game/GAME.INI", std::string("upper")), FileWriteResult::Ok);
  EXPECT_EQ(ReadWholeFile(target_), "upper");
  EXPECT_EQ(StrayEntries(), 0);
}

// The file-size limit of the process fills "the disk" part way through the
// bytes: the real write fails, not a simulated one.
TEST_F(FileWriterTest, FileSizeLimitLeavesTheOldFileAndReportsNoSpace) {
  const std::string big(64 * 1024, 'x');
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Past the limit the kernel sends SIGXFSZ, which ends the process unless
  // it is ignored; then the write reports EFBIG.
  const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 10000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const FileWriteResult result = WriteWholeFileAtomically(target_, big);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, FileWriteResult::NoSpace);
  EXPECT_EQ(ReadWholeFile(target_), kOld);
  EXPECT_EQ(StrayEntries(), 0);
}

TEST_F(FileWriterTest, FailuresOfEachStepLeaveTheOldFileAndAreReported) {
  struct Case {
    const char* what;
    int64_t faultAfter;
    bool renameFails;
    FileWriteResult expected;
  };
  const Case cases[] = {
      {"disk full before the first byte", 0, false, FileWriteResult::NoSpace},
      {"disk full part way", 5000, false, FileWriteResult::NoSpace},
      {"rename refused", -1, true, FileWriteResult::WriteFailed},
  };
  const std::string big(20000, 'y');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFileWriteFaultForTesting(c.faultAfter);
    SetFileRenameFaultForTesting(c.renameFails);
    EXPECT_EQ(WriteWholeFileAtomically(target_, big), c.expected);
    EXPECT_EQ(ReadWholeFile(target_), kOld);
    EXPECT_EQ(StrayEntries(), 0);
  }
}

TEST_F(FileWriterTest, AFolderMissingOrInTheWayIsReported) {
  EXPECT_EQ(WriteWholeFileAtomically(root_ + "/game/NoSuchFolder/a.txt", std::string("a")),
            FileWriteResult::CannotOpen);
  fs::create_directories(root_ + "/game/Folder");
  EXPECT_EQ(WriteWholeFileAtomically(root_ + "/game/Folder", std::string("a")), FileWriteResult::CannotOpen);
  EXPECT_TRUE(fs::is_directory(root_ + "/game/Folder"));
}

TEST_F(FileWriterTest, APlantedLinkAtTheTemporaryNameIsNeverFollowed) {
  // A game shipped with "Game.ini.writing" pointing at a file of the user.
  const std::string victim = root_ + "/outside/bashrc";
  std::ofstream(victim) << "user's file";
  fs::create_symlink(victim, target_ + ".writing");
  // And a dangling one at the next name.
  fs::create_symlink(root_ + "/outside/created", target_ + ".writing1");
  EXPECT_EQ(WriteWholeFileAtomically(target_, std::string("Proxy=evil")), FileWriteResult::Ok);
  EXPECT_EQ(ReadWholeFile(victim), "user's file");
  EXPECT_FALSE(fs::exists(root_ + "/outside/created"));
  EXPECT_EQ(ReadWholeFile(target_), "Proxy=evil");
  EXPECT_TRUE(fs::is_symlink(target_ + ".writing"));
}

TEST_F(FileWriterTest, APlantedLinkAtTheTargetIsRefused) {
  const std::string victim = root_ + "/outside/thesis.txt";
  std::ofstream(victim) << "user's file";
  const std::string linked = root_ + "/game/Linked.txt";
  const std::string dangling = root_ + "/game/Dangling.txt";
  fs::create_symlink(victim, linked);
  fs::create_symlink(root_ + "/outside/new.txt", dangling);
  EXPECT_EQ(WriteWholeFileAtomically(linked, std::string("x")), FileWriteResult::CannotOpen);
  EXPECT_EQ(WriteWholeFileAtomically(dangling, std::string("x")), FileWriteResult::CannotOpen);
  EXPECT_EQ(AppendToFile(linked, reinterpret_cast<const uint8_t*>("x"), 1), FileWriteResult::CannotOpen);
  EXPECT_EQ(AppendToFile(dangling, reinterpret_cast<const uint8_t*>("x"), 1), FileWriteResult::CannotOpen);
  EXPECT_EQ(ReadWholeFile(victim), "user's file");
  EXPECT_FALSE(fs::exists(root_ + "/outside/new.txt"));
  EXPECT_TRUE(fs::is_symlink(linked));
  EXPECT_TRUE(fs::is_symlink(dangling));
}

TEST_F(FileWriterTest, AppendingRefusesAPipeEvenWithAReader) {
  const std::string pipe = root_ + "/game/Game_ErrorLog.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(AppendToFile(pipe, reinterpret_cast<const uint8_t*>("x"), 1), FileWriteResult::CannotOpen);
  char got = 0;
  EXPECT_LE(::read(reader, &got, 1), 0);  // nothing came through
  ::close(reader);
}

TEST_F(FileWriterTest, AppendsGrowTheFileAndRemovingTakesALinkNotItsTarget) {
  const std::string log = root_ + "/game/Game_ErrorLog.txt";
  ASSERT_EQ(AppendToFile(log, reinterpret_cast<const uint8_t*>("a\r\n"), 3), FileWriteResult::Ok);
  ASSERT_EQ(AppendToFile(log, reinterpret_cast<const uint8_t*>("b\r\n"), 3), FileWriteResult::Ok);
  EXPECT_EQ(ReadWholeFile(log), "a\r\nb\r\n");
  EXPECT_TRUE(RemoveFileOrLink(log));
  EXPECT_FALSE(fs::exists(log));
  const std::string victim = root_ + "/outside/x.pth";
  std::ofstream(victim) << "kept";
  fs::create_symlink(victim, log);
  EXPECT_TRUE(RemoveFileOrLink(log));
  EXPECT_FALSE(fs::is_symlink(log));
  EXPECT_EQ(ReadWholeFile(victim), "kept");
}

// A file written in pieces (a copy of a file larger than memory): the old
// file stays whole until the source ends, a source that fails or stops
// leaves it and no temporary file, and a disk that fills counts the bytes
// of every piece before.
TEST_F(FileWriterTest, AWriteInPiecesReplacesTheFileOnlyOnceTheSourceEnds) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    bool sourceFailsAtTheEnd;
    int64_t faultAfter;
    FileWriteResult expected;
  };
  const Case cases[] = {
      {"three pieces", {"ab", "cde", "f"}, false, -1, FileWriteResult::Ok},
      {"no piece at all", {}, false, -1, FileWriteResult::Ok},
      {"a source that fails after two pieces", {"ab", "cde"}, true, -1, FileWriteResult::SourceFailed},
      {"a disk that fills in the third piece of three bytes", {"abc", "def", "ghi"}, false, 7, FileWriteResult::NoSpace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFileWriteFaultForTesting(c.faultAfter);
    size_t next = 0;
    bool oldWholeMeanwhile = true;
    std::string whole;
    const FileWriteResult result = WriteFileAtomicallyInPieces(target_, 0, [&](const uint8_t** piece) -> int64_t {
      oldWholeMeanwhile = oldWholeMeanwhile && ReadWholeFile(target_) == kOld;
      if (next == c.pieces.size()) return c.sourceFailsAtTheEnd ? -1 : 0;
      const std::string& bytes = c.pieces[next++];
      whole += bytes;
      *piece = reinterpret_cast<const uint8_t*>(bytes.data());
      return static_cast<int64_t>(bytes.size());
    });
    SetFileWriteFaultForTesting(-1);
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(oldWholeMeanwhile);
    EXPECT_EQ(ReadWholeFile(target_), result == FileWriteResult::Ok ? whole : std::string(kOld));
    EXPECT_EQ(StrayEntries(), 0);
    std::ofstream(target_, std::ios::binary) << kOld;
  }
}

}  // namespace
