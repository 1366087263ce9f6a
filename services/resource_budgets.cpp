#include "services/resource_budgets.h"

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/system.h"

namespace {
ResourceBudgets g_budgets;
// The budgets files are written under: a stated machine lowers g_budgets
// only.
ResourceBudgets g_limits;
constexpr uint64_t kDefaultsMachineBytes = uint64_t{4} << 30;

// The budgets of a machine of `bytes`, lowered from `b`.
ResourceBudgets LoweredFor(uint64_t bytes, ResourceBudgets b) {
  if (bytes == 0 || bytes >= kDefaultsMachineBytes) return b;
  // Below 2^32 bytes and 2^31 a budget, a product stays inside 63 bits.
  const auto lowered = [bytes](auto budget) {
    const int64_t part = static_cast<int64_t>((static_cast<uint64_t>(budget) * bytes) / kDefaultsMachineBytes);
    return static_cast<decltype(budget)>(part > 0 ? part : 1);
  };
  // What the game's own files hold (files and members read whole, common
  // events and their lines, database types, map cells) is the same on every
  // machine and not lowered: a game that started on the defaults starts here
  // too (at 512 MB a game of 3,000 common events, or of 200,000 lines, was
  // refused; at 64 MB every game's system database).
  for (int64_t* budget :
       {&b.databaseRows, &b.databaseBytes, &b.stringBytes, &b.stringTotalBytes, &b.decodedImagePixels,
        &b.decodedSoundBytes, &b.decodedSoundTotalBytes, &b.pictureRange, &b.pictures, &b.pictureQueue,
        &b.pictureQueueTotal, &b.pictureFilters, &b.pictureFiltersTotal, &b.pictureExtras, &b.maskStamps,
        &b.maskImages, &b.glyphPixels, &b.saveSnapshotBytes, &b.saveNames, &b.errorLogBytes, &b.debugTextBytes,
        &b.soundEffects, &b.watchedNumbers, &b.mapSelfEvents})
    *budget = lowered(*budget);
  return b;
}

}  // namespace

ResourceBudgets BudgetsOfMachine(uint64_t bytes) { return LoweredFor(bytes, ResourceBudgets{}); }

void UseBudgetsOfStatedMachine() {
  // Lowered from what a file may hold: the defaults, or a test's own.
  if (const uint64_t stated = Platform::StatedPhysicalMemory(); stated != 0) g_budgets = LoweredFor(stated, g_limits);
}

std::string TooLargeForStatedMemory(const std::string& what) {
  const uint64_t stated = Platform::StatedPhysicalMemory();
  if (stated == 0 || stated >= kDefaultsMachineBytes) return {};
  return FormatCatalogText(
      TranslateText("%s は申告されたメモリ %I64u MB(RUNNER_MEMORY_MB)には大きすぎます。破損ではないため、名前はそのままです"),
      what.c_str(), stated >> 20);
}

const ResourceBudgets& Budgets() { return g_budgets; }
const ResourceBudgets& FormatLimits() { return g_limits; }
void SetBudgetsForTesting(const ResourceBudgets& budgets) { g_budgets = g_limits = budgets; }
void ResetBudgets() { g_budgets = g_limits = ResourceBudgets{}; }
