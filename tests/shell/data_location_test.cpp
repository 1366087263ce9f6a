// The start-up's data location: a game runs from Data.zarn beside the
// executable, from one archive per sub-folder or from loose files; every
// "Error!" box ends the start with exit code 1; key-string containers and
// the preload budget.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "catalogue/ui_language.h"
#include "gamedata/archive/archive_reader.h"
#include "gamedata/data_probe.h"
#include "gamedata/format_settings.h"
#include "platform/files.h"
#include "platform/system.h"
#include "services/fatal_error.h"
#include "services/text/text_encoding.h"
#include "shell/data_location.h"
#include "tests/support/archive_writer.h"

namespace {

using archivefiles::ArchiveOptions;
using archivefiles::Member;
using archivefiles::Stage;

// Runs the start-up calls LocateGameData and ConfigureArchiveAccess against a temporary folder
// filled with archives built in memory, then reads game files back through Platform to see which
// source supplied them. The fixture makes that folder both the current folder and the game folder,
// and its helpers write files, key archives and compare the recorded error box. Format settings,
// key string, extension and recorded boxes are process-wide, so SetUp puts them in a known state
// before each fixture test. Further tests call the probe, the preloader and the key-container
// decoder directly.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Owns the temporary folder that plays the executable's folder. Put and MakeFolder join their
// relative path straight onto exe_, which therefore has to end in a slash.
class DataLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = Platform::ReadCurrentFolder();
    std::string pattern = (std::filesystem::temp_directory_path() / "data_location_XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable copy with its own terminator
    // rather than the string itself.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    exe_ = std::string(buffer.data()) + "/";
    ASSERT_TRUE(Platform::ChangeCurrentFolder(exe_));
    // The game's folder, as the start sets it: archives are looked for
    // below it only.
    Platform::SetGameFolder(exe_);
    InitDataFolderName();
    InitArchiveExtension();
    // Some tests change these settings and TearDown does not restore them, so the defaults are set
    // again here, before any archive is built.
    g_ArchiveFormatSettings = DefaultArchiveFormatSettings();
    g_UiLanguage = 0;
    Platform::ClearRecordedMessageBoxes();
    ClearFatalShutdownRequest();
    SetArchiveLookup(1);
  }
  void TearDown() override {
    // Preloaded archives are released first, then the idle ones are closed, both before remove_all
    // deletes the files they were opened from.
    ReleasePreloadedArchives();
    SetArchiveLookup(0);
    SetArchiveKeyString(nullptr);
    SetArchiveExtension("");
    CloseIdleArchives(true);
    // The process has to leave the temporary folder before it is deleted, or it would stand in a
    // folder that no longer exists.
    Platform::ChangeCurrentFolder(previous_);
    Platform::SetGameFolder("");
    // The error_code overload reports a failed removal instead of throwing, so leftovers do not
    // break the rest of the clean-up.
    std::error_code ec;
    std::filesystem::remove_all(exe_, ec);
    Platform::InvalidateFolderCache();
    InitDataFolderName();
    InitArchiveExtension();
    ClearFatalShutdownRequest();
  }

  // Writes a file below exe_ and drops the cached folder listings, so the next lookup sees it. A
  // failed ASSERT here returns only from Put; the calling test goes on.
  void Put(const std::string& relativePath, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(archivefiles::WriteFile(exe_ + relativePath, bytes));
    Platform::InvalidateFolderCache();
  }
  void MakeFolder(const std::string& relativePath) {
    std::filesystem::create_directories(exe_ + relativePath);
    Platform::InvalidateFolderCache();
  }

  // An archive of a key scheme, keyed with that scheme's key string.
  std::vector<uint8_t> SchemeArchive(int scheme, const std::vector<Member>& members, std::string keyString = "") {
    ArchiveKeyBuffer key{};
    // An empty keyString gives the scheme's own key; the container test passes a container's key
    // instead, to build an archive that opens only if the start picks that key up.
    BuildSchemeKeyString(scheme, keyString, &key);
    ArchiveOptions o;
    o.keyString = key.data();
    // Turns the probe's number for a scheme into the value stored in the header: 10 becomes 0, 11
    // becomes 300 and 12 becomes 314. Other numbers are stored as they are, which is how the error
    // cases get an unknown scheme from 1 or 5.
    o.keyScheme = static_cast<uint16_t>(scheme == 10 ? 0 : scheme == 11 ? 300 : scheme == 12 ? 314 : scheme);
    return archivefiles::BuildArchive(members, o);
  }

