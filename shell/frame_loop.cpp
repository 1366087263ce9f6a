// Frame pacing and frame skipping, frame and play-time counting.
#include "shell/frame_loop.h"

#include <algorithm>

#include "gamedata/runtime_state.h"
#include "gamedata/saves/input_replay.h"
#include "input/input_manager.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/game_ini.h"

// Stays 0 until the first half second has been counted, so a fresh start runs on the catch-up
// pacing.
int32_t g_MeasuredFps = 0;
int32_t g_ExtraWaitMs = 0;
// Start times of the last five updates, newest first.
int64_t g_UpdateTimesUs[5] = {0, 0, 0, 0, 0};
int32_t g_PlayTimeSeconds = 0;

namespace {

// The measured rate from which the precise pacing is used.
constexpr int32_t kPreciseFpsThreshold = 54;
// The precise pacing spins until this long after the previous frame start.
constexpr int64_t kPreciseFrameUs = 16650;
// Frame budgets of a replay that the player speeds up: Decide held, and
// Decide with Sub held (they act in catch-up pacing only).
constexpr int32_t kReplayFastBudgetMs = 5;
constexpr int32_t kReplayFastestBudgetMs = 1;

// Two independent clocks: half-second windows whose frame counts go into ring, and the start of
// the current play second.
struct FrameCounting {
  bool started = false;
  int32_t frames = 0;
  int32_t windowStartMs = 0;
  int32_t ring[2] = {0, 0};
  int32_t slot = 0;
  int32_t secondStartMs = 0;
};
FrameCounting g_counting;

}  // namespace

void ResetFrameCounting() {
  g_counting = FrameCounting{};
  g_MeasuredFps = 0;
  g_PlayTimeSeconds = 0;
}

// The rate is the sum of the last two windows: 30 frames in each give 60. A window closes at the
// first counted frame past 500 ms and is not scaled for running over.
void CountFrames(bool countThisFrame) {
  int32_t now = Platform::ReadMilliseconds();
  if (!g_counting.started) {
    g_counting.started = true;
    g_counting.windowStartMs = now;
    g_counting.secondStartMs = now;
  }
  if (countThisFrame) {
    ++g_counting.frames;
    if (now - g_counting.windowStartMs >= 500) {
      g_counting.ring[g_counting.slot] = g_counting.frames;
      g_counting.slot = (g_counting.slot + 1) % 2;
      g_counting.frames = 0;
      g_counting.windowStartMs = now;
    }
  }
  if (now - g_counting.secondStartMs >= 1000) {
    // Whole seconds are moved on and the rest is kept, so play time does not drift: 2300 ms adds 2
    // seconds, advances the start by 2000 and leaves 300 for the next call.
    int32_t seconds = (now - g_counting.secondStartMs) / 1000;
    // Adds to the stored variable, not to a counter of its own, so a value put there from
    // elsewhere is carried on.
    g_PlayTimeSeconds = g_SystemState.variables.values[29] + seconds;
    g_SystemState.variables.values[29] = g_PlayTimeSeconds;
    g_counting.secondStartMs += seconds * 1000;
  }
  g_RuntimeState.playSecondStartMs = g_counting.secondStartMs;
  g_SystemState.variables.values[30] = now - g_counting.secondStartMs;
  g_MeasuredFps = g_counting.ring[0] + g_counting.ring[1];
}

// Unlike the variable set in CountFrames, this may pass 999, since it carries no seconds over. The
// 64-bit difference is clamped, so a clock behind the start gives 0. Before the first count the
// stored value is handed back.
int32_t MillisecondsIntoPlaySecond(int32_t stored) {
  if (!g_counting.started) return stored;
  const int64_t elapsed = int64_t{Platform::ReadMilliseconds()} - g_counting.secondStartMs;
  return static_cast<int32_t>(std::clamp<int64_t>(elapsed, 0, INT32_MAX));
}

void SetFrameSkipLevel(int32_t level) {
  g_SystemState.ApplyFrameSkipLevel(level);
  // Read back from the system state, so the settings hold the level that took effect there.
  g_GameIni.frameSkip = g_SystemState.frameSkipLevel;
}

