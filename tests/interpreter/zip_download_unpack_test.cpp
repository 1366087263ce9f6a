// Unpacking a downloaded zip: what every entry inflates counts against the
// budget of one unpack, and a close stops it between pieces.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interpreter/downloader.h"
#include "platform/host/headless.h"
#include "platform/window.h"
#include "services/end_look.h"
#include "services/resource_budgets.h"
#include "tests/support/zip_writer.h"

namespace fs = std::filesystem;

namespace {

class DownloadUnzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/runner-unzip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    fs::create_directories(scratch_ + "/dest");
    ASSERT_TRUE(ResolveUnderFolder(scratch_ + "/", "dest", &folder_));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  std::string FileText(const std::string& name) const {
    std::ifstream in(scratch_ + "/dest/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_ + "/dest")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string scratch_;
  EventPath folder_;
};

// The archive with the stored checksum of its first entry changed, in its
// local header and in the directory alike: the entry inflates whole and is
// found damaged only at its end.
std::string WithFirstChecksumBroken(std::string zip) {
  const size_t local = zip.find(std::string("PK\x03\x04", 4));
  const size_t central = zip.find(std::string("PK\x01\x02", 4));
  if (local == std::string::npos || central == std::string::npos) return {};
  zip[local + 14] = static_cast<char>(zip[local + 14] ^ 0x5A);
  zip[central + 16] = static_cast<char>(zip[central + 16] ^ 0x5A);
  return zip;
}

// A damaged entry of 800 KB is inflated before it is found damaged: it
// counts, so an entry of 400 KB no longer fits the 1 MB budget and is
// refused unread, while a small one after it still fits. Mended: a refused
// or damaged entry left the budget as it was, so a download of entries of
// zeros inflated gigabytes each in one frame.
TEST_F(DownloadUnzipTest, EveryInflatedByteCountsAgainstTheBudgetDamagedEntriesToo) {
  constexpr size_t kKilobyte = 1024;
  ResourceBudgets budgets;
  budgets.unpackedZipBytes = 1024 * kKilobyte;
  ScopedBudgetsForTesting lowered(budgets);
  const std::string zip = WithFirstChecksumBroken(test_support::MakeZip({
      {"bad.dat", std::string(800 * kKilobyte, '\0')},
      {"next.dat", std::string(400 * kKilobyte, '\0')},
      {"after.txt", "after"},
  }));
  ASSERT_FALSE(zip.empty());
  const ZipUnpackResult result = UnpackDownloadedZip(zip, folder_);
  EXPECT_TRUE(result.opened);
  EXPECT_TRUE(result.failed);  // the damaged entry
  EXPECT_EQ(result.refused, 1);
  EXPECT_EQ(result.written, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"after.txt"});
  EXPECT_EQ(FileText("after.txt"), "after");
}

// A close asked before the unpack of an entry of 16 MB stops it between
// pieces: the old file stays whole, no temporary file is left, and the rest
// of the archive is not unpacked.
TEST_F(DownloadUnzipTest, ACloseStopsTheUnpackBetweenPiecesAndKeepsTheOldFile) {
  std::ofstream(scratch_ + "/dest/big.dat", std::ios::binary) << "old";
  const std::string zip =
      test_support::MakeZip({{"big.dat", std::string(size_t{16} << 20, 'z')}, {"after.txt", "after"}});
  setenv("RUNNER_HEADLESS", "1", 1);
  Platform::Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  EndLook::g_workSinceLook = 0;  // as just after a look
  raise(SIGTERM);
  const ZipUnpackResult result = UnpackDownloadedZip(zip, folder_);
  const bool closing = Platform::IsClosing();
  Platform::ShutDown();
  // A start takes the caught signal back: the next tests run as before it.
  Platform::StartUp();
  Platform::ShutDown();
  Platform::Headless::Reset();
  EXPECT_TRUE(closing);
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.written, 0);
  EXPECT_EQ(FileText("big.dat"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"big.dat"});
}

}  // namespace
