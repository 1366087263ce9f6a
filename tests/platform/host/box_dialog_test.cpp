// The box the runner draws, over the game's window in a real X session with
// a window manager (openbox) or none, played as a player does: clicks on the
// game's window while the box waits, a key held from before the box, the
// pointer passing over the game before its window is closed, keys after the
// box. Keys and clicks go through the X server (xdotool); what is checked is
// what the server says (focus, stacking, properties, screen pixels). Each
// wait is for a condition, bounded only to turn a hang into a failure.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/end_signals.h"
#include "platform/host/sdl_backend.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "tests/platform/host/sdl_window_support.h"
#include "tests/platform/host/x_session.h"

// Under the leak checker the blocks that the X driver's libraries keep are
// left out: SDL loads and unloads those libraries itself, so their blocks
// cannot be named by a suppression (the D-Bus one is,
// tests/scenario/window_leaks.supp). What the main thread allocates during
// these tests is not checked for leaks; every other test checks the
// runner's own code.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOX_DIALOG_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BOX_DIALOG_LEAK_CHECKER 1
#endif
#ifdef BOX_DIALOG_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace box_dialog {

namespace Host = Platform::Host;
using Platform::MessageBoxButtons;
using Platform::MessageBoxResult;

constexpr uint32_t kGameColour = 0xC02020;  // the game's last frame, all of it

// What the gesture thread does once the box shows: it gets the box's and the
// game's X windows, and reports a failure as text. When it gives up it ends
// the box with an end signal, so a failed test ends.
using Gestures = std::function<std::string(unsigned long box, unsigned long game)>;

Gestures g_gestures;
// What is done on the program's own thread as the box opens, before the box
// looks at its first event (nothing when empty); its failure is the test's.
Gestures g_beforeFirstLook;
std::thread g_thread;
std::string g_failure;
unsigned long g_game = 0;

void OnBoxOpened(uint32_t id) {
  const unsigned long box = x_session::XWindowOf(SDL_GetWindowFromID(id));
  if (g_beforeFirstLook) {
    const std::string failure = g_beforeFirstLook(box, g_game);
    if (!failure.empty()) {
      g_failure = failure;
      kill(getpid(), SIGTERM);
      return;
    }
  }
  g_thread = std::thread([box] {
    g_failure = g_gestures(box, g_game);
    if (!g_failure.empty()) kill(getpid(), SIGTERM);
  });
}

class BoxDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef BOX_DIALOG_LEAK_CHECKER
    __lsan_disable();
