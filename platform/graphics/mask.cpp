// The mask layer: one screen-sized layer that blocks drawing where it holds
// 1, and the mask images that are stamped into it.
#include <algorithm>

#include "platform/graphics.h"
#include "platform/graphics/image_store.h"
#include "platform/graphics/surface.h"

namespace Platform::Internal {
namespace {

// A mask image: one byte per pixel, 1 white, 0 black.
struct MaskObject : HandleObject {
  // bits holds width * height bytes, row after row without padding.
  int width = 0, height = 0;
  std::vector<uint8_t> bits;
};

// The one mask layer. It is stored inverted, as coverage, so that drawing can use it directly as a
// mask; ReadMaskLayer and WriteMaskLayer convert between the two forms.
struct MaskState {
  // Coverage of drawing: 255 where the layer holds 0, 0 where it holds 1.
  pixman_image_t* coverage = nullptr;
  // Kept apart from coverage, so the layer can be switched off without losing its contents.
  bool enabled = false;
  ~MaskState() {
    if (coverage) pixman_image_unref(coverage);
  }
};

MaskState& Mask() {
  static MaskState state;
  return state;
}

// Needs an existing layer; callers check or create it first. The padding at the row ends is filled
// too, which does no harm.
void FillCoverage(uint8_t value) {
  pixman_image_t* c = Mask().coverage;
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(c));
  std::fill(bits, bits + size_t(pixman_image_get_stride(c)) * pixman_image_get_height(c), value);
}

}  // namespace

// What drawing has to respect, or null when the layer is off or does not exist. The layer keeps
// ownership.
pixman_image_t* ActiveMaskCoverage() {
  MaskState& m = Mask();
  return m.enabled ? m.coverage : nullptr;
}

}  // namespace Platform::Internal

namespace Platform {

using namespace Internal;

// Makes a layer the size of the back buffer at this moment; a later resize of the back buffer does
// not change it. The on/off switch is left as it is.
bool CreateMaskLayer() {
  pixman_image_t* back = BackBufferPixels();
  if (!back) return false;
  MaskState& m = Mask();
  pixman_image_t* c = pixman_image_create_bits(PIXMAN_a8, pixman_image_get_width(back),
                                               pixman_image_get_height(back), nullptr, 0);
  // The old layer is dropped after the new one exists, so a failure leaves it in use.
  if (!c) return false;
  if (m.coverage) pixman_image_unref(m.coverage);
  m.coverage = c;
  // Coverage 255 means the layer holds 0, so a new layer blocks nothing.
  FillCoverage(255);
  return true;
}

bool FillMaskLayer(int value) {
  if (!Mask().coverage) return false;
  // Any value but 0 counts as 1 and blocks drawing everywhere.
  FillCoverage(value ? 0 : 255);
  return true;
}

void EnableMaskLayer(bool enabled) { Mask().enabled = enabled; }
bool IsMaskLayerEnabled() { return Mask().enabled; }

void DestroyMaskLayer() {
  MaskState& m = Mask();
  if (m.coverage) pixman_image_unref(m.coverage);
  // Set to null so that neither the destructor nor a later create releases it a second time.
  m.coverage = nullptr;
}

Handle LoadMaskImage(const std::string& utf8Path) {
  std::vector<uint8_t> bytes;
  ImageFailure failure;
  DecodedImage d;
  if (!ReadGameFile(utf8Path, &bytes, &failure) || !DecodeImage(bytes.data(), bytes.size(), &d, &failure)) {
    SetLastImageFailure(failure);
    return kNoHandle;
  }
  auto object = std::make_shared<MaskObject>();
  object->width = d.width;
  object->height = d.height;
  object->bits.resize(d.argb.size());
  for (size_t i = 0; i < d.argb.size(); ++i) {
    // Brightness of the colour as seen over black.
    uint32_t p = Premultiply(d.argb[i]);
    uint32_t lum = (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29) >> 8;
    // Half brightness is the limit: opaque grey 128 gives 1 and grey 127 gives 0. White at alpha
    // 100 is seen over black as 100, so it counts as black.
    object->bits[i] = lum >= 128 ? 1 : 0;
  }
  SetLastImageFailure({});
  return RegisterHandle(HandleKind::Mask, std::move(object));
}

int QueryMaskSize(Handle mask, int* width, int* height) {
  auto object = LookupHandle<MaskObject>(mask, HandleKind::Mask);
  if (!object) return -1;
  if (width) *width = object->width;
  if (height) *height = object->height;
  return 0;
}

// Writes a mask image into the layer with its top left at (x, y). Pixels that the mode does not
// write keep their value, so several stamps add up.
bool StampMask(int x, int y, Handle mask, int mode) {
  MaskState& m = Mask();
  auto object = LookupHandle<MaskObject>(mask, HandleKind::Mask);
  if (!object || !m.coverage || (mode != 0 && mode != 1)) return false;
  int lw = pixman_image_get_width(m.coverage), lh = pixman_image_get_height(m.coverage);
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(m.coverage));
  int stride = pixman_image_get_stride(m.coverage);
  // The loops run over the part of the mask that falls on the layer. For a mask 10 wide on a layer
  // 100 wide, x = -3 uses columns 3 to 9 and x = 95 uses columns 0 to 4.
  int i1 = std::max(0, -x), j1 = std::max(0, -y);
  int i2 = std::min(object->width, lw - x), j2 = std::min(object->height, lh - y);
  for (int j = j1; j < j2; ++j) {
    uint8_t* row = bits + size_t(y + j) * stride + x;
    const uint8_t* src = &object->bits[size_t(j) * object->width];
    for (int i = i1; i < i2; ++i) {
      if (mode == 0 && src[i] == 0) row[i] = 255;  // black writes 0: drawing passes
      if (mode == 1 && src[i] == 1) row[i] = 0;    // white writes 1: drawing blocked
    }
  }
  return true;
}

void ReleaseAllMasks() { ReleaseAllOfKind(HandleKind::Mask); }

// Returns the layer as 1 for blocked and 0 for open, packed without the stride's padding. Without
// a layer the outputs are left untouched.
bool ReadMaskLayer(std::vector<uint8_t>* values, int* width, int* height) {
  pixman_image_t* c = Mask().coverage;
  if (!c) return false;
  const int w = pixman_image_get_width(c), h = pixman_image_get_height(c), stride = pixman_image_get_stride(c);
  const auto* bits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(c));
  values->resize(size_t(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) (*values)[size_t(j) * w + i] = bits[size_t(j) * stride + i] == 0 ? 1 : 0;
  *width = w;
  *height = h;
  return true;
}

// Takes values in the form ReadMaskLayer gives. If the sizes differ, the common top left part is
// written and the rest of the layer stays.
bool WriteMaskLayer(const std::vector<uint8_t>& values, int width, int height) {
  pixman_image_t* c = Mask().coverage;
  // The buffer must hold the full width * height given, even where the layer is smaller, because
  // source rows are found by width and not by the clipped w.
  if (!c || values.size() < size_t(std::max(width, 0)) * std::max(height, 0)) return false;
  const int w = std::min(width, pixman_image_get_width(c)), h = std::min(height, pixman_image_get_height(c));
  const int stride = pixman_image_get_stride(c);
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(c));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) bits[size_t(j) * stride + i] = values[size_t(j) * width + i] ? 0 : 255;
  return true;
}

}  // namespace Platform
