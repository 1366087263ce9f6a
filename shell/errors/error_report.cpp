/*
 * Keeps a bounded list of error reports and, while the game runs with no reload pending, shows
 * each new one in a band over the picture and blocks until it is dismissed. A report is recorded
 * first, then written to the log, drawn, added to the debug text and waited on. The wait reads its
 * input through a replaceable function, so tests can answer it without a player. If the window
 * closes at any point, the scene state becomes Quit and the frame loop ends the game.
 */
#include "shell/errors/error_report.h"

#include <cstdio>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/saves/save_manager.h"
#include "interpreter/event_context.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/graphic_cache.h"
#include "presentation/runtime_state.h"
#include "presentation/system_state.h"
#include "shell/debug/debug_window.h"
#include "shell/game_globals.h"
#include "shell/input/input_manager.h"
#include "shell/path_utils.h"
#include "shell/input/system_keys.h"
#include "shell/text/text_encoding.h"

// Holds the last report that got as far as being drawn, its three lines joined by line feeds; a
// report that meets a closing window leaves it as it was.
std::string g_LastErrorText;
std::string g_DebugText;

namespace {
std::vector<ErrorReport> g_reports;
ErrorLocationFunction g_locationFunction = nullptr;

constexpr const char* kErrorLogName = "Game_ErrorLog.txt";
constexpr const char* kSeparator = "--------------------";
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
// Not null: SetErrorBoxInputFunction turns a null into PollInputManager, so the wait loop calls it
// unchecked.
ErrorBoxInputFunction g_inputFunction = PollInputManager;

std::string ErrorLogPath() { return Platform::ResolvePathForCreate(GetExeFolder() + kErrorLogName); }

// Strips the folder at the very start of a line and nowhere else: with the folder /games/a/,
// "/games/a/Data/x.png" becomes "Data/x.png", while a path later in a sentence stays whole.
std::string WithoutExeFolder(const std::string& line) {
  if (!g_ExeFolder.empty() && line.compare(0, g_ExeFolder.size(), g_ExeFolder) == 0)
    return line.substr(g_ExeFolder.size());
  return line;
}

// Draws a line at y, or cut in two at y and y + 10 when it is as wide as
// the screen.
void DrawReportLine(const std::string& line, int y, bool mayBreak) {
  const uint32_t white = Platform::PackColor(255, 255, 255);
  // The width depends on the default font, so SelectSystemFont has to run before this.
  if (mayBreak && Platform::MeasureTextWidthDefault(line) >= g_ScreenWidth) {
    size_t cut = ErrorLineSplitPoint(line);
    Platform::DrawTextDefault(10, y, line.substr(0, cut), white, 0);
    Platform::DrawTextDefault(10, y + 10, line.substr(cut), white, 0);
  } else {
    Platform::DrawTextDefault(10, y, line, white, 0);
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
}  // namespace

// Halves by bytes, then steps back over UTF-8 continuation bytes so that no character is torn.
// Three characters of 3 bytes each give 9 / 2 = 4, which lies inside the second, so the cut moves
// to 3. An empty line gives 0.
size_t ErrorLineSplitPoint(const std::string& line) {
  size_t cut = line.size() / 2;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

bool ErrorBoxShowsReports() {
  return g_RuntimeState.sceneState == SceneState::Running && !g_RuntimeState.reloadPending;
}

void SetErrorBoxShowsReports(bool shows) {
  g_RuntimeState.sceneState = shows ? SceneState::Running : SceneState::ReturnToTitle;
  if (shows) g_RuntimeState.reloadPending = 0;
  g_inputFunction = shows ? [] { return ErrorBoxInput{false, true, true}; } : PollInputManager;
}

void SetErrorBoxInputFunction(ErrorBoxInputFunction function) {
  g_inputFunction = function ? function : PollInputManager;
}

void ShowErrorBox(bool flushSaves, const std::string& line1, const std::string& line2,
                  const std::string& line3) {
  // Only the newest reports are kept: a game that reports every frame must
  // not grow the list for as long as it runs.
  if (g_reports.size() >= kMaxRecordedReports)
    g_reports.erase(g_reports.begin(), g_reports.begin() + (g_reports.size() - kMaxRecordedReports + 1));
  // The erase above makes room for exactly this entry: with the list at its limit, size - limit +
  // 1 is 1.
  g_reports.push_back(ErrorReport{flushSaves, line1, line2, line3, false});
  // Outside the running game the report stays in the list with shown false, and nothing is logged
  // or drawn.
  if (!ErrorBoxShowsReports()) return;
  g_reports.back().shown = true;
  std::fprintf(stderr, "[error] %s\n[error] %s\n[error] %s\n", line1.c_str(), line2.c_str(), line3.c_str());

  if (g_MaskScreen.active == 1) Platform::EnableMaskLayer(false);
  // Flushed ahead of the closing check, so the paths that quit have done it too.
  if (flushSaves) FlushPendingSaves();
  // The log, the band and the debug text get the shortened lines; the recorded report and standard
  // error keep the full ones.
  const std::string lines[3] = {WithoutExeFolder(line1), WithoutExeFolder(line2), WithoutExeFolder(line3)};
  // Logged before the closing check, so a report raised during shutdown still reaches the file. A
  // log that cannot be opened does not stop the box.
  for (const std::string& l : lines) AppendErrorLog(l.c_str());
  AppendErrorLog(kSeparator);
  if (Platform::IsClosing() || g_RuntimeState.sceneState == SceneState::Quit) {
    QuitFromBox();
    return;
  }

  SelectSystemFont();
  Platform::SetBlendMode(Platform::kBlendAlpha, 240);
  Platform::DrawRect(0, 192, g_ScreenWidth, 288, Platform::PackColor(0, 50, 0), true);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::SetDrawTint(255, 255, 255);
  // The first line may use rows 200 and 210, the second 234 and 244; the third keeps to one row at
  // 260, inside the band that ends at 288.
  DrawReportLine(lines[0], 200, true);
  DrawReportLine(lines[1], 234, true);
  DrawReportLine(lines[2], 260, false);
  // The frame loop stands still during the wait, so the band has to be presented here to be seen.
  Platform::PresentFrame();

  g_LastErrorText = lines[0] + "\n" + lines[1] + "\n" + lines[2];
  std::string location = " -->[";
  if (g_CurrentEventId != -1) location += FormatCatalogText("MapEv %d/", g_CurrentEventId);
  if (g_CurrentCommonEventId != -1) location += FormatCatalogText(TranslateText("ｺﾓﾝ%d/"), g_CurrentCommonEventId);
  location += FormatCatalogText(TranslateText("%d行]"), g_CurrentLine);
  AppendDebugText(lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + location + "\r\n");
  // Test play shows the report and its event location in the debug window
  // while the box waits, not only after the player closed it.
  RefreshDebugWindow();

  if (PumpTwice()) {
    QuitFromBox();
    return;
  }
  // A button already down when the box opens gives no fresh press, so holding closes it instead:
  // the eleventh held poll in a row makes the count 11 > 10, after ten waits of 16 ms. One poll
  // without the button starts the count again.
  int heldPolls = 0;
  for (;;) {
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
    if (PumpTwice()) {
      QuitFromBox();
      return;
    }
  }
  Platform::SetDefaultFontSize(g_SystemState.DefaultFontSize());
}

// Refers to the live list: the next ShowErrorBox may move or erase its entries, so copy what must
// outlast it.
const std::vector<ErrorReport>& RecordedErrorReports() { return g_reports; }
void ClearRecordedErrorReports() { g_reports.clear(); }

void SetErrorLocationFunction(ErrorLocationFunction function) { g_locationFunction = function; }
std::string DescribeErrorLocation() { return g_locationFunction ? g_locationFunction() : std::string(); }

// Opens and closes the file for each line, so nothing stays buffered between reports. Binary mode
// keeps the written "\r\n" as it is; a null line writes just the line end. False means the file
// could not be opened or its closing failed.
bool AppendErrorLog(const char* line) {
  std::string path = ErrorLogPath();
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
  if (!file) return false;
  std::fputs(line ? line : "", file);
  std::fputs("\r\n", file);
  bool ok = std::fclose(file) == 0;
  // The open may have created the file, which a cached folder listing would not show.
  Platform::InvalidateFolderCache();
  return ok;
}

// Returns true whether or not there was a log to delete.
bool DeleteErrorLog() {
  std::string path = Platform::ResolveExistingPath(GetExeFolder() + kErrorLogName);
  if (!path.empty()) {
    std::remove(path.c_str());
    Platform::InvalidateFolderCache();
  }
  return true;
}

void SelectSystemFont() {
  Platform::SetDefaultFontFace(TranslateText("Meiryo"));
  Platform::SetDefaultFontSize(11);
  Platform::SetDefaultFontStyle(2);
  Platform::SetDefaultFontWeight(5);
}