void BeginFramePacing(FramePacing& p) {
  p.drawAccumulator = 0.0f;
  p.lastFrameStartMs = Platform::ReadMilliseconds();
  p.normalBudgetMs = static_cast<int32_t>(g_FrameRatio * 16.6 + 0.5);
  // Rounded once for all three frames: at ratio 1 this is 50, not three times the 17 of a single
  // frame.
  p.threeFrameBudgetMs = static_cast<int32_t>(g_FrameRatio * 16.6 * 3 + 0.5);
  p.frameBudgetMs = p.normalBudgetMs;
  // A history of normal frames keeps the first three-frame sum sensible: 50 - 17 - 17 leaves 16 ms
  // less the first frame's own work.
  for (int32_t& w : p.workMs) w = p.normalBudgetMs;
  p.lateFrames = 0;
  p.deficitMs = 0;
}

namespace {
// Must run before lastFrameStartMs is renewed, as the newest entry is measured from it.
void ShiftWork(FramePacing& p, int32_t now) {
  p.workMs[2] = p.workMs[1];
  p.workMs[1] = p.workMs[0];
  p.workMs[0] = now - p.lastFrameStartMs;
}
}  // namespace

// Returns false when the window ends during the precise spin; the catch-up branch pumps no
// messages and returns true.
bool PaceFrame(FramePacing& p) {
  bool windowAlive = true;
  p.drawThisFrame = 0;
  // With a ratio of 0.5 the sum, starting from 0, reaches 1.0 on the second frame, and that one
  // may be drawn.
  p.drawAccumulator += g_SystemState.drawRatio;
  int32_t now = Platform::ReadMilliseconds();
  if (g_MeasuredFps >= kPreciseFpsThreshold) {
    ShiftWork(p, now);
    // A coarse wait first, then the spin for the remainder: 5 ms of work waits 11 ms and spins up
    // to 16650 us. With 20 ms extra the wait is 31 ms and the spin ends at once.
    Platform::WaitMilliseconds(std::max(0, g_ExtraWaitMs - p.workMs[0] + 16));
    while (Platform::ReadMicroseconds() - p.lastFrameStartUs <= kPreciseFrameUs) {
      if (Platform::PumpMessages() != 0) {
        windowAlive = false;
        break;
      }
    }
    g_ExtraWaitMs = 0;
    p.deficitMs = 0;
    if (p.drawAccumulator >= 1.0f) p.drawThisFrame = 1;
  } else {
    // Negative when the frame was early: with a budget of 17, a frame of 20 ms gives 3 and one of
    // 12 ms gives -5. With a present pending, lateness adds up and early frames pay nothing back;
    // otherwise the newest value replaces the old.
    int32_t late = now - p.frameBudgetMs - p.lastFrameStartMs;
    if (p.presentPending)
      p.deficitMs += std::max(0, late);
    else
      p.deficitMs = late;
    ShiftWork(p, now);
    if (p.deficitMs <= 0) {
      if (p.presentPending) {
        // Fills the last three frames up to their joint budget: 8, 15 and 17 ms of 50 leave 10 to
        // wait. Adding the wait to workMs[0] lets the next frame's sum include it.
        int32_t wait = std::max(0, p.threeFrameBudgetMs - p.workMs[0] - p.workMs[1] - p.workMs[2]);
        Platform::WaitMilliseconds(wait);
        p.workMs[0] += wait;
        g_ExtraWaitMs -= wait;
      }
      p.lateFrames = 0;
      if (p.drawAccumulator >= 1.0f) p.drawThisFrame = 1;
    } else {
      ++p.lateFrames;
      p.drawThisFrame = 0;
      // One late frame goes undrawn; the second in a row may be drawn and its debt is dropped, so
      // a slow machine still shows a picture.
      if (p.lateFrames > 1) {
        if (p.drawAccumulator >= 1.0f) p.drawThisFrame = 1;
        p.lateFrames = 0;
        p.deficitMs = 0;
      }
      // Time already lost counts towards the requested extra wait: 30 ms extra against 12 late
      // leaves 18, while 5 against 12 leaves 7 ms of deficit.
      if (g_ExtraWaitMs >= 1) {
        if (g_ExtraWaitMs >= p.deficitMs) {
          g_ExtraWaitMs -= p.deficitMs;
          p.deficitMs = 0;
        } else {
          p.deficitMs -= g_ExtraWaitMs;
          g_ExtraWaitMs = 0;
        }
      }
    }
    if (g_ExtraWaitMs >= 1) {
      Platform::WaitMilliseconds(g_ExtraWaitMs);
      g_ExtraWaitMs = 0;
    }
  }
  // Taken after all waiting, so the next frame's work time does not contain this frame's wait.
  p.lastFrameStartMs = Platform::ReadMilliseconds();
  p.lastFrameStartUs = Platform::ReadMicroseconds();
  g_FrameStartUs = p.lastFrameStartUs;
  return windowAlive;
}

