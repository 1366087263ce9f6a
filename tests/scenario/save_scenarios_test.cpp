// Saves through the whole program: a game saves by its event commands, the
// program ends, starts again, finds the save (a value read from the file),
// loads it, and shows and writes out what it showed and held before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "mapworld/routes/move_command_codes.h"
#include "services/resource_budgets.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"
#include "tests/support/save_writer.h"

namespace {

using scenario::Line;
using scenario::kAutoRunWhenEqual;
using scenario::kNeutralTint;
using scenario::kSetConstant;
using scenario::kStr;
using scenario::kStringWriteFile;
using scenario::kTextKind;
using scenario::kVar;
namespace Code = EventCommandCode;

// System variable 24 of a save file: 1 when the file exists and reads.
constexpr int32_t kSaveHoldsFile = 9000024;

class SaveScenario : public scenario::ScenarioTest {};

// The first run saves (variables, a string, two pictures); the second finds
// the save, spoils the same values and loads: the frame and the values the
// game writes out afterwards are those of the first run.
TEST_F(SaveScenario, ASaveLoadedByTheNextRunBringsTheGameBack) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::ReadSaveFileValue, kVar + 9, 1, kSaveHoldsFile}),
      Line(0, {Code::VariableBranch, 1, kVar + 9, 1, 0x12}),
      Line(0, {Code::BranchCase, 1}),
      // A save exists: spoil what it holds, then load it.
      Line(1, {Code::VariableOperation, kVar + 5, 999, 0, kSetConstant}),
      Line(1, {Code::StringOperation, kStr, 0, 0}, {"spoilt"}),
      Line(1, {Code::SaveLoad, 1, 1}),
      Line(0, {Code::BranchElse, 0}),
      // The first run: values and pictures, then the save.
      Line(1, {Code::VariableOperation, kVar + 5, 1234, 0, kSetConstant}),
      Line(1, {Code::StringOperation, kStr, 0, 0}, {"journey"}),
      Line(1, {Code::Picture, 0, 1, 0, 2, 2, 2, 255, 40, 60, 300, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(1, {Code::Picture, kTextKind, 3, 0, 0, 0, 1, 255, 200, 20, 100, 0, 0, kNeutralTint}, {"SAVED"}),
      Line(1, {Code::VariableOperation, kVar + 6, 1, 0, kSetConstant}),
      Line(1, {Code::SaveLoad, 0, 1}),
      Line(0, {Code::BranchEnd}),
  });
  // Writes the values out once variable 6 is 1 (as the save holds it).
  gamefiles::StoredCommonEvent writer;
  writer.event.name = "Write out";
  writer.event.trigger = kAutoRunWhenEqual;
  writer.event.conditionVariable = kVar + 6;
  writer.event.conditionValue = 1;
  writer.event.commands = {
      Line(0, {Code::StringOperation, kStr + 1, 0, 0}, {"\\v[5] \\s[0]"}),
      Line(0, {Code::StringOperation, kStr + 1, kStringWriteFile, 0}, {"vars.txt"}),
      Line(0, {Code::VariableOperation, kVar + 6, 2, 0, kSetConstant}),
      Line(0, {Code::EndOfList}),
  };
  game.commonEvents.push_back(writer);
  ASSERT_TRUE(WriteGame(game));
  const auto sheet = imagefiles::CellSheet(2, 2, 16, 16, {0xFFFF0000u, 0xFF208040u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(WriteFile("Data/Picture/Sheet.png", std::string(sheet.begin(), sheet.end())));

  const scenario::RunResult first = Run(90);
  ASSERT_EQ(first.exitCode, 0) << first;
  ASSERT_TRUE(Exists("Save/SaveData01.sav"));
  EXPECT_EQ(ReadFile("vars.txt"), "1234 journey");
  EXPECT_TRUE(ScreenshotMatchesGolden("save_round_trip", 48, 40));
  const std::string saved = ReadFile("Save/SaveData01.sav");
  std::filesystem::remove(folder_ + "vars.txt");

  const scenario::RunResult second = Run(90);
  ASSERT_EQ(second.exitCode, 0) << second;
  EXPECT_EQ(ReadFile("vars.txt"), "1234 journey");
  EXPECT_TRUE(ScreenshotMatchesGolden("save_round_trip", 48, 40));
  // The save was read, not renamed or rewritten.
  EXPECT_EQ(ReadFile("Save/SaveData01.sav"), saved);
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

// A game saved while a colour tone is under way, with a picture whose image
// is inverted by a filter: the next run loads it, fades from the screen
// before the load into the loaded game, and the tone goes on from where it
// was saved. The frame some frames after the save and the frame as many
// frames after the load are the same frame.
TEST_F(SaveScenario, AGameSavedMidToneWithAFilteredPictureComesBackAsItWas) {
  constexpr int32_t kInvertFilter = 24 << 4;
  // Red +255 (the additive pass) and blue -255 (the darkening tint).
  constexpr int32_t kToneRedUpBlueDown = 200 | 100 << 8 | 0 << 16;
  constexpr int32_t kToneFrames = 120, kFramesBeforeSave = 30;
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::ReadSaveFileValue, kVar + 9, 1, kSaveHoldsFile}),
      Line(0, {Code::VariableBranch, 1, kVar + 9, 1, 0x12}),
      Line(0, {Code::BranchCase, 1}),
      Line(1, {Code::SaveLoad, 1, 1}),
      Line(0, {Code::BranchElse, 0}),
      Line(1, {Code::Picture, 0, 1, 0, 2, 2, 2, 255, 40, 60, 300, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(1, {Code::Effect, kInvertFilter, 0, 1, 1, 0, 0, 0}),
      Line(1, {Code::ColorTone, kToneRedUpBlueDown, kToneFrames}),
      Line(1, {Code::Wait, kFramesBeforeSave}),
      Line(1, {Code::SaveLoad, 0, 1}),
      Line(0, {Code::BranchEnd}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto sheet = imagefiles::CellSheet(2, 2, 16, 16, {0xFFFF0000u, 0xFF208040u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(WriteFile("Data/Picture/Sheet.png", std::string(sheet.begin(), sheet.end())));

  // The save is written in frame 1 + kFramesBeforeSave; both runs end as
  // many frames after the save or the load (frame 1) as this.
  constexpr int kFramesAfter = 80;
  const scenario::RunResult first = Run(1 + kFramesBeforeSave + kFramesAfter);
  ASSERT_EQ(first.exitCode, 0) << first;
  ASSERT_TRUE(Exists("Save/SaveData01.sav"));
  EXPECT_TRUE(ScreenshotMatchesGolden("save_mid_tone_filtered", 0, 0));

  // Forty frames in, the screen captured at the load still covers the
  // loaded game partly as it fades out.
  const scenario::RunResult fading = Run(1 + 40);
  ASSERT_EQ(fading.exitCode, 0) << fading;
  EXPECT_TRUE(ScreenshotMatchesGolden("save_mid_tone_load_fading", 0, 0));

  const scenario::RunResult second = Run(1 + kFramesAfter);
  ASSERT_EQ(second.exitCode, 0) << second;
  EXPECT_TRUE(ScreenshotMatchesGolden("save_mid_tone_filtered", 0, 0));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

// The layout of a save of the basic game with the given map and player
// parts, the other parts as a new game has them (the start event marked as
// run); with `variablesPart` the variable store's part is those bytes.
savefiles::SaveFileSpec BasicGameSaveLayout(const savefiles::MapPart& map, const savefiles::PlayerPart& player,
                                            const std::vector<uint8_t>* variablesPart = nullptr) {
  gamefiles::ByteWriter parts;
  parts.utf8 = true;
  savefiles::WriteMapPart(parts, map, 143);
  savefiles::SystemStatePart system;
  // No message window settings, choice sounds, fog or panorama; the fog
  // opaque.
  for (int32_t none : {1, 2, 3, 4, 17, 18, 19, 61, 66}) system.values[static_cast<size_t>(none)] = -1;
  system.values[65] = 255;
  savefiles::WriteSystemStatePart(parts, system, 143);
  if (variablesPart) {
    parts.bytes.insert(parts.bytes.end(), variablesPart->begin(), variablesPart->end());
  } else {
    savefiles::VariablesPart variables;
    variables.sets = {{1}};  // the start event has run
    savefiles::WriteVariablesPart(parts, variables, 143);
  }
  savefiles::WritePlayerPart(parts, player, 143);
  savefiles::WritePicturePart(parts, {}, 143);
  DatabaseTypeValues changeable;  // the basic game's one changeable type: a number field, no rows
  changeable.fieldSlots = {1000};
  changeable.data.clear();
  savefiles::WriteDatabasePart(parts, {changeable});
  savefiles::WriteReplayPart(parts, 0, {});
  savefiles::SaveFileSpec file;
  file.title = "Scenario";
  file.parts = std::move(parts.bytes);
  return file;
}

// That save as the bytes of its file.
std::string BasicGameSave(const savefiles::MapPart& map, const savefiles::PlayerPart& player) {
  const std::vector<uint8_t> bytes = savefiles::MakeSaveFile(BasicGameSaveLayout(map, player));
  return std::string(bytes.begin(), bytes.end());
}

// The basic game's one map, its layers taken from the map file.
savefiles::MapPart BasicMapPart() {
  savefiles::MapPart map;
  map.width = scenario::kMapWidth;
  map.height = scenario::kMapHeight;
  map.omitLayers = true;
  map.tilesetImage = "MapChip/Tiles.png";
  return map;
}

// The hero at tile (4, 3).
savefiles::PlayerPart HeroAtFourThree() {
  savefiles::PlayerPart player;
  player.player.x = 2 * 4;  // half tiles
  player.player.y = 2 * 3;
  player.player.graphic = "CharaChip/Hero.png";
  return player;
}

// A game reads a value from 10,500 saves, one name each (slot 2 to 10,501):
// none is there but slot 2, which claims one place for map self variables
// more than the running game keeps (a file of 1 MB; each byte claimed 24).
// The save manager keeps no more than its budget of names (10,000 of saves
// that are not there beside those it holds), the claiming save is set aside
// as damaged with its report, and the game's own save keeps the value it
// held and the values written into it before the loop and after.
//
// The sanitizer build runs it on a stated machine of 512 MB, whose budgets
// are an eighth of the defaults, with an eighth of the names: the same
// budget passed. The places claimed pass the defaults' in both: a save is
// read to what a file may hold on any machine.
TEST_F(SaveScenario, AGameReadingThousandsOfSaveNamesStaysBoundedAndKeepsItsSave) {
#ifdef RUNNER_TEST_ASAN
  constexpr uint64_t kMachineBytes = uint64_t{512} << 20;
  const std::vector<std::pair<std::string, std::string>> machine = {{"RUNNER_MEMORY_MB", "512"}};
#else
  constexpr uint64_t kMachineBytes = 0;  // the defaults' own
  const std::vector<std::pair<std::string, std::string>> machine;
#endif
  const ResourceBudgets budgets = BudgetsOfMachine(kMachineBytes);
  constexpr int32_t kAddConstant = kSetConstant | (1 << 8);
  const int32_t kNames = static_cast<int32_t>(budgets.saveNames + budgets.saveNames / 20);
  const int32_t claimedPlaces = static_cast<int32_t>(ResourceBudgets{}.mapSelfEvents + 1);
  const std::vector<EventCommandLine> lines = {
      Line(0, {Code::VariableOperation, kVar + 1, 7, 0, kSetConstant}),
      Line(0, {Code::SaveLoad, 0, 1}),
      Line(0, {Code::VariableOperation, kVar + 2, 111, 0, kSetConstant}),
      Line(0, {Code::WriteSaveFileValue, kVar + 2, 1, kVar + 2}),
      Line(0, {Code::VariableOperation, kVar + 5, 2, 0, kSetConstant}),
      Line(0, {Code::LoopTimes, kNames}),
      Line(1, {Code::ReadSaveFileValue, kVar + 3, kVar + 5, kVar + 1}),
      Line(1, {Code::VariableOperation, kVar + 5, 1, 0, kAddConstant}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::VariableOperation, kVar + 4, 222, 0, kSetConstant}),
      Line(0, {Code::WriteSaveFileValue, kVar + 4, 1, kVar + 4}),
      Line(0, {Code::Wait, 1}),
      Line(0, {Code::ReadSaveFileValue, kVar + 1, 1, kVar + 1}),
      Line(0, {Code::ReadSaveFileValue, kVar + 2, 1, kVar + 2}),
      Line(0, {Code::ReadSaveFileValue, kVar + 4, 1, kVar + 4}),
      Line(0, {Code::StringOperation, kStr + 3, 0, 0}, {"\\v[1] \\v[2] \\v[4] \\v[5]"}),
      Line(0, {Code::StringOperation, kStr + 3, kStringWriteFile, 0}, {"vars.txt"}),
      Line(0, {Code::EndGame}),
  };
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  // The claiming save: one map of that many events without slots, a byte each.
  gamefiles::ByteWriter variables;
  variables.I32(1);  // the random state
  variables.I32(1);
  variables.I32(claimedPlaces);
  variables.bytes.resize(variables.bytes.size() + static_cast<size_t>(claimedPlaces), 0);
  for (int count = 0; count < 4; ++count) variables.I32(0);  // sets, strings, the two common blocks
  std::filesystem::create_directories(folder_ + "Save");
  ASSERT_TRUE(gamefiles::WriteFileBytes(
      folder_ + "Save/SaveData02.sav",
      savefiles::MakeSaveFile(BasicGameSaveLayout(BasicMapPart(), HeroAtFourThree(), &variables.bytes))));
  // The player holds the decide key, which closes the damaged save's report.
  WriteInput("0 key Z down\n");
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(uint64_t{1} << 30);
#endif
  // The game ends itself; the frames only bound the run.
  const scenario::RunResult run = Run(900, {}, machine);
  EXPECT_EQ(run.signal, 0) << run;
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("vars.txt"), "7 111 222 " + std::to_string(2 + kNames));
  EXPECT_TRUE(Exists("Save/SaveData02.sav.broken"));
  EXPECT_FALSE(Exists("Save/SaveData02.sav"));
  EXPECT_NE(ErrorLog().find("broken"), std::string::npos) << ErrorLog();
  // The next start finds the same in the file.
  std::filesystem::remove(folder_ + "vars.txt");
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::ReadSaveFileValue, kVar + 1, 1, kVar + 1}),
      Line(0, {Code::ReadSaveFileValue, kVar + 2, 1, kVar + 2}),
      Line(0, {Code::ReadSaveFileValue, kVar + 4, 1, kVar + 4}),
      Line(0, {Code::StringOperation, kStr + 3, 0, 0}, {"\\v[1] \\v[2] \\v[4]"}),
      Line(0, {Code::StringOperation, kStr + 3, kStringWriteFile, 0}, {"vars.txt"}),
  })));
  const scenario::RunResult again = Run(60, {}, machine);
  ASSERT_EQ(again.exitCode, 0) << again;
  EXPECT_EQ(ReadFile("vars.txt"), "7 111 222");
}