#endif
  }
  void TearDown() override {
    End();
#ifdef BOX_DIALOG_LEAK_CHECKER
    __lsan_enable();
#endif
  }

  // Starts an X session; false (the test is skipped) when it cannot start.
  bool Begin(bool windowManager) {
    x_ = std::make_unique<x_session::Session>(windowManager);
    return x_->Ready();
  }
  std::string Why() const { return x_ ? x_->Why() : ""; }

  // Ends the platform, then the X session it was connected to.
  void End() {
    Host::Sdl::SetDrawnBoxOpenedHook(nullptr);
    Platform::ShutDown();
    host_test::LeaveRealWindow();
    unsetenv("RUNNER_TEST_WINDOW");
    Host::RestoreEndSignalHandlers();
    x_.reset();
  }

  // Starts the platform on the session's display; with a game, opens its
  // window showing kGameColour and waits until it has the focus.
  bool Start(bool game, bool expectFocus = true) {
    setenv("RUNNER_TEST_WINDOW", "1", 1);
    host_test::UseRealWindow();
    Platform::Headless::Reset();
    if (Host::IsHeadless()) {
      ADD_FAILURE() << "no window on the test's X server";
      return false;
    }
    Host::Sdl::SetDrawnBoxOpenedHook(OnBoxOpened);
    g_game = 0;
    if (!game) return true;
    Platform::SetRunInBackground(true);
    if (Platform::SetScreenMode(640, 480, 32, 60) != 0 || Platform::StartUp() != 0) {
      ADD_FAILURE() << "the game's window did not open";
      return false;
    }
    host_test::PaintBackBuffer([](int, int) { return kGameColour; });
    Platform::PresentFrame();
    g_game = x_session::XWindowOf(static_cast<SDL_Window*>(Platform::GetMainWindow()));
    if (!expectFocus) return g_game != 0;
    const bool focused = x_session::WaitFor([] {
      Platform::PumpMessages();
      Platform::PresentFrame();
      return x_session::FocusWindow() == g_game;
    });
    if (!focused) ADD_FAILURE() << "the game's window never had the focus";
    return focused;
  }

  static MessageBoxResult Show(MessageBoxButtons buttons, Gestures gestures, Gestures beforeFirstLook = {}) {
    g_gestures = std::move(gestures);
    g_beforeFirstLook = std::move(beforeFirstLook);
    g_failure.clear();
    testing::internal::CaptureStderr();
    const MessageBoxResult answer = Platform::ShowMessageBox(u"ゲームデータが見つかりません。", u"エラー", buttons);
    testing::internal::GetCapturedStderr();
    if (g_thread.joinable()) g_thread.join();
    return answer;
  }

  // Waits until the box has the keys; false (and a failure text) if never.
  static std::string BoxHasTheFocus(unsigned long box) {
    return x_session::WaitFor([box] { return x_session::FocusWindow() == box; }) ? ""
                                                                                   : "the box never had the focus";
  }

 private:
  std::unique_ptr<x_session::Session> x_;
};

// The box is a dialog of the game's window: transient for it, of the dialog
// type, kept above it and keeping the keys when the player clicks on the
// game; Enter then answers it. Mended: an ordinary window went under the
// game at one click and answered nothing until Alt+Tab.
TEST_F(BoxDialogTest, AClickOnTheGameLeavesTheBoxAboveItWithTheKeys) {
  X_SESSION_OR_SKIP(Begin(true), Why());
  ASSERT_TRUE(Start(true));
  std::string transientFor, type;
  const MessageBoxResult answer = Show(MessageBoxButtons::OkCancel, [&](unsigned long box, unsigned long game) {
    if (std::string f = BoxHasTheFocus(box); !f.empty()) return f;
    transientFor = x_session::TransientFor(box) == game ? "the game" : "another window";
    type = x_session::WindowType(box);
    int gx = 0, gy = 0, gw = 0, gh = 0;
    x_session::WindowRect(game, &gx, &gy, &gw, &gh);
    // The game's top left corner, well away from the box in its middle.
    x_session::Xdotool("mousemove " + std::to_string(gx + 20) + " " + std::to_string(gy + 20) + " click 1");
    const bool back = x_session::WaitFor([&] {
      return x_session::FocusWindow() == box && x_session::StandsAbove(box, game);
    });
    if (!back) return std::string("after a click on the game the box was not above it with the keys");
    x_session::Xdotool("key Return");
    return std::string();
  });
  EXPECT_EQ(g_failure, "");
  EXPECT_EQ(answer, MessageBoxResult::Ok);
  EXPECT_EQ(transientFor, "the game");
  EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE_DIALOG");
  EXPECT_FALSE(Host::EndSignalCaught());
}

