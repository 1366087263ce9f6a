// Zip archives read from memory.
#include <gtest/gtest.h>

#include "platform/net.h"
#include "tests/support/zip_writer.h"

namespace {

TEST(ZipReaderTest, WalksEntriesWithTheirKindAndData) {
  std::string bytes = test_support::MakeZip({{"a/", ""}, {"a/b.txt", "bee"}, {"link", "/etc/passwd", true}});
  auto zip = Platform::ZipArchive::Open(&bytes);
  ASSERT_TRUE(zip);
  Platform::ZipEntry entry;
  ASSERT_TRUE(zip->Next(&entry));
  EXPECT_EQ(entry.name, "a/");
  EXPECT_TRUE(entry.isFolder);
  ASSERT_TRUE(zip->Next(&entry));
  EXPECT_EQ(entry.name, "a/b.txt");
  EXPECT_FALSE(entry.isFolder);
  EXPECT_TRUE(entry.nameIsUtf8);
  std::string data;
  EXPECT_EQ(zip->Read(&data, 100), Platform::ZipReadResult::Ok);
  EXPECT_EQ(data, "bee");
  ASSERT_TRUE(zip->Next(&entry));
  EXPECT_TRUE(entry.isLink);
  EXPECT_FALSE(zip->Next(&entry));
}

TEST(ZipReaderTest, ReadsStopAtTheLimitAndDamageIsReported) {
  std::string bytes = test_support::MakeZip({{"big.bin", std::string(100000, 'z')}});
  auto zip = Platform::ZipArchive::Open(&bytes);
  ASSERT_TRUE(zip);
  Platform::ZipEntry entry;
  ASSERT_TRUE(zip->Next(&entry));
  std::string data;
  EXPECT_EQ(zip->Read(&data, 1000), Platform::ZipReadResult::TooLarge);
  EXPECT_LE(data.size(), 1000u);
  std::string notZip = "not a zip at all";
  EXPECT_FALSE(Platform::ZipArchive::Open(&notZip));
  // A flipped byte inside the compressed data fails the checksum.
  std::string damaged = test_support::MakeZip({{"t.txt", std::string(5000, 'q') + "tail"}});
  // The data starts after the 30-byte local header, the name and the extra field.
  const size_t extra = static_cast<uint8_t>(damaged[28]) | static_cast<uint8_t>(damaged[29]) << 8;
  const size_t at = 30 + 5 + extra + 4;
  damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
  auto broken = Platform::ZipArchive::Open(&damaged);
  ASSERT_TRUE(broken);
  ASSERT_TRUE(broken->Next(&entry));
  EXPECT_NE(broken->Read(&data, 1 << 20), Platform::ZipReadResult::Ok);
}

}  // namespace
