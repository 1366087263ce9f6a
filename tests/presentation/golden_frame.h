// Golden frames: a region of the back buffer compared with a small PNG kept
// under tests/presentation/golden/.
//
// Text goes through FreeType's anti-aliasing, whose coverage may differ by a
// few levels between FreeType releases, so text frames are compared with a
// tolerance: a pixel matches when every channel is within `channelTolerance`,
// and at most `allowedMismatches` pixels may miss it. Integer-only drawing
// (images, rectangles) passes tolerance 0 and no mismatches.
//
// A missing golden file is written from the frame and the test fails, so a
// new golden is looked at before it is committed; RUNNER_UPDATE_GOLDEN=1
// rewrites every golden a run compares.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/image_writer.h"

namespace golden {

inline std::string GoldenPath(const std::string& name) {
  const char* source = std::getenv("RUNNER_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/presentation/golden/" + name + ".png";
}

// Straight 0xAARRGGBB pixels of a back-buffer region.
inline std::vector<uint32_t> BackRegion(int x, int y, int w, int h) {
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t(w) * h);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) pixels.push_back(gfxtest::Back(x + col, y + row));
  return pixels;
}

// Straight 0xAARRGGBB pixels of a w x h frame (row by row) against the
// golden; a frame put together from several drawn frames (a strip of an
// effect over time) is compared the same way.
inline ::testing::AssertionResult MatchesGoldenPixels(const std::string& name, int w, int h,
                                                      const std::vector<uint32_t>& frame, int channelTolerance,
                                                      int allowedMismatches) {
  if (frame.size() != size_t(w) * h) return ::testing::AssertionFailure() << name << ": frame is not " << w << "x" << h;
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("RUNNER_UPDATE_GOLDEN");
  const bool rewrite = update && std::string(update) == "1";
  if (rewrite || !std::filesystem::exists(path)) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    gamefiles::WriteFileBytes(path, imagefiles::Png(w, h, frame));
    if (rewrite) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "golden " << path << " was missing and has been written; look at it";
  }
  const Platform::Handle image = Platform::LoadImageFromFile(path);
  if (image <= 0) return ::testing::AssertionFailure() << "cannot read " << path;
  int gw = 0, gh = 0;
  Platform::GetImageSize(image, &gw, &gh);
  if (gw != w || gh != h) {
    Platform::ReleaseHandle(image);
    return ::testing::AssertionFailure() << "golden is " << gw << "x" << gh << ", frame " << w << "x" << h;
  }
  int mismatches = 0;
  std::string first;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const uint32_t want = gfxtest::ImagePixel(image, col, row) | 0xFF000000u;
      const uint32_t got = frame[size_t(row) * w + col] | 0xFF000000u;
      if (!gfxtest::Near(got, want, channelTolerance)) {
        if (mismatches++ == 0) {
          char buffer[96];
          std::snprintf(buffer, sizeof buffer, " first at (%d, %d): got %06X, golden %06X", col, row,
                        got & 0xFFFFFF, want & 0xFFFFFF);
          first = buffer;
        }
      }
    }
  Platform::ReleaseHandle(image);
  if (mismatches > allowedMismatches)
    return ::testing::AssertionFailure() << name << ": " << mismatches << " pixels differ (allowed "
                                         << allowedMismatches << ")" << first;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatchesGolden(const std::string& name, int x, int y, int w, int h,
                                                int channelTolerance, int allowedMismatches) {
  return MatchesGoldenPixels(name, w, h, BackRegion(x, y, w, h), channelTolerance, allowedMismatches);
}

}  // namespace golden
