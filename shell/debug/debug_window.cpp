// Test play's debug window: the tail of the debug text and the button that saves it.
#include "shell/debug/debug_window.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/text_catalogue.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/tool_window.h"
#include "platform/window.h"
#include "services/debug_text.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"
#include "shell/debug/debug_views.h"
#include "shell/errors/error_box.h"
#include "shell/system_keys.h"

namespace {

constexpr size_t kTailBytes = kDebugTextTailBytes;
constexpr const char* kLogFileName = "DebugLog.txt";

// Each literal-backslash marker (0x01 0x02 0x01) becomes one "\".
std::string WithBackslashesRestored(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x01' && i + 2 < text.size() && text[i + 1] == '\x02' && text[i + 2] == '\x01') {
      out.push_back('\\');
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// UI colours of the window.
const uint32_t kFace = 0xF0F0F0;
const uint32_t kShadow = 0xA0A0A0;
const uint32_t kDark = 0x696969;
const uint32_t kLight = 0xFFFFFF;
const uint32_t kTrack = 0xE6E6E6;

void Sunken(const DebugWindow::Rect& r) {
  Platform::DrawLineSegment(r.x, r.y, r.x + r.w, r.y, kShadow);
  Platform::DrawLineSegment(r.x, r.y, r.x, r.y + r.h, kShadow);
  Platform::DrawLineSegment(r.x, r.y + r.h - 1, r.x + r.w, r.y + r.h - 1, kLight);
  Platform::DrawLineSegment(r.x + r.w - 1, r.y, r.x + r.w - 1, r.y + r.h, kLight);
}

void Raised(const DebugWindow::Rect& r, bool pressed) {
  Platform::DrawRect(r.x, r.y, r.x + r.w, r.y + r.h, kFace, true);
  const uint32_t topLeft = pressed ? kDark : kLight;
  const uint32_t bottomRight = pressed ? kLight : kDark;
  Platform::DrawLineSegment(r.x, r.y, r.x + r.w, r.y, topLeft);
  Platform::DrawLineSegment(r.x, r.y, r.x, r.y + r.h, topLeft);
  Platform::DrawLineSegment(r.x, r.y + r.h - 1, r.x + r.w, r.y + r.h - 1, bottomRight);
  Platform::DrawLineSegment(r.x + r.w - 1, r.y, r.x + r.w - 1, r.y + r.h, bottomRight);
}

// A scroll bar: arrows at both ends and a thumb for the visible part.
void ScrollBar(const DebugWindow::Rect& r, bool vertical, int position, int visible, int total) {
  Platform::DrawRect(r.x, r.y, r.x + r.w, r.y + r.h, kTrack, true);
  const int arrow = vertical ? r.w : r.h;
  const DebugWindow::Rect first{r.x, r.y, vertical ? r.w : arrow, vertical ? arrow : r.h};
  const DebugWindow::Rect last{vertical ? r.x : r.x + r.w - arrow, vertical ? r.y + r.h - arrow : r.y,
                               first.w, first.h};
  Raised(first, false);
  Raised(last, false);
  const int cx1 = first.x + first.w / 2, cy1 = first.y + first.h / 2;
  const int cx2 = last.x + last.w / 2, cy2 = last.y + last.h / 2;
  if (vertical) {
    Platform::DrawTri(cx1 - 4, cy1 + 2, cx1 + 4, cy1 + 2, cx1, cy1 - 2, 0, true);
    Platform::DrawTri(cx2 - 4, cy2 - 2, cx2 + 4, cy2 - 2, cx2, cy2 + 2, 0, true);
  } else {
    Platform::DrawTri(cx1 + 2, cy1 - 4, cx1 + 2, cy1 + 4, cx1 - 2, cy1, 0, true);
    Platform::DrawTri(cx2 - 2, cy2 - 4, cx2 - 2, cy2 + 4, cx2 + 2, cy2, 0, true);
  }
  const int track = (vertical ? r.h : r.w) - 2 * arrow;
  if (total <= visible || track <= 8) return;
  const int thumb = std::max(8, track * visible / total);
  const int start = arrow + (track - thumb) * position / std::max(1, total - visible);
  if (vertical)
    Raised({r.x, r.y + start, r.w, thumb}, false);
  else
    Raised({r.x + start, r.y, thumb, r.h}, false);
}

bool g_installed = false;
bool g_servicing = false;

// The installed system-key services: the debug hooks here, everything else
// passed on to the services installed before.
class DebugToolServices : public SystemKeyServices {
 public:
  SystemKeyServices* next = nullptr;

  SystemKeyServices& Next() {
    static SystemKeyServices none;
    return next ? *next : none;
  }
  void CopyPointedTextToClipboard() override { Next().CopyPointedTextToClipboard(); }
  bool DebugWindowOpen() override { return g_DebugWindowOpen == 1; }
  void OpenDebugWindow() override { ::OpenDebugWindow(); }
  void CloseDebugWindow() override { ::CloseDebugWindow(); }
  void ShowPictureDebugView() override { ::ShowPictureDebugView(); }
  void ShowVariableDebugView() override { ::ShowVariableDebugView(); }
  void ServiceDebugWindow() override { ::ServiceDebugWindow(); }
  void ReloadAllGraphics() override { Next().ReloadAllGraphics(); }
  void ReloadEditedGameData() override { Next().ReloadEditedGameData(); }
  void ReleaseGraphicsForReset() override { Next().ReleaseGraphicsForReset(); }
};

DebugToolServices g_toolServices;

}  // namespace

// ---- The tail ----

namespace {

size_t g_lastTailScanBytes = 0;

// Where the tail of the first `length` bytes begins: the first character
// that begins at or after length - 2000. knownStart is a position at or
// before that cut where a character begins; the search reads no byte
// before it.
size_t TailStart(const std::string& text, size_t length, size_t knownStart, int codePage) {
  g_lastTailScanBytes = 0;
  if (length <= kTailBytes) return 0;
  const size_t cut = length - kTailBytes;
  // Bytes below 0x40 never continue a character (in UTF-8 nor in the
  // double-byte code pages): walk forward from the last one before the cut,
  // or from the known start, to the first character that begins at or
  // after it.
  size_t anchor = cut;
  while (anchor > knownStart && static_cast<unsigned char>(text[anchor - 1]) >= 0x40) --anchor;
  g_lastTailScanBytes += cut - anchor;
  size_t pos = anchor;
  while (pos < cut) {
    const int n = Platform::GetCharByteLength(codePage, std::string_view(text).substr(pos, length - pos));
    pos += static_cast<size_t>(std::max(1, n));
  }
  g_lastTailScanBytes += pos - anchor;
  return pos;
}

}  // namespace

std::string DebugTextTail(const std::string& text, int codePage) {
  const size_t zero = text.find('\0');
  const size_t length = zero == std::string::npos ? text.size() : zero;
  const size_t start = TailStart(text, length, 0, codePage);
  return WithBackslashesRestored(text.substr(start, length - start));
}

size_t LastDebugTailScanBytes() { return g_lastTailScanBytes; }

// ---- The window's view ----

DebugWindow& TheDebugWindow() {
  static DebugWindow window;
  return window;
}

int DebugWindow::VisibleLines() const { return std::max(1, TextRect().h / kLineHeight); }

int DebugWindow::MaxTopLine() const {
  return std::max(0, static_cast<int>(lines_.size()) - VisibleLines());
}

int DebugWindow::MaxLeftPixels() const { return std::max(0, widest_ - TextRect().w); }

void DebugWindow::ClampScroll() {
  topLine_ = std::clamp(topLine_, 0, MaxTopLine());
  leftPixels_ = std::clamp(leftPixels_, 0, MaxLeftPixels());
}

void DebugWindow::ScrollLines(int lines) {
  topLine_ += lines;
  ClampScroll();
}

void DebugWindow::ScrollPixels(int pixels) {
  leftPixels_ += pixels;
  ClampScroll();
}

void DebugWindow::EnsureResources() {
  int w = 0, h = 0;
  if (target_ == Platform::kNoHandle || Platform::GetImageSize(target_, &w, &h) != 0 || w != kWidth ||
      h != kHeight)
    target_ = Platform::CreateRenderTarget(kWidth, kHeight);
  if (font_ == Platform::kNoHandle || !Platform::IsFontValid(font_))
    font_ = Platform::MakeFont("", kFontSize, -1, Platform::kFontStyleAntialias);
}

void DebugWindow::SetText(const std::string& utf8) {
  lines_.clear();
  size_t begin = 0;
  while (begin <= utf8.size()) {
    size_t end = utf8.find('\n', begin);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(begin, end - begin);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    lines_.push_back(std::move(line));
    begin = end + 1;
  }
  EnsureResources();
  widest_ = 0;
  if (font_ != Platform::kNoHandle)
    for (const std::string& l : lines_) widest_ = std::max(widest_, Platform::MeasureTextWidth(l, font_));
  // The newest lines come into view; the horizontal position is kept.
  topLine_ = MaxTopLine();
  ClampScroll();
}

void DebugWindow::Draw() {
  EnsureResources();
  if (target_ == Platform::kNoHandle) return;
  const Platform::Handle previousTarget = Platform::GetDrawTarget();
  int blendMode = 0, blendParameter = 255;
  Platform::GetBlendMode(&blendMode, &blendParameter);
  Platform::SetDrawTarget(target_);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::SetDrawTint(255, 255, 255);

  Platform::DrawRect(0, 0, kWidth, kHeight, kFace, true);
  // The text view.
  const Rect edit = EditRect();
  Platform::DrawRect(edit.x, edit.y, edit.x + edit.w, edit.y + edit.h, kLight, true);
  Sunken(edit);
  const Rect text = TextRect();
  if (font_ != Platform::kNoHandle) {
    // Lines are drawn into a clip of the text area so that nothing spills
    // over the scroll bars.
    Platform::Handle clip = Platform::CreateRenderTarget(text.w, text.h);
    if (clip != Platform::kNoHandle && Platform::SetDrawTarget(clip)) {
      Platform::DrawRect(0, 0, text.w, text.h, kLight, true);
      Platform::SetBlendMode(Platform::kBlendAlpha, 255);
      for (int i = 0; i < VisibleLines() + 1; ++i) {
        const size_t index = static_cast<size_t>(topLine_ + i);
        if (index >= lines_.size()) break;
        Platform::DrawTextWithFont(2 - leftPixels_, i * kLineHeight + 1, lines_[index], 0x000000, font_);
      }
      Platform::SetDrawTarget(target_);
      Platform::SetBlendMode(Platform::kBlendNone, 255);
      Platform::DrawImage(text.x, text.y, clip, false);
    }
    if (clip != Platform::kNoHandle) Platform::ReleaseHandle(clip);
  }
  ScrollBar(VerticalBarRect(), true, topLine_, VisibleLines(), static_cast<int>(lines_.size()));
  ScrollBar(HorizontalBarRect(), false, leftPixels_, text.w, std::max(widest_, text.w));
  const Rect corner{VerticalBarRect().x, HorizontalBarRect().y, kScrollBar, kScrollBar};
  Platform::DrawRect(corner.x, corner.y, corner.x + corner.w, corner.y + corner.h, kFace, true);

  // The label and the button.
  const Rect label = LabelRect();
  Sunken(label);
  const Rect button = ButtonRect();
  Raised(button, buttonDown_);
  Platform::SetBlendMode(Platform::kBlendAlpha, 255);
  if (font_ != Platform::kNoHandle) {
    Platform::DrawTextWithFont(label.x + 2, label.y + (label.h - kFontSize) / 2,
                               TranslateText(" F3:デバッグウィンドウ切換"), 0x000000, font_);
    const char* caption = TranslateText("ログ保存");
    const int w = Platform::MeasureTextWidth(caption, font_);
    const int shift = buttonDown_ ? 1 : 0;
    Platform::DrawTextWithFont(button.x + (button.w - w) / 2 + shift,
                               button.y + (button.h - kFontSize) / 2 + shift, caption, 0x000000, font_);
  }

  Platform::SetBlendMode(blendMode, blendParameter);
  if (!Platform::SetDrawTarget(previousTarget)) Platform::SetDrawTarget(Platform::kBackBuffer);
  Platform::PresentToolWindow(target_);
}

int DebugWindow::HandleEvents() {
  Platform::ToolWindowEvent e;
  bool redraw = Platform::ToolWindowNeedsRepaint(true);
  int saves = 0;
  bool close = false;
  while (Platform::TakeToolWindowEvent(&e)) {
    switch (e.kind) {
      case Platform::ToolWindowEvent::Kind::Close: close = true; break;
      case Platform::ToolWindowEvent::Kind::Wheel:
        ScrollLines(-3 * e.notches);
        redraw = true;
        break;
      case Platform::ToolWindowEvent::Kind::ButtonDown: {
        if (e.button != Platform::kMouseLeft) break;
        redraw = true;
        if (ButtonRect().Contains(e.x, e.y)) {
          buttonDown_ = true;
          break;
        }
        const Rect v = VerticalBarRect();
        const Rect h = HorizontalBarRect();
        if (v.Contains(e.x, e.y)) {
          if (e.y < v.y + kScrollBar) ScrollLines(-1);
          else if (e.y >= v.y + v.h - kScrollBar) ScrollLines(1);
          else ScrollLines(e.y < v.y + v.h / 2 ? -VisibleLines() : VisibleLines());
        } else if (h.Contains(e.x, e.y)) {
          const int step = 6 * 4;
          if (e.x < h.x + kScrollBar) ScrollPixels(-step);
          else if (e.x >= h.x + h.w - kScrollBar) ScrollPixels(step);
          else ScrollPixels(e.x < h.x + h.w / 2 ? -TextRect().w : TextRect().w);
        }
        break;
      }
      case Platform::ToolWindowEvent::Kind::ButtonUp:
        if (e.button != Platform::kMouseLeft || !buttonDown_) break;
        buttonDown_ = false;
        redraw = true;
        if (ButtonRect().Contains(e.x, e.y)) ++saves;
        break;
    }
  }
  if (close) {
    CloseDebugWindow();
    return 0;
  }
  if (redraw) Draw();
  return saves;
}

void DebugWindow::Release() {
  if (target_ != Platform::kNoHandle) Platform::ReleaseHandle(target_);
  if (font_ != Platform::kNoHandle) Platform::ReleaseHandle(font_);
  target_ = font_ = Platform::kNoHandle;
  buttonDown_ = false;
}

// ---- Opening, closing, refreshing ----

void OpenDebugWindow() {
  int mainLeft = 0, mainTop = 0, mainRight = 0, mainBottom = 0;
  Platform::QueryMainWindowRect(&mainLeft, &mainTop, &mainRight, &mainBottom);
  int left = mainRight + 2;
  if (g_StartMonitorRect.right > g_StartMonitorRect.left)
    left = std::min(left, static_cast<int>(g_StartMonitorRect.right) - 200);
  const char* caption = TranslateText("デバッグウィンドウ");
  if (!Platform::OpenToolWindow(caption, DebugWindow::kWidth, DebugWindow::kHeight, left, mainTop))
    std::fprintf(stderr, "runner: the debug window could not be opened\n");
  g_DebugText.clear();
  g_DebugWindowDirty = 1;
  g_DebugWindowOpen = 1;
  TheDebugWindow().SetText("");
  if (Platform::IsToolWindowOpen()) TheDebugWindow().Draw();
}

void CloseDebugWindow() {
  g_DebugWindowOpen = 0;
  Platform::CloseToolWindow();
  TheDebugWindow().Release();
}

void RefreshDebugWindow() {
  if (g_DebugWindowOpen != 1 || !Platform::IsToolWindowOpen()) {
    g_DebugWindowDirty = 0;
    return;
  }
  const std::string locale = CurrentLocaleName();
  // The tail is found from what is known of the text, so a refresh reads
  // about as much as was added since the last one (it read the whole text,
  // up to half a second for a long text without line breaks).
  const size_t length = DebugTextLengthBeforeZero();
  const size_t cut = length > kTailBytes ? length - kTailBytes : 0;
  const size_t start = TailStart(g_DebugText, length, DebugTextCharacterStartAtOrBefore(cut),
                                 GameTextCodePage(locale));
  NoteDebugTextCharacterStart(start);
  const std::string tail = WithBackslashesRestored(g_DebugText.substr(start, length - start));
  TheDebugWindow().SetText(GameTextToUtf8(tail, nullptr, locale));
  TheDebugWindow().Draw();
  g_DebugWindowDirty = 0;
}

void ServiceDebugWindow() {
  if (g_DebugWindowOpen != 1 || g_servicing) return;
  g_servicing = true;
  int saves = 0;
  if (!Platform::IsToolWindowOpen()) {
    g_DebugWindowDirty = 0;
  } else {
    if (g_DebugWindowDirty) RefreshDebugWindow();
    saves = TheDebugWindow().HandleEvents();
  }
  g_servicing = false;
  // Each click is answered, after the events are taken: the save's notice
  // waits for the player and services the window meanwhile, so a click
  // during that wait is answered then (it was queued and answered with a
  // second notice after the first had gone). The game keeps running while
  // the notice waits even when it normally stops in the background.
  for (; saves > 0; --saves) {
    const bool background = Platform::GetRunInBackground();
    Platform::SetRunInBackground(true);
    SaveDebugLog();
    Platform::SetRunInBackground(background);
  }
}

void SaveDebugLog() {
  const std::string text = WithBackslashesRestored(ReplaceAll(g_DebugText, "\r\n", "\n"));
  if (!WriteTextFile(text, kLogFileName)) return;  // the write-error box was shown
  std::string path = Platform::ResolvePathForCreate(kLogFileName);
  path = Platform::MakeFullPath(path.empty() ? std::string(kLogFileName) : path);
  Platform::OpenWithDesktop(path);
  // A notice, not an error: it was logged as one ("[error]" and the error
  // log) while nothing had failed.
  ShowNoticeBand(TranslateText("デバッグウィンドウの内容をDebugLog.txtにセーブしました"));
}

void InstallDebugTools() {
  if (!g_installed || &SystemKeys() != &g_toolServices) {
    SystemKeyServices* current = &SystemKeys();
    if (current != &g_toolServices) g_toolServices.next = current;
    SetSystemKeyServices(&g_toolServices);
    g_installed = true;
  }
}
