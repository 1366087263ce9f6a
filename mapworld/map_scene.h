// The one scene object of the run: sprites, tile drawing, layers, the draw
// order, the message and choice windows, the view scroll and the frame
// pacing members. The map world builds it; the program shell drives it
// (RunFrameLoop, StepFrame and PerformTransfer live in the shell).
#pragma once

#include <cstdint>

#include "platform/handles.h"
#include "presentation/message_window.h"
#include "shell/frame_loop.h"

class MapScene {
 public:
  MessageWindow messageWindow;
  ChoiceWindow choiceWindow;
  FramePacing pacing;
  int32_t viewScrollX = 0, viewScrollY = 0;  // pixels
  // The tile image drawn by Draw, and the map and tile set it belongs to.
  Platform::Handle tileImage = Platform::kNoHandle;
  int32_t tileImageMap = -1;
  // Frames drawn by StepFrame (for the frame-rate line and tests).
  int64_t drawnFrames = 0;

  MapScene();
  ~MapScene();
  MapScene(const MapScene&) = delete;
  MapScene& operator=(const MapScene&) = delete;

  void ResetSprites();
  void ResetWindowsAndMask();
  // The map view: the tile layers of the current map from its tile set's
  // base image.
  void Draw();

  // Shell side (shell/frame_loop.cpp, shell/frame_step.cpp).
  void RunScene();
  void RunFrameLoop();
  void StepFrame();
  void PerformTransfer();
};
