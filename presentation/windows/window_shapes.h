// Shapes of a window-kind picture: square, line, circle, triangle and the
// horizontal and vertical gradients, drawn in white (the picture's tint and
// blend colour them) into the picture's box.
#pragma once

#include <cstdint>

enum class PictureShape : int32_t { None = -1, Square = 0, Line = 1, Circle = 2, Triangle = 3, GradientX = 4, GradientY = 5 };
enum class PictureTriangleDirection : int32_t { Down = 1, Left = 2, Right = 3, Up = 4 };

// Draws the shape into the box (x1, y1)-(x2, y2) in game pixels as computed
// (a negative zoom leaves x2 < x1, which mirrors the shape), every
// coordinate multiplied by scale. parameter: the triangle's direction, or
// the gradient's six digits (start red, green, blue, end red, green, blue;
// each times 29, at most 255). filled: 0 draws outlines. A box less than one
// pixel wide or high draws nothing, except for a line.
void DrawPictureShape(PictureShape shape, int32_t parameter, bool filled, double x1, double y1, double x2,
                      double y2, int32_t scale);