void ApplyReplayControls(FramePacing& p) {
  // The player's own buttons, not the replayed ones: a recorded Cancel must
  // not end the replay, and a recorded Decide must not speed it up.
  const uint8_t* live = g_Input.liveButtons;
  const bool decideHeld = live[static_cast<int>(VirtualButton::Decide)] != 0;
  const bool subHeld = live[static_cast<int>(VirtualButton::Sub)] != 0;
  // A small budget makes ordinary frames count as late, which skips the three-frame wait: 8 ms of
  // work is 3 late against 5, but 9 early against 17. Letting go restores the normal budget on the
  // next frame.
  if (g_ReplayActive && decideHeld)
    p.frameBudgetMs = subHeld ? kReplayFastestBudgetMs : kReplayFastBudgetMs;
  else
    p.frameBudgetMs = p.normalBudgetMs;
  if (g_ReplayActive && live[static_cast<int>(VirtualButton::Cancel)]) g_ReplayEnded = 1;
}

// ---- The frame loop of the one scene ----

#include "mapworld/map_scene.h"
#include "presentation/midi_player.h"
#include "presentation/sound_manager.h"
#include "services/fatal_error.h"
#include "shell/system_keys.h"

namespace {
// A fatal error raised during the frame (a damaged data file found by the
// test-play reload, for one) ends the game at the end of this frame through
// the orderly shutdown, instead of letting it run on half-loaded data.
void QuitOnFatalError() {
  if (FatalShutdownRequested()) g_RuntimeState.sceneState = SceneState::Quit;
}
}  // namespace

void MapScene::RunScene() { RunFrameLoop(); }

// Each turn paces, presents what the earlier step drew, polls input and then steps, so pictures
// appear at the paced moment however long a step takes.
void MapScene::RunFrameLoop() {
  BeginFramePacing(pacing);
  ResetSprites();
  Platform::PumpMessages();
  g_Input.PumpAndCheckPov();
  for (;;) {
    if (Platform::PumpMessages() != 0) return;
    PaceFrame(pacing);
    if (pacing.presentPending) Platform::PresentFrame();
    g_Input.Poll();
    // Checked before StepFrame, so no further frame runs on once the replay has ended. Both flags
    // are cleared, or the next replay would stop at once.
    if (g_ReplayActive && g_ReplayEnded) {
      g_ReplayActive = 0;
      g_ReplayEnded = 0;
      g_RuntimeState.sceneState = SceneState::ReturnToTitle;
      messageWindow.Close();
      choiceWindow.Close();
      return;
    }
    for (int i = 4; i > 0; --i) g_UpdateTimesUs[i] = g_UpdateTimesUs[i - 1];
    g_UpdateTimesUs[0] = Platform::ReadMicroseconds();
    StepFrame();
    QuitOnFatalError();
    if (g_RuntimeState.sceneState == SceneState::Quit) return;
    HandleSystemKeys();
    CountFrames(true);
    // Asked again because system keys are handled after the first check; a Quit set here leaves
    // through the closing steps below, not through the early return.
    QuitOnFatalError();
    if (g_RuntimeState.sceneState == SceneState::Running) {
      ApplyReplayControls(pacing);
      continue;
    }
    // Reached when the scene is no longer Running: the windows and sounds belong to the scene
    // being left.
    messageWindow.Close();
    choiceWindow.Close();
    MidiPlayer::Stop();
    g_SoundManager.StopSe(0);
    g_SoundManager.ReleaseSystemSounds(true);
    return;
  }
}
