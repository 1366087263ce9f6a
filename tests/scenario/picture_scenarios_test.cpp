// Pictures through the whole program: a title screen of pictures that a
// common event shows at the start (an image fading in, a translucent band,
// a text, a line shown with a delay) and one erased over a range, and a
// menu screen of pictures (window skins stretched and tiled, texts, icons,
// a cursor moved to its row, all fading in), as the player sees the final
// frame.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
using scenario::kAutoRunWhenEqual;
using scenario::kCentre;
using scenario::kKeep;
using scenario::kMove;
using scenario::kNeutralTint;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kTextKind;
using scenario::kVar;
using scenario::kWindowKind;
namespace Code = EventCommandCode;

constexpr int32_t kRange = 1 << 24;
constexpr int32_t kErase = 2;
constexpr int32_t kAddBlend = 1 << 8, kTiledSkin = 1 << 27;
constexpr int32_t kBlueTint = 0x3C3C96;
// Room for the runner and its game, not for a million picture records.
constexpr uint64_t kRangeCloseAddressSpace = uint64_t{512} << 20;

class PictureScenario : public scenario::ScenarioTest {};

TEST_F(PictureScenario, TitleScreenOfPicturesFromACommonEvent) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      // A 2 x 2 sheet: cell 2 (green) zoomed to the whole screen, fading in over 20 frames.
      Line(0, {Code::Picture, 0, 1, 20, 2, 2, 2, 255, 0, 0, 1000, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::Picture, kWindowKind, 2, 0, 320, 40, 1, 160, 0, 20, 100, 0, 0, kBlueTint}, {"<SQUARE>"}),
      Line(0, {Code::Picture, kTextKind | kCentre, 3, 0, 0, 0, 1, 255, 160, 40, 100, 0, 0, kNeutralTint}, {"TITLE"}),
      // Shown 30 frames after the command.
      Line(0, {Code::Picture, kWindowKind, 4, 0, 100, 2, 1, 255, 110, 62, 100, 0, 0, kNeutralTint, 30},
           {"<SQUARE>"}),
      // Cells 1 and 4 (red, yellow) as pictures 10 and 11, then both erased
      // as one range: neither is left on the screen.
      Line(0, {Code::Picture, 0, 10, 0, 2, 2, 1, 255, 10, 200, 100, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::Picture, 0, 11, 0, 2, 2, 4, 255, 40, 200, 100, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::Picture, kErase | kRange, 10, 0, 0, 0, 11}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto sheet = imagefiles::CellSheet(2, 2, 16, 16, {0xFFFF0000u, 0xFF208040u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(WriteFile("Data/Picture/Sheet.png", std::string(sheet.begin(), sheet.end())));
  const scenario::RunResult run = Run(120);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  EXPECT_TRUE(ScreenshotMatchesGolden("picture_title", 48, 60));
}

TEST_F(PictureScenario, MenuScreenOfPicturesFromACommonEvent) {
  shellgame::GameSpec game = scenario::BasicGame();
  auto& menu = game.commonEvents.front().event;
  menu.trigger = kAutoRunWhenEqual;
  menu.conditionVariable = kVar;
  menu.conditionValue = 0;
  constexpr int32_t kFadeIn = 20;
  // A picture line: options, number, frames, divisions (the box of a
  // window-kind picture), pattern, opacity, x, y, zoom, angle, string
  // variable, tint, delay.
  auto show = [](int32_t options, int32_t number, int32_t w, int32_t h, int32_t pattern, int32_t opacity,
                 int32_t x, int32_t y, const std::string& source, int32_t tint = kNeutralTint) {
    return Line(0, {Code::Picture, options, number, kFadeIn, w, h, pattern, opacity, x, y, 100, 0, 0, tint},
                {source});
  };
  menu.commands = {
      Line(0, {Code::VariableOperation, kVar, 1, 0, 0x4 | 0x8}),
      // The main window (stretched skin) and a small gold window (tiled skin).
      show(kWindowKind, 1, 200, 124, 1, 255, 60, 30, "Picture/Skin.png"),
      show(kWindowKind | kTiledSkin, 2, 104, 40, 1, 255, 196, 180, "Picture/Skin.png"),
      // A heading bar, then the heading and the rows with their icons.
      show(kWindowKind, 3, 184, 14, 1, 255, 68, 38, "<GRADX-159-013>"),
      show(kTextKind, 4, 0, 0, 1, 255, 76, 36, "MENU"),
      show(0, 10, 3, 1, 1, 255, 80, 66, "Picture/Icons.png"),
      show(0, 11, 3, 1, 2, 255, 80, 90, "Picture/Icons.png"),
      show(0, 12, 3, 1, 3, 255, 80, 114, "Picture/Icons.png"),
      show(kTextKind, 13, 0, 0, 1, 255, 100, 62, "Items"),
      show(kTextKind, 14, 0, 0, 1, 255, 100, 86, "Skills"),
      show(kTextKind, 15, 0, 0, 1, 255, 100, 110, "Save"),
      show(kTextKind, 16, 0, 0, 1, 255, 208, 188, "1234 G"),
      // The cursor, a brightening band over the first row, moved to the
      // second row over 10 frames once the fade-in is done.
      show(kWindowKind | kAddBlend, 20, 168, 22, 1, 96, 74, 62, "<SQUARE>", 0x3C3CC8),
      Line(0, {Code::Picture, kMove, 20, 10, 0, 0, kKeep, kKeep, 74, 86, 100, 0, 0, 0x1000000, kFadeIn + 10}),
      Line(0, {Code::EndOfList}),
  };
  ASSERT_TRUE(WriteGame(game));
  // A 24 x 24 skin of 8 x 8 cells: light corners, blue sides, a translucent
  // navy centre.
  std::vector<uint32_t> skin(24 * 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool sideX = x < 8 || x >= 16, sideY = y < 8 || y >= 16;
      const bool edge = x == 0 || y == 0 || x == 23 || y == 23;
      skin[static_cast<size_t>(y * 24 + x)] = edge               ? 0xFFE0E0FFu
                                              : sideX && sideY   ? 0xFF6070D0u
                                              : sideX || sideY   ? 0xFF3040A0u
                                                                 : 0xC0182050u;
    }
  const auto skinPng = imagefiles::Png(24, 24, skin);
  ASSERT_TRUE(WriteFile("Data/Picture/Skin.png", std::string(skinPng.begin(), skinPng.end())));
  const auto icons = imagefiles::CellSheet(3, 1, 12, 12, {0xFFFF8000u, 0xFFA040E0u, 0xFF20D0D0u});
  ASSERT_TRUE(WriteFile("Data/Picture/Icons.png", std::string(icons.begin(), icons.end())));
  const scenario::RunResult run = Run(90);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  EXPECT_TRUE(ScreenshotMatchesGolden("picture_menu", 48, 120));
}

TEST_F(PictureScenario, AMissingPictureFileIsLoggedWithItsEvent) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Nowhere.png"}),
  });
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Picture/Nowhere.png"), std::string::npos) << log;
}

