// Drawing the pictures: the bands by number, and one picture's geometry
// (plain, turned, four-corner, text and window boxes with map following,
// map wrapping, point zoom and shift), cell, opacity, blend and the two tint
// passes. The effect terms come from ComputePictureDrawTerms.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "gamedata/basic_game_data.h"
#include "mapworld/game_map.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_draw_terms.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/system_state.h"
#include "presentation/windows/window_shapes.h"
#include "presentation/windows/window_skin.h"
#include "services/game_globals.h"
#include "services/game_ini.h"

namespace {

// Platform blend codes of the picture blend modes Normal, Add, Subtract,
// Multiply and Invert. The show flags carry four bits and a save any
// int32, so other values index nothing: they draw as Normal.
constexpr int kBlendCodes[] = {Platform::kBlendAlpha, Platform::kBlendAdd, Platform::kBlendSubtract,
                               Platform::kBlendMultiplyAlpha, Platform::kBlendInvertSource};
constexpr int32_t kBlendCodeCount = static_cast<int32_t>(std::size(kBlendCodes));
// From this editor version pictures numbered below 0 darken with the
// screen tone like the map.
constexpr int32_t kToneBaseVersion = 306;
// Before this editor version a turned picture has one scale, and TopCenter
// and BottomCenter pictures turn about their anchor line.
constexpr int32_t kSeparateTurnScaleVersion = 230;
constexpr double kTenthDegreeToRadian = 3.1415926535 / 1800;
constexpr float kTenthDegreeToRadianF = 0.0017453292519444446f;
constexpr int32_t kWholeTurn = 3600;
// Software rendering clamps drawn coordinates to these.
constexpr double kSoftClampX = 20000, kSoftClampY = 16000;
// An unturned picture counts as off the screen only above this line.
constexpr double kOffScreenTop = -10.0;
// A four-corner picture at a whole turn records no box.
constexpr double kNoBox = -10000;
// Rounds of map wrapping (a picture far outside comes back by two maps).
constexpr int kWrapRounds = 2;

bool InBand(int32_t number, int32_t band) {
  switch (band) {
    case kPictureBandBehindMap: return number < -99999;
    case kPictureBandOverGround: return number >= -99999 && number <= -1;
    case kPictureBandNormal: return number >= 0 && number <= 99999;
    case kPictureBandOverWindows: return number > 99999;
    default: return false;
  }
}

// Truncation toward zero that saturates (positions from a save may be any
// double).
int32_t ToInt(double v) {
  if (!(v == v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(std::trunc(v), lo, hi));
}

// Positions, corners and anchor offsets are whole pixels held within this
// bound: far beyond any screen, and small enough that a damaged save's
// values still add and interpolate without overflow.
constexpr double kPositionLimit = 1 << 30;
constexpr int64_t kPositionLimitInt = int64_t{1} << 30;
int64_t Pos(double v) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(v), -kPositionLimit, kPositionLimit));
}

// Coordinates handed to the platform stay within this many game pixels of
// the origin (a zoom or position from a damaged save can reach 1e300): far
// outside any screen, and room left for the pixel scale and cell sizes.
constexpr double kDrawLimit = 1 << 24;
double Drawable(double v) { return v == v ? std::clamp(v, -kDrawLimit, kDrawLimit) : 0.0; }

// The value in force of a pair: v + (from - v) x r / t.
int32_t Cur(int32_t v, int32_t from, int32_t r, int32_t t) {
  return static_cast<int32_t>(v + (int64_t{from} - v) * r / t);
}
// Whole-pixel positions; more frames left than the change has (a damaged
// save) would carry them past the bound.
int64_t Cur(int64_t v, int64_t from, int32_t r, int32_t t) {
  return std::clamp<int64_t>(v + (from - v) * r / t, -kPositionLimitInt, kPositionLimitInt);
}
double CurD(double v, double from, int32_t r, int32_t t) { return v + (from - v) * r / t; }

