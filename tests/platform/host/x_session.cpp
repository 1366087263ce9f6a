#include "tests/platform/host/x_session.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace x_session {

namespace {

bool OnPath(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& arguments, int keepFd) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void End(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
}

// A question about a window that has just gone (a box answered) is
// answered with an X error, which would end the test program: it is taken
// as "no such window", each function saying what it returns then.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// A connection of its own for each question: the questions come from the
// test's gesture thread and its main thread alike.
struct Connection {
  Display* display = (XSetErrorHandler(IgnoreError), XOpenDisplay(nullptr));
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
};

bool WindowManagerNamed() {
  Connection c;
  if (!c.display) return false;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(c.display, "_NET_SUPPORTING_WM_CHECK", False);
  const bool set = XGetWindowProperty(c.display, DefaultRootWindow(c.display), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &items, &after, &data) == Success &&
                   items == 1;
  if (data) XFree(data);
  return set;
}

// The windows the manager lists as its clients (_NET_CLIENT_LIST).
std::vector<Window> ManagedWindows(Display* d) {
  std::vector<Window> windows;
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 1024, False,
                         XA_WINDOW, &actual, &format, &items, &after, &data) == Success &&
      data) {
    const Window* list = reinterpret_cast<const Window*>(data);
    windows.assign(list, list + items);
  }
  if (data) XFree(data);
  return windows;
}

// Whether the window is mapped and shown; whether it has the keys.
bool Viewable(Display* d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}
bool HasTheKeys(Display* d, Window w) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus == w;
}

// True once the manager maps the windows it is asked to and gives a new one
// the keys, as it does once its start is done: a window of its own is mapped
// through it and has the focus, and is then destroyed and waited out of the
// manager's list. Openbox names itself on the root window early in its start,
// and a map request that comes before that start is done waits unanswered
// until some other event reaches openbox: the runner's window stayed
// unmapped and the runner waited in SDL for it to show, until the player,
// having found no box, pressed Escape; openbox then showed the window, and
// the player's close ended the game before its first box. The request is
// made again at each look, so such a wait ends here.
bool ManagerMapsWindows() {
  Connection c;
  if (!c.display) return false;
  Display* d = c.display;
  const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 16, 16, 0, 0, 0);
  const bool mapped = WaitFor([d, probe] {
    if (Viewable(d, probe)) return HasTheKeys(d, probe);
    XMapWindow(d, probe);
    XSync(d, False);
    return false;
  });
  XDestroyWindow(d, probe);
  XSync(d, False);
  const bool gone = WaitFor([d, probe] {
    const std::vector<Window> managed = ManagedWindows(d);
    return std::find(managed.begin(), managed.end(), probe) == managed.end();
  });
  return mapped && gone;
}

Window TopLevel(Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  for (;;) {
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

}  // namespace

bool Required() {
  const char* v = std::getenv("RUNNER_REQUIRE_X_SESSION");
  return v != nullptr && std::string(v) == "1";
}

Session::Session(bool windowManager) {
  for (const char* program : {"Xvfb", "xdotool"})
    if (!OnPath(program)) why_ = std::string(program) + " is not installed (scripts/install-deps)";
  if (windowManager && !OnPath("openbox")) why_ = "openbox is not installed (scripts/install-deps)";
  if (!why_.empty()) return;
  int fds[2];
  if (pipe(fds) != 0) {
    why_ = "no pipe";
    return;
  }
  // -noreset: by default the server resets as its last client leaves, and
  // refuses connections meanwhile. Without a window manager every question
  // the test asks is such a client, and the runner starting beside them was
  // now and then told "no display" (4 clients connecting in turn: 221
  // refusals in 8,000 connections without it, none with it).
  server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset"},
                  fds[1]);
  close(fds[1]);
  // The server writes its display number once it takes connections; at its
  // end without one the pipe ends.
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    why_ = "Xvfb did not start";
    return;
  }
  const char* former = getenv("DISPLAY");
  hadDisplay_ = former != nullptr;
  if (former) formerDisplay_ = former;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  // Told ready only once a client gets in.
  if (!x_session::WaitFor([] { return Connection().display != nullptr; })) {
    why_ = "Xvfb named display :" + number + " but took no connection";
    return;
  }
  if (windowManager) {
    // The manager is ready once it names itself on the root window. It
    // sometimes fails to open a display that has just started: it is
    // started again then.
    bool managed = false;
    for (int attempt = 0; attempt < 3 && !managed; ++attempt) {
      manager_ = Spawn({"openbox", "--sm-disable"}, -1);
      bool ended = false;
      x_session::WaitFor([this, &managed, &ended] {
        int status = 0;
        if (waitpid(manager_, &status, WNOHANG) == manager_) {
          ended = true;
          return true;
        }
        managed = WindowManagerNamed();
        return managed;
      });
      if (ended) manager_ = -1;
      if (!managed && !ended) break;
    }
    if (!managed) {
      why_ = "openbox did not start";
      return;
    }
    if (!ManagerMapsWindows()) {
      why_ = "openbox named itself but mapped no window";
      return;
    }
  }
  ready_ = true;
}

