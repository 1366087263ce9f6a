// Ctrl+C or SIGTERM while the game starts: the start goes no further and
// the program ends in order, exit code 0 and Game.ini back at Start=0, so
// the next start has no failed start to warn about. Each stage of the start
// is reached by the step the runner takes there on a file, not after a
// time, so a slow or busy machine meets the same stage.
#include <gtest/gtest.h>
#include <signal.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/host/x_session.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/scenario/x_player.h"

namespace {

using Step = scenario::FileStepSignal::Step;
using Environment = std::vector<std::pair<std::string, std::string>>;

struct StageRow {
  const char* stage;
  Step step;
  const char* nameEnd;
  bool windowOpen;  // the window (or the headless screen) stands when the signal comes
};

const StageRow kStages[] = {
    {"Game.ini read, before the start writes its marker", Step::Open, "Game.ini", false},
    {"the marker Start=1 written, before the window opens", Step::RenameTo, "Game.ini", false},
    {"the window open, its fonts read", Step::Open, "Face.ttf", true},
    {"the title start, before the game's first frame", Step::Open, "CommonEvent.dat", true},
};

// In the cause line under the warning box, in either language.
const char kLastStartWarning[] = "Start=1";

class StartEndSignalScenario : public scenario::ScenarioTest {
 protected:
  // The stages from `first` to `last` (every one by default), with each
  // signal: the run and the next start.
  void EndEveryStage(const Environment& env, const std::vector<int>& signals, size_t first = 0,
                     size_t last = std::size(kStages) - 1) {
    if (!scenario::FileStepSignalsWork()) GTEST_SKIP() << "this machine lets no test trace its child";
    for (size_t stage = first; stage <= last; ++stage) {
      const StageRow& row = kStages[stage];
      for (const int signal : signals) {
        SCOPED_TRACE(std::string(row.stage) + ", signal " + std::to_string(signal));
        ASSERT_TRUE(WriteGame(scenario::BasicGame()));
        // Not a font: it is opened, read and refused after the window opened.
        ASSERT_TRUE(WriteFile("Face.ttf", "not a font"));
        ASSERT_TRUE(WriteFile("Game.ini", "[DEFAULT]\r\nStart=0\r\nWindowModeFlag=1\r\n"));
        SignalAtFileStep({signal, row.step, row.nameEnd, 1});
        const scenario::RunResult run = Run(1'000'000, {}, env);
        ASSERT_TRUE(run.signalSent) << run;
        EXPECT_EQ(run.signal, 0) << run;
        EXPECT_EQ(run.exitCode, 0) << run;
        const std::string ini = GameIni();
        EXPECT_EQ(ini.rfind("[DEFAULT]\r\r\nStart=0\r\n", 0), 0u) << ini;
        EXPECT_EQ(ini.find("Start=1"), std::string::npos) << ini;
        // What the player set is kept.
        EXPECT_NE(ini.find("\r\nWindowModeFlag=1\r\n"), std::string::npos) << ini;
        if (!row.windowOpen) {
          // The start went no further: no window, no frame, no box.
          EXPECT_NE(run.err.find("runner: no frame was presented"), std::string::npos) << run;
          EXPECT_EQ(run.err.find("message box"), std::string::npos) << run;
        }

        // The next start: no warning of a failed start, and the game plays.
        const scenario::RunResult next = Run(40, {}, env);
        EXPECT_EQ(next.exitCode, 0) << next;
        EXPECT_EQ(next.err.find(kLastStartWarning), std::string::npos) << next;
        EXPECT_EQ(ErrorLog().find(kLastStartWarning), std::string::npos) << ErrorLog();
      }
    }
  }
};

// A box left standing (the warning of a failed start) ends after a while
// instead of holding the run.
const std::pair<std::string, std::string> kBoxEnds{"RUNNER_BOX_SECONDS", "5"};
const std::pair<std::string, std::string> kEnglish{"LC_ALL", "en_US.UTF-8"};

TEST_F(StartEndSignalScenario, HeadlessEveryStageEndsInOrderAndLeavesNoFailedStart) {
  // Ctrl+C is SIGINT.
  EndEveryStage({kEnglish}, {SIGTERM, SIGINT});
}

TEST_F(StartEndSignalScenario, InAnOffScreenWindowEveryStageEndsInOrderAndLeavesNoFailedStart) {
  EndEveryStage(scenario::RealWindowRun({kEnglish, kBoxEnds}), {SIGTERM});
}

// On an X server, where the window's opening talks to the server: the
// stages on either side of it.
TEST_F(StartEndSignalScenario, InAnXWindowTheStagesAroundTheWindowsOpeningEndInOrder) {
  for (const bool windowManager : {true, false}) {
    SCOPED_TRACE(windowManager ? "with openbox" : "without a window manager");
    x_session::Session x(windowManager);
    X_SESSION_OR_SKIP(x.Ready(), x.Why());
    EndEveryStage({kEnglish, kBoxEnds, {"RUNNER_HEADLESS", "0"}, {"SDL_VIDEODRIVER", "x11"},
                   {"LSAN_OPTIONS", x_player::LeakOptions()}},
                  {SIGTERM}, 1, 2);
  }
}

}  // namespace
