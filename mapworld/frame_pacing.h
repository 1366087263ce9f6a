// The frame pacing state of the one scene. The scene keeps it; only the
// program's frame loop (shell/frame_loop.h) reads and writes it.
#pragma once

#include <cstdint>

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
