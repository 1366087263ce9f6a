// A TIFF file of straight 0xAARRGGBB pixels (rows top first) written with
// libtiff in a chosen orientation tag and layout of strips or tiles.
#pragma once

#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gfxtest {

struct TiffLayout {
  uint32_t rowsPerStrip = 0;  // 0: the whole image in one strip
  uint32_t tileSide = 0;      // not 0: tiles of this side (a multiple of 16)
  uint16_t compression = COMPRESSION_ADOBE_DEFLATE;
  uint32_t tileLength = 0;    // not 0: the tiles' length, their width being tileSide
  bool separatePlanes = false;  // tiles: each sample in a plane of its own
};

// The pixels are stored as given, whatever the orientation tag says: the tag
// only tells a reader how to lay them out. Alpha is stored unassociated.
inline std::vector<uint8_t> MakeTiff(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb, uint16_t orientation,
                                     TiffLayout layout, bool alpha) {
  // A name of this process's own: the temporary folder is shared, and test
  // programs run at once wrote over each other's "made.tif".
  static int made = 0;
  const std::string path = (std::filesystem::path(testing::TempDir()) /
                            ("made-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".tif"))
                               .string();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return {};
  const uint16_t samples = alpha ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  if (alpha) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
  if (layout.compression == COMPRESSION_ADOBE_DEFLATE)
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);  // quick: the tests make large images
  auto sample = [&](uint32_t x, uint32_t y, uint8_t* out) {
    const uint32_t p = argb[size_t(y) * w + x];
    out[0] = uint8_t(p >> 16);
    out[1] = uint8_t(p >> 8);
    out[2] = uint8_t(p);
    if (alpha) out[3] = uint8_t(p >> 24);
  };
  if (layout.tileSide) {
    const uint32_t t = layout.tileSide, length = layout.tileLength ? layout.tileLength : t;
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, length);
    std::vector<uint8_t> tile(size_t(t) * length * samples);
    for (uint32_t ty = 0; ty < h; ty += length)
      for (uint32_t tx = 0; tx < w; tx += t) {
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t y = 0; y < length && ty + y < h; ++y)
          for (uint32_t x = 0; x < t && tx + x < w; ++x) sample(tx + x, ty + y, &tile[(size_t(y) * t + x) * samples]);
        if (!layout.separatePlanes) {
          TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
          continue;
        }
        std::vector<uint8_t> plane(size_t(t) * length);
        for (uint16_t s = 0; s < samples; ++s) {
          for (size_t i = 0; i < plane.size(); ++i) plane[i] = tile[i * samples + s];
          TIFFWriteTile(tif, plane.data(), tx, ty, 0, s);
        }
      }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip ? layout.rowsPerStrip : h);
    std::vector<uint8_t> row(size_t(w) * samples);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) sample(x, y, &row[size_t(x) * samples]);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  }
  TIFFClose(tif);
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  std::filesystem::remove(path);
  return bytes;
}

// A tiled TIFF of YCbCr samples subsampled `across` x `down`, stored
// uncompressed in blocks as the format lays them (the luma of a block, then
// its two chroma samples), of varied bytes.
inline std::vector<uint8_t> MakeYCbCrTiff(uint32_t w, uint32_t h, uint32_t tileSide, uint16_t across, uint16_t down,
                                          uint16_t orientation) {
  static int made = 0;
  const std::string path = (std::filesystem::path(testing::TempDir()) /
                            ("ycbcr-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".tif"))
                               .string();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, across, down);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileSide);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, tileSide);
  const size_t tileBytes = size_t(tileSide / across) * (tileSide / down) * (size_t(across) * down + 2);
  std::vector<uint8_t> tile(tileBytes);
  uint32_t number = 0, state = 99;
  for (uint32_t ty = 0; ty < h; ty += tileSide)
    for (uint32_t tx = 0; tx < w; tx += tileSide, ++number) {
      for (uint8_t& b : tile) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
      }
      TIFFWriteRawTile(tif, number, tile.data(), tmsize_t(tile.size()));
    }
  TIFFClose(tif);
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  std::filesystem::remove(path);
  return bytes;
}

}  // namespace gfxtest
