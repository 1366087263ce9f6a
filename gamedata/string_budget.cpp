// The total budget of the strings a game holds.
#include "gamedata/string_budget.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/data_file.h"
#include "gamedata/database/database.h"
#include "gamedata/variables/character_access.h"
#include "gamedata/variables/system_state_access.h"
#include "gamedata/variables/variables.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
#include "services/text/text_utils.h"

namespace {

// The bytes held as last counted, kept up to date by every change that asks
// here. Loads, resets and row changes replace strings without asking: the
// generations of both stores, or a load above (MarkHeldStringsChanged), tell
// that the count must be taken again. Strings given up without asking leave
// the count too high until the next count, which only a growth near the
// budget takes.
struct HeldStrings {
  int64_t bytes = 0;
  bool counted = false;
  uint64_t databaseGeneration = 0;
  uint64_t slotGeneration = 0;
};
HeldStrings g_held;

int64_t BytesOf(const std::vector<std::string>& strings) {
  int64_t bytes = 0;
  for (const std::string& s : strings) bytes += static_cast<int64_t>(s.size());
  return bytes;
}

int64_t CountHeldBytes() {
  int64_t bytes = BytesOf(g_Variables.stringVariables);
  for (const std::vector<std::string>& slots : g_Variables.commonSelfStrings) bytes += BytesOf(slots);
  for (const Database* db : {&g_UserDatabase, &g_ChangeableDatabase, &g_SystemDatabase})
    for (const DatabaseTypeValues& type : db->types)
      for (const DatabaseData& row : type.data) bytes += BytesOf(row.strings);
  return bytes + HeldSystemStringBytes() + Presentation().HeldStringBytes() + MapWorld().HeldStringBytes();
}

bool CountIsStale() {
  return !g_held.counted || g_held.databaseGeneration != g_DatabaseStructureGeneration ||
         g_held.slotGeneration != Game_Variables::SlotGeneration();
}

// Counted afresh only when the count may be wrong or the budget is near:
// a walk over every string, never on the common path.
void CountIfNeeded(int64_t growth) {
  if (growth <= 0 || (!CountIsStale() && g_held.bytes + growth <= Budgets().stringTotalBytes)) return;
  g_held.bytes = CountHeldBytes();
  g_held.counted = true;
  g_held.databaseGeneration = g_DatabaseStructureGeneration;
  g_held.slotGeneration = Game_Variables::SlotGeneration();
}

}  // namespace

int64_t StringBytesLeft(int64_t wanted) {
  CountIfNeeded(std::max<int64_t>(wanted, 1));
  return Budgets().stringTotalBytes - g_held.bytes;
}

bool MayHoldStringBytes(size_t oldSize, size_t newSize) {
  const int64_t growth = static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize);
  const int64_t budget = Budgets().stringTotalBytes;
  if (growth > 0) {
    CountIfNeeded(growth);
    if (g_held.bytes + growth > budget) {
      ShowErrorBox(true, TranslateText("文字列の合計が上限を超えたため、代入できませんでした"),
                   FormatText(TranslateText("合計 %lld バイト"), static_cast<long long>(g_held.bytes + growth)),
                   DescribeErrorLocation());
      return false;
    }
  }
  g_held.bytes += growth;
  return true;
}

bool FileNameFitsPath(const std::string& name, const char* refusalText) {
  if (name.size() <= kMaxEventPathBytes) return true;
  // Shown by its head: a name of 64 MiB in a report only repeats itself.
  ShowErrorBox(true, FormatCatalogText(refusalText, static_cast<long long>(kMaxEventPathBytes)),
               name.substr(0, Utf8CutLength(name, kMaxEventPathBytes)), DescribeErrorLocation());
  return false;
}

bool FileNameFitsPath(const std::string& name) {
  return name.size() <= kMaxEventPathBytes ||
         FileNameFitsPath(name, TranslateText("ファイル名が %lld バイトを超えるため、設定できませんでした"));
}

bool MayHoldFileName(size_t oldSize, const std::string& name) {
  return FileNameFitsPath(name) && MayHoldStringBytes(oldSize, name.size());
}

void MarkHeldStringsChanged() { g_held.counted = false; }
