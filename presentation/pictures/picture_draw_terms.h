// What one picture draw computes before it touches the platform: the terms
// that running effects add, and the drawn geometry (box, centre, corners or
// text position) that drawing and the mouse-over test share.
#pragma once

#include <array>
#include <cstdint>

#include "presentation/pictures/picture_record.h"

// Terms of the running effects; the neutral values leave a draw unchanged.
struct PictureDrawTerms {
  int32_t colorR = 0, colorG = 0, colorB = 0;  // added to the tint (flash, pulse, tone, blink)
  double shiftX = 0, shiftY = 0;               // shift and shake
  double pointZoom = 100;                      // zoom about a point
  double zoomFactorX = 1, zoomFactorY = 1;     // extra zoom and zoom wave
  int32_t extraAngle = 0, extraOpacity = 0;
};
// The terms of a picture this frame.
PictureDrawTerms ComputePictureDrawTerms(const Game_Picture& picture);

struct PictureGeometry {
  enum class Kind { None, Image, TurnedImage, Corners, Text, Window };
  bool valid = false;  // false: erased or not shown, nothing computed
  Kind kind = Kind::None;
  PictureDrawTerms terms;
  int32_t remaining = 0;  // max(remainingFrames, 0)
  double zoomX = 100, zoomY = 100;
  int32_t angle = 0, opacity = 0;
  double left = 0, top = 0, right = 0, bottom = 0;  // game pixels
  double centerX = 0, centerY = 0;                  // turned images
  std::array<double, 4> cornerX{}, cornerY{};       // four-corner pictures
  double textX = 0, textY = 0;                      // text origin, screen pixels
};
// Computes and records (drawn box, corners, text origin) the geometry.
PictureGeometry ComputePictureGeometry(Game_Picture& picture);
