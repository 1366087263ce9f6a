// The paced frame loop: frame pacing, frame skipping, frame and play-time
// counting.
#pragma once

#include <cstdint>

#include "mapworld/frame_pacing.h"

enum class FrameSkipLevel : int32_t { NoSkip = 0, Skipx2 = 1, Skipx3 = 2 };

// Frames stepped during the last two 500 ms windows (about one second).
extern int32_t g_MeasuredFps;
// Milliseconds an event command asked to wait in addition (never made
// negative by the commands; the catch-up pacing may drive it below 0).
extern int32_t g_ExtraWaitMs;
// Newest first: how long the update part of the last five steps took (µs).
extern int64_t g_UpdateTimesUs[5];
extern int32_t g_PlayTimeSeconds;

// Counts one frame when countThisFrame; always updates the play time and
// g_MeasuredFps.
void CountFrames(bool countThisFrame);
// Milliseconds since the current play-time second began, read now (system
// variable 30); `stored` before the first count.
int32_t MillisecondsIntoPlaySecond(int32_t stored);
// Forgets the frame-counting state (the next CountFrames starts afresh from
// the clock), g_MeasuredFps and the play time. For a new run and for tests.
void ResetFrameCounting();

// Clamps the level to 0..2, stores it in the system state and as Game.ini's
// FrameSkip, and sets the draw ratio to 1.0, 0.5 or 0.25.
void SetFrameSkipLevel(int32_t level);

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
