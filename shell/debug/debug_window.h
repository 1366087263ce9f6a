// The debug window of test play and the debug text behind it.
//
// The debug text collects the error reports and the game's debug-text
// commands, in the game's code page, lines ending with CR LF. The debug
// window is a second window beside the game's: a read-only text view with
// the last 2000 bytes of the debug text (newest lines in view), the label
// " F3:デバッグウィンドウ切換" and the button "ログ保存", which saves the
// whole debug text to "DebugLog.txt" and opens that file with the desktop.
// Headless runs keep the same state (open, text, scroll) without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "services/debug_text.h"

// ---- The window ----

// Opens the window beside the main window (empties the debug text).
void OpenDebugWindow();
// Closes it (the debug text is kept until the next opening).
void CloseDebugWindow();
// Shows the current tail of the debug text; clears g_DebugWindowDirty.
void RefreshDebugWindow();
// Once per frame: handles the window's close button, clicks and wheel
// turns, repaints it when uncovered and refreshes it when the debug text
// changed. Does nothing while the window is closed.
void ServiceDebugWindow();
// Writes the whole debug text to "DebugLog.txt" in the current folder (one
// CR LF per line, bytes in the game's code page), opens it with the
// desktop and reports the save through the error box. A failed write stops
// after the write-error box.
void SaveDebugLog();

// The last 2000 bytes of a debug text (starting at a character boundary of
// the code page), up to its first zero byte, with literal-backslash markers
// turned back into "\".
std::string DebugTextTail(const std::string& text, int codePage);
// Bytes the last search for a tail's start read (tests: a refresh reads
// about what was added since the one before, not the whole text).
size_t LastDebugTailScanBytes();

// The window's layout (window pixels) and what it shows; tests read it.
class DebugWindow {
 public:
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  };
  static constexpr int kWidth = 231;
  static constexpr int kHeight = 479;
  static constexpr int kScrollBar = 16;
  static Rect EditRect() { return {0, 0, 231, 439}; }
  static Rect LabelRect() { return {0, 444, 165, 28}; }
  static Rect ButtonRect() { return {165, 445, 65, 29}; }
  // The text area inside the edit (without its edge and scroll bars).
  static Rect TextRect() { return {2, 2, 231 - 4 - kScrollBar, 439 - 4 - kScrollBar}; }
  static Rect VerticalBarRect() { return {231 - 2 - kScrollBar, 2, kScrollBar, 439 - 4 - kScrollBar}; }
  static Rect HorizontalBarRect() { return {2, 439 - 2 - kScrollBar, 231 - 4 - kScrollBar, kScrollBar}; }

  // The displayed lines (UTF-8), the first line in view, the horizontal
  // scroll in pixels, lines that fit, the widest line in pixels.
  const std::vector<std::string>& Lines() const { return lines_; }
  int TopLine() const { return topLine_; }
  int LeftPixels() const { return leftPixels_; }
  int VisibleLines() const;
  int LineHeight() const { return kLineHeight; }
  int WidestLine() const { return widest_; }
  bool ButtonDown() const { return buttonDown_; }

  // Scrolling (clamped to the text).
  void ScrollLines(int lines);
  void ScrollPixels(int pixels);

  // Internal to the debug window's implementation.
  void SetText(const std::string& utf8);
  void Draw();
  // Takes the window's waiting events; the number of clicks on "Save log"
  // among them, which the caller answers once the events are taken.
  int HandleEvents();
  void Release();

 private:
  static constexpr int kLineHeight = 14;
  static constexpr int kFontSize = 12;
  void EnsureResources();
  void ClampScroll();
  int MaxTopLine() const;
  int MaxLeftPixels() const;

  std::vector<std::string> lines_;
  int topLine_ = 0;
  int leftPixels_ = 0;
  int widest_ = 0;
  bool buttonDown_ = false;
  Platform::Handle target_ = Platform::kNoHandle;
  Platform::Handle font_ = Platform::kNoHandle;
};

DebugWindow& TheDebugWindow();

// Installs the debug window and the debug views as the system keys' debug
// hooks (F3, F7, F9 and the per-frame service), keeping every other service
// of the implementation installed before. Call it once at start-up, after
// the shell installed its own SystemKeyServices. Installing again is
// harmless.
void InstallDebugTools();
