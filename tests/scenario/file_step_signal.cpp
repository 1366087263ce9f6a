// The runner followed by ptrace up to a step on a file, and signalled there.
#include "tests/scenario/file_step_signal.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace scenario {

namespace {

// A path argument of the stopped child, read up to its end (4096 bytes at
// most); "" when it cannot be read.
std::string ChildText(pid_t child, uint64_t address) {
  std::string text;
  char chunk[256];
  while (address != 0 && text.size() < 4096) {
    // Not across a page's end: the next page may not be mapped.
    const uint64_t toPageEnd = 4096 - (address & 4095);
    const size_t want = toPageEnd < sizeof chunk ? static_cast<size_t>(toPageEnd) : sizeof chunk;
    iovec local{chunk, want};
    iovec remote{reinterpret_cast<void*>(address), want};
    const ssize_t got = process_vm_readv(child, &local, 1, &remote, 1, 0);
    if (got <= 0) return text;
    const void* end = std::memchr(chunk, '\0', static_cast<size_t>(got));
    if (end) return text.append(chunk, static_cast<size_t>(static_cast<const char*>(end) - chunk));
    text.append(chunk, static_cast<size_t>(got));
    address += static_cast<uint64_t>(got);
  }
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The path the system call about to run opens or renames to, "" for any
// other call.
std::string PathOfStep(pid_t child, const __ptrace_syscall_info& info, FileStepSignal::Step step) {
  const uint64_t nr = info.entry.nr;
  const uint64_t* args = info.entry.args;
  if (step == FileStepSignal::Step::Open) {
#ifdef SYS_open
    if (nr == SYS_open) return ChildText(child, args[0]);
#endif
    if (nr == SYS_openat) return ChildText(child, args[1]);
#ifdef SYS_openat2
    if (nr == SYS_openat2) return ChildText(child, args[1]);
#endif
    return {};
  }
#ifdef SYS_rename
  if (nr == SYS_rename) return ChildText(child, args[1]);
#endif
#ifdef SYS_renameat
  if (nr == SYS_renameat) return ChildText(child, args[3]);
#endif
  if (nr == SYS_renameat2) return ChildText(child, args[3]);
  return {};
}

// Lets a stopped child go on after a stop that was not its system call's:
// a signal meant for it is handed on.
int SignalToHandOn(int status) {
  const int stop = WSTOPSIG(status);
  if (stop == (SIGTRAP | 0x80) || (status >> 16) != 0) return 0;  // system call, ptrace event
  return stop;
}

}  // namespace

bool FileStepSignalsWork() {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (!TraceThisChild()) _exit(1);
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  bool works = waitpid(child, &status, 0) == child && WIFSTOPPED(status);
  if (works) {
    __ptrace_syscall_info info{};
    works = ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD) == 0 &&
            ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) == 0 && waitpid(child, &status, 0) == child &&
            WIFSTOPPED(status) &&
            ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_ENTRY;
    ptrace(PTRACE_DETACH, child, nullptr, nullptr);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return works;
}

bool TraceThisChild() { return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0; }

bool SignalAtFileStep(pid_t child, const FileStepSignal& wanted, bool* ended, int* status, std::string* failure) {
  *ended = false;
  auto fail = [&](const char* what) {
    *failure = std::string(what) + ": " + std::strerror(errno);
    kill(child, SIGKILL);
    return false;
  };
  // The stop after the program was loaded.
  if (waitpid(child, status, 0) != child) return fail("waitpid");
  if (!WIFSTOPPED(*status)) {
    *ended = true;
    return false;
  }
  // The child is killed with the test; only its main thread is followed.
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0)
    return fail("PTRACE_SETOPTIONS");
  int seen = 0;
  int handOn = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(handOn))) != 0)
      return fail("PTRACE_SYSCALL");
    if (waitpid(child, status, 0) != child) return fail("waitpid");
    if (!WIFSTOPPED(*status)) {
      *ended = true;
      return false;
    }
    handOn = SignalToHandOn(*status);
    if (WSTOPSIG(*status) != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0)
      return fail("PTRACE_GET_SYSCALL_INFO");
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    if (!EndsWith(PathOfStep(child, info, wanted.step), wanted.nameEnd) || ++seen < wanted.occurrence) continue;
    break;
  }
  // To the main thread, stopped before the step: it takes the signal as the
  // step returns. Followed on to that signal, which is handed on as the
  // tracing ends.
  if (syscall(SYS_tgkill, child, child, wanted.signal) != 0) return fail("tgkill");
  handOn = 0;
  for (;;) {
    if (ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(handOn))) != 0)
      return fail("PTRACE_CONT");
    if (waitpid(child, status, 0) != child) return fail("waitpid");
    if (!WIFSTOPPED(*status)) {
      *ended = true;
      return true;
    }
    handOn = SignalToHandOn(*status);
    if (handOn == wanted.signal) break;
  }
  if (ptrace(PTRACE_DETACH, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(wanted.signal))) != 0)
    return fail("PTRACE_DETACH");
  return true;
}

}  // namespace scenario
