// The debug window and the debug text: the appenders, the tail shown in the
// window with its scrolling, the window's own events, "DebugLog.txt" and the
// system-key hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalogue/text_catalogue.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/tool_window.h"
#include "services/resource_budgets.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"
#include "shell/debug/debug_views.h"
#include "shell/debug/debug_window.h"
#include "shell/errors/error_box.h"
#include "shell/system_keys.h"
#include "tests/shell/shell_run_fixture.h"

namespace {

namespace ToolTest = Platform::ToolWindowTest;
using DW = DebugWindow;

ErrorBoxInput PressAtOnce() { return ErrorBoxInput{false, true, true}; }

// The colours of the window's raised parts, scroll tracks and arrows.
constexpr uint32_t kLight = 0xFFFFFF, kDark = 0x696969, kFace = 0xF0F0F0, kTrack = 0xE6E6E6, kBlack = 0x000000;

class DebugWindowTest : public ShellRunTest {
 protected:
  void SetUp() override {
    ShellRunTest::SetUp();
    ToolTest::Reset();
    g_ExeFolder = folder_;
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    g_LocaleIndex = 0;
    g_StartMonitorRect = MonitorRect{};
    ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
    ASSERT_EQ(Platform::StartUp(), 0);
    g_RuntimeState = RuntimeState();
    g_DebugText.clear();
    g_DebugWindowOpen = 0;
    g_DebugWindowDirty = 0;
  }
  void TearDown() override {
    CloseDebugWindow();
    g_LocaleIndex = 0;
    ToolTest::Reset();
    g_DebugText.clear();
    g_DebugWindowDirty = 0;
    g_StartMonitorRect = MonitorRect{};
    ShellRunTest::TearDown();
  }
  // Opens the window on `first` (when given) and then lines n0, n1, ...
  static void OpenWithNumberedLines(int count, const std::string& first = "") {
    OpenDebugWindow();
    if (!first.empty()) AppendDebugText(first + "\r\n");
    for (int i = 0; i < count; ++i) AppendDebugText("n" + std::to_string(i) + "\r\n");
    ServiceDebugWindow();
  }
  static void Click(const DW::Rect& r) {
    ToolTest::InjectButton(r.x + r.w / 2, r.y + r.h / 2, Platform::kMouseLeft, true);
    ToolTest::InjectButton(r.x + r.w / 2, r.y + r.h / 2, Platform::kMouseLeft, false);
    ServiceDebugWindow();
  }
};

// ---- The tail ----

TEST(DebugTextTailTest, KeepsTheLastTwoThousandBytesOnACharacterBoundary) {
  struct Case {
    const char* what;
    std::string text;
    int codePage;
    std::string expected;
  };
  const std::string a1999(1999, 'a');
  const std::string sjisA = "\x82\xa0";  // one double-byte character
  std::vector<Case> cases = {
      {"short text whole", "ab\r\ncd", 932, "ab\r\ncd"},
      {"exactly 2000", std::string(2000, 'x'), 932, std::string(2000, 'x')},
      {"longer: last 2000", std::string(500, 'y') + std::string(2000, 'z'), 932, std::string(2000, 'z')},
      // The cut would fall on the trail byte: the tail starts after it.
      {"cut inside a double-byte character", "q\r\n" + sjisA + a1999, 932, a1999},
      {"cut before a double-byte character", "q\r\n" + sjisA + std::string(1998, 'a'), 932,
       sjisA + std::string(1998, 'a')},
      {"UTF-8 cut inside a character", "\xe3\x81\x82" + a1999, 65001, a1999},
      {"stops at a zero byte", std::string("ab\0cd", 5), 932, "ab"},
      {"a long text stops at a zero byte", std::string(2500, 'y') + std::string("\0cd", 3), 932,
       std::string(2000, 'y')},
      {"backslash markers restored", "C:\x01\x02\x01x \x01\x02\x01", 932, "C:\\x \\"},
      // Only the whole three-byte marker stands for a backslash.
      {"a lone marker byte stays", "a\x01" "bc", 932, "a\x01" "bc"},
      {"a marker cut short at the end stays", "x\x01\x02", 932, "x\x01\x02"},
  };
  for (const Case& c : cases) EXPECT_EQ(DebugTextTail(c.text, c.codePage), c.expected) << c.what;
}

// ---- Appenders ----

TEST_F(DebugWindowTest, AppendersConvertToTheCodePageAndHonourTheOpenWindow) {
  AppendDebugText("あ\r\n");
  EXPECT_EQ(g_DebugText, "\x82\xa0\r\n");
  EXPECT_EQ(g_DebugWindowDirty, 1);

  g_DebugWindowDirty = 0;
  EXPECT_FALSE(AppendDebugTextIfOpen("x"));
  EXPECT_FALSE(ClearDebugTextIfOpen());
  EXPECT_EQ(g_DebugText, "\x82\xa0\r\n") << "commands change nothing while the window is closed";
  EXPECT_EQ(g_DebugWindowDirty, 0);

  OpenDebugWindow();
  EXPECT_TRUE(g_DebugText.empty()) << "opening starts with an empty text";
  EXPECT_TRUE(AppendDebugTextIfOpen("line\r\n"));
  EXPECT_EQ(g_DebugText, "line\r\n");
  g_DebugWindowDirty = 0;
  EXPECT_TRUE(ClearDebugTextIfOpen());
  EXPECT_TRUE(g_DebugText.empty());
  EXPECT_EQ(g_DebugWindowDirty, 1);
}

// A refresh reads about as much as was added since the one before (it read
// the whole text: half a second for a long text without line breaks), and
// shows the tail the whole text gives, single- and double-byte alike.
TEST_F(DebugWindowTest, ARefreshReadsWhatWasAddedAndShowsTheWholeTextsTail) {
  struct Case {
    const char* what;
    std::string first, piece;
  };
  const Case cases[] = {
      {"single-byte", std::string(200000, 'A'), "xyz"},
      {"double-byte", [] {
         std::string t;
         for (int i = 0; i < 100000; ++i) t += "あ";
         return t;
       }(), "あい"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenDebugWindow();
    AppendDebugText(c.first);
    RefreshDebugWindow();
    const size_t firstBytes = g_DebugText.size();
    EXPECT_LE(LastDebugTailScanBytes(), 2 * firstBytes);
    for (int i = 0; i < 5; ++i) {
      const size_t before = g_DebugText.size();
      AppendDebugText(c.piece);
      RefreshDebugWindow();
      EXPECT_LE(LastDebugTailScanBytes(), 2 * (g_DebugText.size() - before) + 2) << i;
      const std::string expected = GameTextToUtf8(DebugTextTail(g_DebugText, 932), nullptr, CurrentLocaleName());
      ASSERT_EQ(TheDebugWindow().Lines().size(), 1u);
      EXPECT_EQ(TheDebugWindow().Lines()[0], expected) << i;
    }
    // An empty append marks the window for a refresh that finds nothing new:
    // it reads next to nothing and shows the same tail.
    const std::vector<std::string> shown = TheDebugWindow().Lines();
    AppendDebugText("");
    RefreshDebugWindow();
    EXPECT_LE(LastDebugTailScanBytes(), 2u);
    EXPECT_EQ(TheDebugWindow().Lines(), shown);
    // Emptied and filled again elsewhere: the text is read once more.
    g_DebugText = "fresh";
    RefreshDebugWindow();
    EXPECT_EQ(TheDebugWindow().Lines()[0], "fresh");
    CloseDebugWindow();
  }
}

// Debug lines appended while no refresh runs (headless, or a window that
// failed to open): the starts kept beside the text are those of the tail
// the window would show, not one a piece, and a refresh then shows the
// same tail as the whole text gives, reading about the tail.
TEST_F(DebugWindowTest, TheKnownStartsOfTheTextStayWithinItsTailWithoutARefresh) {
  for (int i = 0; i < 100000; ++i) AppendDebugText("ab");
  EXPECT_EQ(g_DebugText.size(), 200000u);
  EXPECT_LE(DebugTextKnownStartsForTesting(), kDebugTextTailBytes / 2 + 2);
  // The same with the window open, then refreshed once.
  OpenDebugWindow();
  for (int i = 0; i < 100000; ++i) AppendDebugText("ab");
  EXPECT_LE(DebugTextKnownStartsForTesting(), kDebugTextTailBytes / 2 + 2);
  RefreshDebugWindow();
  EXPECT_LE(LastDebugTailScanBytes(), 2 * kDebugTextTailBytes);
  ASSERT_EQ(TheDebugWindow().Lines().size(), 1u);
  EXPECT_EQ(TheDebugWindow().Lines()[0], GameTextToUtf8(DebugTextTail(g_DebugText, 932), nullptr, CurrentLocaleName()));
}

// A game that writes a debug line every frame with the window open: past
// the budget the text keeps its newest lines behind a line that says older
// text was dropped, whole characters of the code page and whole lines, and
// the window goes on showing the tail of what is kept.
TEST_F(DebugWindowTest, ADebugTextPastItsBudgetKeepsItsNewestLines) {
  constexpr int64_t kBudget = 4096;
  struct Case {
    const char* what;
    int locale;
    std::string line;  // followed by its number
  };
  const Case cases[] = {
      {"double-byte lines", 1, "あいう"},
      {"western lines", 5, "\xC3\xA9t\xC3\xA9"},
      {"Korean lines", 2, "가나다"},
  };
  ResourceBudgets lowered;
  lowered.debugTextBytes = kBudget;
  const ScopedBudgetsForTesting budgets(lowered);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_LocaleIndex = c.locale;
    OpenDebugWindow();
    const std::string note =
        std::string(Utf8ToGameText(TranslateText("（デバッグテキストが上限を超えたため、これより前は削除しました）"),
                                   CurrentLocaleName())) +
        "\r\n";
    size_t most = 0;
    constexpr int kLines = 2000;
    for (int i = 0; i < kLines; ++i) {
      AppendDebugText(c.line + std::to_string(i) + "\r\n");
      most = std::max(most, g_DebugText.size());
      if (i % 97 == 0) ServiceDebugWindow();
    }
    EXPECT_LE(static_cast<int64_t>(most), kBudget);
    ASSERT_EQ(g_DebugText.rfind(note, 0), 0u) << "the text says that older lines were dropped";
    // What follows the note is the newest lines, consecutive and whole.
    std::string expected;
    int first = kLines;
    while (first > 0 && note.size() + expected.size() < g_DebugText.size())
      expected = std::string(Utf8ToGameText(c.line + std::to_string(--first) + "\r\n", CurrentLocaleName())) + expected;
    EXPECT_EQ(g_DebugText.substr(note.size()), expected);
    EXPECT_GE(static_cast<int64_t>(g_DebugText.size()), kBudget / 2 - 64);
    // The window shows the tail of the kept text, found through what the
    // appends noted of it.
    RefreshDebugWindow();
    const std::string shown = GameTextToUtf8(DebugTextTail(g_DebugText, GameTextCodePage(CurrentLocaleName())),
                                             nullptr, CurrentLocaleName());
    const std::vector<std::string>& lines = TheDebugWindow().Lines();
    std::string joined;
    for (size_t k = 0; k < lines.size(); ++k) joined += (k > 0 ? "\n" : "") + lines[k];
    EXPECT_EQ(joined, ReplaceAll(shown, "\r\n", "\n")) << joined.substr(0, 80);
    CloseDebugWindow();
  }
}

// ---- Opening and showing ----

TEST_F(DebugWindowTest, OpensBesideTheMainWindowWithinTheMonitor) {
  Platform::PlaceWindow(100, 30);
  OpenDebugWindow();
  EXPECT_EQ(g_DebugWindowOpen, 1);
  EXPECT_EQ(g_DebugWindowDirty, 1);
  int l = 0, t = 0, w = 0, h = 0;
  ASSERT_TRUE(Platform::GetToolWindowGeometry(&l, &t, &w, &h));
  EXPECT_EQ(l, 100 + 640 + 2);
  EXPECT_EQ(t, 30);
  EXPECT_EQ(w, DW::kWidth);
  EXPECT_EQ(h, DW::kHeight);
  EXPECT_EQ(ToolTest::Title(), std::string(TranslateText("デバッグウィンドウ")));
  CloseDebugWindow();
  EXPECT_EQ(g_DebugWindowOpen, 0);
  EXPECT_FALSE(Platform::IsToolWindowOpen());

  // A monitor whose right edge is near: the window moves left to stay on it.
  g_StartMonitorRect = MonitorRect{0, 0, 800, 600};
  OpenDebugWindow();
  ASSERT_TRUE(Platform::GetToolWindowGeometry(&l, &t, &w, &h));
  EXPECT_EQ(l, 600);
}

TEST_F(DebugWindowTest, RefreshShowsTheNewestLinesOfTheTail) {
  OpenDebugWindow();
  for (int i = 0; i < 300; ++i) AppendDebugText("line " + std::to_string(i) + "\r\n");
  ASSERT_GT(g_DebugText.size(), 2000u);
  ServiceDebugWindow();
  EXPECT_EQ(g_DebugWindowDirty, 0);
  const DW& view = TheDebugWindow();
  const auto& lines = view.Lines();
  ASSERT_FALSE(lines.empty());
  // The tail ends with CR LF: an empty last line after "line 299".
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2], "line 299");
  // Only the last 2000 bytes: early lines are gone.
  size_t shownBytes = 0;
  for (const std::string& l : lines) shownBytes += l.size() + 2;
  EXPECT_LE(shownBytes, 2000u + 2);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "line 10"), lines.end());
  // Scrolled to the end.
  EXPECT_EQ(view.TopLine(), static_cast<int>(lines.size()) - view.VisibleLines());
  EXPECT_GT(view.TopLine(), 0);

  ToolTest::Presented f;
  ASSERT_TRUE(ToolTest::LastPresent(&f));
  EXPECT_EQ(f.width, DW::kWidth);
  EXPECT_EQ(f.height, DW::kHeight);
  // Dark text pixels inside the white text area.
  int dark = 0;
  const DW::Rect text = DW::TextRect();
  for (int y = text.y; y < text.y + text.h; ++y)
    for (int x = text.x; x < text.x + text.w; ++x)
      if ((f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFF) < 0x80) ++dark;
  EXPECT_GT(dark, 200);
}

