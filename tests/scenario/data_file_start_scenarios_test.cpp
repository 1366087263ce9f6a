// Every data file a start reads, spoilt in every way a copy or a disk spoils
// it (emptied, zero-filled, cut, of a format the runner does not know): the
// start never ends in silence. The player reads the file's name on standard
// error and in the error log, and a damaged file is set aside as ".broken",
// bytes unchanged, for the player to replace; a file of a format the runner
// does not know (a newer editor's) keeps its name, and the game goes on
// without it where it can.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using scenario::Line;
namespace Code = EventCommandCode;

constexpr int32_t kSave = 0, kLoad = 1;
// Where each file keeps the byte that names its format (after the 10-byte
// header of a plain data file; a map's header is 20 bytes and an int32);
// none for the files without one at a fixed place.
constexpr size_t kNoFormatByte = 0;
constexpr size_t kDataFileFormatByte = 10;
constexpr size_t kMapFormatByte = 24;

// Ways of spoiling that leave a format byte the runner does not know: for
// a map (whose format byte lies past 16 bytes) and for a data file with a
// 10-byte header.
const std::vector<std::string> kUnknownFormat{"64 zero bytes", "4096 zero bytes", "a format not known"};
const std::vector<std::string> kUnknownDataFileFormat{"16 zero bytes", "64 zero bytes", "4096 zero bytes",
                                                      "a format not known"};
// Ways that leave a definitions file whose count is 0 (beside stored types).
const std::vector<std::string> kNoDefinitions{"8 zero bytes", "16 zero bytes", "64 zero bytes", "4096 zero bytes"};

struct DataFile {
  const char* relative;
  size_t formatByte;
  // What the player reads of the file on standard error ("@" the game
  // folder, which the error log leaves out).
  std::string shown;
  // The ways after which the file keeps its name: Game.dat carries no check
  // byte, so a Game.dat that does not read is never proven damaged and is
  // often the game's only copy; a map of a format not known gets the box
  // of a file that is no map, not the damaged file's rename; a data file
  // whose format byte the runner does not know, or a definitions file
  // with none, is what a newer editor may write, told and kept.
  std::vector<std::string> kept;
  bool keptAlways = false;
};

const std::vector<DataFile>& DataFiles() {
  static const std::vector<DataFile> files{
      {"Data/BasicData/Game.dat", kNoFormatByte, "Game.dat", {}, true},
      {"Data/BasicData/CommonEvent.dat", kDataFileFormatByte, "@Data/BasicData/CommonEvent.dat", kUnknownDataFileFormat},
      {"Data/BasicData/SysDataBase.dat", kDataFileFormatByte, "@Data/BasicData/SysDataBase.dat", kUnknownDataFileFormat},
      {"Data/BasicData/SysDataBase.project", kNoFormatByte, "@Data/BasicData/SysDataBase.project", kNoDefinitions},
      {"Data/BasicData/DataBase.dat", kDataFileFormatByte, "@Data/BasicData/DataBase.dat", kUnknownDataFileFormat},
      {"Data/BasicData/DataBase.project", kNoFormatByte, "@Data/BasicData/DataBase.project", kNoDefinitions},
      {"Data/BasicData/CDataBase.dat", kDataFileFormatByte, "@Data/BasicData/CDataBase.dat", kUnknownDataFileFormat},
      {"Data/BasicData/CDataBase.project", kNoFormatByte, "@Data/BasicData/CDataBase.project", kNoDefinitions},
      {"Data/BasicData/TileSetData.dat", kDataFileFormatByte, "@Data/BasicData/TileSetData.dat", kUnknownDataFileFormat},
      {"Data/MapData/Map000.mps", kMapFormatByte, "MapData/Map000.mps", kUnknownFormat},
      {"Save/SaveData01.sav", kNoFormatByte, "@Save/SaveData01.sav", {}},
  };
  return files;
}

// One way a file is spoilt: its new bytes from its sound ones.
struct Spoiling {
  std::string name;
  std::string (*make)(const std::string& sound, size_t formatByte);
};

std::string Zeros(size_t n) { return std::string(n, '\0'); }

