// The player's side of a run in a real X session (an X server of its own,
// with openbox or none; keys and clicks by xdotool): the runner in a window,
// the player in a thread of the test, and the command lines of the games the
// player meets. Each wait is for a condition, bounded only to turn a hang
// into a failure.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/platform/host/x_session.h"
#include "tests/scenario/scenario_harness.h"

namespace x_player {

using scenario::kStr;
using scenario::kStringWriteFile;
using scenario::kVar;
using scenario::Line;
namespace Code = EventCommandCode;

// Under the leak checker the X driver's libraries keep blocks that SDL
// unloads with them, which no suppression can name: the runs are not checked
// for leaks (the headless scenarios check the runner's own code).
inline std::string LeakOptions() {
#ifdef RUNNER_TEST_ASAN
  return "detect_leaks=0";
#else
  return scenario::WindowLeakSuppressions();
#endif
}

// True once the process is stopped (its state in /proc is "T").
inline bool Stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');
  return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'T';
}

// The xdotool commands, one run each, sent while the runner is stopped: they
// all wait in the server's queue for its next read. "" when done.
inline std::string WhileStopped(pid_t pid, const std::vector<std::string>& commands) {
  if (::kill(pid, SIGSTOP) != 0) return "the runner could not be stopped";
  const bool stopped = x_session::WaitFor([pid] { return Stopped(pid); });
  bool sent = stopped;
  for (const std::string& command : commands) sent = sent && x_session::Xdotool(command);
  ::kill(pid, SIGCONT);
  if (!stopped) return "the runner never stopped";
  return sent ? "" : "xdotool failed";
}

// Command lines of the games: a file written (its presence is what the
// player's side looks for), a box of the game's own, a wait for the decide
// key (a fresh press of Enter, Z or Space), a frame's wait.
inline EventCommandLine Written(const std::string& file, int8_t indent = 0) {
  return Line(indent, {Code::StringOperation, kStr, kStringWriteFile, 0}, {file});
}
inline EventCommandLine GameBox(const std::string& text) {
  return Line(0, {Code::DebugText}, {"MessageBox:" + text});
}
inline EventCommandLine DecideWait() {
  constexpr int32_t kWaitForDecide = 0x80 | 0x10;
  return Line(0, {Code::KeyInput, kVar + 1, kWaitForDecide});
}
inline EventCommandLine OneFrame() { return Line(0, {Code::Wait, 1}); }

// The player's side of a run in its own thread: it returns what went wrong
// ("" when nothing did). The run takes as many frames as the player needs
// (the player closes the game's window at the end) and states how long a
// box may wait, so a player that fails ends the run too.
class XPlayerScenario : public scenario::ScenarioTest {
 protected:
  scenario::RunResult Play(const std::function<std::string()>& player, std::string* failure) {
    std::atomic<bool> ended{false};
    std::thread side([&] {
      *failure = player();
      // A player that failed answers the boxes left and closes the game.
      while (!failure->empty() && !ended.load()) {
        if (const unsigned long game = x_session::ShownGameWindow()) x_session::AskToClose(game);
        x_session::Xdotool("key Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
    const scenario::RunResult run = Run(1'000'000, {},
                                        {{"RUNNER_HEADLESS", "0"},
                                         {"SDL_VIDEODRIVER", "x11"},
                                         {"RUNNER_BOX_SECONDS", "120"},
                                         {"LSAN_OPTIONS", LeakOptions()}});
    ended.store(true);
    side.join();
    return run;
  }

  // The files a run before left in the game folder go.
  void Forget(const std::vector<std::string>& files) const {
    for (const std::string& file : files) std::filesystem::remove(folder_ + file);
  }

  // Waits until the file of the game folder exists.
  bool Appears(const std::string& file) const {
    return x_session::WaitFor([&] { return Exists(file); });
  }

  // The game's window with the keys: given them by the player without a
  // window manager (a kiosk: nothing else gives them), by the manager with one.
  static std::string GameWithTheKeys(bool windowManager, unsigned long* game) {
    if (!x_session::WaitFor([game] { return (*game = x_session::ShownGameWindow()) != 0; }))
      return "the game's window never showed";
    if (!windowManager) x_session::Xdotool("windowfocus " + std::to_string(*game));
    if (!x_session::WaitFor([game] { return x_session::FocusWindow() == *game; }))
      return "the game's window never had the keys";
    return "";
  }

  // Waits for a box with the keys; 0 when none comes.
  static unsigned long BoxWithTheKeys() {
    unsigned long box = 0;
    x_session::WaitFor([&box] {
      box = x_session::ShownDialog();
      return box != 0 && x_session::FocusWindow() == box;
    });
    return box;
  }

  static bool Gone(unsigned long box) {
    return x_session::WaitFor([box] { return !x_session::Viewable(box); });
  }
};

}  // namespace x_player
