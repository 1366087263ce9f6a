// Frame pacing on the virtual clock: the precise and the catch-up regime,
// frame skipping, late frames, a 30-fps game and extra waits.
#include <gtest/gtest.h>

#include <vector>

#include "gamedata/variables/runtime_access.h"
#include "gamedata/variables/variables.h"
#include "platform/host/headless.h"
#include "platform/timing.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "shell/frame_loop.h"
#include "shell/shell_internal.h"

namespace {

constexpr int32_t kSystemVariable30 = 9000030;

class FramePacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform::Headless::Reset();
    g_FrameRatio = 1;
    g_ExtraWaitMs = 0;
    g_MeasuredFps = 0;
    SetFrameSkipLevel(0);
    pacing_ = FramePacing();
    BeginFramePacing(pacing_);
  }
  void TearDown() override {
    g_FrameRatio = 1;
    g_ExtraWaitMs = 0;
    g_MeasuredFps = 0;
    SetFrameSkipLevel(0);
    Platform::Headless::Reset();
  }

  struct Step {
    bool drawn;
    int64_t startUs;  // the frame start noted by the pacing
  };
  // One frame: the step works workMs, then the pacing runs as the frame loop
  // runs it (a drawn frame is presented at the next pacing; drawing resets
  // the accumulator).
  Step Frame(int workMs) {
    Platform::Headless::AdvanceMicroseconds(int64_t{workMs} * 1000);
    PaceFrame(pacing_);
    pacing_.presentPending = pacing_.drawThisFrame;
    if (pacing_.drawThisFrame) pacing_.drawAccumulator = 0.0f;
    return Step{pacing_.drawThisFrame != 0, pacing_.lastFrameStartUs};
  }
  std::vector<bool> DrawPattern(int frames, int workMs) {
    std::vector<bool> out;
    for (int i = 0; i < frames; ++i) out.push_back(Frame(workMs).drawn);
    return out;
  }

  FramePacing pacing_;
};

TEST_F(FramePacingTest, BudgetsFollowTheFrameRatio) {
  EXPECT_EQ(pacing_.normalBudgetMs, 17);
  EXPECT_EQ(pacing_.threeFrameBudgetMs, 50);
  EXPECT_EQ(pacing_.frameBudgetMs, 17);
  g_FrameRatio = 2;  // a 30-fps game
  BeginFramePacing(pacing_);
  EXPECT_EQ(pacing_.normalBudgetMs, 33);
  EXPECT_EQ(pacing_.threeFrameBudgetMs, 100);
  for (int w : pacing_.workMs) EXPECT_EQ(w, 33);
}

TEST_F(FramePacingTest, SkipLevelsDrawEveryFrameEverySecondEveryFourth) {
  struct Case {
    int level;
    std::vector<bool> pattern;
  };
  const Case cases[] = {
      {0, {true, true, true, true, true, true, true, true}},
      {1, {false, true, false, true, false, true, false, true}},
      {2, {false, false, false, true, false, false, false, true}},
  };
  for (const Case& c : cases) {
    for (int measured : {0, 60}) {  // both regimes
      SetUp();
      g_MeasuredFps = measured;
      SetFrameSkipLevel(c.level);
      EXPECT_EQ(DrawPattern(8, 5), c.pattern) << "level " << c.level << " fps " << measured;
    }
  }
}

TEST_F(FramePacingTest, SetFrameSkipLevelClampsAndSetsTheDrawRatio) {
  struct Case {
    int32_t given, level;
    float ratio;
  };
  for (const Case& c : {Case{7, 2, 0.25f}, Case{-3, 0, 1.0f}, Case{1, 1, 0.5f}, Case{2, 2, 0.25f}}) {
    SetFrameSkipLevel(c.given);
    EXPECT_EQ(g_SystemState.frameSkipLevel, c.level);
    EXPECT_EQ(g_SystemState.variables.values[33], c.level);
    EXPECT_EQ(g_GameIni.frameSkip, c.level);
    EXPECT_EQ(g_SystemState.drawRatio, c.ratio);
  }
}

