// The draw order alone: buckets by the feet's screen y, the three lists, the
// pass-1 rows handed out where each screen tile row ends, and who is left out.
#include "mapworld/drawing/draw_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every id of one frame in hand-out order.
std::vector<int32_t> Drain(DrawOrder& order, int32_t scrollPixels) {
  std::vector<int32_t> ids;
  for (int guard = 0; guard < 100000; ++guard) {
    const int32_t id = order.Next(scrollPixels);
    ids.push_back(id);
    if (id == kDrawEnd) break;
  }
  return ids;
}

std::vector<int32_t> RowsOf(const std::vector<int32_t>& ids) {
  std::vector<int32_t> rows;
  for (int32_t id : ids)
    if (id <= kDrawFirstRow) rows.push_back(kDrawRowBase - id);
  return rows;
}

size_t IndexOf(const std::vector<int32_t>& ids, int32_t id) {
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return i;
  return ids.size();
}

DrawOrderFrame Frame640(int32_t mapHeight = 20) {
  DrawOrderFrame f;
  f.screenHeight = 480;
  f.tileSize = 32;
  f.mapHeight = mapHeight;
  return f;
}

TEST(DrawOrder, BucketUnitsByTileSize) {
  const struct {
    int32_t tile, unit;
  } cases[] = {{16, 2}, {32, 4}, {40, 5}, {48, 4}};
  for (const auto& c : cases) EXPECT_EQ(DrawOrder::UnitFor(c.tile), c.unit) << c.tile;
}

TEST(DrawOrder, RowsComeEveryTileOfTheMiddleListAndCharactersBeforeTheirRow) {
  DrawOrder order(32);
  order.Build(Frame640(), {{0, 1, 33, 48}, {1, 1, 36, 48}, {kDrawPlayer, 1, 100, 48, true, true}});
  const std::vector<int32_t> ids = Drain(order, 0);
  const std::vector<int32_t> rows = RowsOf(ids);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], kDrawNoRow) << "the row above the screen draws nothing";
  EXPECT_EQ(rows[1], 0);
  EXPECT_EQ(rows[2], 1);
  EXPECT_LT(IndexOf(ids, 0), IndexOf(ids, kDrawRowBase - 0)) << "feet at 33 (bucket 8) before row 0";
  EXPECT_GT(IndexOf(ids, 1), IndexOf(ids, kDrawRowBase - 0)) << "feet at 36 (bucket 9) after row 0";
  EXPECT_EQ(ids.back(), kDrawEnd);
}

TEST(DrawOrder, ListsAndPlacementOrderWithinABucket) {
  DrawOrder order(32);
  // Same bucket for all: events 0 and 1 (list 1), followers 4..0 and the
  // player in list 1, a pass-through event in list 0, a drawn-above event.
  std::vector<DrawOrderEntry> entries = {{5, 0, 64, 48}, {0, 1, 64, 48}, {1, 1, 64, 48}};
  for (int f = 4; f >= 0; --f) entries.push_back({kDrawFirstFollower - f, 1, 64, 48, true});
  entries.push_back({kDrawPlayer, 1, 64, 48, true, true});
  entries.push_back({7, 2, 64, 48, false, false, true});
  order.Build(Frame640(), entries);
  std::vector<int32_t> chars;
  for (int32_t id : Drain(order, 0))
    if (id > kDrawFirstRow && id != kDrawEnd) chars.push_back(id);
  EXPECT_EQ(chars, (std::vector<int32_t>{5, 0, 1, -15, -14, -13, -12, -11, kDrawPlayer, 7}));
}

TEST(DrawOrder, CharactersAboveTheScreenOrFarBelowAreLeftOutButNeverThePlayer) {
  DrawOrder order(32);
  order.Build(Frame640(100), {{0, 1, -8, 48}, {1, 1, 1000, 48}, {kDrawPlayer, 1, 1000, 48, true, true},
                              {2, 2, 1000, 48, false, false, true}});
  const std::vector<int32_t> ids = Drain(order, 0);
  EXPECT_EQ(IndexOf(ids, 0), ids.size()) << "feet above the screen";
  EXPECT_EQ(IndexOf(ids, 1), ids.size()) << "beyond the visible rows";
  EXPECT_EQ(IndexOf(ids, 2), ids.size());
  EXPECT_LT(IndexOf(ids, kDrawPlayer), ids.size());
}

// With the visible range following the zoom, characters drawn above are kept
// while their feet lie within the zoomed screen's rows plus a margin (4 rows
// at 50%, 8 at 25%), never fewer than the plain screen's rows plus two (a
// zoom in about a low centre shows the bottom rows), and their sprite's
// height in rows; the first bucket (4 pixels) past that is the last kept.
TEST(DrawOrder, ZoomedRangeKeepsCharactersDrawnAboveDownToItsLastRows) {
  const struct {
    int32_t zoom, rows;
  } cases[] = {
      {50, 480 * 2 / 32 + 4 + 48 / 32},  // 35
      {25, 480 * 4 / 32 + 8 + 48 / 32},  // 69
      {200, 480 / 32 + 2 + 48 / 32},     // 18
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    DrawOrder order(32);
    DrawOrderFrame f = Frame640(400);
    f.zoomRange = 1;
    f.zoom = c.zoom;
    const int32_t lastKeptY = c.rows * 32 + 3;
    order.Build(f, {{1, 2, lastKeptY - 40, 48, false, false, true},
                    {2, 2, lastKeptY, 48, false, false, true},
                    {3, 2, lastKeptY + 1, 48, false, false, true}});
    const std::vector<int32_t> ids = Drain(order, 0);
    EXPECT_LT(IndexOf(ids, 1), ids.size());
    EXPECT_LT(IndexOf(ids, 2), ids.size()) << "in the last kept bucket";
    EXPECT_EQ(IndexOf(ids, 3), ids.size()) << "one pixel further down";
  }
}

TEST(DrawOrder, LoopingMapsWrapNegativeRows) {
  DrawOrder order(32);
  DrawOrderFrame f = Frame640(10);
  f.loopY = true;
  f.zoomRange = 1;
  f.startRow = -3;  // zoom range makes room for rows above the screen
  order.Build(f, {});
  EXPECT_EQ(order.offset, 24);
  const std::vector<int32_t> rows = RowsOf(Drain(order, 0));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], 10 - 4) << "row -4 wraps to map height - 4";
  EXPECT_EQ(rows[1], 10 - 3);
}

TEST(DrawOrder, ScrolledHalfATileTheRowsMoveWithTheirPhase) {
  DrawOrder order(32);
  order.Build(Frame640(), {{0, 1, 16 + 3, 48}, {1, 1, 16 + 4, 48}});
  // Scrolled 16 pixels: screen row 0 ends 16 pixels down (bucket 4).
  const std::vector<int32_t> ids = Drain(order, 16);
  EXPECT_LT(IndexOf(ids, 0), IndexOf(ids, kDrawRowBase - 0));
  EXPECT_GT(IndexOf(ids, 1), IndexOf(ids, kDrawRowBase - 0));
}

}  // namespace
