// The pictures' budgets: records in total, queued operations, filter records
// and their strings counted in the game's string budget.
#include "presentation/pictures/picture_budget.h"

#include <functional>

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

// Whether the record is one of the live list's (the totals count those
// only; a snapshot's or a copy's records come and go without them).
bool InLiveList(const Game_Picture& p) {
  const std::vector<Game_Picture>& list = g_PictureList.pictures;
  return !list.empty() && std::less_equal<>()(list.data(), &p) && std::less<>()(&p, list.data() + list.size());
}

// What the live pictures hold of one store (delayed operations, filter
// records, pictures holding extras), counted by a walk of the list and kept
// since: raised by the store's own count of what was made, if it keeps one
// (it catches the ways that make without asking), followed exactly by what
// a live picture adds or drops in place (Added, Removed), so never too low
// (a load marks it stale).
// Past the budget the count is walked again only when something it does
// not follow happened since the last walk (a record lost or overwritten
// whole outside a followed change, for the extras a part made): a filter a
// frame on 10,000 pictures past the filters' total walked every picture at
// every filter, 1.0-1.5 frames a second instead of 5. A range copy or move
// notes what each record it overwrites or takes out held and holds (a
// followed change), so a game alternating one with a filter at the total
// walks nothing either (it walked every picture after each copy).
// Only the live list counts: the copies in save snapshots are within
// saveSnapshotBytes, and counting every record alive refused effects to a
// game that had saved or read saves often enough (1,000 pictures holding a
// tone and 100 saves).
class LiveStoreCount {
 public:
  using Measure = int64_t (*)(const Game_Picture&);
  using Made = int64_t (*)();
  using Changes = int64_t (*)();
  // changes: a count that rises with every change the total does not follow.
  LiveStoreCount(Measure measure, Changes changes, Made made = nullptr)
      : measure_(measure), changes_(changes), made_(made) {}
  // Whether `more` fit within the budget with what the list holds.
  bool Fits(int64_t more, int64_t budget) {
    if (SeemsFull(more, budget) && !Exact()) Count();
    return Held() + more <= budget;
  }
  // Whether `more` seem past the budget by the count as it stands, counted
  // first only when stale (once after a start or a load): false means they
  // fit. Answering "full" while stale sent every show of a game that had
  // made no extras since its start to the look at its name (2.7% more
  // instructions on a frame of 2,000 shows).
  bool SeemsFullCounted(int64_t more, int64_t budget) {
    if (!counted_) Count();
    return Held() + more > budget;
  }
  // What a picture added to or dropped from the store in place.
  void Added(const Game_Picture& p, int64_t more) {
    if (InLiveList(p)) held_ += more;
  }
  void Removed(const Game_Picture& p, int64_t fewer) {
    if (InLiveList(p)) held_ -= fewer;
  }
  int64_t Held() const { return held_ + (made_ ? made_() - madeAtCount_ : 0); }
  void MarkStale() { counted_ = false; }
  // A change whose every step on the live list is noted (Added, Removed)
  // begins and ends: the parts it made, overwrote or destroyed on the way
  // (copies onto records, a copy held aside) leave the count exact.
  void BeginFollowed() {
    changesBase_ = changes_();
    madeBase_ = MadeSoFar();
  }
  void EndFollowed() {
    changesAtCount_ += changes_() - changesBase_;
    madeAtCount_ += MadeSoFar() - madeBase_;
  }

 private:
  bool SeemsFull(int64_t more, int64_t budget) const { return !counted_ || Held() + more > budget; }
  bool Exact() const { return counted_ && changes_() == changesAtCount_; }
  int64_t MadeSoFar() const { return made_ ? made_() : 0; }
  void Count() {
    held_ = 0;
    for (const Game_Picture& p : g_PictureList.pictures) held_ += measure_(p);
    // A count within a followed change holds what came before it.
    madeAtCount_ = madeBase_ = MadeSoFar();
    changesAtCount_ = changesBase_ = changes_();
    counted_ = true;
  }

