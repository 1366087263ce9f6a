/*
 * Exercises the layer beneath the game data readers: reversible scrambling of a byte range, the
 * check byte, the header forms, bounded reads and the settings that steer the scrambler. A file is
 * read whole into a DataFileBuffer, OpenDataFileBody examines the header and moves the cursor to
 * the body, reads advance it, and VerifyDataFileBody checks the result. ScrambleDataFile takes its
 * strides and shift from the global g_FormatSettings, so the same settings must be in force for
 * scrambling and unscrambling.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "gamedata/data_file.h"
#include "gamedata/format_settings.h"
#include "services/crt_random.h"
#include "tests/gamedata/gamedata_fixture.h"

namespace {

// Gives the bytes 3, 10, 17 and so on, wrapping at 256. Neighbours differ, so a shifted or skipped
// byte shows up in a comparison.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

using DataFileCore = GameDataTest;

// One pass, written out by hand: seed 9, stride 2, shift 4 over bytes 1..6.
TEST_F(DataFileCore, SinglePassFollowsTheGeneratorStrideAndShift) {
  g_FormatSettings.scramblerStrides[0] = 2;
  g_FormatSettings.scramblerShift = 4;
  std::vector<uint8_t> buffer(8, 0);
  uint8_t seed = 9;
  // The end index 7 is exclusive, so stride 2 touches bytes 1, 3 and 5. The buffer is all zeros,
  // which leaves the generator's output itself in those places.
  ASSERT_TRUE(ScrambleDataFile(buffer.data(), 1, 7, 1, &seed, 0, nullptr));
  // Generator from seed 9: state = state * 214013 + 2531011.
  uint32_t state = 9;
  std::vector<uint8_t> expected(8, 0);
  for (int i = 1; i < 7; i += 2) {
    // First step: 9 * 214013 + 2531011 = 4457128; its upper 16 bits are 68, and 68 >> 4 puts 4
    // into byte 1.
    state = state * 214013u + 2531011u;
    expected[static_cast<size_t>(i)] = static_cast<uint8_t>((((state >> 16) & 0x7FFF) >> 4) & 0xFF);
  }
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(buffer[7], 0);
}

TEST_F(DataFileCore, ScramblingIsItsOwnInverseForAnySettings) {
  // Reaches the extremes: strides 1 and 64, shift 0, and shift 14, which leaves a single bit of
  // the 15-bit output.
  const FormatSettings settings[] = {DefaultFormatSettings(), {{3, 1, 7}, 0}, {{64, 64, 64}, 14}};
  for (const auto& s : settings) {
    g_FormatSettings = s;
    std::vector<uint8_t> original = Counting(300);
    std::vector<uint8_t> buffer = original;
    const uint8_t seeds[3] = {200, 13, 77};
    ScrambleDataFile(buffer.data(), 10, 300, 3, seeds, 0, nullptr);
    EXPECT_NE(buffer, original);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, original.begin()));
    ScrambleDataFile(buffer.data(), 10, 300, 3, seeds, 0, nullptr);
    EXPECT_EQ(buffer, original);
  }
}

TEST_F(DataFileCore, ZeroSeedsStopEverythingButOneNonZeroSeedRunsAllPasses) {
  std::vector<uint8_t> original = Counting(64);
  std::vector<uint8_t> buffer = original;
  const uint8_t zeros[3] = {0, 0, 0};
  uint8_t check = 0xAB;
  ScrambleDataFile(buffer.data(), 0, 64, 3, zeros, -3, &check);
  EXPECT_EQ(buffer, original);
  EXPECT_EQ(check, 0xAB);  // not stored

  // Seeds 5, 0, 0: passes 2 and 3 run with seed 0, unlike a single pass.
  const uint8_t five[3] = {5, 0, 0};
  // Seed 0 is not an idle pass: the added constant alone makes the generator's first output
  // 2531011 >> 16 = 38.
  std::vector<uint8_t> three = original, one = original;
  ScrambleDataFile(three.data(), 0, 64, 3, five, 0, nullptr);
  ScrambleDataFile(one.data(), 0, 64, 1, five, 0, nullptr);
  EXPECT_NE(three, one);
  EXPECT_NE(three, original);
}

// A negative mode stores the sum of the plain bytes before scrambling, a positive one compares it
// after unscrambling. Here bytes 10 to 39 add up to 115 modulo 256.
TEST_F(DataFileCore, CheckByteIsStoredFromPlainBytesAndVerifiedAfterUnscrambling) {
  std::vector<uint8_t> buffer = Counting(40);
  const uint8_t expectedSum =
      static_cast<uint8_t>(std::accumulate(buffer.begin() + 10, buffer.end(), 0u) & 0xFF);
  const uint8_t seeds[3] = {1, 2, 3};
  uint8_t check = 0;
  std::vector<uint8_t> plain = buffer;
  ScrambleDataFile(buffer.data(), 10, 40, 3, seeds, -3, &check);
  EXPECT_EQ(check, expectedSum);
  EXPECT_TRUE(ScrambleDataFile(buffer.data(), 10, 40, 3, seeds, 3, &check));
  EXPECT_EQ(buffer, plain);
  // seedCount 0 with check mode verifies without scrambling.
  EXPECT_TRUE(ScrambleDataFile(buffer.data(), 10, 40, 0, nullptr, 3, &check));
  uint8_t wrong = static_cast<uint8_t>(check + 1);
  EXPECT_FALSE(ScrambleDataFile(buffer.data(), 10, 40, 0, nullptr, 3, &wrong));
  EXPECT_EQ(buffer, plain);
  // Empty range: the sum is 0.
  uint8_t emptyCheck = 0x55;
  ScrambleDataFile(buffer.data(), 5, 5, 3, seeds, -1, &emptyCheck);
  EXPECT_EQ(emptyCheck, 0);
}

TEST_F(DataFileCore, HeaderClassification) {
  struct Case {
    const char* bytes;
    uint8_t kind;
    HeaderForm expected;
  };
  // The plain form depends on the caller's kind letter at index 8, the extended form does not.
  // Whatever matches neither counts as scrambled, even ten zero bytes, so classification has no
  // failure result.
  const Case cases[] = {
      {"\x01ZxxARxNM\x02", 'M', HeaderForm::Plain},
      {"\x01ZxxARxNC\x02", 'C', HeaderForm::Plain},
      {"\x01ZxxARxNC\x02", 'M', HeaderForm::Scrambled},  // wrong kind letter
      {"\x01ZxxAQxNM\x02", 'M', HeaderForm::Scrambled},
      {"\x01PxxqTxKz\x02", 'M', HeaderForm::Extended},   // bytes 4 and 8 not tested
      {"\x01PxxATxKM\x02", 'C', HeaderForm::Extended},
      {"\x01PxxATxNM\x02", 'M', HeaderForm::Scrambled},
      {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 'M', HeaderForm::Scrambled},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyDataFileHeader(reinterpret_cast<const uint8_t*>(c.bytes), c.kind), c.expected)
        << c.bytes;
  }
}

TEST_F(DataFileCore, BoundedReadsMarkTheBufferDamagedInsteadOfReadingPastTheEnd) {
  DataFileBuffer b;
  b.Reset({1, 0, 0, 0, 0xFF, 9});
  b.textIsUtf8 = 1;
  EXPECT_EQ(b.ReadInt32(), 1);
  EXPECT_EQ(b.ReadByte(), 0xFF);
  EXPECT_FALSE(b.damaged());
  // A failed read returns 0 and leaves the cursor at 5, so only damaged() tells it from a stored
  // 0.
  EXPECT_EQ(b.ReadInt32(), 0);  // only one byte left
  EXPECT_TRUE(b.damaged());
  EXPECT_EQ(b.position, 5);

  // A text whose length runs past the end.
  b.Reset({10, 0, 0, 0, 'a', 'b', 0});
  EXPECT_EQ(b.ReadText(), "");
  EXPECT_TRUE(b.damaged());
  // A negative length.
  b.Reset({0xFF, 0xFF, 0xFF, 0xFF, 'a'});
  EXPECT_EQ(b.ReadText(), "");
  EXPECT_TRUE(b.damaged());
  // A text cut at its first zero; the cursor moves by the whole length.
  b.Reset({5, 0, 0, 0, 'a', 'b', 0, 'c', 0, 0x42});
  EXPECT_EQ(b.ReadText(), "ab");
  // 4 length bytes plus the 5 they announce. Stopping after the first zero would make the next
  // read start at 'c'.
  EXPECT_EQ(b.position, 9);
  EXPECT_EQ(b.ReadByte(), 0x42);
  // L = 0 and L = 1 both give an empty text.
  b.Reset({0, 0, 0, 0, 1, 0, 0, 0, 0});
  EXPECT_EQ(b.ReadText(), "");
  EXPECT_EQ(b.ReadText(), "");
  EXPECT_EQ(b.position, 9);
  EXPECT_FALSE(b.damaged());
}

TEST_F(DataFileCore, CodePageTextsAreConvertedUtf8TextsKeptAsTheyStand) {
  DataFileBuffer b;
  // "テ" in code page 932 is 0x83 0x65.
  b.Reset({3, 0, 0, 0, 0x83, 0x65, 0});
  b.textIsUtf8 = 0;
  g_LocaleIndex = 1;
  EXPECT_EQ(b.ReadText(), "テ");
  b.Reset({3, 0, 0, 0, 0x83, 0x65, 0});
  b.textIsUtf8 = 1;
  // These bytes are not valid UTF-8, yet they pass unchanged: the flag decides and the text is not
  // checked.
  EXPECT_EQ(b.ReadText(), std::string("\x83\x65"));
}

TEST_F(DataFileCore, OpenBodySkipsTheExtendedBlockAndSetsTheTextFlag) {
  gamefiles::HeaderOptions h;
  h.form = HeaderForm::Extended;
  h.seeds = {4, 5, 6};
  h.utf8 = true;
  h.extraPayload = {9, 8, 7, 6};
  std::vector<uint8_t> file = gamefiles::AssembleDataFile(h, 'M', {0xAA, 0xBB, 0xCF});
  DataFileBuffer b;
  b.Reset(file);
  DataFileHeaderInfo info;
  std::vector<uint8_t> block;
  ASSERT_TRUE(OpenDataFileBody(b, 'M', &info, &block));
  EXPECT_EQ(info.form, HeaderForm::Extended);
  EXPECT_EQ(b.textIsUtf8, 1);
  // The returned block is more than the payload: 9 further bytes and the 4 given above, 13 in all.
  EXPECT_EQ(block.size(), 5u + 4u + 4u);
  EXPECT_EQ(b.ReadByte(), 0xAA);
  EXPECT_EQ(b.ReadByte(), 0xBB);
  EXPECT_EQ(b.ReadByte(), 0xCF);
  EXPECT_TRUE(VerifyDataFileBody(b, info));

  // An extra block whose length runs past the end is damaged.
  std::vector<uint8_t> cut(file.begin(), file.begin() + 17);
  b.Reset(cut);
  EXPECT_FALSE(OpenDataFileBody(b, 'M', &info));
  b.Reset({1, 2, 3});
  EXPECT_FALSE(OpenDataFileBody(b, 'M', &info));
}

TEST_F(DataFileCore, FormatSettingsParseOverridesAndRefuseBadValues) {
  FormatSettings s = DefaultFormatSettings();
  // Key names ignore case, and blanks around the equals sign are allowed. The values 0 and abc are
  // refused and the unknown key is not counted, which leaves two.
  int taken = ParseFormatSettings(
      "; comment\r\n[Format]\r\nScramblerStride1 = 3\r\nSCRAMBLERSHIFT=7\r\nScramblerStride2=0\r\n"
      "ScramblerStride3=abc\r\nUnknown=5\r\n",
      &s);
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(s.scramblerStrides[0], 3);
  EXPECT_EQ(s.scramblerShift, 7);
  EXPECT_EQ(s.scramblerStrides[1], DefaultFormatSettings().scramblerStrides[1]);
  EXPECT_EQ(s.scramblerStrides[2], DefaultFormatSettings().scramblerStrides[2]);
  FormatSettings t = DefaultFormatSettings();
  // Both values are one above the largest used in the inverse test, 14 and 64. A shift of 15 would
  // leave nothing of a 15-bit output.
  EXPECT_EQ(ParseFormatSettings("ScramblerShift=15\nScramblerStride3=65", &t), 0);
}

TEST_F(DataFileCore, FormatSettingsFileInTheGameFolderOverridesTheDefaults) {
  EXPECT_FALSE(LoadFormatSettings(""));
  EXPECT_EQ(g_FormatSettings.scramblerShift, DefaultFormatSettings().scramblerShift);
  std::string text = "ScramblerStride2=9\r\nScramblerShift=2\r\n";
  Put("runnerformat.INI", std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_TRUE(LoadFormatSettings(""));  // the name folds case
  EXPECT_EQ(g_FormatSettings.scramblerStrides[1], 9);
  EXPECT_EQ(g_FormatSettings.scramblerShift, 2);
  EXPECT_EQ(g_FormatSettings.scramblerStrides[0], DefaultFormatSettings().scramblerStrides[0]);
}

TEST_F(DataFileCore, WholeFileReadThroughThePlatformFileLayer) {
  DataFileBuffer b;
  EXPECT_EQ(ReadWholeDataFile("Data/BasicData/None.dat", b), FileReadResult::Missing);
  Put("Data/BasicData/Some.dat", {1, 2, 3});
  // The lookup ignores case and takes backslashes as separators, so this spelling reaches the file
  // written above.
  EXPECT_EQ(ReadWholeDataFile("data\\basicdata\\SOME.DAT", b), FileReadResult::Ok);
  EXPECT_EQ(b.data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(b.position, 0);
}

}  // namespace