// While the box waits no frames come: the game's window shows its last one
// again where it is uncovered. Mended: the box's picture stayed on the game
// where it had been (a moved game window carried the ghost along).
TEST_F(BoxDialogTest, TheGamesLastFrameShowsWhereTheBoxWas) {
  X_SESSION_OR_SKIP(Begin(true), Why());
  ASSERT_TRUE(Start(true));
  int gx = 0, gy = 0, gw = 0, gh = 0;
  x_session::WindowRect(g_game, &gx, &gy, &gw, &gh);
  const MessageBoxResult answer = Show(MessageBoxButtons::OkCancel, [&](unsigned long box, unsigned long) {
    if (std::string f = BoxHasTheFocus(box); !f.empty()) return f;
    int bx = 0, by = 0, bw = 0, bh = 0;
    x_session::WindowRect(box, &bx, &by, &bw, &bh);
    const int cx = bx + bw / 2, cy = by + bh / 2;
    if (cx < gx || cy < gy || cx >= gx + gw || cy >= gy + gh) return std::string("the box is not over the game");
    if (!x_session::WaitFor([&] { return x_session::ScreenPixel(cx, cy) != kGameColour; }))
      return std::string("the box never showed over the game");
    // The box goes aside, off the game's window.
    x_session::Xdotool("windowmove " + std::to_string(box) + " " + std::to_string(gx + gw + 20) + " 0");
    if (!x_session::WaitFor([&] { return x_session::ScreenPixel(cx, cy) == kGameColour; }))
      return std::string("the game's frame did not come back where the box was");
    if (std::string f = BoxHasTheFocus(box); !f.empty()) return f;
    x_session::Xdotool("key Escape");
    return std::string();
  });
  EXPECT_EQ(g_failure, "");
  EXPECT_EQ(answer, MessageBoxResult::Cancel);
}

// A key held from before the box answers nothing, repeating or released;
// a key pressed while the box is open answers it. Over the game's window and
// before it exists (a start-up box). Mended: the held key's repeat answered
// the box at once.
TEST_F(BoxDialogTest, AKeyHeldFromBeforeTheBoxAnswersNothing) {
  for (const bool game : {true, false}) {
    SCOPED_TRACE(game ? "over the game" : "at start-up");
    X_SESSION_OR_SKIP(Begin(true), Why());
    ASSERT_TRUE(Start(game));
    ASSERT_TRUE(x_session::Xdotool("keydown Return"));
    if (game) {
      // The game reads Enter down, as when it is held through messages.
      uint8_t keys[256] = {};
      ASSERT_TRUE(x_session::WaitFor([&keys] {
        Platform::PumpMessages();
        Platform::ReadKeyboard(keys);
        return keys[0x1C] != 0;
      }));
    }
    const MessageBoxResult answer = Show(MessageBoxButtons::OkCancel, [](unsigned long box, unsigned long) {
      if (std::string f = BoxHasTheFocus(box); !f.empty()) return f;
      // The held key repeats into the box (the server's presses without a
      // release); then it is released, and Escape pressed.
      if (!x_session::WaitForKeyPressSentTo(box, "Return")) return std::string("the held key never repeated");
      x_session::Xdotool("keyup Return");
      x_session::Xdotool("key Escape");
      return std::string();
    });
    EXPECT_EQ(g_failure, "");
    EXPECT_EQ(answer, MessageBoxResult::Cancel) << "the held Enter answered the box";
    // A fresh press answers.
    const MessageBoxResult fresh = Show(MessageBoxButtons::OkCancel, [](unsigned long box, unsigned long) {
      if (std::string f = BoxHasTheFocus(box); !f.empty()) return f;
      x_session::Xdotool("key Return");
      return std::string();
    });
    EXPECT_EQ(g_failure, "");
    EXPECT_EQ(fresh, MessageBoxResult::Ok);
    End();
  }
}

