// A filter pass, a decode and the fill of a new opaque image over a large
// image stop between rows once the program is asked to end, at every kernel
// level, and say so: the filter gives false with the rows after the stop
// untouched, the decode and the fill no image (the decode with a reason
// that names the end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_test_util.h"
#include "tiff_test_writer.h"
#include "platform/graphics.h"
#include "platform/graphics/blend_kernels.h"
#include "platform/graphics/image_store.h"
#include "platform/window.h"
#include "tests/platform/host/host_test_support.h"

namespace {

using Platform::Internal::SimdLevel;

constexpr int kSide = 2048;

struct FilterCase {
  const char* name;
  int kind, p1, p2, p3, p4, p5;
};
// The widest blur, a colour shift, an inversion and levels.
constexpr FilterCase kFilters[] = {
    {"widest blur", Platform::kFilterGauss, 32, 1600, 0, 0, 0},
    {"colour shift", Platform::kFilterHsb, 1, 120, 40, -20, 0},
    {"inversion", Platform::kFilterInvert, 0, 0, 0, 0, 0},
    {"levels", Platform::kFilterLevel, 0, 255, 100, 0, 128},
};

// Rows of differing colours, so that a blur changes each of them.
std::vector<uint8_t> StripedPng() {
  std::vector<uint32_t> pixels(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      pixels[size_t(y) * kSide + size_t(x)] = 0xFF000000u | ((y * 37u & 0xFF) << 16) | ((x * 11u & 0xFF) << 8) | 0x40;
  std::vector<uint8_t> png;
  Platform::Internal::EncodePngBytes(pixels.data(), kSide, kSide, false, 1, &png);
  return png;
}

std::vector<uint32_t> LastRow(Platform::Handle image) {
  std::vector<uint32_t> row;
  for (int x = 0; x < kSide; ++x) row.push_back(gfxtest::ImagePixel(image, x, kSide - 1));
  return row;
}

// Every level this CPU runs.
std::vector<SimdLevel> LevelsThisCpuRuns() {
  std::vector<SimdLevel> levels;
  for (const SimdLevel level : {SimdLevel::kScalar, SimdLevel::kSse41, SimdLevel::kAvx2, SimdLevel::kAvx512})
    if (level <= Platform::Internal::DetectedSimdLevel()) levels.push_back(level);
  return levels;
}

using PassCloseTest = host_test::HostTest;

TEST_F(PassCloseTest, AFilterPassAndADecodeStopOnceTheProgramIsAskedToEnd) {
  ASSERT_EQ(Platform::StartUp(), 0);
  const std::vector<uint8_t> png = StripedPng();
  const Platform::Handle source = Platform::CreateImageFromMemory(png.data(), png.size());
  ASSERT_NE(source, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  const std::vector<uint32_t> unfiltered = LastRow(source);
  const std::vector<SimdLevel> levels = LevelsThisCpuRuns();
  // Before the request each pass runs whole: its last row changes.
  for (const SimdLevel level : levels) {
    Platform::Internal::SetBlendLevel(level);
    for (const FilterCase& f : kFilters) {
      SCOPED_TRACE(std::string(f.name) + " at " + Platform::Internal::SimdLevelName(level));
      const Platform::Handle image = Platform::CreateImageFromMemory(png.data(), png.size());
      ASSERT_TRUE(Platform::FilterImage(image, f.kind, f.p1, f.p2, f.p3, f.p4, f.p5));
      EXPECT_NE(LastRow(image), unfiltered);
      Platform::ReleaseHandle(image);
    }
  }
  Platform::Headless::RequestClose();
  ASSERT_TRUE(Platform::CloseRequestedDuringFrame());
  for (const SimdLevel level : levels) {
    Platform::Internal::SetBlendLevel(level);
    for (const FilterCase& f : kFilters) {
      SCOPED_TRACE(std::string(f.name) + " at " + Platform::Internal::SimdLevelName(level));
      EXPECT_FALSE(Platform::FilterImage(source, f.kind, f.p1, f.p2, f.p3, f.p4, f.p5));
      EXPECT_EQ(LastRow(source), unfiltered);
    }
  }
  EXPECT_EQ(Platform::CreateImageFromMemory(png.data(), png.size()), Platform::kNoHandle);
  EXPECT_EQ(Platform::LastImageFailure().kind, Platform::ImageFailureKind::Stopped);
  Platform::Internal::SetBlendLevel(Platform::Internal::RequestedSimdLevel());
  Platform::ReleaseHandle(source);
  Platform::ShutDown();
}

// A TIFF in strips, in one strip, in tiles and in one tile (stored right to
// left), and new opaque images (a blank image and a
// target): whole before the request, none after it.
TEST_F(PassCloseTest, ATiffDecodeAndAnOpaqueFillStopOnceTheProgramIsAskedToEnd) {
  ASSERT_EQ(Platform::StartUp(), 0);
  std::vector<uint32_t> pixels(size_t(kSide) * kSide);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  const std::vector<uint8_t> tiffs[] = {
      gfxtest::MakeTiff(kSide, kSide, pixels, ORIENTATION_TOPLEFT, {16, 0}, false),
      gfxtest::MakeTiff(kSide, kSide, pixels, ORIENTATION_BOTLEFT, {0, 64}, true),
      gfxtest::MakeTiff(kSide, kSide, pixels, ORIENTATION_TOPLEFT, {0, 0, COMPRESSION_LZW}, false),
      gfxtest::MakeTiff(kSide, kSide, pixels, ORIENTATION_TOPRIGHT, {0, kSide, COMPRESSION_LZW}, false),
  };
  using Make = Platform::Handle (*)(int, int, bool);
  const Make blanks[] = {Platform::CreateBlankImage, Platform::CreateRenderTarget};
  // The last row shown: the last one stored, or the first of the one
  // stored bottom up.
  const std::vector<uint32_t> lastRows[] = {
      std::vector<uint32_t>(pixels.end() - kSide, pixels.end()),
      std::vector<uint32_t>(pixels.begin(), pixels.begin() + kSide),
      std::vector<uint32_t>(pixels.end() - kSide, pixels.end()),
      std::vector<uint32_t>(pixels.rbegin(), pixels.rbegin() + kSide),
  };
  for (size_t i = 0; i < std::size(tiffs); ++i) {
    const Platform::Handle image = Platform::CreateImageFromMemory(tiffs[i].data(), tiffs[i].size());
    ASSERT_NE(image, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
    EXPECT_EQ(LastRow(image), lastRows[i]);
    Platform::ReleaseHandle(image);
  }
  for (const Make make : blanks) {
    const Platform::Handle image = make(kSide, kSide, false);
    ASSERT_NE(image, Platform::kNoHandle);
    EXPECT_EQ(LastRow(image), std::vector<uint32_t>(kSide, gfxtest::kBlack));
    Platform::ReleaseHandle(image);
  }
  Platform::Headless::RequestClose();
  ASSERT_TRUE(Platform::CloseRequestedDuringFrame());
  // The decode itself stops (the premultiplying after it would too).
  for (const std::vector<uint8_t>& tiff : tiffs) {
    Platform::Internal::DecodedImage decoded;
    Platform::ImageFailure failure;
    EXPECT_FALSE(Platform::Internal::DecodeImage(tiff.data(), tiff.size(), &decoded, &failure));
    EXPECT_EQ(failure.kind, Platform::ImageFailureKind::Stopped);
    EXPECT_TRUE(decoded.argb.empty());
    EXPECT_EQ(Platform::CreateImageFromMemory(tiff.data(), tiff.size()), Platform::kNoHandle);
  }
  for (const Make make : blanks) EXPECT_EQ(make(kSide, kSide, false), Platform::kNoHandle);
  Platform::ShutDown();
}

// A blur that a close stops at its first look has touched almost none of
// its scratch: the vector levels made and zero-filled a scratch image as
// large as the picture (256 MiB at 8192 x 8192) before that look, 0.8 to 4 s
// of CPU deaf to the close on a busy machine, and again for every blur. The
// image is large enough that the allocator maps its scratch fresh, so each
// page the fill touched shows (all of them: the image's bytes and more); a
// stopped blur makes the pages of a few rows, and under the address
// sanitizer its shadow of the block, an eighth of it as the block is made
// and another as it is freed: far below half the image.
TEST_F(PassCloseTest, ABlurStoppedAtItsFirstLookFillsNoScratchImage) {
  constexpr int kLargeSide = 4096;
  constexpr int64_t kImageBytes = int64_t{kLargeSide} * kLargeSide * 4;
  ASSERT_EQ(Platform::StartUp(), 0);
  const Platform::Handle image = Platform::CreateBlankImage(kLargeSide, kLargeSide, false);
  ASSERT_NE(image, Platform::kNoHandle);
  // The widest blur (through the row kernels at every vector level) and
  // one of radius 8 (the AVX-512 level's whole-image blur).
  const FilterCase blurs[] = {kFilters[0], {"blur of radius 8", Platform::kFilterGauss, 16, 250, 0, 0, 0}};
  Platform::Headless::RequestClose();
  ASSERT_TRUE(Platform::CloseRequestedDuringFrame());
  for (const SimdLevel level : LevelsThisCpuRuns()) {
    Platform::Internal::SetBlendLevel(level);
    for (const FilterCase& f : blurs) {
      SCOPED_TRACE(std::string(f.name) + " at " + Platform::Internal::SimdLevelName(level));
      const int64_t before = gfxtest::BytesMadePresent();
      EXPECT_FALSE(Platform::FilterImage(image, f.kind, f.p1, f.p2, f.p3, f.p4, f.p5));
      EXPECT_LT(gfxtest::BytesMadePresent() - before, kImageBytes / 2);
    }
  }
  Platform::Internal::SetBlendLevel(Platform::Internal::RequestedSimdLevel());
  Platform::ReleaseHandle(image);
  Platform::ShutDown();
}

}  // namespace
