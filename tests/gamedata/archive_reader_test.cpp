// The archive reader behind the platform's game-file operations: archives of
// every form read back byte-exact, priorities and fallback to loose files,
// stream positions, searches, the open-file table's limits and damaged
// archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/archive/archive_reader.h"
#include "gamedata/data_file.h"
#include "platform/files.h"
#include "services/resource_budgets.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/support/archive_writer.h"

namespace {

using archivefiles::ArchiveOptions;
using archivefiles::Member;
using archivefiles::Stage;

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = (i / 50) % 2 ? static_cast<uint8_t>("RUNNER"[i % 6]) : static_cast<uint8_t>(x >> 27);
  }
  return out;
}

class ArchiveReaderTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    SetArchiveExtension("zarn");
    SetArchiveKeyString(kKey);
    SetArchivePriority(0);
    SetArchiveLookup(1);
  }
  void TearDown() override {
    SetArchiveLookup(0);
    SetArchivePriority(0);
    SetArchiveKeyString(nullptr);
    CloseIdleArchives(true);
    GameDataTest::TearDown();
  }

  void PutArchive(const std::string& relativePath, const std::vector<Member>& members, ArchiveOptions options = {}) {
    if (options.keyString == archive::kDefaultKeyString) options.keyString = kKey;
    Put(relativePath, archivefiles::BuildArchive(members, options));
  }

  // The whole file through the platform's game-file operations.
  std::vector<uint8_t> ReadThroughPlatform(const std::string& path, bool* ok) {
    *ok = false;
    Platform::Handle h = Platform::OpenReadFile(path);
    if (h == Platform::kNoHandle) return {};
    std::vector<uint8_t> out;
    uint8_t chunk[777];
    for (;;) {
      int64_t got = Platform::ReadFileBytes(chunk, sizeof chunk, h);
      if (got <= 0) break;
      out.insert(out.end(), chunk, chunk + got);
    }
    *ok = Platform::IsFileAtEnd(h);
    Platform::ReleaseHandle(h);
    return out;
  }

  static constexpr const char* kKey = "TestKey-For-Archives";
};

std::vector<Member> EveryStage() {
  std::vector<Member> m;
  const Stage stages[] = {Stage::Stored, Stage::Lz, Stage::Huffman, Stage::LzHuffman};
  const char* names[] = {"stored", "lz", "huffman", "both"};
  for (int s = 0; s < 4; ++s) {
    m.push_back({std::string("BasicData/") + names[s] + ".dat", Pattern(5000 + 37 * static_cast<size_t>(s), 10 + s),
                 stages[s]});
    m.push_back({std::string("MapData/Sub/Deep/") + names[s] + "_big.mps", Pattern(70000, 20 + s), stages[s]});
    m.push_back({std::string("Empty/") + names[s] + "_empty.bin", {}, stages[s]});
    m.push_back({std::string("Picture/") + names[s] + "_one.png", {0x42}, stages[s]});
  }
  m.push_back({"マップ/日本語の名前.txt", Pattern(3000, 99), Stage::LzHuffman});
  m.push_back({"Root.txt", Pattern(10, 5), Stage::Stored});
  return m;
}

struct FormCase {
  const char* label;
  ArchiveOptions options;
  bool preload;
};

std::vector<FormCase> Forms() {
  std::vector<FormCase> f;
  ArchiveOptions o;
  f.push_back({"keyed_file_mode", o, false});
  f.push_back({"keyed_preloaded", o, true});
  o.noKey = true;
  f.push_back({"no_key", o, false});
  o = {};
  o.headerBlockStored = true;
  f.push_back({"stored_header_block", o, false});
  o = {};
  o.huffmanKilobytes = 0;
  f.push_back({"huffman_k0", o, false});
  o.huffmanKilobytes = 1;
  f.push_back({"huffman_k1_partial", o, false});
  f.push_back({"huffman_k1_partial_preloaded", o, true});
  o = {};
  o.codePage = 65001;
  f.push_back({"utf8_names", o, false});
  o.codePage = 1200;
  f.push_back({"utf16_names", o, true});
  return f;
}

TEST_F(ArchiveReaderTest, EveryFormReadsBackByteExact) {
  const std::vector<Member> members = EveryStage();
  for (const FormCase& form : Forms()) {
    SCOPED_TRACE(form.label);
    CloseIdleArchives(true);
    PutArchive("Data.zarn", members, form.options);
    std::filesystem::remove_all(folder_ + "/Data");
    Platform::InvalidateFolderCache();
    if (form.preload) {
      ASSERT_EQ(PreloadArchive(folder_ + "/Data.zarn", 0), 0);
    }
    for (const Member& m : members) {
      bool ok = false;
      std::vector<uint8_t> got = ReadThroughPlatform("Data/" + m.path, &ok);
      EXPECT_TRUE(ok) << m.path;
      EXPECT_EQ(got, m.bytes) << m.path;
      EXPECT_EQ(Platform::QueryFileSize("Data/" + m.path), static_cast<int64_t>(m.bytes.size())) << m.path;
    }
    // Names match ignoring the case of a to z, with either separator.
    bool ok = false;
    ASSERT_EQ(members[4].path, "BasicData/lz.dat");
    EXPECT_EQ(ReadThroughPlatform("data\\basicdata\\LZ.DAT", &ok), members[4].bytes);
    EXPECT_EQ(Platform::OpenReadFile("Data/BasicData/missing.dat"), Platform::kNoHandle);
    int index = FindOpenArchive(folder_ + "/Data.zarn");
    ASSERT_GE(index, 0);
    EXPECT_EQ(ArchiveInMemory(index), form.preload);
    if (form.preload) {
      EXPECT_EQ(ArchiveUseCount(index), 1);  // the preload's own use
      ReleaseArchive(folder_ + "/Data.zarn");
      EXPECT_EQ(FindOpenArchive(folder_ + "/Data.zarn"), -1);
    }
  }
}

