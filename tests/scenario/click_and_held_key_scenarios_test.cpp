// A click and a held key as a player makes them, in a real X session (an X
// server of its own, with openbox and without a window manager): a click on
// one row of a choice with the pointer moved on before the game looked (the
// runner stopped by SIGSTOP, so that the press and the move reach it in one
// read of its events, as on a stalled machine), and the key that answers a
// box of the game's own held on after it. What is looked at is the game's
// answer: the row taken, the game's wait for the decide key.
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
using x_player::DecideWait;
using x_player::GameBox;
using x_player::WhileStopped;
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
        if (std::string f = WhileStopped(pid, {"mousemove " + ScreenPoint(game, kRowX, kSecondRowY) +
                                               " click 1 mousemove " + ScreenPoint(game, kRowX, kThirdRowY)});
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

// A box of the game's own answered by Enter, then a look at the decide key
// each frame until the pointer is moved onto the game's right edge, then a
// wait for the decide key. Enter held after answering the box, or Z pressed
// with it and held (the repeats reaching the game's window) is not read held,
// and a quick tap answers the box and nothing else; once the key is let go,
// a fresh press of Enter answers the wait. The pointer's move is sent after
// the key's repeat, so the runner has read the repeat by the frame that
// sees the move. Mended: SDL, whose key
// state was reset as the box's window went away, reported the first repeat
// as a fresh press, and the held key ended the game's next wait for it.
TEST_F(ClickAndHeldKeyScenario, AKeyHeldOutOfABoxActsOnlyWhenPressedAgain) {
  constexpr int32_t kDecideHeld = 10;   // the key input's answer for decide
  constexpr int32_t kDecideNow = 0x10;  // basic buttons, decide, no wait
  constexpr int32_t kPointerX = 3 << 8 | 1;  // the mouse, its x, no wait
  constexpr int32_t kRightEdge = scenario::kScreenWidth - 20;
  constexpr int32_t kEqualsConstant = 0x10 | CompareOp::Equal, kAtLeastConstant = 0x10 | CompareOp::GreaterEqual;
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      GameBox("Answer me"),
      Written("after-box.txt"),
      Line(0, {Code::Loop}),
      Line(1, {Code::KeyInput, kVar + 1, kDecideNow}),
      Line(1, {Code::VariableBranch, 1, kVar + 1, kDecideHeld, kEqualsConstant}),
      Line(1, {Code::BranchCase, 1}),
      Written("decided.txt", 2),
      Line(1, {Code::BranchEnd}),
      Line(1, {Code::KeyInput, kVar + 2, kPointerX}),
      Line(1, {Code::VariableBranch, 1, kVar + 2, kRightEdge, kAtLeastConstant}),
      Line(1, {Code::BranchCase, 1}),
      Line(2, {Code::LoopBreak}),
      Line(1, {Code::BranchEnd}),
      Line(1, {Code::Wait, 1}),
      Line(0, {Code::LoopEnd}),
      Written("moved.txt"),
      DecideWait(),
      Written("answered.txt"),
  })));
  struct Press {
    const char* name;
    const char* answer;  // xdotool's keys that answer the box
    bool stopped;        // pressed while the runner is stopped
    const char* held;    // the keys held on after the box, "" for none
    const char* repeats;  // the one of them that repeats (the last pressed)
  } presses[] = {
      {"Enter held", "keydown Return", false, "Return", "Return"},
      {"Enter tapped", "key Return", false, "", ""},
      // Enter and Z (a decide key of the game, not a key of the box) pressed
      // together, as a stalled runner reads them: Enter answers the box.
      {"Enter and Z held", "keydown Return keydown z", true, "Return z", "z"},
  };
  for (const bool windowManager : {true, false}) {
    for (const Press& press : presses) {
      SCOPED_TRACE(std::string(windowManager ? "openbox, " : "no window manager, ") + press.name);
      x_session::Session x(windowManager);
      X_SESSION_OR_SKIP(x.Ready(), x.Why());
      Forget({"after-box.txt", "decided.txt", "moved.txt", "answered.txt"});
      std::string failure;
      bool decidedBeforeTheMove = false;
      const scenario::RunResult run = Play([&]() -> std::string {
        const unsigned long box = BoxWithTheKeys();
        if (box == 0) return "the box never had the keys";
        const unsigned long game = x_session::TransientFor(box);
        const std::string held = press.held;
        if (press.stopped) {
          const pid_t pid = x_session::WindowPid(game);
          if (pid <= 0) return "the game's window names no process";
          if (std::string f = WhileStopped(pid, {press.answer}); !f.empty()) return f;
        } else if (!x_session::Xdotool(press.answer)) {
          return "xdotool failed";
        }
        if (!Gone(box)) return "Enter did not answer the box";
        if (!Appears("after-box.txt")) return "the game did not go on after the box";
        if (!held.empty() && !x_session::WaitForKeyPressSentTo(game, press.repeats))
          return "the held key never repeated into the game's window";
        x_session::Xdotool("mousemove " + ScreenPoint(game, scenario::kScreenWidth - 5, scenario::kScreenHeight / 2));
        if (!Appears("moved.txt")) return "the game never saw the pointer moved";
        decidedBeforeTheMove = Exists("decided.txt");
        if (!held.empty()) x_session::Xdotool("keyup " + held);
        x_session::Xdotool("key Return");
        if (!Appears("answered.txt")) return "a fresh press of Enter did not answer the game's wait";
        x_session::AskToClose(game);
        return "";
      }, &failure);
      EXPECT_EQ(failure, "");
      EXPECT_FALSE(decidedBeforeTheMove);
      EXPECT_EQ(run.exitCode, 0) << run;
      EXPECT_NE(run.err.find("(OK, answered OK): Answer me"), std::string::npos) << run;
    }
  }
}

}  // namespace
