// Ends a window-system message box when an end signal comes.
#include "platform/host/box_watch.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/end_signals.h"

namespace Platform::Host {

namespace {

// How often the watch looks for a caught signal: well inside the second a
// player or a system shutdown waits.
constexpr auto kLookInterval = std::chrono::milliseconds(10);

// The parent's id from /proc/<pid>/stat ("pid (name) state ppid ..."; the
// name may hold blanks and parentheses, so the fields after the last ')').
int ParentOf(const char* pid) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  FILE* file = std::fopen(path.c_str(), "re");
  if (!file) return -1;
  char buffer[512];
  const size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  buffer[got] = '\0';
  const char* close = std::strrchr(buffer, ')');
  if (!close) return -1;
  char state = 0;
  int parent = -1;
  return std::sscanf(close + 1, " %c %d", &state, &parent) == 2 ? parent : -1;
}

}  // namespace

std::vector<int> ChildProcesses() {
  std::vector<int> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  const int self = static_cast<int>(getpid());
  while (dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    if (ParentOf(name) == self) children.push_back(std::atoi(name));
  }
  closedir(proc);
  return children;
}

EndSignalBoxWatch::EndSignalBoxWatch() : before_(ChildProcesses()) {
  // A box before the platform started (a start-up box) is watched too.
  InstallEndSignalHandlers();
  thread_ = std::thread([this] { Watch(); });
}

EndSignalBoxWatch::~EndSignalBoxWatch() {
  stop_.store(true);
  thread_.join();
}

void EndSignalBoxWatch::Watch() {
  while (!stop_.load()) {
    if (EndSignalCaught()) {
      // Noted before the box is ended: the caller's wait returns as soon as
      // it is, and asked at once (it was noted after, and a caller could
      // find its box closed by the signal yet not ended).
      ended_.store(true);
      // SIGKILL: the box's process inherited the handler that only notes
      // the signal. Looked for again until the wait returned, in case the
      // signal came before the box's process started.
      for (int child : ChildProcesses())
        if (std::find(before_.begin(), before_.end(), child) == before_.end()) kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(kLookInterval);
  }
}

}  // namespace Platform::Host
