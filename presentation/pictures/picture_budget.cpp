// The pictures' budgets: records in total, queued operations, filter records
// and their strings counted in the game's string budget.
#include "presentation/pictures/picture_budget.h"

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/string_budget.h"
#include "platform/graphics.h"
#include "presentation/picture_list.h"
#include "services/debug_text.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"

namespace {

// Operations queued on all pictures as last counted, raised by every queue
// and taken again when the budget seems reached: operations that ran or
// were dropped since leave it too high until then, never too low (a load
// marks it stale).
struct HeldCount {
  int64_t held = 0;
  bool counted = false;
};
HeldCount g_queued;
// Filter records kept on all pictures as last counted, the same way: shows
// and clears that dropped records since leave it too high until the next
// count.
HeldCount g_filters;

int64_t CountQueuedOperations() {
  int64_t n = 0;
  for (const Game_Picture& p : g_PictureList.pictures) n += static_cast<int64_t>(p.extras->queuedOps.size());
  return n;
}

int64_t CountFilterRecords() {
  int64_t n = 0;
  for (const Game_Picture& p : g_PictureList.pictures) n += static_cast<int64_t>(p.extras->filters.size());
  return n;
}

// Whether `more` filter records may be kept on all pictures together, and
// with ownGrows one more on the picture itself (copies take as many as
// their source keeps).
bool MayKeepFilters(const Game_Picture& p, int64_t more, bool ownGrows) {
  const ResourceBudgets& budgets = Budgets();
  const int64_t own = static_cast<int64_t>(p.extras->filters.size());
  bool full = ownGrows && own >= budgets.pictureFilters;
  if (!full && (!g_filters.counted || g_filters.held + more > budgets.pictureFiltersTotal)) {
    g_filters.held = CountFilterRecords();
    g_filters.counted = true;
    full = g_filters.held + more > budgets.pictureFiltersTotal;
  }
  if (full) {
    ShowErrorBox(true,
                 FormatCatalogText(TranslateText("[ピクチャ] ピクチャ %d のフィルタが上限を超えたため、かけませんでした"),
                                   p.number),
                 FormatCatalogText(TranslateText("このピクチャ %lld 件 / 全体 %lld 件"), static_cast<long long>(own),
                                   static_cast<long long>(g_filters.held)),
                 DescribeErrorLocation());
    return false;
  }
  g_filters.held += more;
  return true;
}

// Whether `more` operations may be queued on all pictures together, and
// with ownGrows one more on the picture itself (copies take as many as
// their source holds).
bool MayQueue(const Game_Picture& p, int64_t more, bool ownGrows) {
  const ResourceBudgets& budgets = Budgets();
  const int64_t own = static_cast<int64_t>(p.extras->queuedOps.size());
  bool full = ownGrows && own >= budgets.pictureQueue;
  if (!full && (!g_queued.counted || g_queued.held + more > budgets.pictureQueueTotal)) {
    g_queued.held = CountQueuedOperations();
    g_queued.counted = true;
    full = g_queued.held + more > budgets.pictureQueueTotal;
  }
  if (full) {
    ShowErrorBox(true,
                 FormatCatalogText(TranslateText("[ピクチャ] ピクチャ %d のディレイ付き操作が上限を超えたため、実行しませんでした"),
                                   p.number),
                 FormatCatalogText(TranslateText("このピクチャ %lld 件 / 全体 %lld 件"), static_cast<long long>(own),
                                   static_cast<long long>(g_queued.held)),
                 DescribeErrorLocation());
    return false;
  }
  g_queued.held += more;
  return true;
}

int64_t SizeOf(const std::string& s) { return static_cast<int64_t>(s.size()); }

}  // namespace

int64_t PictureShownStringBytes(const Game_Picture& p) {
  const TextBlock& b = *p.textBlock;
  return SizeOf(b.sourceText) + SizeOf(b.restartedSource) + SizeOf(b.workingText) + HeldLineMetricBytes(b) +
         HeldLayoutPlaceBytes(b) + SizeOf(p.fileName) + SizeOf(p.previousFileName);
}

int64_t PictureStringBytes(const Game_Picture& p) {
  int64_t bytes = PictureShownStringBytes(p);
  for (const std::vector<std::string>& texts : p.extras->queuedOpTexts)
    for (const std::string& text : texts) bytes += SizeOf(text);
  return bytes;
}

