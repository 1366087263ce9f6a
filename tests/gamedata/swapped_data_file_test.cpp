// A damaged data file replaced by a good copy while the game reads it: the
// check that fails is the damaged file's, and the rename that sets a
// damaged file aside must never take the good copy that stands at the name
// by then. The swap happens when each loader releases the file it read
// (tests/support/swap_on_release.h), before it checks the bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/map_data.h"
#include "gamedata/tileset.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/support/database_writer.h"
#include "tests/support/swap_on_release.h"

namespace {

using SwappedDataFile = GameDataTest;

struct Case {
  const char* path;  // below the game folder
  // A file of this kind, checked (seeds not all zero) when `checked`.
  std::function<std::vector<uint8_t>(const gamefiles::HeaderOptions&)> make;
  std::function<void()> load;
};

TEST_F(SwappedDataFile, AGoodCopyPutInPlaceWhileTheFileIsReadKeepsItsName) {
  std::vector<Tileset> tilesets;
  Database database;
  MapData map;
  MapData sampleMap;
  sampleMap.header.width = 2;
  sampleMap.header.height = 2;
  sampleMap.ResizeLayers();
  const std::vector<Case> cases = {
      {"Data/BasicData/CommonEvent.dat",
       [](const gamefiles::HeaderOptions& h) { return gamefiles::MakeCommonEventFile({gamefiles::StoredCommonEvent{}}, h); },
       [] { LoadCommonEvents("Data/", "BasicData/CommonEvent.dat"); }},
      {"Data/BasicData/TileSetData.dat",
       [](const gamefiles::HeaderOptions& h) { return gamefiles::MakeTilesetFile({Tileset()}, 4, h); },
       [&] { LoadTilesets(tilesets, "Data/"); }},
      {"Data/BasicData/DataBase.dat",
       [](const gamefiles::HeaderOptions& h) { return gamefiles::MakeDatabaseDat({}, h, 0xC1, 0xC1); },
       [&] { database.Load("Data/", "BasicData/DataBase"); }},
      {"Data/MapData/Map001.mps",
       [&](const gamefiles::HeaderOptions& h) {
         gamefiles::MapFileOptions options;
         options.seeds = h.seeds;
         return gamefiles::MakeMapFile(sampleMap, options);
       },
       [&] { map.Load("Data/", "MapData/Map001.mps"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    gamefiles::HeaderOptions checked;
    checked.seeds = {5, 6, 7};
    std::vector<uint8_t> damaged = c.make(checked);
    damaged[2] ^= 0x10;  // the check byte no longer matches
    const std::vector<uint8_t> good = c.make({});
    ASSERT_NE(damaged, good);
    Put(c.path, damaged);
    Put("good copy", good);
    ClearRecordedErrorReports();
    Platform::ClearRecordedMessageBoxes();
    ClearFatalShutdownRequest();
    {
      swapfiles::SwapOnRelease swap(folder_ + "/" + c.path, folder_ + "/good copy");
      c.load();
      ASSERT_TRUE(swap.Swapped());
    }
    // The damaged file read still ends the game, but the good copy keeps
    // its name and bytes, and the player is not told of a rename.
    EXPECT_TRUE(FatalShutdownRequested());
    EXPECT_EQ(ReadFile(c.path), good);
    EXPECT_FALSE(Exists(std::string(c.path) + ".broken"));
    EXPECT_EQ(LastBrokenFileName(), "");
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1,
              FormatText(TranslateText("ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。"),
                         c.path));
    EXPECT_EQ(RecordedErrorReports()[0].line2, "");
  }
  ClearFatalShutdownRequest();
}

// Without a swap the same damaged file is the one set aside: the test
// above fails only where the rename took the wrong file.
TEST_F(SwappedDataFile, TheDamagedFileReadIsSetAsideWhenItStillStandsThere) {
  gamefiles::HeaderOptions checked;
  checked.seeds = {5, 6, 7};
  std::vector<uint8_t> damaged = gamefiles::MakeCommonEventFile({gamefiles::StoredCommonEvent{}}, checked);
  damaged[2] ^= 0x10;
  Put("Data/BasicData/CommonEvent.dat", damaged);
  EXPECT_EQ(LoadCommonEvents("Data/", "BasicData/CommonEvent.dat"), 0);
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_FALSE(Exists("Data/BasicData/CommonEvent.dat"));
  EXPECT_EQ(ReadFile("Data/BasicData/CommonEvent.dat.broken"), damaged);
  ClearFatalShutdownRequest();
}

}  // namespace
