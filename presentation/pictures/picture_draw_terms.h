// What one picture draw computes before it touches the platform: the terms
// that running effects add, and the drawn geometry (box, centre, corners or
// text position) that drawing and the mouse-over test share.
#pragma once

#include <array>
#include <cstdint>

#include "presentation/pictures/picture_record.h"

// Terms of the running effects (flash, pulse, tone, blink, shift, shake,
// zoom about a point, extra zoom, zoom wave, extra angle and opacity,
// turning about a point), recomputed on every draw and never stored. The
// neutral values leave a draw unchanged.
struct PictureDrawTerms {
  // Added to the tint of both passes: the first pass darkens by the
  // negative part, the additive pass adds the positive part.
  int32_t colorR = 0, colorG = 0, colorB = 0;
  // Shift and shake, game pixels; added to the drawn box after map following.
  double shiftX = 0, shiftY = 0;
  // Zoom about a point: drawn values move away from (pointX, pointY) by
  // pointZoom percent; pointZoom also scales a turned image and a text.
  int32_t pointX = 0, pointY = 0;
  double pointZoom = 100;
  // Extra zoom (a factor) and the zoom wave (percent added), applied to the
  // target and the start zoom of both axes: zoom * factor + add.
  double zoomFactorX = 1, zoomFactorY = 1;
  double zoomAddX = 0, zoomAddY = 0;
  // Added to angle and start angle (tenths of a degree), and to opacity and
  // start opacity, each sum truncated.
  double extraAngle = 0, extraOpacity = 0;
  // Turning about a point: added to the positions and every corner.
  int32_t offsetX = 0, offsetY = 0;
};
// The terms of a picture this frame. Frame counts that a save can make
// zero (totals, periods) add nothing instead of dividing by zero.
PictureDrawTerms ComputePictureDrawTerms(const Game_Picture& picture);

struct PictureGeometry {
  enum class Kind { None, Image, TurnedImage, Corners, Text, Window };
  bool valid = false;  // false: erased or not shown, nothing computed
  Kind kind = Kind::None;
  PictureDrawTerms terms;
  int32_t remaining = 0;  // max(remainingFrames, 0)
  double zoomX = 100, zoomY = 100;  // current zoom with the effect terms
  int32_t angle = 0, opacity = 0;   // current angle and opacity with the effect terms
  int32_t targetOpacity = 0;        // the target opacity with the effect terms (fading out)
  double left = 0, top = 0, right = 0, bottom = 0;  // drawn box, game pixels
  double centerX = 0, centerY = 0;                  // turned images, game pixels
  double turnScale = 1;                             // turned images of old data: one scale
  std::array<double, 4> cornerX{}, cornerY{};       // four-corner pictures, game pixels
  double textX = 0, textY = 0;                      // text origin, screen pixels
};
// Computes and records (drawn box, corners, text origin, map-wrap offset)
// the geometry.
PictureGeometry ComputePictureGeometry(Game_Picture& picture);