  Measure measure_;
  Changes changes_;
  Made made_;
  int64_t held_ = 0;
  int64_t madeAtCount_ = 0;
  int64_t changesAtCount_ = 0;
  // Where a followed change began (or the count within it).
  int64_t madeBase_ = 0;
  int64_t changesBase_ = 0;
  bool counted_ = false;
};

// A store each picture keeps a list of, within a budget on one picture and
// one on all.
struct PictureListStore {
  LiveStoreCount total;
  int64_t (*own)(const Game_Picture&);
  int64_t ResourceBudgets::*ownBudget;
  int64_t ResourceBudgets::*totalBudget;
  std::string (*refusal)(int32_t number);  // the report's first line
};

int64_t QueuedOn(const Game_Picture& p) { return static_cast<int64_t>(p.extras->queuedOps.size()); }
int64_t FiltersOn(const Game_Picture& p) { return static_cast<int64_t>(p.extras->filters.size()); }
// A part given up by Release is back at its defaults: it held no queue and
// no filters. One lost with its record or overwritten may have.
int64_t ExtrasReplaced() { return PicturePartHeldApart<PictureExtras>::ReplacedCount(); }
// A part made may be a snapshot's or a copy's: counted again when full. One
// given up by a live picture is followed (NotePictureExtrasGivenUp).
int64_t ExtrasMadeOrReplaced() {
  using Part = PicturePartHeldApart<PictureExtras>;
  return Part::MadeCount() + Part::ReplacedCount();
}

PictureListStore g_queued{LiveStoreCount(QueuedOn, ExtrasReplaced), QueuedOn, &ResourceBudgets::pictureQueue,
                          &ResourceBudgets::pictureQueueTotal, [](int32_t number) {
                            return FormatCatalogText(
                                TranslateText("[ピクチャ] ピクチャ %d のディレイ付き操作が上限を超えたため、実行しませんでした"),
                                number);
                          }};
PictureListStore g_filters{LiveStoreCount(FiltersOn, ExtrasReplaced), FiltersOn, &ResourceBudgets::pictureFilters,
                           &ResourceBudgets::pictureFiltersTotal, [](int32_t number) {
                             return FormatCatalogText(
                                 TranslateText("[ピクチャ] ピクチャ %d のフィルタが上限を超えたため、かけませんでした"), number);
                           }};
// Pictures holding extras: every extras made anywhere raises it (a show of
// a cut or a movie makes them without asking while they seem to fit).
LiveStoreCount g_extras([](const Game_Picture& p) -> int64_t { return p.extras.Held() ? 1 : 0; },
                        ExtrasMadeOrReplaced, PicturePartHeldApart<PictureExtras>::MadeCount);

