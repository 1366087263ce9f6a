// Image handles: creation, decoding into images, sub-images, the back
// buffer and render targets, CPU images and saving.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/graphics/image_store.h"
#include "platform/graphics/pass_look.h"
#include "platform/graphics/surface.h"
#include "platform/movie.h"
#include "platform/movie/movie_player.h"

namespace Platform::Internal {
namespace {

// Shared state of the image functions: where draws go, what the next decode does and why the last
// one failed. The back buffer has no registered handle, so it is held here and kBackBuffer stands
// for it. target and targetHandle change together.
struct TargetState {
  std::shared_ptr<ImageObject> backBuffer;
  std::shared_ptr<ImageObject> target;  // what draws go to
  Handle targetHandle = kBackBuffer;
  bool hookInstalled = false;
  ImageFailure lastFailure;
  bool colorKey = false;
  // Look for a companion file beside an image loaded by path; images decoded from memory do not
  // consult this.
  bool alphaFiles = false;
};

// Built on the first call, so code that runs early can use it without depending on the order of
// static initialisation.
TargetState& State() {
  static TargetState state;
  return state;
}

// Runs when an image handle is released. If that image was the draw target, draws return to the
// back buffer. Otherwise s.target would keep the object alive and later draws would land in an
// image nobody can reach by handle.
void OnImageReleased(Handle handle) {
  TargetState& s = State();
  if (handle == s.targetHandle) {
    s.targetHandle = kBackBuffer;
    s.target = s.backBuffer;
  }
}

// Called before an image is registered and after the back buffer is made, so the flag keeps the
// hook from being set again on later calls.
void InstallHook() {
  TargetState& s = State();
  if (!s.hookInstalled) {
    SetReleaseHook(HandleKind::Image, OnImageReleased);
    s.hookInstalled = true;
  }
}

// Wraps pixels in a new store and an object that covers all of them. The callers hand their
// reference over here and do not unref pixels afterwards.
std::shared_ptr<ImageObject> WholeImage(pixman_image_t* pixels, bool withAlpha, bool canBeTarget) {
  auto object = std::make_shared<ImageObject>();
  object->store = std::make_shared<PixelStore>(pixels);
  object->width = pixman_image_get_width(pixels);
  object->height = pixman_image_get_height(pixels);
  object->withAlpha = withAlpha;
  object->canBeTarget = canBeTarget;
  return object;
}

Handle RegisterImage(std::shared_ptr<ImageObject> object) {
  InstallHook();
  return RegisterHandle(HandleKind::Image, std::move(object));
}

// Fills an image: opaque black without alpha, transparent with.
void ClearPixels(pixman_image_t* pixels, int x, int y, int w, int h, bool withAlpha) {
  // pixman colours have 16 bits per channel, so opaque is 0xFFFF and not 0xFF.
  pixman_color_t black = {0, 0, 0, uint16_t(withAlpha ? 0 : 0xFFFF)};
  // The second corner is exclusive: x = 10 with w = 5 fills columns 10 to 14.
  pixman_box32_t box = {x, y, x + w, y + h};
  // SRC overwrites the pixels. With OVER a transparent fill would change nothing.
  pixman_image_fill_boxes(PIXMAN_OP_SRC, pixels, &black, 1, &box);
}

// Straight decoded pixels into a new premultiplied image; none when look
// says the program is ending.
pixman_image_t* PixelsFromDecoded(const DecodedImage& d, bool mirror, bool colorKey, PassLook& look) {
  pixman_image_t* pixels = NewPixels(d.width, d.height);
  if (!pixels) return nullptr;
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(pixels));
  int stride = pixman_image_get_stride(pixels);
  // The colour key applies just to pictures without alpha of their own. A merged alpha image sets
  // hasAlpha, so it turns the key off as well.
  bool keyOut = colorKey && !d.hasAlpha;
  for (int y = 0; y < d.height; ++y) {
    // The look is told the bytes of one row. On a stop the half-filled image is dropped here, so
    // the caller gets either a whole image or null.
    if (look.Stop(size_t(d.width) * sizeof(uint32_t))) {
      pixman_image_unref(pixels);
      return nullptr;
    }
    // The stride counts bytes, so the row is found from a byte pointer and then cast to pixels.
    auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * stride);
    const uint32_t* src = &d.argb[size_t(y) * d.width];
    for (int x = 0; x < d.width; ++x) {
      // Mirroring reads the source row from its right end: with width 4, x = 0 takes pixel 3 and x
      // = 3 takes pixel 0.
      uint32_t p = src[mirror ? d.width - 1 - x : x];
      // The test leaves out the alpha byte, so 0xFF000000 matches and becomes fully transparent.
      // 0xFF010000 does not match, as the key needs exact black.
      if (keyOut && (p & 0xFFFFFFu) == 0) p = 0;
      row[x] = Premultiply(p);
    }
  }
  return pixels;
}