// A key held into the box repeats there, then is let go and pressed again at
// once (the server sends the release and the press within SDL's repeat
// window, as a stalled server does with a release and a press it sends
// together): the fresh press answers the box. All of it reaches the program
// before the box looks at its first event. With openbox and without a window
// manager. Mended: SDL took the release and the press for a repeat, kept the
// key down in its own state and called the press a repeat, and the box
// answered nothing until the key was pressed once more.
TEST_F(BoxDialogTest, ALetGoAndAFreshPressSentTogetherAnswerTheBox) {
  // A release and a press the server happens to send 2 ms or more apart are
  // no repeat for SDL, and answer the box whatever it does: the case is made
  // again until the server sent the pair as SDL takes a repeat.
  constexpr int kRepeatWindowMilliseconds = 2;
  constexpr int kTries = 5;
  for (const bool windowManager : {true, false}) {
    SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
    int together = 0;
    for (int attempt = 0; attempt < kTries && together == 0; ++attempt) {
      X_SESSION_OR_SKIP(Begin(windowManager), Why());
      ASSERT_TRUE(Start(true, windowManager));
      if (!windowManager) {
        x_session::Xdotool("windowfocus " + std::to_string(g_game));
        ASSERT_TRUE(x_session::WaitFor([] {
          Platform::PumpMessages();
          return x_session::FocusWindow() == g_game;
        }));
      }
      ASSERT_TRUE(x_session::Xdotool("keydown Return"));
      uint8_t keys[256] = {};
      ASSERT_TRUE(x_session::WaitFor([&keys] {
        Platform::PumpMessages();
        Platform::ReadKeyboard(keys);
        return keys[0x1C] != 0;
      }));
      int gap = -1;
      const MessageBoxResult answer = Show(
          MessageBoxButtons::OkCancel,
          [](unsigned long box, unsigned long) {
            // Let go of the fresh press; the box has answered or waits for a
            // press it will not get.
            x_session::Xdotool("keyup Return");
            if (!x_session::WaitFor([box] { return !x_session::Viewable(box); }))
              return std::string("the fresh press did not answer the box");
            return std::string();
          },
          [&gap](unsigned long box, unsigned long) {
            if (std::string f = BoxHasTheFocus(box); !f.empty()) return f;
            if (!x_session::WaitForKeyPressSentTo(box, "Return")) return std::string("the held key never repeated");
            gap = x_session::LetGoAndPressAgainAtOnce(box, "Return");
            return gap >= 0 ? std::string() : std::string("the server sent no release and press of Enter");
          });
      EXPECT_EQ(g_failure, "");
      EXPECT_EQ(answer, MessageBoxResult::Ok) << "the fresh press was eaten";
      if (gap >= 0 && gap < kRepeatWindowMilliseconds) ++together;
      End();
    }
    EXPECT_EQ(together, 1) << "the server never sent the release and the press together";
  }
}

// A close of the game's window asked while the box waits ends the game after
// the box, however many window events came before it. Mended: past 64 of
// them (40 passes of the pointer) the close was lost and the game played on.
TEST_F(BoxDialogTest, TheGamesCloseAfterManyPointerCrossingsIsKept) {
  X_SESSION_OR_SKIP(Begin(true), Why());
  ASSERT_TRUE(Start(true));
  const MessageBoxResult answer = Show(MessageBoxButtons::OkCancel, [](unsigned long box, unsigned long game) {
    if (std::string f = BoxHasTheFocus(box); !f.empty()) return f;
    int gx = 0, gy = 0, gw = 0, gh = 0;
    x_session::WindowRect(game, &gx, &gy, &gw, &gh);
    // The pointer in and out of the game's window 40 times: 80 crossings.
    std::string moves;
    for (int i = 0; i < 40; ++i)
      moves += "mousemove " + std::to_string(gx + 10) + " " + std::to_string(gy + 10) + " mousemove " +
               std::to_string(gx + gw + 40) + " " + std::to_string(gy + gh + 40) + " ";
    x_session::Xdotool(moves);
    x_session::AskToClose(game);
    x_session::Xdotool("key Escape");
    return std::string();
  });
  EXPECT_EQ(g_failure, "");
  EXPECT_EQ(answer, MessageBoxResult::Cancel);
  EXPECT_TRUE(x_session::WaitFor([] { return Platform::PumpMessages() < 0; })) << "the close was lost";
}

