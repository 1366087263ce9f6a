// The runner's own box over the game's window, as a player meets it in a
// real X session with a window manager (an X server of its own with
// openbox; keys and clicks by xdotool): a map a transfer enters is missing,
// the player clicks on the game's window while the box waits, then presses
// Enter. Each wait is for a condition, bounded only to turn a hang into a
// failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/platform/host/x_session.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/scenario/x_player.h"

namespace {

using scenario::Line;
using x_player::DecideWait;
using x_player::GameBox;
using x_player::LeakOptions;
using x_player::OneFrame;
using x_player::Written;
namespace Code = EventCommandCode;

class BoxWindowScenario : public x_player::XPlayerScenario {};

// The box stays above the game with the keys after a click on the game, and
// Enter answers it: the game then ends as for a map it cannot load. Mended:
// the box was an ordinary window that went under the game at the click and
// answered nothing (the run waited until its time ran out).
TEST_F(BoxWindowScenario, AClickOnTheGameLeavesTheMissingMapsBoxAnsweringEnter) {
  x_session::Session x(true);
  X_SESSION_OR_SKIP(x.Ready(), x.Why());
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({Line(0, {Code::Transfer, -1, 3, 3, 1, 0})});
  game.maps.push_back(game.maps[0]);
  game.maps[1].fileName = "MapData/Lake.mps";
  ASSERT_TRUE(WriteGame(game));
  ASSERT_TRUE(std::filesystem::remove(folder_ + "Data/" + game.maps[1].fileName));
  std::string failure = "the box never showed as a dialog";
  std::string owner;
  std::thread player([&failure, &owner] {
    unsigned long box = 0;
    if (!x_session::WaitFor([&box] {
          box = x_session::ManagedWindowOfType("_NET_WM_WINDOW_TYPE_DIALOG");
          return box != 0 && x_session::Viewable(box);
        }))
      return;
    const unsigned long gameWindow = x_session::TransientFor(box);
    owner = gameWindow != 0 ? "the game's window" : "none";
    if (gameWindow == 0) return;
    int gx = 0, gy = 0, gw = 0, gh = 0;
    x_session::WindowRect(gameWindow, &gx, &gy, &gw, &gh);
    x_session::Xdotool("mousemove " + std::to_string(gx + 8) + " " + std::to_string(gy + 8) + " click 1");
    if (!x_session::WaitFor([&] {
          return x_session::FocusWindow() == box && x_session::StandsAbove(box, gameWindow);
        })) {
      failure = "after a click on the game the box was not above it with the keys";
      return;
    }
    x_session::Xdotool("key Return");
    failure.clear();
  });
  // The run states how long the box may wait, so a failed gesture ends the
  // run too.
  const scenario::RunResult run = Run(300, {},
                                      {{"RUNNER_HEADLESS", "0"},
                                       {"SDL_VIDEODRIVER", "x11"},
                                       {"RUNNER_BOX_SECONDS", "60"},
                                       {"LSAN_OPTIONS", LeakOptions()}});
  player.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(owner, "the game's window");
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find("(OK/Cancel, answered OK): "), std::string::npos) << run;
  EXPECT_NE(run.err.find(game.maps[1].fileName), std::string::npos) << run;
  EXPECT_EQ(run.err.find("RUNNER_BOX_SECONDS=60 answers"), std::string::npos) << run;
}

// The game's window has the keys, a box of the game's own comes up and
// Enter answers it; then one press of Enter reaches the game (its wait for
// the decide key is answered). With openbox and without a window manager,
// in a window and in full screen. Mended: the stale "focus lost" of the
// box's opening was put back after the game window's fresh "focus gained",
// and the game read no key after any box.
TEST_F(BoxWindowScenario, AfterABoxOnePressReachesTheGame) {
  struct Row {
    bool windowManager;
    bool fullScreen;
  };
  for (const Row row : {Row{true, false}, Row{false, false}, Row{false, true}, Row{true, true}}) {
    SCOPED_TRACE(std::string(row.windowManager ? "openbox" : "no window manager") +
                 (row.fullScreen ? ", full screen" : ", in a window"));
    x_session::Session x(row.windowManager);
    X_SESSION_OR_SKIP(x.Ready(), x.Why());
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({Written("ready.txt"), DecideWait(), Written("before.txt"),
                                                          GameBox("A message"), Written("after_box.txt"),
                                                          DecideWait(), Written("answered.txt")})));
    Forget({"ready.txt", "before.txt", "after_box.txt", "answered.txt"});
    ASSERT_TRUE(WriteFile("Game.ini", std::string("[DEFAULT]\r\nStart=0\r\nWindowModeFlag=") +
                                          (row.fullScreen ? "0" : "1") + "\r\n"));
    std::string failure;
    const scenario::RunResult run = Play([&]() -> std::string {
      unsigned long game = 0;
      if (!Appears("ready.txt")) return "the game never started";
      if (std::string f = GameWithTheKeys(row.windowManager, &game); !f.empty()) return f;
      // The game reads keys before the box.
      x_session::Xdotool("keydown Return");
      const bool before = Appears("before.txt");
      x_session::Xdotool("keyup Return");
      if (!before) return "the game read no key before the box";
      const unsigned long box = BoxWithTheKeys();
      if (box == 0) return "the box never had the keys";
      x_session::Xdotool("key Return");
      if (!Gone(box)) return "Enter did not answer the box";
      if (!Appears("after_box.txt")) return "the game did not go on after the box";
      // The pointer away from the game's window (in a window): the keys
      // must go to the focus.
      x_session::Xdotool("mousemove 1020 760 keydown Return");
      const bool answered = Appears("answered.txt");
      x_session::Xdotool("keyup Return");
      if (!answered) return "the game read no key after the box";
      x_session::AskToClose(game);
      return "";
    }, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_NE(run.err.find("(OK, answered OK): A message"), std::string::npos) << run;
  }
}

