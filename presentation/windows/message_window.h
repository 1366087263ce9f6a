// The message window: reveals the text of a message command, shows the wait
// cursor and holds the waiting event until the player has read the text.
#pragma once

#include <cstdint>

#include "platform/handles.h"
#include "presentation/text/text_block.h"

// The window takes the pending message of g_RuntimeState and releases its
// waiting context when it closes; it has no frame of its own.
class MessageWindow {
 public:
  TextBlock textBlock;
  // A message was taken and the window has not closed since.
  bool active = false;
  // The wait cursor is drawn (from the first key wait or the full reveal
  // until the window closes).
  bool cursorShown = false;
  // The wait cursor: every animation frame stacked in one image.
  Platform::Handle cursorGraphic = Platform::kNoHandle;
  // The text origin was set since the window last went idle.
  int32_t placed = 0;
  int32_t delayFrames = 0;
  int32_t cursorTick = 0;
  int32_t cursorFrameCount = 1;
  int32_t cursorWidth = 0, cursorHeight = 0;
  bool cursorLoaded = false;

  MessageWindow() = default;
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // (Re)loads the wait cursor of the System database and returns the window
  // to idle without touching the pending message (which is then taken again
  // and revealed from its start).
  void LoadCursorImage();
  // Per game frame: the delay, the reveal, the keys, taking a new message.
  void Update();
  // Per drawn frame: the wait cursor, then the text.
  void Draw();
  // Ends the message and lets the waiting context go on in its next frame.
  void Close();

 private:
  void PlaceText();
};

// The window of the scene (set by the scene's constructor, null before).
extern MessageWindow* g_MessageWindow;
