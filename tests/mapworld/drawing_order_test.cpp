// The draw order alone: buckets by the feet's screen y, the three lists, the
// pass-1 rows handed out where each screen tile row ends, and who is left out.
#include "mapworld/drawing/draw_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

// With room above the screen (zoom range or object-tile mode) and the map
// scrolled, a character standing on map row R (its feet on the row's bottom
// edge) is drawn before row R's pass-1 tiles, and one a bucket lower after
// them, for rows above the screen top as for rows on it. Scrolls of a tile
// or more, partial tiles at several phases, other tile sizes, and a looping
// map whose negative rows wrap to the bottom.
TEST(DrawOrder, ScrolledWithRoomAboveEachRowComesBetweenTheCharactersStandingOnItAndBelowIt) {
  struct Case {
    const char* what;
    int32_t tile;
    int32_t zoomRange, objectTileMode;
    int32_t startRow, mapHeight;
    bool loopY;
    int32_t scroll;
    std::vector<int32_t> rows;  // map rows whose bottom edge is checked (may be negative on a loop)
  };
  const Case cases[] = {
      {"zoom range, two tiles", 32, 1, 0, -3, 40, false, 64, {0, 1, 3}},
      {"zoom range, visible range starting on screen", 32, 1, 0, 2, 40, false, 64, {0, 1, 2}},
      {"zoom range, two and a half tiles", 32, 1, 0, -3, 40, false, 80, {0, 1, 2, 4}},
      {"object tiles, three tiles and an eighth", 32, 0, 1, -2, 30, false, 100, {1, 2, 3, 5}},
      {"object tiles, five tiles and three quarters", 32, 0, 1, -3, 30, false, 184, {3, 4, 5, 6, 8}},
      {"zoom range, one tile on a loop", 32, 1, 0, -3, 40, true, 32, {-2, -1, 0, 2}},
      {"object tiles, scrolled two tiles back on a loop", 32, 0, 1, -3, 10, true, -64, {-6, -5, -4}},
      {"16-pixel tiles, two tiles and a quarter", 16, 1, 0, -3, 40, false, 36, {0, 1, 3}},
      {"48-pixel tiles, two tiles and a sixth", 48, 0, 1, -2, 40, false, 104, {0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawOrder order(c.tile);
    DrawOrderFrame f = Frame640(c.mapHeight);
    f.tileSize = c.tile;
    f.zoomRange = c.zoomRange;
    f.objectTileMode = c.objectTileMode;
    f.startRow = c.startRow;
    f.loopY = c.loopY;
    // Per checked row: one character standing on it (feet on its bottom edge,
    // screen y = (R + 1) x tile - scroll) and one a bucket lower.
    std::vector<DrawOrderEntry> entries;
    for (size_t k = 0; k < c.rows.size(); ++k) {
      const int32_t feet = (c.rows[k] + 1) * c.tile - c.scroll;
      entries.push_back({static_cast<int32_t>(2 * k), 1, feet, 48});
      entries.push_back({static_cast<int32_t>(2 * k + 1), 1, feet + order.unit, 48});
    }
    order.Build(f, entries);
    ASSERT_GT(order.offset, 0);
    const std::vector<int32_t> ids = Drain(order, c.scroll);
    for (size_t k = 0; k < c.rows.size(); ++k) {
      const int32_t row = c.loopY ? (c.rows[k] + c.mapHeight) % c.mapHeight : c.rows[k];
      SCOPED_TRACE(row);
      const size_t marker = IndexOf(ids, kDrawRowBase - row);
      if (marker == ids.size()) {
        ADD_FAILURE() << "the row is not drawn";
        continue;
      }
      EXPECT_LT(IndexOf(ids, static_cast<int32_t>(2 * k)), marker) << "standing on the row: under its tiles";
      EXPECT_GT(IndexOf(ids, static_cast<int32_t>(2 * k + 1)), marker) << "a bucket lower: over them";
    }
  }
}


// The pass-1 rows of a frame, in order: one per tile row from the row that
// ends at the top of the screen (or of the room above it) down to the end of
// the order's buckets, map height + 1 tiles below the top and two tiles more
// on a map no taller than the screen (15 rows here); rows above the map draw
// nothing unless the map loops.
TEST(DrawOrder, EachFrameHandsOutEveryRowDownToTheEndOfTheBuckets) {
  auto range = [](int32_t first, int32_t last) {
    std::vector<int32_t> rows;
    for (int32_t r = first; r <= last; ++r) rows.push_back(r);
    return rows;
  };
  auto join = [](std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    int32_t mapHeight;
    bool loopY;
    int32_t zoomRange, startRow, scroll;
    std::vector<int32_t> rows;
  };
  const Case cases[] = {
      {"taller than the screen", 20, false, 0, -1, 0, join({kDrawNoRow}, range(0, 20))},
      {"one row taller than the screen", 16, false, 0, -1, 0, join({kDrawNoRow}, range(0, 16))},
      {"as tall as the screen, looping", 15, true, 0, -1, 0, join({14}, range(0, 17))},
      {"shorter than the screen, looping", 10, true, 0, -1, 0, join({9}, range(0, 12))},
      {"scrolled half a tile", 20, false, 0, -1, 16, range(0, 20)},
      {"zoom range with two rows of room above", 12, false, 1, -2, 0,
       join({kDrawNoRow, kDrawNoRow, kDrawNoRow}, range(0, 14))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawOrder order(32);
    DrawOrderFrame f = Frame640(c.mapHeight);
    f.loopY = c.loopY;
    f.zoomRange = c.zoomRange;
    f.startRow = c.startRow;
    order.Build(f, {{kDrawPlayer, 1, 100, 48, true, true}});
    EXPECT_EQ(RowsOf(Drain(order, c.scroll)), c.rows);
  }
}

// Characters are kept while their feet lie within the visible rows plus two
// and their sprite's height in rows; in object-tile mode the rows follow the
// zoom (plus 2 at 100%, 4 at 50%). The first bucket past that is the last
// kept; one pixel further down the character is left out.
TEST(DrawOrder, CharactersAreKeptDownToTheLastVisibleRowsPlusTheirHeight) {
  const struct {
    const char* what;
    int32_t tile, objectTileMode, zoom, rows;
  } cases[] = {
      {"plain", 32, 0, 100, 480 / 32 + 2 + 48 / 32},                   // 18
      {"48-pixel tiles", 48, 0, 100, 480 / 48 + 2 + 48 / 48},          // 13
      {"object tiles", 32, 1, 100, 480 / 32 + 2 + 48 / 32},            // 18
      {"object tiles at 50%", 32, 1, 50, 480 * 2 / 32 + 4 + 48 / 32},  // 35
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DrawOrder order(c.tile);
    DrawOrderFrame f = Frame640(400);
    f.tileSize = c.tile;
    f.objectTileMode = c.objectTileMode;
    f.zoom = c.zoom;
    const int32_t lastKeptY = c.rows * c.tile + order.unit - 1;
    order.Build(f, {{1, 1, lastKeptY - 40, 48}, {2, 1, lastKeptY, 48}, {3, 1, lastKeptY + 1, 48},
                    {4, 2, lastKeptY, 48, false, false, true}, {5, 2, lastKeptY + 1, 48, false, false, true}});
    const std::vector<int32_t> ids = Drain(order, 0);
    EXPECT_LT(IndexOf(ids, 1), ids.size());
    EXPECT_LT(IndexOf(ids, 2), ids.size()) << "in the last kept bucket";
    EXPECT_EQ(IndexOf(ids, 3), ids.size()) << "one pixel further down";
    EXPECT_LT(IndexOf(ids, 4), ids.size()) << "drawn above, in the last kept bucket";
    EXPECT_EQ(IndexOf(ids, 5), ids.size()) << "drawn above, one pixel further down";
  }
}


// The order as it was built when every list held a bucket for each row of
// the map (b + 1 + offset of them), kept here as the reference the order
// with only its reachable buckets must match id for id.
std::vector<int32_t> FullBucketOrder(const DrawOrderFrame& frame, const std::vector<DrawOrderEntry>& characters,
                                     int32_t scrollPixels, int32_t* startRowOut) {
  const int32_t unit = DrawOrder::UnitFor(frame.tileSize);
  const int32_t t = std::max(frame.tileSize, 1), h = frame.screenHeight;
  const int32_t rows = h / t;
  int32_t limit = rows + 2;
  int32_t offset = 0;
  const int32_t bpt = t / unit;
  int32_t b = bpt * (frame.mapHeight + 1);
  const int32_t z1 = std::max(frame.zoom, 1);
  int32_t startRow = frame.startRow;
  if (frame.zoomRange == 1) {
    startRow = std::min(startRow, -1);
    offset = std::max(0, -(startRow * t / unit));
    limit = std::max(rows + 2, h * 100 / z1 / t + 200 / z1);
  }
  if (frame.objectTileMode == 1) {
    startRow = std::min(startRow, -1);
    offset = -(startRow * t / unit);
    limit = h * 100 / z1 / t + 200 / z1;
  }
  if (frame.mapHeight <= rows) b += 2 * (t / unit);
  b = std::max(b, 1);
  using Buckets = std::vector<std::vector<int32_t>>;
  std::vector<Buckets> lists(3, Buckets(static_cast<size_t>(b + 1 + offset)));
  const bool skipTest = frame.zoomRange != 0 && frame.zoom != 100 && !frame.loopY;
  for (const DrawOrderEntry& c : characters) {
    const int32_t raw = c.party ? std::max(c.orderY / unit, 0) : c.orderY / unit;
    const int32_t bucket = raw % b;
    const int32_t index = bucket + offset;
    if (index < 0) continue;
    const bool test = c.aboveGroup || (!skipTest && !c.player);
    if (test && bucket > (c.spriteHeight / t + limit) * bpt) continue;
    auto& list = lists[static_cast<size_t>(c.list)];
    if (static_cast<size_t>(index) >= list.size()) continue;
    list[static_cast<size_t>(index)].push_back(c.id);
  }
  *startRowOut = startRow;
  int32_t maxRows = h / t + 30;
  if (frame.zoomRange == 1) maxRows = std::max(maxRows, h * 100 / z1 / t + 3000 / z1);
  const int32_t maxBuckets = maxRows * t / unit;
  const int32_t r = (scrollPixels / unit) % bpt;
  const int32_t g = (bpt - r) % bpt;
  std::vector<int32_t> ids;
  for (size_t l = 0; l < lists.size(); ++l) {
    const int32_t n = std::min(static_cast<int32_t>(lists[l].size()), maxBuckets);
    for (int32_t i = 0; i < n; ++i) {
      for (const int32_t id : lists[l][static_cast<size_t>(i)]) ids.push_back(id);
      if (l != 1 || i % bpt != g) continue;
      const int32_t q = (i - offset) / bpt;
      int32_t row;
      if (scrollPixels >= 0 && scrollPixels < unit)
        row = q - 1;
      else if (i < offset)
        row = q + scrollPixels / t - 1;
      else
        row = q + (scrollPixels - unit) / t;
      if (frame.loopY && frame.mapHeight > 0)
        while (row < 0) row += frame.mapHeight;
      if (row <= -1) row = kDrawNoRow;
      ids.push_back(kDrawRowBase - row);
    }
  }
  ids.push_back(kDrawEnd);
  return ids;
}

// The order made with buckets for the reachable rows only is the order made
// with a bucket for every row of the map, id for id, on maps small and tall,
// looping, zoomed and in object-tile mode, at several scrolls and tile
// sizes, with crowds in one row, tall sprites reaching over rows, the party
// placed from bucket 0 down and characters far above and below the screen.
TEST(DrawOrder, OnlyTheReachableBucketsGiveTheOrderEveryRowsBucketsGave) {
  struct Case {
    const char* what;
    int32_t tile, mapHeight;
    bool loopY;
    int32_t zoomRange, objectTileMode, zoom, startRow;
    std::vector<int32_t> scrolls;
  };
  const Case cases[] = {
      {"small map", 32, 15, false, 0, 0, 100, -1, {0, 16, 100}},
      {"map shorter than the screen", 32, 6, false, 0, 0, 100, -1, {0, 3}},
      {"looping map", 32, 10, true, 0, 0, 100, -1, {0, 40, 300}},
      {"looping map, zoom range", 32, 10, true, 1, 0, 100, -3, {0, 32, -64}},
      {"tall map", 32, 1024, false, 0, 0, 100, -1, {0, 36, 32 * 900 + 8}},
      {"tall map, 16-pixel tiles", 16, 1024, false, 0, 0, 100, -1, {0, 18, 16 * 900}},
      {"tall map, 48-pixel tiles", 48, 1024, false, 0, 0, 100, -1, {0, 52, 48 * 900}},
      {"tall looping map", 32, 1024, true, 0, 0, 100, -1, {0, 32 * 1020}},
      {"tall map zoomed out to 25%", 32, 1024, false, 1, 0, 25, -4, {0, 64, 32 * 100}},
      {"tall map zoomed out to 10%", 16, 1024, false, 1, 0, 10, -6, {0, 16 * 50}},
      {"tall map zoomed in, object tiles", 32, 1024, false, 0, 1, 200, -3, {0, 100, -64}},
      {"tall map, object tiles at 50%", 48, 1024, false, 0, 1, 50, -2, {0, 104}},
  };
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % range);
  };
  for (const Case& c : cases) {
    for (const int32_t scroll : c.scrolls) {
      SCOPED_TRACE(std::string(c.what) + ", scroll " + std::to_string(scroll));
      DrawOrderFrame f = Frame640(c.mapHeight);
      f.tileSize = c.tile;
      f.loopY = c.loopY;
      f.zoomRange = c.zoomRange;
      f.objectTileMode = c.objectTileMode;
      f.zoom = c.zoom;
      f.startRow = c.startRow;
      const int32_t mapPixels = c.mapHeight * c.tile;
      std::vector<DrawOrderEntry> entries;
      // Scattered over the whole map and past both ends, in all three lists.
      for (int32_t i = 0; i < 300; ++i)
        entries.push_back({i, next(3), next(static_cast<uint32_t>(mapPixels + 800)) - 400 - scroll,
                           16 + next(400), false, false, next(4) == 0});
      // A crowd standing in one row of the screen, and tall sprites reaching
      // over several rows near the screen's bottom.
      for (int32_t i = 300; i < 380; ++i) entries.push_back({i, 1, 5 * c.tile + next(c.tile), 48});
      for (int32_t i = 380; i < 400; ++i)
        entries.push_back({i, next(3), 14 * c.tile + next(8 * c.tile), 300 + next(600)});
      // The party, placed from bucket 0 down, one above the screen.
      for (int32_t k = 4; k >= 0; --k) entries.push_back({kDrawFirstFollower - k, 1, -40 + 50 * k, 48, true});
      entries.push_back({kDrawPlayer, 1, 7 * c.tile, 48, true, true});
      int32_t oldStartRow = 0;
      const std::vector<int32_t> expected = FullBucketOrder(f, entries, scroll, &oldStartRow);
      DrawOrder order(c.tile);
      EXPECT_EQ(order.Build(f, entries), oldStartRow);
      EXPECT_EQ(Drain(order, scroll), expected);
    }
  }
}

// A map 1 tile wide and 262,144 tall holds the buckets of a map 500 tall:
// the buckets follow the screen and the zoom, not the map's height.
TEST(DrawOrder, TheBucketsOfATallThinMapAreThoseOfAnOrdinaryOne) {
  const struct {
    int32_t tile, zoomRange, zoom;
  } cases[] = {{32, 0, 100}, {16, 0, 100}, {48, 0, 100}, {32, 1, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tile);
    auto held = [&](int32_t mapHeight) {
      DrawOrder order(c.tile);
      DrawOrderFrame f = Frame640(mapHeight);
      f.tileSize = c.tile;
      f.zoomRange = c.zoomRange;
      f.zoom = c.zoom;
      order.Build(f, {{0, 1, 2 * c.tile, 48}, {kDrawPlayer, 1, 3 * c.tile, 48, true, true}});
      return order.HeldBuckets();
    };
    const size_t tall = held(262144), ordinary = held(500);
    EXPECT_EQ(tall, ordinary);
    EXPECT_LT(tall, size_t{3} * 50000);
  }
}


}  // namespace
