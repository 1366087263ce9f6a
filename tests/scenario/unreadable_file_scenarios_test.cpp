// Files that are there but cannot be read, as the player is told of them: a
// save without read rights (or a folder or a link at its name) is said with
// its cause and kept byte for byte, never taken for no save and written
// over (a link never followed); a map in
// an archive cut short is said to be in a damaged archive, not missing; and
// a data file an earlier start set aside as ".broken" is named beside the
// missing one at the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/archive/archive_format.h"
#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using scenario::Line;
namespace Code = EventCommandCode;

constexpr int32_t kSave = 0, kLoad = 1;

class UnreadableFileScenario : public scenario::ScenarioTest {
 protected:
  static std::vector<std::pair<std::string, std::string>> English() { return {{"LC_ALL", "en_US.UTF-8"}}; }

  // "@" stands for the game folder.
  std::string InFolder(std::string text) const {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) text.replace(at, 1, folder_);
    return text;
  }

  // The cause line is said on standard error before the report it explains
  // and written to the error log (which drops the game folder from the
  // front of its lines).
  void ExpectCauseBefore(const scenario::RunResult& run, const std::string& cause, const std::string& report) {
    const size_t said = run.err.find("runner: " + cause);
    ASSERT_NE(said, std::string::npos) << run;
    EXPECT_NE(run.err.find(report, said), std::string::npos) << run;
    const std::string logged = cause.rfind(folder_, 0) == 0 ? cause.substr(folder_.size()) : cause;
    EXPECT_NE(ErrorLog().find(logged), std::string::npos) << ErrorLog();
  }

  // The folder of a game packed as one archive per folder: `sub` of Data/
  // packed into Data/<sub>.zarn, then cut as a copy broken off half way
  // through its data would be, with its table kept where the reader finds it.
  void PackAndCut(const std::string& sub) {
    std::vector<archivefiles::Member> members;
    const std::string root = folder_ + "Data/" + sub + "/";
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      archivefiles::Member m;
      m.path = fs::relative(item.path(), root).generic_string();
      std::ifstream in(item.path(), std::ios::binary);
      m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      members.push_back(std::move(m));
    }
    ASSERT_FALSE(members.empty());
    // Without a key: the archive's table reads whatever key the runner
    // takes for the game's archives.
    archivefiles::ArchiveOptions options;
    options.noKey = true;
    const std::vector<uint8_t> whole = archivefiles::BuildArchive(members, options);
    archive::ArchiveHeader header = archive::ParseHeader(whole.data());
    ASSERT_GT(header.headerBlockOffset, header.dataStart);
    // Every member's data starts in the first half or later; none ends
    // before the cut.
    const uint64_t kept = header.dataStart + (header.headerBlockOffset - header.dataStart) / 2;
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
    cut.insert(cut.end(), whole.begin() + static_cast<std::ptrdiff_t>(header.headerBlockOffset), whole.end());
    header.headerBlockOffset = kept;
    archive::WriteHeader(header, cut.data());
    fs::remove_all(root);
    ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data/" + sub + ".zarn", cut));
  }
};

