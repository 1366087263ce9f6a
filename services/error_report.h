// The reporter of errors and warnings of the running game, and the error
// log "Game_ErrorLog.txt" beside the executable. The program installs the
// error box that shows a report (shell/errors/error_box.h); without it every
// report is recorded and dropped.
//
// ShowErrorBox is silent unless the game runs (SceneState Running and no
// data reload pending). A shown report is appended to the error log with a
// separator line (up to the log's budget), drawn in a translucent band over
// the game, appended to the debug text with its event location while the
// debug window is open, kept as the last error text, and
// the game waits until the player presses the decide key or the left mouse
// button (or holds it for 11 polls); closing the window while it waits
// quits the game.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

// Reports one error of the running game: three UTF-8 lines, any of them may
// be empty. flushSaves asks for pending save writes to be flushed first.
void ShowErrorBox(bool flushSaves, const std::string& line1, const std::string& line2,
                  const std::string& line3);

// The same report, preceded by one line that says what the program knows of
// its real cause where the catalogue's text speaks of another system (the
// file and the decoder's reason, the rule a refused path broke): while the
// report is shown, the line goes to standard error and to the error log just
// before the report's own lines, and the box shows it under them.
void ShowErrorBoxWithCause(const std::string& cause, bool flushSaves, const std::string& line1,
                           const std::string& line2, const std::string& line3);

// That cause line alone, where the error box shows no reports (the start-up,
// and the message boxes that stand in for the error box): "runner: " and the
// line on standard error, and the line in the error log, both printable.
void SayCauseLine(const std::string& line);

// The line said before the text of a message box that could be shown in no
// window (Platform::SetMessageBoxFailureWording): why the runner's own box
// and the window system's dialog failed, in the game's language.
std::string WordMessageBoxFailure(Platform::MessageBoxFailure drawn, Platform::MessageBoxFailure dialog);

// The reports given to ShowErrorBox since the last clear, oldest first,
// whether they were shown or dropped (shown tells which): the newest
// kMaxRecordedReports of them, each line cut as it is printed
// (Platform::ShortenedText).
inline constexpr size_t kMaxRecordedReports = 256;
struct ErrorReport {
  bool flushSaves = false;
  std::string line1, line2, line3;
  bool shown = false;
  std::string cause;  // the line of ShowErrorBoxWithCause, empty for ShowErrorBox
};
const std::vector<ErrorReport>& RecordedErrorReports();
void ClearRecordedErrorReports();

// While a ReportGathering lives, the reports given to ShowErrorBox are
// gathered instead of recorded and shown: the first is kept, the others only
// counted. A command that works through a range of targets gathers the
// reports of its targets and gives one for the whole range (a range over a
// million refused targets reported a million times). Gatherings nest: the
// innermost one gathers.
class ReportGathering {
 public:
  ReportGathering();
  ~ReportGathering();
  ReportGathering(const ReportGathering&) = delete;
  ReportGathering& operator=(const ReportGathering&) = delete;
  // The reports gathered so far, and the first of them.
  size_t Count() const { return count_; }
  const ErrorReport& First() const { return first_; }
  // Counts reports that were certain without being given (the same report
  // for each target of a run that is passed over at once).
  void AddCount(size_t reports) { count_ += reports; }
  // Called by the reporter.
  void Gather(const ErrorReport& report);

 private:
  ReportGathering* outer_;
  ErrorReport first_;
  size_t count_ = 0;
};
// True when a gathering already holds its first report, so that a report
// given now would only be counted: it is counted, and the reporter spares
// making its texts (a range over a million targets made a million report
// texts only to count them).
bool GatheredReportCounted();
// Shows what a gathering took, after it ended, as one report: the first,
// its third line telling how many there were when more than one. Nothing
// when none.
void ShowGatheredReports(const ErrorReport& first, size_t count);
// Runs work (given the gathering) with its reports gathered, then shows
// them as one (ShowGatheredReports).
template <typename Work>
void ReportOnceFor(Work work) {
  size_t count = 0;
  ErrorReport first;
  {
    ReportGathering gathering;
    work(gathering);
    count = gathering.Count();
    first = gathering.First();
  }
  ShowGatheredReports(first, count);
}

