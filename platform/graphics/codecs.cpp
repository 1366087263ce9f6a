// Image file decoding (PNG, JPEG, BMP, TIFF) and encoding (PNG, JPEG).
// Decoders produce straight 0xAARRGGBB rows; every size is checked before
// anything is allocated, and every library error ends in a failure of its
// kind (the libraries' own English messages are not the player's).
#include <algorithm>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/graphics/image_store.h"
#include "platform/graphics/pass_look.h"

namespace Platform::Internal {
namespace {

// A decode goes row by row and looks for a close between rows (an 8192 x
// 8192 PNG took 3 s, deaf to SIGTERM); one told to stop gives no image.
bool StoppedWithin(PassLook& look, size_t rowBytes, ImageFailure* failure) {
  if (!look.Stop(rowBytes)) return false;
  *failure = FailureOfKind(ImageFailureKind::Stopped);
  return true;
}

// Row y of a decoded image, made as the decode reaches it (the storage is
// reserved whole, so the rows before stay where they are): zeroing the
// largest image first touched every page at once, 2 s here, deaf to a close.
uint32_t* GrowToRow(DecodedImage* out, size_t y, uint32_t fill) {
  const size_t end = (y + 1) * size_t(out->width);
  if (out->argb.size() < end) out->argb.resize(end, fill);
  return out->argb.data() + y * size_t(out->width);
}

bool SizeAcceptable(int64_t w, int64_t h, const char* format, ImageFailure* failure) {
  const bool none = w <= 0 || h <= 0;
  if (!none && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels) return true;
  *failure = FailureOfKind(none ? ImageFailureKind::NoPixels : ImageFailureKind::TooLarge, format);
  failure->width = w;
  failure->height = h;
  return false;
}

// ---- PNG ----

struct PngReadSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// The failure a PNG decode ends in: what the decode itself found (set before
// it calls png_error), else libpng's refusal of the data.
struct PngErrorState {
  jmp_buf jump;
  ImageFailure failure = FailureOfKind(ImageFailureKind::Damaged, "PNG");
};

void PngError(png_structp png, png_const_charp) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  longjmp(state->jump, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// Ends the decode with a failure of its own kind.
[[noreturn]] void PngFail(png_structp png, const ImageFailure& failure) {
  static_cast<PngErrorState*>(png_get_error_ptr(png))->failure = failure;
  png_error(png, "");
}

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* src = static_cast<PngReadSource*>(png_get_io_ptr(png));
  if (src->size - src->pos < count) PngFail(png, FailureOfKind(ImageFailureKind::Cut, "PNG"));
  std::memcpy(out, src->data + src->pos, count);
  src->pos += count;
}

bool DecodePng(const uint8_t* data, size_t size, DecodedImage* out, ImageFailure* failure) {
  PngErrorState state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
  if (!png) {
    *failure = FailureOfKind(ImageFailureKind::OutOfMemory, "PNG");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  PngReadSource src{data, size, 0};
  if (setjmp(state.jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    *failure = state.failure;
    out->argb.clear();
    return false;
  }
  if (!info) PngFail(png, FailureOfKind(ImageFailureKind::OutOfMemory, "PNG"));
  png_set_read_fn(png, &src, PngRead);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  ImageFailure sizeFailure;
  if (!SizeAcceptable(w, h, "PNG", &sizeFailure)) PngFail(png, sizeFailure);
  int colorType = png_get_color_type(png, info);
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);  // little-endian 0xAARRGGBB in memory is B, G, R, A
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row layout");
  out->width = int(w);
  out->height = int(h);
  out->hasAlpha = alpha;
  out->argb.reserve(size_t(w) * h);
  // What png_read_image does, with a look between rows. A row is read into
  // alone, also in the passes of an interlaced image: the first pass makes
  // every row in order.
  PassLook look;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) {
      if (look.Stop(size_t(w) * 4)) PngFail(png, FailureOfKind(ImageFailureKind::Stopped));
      png_read_row(png, reinterpret_cast<png_bytep>(GrowToRow(out, y, 0)), nullptr);
    }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  longjmp(err->jump, 1);
}
void JpegSilent(j_common_ptr, int) {}

bool DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out, ImageFailure* failure) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.emit_message = JpegSilent;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    *failure = FailureOfKind(ImageFailureKind::Damaged, "JPEG");
    out->argb.clear();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeAcceptable(cinfo.image_width, cinfo.image_height, "JPEG", failure)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  int w = int(cinfo.output_width), h = int(cinfo.output_height);
  out->width = w;
  out->height = h;
  out->hasAlpha = false;
  out->argb.reserve(size_t(w) * h);
  row.resize(size_t(w) * cinfo.output_components);
  PassLook look;
  while (cinfo.output_scanline < cinfo.output_height) {
    if (StoppedWithin(look, row.size(), failure)) {
      jpeg_destroy_decompress(&cinfo);
      out->argb.clear();
      return false;
    }
    int y = int(cinfo.output_scanline);
    JSAMPROW rp = row.data();
    jpeg_read_scanlines(&cinfo, &rp, 1);
    uint32_t* dst = GrowToRow(out, size_t(y), 0xFF000000u);
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = &row[size_t(x) * 3];
      dst[x] = 0xFF000000u | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// ---- BMP (uncompressed 8-bit palette, 24-bit and 32-bit) ----

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out, ImageFailure* failure) {
  if (size < 54) {
    *failure = FailureOfKind(ImageFailureKind::Cut, "BMP");
    return false;
  }
  uint32_t pixelOffset = Le32(data + 10);
  uint32_t headerSize = Le32(data + 14);
  if (headerSize < 40 || 14 + size_t(headerSize) > size) {
    *failure = FailureOfKind(ImageFailureKind::Unsupported, "BMP");
    return false;
  }
  int32_t w = int32_t(Le32(data + 18));
  int32_t hRaw = int32_t(Le32(data + 22));
  uint16_t bpp = Le16(data + 28);
  uint32_t compression = Le32(data + 30);
  uint32_t colorsUsed = Le32(data + 46);
  bool topDown = hRaw < 0;
  int64_t h = topDown ? -int64_t(hRaw) : hRaw;
  if (!SizeAcceptable(w, h, "BMP", failure)) return false;
  // BI_RGB, or BI_BITFIELDS with the usual 32-bit layout.
  if (!(compression == 0 || (compression == 3 && bpp == 32))) {
    *failure = FailureOfKind(ImageFailureKind::Unsupported, "BMP");
    return false;
  }
  if (bpp != 8 && bpp != 24 && bpp != 32) {
    *failure = FailureOfKind(ImageFailureKind::Unsupported, "BMP");
    failure->number = bpp;
    return false;
  }
  size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  if (pixelOffset > size || size - pixelOffset < stride * size_t(h)) {
    *failure = FailureOfKind(ImageFailureKind::Cut, "BMP");
    return false;
  }
  uint32_t palette[256] = {};
  if (bpp == 8) {
    size_t count = colorsUsed ? colorsUsed : 256;
    if (count > 256) count = 256;
    size_t palStart = 14 + size_t(headerSize);
    if (palStart + count * 4 > pixelOffset) {
      *failure = FailureOfKind(ImageFailureKind::Cut, "BMP");
      return false;
    }
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = data + palStart + i * 4;
      palette[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
  }
  // A 32-bit image counts as having alpha only when some alpha byte is set.
  bool alphaSeen = false;
  if (bpp == 32) {
    for (int64_t y = 0; y < h && !alphaSeen; ++y) {
      const uint8_t* row = data + pixelOffset + size_t(y) * stride;
      for (int x = 0; x < w; ++x) {
        if (row[x * 4 + 3]) {
          alphaSeen = true;
          break;
        }
      }
    }
  }
  out->width = w;
  out->height = int(h);
  out->hasAlpha = alphaSeen;
  out->argb.reserve(size_t(w) * h);
  PassLook look;
  for (int64_t y = 0; y < h; ++y) {
    if (StoppedWithin(look, stride, failure)) {
      out->argb.clear();
      return false;
    }
    int64_t fileRow = topDown ? y : h - 1 - y;
    const uint8_t* row = data + pixelOffset + size_t(fileRow) * stride;
    uint32_t* dst = GrowToRow(out, size_t(y), 0);
    for (int x = 0; x < w; ++x) {
      if (bpp == 8) {
        dst[x] = palette[row[x]];
      } else if (bpp == 24) {
        const uint8_t* p = row + x * 3;
        dst[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      } else {
        const uint8_t* p = row + x * 4;
        uint32_t a = alphaSeen ? p[3] : 0xFF;
        dst[x] = (a << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      }
    }
  }
  return true;
}

// ---- TIFF (from memory) ----

struct TiffMemory {
  const uint8_t* data;
  toff_t size;
  toff_t pos;
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  if (n < 0) return 0;
  toff_t left = m->pos < m->size ? m->size - m->pos : 0;
  toff_t count = toff_t(n) < left ? toff_t(n) : left;
  std::memcpy(buf, m->data + m->pos, count);
  m->pos += count;
  return tmsize_t(count);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size;
  m->pos = base + off;
  return m->pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages are its own English: a refused file is told as
// damaged by the caller, and nothing of them goes anywhere.
void TiffErrorHandler(const char*, const char*, va_list) {}
void TiffWarningHandler(const char*, const char*, va_list) {}

// Whether libtiff, asked for rows from the top, gives a band of the file's
// rows bottom first (files stored from the bottom up).
bool TiffFlipsVertically(uint16_t orientation) {
  return orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
         orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
}

// The raster libtiff gives is premultiplied ABGR (R in the low byte); undo both.
void StraightenTiffRow(const uint32_t* raster, uint32_t w, bool alpha, uint32_t* row) {
  for (uint32_t x = 0; x < w; ++x) {
    uint32_t p = raster[x];
    uint32_t r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p), a = TIFFGetA(p);
    if (alpha && a > 0 && a < 255) {
      r = (r * 255 + a / 2) / a;
      g = (g * 255 + a / 2) / a;
      b = (b * 255 + a / 2) / a;
      if (r > 255) r = 255;
      if (g > 255) g = 255;
      if (b > 255) b = 255;
    }
    if (!alpha) a = 255;
    row[x] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

// Whether libtiff, asked for rows from the left, reverses each row of the
// file (files stored right to left).
bool TiffFlipsHorizontally(uint16_t orientation) {
  return orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
         orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
}

// Whether a file in strips larger than a look's work can be read scanline
// by scanline, each converted as a whole read converts it (the reader's own
// routine for the file's samples): libtiff decodes a strip's rows one after
// the other for every codec but JPEG's, and for samples interleaved in one
// plane without YCbCr subsampling, which go by blocks of rows.
// A file stored bottom up has its rows put in order once decoded, with a
// look between rows. False when a close stopped it.
bool PutTiffRowsUpright(const TIFFRGBAImage& img, uint32_t w, uint32_t h, DecodedImage* out, PassLook& look,
                        ImageFailure* failure) {
  if (!TiffFlipsVertically(img.orientation)) return true;
  for (uint32_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
    if (StoppedWithin(look, size_t(w) * 8, failure)) return false;
    std::swap_ranges(out->argb.begin() + std::ptrdiff_t(size_t(top) * w),
                     out->argb.begin() + std::ptrdiff_t(size_t(top + 1) * w),
                     out->argb.begin() + std::ptrdiff_t(size_t(bottom) * w));
  }
  return true;
}

bool TiffReadsByScanline(TIFF* tif, const TIFFRGBAImage& img) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  return !TIFFIsTiled(tif) && img.isContig && img.put.contig != nullptr && img.photometric != PHOTOMETRIC_YCBCR &&
         compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG;
}

// Reads a strip-organised file scanline by scanline, looking for a close
// between rows: a file of one strip holding the whole image was one call
// of the reader, deaf to a close for as long as its decode took (read in
// bands, each band decodes its strip again from the start). The rows come
// in the file's order; a file stored bottom up has its rows put in order
// afterwards, by bands with a look between them.
bool DecodeTiffScanlines(TIFF* tif, TIFFRGBAImage& img, uint32_t w, uint32_t h, bool alpha, DecodedImage* out,
                         ImageFailure* failure) {
  const tmsize_t lineBytes = TIFFScanlineSize(tif);
  if (lineBytes <= 0) {
    *failure = FailureOfKind(ImageFailureKind::Damaged, "TIFF");
    return false;
  }
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
  std::vector<uint32_t> raster(w);
  const bool flipRows = TiffFlipsHorizontally(img.orientation);
  PassLook look;
  for (uint32_t y = 0; y < h; ++y) {
    if (StoppedWithin(look, size_t(w) * 4, failure)) return false;
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
      *failure = FailureOfKind(ImageFailureKind::Damaged, "TIFF");
      return false;
    }
    img.put.contig(&img, raster.data(), 0, y, w, 1, 0, 0, line.data());
    if (flipRows) std::reverse(raster.begin(), raster.end());
    StraightenTiffRow(raster.data(), w, alpha, GrowToRow(out, y, 0));
  }
  return PutTiffRowsUpright(img, w, h, out, look, failure);
}

// The pixels of a tile that any image may use: writers make tiles of one
// size (256 or 512 a side) whatever the image's.
constexpr uint64_t kAnyImageTilePixels = uint64_t{1024} * 1024;

uint64_t RoundedToTileSteps(uint32_t side) { return (uint64_t(side) + 15) / 16 * 16; }

// The bytes a pixel of a tile may take: four samples of 16 bits.
constexpr uint64_t kTileBytesAPixel = 8;

// Whether the file's tiles, whose size its header gives, are no larger than
// the image needs: its sides rounded up to whole steps of 16 (the steps of
// a tile's sides), or kAnyImageTilePixels, at kTileBytesAPixel at most. One
// tile is decoded whole beside the image, so no more than the image's own
// pixels of it is taken: a tile of 16384 x 16384 over an 8192 x 8192 image
// took 768 MiB more, outside the decoded-image budget, and its decode 7 s
// of CPU deaf to a close. A larger one is refused as too large, its size
// told, before any of it is read.
bool TilesFitTheImage(TIFF* tif, uint32_t w, uint32_t h, ImageFailure* failure) {
  uint32_t tileWidth = 0, tileLength = 0;
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const uint64_t needed = std::max(RoundedToTileSteps(w) * RoundedToTileSteps(h), kAnyImageTilePixels);
  // The planes read of a tile in planes: three colours and alpha at most.
  const uint64_t bytes =
      TIFFTileSize64(tif) * (planar == PLANARCONFIG_SEPARATE ? std::clamp<uint64_t>(samples, 1, 4) : 1);
  if (uint64_t(tileWidth) * tileLength <= needed && bytes <= needed * kTileBytesAPixel) return true;
  *failure = FailureOfKind(ImageFailureKind::TooLarge, "TIFF");
  failure->width = tileWidth;
  failure->height = tileLength;
  return false;
}

// Whether a tiled file's tiles are each more than a look's work and can be
// converted in bands of their rows as a whole read converts them (the
// reader's own routine for the file's samples, interleaved in one plane or
// each in a plane of its own; YCbCr in whole rows of its blocks). Blocks
// of 4 x 4 are left to the reader's own walk: its routine for them steps
// over a clipped tile's right edge by 10 bytes a block instead of 18, so
// that a band begun at its own block row would not give what the whole
// read gives.
bool TiffTilesGoByBands(TIFF* tif, const TIFFRGBAImage& img) {
  uint32_t tileWidth = 0, tileLength = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
  if (!TIFFIsTiled(tif) || uint64_t(tileWidth) * tileLength * 4 <= PassLook::kWorkPerLook ||
      !(img.isContig ? img.put.contig != nullptr : img.put.separate != nullptr))
    return false;
  if (img.photometric != PHOTOMETRIC_YCBCR) return true;
  uint16_t across = 1, down = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
  return img.isContig && !(across == 4 && down == 4);
}

// Where the rows of a tile lie in its decoded bytes: row r at r times the
// row's bytes, but for YCbCr samples interleaved and subsampled, which are
// stored in blocks of `rows` rows (the reader's routines convert whole
// blocks), each block row the blocks across the tile.
struct TiffTileRows {
  uint32_t rows = 1;  // a band begins at a multiple of this
  size_t bytes = 0;   // of each group of `rows` rows
};
TiffTileRows TileRowsOf(TIFF* tif, const TIFFRGBAImage& img, uint32_t tileWidth, tmsize_t rowBytes) {
  if (img.photometric != PHOTOMETRIC_YCBCR || !img.isContig) return {1, size_t(rowBytes)};
  uint16_t across = 1, down = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
  across = std::max<uint16_t>(across, 1);
  down = std::max<uint16_t>(down, 1);
  const size_t blocks = (size_t(tileWidth) + across - 1) / across;
  return {down, blocks * (size_t(across) * down + 2)};
}

// The planes a tile of samples in separate planes is read from, as the
// reader's own tile walk takes them: one colour plane (grey or a palette)
// standing for all three, or three, and the alpha plane after them.
struct TiffPlanes {
  int colour = 3;
  bool alpha = false;
  int Count() const { return colour + (alpha ? 1 : 0); }
};
TiffPlanes PlanesOf(const TIFFRGBAImage& img) {
  TiffPlanes planes;
  if (img.isContig) {
    planes.colour = 1;
    return planes;
  }
  if (img.photometric == PHOTOMETRIC_MINISWHITE || img.photometric == PHOTOMETRIC_MINISBLACK ||
      img.photometric == PHOTOMETRIC_PALETTE)
    planes.colour = 1;
  planes.alpha = img.alpha != 0;
  return planes;
}

// Reads a file of large tiles tile by tile, each decoded into a buffer of
// its own (a buffer a plane where the samples are in planes) and converted
// by bands of its rows with a look for a close between them: read through
// the reader whole, a tile the size of the largest image was decoded and
// converted in one call, 1.5 to 2 s of CPU deaf to a close. What stays
// whole is the tile's own decode (0.65 s for the largest image in one LZW
// tile), no larger than the image (TilesFitTheImage). Rows come in the
// file's order; a file stored right to left has each row turned once its
// tiles are in, one stored bottom up its rows put in order afterwards, by
// bands with a look between them.
bool DecodeTiffTiles(TIFF* tif, TIFFRGBAImage& img, uint32_t w, uint32_t h, bool alpha, DecodedImage* out,
                     ImageFailure* failure) {
  uint32_t tileWidth = 0, tileLength = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
  const tmsize_t tileBytes = TIFFTileSize(tif), rowBytes = TIFFTileRowSize(tif);
  if (tileWidth == 0 || tileLength == 0 || tileBytes <= 0 || rowBytes <= 0) {
    *failure = FailureOfKind(ImageFailureKind::Damaged, "TIFF");
    return false;
  }
  const TiffPlanes planes = PlanesOf(img);
  // Made without a fill: the decode writes all of it before it is read.
  const auto tile = std::make_unique_for_overwrite<uint8_t[]>(size_t(tileBytes) * size_t(planes.Count()));
  const auto plane = [&](int p) { return tile.get() + size_t(p) * size_t(tileBytes); };
  const TiffTileRows tileRows = TileRowsOf(tif, img, tileWidth, rowBytes);
  const uint32_t bandRows = std::clamp<uint32_t>(
      uint32_t(PassLook::kWorkPerLook / (size_t(tileWidth) * 4)) / tileRows.rows * tileRows.rows, tileRows.rows,
      std::max(tileLength, tileRows.rows));
  std::vector<uint32_t> raster(size_t(tileWidth) * bandRows);
  const bool flipRows = TiffFlipsHorizontally(img.orientation);
  PassLook look;
  for (uint32_t top = 0; top < h; top += tileLength) {
    const uint32_t rows = std::min(tileLength, h - top);
    for (uint32_t left = 0; left < w; left += tileWidth) {
      for (int p = 0; p < planes.Count(); ++p) {
        if (StoppedWithin(look, size_t(tileBytes), failure)) return false;
        if (TIFFReadTile(tif, plane(p), left, top, 0, uint16_t(p)) < 0) {
          *failure = FailureOfKind(ImageFailureKind::Damaged, "TIFF");
          return false;
        }
      }
      const uint32_t across = std::min(tileWidth, w - left);
      const int32_t skew = int32_t(tileWidth - across);
      for (uint32_t first = 0; first < rows; first += bandRows) {
        const uint32_t band = std::min(bandRows, rows - first);
        if (StoppedWithin(look, size_t(band) * across * 4, failure)) return false;
        const size_t at = size_t(first / tileRows.rows) * tileRows.bytes;
        if (img.isContig) {
          img.put.contig(&img, raster.data(), left, top + first, across, band, skew, 0, plane(0) + at);
        } else {
          const int colour = planes.colour == 3 ? 1 : 0;
          img.put.separate(&img, raster.data(), left, top + first, across, band, skew, 0, plane(0) + at,
                           plane(colour) + at, plane(2 * colour) + at,
                           planes.alpha ? plane(planes.colour) + at : nullptr);
        }
        for (uint32_t y = 0; y < band; ++y)
          StraightenTiffRow(raster.data() + size_t(y) * across, across, alpha,
                            GrowToRow(out, top + first + y, 0) + left);
      }
    }
    if (!flipRows) continue;
    for (uint32_t y = top; y < top + rows; ++y) {
      if (StoppedWithin(look, size_t(w) * 8, failure)) return false;
      uint32_t* row = out->argb.data() + size_t(y) * w;
      std::reverse(row, row + w);
    }
  }
  return PutTiffRowsUpright(img, w, h, out, look, failure);
}

// Decodes the image in bands of whole strips (or rows of tiles), looking for
// a close between them: read whole, the largest image took seconds deaf to
// a close. Bands follow the file's strips so that no strip is decoded
// twice; a file stored bottom up is read from its last band on, so that the
// rows come out top first as they did read whole. Strips larger than a
// look's work are read by scanlines where libtiff can, and larger tiles
// one at a time, each converted in bands (libtiff has no way to decode a
// tile in parts).
bool DecodeTiffRows(TIFF* tif, uint32_t w, uint32_t h, bool alpha, DecodedImage* out, ImageFailure* failure) {
  char emsg[1024] = "";
  TIFFRGBAImage img;
  if (!TIFFRGBAImageOK(tif, emsg) || !TIFFRGBAImageBegin(&img, tif, 0, emsg)) {
    *failure = FailureOfKind(ImageFailureKind::Unsupported, "TIFF");
    return false;
  }
  img.req_orientation = ORIENTATION_TOPLEFT;
  uint32_t unit = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  unit = std::clamp<uint32_t>(unit, 1, h);
  const uint32_t wantedRows = uint32_t(std::max<size_t>(1, PassLook::kWorkPerLook / (size_t(w) * 4)));
  out->width = int(w);
  out->height = int(h);
  out->hasAlpha = alpha;
  out->argb.reserve(size_t(w) * h);
  if (unit > wantedRows && TiffReadsByScanline(tif, img)) {
    const bool ok = DecodeTiffScanlines(tif, img, w, h, alpha, out, failure);
    TIFFRGBAImageEnd(&img);
    return ok;
  }
  if (TiffTilesGoByBands(tif, img)) {
    const bool ok = DecodeTiffTiles(tif, img, w, h, alpha, out, failure);
    TIFFRGBAImageEnd(&img);
    return ok;
  }
  const uint32_t band = wantedRows <= unit ? unit : uint32_t(std::min<uint64_t>(h, uint64_t(unit) * (wantedRows / unit)));
  const bool flip = TiffFlipsVertically(img.orientation);
  const uint32_t bands = (h + band - 1) / band;
  std::vector<uint32_t> raster(size_t(w) * std::min(band, h));
  PassLook look;
  bool ok = true;
  for (uint32_t i = 0; ok && i < bands; ++i) {
    const uint32_t first = (flip ? bands - 1 - i : i) * band;
    const uint32_t rows = std::min(band, h - first);
    if (StoppedWithin(look, size_t(rows) * w * 4, failure)) {
      ok = false;
      break;
    }
    img.row_offset = int(first);
    img.col_offset = 0;
    if (TIFFRGBAImageGet(&img, raster.data(), w, rows) != 1) {
      *failure = FailureOfKind(ImageFailureKind::Damaged, "TIFF");
      ok = false;
      break;
    }
    const size_t top = flip ? h - first - rows : first;
    for (uint32_t y = 0; y < rows; ++y)
      StraightenTiffRow(raster.data() + size_t(y) * w, w, alpha, GrowToRow(out, top + y, 0));
  }
  TIFFRGBAImageEnd(&img);
  return ok;
}

bool DecodeTiff(const uint8_t* data, size_t size, DecodedImage* out, ImageFailure* failure) {
  static bool handlersSet = false;
  if (!handlersSet) {
    TIFFSetErrorHandler(TiffErrorHandler);
    TIFFSetWarningHandler(TiffWarningHandler);
    handlersSet = true;
  }
  TiffMemory mem{data, toff_t(size), 0};
  TIFF* tif = TIFFClientOpen("memory", "rm", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose,
                             TiffSize, TiffMap, TiffUnmap);
  if (!tif) {
    *failure = FailureOfKind(ImageFailureKind::Damaged, "TIFF");
    return false;
  }
  uint32_t w = 0, h = 0;
  uint16_t extra = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  bool alpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) && extra > 0;
  if (!SizeAcceptable(w, h, "TIFF", failure) || (TIFFIsTiled(tif) && !TilesFitTheImage(tif, w, h, failure))) {
    TIFFClose(tif);
    return false;
  }
  const bool ok = DecodeTiffRows(tif, w, h, alpha, out, failure);
  TIFFClose(tif);
  if (!ok) {
    *out = DecodedImage{};
    return false;
  }
  return true;
}

// ---- Writers ----

struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage* out, ImageFailure* failure) {
  *out = DecodedImage{};
  if (!data || size < 4) {
    *failure = FailureOfKind(ImageFailureKind::Empty);
    return false;
  }
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return DecodePng(data, size, out, failure);
  if (data[0] == 0xFF && data[1] == 0xD8) return DecodeJpeg(data, size, out, failure);
  if (data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, out, failure);
  if ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42)) {
    return DecodeTiff(data, size, out, failure);
  }
  *failure = FailureOfKind(ImageFailureKind::UnknownFormat);
  return false;
}

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushPngBytes(png_structp) {}

}  // namespace