// A save that is there but cannot be read is told with its cause when the
// game loads it, and the save command that follows leaves it as it was.
TEST_F(UnreadableFileScenario, ASaveThatCannotBeReadIsToldWithItsCauseAndKept) {
  struct Case {
    const char* name;
    std::string prepare;     // "no-rights": the save made and its rights taken; "folder": a folder at its name
    std::string cause;       // "@" the game folder
    std::string loadReport;  // what follows the cause on standard error
    std::string writeCause;  // the cause line of the refused save
  };
  const std::vector<Case> cases{
      {"a save without read rights", "no-rights",
       "@Save/SaveData01.sav cannot be read: there is no permission to read it",
       "The save file could not be read. It is kept as it is and will not be overwritten",
       "@Save/SaveData01.sav cannot be read: there is no permission to read it"},
      {"a folder at the save's name", "folder", "@Save/SaveData01.sav cannot be read: it is a folder",
       "The save file could not be read", "@Save/SaveData01.sav cannot be written: @Save/SaveData01.sav is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::string before;
    if (c.prepare == "no-rights") {
      ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({Line(0, {Code::SaveLoad, kSave, 1})})));
      const scenario::RunResult saved = Run(60, {}, English());
      ASSERT_EQ(saved.exitCode, 0) << saved;
      before = ReadFile("Save/SaveData01.sav");
      ASSERT_FALSE(before.empty());
      ASSERT_EQ(chmod((folder_ + "Save/SaveData01.sav").c_str(), 0), 0);
    } else {
      fs::create_directories(folder_ + "Save/SaveData01.sav");
    }
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(
        {Line(0, {Code::SaveLoad, kLoad, 1}), Line(0, {Code::SaveLoad, kSave, 1})})));
    // The player holds the decide key, which closes the load's report; the
    // save command follows it.
    WriteInput("0 key Z down\n");
    const bool wanted = c.prepare == "no-rights";
    if (wanted) ASSERT_TRUE(scenario::AsAnotherUser::HandOver(folder_));
    scenario::RunResult run;
    {
      scenario::AsAnotherUser user(wanted);
      ASSERT_TRUE(user.Usable(wanted));
      run = Run(60, {}, English());
    }
    EXPECT_EQ(run.exitCode, 0) << run;
    ExpectCauseBefore(run, InFolder(c.cause), c.loadReport);
    const size_t load = run.err.find("runner: " + InFolder(c.cause));
    const size_t write = run.err.find("runner: " + InFolder(c.writeCause), load + 1);
    EXPECT_NE(write, std::string::npos) << "the save command is refused after the load\n" << run;
    if (c.prepare == "no-rights") {
      ASSERT_EQ(chmod((folder_ + "Save/SaveData01.sav").c_str(), 0644), 0);
      EXPECT_EQ(ReadFile("Save/SaveData01.sav"), before) << "the save was written over";
      EXPECT_NE(ErrorLog().find("Error: the save file there cannot be read, so it was kept as it is and not overwritten"),
                std::string::npos)
          << ErrorLog();
    } else {
      EXPECT_TRUE(fs::is_directory(folder_ + "Save/SaveData01.sav"));
    }
    EXPECT_EQ(ErrorLog().find("There is no"), std::string::npos) << ErrorLog();
  }
}

// A save slot whose file is a symbolic link (to the player's backup outside
// the game, to a device) is told as a link by the load and by the save that
// follows it, and by the value read and write of that slot: standard error
// and the log carry the cause line; the link is never followed, so what it
// leads to keeps its bytes and the link stays as it was.
TEST_F(UnreadableFileScenario, ASaveThatIsALinkIsToldAndNeverFollowed) {
  struct Case {
    const char* name;
    bool toDevice;  // the link leads to /dev/zero, else to a file beside the game folder
    std::vector<EventCommandLine> lines;
    std::vector<std::pair<std::string, std::string>> env;
    std::string cause;  // "@" the game folder
  };
  constexpr int32_t kSavedVariable = scenario::kVar + 3;
  const std::vector<EventCommandLine> loadAndSave{Line(0, {Code::SaveLoad, kLoad, 1}),
                                                  Line(0, {Code::SaveLoad, kSave, 1})};
  const std::vector<EventCommandLine> valueReadAndWrite{
      Line(0, {Code::ReadSaveFileValue, scenario::kVar + 9, 1, kSavedVariable}),
      Line(0, {Code::WriteSaveFileValue, scenario::kVar + 5, 1, kSavedVariable})};
  const std::string english = "@Save/SaveData01.sav is a link: it is not read and not written over";
  const std::string japanese = "@Save/SaveData01.sav はシンボリックリンクです。リンクの先は読み込まず、上書きもしません";
  const std::vector<Case> cases{
      {"load and save, a link out of the game", false, loadAndSave, English(), english},
      {"load and save, a link to a device", true, loadAndSave, English(), english},
      {"value read and write, a link out of the game", false, valueReadAndWrite, English(), english},
      {"value read and write, a link to a device", true, valueReadAndWrite, English(), english},
      {"load and save in Japanese", false, loadAndSave, {{"LC_ALL", "ja_JP.UTF-8"}}, japanese},
  };
  const std::string backup = folder_.substr(0, folder_.size() - 1) + "-backup.sav";
  const std::string backupBytes = "the player's own backup, not this game's save";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "Save");
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(c.lines)));
    {
      std::ofstream out(backup, std::ios::binary | std::ios::trunc);
      out << backupBytes;
    }
    const std::string target = c.toDevice ? std::string("/dev/zero") : backup;
    fs::create_symlink(target, folder_ + "Save/SaveData01.sav");
    // The player holds the decide key, which closes each report.
    WriteInput("0 key Z down\n");
    const scenario::RunResult run = Run(60, {}, c.env);
    EXPECT_EQ(run.exitCode, 0) << run;
    const std::string cause = "runner: " + InFolder(c.cause);
    const size_t read = run.err.find(cause);
    ASSERT_NE(read, std::string::npos) << "the read of the slot says nothing\n" << run;
    EXPECT_NE(run.err.find(cause, read + 1), std::string::npos) << "the write of the slot says nothing\n" << run;
    EXPECT_NE(ErrorLog().find(c.cause.substr(1)), std::string::npos) << ErrorLog();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ + "Save/SaveData01.sav")));
    EXPECT_EQ(fs::read_symlink(folder_ + "Save/SaveData01.sav"), fs::path(target));
    std::ifstream in(backup, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), backupBytes)
        << "the link was followed";
  }
  fs::remove(backup);
}

