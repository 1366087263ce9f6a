// Internal structures of the drawing group: image objects behind handles,
// the draw state and the decoded-pixel helpers shared by its sources.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/handle_table.h"
#include "platform/graphics.h"
#include "platform/handles.h"

namespace Platform::Internal {

// Something that rewrites a store's pixels over time (a movie's current
// frame). Asked before every use of the pixels; pixels is the store's image.
struct FrameSource {
  virtual ~FrameSource() = default;
  virtual void Refresh(pixman_image_t* pixels) = 0;
};

// Owns one premultiplied a8r8g8b8 pixman image. Shared by an image and all
// of its sub-images; a reload swaps the pixman image inside.
struct PixelStore {
  pixman_image_t* pixels = nullptr;
  // Set for a movie: brings the pixels up to date before they are read.
  std::shared_ptr<FrameSource> frames;
  explicit PixelStore(pixman_image_t* p) : pixels(p) {}
  ~PixelStore() {
    if (pixels) pixman_image_unref(pixels);
  }
  PixelStore(const PixelStore&) = delete;
  PixelStore& operator=(const PixelStore&) = delete;
  int Width() const { return pixels ? pixman_image_get_width(pixels) : 0; }
  int Height() const { return pixels ? pixman_image_get_height(pixels) : 0; }
  void Replace(pixman_image_t* p) {
    if (pixels) pixman_image_unref(pixels);
    pixels = p;
  }
};

// An image handle: a region of a pixel store.
struct ImageObject : HandleObject {
  std::shared_ptr<PixelStore> store;
  int x = 0, y = 0, width = 0, height = 0;  // region as created
  bool withAlpha = true;
  bool canBeTarget = false;  // whole images made blank or as render targets
  bool isSubImage = false;
};

struct CpuImageObject : HandleObject {
  std::shared_ptr<PixelStore> store;
};

// A region of pixels clipped to what its store currently holds.
struct PixelRegion {
  pixman_image_t* pixels = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0 || !pixels; }
};
// Brings a movie's frame up to date first.
PixelRegion RegionOf(const ImageObject& image);

// Registers a whole image over a store (a movie's frame); kNoHandle when the
// store holds no pixels.
Handle RegisterStoreImage(std::shared_ptr<PixelStore> store, bool withAlpha);
// The image behind a handle (sub-images included), or null.
std::shared_ptr<ImageObject> FindImageObject(Handle image);

// Creates a premultiplied a8r8g8b8 image of the given size, zero filled.
// Null when the size is not positive or too large.
pixman_image_t* NewPixels(int width, int height);

// Largest side and pixel count accepted from image files.
inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

// Straight-alpha RGBA rows as a decoder produces them.
struct DecodedImage {
  int width = 0, height = 0;
  bool hasAlpha = false;
  std::vector<uint32_t> argb;  // straight 0xAARRGGBB, row-major
};
// Decodes PNG, JPEG, BMP or TIFF from memory. False with the kind of failure
// (Stopped when the program was asked to end during the decode).
bool DecodeImage(const uint8_t* data, size_t size, DecodedImage* out, ImageFailure* failure);
// PNG and JPEG writers of a straight 0xAARRGGBB buffer.
bool EncodeJpegBytes(const uint32_t* argb, int width, int height, int quality, bool sample2x1,
                     std::vector<uint8_t>* bytes);
bool EncodePngBytes(const uint32_t* argb, int width, int height, bool withAlpha, int compression,
                    std::vector<uint8_t>* bytes);
bool EncodePngFile(const uint32_t* argb, int width, int height, bool withAlpha,
                   const char* utf8Path, int compression);
bool EncodeJpegFile(const uint32_t* argb, int width, int height, const char* utf8Path,
                    int quality, bool sample2x1);

// Reads a premultiplied pixel back as straight 0xAARRGGBB and the reverse.
uint32_t Unpremultiply(uint32_t p);
uint32_t Premultiply(uint32_t argb);

// Reads a whole game file through the file layer. False when it cannot.
bool ReadGameFile(const std::string& utf8Path, std::vector<uint8_t>* bytes, ImageFailure* failure);

void SetLastImageFailure(const ImageFailure& failure);
// A failure of a kind alone, with no data beside it.
inline ImageFailure FailureOfKind(ImageFailureKind kind, const std::string& format = {}) {
  ImageFailure failure;
  failure.kind = kind;
  failure.format = format;
  return failure;
}

// The current draw target as an image (null before the screen is set).
std::shared_ptr<ImageObject> CurrentTargetObject();

// Coverage (0 blocked .. 255 passes) of the mask layer when masking is
// enabled and a layer exists; null otherwise. Same coordinates as the
// draw target.
pixman_image_t* ActiveMaskCoverage();

// Composites a source onto the draw target over the rectangle (dx, dy, w,
// h) with the current blend mode, parameter, tint and mask layer.
//  source: premultiplied image; (sx, sy) is the source point at (dx, dy)
//          (a transform on the source is honoured).
//  shape:  optional a8 coverage; (mx, my) its point at (dx, dy).
void CompositeImage(pixman_image_t* source, int sx, int sy, pixman_image_t* shape, int mx, int my,
                    int dx, int dy, int w, int h);
// The same with a solid straight 0xAARRGGBB colour as the source (tint and
// blend parameter are applied here).
void CompositeColor(uint32_t straightArgb, pixman_image_t* shape, int mx, int my, int dx, int dy,
                    int w, int h);

// The coverage of a convex polygon over its bounding box (x, y, w, h),
// clipped to (0, 0)-(clipW, clipH): one span of covered pixels per row,
// [begin[j], end[j]) relative to x (begin == end: the row is empty). A
// pixel is covered when its centre is inside (ties by the top-left rule, so
// polygons that share an edge never both cover a pixel).
struct ConvexSpans {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<int32_t> begin, end;
};
// False when nothing is covered.
bool ConvexSpansOf(const double* xs, const double* ys, int n, int clipW, int clipH, ConvexSpans* spans);

// The same coverage as an a8 mask over the bounding box. Null when nothing
// is covered; *bx, *by, *bw, *bh get the mask's placement.
pixman_image_t* RasterConvex(const double* xs, const double* ys, int n, int clipW, int clipH,
                             int* bx, int* by, int* bw, int* bh);

// A view of a region's pixels (a8r8g8b8, or x8r8g8b8 when the alpha must be
// ignored). Unref when done.
pixman_image_t* RegionView(const PixelRegion& r, bool transparent);

}  // namespace Platform::Internal
