// Nine-cell window skins: the windows' 3 x 3 block and the skin of a
// window-kind picture.
#include "presentation/windows/window_skin.h"

#include <cmath>

#include "platform/graphics.h"

namespace {

// Draws a skin of nine images as a frame: fixed-size corners, with sides and a centre that fill
// the rest. Both public functions cut the target rectangle into boxes in game pixels and pass each
// to Stretch or Tile, which multiply the edges by scale just before the platform call. The
// enumerators index NineCells directly, so their order must stay the reading order of that span.
// No state is kept between calls, and the order of the draws decides which cell lies on top where
// boxes overlap.
enum Cell : size_t { kTopLeft, kTop, kTopRight, kLeft, kCentre, kRight, kBottomLeft, kBottom, kBottomRight };

struct Box {
  int32_t x1, y1, x2, y2;
};

void Stretch(NineCells cells, Cell cell, Box box, int32_t scale) {
  Platform::DrawImageStretched(box.x1 * scale, box.y1 * scale, box.x2 * scale, box.y2 * scale, cells[cell], true);
}

// A side or the centre filled with copies of its cell, the copies centred
// along the side (offsets halve what is left over past an odd number of
// cells).
void Tile(NineCells cells, Cell cell, Box box, int32_t offsetX, int32_t offsetY, int32_t scale, double angle) {
  // Only the box is multiplied here; the offsets go on in game pixels, with scale passed beside
  // them.
  Platform::DrawImageTiled(box.x1 * scale, box.y1 * scale, box.x2 * scale, box.y2 * scale, offsetX, offsetY, scale,
                           angle, cells[cell], true);
}

}  // namespace

void DrawNineCellBlock(NineCells cells, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cellWidth,
                       int32_t cellHeight, int32_t scale) {
  const int32_t cw = cellWidth, ch = cellHeight;
  Stretch(cells, kTopLeft, {left, top, left + cw, top + ch}, scale);
  Stretch(cells, kTopRight, {right - cw, top, right, top + ch}, scale);
  // With left 0, right 100 and cells 16 wide, the top side runs from 16 to 84, meeting both
  // corners without a gap.
  Stretch(cells, kTop, {left + cw, top, right - cw, top + ch}, scale);
  Stretch(cells, kLeft, {left, top + ch, left + cw, bottom - ch}, scale);
  Stretch(cells, kRight, {right - cw, top + ch, right, bottom - ch}, scale);
  Stretch(cells, kCentre, {left + cw, top + ch, right - cw, bottom - ch}, scale);
  Stretch(cells, kBottomLeft, {left, bottom - ch, left + cw, bottom}, scale);
  Stretch(cells, kBottomRight, {right - cw, bottom - ch, right, bottom}, scale);
  Stretch(cells, kBottom, {left + cw, bottom - ch, right - cw, bottom}, scale);
}

void DrawWindowSkinPicture(NineCells cells, double x1, double y1, double x2, double y2, int32_t cellWidth,
                           int32_t cellHeight, int32_t scale, bool tiled, double angleRadians) {
  // Edges are cut toward zero before any cell edge is derived, so neighbouring boxes share the
  // same whole coordinates (10.9 becomes 10, -0.5 becomes 0).
  const int32_t l = static_cast<int32_t>(x1), t = static_cast<int32_t>(y1);
  const int32_t r = static_cast<int32_t>(x2), b = static_cast<int32_t>(y2);
  const int32_t cw = cellWidth, ch = cellHeight;
  Stretch(cells, kTopLeft, {l, t, l + cw, t + ch}, scale);
  Stretch(cells, kTopRight, {r - cw, t, r, t + ch}, scale);
  Stretch(cells, kBottomLeft, {l, b - ch, l + cw, b}, scale);
  Stretch(cells, kBottomRight, {r - cw, b - ch, r, b}, scale);
  const Box left{l, t + ch, l + cw, b - ch}, right{r - cw, t + ch, r, b - ch};
  const Box top{l + cw, t, r - cw, t + ch}, centre{l + cw, t + ch, r - cw, b - ch}, bottom{l + cw, b - ch, r - cw, b};
  if (!tiled) {
    Stretch(cells, kLeft, left, scale);
    Stretch(cells, kRight, right, scale);
    Stretch(cells, kTop, top, scale);
    Stretch(cells, kCentre, centre, scale);
    Stretch(cells, kBottom, bottom, scale);
    return;
  }
  // C++ remainders take the dividend's sign, as the offsets require; a
  // zero-sized cell has nothing to centre.
  const int32_t w = r - l, h = b - t;
  // With cells 16 wide, a width of 50 gives (34 % 32) / 2 = 1, a width of 40 gives 12, and a width
  // of 10 gives -3.
  const int32_t offsetX = cw > 0 ? ((w - cw) % (2 * cw)) / 2 : 0;
  const int32_t offsetY = ch > 0 ? ((h - ch) % (2 * ch)) / 2 : 0;
  // The left and right sides are one cell wide, so they need an offset only down their length; the
  // top and bottom likewise only across.
  Tile(cells, kLeft, left, 0, offsetY, scale, 0.0);
  Tile(cells, kRight, right, 0, offsetY, scale, 0.0);
  Tile(cells, kTop, top, offsetX, 0, scale, 0.0);
  Tile(cells, kCentre, centre, offsetX, offsetY, scale, angleRadians);
  Tile(cells, kBottom, bottom, offsetX, 0, scale, 0.0);
}