enum class Side { Start, Half, End };
Side HorizontalSide(int32_t anchor) {
  switch (static_cast<PictureAnchor>(anchor)) {
    case PictureAnchor::Center: case PictureAnchor::TopCenter: case PictureAnchor::BottomCenter: return Side::Half;
    case PictureAnchor::TopRight: case PictureAnchor::BottomRight: return Side::End;
    default: return Side::Start;
  }
}
Side VerticalSide(int32_t anchor) {
  switch (static_cast<PictureAnchor>(anchor)) {
    case PictureAnchor::Center: return Side::Half;
    case PictureAnchor::BottomLeft: case PictureAnchor::BottomRight: case PictureAnchor::BottomCenter: return Side::End;
    default: return Side::Start;
  }
}
double Offset(Side side, double size) { return side == Side::Half ? size / 2 : side == Side::End ? size : 0; }

// One axis of a looping map: how far a map-following picture jumps to stay
// in view (whole map widths), judged by its reference coordinate.
struct WrapAxis {
  bool loops = false;
  int32_t mapPixels = 0;  // the map's size in game pixels
  int32_t screen = 0;     // the drawing size in screen pixels
};
// Total jump in game pixels; ref and the jump are compared in units of
// `unit` pixels per game pixel (the text position is in screen pixels).
int32_t WrapJump(const WrapAxis& axis, double ref, int32_t unit, bool lowInclusive) {
  if (!axis.loops || axis.mapPixels == 0) return 0;
  const int32_t half = (axis.screen - axis.mapPixels) / 2;
  const double low = half < 0 ? 0 : -half;
  int32_t jump = 0;
  for (int round = 0; round < kWrapRounds; ++round) {
    const bool below = lowInclusive ? ref + double(jump) * unit <= low : ref + double(jump) * unit < low;
    if (below) jump += axis.mapPixels;
    if (ref + double(jump) * unit > axis.screen) jump -= axis.mapPixels;
  }
  return jump;
}

}  // namespace