// The box comes up over the middle of the game's window, wherever that
// window is, with openbox and without a window manager. Mended: it came up
// in the middle of the screen, away from a game window in a corner.
TEST_F(BoxDialogTest, TheBoxComesUpOverTheMiddleOfTheGamesWindow) {
  for (const bool windowManager : {true, false}) {
    SCOPED_TRACE(windowManager ? "openbox" : "no window manager");
    X_SESSION_OR_SKIP(Begin(windowManager), Why());
    ASSERT_TRUE(Start(true, windowManager));
    // The game's window in the top left corner of the 1024 x 768 screen.
    ASSERT_TRUE(x_session::Xdotool("windowmove " + std::to_string(g_game) + " 0 0"));
    int gx = 0, gy = 0, gw = 0, gh = 0;
    ASSERT_TRUE(x_session::WaitFor([&] {
      Platform::PumpMessages();
      x_session::WindowRect(g_game, &gx, &gy, &gw, &gh);
      return gx < 100 && gy < 100;
    }));
    int bx = 0, by = 0, bw = 0, bh = 0;
    const MessageBoxResult answer = Show(MessageBoxButtons::OkCancel, [&](unsigned long box, unsigned long) {
      if (std::string f = BoxHasTheFocus(box); !f.empty()) return f;
      x_session::WindowRect(box, &bx, &by, &bw, &bh);
      x_session::Xdotool("key Escape");
      return std::string();
    });
    EXPECT_EQ(g_failure, "");
    EXPECT_EQ(answer, MessageBoxResult::Cancel);
    // The middles meet (a window manager's title bar may move the box's
    // client area down by its height).
    EXPECT_NEAR(bx + bw / 2, gx + gw / 2, 2);
    EXPECT_NEAR(by + bh / 2, gy + gh / 2, 40);
    End();
  }
}

// Without a window manager (a kiosk, a bare X session) the game's window,
// given the keys before the box, has them again once the box closes, and the
// game reads them: the game takes the keyboard only while its window is
// active (input/input_manager.cpp), so what it reads is the keys while
// Platform::IsWindowActive(). Mended: the focus went nowhere and the game
// read no key; then the stale "focus lost" of the box's opening came after
// the fresh "focus gained" and left the window inactive.
TEST_F(BoxDialogTest, WithoutAWindowManagerTheGameHasTheKeysAfterTheBox) {
  X_SESSION_OR_SKIP(Begin(false), Why());
  ASSERT_TRUE(Start(true, false));
  // What the game reads of the key (a scan code) after pumping its events.
  const auto gameReads = [](int code) {
    Platform::PumpMessages();
    uint8_t keys[256] = {};
    Platform::ReadKeyboard(keys);
    return Platform::IsWindowActive() != 0 && keys[code] != 0;
  };
  // The player gives the game's window the keys, as a kiosk's launcher does.
  ASSERT_TRUE(x_session::Xdotool("windowfocus " + std::to_string(g_game)));
  ASSERT_TRUE(x_session::WaitFor([] {
    Platform::PumpMessages();
    return x_session::FocusWindow() == g_game;
  })) << "the game never had the keys";
  x_session::Xdotool("mousemove 1020 760 keydown a");
  EXPECT_TRUE(x_session::WaitFor([&] { return gameReads(0x1E); })) << "the game read no key before the box";
  x_session::Xdotool("keyup a");
  ASSERT_TRUE(x_session::WaitFor([&] { return !gameReads(0x1E); }));
  const MessageBoxResult answer = Show(MessageBoxButtons::OkCancel, [](unsigned long box, unsigned long) {
    if (std::string f = BoxHasTheFocus(box); !f.empty()) return f;
    x_session::Xdotool("key Return");
    return std::string();
  });
  EXPECT_EQ(g_failure, "");
  EXPECT_EQ(answer, MessageBoxResult::Ok);
  // The pointer away from the game's window: the keys must go to the focus.
  x_session::Xdotool("mousemove 1020 760 keydown a");
  EXPECT_TRUE(x_session::WaitFor([&] { return gameReads(0x1E); })) << "the game read no key after the box";
  x_session::Xdotool("keyup a");
}

}  // namespace box_dialog
