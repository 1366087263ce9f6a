// The error box: reports and notices drawn in a band over the game, waiting for the player.
#include "shell/errors/error_box.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/runtime_state.h"
#include "gamedata/saves/save_manager.h"
#include "input/input_manager.h"
#include "interpreter/event_context.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/notices.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/graphic_cache.h"
#include "presentation/system_state.h"
#include "services/debug_text.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/platform_notices.h"
#include "shell/debug/debug_window.h"
#include "shell/errors/cause_rows.h"
#include "shell/system_keys.h"

namespace {

constexpr const char* kSeparator = "--------------------";
// The band's rows, fixed in pixels whatever the screen's height, and how
// far past them a line's glyphs may reach.
constexpr int kBandTop = 192, kBandBottom = 288, kBandMargin = 16;
// The cause line's first row, the step to a line's second row, the left
// edge of the text, and the room a broken cause leaves at the right edge.
constexpr int kCauseTop = 274, kRowStep = 10, kTextLeft = 10, kRightMargin = 4;
// Consecutive polls with the button held after which the box closes.
constexpr int kHeldPollsToClose = 10;

ErrorBoxInput PollInputManager() {
  g_Input.Poll();
  ErrorBoxInput in;
  in.systemKeyHeld = g_Input.f11Held || g_Input.f12Held;
  in.freshPress = g_Input.buttonPressed[0] || g_Input.mousePressed[0];
  in.held = g_Input.buttons[0] || g_Input.mouseNow[0];
  return in;
}
ErrorBoxInputFunction g_inputFunction = PollInputManager;

// A view of the line's end, so still ended by its zero byte: a report's
// lines are logged, drawn and joined from their views, each copied once.
std::string_view WithoutExeFolder(const std::string& line) {
  if (!g_ExeFolder.empty() && line.compare(0, g_ExeFolder.size(), g_ExeFolder) == 0)
    return std::string_view(line).substr(g_ExeFolder.size());
  return line;
}

// The lines with `between` after the first two, copied once into `joined`
// (into the room it has: a fresh copy of megabytes is mostly page faults).
void JoinLines(const std::string_view (&lines)[3], std::string_view between, std::string* joined) {
  joined->clear();
  joined->reserve(lines[0].size() + lines[1].size() + lines[2].size() + 2 * between.size());
  joined->append(lines[0]).append(between).append(lines[1]).append(between).append(lines[2]);
}

// Draws a line at y, or cut in two at y and y + 10 when it is as wide as
// the screen. Only what can show is measured and laid out: a line naming a
// file of 4 MiB took seconds to lay out whole, twice, and was then drawn as
// nothing.
void DrawReportLine(std::string_view text, int y, bool mayBreak,
                    uint32_t color = Platform::PackColor(255, 255, 255)) {
  if (mayBreak && Platform::TextReachesWidthDefault(text, g_ScreenWidth)) {
    size_t cut = ErrorLineSplitPoint(text);
    Platform::DrawShownTextDefault(10, y, text.substr(0, cut), color, 0);
    Platform::DrawShownTextDefault(10, y + 10, text.substr(cut), color, 0);
  } else {
    Platform::DrawShownTextDefault(10, y, text, color, 0);
  }
}

// The cause line's rows as the band shows them (the band's font selected):
// its paths relative to the game folder, broken where wider than the screen.
std::vector<std::string> BandCauseRows(std::string_view cause) {
  const int width = g_ScreenWidth - kTextLeft - kRightMargin;
  // As many rows as reach down to the screen's bottom.
  const size_t maxRows = static_cast<size_t>(std::max(1, (g_ScreenHeight - kCauseTop) / kRowStep));
  return GameCauseRows(
      cause, [width](std::string_view row) { return !Platform::TextReachesWidthDefault(row, width); }, maxRows);
}

// The cause in the band's last row, in pale yellow, and its rest, where it
// is broken, in the rows below (the band then reaches that much lower).
void DrawCauseRows(const std::vector<std::string>& rows) {
  int y = kCauseTop;
  for (const std::string& row : rows) {
    Platform::DrawShownTextDefault(kTextLeft, y, row, Platform::PackColor(255, 255, 160), 0);
    y += kRowStep;
  }
}

// Two pumps; true when the second reports the end of the window.
bool PumpTwice() {
  Platform::PumpMessages();
  return Platform::PumpMessages() != 0;
}

void QuitFromBox() {
  g_StepCounter = kStepCounterLimit;
  g_RuntimeState.sceneState = SceneState::Quit;
}

bool ShowsReports() {
  return g_RuntimeState.sceneState == SceneState::Running && !g_RuntimeState.reloadPending;
}

// Bands drawn so far: a wait sees from it that a band was drawn over its own.
int g_bandsDrawn = 0;

// The screen as it was before the first band of a wait was drawn. Each band
// is drawn over it, not over the band before: a notice over a waiting report
// showed the report's lines through its own, and the report came back over
// the notice's remains. When the outermost wait ends the screen is put back
// as it was, so the next report of the same frame is drawn over the game's
// picture too, not over this band (whose lines showed through the next).
// The platform keeps the copy between waits, outside the game's images: a
// blank screen-sized image made for each report cost a refusal loop a third
// of its reports a second. Only the band's rows are kept (with a margin for
// glyphs that reach past a line's height): nothing else is drawn there.
bool g_underBandsHeld = false;  // the kept copy is the screen of the current wait
int g_bandWaits = 0;
int g_firstBandOfWait = 0;  // g_bandsDrawn when the outermost wait began

// While one lives, the bands drawn are drawn over the screen as it was when
// the outermost one began, and that screen comes back when it ends.
class BandWait {
 public:
  BandWait() {
    if (g_bandWaits++ > 0) return;
    g_firstBandOfWait = g_bandsDrawn;
    // Down to the screen's bottom: a long cause's rows make the band reach
    // lower than its own rows.
    g_underBandsHeld = Platform::KeepTargetRows(kBandTop - kBandMargin, g_ScreenHeight);
  }
  ~BandWait() {
    if (--g_bandWaits > 0 || !g_underBandsHeld) return;
    g_underBandsHeld = false;
    // Not presented: the band stays in the window until the game's next
    // frame, which is drawn over the game's own picture.
    Platform::RestoreTargetRows();
  }
  BandWait(const BandWait&) = delete;
  BandWait& operator=(const BandWait&) = delete;
};

// A notice waiting for the player: a notice given meanwhile (another click
// on "Save log") is said and drawn in its place without a second wait.
bool g_noticeWaits = false;

// The band: the report's three lines, and under them in another colour the
// line that says what the program knows of the real cause, where there is
// one (the report's text may speak of another system: a player in a window
// saw only that text, the cause went to standard error and the log). The
// cause line takes the band's last row, below the third line, its paths
// relative to the game folder; where still too wide it is broken onto the
// rows it needs, and the band reaches as many rows lower.
void DrawBand(const std::string_view (&lines)[3], std::string_view cause) {
  // The first band of a wait is drawn on the screen it copied; a later one
  // over that copy.
  if (g_bandsDrawn++ > g_firstBandOfWait && g_underBandsHeld) Platform::RestoreTargetRows();
  if (g_MaskScreen.active == 1) Platform::EnableMaskLayer(false);
  SelectSystemFont();
  const std::vector<std::string> causeRows = BandCauseRows(cause);
  const int bandBottom = kBandBottom + static_cast<int>(causeRows.size() > 1 ? causeRows.size() - 1 : 0) * kRowStep;
  Platform::SetBlendMode(Platform::kBlendAlpha, 240);
  Platform::DrawRect(0, kBandTop, g_ScreenWidth, bandBottom, Platform::PackColor(0, 50, 0), true);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::SetDrawTint(255, 255, 255);
  DrawReportLine(lines[0], 200, true);
  DrawReportLine(lines[1], 234, true);
  DrawReportLine(lines[2], 260, false);
  DrawCauseRows(causeRows);
  Platform::PresentFrame();
}

// Waits until the player presses the decide key or the left button; true
// when the window closed meanwhile. Test play's debug window keeps answering
// while a band waits (its "Save log" did nothing until the band was
// dismissed); a band one of its buttons drew over this one is drawn over
// again once it closes. Scripted input goes on by the clock meanwhile, so a
// script need not hit the band's exact frame.
bool WaitForPlayer(const std::string_view (&lines)[3], std::string_view cause) {
  Platform::BeginWaitWithoutFrames();
  bool closed = PumpTwice();
  int heldPolls = 0;
  while (!closed) {
    const int drawn = g_bandsDrawn;
    ServiceDebugWindow();
    if (g_bandsDrawn != drawn) DrawBand(lines, cause);
    ErrorBoxInput in = g_inputFunction();
    if (in.systemKeyHeld) {
      HandleSystemKeys();
      break;
    }
    if (in.freshPress) break;
    if (in.held) {
      if (++heldPolls > kHeldPollsToClose) break;
    } else {
      heldPolls = 0;
    }
    Platform::WaitMilliseconds(16);
    closed = PumpTwice();
  }
  Platform::EndWaitWithoutFrames();
  return closed;
}

void ShowReport(const std::string& causeLine, bool flushSaves, const std::string& line1, const std::string& line2,
                const std::string& line3) {
  if (flushSaves) FlushPendingSaves();
  const std::string_view lines[3] = {WithoutExeFolder(line1), WithoutExeFolder(line2), WithoutExeFolder(line3)};
  const std::string_view cause = WithoutExeFolder(causeLine);
  for (const std::string_view l : lines) AppendErrorLog(l.data());
  AppendErrorLog(kSeparator);
  if (Platform::IsClosing() || g_RuntimeState.sceneState == SceneState::Quit) {
    QuitFromBox();
    return;
  }

  BandWait wait;
  DrawBand(lines, cause);
  JoinLines(lines, "\n", &g_LastErrorText);
  std::string location = " -->[";
  if (g_CurrentEventId != -1) location += FormatCatalogText("MapEv %d/", g_CurrentEventId);
  if (g_CurrentCommonEventId != -1) location += FormatCatalogText(TranslateText("ｺﾓﾝ%d/"), g_CurrentCommonEventId);
  location += FormatCatalogText(TranslateText("%d行]"), g_CurrentLine);
  // Only while the window is open: opening it empties the text, so what a
  // closed window was given was never shown, and outside test play it grew
  // by every report for as long as the game ran.
  if (g_DebugWindowOpen == 1) {
    std::string entry;
    JoinLines(lines, "\r\n", &entry);
    entry.append(location).append("\r\n");
    // The cause under the report, as the band shows it (and so in the
    // window's list and in the saved log).
    if (!cause.empty()) entry.append(cause).append("\r\n");
    AppendDebugTextIfOpen(entry);
  }
  // Test play shows the report and its event location in the debug window
  // while the box waits, not only after the player closed it.
  RefreshDebugWindow();

  if (WaitForPlayer(lines, cause)) {
    QuitFromBox();
    return;
  }
  Platform::SetDefaultFontSize(g_SystemState.DefaultFontSize());
}
}  // namespace

