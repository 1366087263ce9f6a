// The draw order of the map view: characters sorted into buckets by the
// screen y of their feet, in three lists (pass-through, ordinary, drawn
// above), handed out one id at a time with the map rows of tile pass 1
// between the buckets of the ordinary list. Only the buckets Next can reach
// are made, so a frame's order follows the screen, never the map's height.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Drawable ids handed out by DrawOrder::Next.
inline constexpr int32_t kDrawEnd = -1;
inline constexpr int32_t kDrawPlayer = -10;
inline constexpr int32_t kDrawFirstFollower = -11;  // follower i is -11 - i
inline constexpr int32_t kDrawLastFollower = -19;
inline constexpr int32_t kDrawRowBase = -1000;      // map row r of pass 1 is -1000 - r
inline constexpr int32_t kDrawFirstRow = -20;       // ids at or below this are rows
inline constexpr int32_t kDrawNoRow = -2;           // the row that draws nothing

// What one frame's order is built from.
struct DrawOrderFrame {
  int32_t screenHeight = 480;  // game pixels (screen height over the pixel scale)
  int32_t tileSize = 32;
  int32_t mapHeight = 0;       // tiles
  bool loopY = false;
  int32_t zoom = 100;
  int32_t zoomRange = 0;       // system variable 139
  int32_t objectTileMode = 0;  // system variable 121
  int32_t startRow = -1;       // of the visible tile range
};

// One character to place.
struct DrawOrderEntry {
  int32_t id = 0;
  int32_t list = 1;         // 0 pass-through, 1 ordinary, 2 drawn above
  int32_t orderY = 0;       // Game_Character::DrawOrderY
  int32_t spriteHeight = 0;
  bool party = false;       // player or follower: placed from bucket 0 down
  bool player = false;      // never left out
  bool aboveGroup = false;  // map events drawn above: always tested for visibility
};

class DrawOrder {
 public:
  static constexpr int32_t kLists = 3;

  // Pixels per bucket for a tile size: tile / 8 for 16, 32 and 40, 4 for 48.
  static int32_t UnitFor(int32_t tileSize);

  explicit DrawOrder(int32_t tileSize = 32) : unit(UnitFor(tileSize)) {}

  // Empties the lists and places the characters in the order given.
  // Returns the visible range's start row as the order adjusted it.
  int32_t Build(const DrawOrderFrame& frame, const std::vector<DrawOrderEntry>& characters);
  // The next drawable id (kDrawEnd at the end of the frame's list).
  int32_t Next(int32_t scrollPixels);

  std::array<std::vector<std::vector<int32_t>>, kLists> lists;
  int32_t bucketIndex = 0, position = 0, listIndex = 0;
  int32_t unit = 4;
  int32_t offset = 0;

  // The buckets the three lists hold room for (for tests of the memory a
  // frame takes).
  size_t HeldBuckets() const;

 private:
  // How many buckets of a list Next walks for the frame built.
  int32_t ReadableBuckets() const;

  DrawOrderFrame frame_;
};