  // Returns an empty vector both when the file cannot be opened and when fewer bytes arrive than
  // its size promises, so a comparison with non-empty contents catches either failure.
  std::vector<uint8_t> ReadGameFile(const std::string& path) {
    std::vector<uint8_t> out;
    Platform::Handle h = Platform::OpenReadFile(path);
    if (h == Platform::kNoHandle) return out;
    int64_t size = Platform::QueryFileSize(path);
    out.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (Platform::ReadFileBytes(out.data(), size, h) != size) out.clear();
    Platform::ReleaseHandle(h);
    return out;
  }

  // Locates and configures as the start-up does; the key buffer is wiped.
  bool Start(ArchiveProbeResult* outcome) {
    ArchiveKeyBuffer key;
    // Starts the buffer with non-zero bytes and no terminator, so the start cannot lean on a
    // buffer that happens to be cleared.
    key.fill('\x55');
    if (!LocateGameData(exe_, &key, outcome)) return false;
    // The copy is taken between the two calls, because the key exists only after LocateGameData
    // and is overwritten by ConfigureArchiveAccess. The check proves that the buffer changed, not
    // what it now holds.
    ArchiveKeyBuffer before = key;
    ConfigureArchiveAccess(&key);
    EXPECT_NE(key, before) << "the key buffer is overwritten";
    return true;
  }

  // Expects exactly one box since the last clearing, so a test that starts more than once must
  // clear the record in between. The ASSERT on the count also keeps back() from running on an
  // empty list.
  void ExpectErrorBox(const std::u16string& text) {
    const auto& boxes = Platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back().text, text);
    EXPECT_EQ(boxes.back().caption, u"Error!");
    EXPECT_TRUE(FatalShutdownRequested());
    EXPECT_EQ(FatalShutdownExitCode(), 1);
  }

  // Translates the template into the current g_UiLanguage and fills its %s marks from left to
  // right. There must be at least as many marks as arguments: with none left, find gives npos and
  // replace throws.
  std::u16string Filled(const char* key, std::vector<std::string> arguments) {
    std::u16string text = TranslateTextW(key);
    for (const std::string& a : arguments) {
      size_t at = text.find(u"%s");
      text.replace(at, 2, std::u16string(Utf8ToWide(a)));
    }
    return text;
  }

  std::string exe_;
  std::string previous_;
};

// Member paths are relative to the data folder, so BasicData/Game.dat is read back as
// Data/BasicData/Game.dat. The two members use different compression stages, so reading both
// covers both decoders.
const std::vector<Member> kGame = {{"BasicData/Game.dat", Bytes("game settings"), Stage::LzHuffman},
                                   {"MapData/Map001.mps", Bytes(std::string(5000, 'm')), Stage::Lz}};

TEST_F(DataLocationTest, GameRunsFromASingleArchiveOfEveryScheme) {
  // The numbers are the probe's own result values, which lets the outcome be compared with the
  // loop variable directly.
  for (int scheme : {10, 11, 12}) {
    SCOPED_TRACE(scheme);
    // Each pass rewrites the same Data.zarn with another key, so the archive left open by the pass
    // before is closed first.
    CloseIdleArchives(true);
    Put("Data.zarn", SchemeArchive(scheme, kGame));
    ArchiveProbeResult outcome = kProbeNoData;
    ASSERT_TRUE(Start(&outcome));
    EXPECT_EQ(outcome, scheme);
    EXPECT_EQ(ReadGameFile("Data/BasicData/Game.dat"), kGame[0].bytes);
    // The other member is read by its full path, so both relative and absolute names must lead
    // into the archive.
    EXPECT_EQ(ReadGameFile(exe_ + "Data/MapData/Map001.mps"), kGame[1].bytes);
    EXPECT_TRUE(Platform::RecordedMessageBoxes().empty());
  }
}

