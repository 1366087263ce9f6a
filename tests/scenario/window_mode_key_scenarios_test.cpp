// F4 and F11 as a player presses them in a real X session, with openbox and
// without a window manager: the window's size as the X server has it after
// each press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/platform/host/x_session.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/scenario/x_player.h"

namespace {

using scenario::Line;
using x_player::Written;
namespace Code = EventCommandCode;

class WindowModeKeyScenario : public x_player::XPlayerScenario {};

// The server's screen (x_session) and the basic game's screen.
constexpr int kDesktopWidth = 1024, kDesktopHeight = 768;

struct Size {
  int width, height;
};
constexpr Size kWhole{kDesktopWidth, kDesktopHeight};
constexpr Size Times(int scale) { return {scale * scenario::kScreenWidth, scale * scenario::kScreenHeight}; }

// The game answers each fresh press of the decide key by writing seen.txt.
std::vector<EventCommandLine> AnswersEachDecidePress() {
  constexpr int32_t kWaitForDecide = 0x80 | 0x10;
  return {Written("ready.txt"), Line(0, {Code::Loop}), Line(1, {Code::KeyInput, scenario::kVar + 1, kWaitForDecide}),
          Written("seen.txt", 1), Line(0, {Code::LoopEnd})};
}

// F4 steps the window through the magnifications that fit on the desktop
// (1, 2, 3 times), then covers the desktop, then is back at 1; F11 covers
// the desktop and back, from a start in a window and from one in full
// screen (whose first F11 leaves it for a window). Mended: without a window
// manager nobody answered the request to maximise, and F4's last step and
// F11 into full screen did nothing.
TEST_F(WindowModeKeyScenario, F4AndF11ChangeTheWindowWithAndWithoutAWindowManager) {
  struct Row {
    const char* start;  // "window" or "full screen"
    const char* key;
    std::vector<Size> sizes;  // at the start, then after each press
  };
  const Row rows[] = {
      {"window", "F4", {Times(1), Times(2), Times(3), kWhole, Times(1)}},
      {"window", "F11", {Times(1), kWhole, Times(1), kWhole}},
      {"full screen", "F11", {kWhole, Times(1), kWhole, Times(1)}},
  };
  for (const bool windowManager : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(windowManager ? "openbox" : "no window manager") + ", from " + row.start + ", " +
                   row.key);
      x_session::Session x(windowManager);
      X_SESSION_OR_SKIP(x.Ready(), x.Why());
      ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(AnswersEachDecidePress())));
      Forget({"ready.txt", "seen.txt"});
      const bool fullScreen = std::string(row.start) == "full screen";
      ASSERT_TRUE(WriteFile("Game.ini", std::string("[DEFAULT]\r\nStart=0\r\nWindowModeFlag=") +
                                            (fullScreen ? "0" : "1") + "\r\n"));
      std::string failure;
      const scenario::RunResult run = Play([&]() -> std::string {
        unsigned long game = 0;
        if (!Appears("ready.txt")) return "the game never started";
        if (std::string f = GameWithTheKeys(windowManager, &game); !f.empty()) return f;
        int x = 0, y = 0, width = 0, height = 0;
        for (size_t step = 0; step < row.sizes.size(); ++step) {
          const Size want = row.sizes[step];
          if (step > 0) {
            // The game reads keys again after the last change (it answers
            // Enter held until then): a key pressed while it still changed
            // the window may be its or not.
            Forget({"seen.txt"});
            x_session::Xdotool("keydown Return");
            const bool seen = Appears("seen.txt");
            x_session::Xdotool("keyup Return");
            if (!seen) return "the game read no key after " + std::to_string(step - 1) + " presses";
            x_session::Xdotool(std::string("key ") + row.key);
          }
          if (!x_session::WaitFor([&] {
                x_session::WindowRect(game, &x, &y, &width, &height);
                return width == want.width && height == want.height;
              }))
            return "after " + std::to_string(step) + " presses the window is " + std::to_string(width) + "x" +
                   std::to_string(height) + ", not " + std::to_string(want.width) + "x" + std::to_string(want.height);
        }
        x_session::AskToClose(game);
        return "";
      }, &failure);
      EXPECT_EQ(failure, "");
      EXPECT_EQ(run.exitCode, 0) << run;
    }
  }
}

}  // namespace
