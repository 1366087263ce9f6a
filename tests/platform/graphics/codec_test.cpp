// Decoding PNG, JPEG, BMP and TIFF, writing PNG and JPEG, loading through
// the file layer, and damaged input.
#include <png.h>
#include <tiffio.h>

#include "graphics_test_util.h"
#include "tiff_test_writer.h"
#include "tests/support/image_writer.h"

using namespace gfxtest;
using namespace Platform;

namespace {

Handle FromBytes(const std::string& bytes) {
  return CreateImageFromMemory(bytes.data(), bytes.size());
}

void ExpectPixels(Handle img, int w, const std::vector<uint32_t>& straight, int tol = 0) {
  for (size_t i = 0; i < straight.size(); ++i) {
    int x = int(i) % w, y = int(i) / w;
    EXPECT_TRUE(Near(Internal::Unpremultiply(ImagePixel(img, x, y)), straight[i], tol))
        << "pixel " << x << "," << y;
  }
}

const std::vector<uint32_t> kSix = {kRed, kGreen, kBlue, kWhite, 0xFF123456u, kBlack};

TEST_F(GraphicsTest, BmpDepthsAndRowOrders) {
  for (int bpp : {24, 32}) {
    for (bool topDown : {false, true}) {
      Handle img = FromBytes(MakeBmp(3, 2, kSix, bpp, topDown));
      ASSERT_NE(img, kNoHandle) << bpp << " " << topDown << ": " << int(LastImageFailure().kind);
      int w, h;
      GetImageSize(img, &w, &h);
      EXPECT_EQ(w, 3);
      EXPECT_EQ(h, 2);
      ExpectPixels(img, 3, kSix);
    }
  }
  // 32-bit with alpha bytes keeps them.
  Handle alpha = FromBytes(MakeBmp(2, 1, {0x80FF0000u, 0x00000000u}, 32));
  EXPECT_EQ(ImagePixel(alpha, 0, 0), 0x80800000u);
  EXPECT_EQ(ImagePixel(alpha, 1, 0), 0u);
}

TEST_F(GraphicsTest, BmpEightBitPalette) {
  std::string s = "BM";
  int w = 3, h = 2, stride = 4;
  Put32(&s, uint32_t(54 + 16 + stride * h));
  Put32(&s, 0);
  Put32(&s, 54 + 16);
  Put32(&s, 40);
  Put32(&s, uint32_t(w));
  Put32(&s, uint32_t(h));
  Put16(&s, 1);
  Put16(&s, 8);
  Put32(&s, 0);
  Put32(&s, 0);
  Put32(&s, 0);
  Put32(&s, 0);
  Put32(&s, 4);  // colours used
  Put32(&s, 0);
  for (uint32_t c : {kRed, kGreen, kBlue, kWhite}) Put32(&s, c & 0xFFFFFF);  // B G R 0
  s += std::string("\x03\x02\x01\x00", 4);  // bottom row: white blue green
  s += std::string("\x00\x01\x02\x00", 4);  // top row: red green blue
  Handle img = FromBytes(s);
  ASSERT_NE(img, kNoHandle) << int(LastImageFailure().kind);
  ExpectPixels(img, 3, {kRed, kGreen, kBlue, kWhite, kBlue, kGreen});
}

// PNG writer into memory for decoder tests.
void PngWriteToString(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
void PngFlush(png_structp) {}

std::string MakePalettePngWithTrns() {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWriteToString, PngFlush);
  png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  png_set_PLTE(png, info, palette, 3);
  png_byte trns[3] = {255, 0, 128};
  png_set_tRNS(png, info, trns, 3, nullptr);
  png_write_info(png, info);
  png_byte rows[2][2] = {{0, 1}, {2, 0}};
  png_bytep rp[2] = {rows[0], rows[1]};
  png_write_image(png, rp);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string MakeGray16Png() {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWriteToString, PngFlush);
  png_set_IHDR(png, info, 2, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_byte row[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0xFF, 0xFF};  // big-endian samples
  png_write_row(png, row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST_F(GraphicsTest, PngPaletteTransparencyAndSixteenBitGray) {
  Handle pal = FromBytes(MakePalettePngWithTrns());
  ASSERT_NE(pal, kNoHandle) << int(LastImageFailure().kind);
  EXPECT_EQ(ImagePixel(pal, 0, 0), kRed);
  EXPECT_EQ(ImagePixel(pal, 1, 0), 0u);
  EXPECT_TRUE(Near(ImagePixel(pal, 0, 1), 0x80000080u, 1));
  Handle gray = FromBytes(MakeGray16Png());
  ASSERT_NE(gray, kNoHandle) << int(LastImageFailure().kind);
  EXPECT_EQ(ImagePixel(gray, 0, 0), kWhite);
  EXPECT_EQ(Internal::Unpremultiply(ImagePixel(gray, 1, 0)), 0xFF404040u);
}

TEST_F(GraphicsTest, PngRoundTripThroughSaveImageAsPng) {
  TempDir dir;
  std::vector<uint32_t> px = {0xFFFF8000u, 0x80204080u, 0x00000000u, 0xFF00FFFFu};
  Handle img = MakeImage(2, 2, px);
  ASSERT_TRUE(SaveImageAsPng(img, 0, 0, 2, 2, dir.File("a.png"), 9));
  Handle back = FromBytes(TempDir::Read(dir.File("a.png")));
  ASSERT_NE(back, kNoHandle) << int(LastImageFailure().kind);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ImagePixel(back, i % 2, i / 2), ImagePixel(img, i % 2, i / 2)) << i;
  // A region, clipped to the image.
  ASSERT_TRUE(SaveImageAsPng(img, 1, 0, 5, 5, dir.File("b.png")));
  Handle part = FromBytes(TempDir::Read(dir.File("b.png")));
  int w, h;
  GetImageSize(part, &w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(ImagePixel(part, 0, 1), 0xFF00FFFFu);
  EXPECT_EQ(ImagePixel(part, 0, 0), ImagePixel(img, 1, 0));
  // An image without alpha is written as RGB and reads back opaque.
  Handle rt = CreateRenderTarget(2, 1);
  ASSERT_TRUE(SaveImageAsPng(rt, 0, 0, 2, 1, dir.File("c.png")));
  std::string bytes = TempDir::Read(dir.File("c.png"));
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[25], 2) << "colour type RGB";
  EXPECT_FALSE(SaveImageAsPng(img, 0, 0, 2, 2, dir.File("missing/folder/x.png")));
  // The screenshot writer of the window group.
  DrawRect(0, 0, 16, 16, 0xFF102030u, true);
  ASSERT_TRUE(Internal::WritePngFile(Internal::BackBufferPixels(), dir.File("d.png").c_str(), true));
  Handle shot = FromBytes(TempDir::Read(dir.File("d.png")));
  GetImageSize(shot, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(ImagePixel(shot, 15, 15), 0xFF102030u);
}

// The PNG writer's row loop over odd widths, with and without alpha, and the
// screenshot writer of the back buffer: every pixel read back. A row loop
// one pixel long leaves the file as it was, so this runs in the sanitizer
// build too, where the write past the row (and the read past the last
// source row) stops the test.
TEST_F(GraphicsTest, PngRowsOfOddWidthsReadBackExactly) {
  TempDir dir;
  for (int w : {1, 3, 5, 17}) {
    for (int h : {1, 3}) {
      SCOPED_TRACE(testing::Message() << w << " x " << h);
      std::vector<uint32_t> px;
      for (int i = 0; i < w * h; ++i) {
        const uint32_t alpha = i % 3 == 0 ? 0xFFu : i % 3 == 1 ? 0x80u : 0x00u;
        const uint32_t c = alpha == 0 ? 0u : alpha == 0x80u ? 0x00402010u + uint32_t(i) : 0x00A08060u + uint32_t(i);
        px.push_back(alpha << 24 | c);
      }
      Handle img = MakeImage(w, h, px);
      const std::string name = dir.File("alpha" + std::to_string(w) + "x" + std::to_string(h) + ".png");
      ASSERT_TRUE(SaveImageAsPng(img, 0, 0, w, h, name));
      Handle back = FromBytes(TempDir::Read(name));
      ASSERT_NE(back, kNoHandle) << int(LastImageFailure().kind);
      int bw = 0, bh = 0;
      GetImageSize(back, &bw, &bh);
      EXPECT_EQ(bw, w);
      EXPECT_EQ(bh, h);
      for (int i = 0; i < w * h; ++i) EXPECT_EQ(ImagePixel(back, i % w, i / w), ImagePixel(img, i % w, i / w)) << i;
      // The screenshot writer: the back buffer of the same size, opaque.
      Internal::ResizeBackBuffer(w, h);
      for (int i = 0; i < w * h; ++i) DrawRect(i % w, i / w, i % w + 1, i / w + 1, 0xFF000000u | px[size_t(i)], true);
      const std::string shot = dir.File("shot" + std::to_string(w) + "x" + std::to_string(h) + ".png");
      ASSERT_TRUE(Internal::WritePngFile(Internal::BackBufferPixels(), shot.c_str(), true));
      Handle shown = FromBytes(TempDir::Read(shot));
      ASSERT_NE(shown, kNoHandle) << int(LastImageFailure().kind);
      for (int i = 0; i < w * h; ++i) EXPECT_EQ(ImagePixel(shown, i % w, i / w), 0xFF000000u | px[size_t(i)]) << i;
    }
  }
}

TEST_F(GraphicsTest, JpegWriteAndDecode) {
  TempDir dir;
  DrawRect(0, 0, 8, 16, 0xFFC02020u, true);
  DrawRect(8, 0, 16, 16, 0xFF2040C0u, true);
  ASSERT_TRUE(SaveTargetAsJpeg(0, 0, 16, 16, dir.File("a.jpg"), 95, true));
  ASSERT_TRUE(SaveTargetAsJpeg(0, 0, 16, 16, dir.File("b.jpg"), 10, false));
  std::string good = TempDir::Read(dir.File("a.jpg"));
  EXPECT_GT(good.size(), TempDir::Read(dir.File("b.jpg")).size()) << "quality shows in the size";
  Handle img = FromBytes(good);
  ASSERT_NE(img, kNoHandle) << int(LastImageFailure().kind);
  EXPECT_TRUE(Near(ImagePixel(img, 2, 8), 0xFFC02020u, 10));
  EXPECT_TRUE(Near(ImagePixel(img, 13, 8), 0xFF2040C0u, 10));
  // Truncated JPEG data is an error, not a crash.
  std::string cut = good.substr(0, good.size() / 3);
  EXPECT_EQ(FromBytes(cut), kNoHandle);
  EXPECT_EQ(LastImageFailure().kind, ImageFailureKind::Damaged);
  EXPECT_EQ(LastImageFailure().format, "JPEG");
  EXPECT_FALSE(SaveTargetAsJpeg(0, 0, 16, 16, dir.File("no/such/dir.jpg")));
}

TEST_F(GraphicsTest, TiffDecodesFromMemory) {
  TempDir dir;
  std::string path = dir.File("a.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  uint8_t rows[2][6] = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 10, 20, 30}};
  TIFFWriteScanline(tif, rows[0], 0, 0);
  TIFFWriteScanline(tif, rows[1], 1, 0);
  TIFFClose(tif);
  Handle img = FromBytes(TempDir::Read(path));
  ASSERT_NE(img, kNoHandle) << int(LastImageFailure().kind);
  ExpectPixels(img, 2, {kRed, kGreen, kBlue, 0xFF0A141Eu});
  std::string header = TempDir::Read(path).substr(0, 16);
  EXPECT_EQ(FromBytes(header), kNoHandle);
  EXPECT_EQ(LastImageFailure().format, "TIFF") << int(LastImageFailure().kind);

  // With a straight alpha sample: partly covered pixels keep their colour.
  std::string alphaPath = dir.File("alpha.tif");
  tif = TIFFOpen(alphaPath.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  uint8_t alphaRows[2][8] = {{255, 0, 0, 255, 200, 100, 50, 128}, {0, 0, 255, 0, 240, 16, 8, 64}};
  TIFFWriteScanline(tif, alphaRows[0], 0, 0);
  TIFFWriteScanline(tif, alphaRows[1], 1, 0);
  TIFFClose(tif);
  Handle withAlpha = FromBytes(TempDir::Read(alphaPath));
  ASSERT_NE(withAlpha, kNoHandle) << int(LastImageFailure().kind);
  ExpectPixels(withAlpha, 2, {kRed, 0x80C86432u, 0x00000000u, 0x40F01008u}, 3);
}

// What libtiff gives read whole, oriented top first, as straight pixels:
// the alpha of the made images is 0 or 255, where straight and
// premultiplied agree.
std::vector<uint32_t> TiffReadWhole(const std::vector<uint8_t>& bytes, uint32_t w, uint32_t h) {
  TempDir dir;
  const std::string path = dir.File("whole.tif");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  std::vector<uint32_t> raster(size_t(w) * h);
  if (!tif || TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 1) return {};
  TIFFClose(tif);
  for (uint32_t& p : raster) p = TIFFGetA(p) << 24 | TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p);
  return raster;
}

// A TIFF is decoded in bands of strips or tile rows, a strip larger than a
// band scanline by scanline (looking for a close between them); its pixels
// are those read whole, in every orientation and layout, across several
// bands with a short last one, one strip compressed by each codec or not.
TEST_F(GraphicsTest, TiffBandsGiveThePixelsOfAWholeRead) {
  constexpr uint32_t kW = 300, kH = 2000;  // three bands of the decode
  std::vector<uint32_t> pixels(size_t(kW) * kH);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      pixels[size_t(y) * kW + x] = ((x + y) % 7 == 0 ? 0u : 0xFF000000u) | (x & 0xFF) << 16 | (y & 0xFF) << 8 |
                                   ((x >> 8) * 16 + (y >> 8));
  const TiffLayout layouts[] = {{0, 0},
                                {100, 0},
                                {3, 0},
                                {0, 64},
                                {0, 0, COMPRESSION_NONE},
                                {0, 0, COMPRESSION_LZW},
                                {0, 0, COMPRESSION_PACKBITS}};
  for (const bool alpha : {false, true}) {
    for (const TiffLayout layout : layouts) {
      // alpha: the short strips, the tiles and one deflated strip
      if (alpha && layout.rowsPerStrip != 3 && layout.tileSide == 0 &&
          !(layout.rowsPerStrip == 0 && layout.compression == COMPRESSION_ADOBE_DEFLATE))
        continue;
      for (uint16_t orientation = ORIENTATION_TOPLEFT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
        // The other codecs: stored top first, and bottom up from the right.
        if (layout.compression != COMPRESSION_ADOBE_DEFLATE && orientation != ORIENTATION_TOPLEFT &&
            orientation != ORIENTATION_BOTRIGHT)
          continue;
        SCOPED_TRACE("alpha " + std::to_string(alpha) + " strip " + std::to_string(layout.rowsPerStrip) + " tile " +
                     std::to_string(layout.tileSide) + " compression " + std::to_string(layout.compression) +
                     " orientation " + std::to_string(orientation));
        const std::vector<uint8_t> tiff = MakeTiff(kW, kH, pixels, orientation, layout, alpha);
        const std::vector<uint32_t> whole = TiffReadWhole(tiff, kW, kH);
        ASSERT_EQ(whole.size(), pixels.size());
        Internal::DecodedImage decoded;
        ImageFailure failure;
        ASSERT_TRUE(Internal::DecodeImage(tiff.data(), tiff.size(), &decoded, &failure)) << int(failure.kind);
        ASSERT_EQ(decoded.width, int(kW));
        ASSERT_EQ(decoded.height, int(kH));
        EXPECT_EQ(decoded.hasAlpha, alpha);
        EXPECT_TRUE(decoded.argb == whole);
        // Stored top first: the pixels as made (no alpha: opaque; alpha 0:
        // no colour either).
        if (orientation == ORIENTATION_TOPLEFT) {
          std::vector<uint32_t> made = pixels;
          for (uint32_t& p : made) p = !alpha ? p | 0xFF000000u : (p >> 24 ? p : 0u);
          EXPECT_TRUE(decoded.argb == made);
        }
      }
    }
  }
  // Uncompressed, as the test writer makes them.
  std::vector<uint32_t> opaque = pixels;
  for (uint32_t& p : opaque) p |= 0xFF000000u;
  const std::vector<uint8_t> plain = imagefiles::Tiff(int(kW), int(kH), pixels, 7);
  Internal::DecodedImage decoded;
  ImageFailure failure;
  ASSERT_TRUE(Internal::DecodeImage(plain.data(), plain.size(), &decoded, &failure)) << int(failure.kind);
  EXPECT_TRUE(decoded.argb == opaque);
  // Packed in runs by the test writer, in one strip read by scanlines.
  const std::vector<uint8_t> packed = imagefiles::Tiff(int(kW), int(kH), pixels, int(kH), true);
  ASSERT_TRUE(Internal::DecodeImage(packed.data(), packed.size(), &decoded, &failure)) << int(failure.kind);
  EXPECT_TRUE(decoded.argb == opaque);
}

// Pixels of differing colours, every seventh fully transparent.
std::vector<uint32_t> PatternPixels(uint32_t w, uint32_t h) {
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] = ((x + y) % 7 == 0 ? 0u : 0xFF000000u) | (x & 0xFF) << 16 | (y & 0xFF) << 8 |
                                  ((x >> 8) * 16 + (y >> 8));
  return pixels;
}

// Tiles larger than a look's work are read one at a time and converted in
// bands of their rows: the pixels are those read whole, in every
// orientation, for one tile wider than the image, tiles clipped at the
// right and the bottom, with alpha and without, by several codecs, the
// samples interleaved or each in a plane of its own.
TEST_F(GraphicsTest, LargeTiffTilesGiveThePixelsOfAWholeRead) {
  struct Case {
    uint32_t w, h;
    TiffLayout layout;
    bool alpha;
    std::vector<uint16_t> orientations;
  };
  const std::vector<uint16_t> every = {1, 2, 3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {300, 2000, {0, 1024}, false, every},
      {2100, 1100, {0, 1024}, true, every},
      {2100, 1100, {0, 1024, COMPRESSION_LZW}, false, {ORIENTATION_TOPLEFT, ORIENTATION_BOTRIGHT}},
      {1000, 700, {0, 1024, COMPRESSION_JPEG}, false, {ORIENTATION_TOPLEFT, ORIENTATION_BOTRIGHT}},
      {1000, 1500, {0, 512, COMPRESSION_NONE, 1504}, true, {ORIENTATION_TOPLEFT, ORIENTATION_BOTLEFT}},
      {2100, 1100, {0, 1024, COMPRESSION_ADOBE_DEFLATE, 0, true}, true, {ORIENTATION_TOPLEFT, ORIENTATION_BOTRIGHT}},
      {1000, 700, {0, 1024, COMPRESSION_LZW, 0, true}, false, {ORIENTATION_TOPLEFT, ORIENTATION_TOPRIGHT}},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> pixels = PatternPixels(c.w, c.h);
    for (const uint16_t orientation : c.orientations) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " tile " + std::to_string(c.layout.tileSide) +
                   " compression " + std::to_string(c.layout.compression) + " planes " +
                   std::to_string(c.layout.separatePlanes) + " alpha " + std::to_string(c.alpha) +
                   " orientation " + std::to_string(orientation));
      const std::vector<uint8_t> tiff = MakeTiff(c.w, c.h, pixels, orientation, c.layout, c.alpha);
      const std::vector<uint32_t> whole = TiffReadWhole(tiff, c.w, c.h);
      ASSERT_EQ(whole.size(), pixels.size());
      Internal::DecodedImage decoded;
      ImageFailure failure;
      ASSERT_TRUE(Internal::DecodeImage(tiff.data(), tiff.size(), &decoded, &failure)) << int(failure.kind);
      ASSERT_EQ(decoded.width, int(c.w));
      ASSERT_EQ(decoded.height, int(c.h));
      EXPECT_EQ(decoded.hasAlpha, c.alpha);
      EXPECT_TRUE(decoded.argb == whole);
    }
  }
  // YCbCr subsampled, converted by whole blocks: a band begins at a block
  // row (blocks of 4 x 4 go through the reader's own walk).
  struct YCbCrCase {
    uint32_t w, h, tileSide;
    uint16_t across, down, orientation;
  };
  const YCbCrCase ycbcr[] = {{1000, 700, 1024, 2, 2, ORIENTATION_TOPLEFT},
                             {2100, 1100, 1024, 2, 2, ORIENTATION_BOTRIGHT},
                             {1000, 1100, 1024, 4, 2, ORIENTATION_TOPLEFT},
                             {1000, 1100, 1024, 2, 1, ORIENTATION_BOTLEFT},
                             {1000, 700, 1024, 4, 4, ORIENTATION_TOPRIGHT}};
  for (const YCbCrCase& c : ycbcr) {
    SCOPED_TRACE("YCbCr " + std::to_string(c.w) + "x" + std::to_string(c.h) + " subsampled " +
                 std::to_string(c.across) + "x" + std::to_string(c.down) + " orientation " +
                 std::to_string(c.orientation));
    const std::vector<uint8_t> tiff = MakeYCbCrTiff(c.w, c.h, c.tileSide, c.across, c.down, c.orientation);
    const std::vector<uint32_t> whole = TiffReadWhole(tiff, c.w, c.h);
    ASSERT_EQ(whole.size(), size_t(c.w) * c.h);
    Internal::DecodedImage decoded;
    ImageFailure failure;
    ASSERT_TRUE(Internal::DecodeImage(tiff.data(), tiff.size(), &decoded, &failure)) << int(failure.kind);
    EXPECT_TRUE(decoded.argb == whole);
  }
}

// A tile is decoded whole beside the image, so a tiled file's tiles may be
// no larger than the image needs: its sides rounded up to steps of 16, or
// 1024 x 1024 (writers use one tile size for any image), of 8 bytes a
// pixel at most (four samples of 16 bits). Past that the file
// is refused as too large, with the tile's size, before any tile is read
// (one tile of 16384 x 16384 over the largest image took 768 MiB beside
// it, outside the decoded-image budget, and 7 s deaf to a close); up to it
// the file is decoded within a few times the image's bytes.
TEST_F(GraphicsTest, TiffTilesLargerThanTheImageNeedsAreRefusedBeforeTheyAreRead) {
  struct Case {
    const char* name;
    uint32_t w, h;
    std::vector<uint8_t> tiff;
    int64_t tileWidth, tileLength;  // 0: decoded
  };
  const std::vector<uint32_t> wide = PatternPixels(2000, 1000), small = PatternPixels(100, 80);
  const Case cases[] = {
      {"one tile of 16384 over the largest image", 8192, 8192, imagefiles::OneBlackTileTiff(8192, 8192, 16384), 16384,
       16384},
      {"tiles one step past the image's rounded sides", 2000, 1000,
       MakeTiff(2000, 1000, wide, ORIENTATION_TOPLEFT, {0, 2000, COMPRESSION_ADOBE_DEFLATE, 1024}, false), 2000, 1024},
      {"one tile of 1040 over a small image", 100, 80, imagefiles::OneBlackTileTiff(100, 80, 1040), 1040, 1040},
      {"one tile of 1024 of 9 bytes a pixel over a small image", 100, 80, imagefiles::OneBlackTileTiff(100, 80, 1024, 9),
       1024, 1024},
      {"one tile of 1024 of 8 bytes a pixel over a small image", 100, 80, imagefiles::OneBlackTileTiff(100, 80, 1024, 8),
       0, 0},
      {"tiles of the image's rounded sides", 2000, 1000,
       MakeTiff(2000, 1000, wide, ORIENTATION_TOPLEFT, {0, 2000, COMPRESSION_ADOBE_DEFLATE, 1008}, false), 0, 0},
      {"one tile of 1024 over a small image", 100, 80,
       MakeTiff(100, 80, small, ORIENTATION_TOPLEFT, {0, 1024}, false), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.tiff.empty());
    Internal::DecodedImage decoded;
    ImageFailure failure;
    const int64_t before = BytesMadePresent();
    const bool ok = Internal::DecodeImage(c.tiff.data(), c.tiff.size(), &decoded, &failure);
    const int64_t made = BytesMadePresent() - before;
    const int64_t imageBytes = int64_t(c.w) * c.h * 4;
    if (c.tileWidth != 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(failure.kind, ImageFailureKind::TooLarge);
      EXPECT_EQ(failure.format, "TIFF");
      EXPECT_EQ(failure.width, c.tileWidth);
      EXPECT_EQ(failure.height, c.tileLength);
      EXPECT_TRUE(decoded.argb.empty());
      // Nothing of the tile was made: the header alone was read.
      EXPECT_LT(made, int64_t{8} << 20);
      continue;
    }
    ASSERT_TRUE(ok) << int(failure.kind);
    EXPECT_TRUE(decoded.argb == TiffReadWhole(c.tiff, c.w, c.h));
    // The image, one tile no larger, the tile's bytes as stored and a band
    // (and the address sanitizer's shadow of them): far below the 768 MiB
    // that one oversized tile over the largest image took.
    EXPECT_LT(made, 4 * std::max<int64_t>(imageBytes, int64_t{4} << 20) + (int64_t{4} << 20));
  }
}

TEST_F(GraphicsTest, DamagedImagesAreRefusedWithAReason) {
  std::string png = MakePalettePngWithTrns();
  std::string bmp = MakeBmp(4, 4, std::vector<uint32_t>(16, kRed), 24);
  std::string hugeBmp = bmp;
  hugeBmp[18] = char(0xFF);
  hugeBmp[19] = char(0xFF);
  hugeBmp[20] = char(0xFF);  // width 16 million
  std::string rle = bmp;
  rle[30] = 1;  // compressed
  std::string badDepth = bmp;
  badDepth[28] = 4;
  std::string corruptPng = png;
  corruptPng[40] ^= 0x5A;
  // Each refused with the kind of its failure and the format it claims to
  // be, which the layers above put in words.
  using Kind = ImageFailureKind;
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    std::string format;
    int number = 0;
  } cases[] = {
      {"empty", "", Kind::Empty, ""},
      {"garbage", "hello, world, this is not a picture", Kind::UnknownFormat, ""},
      // One letter of a signature is no signature.
      {"text starting with B", "Bonjour, this is not a picture either", Kind::UnknownFormat, ""},
      {"text whose second letter is M", "AM radio, nor is this a picture", Kind::UnknownFormat, ""},
      {"truncated png", png.substr(0, png.size() / 2), Kind::Cut, "PNG"},
      {"png signature only", png.substr(0, 8), Kind::Cut, "PNG"},
      {"corrupt png", corruptPng, Kind::Damaged, "PNG"},
      {"truncated bmp", bmp.substr(0, bmp.size() - 5), Kind::Cut, "BMP"},
      {"bmp header only", bmp.substr(0, 30), Kind::Cut, "BMP"},
      {"huge bmp", hugeBmp, Kind::TooLarge, "BMP"},
      {"compressed bmp", rle, Kind::Unsupported, "BMP"},
      {"4-bit bmp", badDepth, Kind::Unsupported, "BMP", 4},
      {"jpeg marker only", std::string("\xFF\xD8\xFF\xD9", 4), Kind::Damaged, "JPEG"},
  };
  int before = CountImageHandles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FromBytes(c.bytes), kNoHandle);
    const ImageFailure failure = LastImageFailure();
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.format, c.format);
    EXPECT_EQ(failure.number, c.number);
    EXPECT_FALSE(failure.alphaFile);
  }
  EXPECT_EQ(CountImageHandles(), before);
  EXPECT_EQ(CreateImageFromMemory(nullptr, 100), kNoHandle);
}