// A file's key takes the names of the folders that hold it, up to but not
// including the root, whatever name the root's own entry carries.
TEST_F(ArchiveReaderTest, TheRootsOwnNameTakesNoPartInTheFileKeys) {
  const std::vector<Member> members = {{"Top.txt", Pattern(300, 6), Stage::Stored},
                                       {"BasicData/Inner.dat", Pattern(400, 7), Stage::LzHuffman}};
  ArchiveOptions options;
  options.rootName = "ROOTNAME";
  for (bool preload : {false, true}) {
    SCOPED_TRACE(preload);
    CloseIdleArchives(true);
    PutArchive("Data.zarn", members, options);
    if (preload) {
      ASSERT_EQ(PreloadArchive(folder_ + "/Data.zarn", 0), 0);
    }
    for (const Member& m : members) {
      bool ok = false;
      EXPECT_EQ(ReadThroughPlatform("Data/" + m.path, &ok), m.bytes) << m.path;
      EXPECT_TRUE(ok) << m.path;
    }
    if (preload) ReleaseArchive(folder_ + "/Data.zarn");
  }
}

TEST_F(ArchiveReaderTest, LoadersReadArchiveMembersLikeLooseFiles) {
  std::vector<uint8_t> bytes = Pattern(4321, 3);
  PutArchive("Data.zarn", {{"BasicData/Game.dat", bytes, Stage::LzHuffman}});
  DataFileBuffer buffer;
  ASSERT_EQ(ReadWholeDataFile("Data/BasicData/Game.dat", buffer), FileReadResult::Ok);
  EXPECT_EQ(buffer.data, bytes);
}

// A release ends the use of the archive it names and no other: the other
// preloaded archive keeps its use and stays open; a name not open releases
// nothing.
TEST_F(ArchiveReaderTest, AReleaseEndsOnlyTheUseOfTheArchiveItNames) {
  PutArchive("Data.zarn", {{"BasicData/a.dat", Pattern(100, 1), Stage::Stored}});
  PutArchive("Data/Picture.zarn", {{"b.png", Pattern(100, 2), Stage::Stored}});
  const std::string data = folder_ + "/Data.zarn", picture = folder_ + "/Data/Picture.zarn";
  ASSERT_EQ(PreloadArchive(data, 0), 0);
  ASSERT_EQ(PreloadArchive(picture, 0), 0);
  ReleaseArchive(folder_ + "/Data/Sound.zarn");
  ReleaseArchive(picture);
  EXPECT_EQ(FindOpenArchive(picture), -1);
  const int index = FindOpenArchive(data);
  ASSERT_GE(index, 0);
  EXPECT_EQ(ArchiveUseCount(index), 1);
  ReleaseArchive(data);
  EXPECT_EQ(FindOpenArchive(data), -1);
}

// The loaders' read (open, size query, read) decodes each compressed member
// once; a size query alone decodes nothing; a stored member never.
TEST_F(ArchiveReaderTest, EachCompressedMemberIsDecodedOncePerRead) {
  const std::vector<Member> members = EveryStage();
  for (bool preload : {false, true}) {
    SCOPED_TRACE(preload ? "preloaded" : "file mode");
    CloseIdleArchives(true);
    PutArchive("Data.zarn", members);
    if (preload) {
      ASSERT_EQ(PreloadArchive(folder_ + "/Data.zarn", 0), 0);
    }
    for (const Member& m : members) {
      const bool compressed = m.stage != Stage::Stored && !m.bytes.empty();
      ArchiveCounters() = {};
      EXPECT_EQ(Platform::QueryFileSize("Data/" + m.path), static_cast<int64_t>(m.bytes.size())) << m.path;
      EXPECT_EQ(ArchiveCounters().memberDecodes, 0u) << m.path;
      DataFileBuffer buffer;
      ASSERT_EQ(ReadWholeDataFile("Data/" + m.path, buffer), FileReadResult::Ok) << m.path;
      EXPECT_EQ(buffer.data, m.bytes) << m.path;
      EXPECT_EQ(ArchiveCounters().memberDecodes, compressed ? 1u : 0u) << m.path;
      EXPECT_EQ(preload ? ArchiveCounters().memberOpensInMemory : ArchiveCounters().memberOpensFromFile, 3u);
    }
    if (preload) ReleaseArchive(folder_ + "/Data.zarn");
  }
}