const std::vector<Spoiling>& Spoilings() {
  static const std::vector<Spoiling> ways{
      {"empty", [](const std::string&, size_t) { return std::string(); }},
      {"1 zero byte", [](const std::string&, size_t) { return Zeros(1); }},
      {"8 zero bytes", [](const std::string&, size_t) { return Zeros(8); }},
      {"16 zero bytes", [](const std::string&, size_t) { return Zeros(16); }},
      {"64 zero bytes", [](const std::string&, size_t) { return Zeros(64); }},
      {"4096 zero bytes", [](const std::string&, size_t) { return Zeros(4096); }},
      {"cut after 11 bytes", [](const std::string& s, size_t) { return s.substr(0, 11); }},
      {"cut in half", [](const std::string& s, size_t) { return s.substr(0, s.size() / 2); }},
      {"its last byte cut", [](const std::string& s, size_t) { return s.substr(0, s.size() - 1); }},
      {"a format not known", [](const std::string& s, size_t at) {
         std::string out = s;
         if (at != kNoFormatByte) out[at] = '\x55';
         return out;
       }},
  };
  return ways;
}

using Environment = std::vector<std::pair<std::string, std::string>>;
Environment English() { return {{"LC_ALL", "en_US.UTF-8"}}; }

// One data file of the table per test (the tests of a program run in
// shards): the game is made once per program, in a folder beside the first
// test's, and each row starts from a copy of it.
class DataFileStartScenario : public scenario::ScenarioTest, public ::testing::WithParamInterface<size_t> {
 protected:
  static void TearDownTestSuite() {
    if (!game_.empty()) fs::remove_all(game_);
    game_.clear();
  }
  // The game, with a save the start event loads. The save comes from the
  // game itself: a first run saves to slot 1.
  bool MakeGameOnce() {
    if (!game_.empty()) return true;
    if (!WriteGame(scenario::BasicGameRunningOnce({Line(0, {Code::SaveLoad, kSave, 1})}))) return false;
    const scenario::RunResult saved = Run(40, {}, English());
    if (saved.exitCode != 0 || !Exists("Save/SaveData01.sav")) {
      ADD_FAILURE() << saved;
      return false;
    }
    if (!WriteGame(scenario::BasicGameRunningOnce({Line(0, {Code::SaveLoad, kLoad, 1})}))) return false;
    fs::remove(folder_ + "Game_ErrorLog.txt");
    fs::remove(folder_ + "Game.ini");
    const std::string game = folder_.substr(0, folder_.size() - 1) + "-game";
    fs::remove_all(game);
    fs::copy(folder_, game, fs::copy_options::recursive);
    game_ = game;
    return true;
  }
  static std::string game_;
};
std::string DataFileStartScenario::game_;

// The file, times each way of spoiling it.
TEST_P(DataFileStartScenario, EverySpoiltDataFileIsToldAndSetAside) {
  ASSERT_TRUE(MakeGameOnce());
  const DataFile& file = DataFiles()[GetParam()];
  const std::string rel = file.relative;
  for (const Spoiling& way : Spoilings()) {
    SCOPED_TRACE(rel + ", " + way.name);
    if (way.name == "a format not known" && file.formatByte == kNoFormatByte) continue;
    fs::remove_all(folder_);
    fs::copy(game_, folder_, fs::copy_options::recursive);
    const std::string spoilt = way.make(ReadFile(rel), file.formatByte);
    ASSERT_TRUE(WriteFile(rel, spoilt));
    // The player holds the decide key, which closes each report.
    WriteInput("0 key Z down\n");
    const scenario::RunResult run = Run(40, {}, English());
    EXPECT_EQ(run.signal, 0) << run;
    const bool inFolder = file.shown[0] == '@';
    const std::string shown = inFolder ? file.shown.substr(1) : file.shown;
    EXPECT_NE(run.err.find((inFolder ? folder_ : std::string()) + shown), std::string::npos)
        << "standard error does not name the file\n" << run;
    EXPECT_NE(ErrorLog().find(shown), std::string::npos) << "the error log does not name the file\n" << ErrorLog();
    // The start never goes on past a data file that does not read to
    // take the player's save for another game's.
    EXPECT_FALSE(Exists("Save/SaveData01.sav.anotherGame")) << run;
    const bool kept = file.keptAlways || std::find(file.kept.begin(), file.kept.end(), way.name) != file.kept.end();
    if (kept) {
      EXPECT_EQ(ReadFile(rel), spoilt);
      EXPECT_FALSE(Exists(rel + ".broken"));
    } else {
      EXPECT_TRUE(Exists(rel + ".broken")) << "not set aside\n" << run;
      EXPECT_EQ(ReadFile(rel + ".broken"), spoilt);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachDataFile, DataFileStartScenario, ::testing::Range(size_t{0}, DataFiles().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char c : std::string(DataFiles()[info.param].relative))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// A game in English (the start's lines before the title start speak the
// game's language) whose start event writes played.txt: it ran only when
// the start went on past every data file.
shellgame::GameSpec WritingGame() {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::StringOperation, scenario::kStr, scenario::kStringSet, 0}, {"played"}),
      Line(0, {Code::StringOperation, scenario::kStr, scenario::kStringWriteFile, 0}, {"played.txt"}),
  });
  game.gameDat.byteSettings[20] = 1;
  return game;
}