TEST_F(GraphicsTest, MirrorAlphaImageAndColourKey) {
  std::string bmp = MakeBmp(3, 1, {kRed, kBlack, kBlue}, 24);
  Handle mirrored = CreateImageFromMemory(bmp.data(), bmp.size(), nullptr, 0, true, true);
  EXPECT_EQ(ImagePixel(mirrored, 0, 0), kBlue);
  EXPECT_EQ(ImagePixel(mirrored, 2, 0), kRed);
  std::string alpha = MakeBmp(3, 1, {kWhite, kBlack, 0xFF808080u}, 24);
  Handle withAlpha = CreateImageFromMemory(bmp.data(), bmp.size(), alpha.data(), alpha.size());
  ASSERT_NE(withAlpha, kNoHandle) << int(LastImageFailure().kind);
  EXPECT_EQ(ImagePixel(withAlpha, 0, 0), kRed);
  EXPECT_EQ(ImagePixel(withAlpha, 1, 0), 0u);
  EXPECT_TRUE(Near(ImagePixel(withAlpha, 2, 0), 0x80000080u, 1));
  std::string wrongSize = MakeBmp(2, 1, {kWhite, kWhite}, 24);
  EXPECT_EQ(CreateImageFromMemory(bmp.data(), bmp.size(), wrongSize.data(), wrongSize.size()),
            kNoHandle);
  EXPECT_EQ(LastImageFailure().kind, ImageFailureKind::AlphaSizeDiffers);
  EXPECT_TRUE(LastImageFailure().alphaFile);
  const std::string junk = "no alpha image";
  EXPECT_EQ(CreateImageFromMemory(bmp.data(), bmp.size(), junk.data(), junk.size()), kNoHandle);
  EXPECT_EQ(LastImageFailure().kind, ImageFailureKind::UnknownFormat);
  EXPECT_TRUE(LastImageFailure().alphaFile);
  SetColorKeyTransparency(true);
  Handle keyed = FromBytes(bmp);
  SetColorKeyTransparency(false);
  EXPECT_EQ(ImagePixel(keyed, 1, 0), 0u) << "black keyed out";
  EXPECT_EQ(ImagePixel(keyed, 0, 0), kRed);
  EXPECT_EQ(ImagePixel(FromBytes(bmp), 1, 0), kBlack) << "key off by default again";
}

