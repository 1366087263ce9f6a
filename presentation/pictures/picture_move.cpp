// Moving and erasing a shown picture, at once or queued with a delay.
#include <algorithm>
#include <cmath>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "presentation/pictures/picture_effects.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/pictures/picture_record.h"
#include "services/debug_text.h"
#include "services/error_report.h"
#include "services/game_globals.h"

namespace {

// From this editor version an immediate erase also ends the effects and the
// draw-order key.
constexpr int32_t kEraseResetsEffectsVersion = 330;

// A delayed move or erase queues without a text.
void Queue(Game_Picture& p, std::vector<int32_t> ints, PictureWatchKind kind) {
  QueuePictureOperation(p, std::move(ints), std::string(), kind);
}

// The state shown this frame becomes the start of the new change.
void Rebase(Game_Picture& p, bool transformed) {
  // Counts this frame's step before reading the state, so the start values match what is on
  // screen. The floor of -1 is the value MoveTransformed reads as no change running.
  const int32_t r = std::max(p.remainingFrames - g_FrameRatio, -1);
  p.remainingFrames = r;
  if (r <= 0) {
    p.opacityFrom = p.opacity;
    p.zoomXFrom = p.zoomX;
    p.zoomYFrom = p.zoomY;
    // With no frames left the old targets are what is shown, so they become the start values
    // unchanged.
    p.angleFrom = p.angle;
    p.tintFromR = p.tintR, p.tintFromG = p.tintG, p.tintFromB = p.tintB;
    if (transformed) {
      PictureExtras& c = *p.extras;
      c.cornerXFrom = c.cornerX;
      c.cornerYFrom = c.cornerY;
    } else {
      p.xFrom = p.x;
      p.yFrom = p.y;
    }
  } else {
    // The start value moves to target + (start - target) * r / t. With x going from 0 to 100, t =
    // 10 and r = 5, xFrom becomes 50. The minimum of 1 prevents a division by zero.
    const int32_t t = std::max(p.totalFrames, 1);
    p.zoomXFrom = p.zoomX + (p.zoomXFrom - p.zoomX) * r / t;
    p.zoomYFrom = p.zoomY + (p.zoomYFrom - p.zoomY) * r / t;
    // The product is taken in 64 bits so a large difference times r cannot overflow. The division
    // drops the fraction toward zero: target 200, start 0, r = 1, t = 3 gives 134.
    auto step = [&](int32_t target, int32_t from) {
      return target + static_cast<int32_t>(int64_t{from - target} * r / t);
    };
    p.tintFromR = step(p.tintR, p.tintFromR);
    p.tintFromG = step(p.tintG, p.tintFromG);
    p.tintFromB = step(p.tintB, p.tintFromB);
    if (transformed) {
      PictureExtras& c = *p.extras;
      for (size_t i = 0; i < 4; ++i) {
        c.cornerXFrom[i] = std::trunc(c.cornerX[i] + (c.cornerXFrom[i] - c.cornerX[i]) * r / t);
        c.cornerYFrom[i] = std::trunc(c.cornerY[i] + (c.cornerYFrom[i] - c.cornerY[i]) * r / t);
      }
      p.angleFrom = p.angle + static_cast<int32_t>(std::trunc(double(p.angleFrom - p.angle) * r / t));
    } else {
      p.xFrom = std::trunc(p.x + (p.xFrom - p.x) * r / t);
      p.yFrom = std::trunc(p.y + (p.yFrom - p.y) * r / t);
      p.angleFrom = step(p.angle, p.angleFrom);
      p.opacityFrom = step(p.opacity, p.opacityFrom);
    }
  }
  // MoveTransformed places the start rectangle by this anchor, which may differ from the target's.
  p.previousAnchor = p.anchor;
}

// Overwrites only the targets whose argument is not a keep value. Rebase must have run first,
// because it needs the old targets to work out the start values.
void SetMoveTargets(Game_Picture& p, int32_t pattern, int32_t opacity, int32_t blend, int32_t zoomX, int32_t zoomY,
                    int32_t angle, int32_t tint) {
  if (pattern != kPictureKeepValue) p.pattern = pattern;
  if (opacity != kPictureKeepValue) p.opacity = opacity;
  if (blend != kPictureKeepBlend) p.blendMode = blend;
  // One kept zoom keeps both.
  if (zoomX != kPictureKeepValue && zoomY != kPictureKeepValue) p.zoomX = zoomX, p.zoomY = zoomY;
  if (angle != kPictureKeepValue) p.angle = angle;
  // Keeping the tint is a flag bit inside the number, so it is tested with a mask and not by
  // equality.
  if (!(tint & kPictureKeepTint)) PictureTintOffsets(tint, &p.tintR, &p.tintG, &p.tintB);
}

// Patterns count from 1, so with 4 cells pattern 4 passes and 5 is reported. Windows and pictures
// without cells skip the check.
bool MovePatternFits(const Game_Picture& p) {
  const size_t cells = p.patternCells.size();
  if (p.isWindow || cells == 0 || static_cast<int64_t>(cells) >= p.pattern) return true;
  ShowErrorBox(true,
               FormatCatalogText(TranslateText("ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"),
                                 p.number, p.pattern, static_cast<int32_t>(cells)),
               TranslateText("※ディレイが設定されていた場合は、↓の位置とは異なります"), DescribeErrorLocation());
  return false;
}

// Distance from the left edge to the anchor: for a width of 200, Center gives 100 and TopRight
// 200. Left anchors and unknown values give 0.
double AnchorOffsetX(int32_t anchor, double w) {
  switch (static_cast<PictureAnchor>(anchor)) {
    case PictureAnchor::Center: case PictureAnchor::TopCenter: case PictureAnchor::BottomCenter: return w / 2;
    case PictureAnchor::TopRight: case PictureAnchor::BottomRight: return w;
    default: return 0;
  }
}
double AnchorOffsetY(int32_t anchor, double h) {
  switch (static_cast<PictureAnchor>(anchor)) {
    case PictureAnchor::Center: return h / 2;
    case PictureAnchor::BottomLeft: case PictureAnchor::BottomRight: case PictureAnchor::BottomCenter: return h;
    default: return 0;
  }
}

}  // namespace