// A save whose player part holds one follower instead of five, loaded at
// the start: the game goes on from the loaded place. Mended: the follower
// list took the stored count and the next frame's follower update wrote
// past it (exit 139).
TEST_F(SaveScenario, ASaveHoldingOneFollowerLoadsAndTheGameRunsOn) {
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({Line(0, {Code::SaveLoad, 1, 1})})));
  savefiles::PlayerPart player = HeroAtFourThree();
  player.followers.resize(1);
  ASSERT_TRUE(WriteFile("Save/SaveData01.sav", BasicGameSave(BasicMapPart(), player)));

  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_TRUE(ScreenshotMatchesGolden("save_one_follower_loaded", 0, 0));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

// A save whose player's route index lies outside its route (a negative
// index, one past the end) is damaged: it is set aside as .broken and the
// game goes on unloaded. Mended: the route runner read outside the list.
TEST_F(SaveScenario, ASaveWhoseRouteIndexLiesOutsideTheRouteIsSetAsideAsDamaged) {
  for (int16_t index : {int16_t{-1}, int16_t{3}}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({Line(0, {Code::SaveLoad, 1, 1})})));
    std::filesystem::remove(folder_ + "Save/SaveData01.sav.broken");
    savefiles::PlayerPart player = HeroAtFourThree();
    player.player.route.routeOptions = kRouteRepeat;
    player.player.route.commands.assign(2, MoveCommand{static_cast<uint8_t>(MoveCommandCode::FaceDown), {}, ""});
    player.player.forcedRoute = 1;
    player.player.routeIndex = index;  // the route holds 2 commands
    ASSERT_TRUE(WriteFile("Save/SaveData01.sav", BasicGameSave(BasicMapPart(), player)));

    const scenario::RunResult run = Run(60);
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_TRUE(Exists("Save/SaveData01.sav.broken"));
    EXPECT_FALSE(Exists("Save/SaveData01.sav"));
    EXPECT_NE(ErrorLog().find("broken"), std::string::npos) << ErrorLog();
  }
}

