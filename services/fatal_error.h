// The fatal path of start-up and data-file failures: the program does not
// exit on the spot; it asks for the orderly shutdown with an exit code, which
// the main loop carries out.
#pragma once

#include <string>

#include "platform/files.h"

// Asks for the orderly shutdown with this exit code. The first request wins.
void RequestFatalShutdown(int exitCode);
bool FatalShutdownRequested();
// The exit code of the request, 0 when none was made.
int FatalShutdownExitCode();
// Forgets a request (tests, and a shell that starts over).
void ClearFatalShutdownRequest();

// The orderly end of the program (pending saves written, settings saved,
// everything released). The program installs it at start-up; it never
// returns. Lower layers end the game through EndGameInOrder.
using ShutdownFunction = void (*)();
void SetShutdownFunction(ShutdownFunction function);
// Runs the installed shutdown; without one (nothing above the services
// runs) the process ends on the spot.
[[noreturn]] void EndGameInOrder();

// A data file failed its check or is damaged: renames it to "<path>.broken"
// (MoveFileAside: only the file that was read, whose stamp is readFrom;
// abandoned when the file cannot be renamed, as inside an archive), reports
// it through the error box, shows it in a message box while the error box
// does not show reports, and asks for the shutdown with exit code 1.
// utf8Path is the path the file was opened with; the report names the file
// as it is spelled on disk, and its new name; a file that kept its name is
// said to stop the load, not to be renamed.
void ReportDamagedDataFile(const std::string& utf8Path, const Platform::FileStamp& readFrom);

// A data file failed its check while scrambler values of the settings file
// were in force (settingsLine names them): the values, not the file, may be
// at fault, so the file keeps its name. Reported as
// ReportDamagedDataFile reports, with settingsLine in the cause line before
// the report; asks for the shutdown with exit code 1.
void ReportDataFileFailingUnderSettings(const std::string& utf8Path, const std::string& settingsLine);

// A data file larger than its size budget: that is no sign of damage, so
// the file keeps its name. Reports that the file is too large to read
// through the error box (and a message box while the error box does not
// show reports) and asks for the shutdown with exit code 1. When a stated
// machine's lower budget refused it (`forTheMemoryStated`), the cause line
// says so (TooLargeForStatedMemory).
void ReportTooLargeDataFile(const std::string& utf8Path, bool forTheMemoryStated = false);

// The name the damaged file got, empty when it was not renamed (tests).
const std::string& LastBrokenFileName();
