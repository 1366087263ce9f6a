// Services of the host system.
#include "platform/system.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/bounded_log.h"
#include "platform/host/host_state.h"
#include "platform/host/sdl_backend.h"
#include "platform/host/system_info.h"
#include "platform/encoding.h"
#include "platform/printable_text.h"
#include "platform/timing.h"

namespace Platform {

using Host::EnsureChosen;
using Host::HostState;
using Host::State;

namespace {

const char* ButtonsText(MessageBoxButtons buttons) {
  switch (buttons) {
    case MessageBoxButtons::OkCancel: return "OK/Cancel";
    case MessageBoxButtons::YesNo: return "Yes/No";
    default: return "OK";
  }
}

const char* AnswerText(MessageBoxResult answer) {
  switch (answer) {
    case MessageBoxResult::Cancel: return "Cancel";
    case MessageBoxResult::Yes: return "Yes";
    case MessageBoxResult::No: return "No";
    default: return "OK";
  }
}

MessageBoxFailureWording g_boxFailureWording = nullptr;
MessageBoxButtonWording g_boxButtonWording = nullptr;

// A box on standard error: the first line with the caption, the kind and
// the answer, each further line of the text under a prefix of its own. The
// program's boxes break their lines with "\r\n", "\n" or "\r"; whatever
// else a line holds is written out, so a name in the text never starts a line.
// A text of a million short lines prints the first kMaxPrintedBoxLines.
constexpr int kMaxPrintedBoxLines = 64;

void PrintMessageBox(const std::string& caption8, MessageBoxButtons buttons, MessageBoxResult answer,
                     const std::string& text8, bool endSignalAnswered = false) {
  std::string_view rest = text8;
  bool first = true;
  int printed = 0;
  do {
    if (printed++ == kMaxPrintedBoxLines) {
      std::fprintf(stderr, "runner: message box | ...(%zu more bytes left out)\n", rest.size());
      return;
    }
    const std::string_view line = TakeLine(rest);
    if (first) {
      // An end signal's answer is not the player's: the line says which it was.
      std::fprintf(stderr, "runner: message box [%s] (%s, %s %s): %s\n", PrintableText(caption8).c_str(),
                   ButtonsText(buttons), endSignalAnswered ? "the end signal answered" : "answered",
                   AnswerText(answer), PrintableText(line).c_str());
    } else {
      std::fprintf(stderr, "runner: message box | %s\n", PrintableText(line).c_str());
    }
    first = false;
  } while (!rest.empty());
}

// The part of a box's text that is shown, printed and recorded: a text past
// kMaxBoxTextUnits keeps its start (never half a surrogate pair) and a line
// counting what was left out. Cut before the text is converted, which took
// seconds for a text of megabytes, three times over.
std::u16string ShownBoxText(const std::u16string& text) {
  if (text.size() <= kMaxBoxTextUnits) return text;
  size_t keep = kMaxBoxTextUnits;
  if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  std::u16string shown = text.substr(0, keep);
  const std::string note = "\n...(" + std::to_string(text.size() - keep) + " more characters left out)";
  shown.append(note.begin(), note.end());
  return shown;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

MessageBoxResult ShowMessageBox(const std::u16string& wholeText, const std::u16string& wholeCaption,
                                MessageBoxButtons buttons) {
  EnsureChosen();
  HostState& s = State();
  const std::u16string text = ShownBoxText(wholeText);
  const std::u16string caption = ShownBoxText(wholeCaption);
  const std::string text8 = Utf16ToUtf8(text);
  const std::string caption8 = Utf16ToUtf8(caption);
  const MessageBoxResult first =
      buttons == MessageBoxButtons::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
  if (s.headless) {
    // The newest boxes are kept for the tests that read them; older ones
    // leave, as a long run shows boxes without end.
    if (s.messageBoxes.size() >= kMaxRecordedMessageBoxes)
      s.messageBoxes.erase(s.messageBoxes.begin(),
                           s.messageBoxes.begin() + static_cast<ptrdiff_t>(s.messageBoxes.size() - kMaxRecordedMessageBoxes + 1));
    s.messageBoxes.push_back(RecordedMessageBox{text, caption, buttons});
    MessageBoxResult answer = first;
    if (!s.queuedAnswers.empty()) {
      answer = s.queuedAnswers.front();
      s.queuedAnswers.pop_front();
    }
    PrintMessageBox(caption8, buttons, answer, text8);
    return answer;
  }
  const Host::MessageBoxButtonLayout layout = Host::ButtonLayoutOf(buttons, g_boxButtonWording);
  const std::array<const char*, 2> labels = layout.Labels();
  // The runner draws the box itself: the window system's dialog draws with
  // the X server's core fonts, which show Japanese as JIS codes in a Latin
  // font, or nothing. Its dialog stays for where the runner's box cannot open.
  MessageBoxFailure drawnFailure = MessageBoxFailure::None, failure = MessageBoxFailure::None;
  bool endSignalAnswered = false;
  int pressed =
      Host::Sdl::ShowDrawnBoxUtf8(text8, caption8, labels.data(), layout.count, &drawnFailure, &endSignalAnswered);
  if (pressed < 0)
    pressed =
        Host::Sdl::ShowMessageBoxUtf8(text8, caption8, labels.data(), layout.count, &failure, &endSignalAnswered);
  if (pressed >= 0) {
    // Once OK is clicked a window leaves nothing to quote: the box goes to
    // standard error as a headless one does.
    const MessageBoxResult answer = layout.answers[pressed == 1 ? 1 : 0];
    PrintMessageBox(caption8, buttons, answer, text8, endSignalAnswered);
    return answer;
  }
  // Where neither box can open the box's text would vanish and the caller
  // would go on with an answer nobody gave: both go to standard error,
  // whatever the kind, the reason in the game's language (SDL's own English
  // stood there under a Japanese game).
  if (g_boxFailureWording) {
    const std::string said = g_boxFailureWording(drawnFailure, failure);
    if (!said.empty()) std::fprintf(stderr, "runner: %s\n", PrintableText(said).c_str());
  }
  PrintMessageBox(caption8, buttons, first, text8);
  return first;
}

void SetMessageBoxFailureWording(MessageBoxFailureWording wording) { g_boxFailureWording = wording; }
void SetMessageBoxButtonWording(MessageBoxButtonWording wording) { g_boxButtonWording = wording; }

const std::vector<RecordedMessageBox>& RecordedMessageBoxes() { return State().messageBoxes; }
void ClearRecordedMessageBoxes() { State().messageBoxes.clear(); }
void QueueMessageBoxAnswer(MessageBoxResult answer) { State().queuedAnswers.push_back(answer); }

bool SetClipboardTextW(const std::u16string& text) {
  EnsureChosen();
  HostState& s = State();
  if (s.headless) {
    s.clipboard = text;
    return true;
  }
  return Host::Sdl::SetClipboardUtf8(Utf16ToUtf8(text));
}

std::u16string GetClipboardTextW() {
  EnsureChosen();
  HostState& s = State();
  if (s.headless) return s.clipboard;
  return Utf8ToUtf16(Host::Sdl::GetClipboardUtf8());
}

std::optional<std::string> GetEnvironmentValue(const char* name) {
  if (!name) return std::nullopt;
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// ---- The platform log ----

namespace {

std::mutex g_logMutex;
bool g_logEnabled = false;
bool g_logStarted = false;  // the file was emptied for this run
// The log's limit, and its bytes written this run. Mended: a line logged
// every frame (a transition whose rule image is missing, in a loop) grew the
// log by hundreds of MB a second.
int64_t g_logLimit = INT64_MAX;
BoundedLog g_logBound;

// The log lies in the game's folder: the current folder when the log was
// enabled (the program changes folders later, the log stays where it began).
std::string g_logFolder;

std::string LogPath() {
  if (auto v = GetEnvironmentValue("RUNNER_LOG_FILE"); v && !v->empty()) return *v;
  return (g_logFolder.empty() ? std::string(".") : g_logFolder) + "/Log.txt";
}

}  // namespace

void EnableLog(bool enabled, int64_t maxBytes) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logEnabled = enabled;
  g_logLimit = maxBytes;
  if (enabled && g_logFolder.empty()) {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof(folder))) g_logFolder = folder;
  }
}

void AppendLog(const std::string& utf8Line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (!g_logEnabled || (g_logStarted && g_logBound.Stopped())) return;
  // Never through a link: a game folder may ship "Log.txt" as one.
  const int fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (g_logStarted ? 0 : O_TRUNC), 0644);
  if (fd < 0) return;
  if (!g_logStarted) g_logBound.Start(g_logLimit);
  g_logStarted = true;
  std::string text = Host::ToCrLf(utf8Line);
  if (g_logBound.Admit(static_cast<int64_t>(text.size())) == BoundedLog::Turn::WriteClosingLine) {
    // The log says itself where it stopped, so a reader of a full log knows
    // that more was logged than it holds.
    text = "The log reached its limit of " + std::to_string(g_logLimit) + " bytes: later lines are not written\r\n";
  }
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  g_logBound.Wrote(static_cast<int64_t>(written));
  close(fd);
}

