// Helpers of the drawing tests: tiny generated images, pixel reads of the
// back buffer and of images, and a fixture that resets the draw state.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/graphics/image_store.h"
#include "platform/graphics/surface.h"

namespace gfxtest {

// Straight 0xAARRGGBB.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu,
                   kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// Bytes of memory this thread has made present so far (a page on its first
// touch).
inline int64_t BytesMadePresent() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  // Counts only minor faults times the page size, as a running total for the calling thread, so a
  // caller takes it before and after a step and uses the difference.
  return int64_t(usage.ru_minflt) * sysconf(_SC_PAGESIZE);
}

// Low byte first, as BMP fields are stored: 0x1234 is written as 34 12.
inline void Put16(std::string* s, uint32_t v) {
  s->push_back(char(v & 0xFF));
  s->push_back(char((v >> 8) & 0xFF));
}
inline void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(char((v >> (8 * i)) & 0xFF));
}

// A BMP file of straight 0xAARRGGBB pixels (rows top first). bpp 24 or 32;
// topDown writes a negative height.
inline std::string MakeBmp(int w, int h, const std::vector<uint32_t>& px, int bpp = 32,
                           bool topDown = false) {
  // Each row is padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 =
  // 3 words, so 12 bytes for 9 bytes of colour.
  int stride = ((w * bpp + 31) / 32) * 4;
  std::string s = "BM";
  // 54 is the 14-byte file header plus the 40-byte info header; the pixels follow at once, since
  // no palette is written.
  Put32(&s, uint32_t(54 + stride * h));
  Put32(&s, 0);
  Put32(&s, 54);
  Put32(&s, 40);
  Put32(&s, uint32_t(w));
  Put32(&s, uint32_t(topDown ? -h : h));
  Put16(&s, 1);
  Put16(&s, uint32_t(bpp));
  // Six zero fields of 4 bytes fill the info header to its 40 bytes; the first of them, the
  // compression, must be 0 for plain pixels.
  for (int i = 0; i < 6; ++i) Put32(&s, 0);
  for (int r = 0; r < h; ++r) {
    // A positive height means bottom row first, so with h = 2 row 1 of px is written before row 0.
    int y = topDown ? r : h - 1 - r;
    std::string row;
    for (int x = 0; x < w; ++x) {
      uint32_t p = px[size_t(y) * w + x];
      row.push_back(char(p & 0xFF));
      row.push_back(char((p >> 8) & 0xFF));
      row.push_back(char((p >> 16) & 0xFF));
      if (bpp == 32) row.push_back(char(p >> 24));
    }
    row.resize(size_t(stride), '\0');
    s += row;
  }
  return s;
}

// Goes through the real decoder, at 32 bits so that alpha survives. px needs at least w * h
// entries. The fixture releases the handle if the test does not.
inline Platform::Handle MakeImage(int w, int h, const std::vector<uint32_t>& px) {
  std::string bmp = MakeBmp(w, h, px, 32);
  return Platform::CreateImageFromMemory(bmp.data(), bmp.size());
}

inline Platform::Handle SolidImage(int w, int h, uint32_t argb) {
  return MakeImage(w, h, std::vector<uint32_t>(size_t(w) * h, argb));
}

// Premultiplied pixel of a pixman image.
inline uint32_t RawPixel(pixman_image_t* img, int x, int y) {
  // The stride is in bytes, so the row offset is added to a byte pointer before the cast to 32-bit
  // pixels. Neither x nor y is checked.
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(img));
  return reinterpret_cast<uint32_t*>(bits + size_t(y) * pixman_image_get_stride(img))[x];
}
inline void SetRawPixel(pixman_image_t* img, int x, int y, uint32_t v) {
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(img));
  reinterpret_cast<uint32_t*>(bits + size_t(y) * pixman_image_get_stride(img))[x] = v;
}

// Straight pixel of the back buffer / draw target.
inline uint32_t Back(int x, int y) {
  return Platform::Internal::Unpremultiply(RawPixel(Platform::Internal::BackBufferPixels(), x, y));
}
// Returns the stored premultiplied value, unlike Back; the two agree where alpha is 255.
inline uint32_t Target(int x, int y) {
  return RawPixel(Platform::Internal::DrawTargetPixels(), x, y);
}

// Premultiplied pixel (x, y) of an image handle's region.
inline uint32_t ImagePixel(Platform::Handle h, int x, int y) {
  auto obj = Platform::Internal::LookupHandle<Platform::Internal::ImageObject>(
      h, Platform::Internal::HandleKind::Image);
  // A stale handle gives a value no valid premultiplied pixel can have (blue EF exceeds alpha DE),
  // so a comparison fails instead of the test crashing.
  if (!obj) return 0xDEADBEEF;
  Platform::Internal::PixelRegion r = Platform::Internal::RegionOf(*obj);
  // A sub-image shares a larger pixel block, so its region's origin is added to reach the right
  // pixel.
  return RawPixel(r.pixels, r.x + x, r.y + y);
}

// For 0xAARRGGBB, shift 0 is blue, 8 green, 16 red and 24 alpha.
inline int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// Every channel within tol.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tol) {
  // Alpha is compared as well; the first channel out of range ends the check, with both full
  // pixels in the message.
  for (int s = 0; s < 32; s += 8) {
    if (std::abs(Channel(actual, s) - Channel(expected, s)) > tol) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "got %08X, expected %08X (tolerance %d)", actual, expected,
                    tol);
      return ::testing::AssertionFailure() << buf;
    }
  }
  return ::testing::AssertionSuccess();
}

// Leaves the back buffer as draw target and blend mode 0, 255 set, so a test that needs another
// state must set it again afterwards. An enabled mask layer still applies to the fill.
inline void FillBack(uint32_t argb) {
  Platform::SetDrawTarget(Platform::kBackBuffer);
  Platform::SetBlendMode(0, 255);
  Platform::DrawRect(0, 0, 10000, 10000, argb, true);
}

class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "runner-gfx-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer; on failure it
    // returns null and path_ stays empty.
    char* made = mkdtemp(t.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(File(name), std::ios::binary) << bytes;
    return File(name);
  }
  // A file that cannot be opened reads as an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  std::string path_;
};

// Fresh 16 x 16 black back buffer, default draw state, no images.
class GraphicsTest : public ::testing::Test {
 protected:
  // The draw state is global to the process, so whatever an earlier test left is reset here.
  // Resizing the back buffer also makes it the draw target again.
  void SetUp() override {
    Platform::ReleaseAllImages();
    Platform::ReleaseAllCpuImages();
    Platform::ReleaseAllMasks();
    Platform::DestroyMaskLayer();
    Platform::EnableMaskLayer(false);
    Platform::Internal::ResizeBackBuffer(16, 16);
    Platform::SetBlendMode(0, 255);
    Platform::SetDrawTint(255, 255, 255);
    Platform::SetSamplingMode(0);
  }
  void TearDown() override {
    Platform::ReleaseAllImages();
    Platform::ReleaseAllCpuImages();
  }
};

}  // namespace gfxtest
