// What RunnerFormat.ini set and what it refused, and why, in the lines the
// start prints: each value and line of the text, and the forms of a file
// the runner does not read at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/ui_language.h"
#include "gamedata/format_settings.h"
#include "services/path_utils.h"
#include "tests/gamedata/gamedata_fixture.h"

namespace {

// The lines in English while it lives (a Japanese game gets them in
// Japanese: the cause table holds both).
struct EnglishWhileAlive {
  int32_t language = g_UiLanguage;
  EnglishWhileAlive() { g_UiLanguage = static_cast<int32_t>(UiLanguage::English); }
  ~EnglishWhileAlive() { g_UiLanguage = language; }
};

struct ReportCase {
  const char* name;
  std::string text;
  std::vector<std::string> taken;    // the lines, in order
  std::vector<std::string> refused;  // the lines, in order
  bool scramblerFromFile;
};

TEST(FormatSettingsReport, SaysWhatEachLineSetOrWhyItWasRefused) {
  const EnglishWhileAlive english;
  const std::string key64(64, 'K');
  const std::vector<ReportCase> cases{
      {"scrambler values", "; ours\r\n[Format]\r\nScramblerStride1 = 3\r\nSCRAMBLERSHIFT=7\r\n",
       {"RunnerFormat.ini sets ScramblerStride1=3", "RunnerFormat.ini sets SCRAMBLERSHIFT=7"},
       {},
       true},
      {"archive values only", "ContainerSeedOffset=12\nContainerSignature=ABCD\n",
       {"RunnerFormat.ini sets ContainerSeedOffset=12", "RunnerFormat.ini sets ContainerSignature=ABCD"},
       {},
       false},
      {"key strings are set without their value",
       "ArchiveKeySchemeA=Secret-Key-1\nArchiveKeySchemeCSeed=77\n",
       {"RunnerFormat.ini sets ArchiveKeySchemeA=(value not shown)",
        "RunnerFormat.ini sets ArchiveKeySchemeCSeed=(value not shown)"},
       {},
       false},
      {"a 64-character key", "ArchiveKeySchemeB=" + key64 + "\n",
       {},
       {"RunnerFormat.ini line 1: ArchiveKeySchemeB=(value not shown) is refused: 64 characters, where 4 to 63 "
        "are allowed; the built-in value stays"},
       false},
      {"a key with a space", "ArchiveKeySchemeA=two words\n",
       {},
       {"RunnerFormat.ini line 1: ArchiveKeySchemeA=(value not shown) is refused: it holds a space or a character "
        "that is not printable ASCII; the built-in value stays"},
       false},
      {"numbers out of range", "ScramblerStride2=0\nScramblerShift=15\nContainerSeedOffset=x\n",
       {},
       {"RunnerFormat.ini line 1: ScramblerStride2=0 is refused: not a whole number from 1 to 64; the built-in "
        "value stays",
        "RunnerFormat.ini line 2: ScramblerShift=15 is refused: not a whole number from 0 to 14; the built-in "
        "value stays",
        "RunnerFormat.ini line 3: ContainerSeedOffset=x is refused: not a whole number from 0 to 65535; the "
        "built-in value stays"},
       false},
      {"a seed past 32 bits", "ArchiveKeySchemeCSeed=4294967296\n",
       {},
       {"RunnerFormat.ini line 1: ArchiveKeySchemeCSeed=(value not shown) is refused: not a whole number from 0 "
        "to 4294967295; the built-in value stays"},
       false},
      {"a signature of the other container kind", "ContainerSignature=DXAB\n",
       {},
       {"RunnerFormat.ini line 1: ContainerSignature=DXAB is refused: a signature may not start with \"DX\"; the "
        "built-in value stays"},
       false},
      // A line without "=" is named by its number only: it may be a key
      // string the author pasted alone.
      {"an unknown key and a line without '='", "ScramblerStride4=2\n\njust words\n",
       {},
       {"RunnerFormat.ini line 1: the key is not known; ignored",
        "RunnerFormat.ini line 3: no Key=Value line; ignored"},
       false},
      {"control bytes are shown as codes, long texts cut", "Key\x1b]52;c;x\x07=1\n" + std::string(60, 'w') + "=1\n",
       {},
       {"RunnerFormat.ini line 1: the key is not known; ignored",
        "RunnerFormat.ini line 2: the key is not known; ignored"},
       false},
      // Mended: up to 40 bytes of such a line were printed and logged, a key
      // string among them. A line beginning with a known key's name is named
      // by that name only, in the documented spelling.
      {"a key string after a colon, a tab or a space",
       "ArchiveKeySchemeA: Secret-Key-1\narchivekeyschemeb\tSecret-Key-2\nARCHIVEKEYSCHEMECSEED 12345\n"
       "Secret-Key-3\nContainerSignatureABCD\n",
       {},
       {"RunnerFormat.ini line 1: the ArchiveKeySchemeA line is no Key=Value line; ignored",
        "RunnerFormat.ini line 2: the ArchiveKeySchemeB line is no Key=Value line; ignored",
        "RunnerFormat.ini line 3: the ArchiveKeySchemeCSeed line is no Key=Value line; ignored",
        "RunnerFormat.ini line 4: no Key=Value line; ignored",
        "RunnerFormat.ini line 5: the ContainerSignature line is no Key=Value line; ignored"},
       false},
      // Mended: an unknown key was printed and logged whole, so a key string
      // written where its name belongs (name and value swapped) was shown.
      {"a key string where the key's name belongs", "Kx7Qm2Lp9ZaB3cD4=ArchiveKeySchemeA\n",
       {},
       {"RunnerFormat.ini line 1: the key is not known; ignored"},
       false},
      {"a key string inside a key", "ArchiveKeySchemeA: Secret=Key-1\nScramblerShift 7=7\n",
       {},
       {"RunnerFormat.ini line 1: a key beginning with ArchiveKeySchemeA is not known; ignored",
        "RunnerFormat.ini line 2: a key beginning with ScramblerShift is not known; ignored"},
       false},
      // Files saved as "UTF-8 with BOM" begin with the mark: it is not part
      // of the first key (mended: the key was not known). Elsewhere it is
      // no mark.
      {"a byte-order mark before the first key", "\xEF\xBB\xBFScramblerShift=7\r\nScramblerStride1=3\r\n",
       {"RunnerFormat.ini sets ScramblerShift=7", "RunnerFormat.ini sets ScramblerStride1=3"},
       {},
       true},
      {"a byte-order mark before a line without '='", "\xEF\xBB\xBF" "ArchiveKeySchemeA Secret-Key-1\n",
       {},
       {"RunnerFormat.ini line 1: the ArchiveKeySchemeA line is no Key=Value line; ignored"},
       false},
      {"a byte-order mark on line 2", "ScramblerShift=7\n\xEF\xBB\xBFScramblerStride1=3\n",
       {"RunnerFormat.ini sets ScramblerShift=7"},
       {"RunnerFormat.ini line 2: the key is not known; ignored"},
       true},
      {"a refused scrambler value is not in force", "ScramblerStride1=65\nArchiveKeySchemeCSeed=5\n",
       {"RunnerFormat.ini sets ArchiveKeySchemeCSeed=(value not shown)"},
       {"RunnerFormat.ini line 1: ScramblerStride1=65 is refused: not a whole number from 1 to 64; the built-in "
        "value stays"},
       false},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormatSettings settings = DefaultFormatSettings();
    ArchiveFormatSettings archive = DefaultArchiveFormatSettings();
    const FormatSettingsReport report = ParseFormatSettingsWithReport(c.text, &settings, &archive);
    EXPECT_EQ(report.taken, c.taken);
    EXPECT_EQ(report.refused, c.refused);
    EXPECT_EQ(report.scramblerFromFile, c.scramblerFromFile);
    // The lines agree with what was set, and key strings stay unprinted.
    FormatSettings alone = DefaultFormatSettings();
    ArchiveFormatSettings archiveAlone = DefaultArchiveFormatSettings();
    ParseFormatSettings(c.text, &alone);
    ParseArchiveFormatSettings(c.text, &archiveAlone);
    EXPECT_EQ(settings.scramblerShift, alone.scramblerShift);
    EXPECT_EQ(archive.keySchemeA, archiveAlone.keySchemeA);
    for (const std::string& line : report.taken) EXPECT_EQ(line.find("Secret"), std::string::npos);
    for (const std::string& line : report.refused) {
      EXPECT_EQ(line.find(key64), std::string::npos);
      EXPECT_EQ(line.find("Secret"), std::string::npos);
    }
  }
}

class FormatSettingsFileTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    // Reads below the game folder keep to the path rule, as in the start.
    SetExeFolder(folder_);
    outside_ = folder_ + "-outside";
    std::filesystem::create_directories(outside_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(outside_, ec);
    SetExeFolder("");
    g_ArchiveFormatSettings = DefaultArchiveFormatSettings();
    GameDataTest::TearDown();
  }
  std::string outside_;
};