PictureGeometry ComputePictureGeometry(Game_Picture& p) {
  PictureGeometry g;
  if (p.erased || p.notShown) return g;
  g.valid = true;
  if (p.totalFrames < 1) p.totalFrames = 1;
  if (p.erasePending && !p.erased) {
    // A fading picture stands still at its target.
    p.xFrom = p.x, p.yFrom = p.y, p.zoomXFrom = p.zoomX, p.zoomYFrom = p.zoomY, p.angleFrom = p.angle;
    if (p.extras.Held()) p.extras->cornerXFrom = p.extras->cornerX, p.extras->cornerYFrom = p.extras->cornerY;
  }
  const int32_t r = std::max(p.remainingFrames, 0), t = p.totalFrames;
  g.remaining = r;
  g.terms = ComputePictureDrawTerms(p);
  const PictureDrawTerms& e = g.terms;
  // Working copies: whole-pixel positions, and the inputs the effect terms
  // change (the picture's own fields stay as they are).
  const int64_t x = Pos(Pos(p.x) + double(e.offsetX)), xf = Pos(Pos(p.xFrom) + double(e.offsetX));
  const int64_t y = Pos(Pos(p.y) + double(e.offsetY)), yf = Pos(Pos(p.yFrom) + double(e.offsetY));
  const double zx = p.zoomX * e.zoomFactorX + e.zoomAddX, zxf = p.zoomXFrom * e.zoomFactorX + e.zoomAddX;
  const double zy = p.zoomY * e.zoomFactorY + e.zoomAddY, zyf = p.zoomYFrom * e.zoomFactorY + e.zoomAddY;
  const float ea = static_cast<float>(e.extraAngle), eo = static_cast<float>(e.extraOpacity);
  const int32_t angle = ToInt(static_cast<float>(p.angle) + ea), angleFrom = ToInt(static_cast<float>(p.angleFrom) + ea);
  const int32_t opacity = ToInt(static_cast<float>(p.opacity) + eo);
  const int32_t opacityFrom = ToInt(static_cast<float>(p.opacityFrom) + eo);
  g.zoomX = CurD(zx, zxf, r, t);
  g.zoomY = CurD(zy, zyf, r, t);
  g.angle = Cur(angle, angleFrom, r, t);
  g.opacity = Cur(opacity, opacityFrom, r, t);
  g.targetOpacity = opacity;
  const double a = g.angle * kTenthDegreeToRadian;
  const int32_t s = std::max(g_ScreenScale, 1);
  const Side hT = HorizontalSide(p.anchor), vT = VerticalSide(p.anchor);
  const Side hF = HorizontalSide(p.previousAnchor), vF = VerticalSide(p.previousAnchor);
  const bool follow = p.followsMap != 0;
  const int32_t scrollX = follow ? g_Map.scrollX / 4 : 0, scrollY = follow ? g_Map.scrollY / 4 : 0;
  WrapAxis wrapX, wrapY;
  if (follow) {
    p.effectOffsetX = p.effectOffsetY = 0;
    wrapX = {g_Map.loopX != 0, g_Map.Width() * g_TileSize, g_ScreenWidth};
    wrapY = {g_Map.loopY != 0, g_Map.Height() * g_TileSize, g_ScreenHeight};
  }
  const double pz = e.pointZoom;
  // Zoom about the point, then the shift (game pixels).
  auto zoomShiftX = [&](double v) { return v + (v - e.pointX) * (pz - 100) / 100 + e.shiftX; };
  auto zoomShiftY = [&](double v) { return v + (v - e.pointY) * (pz - 100) / 100 + e.shiftY; };
  // The unturned box anchored at the current position, shifted and nothing
  // else: what turned, text and four-corner pictures record.
  auto recordAnchoredBox = [&]() {
    const double w = p.cellWidth * g.zoomX / 100, h = p.cellHeight * g.zoomY / 100;
    g.left = Cur(x, xf, r, t) - Offset(hT, w) + e.shiftX;
    g.top = Cur(y, yf, r, t) - Offset(vT, h) + e.shiftY;
    g.right = g.left + w;
    g.bottom = g.top + h;
  };

  if (p.isText && !p.isWindow) {
    g.kind = PictureGeometry::Kind::Text;
    // The text turns about its origin; placing the origin so turns the text
    // about the centre of its anchored box.
    auto origin = [&](double px, double py, double w, double h, Side hs, Side vs, double* qx, double* qy) {
      const double cx = px - Offset(hs, w) + w / 2, cy = py - Offset(vs, h) + h / 2;
      *qx = cx - (w / 2 * std::cos(a) - h / 2 * std::sin(a));
      *qy = cy - (w / 2 * std::sin(a) + h / 2 * std::cos(a));
    };
    double qx1, qy1, qx0, qy0;
    origin(double(x), double(y), p.cellWidth * zx / 100, p.cellHeight * zy / 100, hT, vT, &qx1, &qy1);
    origin(double(xf), double(yf), p.previousCellWidth * zxf / 100, p.previousCellHeight * zyf / 100, hF, vF, &qx0,
           &qy0);
    g.textX = s * CurD(qx1, qx0, r, t);
    g.textY = s * CurD(qy1, qy0, r, t);
    if (follow) {
      // Wide: a scroll far down a tall map times the screen scale.
      g.textX -= double(int64_t{g_Map.scrollX} * s / 4);
      g.textY -= double(int64_t{g_Map.scrollY} * s / 4);
      const int32_t jx = WrapJump(wrapX, g.textX, s, false), jy = WrapJump(wrapY, g.textY, s, false);
      g.textX += double(jx) * s, g.textY += double(jy) * s;
      p.effectOffsetX += jx, p.effectOffsetY += jy;
    }
    g.textX = g.textX + (g.textX - double(e.pointX) * s) * (pz - 100) / 100 + e.shiftX * s;
    g.textY = g.textY + (g.textY - double(e.pointY) * s) * (pz - 100) / 100 + e.shiftY * s;
    recordAnchoredBox();
  } else if (p.isWindow) {
    g.kind = PictureGeometry::Kind::Window;
    const double w = p.divisionsX * zx / 100, h = p.divisionsY * zy / 100;
    const double wf = p.divisionsX * zxf / 100, hf = p.divisionsY * zyf / 100;
    const double wc = p.divisionsX * g.zoomX / 100, hc = p.divisionsY * g.zoomY / 100;
    const auto anchor = static_cast<PictureAnchor>(p.anchor);
    const double curX = CurD(x - Offset(hT, w), xf - Offset(hF, wf), r, t);
    const double curY = CurD(y - Offset(vT, h), yf - Offset(vF, hf), r, t);
    g.left = std::trunc(curX);
    g.top = std::trunc(curY);
    // The far edges as the windows always placed them: left and top anchors
    // round the size, centred rows do not, and right and bottom anchors
    // end at the position itself.
    switch (hT) {
      case Side::Start: g.right = std::trunc(curX + wc + 0.5); break;
      case Side::End: g.right = Cur(x, xf, r, t); break;
      case Side::Half:
        g.right = anchor == PictureAnchor::Center ? std::trunc(curX + wc) : std::trunc(g.left + wc);
        break;
    }
    switch (anchor) {
      case PictureAnchor::TopLeft: case PictureAnchor::TopRight: g.bottom = std::trunc(curY + hc + 0.5); break;
      case PictureAnchor::TopCenter: g.bottom = std::trunc(g.top + hc); break;
      case PictureAnchor::Center: g.bottom = std::trunc(curY + hc); break;
      default: g.bottom = Cur(y, yf, r, t); break;
    }
    // A skin is put in order; a shape keeps a mirrored box (a negative zoom
    // mirrors it).
    if (p.shape == -1) {
      if (g.right < g.left) std::swap(g.left, g.right);
      if (g.bottom < g.top) std::swap(g.top, g.bottom);
    }
    g.left -= scrollX, g.right -= scrollX, g.top -= scrollY, g.bottom -= scrollY;
    if (follow) {
      const int32_t jx = WrapJump(wrapX, g.left, 1, false), jy = WrapJump(wrapY, g.top, 1, false);
      g.left += jx, g.right += jx, g.top += jy, g.bottom += jy;
      p.effectOffsetX += jx, p.effectOffsetY += jy;
    }
    g.left = zoomShiftX(g.left), g.right = zoomShiftX(g.right);
    g.top = zoomShiftY(g.top), g.bottom = zoomShiftY(g.bottom);
  } else if (p.isTransformed) {
    g.kind = PictureGeometry::Kind::Corners;
    int64_t cx[4], cy[4];
    int64_t sumX = 0, sumY = 0;
    const PictureExtras& c = *std::as_const(p).extras;
    for (size_t i = 0; i < 4; ++i) {
      cx[i] = Cur(Pos(Pos(c.cornerX[i]) + double(e.offsetX)), Pos(Pos(c.cornerXFrom[i]) + double(e.offsetX)), r, t);
      cy[i] = Cur(Pos(Pos(c.cornerY[i]) + double(e.offsetY)), Pos(Pos(c.cornerYFrom[i]) + double(e.offsetY)), r, t);
      sumX += cx[i], sumY += cy[i];
    }
    const int64_t mx = sumX / 4, my = sumY / 4;
    const int64_t pzi = Pos(pz);
    double meanX = 0, meanY = 0;
    for (size_t i = 0; i < 4; ++i) {
      const double u = double(cx[i] - mx), v = double(cy[i] - my);
      const double tx = std::trunc(u * std::cos(a) - v * std::sin(a));
      const double ty = std::trunc(u * std::sin(a) + v * std::cos(a));
      const int64_t X = Pos(double(mx + Pos(tx * g.zoomX / 100) - scrollX));
      const int64_t Y = Pos(double(my + Pos(ty * g.zoomY / 100) - scrollY));
      // Point zoom in whole pixels, then the shift, the sum truncated.
      g.cornerX[i] = std::trunc(double(X + (X - e.pointX) * (pzi - 100) / 100) + e.shiftX);
      g.cornerY[i] = std::trunc(double(Y + (Y - e.pointY) * (pzi - 100) / 100) + e.shiftY);
      meanX += g.cornerX[i], meanY += g.cornerY[i];
    }
    if (follow) {
      // Corners wrap after the point zoom and shift, judged by their mean.
      const int32_t jx = WrapJump(wrapX, std::trunc(meanX / 4), 1, false);
      const int32_t jy = WrapJump(wrapY, std::trunc(meanY / 4), 1, true);
      for (size_t i = 0; i < 4; ++i) g.cornerX[i] += jx, g.cornerY[i] += jy;
      p.effectOffsetX += jx, p.effectOffsetY += jy;
    }
    if (g.angle % kWholeTurn == 0)
      g.left = g.right = g.top = g.bottom = kNoBox;
    else
      recordAnchoredBox();
  } else {
    const double w = p.cellWidth * zx / 100, h = p.cellHeight * zy / 100;
    const double wf = p.previousCellWidth * zxf / 100, hf = p.previousCellHeight * zyf / 100;
    if (angle == angleFrom && angle % kWholeTurn == 0) {
      g.kind = PictureGeometry::Kind::Image;
      const int64_t leftT = x - Pos(Offset(hT, w)), leftF = xf - Pos(Offset(hF, wf));
      const int64_t topT = y - Pos(Offset(vT, h)), topF = yf - Pos(Offset(vF, hf));
      g.left = Cur(leftT, leftF, r, t);
      g.top = Cur(topT, topF, r, t);
      g.right = g.left + p.cellWidth * g.zoomX / 100;
      g.bottom = g.top + p.cellHeight * g.zoomY / 100;
      g.left -= scrollX, g.right -= scrollX, g.top -= scrollY, g.bottom -= scrollY;
      if (follow) {
        const int32_t jx = WrapJump(wrapX, g.left, 1, false), jy = WrapJump(wrapY, g.top, 1, false);
        g.left += jx, g.right += jx, g.top += jy, g.bottom += jy;
        p.effectOffsetX += jx, p.effectOffsetY += jy;
      }
      g.left = zoomShiftX(g.left), g.right = zoomShiftX(g.right);
      g.top = zoomShiftY(g.top), g.bottom = zoomShiftY(g.bottom);
    } else {
      g.kind = PictureGeometry::Kind::TurnedImage;
      const auto anchor = static_cast<PictureAnchor>(p.anchor);
      const bool old = g_DataVersion < kSeparateTurnScaleVersion;
      if (old && (anchor == PictureAnchor::TopCenter || anchor == PictureAnchor::BottomCenter)) {
        // Old data turns these about the middle of their anchor line.
        g.centerX = Cur(x, xf, r, t) + w / 2;
        g.centerY = Cur(y, yf, r, t) - (anchor == PictureAnchor::BottomCenter ? CurD(h, hf, r, t) : 0.0);
      } else {
        const double c1x = x - Offset(hT, w) + w / 2, c1y = y - Offset(vT, h) + h / 2;
        const double c0x = xf - Offset(hF, wf) + wf / 2, c0y = yf - Offset(vF, hf) + hf / 2;
        g.centerX = CurD(c1x, c0x, r, t);
        g.centerY = CurD(c1y, c0y, r, t);
      }
      if (old) {
        // One scale: each state's zoomX, or its zoomY where zoomX is 100.
        const double fT = (zx == 100 ? zy : zx) * pz / 100, fF = (zxf == 100 ? zyf : zxf) * pz / 100;
        g.turnScale = CurD(fT, fF, r, t) * 0.01 * s;
      }
      g.centerX -= scrollX, g.centerY -= scrollY;
      if (follow) {
        const int32_t jx = WrapJump(wrapX, g.centerX, 1, false), jy = WrapJump(wrapY, g.centerY, 1, false);
        g.centerX += jx, g.centerY += jy;
        p.effectOffsetX += jx, p.effectOffsetY += jy;
      }
      g.centerX = zoomShiftX(g.centerX);
      g.centerY = zoomShiftY(g.centerY);
      recordAnchoredBox();
    }
  }
  if (g.kind == PictureGeometry::Kind::Corners) {
    for (size_t i = 0; i < 4; ++i) p.extras->drawnCornerX[i] = g.cornerX[i], p.extras->drawnCornerY[i] = g.cornerY[i];
  }
  p.drawnLeft = g.left, p.drawnRight = g.right, p.drawnTop = g.top, p.drawnBottom = g.bottom;
  if (g.kind == PictureGeometry::Kind::Text) {
    p.textBlock->originX = static_cast<float>(Drawable(g.textX));
    p.textBlock->originY = static_cast<float>(Drawable(g.textY));
  }
  return g;
}