// Whether `more` entries may be kept in the store on all pictures together,
// and with ownGrows one more on the picture itself (copies take as many as
// their source keeps); the caller counts what it keeps.
bool MayKeep(PictureListStore& store, const Game_Picture& p, int64_t more, bool ownGrows) {
  const ResourceBudgets& budgets = Budgets();
  const int64_t own = store.own(p);
  if ((ownGrows && own >= budgets.*store.ownBudget) || !store.total.Fits(more, budgets.*store.totalBudget)) {
    ShowErrorBox(true, store.refusal(p.number),
                 FormatCatalogText(TranslateText("このピクチャ %lld 件 / 全体 %lld 件"), static_cast<long long>(own),
                                   static_cast<long long>(store.total.Held())),
                 DescribeErrorLocation());
    return false;
  }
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
  if (!MayKeep(g_queued, p, 1, true)) return false;
  if (!MayHoldStringBytes(0, text.size() + watch.size())) return false;
  p.extras->queuedOps.push_back(std::move(ints));
  p.extras->queuedOpTexts.push_back({std::move(text)});
  if (watched) p.extras->queuedOpTexts.back().push_back(std::move(watch));
  g_queued.total.Added(p, 1);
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

// Whether `more` pictures may be given extras; reported against the
// picture asked for.
bool MayMakeExtras(const Game_Picture& p, int64_t more) {
  if (g_extras.Fits(more, Budgets().pictureExtras)) return true;
  const int64_t held = g_extras.Held();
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

bool PictureExtrasFull() { return g_extras.SeemsFullCounted(1, Budgets().pictureExtras); }

bool MayCopyPicture(const Game_Picture& source, int64_t copies, int64_t added, int64_t extrasMade) {
  if (copies <= 0) return true;
  if (!MayAddPictureRecords(added)) return false;
  // Each copy of a source with extras holds its own; one onto a picture
  // holding extras replaces them and takes no more room.
  if (source.extras.Held() && extrasMade > 0 && !MayMakeExtras(source, extrasMade)) return false;
  const int64_t queued = static_cast<int64_t>(source.extras->queuedOps.size()) * copies;
  if (!MayKeep(g_queued, source, queued, false)) return false;
  const int64_t filters = static_cast<int64_t>(source.extras->filters.size()) * copies;
  if (filters > 0 && !MayKeep(g_filters, source, filters, false)) return false;
  // What the copies change is noted record by record as they are made
  // (NotePictureRecordReplaced, NotePictureRecordLeaving).
  return MayHoldStringBytes(0, static_cast<size_t>(PictureStringBytes(source) * copies));
}

PictureStoreShares PictureStoreSharesOf(const Game_Picture& picture) {
  return {QueuedOn(picture), FiltersOn(picture), picture.extras.Held() ? 1 : 0};
}

void NotePictureRecordReplaced(const Game_Picture& picture, const PictureStoreShares& before) {
  const PictureStoreShares now = PictureStoreSharesOf(picture);
  g_queued.total.Added(picture, now.queued - before.queued);
  g_filters.total.Added(picture, now.filters - before.filters);
  g_extras.Added(picture, now.extras - before.extras);
}

void NotePictureRecordLeaving(const Game_Picture& picture) {
  const PictureStoreShares held = PictureStoreSharesOf(picture);
  g_queued.total.Removed(picture, held.queued);
  g_filters.total.Removed(picture, held.filters);
  g_extras.Removed(picture, held.extras);
}

FollowedPictureRecordChanges::FollowedPictureRecordChanges() {
  for (LiveStoreCount* count : {&g_queued.total, &g_filters.total, &g_extras}) count->BeginFollowed();
}

FollowedPictureRecordChanges::~FollowedPictureRecordChanges() {
  for (LiveStoreCount* count : {&g_queued.total, &g_filters.total, &g_extras}) count->EndFollowed();
}

void MakeRoomForPictureFilter(Game_Picture& picture) {
  if (g_filters.total.Fits(1, Budgets().pictureFiltersTotal)) {
    g_filters.total.Added(picture, 1);
    return;
  }
  // Past the total on all pictures the new record takes the place of the
  // picture's oldest, as past its own bound: more than a hundred pictures
  // filtered a frame froze with a report at every step once their records
  // filled the total. The pixels shown stay; only what a load replays
  // loses the oldest step. A picture holding none keeps its one, so the
  // records stay within the total and one a picture.
  std::vector<std::vector<int32_t>>& records = picture.extras->filters;
  if (!records.empty()) records.erase(records.begin());
  else g_filters.total.Added(picture, 1);
}

void NotePictureFiltersDropped(const Game_Picture& picture, int64_t count) {
  g_filters.total.Removed(picture, count);
}

void NotePictureQueueShrank(const Game_Picture& picture, int64_t count) { g_queued.total.Removed(picture, count); }

void NotePictureExtrasGivenUp(const Game_Picture& picture) { g_extras.Removed(picture, 1); }

void MarkPictureStoresChanged() {
  g_queued.total.MarkStale();
  g_filters.total.MarkStale();
  g_extras.MarkStale();
  MarkHeldStringsChanged();
}

int64_t HeldPictureStringBytes() {
  int64_t bytes = 0;
  for (const Game_Picture& p : g_PictureList.pictures) bytes += PictureStringBytes(p);
  return bytes;
}