// What stands at the file's name and is not a settings file the runner
// reads: refused as a whole with the reason; the built-in values stay.
TEST_F(FormatSettingsFileTest, AFileTheRunnerDoesNotReadIsRefusedWithTheReason) {
  struct Form {
    const char* name;
    std::function<void(const std::string& path)> plant;
    bool read;
    std::string refused;  // the start of the one line, "" none
  };
  const std::string path = folder_ + "/RunnerFormat.ini";
  const std::vector<Form> forms{
      {"no file", [](const std::string&) {}, false, ""},
      {"a folder", [](const std::string& p) { std::filesystem::create_directories(p); }, false,
       "RunnerFormat.ini is refused: it is a folder; the built-in format values stay"},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false,
       "RunnerFormat.ini is refused: it is not a plain file (a pipe, a socket or a device); the built-in format "
       "values stay"},
      {"a link out of the game folder",
       [this](const std::string& p) {
         std::ofstream(outside_ + "/format.ini") << "ScramblerShift=2\n";
         std::filesystem::create_symlink(outside_ + "/format.ini", p);
       },
       false, "RunnerFormat.ini is refused: the link " + path + " leads out of the game folder "},
      {"a file over 64 KiB",
       [](const std::string& p) { std::ofstream(p) << "ScramblerShift=2\n" << std::string(65536, ';') << "\n"; },
       true,
       "RunnerFormat.ini is refused: it holds 65554 bytes, more than the 65536 a settings file may; the built-in "
       "format values stay"},
      {"an empty file", [](const std::string& p) { std::ofstream{p}; }, true, ""},
  };
  const EnglishWhileAlive english;
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    form.plant(path);
    Platform::InvalidateFolderCache();
    EXPECT_EQ(LoadFormatSettings(folder_ + "/"), form.read);
    const FormatSettingsReport& report = LastFormatSettingsReport();
    EXPECT_EQ(report.fileRead, form.read);
    EXPECT_EQ(g_FormatSettings.scramblerShift, DefaultFormatSettings().scramblerShift);
    EXPECT_FALSE(report.scramblerFromFile);
    if (form.refused.empty()) {
      EXPECT_TRUE(report.refused.empty()) << report.refused.front();
    } else {
      ASSERT_EQ(report.refused.size(), 1u);
      EXPECT_EQ(report.refused[0].compare(0, form.refused.size(), form.refused), 0) << report.refused[0];
    }
    // An empty file says so; an absent one says nothing.
    EXPECT_EQ(report.taken.size(), std::string(form.name) == "an empty file" ? 1u : 0u);
  }
}

