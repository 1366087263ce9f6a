// Test-side writer of tiny PNG images (8-bit RGBA, stored deflate blocks) for
// tile sheets, character sheets and other generated graphics, and of plain
// TIFF images.
#pragma once

#include <cstdint>
#include <vector>

namespace imagefiles {

// Pixels are 0xAARRGGBB (straight alpha), row by row from the top.
std::vector<uint8_t> Png(int width, int height, const std::vector<uint32_t>& argb);
// An image of solid rectangles: cells of cellW x cellH, each filled with
// colours[cell index] (cells row by row; missing colours are transparent).
std::vector<uint8_t> CellSheet(int columns, int rows, int cellW, int cellH,
                               const std::vector<uint32_t>& colours);
// An image of one colour, compressed (runs as deflate matches): a few
// hundred kilobytes for 4096 x 4096, where Png stores 64 MB.
std::vector<uint8_t> SolidPng(int width, int height, uint32_t argb);
// An 8-bit RGB TIFF (the alpha is dropped), in strips of rowsPerStrip rows,
// uncompressed or each row packed in runs (PackBits: an image of few
// colours in one strip a few bytes a row).
std::vector<uint8_t> Tiff(int width, int height, const std::vector<uint32_t>& argb, int rowsPerStrip,
                          bool packBits = false);

// An RGB image of width x height stored as one tile of side x side pixels
// (a multiple of 16), all of them black, in runs of PackBits (two bytes for
// 128 bytes): a tile of any size in a small file, as a hostile file may
// state it. Samples past 3 are extra samples of no stated kind.
std::vector<uint8_t> OneBlackTileTiff(int width, int height, int side, int samples = 3);

}  // namespace imagefiles
