// Drawing text onto the current draw target.
#include <pixman.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/fonts/font_internal.h"
#include "platform/fonts/mask_transform.h"
#include "platform/graphics/surface.h"
#include "platform/text.h"

namespace Platform::Internal {

namespace {

// The top byte is forced to 0xFF whatever the caller packed, so 0x00FF8000 becomes 0xFFFF8000 and
// a colour passed without alpha doesn't vanish.
uint32_t OpaqueColor(uint32_t packed) { return 0xFF000000u | (packed & 0x00FFFFFFu); }

// Blends the edge (when the font has one) and then the glyphs; the mask's
// offset is added to (x, y).
void BlendLineMask(const LineMask& mask, int x, int y, uint32_t color, uint32_t edgeColor) {
  if (mask.empty()) return;
  // The edge goes down first so that the body covers its inner part. A failed wrap skips just that
  // layer.
  if (!mask.edge.empty()) {
    if (pixman_image_t* edge = WrapMask(mask, true)) {
      BlendCoverage(edge, x + mask.offsetX, y + mask.offsetY, OpaqueColor(edgeColor));
      pixman_image_unref(edge);
    }
  }
  if (pixman_image_t* body = WrapMask(mask, false)) {
    BlendCoverage(body, x + mask.offsetX, y + mask.offsetY, OpaqueColor(color));
    pixman_image_unref(body);
  }
}

// Blends one cached glyph straight from its bitmaps (the common case of
// text drawn one character at a time).
void BlendGlyph(const FontObject& font, const Glyph& glyph, int x, int y, uint32_t color,
                uint32_t edgeColor) {
  if (glyph.width <= 0 || glyph.height <= 0) return;
  const int e = font.edgeWidth();
  const int left = x + glyph.left;
  // y is the top of the line and glyph.top counts upwards from the baseline: with y 100, baseline
  // 14 and glyph.top 11 the bitmap starts at row 103.
  const int top = y + font.baseline() - glyph.top;
  if (e > 0 && !glyph.edge.empty()) {
    // The edge bitmap is e pixels larger on every side, hence the start at left - e, top - e: a
    // glyph 10 wide with e 2 has an edge 14 wide. Pixman uses these bytes in place and doesn't own
    // them, so the glyph must outlive the image; the cast only meets its signature.
    pixman_image_t* edge = pixman_image_create_bits(
        PIXMAN_a8, glyph.width + 2 * e, glyph.height + 2 * e,
        reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(glyph.edge.data())), glyph.edgeStride);
    if (edge) {
      BlendCoverage(edge, left - e, top - e, OpaqueColor(edgeColor));
      pixman_image_unref(edge);
    }
  }
  pixman_image_t* body = pixman_image_create_bits(
      PIXMAN_a8, glyph.width, glyph.height,
      reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(glyph.body.data())), glyph.stride);
  if (body) {
    BlendCoverage(body, left, top, OpaqueColor(color));
    pixman_image_unref(body);
  }
}

int DrawPlain(FontObject& font, int x, int y, std::string_view text, uint32_t color, uint32_t edgeColor) {
  if (!DrawTargetPixels()) return -1;
  // Held until the blend is done, because the glyph is used through a pointer and not copied.
  std::lock_guard lock(FontMutex());
  if (const Glyph* glyph = font.SingleGlyph(text)) {
    BlendGlyph(font, *glyph, x, y, color, edgeColor);
    return 0;
  }
  LineMask mask;
  font.RenderLine(text, &mask);
  BlendLineMask(mask, x, y, color, edgeColor);
  return 0;
}

int DrawPlaced(FontObject& font, const MaskPlacement& place, std::string_view text, uint32_t color,
               uint32_t edgeColor) {
  pixman_image_t* target = DrawTargetPixels();
  if (!target) return -1;
  LineMask mask;
  font.RenderLine(text, &mask);
  if (mask.empty()) return 0;
  LineMask placed;
  // Limits the transformed mask to the target's pixels, so a large scale doesn't produce coverage
  // that could not show.
  const MaskClip onTarget{0, 0, pixman_image_get_width(target), pixman_image_get_height(target)};
  if (!TransformLineMask(mask, place, font.params().antialias, &placed, onTarget)) return 0;
  // The placement already holds the position, so adding x and y here would shift the text twice.
  BlendLineMask(placed, 0, 0, color, edgeColor);
  return 0;
}

}  // namespace

}  // namespace Platform::Internal

