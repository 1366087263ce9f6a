// A click as a player makes it, in a real X session (an X server of its
// own, with openbox and without a window manager): a click on one row of a
// choice with the pointer moved on before the game looked (the runner
// stopped by SIGSTOP, so that the press and the move reach it in one read of
// its events, as on a stalled machine). What is looked at is the game's
// answer: the row taken.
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

using scenario::kSetConstant;
using scenario::kVar;
using scenario::Line;
using x_player::Stopped;
using x_player::Written;
namespace Code = EventCommandCode;

class ClickAndHeldKeyScenario : public x_player::XPlayerScenario {};

// The system variable that lets the mouse work the game's windows.
constexpr int32_t kMouseOperation = 9000000 + 73;

// The game's point (x, y) on the screen, in the game's window.
std::string ScreenPoint(unsigned long game, int x, int y) {
  int gx = 0, gy = 0, width = 0, height = 0;
  x_session::WindowRect(game, &gx, &gy, &width, &height);
  const int scaleX = std::max(1, width / scenario::kScreenWidth), scaleY = std::max(1, height / scenario::kScreenHeight);
  return std::to_string(gx + x * scaleX) + " " + std::to_string(gy + y * scaleY);
}

// The xdotool commands run while the runner is stopped; "" when done.
std::string WhileStopped(pid_t pid, const std::string& commands) {
  if (::kill(pid, SIGSTOP) != 0) return "the runner could not be stopped";
  const bool stopped = x_session::WaitFor([pid] { return Stopped(pid); });
  const bool sent = stopped && x_session::Xdotool(commands);
  ::kill(pid, SIGCONT);
  if (!stopped) return "the runner never stopped";
  return sent ? "" : "xdotool failed";
}

// A mouse-driven choice of three rows; the second row clicked, the pointer
// then moved onto the third before the runner goes on. The second row is
// taken. Mended: the host kept the click for the game's next read but not
// its place, and the row under the pointer at that read was taken.
TEST_F(ClickAndHeldKeyScenario, AClickActsOnTheRowItWasMadeOn) {
  constexpr int32_t kThreeRowsNoCancel = 3 | (1 << 4);
  constexpr int32_t kFirstRow = 2;  // a choice case's number is its row + 2
  // The second and third rows' middles in game pixels (the basic game's
  // lone choice stands at the bottom of the screen, 14 pixels a row).
  constexpr int kRowX = 160, kSecondRowY = 206, kThirdRowY = 221;
  // The choice takes clicks once its window is open, which nothing outside
  // the game shows: a click made before then is tried again.
  constexpr int kTries = 100;
  constexpr auto kBetweenTries = std::chrono::milliseconds(200);
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::VariableOperation, kMouseOperation, 1, 0, kSetConstant}),
      Written("ready.txt"),
      Line(0, {Code::Choices, kThreeRowsNoCancel}, {"Alpha", "Beta", "Gamma"}),
      Line(0, {Code::ChoiceCase, kFirstRow}),
      Written("first.txt", 1),
      Line(0, {Code::ChoiceCase, kFirstRow + 1}),
      Written("second.txt", 1),
      Line(0, {Code::ChoiceCase, kFirstRow + 2}),
      Written("third.txt", 1),
      Line(0, {Code::BranchEnd}),
  })));
  for (const bool windowManager : {true, false}) {
    SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
    x_session::Session x(windowManager);
    X_SESSION_OR_SKIP(x.Ready(), x.Why());
    Forget({"ready.txt", "first.txt", "second.txt", "third.txt"});
    std::string failure;
    const scenario::RunResult run = Play([&]() -> std::string {
      unsigned long game = 0;
      if (!Appears("ready.txt")) return "the game never started";
      if (std::string f = GameWithTheKeys(windowManager, &game); !f.empty()) return f;
      const pid_t pid = x_session::WindowPid(game);
      if (pid <= 0) return "the game's window names no process";
      const auto taken = [this] { return Exists("first.txt") || Exists("second.txt") || Exists("third.txt"); };
      for (int i = 0; i < kTries && !taken(); ++i) {
        if (std::string f = WhileStopped(pid, "mousemove " + ScreenPoint(game, kRowX, kSecondRowY) + " click 1 mousemove " +
                                                  ScreenPoint(game, kRowX, kThirdRowY));
            !f.empty())
          return f;
        std::this_thread::sleep_for(kBetweenTries);
      }
      if (!x_session::WaitFor(taken)) return "no click took the choice";
      x_session::AskToClose(game);
      return "";
    }, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(Exists("second.txt"));
    EXPECT_FALSE(Exists("third.txt"));
    EXPECT_EQ(run.exitCode, 0) << run;
  }
}

}  // namespace