TEST_F(DataLocationTest, SchemeKeysComeFromTheSettingsFile) {
  // The parser returns how many settings it accepted; more than one means that both lines were
  // taken.
  ASSERT_GT(ParseArchiveFormatSettings("ArchiveKeySchemeB=Our-Own-Test-Key\nArchiveKeySchemeCSeed=77\n",
                                       &g_ArchiveFormatSettings),
            1);
  ArchiveKeyBuffer b{}, c{};
  BuildSchemeKeyString(11, "", &b);
  EXPECT_STREQ(b.data(), "Our-Own-Test-Key");
  BuildSchemeKeyString(12, "", &c);
  // Building a string from data() counts up to the terminator, so this is the length of the key
  // and not of the buffer.
  EXPECT_EQ(std::string(c.data()).size(), 45u);
  ArchiveKeyBuffer c2{};
  // Moving the seed by one, from 77 to 78, must already give a different key.
  g_ArchiveFormatSettings.keySchemeCSeed = 78;
  BuildSchemeKeyString(12, "", &c2);
  EXPECT_STRNE(c.data(), c2.data());
  // The built-in defaults have the lengths of their schemes.
  ArchiveFormatSettings d = DefaultArchiveFormatSettings();
  EXPECT_EQ(d.keySchemeA.size(), 30u);
  EXPECT_EQ(d.keySchemeB.size(), 40u);
  // Values out of range keep what was there.
  ArchiveFormatSettings s = d;
  // All three lines are refused, hence a count of 0: the key and the signature do not fit and
  // 70000 is too large for the offset.
  EXPECT_EQ(ParseArchiveFormatSettings("ArchiveKeySchemeA=abc\nContainerSignature=DXAB\nContainerSeedOffset=70000\n", &s), 0);
  EXPECT_EQ(s.keySchemeA, d.keySchemeA);
  EXPECT_EQ(s.containerSignature, d.containerSignature);
}

TEST_F(DataLocationTest, GameRunsFromOneArchivePerSubFolder) {
  Put("Data/BasicData.zarn", SchemeArchive(12, {{"Game.dat", Bytes("basic"), Stage::Huffman}}));
  Put("Data/MapData.zarn", SchemeArchive(12, {{"Map001.mps", Bytes("map one"), Stage::Stored}}));
  // A non-archive with the extension, listed last, is skipped.
  Put("Data/Zz.zarn", Bytes("not an archive"));
  ArchiveProbeResult outcome = kProbeNoData;
  ASSERT_TRUE(Start(&outcome));
  EXPECT_EQ(outcome, kProbeKeySchemeC);
  EXPECT_EQ(ReadGameFile("Data/BasicData/Game.dat"), Bytes("basic"));
  EXPECT_EQ(ReadGameFile("Data/MapData/Map001.mps"), Bytes("map one"));
  EXPECT_TRUE(Platform::RecordedMessageBoxes().empty());
}

TEST_F(DataLocationTest, LooseFolderWithoutArchives) {
  Put("Data/BasicData/Game.dat", Bytes("loose"));
  ArchiveProbeResult outcome = kProbeNoData;
  ASSERT_TRUE(Start(&outcome));
  EXPECT_EQ(outcome, kProbeFolder);
  EXPECT_EQ(ReadGameFile("Data/BasicData/Game.dat"), Bytes("loose"));
  EXPECT_FALSE(FatalShutdownRequested());
}

// The same path exists in both places with different contents, so the bytes read show which source
// won.
TEST_F(DataLocationTest, SingleArchiveIsPreferredToTheFolder) {
  Put("Data/BasicData/Game.dat", Bytes("loose"));
  Put("Data.zarn", SchemeArchive(11, kGame));
  ArchiveProbeResult outcome = kProbeNoData;
  ASSERT_TRUE(Start(&outcome));
  EXPECT_EQ(outcome, kProbeKeySchemeB);
  EXPECT_EQ(ReadGameFile("Data/BasicData/Game.dat"), kGame[0].bytes);
}