// A member whose entry claims 256 MiB over an LZ stream that fails after a
// few bytes: the read fails as damaged (no fallback to partial bytes).
TEST_F(ArchiveReaderTest, CraftedMemberSizeFailsTheReadCleanly) {
  std::vector<uint8_t> tokens(140000, 'a');
  tokens[100] = 0xFF;
  tokens[101] = 0x00;
  tokens[102] = 0xC7;  // a match 200 bytes back after 100 bytes
  std::vector<uint8_t> stream(9 + tokens.size());
  archive::Put32(stream.data(), 256u << 20);
  archive::Put32(stream.data() + 4, static_cast<uint32_t>(stream.size()));
  stream[8] = 0xFF;
  std::copy(tokens.begin(), tokens.end(), stream.begin() + 9);
  // Stored as a plain member, then its entry rewritten into an LZ member.
  ArchiveOptions o{kKey};
  o.headerBlockStored = true;
  o.noKey = true;
  std::vector<uint8_t> bytes = archivefiles::BuildArchive({{"BasicData/Game.dat", stream}}, o);
  archive::ArchiveHeader h = archive::ParseHeader(bytes.data());
  uint8_t* entry = bytes.data() + h.headerBlockOffset + h.fileTableOffset + 2 * archive::kFileEntrySize;
  ASSERT_EQ(archive::Get64(entry + 48), stream.size());
  archive::Put64(entry + 48, 256u << 20);     // dataSize
  archive::Put64(entry + 56, stream.size());  // lzSize
  Put("Data.zarn", bytes);
  EXPECT_EQ(Platform::QueryFileSize("Data/BasicData/Game.dat"), int64_t{256} << 20);
  Platform::Handle file = Platform::OpenReadFile("Data/BasicData/Game.dat");
  ASSERT_NE(file, Platform::kNoHandle);
  std::vector<uint8_t> chunk(4096);
  EXPECT_EQ(Platform::ReadFileBytes(chunk.data(), 4096, file), -1);
  EXPECT_EQ(Platform::ReadFileBytes(chunk.data(), 4096, file), -1) << "stays damaged";
  Platform::ReleaseHandle(file);
}

// An archive whose compressed table is cut short, read under its own key:
// the cause says the table runs past the archive's end. Read under another
// key the same copy, and the whole one, are told as a key that is not the
// archive's: the first bytes of the table decide, never the cut alone.
TEST_F(ArchiveReaderTest, ACutTableIsToldAsCutOnlyUnderTheArchivesOwnKey) {
  ArchiveOptions o{kKey};
  const std::vector<uint8_t> whole = archivefiles::BuildArchive(EveryStage(), o);
  const archive::ArchiveHeader h = archive::ParseHeader(whole.data());
  ASSERT_FALSE(h.HeaderBlockStored());
  ASSERT_FALSE(h.NoKey());
  ASSERT_GT(whole.size() - h.headerBlockOffset, 100u);
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 40);
  const std::string archive = Platform::MakeFullPath("Data/Pack.zarn");
  const std::string cutCause = FormatCatalogText(
      TranslateText("アーカイブ %s（フォルダ %s の代わり）の一覧はアーカイブの終わりより先まで続いています（途中で切れたか壊れたコピーです）"),
      archive.c_str(), (Platform::MakeFullPath("Data/Pack") + "/").c_str());
  const std::string wrongKey = "鍵がアーカイブのものでないか、アーカイブが壊れています";
  // Whole, with its table (the archive's last part) damaged at its end: the
  // table ends where the file does, and is told as unreadable, not as
  // reaching past the end.
  std::vector<uint8_t> damaged = whole;
  std::fill(damaged.end() - 24, damaged.end(), uint8_t{0xA5});
  const std::string unreadable = FormatCatalogText(
      TranslateText("アーカイブ %s（フォルダ %s の代わり）の一覧を読み取れませんでした（途中で切れたか壊れたコピーです）"),
      archive.c_str(), (Platform::MakeFullPath("Data/Pack") + "/").c_str());
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
    const char* key;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"cut, under its key", cut, kKey, cutCause},
      {"cut, under another key", cut, "AnotherKey", wrongKey},
      {"whole, under another key", whole, "AnotherKey", wrongKey},
      {"its table's end damaged, under its key", damaged, kKey, unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseIdleArchives(true);
    Put("Data/Pack.zarn", c.bytes);
    SetArchiveKeyString(c.key);
    const std::string cause = ArchiveCauseOfMissingFile(Platform::MakeFullPath("Data/Pack/Root.txt"));
    EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
  }
}

// A copy cut inside its compressed table's own header (the weights of the
// Huffman stage and the codes of the LZ header), at every point from no
// byte of the table left to all but the header's last: the table runs past
// the file's end, a cut copy, never a table read under a wrong key (the
// header's bytes under any key end at the same point). No byte of the
// table left is a cut copy whatever the key.
TEST_F(ArchiveReaderTest, ACopyCutInsideItsTablesHeaderIsToldAsCutAtEveryPoint) {
  ArchiveOptions o{kKey};
  const std::vector<uint8_t> whole = archivefiles::BuildArchive(EveryStage(), o);
  const archive::ArchiveHeader h = archive::ParseHeader(whole.data());
  ASSERT_FALSE(h.HeaderBlockStored());
  // The table's header: the fewest of its bytes that give the LZ header.
  std::vector<uint8_t> table(whole.begin() + static_cast<std::ptrdiff_t>(h.headerBlockOffset), whole.end());
  archive::ArchiveKey key = archive::DeriveArchiveKey(std::string(kKey));
  archive::ApplyArchiveKey(table.data(), table.size(), 0, key);
  size_t headerBytes = 0;
  std::vector<uint8_t> lz;
  uint64_t stated = 0;
  while (headerBytes < table.size() &&
         !archive::HuffmanStreamHead(table.data(), headerBytes, archive::kLzHeaderBytes, &lz, &stated))
    ++headerBytes;
  ASSERT_GT(headerBytes, 100u);
  ASSERT_LT(headerBytes, table.size());
  const std::string archive = Platform::MakeFullPath("Data/Pack.zarn");
  const std::string cutCause = FormatCatalogText(
      TranslateText("アーカイブ %s（フォルダ %s の代わり）の一覧はアーカイブの終わりより先まで続いています（途中で切れたか壊れたコピーです）"),
      archive.c_str(), (Platform::MakeFullPath("Data/Pack") + "/").c_str());
  const auto causeWithTableBytes = [&](size_t left, const char* keyString) {
    CloseIdleArchives(true);
    Put("Data/Pack.zarn", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(
                                                                                  h.headerBlockOffset + left)));
    SetArchiveKeyString(keyString);
    return ArchiveCauseOfMissingFile(Platform::MakeFullPath("Data/Pack/Root.txt"));
  };
  for (size_t left = 0; left < headerBytes; ++left) {
    SCOPED_TRACE(left);
    EXPECT_EQ(causeWithTableBytes(left, kKey), cutCause);
  }
  EXPECT_EQ(causeWithTableBytes(0, "AnotherKey"), cutCause);
  SetArchiveKeyString(kKey);
}

