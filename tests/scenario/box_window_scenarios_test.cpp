// The runner's own box over the game's window, as a player meets it in a
// real X session with a window manager (an X server of its own with
// openbox; keys and clicks by xdotool): a map a transfer enters is missing,
// the player clicks on the game's window while the box waits, then presses
// Enter. Each wait is for a condition, bounded only to turn a hang into a
// failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "interpreter/command_dispatch.h"
#include "tests/platform/host/x_session.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
namespace Code = EventCommandCode;

class BoxWindowScenario : public scenario::ScenarioTest {};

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
  // The run's frames bound the box's wait (about 20 s), so a failed
  // gesture ends the run too.
  // Under the leak checker the X driver's libraries keep blocks that SDL
  // unloads with them, which no suppression can name: the run is not checked
  // for leaks (the headless scenarios check the runner's own code).
#ifdef RUNNER_TEST_ASAN
  const std::string leakOptions = "detect_leaks=0";
#else
  const std::string leakOptions = scenario::WindowLeakSuppressions();
#endif
  const scenario::RunResult run =
      Run(300, {}, {{"RUNNER_HEADLESS", "0"}, {"SDL_VIDEODRIVER", "x11"}, {"LSAN_OPTIONS", leakOptions}});
  player.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(owner, "the game's window");
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_NE(run.err.find("(OK/Cancel, answered OK): "), std::string::npos) << run;
  EXPECT_NE(run.err.find(game.maps[1].fileName), std::string::npos) << run;
  EXPECT_EQ(run.err.find("waited past the run's time"), std::string::npos) << run;
}

}  // namespace
