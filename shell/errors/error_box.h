// The error box: the program's presenter of the error reporter. A shown
// report is drawn in a translucent band over the game, appended to the error
// log and the debug text, and the game waits for the player (see
// services/error_report.h).
#pragma once

#include <string>

// A notice of the program's own, not an error (test play's "Save log"): drawn
// in the same band over the running game, which waits for the player as for
// a report, and added to the debug text; printed on standard error as
// "[notice]", kept out of the error log and the last error text. Silent
// unless the game runs, as reports are.
void ShowNoticeBand(const std::string& line);

// Installs the box into the error reporter, and the catalogue's wording of
// the platform's lines (a box no window could show, the platform's notices)
// (start-up; the test helpers below install it too).
void InstallErrorBox();

// For tests of code that reports: true puts the runtime state into Running
// with no reload pending and has every shown report acknowledged at once
// (the box polls once and closes); false goes back to ReturnToTitle (the
// state of the start-up) and to polling the input manager.
void SetErrorBoxShowsReports(bool shows);

// The input the error box waits on: polled once per wait step. The input
// manager serves it; tests may install their own.
struct ErrorBoxInput {
  bool systemKeyHeld = false;  // F11 or F12 held
  bool freshPress = false;     // decide or left mouse newly pressed
  bool held = false;           // decide or left mouse held
};
using ErrorBoxInputFunction = ErrorBoxInput (*)();
void SetErrorBoxInputFunction(ErrorBoxInputFunction function);

// The platform's default font becomes the system face at size 11.
void SelectSystemFont();
