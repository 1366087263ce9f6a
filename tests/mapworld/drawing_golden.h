// Golden frames of the map drawing tests: the back buffer compared pixel by
// pixel with a small PNG under tests/mapworld/golden/. RUNNER_UPDATE_GOLDEN=1
// writes the frames anew (look at them before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/support/image_writer.h"

namespace golden {

inline std::string GoldenPath(const std::string& name) {
  const char* root = std::getenv("RUNNER_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/mapworld/golden/" + name + ".png";
}

// A w x h frame of straight pixels, row by row (the back buffer, or drawn
// frames put side by side), equals the golden frame; every channel within
// `tolerance` where the drawing is not integer arithmetic.
inline ::testing::AssertionResult MatchesGoldenPixels(const std::string& name, int w, int h,
                                                      const std::vector<uint32_t>& actual, int tolerance = 0) {
  if (actual.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
    return ::testing::AssertionFailure() << name << ": the frame is not " << w << "x" << h;
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("RUNNER_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    const std::vector<uint8_t> png = imagefiles::Png(w, h, actual);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
  }
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return ::testing::AssertionFailure() << "no golden frame " << path;
  const Platform::Handle image = Platform::CreateImageFromMemory(bytes.data(), bytes.size());
  int gw = 0, gh = 0;
  Platform::GetImageSize(image, &gw, &gh);
  if (gw != w || gh != h) {
    Platform::ReleaseHandle(image);
    return ::testing::AssertionFailure() << name << ": golden " << gw << "x" << gh << ", frame " << w << "x" << h;
  }
  int bad = 0;
  std::string first;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t expected = Platform::Internal::Unpremultiply(gfxtest::ImagePixel(image, x, y));
      if (!gfxtest::Near(actual[static_cast<size_t>(y * w + x)], expected, tolerance)) {
        if (bad++ == 0) {
          char buffer[96];
          std::snprintf(buffer, sizeof buffer, "(%d, %d) %08X, golden %08X", x, y,
                        actual[static_cast<size_t>(y * w + x)], expected);
          first = buffer;
        }
      }
    }
  Platform::ReleaseHandle(image);
  if (bad != 0) return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ, first " << first;
  return ::testing::AssertionSuccess();
}

// The back buffer's (0, 0)-(w, h) equals the golden frame.
inline ::testing::AssertionResult MatchesGolden(const std::string& name, int tolerance = 0) {
  int w = 0, h = 0;
  Platform::GetImageSize(Platform::kBackBuffer, &w, &h);
  std::vector<uint32_t> actual;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) actual.push_back(gfxtest::Back(x, y));
  return MatchesGoldenPixels(name, w, h, actual, tolerance);
}

}  // namespace golden
