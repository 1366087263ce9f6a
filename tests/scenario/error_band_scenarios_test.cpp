// Test play's error band through the runner: a scripted player gets past it
// with any later line, and the debug window's "Save log" answers while it
// waits, with a notice that is not logged as an error.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/command_dispatch.h"
#include "shell/debug/debug_window.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

class ErrorBandScenario : public scenario::ScenarioTest {};

// The start event shows a picture whose file is missing (an error band,
// about frame 36), then writes after.txt: written only once the band was
// dismissed, as is the debug text line after it. The script's lines come
// long after the band's frame.
TEST_F(ErrorBandScenario, ScriptedInputSavesTheLogAndGetsPastTheBand) {
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Missing.png"}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
      Line(0, {Code::DebugText}, {"past the band"}),
  })));
  const DebugWindow::Rect save = DebugWindow::ButtonRect();
  WriteInput("100 tool click " + std::to_string(save.x + save.w / 2) + " " + std::to_string(save.y + save.h / 2) +
             "\n"
             "110 tap Z\n"    // the notice over the band
             "120 tap Z\n");  // the band
  const scenario::RunResult run = Run(200, {"Test_Of_Main", "Use_Debug_Window"});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on") << run;
  // Saved while the band waited: the report is in it, the line after the
  // band is not yet.
  const std::string log = ReadFile("DebugLog.txt");
  EXPECT_NE(log.find("[Show Picture]"), std::string::npos) << log;
  EXPECT_EQ(log.find("past the band"), std::string::npos) << log;
  const std::string notice = "Saved the debug window's contents to DebugLog.txt";
  EXPECT_NE(run.err.find("[notice] " + notice), std::string::npos) << run;
  EXPECT_EQ(run.err.find("[error] " + notice), std::string::npos) << run;
  EXPECT_NE(ErrorLog().find("[Show Picture]"), std::string::npos) << ErrorLog();
  EXPECT_EQ(ErrorLog().find(notice), std::string::npos) << ErrorLog();
}

// "Save log" clicked under the band, then twice under its notice, and the
// notice dismissed: every click is answered while the notice waits (three
// notices, no fourth later), and the band waits again as it was first drawn
// (the frame the run ends on is the frame of a run that clicked nothing).
TEST_F(ErrorBandScenario, EveryClickOnSaveLogIsAnsweredAndTheBandComesBackAsItWas) {
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Missing.png"}),
  })));
  const scenario::RunResult untouched = Run(120, {"Test_Of_Main", "Use_Debug_Window"});
  ASSERT_EQ(untouched.exitCode, 0) << untouched;
  const std::string bandFrame = ReadFile("screenshot.png");
  ASSERT_FALSE(bandFrame.empty());

  const DebugWindow::Rect save = DebugWindow::ButtonRect();
  const std::string click =
      " tool click " + std::to_string(save.x + save.w / 2) + " " + std::to_string(save.y + save.h / 2) + "\n";
  WriteInput("100" + click + "110" + click + "111" + click + "130 tap Z\n");  // Z: the notice
  const scenario::RunResult run = Run(120, {"Test_Of_Main", "Use_Debug_Window"});
  ASSERT_EQ(run.exitCode, 0) << run;
  size_t notices = 0;
  for (size_t at = run.err.find("[notice] "); at != std::string::npos; at = run.err.find("[notice] ", at + 1)) ++notices;
  EXPECT_EQ(notices, 3u) << run;
  EXPECT_TRUE(ReadFile("screenshot.png") == bandFrame) << "the band did not come back as it was";
}

}  // namespace
