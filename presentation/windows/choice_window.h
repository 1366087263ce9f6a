// The choice window: shows the rows of a choice command in a skinned frame,
// lets the player pick one with the cursor keys, the mouse or special keys,
// and hands the result to the waiting event.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/handles.h"
#include "presentation/text/text_block.h"

// The window takes the pending choice of g_RuntimeState. Closing writes the
// selected row + 2 into the waiting context's branch slot (so the cancel
// value -1 gives 1, the special rows 98, 99 and 100 give 100, 101 and 102)
// and lets the context go on.
class ChoiceWindow {
 public:
  TextBlock textBlock;
  // The frame is shown and fades in (system variable 14).
  int32_t fadeIn = 0;
  bool active = false;
  // [0] the whole image, then the cells row by row (the cursor: 3 across,
  // 3 x cursorFrameCount down).
  std::vector<Platform::Handle> windowCells, cursorCells;
  int32_t windowCellWidth = 0, windowCellHeight = 0;
  int32_t cursorCellWidth = 0, cursorCellHeight = 0;
  int32_t cursorFrameCount = 1;
  int32_t cursorTick = 0;
  Platform::Handle cursorGraphic = Platform::kNoHandle;
  int32_t frameOpacity = 0;
  // The cursor blinks between alpha 185 and 255 over 140 / 3 frames.
  int32_t blinkPhase = 0;
  int32_t cursorAlpha = 0;
  // 0-based row; 98, 99, 100 or the cancel value once a special key decided.
  int32_t selectedRow = 0;
  int32_t opened = 0;
  // Top-left and size of the rows area in game pixels.
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t delayFrames = 0;
  bool windowLoaded = false, cursorLoaded = false;

  ChoiceWindow();
  ~ChoiceWindow();
  ChoiceWindow(const ChoiceWindow&) = delete;
  ChoiceWindow& operator=(const ChoiceWindow&) = delete;

  // (Re)loads the skin and the cursor of the System database; an open
  // choice stays open.
  void LoadImages();
  void ReleaseImages();
  // Sets the window up from the pending choice (called by Update).
  void Open();
  // Per game frame: waiting for the message, the delay, the fade, the keys.
  void Update();
  // Per drawn frame: frame, cursor, rows.
  void Draw();
  // Ends the choice and delivers the result.
  void Close();

 private:
  struct Rect {
    int32_t left, top, right, bottom;
  };
  Rect RowRect(int32_t row) const;
  Rect FrameRect() const;
  bool RowSelectable(int32_t row) const;
  // From row, at most choiceCount rows in the direction (+1 down, -1 up)
  // with wrap-around, the first selectable row; row itself when none is.
  int32_t FindSelectable(int32_t row, int32_t step) const;
  void TakeInput();
  void Start();
};

// The window of the scene (set by the scene's constructor, null before).
extern ChoiceWindow* g_ChoiceWindow;
