// Showing a picture: images, screenshots, window skins and shapes (Show),
// texts (ShowText) and images on four free corners (ShowTransformed), at
// once or queued with a delay.
#include <algorithm>
#include <cmath>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "platform/graphics.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/pictures/picture_movie.h"
#include "presentation/pictures/picture_record.h"
#include "presentation/pictures/picture_source_names.h"
#include "presentation/system_state.h"
#include "services/debug_text.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/path_utils.h"

namespace {

// The screenshot request and the picture text speed live in system
// variables 123 (draw mode) and 11 (text speed).
constexpr int32_t kSysPictureTextSpeed = 11;

int32_t PictureDrawModeSetting() { return std::clamp(g_SystemState.Value(kSysPictureSetting), 0, 1); }

// The divisions rules of an image show; false when the show is refused (the
// picture is then marked erased).
bool CheckDivisions(Game_Picture& p, int32_t* dx, int32_t* dy) {
  if (*dx < 1 || *dy < 1) {
    if (g_TestPlay)
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"),
                                     p.number, *dx, *dy),
                   TranslateText("ディレイを使用していた場合は↓と位置が変わることがあります"), DescribeErrorLocation());
    *dx = std::max(*dx, 1);
    *dy = std::max(*dy, 1);
  }
  // 64-bit: 65536 x 65536 cells must not wrap to 0 and pass the limit.
  const int64_t cells = int64_t{*dx} * *dy;
  if (cells >= kPictureMaxCells) {
    ShowErrorBox(true,
                 FormatCatalogText(TranslateText("【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"), p.number,
                                   *dx, *dy),
                 TranslateText("このピクチャは表示されません。分割数は1万個以内にしてください！"), DescribeErrorLocation());
    p.erased = 1;
    return false;
  }
  if (!MayMakePictureCells(cells)) {
    p.erased = 1;
    return false;
  }
  return true;
}

// Map following of a show's position (flags bit 8).
void ApplyMapFollowing(Game_Picture& p, int32_t flags, bool relative, int32_t* px, int32_t* py, int count = 1) {
  const int32_t sx = g_Map.scrollX / 4, sy = g_Map.scrollY / 4;
  if (flags & kPictureFlagFollowsMap) {
    if (!(relative && p.followsMap))
      for (int i = 0; i < count; ++i) px[i] += sx, py[i] += sy;
    p.followsMap = 1;
  } else if (p.followsMap) {
    p.followsMap = 0;
    if (relative)
      for (int i = 0; i < count; ++i) px[i] -= sx, py[i] -= sy;
  }
}

// Start values that continue the running change (r frames of t left).
void ContinueChange(Game_Picture& p, int32_t r, bool plainPosition, bool keepOpacityStart) {
  const int32_t t = std::max(p.totalFrames, 1);
  if (r > 0) {
    if (plainPosition) {
      p.xFrom = std::trunc(p.x + (p.xFrom - p.x) * r / t);
      p.yFrom = std::trunc(p.y + (p.yFrom - p.y) * r / t);
    }
    p.zoomXFrom = p.zoomX + (p.zoomXFrom - p.zoomX) * r / t;
    p.zoomYFrom = p.zoomY + (p.zoomYFrom - p.zoomY) * r / t;
    p.angleFrom = p.angle + static_cast<int32_t>(std::trunc(double(p.angleFrom - p.angle) * r / t));
    p.tintFromR = p.tintR + static_cast<int32_t>(int64_t{p.tintFromR - p.tintR} * r / t);
    p.tintFromG = p.tintG + static_cast<int32_t>(int64_t{p.tintFromG - p.tintG} * r / t);
    p.tintFromB = p.tintB + static_cast<int32_t>(int64_t{p.tintFromB - p.tintB} * r / t);
  } else {
    if (plainPosition) {
      p.xFrom = p.x;
      p.yFrom = p.y;
    }
    if (!keepOpacityStart) p.opacityFrom = p.opacity;
    p.zoomXFrom = p.zoomX;
    p.zoomYFrom = p.zoomY;
    p.angleFrom = p.angle;
    p.tintFromR = p.tintR;
    p.tintFromG = p.tintG;
    p.tintFromB = p.tintB;
  }
}

