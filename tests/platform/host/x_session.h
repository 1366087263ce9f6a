// A real X session for the tests of the box the runner draws, as a player
// has it: an X server of its own (Xvfb) with the openbox window manager or
// none, keys and clicks by XTest (xdotool), and what the server says of the
// windows (focus, stacking, properties, the pixels on the screen). The X
// headers stay in x_session.cpp: their names (None, Status, ...) would meet
// the other tests of the combined builds.
#pragma once

#include <SDL.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace x_session {

// True where the test command asks for the X sessions (RUNNER_REQUIRE_X_SESSION=1,
// set by scripts/test, which installs Xvfb, xdotool and openbox): a session
// that cannot start fails the test there instead of skipping it.
bool Required();

class Session {
 public:
  // Starts the server (and the window manager when asked) and points DISPLAY
  // at it; Ready() is false, with Why(), when a program is missing or fails.
  explicit Session(bool windowManager);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Why() const { return why_; }

 private:
  pid_t server_ = -1, manager_ = -1;
  bool ready_ = false;
  std::string why_;
  std::string formerDisplay_;
  bool hadDisplay_ = false;
};

// The X window of an SDL window (0 when it is not on X).
unsigned long XWindowOf(SDL_Window* window);
// The window that has the keyboard focus (0 for none, 1 for the pointer's).
unsigned long FocusWindow();
// The first window the window manager lists (_NET_CLIENT_LIST) whose type
// is the given one ("_NET_WM_WINDOW_TYPE_DIALOG"); 0 when there is none.
unsigned long ManagedWindowOfType(const std::string& type);
// The program windows on the screen, viewable: the window manager's list
// when there is one, else the top-level windows that name their class (as
// SDL's do), bottom to top.
std::vector<unsigned long> ClientWindows();
// The first viewable program window of the dialog type (the runner's box),
// and the first of another type (the game's window); 0 when there is none.
// With or without a window manager.
unsigned long ShownDialog();
unsigned long ShownGameWindow();
// The window the given one is transient for (0 when none).
unsigned long TransientFor(unsigned long window);
// The name of the first type in _NET_WM_WINDOW_TYPE ("" when none is set).
std::string WindowType(unsigned long window);
// The process that made the window, as it states (_NET_WM_PID); -1 when
// it states none.
pid_t WindowPid(unsigned long window);
// True when the window is mapped and viewable.
bool Viewable(unsigned long window);
// True when upper's top-level window (its frame under a window manager)
// stands above lower's.
bool StandsAbove(unsigned long upper, unsigned long lower);
// The window's client area on the screen.
void WindowRect(unsigned long window, int* x, int* y, int* width, int* height);
// The screen's pixel 0xRRGGBB.
uint32_t ScreenPixel(int x, int y);
// The screen's pixels 0xRRGGBB of a rectangle, a row after another (empty
// when it cannot be read).
std::vector<uint32_t> ScreenPixels(int x, int y, int width, int height);
// Asks the window to close as a window manager's close button does
// (WM_DELETE_WINDOW).
void AskToClose(unsigned long window);

// True once the server has sent a press of the key (a keysym name: "Return")
// to the window after this call, as the held key's repeats are sent: looks
// on a connection of its own, which sees the window's key events too.
bool WaitForKeyPressSentTo(unsigned long window, const char* key);

// Lets go of the key and presses it again at once (one xdotool run, no
// delay between them), the window having the keys: the server's milliseconds
// between the release and the press it sent to the window, -1 when it sent
// no such pair. SDL takes a release followed within 2 ms by a press of the
// same key for a repeat.
int LetGoAndPressAgainAtOnce(unsigned long window, const char* key);

// Maps a new window of the test's own once, as the runner maps its
// window, in a session with a window manager: true when the manager then
// shows it and gives it the keys, as it does a new window. The window goes
// after.
bool NewWindowShowsWithTheKeys();

// Runs xdotool with the arguments; true when it succeeded.
bool Xdotool(const std::string& arguments);

// Waits until the condition holds, looking every 20 ms; false after 30 s.
// The bound only turns a hang into a failure: no result depends on time.
bool WaitFor(const std::function<bool()>& condition);

}  // namespace x_session

// Ends a test whose X session is not ready: a failure where the sessions are
// required, else a skip whose reason goes to standard error too, so that it
// shows in the test command's output and not only in the program's.
#define X_SESSION_OR_SKIP(ready, why)                                                              \
  do {                                                                                             \
    if (!(ready)) {                                                                                \
      if (x_session::Required()) FAIL() << "no X session (RUNNER_REQUIRE_X_SESSION=1): " << (why); \
      std::fprintf(stderr, "skipped: no X session: %s\n", std::string(why).c_str());               \
      GTEST_SKIP() << "no X session: " << (why);                                                   \
    }                                                                                              \
  } while (false)
