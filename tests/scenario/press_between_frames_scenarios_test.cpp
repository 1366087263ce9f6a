// A press the player makes and lets go between two frames of the game, in a
// real X session (an X server of its own, with openbox and without a window
// manager): the runner is stopped (SIGSTOP), the key goes down and up, the
// runner goes on (SIGCONT), so that the press and its release reach it in
// one read of its events, as after a long frame on a busy machine. What is
// looked at is the game's answer: its wait for the decide key answered, a
// choice taken.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "interpreter/command_dispatch.h"
#include "tests/platform/host/x_session.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/scenario/x_player.h"

namespace {

using scenario::Line;
using x_player::DecideWait;
using x_player::Written;
namespace Code = EventCommandCode;

class PressBetweenFramesScenario : public x_player::XPlayerScenario {};

// The key pressed and let go while the runner is stopped; "" when done.
std::string PressWhileStopped(pid_t pid, const std::string& key) {
  return x_player::WhileStopped(pid, {"keydown " + key, "keyup " + key});
}

// The game waits for the decide key, then offers a choice of two rows; each
// answer leaves a file. Enter, then Z, each pressed and let go while the
// runner is stopped, answer both. Mended: the host kept only the keys'
// levels, and a press let go before the game read it was lost (the wait and
// the choice stayed, whatever the player pressed).
TEST_F(PressBetweenFramesScenario, APressLetGoWhileTheGameWasStoppedIsAnswered) {
  constexpr int32_t kTwoRowsNoCancel = 2 | (1 << 4);
  constexpr int32_t kFirstRow = 2;  // a choice case's number is its row + 2
  // The choice takes presses once its window is open, which nothing outside
  // the game shows: a press made before then is tried again, a frame's time
  // or so later. A press the runner loses is lost on every try.
  constexpr int kChoiceTries = 100;
  constexpr auto kBetweenTries = std::chrono::milliseconds(200);
  for (const bool windowManager : {true, false}) {
    SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
    x_session::Session x(windowManager);
    X_SESSION_OR_SKIP(x.Ready(), x.Why());
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
        Written("ready.txt"),
        DecideWait(),
        Written("answered.txt"),
        Line(0, {Code::Choices, kTwoRowsNoCancel}, {"Leave it", "Open it"}),
        Line(0, {Code::ChoiceCase, kFirstRow}),
        Written("first.txt", 1),
        Line(0, {Code::ChoiceCase, kFirstRow + 1}),
        Written("second.txt", 1),
        Line(0, {Code::BranchEnd}),
    })));
    Forget({"ready.txt", "answered.txt", "first.txt", "second.txt"});
    std::string failure;
    const scenario::RunResult run = Play([&]() -> std::string {
      unsigned long game = 0;
      if (!Appears("ready.txt")) return "the game never started";
      if (std::string f = GameWithTheKeys(windowManager, &game); !f.empty()) return f;
      const pid_t pid = x_session::WindowPid(game);
      if (pid <= 0) return "the game's window names no process";
      if (std::string f = PressWhileStopped(pid, "Return"); !f.empty()) return f;
      if (!Appears("answered.txt")) return "Enter let go while the game was stopped did not answer its wait";
      for (int i = 0; i < kChoiceTries && !Exists("first.txt"); ++i) {
        if (std::string f = PressWhileStopped(pid, "z"); !f.empty()) return f;
        std::this_thread::sleep_for(kBetweenTries);
      }
      if (!Exists("first.txt")) return "Z let go while the game was stopped did not take the choice";
      x_session::AskToClose(game);
      return "";
    }, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(Exists("second.txt"));
    EXPECT_EQ(run.exitCode, 0) << run;
  }
}

}  // namespace
