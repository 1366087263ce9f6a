// The save files held in memory for the values a game reads and writes
// inside them: one snapshot per file a game names, all together within
// their budget. The least recently used are given back, written first when
// a change is pending, and read again from their files: nothing is lost.
#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "gamedata/event_command.h"
#include "mapworld/characters/game_character.h"
#include "mapworld/map/map_save.h"
#include "mapworld/routes/move_command_codes.h"
#include "presentation/pictures/picture_save.h"
#include "presentation/system_state_save.h"
#include "services/resource_budgets.h"
#include "tests/gamedata/save_fixture.h"
#include "tests/support/whole_file.h"

namespace {

// A save of the parts the program registers, as the test-side writer makes
// them: variable 2000001 holds `marker`.
// What every snapshot of a manager counts, summed over its uses: the check
// of the total it keeps as each count changes.
int64_t SumOfCountedBytes(const SaveManager& manager) {
  int64_t total = 0;
  for (const auto& entry : manager.counts.Uses()) total += SnapshotCounts::Counted(entry.second);
  return total;
}

struct RealPartSave {
  int16_t version = 143;
  savefiles::MapPart map;
  savefiles::PlayerPart player;
  savefiles::SystemStatePart system;
  std::vector<savefiles::PictureRecord> pictures;
  std::vector<std::pair<uint8_t, int32_t>> replay;  // marker 1 when not empty
};

// A character record whose route holds `commands` commands stored in 3
// bytes each (a code without arguments or text).
savefiles::CharacterRecord CharacterWithRoute(int32_t id, size_t commands) {
  savefiles::CharacterRecord c;
  c.id = id;
  c.route.commands.assign(commands, MoveCommand{static_cast<uint8_t>(MoveCommandCode::FaceDown), {}, ""});
  return c;
}

// The owners the program registers for the map world, the system state and
// the pictures, in place of the fixture's fakes (the fixture's tear-down
// removes them).
void RegisterProgramSaveParts() {
  RegisterMapWorldSaveParts();
  RegisterSystemStateSavePart();
  RegisterPictureSavePart();
}

class SaveSnapshotBudgetTest : public SaveTest {
 protected:
  // Writes the save of `slot` ("Save/SaveData" and the slot).
  void WriteRealSave(int32_t slot, const RealPartSave& save, int32_t marker) {
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteMapPart(w, save.map, save.version);
    savefiles::WriteSystemStatePart(w, save.system, save.version);
    savefiles::VariablesPart variables;
    variables.sets = {{0, marker}};
    savefiles::WriteVariablesPart(w, variables, save.version);
    savefiles::WritePlayerPart(w, save.player, save.version);
    savefiles::WritePicturePart(w, save.pictures, save.version);
    savefiles::WriteDatabasePart(w, g_ChangeableDatabase.types);
    savefiles::WriteReplayPart(w, save.replay.empty() ? 0 : 1, save.replay);
    savefiles::SaveFileSpec layout;
    layout.title = kSaveTestTitle;
    layout.version = save.version;
    layout.parts = w.bytes;
    const std::string path = folder_ + "/Save/SaveData0" + std::to_string(slot) + ".sav";
    ASSERT_TRUE(gamefiles::WriteFileBytes(path, savefiles::MakeSaveFile(layout)));
    Platform::InvalidateFolderCache();
  }
  void TearDown() override {
    ResetBudgets();
    SaveTest::TearDown();
  }
  // Slots 1..count written, slot k holding k in variable 2000001.
  void WriteSlots(int32_t count) {
    for (int32_t slot = 1; slot <= count; ++slot) {
      g_Variables.variableSets[0][1] = slot;
      ASSERT_TRUE(g_SaveManager.SaveGame(slot, "Save/SaveData"));
    }
    g_SaveManager.Clear();
  }
  int64_t FileBytes(int32_t slot) const {
    const std::string path = folder_ + "/Save/SaveData0" + std::to_string(slot) + ".sav";
    return static_cast<int64_t>(std::filesystem::file_size(path));
  }
  // What the snapshot of a slot counts against the budget once read (its
  // lists, as long as the game's, may pass its file's bytes).
  static int64_t CountedBytesOfSlot(int32_t slot) {
    SaveManager probe;
    EXPECT_EQ(probe.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
    return probe.counts.Total();
  }
  // What the snapshot of a slot holds beyond its file's bytes in its parts
  // (the changeable database's definitions, read again from the game's
  // files, and the replay).
  static int64_t PartBytesOfSlot(int32_t slot) {
    SaveManager probe;
    EXPECT_EQ(probe.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
    return probe.counts.Uses().begin()->second.partBytes;
  }
  static void LowerSnapshotBudget(int64_t bytes) {
    ResourceBudgets lowered;
    lowered.saveSnapshotBytes = bytes;
    SetBudgetsForTesting(lowered);
  }
  // The deferred writes of one file, every spelling of its name together.
  static int64_t PendingWritesOf(const SaveManager& manager, const std::string& key) {
    int64_t count = 0;
    for (const auto& entry : manager.pendingWrites)
      if (entry.second == 1 && SaveManager::KeyOf(entry.first) == key) ++count;
    return count;
  }
  static int64_t HeldBytes(const SaveManager& manager) {
    int64_t bytes = 0;
    for (const auto& entry : manager.counts.Uses()) bytes += entry.second.bytes;
    return bytes;
  }
};

TEST_F(SaveSnapshotBudgetTest, ReadingFromManyFilesKeepsTheSnapshotsWithinTheirBudget) {
  WriteSlots(9);
  const int64_t one = CountedBytesOfSlot(1);
  LowerSnapshotBudget(3 * one + one / 2);
  SaveManager& manager = g_SaveManager;
  for (int round = 0; round < 2; ++round)
    for (int32_t slot = 1; slot <= 9; ++slot) {
      SCOPED_TRACE(slot);
      // Every read answers what the file holds, given back or not.
      EXPECT_EQ(manager.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
      EXPECT_LE(manager.snapshots.size(), 3u);
      EXPECT_LE(HeldBytes(manager), Budgets().saveSnapshotBytes);
    }
  // The most recently used stay.
  EXPECT_EQ(manager.snapshots.size(), 3u);
}

TEST_F(SaveSnapshotBudgetTest, TextsWrittenIntoManyFilesInOneFrameAllReachTheirFiles) {
  WriteSlots(6);
  const int64_t one = FileBytes(1);
  // Texts within what a saved string holds (32,000 bytes).
  const std::string text(30000, 'x');
  LowerSnapshotBudget(2 * (one + static_cast<int64_t>(text.size())) + one / 2);
  SaveManager& manager = g_SaveManager;
  for (int32_t slot = 1; slot <= 6; ++slot) {
    SCOPED_TRACE(slot);
    manager.SetStringInSave(slot, 3000000, text + std::to_string(slot), "Save/SaveData");
    EXPECT_LE(manager.snapshots.size(), 2u);
    EXPECT_LE(HeldBytes(manager), Budgets().saveSnapshotBytes);
  }
  FlushPendingSaves();
  EXPECT_EQ(RecordedErrorReports().size(), 0u);
  // What a fresh start reads from the disk: every file took its text and
  // kept the rest.
  SaveManager fresh;
  for (int32_t slot = 1; slot <= 6; ++slot) {
    SCOPED_TRACE(slot);
    const std::string read = fresh.GetStringFromSave(slot, 3000000, "Save/SaveData");
    EXPECT_TRUE(read == text + std::to_string(slot)) << read.size() << " " << read.substr(0, 40);
    EXPECT_EQ(fresh.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
  }
}

// A save that a game names in several spellings (one file: names match in
// any letter case) and that is then given back while its change is pending.
// Mended: each spelling kept a deferred write of its own, the give-back
// wrote only the first, and the second made a fresh snapshot at the frame's
// end and replaced the save with a blank state (both values read 0).
TEST_F(SaveSnapshotBudgetTest, ASaveNamedInSeveralSpellingsKeepsItsValuesWhenGivenBack) {
  struct Case {
    const char* name;
    std::vector<const char*> spellings;  // the names the value write uses
    bool flood;                          // texts into other saves give the save back
  };
  const Case cases[] = {
      {"one spelling", {"Save/Big.sav"}, false},
      {"two spellings", {"Save/Big.sav", "save/big.sav"}, false},
      {"one spelling, given back", {"Save/Big.sav"}, true},
      {"two spellings, given back", {"Save/Big.sav", "save/big.sav"}, true},
      {"the second spelling first, given back", {"save/big.sav", "Save/Big.sav"}, true},
      {"three spellings, given back", {"SAVE/BIG.SAV", "Save/Big.sav", "save/big.sav"}, true},
      {"a backslash spelling", {"Save\\Big.sav", "save/big.sav"}, false},
      {"a backslash spelling, given back", {"Save/Big.sav", "SAVE\\big.sav"}, true},
  };
  const std::string text(30000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBudgets();
    WriteSlots(6);
    g_Variables.variableSets[0][1] = 7;
    g_Variables.variableSets[0][2] = 0;
    ASSERT_TRUE(g_SaveManager.SaveGame(0, "Save/Big.sav"));
    g_SaveManager.Clear();
    const int64_t one = FileBytes(1);
    LowerSnapshotBudget(2 * (one + static_cast<int64_t>(text.size())) + one / 2);
    SaveManager& manager = g_SaveManager;
    for (const char* spelling : c.spellings) manager.SetNumberInSave(0, 2000002, 111, spelling);
    const std::string key = SaveManager::KeyOf(g_ExeFolder + "Save/Big.sav");
    EXPECT_EQ(PendingWritesOf(manager, key), 1);
    if (c.flood)
      for (int32_t slot = 1; slot <= 6; ++slot) manager.SetStringInSave(slot, 3000000, text, "Save/SaveData");
    EXPECT_EQ(manager.snapshots.count(key), c.flood ? 0u : 1u);
    FlushPendingSaves();
    EXPECT_EQ(RecordedErrorReports().size(), 0u);
    // What the disk holds, read by a fresh start: the saved value and the
    // written one, under every spelling.
    SaveManager fresh;
    for (const char* spelling : c.spellings) {
      SCOPED_TRACE(spelling);
      EXPECT_EQ(fresh.GetNumberFromSave(0, 2000001, spelling), 7);
      EXPECT_EQ(fresh.GetNumberFromSave(0, 2000002, spelling), 111);
    }
    // And the game's own next read, from its file again where it was given back.
    EXPECT_EQ(manager.GetNumberFromSave(0, 2000001, "Save/Big.sav"), 7);
    EXPECT_EQ(manager.GetNumberFromSave(0, 2000002, "save/big.sav"), 111);
    g_SaveManager.Clear();
    g_SaveManager.pendingWrites.clear();
  }
}

// One file named with backslashes and with forward slashes, by slot and by
// name: one snapshot and one pending write, so a value written through one
// spelling is read through the other at once and both writes of a frame
// reach the file. Mended: the spellings were two keys,
// each with a snapshot read before the other's change reached the disk,
// and the later write of the frame dropped the earlier one.
TEST_F(SaveSnapshotBudgetTest, ASaveSpelledWithBackslashesIsOneFileWithItsSlashSpelling) {
  struct Case {
    const char* name;
    int32_t slot;
    const char* first;   // writes 111 into 2000002
    const char* second;  // writes 222 into 2000003
  };
  const Case cases[] = {
      {"slot 1, backslash then slash", 1, "Save\\SaveData", "Save/SaveData"},
      {"slot 1, slash then backslash in another case", 1, "Save/SaveData", "SAVE\\savedata"},
      {"by name, backslash then slash", 0, "Save\\SaveData01.sav", "Save/SaveData01.sav"},
      {"by name, slash then backslash", 0, "save/SaveData01.sav", "Save\\savedata01.SAV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSlots(1);
    SaveManager& manager = g_SaveManager;
    manager.SetNumberInSave(c.slot, 2000002, 111, c.first);
    manager.SetNumberInSave(c.slot, 2000003, 222, c.second);
    for (const char* spelling : {c.first, c.second}) {
      SCOPED_TRACE(spelling);
      EXPECT_EQ(manager.GetNumberFromSave(c.slot, 2000002, spelling), 111);
      EXPECT_EQ(manager.GetNumberFromSave(c.slot, 2000003, spelling), 222);
    }
    EXPECT_EQ(manager.snapshots.size(), 1u);
    int64_t pending = 0;
    for (const auto& entry : manager.pendingWrites) pending += entry.second == 1 ? 1 : 0;
    EXPECT_EQ(pending, 1);
    FlushPendingSaves();
    EXPECT_EQ(RecordedErrorReports().size(), 0u);
    SaveManager fresh;
    EXPECT_EQ(fresh.GetNumberFromSave(1, 2000001, "Save/SaveData"), 1);
    EXPECT_EQ(fresh.GetNumberFromSave(1, 2000002, "Save/SaveData"), 111);
    EXPECT_EQ(fresh.GetNumberFromSave(1, 2000003, "Save/SaveData"), 222);
    g_SaveManager.Clear();
    g_SaveManager.pendingWrites.clear();
  }
}

// The names a game reads or writes saves under, each a new one (slot 1 to
// 2^31, or names spelled anew), present or not: what the save manager keeps
// for them stays within the budget of names beside the snapshots it holds,
// and every read still answers what the disk holds. Mended: each name kept
// a flag (missing, up to date, a written pending write) for the whole run.
TEST_F(SaveSnapshotBudgetTest, ManySaveNamesReadOrWrittenStayWithinTheirBudget) {
  constexpr int64_t kNames = 16;
  constexpr int32_t kReads = 60;
  enum class Way { MissingSlots, MissingNames, PresentSlots, EmptyFiles, WrittenSlots };
  struct Case {
    const char* name;
    Way way;
  };
  const Case cases[] = {
      {"reads of missing slots", Way::MissingSlots},
      {"reads of missing names spelled anew", Way::MissingNames},
      {"reads of present files given back", Way::PresentSlots},
      {"reads of files of no bytes", Way::EmptyFiles},
      {"writes into new files in one frame, given back", Way::WrittenSlots},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBudgets();
    WriteSlots(5);
    const int64_t one = FileBytes(1);
    ResourceBudgets lowered;
    lowered.saveNames = kNames;
    lowered.saveSnapshotBytes = 3 * one + one / 2;
    SetBudgetsForTesting(lowered);
    // Snapshots of files of no bytes count the least a snapshot counts.
    const size_t mostHeld =
        c.way == Way::EmptyFiles ? static_cast<size_t>(lowered.saveSnapshotBytes / SnapshotCounts::kLeastBytes + 1) : 3u;
    SaveManager& manager = g_SaveManager;
    // The game's own save takes a change first, pending while the names pass.
    manager.SetNumberInSave(1, 2000002, 111, "Save/SaveData");
    for (int32_t k = 0; k < kReads; ++k) {
      switch (c.way) {
        case Way::MissingSlots:
          EXPECT_EQ(manager.GetNumberFromSave(100 + k, 2000001, "Save/SaveData"), 0);
          break;
        case Way::MissingNames:
          EXPECT_EQ(manager.GetNumberFromSave(0, 2000001, "Save/None" + std::to_string(k) + ".sav"), 0);
          break;
        case Way::PresentSlots:
          EXPECT_EQ(manager.GetNumberFromSave(2 + k % 4, 2000001, "Save/SaveData"), 2 + k % 4);
          break;
        case Way::EmptyFiles:
          ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + "/Save/SaveData" + std::to_string(1000 + k) + ".sav", {}));
          EXPECT_EQ(manager.GetNumberFromSave(1000 + k, 2000001, "Save/SaveData"), 0);
          break;
        case Way::WrittenSlots:
          manager.SetNumberInSave(100 + k, 2000001, k, "Save/SaveData");
          break;
      }
      const size_t held = manager.snapshots.size();
      if (static_cast<int64_t>(manager.missing.size()) > kNames + static_cast<int64_t>(held) ||
          manager.upToDate.size() > held || manager.pendingWrites.size() > held || manager.counts.Uses().size() > held ||
          held > mostHeld) {
        ADD_FAILURE() << "name " << k << ": " << manager.missing.size() << " missing, " << manager.upToDate.size()
                      << " up to date, " << manager.pendingWrites.size() << " pending, " << manager.counts.Uses().size()
                      << " counted, " << held << " snapshots";
        break;
      }
    }
    FlushPendingSaves();
    // Each file of no bytes is a cut save, told once and set aside.
    EXPECT_EQ(RecordedErrorReports().size(), c.way == Way::EmptyFiles ? static_cast<size_t>(kReads) : 0u);
    ClearRecordedErrorReports();
    // Names forgotten are looked up again and answer as before.
    EXPECT_EQ(manager.GetNumberFromSave(100, 2000001, "Save/SaveData"), 0);
    EXPECT_EQ(manager.GetNumberFromSave(1, 2000001, "Save/SaveData"), 1);
    EXPECT_EQ(manager.GetNumberFromSave(1, 2000002, "Save/SaveData"), 111);
    SaveManager fresh;
    EXPECT_EQ(fresh.GetNumberFromSave(1, 2000002, "Save/SaveData"), 111);
    if (c.way == Way::WrittenSlots) EXPECT_EQ(fresh.GetNumberFromSave(100 + kReads - 1, 2000001, "Save/SaveData"), kReads - 1);
    g_SaveManager.Clear();
    g_SaveManager.pendingWrites.clear();
  }
}

// A save's map self variables take a container for each place, where the
// file holds a byte: the snapshots count those containers beside their
// files' bytes, read from their files or saved by the save command. Mended:
// only the files' bytes counted, so snapshots of a million places each
// (24 MB from a file of 1 MB) held 24 times their budget.
TEST_F(SaveSnapshotBudgetTest, SnapshotsCountThePlacesOfTheirSelfVariables) {
  constexpr size_t kPlaces = 4000;
  const auto heldWithPlaces = [](const SaveManager& manager) {
    int64_t bytes = 0;
    for (const auto& [key, use] : manager.counts.Uses()) {
      const Game_Variables& variables = manager.snapshots.at(key)->variables;
      int64_t containers = static_cast<int64_t>(variables.mapSelfVariables.size());
      for (const auto& map : variables.mapSelfVariables) containers += static_cast<int64_t>(map.size());
      bytes += use.bytes + containers * static_cast<int64_t>(sizeof(std::vector<int32_t>));
    }
    return bytes;
  };
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "saved by the save command" : "read from their files");
    ResetBudgets();
    g_Variables.mapSelfVariables = {{}, std::vector<std::vector<int32_t>>(kPlaces)};
    WriteSlots(6);
    // Two snapshots with their places (the files' bytes alone, all six).
    const int64_t containers = static_cast<int64_t>((2 + kPlaces) * sizeof(std::vector<int32_t>));
    const int64_t one = FileBytes(1);
    LowerSnapshotBudget(2 * (one + PartBytesOfSlot(1) + containers) + one / 2);
    SaveManager& manager = g_SaveManager;
    for (int32_t slot = 1; slot <= 6; ++slot) {
      SCOPED_TRACE(slot);
      if (saved) {
        g_Variables.variableSets[0][1] = slot;
        ASSERT_TRUE(manager.SaveGame(slot, "Save/SaveData"));
      } else {
        EXPECT_EQ(manager.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
      }
      EXPECT_LE(heldWithPlaces(manager), Budgets().saveSnapshotBytes);
      EXPECT_EQ(manager.snapshots.size(), std::min<size_t>(static_cast<size_t>(slot), 2u));
    }
    // What was given back is read again whole.
    EXPECT_EQ(manager.GetNumberFromSave(2, 2000001, "Save/SaveData"), 2);
    EXPECT_EQ(manager.snapshots.at(SaveManager::KeyOf(g_ExeFolder + "Save/SaveData02.sav"))
                  ->variables.mapSelfVariables[1].size(),
              kPlaces);
    EXPECT_EQ(RecordedErrorReports().size(), 0u);
    g_SaveManager.Clear();
  }
}

// The bytes the lists of a variable store take, its containers and slots
// (the texts' own bytes aside).
int64_t HeldInLists(const Game_Variables& variables) {
  int64_t bytes = static_cast<int64_t>(variables.stringVariables.size() * sizeof(std::string));
  for (const auto& slots : variables.commonSelfNumbers)
    bytes += static_cast<int64_t>(sizeof(slots) + slots.size() * sizeof(int32_t));
  for (const auto& slots : variables.commonSelfStrings)
    bytes += static_cast<int64_t>(sizeof(slots) + slots.size() * sizeof(std::string));
  for (const auto& set : variables.variableSets) bytes += static_cast<int64_t>(sizeof(set) + set.size() * sizeof(int32_t));
  return bytes;
}

// A text written into a snapshot whose lists pass its file's bytes counts on
// top of them: the lists do not hold the texts written since the file was
// read.
TEST_F(SaveSnapshotBudgetTest, ATextWrittenIntoASnapshotOfLongListsCountsBesideThem) {
  ResizeCommonEventList(3);
  WriteSlots(1);
  ResizeCommonEventList(1000);
  SaveManager manager;
  EXPECT_EQ(manager.GetNumberFromSave(1, 2000001, "Save/SaveData"), 1);
  const int64_t before = manager.counts.Total();
  ASSERT_GT(before, 2 * FileBytes(1) + 200000) << "the lists are what the snapshot counts";
  manager.SetStringInSave(1, 3000000, std::string(100000, 't'), "Save/SaveData");
  // The text, and the string record the list may grow by to hold it.
  EXPECT_GE(manager.counts.Total() - before, 100000);
  EXPECT_LE(manager.counts.Total() - before,
            100000 + static_cast<int64_t>(sizeof(std::string)) + SnapshotCounts::kTextEntryBytes);
  manager.Clear();
}

// Saves of a game of few common events, read or written by the game once it
// has many: each snapshot holds the self values of every loaded event (100
// numbers and 5 texts each) whatever its file holds, and a text written past
// the end of a list grows it. The snapshots held stay within their budget
// counted by what they hold. Mended: they counted their files' bytes, so
// saves of 2 KB in a game of 20,000 common events held 12 MB each, and the
// snapshots the budget admitted could hold gigabytes.
TEST_F(SaveSnapshotBudgetTest, TinySavesOfAGameOfManyCommonEventsCountTheListsTheyHold) {
  constexpr size_t kCommonEvents = 1000;
  constexpr int32_t kSaves = 5;
  enum class Way { Read, CommonTextWritten, StringPastTheListWritten, NewFilesWritten };
  struct Case {
    const char* name;
    Way way;
  };
  const Case cases[] = {
      {"read", Way::Read},
      {"a common event's self text written", Way::CommonTextWritten},
      {"a string variable past the list's end written", Way::StringPastTheListWritten},
      {"values written into new files", Way::NewFilesWritten},
  };
  // The last common event's last self text; a string variable 100,000 past
  // the list's end.
  const int32_t commonText = 15000000 + static_cast<int32_t>(kCommonEvents - 1) * 100 + 9;
  constexpr int32_t kFarString = 3100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBudgets();
    ResizeCommonEventList(3);
    WriteSlots(kSaves);
    ResizeCommonEventList(kCommonEvents);
    // Two snapshots of the game's lists, with a text and, where written, a
    // list of 100,000 string variables each.
    const int64_t lists = static_cast<int64_t>(kCommonEvents * (sizeof(std::vector<int32_t>) + 100 * sizeof(int32_t) +
                                                                sizeof(std::vector<std::string>) + 5 * sizeof(std::string)));
    const int64_t farStrings =
        c.way == Way::StringPastTheListWritten ? 100001 * static_cast<int64_t>(sizeof(std::string)) : 0;
    LowerSnapshotBudget(2 * (lists + farStrings + 1000) + lists / 2);
    ASSERT_LT(3 * FileBytes(1), Budgets().saveSnapshotBytes / 100);
    SaveManager& manager = g_SaveManager;
    for (int32_t k = 1; k <= kSaves; ++k) {
      SCOPED_TRACE(k);
      switch (c.way) {
        case Way::Read:
          EXPECT_EQ(manager.GetNumberFromSave(k, 2000001, "Save/SaveData"), k);
          break;
        case Way::CommonTextWritten:
          manager.SetStringInSave(k, commonText, "self " + std::to_string(k), "Save/SaveData");
          break;
        case Way::StringPastTheListWritten:
          manager.SetStringInSave(k, kFarString, "far " + std::to_string(k), "Save/SaveData");
          break;
        case Way::NewFilesWritten:
          manager.SetNumberInSave(100 + k, 2000001, k, "Save/SaveData");
          break;
      }
      int64_t held = 0;
      for (const auto& [key, snapshot] : manager.snapshots) held += HeldInLists(snapshot->variables);
      EXPECT_LE(held, Budgets().saveSnapshotBytes);
      EXPECT_LE(manager.snapshots.size(), 2u);
    }
    FlushPendingSaves();
    EXPECT_EQ(RecordedErrorReports().size(), 0u);
    // Every value reached its file, given back or not.
    SaveManager fresh;
    for (int32_t k = 1; k <= kSaves; ++k) {
      SCOPED_TRACE(k);
      switch (c.way) {
        case Way::Read: EXPECT_EQ(fresh.GetNumberFromSave(k, 2000001, "Save/SaveData"), k); break;
        case Way::CommonTextWritten:
          EXPECT_EQ(fresh.GetStringFromSave(k, commonText, "Save/SaveData"), "self " + std::to_string(k));
          break;
        case Way::StringPastTheListWritten:
          EXPECT_EQ(fresh.GetStringFromSave(k, kFarString, "Save/SaveData"), "far " + std::to_string(k));
          break;
        case Way::NewFilesWritten: EXPECT_EQ(fresh.GetNumberFromSave(100 + k, 2000001, "Save/SaveData"), k); break;
      }
    }
    fresh.Clear();
    g_SaveManager.Clear();
    g_SaveManager.pendingWrites.clear();
  }
}

// The total of every snapshot's count is kept as each count changes: after
// reads, texts and numbers written, self-variable places added, saves,
// give-backs, deletes, damaged files, the frame's writes, a move to another
// manager and a clear, it is what the counts sum to.
TEST_F(SaveSnapshotBudgetTest, TheKeptTotalIsWhatEverySnapshotCountsThroughEveryChange) {
  WriteSlots(6);
  const int64_t one = FileBytes(1);
  const std::string text(3000, 't');
  LowerSnapshotBudget(3 * one + one / 2 + static_cast<int64_t>(text.size()));
  SaveManager manager;
  int step = 0;
  const auto expectKept = [&](SaveManager& m, const char* what) {
    ++step;
    EXPECT_EQ(m.counts.Total(), SumOfCountedBytes(m)) << "step " << step << ": " << what;
  };
  for (int32_t slot = 1; slot <= 6; ++slot) {
    EXPECT_EQ(manager.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
    expectKept(manager, "a read, others given back");
  }
  manager.SetStringInSave(6, 3000000, text, "Save/SaveData");
  expectKept(manager, "a text written");
  manager.SetStringInSave(6, 3000000, "short", "Save/SaveData");
  expectKept(manager, "the text written again, shorter");
  manager.SetStringInSave(6, 3000500, "past the list", "Save/SaveData");
  expectKept(manager, "a text past the list's end");
  manager.SetStringInSave(6, 15000205, "self", "Save/SaveData");
  expectKept(manager, "a common event's self text");
  manager.SetNumberInSave(5, 1000000 + 900 * 10 + 1, 7, "Save/SaveData");
  expectKept(manager, "a self variable adding places");
  manager.SetNumberInSave(1, 2000002, 11, "Save/SaveData");
  expectKept(manager, "a number written into a given-back save, its pending write given back in turn");
  manager.SetNumberInSave(50, 2000001, 50, "Save/SaveData");
  expectKept(manager, "a number written into a new file");
  ASSERT_TRUE(manager.SaveGame(2, "Save/SaveData"));
  expectKept(manager, "a save");
  manager.ForgetSaveFile("Save/SaveData06.sav");
  std::filesystem::remove(folder_ + "/Save/SaveData06.sav");
  expectKept(manager, "a delete");
  EXPECT_EQ(manager.GetNumberFromSave(6, 2000001, "Save/SaveData"), 0);
  manager.SetNumberInSave(6, 2000001, 66, "Save/SaveData");
  expectKept(manager, "a deleted file written again");
  ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + "/Save/SaveData07.sav", std::vector<uint8_t>(400, 0x5A)));
  EXPECT_EQ(manager.GetNumberFromSave(7, 2000001, "Save/SaveData"), 0);
  expectKept(manager, "a damaged file");
  for (const auto& [path, due] : std::map<std::string, int32_t>(manager.pendingWrites))
    if (due == 1) manager.WriteSaveFile(SaveWriteMode::FrameEnd, path);
  expectKept(manager, "the frame's writes");
  SaveManager moved;
  moved.MoveFrom(manager);
  expectKept(moved, "moved into another manager");
  expectKept(manager, "moved out of");
  EXPECT_GT(moved.counts.Total(), 0);
  EXPECT_EQ(manager.GetNumberFromSave(3, 2000001, "Save/SaveData"), 3);
  expectKept(manager, "a read after the move out");
  moved.Clear();
  expectKept(moved, "cleared");
  EXPECT_EQ(moved.GetNumberFromSave(4, 2000001, "Save/SaveData"), 4);
  expectKept(moved, "a read after the clear");
  moved.pendingWrites.clear();
  manager.pendingWrites.clear();
  manager.Clear();
  // Saves of the program's own parts whose map parts hold move routes: room
  // for two by what they hold, and a fourth whose map part alone passes it.
  RegisterProgramSaveParts();
  RealPartSave routes;
  routes.map.events = {CharacterWithRoute(1, 5000)};
  for (int32_t slot = 1; slot <= 3; ++slot) WriteRealSave(slot, routes, slot);
  ResetBudgets();
  const int64_t routeSave = CountedBytesOfSlot(1);
  ASSERT_GT(routeSave, static_cast<int64_t>(5000 * sizeof(MoveCommand)));
  LowerSnapshotBudget(2 * routeSave + routeSave / 2);
  for (int32_t slot = 1; slot <= 3; ++slot) {
    EXPECT_EQ(manager.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
    expectKept(manager, "a save of many routes read, others given back");
  }
  manager.SetNumberInSave(1, 2000002, 12, "Save/SaveData");
  expectKept(manager, "a number written into a save of many routes given back");
  for (const auto& [path, due] : std::map<std::string, int32_t>(manager.pendingWrites))
    if (due == 1) manager.WriteSaveFile(SaveWriteMode::FrameEnd, path);
  expectKept(manager, "the frame's writes of saves of many routes");
  routes.map.events = {CharacterWithRoute(1, 3 * 5000)};
  WriteRealSave(4, routes, 4);
  EXPECT_EQ(manager.GetNumberFromSave(4, 2000001, "Save/SaveData"), 0);
  expectKept(manager, "a map part past the budget set aside as damaged");
  EXPECT_LE(manager.counts.Total(), Budgets().saveSnapshotBytes);
  manager.pendingWrites.clear();
}

// A write at the frame's end never replaces a file with a snapshot that no
// longer holds what the file held: given back, the snapshot is gone, and a
// write would bring it back as a new game's state.
TEST_F(SaveSnapshotBudgetTest, AGivenBackSaveIsNotWrittenAgainFromNothing) {
  WriteSlots(3);
  const int64_t one = FileBytes(1);
  LowerSnapshotBudget(2 * one + one / 2);
  SaveManager& manager = g_SaveManager;
  for (int32_t slot = 1; slot <= 3; ++slot) EXPECT_EQ(manager.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
  const std::string path = g_ExeFolder + "Save/SaveData01.sav";
  ASSERT_EQ(manager.snapshots.count(SaveManager::KeyOf(path)), 0u);
  const std::string before = ReadWholeFile(path);
  EXPECT_FALSE(manager.WriteSaveFile(SaveWriteMode::FrameEnd, path));
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_EQ(manager.snapshots.count(SaveManager::KeyOf(path)), 0u);
  EXPECT_EQ(manager.GetNumberFromSave(1, 2000001, "Save/SaveData"), 1);
}

// What a snapshot holds counts, not each write: a text written again into
// the same value replaces its count. Mended: a text written into one save in
// a loop counted at every pass and gave back every other snapshot.
TEST_F(SaveSnapshotBudgetTest, TextsWrittenAgainCountWhatTheSnapshotHolds) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, size_t>> writes;  // (string id, bytes), in order
    int64_t counted;                                 // what slot 3 counts beyond its file
  };
  // Each value written holds its text and its entry.
  constexpr int64_t kEntry = SnapshotCounts::kTextEntryBytes;
  const Case cases[] = {
      {"one text 300 times", std::vector<std::pair<int32_t, size_t>>(300, {3000000, 30000}), 30000 + kEntry},
      {"a long text, then a short one", {{3000000, 30000}, {3000000, 10}}, 10 + kEntry},
      {"a short text, then a long one", {{3000000, 10}, {3000000, 30000}}, 30000 + kEntry},
      {"two values, each twice", {{3000000, 20000}, {3000001, 30000}, {3000000, 20000}, {3000001, 30000}},
       50000 + 2 * kEntry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBudgets();
    WriteSlots(3);
    const int64_t files = FileBytes(1) + FileBytes(2) + FileBytes(3);
    LowerSnapshotBudget(files + 3 * PartBytesOfSlot(1) + 60000);
    SaveManager& manager = g_SaveManager;
    for (int32_t slot = 1; slot <= 3; ++slot) EXPECT_EQ(manager.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
    for (const auto& [id, bytes] : c.writes) manager.SetStringInSave(3, id, std::string(bytes, 'y'), "Save/SaveData");
    // Nothing had to be given back.
    EXPECT_EQ(manager.snapshots.size(), 3u);
    EXPECT_EQ(HeldBytes(manager), files + c.counted);
    FlushPendingSaves();
    EXPECT_EQ(manager.GetStringFromSave(3, c.writes.back().first, "Save/SaveData").size(), c.writes.back().second);
    EXPECT_EQ(RecordedErrorReports().size(), 0u);
    g_SaveManager.Clear();
  }
}

// Only the ids whose texts a save holds are noted, each entry counted with
// its text. Mended: every id written made an entry of ~48 B, a refused one
// (any int32) too, counted nowhere until the frame's end, so a loop of
// millions of writes grew them without a bound.
TEST_F(SaveSnapshotBudgetTest, OnlyTheTextsASaveHoldsAreNotedAndEachEntryCounts) {
  WriteSlots(1);
  SaveManager& manager = g_SaveManager;
  ASSERT_EQ(manager.GetNumberFromSave(1, 2000001, "Save/SaveData"), 1);
  const SnapshotCounts::Use& use = manager.counts.Uses().begin()->second;
  const int64_t before = HeldBytes(manager);
  // Character graphics of ids ending in 0 to 8 are silently refused.
  for (int32_t id = 9100000; id < 9100000 + 1000; ++id)
    if (id % 10 != 9) manager.SetStringInSave(1, id, "", "Save/SaveData");
  EXPECT_EQ(use.textBytes.size(), 0u);
  EXPECT_EQ(HeldBytes(manager), before);
  // Empty texts at ten string variables and at a common event's self text:
  // an entry each.
  for (int32_t id = 3000000; id < 3000010; ++id) manager.SetStringInSave(1, id, "", "Save/SaveData");
  manager.SetStringInSave(1, 15000005, "", "Save/SaveData");
  EXPECT_EQ(use.textBytes.size(), 11u);
  EXPECT_EQ(HeldBytes(manager), before + 11 * SnapshotCounts::kTextEntryBytes);
  EXPECT_EQ(manager.counts.Total(), SumOfCountedBytes(manager));
  g_SaveManager.Clear();
}

// A small save whose parts hold far more in memory than their bytes in the
// file counts what it holds, and the snapshots held stay within the budget
// by that count. Mended: the map part's routes and records, the player's
// routes, the party texts, the pictures' filters and the replay counted as
// their files' bytes; four snapshots of 64 MB of routes could hold ~5 GB.
TEST_F(SaveSnapshotBudgetTest, SnapshotsCountWhatTheirPartsHoldInMemory) {
  RegisterProgramSaveParts();
  constexpr size_t kCommands = 20000;
  constexpr int32_t kEvents = 4000;
  constexpr size_t kPartyTexts = 100000;
  constexpr int32_t kFilteredPictures = 30;
  constexpr int32_t kFilters = 1000;
  constexpr int32_t kReplayEntries = 100000;
  struct Case {
    const char* name;
    RealPartSave save;
    int64_t held;  // the least its snapshot holds in memory
  };
  std::vector<Case> cases;
  {
    Case c{"a map event's route", {}, static_cast<int64_t>(kCommands * sizeof(MoveCommand))};
    c.save.map.events = {CharacterWithRoute(1, kCommands)};
    cases.push_back(c);
  }
  {
    Case c{"map events", {}, int64_t{kEvents} * static_cast<int64_t>(sizeof(Game_Character))};
    for (int32_t id = 1; id <= kEvents; ++id) c.save.map.events.push_back(CharacterWithRoute(id, 0));
    cases.push_back(c);
  }
  {
    Case c{"the player's saved route", {}, static_cast<int64_t>(kCommands * sizeof(MoveCommand))};
    c.save.player.player.savedRoute = CharacterWithRoute(0, kCommands).route;
    cases.push_back(c);
  }
  {
    Case c{"party texts", {}, static_cast<int64_t>(kPartyTexts * sizeof(std::string))};
    c.save.system.partyStrings.assign(kPartyTexts, "");
    cases.push_back(c);
  }
  {
    Case c{"picture filters", {},
           int64_t{kFilteredPictures} * kFilters * static_cast<int64_t>(sizeof(std::vector<int32_t>))};
    for (int32_t n = 1; n <= kFilteredPictures; ++n) {
      savefiles::PictureRecord picture;
      picture.number = n;
      picture.name = "Picture/A.png";
      picture.filters.assign(kFilters, {});
      c.save.pictures.push_back(picture);
    }
    cases.push_back(c);
  }
  {
    Case c{"replay entries", {}, int64_t{kReplayEntries} * static_cast<int64_t>(sizeof(uint8_t) + sizeof(int32_t))};
    c.save.replay.assign(kReplayEntries, {1, 0});
    cases.push_back(c);
  }
  constexpr int32_t kSaves = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBudgets();
    for (int32_t slot = 1; slot <= kSaves; ++slot) WriteRealSave(slot, c.save, slot);
    const int64_t file = FileBytes(1);
    ASSERT_LT(file, c.held);
    const int64_t one = CountedBytesOfSlot(1);
    // What it holds, not many times that.
    EXPECT_GE(one, c.held);
    EXPECT_LE(one, 2 * c.held + file);
    // Room for two by their counts: reading four keeps two, each read
    // answers what its file holds, and the held counts stay within it.
    LowerSnapshotBudget(2 * one + one / 2);
    SaveManager& manager = g_SaveManager;
    for (int round = 0; round < 2; ++round)
      for (int32_t slot = 1; slot <= kSaves; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(manager.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
        EXPECT_LE(manager.snapshots.size(), 2u);
        EXPECT_LE(manager.counts.Total(), Budgets().saveSnapshotBytes);
        EXPECT_EQ(manager.counts.Total(), SumOfCountedBytes(manager));
      }
    // A value written and the frame's write keep the count.
    manager.SetNumberInSave(kSaves, 2000002, 5, "Save/SaveData");
    FlushPendingSaves();
    EXPECT_EQ(manager.counts.Total(), SumOfCountedBytes(manager));
    EXPECT_EQ(RecordedErrorReports().size(), 0u);
    g_SaveManager.Clear();
    SaveManager fresh;
    EXPECT_EQ(fresh.GetNumberFromSave(kSaves, 2000002, "Save/SaveData"), 5);
  }
}

// A save's changeable database is bounded by the databases' budget (with
// the save's in place of the live changeable one), not by what snapshots
// may hold: a save whose database alone passes the snapshots' budget is
// read and held alone, every other snapshot given back (written first), and
// reading another gives it back in turn. Past the databases' room it is
// damaged, set aside, and the running game keeps its database.
TEST_F(SaveSnapshotBudgetTest, ASaveWhoseChangeableDatabaseAlonePassesTheBudgetIsHeldAlone) {
  WriteSlots(3);
  constexpr int32_t kRows = 3000;
  constexpr int32_t kLastCell = 1100000000 + (kRows - 1) * 100;
  const int32_t liveRows = g_ChangeableDatabase.DataCount(0);
  ASSERT_LT(liveRows, kRows);
  for (int32_t row = 0; row < kRows; ++row) g_Variables.SetNumber(1100000000 + row * 100, row + 1);
  ASSERT_EQ(g_ChangeableDatabase.DataCount(0), kRows);
  g_Variables.variableSets[0][1] = 4;
  ASSERT_TRUE(g_SaveManager.SaveGame(4, "Save/SaveData"));
  g_SaveManager.Clear();
  LoadDatabases(g_DataFolder, false);
  LinkDatabases();
  ASSERT_EQ(g_ChangeableDatabase.DataCount(0), liveRows);

  const int64_t one = CountedBytesOfSlot(1);
  const int64_t large = CountedBytesOfSlot(4);
  ASSERT_GT(large, 4 * one);
  LowerSnapshotBudget(3 * one + one / 2);
  SaveManager& manager = g_SaveManager;
  for (int32_t slot = 1; slot <= 3; ++slot) EXPECT_EQ(manager.GetNumberFromSave(slot, 2000001, "Save/SaveData"), slot);
  manager.SetNumberInSave(2, 2000002, 22, "Save/SaveData");
  EXPECT_EQ(manager.snapshots.size(), 3u);
  // The large one is read whole and held alone; the change pending in
  // another reached its file before that snapshot was given back.
  EXPECT_EQ(manager.GetNumberFromSave(4, kLastCell, "Save/SaveData"), kRows);
  EXPECT_EQ(manager.GetNumberFromSave(4, 2000001, "Save/SaveData"), 4);
  EXPECT_EQ(manager.snapshots.size(), 1u);
  EXPECT_EQ(manager.counts.Total(), large);
  EXPECT_EQ(manager.counts.Total(), SumOfCountedBytes(manager));
  manager.SetNumberInSave(4, kLastCell, -7, "Save/SaveData");
  // Another read gives it back, its change written first.
  EXPECT_EQ(manager.GetNumberFromSave(2, 2000002, "Save/SaveData"), 22);
  EXPECT_EQ(manager.snapshots.size(), 1u);
  EXPECT_LE(manager.counts.Total(), Budgets().saveSnapshotBytes);
  EXPECT_EQ(manager.GetNumberFromSave(4, kLastCell, "Save/SaveData"), -7);
  EXPECT_EQ(RecordedErrorReports().size(), 0u);
  manager.Clear();

  // Room in the databases' budget for the live three, their name indexes
  // and ten rows more: the save's 3,000 rows in place of the live ones do
  // not fit.
  int64_t live = DatabaseNameIndexBytes();
  for (const Database* db : {&g_UserDatabase, &g_SystemDatabase, &g_ChangeableDatabase})
    live += db->HeldBytes() + db->DefinitionBytes();
  ResourceBudgets lowered;
  lowered.databaseBytes = live + 10 * g_ChangeableDatabase.types[0].RowBytes();
  SetBudgetsForTesting(lowered);
  g_ChangeableDatabase.types[0].data[0].numbers[0] = 321;
  EXPECT_EQ(manager.GetNumberFromSave(4, kLastCell, "Save/SaveData"), 0);
  EXPECT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/Save/SaveData04.sav"));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/Save/SaveData04.sav.broken"));
  EXPECT_EQ(g_ChangeableDatabase.DataCount(0), liveRows);
  EXPECT_EQ(g_ChangeableDatabase.types[0].data[0].numbers[0], 321);
  EXPECT_EQ(manager.GetNumberFromSave(1, 2000001, "Save/SaveData"), 1);
  EXPECT_FALSE(FatalShutdownRequested());
}

// A save whose parts claim more than all snapshots together may hold
// (counts of routes, records, numbers, texts or filters its bytes allow,
// memory not) is damaged before the records are made: it is set aside as
// .broken with its report, and a load of it leaves the running game as it
// was. Within the budget the same file reads.
TEST_F(SaveSnapshotBudgetTest, ASaveClaimingMoreThanTheSnapshotsMayHoldIsDamagedBeforeItIsMade) {
  RegisterProgramSaveParts();
  constexpr int64_t kBudget = 1 << 20;
  struct Case {
    const char* name;
    RealPartSave save;
  };
  std::vector<Case> cases;
  {
    // 30,000 commands of 3 bytes: 90 KB in the file, 1.9 MB in memory.
    Case c{"an event's route", {}};
    c.save.map.events = {CharacterWithRoute(1, 30000)};
    cases.push_back(c);
  }
  {
    Case c{"events", {}};
    for (int32_t id = 1; id <= 3000; ++id) c.save.map.events.push_back(CharacterWithRoute(id, 0));
    cases.push_back(c);
  }
  {
    // Tile flags of a byte each (files before version 100): 300 KB in the
    // file, 1.2 MB in memory.
    Case c{"tile flags stored in bytes", {}};
    c.save.version = 99;
    c.save.map.tileFlags.assign(300000, 1);
    cases.push_back(c);
  }
  {
    Case c{"the player's route", {}};
    c.save.player.player.route = CharacterWithRoute(0, 30000).route;
    cases.push_back(c);
  }
  {
    // 40,000 texts of 4 bytes: 160 KB in the file, 1.3 MB in memory.
    Case c{"party texts", {}};
    c.save.system.partyStrings.assign(40000, "");
    cases.push_back(c);
  }
  {
    // 60,000 filters of 4 bytes: 240 KB in the file, 1.4 MB in memory.
    Case c{"picture filters", {}};
    for (int32_t n = 1; n <= 60; ++n) {
      savefiles::PictureRecord picture;
      picture.number = n;
      picture.name = "Picture/A.png";
      picture.filters.assign(1000, {});
      c.save.pictures.push_back(picture);
    }
    cases.push_back(c);
  }
  const std::string path = folder_ + "/Save/SaveData01.sav";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path + ".broken");
    ClearRecordedErrorReports();
    LowerSnapshotBudget(kBudget);
    WriteRealSave(1, c.save, 1);
    g_Variables.variableSets[0][1] = 77;
    EXPECT_FALSE(g_SaveManager.LoadSaveFile(1, true, false, "Save/SaveData"));
    EXPECT_EQ(g_Variables.variableSets[0][1], 77);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(path + ".broken"));
    EXPECT_EQ(RecordedErrorReports().size(), 1u);
    for (const ErrorReport& report : RecordedErrorReports())
      EXPECT_NE(report.line1.find(".broken"), std::string::npos) << report.line1;
    EXPECT_LE(g_SaveManager.counts.Total(), kBudget);
    EXPECT_EQ(g_SaveManager.counts.Total(), SumOfCountedBytes(g_SaveManager));
    g_SaveManager.Clear();
    // The default budget holds it.
    ResetBudgets();
    WriteRealSave(1, c.save, 1);
    EXPECT_GT(CountedBytesOfSlot(1), kBudget);
  }
}

}  // namespace
