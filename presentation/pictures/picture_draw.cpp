// Drawing the pictures: the bands by number, and one picture's box, cell,
// opacity, blend and tint. The effect terms (flash, tone, shift, point
// zoom, extra zoom, angle and opacity) enter through PictureEffectTerms.
#include <algorithm>
#include <cmath>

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
// Multiply and Invert.
constexpr int kBlendCodes[] = {Platform::kBlendAlpha, Platform::kBlendAdd, Platform::kBlendSubtract,
                               Platform::kBlendMultiplyAlpha, Platform::kBlendInvertSource};
// From this editor version pictures numbered below 0 darken with the
// screen tone like the map.
constexpr int32_t kToneBaseVersion = 306;
constexpr double kTenthDegreeToRadian = 3.1415926535 / 1800;
// Software rendering clamps drawn coordinates to these.
constexpr double kSoftClampX = 20000, kSoftClampY = 16000;
constexpr double kOffScreenTop = -10.0;

bool InBand(int32_t number, int32_t band) {
  switch (band) {
    case kPictureBandBehindMap: return number < -99999;
    case kPictureBandOverGround: return number >= -99999 && number <= -1;
    case kPictureBandNormal: return number >= 0 && number <= 99999;
    case kPictureBandOverWindows: return number > 99999;
    default: return false;
  }
}

int32_t Cur(int32_t v, int32_t from, int32_t r, int32_t t) {
  return static_cast<int32_t>(v + (int64_t{from} - v) * r / t);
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
// Integer anchor offset (the truncated half of an integer size).
int32_t OffsetInt(Side side, double size) { return static_cast<int32_t>(std::trunc(Offset(side, size))); }

}  // namespace

PictureDrawTerms ComputePictureDrawTerms(const Game_Picture&) { return PictureDrawTerms(); }