TEST_F(GraphicsTest, LoadAndReloadThroughTheFileLayer) {
  TempDir dir;
  std::string path = dir.Write("pic.bmp", MakeBmp(2, 1, {kRed, kGreen}, 24));
  Handle img = LoadImageFromFile(path);
  ASSERT_NE(img, kNoHandle) << int(LastImageFailure().kind);
  Handle cell = CreateSubImage(1, 0, 1, 1, img);
  EXPECT_EQ(ImagePixel(cell, 0, 0), kGreen);
  dir.Write("pic.bmp", MakeBmp(2, 1, {kBlue, kWhite}, 24));
  ASSERT_TRUE(ReloadImageFile(path, img));
  EXPECT_EQ(ImagePixel(cell, 0, 0), kWhite) << "the cell sees the reloaded pixels";
  ASSERT_TRUE(ReloadImageFile(path, img, true));
  EXPECT_EQ(ImagePixel(cell, 0, 0), kBlue);
  EXPECT_EQ(LoadImageFromFile(dir.File("nothing.png")), kNoHandle);
  EXPECT_EQ(LastImageFailure().kind, ImageFailureKind::NoSuchFile);
  EXPECT_FALSE(ReloadImageFile(dir.File("nothing.png"), img));
  EXPECT_EQ(ImagePixel(cell, 0, 0), kBlue);
  // The companion alpha file.
  dir.Write("pic_a.bmp", MakeBmp(2, 1, {kBlack, kWhite}, 24));
  SetAlphaFileLoading(true);
  Handle alpha = LoadImageFromFile(path);
  SetAlphaFileLoading(false);
  EXPECT_EQ(ImagePixel(alpha, 0, 0), 0u);
  EXPECT_EQ(ImagePixel(alpha, 1, 0), kWhite);
  // A rule image is an image handle.
  Handle rule = LoadTransitionImage(path);
  EXPECT_NE(rule, kNoHandle);
  EXPECT_EQ(LoadTransitionImage(dir.File("none.png")), kNoHandle);
}

}  // namespace
