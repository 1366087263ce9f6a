// Games packed into archives with the author's own key strings: the keys of
// the three key schemes come from RunnerFormat.ini beside Game.ini, and the
// packed game plays as its loose files do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamedata/data_probe.h"
#include "gamedata/format_settings.h"
#include "interpreter/command_dispatch.h"
#include "shell/data_location.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/archive_writer.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

// Keys of our own, none of them a built-in default.
constexpr char kSettings[] =
    "; keys of this game's archives\n"
    "ArchiveKeySchemeA=Author-Scheme-A-Key-0123\n"
    "ArchiveKeySchemeB=Author-Scheme-B-Key-4567-abcdefgh\n"
    "ArchiveKeySchemeCSeed=3141592\n";

// The key-scheme field of an archive header for each probe result.
constexpr uint16_t kSchemeFieldA = 0, kSchemeFieldB = 300, kSchemeFieldC = 314;

class ArchiveScenario : public scenario::ScenarioTest {
 protected:
  // A game whose start event writes a file: it ran only when Game.dat, the
  // databases, the common events and the map were read from the archives.
  void WriteWritingGame() {
    shellgame::GameSpec game = scenario::BasicGameRunningOnce({
        Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"played"}),
        Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"played.txt"}),
    });
    ASSERT_TRUE(WriteGame(game));
  }

  // The members of Data/ below `below` (relative to Data/), paths relative
  // to `below`.
  std::vector<archivefiles::Member> MembersOf(const std::string& below) const {
    const std::string root = folder_ + "Data/" + below;
    std::vector<archivefiles::Member> members;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      archivefiles::Member m;
      m.path = std::filesystem::relative(item.path(), root).generic_string();
      std::ifstream in(item.path(), std::ios::binary);
      m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      m.stage = archivefiles::Stage::LzHuffman;
      members.push_back(std::move(m));
    }
    return members;
  }

  // The key string the runner builds for a scheme under kSettings.
  static std::string KeyUnderTheSettings(int scheme) {
    const ArchiveFormatSettings saved = g_ArchiveFormatSettings;
    g_ArchiveFormatSettings = DefaultArchiveFormatSettings();
    ParseArchiveFormatSettings(kSettings, &g_ArchiveFormatSettings);
    ArchiveKeyBuffer key{};
    BuildSchemeKeyString(scheme, "", &key);
    g_ArchiveFormatSettings = saved;
    return key.data();
  }

  static archivefiles::ArchiveOptions Keyed(int scheme, uint16_t field) {
    archivefiles::ArchiveOptions options;
    options.keyString = KeyUnderTheSettings(scheme);
    options.keyScheme = field;
    return options;
  }
};

struct KeyedForm {
  const char* label;
  int scheme;
  uint16_t field;
  bool perFolder;  // one archive per sub-folder inside Data/, else Data.zarn
};

TEST_F(ArchiveScenario, GamesPackedWithTheKeysOfTheSettingsFilePlay) {
  const KeyedForm forms[] = {
      {"scheme A, one archive", kProbeKeySchemeA, kSchemeFieldA, false},
      {"scheme B, one archive", kProbeKeySchemeB, kSchemeFieldB, false},
      {"scheme C, one archive", kProbeKeySchemeC, kSchemeFieldC, false},
      {"scheme B, an archive per folder", kProbeKeySchemeB, kSchemeFieldB, true},
  };
  for (const KeyedForm& form : forms) {
    SCOPED_TRACE(form.label);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    WriteWritingGame();
    ASSERT_TRUE(WriteFile(kFormatSettingsFileName, kSettings));
    const archivefiles::ArchiveOptions options = Keyed(form.scheme, form.field);
    if (form.perFolder) {
      for (const char* sub : {"BasicData", "MapData"}) {
        const std::vector<uint8_t> archive = archivefiles::BuildArchive(MembersOf(std::string(sub) + "/"), options);
        std::filesystem::remove_all(folder_ + "Data/" + sub);
        ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data/" + sub + ".zarn", archive));
      }
    } else {
      const std::vector<uint8_t> archive = archivefiles::BuildArchive(MembersOf(""), options);
      std::filesystem::remove_all(folder_ + "Data");
      ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data.zarn", archive));
    }
    const scenario::RunResult run = Run(60);
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("played.txt"), "played");
    EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
    // Key strings are never printed.
    EXPECT_EQ(run.out.find(options.keyString), std::string::npos);
    EXPECT_EQ(run.err.find(options.keyString), std::string::npos);
  }
}

// The same archive without the settings file is read with the built-in
// key, which is not the one it was packed with: the game does not start.
TEST_F(ArchiveScenario, WithoutTheSettingsFileTheAuthorsKeysAreNotKnown) {
  WriteWritingGame();
  const std::vector<uint8_t> archive =
      archivefiles::BuildArchive(MembersOf(""), Keyed(kProbeKeySchemeA, kSchemeFieldA));
  std::filesystem::remove_all(folder_ + "Data");
  ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data.zarn", archive));
  const scenario::RunResult run = Run(60);
  EXPECT_NE(run.exitCode, 0) << run;
  EXPECT_FALSE(Exists("played.txt"));
}

}  // namespace
