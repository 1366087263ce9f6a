// Hostile data files through the real runner whose counts claim far more
// memory than their bytes: the start refuses each as damaged with its report
// before the store is made, within an address space the unbounded store
// passed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/tileset.h"
#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/archive_writer.h"

// Named, so that its helpers meet no neighbour's in a combined unit.
namespace gamefilebudget {
namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

// The address space the runs below may take: a small game's, far less than
// the records the crafted counts asked for.
constexpr uint64_t kSmallAddressSpace = uint64_t{512} << 20;

class GameFileBudgetScenario : public scenario::ScenarioTest {
 protected:
  // A game whose one line writes after.txt.
  void WriteGameWritingAfter() {
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(
        {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}),
         Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"})})));
  }
  // Plays the game within the small address space, the decide key held.
  scenario::RunResult PlaySmall() {
    WriteInput("0 key Z down\n");
#ifndef RUNNER_TEST_ASAN
    LimitAddressSpace(kSmallAddressSpace);
#endif
    return Run(60);
  }
  scenario::RunResult PlayWithTilesets(const std::string& tilesets) {
    WriteGameWritingAfter();
    EXPECT_TRUE(WriteFile("Data/BasicData/TileSetData.dat", tilesets));
    return PlaySmall();
  }
};

// TileSetData.dat of `count` empty tile sets of format level 2 (55 bytes
// each in the file: nine empty texts and the counts; some 2 KB each in
// memory).
std::string EmptyTilesets(int32_t count) {
  Tileset empty;
  empty.tileBytes.clear();
  empty.tileFlags.clear();
  const std::vector<uint8_t> one = gamefiles::MakeTilesetFile({empty}, 2, {});
  constexpr size_t kCountAt = 11;  // after the header and the format byte
  constexpr size_t kEndBytes = 1;  // the closing byte after the last tile set
  std::string file(one.begin(), one.begin() + kCountAt);
  for (size_t i = 0; i < 4; ++i) file.push_back(static_cast<char>(static_cast<uint32_t>(count) >> (8 * i)));
  const std::string set(one.begin() + kCountAt + 4, one.end() - kEndBytes);
  file.reserve(file.size() + set.size() * static_cast<size_t>(count) + kEndBytes);
  for (int32_t i = 0; i < count; ++i) file += set;
  file.append(one.end() - kEndBytes, one.end());
  return file;
}

// 300,000 empty tile sets in a 16 MB file: the list grew to the count before
// a tile set was read, ~690 MB. The start refuses the file as damaged with
// its report and ends before the game runs; the file is kept aside.
TEST_F(GameFileBudgetScenario, TileSetsPastTheirBudgetAreRefusedAtTheStartBeforeTheyAreMade) {
  const scenario::RunResult run = PlayWithTilesets(EmptyTilesets(300000));
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 1) << run;
  const std::string log = ErrorLog();
  // The damaged file's report, in the interface's language, names the file
  // and where it was moved.
  EXPECT_NE(log.find("/Data/BasicData/TileSetData.dat "), std::string::npos) << log;
  EXPECT_NE(log.find("Data/BasicData/TileSetData.dat.broken\r\n"), std::string::npos) << log;
  EXPECT_TRUE(Exists("Data/BasicData/TileSetData.dat.broken"));
  EXPECT_FALSE(Exists("after.txt"));
}

// The same file of as many tile sets as the budget holds plays.
TEST_F(GameFileBudgetScenario, TileSetsAtTheirBudgetAreReadAndTheGamePlays) {
  const scenario::RunResult run = PlayWithTilesets(EmptyTilesets(10000));
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(ReadFile("after.txt"), "went on");
}

// An archive of a few hundred kilobytes whose header block, names of
// 100,000 letters, decodes to ~48 MB, within the file budget (64 MB).
std::vector<uint8_t> ArchiveOfLongNames() {
  constexpr int kMembers = 240;
  constexpr size_t kNameBytes = 100000;
  std::vector<archivefiles::Member> members;
  for (int i = 0; i < kMembers; ++i) {
    members.push_back({std::to_string(1000 + i) + std::string(kNameBytes, 'T') + ".dat", {1, 2, 3},
                       archivefiles::Stage::Stored});
  }
  archivefiles::ArchiveOptions options;
  options.noKey = true;
  return archivefiles::BuildArchive(members, options);
}

// Twelve such archives in the data folder, each preloaded at the start and
// held for the run: their tables took ~580 MB. Past the first the header
// blocks of the open archives would pass their total (64 MiB): the rest
// are refused with a cause line and the game plays from its loose files.
TEST_F(GameFileBudgetScenario, ArchivesWhoseTablesPassTheirTotalAreRefusedAndTheGamePlays) {
  WriteGameWritingAfter();
  const std::vector<uint8_t> archive = ArchiveOfLongNames();
  ASSERT_LT(archive.size(), size_t{1} << 20);
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data/Tables" + std::to_string(i) + ".zarn", archive));
  }
  const scenario::RunResult run = PlaySmall();
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on");
  // One cause line, however many archives were refused, in the language
  // the game's Game.dat gives (Japanese) when the start preloads.
  const std::string log = ErrorLog();
  const size_t said = log.find(".zarn は開きません：そのヘッダーブロックと、開いている ");
  EXPECT_NE(said, std::string::npos) << log;
  EXPECT_NE(log.find(" 個のアーカイブのヘッダーブロックで、予算の 67108864 バイトを超えます。そのフォルダーのファイルは個別のファイルとして読みます",
                     said),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(".zarn は開きません", said + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace gamefilebudget