Session::~Session() {
  End(manager_);
  End(server_);
  if (hadDisplay_) {
    setenv("DISPLAY", formerDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

unsigned long FocusWindow() {
  Connection c;
  if (!c.display) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(c.display, &focus, &revert);
  return focus;
}

unsigned long ManagedWindowOfType(const std::string& type) {
  std::vector<unsigned long> windows;
  {
    Connection c;
    if (!c.display) return 0;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.display, DefaultRootWindow(c.display), XInternAtom(c.display, "_NET_CLIENT_LIST", False),
                           0, 1024, False, XA_WINDOW, &actual, &format, &items, &after, &data) == Success &&
        data) {
      const Window* list = reinterpret_cast<const Window*>(data);
      windows.assign(list, list + items);
    }
    if (data) XFree(data);
  }
  for (unsigned long w : windows)
    if (WindowType(w) == type) return w;
  return 0;
}

std::vector<unsigned long> ClientWindows() {
  std::vector<unsigned long> windows;
  Connection c;
  if (!c.display) return windows;
  const Window root = DefaultRootWindow(c.display);
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (WindowManagerNamed()) {
    if (XGetWindowProperty(c.display, root, XInternAtom(c.display, "_NET_CLIENT_LIST", False), 0, 1024, False,
                           XA_WINDOW, &actual, &format, &items, &after, &data) == Success &&
        data) {
      const Window* list = reinterpret_cast<const Window*>(data);
      windows.assign(list, list + items);
    }
    if (data) XFree(data);
  } else {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(c.display, root, &rootReturn, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(c.display, children[i], &hint)) continue;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        windows.push_back(children[i]);
      }
      if (children) XFree(children);
    }
  }
  std::vector<unsigned long> shown;
  for (unsigned long w : windows) {
    XWindowAttributes a;
    if (XGetWindowAttributes(c.display, w, &a) && a.map_state == IsViewable) shown.push_back(w);
  }
  return shown;
}

unsigned long ShownDialog() {
  for (unsigned long w : ClientWindows())
    if (WindowType(w) == "_NET_WM_WINDOW_TYPE_DIALOG") return w;
  return 0;
}

unsigned long ShownGameWindow() {
  for (unsigned long w : ClientWindows())
    if (WindowType(w) != "_NET_WM_WINDOW_TYPE_DIALOG") return w;
  return 0;
}

unsigned long TransientFor(unsigned long window) {
  Connection c;
  Window owner = 0;
  if (!c.display || !XGetTransientForHint(c.display, window, &owner)) return 0;
  return owner;
}

std::string WindowType(unsigned long window) {
  Connection c;
  if (!c.display) return "";
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(c.display, window, XInternAtom(c.display, "_NET_WM_WINDOW_TYPE", False), 0, 1, False,
                         XA_ATOM, &type, &format, &items, &after, &data) == Success &&
      items == 1) {
    char* text = XGetAtomName(c.display, *reinterpret_cast<Atom*>(data));
    if (text) {
      name = text;
      XFree(text);
    }
  }
  if (data) XFree(data);
  return name;
}

