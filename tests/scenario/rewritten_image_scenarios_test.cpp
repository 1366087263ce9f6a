// A game that rewrites an image it shows, through the whole program: the
// save-thumbnail pattern (save the screen to a file, show the file, change
// the screen, save again, show again) shows the second screen.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "platform/graphics.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
namespace Code = EventCommandCode;

constexpr int32_t kSaveScreenPng = 4;
constexpr int32_t kQuarter = 25;  // zoom in percent: the thumbnail is 80 x 60

class RewrittenImageScenario : public scenario::ScenarioTest {
 protected:
  // The colour of the final frame at (x, y).
  uint32_t FramePixel(int x, int y) const {
    const Platform::Handle frame = Platform::LoadImageFromFile(ScreenshotPath());
    if (frame <= 0) return 0;
    const uint32_t pixel = gfxtest::ImagePixel(frame, x, y) | 0xFF000000u;
    Platform::ReleaseHandle(frame);
    return pixel;
  }
};

TEST_F(RewrittenImageScenario, ASavedScreenShownAgainAfterTheNextSaveShowsTheNewScreen) {
  auto show = [](int32_t number, const std::string& file, int32_t zoom) {
    return Line(0, {Code::Picture, 0, number, 0, 1, 1, 1, 255, 0, 0, zoom, 0, 0, kNeutralTint}, {file});
  };
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      show(1, "Picture/Red.png", 100),
      Line(0, {Code::Wait, 3}),
      Line(0, {Code::FileOperation, kSaveScreenPng}, {"Data/Picture/Thumb.png"}),
      show(2, "Picture/thumb.png", kQuarter),
      // The screen turns blue around the first thumbnail, and is saved to
      // the same file.
      show(1, "Picture/Blue.png", 100),
      Line(0, {Code::Wait, 3}),
      Line(0, {Code::FileOperation, kSaveScreenPng}, {"Data/Picture/Thumb.png"}),
      show(2, "Picture/thumb.png", kQuarter),
      Line(0, {Code::Wait, 3}),
  });
  ASSERT_TRUE(WriteGame(game));
  for (const auto& [file, colour] : {std::pair{"Data/Picture/Red.png", gfxtest::kRed},
                                     std::pair{"Data/Picture/Blue.png", gfxtest::kBlue}}) {
    const auto png = imagefiles::SolidPng(scenario::kScreenWidth, scenario::kScreenHeight, colour);
    ASSERT_TRUE(WriteFile(file, std::string(png.begin(), png.end())));
  }
  const scenario::RunResult run = Run(80);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  // The thumbnail at the top left is the second screen: blue, with the
  // first thumbnail (red) in its own top-left quarter. The first screen was
  // red all over.
  EXPECT_EQ(FramePixel(60, 45), gfxtest::kBlue);
  EXPECT_EQ(FramePixel(70, 5), gfxtest::kBlue);
  EXPECT_EQ(FramePixel(5, 5), gfxtest::kRed);
  EXPECT_EQ(FramePixel(200, 150), gfxtest::kBlue);
}

}  // namespace
