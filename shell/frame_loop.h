// The paced frame loop: frame pacing, frame skipping, frame and play-time
// counting.
#pragma once

#include <cstdint>

enum class FrameSkipLevel : int32_t { NoSkip = 0, Skipx2 = 1, Skipx3 = 2 };

// Frames stepped during the last two 500 ms windows (about one second).
extern int32_t g_MeasuredFps;
// Milliseconds an event command asked to wait in addition (never made
// negative by the commands; the catch-up pacing may drive it below 0).
extern int32_t g_ExtraWaitMs;
// Newest first: how long the update part of the last five steps took (µs).
extern int64_t g_UpdateTimesUs[5];
extern int32_t g_PlayTimeSeconds;
// Microsecond clock at the start of the current frame (-1 before the first);
// the interpreter's step-limit report measures the frame's time against it.
extern int64_t g_FrameStartUs;

// Counts one frame when countThisFrame; always updates the play time and
// g_MeasuredFps.
void CountFrames(bool countThisFrame);
// Forgets the frame-counting state (the next CountFrames starts afresh from
// the clock), g_MeasuredFps and the play time. For a new run and for tests.
void ResetFrameCounting();

// Clamps the level to 0..2, stores it in the system state and as Game.ini's
// FrameSkip, and sets the draw ratio to 1.0, 0.5 or 0.25.
void SetFrameSkipLevel(int32_t level);

// The pacing members of the one scene (kept in the MapScene; only the frame
// loop uses them).
struct FramePacing {
  uint8_t drawThisFrame = 0;
  float drawAccumulator = 0.0f;
  int32_t lastFrameStartMs = 0;
  int32_t frameBudgetMs = 0;
  int32_t normalBudgetMs = 0;
  int32_t threeFrameBudgetMs = 0;
  int32_t workMs[3] = {0, 0, 0};
  int64_t lastFrameStartUs = 0;
  uint8_t presentPending = 0;
  // Loop variables of one run of the frame loop.
  int32_t lateFrames = 0;
  int32_t deficitMs = 0;
};

// Start of a frame loop: accumulator 0, clocks and budgets from g_FrameRatio,
// no late frames and no deficit.
void BeginFramePacing(FramePacing& pacing);
// One frame's pacing: adds the draw ratio to the accumulator, waits as the
// regime asks and decides drawThisFrame; then notes the new frame start.
// Returns false when the window reported its end while spinning.
bool PaceFrame(FramePacing& pacing);
// End of a frame that goes on: while a replay plays, the player's live
// Decide shortens the next frame's budget to 5 ms (1 ms with Sub as well)
// and the live Cancel ends the replay; otherwise the normal budget.
void ApplyReplayControls(FramePacing& pacing);