// The scrambler values in force are named only while they are the file's.
TEST_F(FormatSettingsFileTest, TheScramblerValuesInForceAreNamedWhileTheFileGaveThem) {
  Put("RunnerFormat.ini", {'S', 'c', 'r', 'a', 'm', 'b', 'l', 'e', 'r', 'S', 'h', 'i', 'f', 't', '=', '6'});
  ASSERT_TRUE(LoadFormatSettings(folder_ + "/"));
  EXPECT_EQ(ScramblerSettingsInForce(),
            "RunnerFormat.ini がスクランブルを設定しています(ScramblerStride1=1, ScramblerStride2=2, ScramblerStride3=5, "
            "ScramblerShift=6)");
  g_FormatSettings = DefaultFormatSettings();  // set since by other code
  EXPECT_EQ(ScramblerSettingsInForce(), "");
  Put("RunnerFormat.ini", {'C', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r', 'S', 'e', 'e', 'd', 'O', 'f', 'f', 's', 'e',
                           't', '=', '1'});
  ASSERT_TRUE(LoadFormatSettings(folder_ + "/"));
  EXPECT_EQ(ScramblerSettingsInForce(), "");
  std::filesystem::remove(folder_ + "/RunnerFormat.ini");
  Platform::InvalidateFolderCache();
  EXPECT_FALSE(LoadFormatSettings(folder_ + "/"));
  EXPECT_EQ(ScramblerSettingsInForce(), "");
}

// The file as the start reads it: saved "UTF-8 with BOM", its first value
// is in force; a key string on a refused line is in no line the start says.
TEST_F(FormatSettingsFileTest, TheFileAsEditorsSaveItSetsItsValuesAndNeverSaysAKeyString) {
  struct Case {
    const char* name;
    std::string text;
    int32_t shift;                     // the scrambler shift in force
    std::vector<std::string> refused;  // the lines, in order
  };
  const std::string secret = "Q7-unprinted-key";
  const EnglishWhileAlive english;
  const std::vector<Case> cases{
      {"a byte-order mark before the first value", "\xEF\xBB\xBFScramblerShift=6\r\n", 6, {}},
      {"a key string after a colon", "\xEF\xBB\xBF" "ArchiveKeySchemeA: " + secret + "\r\nScramblerShift=6\r\n", 6,
       {"RunnerFormat.ini line 1: the ArchiveKeySchemeA line is no Key=Value line; ignored"}},
      {"a key string after a tab", "ScramblerShift=6\r\nArchiveKeySchemeB\t" + secret + "\r\n", 6,
       {"RunnerFormat.ini line 2: the ArchiveKeySchemeB line is no Key=Value line; ignored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("RunnerFormat.ini", std::vector<uint8_t>(c.text.begin(), c.text.end()));
    ASSERT_TRUE(LoadFormatSettings(folder_ + "/"));
    EXPECT_EQ(g_FormatSettings.scramblerShift, c.shift);
    const FormatSettingsReport& report = LastFormatSettingsReport();
    EXPECT_TRUE(report.scramblerFromFile);
    EXPECT_EQ(report.refused, c.refused);
    for (const std::string& line : report.taken) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_NE(ScramblerSettingsInForce().find("ScramblerShift=6"), std::string::npos);
    g_FormatSettings = DefaultFormatSettings();
  }
}

}  // namespace
