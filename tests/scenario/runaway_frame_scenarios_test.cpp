// A frame that never ends (an endless loop of file writes, each under the
// step limit's notice for minutes) is ended in order by SIGTERM, SIGINT, a
// run's stated frame time (RUNNER_FRAME_SECONDS), and in a real window by
// SIGTERM as well.
#include <gtest/gtest.h>

#include <signal.h>


#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

// Runs for ever once the game has started: S0 written to a.txt again and
// again (an atomic write with its flushes each time).
shellgame::GameSpec RunawayGame() {
  return scenario::BasicGameRunningOnce({
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"again"}),
      Line(0, {Code::Loop}),
      Line(1, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"a.txt"}),
      Line(0, {Code::LoopEnd}),
  });
}

class RunawayFrameScenario : public scenario::ScenarioTest {
 protected:
  // The orderly end: exit code 0, Game.ini written at the shutdown, no error
  // (the step limit was not what ended it).
  void ExpectOrderlyEnd(const scenario::RunResult& run) {
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(ReadFile("a.txt"), "again");
    EXPECT_NE(GameIni().find("Start=0\r\n"), std::string::npos) << GameIni();
    EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  }
};

class EndSignalScenario : public RunawayFrameScenario, public ::testing::WithParamInterface<int> {};

TEST_P(EndSignalScenario, EndsTheRunawayFrameInOrder) {
  ASSERT_TRUE(WriteGame(RunawayGame()));
  SignalOnceFileExists(GetParam(), "a.txt");
  // Far more frames than the game needs to start: only the signal ends it.
  const scenario::RunResult run = Run(100000);
  ASSERT_TRUE(run.signalSent) << run;
  ExpectOrderlyEnd(run);
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, EndSignalScenario, ::testing::Values(SIGTERM, SIGINT));

// A run that states the longest a frame may run (RUNNER_FRAME_SECONDS) is
// closed once the endless frame has run that long; the frames before it
// take milliseconds.
TEST_F(RunawayFrameScenario, TheStatedFrameTimeOfARunEndsTheRunawayFrameInOrder) {
  ASSERT_TRUE(WriteGame(RunawayGame()));
  const scenario::RunResult run = Run(60, {}, {{"RUNNER_FRAME_SECONDS", "5"}});
  ExpectOrderlyEnd(run);
  EXPECT_NE(run.err.find("s without ending; RUNNER_FRAME_SECONDS=5 closes the run"),
            std::string::npos)
      << run;
}

// In a real window (the window's own message handling took SIGTERM and
// waited for a message pump that never came).
TEST_F(RunawayFrameScenario, SigtermEndsTheRunawayFrameOfAWindowInOrder) {
  ASSERT_TRUE(WriteGame(RunawayGame()));
  SignalOnceFileExists(SIGTERM, "a.txt");
  const scenario::RunResult run = Run(100000, {}, scenario::RealWindowRun());
  ASSERT_TRUE(run.signalSent) << run;
  ExpectOrderlyEnd(run);
}

}  // namespace