// A file standing for a folder that is no archive of this format is told
// as such, whether or not it is as long as an archive's header (one of
// another version or format was told by what its table then seemed to say).
TEST_F(ArchiveReaderTest, AFileOfAnotherFormatIsToldByItsHeader) {
  ArchiveOptions old{kKey};
  old.version = 7;
  const std::string archive = Platform::MakeFullPath("Data/Pack.zarn");
  const std::string folder = Platform::MakeFullPath("Data/Pack") + "/";
  const auto told = [&](const char* key) {
    return FormatCatalogText(TranslateText(key), archive.c_str(), folder.c_str());
  };
  const std::string format =
      told("アーカイブ %s（フォルダ %s の代わり）は、この実行ファイルが読める形式のアーカイブのヘッダーで始まっていません");
  const std::string shorter =
      told("アーカイブ %s（フォルダ %s の代わり）はアーカイブのヘッダーより短いファイルです（途中で切れたか壊れたコピーです）");
  const std::vector<uint8_t> another = archivefiles::BuildArchive(EveryStage(), old);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"another version", another, format},
      {"another format", std::vector<uint8_t>(4096, 'x'), format},
      {"shorter than a header", {'D', 'X'}, shorter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseIdleArchives(true);
    Put("Data/Pack.zarn", c.bytes);
    EXPECT_EQ(ArchiveCauseOfMissingFile(Platform::MakeFullPath("Data/Pack/Root.txt")), c.cause);
  }
}

// The start-up reads Game.dat (the archive opens in file mode) before it
// preloads: the preload reads that open archive into memory, and a stream
// opened before it reads on from the file.
TEST_F(ArchiveReaderTest, PreloadLoadsAnArchiveAlreadyOpenInFileMode) {
  const std::vector<Member> members = EveryStage();
  PutArchive("Data.zarn", members);
  DataFileBuffer buffer;
  ASSERT_EQ(ReadWholeDataFile("Data/" + members[1].path, buffer), FileReadResult::Ok);
  const int index = FindOpenArchive(folder_ + "/Data.zarn");
  ASSERT_GE(index, 0);
  EXPECT_FALSE(ArchiveInMemory(index));
  Platform::Handle early = Platform::OpenReadFile("Data/" + members[5].path);
  ASSERT_NE(early, Platform::kNoHandle);
  ArchiveCounters() = {};
  ASSERT_EQ(PreloadArchive(folder_ + "/Data.zarn", 0), 0);
  EXPECT_EQ(ArchiveCounters().archivesLoaded, 1u);
  EXPECT_EQ(FindOpenArchive(folder_ + "/Data.zarn"), index);
  EXPECT_TRUE(ArchiveInMemory(index));
  EXPECT_EQ(ArchiveUseCount(index), 2);  // the preload and the early stream
  for (const Member& m : members) {
    ASSERT_EQ(ReadWholeDataFile("Data/" + m.path, buffer), FileReadResult::Ok) << m.path;
    EXPECT_EQ(buffer.data, m.bytes) << m.path;
  }
  EXPECT_EQ(ArchiveCounters().memberOpensFromFile, 0u);
  EXPECT_EQ(ArchiveCounters().memberOpensInMemory, 2 * members.size());
  std::vector<uint8_t> got(members[5].bytes.size() + 1);
  EXPECT_EQ(Platform::ReadFileBytes(got.data(), static_cast<int64_t>(got.size()), early),
            static_cast<int64_t>(members[5].bytes.size()));
  got.pop_back();
  EXPECT_EQ(got, members[5].bytes);
  Platform::ReleaseHandle(early);
  EXPECT_EQ(ArchiveUseCount(index), 1);
  ReleaseArchive(folder_ + "/Data.zarn");
  EXPECT_EQ(FindOpenArchive(folder_ + "/Data.zarn"), -1);
}