PictureGeometry ComputePictureGeometry(Game_Picture& p) {
  PictureGeometry g;
  if (p.erased || p.notShown) return g;
  g.valid = true;
  if (p.totalFrames < 1) p.totalFrames = 1;
  if (p.erasePending && !p.erased) {
    // A fading picture stands still at its target.
    p.xFrom = p.x, p.yFrom = p.y, p.zoomXFrom = p.zoomX, p.zoomYFrom = p.zoomY, p.angleFrom = p.angle;
    p.cornerXFrom = p.cornerX, p.cornerYFrom = p.cornerY;
  }
  const int32_t r = std::max(p.remainingFrames, 0), t = p.totalFrames;
  g.remaining = r;
  g.terms = ComputePictureDrawTerms(p);
  const PictureDrawTerms& e = g.terms;
  const int32_t x = static_cast<int32_t>(p.x), xf = static_cast<int32_t>(p.xFrom);
  const int32_t y = static_cast<int32_t>(p.y), yf = static_cast<int32_t>(p.yFrom);
  const double zx = p.zoomX * e.zoomFactorX, zxf = p.zoomXFrom * e.zoomFactorX;
  const double zy = p.zoomY * e.zoomFactorY, zyf = p.zoomYFrom * e.zoomFactorY;
  g.zoomX = CurD(zx, zxf, r, t);
  g.zoomY = CurD(zy, zyf, r, t);
  g.angle = Cur(p.angle + e.extraAngle, p.angleFrom + e.extraAngle, r, t);
  g.opacity = Cur(p.opacity + e.extraOpacity, p.opacityFrom + e.extraOpacity, r, t);
  const double a = g.angle * kTenthDegreeToRadian;
  const int32_t s = std::max(g_ScreenScale, 1);
  const Side hT = HorizontalSide(p.anchor), vT = VerticalSide(p.anchor);
  const Side hF = HorizontalSide(p.previousAnchor), vF = VerticalSide(p.previousAnchor);
  const int32_t sx = g_Map.scrollX / 4, sy = g_Map.scrollY / 4;
  const double follow = p.followsMap ? 1 : 0;
  if (p.followsMap) p.effectOffsetX = p.effectOffsetY = 0;

  if (p.isText && !p.isWindow) {
    g.kind = PictureGeometry::Kind::Text;
    auto q = [&](double px, double py, double w, double h, Side hs, Side vs, double* qx, double* qy) {
      const double cx = px - Offset(hs, w) + w / 2, cy = py - Offset(vs, h) + h / 2;
      *qx = cx - (w / 2 * std::cos(a) - h / 2 * std::sin(a));
      *qy = cy - (w / 2 * std::sin(a) + h / 2 * std::cos(a));
    };
    double qx1, qy1, qx0, qy0;
    q(x, y, p.cellWidth * zx / 100, p.cellHeight * zy / 100, hT, vT, &qx1, &qy1);
    q(xf, yf, p.previousCellWidth * zxf / 100, p.previousCellHeight * zyf / 100, hF, vF, &qx0, &qy0);
    g.textX = s * CurD(qx1, qx0, r, t) - follow * (g_Map.scrollX * s / 4) + e.shiftX * s;
    g.textY = s * CurD(qy1, qy0, r, t) - follow * (g_Map.scrollY * s / 4) + e.shiftY * s;
    const double w = p.cellWidth * g.zoomX / 100, h = p.cellHeight * g.zoomY / 100;
    g.left = Cur(x, xf, r, t) - Offset(hT, w) - follow * sx + e.shiftX;
    g.top = Cur(y, yf, r, t) - Offset(vT, h) - follow * sy + e.shiftY;
    g.right = g.left + w;
    g.bottom = g.top + h;
  } else if (p.isWindow) {
    g.kind = PictureGeometry::Kind::Window;
    const double w = p.divisionsX * zx / 100, h = p.divisionsY * zy / 100;
    const double wf = p.divisionsX * zxf / 100, hf = p.divisionsY * zyf / 100;
    const double wc = p.divisionsX * g.zoomX / 100, hc = p.divisionsY * g.zoomY / 100;
    auto edges = [&](int32_t v, int32_t vf, double size, double sizeF, double sizeCur, Side side, Side sideF,
                     bool centerRow, double* e1, double* e2) {
      const double c = CurD(v - Offset(side, size), vf - Offset(sideF, sizeF), r, t);
      *e1 = std::trunc(c);
      if (side == Side::Start)
        *e2 = std::trunc(c + sizeCur + 0.5);
      else if (side == Side::End)
        *e2 = Cur(v, vf, r, t);
      else
        *e2 = std::trunc((centerRow ? c : *e1) + sizeCur);
    };
    const bool center = p.anchor == static_cast<int16_t>(PictureAnchor::Center);
    edges(x, xf, w, wf, wc, hT, hF, center, &g.left, &g.right);
    edges(y, yf, h, hf, hc, vT, vF, center, &g.top, &g.bottom);
    if (p.shape == -1) {
      if (g.right < g.left) std::swap(g.left, g.right);
      if (g.bottom < g.top) std::swap(g.top, g.bottom);
    }
    g.left -= follow * sx, g.right -= follow * sx, g.top -= follow * sy, g.bottom -= follow * sy;
    g.left += e.shiftX, g.right += e.shiftX, g.top += e.shiftY, g.bottom += e.shiftY;
  } else if (p.isTransformed) {
    g.kind = PictureGeometry::Kind::Corners;
    double cx[4], cy[4], sumX = 0, sumY = 0;
    for (size_t i = 0; i < 4; ++i) {
      cx[i] = Cur(static_cast<int32_t>(p.cornerX[i]), static_cast<int32_t>(p.cornerXFrom[i]), r, t);
      cy[i] = Cur(static_cast<int32_t>(p.cornerY[i]), static_cast<int32_t>(p.cornerYFrom[i]), r, t);
      sumX += cx[i], sumY += cy[i];
    }
    const double mx = std::trunc(sumX / 4), my = std::trunc(sumY / 4);
    for (size_t i = 0; i < 4; ++i) {
      const double u = cx[i] - mx, v = cy[i] - my;
      const double tx = std::trunc(u * std::cos(a) - v * std::sin(a)), ty = std::trunc(u * std::sin(a) + v * std::cos(a));
      g.cornerX[i] = mx + std::trunc(tx * g.zoomX / 100) - follow * sx + e.shiftX;
      g.cornerY[i] = my + std::trunc(ty * g.zoomY / 100) - follow * sy + e.shiftY;
    }
    const bool wholeTurn = g.angle % 3600 == 0;
    if (wholeTurn) {
      g.left = g.right = g.top = g.bottom = -10000;
    } else {
      const double w = p.cellWidth * g.zoomX / 100, h = p.cellHeight * g.zoomY / 100;
      g.left = mx - w / 2, g.top = my - h / 2, g.right = g.left + w, g.bottom = g.top + h;
    }
  } else {
    const bool turned = !(p.angle == p.angleFrom && p.angle % 3600 == 0) || e.extraAngle % 3600 != 0;
    const double w = p.cellWidth * zx / 100, h = p.cellHeight * zy / 100;
    const double wf = p.previousCellWidth * zxf / 100, hf = p.previousCellHeight * zyf / 100;
    if (!turned) {
      g.kind = PictureGeometry::Kind::Image;
      g.left = Cur(x - OffsetInt(hT, w), xf - OffsetInt(hF, wf), r, t);
      g.top = Cur(y - OffsetInt(vT, h), yf - OffsetInt(vF, hf), r, t);
      g.right = g.left + p.cellWidth * g.zoomX / 100;
      g.bottom = g.top + p.cellHeight * g.zoomY / 100;
      g.left -= follow * sx, g.right -= follow * sx, g.top -= follow * sy, g.bottom -= follow * sy;
      g.left += e.shiftX, g.right += e.shiftX, g.top += e.shiftY, g.bottom += e.shiftY;
    } else {
      g.kind = PictureGeometry::Kind::TurnedImage;
      const double c1x = x - Offset(hT, w) + w / 2, c1y = y - Offset(vT, h) + h / 2;
      const double c0x = xf - Offset(hF, wf) + wf / 2, c0y = yf - Offset(vF, hf) + hf / 2;
      g.centerX = CurD(c1x, c0x, r, t) - follow * sx + e.shiftX;
      g.centerY = CurD(c1y, c0y, r, t) - follow * sy + e.shiftY;
      const double wc = p.cellWidth * g.zoomX / 100, hc = p.cellHeight * g.zoomY / 100;
      g.left = g.centerX - wc / 2, g.top = g.centerY - hc / 2, g.right = g.left + wc, g.bottom = g.top + hc;
    }
  }
  if (g.kind == PictureGeometry::Kind::Corners) {
    for (size_t i = 0; i < 4; ++i) p.drawnCornerX[i] = g.cornerX[i], p.drawnCornerY[i] = g.cornerY[i];
  }
  p.drawnLeft = g.left, p.drawnRight = g.right, p.drawnTop = g.top, p.drawnBottom = g.bottom;
  if (g.kind == PictureGeometry::Kind::Text) {
    p.textBlock.originX = static_cast<float>(g.textX);
    p.textBlock.originY = static_cast<float>(g.textY);
  }
  return g;
}

