// The budgets of a stated machine: the defaults at 4 GiB and above, every
// budget of a store play grows lowered in proportion below it.
#include "services/resource_budgets.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(MachineBudgetsTest, AMachineOfFourGigabytesOrMoreKeepsTheDefaults) {
  const ResourceBudgets defaults;
  for (uint64_t bytes : {uint64_t{0}, 4096 * kMiB, 64 * 1024 * kMiB}) {
    SCOPED_TRACE(bytes);
    const ResourceBudgets b = BudgetsOfMachine(bytes);
    EXPECT_EQ(b.databaseBytes, defaults.databaseBytes);
    EXPECT_EQ(b.errorLogBytes, defaults.errorLogBytes);
    EXPECT_EQ(b.soundEffects, defaults.soundEffects);
    EXPECT_EQ(b.commonEvents, defaults.commonEvents);
  }
}

// Each budget a game's stores grow to with play is lowered to the machine's
// share; what the game's own files hold (files, common events and their
// lines, database types, map cells, tile sets, archive tables, private
// fonts) and the bounds that are no store's size (the names caches, a zip's
// unpacked bytes) stay.
TEST(MachineBudgetsTest, ASmallerMachineLowersEveryStoreInProportion) {
  const ResourceBudgets d;
  const ResourceBudgets b = BudgetsOfMachine(512 * kMiB);
  struct Row {
    const char* name;
    int64_t lowered, full;
  };
  const Row rows[] = {
      {"databaseRows", b.databaseRows, d.databaseRows},
      {"databaseBytes", b.databaseBytes, d.databaseBytes},
      {"stringBytes", b.stringBytes, d.stringBytes},
      {"stringTotalBytes", b.stringTotalBytes, d.stringTotalBytes},
      {"decodedImagePixels", b.decodedImagePixels, d.decodedImagePixels},
      {"decodedSoundBytes", b.decodedSoundBytes, d.decodedSoundBytes},
      {"decodedSoundTotalBytes", b.decodedSoundTotalBytes, d.decodedSoundTotalBytes},
      {"pictureRange", b.pictureRange, d.pictureRange},
      {"pictures", b.pictures, d.pictures},
      {"pictureQueue", b.pictureQueue, d.pictureQueue},
      {"pictureQueueTotal", b.pictureQueueTotal, d.pictureQueueTotal},
      {"pictureFilters", b.pictureFilters, d.pictureFilters},
      {"pictureFiltersTotal", b.pictureFiltersTotal, d.pictureFiltersTotal},
      {"pictureExtras", b.pictureExtras, d.pictureExtras},
      {"maskStamps", b.maskStamps, d.maskStamps},
      {"maskImages", b.maskImages, d.maskImages},
      {"glyphPixels", b.glyphPixels, d.glyphPixels},
      {"saveSnapshotBytes", b.saveSnapshotBytes, d.saveSnapshotBytes},
      {"saveNames", b.saveNames, d.saveNames},
      {"errorLogBytes", b.errorLogBytes, d.errorLogBytes},
      {"debugTextBytes", b.debugTextBytes, d.debugTextBytes},
      {"soundEffects", b.soundEffects, d.soundEffects},
      {"watchedNumbers", b.watchedNumbers, d.watchedNumbers},
      {"mapSelfEvents", b.mapSelfEvents, d.mapSelfEvents},
  };
  for (const Row& row : rows) EXPECT_EQ(row.lowered, row.full / 8) << row.name;
  // What the game's own files hold: a game that starts on the defaults
  // starts on any stated machine.
  EXPECT_EQ(b.fileBytes, d.fileBytes);
  EXPECT_EQ(b.decodedMemberBytes, d.decodedMemberBytes);
  EXPECT_EQ(b.commonEvents, d.commonEvents);
  EXPECT_EQ(b.eventCommandBytes, d.eventCommandBytes);
  EXPECT_EQ(b.databaseTypes, d.databaseTypes);
  EXPECT_EQ(b.mapCells, d.mapCells);
  EXPECT_EQ(b.archiveHeaderBytes, d.archiveHeaderBytes);
  EXPECT_EQ(b.privateFontBytes, d.privateFontBytes);
  EXPECT_EQ(b.tilesets, d.tilesets);
  EXPECT_EQ(b.pictureImageEntryBytes, d.pictureImageEntryBytes);
  EXPECT_EQ(b.knownPictureFileBytes, d.knownPictureFileBytes);
  EXPECT_EQ(b.graphicCacheNameBytes, d.graphicCacheNameBytes);
  EXPECT_EQ(b.unpackedZipBytes, d.unpackedZipBytes);
  // A tiny machine still allows one of each.
  const ResourceBudgets tiny = BudgetsOfMachine(1);
  EXPECT_EQ(tiny.soundEffects, 1);
  EXPECT_EQ(tiny.maskImages, 1);
  EXPECT_EQ(tiny.mapSelfEvents, 1);
}

// The runner's start takes the budgets of the machine RUNNER_MEMORY_MB
// states, and keeps the ones it has when none is stated.
TEST(MachineBudgetsTest, TheStartTakesTheStatedMachinesBudgets) {
  setenv("RUNNER_MEMORY_MB", "1024", 1);
  UseBudgetsOfStatedMachine();
  EXPECT_EQ(Budgets().errorLogBytes, ResourceBudgets{}.errorLogBytes / 4);
  EXPECT_EQ(Budgets().databaseRows, ResourceBudgets{}.databaseRows / 4);
  // What a file may hold stays the defaults': the readers' damage checks.
  EXPECT_EQ(FormatLimits().databaseRows, ResourceBudgets{}.databaseRows);
  EXPECT_EQ(FormatLimits().pictureFilters, ResourceBudgets{}.pictureFilters);
  // Its words in both languages: tests/services/cause_texts_test.cpp.
  EXPECT_NE(TooLargeForStatedMemory("Data/a.dat"), "");
  unsetenv("RUNNER_MEMORY_MB");
  EXPECT_EQ(TooLargeForStatedMemory("Data/a.dat"), "");
  ResetBudgets();
  ResourceBudgets mine;
  mine.soundEffects = 7;
  ScopedBudgetsForTesting scoped(mine);
  UseBudgetsOfStatedMachine();
  EXPECT_EQ(Budgets().soundEffects, 7);
}

}  // namespace