TEST_F(ArchiveReaderTest, PriorityDecidesBetweenArchiveAndLooseFile) {
  std::vector<uint8_t> inArchive = Pattern(300, 1), loose = Pattern(200, 2), onlyLoose = Pattern(100, 3);
  PutArchive("Data.zarn", {{"BasicData/Game.dat", inArchive, Stage::Lz}, {"BasicData/Only.dat", Pattern(9, 9)}});
  Put("Data/BasicData/Game.dat", loose);
  Put("Data/BasicData/Loose.dat", onlyLoose);
  struct Case {
    int priority;
    std::string path;
    std::vector<uint8_t> expected;
    int member;
  } cases[] = {
      {0, "Data/BasicData/Game.dat", inArchive, 1},
      {1, "Data/BasicData/Game.dat", loose, 0},
      {0, "Data/BasicData/Loose.dat", onlyLoose, 0},  // not in the archive: falls back
      {1, "Data/BasicData/Only.dat", Pattern(9, 9), 1},
  };
  for (const Case& c : cases) {
    SetArchivePriority(c.priority);
    bool ok = false;
    EXPECT_EQ(ReadThroughPlatform(c.path, &ok), c.expected) << c.path << " priority " << c.priority;
    uint32_t h = OpenGameFile(c.path, false);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(IsArchiveMemberHandle(h), c.member) << c.path;
    EXPECT_EQ(CloseGameFile(h), 0);
  }
  EXPECT_EQ(OpenGameFile("Data/BasicData/Nowhere.dat", false), 0u);
  EXPECT_EQ(IsArchiveMemberHandle(0x12345), -1);
  EXPECT_EQ(CloseGameFile(0xF0007FFF), -1);
}

TEST_F(ArchiveReaderTest, StreamPositionsClampAndReportTheEnd) {
  const std::vector<uint8_t> bytes = Pattern(1000, 8);
  for (Stage stage : {Stage::Stored, Stage::LzHuffman}) {
    CloseIdleArchives(true);
    PutArchive("Data.zarn", {{"A/file.bin", bytes, stage}});
    uint32_t h = OpenGameFile("Data/A/file.bin", false);
    ASSERT_NE(h, 0u);
    uint8_t buffer[100];
    ASSERT_EQ(SeekGameFile(h, -10, 2), 0);
    EXPECT_EQ(TellGameFile(h), 990);
    EXPECT_EQ(ReadGameFile(buffer, 1, 100, h), 10);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), std::vector<uint8_t>(bytes.end() - 10, bytes.end()));
    EXPECT_EQ(IsGameFileAtEnd(h), 0);
    EXPECT_EQ(ReadGameFile(buffer, 1, 100, h), 0);
    EXPECT_EQ(IsGameFileAtEnd(h), -1);
    ASSERT_EQ(SeekGameFile(h, -5, 0), 0);
    EXPECT_EQ(TellGameFile(h), 0);
    EXPECT_EQ(IsGameFileAtEnd(h), 0);
    ASSERT_EQ(SeekGameFile(h, 10, 2), 0);
    EXPECT_EQ(TellGameFile(h), 1000);
    ASSERT_EQ(SeekGameFile(h, 500, 0), 0);
    ASSERT_EQ(SeekGameFile(h, 7, 1), 0);
    // Element reads count whole elements.
    EXPECT_EQ(ReadGameFile(buffer, 4, 5, h), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 20), std::vector<uint8_t>(bytes.begin() + 507, bytes.begin() + 527));
    EXPECT_EQ(IsGameFileReady(h), 1);
    EXPECT_EQ(CloseGameFile(h), 0);
    EXPECT_EQ(ReadGameFile(buffer, 1, 1, h), -1);
    EXPECT_EQ(IsGameFileAtEnd(h), -1);
  }
}

std::vector<std::string> ListNames(const std::string& pattern) {
  std::vector<std::string> names;
  Platform::FileFindRecord r;
  Platform::Handle h = Platform::BeginFileSearch(pattern, &r);
  if (h == Platform::kNoHandle) return names;
  do {
    names.push_back(r.name + (r.isFolder ? "/" : ""));
  } while (Platform::NextFileSearch(h, &r));
  Platform::EndFileSearch(h);
  return names;
}

TEST_F(ArchiveReaderTest, SearchesListTheArchiveOrTheFolderNeverBoth) {
  PutArchive("Data.zarn", {{"BasicData/Game.dat", Pattern(10, 1), Stage::Stored, 0, 132000000000000000ull},
                           {"BasicData/Map.mps", Pattern(20, 2)},
                           {"BasicData/Sub/x.png", Pattern(30, 3)},
                           {"Top.txt", Pattern(5, 4)}});
  Put("Data/BasicData/LooseOnly.dat", Pattern(3, 3));
  ASSERT_TRUE(archivefiles::WriteFile(folder_ + "/Other/loose.txt", Pattern(3, 3)));
  Platform::InvalidateFolderCache();
  using V = std::vector<std::string>;
  EXPECT_EQ(ListNames("Data/BasicData/*"), (V{"Game.dat", "Map.mps", "Sub/", "./", "../"}));
  EXPECT_EQ(ListNames("Data/BasicData/*.DAT"), (V{"Game.dat"}));
  EXPECT_EQ(ListNames("data/*"), (V{"BasicData/", "Top.txt", "./"}));
  EXPECT_EQ(ListNames("Data/BasicData/Sub/?.png"), (V{"x.png"}));
  EXPECT_TRUE(ListNames("Data/NoFolder/*").empty());
  EXPECT_EQ(ListNames("Other/*.txt"), (V{"loose.txt"}));
  Platform::FileFindRecord r;
  Platform::Handle h = Platform::BeginFileSearch("Data/BasicData/Game.dat", &r);
  ASSERT_NE(h, Platform::kNoHandle);
  EXPECT_EQ(r.size, 10u);
  EXPECT_EQ(r.writeTime, Platform::ConvertFileTime(132000000000000000ull));
  Platform::EndFileSearch(h);
}