class NewerFormatScenario : public scenario::ScenarioTest {
 protected:
  // Packs Data/BasicData into Data/BasicData.zarn (no key) and removes the
  // folder.
  bool PackBasicData() {
    std::vector<archivefiles::Member> members;
    for (const auto& item : fs::directory_iterator(folder_ + "Data/BasicData/")) {
      archivefiles::Member m;
      m.path = item.path().filename().string();
      std::ifstream in(item.path(), std::ios::binary);
      m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      members.push_back(std::move(m));
    }
    archivefiles::ArchiveOptions options;
    options.noKey = true;
    fs::remove_all(folder_ + "Data/BasicData");
    return archivefiles::WriteFile(folder_ + "Data/BasicData.zarn", archivefiles::BuildArchive(members, options));
  }
  // Every file of the game folder whose name holds ".broken".
  std::vector<std::string> BrokenFiles() const {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(folder_))
      if (item.path().filename().string().find(".broken") != std::string::npos) found.push_back(item.path().string());
    return found;
  }
};

// A data file of a format this runner does not know, as a newer editor
// writes it, loose and packed: the game plays on without it where the
// loaders go on (tile sets, a database, a definitions file with none), and
// the start ends with its box where they end it (the common events). The
// line on standard error and in the error log names the file and the byte;
// nothing is renamed, and nothing is said to be (the packed game's box said
// a member was renamed).
TEST_F(NewerFormatScenario, AFileOfAFormatNotKnownKeepsItsNameAndTheGameGoesOnWhereItMay) {
  struct Case {
    const char* name;
    const char* file;  // below Data/BasicData/
    std::function<void(std::string&)> change;
    bool plays;
    // The line after the file's path ("%end" the end byte's offset).
    std::string line;
  };
  const std::string goesOn = " is of a format this runner does not know (a newer editor may have written the file); "
                             "the game goes on without this file";
  const std::vector<Case> cases{
      {"tile sets of format 0xD3", "TileSetData.dat", [](std::string& b) { b[10] = '\xD3'; }, true,
       ": the format byte at offset 10, 0xD3," + goesOn},
      {"the user database of format 0xC3", "DataBase.dat", [](std::string& b) { b[10] = '\xC3'; }, true,
       ": the format byte at offset 10, 0xC3," + goesOn},
      {"the changeable database of format 0xBF", "CDataBase.dat", [](std::string& b) { b[10] = '\xBF'; }, true,
       ": the format byte at offset 10, 0xBF," + goesOn},
      {"user definitions with none beside a stored type", "DataBase.project",
       [](std::string& b) { b = std::string(4, '\0'); }, true,
       ": the count of definitions at offset 0 is 0: there are none for the 1 types of @Data/BasicData/DataBase.dat; "
       "the game goes on without type, data and field names"},
      {"common events of format 0x55", "CommonEvent.dat", [](std::string& b) { b[10] = '\x55'; }, false,
       ": the format byte at offset 10, 0x55, is of a format this runner does not know (a newer editor may have "
       "written the file)"},
      {"common events with end byte 0x55", "CommonEvent.dat", [](std::string& b) { b.back() = '\x55'; }, false,
       ": the end byte at offset %end, 0x55, is not one this runner knows (a newer editor may have written the "
       "file)"},
  };
  for (const bool packed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (packed ? ", packed" : ", loose"));
      fs::remove_all(folder_);
      fs::create_directories(folder_);
      ASSERT_TRUE(WriteGame(WritingGame()));
      const std::string rel = std::string("Data/BasicData/") + c.file;
      std::string bytes = ReadFile(rel);
      c.change(bytes);
      ASSERT_TRUE(WriteFile(rel, bytes));
      if (packed) ASSERT_TRUE(PackBasicData());
      const std::string packedBytes = packed ? ReadFile("Data/BasicData.zarn") : std::string();
      WriteInput("0 key Z down\n");
      const scenario::RunResult run = Run(60, {}, English());
      EXPECT_EQ(run.signal, 0) << run;
      std::string line = c.line;
      if (const size_t at = line.find("%end"); at != std::string::npos)
        line.replace(at, 4, std::to_string(bytes.size() - 1));
      if (const size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, folder_);
      const std::string said = "runner: " + folder_ + rel + line;
      const size_t saidAt = run.err.find(said);
      EXPECT_NE(saidAt, std::string::npos) << said << "\n" << run;
      // The log leaves out the game folder at the front of its lines (up to
      // a second path, as far as the log names it alike).
      std::string logged = rel + line;
      if (const size_t at = logged.find(folder_); at != std::string::npos) logged.erase(at);
      EXPECT_NE(ErrorLog().find(logged), std::string::npos) << ErrorLog();
      if (c.plays) {
        EXPECT_EQ(run.exitCode, 0) << run;
        EXPECT_EQ(ReadFile("played.txt"), "played") << run;
      } else {
        EXPECT_EQ(run.exitCode, 1) << run;
        EXPECT_FALSE(Exists("played.txt"));
        // Said before the box it explains, which stops the start.
        EXPECT_NE(run.err.find("message box [", saidAt), std::string::npos) << run;
      }
      EXPECT_EQ(BrokenFiles(), std::vector<std::string>{});
      EXPECT_EQ(run.err.find("renamed"), std::string::npos) << run;
      if (packed) {
        EXPECT_EQ(ReadFile("Data/BasicData.zarn"), packedBytes);
      } else {
        EXPECT_EQ(ReadFile(rel), bytes);
      }
    }
  }
}