// What the debug window showed when the error box first waited for the player.
std::vector<std::string> g_linesWhileWaiting;
ErrorBoxInput NoteLinesThenPress() {
  g_linesWhileWaiting = TheDebugWindow().Lines();
  return ErrorBoxInput{false, true, true};
}

TEST_F(DebugWindowTest, ErrorBoxShowsItsReportAndLocationBeforeItWaits) {
  OpenDebugWindow();
  g_RuntimeState.sceneState = SceneState::Running;
  g_CurrentEventId = 3;
  g_CurrentCommonEventId = -1;
  g_CurrentLine = 12;
  g_linesWhileWaiting.clear();
  SetErrorBoxInputFunction(NoteLinesThenPress);
  ShowErrorBox(false, "first", "second", "third");
  g_CurrentEventId = -1;
  g_CurrentLine = 0;
  ASSERT_GE(g_linesWhileWaiting.size(), 3u);
  EXPECT_NE(std::find(g_linesWhileWaiting.begin(), g_linesWhileWaiting.end(), "first"), g_linesWhileWaiting.end());
  bool found = false;
  for (const std::string& line : g_linesWhileWaiting)
    found = found || (line.rfind("third -->[MapEv 3/", 0) == 0 && line.find("12") != std::string::npos);
  EXPECT_TRUE(found);
  EXPECT_EQ(g_DebugWindowDirty, 0);
}