// Runs every case in both interface languages. A case lists the files to write, the catalogue key
// of the expected box and its arguments, and LocateGameData must refuse each one.
TEST_F(DataLocationTest, EveryErrorBoxEndsTheStartWithExitCodeOne) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    const char* key;
    std::vector<std::string> arguments;  // relative to the executable's folder, or names
    // When true, exe_ is put before each argument, as these boxes show full paths; the boxes about
    // archives inside Data/ show bare file names.
    bool relative;
    // The catalogue key of the cause under the box (the archive Data.zarn
    // standing for Data/), or none.
    const char* cause = nullptr;
  };
  archivefiles::ArchiveOptions old;
  old.version = 7;
  // Three cases share this box and differ only in the cause below it. The two bytes "DX" are
  // shorter than the 64-byte header and give kShort; 80 bytes of 'x' are long enough but do not
  // start like an archive and give kFormat, as does version 7.
  const char* kOld =
      "以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s";
  // A copy cut inside its header, and a file of another format, say so
  // under the box: the box alone did not tell them apart.
  const char* kShort =
      "アーカイブ %s（フォルダ %s の代わり）はアーカイブのヘッダーより短いファイルです（途中で切れたか壊れたコピーです）";
  const char* kFormat =
      "アーカイブ %s（フォルダ %s の代わり）は、この実行ファイルが読める形式のアーカイブのヘッダーで始まっていません";
  std::vector<Case> cases = {
      {"missing", {}, "以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s", {"Data/"}, true},
      {"unknown scheme", {{"Data.zarn", SchemeArchive(1, kGame)}},
       "以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s", {"Data.zarn"}, true},
      {"not an archive", {{"Data.zarn", Bytes(std::string(80, 'x'))}}, kOld, {"Data.zarn"}, true, kFormat},
      {"short file", {{"Data.zarn", Bytes("DX")}}, kOld, {"Data.zarn"}, true, kShort},
      {"too old", {{"Data.zarn", archivefiles::BuildArchive(kGame, old)}}, kOld, {"Data.zarn"}, true, kFormat},
      {"mixed schemes",
       {{"Data/BasicData.zarn", SchemeArchive(11, kGame)}, {"Data/MapData.zarn", SchemeArchive(12, kGame)}},
       "以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s",
       {"BasicData.zarn", "MapData.zarn"}, false},
      {"unknown scheme in the folder", {{"Data/BasicData.zarn", SchemeArchive(5, kGame)}},
       kTextArchiveVersionUnsupported, {"BasicData.zarn"}, false},
      {"too old in the folder", {{"Data/BasicData.zarn", archivefiles::BuildArchive(kGame, old)}},
       "以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n %s",
       {"BasicData.zarn"}, false},
  };
  for (int language : {0, 1}) {
    g_UiLanguage = language;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (language ? " (English)" : ""));
      // Removes what the previous case wrote. The "missing" case depends on it in the second
      // language, when the last case of the first has left a Data folder behind.
      std::filesystem::remove_all(exe_ + "Data");
      std::filesystem::remove(exe_ + "Data.zarn");
      Platform::InvalidateFolderCache();
      Platform::ClearRecordedMessageBoxes();
      ClearFatalShutdownRequest();
      for (const auto& [path, bytes] : c.files) Put(path, bytes);
      ArchiveKeyBuffer key;
      // The outcome pointer may be null when the caller does not need the probe's result.
      EXPECT_FALSE(LocateGameData(exe_, &key, nullptr));
      std::vector<std::string> arguments;
      for (const std::string& a : c.arguments) arguments.push_back(c.relative ? exe_ + a : a);
      std::u16string box = Filled(c.key, arguments);
      if (c.cause) {
        // The cause names the archive first and the folder it stands for second, matching the
        // order of the two marks in its text; a blank line separates it from the box text.
        const std::string cause =
            FormatCatalogText(TranslateText(c.cause), (exe_ + "Data.zarn").c_str(), (exe_ + "Data/").c_str());
        box += u"\n\n" + std::u16string(Utf8ToWide(cause));
      }
      ExpectErrorBox(box);
    }
  }
}

