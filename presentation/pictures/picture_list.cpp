// The picture list: records sorted by number, the bucket index, the draw
// order, and the source text lookup of the message codes.
#include "presentation/picture_list.h"

#include <algorithm>

#include "presentation/pictures/picture_image_cache.h"

Game_PictureList g_PictureList;
std::set<int32_t> g_PictureWatchSet;
std::vector<int32_t> g_PictureDrawOrder;
uint8_t g_PictureDrawOrderInUse = 0;
uint8_t g_PictureOrderDirty = 0;

namespace {
constexpr int32_t kBuckets = 32;
}

void Game_PictureList::Clear(bool alsoImages) {
  // The live pictures own their filter copies (a snapshot's records only
  // repeat the handle numbers of the live ones they were taken from).
  if (this == &g_PictureList)
    for (Game_Picture& p : pictures) p.DropFilterCopy();
  pictures.clear();
  indexedCount = 0;
  bucketBounds.fill(0);
  // The draw order names numbers of the old list; rebuild it before use.
  g_PictureOrderDirty = 1;
  if (alsoImages && this == &g_PictureList) g_PictureImageCache.Clear();
}

void Game_PictureList::RebuildIndex() {
  indexedCount = static_cast<int32_t>(pictures.size());
  if (indexedCount <= 0) return;
  for (int32_t i = 0; i < kBuckets - 1; ++i)
    bucketBounds[static_cast<size_t>(i)] =
        pictures[static_cast<size_t>(int64_t{indexedCount} * (i + 1) / kBuckets)].number;
}

int32_t Game_PictureList::FindIndex(int32_t number) const {
  int32_t index = 0;
  // The index may be older than the list (records inserted since): every
  // bound still names a record at or after its position, so the scan below
  // only ever moves forward past smaller numbers. Records removed since the
  // last rebuild would break that, so removals always rebuild.
  const int32_t count = std::min<int32_t>(indexedCount, static_cast<int32_t>(pictures.size()));
  if (count > 0)
    for (int32_t i = 0; i < kBuckets - 1; ++i) {
      if (bucketBounds[static_cast<size_t>(i)] >= number) break;
      index = static_cast<int32_t>(int64_t{count} * (i + 1) / kBuckets);
    }
  const int32_t size = static_cast<int32_t>(pictures.size());
  // The list is sorted: a search, not a walk, from the bound on (a walk cost
  // a sixty-fourth of the list for each picture a frame showed).
  const auto byNumber = [](const Game_Picture& p, int32_t n) { return p.number < n; };
  index = static_cast<int32_t>(
      std::lower_bound(pictures.begin() + index, pictures.end(), number, byNumber) - pictures.begin());
  // A stale bound past the lower bound: fall back to a search from the start.
  if (index > 0 && index <= size && pictures[static_cast<size_t>(index - 1)].number >= number) {
    index = static_cast<int32_t>(std::lower_bound(pictures.begin(), pictures.end(), number, byNumber) -
                                 pictures.begin());
  }
  return index;
}

Game_Picture* Game_PictureList::Find(int32_t number) {
  const size_t index = static_cast<size_t>(FindIndex(number));
  return index < pictures.size() && pictures[index].number == number ? &pictures[index] : nullptr;
}

int32_t FindPictureIndex(int32_t number) { return g_PictureList.FindIndex(number); }

std::string GetPictureSourceText(int32_t number) {
  const Game_Picture* picture = g_PictureList.Find(number);
  if (picture == nullptr) return "<<NotFound>>";
  return picture->isText ? picture->textBlock->sourceText : picture->fileName;
}

bool ComparePictureDrawOrder(const Game_Picture& a, const Game_Picture& b) {
  if (a.drawOrderKey == b.drawOrderKey) return a.number < b.number;
  return a.drawOrderKey < b.drawOrderKey;
}

void RebuildPictureDrawOrder() {
  if (!g_PictureDrawOrderInUse || !g_PictureOrderDirty) return;
  std::vector<const Game_Picture*> order;
  order.reserve(g_PictureList.pictures.size());
  bool anyKey = false;
  for (const Game_Picture& p : g_PictureList.pictures) {
    order.push_back(&p);
    anyKey = anyKey || p.drawOrderKey != 0;
  }
  if (anyKey)
    std::stable_sort(order.begin(), order.end(),
                     [](const Game_Picture* a, const Game_Picture* b) { return ComparePictureDrawOrder(*a, *b); });
  g_PictureDrawOrder.clear();
  for (const Game_Picture* p : order) g_PictureDrawOrder.push_back(p->number);
  g_PictureDrawOrderInUse = anyKey ? 1 : 0;
  g_PictureOrderDirty = 0;
}