namespace {

// Draws what the picture shows once, with the blend and tint already set.
void DrawPictureOnce(Game_Picture& p, const PictureGeometry& g, Platform::Handle cell) {
  const int32_t s = std::max(g_ScreenScale, 1);
  switch (g.kind) {
    case PictureGeometry::Kind::Image: {
      if (std::abs(g.right - g.left) < 1.0 || std::abs(g.bottom - g.top) < 1.0) return;
      double l = g.left, tp = g.top, rt = g.right, bt = g.bottom;
      if (g_GameIni.softModeFlag == 1) {
        l = std::clamp(l, -kSoftClampX, kSoftClampX), rt = std::clamp(rt, -kSoftClampX, kSoftClampX);
        tp = std::clamp(tp, -kSoftClampY, kSoftClampY), bt = std::clamp(bt, -kSoftClampY, kSoftClampY);
      }
      Platform::DrawImageStretched(static_cast<int>(l * s), static_cast<int>(tp * s), static_cast<int>(rt * s),
                                   static_cast<int>(bt * s), cell, true);
      break;
    }
    case PictureGeometry::Kind::TurnedImage: {
      const float fx = static_cast<float>(g.zoomX * 0.01 * s * g.terms.pointZoom / 100);
      const float fy = static_cast<float>(g.zoomY * 0.01 * s * g.terms.pointZoom / 100);
      Platform::DrawImageRotatedFast(static_cast<float>(static_cast<int>(g.centerX * s)),
                                     static_cast<float>(static_cast<int>(g.centerY * s)),
                                     static_cast<float>(p.cellWidth / 2), static_cast<float>(p.cellHeight / 2), fx, fy,
                                     static_cast<float>(g.angle * 0.0017453292519444446), cell, true, false, false);
      break;
    }
    case PictureGeometry::Kind::Corners: {
      auto X = [&](size_t i) { return static_cast<float>(g.cornerX[i] * s); };
      auto Y = [&](size_t i) { return static_cast<float>(g.cornerY[i] * s); };
      Platform::DrawImageQuad(X(0), Y(0), X(1), Y(1), X(3), Y(3), X(2), Y(2), cell, true);
      break;
    }
    case PictureGeometry::Kind::Text:
      DrawTextBlock(p.textBlock, true, g.angle * kTenthDegreeToRadian, g.zoomX / 100 * g.terms.pointZoom / 100,
                    g.zoomY / 100 * g.terms.pointZoom / 100);
      break;
    case PictureGeometry::Kind::Window:
      if (p.shape == -1) {
        if (p.patternCells.size() < 9) return;
        if (std::abs(g.right - g.left) < 1.0 || std::abs(g.bottom - g.top) < 1.0) return;
        DrawWindowSkinPicture(NineCells(p.patternCells.data(), 9), g.left, g.top, g.right, g.bottom, p.cellWidth,
                              p.cellHeight, s, p.tiledWindowSkin != 0, g.angle * kTenthDegreeToRadian);
      } else {
        DrawPictureShape(static_cast<PictureShape>(p.shape), p.shapeParameter, p.shapeFilled != 0, g.left, g.top,
                         g.right, g.bottom, s);
      }
      break;
    case PictureGeometry::Kind::None: break;
  }
}

}  // namespace

