// Nine-cell window skins: the 3 x 3 block of the choice window's frame and
// cursor, and the skin of a window-kind picture (stretched or tiled).
#pragma once

#include <cstdint>
#include <span>

#include "platform/handles.h"

// Cells of a skin in reading order: top-left, top, top-right, left, centre,
// right, bottom-left, bottom, bottom-right.
using NineCells = std::span<const Platform::Handle, 9>;

// Draws the block into the game-pixel rectangle (left, top)-(right, bottom)
// with cells of cellWidth x cellHeight game pixels, every coordinate
// multiplied by scale. The corners keep their size; the sides and the
// centre stretch. Cells are drawn corners first across each row, as the
// windows always drew them (the order shows where cells overlap in a box
// smaller than two cells).
void DrawNineCellBlock(NineCells cells, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       int32_t cellWidth, int32_t cellHeight, int32_t scale);

// The skin of a window-kind picture in its box (x1, y1)-(x2, y2), game
// pixels already put in order. tiled: the sides and the centre are filled
// with copies of their cells instead of stretched; the centre's copies turn
// by angleRadians.
void DrawWindowSkinPicture(NineCells cells, double x1, double y1, double x2, double y2, int32_t cellWidth,
                           int32_t cellHeight, int32_t scale, bool tiled, double angleRadians);
