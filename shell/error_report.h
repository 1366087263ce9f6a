// The reporter of errors and warnings of the running game.
//
// This is the small form the data loaders need now: every report is kept in a
// list that tests (and the later error box) can read, and written to standard
// error. The full error box (log file, band over the game, waiting for a key)
// replaces the body of ShowErrorBox; its declaration stays.
#pragma once

#include <string>
#include <vector>

// Reports one error of the running game: three UTF-8 lines, any of them may
// be empty. flushSaves asks for pending save writes to be flushed first.
void ShowErrorBox(bool flushSaves, const std::string& line1, const std::string& line2,
                  const std::string& line3);

struct ErrorReport {
  bool flushSaves = false;
  std::string line1, line2, line3;
};
// Every report since the last clear, oldest first.
const std::vector<ErrorReport>& RecordedErrorReports();
void ClearRecordedErrorReports();

// True when a report given to ShowErrorBox is shown to the player (the game
// is running and no reload is pending). While it is false, reports are
// dropped by the error box, and fatal paths must show a message box instead.
// Without the running game loop this is false.
bool ErrorBoxShowsReports();
void SetErrorBoxShowsReports(bool shows);

// The event location that error reports name (map event or common event and
// line). The event interpreter installs the function that builds it; without
// one the location is empty.
using ErrorLocationFunction = std::string (*)();
void SetErrorLocationFunction(ErrorLocationFunction function);
std::string DescribeErrorLocation();
