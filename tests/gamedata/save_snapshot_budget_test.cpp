// The save files held in memory for the values a game reads and writes
// inside them: one snapshot per file a game names, all together within
// their budget. The least recently used are given back, written first when
// a change is pending, and read again from their files: nothing is lost.
#include <filesystem>

#include "services/resource_budgets.h"
#include "tests/gamedata/save_fixture.h"

namespace {

class SaveSnapshotBudgetTest : public SaveTest {
 protected:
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
  static void LowerSnapshotBudget(int64_t bytes) {
    ResourceBudgets lowered;
    lowered.saveSnapshotBytes = bytes;
    SetBudgetsForTesting(lowered);
  }
  static int64_t HeldBytes(const SaveManager& manager) {
    int64_t bytes = 0;
    for (const auto& entry : manager.snapshotUse) bytes += entry.second.bytes;
    return bytes;
  }
};

TEST_F(SaveSnapshotBudgetTest, ReadingFromManyFilesKeepsTheSnapshotsWithinTheirBudget) {
  WriteSlots(9);
  const int64_t one = FileBytes(1);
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

}  // namespace