// The current corners become the start corners (truncated).
void ContinueCorners(Game_Picture& p, int32_t r) {
  const int32_t t = std::max(p.totalFrames, 1);
  PictureExtras& c = *p.extras;
  for (size_t i = 0; i < 4; ++i) {
    if (r > 0) {
      c.cornerXFrom[i] = std::trunc(c.cornerX[i] + (c.cornerXFrom[i] - c.cornerX[i]) * r / t);
      c.cornerYFrom[i] = std::trunc(c.cornerY[i] + (c.cornerYFrom[i] - c.cornerY[i]) * r / t);
    } else {
      c.cornerXFrom[i] = c.cornerX[i];
      c.cornerYFrom[i] = c.cornerY[i];
    }
  }
}

// A picture whose anchor changes starts its change where it is drawn now:
// the start position moves by the difference of the two anchor points.
void ConvertStartToAnchor(Game_Picture& p, int32_t newAnchor) {
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  PictureAnchorPoint(p.previousAnchor, p.cellWidth, p.cellHeight, &ax, &ay);
  PictureAnchorPoint(newAnchor, p.cellWidth, p.cellHeight, &bx, &by);
  p.xFrom -= std::trunc((ax - bx) * p.zoomXFrom / 100);
  p.yFrom -= std::trunc((ay - by) * p.zoomYFrom / 100);
}

// Targets of a show: pattern, opacity, blend, zoom, angle, anchor, tint.
void SetShowTargets(Game_Picture& p, int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX, int32_t zoomY,
                    int32_t angle, int32_t anchor, int32_t tint) {
  if (pattern != kPictureKeepValue) p.pattern = pattern;
  if (opacity != kPictureKeepValue) p.opacity = opacity;
  if (blend != kPictureKeepBlend) p.blendMode = blend;
  if (zoomX != kPictureKeepValue) p.zoomX = zoomX;
  if (zoomY != kPictureKeepValue) p.zoomY = zoomY;
  if (angle != kPictureKeepValue) p.angle = angle;
  p.anchor = static_cast<int16_t>(anchor);
  if (!(tint & kPictureKeepTint)) PictureTintOffsets(tint, &p.tintR, &p.tintG, &p.tintB);
}

void FreshStartTint(Game_Picture& p, int32_t tint) {
  if (!(tint & kPictureKeepTint)) PictureTintOffsets(tint, &p.tintFromR, &p.tintFromG, &p.tintFromB);
}

// Pattern check of an image picture; false after the report.
bool PatternFits(const Game_Picture& p) {
  if (p.isText || p.isWindow) return true;
  const size_t cells = p.patternCells.size();
  if (cells == 0 || static_cast<int64_t>(cells) >= p.pattern) return true;
  ShowErrorBox(true,
               FormatCatalogText(TranslateText("ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"),
                                 p.number, p.pattern, static_cast<int32_t>(cells)),
               TranslateText("※ディレイが設定されていた場合は、↓の位置とは異なります"), DescribeErrorLocation());
  return false;
}