TEST_F(DebugWindowTest, RefreshConvertsFromTheGameCodePage) {
  OpenDebugWindow();
  AppendDebugText("エラー\r\n");
  EXPECT_NE(g_DebugText, "エラー\r\n") << "kept in the code page";
  RefreshDebugWindow();
  ASSERT_GE(TheDebugWindow().Lines().size(), 1u);
  EXPECT_EQ(TheDebugWindow().Lines()[0], "エラー");
}

// The window shows the last 2000 bytes from the first character that begins
// there, read in the code page the game's text is held in: the locale's, or
// with a locale that names none, the interface language's (Japanese 932,
// else 1252). The text is one byte longer than the tail: the cut falls after
// the first byte, inside the first character when it is double-byte.
TEST_F(DebugWindowTest, TheTailStartsOnACharacterOfTheGamesCodePage) {
  const std::string a1999(1999, 'a');
  const struct {
    const char* what;
    int locale, uiLanguage;
    std::string text, firstLine;
  } cases[] = {
      {"Japanese", 1, 0, "あ" + a1999, a1999},
      {"Korean", 2, 1, "가" + a1999, a1999},
      {"traditional Chinese", 3, 1, "一" + a1999, a1999},
      {"simplified Chinese", 4, 1, "啊" + a1999, a1999},
      {"western: every byte a character", 5, 1, "éb" + a1999, "b" + a1999},
      {"no code page, Japanese interface", 7, 0, "あ" + a1999, a1999},
      {"no code page, other interface: every byte a character", 7, 1, "éb" + a1999, "b" + a1999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_LocaleIndex = c.locale;
    g_UiLanguage = c.uiLanguage;
    OpenDebugWindow();
    AppendDebugText(c.text);
    ASSERT_EQ(g_DebugText.size(), 2001u);
    RefreshDebugWindow();
    ASSERT_EQ(TheDebugWindow().Lines().size(), 1u);
    EXPECT_EQ(TheDebugWindow().Lines()[0], c.firstLine);
    CloseDebugWindow();
  }
}

TEST_F(DebugWindowTest, WheelAndScrollBarsMoveTheViewWithinTheText) {
  OpenWithNumberedLines(120);
  const DW& view = TheDebugWindow();
  const int bottom = view.TopLine();
  ASSERT_GT(bottom, 10);

  ToolTest::InjectWheel(50, 50, 2);  // away from the user: back up 3 lines a notch
  ServiceDebugWindow();
  EXPECT_EQ(view.TopLine(), bottom - 6);

  const DW::Rect bar = DW::VerticalBarRect();
  Click({bar.x, bar.y, bar.w, DW::kScrollBar});  // the upper arrow
  EXPECT_EQ(view.TopLine(), bottom - 7);
  Click({bar.x, bar.y + bar.h - DW::kScrollBar, bar.w, DW::kScrollBar});  // the lower arrow
  EXPECT_EQ(view.TopLine(), bottom - 6);
  Click({bar.x, bar.y + DW::kScrollBar, bar.w, 4});  // the track above: a page up
  EXPECT_EQ(view.TopLine(), bottom - 6 - view.VisibleLines());

  ToolTest::InjectWheel(50, 50, 100);
  ServiceDebugWindow();
  EXPECT_EQ(view.TopLine(), 0) << "not above the first line";
  ToolTest::InjectWheel(50, 50, -100);
  ServiceDebugWindow();
  EXPECT_EQ(view.TopLine(), bottom) << "not below the last page";

  // New text brings the newest lines back into view.
  ToolTest::InjectWheel(50, 50, 3);
  ServiceDebugWindow();
  ASSERT_LT(view.TopLine(), bottom);
  AppendDebugText("more\r\n");
  ServiceDebugWindow();
  EXPECT_EQ(view.TopLine(), static_cast<int>(view.Lines().size()) - view.VisibleLines());
}

// The raised parts (the button, the scroll arrows, the thumb) have a light
// top and left edge and a dark bottom and right edge; each arrow has its
// black triangle in its middle.
TEST_F(DebugWindowTest, RaisedEdgesAndArrowTrianglesSitOnTheirParts) {
  OpenWithNumberedLines(120);
  ToolTest::Presented f;
  ASSERT_TRUE(ToolTest::LastPresent(&f));
  ASSERT_EQ(f.width, DW::kWidth);
  const DW::Rect b = DW::ButtonRect(), v = DW::VerticalBarRect(), h = DW::HorizontalBarRect();
  const int s = DW::kScrollBar;
  const struct {
    const char* what;
    int x, y;
    uint32_t color;
  } cases[] = {
      {"button: top edge, middle", b.x + b.w / 2, b.y, kLight},
      {"button: top edge, right end", b.x + b.w - 2, b.y, kLight},
      {"button: left edge", b.x, b.y + b.h / 2, kLight},
      {"button: bottom edge", b.x + b.w / 2, b.y + b.h - 1, kDark},
      {"button: right edge", b.x + b.w - 1, b.y + b.h / 2, kDark},
      {"left of the button: the label's face", b.x - 10, b.y, kFace},
      {"upper arrow: top edge", v.x + s / 2, v.y, kLight},
      {"upper arrow: face", v.x + 2, v.y + 3, kFace},
      {"upper arrow: triangle", v.x + s / 2, v.y + s / 2, kBlack},
      {"upper arrow: triangle tip", v.x + s / 2, v.y + s / 2 - 1, kBlack},
      {"lower arrow: triangle", v.x + s / 2, v.y + v.h - s / 2, kBlack},
      {"lower arrow: top edge", v.x + s / 2, v.y + v.h - s, kLight},
      {"left arrow: top edge", h.x + s / 2, h.y, kLight},
      {"left arrow: triangle", h.x + s / 2, h.y + s / 2, kBlack},
      {"left arrow: triangle tip", h.x + s / 2 - 1, h.y + s / 2, kBlack},
      {"left arrow: face", h.x + 3, h.y + 2, kFace},
      {"right arrow: triangle", h.x + h.w - s / 2, h.y + s / 2, kBlack},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.pixels[static_cast<size_t>(c.y) * f.width + c.x] & 0xFFFFFF, c.color)
        << c.what << " at (" << c.x << ", " << c.y << ")";
}

// The vertical thumb lies between the arrows in proportion to the first line
// in view: at the top just below the upper arrow, at the end just above the
// lower one, and in between in proportion.
TEST_F(DebugWindowTest, TheThumbFollowsTheFirstLineInView) {
  OpenWithNumberedLines(120);
  const DW& view = TheDebugWindow();
  const int total = static_cast<int>(view.Lines().size());
  const int visible = view.VisibleLines();
  const DW::Rect bar = DW::VerticalBarRect();
  const int track = bar.h - 2 * DW::kScrollBar;
  const int thumb = std::max(8, track * visible / total);
  ASSERT_GT(total, visible + 40);
  const struct {
    const char* what;
    int notches;  // wheel turn before the look
  } cases[] = {{"at the end", 0}, {"30 lines up", 10}, {"at the top", 100}, {"3 lines down", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.notches != 0) {
      ToolTest::InjectWheel(50, 50, c.notches);
      ServiceDebugWindow();
    }
    const int start = DW::kScrollBar + (track - thumb) * view.TopLine() / (total - visible);
    ToolTest::Presented f;
    ASSERT_TRUE(ToolTest::LastPresent(&f));
    auto pixel = [&](int y) { return f.pixels[static_cast<size_t>(bar.y + y) * f.width + bar.x + 8] & 0xFFFFFF; };
    EXPECT_EQ(pixel(start), kLight) << "the thumb's top edge at " << start;
    EXPECT_EQ(pixel(start + 1), kFace) << "the thumb's face";
    EXPECT_EQ(pixel(start + thumb - 1), kDark) << "the thumb's bottom edge";
    if (start > DW::kScrollBar) EXPECT_EQ(pixel(start - 1), kTrack) << "the track above the thumb";
    if (start + thumb < bar.h - DW::kScrollBar) EXPECT_EQ(pixel(start + thumb), kTrack) << "the track below";
  }
  EXPECT_EQ(view.TopLine(), 3);
}

// A click on a scroll bar: its arrows move by a line (or 24 pixels) up to
// their inner edge pixel; the track pages towards the click's half, its
// middle pixel counting as the far half.
TEST_F(DebugWindowTest, ClicksOnTheBarsEdgePixelsPickArrowOrPage) {
  OpenWithNumberedLines(120, std::string(300, 'W'));
  DW& view = TheDebugWindow();
  const int page = view.VisibleLines(), wide = DW::TextRect().w;
  ASSERT_LT(page, 50);
  ASSERT_GT(view.WidestLine(), 1000 + 2 * wide);
  const DW::Rect v = DW::VerticalBarRect(), h = DW::HorizontalBarRect();
  const int s = DW::kScrollBar;
  const struct {
    const char* what;
    int x, y;
    int lines, pixels;  // how far the view moves
  } cases[] = {
      {"upper arrow, its lowest pixel", v.x + 8, v.y + s - 1, -1, 0},
      {"vertical track, its first pixel", v.x + 8, v.y + s, -page, 0},
      {"vertical track, just above the middle", v.x + 8, v.y + v.h / 2 - 1, -page, 0},
      {"vertical track, its middle", v.x + 8, v.y + v.h / 2, page, 0},
      {"vertical track, its last pixel", v.x + 8, v.y + v.h - s - 1, page, 0},
      {"lower arrow, its highest pixel", v.x + 8, v.y + v.h - s, 1, 0},
      {"left arrow, its rightmost pixel", h.x + s - 1, h.y + 8, 0, -24},
      {"horizontal track, its first pixel", h.x + s, h.y + 8, 0, -wide},
      {"horizontal track, just left of the middle", h.x + h.w / 2 - 1, h.y + 8, 0, -wide},
      {"horizontal track, its middle", h.x + h.w / 2, h.y + 8, 0, wide},
      {"horizontal track, its last pixel", h.x + h.w - s - 1, h.y + 8, 0, wide},
      {"right arrow, its leftmost pixel", h.x + h.w - s, h.y + 8, 0, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // From line 60 and 1000 pixels in.
    ToolTest::InjectWheel(50, 50, 100);
    ToolTest::InjectWheel(50, 50, -20);
    ServiceDebugWindow();
    view.ScrollPixels(-100000);
    view.ScrollPixels(1000);
    ASSERT_EQ(view.TopLine(), 60);
    ASSERT_EQ(view.LeftPixels(), 1000);
    ToolTest::InjectButton(c.x, c.y, Platform::kMouseLeft, true);
    ToolTest::InjectButton(c.x, c.y, Platform::kMouseLeft, false);
    ServiceDebugWindow();
    EXPECT_EQ(view.TopLine(), 60 + c.lines);
    EXPECT_EQ(view.LeftPixels(), 1000 + c.pixels);
  }
}

TEST_F(DebugWindowTest, HorizontalScrollIsKeptAcrossRefreshesAndClampedToTheWidestLine) {
  OpenDebugWindow();
  AppendDebugText(std::string(150, 'W') + "\r\nshort\r\n");
  ServiceDebugWindow();
  const DW& view = TheDebugWindow();
  ASSERT_GT(view.WidestLine(), DW::TextRect().w);
  const DW::Rect bar = DW::HorizontalBarRect();
  Click({bar.x + bar.w - DW::kScrollBar, bar.y, DW::kScrollBar, bar.h});  // right arrow
  const int left = view.LeftPixels();
  EXPECT_GT(left, 0);
  AppendDebugText("x\r\n");
  ServiceDebugWindow();
  EXPECT_EQ(view.LeftPixels(), left);
  for (int i = 0; i < 200; ++i) TheDebugWindow().ScrollPixels(50);
  EXPECT_EQ(view.LeftPixels(), view.WidestLine() - DW::TextRect().w);
}

TEST_F(DebugWindowTest, CloseButtonOfTheWindowClosesIt) {
  OpenDebugWindow();
  ToolTest::InjectClose();
  ServiceDebugWindow();
  EXPECT_EQ(g_DebugWindowOpen, 0);
  EXPECT_FALSE(Platform::IsToolWindowOpen());
  // A closed window ignores refreshes but forgets the dirty flag.
  g_DebugWindowDirty = 1;
  RefreshDebugWindow();
  EXPECT_EQ(g_DebugWindowDirty, 0);
}

// ---- The log file ----

TEST_F(DebugWindowTest, SaveWritesOneCrLfPerLineOpensTheFileAndNotes) {
  const std::string text = "first\r\nsecond \x01\x02\x01 path\r\n\r\nlast";
  g_DebugText = text;
  SaveDebugLog();
  EXPECT_EQ(ReadFile("DebugLog.txt"), "first\r\nsecond \\ path\r\n\r\nlast");
  ASSERT_EQ(Platform::Headless::RecordedDesktopOpens().size(), 1u);
  EXPECT_EQ(std::filesystem::path(Platform::Headless::RecordedDesktopOpens()[0]),
            std::filesystem::path(folder_ + "DebugLog.txt"));
  // No game runs: no notice is shown.
  EXPECT_EQ(g_DebugText, text);

  // While the game runs the notice is shown over it, and it is a notice:
  // no "[error]" line, no report, nothing in the error log, no last error.
  // The notice reaches the debug text of the open window whose button saved
  // it.
  g_DebugWindowOpen = 1;
  g_RuntimeState.sceneState = SceneState::Running;
  SetErrorBoxInputFunction(PressAtOnce);
  g_LastErrorText.clear();
  const int64_t presented = Platform::Headless::PresentedFrameCount();
  testing::internal::CaptureStderr();
  SaveDebugLog();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string notice = "Saved the debug window's contents to DebugLog.txt";
  EXPECT_NE(err.find("[notice] " + notice), std::string::npos) << err;
  EXPECT_EQ(err.find("[error]"), std::string::npos) << err;
  EXPECT_TRUE(RecordedErrorReports().empty());
  EXPECT_FALSE(Exists("Game_ErrorLog.txt"));
  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_EQ(g_DebugText, text + notice + "\r\n");
  EXPECT_EQ(Platform::Headless::PresentedFrameCount(), presented + 1);  // the band
  EXPECT_EQ(Platform::Headless::RecordedDesktopOpens().size(), 2u);
}

// "Save log" pressed while an error band waits for the player: the log is
// written then, the report in it, and its notice waits over the band; once
// the notice is dismissed the band is drawn again and waits on.
int g_bandPolls = 0;
std::string g_logWhileWaiting;
ErrorBoxInput ClickSaveThenPress() {
  ++g_bandPolls;
  if (g_bandPolls == 1) {
    const DW::Rect b = DW::ButtonRect();
    ToolTest::InjectButton(b.x + b.w / 2, b.y + b.h / 2, Platform::kMouseLeft, true);
    ToolTest::InjectButton(b.x + b.w / 2, b.y + b.h / 2, Platform::kMouseLeft, false);
    return ErrorBoxInput{};
  }
  std::ifstream in("DebugLog.txt", std::ios::binary);
  if (in && g_logWhileWaiting.empty())
    g_logWhileWaiting.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Pressed once the log exists (or, to end the test, after many polls).
  return ErrorBoxInput{false, !g_logWhileWaiting.empty() || g_bandPolls > 50, false};
}

TEST_F(DebugWindowTest, SaveLogAnswersWhileAnErrorBandWaits) {
  OpenDebugWindow();
  g_RuntimeState.sceneState = SceneState::Running;
  g_bandPolls = 0;
  g_logWhileWaiting.clear();
  SetErrorBoxInputFunction(ClickSaveThenPress);
  const int64_t presented = Platform::Headless::PresentedFrameCount();
  testing::internal::CaptureStderr();
  ShowErrorBox(false, "the report", "its second line", "");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(g_logWhileWaiting.find("the report\r\nits second line"), std::string::npos) << g_logWhileWaiting;
  EXPECT_LE(g_bandPolls, 4) << "the band waited on after the log was saved";
  EXPECT_NE(err.find("[notice] Saved the debug window's contents"), std::string::npos) << err;
  // The band, the notice over it, the band again.
  EXPECT_EQ(Platform::Headless::PresentedFrameCount(), presented + 3);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "the report");
}

// "Save log" clicked while a report's band waits, then twice more while the
// save's notice waits: the notice is drawn over the game alone (none of the
// report's lines show through it), each click is answered while the notice
// waits (the log written and opened again, the notice said again), none is
// left for after, and once the notice is dismissed the report's band comes
// back exactly as it was drawn first.
int g_noticePolls = 0;
std::vector<Platform::Headless::Frame> g_bandFrames;
size_t g_opensWhenDismissed = 0;
ErrorBoxInput ClickSaveThriceThenPress() {
  ++g_noticePolls;
  const DW::Rect b = DW::ButtonRect();
  Platform::Headless::Frame frame;
  if (Platform::Headless::GetFrame(0, &frame)) g_bandFrames.push_back(frame);
  if (g_noticePolls == 1 || g_noticePolls == 2) {
    // The first click under the report, then two at once under the notice.
    for (int clicks = g_noticePolls; clicks > 0; --clicks) {
      ToolTest::InjectButton(b.x + b.w / 2, b.y + b.h / 2, Platform::kMouseLeft, true);
      ToolTest::InjectButton(b.x + b.w / 2, b.y + b.h / 2, Platform::kMouseLeft, false);
    }
    return ErrorBoxInput{};
  }
  if (g_noticePolls == 3) return ErrorBoxInput{};  // the two clicks are answered now
  if (g_noticePolls == 4) g_opensWhenDismissed = Platform::Headless::RecordedDesktopOpens().size();
  return ErrorBoxInput{false, true, false};  // dismisses the notice, then the report
}

TEST_F(DebugWindowTest, TheSavesNoticeIsDrawnAloneAndEveryClickIsAnswered) {
  OpenDebugWindow();
  g_RuntimeState.sceneState = SceneState::Running;
  // The game's frame under the bands: a colour the band's own cannot give.
  Platform::SetDrawTarget(Platform::kBackBuffer);
  Platform::DrawRect(0, 0, 640, 480, Platform::PackColor(200, 40, 160), true);
  g_noticePolls = 0;
  g_bandFrames.clear();
  SetErrorBoxInputFunction(ClickSaveThriceThenPress);
  const size_t opensBefore = Platform::Headless::RecordedDesktopOpens().size();
  testing::internal::CaptureStderr();
  ShowErrorBox(false, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWW");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_GE(g_bandFrames.size(), 5u);
  // Frames at the polls: the report, the notice, the notice after the two
  // clicks (twice), the report again.
  const Platform::Headless::Frame& report = g_bandFrames[0];
  const Platform::Headless::Frame& notice = g_bandFrames[1];
  EXPECT_EQ(g_opensWhenDismissed, opensBefore + 3) << "both later clicks answered while the notice waits";
  EXPECT_EQ(Platform::Headless::RecordedDesktopOpens().size(), opensBefore + 3) << "a click answered after the wait";
  size_t notices = 0;
  for (size_t at = err.find("[notice]"); at != std::string::npos; at = err.find("[notice]", at + 1)) ++notices;
  EXPECT_EQ(notices, 3u) << err;
  EXPECT_TRUE(g_bandFrames[4].pixels == report.pixels) << "the report's band comes back as it was";
  EXPECT_TRUE(g_bandFrames[3].pixels == notice.pixels) << "the notice said again is drawn alone too";

  // The notice alone over the same game frame, as a save outside any band draws it.
  Platform::DrawRect(0, 0, 640, 480, Platform::PackColor(200, 40, 160), true);
  SetErrorBoxInputFunction(PressAtOnce);
  testing::internal::CaptureStderr();
  SaveDebugLog();
  testing::internal::GetCapturedStderr();
  Platform::Headless::Frame alone;
  ASSERT_TRUE(Platform::Headless::GetFrame(0, &alone));
  EXPECT_TRUE(notice.pixels == alone.pixels) << "the report's lines show through the notice";
  EXPECT_FALSE(notice.pixels == report.pixels);
}

TEST_F(DebugWindowTest, FailedWriteStopsAfterTheWriteErrorBox) {
  std::filesystem::create_directory(folder_ + "DebugLog.txt");
  g_DebugText = "x\r\n";
  SaveDebugLog();
  EXPECT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_TRUE(Platform::Headless::RecordedDesktopOpens().empty());
  EXPECT_TRUE(RecordedErrorReports().empty());
}

TEST_F(DebugWindowTest, SaveButtonSavesOnlyWhenReleasedOverIt) {
  OpenDebugWindow();
  AppendDebugText("saved\r\n");
  ServiceDebugWindow();
  const DW::Rect b = DW::ButtonRect();
  // Pressed over the button, released elsewhere: nothing.
  ToolTest::InjectButton(b.x + 5, b.y + 5, Platform::kMouseLeft, true);
  ServiceDebugWindow();
  EXPECT_TRUE(TheDebugWindow().ButtonDown());
  ToolTest::InjectButton(10, 10, Platform::kMouseLeft, false);
  ServiceDebugWindow();
  EXPECT_FALSE(TheDebugWindow().ButtonDown());
  EXPECT_FALSE(std::filesystem::exists(folder_ + "DebugLog.txt"));
  // A right click does nothing either.
  ToolTest::InjectButton(b.x + 5, b.y + 5, Platform::kMouseRight, true);
  ToolTest::InjectButton(b.x + 5, b.y + 5, Platform::kMouseRight, false);
  ServiceDebugWindow();
  EXPECT_FALSE(std::filesystem::exists(folder_ + "DebugLog.txt"));

  Platform::SetRunInBackground(false);
  Click(b);
  EXPECT_EQ(ReadFile("DebugLog.txt"), "saved\r\n");
  EXPECT_FALSE(Platform::GetRunInBackground()) << "the background setting comes back";
}

// ---- System keys ----

class CountingServices : public SystemKeyServices {
 public:
  int reloads = 0;
  void ReloadAllGraphics() override { ++reloads; }
};

TEST_F(DebugWindowTest, InstalledHooksOpenAndCloseAndPassOtherServicesOn) {
  CountingServices shell;
  SetSystemKeyServices(&shell);
  InstallDebugTools();
  InstallDebugTools();  // twice is harmless
  SystemKeyServices& keys = SystemKeys();
  EXPECT_NE(&keys, &shell);
  EXPECT_FALSE(keys.DebugWindowOpen());
  keys.OpenDebugWindow();
  EXPECT_TRUE(keys.DebugWindowOpen());
  EXPECT_TRUE(Platform::IsToolWindowOpen());
  AppendDebugText("via keys\r\n");
  keys.ServiceDebugWindow();
  EXPECT_EQ(g_DebugWindowDirty, 0);
  keys.CloseDebugWindow();
  EXPECT_FALSE(keys.DebugWindowOpen());
  keys.ReloadAllGraphics();
  EXPECT_EQ(shell.reloads, 1);
  SetSystemKeyServices(nullptr);
}

}  // namespace
