// Zip archives read from memory.
#include <gtest/gtest.h>

#include "platform/net.h"
#include "tests/support/zip_writer.h"

namespace {

// The folder and the link are passed over without a Read, so Next has to move on from an entry
// whose data was never asked for.
TEST(ZipReaderTest, WalksEntriesWithTheirKindAndData) {
  std::string bytes = test_support::MakeZip({{"a/", ""}, {"a/b.txt", "bee"}, {"link", "/etc/passwd", true}});
  auto zip = Platform::ZipArchive::Open(&bytes);
  ASSERT_TRUE(zip);
  // One entry object serves every call; each successful Next overwrites what the call before it
  // stored.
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

TEST(ZipReaderTest, AnEntryOfExactlyTheLimitIsReadAndOneByteMoreIsRefused) {
  // Sizes around limits that fall inside the first piece read and on a
  // piece's end further in.
  const struct {
    size_t size;
    uint64_t limit;
    // Ok is expected exactly when size <= limit, so a limit of 0 already refuses a single byte.
    Platform::ZipReadResult result;
  } cases[] = {
      {999, 1000, Platform::ZipReadResult::Ok},
      {1000, 1000, Platform::ZipReadResult::Ok},
      {1001, 1000, Platform::ZipReadResult::TooLarge},
      {1, 1, Platform::ZipReadResult::Ok},
      {1, 0, Platform::ZipReadResult::TooLarge},
      {163840, 163840, Platform::ZipReadResult::Ok},
      {163841, 163840, Platform::ZipReadResult::TooLarge},
      {200000, 200000, Platform::ZipReadResult::Ok},
      {200001, 200000, Platform::ZipReadResult::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
    std::string content(c.size, '\0');
    // The i / 251 term shifts the letters by one every 251 bytes, so the content does not simply
    // repeat every 26: byte 250 is 'i', and byte 251 is 'q' where 7 * i alone would give 'p'.
    for (size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    std::string bytes = test_support::MakeZip({{"f.bin", content}});
    auto zip = Platform::ZipArchive::Open(&bytes);
    ASSERT_TRUE(zip);
    Platform::ZipEntry entry;
    ASSERT_TRUE(zip->Next(&entry));
    std::string data;
    EXPECT_EQ(zip->Read(&data, c.limit), c.result);
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to 200,000 bytes. A refused
    // read may leave part of the data behind, but never more than the limit.
    if (c.result == Platform::ZipReadResult::Ok)
      EXPECT_TRUE(data == content) << data.size() << " bytes read";
    else
      EXPECT_LE(data.size(), c.limit);
  }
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
  // 5 is the length of "t.txt" and the last 4 steps into the data: with no extra field, 30 + 5 + 0
  // + 4 = 39.
  const size_t at = 30 + 5 + extra + 4;
  // XOR with a nonzero value always changes the byte. The headers stay intact, so Open and Next
  // still succeed and only Read can notice.
  damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
  auto broken = Platform::ZipArchive::Open(&damaged);
  ASSERT_TRUE(broken);
  ASSERT_TRUE(broken->Next(&entry));
  // The limit of 1,048,576 is far above the entry's 5,004 bytes. Any result but Ok passes, as the
  // damage may surface while unpacking or at the checksum.
  EXPECT_NE(broken->Read(&data, 1 << 20), Platform::ZipReadResult::Ok);
}

}  // namespace
