// Picture properties that the variable commands read: the property codes and
// the mouse-over test of a drawn picture (plain, turned and four-corner).
#pragma once

#include <cstdint>

struct Game_Picture;

// Codes of Game_Picture::GetProperty.
enum class PictureProperty : int32_t {
  X = 0,
  Y = 1,
  Width = 2,
  Height = 3,
  Pattern = 4,
  Opacity = 5,
  Angle = 6,
  Zoom = 7,
  MouseOver = 8,
  Visible = 9,
  TextFinished = 10,
  ZoomX = 11,
  ZoomY = 12,
  // Corners 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right.
  CornerX1 = 13,
  CornerY1 = 14,
  CornerX2 = 15,
  CornerY2 = 16,
  CornerX3 = 17,
  CornerY3 = 18,
  CornerX4 = 19,
  CornerY4 = 20,
  MovieTime = 21,
  MovieLength = 22,
  DrawOrderKey = 23,
};

// Whether the mouse point (game pixels) lies over the picture as it is drawn
// now; brings the drawn box and corners up to date first. An erased picture
// is never under the mouse.
bool PictureUnderPoint(Game_Picture& p, int32_t mouseX, int32_t mouseY);
