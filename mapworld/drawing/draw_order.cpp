// The draw order: a bucket sort of the characters by the screen y of their
// feet, linear in the number of characters, with the pass-1 tile rows handed
// out at the bucket where each screen tile row ends.
#include "mapworld/drawing/draw_order.h"

#include <algorithm>

namespace {

constexpr int32_t kBucketsPerSmallTile = 8;
constexpr int32_t kLargeTile = 48, kLargeTileUnit = 4;
constexpr int32_t kRowsBelowScreen = 2;   // rows drawn past the screen's last
constexpr int32_t kExtraRows = 30;        // rows Next walks beyond the screen
constexpr int32_t kZoomRowsAt1Percent = 3000;
constexpr int32_t kZoomMarginAt1Percent = 200;

}  // namespace

int32_t DrawOrder::UnitFor(int32_t tileSize) {
  if (tileSize == kLargeTile) return kLargeTileUnit;
  return std::max(tileSize / kBucketsPerSmallTile, 1);
}

int32_t DrawOrder::Build(const DrawOrderFrame& frame, const std::vector<DrawOrderEntry>& characters) {
  frame_ = frame;
  const int32_t t = std::max(frame.tileSize, 1), h = frame.screenHeight;
  const int32_t rows = h / t;
  int32_t limit = rows + kRowsBelowScreen;
  listIndex = bucketIndex = position = offset = 0;
  const int32_t bpt = t / unit;
  int32_t b = bpt * (frame.mapHeight + 1);
  const int32_t z1 = std::max(frame.zoom, 1);
  int32_t startRow = frame.startRow;
  if (frame.zoomRange == 1) {
    startRow = std::min(startRow, -1);
    offset = std::max(0, -(startRow * t / unit));
    limit = std::max(rows + kRowsBelowScreen, h * 100 / z1 / t + kZoomMarginAt1Percent / z1);
  }
  if (frame.objectTileMode == 1) {
    startRow = std::min(startRow, -1);
    offset = -(startRow * t / unit);
    limit = h * 100 / z1 / t + kZoomMarginAt1Percent / z1;
  }
  if (frame.mapHeight <= rows) b += 2 * (t / unit);
  b = std::max(b, 1);
  // The order spans b + 1 + offset buckets, but Next reads none past
  // ReadableBuckets: only those are made. The modulus and the visibility
  // limit keep the map's height, so every character lands where it did; a
  // map 1 tile wide and 4,194,304 tall made 2.4 GB of buckets a frame.
  const int64_t span = int64_t{b} + 1 + offset;
  const size_t made = static_cast<size_t>(std::clamp<int64_t>(ReadableBuckets(), 0, span));
  for (auto& list : lists) {
    list.clear();
    list.resize(made);
  }
  const bool skipTest = frame.zoomRange != 0 && frame.zoom != 100 && !frame.loopY;
  for (const DrawOrderEntry& c : characters) {
    const int32_t raw = c.party ? std::max(c.orderY / unit, 0) : c.orderY / unit;
    const int32_t bucket = raw % b;
    const int32_t index = bucket + offset;
    if (index < 0) continue;
    const bool test = c.aboveGroup || (!skipTest && !c.player);
    if (test && bucket > (c.spriteHeight / t + limit) * bpt) continue;
    if (c.list < 0 || c.list >= kLists) continue;
    auto& list = lists[static_cast<size_t>(c.list)];
    if (static_cast<size_t>(index) >= list.size()) continue;
    list[static_cast<size_t>(index)].push_back(c.id);
  }
  return startRow;
}

int32_t DrawOrder::ReadableBuckets() const {
  const int32_t t = std::max(frame_.tileSize, 1), h = frame_.screenHeight;
  const int32_t z1 = std::max(frame_.zoom, 1);
  int32_t maxRows = h / t + kExtraRows;
  if (frame_.zoomRange == 1) maxRows = std::max(maxRows, h * 100 / z1 / t + kZoomRowsAt1Percent / z1);
  return maxRows * t / unit;
}

size_t DrawOrder::HeldBuckets() const {
  size_t held = 0;
  for (const auto& list : lists) held += list.capacity();
  return held;
}

int32_t DrawOrder::Next(int32_t scrollPixels) {
  const int32_t t = std::max(frame_.tileSize, 1);
  const int32_t maxBuckets = ReadableBuckets();
  const int32_t bpt = std::max(t / unit, 1);
  const int32_t r = (scrollPixels / unit) % bpt;
  const int32_t g = (bpt - r) % bpt;
  for (;;) {
    const auto& list = lists[static_cast<size_t>(listIndex)];
    const int32_t n = std::min(static_cast<int32_t>(list.size()), maxBuckets);
    if (bucketIndex >= n) {
      if (listIndex == kLists - 1) return kDrawEnd;
      ++listIndex;
      bucketIndex = position = 0;
      continue;
    }
    const auto& bucket = list[static_cast<size_t>(bucketIndex)];
    if (position < static_cast<int32_t>(bucket.size())) return bucket[static_cast<size_t>(position++)];
    const int32_t i = bucketIndex;
    bucketIndex = i + 1;
    position = 0;
    if (listIndex != 1 || i + 1 > n || i % bpt != g) continue;
    const int32_t q = (i - offset) / bpt;
    int32_t row;
    if (scrollPixels >= 0 && scrollPixels < unit)
      row = q - 1;
    else if (i < offset)
      row = q + scrollPixels / t - 1;
    else
      row = q + (scrollPixels - unit) / t;
    if (frame_.loopY && frame_.mapHeight > 0)
      while (row < 0) row += frame_.mapHeight;
    if (row <= -1) row = kDrawNoRow;
    return kDrawRowBase - row;
  }
}