namespace {

// Software rendering keeps drawn coordinates inside tighter bounds.
double SoftX(double v) {
  return g_GameIni.softModeFlag == 1 ? std::clamp(Drawable(v), -kSoftClampX, kSoftClampX) : Drawable(v);
}
double SoftY(double v) {
  return g_GameIni.softModeFlag == 1 ? std::clamp(Drawable(v), -kSoftClampY, kSoftClampY) : Drawable(v);
}
int ScreenInt(double v, int32_t s) { return ToInt(v * s); }

// Draws what the picture shows once, with the blend and tint already set.
void DrawPictureOnce(Game_Picture& p, const PictureGeometry& g, Platform::Handle cell) {
  const int32_t s = std::max(g_ScreenScale, 1);
  switch (g.kind) {
    case PictureGeometry::Kind::Image: {
      if (std::abs(g.right - g.left) < 1.0 || std::abs(g.bottom - g.top) < 1.0) return;
      Platform::DrawImageStretched(ScreenInt(SoftX(g.left), s), ScreenInt(SoftY(g.top), s),
                                   ScreenInt(SoftX(g.right), s), ScreenInt(SoftY(g.bottom), s), cell, true);
      break;
    }
    case PictureGeometry::Kind::TurnedImage: {
      const double cx = SoftX(g.centerX), cy = SoftY(g.centerY);
      if (g_DataVersion < kSeparateTurnScaleVersion) {
        Platform::DrawImageRotatedF(cx * s, cy * s, Drawable(g.turnScale), g.angle * kTenthDegreeToRadian, cell, true,
                                    false, false);
        break;
      }
      const float fx = static_cast<float>(Drawable(g.zoomX * 0.01 * s * g.terms.pointZoom / 100));
      const float fy = static_cast<float>(Drawable(g.zoomY * 0.01 * s * g.terms.pointZoom / 100));
      Platform::DrawImageRotatedFast(static_cast<float>(ScreenInt(cx, s)), static_cast<float>(ScreenInt(cy, s)),
                                     static_cast<float>(p.cellWidth / 2), static_cast<float>(p.cellHeight / 2), fx, fy,
                                     static_cast<float>(g.angle) * kTenthDegreeToRadianF, cell, true, false, false);
      break;
    }
    case PictureGeometry::Kind::Corners: {
      // Corners 1, 2, 4, 3: around the quadrilateral.
      auto X = [&](size_t i) { return static_cast<float>(Drawable(g.cornerX[i]) * s); };
      auto Y = [&](size_t i) { return static_cast<float>(Drawable(g.cornerY[i]) * s); };
      Platform::DrawImageQuad(X(0), Y(0), X(1), Y(1), X(3), Y(3), X(2), Y(2), cell, true);
      break;
    }
    case PictureGeometry::Kind::Text:
      DrawTextBlock(*p.textBlock, true, g.angle * kTenthDegreeToRadian, g.zoomX / 100 * g.terms.pointZoom / 100,
                    g.zoomY / 100 * g.terms.pointZoom / 100);
      break;
    case PictureGeometry::Kind::Window: {
      const double x1 = SoftX(g.left), x2 = SoftX(g.right), y1 = SoftY(g.top), y2 = SoftY(g.bottom);
      if (p.shape == -1) {
        // A skin image smaller than 3 x 3 pixels loads as one cell; reading
        // nine from it ran past the cells. Without nine there is no skin.
        if (p.patternCells.size() < 9) return;
        if (std::abs(x2 - x1) < 1.0 || std::abs(y2 - y1) < 1.0) return;
        DrawWindowSkinPicture(NineCells(p.patternCells.data(), 9), x1, y1, x2, y2, p.cellWidth, p.cellHeight, s,
                              p.tiledWindowSkin != 0, g.angle / 1800.0 * 3.1415926535);
      } else {
        DrawPictureShape(static_cast<PictureShape>(p.shape), p.shapeParameter, p.shapeFilled != 0, x1, y1, x2, y2,
                         s);
      }
      break;
    }
    case PictureGeometry::Kind::None: break;
  }
}

}  // namespace