// True when a report given to ShowErrorBox is shown to the player (the game
// is running and no reload is pending). While it is false, reports are
// dropped by the error box, and fatal paths must show a message box instead.
bool ErrorBoxShowsReports();

// What shows a report: the program installs it at start-up. showsReports
// answers ErrorBoxShowsReports (false while none is installed); show gets
// a report that is to be shown, already recorded and printed on stderr, with
// its cause line (empty when it has none), which it shows under the report.
struct ErrorBoxPresenter {
  bool (*showsReports)() = nullptr;
  void (*show)(const std::string& cause, bool flushSaves, const std::string& line1, const std::string& line2,
               const std::string& line3) = nullptr;
};
void SetErrorBoxPresenter(const ErrorBoxPresenter& presenter);

// The event location that error reports name (map event or common event and
// line). The event interpreter installs the function that builds it; without
// one the location is empty.
using ErrorLocationFunction = std::string (*)();
void SetErrorLocationFunction(ErrorLocationFunction function);
std::string DescribeErrorLocation();

// The last shown report: line 1, "\n", line 2, "\n", line 3 (system string 54).
extern std::string g_LastErrorText;

// A line of a report as it is printed and logged: line ends at its end
// dropped, control bytes and invalid UTF-8 written out, a long line cut
// (Platform::PrintableText).
std::string PrintableReportLine(std::string_view line);

// Appends one line and CR LF to "Game_ErrorLog.txt" in the executable's
// folder, as PrintableReportLine prints it. When the log cannot be opened the line is skipped (the log is
// never deleted here) and false is returned. A line that would take the log
// past its budget (ResourceBudgets::errorLogBytes) is not written: one
// closing line says the log stopped at its limit, and every later line is
// skipped (false) until DeleteErrorLog clears the log (the bound's
// accounting is Platform::BoundedLog's, as the test-play log's). While the
// start's lines are held (below) the line is held instead.
bool AppendErrorLog(const char* line);
// Removes "Game_ErrorLog.txt". Always true.
bool DeleteErrorLog();
// Whether "Game_ErrorLog.txt" is there (a log of an earlier run).
bool ErrorLogPresent();

// The log holds the errors of one run. A start says cause lines and shows
// boxes before it clears the last run's log, and may end before it gets
// there (no game data, no display): those lines are held, not appended to
// the last run's log (whose bound then dropped them, and added a closing
// line at each start). The start holds them from its first step on; the
// step that clears the last run's log writes them to the new one, as does
// an early end in a game's folder; an early end where no game was found
// drops them, so the folder gets no file (standard error and the boxes say
// them). At most kMaxHeldErrorLogLines are held.
inline constexpr size_t kMaxHeldErrorLogLines = 512;
void HoldErrorLogLines();
bool ErrorLogLinesHeld();
// Clears the last run's log (DeleteErrorLog), writes the held lines to the
// new one and ends the holding.
void BeginErrorLogOfRun();
// Forgets the held lines and ends the holding: nothing is written.
void DropHeldErrorLogLines();

// A message box that tells of an error where the error box shows no
// reports (the start-up, a fatal data file, a failed write): its caption and
// text go to the error log before it shows, so that the player has the box
// to quote once it is answered (Platform::ShowMessageBox prints it and the
// answer on standard error). The first log line is "[caption] " and the
// text's first line; each further line of the text is a line of its own.
// A cause line, when given, says what the program knows of the real cause
// (the box's text may speak of another system): it is said as SayCauseLine
// says it, before the box, and the box shows it under its text after an
// empty line, so a player in a window sees it too.
Platform::MessageBoxResult ShowErrorMessageBox(const std::u16string& text, const std::u16string& caption,
                                               Platform::MessageBoxButtons buttons = Platform::MessageBoxButtons::Ok,
                                               const std::string& cause = "");

// Where a line of byteLength bytes is cut in two: half its length, moved
// back to the start of a UTF-8 character.
size_t ErrorLineSplitPoint(std::string_view line);
