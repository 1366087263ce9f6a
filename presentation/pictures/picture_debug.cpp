// The picture debug view's access to the live pictures.
#include "mapworld/game_map.h"
#include "presentation/picture_debug_access.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_properties.h"

namespace {

// Gives a debug view read access to the live picture list through indexes, which are list
// positions and not picture numbers. ReadPicture copies one picture into a flat record, while the
// other calls answer the count, a hit test and the map scroll straight from the globals.
class LivePictureDebugAccess : public PictureDebugAccess {
 public:
  int32_t PictureCount() override { return static_cast<int32_t>(g_PictureList.pictures.size()); }
  bool ReadPicture(int32_t index, PictureDebugRecord* out) override {
    if (index < 0 || static_cast<size_t>(index) >= g_PictureList.pictures.size()) return false;
    const Game_Picture& p = g_PictureList.pictures[static_cast<size_t>(index)];
    // Filled locally and moved out at the end, so a false return leaves the caller's record
    // untouched.
    PictureDebugRecord r;
    r.number = p.number;
    // Stored target and start, not the position in force: target 100, start 0 with 5 of 20 frames
    // left is drawn from 75.
    r.x = p.x, r.y = p.y, r.startX = p.xFrom, r.startY = p.yFrom;
    r.remainingFrames = p.remainingFrames, r.totalFrames = p.totalFrames;
    // For a map-following picture, ComputePictureGeometry resets these and stores the looping
    // map's jump here.
    r.offsetX = p.effectOffsetX, r.offsetY = p.effectOffsetY;
    r.followsMap = p.followsMap;
    r.anchor = p.anchor;
    r.cellWidth = p.cellWidth, r.cellHeight = p.cellHeight;
    r.divisionsX = p.divisionsX, r.divisionsY = p.divisionsY;
    r.zoomX = p.zoomX, r.zoomY = p.zoomY, r.startZoomX = p.zoomXFrom, r.startZoomY = p.zoomYFrom;
    r.opacity = p.opacity, r.startOpacity = p.opacityFrom;
    r.angle = p.angle, r.startAngle = p.angleFrom;
    r.isText = p.isText, r.isWindow = p.isWindow, r.fourCorners = p.isTransformed;
    r.text = p.textBlock->sourceText;
    r.fileName = p.fileName;
    const PictureExtras& extras = *p.extras;
    for (size_t i = 0; i < 4; ++i) {
      r.cornerX[i] = extras.cornerX[i], r.cornerY[i] = extras.cornerY[i];
      r.startCornerX[i] = extras.cornerXFrom[i], r.startCornerY[i] = extras.cornerYFrom[i];
    }
    // Left by the last ComputePictureGeometry that got past its erased and not-shown test; a
    // four-corner picture at a whole turn has -10000 in all four.
    r.drawnX1 = p.drawnLeft, r.drawnX2 = p.drawnRight, r.drawnY1 = p.drawnTop, r.drawnY2 = p.drawnBottom;
    r.queued = extras.queuedOps;
    r.drawOrderKey = p.drawOrderKey;
    r.shownBy = {p.creatorMapId, p.creatorEventId, p.creatorCommonEventId, p.creatorLine};
    r.movedBy = {p.moverMapId, p.moverEventId, p.moverCommonEventId, p.moverLine};
    *out = std::move(r);
    return true;
  }
  // The same test as the mouse-over property, turned and four-corner
  // pictures included.
  bool MouseOver(int32_t index, int32_t x, int32_t y) override {
    if (index < 0 || static_cast<size_t>(index) >= g_PictureList.pictures.size()) return false;
    return PictureUnderPoint(g_PictureList.pictures[static_cast<size_t>(index)], x, y);
  }
  // In quarter game pixels: drawing divides by 4, so 130 scrolls 32 pixels.
  int32_t MapScrollX() override { return g_Map.scrollX; }
  int32_t MapScrollY() override { return g_Map.scrollY; }
};

LivePictureDebugAccess g_liveAccess;

}  // namespace

void InstallPictureDebugAccess() { SetPictureDebugAccess(&g_liveAccess); }
