// The archive preload in the real start-up order: the runner started on a
// game packed into Data.zarn reads Game.dat from the archive in file mode
// before its preload step; the preload still reads the archive into memory
// and every data file after it comes from memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/archive/archive_reader.h"
#include "gamedata/data_probe.h"
#include "shell/data_location.h"
#include "tests/shell/shell_run_fixture.h"
#include "tests/support/archive_writer.h"
#include "tests/support/game_folder.h"

namespace {

class ArchivePreloadTest : public ShellRunTest {
 protected:
  void TearDown() override {
    SetArchiveLookup(0);
    SetArchiveKeyString(nullptr);
    SetArchiveExtension("");
    CloseIdleArchives(true);
    InitDataFolderName();
    InitArchiveExtension();
    ShellRunTest::TearDown();
  }

  // Writes the game loose into a scratch folder and packs every file of it
  // into Data.zarn (key scheme A, with that scheme's key string).
  void WritePackedGame() {
    const std::string scratch = folder_ + "scratch/Data/";
    ASSERT_TRUE(shellgame::WriteGame(scratch, shellgame::GameSpec()));
    std::vector<archivefiles::Member> members;
    for (const auto& item : std::filesystem::recursive_directory_iterator(scratch)) {
      if (!item.is_regular_file()) continue;
      archivefiles::Member m;
      m.path = std::filesystem::relative(item.path(), scratch).generic_string();
      std::ifstream in(item.path(), std::ios::binary);
      m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      m.stage = archivefiles::Stage::LzHuffman;
      members.push_back(std::move(m));
    }
    ASSERT_GE(members.size(), 6u);
    ArchiveKeyBuffer key{};
    BuildSchemeKeyString(kProbeKeySchemeA, "", &key);
    archivefiles::ArchiveOptions options;
    options.keyString = key.data();
    ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data.zarn", archivefiles::BuildArchive(members, options)));
    std::filesystem::remove_all(folder_ + "scratch");
  }
};

TEST_F(ArchivePreloadTest, PreloadTakesEffectAfterGameDatOpenedTheArchive) {
  WritePackedGame();
  ArchiveCounters() = {};
  EXPECT_EQ(Run(60), 0);
  const ArchiveReaderCounters c = ArchiveCounters();
  EXPECT_EQ(c.archivesLoaded, 1u);
  // Before the preload: Game.dat only (whether the archive holds it, then
  // its open and its size query).
  EXPECT_EQ(c.memberOpensFromFile, 3u);
  // After it: the databases, common events, tile sets, Game.dat again and the
  // first map, all from memory.
  EXPECT_GE(c.memberOpensInMemory, 2u * 6);
  // One decode per data file read.
  EXPECT_EQ(c.memberDecodes, (c.memberOpensFromFile + c.memberOpensInMemory) / 2);
}

}  // namespace
