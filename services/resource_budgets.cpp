#include "services/resource_budgets.h"

#include "platform/system.h"

namespace {
ResourceBudgets g_budgets;
constexpr uint64_t kDefaultsMachineBytes = uint64_t{4} << 30;
}  // namespace

ResourceBudgets BudgetsOfMachine(uint64_t bytes) {
  ResourceBudgets b;
  if (bytes == 0 || bytes >= kDefaultsMachineBytes) return b;
  // Below 2^32 bytes and 2^31 a budget, a product stays inside 63 bits.
  const auto lowered = [bytes](auto budget) {
    const int64_t part = static_cast<int64_t>((static_cast<uint64_t>(budget) * bytes) / kDefaultsMachineBytes);
    return static_cast<decltype(budget)>(part > 0 ? part : 1);
  };
  for (int64_t* budget :
       {&b.fileBytes, &b.decodedMemberBytes, &b.databaseRows, &b.databaseBytes, &b.mapCells, &b.stringBytes,
        &b.stringTotalBytes, &b.decodedImagePixels, &b.decodedSoundBytes, &b.decodedSoundTotalBytes, &b.pictureRange,
        &b.pictures, &b.pictureQueue, &b.pictureQueueTotal, &b.pictureFilters, &b.pictureFiltersTotal,
        &b.pictureExtras, &b.maskStamps, &b.maskImages, &b.glyphPixels, &b.saveSnapshotBytes, &b.saveNames,
        &b.errorLogBytes, &b.debugTextBytes, &b.soundEffects, &b.watchedNumbers, &b.mapSelfEvents,
        &b.eventCommandBytes})
    *budget = lowered(*budget);
  b.commonEvents = lowered(b.commonEvents);
  b.databaseTypes = lowered(b.databaseTypes);
  return b;
}

void UseBudgetsOfStatedMachine() {
  if (const uint64_t stated = Platform::StatedPhysicalMemory(); stated != 0) g_budgets = BudgetsOfMachine(stated);
}

const ResourceBudgets& Budgets() { return g_budgets; }
void SetBudgetsForTesting(const ResourceBudgets& budgets) { g_budgets = budgets; }
void ResetBudgets() { g_budgets = ResourceBudgets{}; }
