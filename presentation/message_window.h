// The message window and the choice window of the one scene.
//
// The shell's form: the windows keep whether they are open and release a
// waiting context when closed; their drawing and text arrive with the
// presentation and replace these bodies.
#pragma once

#include <cstdint>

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