void AppendLogWide(const std::u16string& text) { AppendLog(Utf16ToUtf8(text)); }

}  // namespace Platform

namespace Platform::Host {

void ResetLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logEnabled = false;
  g_logStarted = false;
  g_logFolder.clear();
  g_logLimit = INT64_MAX;
  g_logBound = BoundedLog();
}

}  // namespace Platform::Host

namespace Platform {

// ---- Locale, memory, folders, time ----

std::string SystemLanguageName() {
  return Host::LanguageNameFromLocale(Host::EffectiveMessagesLocale(
      std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
}

uint64_t StatedPhysicalMemory() {
  // RUNNER_MEMORY_MB states a machine size, so the fuzz targets (which stop
  // an input past 2 GB) exercise the memory-bounded readers without exhausting
  // the machine they run on.
  if (auto v = GetEnvironmentValue("RUNNER_MEMORY_MB"); v && !v->empty()) {
    char* end = nullptr;
    unsigned long long mb = std::strtoull(v->c_str(), &end, 10);
    if (end && *end == '\0' && mb > 0 && mb < (uint64_t{1} << 40)) return static_cast<uint64_t>(mb) << 20;
  }
  return 0;
}

uint64_t AvailablePhysicalMemory() {
  if (const uint64_t stated = StatedPhysicalMemory(); stated != 0) return stated;
  uint64_t bytes = Host::ParseMemAvailable(ReadWholeFile("/proc/meminfo"));
  if (bytes == 0) {
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
  }
  return bytes;
}

uint64_t ProcessResidentBytes() {
  // statm: total program size, then the resident pages.
  const std::string statm = ReadWholeFile("/proc/self/statm");
  unsigned long long total = 0, resident = 0;
  if (std::sscanf(statm.c_str(), "%llu %llu", &total, &resident) != 2) return 0;
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<uint64_t>(resident) * static_cast<uint64_t>(size) : 0;
}

std::string DocumentsFolder() {
  std::string home = GetEnvironmentValue("HOME").value_or("");
  std::string config = GetEnvironmentValue("XDG_CONFIG_HOME").value_or("");
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::string userDirs = config.empty() ? "" : ReadWholeFile(config + "/user-dirs.dirs");
  return Host::DocumentsFolderFromUserDirs(userDirs, home);
}

namespace {

constexpr LocalTime kHeadlessDefaultTime{2020, 1, 1, 9, 0, 0, 0, 3};

LocalTime RealTime(bool utc) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  if (utc) {
    gmtime_r(&ts.tv_sec, &tm);
  } else {
    localtime_r(&ts.tv_sec, &tm);
  }
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000), tm.tm_wday};
}

LocalTime RealLocalTime() { return RealTime(false); }

}  // namespace