// A stored name in a four-byte code page whose unit is past U+10FFFF lists
// as U+FFFD: read as its low 16 bits it would be "A.txt", another file.
TEST_F(ArchiveReaderTest, ANameUnitPastTheLastCharacterListsAsReplacementNotAsAnotherName) {
  for (const uint32_t cp : {32766u, 32767u}) {
    SCOPED_TRACE(cp);
    CloseIdleArchives(true);
    ArchiveOptions options;
    options.codePage = cp;
    options.noKey = true;
    options.headerBlockStored = true;
    std::vector<uint8_t> bytes = archivefiles::BuildArchive({{"☃.txt", Pattern(12, 7)}}, options);
    // The snowman's unit stands twice in the name entry: the upper-cased
    // copy that lookups compare, then the stored name that listings show.
    // Only the stored one becomes U+110041.
    std::string snowman = archive::EncodeArchiveText("☃", cp);
    std::string bad(4, '\0');
    for (int k = 0; k < 4; ++k) bad[static_cast<size_t>(k)] = static_cast<char>((0x110041u >> (cp == 32766 ? 8 * k : 8 * (3 - k))) & 0xFF);
    const auto at = [&](size_t from) {
      return static_cast<size_t>(std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), snowman.begin(), snowman.end()) - bytes.begin());
    };
    const size_t first = at(0);
    ASSERT_LT(first, bytes.size());
    const size_t second = at(first + 4);
    ASSERT_LT(second, bytes.size());
    std::copy(bad.begin(), bad.end(), bytes.begin() + static_cast<std::ptrdiff_t>(second));
    Put("Data.zarn", bytes);
    EXPECT_EQ(ListNames("Data/*.txt"), (std::vector<std::string>{"\xEF\xBF\xBD.txt"}));
    EXPECT_TRUE(ListNames("Data/A.txt").empty());
    // The member is still found by its own name.
    bool ok = false;
    EXPECT_EQ(ReadThroughPlatform("Data/☃.txt", &ok), Pattern(12, 7));
  }
}

