// Numbered pictures of the running game: the list of picture records sorted
// by number with its bucket index, the draw order, and the per-frame
// update and drawing of the bands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "presentation/pictures/picture_record.h"

class Game_PictureList {
 public:
  // Sorted by strictly increasing number.
  std::vector<Game_Picture> pictures;
  int32_t indexedCount = 0;
  std::array<int32_t, 31> bucketBounds{};
  int32_t lastFoundIndex = 0;

  // Destroys every record (the live list gives its filter copies back);
  // alsoImages also empties the picture image cache.
  void Clear(bool alsoImages);
  void RebuildIndex();
  // Position of the first record whose number is not below the number (the
  // list size when there is none).
  int32_t FindIndex(int32_t number) const;
  // The record with the number, or null.
  Game_Picture* Find(int32_t number);
};

extern Game_PictureList g_PictureList;

// FindIndex on the live list.
int32_t FindPictureIndex(int32_t number);
// Picture numbers whose operations are logged to the debug text (filled by
// the debug-text command's "PictureWatch:" lines; not saved).
extern std::set<int32_t> g_PictureWatchSet;
// The text of a text picture or the file name of an image picture;
// "<<NotFound>>" when no picture has the number.
std::string GetPictureSourceText(int32_t number);

// The draw order while a picture carries a draw-order key: picture numbers
// (not references, so a cleared or reloaded list never leaves it pointing
// at destroyed records), rebuilt before drawing whenever it is dirty.
extern std::vector<int32_t> g_PictureDrawOrder;
extern uint8_t g_PictureDrawOrderInUse;
extern uint8_t g_PictureOrderDirty;
// a before b: by draw-order key, then by number.
bool ComparePictureDrawOrder(const Game_Picture& a, const Game_Picture& b);
// Rebuilds g_PictureDrawOrder when it is in use and dirty.
void RebuildPictureDrawOrder();

// One frame of every picture, then the tidying of the list.
void UpdateAllPictures();
// Bands by number: -2 below -99999 (behind the map), -1 from -99999 to -1
// (over the ground tiles), 0 from 0 to 99999, 1 above 99999 (over the
// windows).
inline constexpr int32_t kPictureBandBehindMap = -2, kPictureBandOverGround = -1;
inline constexpr int32_t kPictureBandNormal = 0, kPictureBandOverWindows = 1;
void DrawPictureBand(int32_t band);
// 0 after a platform restore, 1 reads the files again.
void ReloadPictureGraphics(int32_t mode);

// Records of the numbers first..first + count - 1 in the list.
int64_t CountPicturesInRange(int32_t first, int64_t count);
// Gives every number first..first + count - 1 a record in one pass (the
// missing ones empty, the others where they were) and answers the position
// of first; the bucket index is left to rebuild.
size_t MakeRoomForPictureRange(int32_t first, int64_t count);

// Range shows: create the missing numbers first..last in order and show
// each (nothing when last is below first). Ranges of kPictureRangeWarning
// numbers or more are warned about and still carried out, up to the
// pictureRange budget (services/resource_budgets.h).
inline constexpr int64_t kPictureRangeWarning = 10000;
void ShowPictureRange(int32_t first, int32_t last, const std::string& sourceName, int32_t divisionsX,
                      int32_t divisionsY, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t flags,
                      int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tint,
                      int32_t delay, bool relative, bool windowKind);
void ShowTransformedPictureRange(int32_t first, int32_t last, const std::string& sourceName, int32_t divisionsX,
                                 int32_t divisionsY, const std::array<int32_t, 8>& corners, int32_t pattern,
                                 int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY,
                                 int32_t angle, int32_t anchor, int32_t tint, int32_t delay, bool relative);
void ShowTextPictureRange(int32_t first, int32_t last, const std::string& text, int32_t x, int32_t y,
                          int32_t pattern, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX,
                          int32_t zoomY, int32_t angle, int32_t anchor, int32_t tint, int32_t delay, bool relative);