// A map in an archive cut short: the table lists it, its data is gone. The
// cause names the archive and that its copy is cut or damaged, where the
// player was told only that the map does not exist.
TEST_F(UnreadableFileScenario, AMapInACutArchiveIsToldAsDamagedNotMissing) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  const std::string mapFile = scenario::BasicGame().maps[0].fileName;
  PackAndCut("MapData");
  const scenario::RunResult run = Run(60, {}, English());
  const std::string inner = mapFile.substr(mapFile.find('/') + 1);
  ExpectCauseBefore(run,
                    InFolder("@Data/" + mapFile + " cannot be read: the archive @Data/MapData.zarn stands for the folder "
                             "@Data/MapData/ and lists " + inner +
                             ", but that file's data lies past the archive's end (a cut or damaged copy)"),
                    "message box [");
  EXPECT_EQ(run.err.find("there is no such file"), std::string::npos) << run;
}

// A data file found damaged at one start is renamed ".broken" and the game
// ends; the next start finds the file missing and its cause line names the
// ".broken" file beside it, the copy to mend or replace.
TEST_F(UnreadableFileScenario, AFileSetAsideAsBrokenIsNamedAtTheNextStart) {
  struct Case {
    const char* name;
    std::string file;    // relative to the game folder
    std::string report;  // what follows the cause on standard error
  };
  const std::vector<Case> cases{
      {"the start map", "Data/" + scenario::BasicGame().maps[0].fileName, "message box ["},
      {"the common events", "Data/BasicData/CommonEvent.dat", "message box ["},
      // A missing tile-set file alone is no report; one set aside is.
      {"the tile sets", "Data/BasicData/TileSetData.dat", "[error] Failed to read the tileset data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(scenario::BasicGame()));
    // Cut short after its header: the reader runs out of data.
    std::string damaged = ReadFile(c.file);
    ASSERT_GT(damaged.size(), 24u);
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(WriteFile(c.file, damaged));
    const scenario::RunResult first = Run(60, {}, English());
    ASSERT_TRUE(Exists(c.file + ".broken")) << first;
    ASSERT_FALSE(Exists(c.file)) << first;
    EXPECT_EQ(ReadFile(c.file + ".broken"), damaged);

    fs::remove(folder_ + "Game_ErrorLog.txt");
    const scenario::RunResult next = Run(60, {}, English());
    ExpectCauseBefore(next,
                      InFolder("@" + c.file + " is missing: @" + c.file +
                               ".broken beside it is that file, renamed by an earlier start that found it damaged"),
                      c.report);
  }
}

}  // namespace