// A game saves, then writes a value into that save through two spellings
// of its name (one file), then writes a long text into six other saves in
// the same frame: together past the budget of the save files held in
// memory, so the save is given back with its change pending. Its values
// stay. Mended: the second spelling kept a write of its own, which at the
// frame's end replaced the save with a blank state (both values read 0).
TEST_F(SaveScenario, ASaveWrittenThroughTwoSpellingsKeepsItsValuesPastTheSnapshotBudget) {
  constexpr int32_t kReplaceAll = 9 << 8;  // every "x" replaced with the second text
  constexpr int32_t kOtherSaves = 6;
  std::vector<EventCommandLine> lines = {
      Line(0, {Code::StringOperation, kStr + 1, 0, 0}, {"Save/Big.sav"}),
      Line(0, {Code::StringOperation, kStr + 2, 0, 0}, {"save/big.sav"}),
      Line(0, {Code::VariableOperation, kVar + 1, 7, 0, kSetConstant}),
      Line(0, {Code::SaveLoad, 0, kStr + 1}),
  };
  for (int32_t slot = 1; slot <= kOtherSaves; ++slot) lines.push_back(Line(0, {Code::SaveLoad, 0, slot}));
  // A text of 48 MiB: six of them pass the 256 MiB the held saves may take.
  lines.push_back(Line(0, {Code::StringOperation, kStr, 0, 0}, {std::string(48, 'x')}));
  for (int twice = 0; twice < 2; ++twice)
    lines.push_back(Line(0, {Code::StringOperation, kStr, kReplaceAll, 0}, {"x", std::string(1024, 'x')}));
  // One frame: the value through both spellings, then the texts.
  lines.push_back(Line(0, {Code::Wait, 1}));
  lines.push_back(Line(0, {Code::VariableOperation, kVar + 2, 111, 0, kSetConstant}));
  lines.push_back(Line(0, {Code::WriteSaveFileValue, kVar + 2, kStr + 1, kVar + 2}));
  lines.push_back(Line(0, {Code::WriteSaveFileValue, kVar + 2, kStr + 2, kVar + 2}));
  for (int32_t slot = 1; slot <= kOtherSaves; ++slot)
    lines.push_back(Line(0, {Code::WriteSaveFileValue, kStr, slot, kStr + 5}));
  // The next frames: what the save holds, read back from its file.
  lines.push_back(Line(0, {Code::Wait, 1}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, 0, 0}, {""}));
  lines.push_back(Line(0, {Code::ReadSaveFileValue, kVar + 3, kStr + 1, kVar + 1}));
  lines.push_back(Line(0, {Code::ReadSaveFileValue, kVar + 4, kStr + 2, kVar + 2}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 3, 0, 0}, {"\\v[3] \\v[4]"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 3, kStringWriteFile, 0}, {"vars.txt"}));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));

  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("vars.txt"), "7 111");
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  // The next start finds the same in the file.
  std::filesystem::remove(folder_ + "vars.txt");
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::StringOperation, kStr + 1, 0, 0}, {"Save/Big.sav"}),
      Line(0, {Code::ReadSaveFileValue, kVar + 3, kStr + 1, kVar + 1}),
      Line(0, {Code::ReadSaveFileValue, kVar + 4, kStr + 1, kVar + 2}),
      Line(0, {Code::StringOperation, kStr + 3, 0, 0}, {"\\v[3] \\v[4]"}),
      Line(0, {Code::StringOperation, kStr + 3, kStringWriteFile, 0}, {"vars.txt"}),
  })));
  const scenario::RunResult again = Run(60);
  ASSERT_EQ(again.exitCode, 0) << again;
  EXPECT_EQ(ReadFile("vars.txt"), "7 111");
}