pid_t WindowPid(unsigned long window) {
  Connection c;
  if (!c.display) return -1;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = -1;
  if (XGetWindowProperty(c.display, window, XInternAtom(c.display, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      items == 1 && format == 32)
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

bool Viewable(unsigned long window) {
  Connection c;
  return c.display && Viewable(c.display, window);
}

bool StandsAbove(unsigned long upper, unsigned long lower) {
  Connection c;
  if (!c.display) return false;
  const Window up = TopLevel(c.display, upper), down = TopLevel(c.display, lower);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(c.display, DefaultRootWindow(c.display), &root, &parent, &children, &count)) return false;
  // Children come bottom to top.
  int upAt = -1, downAt = -1;
  for (unsigned int i = 0; i < count; ++i) {
    if (children[i] == up) upAt = static_cast<int>(i);
    if (children[i] == down) downAt = static_cast<int>(i);
  }
  if (children) XFree(children);
  return upAt >= 0 && downAt >= 0 && upAt > downAt;
}

void WindowRect(unsigned long window, int* x, int* y, int* width, int* height) {
  Connection c;
  *x = *y = *width = *height = 0;
  XWindowAttributes a;
  if (!c.display || !XGetWindowAttributes(c.display, window, &a)) return;
  Window child = 0;
  XTranslateCoordinates(c.display, window, DefaultRootWindow(c.display), 0, 0, x, y, &child);
  *width = a.width;
  *height = a.height;
}

uint32_t ScreenPixel(int x, int y) {
  Connection c;
  if (!c.display) return 0xDEADBEEF;
  XImage* image = XGetImage(c.display, DefaultRootWindow(c.display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xDEADBEEF;
  const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

std::vector<uint32_t> ScreenPixels(int x, int y, int width, int height) {
  Connection c;
  if (!c.display || width <= 0 || height <= 0) return {};
  XImage* image = XGetImage(c.display, DefaultRootWindow(c.display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
  XDestroyImage(image);
  return pixels;
}

void AskToClose(unsigned long window) {
  Connection c;
  if (!c.display) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(c.display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(c.display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(c.display, window, False, NoEventMask, &e);
  XSync(c.display, False);
}

bool WaitForKeyPressSentTo(unsigned long window, const char* key) {
  Connection c;
  if (!c.display) return false;
  const KeyCode code = XKeysymToKeycode(c.display, XStringToKeysym(key));
  XSelectInput(c.display, window, KeyPressMask);
  XSync(c.display, False);
  return WaitFor([&] {
    while (XPending(c.display) > 0) {
      XEvent e;
      XNextEvent(c.display, &e);
      if (e.type == KeyPress && e.xkey.keycode == code) return true;
    }
    return false;
  });
}

int LetGoAndPressAgainAtOnce(unsigned long window, const char* key) {
  Connection c;
  if (!c.display) return -1;
  const KeyCode code = XKeysymToKeycode(c.display, XStringToKeysym(key));
  XSelectInput(c.display, window, KeyPressMask | KeyReleaseMask);
  XSync(c.display, False);
  const std::string name(key);
  if (!Xdotool("keyup --delay 0 " + name + " keydown --delay 0 " + name)) return -1;
  Time released = 0;
  bool sawRelease = false;
  int gap = -1;
  WaitFor([&] {
    while (gap < 0 && XPending(c.display) > 0) {
      XEvent e;
      XNextEvent(c.display, &e);
      if (e.xkey.keycode != code) continue;
      if (e.type == KeyRelease) {
        sawRelease = true;
        released = e.xkey.time;
      } else if (e.type == KeyPress && sawRelease) {
        gap = static_cast<int>(e.xkey.time - released);
      }
    }
    return gap >= 0;
  });
  return gap;
}

bool NewWindowShowsWithTheKeys() {
  Connection c;
  if (!c.display) return false;
  Display* d = c.display;
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, 0);
  XMapWindow(d, window);
  XSync(d, False);
  const bool shown = WaitFor([d, window] { return Viewable(d, window) && HasTheKeys(d, window); });
  XDestroyWindow(d, window);
  XSync(d, False);
  return shown;
}

bool Xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace x_session