// Relative shifts each start corner by px, py. Otherwise the shape is kept and its centre goes to
// px, py.
void PictureExtras::PlaceCorners(int32_t px, int32_t py, bool relative) {
  if (relative) {
    for (size_t i = 0; i < 4; ++i) cornerX[i] = cornerXFrom[i] + px, cornerY[i] = cornerYFrom[i] + py;
    return;
  }
  // Start corners at x 0, 100, 0, 100 have their centre at 50, so px = 200 puts them at 150, 250,
  // 150, 250.
  double sumX = 0, sumY = 0;
  for (size_t i = 0; i < 4; ++i) sumX += cornerXFrom[i], sumY += cornerYFrom[i];
  const double cx = std::trunc(sumX / 4), cy = std::trunc(sumY / 4);
  for (size_t i = 0; i < 4; ++i) cornerX[i] = cornerXFrom[i] + (px - cx), cornerY[i] = cornerYFrom[i] + (py - cy);
}

void Game_Picture::Move(int32_t px, int32_t py, int32_t newPattern, int32_t newOpacity, int32_t blend, int32_t frames,
                        int32_t newZoomX, int32_t newZoomY, int32_t newAngle, int32_t tint, int32_t delay,
                        bool relative) {
  if (delay >= 1) {
    // The arguments are queued as given, keep values and the relative flag included, so nothing is
    // resolved against the present position here.
    Queue(*this, {delay, static_cast<int32_t>(PictureOpType::Move), px, py, newPattern, newOpacity, blend, frames,
                  newZoomX, newZoomY, newAngle, tint, relative ? 1 : 0},
          PictureWatchKind::Move);
    return;
  }
  // Must come before the new targets: a relative move adds to the refreshed xFrom. Halfway from 0
  // to 100, a relative 10 aims at 60, not 110.
  Rebase(*this, isTransformed != 0);
  if (!isTransformed) {
    x = px + (relative ? xFrom : 0);
    y = py + (relative ? yFrom : 0);
  } else {
    extras->PlaceCorners(px, py, relative);
  }
  SetMoveTargets(*this, newPattern, newOpacity, blend, newZoomX, newZoomY, newAngle, tint);
  if (isText) {
    int32_t width = 0, height = 0;
    MeasureTextBlock(*textBlock, &width, &height);
    cellWidth = width;
    cellHeight = height;
  } else if (!MovePatternFits(*this)) {
    return;
  }
  StartChange(frames);
}

