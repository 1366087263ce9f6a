// What the picture debug view of test play reads of the numbered pictures:
// one record per live picture, in list order, with the values the view
// lists. The presentation installs the live list's implementation with
// InstallPictureDebugAccess at start-up; the default lists no pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PictureDebugRecord {
  // The event that last showed or moved the picture (-1 = none).
  struct EventMark {
    int32_t mapId = -1, eventId = -1, commonEventId = -1, line = -1;
  };

  int32_t number = 0;
  // Target and start values; the current value moves from the start toward
  // the target as the remaining frames run out.
  double x = 0, y = 0, startX = 0, startY = 0;
  int32_t remainingFrames = 0, totalFrames = 0;
  int32_t offsetX = 0, offsetY = 0;
  uint8_t followsMap = 0;
  int16_t anchor = 0;  // 0 top left .. 6 bottom centre
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t divisionsX = 1, divisionsY = 1;
  double zoomX = 100, zoomY = 100, startZoomX = 100, startZoomY = 100;
  int32_t opacity = 255, startOpacity = 255;
  int32_t angle = 0, startAngle = 0;  // tenths of a degree
  uint8_t isText = 0, isWindow = 0, fourCorners = 0;
  std::string text;  // the text of a text picture (UTF-8, markers kept)
  std::string fileName;
  // Corners top left, top right, bottom left, bottom right.
  double cornerX[4] = {}, cornerY[4] = {}, startCornerX[4] = {}, startCornerY[4] = {};
  // The box the picture was last drawn in (screen pixels).
  double drawnX1 = 0, drawnX2 = 0, drawnY1 = 0, drawnY2 = 0;
  // Queued operations; the first int32 of each is its delay.
  std::vector<std::vector<int32_t>> queued;
  int32_t drawOrderKey = 0;
  EventMark shownBy, movedBy;
};

class PictureDebugAccess {
 public:
  virtual ~PictureDebugAccess() = default;
  // Live pictures in list order.
  virtual int32_t PictureCount() { return 0; }
  // Fills the record of the picture at a list index; false for a bad index.
  virtual bool ReadPicture(int32_t /*index*/, PictureDebugRecord* /*record*/) { return false; }
  // Whether the mouse at (x, y) (game pixels) lies over the picture's drawn
  // area (the picture's mouse-over property).
  virtual bool MouseOver(int32_t /*index*/, int32_t /*x*/, int32_t /*y*/) { return false; }
  // The map's scroll position (the map-following pictures move with a
  // quarter of it).
  virtual int32_t MapScrollX() { return 0; }
  virtual int32_t MapScrollY() { return 0; }
};

inline PictureDebugAccess*& PictureDebugAccessSlot() {
  static PictureDebugAccess* installed = nullptr;
  return installed;
}
inline PictureDebugAccess& PictureDebug() {
  static PictureDebugAccess none;
  PictureDebugAccess* installed = PictureDebugAccessSlot();
  return installed ? *installed : none;
}
// Installs an implementation (null: the default again).
inline void SetPictureDebugAccess(PictureDebugAccess* access) { PictureDebugAccessSlot() = access; }
// Installs the live picture list's implementation (presentation/pictures/).
void InstallPictureDebugAccess();