void Game_Picture::Draw(bool draw) {
  const PictureGeometry g = ComputePictureGeometry(*this);
  if (!g.valid) return;
  const PictureExtras& ex = *std::as_const(*this).extras;
  Platform::Handle cell = Platform::kNoHandle;
  const bool image = g.kind == PictureGeometry::Kind::Image || g.kind == PictureGeometry::Kind::TurnedImage ||
                     g.kind == PictureGeometry::Kind::Corners;
  if (image) {
    int32_t shown = ex.patternAnimInterval > 0 ? ex.patternAnimCurrent : pattern;
    shown = static_cast<int32_t>(std::min<int64_t>(shown, static_cast<int64_t>(patternCells.size())));
    if (shown <= 0) return;
    cell = patternCells[static_cast<size_t>(shown - 1)];
  }
  if (g.opacity <= 0) return;
  if (g.kind == PictureGeometry::Kind::Image) {
    const int32_t s = std::max(g_ScreenScale, 1);
    if (std::min(g.left, g.right) > double(g_ScreenWidth) / s || std::min(g.top, g.bottom) > double(g_ScreenHeight) / s ||
        std::max(g.left, g.right) < 0 || std::max(g.top, g.bottom) < kOffScreenTop)
      return;
  }
  if (!draw) return;
  if (g_MaskScreen.active) {
    if (ex.maskUse == -1 || ex.maskUse == 0) Platform::EnableMaskLayer(false);
    if (ex.maskUse == 1) Platform::EnableMaskLayer(true);
  }
  if (drawMode == 1) Platform::SetSamplingMode(0);
  // While fading out the target opacity falls with the frames left.
  const int32_t shownOpacity =
      erasePending ? static_cast<int32_t>(int64_t{g.targetOpacity} * g.remaining / std::max(totalFrames, 1))
                   : g.opacity;
  lastDrawnOpacity = shownOpacity;
  const int blend = blendMode >= 0 && blendMode < kBlendCodeCount ? kBlendCodes[blendMode] : Platform::kBlendAlpha;
  Platform::SetBlendMode(blend, shownOpacity);
  const int32_t r = g.remaining, t = std::max(totalFrames, 1);
  const int64_t tint[3] = {Cur(tintR, tintFromR, r, t), Cur(tintG, tintFromG, r, t), Cur(tintB, tintFromB, r, t)};
  const int64_t add[3] = {g.terms.colorR, g.terms.colorG, g.terms.colorB};
  int64_t base[3] = {255, 255, 255};
  if (number < 0 && g_DataVersion >= kToneBaseVersion)
    for (size_t i = 0; i < 3; ++i) base[i] = 255 + std::min<int64_t>(0, g_SystemState.tone.current[i]);
  int first[3];
  for (size_t i = 0; i < 3; ++i)
    first[i] = static_cast<int>(std::clamp<int64_t>(base[i] * std::min<int64_t>(255, 255 + tint[i] + add[i]) / 255,
                                                    0, 255));
  Platform::SetDrawTint(first[0], first[1], first[2]);
  // Cut pictures draw a sub-image of the cell made for this draw.
  Platform::Handle shown = cell;
  if (image && ex.cutUsed) shown = Platform::CreateSubImage(ex.cutX, ex.cutY, ex.cutWidth, ex.cutHeight, cell);
  DrawPictureOnce(*this, g, shown);
  // Brightening tints (and positive effect colours) need a second, additive
  // pass.
  const int64_t from[3] = {tintFromR, tintFromG, tintFromB};
  const int64_t to[3] = {tintR, tintG, tintB};
  bool brighten = false;
  for (size_t i = 0; i < 3; ++i) brighten = brighten || to[i] + add[i] > 0 || from[i] + add[i] > 0;
  if (brighten) {
    int second[3];
    for (size_t i = 0; i < 3; ++i) second[i] = static_cast<int>(std::clamp<int64_t>(tint[i] + add[i], 0, 255));
    Platform::SetDrawTint(second[0], second[1], second[2]);
    Platform::SetBlendMode(Platform::kBlendAdd, shownOpacity);
    DrawPictureOnce(*this, g, shown);
  }
  if (shown != cell) Platform::ReleaseHandle(shown);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::SetDrawTint(255, 255, 255);
  if (drawMode == 1) Platform::SetSamplingMode(g_SamplingMode);
}

void DrawPictureBand(int32_t band) {
  if (g_PictureDrawOrderInUse) {
    // The order may be stale after a clear or a load: rebuild before use.
    RebuildPictureDrawOrder();
    for (size_t i = 0; i < g_PictureDrawOrder.size(); ++i) {
      const int32_t number = g_PictureDrawOrder[i];
      if (!InBand(number, band)) continue;
      if (Game_Picture* p = g_PictureList.Find(number)) p->Draw(true);
    }
  } else {
    // Sorted by number: the band is one run of the list.
    auto& list = g_PictureList.pictures;
    for (size_t i = 0; i < list.size(); ++i)
      if (InBand(list[i].number, band)) list[i].Draw(true);
  }
  if (g_MaskScreen.active) Platform::EnableMaskLayer(false);
}