bool EncodePngBytes(const uint32_t* argb, int width, int height, bool withAlpha, int compression,
                    std::vector<uint8_t>* bytes) {
  if (!argb || width <= 0 || height <= 0 || !bytes) return false;
  bytes->clear();
  volatile int level = std::clamp(compression, 0, 9);  // read after setjmp
  PngErrorState state{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(size_t(width) * 4);
  if (setjmp(state.jump)) {
    png_destroy_write_struct(&png, &info);
    bytes->clear();
    return false;
  }
  if (!info) png_error(png, "out of memory");
  png_set_write_fn(png, bytes, AppendPngBytes, FlushPngBytes);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  int channels = withAlpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = argb + size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      uint8_t* d = &row[size_t(x) * channels];
      d[0] = uint8_t(src[x] >> 16);
      d[1] = uint8_t(src[x] >> 8);
      d[2] = uint8_t(src[x]);
      if (withAlpha) d[3] = uint8_t(src[x] >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool EncodePngFile(const uint32_t* argb, int width, int height, bool withAlpha, const char* utf8Path,
                   int compression) {
  if (!utf8Path) return false;
  std::vector<uint8_t> bytes;
  if (!EncodePngBytes(argb, width, height, withAlpha, compression, &bytes)) return false;
  FileCloser file{std::fopen(utf8Path, "wb")};
  if (!file.f) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.f) != bytes.size()) return false;
  return std::fflush(file.f) == 0;
}

bool EncodeJpegBytes(const uint32_t* argb, int width, int height, int quality, bool sample2x1,
                     std::vector<uint8_t>* bytes) {
  if (!argb || width <= 0 || height <= 0 || !bytes) return false;
  volatile int level = std::clamp(quality, 0, 100);  // read after setjmp
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.emit_message = JpegSilent;
  std::vector<uint8_t> row(size_t(width) * 3);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, level, TRUE);
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = sample2x1 ? 1 : 2;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t* src = argb + size_t(cinfo.next_scanline) * width;
    for (int x = 0; x < width; ++x) {
      row[size_t(x) * 3] = uint8_t(src[x] >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(src[x]);
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  bytes->assign(out, out + outSize);
  std::free(out);
  return true;
}

bool EncodeJpegFile(const uint32_t* argb, int width, int height, const char* utf8Path, int quality,
                    bool sample2x1) {
  if (!utf8Path) return false;
  std::vector<uint8_t> bytes;
  if (!EncodeJpegBytes(argb, width, height, quality, sample2x1, &bytes)) return false;
  FileCloser file{std::fopen(utf8Path, "wb")};
  if (!file.f) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.f) != bytes.size()) return false;
  return std::fflush(file.f) == 0;
}

}  // namespace Platform::Internal
