// Every number the map-world, character, picture and system-state save
// parts read, set in turn to the extremes of its width: the save loads into
// the running game (or is refused as damaged) and the next frames run and
// draw on what was loaded. In the sanitizer build an overflow or a bad
// access on the way stops the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/saves/save_manager.h"
#include "mapworld/game_map.h"
#include "mapworld/map_scene.h"
#include "presentation/picture_list.h"
#include "presentation/system_state.h"
#include "tests/shell/shell_run_fixture.h"
#include "tests/support/save_writer.h"

namespace {

enum class Part { Map, SystemState, Player, Pictures };

struct WrittenParts {
  std::vector<uint8_t> bytes;
  size_t partStart = 0;  // where the part under test begins in `bytes`
  // The numbers of the part under test, by offset in `bytes` and width.
  std::vector<std::pair<size_t, size_t>> fields;
};

// A normal save of the running game's version, every map-world part
// filled, with the numbers of `tested` listed.
WrittenParts WriteParts(Part tested) {
  constexpr int16_t kVersion = 143;
  gamefiles::ByteWriter w;
  w.utf8 = true;
  size_t partStart = 0;
  auto listed = [&](Part part, auto write) {
    if (part == tested) partStart = w.Size();
    w.listNumbers = part == tested;
    write();
    w.listNumbers = false;
  };
  listed(Part::Map, [&] {
    savefiles::MapPart map;
    map.width = 2;
    map.height = 2;
    map.layers = {std::vector<int32_t>(4, 1), std::vector<int32_t>(4, 100000), std::vector<int32_t>(4, 100000)};
    map.tileFlags = std::vector<int32_t>(4, 0);
    savefiles::CharacterRecord event;
    event.id = 0;
    event.x = 1;
    event.y = 1;
    event.graphic = "<SQUARE>";
    event.route.commands.resize(1);
    event.route.commands[0].args = {1, 2};
    event.reservedInts = {1};
    event.overlays = {"o.png"};
    // Drawn (a tile: the shape names are no character sheets), with an
    // opacity glide under way, so that each number of the glide at an
    // extreme meets the others in the drawing's arithmetic.
    event.tileGraphic = 1;
    event.tween = {100, 10, 5};
    map.events = {event};
    map.savedInts = {4};
    savefiles::WriteMapPart(w, map, kVersion);
  });
  listed(Part::SystemState, [&] {
    savefiles::SystemStatePart system;
    system.partyStrings = {"p"};
    system.effectActive = 1;
    system.filterModes = {1, 1};
    system.bgmSettings = {100, 100, 0};
    system.bgsSettings = {100, 100, 0};
    for (size_t i = 0; i < system.values.size(); ++i) system.values[i] = static_cast<int32_t>(i % 7);
    savefiles::WriteSystemStatePart(w, system, kVersion);
  });
  savefiles::WriteVariablesPart(w, savefiles::VariablesPart{}, kVersion);
  listed(Part::Player, [&] {
    savefiles::PlayerPart player;
    player.player.x = 1;
    player.player.y = 1;
    player.player.graphic = "<SQUARE>";
    player.player.tileGraphic = 1;  // drawn and gliding, as the event
    player.player.tween = {100, 10, 5};
    player.followers[0].graphic = "<SQUARE>";
    player.stepHistory = {2, 4};
    player.pixelHistory = {{1, 2}};
    savefiles::WritePlayerPart(w, player, kVersion);
  });
  listed(Part::Pictures, [&] {
    savefiles::PictureRecord picture;
    picture.name = "<SQUARE>";
    picture.isWindow = 1;
    picture.remainingFrames = 5;
    picture.totalFrames = 10;
    picture.divisionsX = 2;
    picture.divisionsY = 2;
    picture.patternAnim = {1, 4, 2, 1, 0, 1};
    picture.wave = {1, 2, 3, 4, 5};
    picture.blink = {0xFFFFFF, 10, 2, 1};
    picture.filters = {{1, 2, 3}};
    savefiles::WritePicturePart(w, {picture}, kVersion);
  });
  savefiles::WriteDatabasePart(w, g_ChangeableDatabase.types);
  savefiles::WriteReplayPart(w, 0, {});
  return {w.bytes, partStart, w.numberFields};
}

void Patch(std::vector<uint8_t>& bytes, size_t at, size_t width, int64_t value) {
  const uint64_t u = static_cast<uint64_t>(value);
  for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

// A part's numbers, or every `slices`-th of them from `slice` on: the
// characters' part (the player and five followers) is long enough to run
// in two halves side by side.
struct Table {
  Part part;
  size_t slice = 0, slices = 1;
};

class SaveExtremeValuesTest : public ShellRunTest, public ::testing::WithParamInterface<Table> {
 protected:
  void TearDown() override {
    g_PictureList = Game_PictureList();
    g_PictureDrawOrder.clear();
    g_PictureDrawOrderInUse = 0;
    ShellRunTest::TearDown();
  }
};

TEST_P(SaveExtremeValuesTest, EveryNumberAtItsExtremesLoadsOrIsRefusedAndTheFramesRunOnIt) {
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", shellgame::GameSpec()));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform("");
  g_Map.Setup(0);
  const Table table = GetParam();
  const WrittenParts normal = WriteParts(table.part);
  ASSERT_FALSE(normal.fields.empty());
  savefiles::SaveFileSpec recipe;
  recipe.title = g_BasicGameData.GameTitle();
  recipe.version = 143;
  std::filesystem::create_directories(folder_ + "Save");
  const std::string name = "Save/Extreme.sav";
  auto load = [&](const std::vector<uint8_t>& parts) {
    // A refused save is moved aside; each row starts from an empty folder.
    std::error_code ec;
    std::filesystem::remove_all(folder_ + "Save", ec);
    std::filesystem::create_directories(folder_ + "Save");
    recipe.parts = parts;
    ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + name, savefiles::MakeSaveFile(recipe)));
    Platform::InvalidateFolderCache();
    const bool loaded = g_SaveManager.LoadSaveFile(0, true, false, name);
    // The next frames rebuild the scene from what was loaded and draw it.
    RestartPlatform("3 close\n");
    // No row looks back at earlier frames: keeping only the newest spares
    // each row the history's four fresh frame copies after the restart.
    Platform::Headless::SetFrameHistoryLimit(0);
    MapScene scene;
    scene.RunFrameLoop();
    if (!loaded) g_Map.Setup(0);
  };
  // The save as written loads.
  recipe.parts = normal.bytes;
  ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + name, savefiles::MakeSaveFile(recipe)));
  Platform::InvalidateFolderCache();
  ASSERT_TRUE(g_SaveManager.LoadSaveFile(0, true, false, name));

  for (size_t field = table.slice; field < normal.fields.size(); field += table.slices) {
    const auto& [at, width] = normal.fields[field];
    const std::vector<int64_t> values = width == 4 ? std::vector<int64_t>{INT32_MIN, -1, 0, INT32_MAX}
                                                   : std::vector<int64_t>{INT16_MIN, -1, 0, INT16_MAX};
    for (int64_t value : values) {
      // Printed as well: the sanitizer build stops the program at the
      // first report, before a trace could name the row.
      const std::string row = "field at byte " + std::to_string(at - normal.partStart) + " of the part (" +
                              std::to_string(width) + " bytes) = " + std::to_string(value);
      std::fprintf(stderr, "%s\n", row.c_str());
      SCOPED_TRACE(row);
      std::vector<uint8_t> parts = normal.bytes;
      Patch(parts, at, width, value);
      load(parts);
      if (HasFatalFailure()) return;
    }
  }
}

std::string PartName(const ::testing::TestParamInfo<Table>& info) {
  std::string name;
  switch (info.param.part) {
    case Part::Map: name = "MapWorld"; break;
    case Part::SystemState: name = "SystemState"; break;
    case Part::Player: name = "Characters"; break;
    case Part::Pictures: name = "Pictures"; break;
  }
  if (info.param.slices > 1) name += std::to_string(info.param.slice + 1);
  return name;
}

INSTANTIATE_TEST_SUITE_P(Parts, SaveExtremeValuesTest,
                         ::testing::Values(Table{Part::Map}, Table{Part::SystemState}, Table{Part::Player, 0, 2},
                                           Table{Part::Player, 1, 2}, Table{Part::Pictures}),
                         PartName);

}  // namespace