// Takes the brightness of a second image as the alpha of the first.
bool ApplyAlphaImage(DecodedImage* d, const void* alphaData, size_t alphaSize, ImageFailure* failure) {
  DecodedImage alpha;
  if (!DecodeImage(static_cast<const uint8_t*>(alphaData), alphaSize, &alpha, failure)) {
    // Marks the failure as coming from the alpha picture, so it can be told from a failure of the
    // main one.
    failure->alphaFile = true;
    return false;
  }
  // Pixels are paired by position with no scaling, so both pictures must have the same size. The
  // loop below relies on it for its indexes.
  if (alpha.width != d->width || alpha.height != d->height) {
    *failure = FailureOfKind(ImageFailureKind::AlphaSizeDiffers);
    failure->alphaFile = true;
    return false;
  }
  // Row by row with a look for a close between rows, as the decodes go.
  const size_t width = size_t(d->width);
  PassLook look;
  for (size_t y = 0; y < size_t(d->height); ++y) {
    if (look.Stop(width * sizeof(uint32_t))) {
      *failure = FailureOfKind(ImageFailureKind::Stopped);
      return false;
    }
    uint32_t* row = d->argb.data() + y * width;
    const uint32_t* alphaRow = alpha.argb.data() + y * width;
    for (size_t x = 0; x < width; ++x) {
      const uint32_t a = alphaRow[x];
      // The weights add up to 256, so the shift by 8 keeps the range: white gives 255 * 256 >> 8 =
      // 255, and pure red gives 255 * 77 >> 8 = 76. The alpha picture's own alpha byte plays no
      // part.
      const uint32_t lum = (((a >> 16) & 0xFF) * 77 + ((a >> 8) & 0xFF) * 150 + (a & 0xFF) * 29) >> 8;
      // Replaces the old alpha and leaves the colour straight; PixelsFromDecoded premultiplies it
      // later with the new alpha.
      row[x] = (row[x] & 0xFFFFFFu) | (lum << 24);
    }
  }
  d->hasAlpha = true;
  return true;
}

// The shared path of loading from memory and from files: decode, merge the optional alpha picture,
// then convert to premultiplied pixels. It records the outcome as the last image failure whether
// it succeeds or not. The caller owns the returned image, and *hasAlpha is written on success
// alone.
pixman_image_t* DecodeToPixels(const void* data, size_t size, const void* alphaData,
                               size_t alphaSize, bool mirror, bool* hasAlpha) {
  DecodedImage d;
  ImageFailure failure;
  if (!DecodeImage(static_cast<const uint8_t*>(data), size, &d, &failure) ||
      (alphaData && !ApplyAlphaImage(&d, alphaData, alphaSize, &failure))) {
    SetLastImageFailure(failure);
    return nullptr;
  }
  // Made here and passed by reference, so that after a null result it can still be asked whether a
  // stop was the cause.
  PassLook look;
  pixman_image_t* pixels = PixelsFromDecoded(d, mirror, State().colorKey, look);
  if (!pixels) {
    // PixelsFromDecoded returns null for a stop and for a failed NewPixels alike; look tells the
    // two apart.
    SetLastImageFailure(FailureOfKind(look.Stopped() ? ImageFailureKind::Stopped : ImageFailureKind::OutOfMemory));
    return nullptr;
  }
  *hasAlpha = d.hasAlpha;
  // A success clears the failure left by an earlier load.
  SetLastImageFailure({});
  return pixels;
}

// The name of the companion alpha file: "dir/name_a.ext".
std::string AlphaFileName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "pics.v2/cat" becomes "pics.v2/cat_a",
  // while "pics/cat.png" becomes "pics/cat_a.png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "_a";
  return path.substr(0, dot) + "_a" + path.substr(dot);
}

pixman_image_t* LoadPixelsFromFile(const std::string& path, bool mirror, bool* hasAlpha) {
  std::vector<uint8_t> bytes;
  ImageFailure failure;
  if (!ReadGameFile(path, &bytes, &failure)) {
    SetLastImageFailure(failure);
    return nullptr;
  }
  std::vector<uint8_t> alpha;
  if (State().alphaFiles) {
    ImageFailure ignored;
    // A companion that cannot be read is no error, so its failure is dropped and the picture loads
    // without it. The clear matters after a short read, as ReadGameFile has by then already sized
    // the buffer.
    if (!ReadGameFile(AlphaFileName(path), &alpha, &ignored)) alpha.clear();
  }
  // An empty companion is passed as null, which makes DecodeToPixels skip the alpha step. One that
  // has bytes but does not decode fails the whole load.
  return DecodeToPixels(bytes.data(), bytes.size(), alpha.empty() ? nullptr : alpha.data(), alpha.size(), mirror,
                        hasAlpha);
}