// c holds four x, y pairs in the order top left, top right, bottom left, bottom right.
void Game_Picture::MoveTransformed(const std::array<int32_t, 8>& c, int32_t newPattern, int32_t newOpacity,
                                   int32_t blend, int32_t frames, int32_t newZoomX, int32_t newZoomY,
                                   int32_t newAngle, int32_t tint, int32_t delay, bool relative) {
  if (delay >= 1) {
    std::vector<int32_t> ints = {delay, static_cast<int32_t>(PictureOpType::MoveTransformed)};
    ints.insert(ints.end(), c.begin(), c.end());
    ints.insert(ints.end(), {newPattern, newOpacity, blend, frames, newZoomX, newZoomY, newAngle, tint, relative ? 1 : 0});
    Queue(*this, std::move(ints), PictureWatchKind::Move);
    return;
  }
  // Texts and windows take only the first corner as their position. The delay has been dealt with
  // above, so 0 is passed.
  if (isText || isWindow) {
    Move(c[0], c[1], newPattern, newOpacity, blend, frames, newZoomX, newZoomY, newAngle, tint, 0, relative);
    return;
  }
  const bool converted = !isTransformed;
  // The four corners are held in the extras.
  if (converted && !MayMakePictureExtras(*this)) return;
  if (converted) {
    // The rectangle the picture occupies now.
    const double wT = cellWidth * zoomX / 100, hT = cellHeight * zoomY / 100;
    const double l1 = x - AnchorOffsetX(anchor, wT), v1 = y - AnchorOffsetY(anchor, hT);
    double left = l1, top = v1, zx = zoomX, zy = zoomY;
    // A change is still running, so the rectangle lies between the start one, with its own cell
    // size, zoom and anchor, and the target one.
    if (remainingFrames != -1) {
      const double wF = previousCellWidth * zoomXFrom / 100, hF = previousCellHeight * zoomYFrom / 100;
      const double l0 = xFrom - AnchorOffsetX(previousAnchor, wF), v0 = yFrom - AnchorOffsetY(previousAnchor, hF);
      const double r = remainingFrames, t = std::max(totalFrames, 1);
      left = l1 + (l0 - l1) * r / t;
      top = v1 + (v0 - v1) * r / t;
      zx = CurrentZoomX();
      zy = CurrentZoomY();
    }
    // At scale 1 the right and bottom edges round to the nearest pixel: left 10 plus 33 at 50% is
    // 26.5, which becomes 27. At other scales it becomes 26.
    const double e = g_ScreenScale == 1 ? 0.5 : 0.0;
    const double l = std::trunc(left), tp = std::trunc(top);
    const double rt = std::trunc(left + cellWidth * zx / 100 + e), bt = std::trunc(top + cellHeight * zy / 100 + e);
    extras->cornerX = extras->cornerXFrom = {l, rt, l, rt};
    extras->cornerY = extras->cornerYFrom = {tp, tp, bt, bt};
  }
  const auto keptX = extras->cornerXFrom, keptY = extras->cornerYFrom;
  // Still needed after a conversion for the zoom, angle and tint starts; the corners just measured
  // are put back afterwards.
  Rebase(*this, true);
  if (converted) extras->cornerXFrom = keptX, extras->cornerYFrom = keptY;
  // Unlike PlaceCorners, every corner gets its own target, or its own offset when relative.
  for (size_t i = 0; i < 4; ++i) {
    extras->cornerX[i] = c[2 * i] + (relative ? extras->cornerXFrom[i] : 0);
    extras->cornerY[i] = c[2 * i + 1] + (relative ? extras->cornerYFrom[i] : 0);
  }
  SetMoveTargets(*this, newPattern, newOpacity, blend, newZoomX, newZoomY, newAngle, tint);
  if (!MovePatternFits(*this)) return;
  StartChange(frames);
  // Set only once the pattern check has passed, so a refused move leaves the flag as it was.
  isTransformed = 1;
}

void Game_Picture::Erase(int32_t frames, int32_t delay, int32_t tint) {
  if (delay >= 1) {
    Queue(*this, {delay, static_cast<int32_t>(PictureOpType::Erase), frames, tint}, PictureWatchKind::Delete);
    return;
  }
  // An erase already under way keeps its own duration and tint; a second one changes nothing.
  if (erasePending) return;
  StartChange(frames);
  // The current tint must be saved as the start before the new one overwrites it.
  tintFromR = tintR, tintFromG = tintG, tintFromB = tintB;
  if (!(tint & kPictureKeepTint)) PictureTintOffsets(tint, &tintR, &tintG, &tintB);
  erasePending = 1;
  if (frames < 1) {
    // The filter copy belongs to the picture and not to the image cache, so the picture has to
    // give it up itself.
    DropFilterCopy();
    erased = 1;
    graphicHandle = 0;
    // The shared image is only marked here. Passing the number lets the release pass disregard
    // this picture while it is erased but still listed; another picture showing the image keeps
    // it.
    MarkPictureImageForRelease(fileName, kPictureImageReleaseByPicture, number);
    if (g_DataVersion >= kEraseResetsEffectsVersion) {
      // Every effect ends with the picture, its settled values too: an
      // erase that only stopped the running changes left the shift, the
      // colour tone and the point zoom in place, so "erase, then show the
      // same number" in one frame brought the new picture back shifted or
      // tinted.
      ApplyEffect(PictureEffect::ResetEffects, 0, 0, 0, 0);
      // With key 0 the picture sorts by number among the others with key 0.
      drawOrderKey = 0;
    }
  }
}
