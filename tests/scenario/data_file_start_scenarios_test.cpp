// Every data file a start reads, spoilt in every way a copy or a disk spoils
// it (emptied, zero-filled, cut, of a format the runner does not know): the
// start never ends in silence. The player reads the file's name on standard
// error and in the error log, and a damaged file is set aside as ".broken",
// bytes unchanged, for the player to replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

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

// Ways of spoiling that leave a format byte the runner does not know.
const std::vector<std::string> kUnknownFormat{"64 zero bytes", "4096 zero bytes", "a format not known"};

struct DataFile {
  const char* relative;
  size_t formatByte;
  // What the player reads of the file on standard error ("@" the game
  // folder, which the error log leaves out).
  std::string shown;
  // The ways after which the file keeps its name: Game.dat carries no check
  // byte, so a Game.dat that does not read is never proven damaged and is
  // often the game's only copy; a map of a format not known gets the box
  // of a file that is no map, not the damaged file's rename.
  std::vector<std::string> kept;
  bool keptAlways = false;
};

const std::vector<DataFile>& DataFiles() {
  static const std::vector<DataFile> files{
      {"Data/BasicData/Game.dat", kNoFormatByte, "Game.dat", {}, true},
      {"Data/BasicData/CommonEvent.dat", kDataFileFormatByte, "@Data/BasicData/CommonEvent.dat", {}},
      {"Data/BasicData/SysDataBase.dat", kDataFileFormatByte, "@Data/BasicData/SysDataBase.dat", {}},
      {"Data/BasicData/SysDataBase.project", kNoFormatByte, "@Data/BasicData/SysDataBase.project", {}},
      {"Data/BasicData/DataBase.dat", kDataFileFormatByte, "@Data/BasicData/DataBase.dat", {}},
      {"Data/BasicData/DataBase.project", kNoFormatByte, "@Data/BasicData/DataBase.project", {}},
      {"Data/BasicData/CDataBase.dat", kDataFileFormatByte, "@Data/BasicData/CDataBase.dat", {}},
      {"Data/BasicData/CDataBase.project", kNoFormatByte, "@Data/BasicData/CDataBase.project", {}},
      {"Data/BasicData/TileSetData.dat", kDataFileFormatByte, "@Data/BasicData/TileSetData.dat", {}},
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

}  // namespace