// Enter answers a box and is held a moment while the next box comes up (it
// is let go before that box has the keyboard or after): one fresh Enter
// answers the second box. With openbox and without a window manager.
// Mended: the key let go before the second box had the keyboard stayed
// marked as held there, and the next press of it was eaten.
TEST_F(BoxWindowScenario, EnterHeldIntoTheNextBoxLeavesOnePressAnsweringIt) {
  for (const bool windowManager : {true, false}) {
    for (const int holdMilliseconds : {50, 100, 150}) {
      SCOPED_TRACE(std::string(windowManager ? "openbox" : "no window manager") + ", held " +
                   std::to_string(holdMilliseconds) + " ms");
      x_session::Session x(windowManager);
      X_SESSION_OR_SKIP(x.Ready(), x.Why());
      ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(
          {GameBox("The first box"), GameBox("The second box"), Written("after.txt")})));
      Forget({"after.txt"});
      std::string failure;
      const scenario::RunResult run = Play([&]() -> std::string {
        unsigned long game = 0;
        const unsigned long first = BoxWithTheKeys();
        if (first == 0) return "the first box never had the keys";
        game = x_session::TransientFor(first);
        x_session::Xdotool("keydown Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMilliseconds));
        x_session::Xdotool("keyup Return");
        if (!Gone(first)) return "Enter did not answer the first box";
        const unsigned long second = BoxWithTheKeys();
        if (second == 0) return "the second box never had the keys";
        x_session::Xdotool("key Return");
        if (!Gone(second)) return "one Enter did not answer the second box";
        if (!Appears("after.txt")) return "the game did not go on after the boxes";
        x_session::AskToClose(game);
        return "";
      }, &failure);
      EXPECT_EQ(failure, "");
      EXPECT_EQ(run.exitCode, 0) << run;
      EXPECT_NE(run.err.find("(OK, answered OK): The second box"), std::string::npos) << run;
    }
  }
}

// The player closes the game's window while the first of several boxes is
// open and answers it: the game ends there, whether the boxes come back to
// back or a frame apart, with openbox and without a window manager. Mended:
// the close was lost and the game went on from box to box.
TEST_F(BoxWindowScenario, AClosedWindowEndsTheGameAfterTheBoxWhateverBoxesFollow) {
  for (const bool windowManager : {true, false}) {
    for (const bool frameApart : {false, true}) {
      SCOPED_TRACE(std::string(windowManager ? "openbox" : "no window manager") +
                   (frameApart ? ", a frame apart" : ", back to back"));
      x_session::Session x(windowManager);
      X_SESSION_OR_SKIP(x.Ready(), x.Why());
      std::vector<EventCommandLine> lines;
      for (int i = 1; i <= 4; ++i) {
        lines.push_back(GameBox("Box " + std::to_string(i)));
        if (frameApart) lines.push_back(OneFrame());
      }
      lines.push_back(Written("after.txt"));
      ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
      Forget({"after.txt"});
      std::string failure;
      std::atomic<int> answered{0};
      const scenario::RunResult run = Play([&]() -> std::string {
        const unsigned long first = BoxWithTheKeys();
        if (first == 0) return "the first box never had the keys";
        x_session::AskToClose(x_session::TransientFor(first));
        x_session::Xdotool("key Return");
        if (!Gone(first)) return "Enter did not answer the first box";
        answered = 1;
        return "";
      }, &failure);
      EXPECT_EQ(failure, "");
      EXPECT_EQ(answered.load(), 1);
      EXPECT_EQ(run.exitCode, 0) << run;
      EXPECT_NE(run.err.find("(OK, answered OK): Box 1"), std::string::npos) << run;
      EXPECT_EQ(run.err.find("Box 2"), std::string::npos) << "a box came after the close\n" << run;
      EXPECT_FALSE(Exists("after.txt"));
    }
  }
}

}  // namespace
