// Values of a picture in force this frame, anchors, tint words, and the release of unused extras.
#include "presentation/pictures/picture_record.h"

#include <algorithm>
#include <cmath>

#include "presentation/pictures/picture_budget.h"

namespace {

// Interpolation of a pair: target + r x (start - target) / t.
double Between(double target, double from, int32_t remaining, int32_t total) {
  // The count is -1 when idle; read as 0, it leaves just the target.
  const int32_t r = std::max(remaining, 0);
  // StartChange stores the frames as given, so the total may be 0 or negative; at least 1 keeps
  // the division defined.
  const int32_t t = std::max(total, 1);
  return target + r * (from - target) / t;
}
// Multiplies in 64 bits, since the difference times the frames can pass 32. The quotient is cut
// toward zero: from 0 to 255 with 1 of 2 frames left gives 255 - 127 = 128.
int32_t BetweenInt(int32_t target, int32_t from, int32_t remaining, int32_t total) {
  const int64_t r = std::max(remaining, 0);
  const int64_t t = std::max(total, 1);
  return static_cast<int32_t>(target + (int64_t{from} - target) * r / t);
}

}  // namespace

double Game_Picture::CurrentX() const { return Between(x, xFrom, remainingFrames, totalFrames); }
double Game_Picture::CurrentY() const { return Between(y, yFrom, remainingFrames, totalFrames); }
double Game_Picture::CurrentZoomX() const { return Between(zoomX, zoomXFrom, remainingFrames, totalFrames); }
double Game_Picture::CurrentZoomY() const { return Between(zoomY, zoomYFrom, remainingFrames, totalFrames); }
int32_t Game_Picture::CurrentOpacity() const { return BetweenInt(opacity, opacityFrom, remainingFrames, totalFrames); }
int32_t Game_Picture::CurrentAngle() const { return BetweenInt(angle, angleFrom, remainingFrames, totalFrames); }

// TopLeft and unknown codes keep the (0, 0) set first.
void PictureAnchorPoint(int32_t anchor, int32_t w, int32_t h, int32_t* ax, int32_t* ay) {
  *ax = *ay = 0;
  switch (static_cast<PictureAnchor>(anchor)) {
    case PictureAnchor::Center: *ax = w / 2, *ay = h / 2; break;
    case PictureAnchor::BottomLeft: *ay = h; break;
    case PictureAnchor::TopRight: *ax = w; break;
    case PictureAnchor::BottomRight: *ax = w, *ay = h; break;
    case PictureAnchor::TopCenter: *ax = w / 2; break;
    case PictureAnchor::BottomCenter: *ax = w / 2, *ay = h; break;
    default: break;
  }
}

int32_t PictureTintOffset(int32_t channel) {
  // 100 x 2.55 falls just short of 255 in doubles: channel 200 gives 254.
  return static_cast<int32_t>(std::trunc((channel - 100) * 2.55));
}

// The neutral word 0x646464 splits into 100, 100, 100 and so gives three zero offsets. Red is not
// masked: a kPictureKeepTint bit would add 256 to it.
void PictureTintOffsets(int32_t tint, int32_t* r, int32_t* g, int32_t* b) {
  *r = PictureTintOffset(tint / 65536);
  *g = PictureTintOffset((tint % 65536) / 256);
  *b = PictureTintOffset(tint % 256);
}

void Game_Picture::ReleaseUnusedExtras() {
  if (!extras.Held() || *std::as_const(extras) != PictureExtras{}) return;
  // Noted while the extras are still held: Release lowers HeldCount but leaves ReplacedCount as it
  // was.
  NotePictureExtrasGivenUp(*this);
  extras.Release();
}