TEST(ArchivePatterns, MatchWithoutBacktracking) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"A.PNG", "*.PNG", true},   {"a.png", "*.PNG", true}, {"BAA", "*A", false}, {"BA", "*A", true},
      {".", "*", true},           {"..", "*", true},        {"abc", "a?c", true}, {"abc", "a??c", false},
      {"abc", "**c", true},       {"abc", "abc*", true},    {"abcd", "abc", false}, {"Map001.mps", "Map*.mps", true},
      {"Map.mps.bak", "*.mps", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchArchivePattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(ArchiveReaderTest, OpenFileTableHoldsAtMost32768Files) {
  PutArchive("Data.zarn", {{"A/small.bin", Pattern(16, 1)}});
  ASSERT_EQ(PreloadArchive(folder_ + "/Data.zarn", 0), 0);
  std::vector<uint32_t> handles;
  for (int i = 0; i < kMaxOpenGameFiles; ++i) {
    uint32_t h = OpenGameFile("Data/A/small.bin", false);
    ASSERT_NE(h, 0u) << i;
    ASSERT_EQ(h, static_cast<uint32_t>(i) | 0xF0000000u);
    handles.push_back(h);
  }
  EXPECT_EQ(OpenGameFileCount(), kMaxOpenGameFiles);
  EXPECT_EQ(OpenGameFile("Data/A/small.bin", false), 0u);
  EXPECT_EQ(CloseGameFile(handles[100]), 0);
  EXPECT_EQ(CloseGameFile(handles[5000]), 0);
  EXPECT_EQ(OpenGameFile("Data/A/small.bin", false), 100u | 0xF0000000u);  // the lowest free slot
  handles[100] = 100u | 0xF0000000u;
  int index = FindOpenArchive(folder_ + "/Data.zarn");
  EXPECT_EQ(ArchiveUseCount(index), kMaxOpenGameFiles - 1 + 1);  // members plus the preload
  for (size_t i = 0; i < handles.size(); ++i) {
    if (i != 5000) {
      EXPECT_EQ(CloseGameFile(handles[i]), 0);
    }
  }
  EXPECT_EQ(OpenGameFileCount(), 0);
  EXPECT_EQ(ArchiveUseCount(index), 1);
}

TEST_F(ArchiveReaderTest, OutermostArchiveWinsAndResolutionNamesTheInnerPath) {
  PutArchive("Data.zarn", {{"MapData/a.mps", Pattern(40, 1)}});
  PutArchive("Data/MapData.zarn", {{"a.mps", Pattern(40, 2)}});
  bool ok = false;
  EXPECT_EQ(ReadThroughPlatform("Data/MapData/a.mps", &ok), Pattern(40, 1));
  int index = -1;
  std::string inner;
  ASSERT_EQ(ResolveArchivePath("Data/MapData/a.mps", &index, &inner), 0);
  EXPECT_EQ(inner, "MapData/a.mps");
  EXPECT_EQ(ArchiveAt(index)->path, folder_ + "/Data.zarn");
  DropArchiveUse(index);
  // A bare file name in the current folder never names an archive.
  Put("Data2.zarn", archivefiles::BuildArchive({{"x", {1}}}, ArchiveOptions{kKey}));
  EXPECT_EQ(ResolveArchivePath("Data2", &index, &inner), -1);
  // An empty folder name ends the walk.
  EXPECT_EQ(ResolveArchivePath("/x//y/z", &index, &inner), -1);
}

// An archive beside the game's folder, in the folder above it, stands for
// no file of the game: another user could put one there (a game in /tmp).
// Archives in the game's own folders still do.
TEST_F(ArchiveReaderTest, AnArchiveAboveTheGamesFolderIsNeverRead) {
  const std::string game = folder_ + "/Game";
  std::filesystem::create_directories(game + "/Data/BasicData");
  ASSERT_TRUE(Platform::ChangeCurrentFolder(game));
  Platform::SetGameFolder(game);
  PutArchive("Game.zarn", {{"Data/BasicData/Game.dat", Pattern(60, 7)}});
  bool ok = true;
  EXPECT_TRUE(ReadThroughPlatform("Data/BasicData/Game.dat", &ok).empty());
  EXPECT_FALSE(ok);
  int index = -1;
  std::string inner;
  EXPECT_EQ(ResolveArchivePath("Data/BasicData/Game.dat", &index, &inner), -1);
  Put("Game/Data/BasicData/Game.dat", Pattern(30, 8));
  EXPECT_EQ(ReadThroughPlatform("Data/BasicData/Game.dat", &ok), Pattern(30, 8));
  EXPECT_TRUE(ok);
  PutArchive("Game/Data.zarn", {{"BasicData/Game.dat", Pattern(50, 9)}});
  EXPECT_EQ(ReadThroughPlatform("Data/BasicData/Game.dat", &ok), Pattern(50, 9));
  // Nor one in a folder beside it, whether its name begins with the game
  // folder's or is another of the same length: it lies outside the game.
  for (const std::string beside : {"GameX", "Fame"}) {
    SCOPED_TRACE(beside);
    std::filesystem::create_directories(folder_ + "/" + beside + "/Data/BasicData");
    PutArchive(beside + "/Data.zarn", {{"BasicData/Game.dat", Pattern(40, 5)}});
    EXPECT_EQ(ResolveArchivePath(folder_ + "/" + beside + "/Data/BasicData/Game.dat", &index, &inner), -1);
  }
}

TEST_F(ArchiveReaderTest, DamagedOrForeignArchivesFallBackToLooseFiles) {
  std::vector<uint8_t> good = archivefiles::BuildArchive({{"BasicData/Game.dat", Pattern(900, 4), Stage::LzHuffman}},
                                                         ArchiveOptions{kKey});
  std::vector<uint8_t> loose = Pattern(50, 6);
  Put("Data/BasicData/Game.dat", loose);
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"truncated header block", std::vector<uint8_t>(good.begin(), good.end() - 30)},
      {"other magic", [&] { auto b = good; b[0] = 'Z'; return b; }()},
      {"version 7", [&] { auto b = good; b[2] = 7; return b; }()},
      {"header block past the end", [&] { auto b = good; archive::Put64(b.data() + 16, 1u << 30); return b; }()},
      {"member data past the end", std::vector<uint8_t>()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    CloseIdleArchives(true);
    if (c.bytes.empty()) {
      // A stored header block whose member points past the archive's end.
      ArchiveOptions o{kKey};
      o.headerBlockStored = true;
      o.noKey = true;
      c.bytes = archivefiles::BuildArchive({{"BasicData/Game.dat", Pattern(900, 4)}}, o);
      archive::ArchiveHeader h = archive::ParseHeader(c.bytes.data());
      // The second file entry (after the root and the folder) is the member.
      uint8_t* entry = c.bytes.data() + h.headerBlockOffset + h.fileTableOffset + 2 * archive::kFileEntrySize;
      archive::Put64(entry + 40, 1ull << 40);
    }
    Put("Data.zarn", c.bytes);
    bool ok = false;
    EXPECT_EQ(ReadThroughPlatform("Data/BasicData/Game.dat", &ok), loose);
  }
  // A wrong key string: the names do not decode, the loose file is served.
  CloseIdleArchives(true);
  Put("Data.zarn", good);
  SetArchiveKeyString("Another-Key");
  bool ok = false;
  EXPECT_EQ(ReadThroughPlatform("Data/BasicData/Game.dat", &ok), loose);
}

TEST_F(ArchiveReaderTest, ArchivesOfMemoryImagesGiveTheCallersBytesBack) {
  std::vector<uint8_t> image = archivefiles::BuildArchive({{"F/a.txt", Pattern(700, 1), Stage::Stored},
                                                           {"F/b.txt", Pattern(800, 2), Stage::Lz}},
                                                          ArchiveOptions{archive::kDefaultKeyString});
  const std::vector<uint8_t> original = image;
  for (bool deferKeys : {false, true}) {
    PackedArchive a;
    ASSERT_EQ(OpenArchiveMemory(&a, image.data(), image.size(), false, deferKeys, nullptr, "mem"), 0);
    EXPECT_EQ(image != original, !deferKeys);  // keys removed in place unless deferred
    archive::ArchiveFileEntry e;
    uint64_t holder = 0;
    ASSERT_TRUE(FindArchiveFileEntry(a, "f/A.TXT", &e, &holder));
    std::vector<uint8_t> got(e.dataSize);
    archive::ArchiveKey key = FileKeyOf(a, holder, e);
    ASSERT_TRUE(ReadArchiveMember(a, nullptr, e, 0, got.data(), got.size(), a.keysDeferred ? &key : nullptr));
    EXPECT_EQ(got, Pattern(700, 1));
    CloseArchive(&a);
    EXPECT_EQ(image, original);
  }
}

// The bytes a header block decodes to, from the archive's header.
int64_t HeaderBlockBytes(const std::vector<uint8_t>& archiveBytes) {
  return archive::ParseHeader(archiveBytes.data()).headerBlockSize;
}

