// The message window and the choice window of the one scene.
//
// The shell's form: the windows keep whether they are open and release a
// waiting context when closed; their drawing and text arrive with the
// presentation and replace these bodies.
#pragma once

#include <cstdint>

// Closing releases the waiting context: the message window empties the
// pending message and clears the waiter's message wait; the choice window
// writes the selected row + 2 into the waiter's branch slot of its choice
// line, clears its wait and empties the pending choices.
class MessageWindow {
 public:
  bool open = false;
  int32_t cursorImage = -1;
  void LoadCursorImage();
  void Close();
  void Update();
  void Draw();
};

class ChoiceWindow {
 public:
  bool open = false;
  // The row the player chose (0 the first; 100 a forced close that asks for it).
  int32_t selectedRow = 0;
  bool imagesLoaded = false;
  void LoadImages();
  void ReleaseImages();
  void Open();
  void Close();
  void Update();
  void Draw();
};

// The windows of the scene (set by the scene's constructor, null before).
extern MessageWindow* g_MessageWindow;
extern ChoiceWindow* g_ChoiceWindow;