// A game reads a value from each of four saves whose map parts hold move
// routes (16 events, each with two routes of 65,536 commands: 6 MB in the
// file, ~135 MB in memory), writes a value into each and reads them back,
// in 512 MiB of address space. The snapshots count what they hold, so one
// is held at a time within the 256 MB of the snapshots' budget; the game
// plays on to its end, and every save keeps its routes and both values.
// Mended: the routes counted as the files' bytes and all four were held,
// 540 MB. The sanitizer build runs it on a stated machine of 512 MB, whose
// budgets are an eighth of the defaults, with two events a save: again one
// snapshot fits the budget and two do not.
TEST_F(SaveScenario, SavesOfManyMoveRoutesReadAndWrittenStayWithinTheSnapshotBudget) {
#ifdef RUNNER_TEST_ASAN
  constexpr int32_t kShare = 8;
  const std::vector<std::pair<std::string, std::string>> machine = {{"RUNNER_MEMORY_MB", "512"}};
#else
  constexpr int32_t kShare = 1;
  const std::vector<std::pair<std::string, std::string>> machine;
#endif
  constexpr int32_t kAppend = 1 << 8;  // string operation: append
  constexpr int32_t kAddConstant = kSetConstant | (1 << 8);
  constexpr int32_t kSaves = 4, kEvents = 16 / kShare;
  const std::vector<EventCommandLine> lines = {
      Line(0, {Code::VariableOperation, kVar + 5, 0, 0, kSetConstant}),
      Line(0, {Code::LoopTimes, kSaves}),
      Line(1, {Code::VariableOperation, kVar + 5, 1, 0, kAddConstant}),
      Line(1, {Code::ReadSaveFileValue, kVar + 3, kVar + 5, kVar + 1}),
      Line(1, {Code::StringOperation, kStr + 3, kAppend, 0}, {"\\v[3] "}),
      Line(1, {Code::WriteSaveFileValue, kVar + 5, kVar + 5, kVar + 2}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::Wait, 1}),
      Line(0, {Code::VariableOperation, kVar + 5, 0, 0, kSetConstant}),
      Line(0, {Code::LoopTimes, kSaves}),
      Line(1, {Code::VariableOperation, kVar + 5, 1, 0, kAddConstant}),
      Line(1, {Code::ReadSaveFileValue, kVar + 4, kVar + 5, kVar + 2}),
      Line(1, {Code::StringOperation, kStr + 3, kAppend, 0}, {"\\v[4] "}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::StringOperation, kStr + 3, kStringWriteFile, 0}, {"vars.txt"}),
      Line(0, {Code::EndGame}),
  };
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  savefiles::MapPart map = BasicMapPart();
  for (int32_t id = 1; id <= kEvents; ++id) {
    savefiles::CharacterRecord event;
    event.id = id;
    event.route.commands.assign(static_cast<size_t>(MoveRoute::kMaxCommands),
                                MoveCommand{static_cast<uint8_t>(MoveCommandCode::FaceDown), {}, ""});
    event.savedRoute = event.route;
    map.events.push_back(std::move(event));
  }
  // One save copied to every slot; the values written tell the files apart.
  gamefiles::ByteWriter variables;
  variables.utf8 = true;
  savefiles::VariablesPart values;
  values.sets = {{1, 7}};  // the start event has run; variable 1 holds 7
  savefiles::WriteVariablesPart(variables, values, 143);
  ASSERT_TRUE(WriteFile("Save/SaveData01.sav", [&] {
    const std::vector<uint8_t> bytes =
        savefiles::MakeSaveFile(BasicGameSaveLayout(map, HeroAtFourThree(), &variables.bytes));
    return std::string(bytes.begin(), bytes.end());
  }()));
  map.events.clear();
  std::string expected;
  for (int32_t slot = 1; slot <= kSaves; ++slot) {
    const std::string name = folder_ + "Save/SaveData0" + std::to_string(slot) + ".sav";
    if (slot > 1) std::filesystem::copy_file(folder_ + "Save/SaveData01.sav", name);
    expected += "7 ";
  }
  for (int32_t slot = 1; slot <= kSaves; ++slot) expected += std::to_string(slot) + " ";
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(uint64_t{512} << 20);
#endif
  const scenario::RunResult run = Run(900, {}, machine);
  EXPECT_EQ(run.signal, 0) << run;
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("vars.txt"), expected);
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  // Every save is where it was and still holds its routes.
  for (int32_t slot = 1; slot <= kSaves; ++slot) {
    const std::string name = "Save/SaveData0" + std::to_string(slot) + ".sav";
    SCOPED_TRACE(name);
    EXPECT_FALSE(Exists(name + ".broken"));
    ASSERT_TRUE(Exists(name));
    EXPECT_GT(std::filesystem::file_size(folder_ + name),
              uintmax_t{2} * kEvents * static_cast<uintmax_t>(MoveRoute::kMaxCommands) * 3);
  }
}

}  // namespace
