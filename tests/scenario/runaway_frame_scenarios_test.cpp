// A frame that never ends (an endless loop of file writes, each under the
// step limit's notice for minutes) is ended in order by SIGTERM, SIGINT, a
// run bounded by RUNNER_FRAMES, and in a real window by SIGTERM as well.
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
  const scenario::RunResult run = Run(100000, {}, {}, 60);
  ASSERT_TRUE(run.signalSent) << run;
  ASSERT_FALSE(run.timedOut) << run;
  ExpectOrderlyEnd(run);
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, EndSignalScenario, ::testing::Values(SIGTERM, SIGINT));

// The run's bound of 60 frames closes it once the frame has run for the
// time of the whole run (60 frames at 30 fps and ten seconds).
TEST_F(RunawayFrameScenario, TheFrameBoundOfARunEndsTheRunawayFrameInOrder) {
  ASSERT_TRUE(WriteGame(RunawayGame()));
  const scenario::RunResult run = Run(60, {}, {}, 60);
  ASSERT_FALSE(run.timedOut) << run;
  ExpectOrderlyEnd(run);
  EXPECT_NE(run.err.find("one frame ran for"), std::string::npos) << run;
}

// In a real window (the window's own message handling took SIGTERM and
// waited for a message pump that never came).
TEST_F(RunawayFrameScenario, SigtermEndsTheRunawayFrameOfAWindowInOrder) {
  ASSERT_TRUE(WriteGame(RunawayGame()));
  SignalOnceFileExists(SIGTERM, "a.txt");
  const scenario::RunResult run = Run(100000, {}, scenario::RealWindowRun(), 60);
  ASSERT_TRUE(run.signalSent) << run;
  ASSERT_FALSE(run.timedOut) << run;
  ExpectOrderlyEnd(run);
}

}  // namespace