TEST_F(FramePacingTest, PreciseRegimeStartsFramesJustPast16650Microseconds) {
  g_MeasuredFps = 60;
  int64_t previous = Frame(5).startUs;
  for (int i = 0; i < 20; ++i) {
    Step s = Frame(i % 2 ? 3 : 12);
    EXPECT_GT(s.startUs - previous, 16650) << i;
    EXPECT_LE(s.startUs - previous, 16650 + Platform::Headless::PumpStepMicroseconds() + 1) << i;
    EXPECT_TRUE(s.drawn);
    previous = s.startUs;
  }
}

TEST_F(FramePacingTest, FiftyFourFramesAMeasuredSecondIsTheThresholdOfThePreciseRegime) {
  g_MeasuredFps = 54;
  int64_t before = Frame(5).startUs;
  EXPECT_GT(Frame(5).startUs - before, 16650);  // waited for the frame time
  SetUp();
  g_MeasuredFps = 53;
  before = Frame(5).startUs;  // no frame shown yet: no wait
  Step s = Frame(5);
  // Catch-up pacing after a drawn frame: three frames share 50 ms.
  EXPECT_EQ(s.startUs - before, (50 - 5 - 5 - 17) * 1000 + 5000);
}

TEST_F(FramePacingTest, CatchUpRegimeGivesThreeOnTimeFramesFiftyMilliseconds) {
  Frame(5);
  std::vector<int64_t> starts;
  for (int i = 0; i < 30; ++i) {
    Step s = Frame(5);
    EXPECT_TRUE(s.drawn);
    starts.push_back(s.startUs);
  }
  for (size_t i = 3; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 3], 50000) << i;
}

TEST_F(FramePacingTest, ThreeLateFramesInARowDrawOnlyTheSecond) {
  Frame(5);
  Frame(5);
  EXPECT_EQ(DrawPattern(3, 40), (std::vector<bool>{false, true, false}));
  // Back on time: drawn again.
  EXPECT_TRUE(Frame(5).drawn);
}

TEST_F(FramePacingTest, LateFramesNeverWait) {
  Frame(5);
  Frame(5);
  int64_t before = pacing_.lastFrameStartUs;
  Frame(40);
  EXPECT_EQ(pacing_.lastFrameStartUs - before, 40000);
}

TEST_F(FramePacingTest, ThirtyFpsGameUsesTheLongerBudgets) {
  g_FrameRatio = 2;
  BeginFramePacing(pacing_);
  g_MeasuredFps = 30;
  Frame(10);
  std::vector<int64_t> starts;
  for (int i = 0; i < 9; ++i) {
    Step s = Frame(10);
    EXPECT_TRUE(s.drawn);
    starts.push_back(s.startUs);
  }
  for (size_t i = 3; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 3], 100000) << i;
}

TEST_F(FramePacingTest, AFirstFrameIsLateByTheFrameRatiosBudget) {
  struct Case {
    int32_t ratio;
    int workMs;
    bool drawn;
  };
  for (const Case& c : {Case{1, 16, true}, Case{1, 30, false}, Case{2, 30, true}, Case{2, 40, false}}) {
    SetUp();
    g_FrameRatio = c.ratio;
    BeginFramePacing(pacing_);
    EXPECT_EQ(Frame(c.workMs).drawn, c.drawn) << c.ratio << " " << c.workMs;
  }
}

TEST_F(FramePacingTest, ExtraWaitDelaysTheNextFrameInBothRegimes) {
  for (int measured : {0, 60}) {
    SetUp();
    g_MeasuredFps = measured;
    Frame(5);
    Frame(5);
    int64_t before = pacing_.lastFrameStartUs;
    g_ExtraWaitMs = 200;
    Frame(5);
    EXPECT_GE(pacing_.lastFrameStartUs - before, 200000) << measured;
    EXPECT_LE(pacing_.lastFrameStartUs - before, 230000) << measured;
    EXPECT_EQ(g_ExtraWaitMs, 0);
  }
}