void Game_Picture::Draw(bool draw) {
  const PictureGeometry g = ComputePictureGeometry(*this);
  if (!g.valid) return;
  Platform::Handle cell = Platform::kNoHandle;
  const bool image = g.kind == PictureGeometry::Kind::Image || g.kind == PictureGeometry::Kind::TurnedImage ||
                     g.kind == PictureGeometry::Kind::Corners;
  if (image) {
    int32_t shown = patternAnimInterval > 0 ? patternAnimCurrent : pattern;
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
    if (maskUse == -1 || maskUse == 0) Platform::EnableMaskLayer(false);
    if (maskUse == 1) Platform::EnableMaskLayer(true);
  }
  if (drawMode == 1) Platform::SetSamplingMode(0);
  const int32_t shownOpacity =
      erasePending ? static_cast<int32_t>(int64_t{opacity} * g.remaining / std::max(totalFrames, 1)) : g.opacity;
  lastDrawnOpacity = shownOpacity;
  const int blend = blendMode >= 0 && blendMode < 5 ? kBlendCodes[blendMode] : Platform::kBlendAlpha;
  Platform::SetBlendMode(blend, shownOpacity);
  const int32_t r = g.remaining, t = std::max(totalFrames, 1);
  const int32_t tint[3] = {Cur(tintR, tintFromR, r, t), Cur(tintG, tintFromG, r, t), Cur(tintB, tintFromB, r, t)};
  const int32_t add[3] = {g.terms.colorR, g.terms.colorG, g.terms.colorB};
  int32_t base[3] = {255, 255, 255};
  if (number < 0 && g_DataVersion >= kToneBaseVersion)
    for (size_t i = 0; i < 3; ++i) base[i] = 255 + std::min<int32_t>(0, g_SystemState.tone.current[i]);
  int32_t first[3];
  for (size_t i = 0; i < 3; ++i) first[i] = base[i] * std::min(255, 255 + tint[i] + add[i]) / 255;
  Platform::SetDrawTint(first[0], first[1], first[2]);
  // Cut pictures draw a sub-image of the cell made for this draw.
  Platform::Handle shown = cell;
  if (image && cutUsed) shown = Platform::CreateSubImage(cutX, cutY, cutWidth, cutHeight, cell);
  DrawPictureOnce(*this, g, shown);
  // Brightening tints need a second, additive pass.
  const bool brighten = tintR + add[0] > 0 || tintG + add[1] > 0 || tintB + add[2] > 0 || tintFromR + add[0] > 0 ||
                        tintFromG + add[1] > 0 || tintFromB + add[2] > 0;
  if (brighten) {
    Platform::SetDrawTint(std::max(0, tint[0] + add[0]), std::max(0, tint[1] + add[1]), std::max(0, tint[2] + add[2]));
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

void ReloadPictureGraphics(int32_t mode) {
  if (mode == 0) return;  // the images kept their pixels
  ReloadAllPictureImages();
}