int64_t ShownNameBytes(const Game_Picture& p, const std::string& name) {
  return PictureShownStringBytes(p) - SizeOf(p.fileName) - SizeOf(p.previousFileName) + 2 * SizeOf(name);
}

bool MayShowPictureStrings(const Game_Picture& p, int64_t newBytes) {
  return MayHoldStringBytes(static_cast<size_t>(PictureShownStringBytes(p)), static_cast<size_t>(newBytes));
}

bool QueuePictureOperation(Game_Picture& p, std::vector<int32_t> ints, std::string text, PictureWatchKind kind) {
  std::string watch;
  const bool watched = g_TestPlay && g_DebugWindowOpen >= 1;
  if (watched) watch = p.FormatWatchLine(kind);
  if (!MayMakePictureExtras(p)) return false;
  if (!MayQueue(p, 1, true)) return false;
  if (!MayHoldStringBytes(0, text.size() + watch.size())) return false;
  p.extras->queuedOps.push_back(std::move(ints));
  p.extras->queuedOpTexts.push_back({std::move(text)});
  if (watched) p.extras->queuedOpTexts.back().push_back(std::move(watch));
  return true;
}

bool MayMakePictureCells(int64_t cells) {
  if (cells + Platform::CountImageHandles() < kPictureMaxImageHandles) return true;
  ShowErrorBox(true,
               TranslateText("総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
               DescribeErrorLocation(), "");
  return false;
}

bool MayAddPictureRecords(int64_t added) {
  const int64_t held = static_cast<int64_t>(g_PictureList.pictures.size());
  if (added <= 0 || held + added <= Budgets().pictures) return true;
  ShowErrorBox(true,
               FormatCatalogText(TranslateText("[ピクチャ] ピクチャの総数が上限 %lld 枚を超えるため、表示しませんでした"),
                                 static_cast<long long>(Budgets().pictures)),
               FormatCatalogText(TranslateText("表示中 %lld 枚 + 新規 %lld 枚"), static_cast<long long>(held),
                                 static_cast<long long>(added)),
               DescribeErrorLocation());
  return false;
}

namespace {

int64_t g_extrasRefusals = 0;

// Whether `more` pictures may be given extras (the counter of all records
// alive, no walk); reported against the picture asked for.
bool MayMakeExtras(const Game_Picture& p, int64_t more) {
  const int64_t held = LivePictureExtras();
  if (held + more <= Budgets().pictureExtras) return true;
  ++g_extrasRefusals;
  ShowErrorBox(true,
               FormatCatalogText(
                   TranslateText("[ピクチャ] 効果などを持つピクチャの数が上限を超えたため、ピクチャ %d への操作を実行しませんでした"),
                   p.number),
               FormatCatalogText(TranslateText("効果などを持つピクチャ %lld 枚"), static_cast<long long>(held)),
               DescribeErrorLocation());
  return false;
}

}  // namespace

bool MayMakePictureExtras(const Game_Picture& picture) { return picture.extras.Held() || MayMakeExtras(picture, 1); }

int64_t PictureExtrasRefusals() { return g_extrasRefusals; }

bool PictureExtrasFull() { return LivePictureExtras() + 1 > Budgets().pictureExtras; }

bool MayCopyPicture(const Game_Picture& source, int64_t copies, int64_t added, int64_t extrasMade) {
  if (copies <= 0) return true;
  if (!MayAddPictureRecords(added)) return false;
  // Each copy of a source with extras holds its own; one onto a picture
  // holding extras replaces them and takes no more room.
  if (source.extras.Held() && extrasMade > 0 && !MayMakeExtras(source, extrasMade)) return false;
  if (!MayQueue(source, static_cast<int64_t>(source.extras->queuedOps.size()) * copies, false)) return false;
  const int64_t filters = static_cast<int64_t>(source.extras->filters.size());
  if (filters > 0 && !MayKeepFilters(source, filters * copies, false)) return false;
  return MayHoldStringBytes(0, static_cast<size_t>(PictureStringBytes(source) * copies));
}

bool MayAddPictureFilter(const Game_Picture& picture) { return MayKeepFilters(picture, 1, true); }

void MarkPictureStoresChanged() {
  g_queued.counted = false;
  g_filters.counted = false;
  MarkHeldStringsChanged();
}

int64_t HeldPictureStringBytes() {
  int64_t bytes = 0;
  for (const Game_Picture& p : g_PictureList.pictures) bytes += PictureStringBytes(p);
  return bytes;
}