namespace Platform {

using namespace Platform::Internal;

int DrawTextWithFont(int x, int y, std::string_view text, uint32_t color, Handle font,
                     uint32_t edgeColor, bool /*vertical*/) {
  auto object = LookupFont(font);
  if (!object) return -1;
  return DrawPlain(*object, x, y, text, color, edgeColor);
}

int DrawTextScaledF(float x, float y, double scaleX, double scaleY, std::string_view text,
                    uint32_t color, Handle font, uint32_t edgeColor, bool /*vertical*/) {
  auto object = LookupFont(font);
  if (!object) return -1;
  if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || !std::isfinite(x) || !std::isfinite(y))
    return -1;
  // Unscaled text on whole pixels needs no resampling and takes the direct path; x = 10.5 or a
  // scale of 1.01 goes through the transform.
  if (scaleX == 1.0 && scaleY == 1.0 && x == std::floor(x) && y == std::floor(y))
    return DrawPlain(*object, int(x), int(y), text, color, edgeColor);
  MaskPlacement place;
  place.m00 = scaleX;
  place.m11 = scaleY;
  place.originX = x;
  place.originY = y;
  return DrawPlaced(*object, place, text, color, edgeColor);
}

int DrawTextRotated(int x, int y, double scaleX, double scaleY, double pivotX, double pivotY,
                    double angle, uint32_t color, Handle font, uint32_t edgeColor, bool /*vertical*/,
                    std::string_view text) {
  auto object = LookupFont(font);
  if (!object) return -1;
  if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || !std::isfinite(angle) ||
      !std::isfinite(pivotX) || !std::isfinite(pivotY))
    return -1;
  // The matrix scales first and then turns. With angle pi/2, scaleX 2 and scaleY 1 it is about (0,
  // -1; 2, 0): a point 3 right of the pivot lands 6 below it, clockwise on screen as y grows
  // downwards.
  const double c = std::cos(angle), s = std::sin(angle);
  MaskPlacement place;
  place.m00 = c * scaleX;
  place.m01 = -s * scaleY;
  place.m10 = s * scaleX;
  place.m11 = c * scaleY;
  place.originX = x;
  place.originY = y;
  place.pivotX = pivotX;
  place.pivotY = pivotY;
  return DrawPlaced(*object, place, text, color, edgeColor);
}

int DrawTextDefault(int x, int y, std::string_view text, uint32_t color, uint32_t edgeColor) {
  auto font = DefaultFont();
  if (!font) return -1;
  return DrawPlain(*font, x, y, text, color, edgeColor);
}

int DrawShownTextDefault(int x, int y, std::string_view text, uint32_t color, uint32_t edgeColor) {
  auto font = DefaultFont();
  if (!font) return -1;
  pixman_image_t* target = DrawTargetPixels();
  if (!target) return -1;
  // Passes the room right of x and below y: on a 640x480 target, (600, 470) leaves 40 by 10. A
  // negative x enlarges the room, as the text starts off screen.
  const std::string shown = font->ShownPart(text, pixman_image_get_width(target) - x,
                                            pixman_image_get_height(target) - y);
  return DrawPlain(*font, x, y, shown, color, edgeColor);
}

int DrawTextFormatted(int x, int y, uint32_t color, const char* format, ...) {
  if (!format) return -1;
  va_list args;
  va_start(args, format);
  // Formatting uses up a va_list, so the measuring pass runs on a copy and args stays fresh for
  // the second. For "%d" with 42 the length is 2 and the buffer 3, with the terminator.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    std::vector<char> buffer(size_t(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), size_t(length));
  }
  va_end(args);
  if (length < 0) return -1;
  // Edge colour 0 comes out as opaque black on a font with an edge. Empty text also gets here, so
  // a missing font or target still returns -1.
  return DrawTextDefault(x, y, text, color, 0);
}

}  // namespace Platform
