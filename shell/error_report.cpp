/*
 * Keeps each report in a list in memory and prints its three lines to standard error. flushSaves
 * is only recorded with the report.
 */
#include "shell/error_report.h"

#include <cstdio>

namespace {
std::vector<ErrorReport> g_reports;
// ShowErrorBox does not read this flag: reports are recorded and printed whatever its value.
bool g_showsReports = false;
ErrorLocationFunction g_locationFunction = nullptr;
}  // namespace

void ShowErrorBox(bool flushSaves, const std::string& line1, const std::string& line2,
                  const std::string& line3) {
  g_reports.push_back(ErrorReport{flushSaves, line1, line2, line3});
  std::fprintf(stderr, "[error] %s\n[error] %s\n[error] %s\n", line1.c_str(), line2.c_str(),
               line3.c_str());
}

// Returns the live list, so a later report or clear can invalidate references to its elements.
const std::vector<ErrorReport>& RecordedErrorReports() { return g_reports; }
void ClearRecordedErrorReports() { g_reports.clear(); }

bool ErrorBoxShowsReports() { return g_showsReports; }
void SetErrorBoxShowsReports(bool shows) { g_showsReports = shows; }

void SetErrorLocationFunction(ErrorLocationFunction function) { g_locationFunction = function; }
std::string DescribeErrorLocation() { return g_locationFunction ? g_locationFunction() : std::string(); }
