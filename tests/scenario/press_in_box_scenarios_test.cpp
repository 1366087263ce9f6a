// Presses into the runner's boxes after a key held into them, in a real X
// session (an X server of its own, with openbox and without a window
// manager): boxes of the game's own come back to back, each answered by a
// press of Enter that is held into the next; there the held key repeats, is
// let go and pressed again at once while the runner is stopped (SIGSTOP), so
// that the release and the press reach it in one read of its events, as on a
// stalled machine. What is looked at is the game's answer: each box goes,
// and each answer is on standard error.
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/platform/host/x_session.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/scenario/x_player.h"

namespace {

using x_player::GameBox;
using x_player::Stopped;
using x_player::Written;

class PressInBoxScenario : public x_player::XPlayerScenario {};

// The boxes back to back; the first is answered by a plain press.
constexpr int kBoxes = 4;
// SDL takes a release followed within this many milliseconds by a press of
// the same key for a repeat.
constexpr int kRepeatWindowMilliseconds = 2;

std::string BoxText(int box) { return "Box " + std::to_string(box); }

// Enter held into each box after the first, let go and pressed again at once
// while the runner is stopped: the fresh press answers the box. Mended: SDL
// took the pair for a repeat, and the box answered nothing until Enter was
// pressed once more (the player's press was eaten).
TEST_F(PressInBoxScenario, AFreshPressAfterAKeyHeldIntoTheBoxAnswersIt) {
  std::vector<EventCommandLine> lines;
  for (int i = 1; i <= kBoxes; ++i) lines.push_back(GameBox(BoxText(i)));
  lines.push_back(Written("after.txt"));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  for (const bool windowManager : {true, false}) {
    SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
    x_session::Session x(windowManager);
    X_SESSION_OR_SKIP(x.Ready(), x.Why());
    Forget({"after.txt"});
    std::string failure;
    // The boxes whose release and press the server sent as SDL takes a
    // repeat: the case the mend is for (a pair sent further apart answers the
    // box whatever the runner does).
    int together = 0;
    const scenario::RunResult run = Play([&]() -> std::string {
      unsigned long box = BoxWithTheKeys();
      if (box == 0) return "the first box never had the keys";
      const unsigned long game = x_session::TransientFor(box);
      const pid_t pid = x_session::WindowPid(game);
      if (pid <= 0) return "the game's window names no process";
      x_session::Xdotool("keydown Return");
      for (int i = 2; i <= kBoxes; ++i) {
        if (!Gone(box)) return "Enter did not answer " + BoxText(i - 1);
        box = BoxWithTheKeys();
        if (box == 0) return BoxText(i) + " never had the keys";
        if (!x_session::WaitForKeyPressSentTo(box, "Return")) return "the held Enter never repeated into " + BoxText(i);
        if (::kill(pid, SIGSTOP) != 0) return "the runner could not be stopped";
        const bool stopped = x_session::WaitFor([pid] { return Stopped(pid); });
        const int gap = stopped ? x_session::LetGoAndPressAgainAtOnce(box, "Return") : -1;
        ::kill(pid, SIGCONT);
        if (!stopped) return "the runner never stopped";
        if (gap < 0) return "the server sent no release and press of Enter to " + BoxText(i);
        if (gap < kRepeatWindowMilliseconds) ++together;
      }
      if (!Gone(box)) return "the fresh press did not answer " + BoxText(kBoxes);
      x_session::Xdotool("keyup Return");
      if (!Appears("after.txt")) return "the game did not go on after the boxes";
      x_session::AskToClose(game);
      return "";
    }, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_GE(together, 1) << "the server never sent a release and a press together";
    EXPECT_EQ(run.exitCode, 0) << run;
    for (int i = 1; i <= kBoxes; ++i)
      EXPECT_NE(run.err.find("(OK, answered OK): " + BoxText(i)), std::string::npos) << run;
  }
}

}  // namespace
