// Games and saves that run on the defaults, through the real runner on a
// stated machine of 512 and of 64 MB (RUNNER_MEMORY_MB): a save holding a
// picture of 200 filters that compose with none loads, and games of 3,000
// one-line common events, of 200 common events of 1,000 lines and of a
// system database of 30 types start, and one of a 17 MB database plays.
// Each ends in order with no report, and no file of the game or the save is
// renamed or changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/database_writer.h"
#include "tests/support/image_writer.h"

namespace statedmachine {
namespace {

using scenario::kAutoRunWhenEqual;
using scenario::kNeutralTint;
using scenario::kSetConstant;
using scenario::kStr;
using scenario::kStringWriteFile;
using scenario::kVar;
using scenario::Line;
namespace Code = EventCommandCode;

// System variable 24 of a save file: 1 when the file exists and reads.
constexpr int32_t kSaveHoldsFile = 9000024;
constexpr int32_t kEffectPictures = 0, kHueFilter = 21;
constexpr const char* kMachines[] = {"512", "64"};
// The environment of a run on a stated machine of `mb` MB (none: the
// defaults).
std::vector<std::pair<std::string, std::string>> Machine(const std::string& mb) {
  if (mb.empty()) return {};
  return {{"RUNNER_MEMORY_MB", mb}};
}

class StatedMachineScenario : public scenario::ScenarioTest {
 protected:
  // Every file of the game's data and saves, with its bytes.
  std::vector<std::pair<std::string, std::string>> Files() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* under : {"Data", "Save"}) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_ + under, ec)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(entry.path(), folder_).string();
        files.emplace_back(relative, ReadFile(relative));
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  void ExpectStartsOnEveryMachine(void (*grow)(shellgame::GameSpec& game));
  void ExpectPlayedWithoutReport(const scenario::RunResult& run) {
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog().substr(0, 2000);
    EXPECT_EQ(run.err.find("[error]"), std::string::npos) << run;
  }
};

// The first run, on the defaults, shows a picture, turns its hue with a
// saturation step 200 times (records that compose with none: 125 is the
// bound of a machine of 512 MB, 15 of 64 MB) and saves. Each later run, on a
// stated machine, loads the save: the values it holds come back and are
// written out, and the save keeps its name and bytes.
TEST_F(StatedMachineScenario, ASaveOfAPictureOf200FiltersLoads) {
  constexpr int32_t kFilters = 200;
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::ReadSaveFileValue, kVar + 9, 1, kSaveHoldsFile}),
      Line(0, {Code::VariableBranch, 1, kVar + 9, 1, 0x12}),
      Line(0, {Code::BranchCase, 1}),
      Line(1, {Code::VariableOperation, kVar + 5, 999, 0, kSetConstant}),
      Line(1, {Code::SaveLoad, 1, 1}),
      Line(0, {Code::BranchElse, 0}),
      Line(1, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 16, 16, 300, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(1, {Code::LoopTimes, kFilters}),
      Line(2, {Code::Effect, kEffectPictures | kHueFilter << 4, 0, 1, 1, 30, 10, 0}),
      Line(1, {Code::LoopEnd}),
      Line(1, {Code::VariableOperation, kVar + 5, kFilters, 0, kSetConstant}),
      Line(1, {Code::VariableOperation, kVar + 6, 1, 0, kSetConstant}),
      Line(1, {Code::SaveLoad, 0, 1}),
      Line(0, {Code::BranchEnd}),
  });
  // Writes variable 5 out once variable 6 is 1 (as the save holds it), then
  // ends the game.
  gamefiles::StoredCommonEvent writer;
  writer.event.name = "Write out";
  writer.event.trigger = kAutoRunWhenEqual;
  writer.event.conditionVariable = kVar + 6;
  writer.event.conditionValue = 1;
  writer.event.commands = {
      Line(0, {Code::StringOperation, kStr + 1, 0, 0}, {"\\v[5]"}),
      Line(0, {Code::StringOperation, kStr + 1, kStringWriteFile, 0}, {"vars.txt"}),
      Line(0, {Code::VariableOperation, kVar + 6, 2, 0, kSetConstant}),
      Line(0, {Code::Wait, 2}),
      Line(0, {Code::EndGame}),
      Line(0, {Code::EndOfList}),
  };
  game.commonEvents.push_back(writer);
  ASSERT_TRUE(WriteGame(game));
  const auto sheet = imagefiles::CellSheet(2, 2, 16, 16, {0xFFFF0000u, 0xFF208040u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(WriteFile("Data/Picture/Sheet.png", std::string(sheet.begin(), sheet.end())));
  const scenario::RunResult first = Run(900);
  ExpectPlayedWithoutReport(first);
  ASSERT_TRUE(Exists("Save/SaveData01.sav"));
  ASSERT_EQ(ReadFile("vars.txt"), std::to_string(kFilters));
  for (const char* mb : kMachines) {
    SCOPED_TRACE(std::string(mb) + " MB");
    std::filesystem::remove(folder_ + "vars.txt");
    const auto before = Files();
    const scenario::RunResult run = Run(900, {}, Machine(mb));
    ExpectPlayedWithoutReport(run);
    EXPECT_EQ(ReadFile("vars.txt"), std::to_string(kFilters));
    std::filesystem::remove(folder_ + "vars.txt");
    EXPECT_EQ(Files(), before);
  }
}

// Games as large as ordinary ones, each starting on the stated machines and
// then on the defaults: the start event writes a file and ends the game;
// nothing is renamed or changed.
void StatedMachineScenario::ExpectStartsOnEveryMachine(void (*grow)(shellgame::GameSpec& game)) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::StringOperation, kStr, 0, 0}, {"started"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"started.txt"}),
      Line(0, {Code::Wait, 2}),
      Line(0, {Code::EndGame}),
  });
  grow(game);
  ASSERT_TRUE(WriteGame(game));
  const auto written = Files();
  // Each stated machine, then none: a file renamed on one would keep the
  // game from starting on every later run, with or without the variable.
  for (const std::string mb : {"512", "64", ""}) {
    SCOPED_TRACE(mb.empty() ? "the defaults" : mb + " MB");
    std::filesystem::remove(folder_ + "started.txt");
    const scenario::RunResult run = Run(900, {}, Machine(mb));
    ExpectPlayedWithoutReport(run);
    EXPECT_EQ(ReadFile("started.txt"), "started");
    std::filesystem::remove(folder_ + "started.txt");
    EXPECT_EQ(Files(), written);
  }
}