TEST_F(DataLocationTest, ContainersSupplyKeyAndExtension) {
  // A container in the executable's folder selects ".pak" and the key.
  const std::string containerKey = "Key-From-A-Container";
  Put("List.data", archivefiles::BuildKeyContainer(containerKey, 2));
  // A real archive named like an earlier candidate is passed over.
  Put("Game.zarn", SchemeArchive(10, kGame));
  ArchiveOptions o;
  o.keyString = containerKey;
  o.keyScheme = 999;  // any scheme outside the known ones keeps the container's key
  Put("Data.pak", archivefiles::BuildArchive(kGame, o));
  ArchiveProbeResult outcome = kProbeNoData;
  // Scheme 999 is unknown to the probe: the start ends.
  EXPECT_FALSE(Start(&outcome));
  // The container's extension is already in force although this start failed at the probe, so it
  // was chosen before the archive was examined. The variable keeps the dot, while
  // ArchiveExtension() below returns the name without it.
  EXPECT_EQ(g_ArchiveExtension, ".pak");
  // With scheme A, a container of the data folder replaces the built-in key.
  Platform::ClearRecordedMessageBoxes();
  ClearFatalShutdownRequest();
  // With the single archive gone the start turns to the Data folder. The Put that follows also
  // refreshes the folder cache after this removal.
  std::filesystem::remove(exe_ + "Data.pak");
  Put("Data/BasicData.pak", SchemeArchive(10, {{"Game.dat", Bytes("from pak")}}, containerKey));
  // This container carries the same key with extension index -1, and "pak" is still expected
  // afterwards.
  Put("Data/Game.res", archivefiles::BuildKeyContainer(containerKey, -1));
  ASSERT_TRUE(Start(&outcome));
  EXPECT_EQ(outcome, kProbeKeySchemeA);
  EXPECT_EQ(ArchiveExtension(), "pak");
  EXPECT_EQ(ReadGameFile("Data/BasicData/Game.dat"), Bytes("from pak"));
}

TEST(KeyContainers, DecodeOurLayoutAndRefuseDamage) {
  // This test has no fixture, so it sets the global settings itself and restores them at its end.
  g_ArchiveFormatSettings = DefaultArchiveFormatSettings();
  for (int extension : {-1, 0, 7}) {
    // Keys of 0, 1 and 63 characters must come back unchanged.
    for (const std::string& key : {std::string(), std::string("k"), std::string(63, 'z')}) {
      KeyContainer c;
      ASSERT_TRUE(DecodeKeyContainer(archivefiles::BuildKeyContainer(key, extension), &c));
      EXPECT_EQ(c.keyString, key);
      EXPECT_EQ(c.extensionIndex, extension);
    }
  }
  std::vector<uint8_t> good = archivefiles::BuildKeyContainer("secret-ish", 3);
  KeyContainer c;
  // Every shorter prefix must be refused, from no bytes at all to one byte short of the whole.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(DecodeKeyContainer(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)), &c))
        << cut;
  }
  // Flips the lowest bit of one byte at a time, starting at index 5; nothing is claimed here about
  // the five bytes before it.
  for (size_t i = 5; i < good.size(); ++i) {
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0x01;
    EXPECT_FALSE(DecodeKeyContainer(bad, &c)) << i;
  }
  // Another seed offset in the settings reads the bytes differently.
  g_ArchiveFormatSettings.containerSeedOffset += 1;
  EXPECT_FALSE(DecodeKeyContainer(good, &c));
  g_ArchiveFormatSettings = DefaultArchiveFormatSettings();
}

