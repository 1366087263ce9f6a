// Services of the host system: message boxes, clipboard, environment, log,
// locale, memory, documents folder, local time, opening URLs and files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// Message box buttons and results (the values the callers store).
enum class MessageBoxButtons { Ok = 0, OkCancel = 1, YesNo = 4 };
enum class MessageBoxResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// Shows a modal message box (UTF-16 text and caption). Headless: printed to
// standard error with its answer, recorded (see RecordedMessageBoxes) and
// answered at once with the first button (Ok / Yes) unless a scripted answer
// is queued. A box the window system cannot show is answered with the first
// button and printed to standard error the same way, after a line that says
// why (SetMessageBoxFailureWording).
MessageBoxResult ShowMessageBox(const std::u16string& text, const std::u16string& caption,
                                MessageBoxButtons buttons = MessageBoxButtons::Ok);

// Why a box could not be shown in a window: the platform names the kind,
// the layer that holds the catalogue words it in the game's language.
enum class MessageBoxFailure {
  None,
  NoFont,          // the runner's own box: no font to draw it with
  WindowNotMade,   // the runner's own box: its window could not be made
  WindowNotDrawn,  // the runner's own box: its window could not be drawn on
  DialogNotShown,  // the window system's dialog could not be shown
};
// The line said on standard error before the text of a box that neither the
// runner's own box (drawn) nor the window system's dialog (dialog) could
// show. Until one is set no such line is said (the box's text still is).
using MessageBoxFailureWording = std::string (*)(MessageBoxFailure drawn, MessageBoxFailure dialog);
void SetMessageBoxFailureWording(MessageBoxFailureWording wording);

// The buttons a box offers; the layer that holds the catalogue words them
// in the game's language (a Japanese game's box read "OK"/"Cancel" and
// "Yes"/"No"). Until a wording is set they read OK, Cancel, Yes and No.
enum class MessageBoxButton { Ok, Cancel, Yes, No };
using MessageBoxButtonWording = std::string (*)(MessageBoxButton button);
void SetMessageBoxButtonWording(MessageBoxButtonWording wording);

struct RecordedMessageBox {
  std::u16string text;
  std::u16string caption;
  MessageBoxButtons buttons;
};
// The message boxes shown in headless mode since the last clear: the newest
// kMaxRecordedMessageBoxes, each with its text cut as it was shown and
// printed (the record grew by every box of the run, each whole: 46 boxes of a
// 32 MiB text ran a 4 GB run out of memory).
inline constexpr size_t kMaxRecordedMessageBoxes = 64;
// UTF-16 units of a box's text that are shown, printed and recorded; the
// rest is left out behind a line that counts it, before any conversion. A
// box shows 24 lines, standard error 64 lines of 2 KB.
inline constexpr size_t kMaxBoxTextUnits = 64 * 1024;
const std::vector<RecordedMessageBox>& RecordedMessageBoxes();
void ClearRecordedMessageBoxes();
// Queues the answer the next headless message box returns.
void QueueMessageBoxAnswer(MessageBoxResult answer);

// Clipboard text (UTF-16). Empty / false when unavailable.
bool SetClipboardTextW(const std::u16string& text);
std::u16string GetClipboardTextW();

// The process environment, read only through here outside platform/.
std::optional<std::string> GetEnvironmentValue(const char* name);

// The platform log (test play): a text file beside the executable, emptied
// by the run's first line. A line that would take it past maxBytes is not
// written: one closing line says the log stopped at its limit, and later
// lines are skipped for the rest of the run.
void EnableLog(bool enabled, int64_t maxBytes = INT64_MAX);
void AppendLog(const std::string& utf8Line);
void AppendLogWide(const std::u16string& text);

// English name of the user interface language from the locale settings
// ("Japanese" for ja, "English" for en, ...).
std::string SystemLanguageName();

// Available physical memory in bytes (RUNNER_MEMORY_MB overrides it).
uint64_t AvailablePhysicalMemory();
// The memory RUNNER_MEMORY_MB states, in bytes; 0 when it states none.
uint64_t StatedPhysicalMemory();
// The memory this process holds in physical memory (its resident set, from
// /proc/self/statm), in bytes; 0 when it cannot be read.
uint64_t ProcessResidentBytes();

// The user's documents folder (XDG documents folder, else $HOME/Documents),
// UTF-8, without a trailing separator. Empty when unknown.
std::string DocumentsFolder();

struct LocalTime {
  int year, month, day, hour, minute, second, milliseconds, weekday;
};
// The local wall-clock time (a fixed time in headless mode unless
// RUNNER_LOCAL_TIME is set, so runs are repeatable).
LocalTime ReadLocalTime();
// The same clock as universal time (headless: the headless clock itself).
LocalTime ReadUtcTime();
// The calendar time `seconds` later (earlier when negative), weekday included.
LocalTime ShiftLocalTime(const LocalTime& time, int64_t seconds);

// Opens a URL or a file with the desktop's opener (an argument vector, never
// a shell string). False when no opener could be started.
bool OpenWithDesktop(const std::string& urlOrPath);

// Starts this program again, detached, with these arguments (an argument
// vector, never a shell string). Headless: recorded and reported on standard
// error instead. False when it could not be started.
bool StartProgramAgain(const std::vector<std::string>& arguments);

}  // namespace Platform