// Clips (x1, y1)-(x2, y2) to w x h; false when nothing is left.
bool ClipRect(int* x1, int* y1, int* x2, int* y2, int w, int h) {
  // Corners may come in either order. In a 40 x 100 area, (50, 10)-(-5, 200) is first ordered to x
  // -5..50 and then clipped to (0, 10)-(40, 100), the right and bottom edges being exclusive.
  if (*x2 < *x1) std::swap(*x1, *x2);
  if (*y2 < *y1) std::swap(*y1, *y2);
  *x1 = std::max(*x1, 0);
  *y1 = std::max(*y1, 0);
  *x2 = std::min(*x2, w);
  *y2 = std::min(*y2, h);
  return *x1 < *x2 && *y1 < *y2;
}

// Straight 0xAARRGGBB copy of a region of premultiplied pixels.
std::vector<uint32_t> StraightCopy(pixman_image_t* pixels, int x, int y, int w, int h) {
  // The region must lie inside pixels, as nothing is checked here; callers clip first. The result
  // is packed, w pixels to a row, whatever the stride of the source.
  std::vector<uint32_t> out(size_t(w) * h);
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(pixels));
  int stride = pixman_image_get_stride(pixels);
  for (int j = 0; j < h; ++j) {
    auto* row = reinterpret_cast<const uint32_t*>(bits + size_t(y + j) * stride) + x;
    for (int i = 0; i < w; ++i) out[size_t(j) * w + i] = Unpremultiply(row[i]);
  }
  return out;
}

}  // namespace

// Gives the part of the store that an image handle covers, in store coordinates. The region's
// pixels are borrowed from the store, and an empty region means there is nothing to read or write.
PixelRegion RegionOf(const ImageObject& image) {
  PixelRegion r;
  if (!image.store || !image.store->pixels) return r;
  // A store with frames gets its pixels refreshed before they are handed out, so readers that come
  // through here need no step of their own.
  if (image.store->frames) image.store->frames->Refresh(image.store->pixels);
  int sw = image.store->Width(), sh = image.store->Height();
  // A sub-image keeps the place it was made with, while a reload of its parent can put smaller
  // pixels into the shared store. The region is therefore clipped anew: a 30 x 30 view at (50, 50)
  // over pixels that are now 64 x 64 shrinks to 14 x 14.
  int x1 = image.x, y1 = image.y, x2 = image.x + image.width, y2 = image.y + image.height;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, sw);
  y2 = std::min(y2, sh);
  if (x1 >= x2 || y1 >= y2) return r;
  r.pixels = image.store->pixels;
  r.x = x1;
  r.y = y1;
  r.width = x2 - x1;
  r.height = y2 - y1;
  return r;
}

// Makes an image handle for a store built elsewhere. A null store, or one without pixels, gives
// kNoHandle.
Handle RegisterStoreImage(std::shared_ptr<PixelStore> store, bool withAlpha) {
  if (!store || !store->pixels) return kNoHandle;
  auto object = std::make_shared<ImageObject>();
  // The size is read before the store is moved into the object, since store is null after the
  // move.
  object->width = store->Width();
  object->height = store->Height();
  object->store = std::move(store);
  object->withAlpha = withAlpha;
  return RegisterImage(std::move(object));
}

std::shared_ptr<ImageObject> FindImageObject(Handle image) { return LookupHandle<ImageObject>(image, HandleKind::Image); }

// Makes 32-bit premultiplied pixels, cleared to transparent because pixman zeroes the memory it
// allocates itself. Returns null for a size that is not positive, one over the limits, or when
// pixman has no memory. The caller owns the reference.
pixman_image_t* NewPixels(int width, int height) {
  // The product is taken in 64 bits so that two large sides cannot wrap round and slip under the
  // pixel limit.
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      int64_t(width) * height > kMaxImagePixels) {
    return nullptr;
  }
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, nullptr, width * 4);
}

