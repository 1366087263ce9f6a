// A signal sent to the runner at a step it takes on a file, so that a test
// reaches one stage of the program whatever the machine's speed: the
// runner's main thread is traced (ptrace) from its start until it is about
// to open a file, or to rename one to a name (the file writer's last step),
// whose path ends in a given name; the signal is sent to that thread there,
// and the runner runs on untraced, the signal arriving as the step returns.
#pragma once

#include <sys/types.h>

#include <string>

namespace scenario {

struct FileStepSignal {
  enum class Step { Open, RenameTo };
  int signal = 0;  // 0: none
  Step step = Step::Open;
  std::string nameEnd;  // the path's end ("/Game.ini")
  int occurrence = 1;   // the step's how-manieth time
};

// Whether this machine lets a test trace its child and read its system
// calls' arguments.
bool FileStepSignalsWork();

// In the child between fork and exec: asks to be traced. Async-signal-safe.
bool TraceThisChild();

// In the parent, right after the fork: follows the child until the step,
// sends the signal there and lets the child go. True when it was sent;
// false when the child ended first (its wait status in *status, *ended set)
// or tracing failed (said in *failure).
bool SignalAtFileStep(pid_t child, const FileStepSignal& wanted, bool* ended, int* status, std::string* failure);

}  // namespace scenario
