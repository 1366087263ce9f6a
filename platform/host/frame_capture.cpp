// Copies of presented frames (the headless history, the final screenshot) and their PNG writing.
#include "platform/host/frame_capture.h"

#include <cstring>

#include "platform/graphics/surface.h"

namespace Platform::Host {

void CaptureFrame(pixman_image_t* image, int64_t index, CapturedFrame* frame) {
  frame->index = index;
  frame->width = pixman_image_get_width(image);
  frame->height = pixman_image_get_height(image);
  const int stride = pixman_image_get_stride(image);
  const auto* data = reinterpret_cast<const uint8_t*>(pixman_image_get_data(image));
  const size_t count = static_cast<size_t>(frame->width) * frame->height;
  // Packed rows are taken in one copy, which also makes a new frame's
  // storage without filling it with zeros first: a resize's fill and the
  // copy over it were a fifth of the save-extremes tests' time under the
  // sanitizers (a fresh frame after every platform restart).
  if (stride == frame->width * 4) {
    const auto* first = reinterpret_cast<const uint32_t*>(data);
    frame->pixels.assign(first, first + count);
    return;
  }
  frame->pixels.resize(count);
  for (int y = 0; y < frame->height; ++y)
    std::memcpy(frame->pixels.data() + static_cast<size_t>(y) * frame->width,
                data + static_cast<size_t>(y) * stride, static_cast<size_t>(frame->width) * 4);
}

bool WriteCapturedFramePng(const CapturedFrame& frame, const char* utf8Path) {
  if (frame.width <= 0 || frame.height <= 0 || frame.pixels.empty()) return false;
  // pixman only reads through this wrapper; the pixels are not changed.
  pixman_image_t* image = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, frame.width, frame.height, const_cast<uint32_t*>(frame.pixels.data()),
      frame.width * 4);
  if (!image) return false;
  bool ok = Internal::WritePngFile(image, utf8Path, true);
  pixman_image_unref(image);
  return ok;
}

}  // namespace Platform::Host
