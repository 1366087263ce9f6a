// Picture properties read by the variable commands, and the mouse-over test.
#include "presentation/pictures/picture_properties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "gamedata/basic_game_data.h"
#include "input/input_manager.h"
#include "mapworld/game_map.h"
#include "presentation/pictures/picture_movie.h"
#include "presentation/pictures/picture_record.h"
#include "services/game_globals.h"

namespace {

constexpr int32_t kUnknownProperty = -1;
// Game data before this version tests the mouse against the unturned box.
constexpr int32_t kTurnedMouseTestVersion = 230;
// The value the editor's player uses for pi, kept so that turned boxes
// match its hit tests to the last bit.
constexpr double kPlayerPi = 3.1415926535;
constexpr double kTenthsPerHalfTurn = 1800;
// 2 pi - 0.05: a point inside a polygon sees its corners all around (2 pi),
// a point outside sees them within less; the margin absorbs rounding.
constexpr double kInsideAngleSum = 6.233185307;

double TenthsToRadians(int32_t tenths) { return tenths * kPlayerPi / kTenthsPerHalfTurn; }

double CurrentCorner(const std::array<double, 4>& to, const std::array<double, 4>& from, size_t i,
                     const Game_Picture& p) {
  const int32_t r = std::max(p.remainingFrames, 0), t = std::max(p.totalFrames, 1);
  return to[i] + (from[i] - to[i]) * r / t;
}

// Map offset of a picture that follows the map (quarter pixels to pixels).
int32_t MapOffsetX(const Game_Picture& p) { return p.followsMap ? g_Map.scrollX / 4 : 0; }
int32_t MapOffsetY(const Game_Picture& p) { return p.followsMap ? g_Map.scrollY / 4 : 0; }

// X or Y of code 0 or 1. A four-corner picture sums its truncated corners
// the way the editor's player does (each partial sum truncated in turn).
int32_t PositionValue(const Game_Picture& p, bool vertical) {
  const int32_t mapOffset = vertical ? MapOffsetY(p) : MapOffsetX(p);
  const int32_t effectOffset = vertical ? p.effectOffsetY : p.effectOffsetX;
  if (p.isTransformed) {
    double s = 0;
    for (size_t i = 0; i < 4; ++i)
      s = std::trunc((vertical ? CurrentCorner(p.extras->cornerY, p.extras->cornerYFrom, i, p)
                               : CurrentCorner(p.extras->cornerX, p.extras->cornerXFrom, i, p)) +
                     s);
    return static_cast<int32_t>(s) / 4 + effectOffset - mapOffset;
  }
  const double current = vertical ? p.CurrentY() : p.CurrentX();
  return static_cast<int32_t>(std::trunc(current - mapOffset + effectOffset));
}

int32_t CornerValue(const Game_Picture& p, int32_t code) {
  if (!p.isTransformed) return kUnknownProperty;
  const int32_t index = code - static_cast<int32_t>(PictureProperty::CornerX1);
  const size_t corner = static_cast<size_t>(index / 2);
  const PictureExtras& c = *p.extras;
  if (index % 2 == 0)
    return static_cast<int32_t>(std::trunc(CurrentCorner(c.cornerX, c.cornerXFrom, corner, p) - MapOffsetX(p)));
  return static_cast<int32_t>(std::trunc(CurrentCorner(c.cornerY, c.cornerYFrom, corner, p) - MapOffsetY(p)));
}

int32_t TextFinishedValue(const Game_Picture& p) {
  if (!p.isText) return kUnknownProperty;
  const TextBlock& b = *p.textBlock;
  // One frame's advance is taken off the reveal before the comparison, so a
  // text counts as finished one frame before it shows its last character.
  const double reached = std::trunc(b.progress) + b.skippedUnits - g_FrameRatio * b.speed / 30 + 1;
  return reached >= static_cast<double>(b.workingText.size()) ? 1 : 0;
}

struct Vec {
  double x, y;
};

// The angle between u and w as the editor's player measures it: the lengths
// truncated before the division, the cosine clamped. A length truncated to 0
// gives an infinite cosine (clamped to +-1) or an undefined one (NaN, which
// makes the whole sum fail the inside test).
double AngleBetween(Vec u, Vec w) {
  const double lu = std::trunc(std::sqrt(u.x * u.x + u.y * u.y));
  const double lw = std::trunc(std::sqrt(w.x * w.x + w.y * w.y));
  const double c = (u.x * w.x + u.y * w.y) / (lu * lw);
  if (std::isnan(c)) return c;
  return std::acos(std::clamp(c, -1.0, 1.0));
}

Vec From(double px, double py, double mx, double my) { return {px - mx, py - my}; }

bool BoxContains(const Game_Picture& p, double mx, double my) {
  if (p.isTransformed) {
    double minX = std::trunc(p.extras->drawnCornerX[0]), maxX = minX;
    double minY = std::trunc(p.extras->drawnCornerY[0]), maxY = minY;
    for (size_t i = 1; i < 4; ++i) {
      const double cx = std::trunc(p.extras->drawnCornerX[i]), cy = std::trunc(p.extras->drawnCornerY[i]);
      minX = std::min(minX, cx), maxX = std::max(maxX, cx);
      minY = std::min(minY, cy), maxY = std::max(maxY, cy);
    }
    return minX <= mx && mx <= maxX && minY <= my && my <= maxY;
  }
  return std::min(p.drawnLeft, p.drawnRight) <= mx && mx <= std::max(p.drawnLeft, p.drawnRight) &&
         std::min(p.drawnTop, p.drawnBottom) <= my && my <= std::max(p.drawnTop, p.drawnBottom);
}

// The drawn box turned by theta about its (truncated) centre.
bool TurnedBoxContains(const Game_Picture& p, double theta, double mx, double my) {
  const double cx = std::trunc((p.drawnLeft + p.drawnRight) * 0.5);
  const double cy = std::trunc((p.drawnTop + p.drawnBottom) * 0.5);
  const double c = std::cos(theta), s = std::sin(theta);
  const std::array<Vec, 4> box = {Vec{p.drawnLeft, p.drawnTop}, Vec{p.drawnRight, p.drawnTop},
                                  Vec{p.drawnRight, p.drawnBottom}, Vec{p.drawnLeft, p.drawnBottom}};
  std::array<Vec, 4> v{};
  for (size_t i = 0; i < 4; ++i) {
    const double x = cx + (box[i].x - cx) * c - (box[i].y - cy) * s;
    const double y = cy + (box[i].x - cx) * s + (box[i].y - cy) * c;
    v[i] = From(x, y, mx, my);
  }
  double sum = 0;
  for (size_t i = 0; i < 4; ++i) sum += AngleBetween(v[i], v[(i + 1) % 4]);
  return sum > kInsideAngleSum;
}

// Four free corners may cross (a bow tie): the point is over the picture
// when it lies inside any triangle of three of the corners.
bool CornersContain(const Game_Picture& p, double mx, double my) {
  static constexpr size_t kTriangles[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (const auto& t : kTriangles) {
    const Vec a = From(p.extras->drawnCornerX[t[0]], p.extras->drawnCornerY[t[0]], mx, my);
    const Vec b = From(p.extras->drawnCornerX[t[1]], p.extras->drawnCornerY[t[1]], mx, my);
    const Vec c = From(p.extras->drawnCornerX[t[2]], p.extras->drawnCornerY[t[2]], mx, my);
    if (AngleBetween(a, b) + AngleBetween(b, c) + AngleBetween(c, a) > kInsideAngleSum) return true;
  }
  return false;
}

}  // namespace

bool PictureUnderPoint(Game_Picture& p, int32_t mouseX, int32_t mouseY) {
  if (p.erased) return false;
  // Computes the drawn box and corners without drawing.
  p.Draw(false);
  const PictureExtras& e = *std::as_const(p).extras;
  const int32_t extraAngle =
      e.extraAngle - static_cast<int32_t>((int64_t{e.extraAngle} - e.extraAngleFrom) * e.extraAngleRemaining /
                                          std::max(e.extraAngleTotal, 1));
  const double theta = TenthsToRadians(p.CurrentAngle()) + TenthsToRadians(extraAngle);
  const double mx = mouseX, my = mouseY;
  if (g_DataVersion < kTurnedMouseTestVersion || p.isWindow || (!p.isTransformed && theta == 0.0))
    return BoxContains(p, mx, my);
  return p.isTransformed ? CornersContain(p, mx, my) : TurnedBoxContains(p, theta, mx, my);
}

int32_t Game_Picture::GetProperty(int32_t code) {
  switch (static_cast<PictureProperty>(code)) {
    case PictureProperty::X: return PositionValue(*this, false);
    case PictureProperty::Y: return PositionValue(*this, true);
    // Zoom is not applied to an image's size; a window's size is its zoom.
    case PictureProperty::Width:
      return isWindow ? static_cast<int32_t>(std::trunc(divisionsX * zoomX / 100)) : cellWidth;
    case PictureProperty::Height:
      return isWindow ? static_cast<int32_t>(std::trunc(divisionsY * zoomY / 100)) : cellHeight;
    case PictureProperty::Pattern: return pattern;
    case PictureProperty::Opacity: return CurrentOpacity();
    case PictureProperty::Angle: return CurrentAngle();
    case PictureProperty::Zoom: {
      const double zx = CurrentZoomX();
      return static_cast<int32_t>(std::trunc(zx != 100.0 ? zx : CurrentZoomY()));
    }
    case PictureProperty::MouseOver: return PictureUnderPoint(*this, g_Input.mouseX, g_Input.mouseY) ? 1 : 0;
    case PictureProperty::Visible: return !erased && (!erasePending || remainingFrames > 0) ? 1 : 0;
    case PictureProperty::TextFinished: return TextFinishedValue(*this);
    case PictureProperty::ZoomX: return static_cast<int32_t>(std::trunc(CurrentZoomX()));
    case PictureProperty::ZoomY: return static_cast<int32_t>(std::trunc(CurrentZoomY()));
    case PictureProperty::MovieTime: return PictureMovieTime(*this);
    case PictureProperty::MovieLength: return PictureMovieLength(*this);
    case PictureProperty::DrawOrderKey: return drawOrderKey;
    default: break;
  }
  if (code >= static_cast<int32_t>(PictureProperty::CornerX1) && code <= static_cast<int32_t>(PictureProperty::CornerY4))
    return CornerValue(*this, code);
  return kUnknownProperty;
}
