// The message box the runner draws itself, with its own fonts: the window
// system's dialog draws with the X server's core fonts, which show Japanese
// as JIS codes in a Latin font or not at all. This part lays the box out,
// draws it into pixels and answers keys and clicks; the window that shows it
// is the SDL back end's (ShowDrawnBoxUtf8). Internal to platform/host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Internal {
class FontObject;
}

namespace Platform::Host {

// What a key does in a box: Enter and Space press the focused button,
// Escape answers as the last button (as the window system's dialog does),
// Tab and the arrow keys move the focus.
enum class BoxKey { None, Press, Escape, Next, Previous };

// The box key of a keyboard scan code of the input script (the game's key
// codes: Enter 0x1C, Space 0x39, ...).
BoxKey BoxKeyOfScanCode(int scanCode);

struct BoxRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Holds(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

class DrawnBox {
 public:
  // The caption heads the box (a desktop without a window manager shows no
  // title bar); labels are the buttons left to right, the first focused.
  DrawnBox(const std::string& text8, const std::string& caption8, const char* const* labels, int count);
  ~DrawnBox();
  DrawnBox(const DrawnBox&) = delete;
  DrawnBox& operator=(const DrawnBox&) = delete;

  // False when no face could be loaded: the box cannot be drawn.
  bool Ready() const { return font_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The box as 0xAARRGGBB pixels, Width() a row, with the focus as it is.
  const std::vector<uint32_t>& Pixels();
  int Focused() const { return focused_; }
  const BoxRect& ButtonRect(int index) const { return buttons_[static_cast<size_t>(index)]; }

  // The index of the button a key or a left click answers with, or -1 when
  // it answers nothing (the focus may have moved: Pixels() draws it).
  int Key(BoxKey key);
  int Click(int x, int y);

 private:
  void LayOut(const std::string& text8);
  void Draw();
  void DrawText(int x, int y, const std::string& text8, uint32_t colour);
  void Fill(const BoxRect& rect, uint32_t colour);

  std::shared_ptr<Internal::FontObject> font_;
  std::string caption_;
  std::vector<std::string> lines_;
  std::vector<std::string> labels_;
  std::vector<BoxRect> buttons_;
  int width_ = 0, height_ = 0;
  int focused_ = 0;
  bool drawnFocus_ = false;
  int drawnFocused_ = -1;
  std::vector<uint32_t> pixels_;
};

}  // namespace Platform::Host