// A show over 5,000 numbers of a missing file, in test play (where each
// report waits for the player with a band): one band, telling the count,
// one press, and the game goes on. Each number used to report for itself,
// 5,000 bands to answer.
TEST_F(PictureScenario, ARangeOfAMissingFileWaitsForThePlayerOnce) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, kRange, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint, 0, 5000},
           {"Picture/Nowhere.png"}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
  });
  ASSERT_TRUE(WriteGame(game));
  WriteInput("100 tap Z\n");
  const scenario::RunResult run = Run(200, {"Test_Of_Main"});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on");
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Picture/Nowhere.png"), std::string::npos) << log;
  EXPECT_NE(log.find("(5000 such errors in this range)"), std::string::npos) << log;
  EXPECT_EQ(log.find("Nowhere.png", log.find("Nowhere.png") + 1), std::string::npos) << "told once: " << log;
}

// A show over nearly a million numbers warns with a band first; the player closes
// the window while it waits. The run ends in order straight after the band:
// the range makes none of its million records (they would not fit in the
// address space given; they were all made before the range looked for the
// close, and the run ran out of memory) and the line after it never runs.
TEST_F(PictureScenario, AWindowClosedDuringALongRangesWarningEndsTheRunBeforeTheRange) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  constexpr int32_t kLast = 999999;  // the largest plain number a line holds
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, kRange, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint, 0, kLast},
           {"Picture/Red.png"}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto red = imagefiles::CellSheet(1, 1, 16, 16, {0xFFFF0000u});
  ASSERT_TRUE(WriteFile("Data/Picture/Red.png", std::string(red.begin(), red.end())));
  WriteInput("200 close\n");  // the band waits from about frame 36
  LimitAddressSpace(kRangeCloseAddressSpace);
  // Test play: reports wait for the player with a band.
  const scenario::RunResult run = Run(1000000, {"Test_Of_Main"});
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run;
  EXPECT_NE(ErrorLog().find("1 - " + std::to_string(kLast)), std::string::npos) << ErrorLog();
  EXPECT_FALSE(Exists("after.txt"));
  EXPECT_NE(GameIni().find("\r\nStart=0\r\n"), std::string::npos) << GameIni();
#endif
}

}  // namespace