void ShowNoticeBand(const std::string& line) {
  if (!ShowsReports()) return;
  std::fprintf(stderr, "[notice] %s\n", PrintableReportLine(line).c_str());
  FlushPendingSaves();
  if (Platform::IsClosing()) {
    QuitFromBox();
    return;
  }
  const std::string_view lines[3] = {line, "", ""};
  BandWait wait;
  DrawBand(lines, {});
  AppendDebugTextIfOpen(line + "\r\n");
  RefreshDebugWindow();
  if (g_noticeWaits) return;
  g_noticeWaits = true;
  const bool closed = WaitForPlayer(lines, {});
  g_noticeWaits = false;
  if (closed) {
    QuitFromBox();
    return;
  }
  Platform::SetDefaultFontSize(g_SystemState.DefaultFontSize());
}

void InstallErrorBox() {
  SetErrorBoxPresenter(ErrorBoxPresenter{ShowsReports, ShowReport});
  Platform::SetMessageBoxFailureWording(WordMessageBoxFailure);
  Platform::SetNoticeWording(WordPlatformNotice);
  Platform::SetMessageBoxButtonWording(WordMessageBoxButton);
}

void SetErrorBoxShowsReports(bool shows) {
  InstallErrorBox();
  g_RuntimeState.sceneState = shows ? SceneState::Running : SceneState::ReturnToTitle;
  if (shows) g_RuntimeState.reloadPending = 0;
  g_inputFunction = shows ? [] { return ErrorBoxInput{false, true, true}; } : PollInputManager;
}

void SetErrorBoxInputFunction(ErrorBoxInputFunction function) {
  InstallErrorBox();
  g_inputFunction = function ? function : PollInputManager;
}

void SelectSystemFont() {
  Platform::SetDefaultFontFace(TranslateText("Meiryo"));
  Platform::SetDefaultFontSize(11);
  Platform::SetDefaultFontStyle(2);
  Platform::SetDefaultFontWeight(5);
}