LocalTime ShiftLocalTime(const LocalTime& time, int64_t seconds) {
  return Host::AddMicroseconds(time, seconds * 1'000'000);
}

LocalTime ReadUtcTime() {
  EnsureChosen();
  // Headless runs keep their one repeatable clock, read as UTC.
  if (State().headless && GetEnvironmentValue("RUNNER_LOCAL_TIME").value_or("") != "real") return ReadLocalTime();
  return RealTime(true);
}

LocalTime ReadLocalTime() {
  EnsureChosen();
  if (!State().headless) return RealLocalTime();
  std::string setting = GetEnvironmentValue("RUNNER_LOCAL_TIME").value_or("");
  if (setting == "real") return RealLocalTime();
  LocalTime base = kHeadlessDefaultTime;
  if (!setting.empty() && !Host::ParseLocalTimeSetting(setting, &base)) {
    static bool warned = false;
    if (!warned)
      std::fprintf(stderr, "runner: RUNNER_LOCAL_TIME=%s is not YYYY-MM-DD HH:MM:SS; ignored\n",
                   setting.c_str());
    warned = true;
    base = kHeadlessDefaultTime;
  }
  // The headless clock moves with the virtual clock, so runs repeat exactly.
  return Host::AddMicroseconds(base, Host::VirtualMicroseconds());
}

bool OpenWithDesktop(const std::string& urlOrPath) {
  EnsureChosen();
  HostState& s = State();
  if (s.headless) {
    s.desktopOpens.push_back(urlOrPath);
    return true;
  }
  if (urlOrPath.empty()) return false;
  // The grandchild runs the opener; the child exits at once so nothing is
  // left to reap. A close-on-exec pipe tells whether the exec worked.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    close(fds[0]);
    pid_t grandchild = fork();
    if (grandchild == 0) {
      setsid();
      char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(urlOrPath.c_str()),
                            nullptr};
      execvp("xdg-open", argv);
      char failed = 1;
      ssize_t ignored = write(fds[1], &failed, 1);
      (void)ignored;
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  char failed = 0;
  ssize_t n;
  while ((n = read(fds[0], &failed, 1)) < 0 && errno == EINTR) {
  }
  close(fds[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

bool StartProgramAgain(const std::vector<std::string>& arguments) {
  EnsureChosen();
  HostState& s = State();
  if (s.headless) {
    s.programStarts.push_back(arguments);
    std::fprintf(stderr, "runner: restart requested (headless: recorded, not started)\n");
    return true;
  }
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  std::vector<char*> argv;
  argv.push_back(self);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The grandchild becomes the new program; the child exits at once so
  // nothing is left to reap.
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    pid_t grandchild = fork();
    if (grandchild == 0) {
      setsid();
      execv(self, argv.data());
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace Platform
