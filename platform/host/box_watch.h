// The end signals while a message box of the window system is open: SDL shows
// the box from a child process and waits for it, so a caught SIGTERM or
// SIGINT would wait for a button. Internal to platform/host.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace Platform::Host {

// Watches for an end signal for as long as it lives (the handlers are
// installed if they were not). When one comes, every child process that was
// not there when the watch began (the box's) is ended, so that the wait for
// the box returns; the signal stays caught, and the program ends in order at
// its next look for a close request, as from a frame.
class EndSignalBoxWatch {
 public:
  EndSignalBoxWatch();
  ~EndSignalBoxWatch();
  EndSignalBoxWatch(const EndSignalBoxWatch&) = delete;
  EndSignalBoxWatch& operator=(const EndSignalBoxWatch&) = delete;

  // True when an end signal closed the box.
  bool Ended() const { return ended_.load(); }

 private:
  void Watch();

  std::vector<int> before_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// The process ids whose parent is this process.
std::vector<int> ChildProcesses();

}  // namespace Platform::Host