// A compressed header block has no stored size; before a large payload (here
// 8 MiB after it) it was read, or copied out of the image, to the archive's
// end. Only what its Huffman stage can take is read, in every mode.
TEST_F(ArchiveReaderTest, ACompressedHeaderBlockIsReadWithoutThePayloadAfterIt) {
  constexpr size_t kPayload = size_t{8} << 20;
  std::vector<uint8_t> bytes = archivefiles::BuildArchive(EveryStage(), ArchiveOptions{kKey});
  const uint64_t storedBlock = bytes.size() - archive::ParseHeader(bytes.data()).headerBlockOffset;
  const std::vector<uint8_t> payload = Pattern(kPayload, 77);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  Put("Data.zarn", bytes);
  std::filesystem::remove_all(folder_ + "/Data");
  Platform::InvalidateFolderCache();
  enum class Mode { File, Preloaded, Image };
  for (Mode mode : {Mode::File, Mode::Preloaded, Mode::Image}) {
    SCOPED_TRACE(static_cast<int>(mode));
    CloseIdleArchives(true);
    ArchiveCounters() = {};
    bool ok = false;
    if (mode == Mode::Image) {
      std::vector<uint8_t> image = bytes;
      PackedArchive a;
      ASSERT_EQ(OpenArchiveMemory(&a, image.data(), image.size(), false, true, kKey, "mem"), 0);
      archive::ArchiveFileEntry e;
      EXPECT_TRUE(FindArchiveFileEntry(a, "MapData/Sub/Deep/both_big.mps", &e, nullptr));
    } else {
      if (mode == Mode::Preloaded) ASSERT_EQ(PreloadArchive(folder_ + "/Data.zarn", 0), 0);
      EXPECT_EQ(ReadThroughPlatform("Data/MapData/Sub/Deep/lz_big.mps", &ok), Pattern(70000, 21));
      EXPECT_TRUE(ok);
      if (mode == Mode::Preloaded) ReleaseArchive(folder_ + "/Data.zarn");
    }
    EXPECT_GE(ArchiveCounters().headerBytesRead, storedBlock);
    EXPECT_LT(ArchiveCounters().headerBytesRead, storedBlock * 8 + archive::kHuffmanHeaderMaxBytes);
  }
}

// The header blocks of every archive alive count together: one that does
// not fit beside those in use is refused and its folder's loose files are
// served; idle archives are closed to make room; an archive a stream still
// holds counts until the stream closes.
TEST_F(ArchiveReaderTest, HeaderBlocksOfTheArchivesAliveStayWithinTheirTotal) {
  const std::vector<uint8_t> a = archivefiles::BuildArchive({{"One.dat", Pattern(900, 1), Stage::LzHuffman}},
                                                            ArchiveOptions{kKey});
  const std::vector<uint8_t> b = archivefiles::BuildArchive({{"Two.dat", Pattern(900, 2), Stage::LzHuffman}},
                                                            ArchiveOptions{kKey});
  Put("Data/A.zarn", a);
  Put("Data/B.zarn", b);
  std::filesystem::create_directories(folder_ + "/Data/B");
  Put("Data/B/Two.dat", Pattern(50, 3));
  Platform::InvalidateFolderCache();
  ASSERT_EQ(HeldArchiveHeaderBytes(), 0);
  ResourceBudgets lowered;
  lowered.archiveHeaderBytes = HeaderBlockBytes(a) + HeaderBlockBytes(b) - 1;
  ScopedBudgetsForTesting budgets(lowered);
  bool ok = false;
  Platform::Handle inUse = Platform::OpenReadFile("Data/A/One.dat");
  ASSERT_NE(inUse, Platform::kNoHandle);
  EXPECT_EQ(HeldArchiveHeaderBytes(), HeaderBlockBytes(a));
  // B does not fit beside A in use: its loose file is served.
  EXPECT_EQ(ReadThroughPlatform("Data/B/Two.dat", &ok), Pattern(50, 3));
  EXPECT_EQ(OpenArchiveCount(), 1);
  EXPECT_EQ(HeldArchiveHeaderBytes(), HeaderBlockBytes(a));
  // A idle: closed to make room for B.
  Platform::ReleaseHandle(inUse);
  EXPECT_EQ(ReadThroughPlatform("Data/B/Two.dat", &ok), Pattern(900, 2));
  EXPECT_EQ(OpenArchiveCount(), 1);
  EXPECT_EQ(HeldArchiveHeaderBytes(), HeaderBlockBytes(b));
  // A stream keeps its archive, and its count, after the table lets it go.
  Platform::Handle stream = Platform::OpenReadFile("Data/B/Two.dat");
  ASSERT_NE(stream, Platform::kNoHandle);
  CloseIdleArchives(true);
  EXPECT_EQ(HeldArchiveHeaderBytes(), HeaderBlockBytes(b));
  Platform::ReleaseHandle(stream);
  EXPECT_EQ(HeldArchiveHeaderBytes(), 0);
  // Within the default budget both are open together.
  ResetBudgets();
  inUse = Platform::OpenReadFile("Data/A/One.dat");
  EXPECT_EQ(ReadThroughPlatform("Data/B/Two.dat", &ok), Pattern(900, 2));
  EXPECT_EQ(HeldArchiveHeaderBytes(), HeaderBlockBytes(a) + HeaderBlockBytes(b));
  Platform::ReleaseHandle(inUse);
}

}  // namespace