// A damaged member of an archive (it fails its check) ends the start as a
// damaged loose file does, but no rename reaches it: the box says the load
// stops, never that the file was renamed, and nothing is set aside.
TEST_F(NewerFormatScenario, ADamagedArchiveMemberIsNeverSaidToBeRenamed) {
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "loose");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(WritingGame()));
    const std::string rel = "Data/BasicData/CommonEvent.dat";
    std::string bytes = ReadFile(rel);
    // A first seed in a plain header: the file is checked, and its check
    // byte (0, none was stored) does not match.
    bytes[0] = '\x07';
    ASSERT_TRUE(WriteFile(rel, bytes));
    if (packed) ASSERT_TRUE(PackBasicData());
    WriteInput("0 key Z down\n");
    const scenario::RunResult run = Run(60, {}, English());
    EXPECT_EQ(run.exitCode, 1) << run;
    EXPECT_FALSE(Exists("played.txt"));
    const std::string damaged = "The file " + folder_ + rel + " may have been altered or damaged.\n";
    const size_t box = run.err.find(damaged);
    EXPECT_NE(box, std::string::npos) << run;
    if (packed) {
      EXPECT_EQ(run.err.find("runner: message box | Loading is stopped.\n", box), box + damaged.size()) << run;
      EXPECT_EQ(run.err.find("renamed"), std::string::npos) << run;
      EXPECT_EQ(BrokenFiles(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(run.err.find("runner: message box | It has been renamed.\n", box), box + damaged.size()) << run;
      EXPECT_EQ(ReadFile(rel + ".broken"), bytes);
    }
  }
}

// TileSetData.dat that is not read although something stands at its name
// (a pipe, a link out of the game folder, a link to a device, a link to
// nothing, a folder) is told as every other data file is, by its name and
// why; the game goes on as without the file (it was taken for a missing
// file without a word).
TEST_F(NewerFormatScenario, TileSetsThatCannotBeReadAreToldAndTheGamePlays) {
  const std::string outside = folder_.substr(0, folder_.size() - 1) + "-outside.dat";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> plant;
  };
  const std::vector<Case> cases{
      {"a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a link out of the game folder",
       [&](const std::string& p) {
         std::ofstream(outside) << "tiles";
         fs::create_symlink(outside, p);
       }},
      {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
      {"a link to nothing", [&](const std::string& p) { fs::create_symlink(p + "-gone", p); }},
      {"a folder", [](const std::string& p) { fs::create_directories(p); }},
  };
  const std::string rel = "Data/BasicData/TileSetData.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(WritingGame()));
    fs::remove(folder_ + rel);
    c.plant(folder_ + rel);
    WriteInput("0 key Z down\n");
    const scenario::RunResult run = Run(60, {}, English());
    fs::remove(outside);
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("played.txt"), "played") << run;
    EXPECT_NE(run.err.find("runner: " + folder_ + rel + " cannot be read: "), std::string::npos) << run;
    EXPECT_NE(ErrorLog().find(rel + " cannot be read: "), std::string::npos) << ErrorLog();
  }
}

}  // namespace
