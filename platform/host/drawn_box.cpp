// The message box drawn with the runner's own fonts: layout, pixels, keys
// and clicks.
#include "platform/host/drawn_box.h"

#include <algorithm>
#include <string_view>

#include "platform/fonts/font_internal.h"
#include "platform/text.h"

namespace Platform::Host {

namespace {

// The box's face: mapped to IPA P Gothic, which has the Japanese glyphs;
// characters it lacks come from the fonts' own fallback.
constexpr const char* kBoxFace = "MS UI Gothic";
constexpr int kBoxFontSize = 16;
constexpr int kBoxLineHeight = 20;
constexpr int kBoxPadding = 16;
constexpr int kBoxMinWidth = 240;
// Wider lines are broken: a box stays on a small desktop.
constexpr int kBoxMaxTextWidth = 600;
// A text of more lines shows its first ones and "…"; standard error has it all.
constexpr size_t kBoxMaxLines = 24;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 10;
constexpr int kCaptionBand = 28;

constexpr uint32_t kBoxBackground = 0xFFF0F0F0;
constexpr uint32_t kCaptionBackground = 0xFFDCDCDC;
constexpr uint32_t kTextColour = 0xFF000000;
constexpr uint32_t kButtonFace = 0xFFE1E1E1;
constexpr uint32_t kButtonBorder = 0xFFADADAD;
constexpr uint32_t kFocusBorder = 0xFF0078D7;
constexpr int kFocusBorderWidth = 2;

// DirectInput scan codes of the script's keys.
constexpr int kScanEscape = 0x01, kScanTab = 0x0F, kScanEnter = 0x1C, kScanSpace = 0x39,
              kScanNumpadEnter = 0x9C, kScanUp = 0xC8, kScanLeft = 0xCB, kScanRight = 0xCD, kScanDown = 0xD0;

uint32_t BlendOver(uint32_t under, uint32_t colour, uint8_t cover) {
  if (cover == 255) return colour;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t a = (under >> shift) & 0xFF, b = (colour >> shift) & 0xFF;
    out |= ((a * (255 - cover) + b * cover + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

BoxKey BoxKeyOfScanCode(int scanCode) {
  switch (scanCode) {
    case kScanEnter:
    case kScanNumpadEnter:
    case kScanSpace: return BoxKey::Press;
    case kScanEscape: return BoxKey::Escape;
    case kScanTab:
    case kScanRight:
    case kScanDown: return BoxKey::Next;
    case kScanLeft:
    case kScanUp: return BoxKey::Previous;
    default: return BoxKey::None;
  }
}

DrawnBox::DrawnBox(const std::string& text8, const std::string& caption8, const char* const* labels, int count)
    : caption_(caption8) {
  for (int i = 0; i < count; ++i) labels_.emplace_back(labels[i]);
  font_ = Internal::FontObject::Create(
      Internal::MakeFontParams(kBoxFace, kBoxFontSize, -1, kFontStyleAntialias, kCharsetDefault, -1, false));
  if (!font_) return;
  LayOut(text8);
}

DrawnBox::~DrawnBox() = default;

void DrawnBox::LayOut(const std::string& text8) {
  // Lines at "\n" ("\r" dropped), each broken where it grows past the widest
  // a box may be: at the last space of the line when it has one and the
  // word after it fits on a line of its own, so words stay whole; else
  // before the character that passes the width. Text without spaces between
  // its words (Japanese) has a word wider than a line there: a space in it
  // left a nearly empty line and the line was filled no better after it.
  int widest = font_->MeasureWidth(caption_);
  std::string_view rest = text8;
  while (lines_.size() <= kBoxMaxLines) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    std::string current;
    int currentWidth = 0;
    // Where the line's last space starts in current, and the width before it.
    size_t space = std::string::npos;
    int widthBeforeSpace = 0;
    // The width of the line from `from` up to its next space or its end.
    const auto widthToSpace = [this, line](size_t from) {
      int width = 0;
      for (size_t in = from; in < line.size();) {
        const size_t start = in;
        const char32_t c = Internal::DecodeUtf8(line, &in);
        if (c == U' ') break;
        if (c != U'\r') width += font_->MeasureWidth(line.substr(start, in - start));
      }
      return width;
    };
    for (size_t at = 0; at < line.size() && lines_.size() <= kBoxMaxLines;) {
      const size_t from = at;
      const char32_t code = Internal::DecodeUtf8(line, &at);
      const std::string_view character = line.substr(from, at - from);
      if (code == U'\r') continue;
      const int advance = font_->MeasureWidth(character);
      while (!current.empty() && currentWidth + advance > kBoxMaxTextWidth) {
        std::string next;
        // The word the width is passed in: from the last space to the next.
        const bool wordFits =
            space != std::string::npos &&
            currentWidth - widthBeforeSpace - font_->MeasureWidth(" ") + widthToSpace(from) <= kBoxMaxTextWidth;
        if (space != std::string::npos && space > 0 && wordFits) {
          // The words after the space go on to the next line; the space goes.
          next = current.substr(space + 1);
          current.resize(space);
          currentWidth = widthBeforeSpace;
        }
        widest = std::max(widest, currentWidth);
        lines_.push_back(std::move(current));
        current = std::move(next);
        currentWidth = 0;
        for (size_t in = 0; in < current.size();) {
          const size_t start = in;
          Internal::DecodeUtf8(current, &in);
          currentWidth += font_->MeasureWidth(std::string_view(current).substr(start, in - start));
        }
        space = std::string::npos;
      }
      if (code == U' ') {
        space = current.size();
        widthBeforeSpace = currentWidth;
      }
      current.append(character);
      currentWidth += advance;
    }
    widest = std::max(widest, currentWidth);
    lines_.push_back(std::move(current));
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  if (lines_.size() > kBoxMaxLines) {
    lines_.resize(kBoxMaxLines);
    lines_.back() = "…";
  }
  const int count = static_cast<int>(labels_.size());
  const int buttonsWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  width_ = std::max({kBoxMinWidth, widest + 2 * kBoxPadding, buttonsWidth + 2 * kBoxPadding});
  const int textHeight = static_cast<int>(lines_.size()) * kBoxLineHeight;
  height_ = kCaptionBand + kBoxPadding + textHeight + kBoxPadding + kButtonHeight + kBoxPadding;
  // The buttons at the bottom right, as the desktops place a dialog's.
  int x = width_ - kBoxPadding - buttonsWidth;
  const int y = height_ - kBoxPadding - kButtonHeight;
  for (int i = 0; i < count; ++i) {
    buttons_.push_back(BoxRect{x, y, kButtonWidth, kButtonHeight});
    x += kButtonWidth + kButtonGap;
  }
  pixels_.assign(static_cast<size_t>(width_) * height_, kBoxBackground);
}

const std::vector<uint32_t>& DrawnBox::Pixels() {
  if (Ready() && (!drawnFocus_ || drawnFocused_ != focused_)) Draw();
  return pixels_;
}

void DrawnBox::Fill(const BoxRect& rect, uint32_t colour) {
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, height_); ++y)
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, width_); ++x)
      pixels_[static_cast<size_t>(y) * width_ + x] = colour;
}

void DrawnBox::DrawText(int x, int y, const std::string& text8, uint32_t colour) {
  Internal::LineMask mask;
  font_->RenderLine(text8, &mask);
  if (mask.empty()) return;
  for (int row = 0; row < mask.height; ++row) {
    const int py = y + mask.offsetY + row;
    if (py < 0 || py >= height_) continue;
    for (int column = 0; column < mask.width; ++column) {
      const int px = x + mask.offsetX + column;
      const uint8_t cover = mask.BodyAt(column, row);
      if (px < 0 || px >= width_ || cover == 0) continue;
      uint32_t& pixel = pixels_[static_cast<size_t>(py) * width_ + px];
      pixel = BlendOver(pixel, colour, cover);
    }
  }
}

void DrawnBox::Draw() {
  std::fill(pixels_.begin(), pixels_.end(), kBoxBackground);
  const int glyphTop = (kBoxLineHeight - kBoxFontSize) / 2;
  Fill(BoxRect{0, 0, width_, kCaptionBand}, kCaptionBackground);
  DrawText(kBoxPadding, (kCaptionBand - kBoxFontSize) / 2, caption_, kTextColour);
  int y = kCaptionBand + kBoxPadding;
  for (const std::string& line : lines_) {
    DrawText(kBoxPadding, y + glyphTop, line, kTextColour);
    y += kBoxLineHeight;
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const BoxRect& b = buttons_[i];
    const bool focused = static_cast<int>(i) == focused_;
    const int border = focused ? kFocusBorderWidth : 1;
    Fill(b, focused ? kFocusBorder : kButtonBorder);
    Fill(BoxRect{b.x + border, b.y + border, b.width - 2 * border, b.height - 2 * border}, kButtonFace);
    const int labelWidth = font_->MeasureWidth(labels_[i]);
    DrawText(b.x + (b.width - labelWidth) / 2, b.y + (b.height - kBoxFontSize) / 2, labels_[i], kTextColour);
  }
  drawnFocus_ = true;
  drawnFocused_ = focused_;
}

int DrawnBox::Key(BoxKey key) {
  const int count = static_cast<int>(buttons_.size());
  switch (key) {
    case BoxKey::Press: return focused_;
    case BoxKey::Escape: return count - 1;
    case BoxKey::Next: focused_ = (focused_ + 1) % count; return -1;
    case BoxKey::Previous: focused_ = (focused_ + count - 1) % count; return -1;
    case BoxKey::None: return -1;
  }
  return -1;
}

int DrawnBox::Click(int x, int y) {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].Holds(x, y)) {
      focused_ = static_cast<int>(i);
      return focused_;
    }
  return -1;
}

}  // namespace Platform::Host