TEST_F(DataLocationTest, ProbeClassifiesFilesAndFolders) {
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    ArchiveProbeResult expected;
  };
  // Builds a bare 64-byte header with the mark DX, version 8 and, at offset 44, the scheme in the
  // upper 16 bits of a 32-bit value. For (300, 1) that value is 19660801, and the probe must
  // ignore the low 1.
  auto withScheme = [](uint32_t high, uint32_t low) {
    std::vector<uint8_t> b(64, 0);
    b[0] = 'D';
    b[1] = 'X';
    b[2] = 8;
    archive::Put32(b.data() + 44, (high << 16) | low);
    return b;
  };
  std::vector<Case> cases = {
      {"scheme A with low bits", withScheme(0, 0xFFFF), kProbeKeySchemeA},
      {"scheme B", withScheme(300, 1), kProbeKeySchemeB},
      {"scheme C", withScheme(314, 0), kProbeKeySchemeC},
      {"unknown", withScheme(1, 0), kProbeUnknownFormat},
      {"version 7", [&] { auto b = withScheme(0, 0); b[2] = 7; return b; }(), kProbeOldFormat},
      {"text", Bytes("hello, this is text"), kProbeNotArchive},
      // A header whose mark is wrong in one of its two letters is no archive.
      {"mark DY", [&] { auto b = withScheme(0, 0); b[1] = 'Y'; return b; }(), kProbeNotArchive},
      {"mark QX", [&] { auto b = withScheme(0, 0); b[0] = 'Q'; return b; }(), kProbeNotArchive},
      {"63 bytes of an archive header", [&] { auto b = withScheme(0, 0); b.pop_back(); return b; }(), kProbeNotArchive},
      {"empty", {}, kProbeNotArchive},
  };
  for (const Case& c : cases) {
    Put("probe.zarn", c.bytes);
    EXPECT_EQ(ProbeGameDataArchive(exe_ + "probe.zarn"), c.expected) << c.label;
  }
  MakeFolder("My.Game/Data");
  // With no such archive the probe drops the extension and looks for a folder of that name. Only
  // the last dot may count, since "My.Game" has one too; the last check adds that letter case does
  // not matter.
  EXPECT_EQ(ProbeGameDataArchive(exe_ + "My.Game/Data.zarn"), kProbeFolder);
  EXPECT_EQ(ProbeGameDataArchive(exe_ + "My.Game/Nothing.zarn"), kProbeNoData);
  EXPECT_EQ(ProbeGameDataArchive(exe_ + "my.game/DATA.ZARN"), kProbeFolder);
}

TEST_F(DataLocationTest, PreloadKeepsToSizeAndMemoryBudget) {
  std::vector<uint8_t> small = SchemeArchive(10, {{"a.bin", Bytes(std::string(2000, 'a'))}});
  std::vector<uint8_t> medium = SchemeArchive(10, {{"b.bin", std::vector<uint8_t>(300000, 7)}});
  Put("Data/Aa.zarn", small);
  Put("Data/Bb.zarn", medium);
  Put("Data/Cc.zarn", small);
  ArchiveKeyBuffer key{};
  BuildSchemeKeyString(10, "", &key);
  SetArchiveKeyString(key.data());
  // 60 % of the memory covers the first small one and the medium one only.
  uint64_t memory = (small.size() + medium.size() + 10) * 100 / 60;
  EXPECT_EQ(PreloadGameArchives(exe_, memory), 2);
  EXPECT_EQ(g_PreloadedArchives, (std::vector<std::string>{exe_ + "Data/Aa.zarn", exe_ + "Data/Bb.zarn"}));
  EXPECT_TRUE(ArchiveInMemory(FindOpenArchive(exe_ + "Data/Aa.zarn")));
  ReleasePreloadedArchives();
  EXPECT_EQ(FindOpenArchive(exe_ + "Data/Aa.zarn"), -1);
  // A file of 128 MiB or more is never preloaded, however much memory.
  {
    FILE* f = std::fopen((exe_ + "Data/Big.zarn").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Stretches the empty file to exactly 128 * 1024 * 1024 bytes without writing them, which
    // lands right on the limit.
    ASSERT_EQ(ftruncate(fileno(f), 134217728), 0);
    std::fclose(f);
    Platform::InvalidateFolderCache();
  }
  // Even with 2^40 bytes of memory the count is 3, for Aa, Bb and Cc.
  EXPECT_EQ(PreloadGameArchives(exe_, 1ull << 40), 3);
  for (const std::string& p : g_PreloadedArchives) EXPECT_EQ(p.find("Big"), std::string::npos);
  ReleasePreloadedArchives();
  // With the single archive present only it is considered.
  Put("Data.zarn", small);
  EXPECT_EQ(PreloadGameArchives(exe_, 1ull << 40), 1);
  EXPECT_EQ(g_PreloadedArchives, (std::vector<std::string>{exe_ + "Data.zarn"}));
}

}  // namespace
