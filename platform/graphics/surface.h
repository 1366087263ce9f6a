// What the other platform groups (fonts, window/present) need of the drawing
// group. Internal to platform/.
#pragma once

#include <cstdint>
#include <pixman.h>

namespace Platform::Internal {

// The pixels of the current draw target (the back buffer or a render
// target): premultiplied a8r8g8b8. Null before the screen mode is set.
pixman_image_t* DrawTargetPixels();

// The back buffer (null before the screen mode is set).
pixman_image_t* BackBufferPixels();

// (Re)creates the back buffer at the given size, cleared to opaque black,
// and makes it the draw target.
void ResizeBackBuffer(int width, int height);

// Blends a coverage mask (a8: 0 none, 255 full) of one straight (not
// premultiplied) colour 0xAARRGGBB onto the current draw target with its top
// left corner at (x, y), honouring the current blend mode, blend parameter
// and tint. Text drawing goes through here.
void BlendCoverage(pixman_image_t* coverage, int x, int y, uint32_t color);

// Blends a premultiplied a8r8g8b8 image onto the current draw target at
// (x, y) with the current blend mode, blend parameter and tint.
void BlendPixels(pixman_image_t* source, int x, int y);

}  // namespace Platform::Internal

namespace Platform::Internal {

// Writes premultiplied a8r8g8b8 pixels as a PNG file (straight alpha, or RGB
// when opaque is true). False when the file could not be written.
bool WritePngFile(pixman_image_t* pixels, const char* utf8Path, bool opaque);

}  // namespace Platform::Internal
