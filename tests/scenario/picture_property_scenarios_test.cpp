// A game that reads its pictures' properties into variables (position, size,
// zoom and angle after a move, whether the mouse is over a turned picture
// and a text picture, whether a missing picture is visible) and writes them
// out; the player presses F2 over the text picture, and the game reads the
// copied text back from the clipboard.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
using scenario::kCentre;
using scenario::kKeep;
using scenario::kMove;
using scenario::kNeutralTint;
using scenario::kStr;
using scenario::kStringWriteFile;
using scenario::kTextKind;
using scenario::kVar;
namespace Code = EventCommandCode;

constexpr int32_t kPictureCategory = 4 << 12;
constexpr int32_t kX = 0, kY = 1, kWidth = 2, kZoom = 7, kMouseOver = 8, kVisible = 9, kAngle = 6;

// Command 124: picture `number`'s property into normal variable `variable`.
EventCommandLine Read(int32_t variable, int32_t number, int32_t property) {
  return Line(0, {Code::VariableOperationPlus, kVar + variable, kPictureCategory, number, property});
}

class PicturePropertyScenario : public scenario::ScenarioTest {};

TEST_F(PicturePropertyScenario, AGameReadsItsPicturesAndF2CopiesThePointedText) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      // A cell of 16 x 16 at zoom 200, moved from (40, 30) to (80, 30).
      Line(0, {Code::Picture, 0, 1, 0, 2, 2, 2, 255, 40, 30, 200, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::Picture, kMove, 1, 20, 0, 0, kKeep, kKeep, 80, 30, kKeep, kKeep, 0, kNeutralTint, 0}),
      // A text, and a 32 x 32 image turned 45 degrees about (200, 60).
      Line(0, {Code::Picture, kTextKind, 2, 0, 0, 0, 1, 255, 100, 100, 100, 0, 0, kNeutralTint}, {"Hello \\c[2]world"}),
      Line(0, {Code::Picture, kCentre, 3, 0, 1, 1, 1, 255, 200, 60, 100, 450, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::Wait, 40}),
      Read(1, 1, kX),
      Read(2, 1, kY),
      Read(3, 1, kWidth),
      Read(4, 1, kZoom),
      Read(5, 3, kAngle),
      Read(6, 2, kMouseOver),
      Read(7, 1, kMouseOver),
      Read(8, 4, kVisible),
      Line(0, {Code::StringOperation, kStr, 0, 0},
           {"\\v[1] \\v[2] \\v[3] \\v[4] \\v[5] \\v[6] \\v[7] \\v[8]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"props.txt"}),
      // The mouse moves onto the tip of the turned picture, outside its
      // unturned box.
      Line(0, {Code::Wait, 80}),
      Read(9, 3, kMouseOver),
      Line(0, {Code::StringOperation, kStr, 0, 0}, {"\\v[9]|\\sysS[57]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto sheet = imagefiles::CellSheet(2, 2, 16, 16, {0xFFFF0000u, 0xFF208040u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(WriteFile("Data/Picture/Sheet.png", std::string(sheet.begin(), sheet.end())));
  ASSERT_TRUE(WriteFile("Game.ini", "SelectedText_to_ClipBoard_F2=1\r\nClipBoard_Use=1\r\n"));
  // Over the text while the properties are read (the game starts its
  // events some 30 frames in, and reads 40 frames later); F2 there; then
  // onto the turned picture's right tip (its box ends at x 216, the tip at
  // 222) before the last read, 80 frames after the first.
  WriteInput("10 mouse 110 108\n100 tap F2\n110 mouse 220 60\n");
  const scenario::RunResult run = Run(200, {"Test_Of_Main"});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("props.txt"), "80 30 16 200 450 1 0 0");
  EXPECT_EQ(ReadFile("after.txt"), "1|Hello world");
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

}  // namespace
