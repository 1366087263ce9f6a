// A game that rewrites an image it shows, through the whole program: the
// save-thumbnail pattern (save the screen to a file, show the file, change
// the screen, save again, show again) shows the second screen.
#include <gtest/gtest.h>

#include <tuple>

#include "interpreter/command_dispatch.h"
#include "platform/graphics.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
namespace Code = EventCommandCode;

constexpr int32_t kCopyFile = 2, kSaveScreenPng = 4;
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

// A cut picture and a window-kind picture of files the game copies another
// image over: each shows the new image in the shape its show gave it (the
// cut's 40 x 30 centred on its place, the window's 120 x 60 box). Or, when
// the window's file no longer decodes, the window is gone and the report
// says why.
TEST_F(RewrittenImageScenario, ACutAndAWindowPictureKeepTheirShapeThroughARewrite) {
  constexpr int32_t kCutX = 100, kCutY = 100, kBoxX = 180, kBoxY = 150, kBoxWidth = 120, kBoxHeight = 60;
  struct Case {
    const char* what;
    const char* windowFileAfter;
    uint32_t windowColour;  // in the box once rewritten
  } cases[] = {
      {"both rewritten with an image", "Data/Picture/Blue.png", gfxtest::kBlue},
      {"the window's file rewritten with bytes that are no image", "Data/Picture/Broken.png", gfxtest::kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shellgame::GameSpec game = scenario::BasicGameRunningOnce({
        Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Green.png"}),
        Line(0, {Code::Picture, scenario::kCentre, 2, 0, 1, 1, 1, 255, kCutX, kCutY, 100, 0, 0, kNeutralTint},
             {"<CUT/X0-40/Y0-30>Picture/Cut.png"}),
        Line(0, {Code::Picture, scenario::kWindowKind, 3, 0, kBoxWidth, kBoxHeight, 1, 255, kBoxX, kBoxY, 100, 0, 0,
                 kNeutralTint},
             {"Picture/Window.png"}),
        Line(0, {Code::Wait, 3}),
        Line(0, {Code::FileOperation, kCopyFile}, {"Data/Picture/Blue.png", "Data/Picture/Cut.png"}),
        Line(0, {Code::FileOperation, kCopyFile}, {c.windowFileAfter, "Data/Picture/Window.png"}),
        Line(0, {Code::Wait, 3}),
    });
    ASSERT_TRUE(WriteGame(game));
    for (const auto& [file, width, height, colour] :
         {std::tuple{"Data/Picture/Green.png", scenario::kScreenWidth, scenario::kScreenHeight, gfxtest::kGreen},
          std::tuple{"Data/Picture/Blue.png", scenario::kScreenWidth, scenario::kScreenHeight, gfxtest::kBlue},
          std::tuple{"Data/Picture/Cut.png", 100, 100, gfxtest::kRed},
          std::tuple{"Data/Picture/Window.png", 24, 24, gfxtest::kRed}}) {
      const auto png = imagefiles::SolidPng(width, height, colour);
      ASSERT_TRUE(WriteFile(file, std::string(png.begin(), png.end())));
    }
    ASSERT_TRUE(WriteFile("Data/Picture/Broken.png", "no image"));
    // Whatever report a case brings is acknowledged.
    WriteInput("60 tap Z\n80 tap Z\n100 tap Z\n");
    const scenario::RunResult run = Run(140);
    ASSERT_EQ(run.exitCode, 0) << run;
    // The cut, centred on its place, and nothing of it beyond.
    EXPECT_EQ(FramePixel(kCutX, kCutY), gfxtest::kBlue);
    EXPECT_EQ(FramePixel(kCutX - 18, kCutY - 13), gfxtest::kBlue);
    EXPECT_EQ(FramePixel(kCutX - 22, kCutY), gfxtest::kGreen);
    EXPECT_EQ(FramePixel(kCutX, kCutY + 17), gfxtest::kGreen);
    // The window's box, and nothing beyond it.
    EXPECT_EQ(FramePixel(kBoxX + kBoxWidth / 2, kBoxY + kBoxHeight / 2), c.windowColour);
    EXPECT_EQ(FramePixel(kBoxX + kBoxWidth - 2, kBoxY + kBoxHeight - 2), c.windowColour);
    EXPECT_EQ(FramePixel(kBoxX - 3, kBoxY + kBoxHeight / 2), gfxtest::kGreen);
    if (c.windowColour == gfxtest::kGreen) {
      EXPECT_NE(ErrorLog().find("could not be made into an image"), std::string::npos) << ErrorLog();
    } else {
      EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
    }
  }
}

}  // namespace