TEST_F(FramePacingTest, ExtraWaitPaysOffTheDeficitOfALateFrame) {
  Frame(5);
  g_ExtraWaitMs = 30;
  int64_t before = pacing_.lastFrameStartUs;
  // 23 ms late against an earlier credit of 12 ms: the extra wait pays the
  // 11 ms deficit and the remaining 19 ms are waited.
  Frame(40);
  EXPECT_EQ(pacing_.lastFrameStartUs - before, 59000);
  EXPECT_EQ(g_ExtraWaitMs, 0);
}

TEST_F(FramePacingTest, CountFramesMeasuresTheRateAndThePlayTime) {
  ResetFrameCounting();
  g_SystemState.variables.values[29] = 0;
  CountFrames(false);  // starts the windows at the current time
  for (int i = 0; i < 120; ++i) {
    Platform::Headless::AdvanceMicroseconds(10000);  // 100 frames a second
    CountFrames(true);
  }
  EXPECT_EQ(g_MeasuredFps, 100);
  EXPECT_EQ(g_PlayTimeSeconds, 1);
  EXPECT_EQ(g_SystemState.variables.values[29], 1);
  EXPECT_EQ(g_SystemState.variables.values[30], 200);  // 1.2 s: 200 ms into the second
  Platform::Headless::AdvanceMicroseconds(2500000);
  CountFrames(false);
  EXPECT_EQ(g_PlayTimeSeconds, 3);
  EXPECT_EQ(g_SystemState.variables.values[30], 700);
}

// System variable 30 is read live: an event late in a frame sees the
// milliseconds passed since the play second began, not the value stored at
// the frame's start; at most 1999 however long the frame.
TEST_F(FramePacingTest, SystemVariable30IsReadLive) {
  ResetShellState();
  SetLiveSystemRecord(&g_SystemState.variables);  // as the title start links it
  ResetFrameCounting();
  CountFrames(false);
  Platform::Headless::AdvanceMicroseconds(300000);
  CountFrames(true);
  EXPECT_EQ(g_Variables.GetNumber(kSystemVariable30), 300);
  Platform::Headless::AdvanceMicroseconds(250000);  // the frame's events run
  EXPECT_EQ(g_Variables.GetNumber(kSystemVariable30), 550);
  Platform::Headless::AdvanceMicroseconds(3000000);
  EXPECT_EQ(g_Variables.GetNumber(kSystemVariable30), 1999);
  CountFrames(true);
  EXPECT_EQ(g_Variables.GetNumber(kSystemVariable30), 550);
  SetRuntimeAccess(nullptr);
  SetLiveSystemRecord(nullptr);
}

// A play second is counted once its full 1,000 ms have passed, not a
// millisecond later; the rate window turns at exactly 500 ms likewise.
TEST_F(FramePacingTest, PlayTimeAndRateWindowsTurnAtExactlyTheirLength) {
  struct Case {
    int elapsedMs;
    int32_t seconds, msIntoSecond;
  };
  const Case cases[] = {{999, 0, 999}, {1000, 1, 0}, {1001, 1, 1}, {1999, 1, 999}, {2000, 2, 0}, {3500, 3, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsedMs);
    ResetFrameCounting();
    g_SystemState.variables.values[29] = 0;
    CountFrames(false);
    Platform::Headless::AdvanceMicroseconds(int64_t{c.elapsedMs} * 1000);
    CountFrames(false);
    EXPECT_EQ(g_PlayTimeSeconds, c.seconds);
    EXPECT_EQ(g_SystemState.variables.values[29], c.seconds);
    EXPECT_EQ(g_SystemState.variables.values[30], c.msIntoSecond);
  }
  // Ten frames 50 ms apart: the tenth lands at exactly 500 ms and closes
  // the rate window with all ten.
  ResetFrameCounting();
  CountFrames(false);
  for (int i = 0; i < 10; ++i) {
    Platform::Headless::AdvanceMicroseconds(50000);
    CountFrames(true);
  }
  EXPECT_EQ(g_MeasuredFps, 10);
}

}  // namespace