uint32_t Unpremultiply(uint32_t p) {
  // Alpha 255 needs no change, and alpha 0 must leave before the divisions below.
  uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  // Adding a / 2 rounds to nearest: alpha 128 with channel 64 gives (64 * 255 + 64) / 128 = 128.
  uint32_t r = (((p >> 16) & 0xFF) * 255 + a / 2) / a;
  uint32_t g = (((p >> 8) & 0xFF) * 255 + a / 2) / a;
  uint32_t b = ((p & 0xFF) * 255 + a / 2) / a;
  // A channel larger than its alpha would come out above 255 and spill into its neighbour, so it
  // is capped: alpha 128 with channel 200 gives 398, stored as 255.
  return (a << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

uint32_t Premultiply(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  // Divides by 255 with rounding, using shifts alone. For c = 128 and a = 128, t is 16512, t >> 8
  // is 64, and (16512 + 64) >> 8 = 64.
  auto mul = [a](uint32_t c) {
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  return (a << 24) | (mul((argb >> 16) & 0xFF) << 16) | (mul((argb >> 8) & 0xFF) << 8) |
         mul(argb & 0xFF);
}

// Reads a whole file into bytes. On false, failure tells which step went wrong, and after a short
// read bytes keeps its new size, so callers must not use it.
bool ReadGameFile(const std::string& utf8Path, std::vector<uint8_t>* bytes, ImageFailure* failure) {
  int64_t size = QueryFileSize(utf8Path);
  if (size < 0) {
    *failure = FailureOfKind(ImageFailureKind::NoSuchFile);
    return false;
  }
  // Checked before the buffer is sized, so an oversized file costs no memory. Exactly 1 GiB still
  // passes.
  if (size > (int64_t(1) << 30)) {
    *failure = FailureOfKind(ImageFailureKind::FileTooLarge);
    return false;
  }
  Handle file = OpenReadFile(utf8Path);
  if (file == kNoHandle) {
    *failure = FailureOfKind(ImageFailureKind::CannotOpen);
    return false;
  }
  bytes->resize(size_t(size));
  // An empty file skips the read and counts as read, with bytes left empty.
  int64_t got = size ? ReadFileBytes(bytes->data(), size, file) : 0;
  // Released before the result is checked, so a short read does not leave the handle open.
  ReleaseHandle(file);
  if (got != size) {
    *failure = FailureOfKind(ImageFailureKind::ReadShort);
    return false;
  }
  return true;
}

void SetLastImageFailure(const ImageFailure& failure) { State().lastFailure = failure; }

std::shared_ptr<ImageObject> CurrentTargetObject() { return State().target; }

// The whole pixels of the draw target, borrowed, or null before there is a back buffer.
pixman_image_t* DrawTargetPixels() {
  auto& t = State().target;
  return t && t->store ? t->store->pixels : nullptr;
}

pixman_image_t* BackBufferPixels() {
  auto& b = State().backBuffer;
  return b && b->store ? b->store->pixels : nullptr;
}

// Replaces the back buffer with a new one filled with opaque black; the old picture is not carried
// over. Draws return to the back buffer even if an image was the target.
void ResizeBackBuffer(int width, int height) {
  TargetState& s = State();
  // Sides below 1 are raised to 1, because NewPixels refuses them.
  pixman_image_t* pixels = NewPixels(std::max(width, 1), std::max(height, 1));
  // When the new pixels cannot be made, the old back buffer and the draw target stay as they were.
  if (!pixels) return;
  ClearPixels(pixels, 0, 0, pixman_image_get_width(pixels), pixman_image_get_height(pixels), false);
  s.backBuffer = WholeImage(pixels, false, true);
  s.target = s.backBuffer;
  s.targetHandle = kBackBuffer;
  InstallHook();
}

// Writes all of pixels, turned back to straight colour first. opaque tells the encoder to go
// without alpha.
bool WritePngFile(pixman_image_t* pixels, const char* utf8Path, bool opaque) {
  if (!pixels) return false;
  int w = pixman_image_get_width(pixels), h = pixman_image_get_height(pixels);
  std::vector<uint32_t> straight = StraightCopy(pixels, 0, 0, w, h);
  return EncodePngFile(straight.data(), w, h, !opaque, utf8Path, 6);
}

}  // namespace Platform::Internal

namespace Platform {

using namespace Internal;

uint32_t PackColor(int red, int green, int blue) {
  // Values outside 0 to 255 are clamped so they cannot spill into the next channel: PackColor(300,
  // -5, 16) gives 0xFFFF0010.
  auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
  return 0xFF000000u | (c(red) << 16) | (c(green) << 8) | c(blue);
}

// Read while an image is decoded, so images already loaded stay as they are until they are loaded
// again.
void SetColorKeyTransparency(bool enabled) { State().colorKey = enabled; }
void SetAlphaFileLoading(bool enabled) { State().alphaFiles = enabled; }
void SetPaletteImageKeeping(bool) {}

ImageFailure LastImageFailure() { return State().lastFailure; }

// The image is registered as no draw target, so SetDrawTarget refuses it; the images for that come
// from MakeBlank.
Handle CreateImageFromMemory(const void* data, size_t size, const void* alphaData, size_t alphaSize,
                             bool, bool mirror) {
  bool hasAlpha = false;
  pixman_image_t* pixels = DecodeToPixels(data, size, alphaData, alphaSize, mirror, &hasAlpha);
  if (!pixels) return kNoHandle;
  return RegisterImage(WholeImage(pixels, hasAlpha, false));
}

namespace {
// Puts new pixels behind an existing handle. It takes over the caller's reference in both
// outcomes: the store gets it, or it is dropped here.
bool ReplacePixels(Handle image, pixman_image_t* pixels, bool hasAlpha) {
  auto object = LookupHandle<ImageObject>(image, HandleKind::Image);
  // A sub-image shares its parent's store, so replacing through it would change the parent too.
  // The failure is set here because the decode before it has just recorded a success.
  if (!object || object->isSubImage) {
    pixman_image_unref(pixels);
    SetLastImageFailure(FailureOfKind(ImageFailureKind::NotAnImageHandle));
    return false;
  }
  // The store object itself stays, so sub-images and the current draw target, which hold the same
  // store, go on to the new pixels. The sizes are then copied to this handle's object alone.
  object->store->Replace(pixels);
  object->width = pixman_image_get_width(pixels);
  object->height = pixman_image_get_height(pixels);
  object->withAlpha = hasAlpha;
  return true;
}
}  // namespace

bool RecreateImageFromMemory(const void* data, size_t size, Handle image, const void* alphaData,
                             size_t alphaSize, bool, bool mirror) {
  // Checked before the decode, so a bad handle costs no decoding work.
  if (!LookupHandle<ImageObject>(image, HandleKind::Image)) {
    SetLastImageFailure(FailureOfKind(ImageFailureKind::NotAnImageHandle));
    return false;
  }
  bool hasAlpha = false;
  pixman_image_t* pixels = DecodeToPixels(data, size, alphaData, alphaSize, mirror, &hasAlpha);
  if (!pixels) return false;
  return ReplacePixels(image, pixels, hasAlpha);
}

Handle LoadImageFromFile(const std::string& utf8Path, bool) {
  // The extension alone decides this, before the file is opened. A movie skips the decode path,
  // with its colour key and companion file.
  if (HasMovieFileExtension(utf8Path)) return OpenMovieImage(utf8Path);
  bool hasAlpha = false;
  pixman_image_t* pixels = LoadPixelsFromFile(utf8Path, false, &hasAlpha);
  if (!pixels) return kNoHandle;
  return RegisterImage(WholeImage(pixels, hasAlpha, false));
}

bool ReloadImageFile(const std::string& utf8Path, Handle image, bool mirror) {
  if (!LookupHandle<ImageObject>(image, HandleKind::Image)) {
    SetLastImageFailure(FailureOfKind(ImageFailureKind::NotAnImageHandle));
    return false;
  }
  bool hasAlpha = false;
  pixman_image_t* pixels = LoadPixelsFromFile(utf8Path, mirror, &hasAlpha);
  if (!pixels) return false;
  return ReplacePixels(image, pixels, hasAlpha);
}

namespace {
constexpr size_t kFillBandLooks = 8;

Handle MakeBlank(int width, int height, bool withAlpha) {
  pixman_image_t* pixels = NewPixels(width, height);
  if (!pixels) return kNoHandle;
  // New pixels are transparent already. Filling them again touched every
  // page first: 2.6 s for the largest image here, deaf to a close. Without
  // alpha they are filled opaque in bands of rows with a look for a close
  // between them; one stopped half way is no image: the run is ending. A
  // fill is a cheap pass, so its bands are a few looks' work each (bands
  // of one look's work made a new 2048 x 2048 image 35 % slower).
  if (!withAlpha) {
    const size_t bandBytes = kFillBandLooks * PassLook::kWorkPerLook;
    // At least one row, for images so wide that a single row is more than a band. Otherwise the
    // loop would not advance.
    const int bandRows = std::max(1, int(bandBytes / (size_t(width) * sizeof(uint32_t))));
    PassLook look;
    for (int y = 0; y < height; y += bandRows) {
      // The first band goes without a look. A stop later on drops the partly filled image.
      if (y > 0 && look.Stop(size_t(bandRows) * size_t(width) * sizeof(uint32_t))) {
        pixman_image_unref(pixels);
        return kNoHandle;
      }
      // The last band may be shorter: 100 rows in bands of 30 end with one of 10.
      ClearPixels(pixels, 0, y, width, std::min(bandRows, height - y), withAlpha);
    }
  }
  // Blank images may become draw targets, whichever of the two public functions made them.
  return RegisterImage(WholeImage(pixels, withAlpha, true));
}
}  // namespace

Handle CreateBlankImage(int width, int height, bool withAlpha) {
  return MakeBlank(width, height, withAlpha);
}

Handle CreateRenderTarget(int width, int height, bool withAlpha) {
  return MakeBlank(width, height, withAlpha);
}

// Makes a handle that views part of the parent's pixels without copying them, so later changes to
// the parent's pixels show in it. The view shares the store and keeps it alive after the parent's
// handle is gone.
Handle CreateSubImage(int x, int y, int width, int height, Handle parent) {
  auto p = LookupHandle<ImageObject>(parent, HandleKind::Image);
  if (!p || width <= 0 || height <= 0) return kNoHandle;
  // Clip to the parent's region.
  int x1 = std::max(x, 0), y1 = std::max(y, 0);
  // Added in 64 bits, since x + width may not fit an int. A part outside the parent is cut off,
  // not moved: x = -5 with width 20 leaves columns 0 to 14.
  int x2 = std::min<int64_t>(int64_t(x) + width, p->width);
  int y2 = std::min<int64_t>(int64_t(y) + height, p->height);
  if (x1 >= x2 || y1 >= y2) return kNoHandle;
  auto view = std::make_shared<ImageObject>();
  view->store = p->store;
  // Places are kept in store coordinates, so views of views need no chain. In a 50 wide view that
  // starts at 10, asking for x = 40 and width 30 gives store x 50 and width 10.
  view->x = p->x + x1;
  view->y = p->y + y1;
  view->width = x2 - x1;
  view->height = y2 - y1;
  view->withAlpha = p->withAlpha;
  view->isSubImage = true;
  return RegisterImage(std::move(view));
}

// Returns 0, or -1 for an unknown handle or when there is no back buffer yet. Either pointer may
// be null.
int GetImageSize(Handle image, int* width, int* height) {
  std::shared_ptr<ImageObject> object;
  if (image == kBackBuffer) {
    object = State().backBuffer;
  } else {
    object = LookupHandle<ImageObject>(image, HandleKind::Image);
  }
  if (!object) return -1;
  if (width) *width = object->width;
  if (height) *height = object->height;
  return 0;
}

int CountImageHandles() { return CountHandlesOfKind(HandleKind::Image); }

// Counts the pixels held by registered images. The back buffer has no handle in that list and is
// left out.
int64_t CountImagePixels() {
  std::set<const PixelStore*> seen;
  int64_t pixels = 0;
  for (const auto& object : ObjectsOfKind(HandleKind::Image)) {
    const auto* image = static_cast<const ImageObject*>(object.get());
    // Sub-images share their parent's store, so each store is counted once, by address.
    if (image->store && seen.insert(image->store.get()).second)
      pixels += int64_t{image->store->Width()} * image->store->Height();
  }
  return pixels;
}

void ReleaseAllImages() { ReleaseAllOfKind(HandleKind::Image); }

// Chooses where draws go. A refused handle leaves the current target in place.
bool SetDrawTarget(Handle target) {
  TargetState& s = State();
  if (target == kBackBuffer) {
    if (!s.backBuffer) return false;
    s.target = s.backBuffer;
    s.targetHandle = kBackBuffer;
    return true;
  }
  auto object = LookupHandle<ImageObject>(target, HandleKind::Image);
  // A draw target is used through its whole store with no offset, so a sub-image would be drawn
  // over its parent at the wrong place.
  if (!object || !object->canBeTarget || object->isSubImage) return false;
  s.target = object;
  s.targetHandle = target;
  return true;
}

Handle GetDrawTarget() { return State().targetHandle; }

// An image with alpha is cleared to transparent, one without to opaque black.
void ClearTarget() {
  auto& t = State().target;
  if (!t || !t->store->pixels) return;
  ClearPixels(t->store->pixels, 0, 0, t->store->Width(), t->store->Height(), t->withAlpha);
}

void ClearTarget(int x1, int y1, int x2, int y2) {
  auto& t = State().target;
  if (!t || !t->store->pixels) return;
  // A rectangle wholly outside the target clears nothing.
  if (!ClipRect(&x1, &y1, &x2, &y2, t->store->Width(), t->store->Height())) return;
  ClearPixels(t->store->pixels, x1, y1, x2 - x1, y2 - y1, t->withAlpha);
}

// Clears the back buffer, even while draws go to another image.
void ClearWholeTarget() {
  auto& b = State().backBuffer;
  if (!b || !b->store->pixels) return;
  ClearPixels(b->store->pixels, 0, 0, b->store->Width(), b->store->Height(), false);
}

// Copies part of the draw target to the top left of an image, without scaling. Pixels of the image
// beyond the copied size keep their contents.
bool CopyTargetToImage(int x1, int y1, int x2, int y2, Handle image) {
  auto t = State().target;
  auto object = LookupHandle<ImageObject>(image, HandleKind::Image);
  if (!t || !t->store->pixels || !object) return false;
  // Clipping moves the source corner but not the destination: (-10, 0)-(20, 20) copies 20 columns,
  // and target column 0 lands in image column 0.
  if (!ClipRect(&x1, &y1, &x2, &y2, t->store->Width(), t->store->Height())) return false;
  PixelRegion dst = RegionOf(*object);
  if (dst.Empty()) return false;
  int w = std::min(x2 - x1, dst.width), h = std::min(y2 - y1, dst.height);
  // Without alpha the copy is opaque: read the target through an x8 view.
  pixman_image_t* src = t->store->pixels;
  pixman_image_t* view = nullptr;
  if (!object->withAlpha) {
    // The view is a second header over the same memory, with the same stride, and pixman reads an
    // x8 format as alpha 255. Releasing it below leaves the target's pixels alone.
    view = pixman_image_create_bits(PIXMAN_x8r8g8b8, t->store->Width(), t->store->Height(),
                                    pixman_image_get_data(src), pixman_image_get_stride(src));
    src = view;
  }
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst.pixels, x1, y1, 0, 0, dst.x, dst.y, w,
                           h);
  if (view) pixman_image_unref(view);
  return true;
}

namespace {
// The rows KeepTargetRows took: 32-bit pixels, outside every image handle
// (they are the platform's, not the game's, and count in no image total).
// Their room is kept for the next copy.
struct KeptTargetRows {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;  // the target's size when they were taken
  int top = 0, rows = 0;
};
// Made with new and not deleted, so no destructor runs for it at program exit.
KeptTargetRows& KeptRows() {
  static KeptTargetRows* kept = new KeptTargetRows;
  return *kept;
}

// The 32-bit pixels of the draw target, or null.
pixman_image_t* TargetPixels32() {
  auto t = State().target;
  if (!t || !t->store->pixels) return nullptr;
  pixman_image_t* pixels = t->store->pixels;
  // CopyRows moves four bytes per pixel, so a target of another depth is turned down.
  return PIXMAN_FORMAT_BPP(pixman_image_get_format(pixels)) == 32 ? pixels : nullptr;
}

// Copies rows between the target and the kept pixels.
void CopyRows(pixman_image_t* target, const KeptTargetRows& kept, bool toTarget, uint32_t* keptPixels) {
  auto* data = reinterpret_cast<uint8_t*>(pixman_image_get_data(target));
  const size_t stride = static_cast<size_t>(pixman_image_get_stride(target));
  // Just the visible pixels of a row are copied. The kept rows are packed, while the target's rows
  // lie a stride apart.
  const size_t rowBytes = static_cast<size_t>(kept.width) * sizeof(uint32_t);
  for (int r = 0; r < kept.rows; ++r) {
    uint8_t* row = data + stride * static_cast<size_t>(kept.top + r);
    uint32_t* held = keptPixels + static_cast<size_t>(kept.width) * static_cast<size_t>(r);
    if (toTarget)
      std::memcpy(row, held, rowBytes);
    else
      std::memcpy(held, row, rowBytes);
  }
}
}  // namespace

// Saves rows y1 to y2 - 1 of the draw target for RestoreTargetRows, replacing the rows kept
// before.
bool KeepTargetRows(int y1, int y2) {
  pixman_image_t* pixels = TargetPixels32();
  if (!pixels) return false;
  KeptTargetRows& kept = KeptRows();
  kept.width = pixman_image_get_width(pixels);
  kept.height = pixman_image_get_height(pixels);
  kept.top = std::clamp(y1, 0, kept.height);
  // The end is clamped from top upwards, so rows cannot be negative. With height 600, -20 to 50
  // keeps 50 rows from 0, and 700 to 650 keeps none.
  kept.rows = std::clamp(y2, kept.top, kept.height) - kept.top;
  kept.pixels.resize(static_cast<size_t>(kept.width) * static_cast<size_t>(kept.rows));
  CopyRows(pixels, kept, false, kept.pixels.data());
  return true;
}

// Puts the kept rows back where they were taken. They stay kept, so this can be repeated after one
// KeepTargetRows.
bool RestoreTargetRows() {
  pixman_image_t* pixels = TargetPixels32();
  KeptTargetRows& kept = KeptRows();
  // The kept rows fit only a target of the same size. Before the first KeepTargetRows the kept
  // width is 0, which matches no target, so the result is false.
  if (!pixels || pixman_image_get_width(pixels) != kept.width || pixman_image_get_height(pixels) != kept.height)
    return false;
  CopyRows(pixels, kept, true, kept.pixels.data());
  return true;
}

Handle CreateCpuImage(int width, int height) {
  pixman_image_t* pixels = NewPixels(width, height);
  if (!pixels) return kNoHandle;
  ClearPixels(pixels, 0, 0, width, height, false);
  auto object = std::make_shared<CpuImageObject>();
  object->store = std::make_shared<PixelStore>(pixels);
  // Registered as a kind of its own, so the image functions do not accept the handle and the image
  // counts leave it out.
  return RegisterHandle(HandleKind::CpuImage, std::move(object));
}

bool CopyTargetToCpuImage(int x1, int y1, int x2, int y2, Handle cpuImage) {
  auto t = State().target;
  auto object = LookupHandle<CpuImageObject>(cpuImage, HandleKind::CpuImage);
  if (!t || !t->store->pixels || !object) return false;
  if (!ClipRect(&x1, &y1, &x2, &y2, t->store->Width(), t->store->Height())) return false;
  int w = std::min(x2 - x1, object->store->Width());
  int h = std::min(y2 - y1, object->store->Height());
  // Alpha is copied as it stands in the target, with no opaque view as in CopyTargetToImage.
  pixman_image_composite32(PIXMAN_OP_SRC, t->store->pixels, nullptr, object->store->pixels, x1, y1,
                           0, 0, 0, 0, w, h);
  return true;
}

// The new image has its own copy of the pixels, so the CPU image can be changed or destroyed
// afterwards.
Handle CreateImageFromCpuImage(Handle cpuImage) {
  auto object = LookupHandle<CpuImageObject>(cpuImage, HandleKind::CpuImage);
  if (!object) return kNoHandle;
  int w = object->store->Width(), h = object->store->Height();
  pixman_image_t* pixels = NewPixels(w, h);
  if (!pixels) return kNoHandle;
  pixman_image_composite32(PIXMAN_OP_SRC, object->store->pixels, nullptr, pixels, 0, 0, 0, 0, 0, 0,
                           w, h);
  return RegisterImage(WholeImage(pixels, true, false));
}

bool DestroyCpuImage(Handle cpuImage) {
  // ReleaseHandle takes handles of other kinds too, so the kind is checked first.
  if (!LookupHandle<CpuImageObject>(cpuImage, HandleKind::CpuImage)) return false;
  return ReleaseHandle(cpuImage);
}

void ReleaseAllCpuImages() { ReleaseAllOfKind(HandleKind::CpuImage); }

// The rectangle is relative to the image, and its corners may come in either order.
bool SaveImageAsPng(Handle image, int x1, int y1, int x2, int y2, const std::string& utf8Path,
                    int compression) {
  auto object = LookupHandle<ImageObject>(image, HandleKind::Image);
  if (!object) return false;
  PixelRegion r = RegionOf(*object);
  if (r.Empty()) return false;
  if (!ClipRect(&x1, &y1, &x2, &y2, r.width, r.height)) return false;
  // The region's offset turns image coordinates into store coordinates: column 5 of a sub-image at
  // store x 50 is read from column 55.
  std::vector<uint32_t> straight = StraightCopy(r.pixels, r.x + x1, r.y + y1, x2 - x1, y2 - y1);
  return EncodePngFile(straight.data(), x2 - x1, y2 - y1, object->withAlpha, utf8Path.c_str(),
                       compression);
}

// Works as SaveImageAsPng does, but puts the PNG into bytes; a null bytes gives false.
bool EncodeImageAsPng(Handle image, int x1, int y1, int x2, int y2, std::vector<uint8_t>* bytes,
                      int compression) {
  auto object = LookupHandle<ImageObject>(image, HandleKind::Image);
  if (!object || !bytes) return false;
  PixelRegion r = RegionOf(*object);
  if (r.Empty()) return false;
  if (!ClipRect(&x1, &y1, &x2, &y2, r.width, r.height)) return false;
  std::vector<uint32_t> straight = StraightCopy(r.pixels, r.x + x1, r.y + y1, x2 - x1, y2 - y1);
  return EncodePngBytes(straight.data(), x2 - x1, y2 - y1, object->withAlpha, compression, bytes);
}

bool SaveTargetAsJpeg(int x1, int y1, int x2, int y2, const std::string& utf8Path, int quality,
                      bool sample2x1) {
  auto t = State().target;
  if (!t || !t->store->pixels) return false;
  if (!ClipRect(&x1, &y1, &x2, &y2, t->store->Width(), t->store->Height())) return false;
  // Colours are divided by their alpha before encoding, so a half transparent pixel goes in at its
  // full colour and not darkened.
  std::vector<uint32_t> straight = StraightCopy(t->store->pixels, x1, y1, x2 - x1, y2 - y1);
  return EncodeJpegFile(straight.data(), x2 - x1, y2 - y1, utf8Path.c_str(), quality, sample2x1);
}

// The in-memory form of SaveTargetAsJpeg, with the same clipping and colours.
bool EncodeTargetAsJpeg(int x1, int y1, int x2, int y2, std::vector<uint8_t>* bytes, int quality, bool sample2x1) {
  auto t = State().target;
  if (!t || !t->store->pixels || !bytes) return false;
  if (!ClipRect(&x1, &y1, &x2, &y2, t->store->Width(), t->store->Height())) return false;
  std::vector<uint32_t> straight = StraightCopy(t->store->pixels, x1, y1, x2 - x1, y2 - y1);
  return EncodeJpegBytes(straight.data(), x2 - x1, y2 - y1, quality, sample2x1, bytes);
}

}  // namespace Platform