// Reads the shape keyword of a window-kind source; false when the name is
// no keyword (reported).
bool ApplyShapeName(Game_Picture& p, const std::string& name) {
  const PictureShapeName parsed = ParsePictureShapeName(name);
  if (!parsed.recognised) {
    ShowErrorBox(true, TranslateText("[ピクチャ表示]対応する図形モードがありません　＞　") + name,
                 TranslateText("選択例一覧=>[<SQUARE><LINE><TRI-?\?>(?\?=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                 DescribeErrorLocation());
    return false;
  }
  p.shape = parsed.shape;
  if (!parsed.directionValid)
    ShowErrorBox(true, TranslateText("[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです"), name,
                 DescribeErrorLocation());
  if (parsed.hasParameter) p.shapeParameter = parsed.parameter;
  p.shapeFilled = parsed.filled ? 1 : 0;
  return true;
}

// The image source of kind Show (and of ShowTransformed): plain names, cut
// prefixes and screenshot keywords. False when the show is refused.
bool LoadImageSource(Game_Picture& p, int32_t dx, int32_t dy, std::string* name) {
  if (HasPictureCutPrefix(*name)) {
    const PictureCutName cut = ParsePictureCutName(*name);
    p.extras->cutUsed = 1;
    p.extras->cutX = cut.x;
    p.extras->cutWidth = cut.width;
    p.extras->cutY = cut.y;
    p.extras->cutHeight = cut.height;
    *name = cut.rest;
  }
  if (name->starts_with(kScreenshotKeyword)) {
    p.screenshotKind = kPictureScreenshot;
    g_PictureScreenshots.screen.requested = 1;
    if (CapturePictureScreenshot(kPictureScreenshot) == 1) ReloadImageFileEverywhere(*name);
    p.LoadSource(dx, dy, *name);
  } else if (name->starts_with(kMapScreenshotKeyword)) {
    // The map screenshot is the picture's kind too, and the next drawn
    // frame's map view is captured for it; until one exists, the screen
    // as drawn now stands in.
    p.screenshotKind = kPictureMapScreenshot;
    if (g_PictureScreenshots.map.graphic == -1) CapturePictureScreenshot(kPictureMapScreenshot);
    g_PictureScreenshots.map.requested = 1;
    if (!p.LoadSource(dx, dy, *name)) {
      p.erased = 1;
      return false;
    }
  } else if (!p.LoadSource(dx, dy, *name)) {
    p.erased = 1;
    return false;
  }
  if (std::as_const(p).extras->cutUsed == 1) {
    const int32_t cw = p.cellWidth, ch = p.cellHeight;
    p.extras->cutX = std::min(p.extras->cutX, cw - 1);
    p.extras->cutY = std::min(p.extras->cutY, ch - 1);
    PictureExtras& cut = *p.extras;
    cut.cutWidth = static_cast<int32_t>(std::min<int64_t>(cut.cutWidth, std::max<int64_t>(int64_t{cw} - cut.cutX, 1)));
    cut.cutHeight =
        static_cast<int32_t>(std::min<int64_t>(cut.cutHeight, std::max<int64_t>(int64_t{ch} - cut.cutY, 1)));
    p.cellWidth = std::min(cw, p.extras->cutWidth);
    p.cellHeight = std::min(ch, p.extras->cutHeight);
  }
  return true;
}

// The source changes: the old image may be released, the new one is kept.
void TakeSourceName(Game_Picture& p, const std::string& name) {
  if (p.fileName != name) MarkPictureImageForRelease(p.previousFileName, kPictureImageReleaseByPicture, p.number);
  p.fileName = name;
  p.previousFileName = p.fileName;
  MarkPictureImageForRelease(p.fileName, kPictureImageCancel);
}

}  // namespace

bool Game_Picture::Show(int32_t dx, int32_t dy, int32_t px, int32_t py, int32_t newPattern, int32_t newOpacity,
                        int32_t flags, int32_t frames, int32_t newZoomX, int32_t newZoomY, int32_t newAngle,
                        int32_t newAnchor, int32_t tint, int32_t delay, bool relative, PictureOpType kind,
                        std::string sourceName) {
  const bool windowKind = kind == PictureOpType::ShowWindow;
  if (delay >= 1) {
    if (!CheckPictureFile(sourceName)) return true;
    return QueuePictureOperation(*this,
                                 {delay, static_cast<int32_t>(kind), dx, dy, px, py, newPattern, newOpacity, flags,
                                  frames, newZoomX, newZoomY, newAngle, newAnchor, tint, relative ? 1 : 0},
                                 std::move(sourceName), PictureWatchKind::New);
  }
  if (!MayShowPictureStrings(*this, ShownNameBytes(*this, sourceName))) return false;
  // A cut and a movie's settings are held in the extras (the names are
  // looked at only when the budget is reached: plain shows stay as fast).
  if (!extras.Held() && PictureExtrasFull() && (HasPictureCutPrefix(sourceName) || IsMovieFileName(sourceName)) &&
      !MayMakePictureExtras(*this))
    return false;
  erased = 0;
  notShown = 0;
  erasePending = 0;
  isText = 0;
  isWindow = windowKind ? 1 : 0;
  shapeFilled = 1;
  screenshotKind = -1;
  if (extras.Held()) extras->cutUsed = 0;
  DropFilterCopy();
  drawMode = PictureDrawModeSetting();
  if (!windowKind && !CheckDivisions(*this, &dx, &dy)) return true;
  ApplyMapFollowing(*this, flags, relative, &px, &py);
  tiledWindowSkin = (flags & kPictureFlagTiledSkin) ? 1 : 0;
  const int32_t blend = flags & 0xF;
  const bool hadGraphic = graphicHandle != 0;

  if (windowKind) {
    isTransformed = 0;
    if (!sourceName.starts_with("<")) {
      if (!LoadSource(3, 3, sourceName)) {
        erased = 1;
        return true;
      }
    } else if (!ApplyShapeName(*this, sourceName)) {
      erased = 1;
      return true;
    }
    divisionsX = dx;
    divisionsY = dy;
  } else if (!LoadImageSource(*this, dx, dy, &sourceName)) {
    return true;
  }
  // A movie always starts from its beginning, also when the cache served it.
  RestartMovieFromBeginning(graphicHandle);

  if (fileName != sourceName && isTransformed) {
    // Back to a plain picture, continuing from the centre of its corners.
    isTransformed = 0;
    ContinueCorners(*this, remainingFrames);
    double sumX = 0, sumY = 0;
    for (size_t i = 0; i < 4; ++i) sumX += extras->cornerXFrom[i], sumY += extras->cornerYFrom[i];
    x = xFrom = sumX / 4;
    y = yFrom = sumY / 4;
  }
  TakeSourceName(*this, sourceName);

  const int32_t r = std::max(remainingFrames - g_FrameRatio, -1);
  remainingFrames = r;
  if (!isTransformed) {
    ContinueChange(*this, r, true, r > 0);
    previousAnchor = anchor;
    x = px + (relative ? xFrom : 0);
    y = py + (relative ? yFrom : 0);
    if (hadGraphic) ConvertStartToAnchor(*this, newAnchor);
  } else {
    ContinueCorners(*this, r);
    ContinueChange(*this, r, false, r > 0);
    extras->PlaceCorners(px, py, relative);
  }
  SetShowTargets(*this, newPattern, newOpacity, blend, newZoomX, newZoomY, newAngle, newAnchor, tint);
  if (!hadGraphic) {
    angleFrom = angle;
    opacityFrom = 0;
    xFrom = px;
    yFrom = py;
    zoomXFrom = zoomX;
    zoomYFrom = zoomY;
    FreshStartTint(*this, tint);
  }
  previousAnchor = anchor;
  previousCellWidth = cellWidth;
  previousCellHeight = cellHeight;
  if (!PatternFits(*this)) return true;
  StartChange(frames);
  effectOffsetX = effectOffsetY = 0;
  return true;
}

bool Game_Picture::ShowText(int32_t px, int32_t py, int32_t newPattern, int32_t newOpacity, int32_t flags,
                            int32_t frames, int32_t newZoomX, int32_t newZoomY, int32_t newAngle, int32_t newAnchor,
                            int32_t tint, int32_t delay, bool relative, std::string text) {
  if (delay >= 1)
    return QueuePictureOperation(*this,
                                 {delay, static_cast<int32_t>(PictureOpType::ShowText), px, py, newPattern, newOpacity,
                                  flags, frames, newZoomX, newZoomY, newAngle, newAnchor, tint, relative ? 1 : 0},
                                 std::move(text), PictureWatchKind::New);
  // Each picture keeps its own text: a range of a long text is counted
  // whole, picture by picture.
  if (!MayShowPictureStrings(*this, ShownTextBytes(text))) return false;
  erased = 0;
  notShown = 0;
  erasePending = 0;
  isText = 1;
  isWindow = 0;
  shape = -1;
  shapeFilled = 1;
  DropFilterCopy();
  screenshotKind = -1;
  if (extras.Held()) extras->cutUsed = 0;
  drawMode = PictureDrawModeSetting();
  ApplyMapFollowing(*this, flags, relative, &px, &py);
  textBlock->showAtOnce = false;
  textBlock->keepsLayout = true;
  textBlock->sourceText = std::move(text);
  textBlock->restartedSource.clear();
  textBlock->nearestSampling = drawMode;
  textBlock->errorMapEvent = g_CurrentEventId;
  textBlock->errorCommonEvent = g_CurrentCommonEventId;
  textBlock->errorLine = g_CurrentLine;
  if (!previousFileName.empty()) MarkPictureImageForRelease(previousFileName, kPictureImageRelease);
  previousFileName.clear();
  fileName.clear();
  graphicHandle = 0;
  patternCells.clear();
  const int32_t r = std::max(remainingFrames - g_FrameRatio, -1);
  ContinueChange(*this, r, true, r > 0);
  if (r <= 0) opacityFrom = 0;
  previousAnchor = anchor;
  x = px + (relative ? xFrom : 0);
  y = py + (relative ? yFrom : 0);
  SetShowTargets(*this, newPattern, newOpacity, flags & 0xF, newZoomX, newZoomY, newAngle, newAnchor, tint);
  // A text picture fades in every time it is shown.
  angleFrom = angle;
  opacityFrom = 0;
  xFrom = px;
  yFrom = py;
  zoomXFrom = zoomX;
  zoomYFrom = zoomY;
  FreshStartTint(*this, tint);
  previousAnchor = anchor;
  StartChange(frames);
  textBlock->originX = static_cast<float>(xFrom);
  textBlock->originY = static_cast<float>(yFrom);
  textBlock->speed = textBlock->baseSpeed = g_SystemState.Value(kSysPictureTextSpeed);
  int32_t width = 0, height = 0;
  MeasureTextBlock(*textBlock, &width, &height);
  cellWidth = previousCellWidth = width;
  cellHeight = previousCellHeight = height;
  effectOffsetX = effectOffsetY = 0;
  return true;
}

bool Game_Picture::ShowTransformed(int32_t dx, int32_t dy, const std::array<int32_t, 8>& corners, int32_t newPattern,
                                   int32_t newOpacity, int32_t flags, int32_t frames, int32_t newZoomX,
                                   int32_t newZoomY, int32_t newAngle, int32_t newAnchor, int32_t tint, int32_t delay,
                                   bool relative, std::string sourceName) {
  if (delay >= 1) {
    if (!CheckPictureFile(sourceName)) return true;
    std::vector<int32_t> ints = {delay, static_cast<int32_t>(PictureOpType::ShowTransformed), dx, dy};
    ints.insert(ints.end(), corners.begin(), corners.end());
    ints.insert(ints.end(), {newPattern, newOpacity, flags, frames, newZoomX, newZoomY, newAngle, newAnchor, tint,
                             relative ? 1 : 0});
    return QueuePictureOperation(*this, std::move(ints), std::move(sourceName), PictureWatchKind::New);
  }
  if (!MayShowPictureStrings(*this, ShownNameBytes(*this, sourceName))) return false;
  // The four corners are held in the extras.
  if (!MayMakePictureExtras(*this)) return false;
  erased = notShown = erasePending = isText = isWindow = 0;
  shape = -1;
  screenshotKind = -1;
  if (extras.Held()) extras->cutUsed = 0;
  drawMode = PictureDrawModeSetting();
  if (!isTransformed) {
    extras->cornerX = {drawnLeft, drawnRight, drawnLeft, drawnRight};
    extras->cornerY = {drawnTop, drawnTop, drawnBottom, drawnBottom};
  }
  if (!CheckDivisions(*this, &dx, &dy)) return true;
  int32_t cx[4], cy[4];
  for (int i = 0; i < 4; ++i) cx[i] = corners[static_cast<size_t>(2 * i)], cy[i] = corners[static_cast<size_t>(2 * i + 1)];
  ApplyMapFollowing(*this, flags, relative, cx, cy, 4);
  const bool hadGraphic = graphicHandle != 0;
  DropFilterCopy();
  if (!LoadImageSource(*this, dx, dy, &sourceName)) return true;
  TakeSourceName(*this, sourceName);
  const int32_t r = std::max(remainingFrames - g_FrameRatio, -1);
  remainingFrames = r;
  ContinueCorners(*this, r);
  ContinueChange(*this, r, false, r > 0);
  previousAnchor = anchor;
  for (size_t i = 0; i < 4; ++i) {
    extras->cornerX[i] = cx[i] + (relative ? extras->cornerXFrom[i] : 0);
    extras->cornerY[i] = cy[i] + (relative ? extras->cornerYFrom[i] : 0);
  }
  // The plain position follows the anchor too: a turned four-corner
  // picture records its box anchored there.
  if (hadGraphic) ConvertStartToAnchor(*this, newAnchor);
  // From editor version 312 on the corners alone place the picture.
  const bool cornersOnly = g_DataVersion >= 312;
  SetShowTargets(*this, newPattern, newOpacity, flags & 0xF, cornersOnly ? 100 : newZoomX,
                 cornersOnly ? 100 : newZoomY, cornersOnly ? 0 : newAngle, newAnchor, tint);
  if (!hadGraphic) {
    for (size_t i = 0; i < 4; ++i)
      extras->cornerX[i] = extras->cornerXFrom[i] = cx[i], extras->cornerY[i] = extras->cornerYFrom[i] = cy[i];
    zoomXFrom = zoomX;
    zoomYFrom = zoomY;
    angleFrom = newAngle == kPictureKeepValue ? 0 : newAngle;
    opacityFrom = 0;
    FreshStartTint(*this, tint);
  }
  previousAnchor = anchor;
  previousCellWidth = cellWidth;
  previousCellHeight = cellHeight;
  if (!PatternFits(*this)) return true;
  isTransformed = 1;
  effectOffsetX = effectOffsetY = 0;
  StartChange(frames);
  return true;
}