TEST_F(StatedMachineScenario, AGameOf3000OneLineCommonEventsStarts) {
  ExpectStartsOnEveryMachine([](shellgame::GameSpec& game) {
    gamefiles::StoredCommonEvent one;
    one.event.commands = {Line(0, {Code::EndOfList})};
    game.commonEvents.resize(3000, one);
  });
}

TEST_F(StatedMachineScenario, AGameOf200CommonEventsOf1000LinesStarts) {
  ExpectStartsOnEveryMachine([](shellgame::GameSpec& game) {
    gamefiles::StoredCommonEvent many;
    for (int i = 1; i < 1000; ++i) many.event.commands.push_back(Line(0, {Code::Comment}, {"an ordinary line"}));
    many.event.commands.push_back(Line(0, {Code::EndOfList}));
    game.commonEvents.resize(200, many);
  });
}

TEST_F(StatedMachineScenario, AGameOfASystemDatabaseOf30TypesStarts) {
  ExpectStartsOnEveryMachine([](shellgame::GameSpec& game) {
    gamefiles::SimpleType last{"Last", {1000}, {{1}, {2}}, {}, {"value"}, {}, {}, 0};
    game.extraSystemTypes.emplace_back(29, last);
  });
}

// A game whose own user database is ~17 MB (99,000 rows of 40 number
// cells: ~27 MB held, past the 6.25 MiB a machine of 64 MB lets play add)
// starts and plays on the stated machines and on the defaults: its start
// event reads the last row's last cell, writes it into a new row past the
// first type's last (play's growth) and reads it back. It ended with "too
// large" at 64 MB, though it starts on the defaults.
TEST_F(StatedMachineScenario, AGameOfA17MegabyteDatabasePlays) {
  constexpr int32_t kUserDb = 2 << 8, kRead = 1 << 12, kWrite = 0 << 12;
  constexpr int32_t kTypes = 10, kRows = 10000, kFirstTypeRows = 9000, kCells = 40, kMarker = 4242;
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::DbOperation, kTypes - 1, kRows - 1, kCells - 1, kUserDb | kRead, kVar + 1}),
      Line(0, {Code::DbOperation, 0, kFirstTypeRows, 0, kUserDb | kWrite, kVar + 1}),
      Line(0, {Code::DbOperation, 0, kFirstTypeRows, 0, kUserDb | kRead, kVar + 2}),
      Line(0, {Code::StringOperation, kStr, 0, 0}, {"\\v[1] \\v[2]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"played.txt"}),
      Line(0, {Code::EndGame}),
  });
  for (int32_t t = 0; t < kTypes; ++t) {
    gamefiles::SimpleType type;
    type.name = "Type" + std::to_string(t);
    for (int32_t f = 0; f < kCells; ++f) type.slots.push_back(1000 + f);
    type.numbers.assign(static_cast<size_t>(t == 0 ? kFirstTypeRows : kRows), std::vector<int32_t>(kCells, 7));
    game.userTypes.push_back(std::move(type));
  }
  game.userTypes.back().numbers.back().back() = kMarker;
  ASSERT_TRUE(WriteGame(game));
  ASSERT_GT(ReadFile("Data/BasicData/DataBase.dat").size(), size_t{15} << 20);
  const auto written = Files();
  for (const std::string mb : {"64", "512", ""}) {
    SCOPED_TRACE(mb.empty() ? "the defaults" : mb + " MB");
    const scenario::RunResult run = Run(900, {}, Machine(mb));
    ExpectPlayedWithoutReport(run);
    EXPECT_EQ(ReadFile("played.txt"), std::to_string(kMarker) + " " + std::to_string(kMarker));
    std::filesystem::remove(folder_ + "played.txt");
    EXPECT_EQ(Files(), written);
  }
}

}  // namespace
}  // namespace statedmachine
