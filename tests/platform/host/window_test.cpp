#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "tests/platform/host/host_test_support.h"
#include "tests/support/named_notices.h"

namespace {

using host_test::HostTest;
namespace Headless = Platform::Headless;

using WindowTest = HostTest;

std::vector<uintptr_t> g_hookCommands;
Platform::WindowHandle g_hookWindow = reinterpret_cast<Platform::WindowHandle>(1);

int RecordingHook(Platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t) {
  g_hookWindow = window;
  if (message == Platform::kMessageSysCommand) g_hookCommands.push_back(wParam);
  return 0;
}

TEST_F(WindowTest, SettingsMadeBeforeStartUpAreKept) {
  Platform::SetWindowTitle("ゲーム - Title");
  Platform::SetWindowScale(1.5, -1.0);
  Platform::SetWindowedMode(false);
  Platform::SetWindowFrameStyle(7);
  Platform::SetScalingFilter(0, 0);
  Platform::SetRunInBackground(true);
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_TRUE(Platform::IsStarted());
  EXPECT_EQ(Platform::GetWindowTitle(), "ゲーム - Title");
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 1.5);
  EXPECT_FALSE(Platform::IsWindowedMode());
  EXPECT_EQ(Platform::GetWindowFrameStyle(), 7);
  EXPECT_EQ(Platform::GetScalingFilter(), 0);
  EXPECT_TRUE(Platform::GetRunInBackground());
  Platform::SetScalingFilter(1, 0);
  EXPECT_EQ(Platform::GetScalingFilter(), 1);
  Platform::ShutDown();
  EXPECT_FALSE(Platform::IsStarted());
}

TEST_F(WindowTest, WindowScaleIgnoresNonsense) {
  Platform::SetWindowScale(2.0, 2.0);
  Platform::SetWindowScale(0.0, -1.0);
  Platform::SetWindowScale(-3.0, -1.0);
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 2.0);
  Platform::SetWindowScale(1.001, -1.0);
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 1.001);
}

TEST_F(WindowTest, MaximiseAndRestoreReachTheMessageHook) {
  g_hookCommands.clear();
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::SetMessageHook(RecordingHook);
  EXPECT_FALSE(Platform::IsWindowMaximized());
  Platform::SendWindowCommand(Platform::kSysCommandMaximize);
  EXPECT_TRUE(Platform::IsWindowMaximized());
  Platform::SendWindowCommand(Platform::kSysCommandRestore);
  EXPECT_FALSE(Platform::IsWindowMaximized());
  Platform::SendWindowCommand(0x1234);  // not a window command: nothing
  ASSERT_EQ(g_hookCommands.size(), 2u);
  EXPECT_EQ(g_hookCommands[0], Platform::kSysCommandMaximize);
  EXPECT_EQ(g_hookCommands[1], Platform::kSysCommandRestore);
  EXPECT_EQ(g_hookWindow, Platform::GetMainWindow());
}

TEST_F(WindowTest, HeadlessDesktopAndWindowPosition) {
  EXPECT_EQ(Platform::CountDisplays(), 1);
  Platform::DisplayRect r;
  ASSERT_TRUE(Platform::GetDisplayBounds(0, &r));
  EXPECT_GT(r.right - r.left, 0);
  EXPECT_FALSE(Platform::GetDisplayBounds(1, &r));
  int w = 0, h = 0;
  Platform::GetDesktopClientSize(&w, &h);
  EXPECT_GE(w, 640);
  EXPECT_GE(h, 480);
  EXPECT_EQ(Platform::GetDesktopColorDepth(), 32);
  Platform::PlaceWindow(30, -5);
  int x = 0, y = 0;
  Platform::QueryWindowOrigin(&x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, -5);
}

// A maximised window's client area leaves room for the frame: a window
// fitted to it keeps its bottom rows on the desktop below a title bar. A
// borderless window has the whole usable area.
TEST_F(WindowTest, DesktopClientSizeLeavesRoomForTheFrame) {
  Platform::DisplayRect usable;
  ASSERT_TRUE(Platform::GetDisplayUsableBounds(0, &usable));
  const int usableW = usable.right - usable.left, usableH = usable.bottom - usable.top;
  int w = 0, h = 0;
  Platform::SetWindowFrameStyle(7);
  Platform::GetDesktopClientSize(&w, &h);
  EXPECT_GT(usableW - w, 0);
  EXPECT_GE(usableH - h, 24);  // at least a title bar
  Platform::SetWindowFrameStyle(2);
  Platform::GetDesktopClientSize(&w, &h);
  EXPECT_EQ(w, usableW);
  EXPECT_EQ(h, usableH);
}

// The usable area of a display beside or below the first starts past 0:
// the client size is the area's own less the frame, never larger.
TEST(ClientSizeWithin, TakesTheAreasOwnSizeLessTheFrameWhereverTheDisplayStands) {
  struct Row {
    Platform::DisplayRect usable;
    int frameW, frameH, width, height;
  };
  for (const Row& row : {Row{{0, 0, 1920, 1040}, 8, 40, 1912, 1000}, Row{{1920, 0, 3840, 1040}, 8, 40, 1912, 1000},
                         Row{{0, 1080, 1280, 2064}, 0, 0, 1280, 984}, Row{{-1280, -200, 0, 824}, 8, 40, 1272, 984},
                         Row{{100, 100, 104, 120}, 8, 40, 0, 0}}) {
    int w = -1, h = -1;
    Platform::ClientSizeWithin(row.usable, row.frameW, row.frameH, &w, &h);
    EXPECT_EQ(w, row.width) << row.usable.left << "," << row.usable.top;
    EXPECT_EQ(h, row.height) << row.usable.left << "," << row.usable.top;
  }
}

TEST_F(WindowTest, CursorAndMouseWarp) {
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_TRUE(Platform::IsCursorVisible());
  Platform::SetCursorVisible(false);
  EXPECT_FALSE(Platform::IsCursorVisible());
  Platform::WarpMousePointer(123, 45);
  int x = 0, y = 0;
  Platform::GetMousePosition(&x, &y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 45);
}

TEST_F(WindowTest, CloseRequestCanBeClearedButTheWindowStaysClosing) {
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_FALSE(Platform::PollCloseRequest(false));
  Headless::RequestClose();
  EXPECT_TRUE(Platform::PollCloseRequest(false));
  EXPECT_TRUE(Platform::PollCloseRequest(true));
  EXPECT_FALSE(Platform::PollCloseRequest(false));
  EXPECT_TRUE(Platform::IsClosing());
  EXPECT_EQ(Platform::PumpMessages(), -1);
}

TEST_F(WindowTest, ReadsOfTheFocusAndMiscellaneousSettings) {
  ASSERT_EQ(Platform::StartUp(), 0);
  EXPECT_EQ(Platform::IsWindowActive(), 1);
  Headless::InjectFocus(false);
  EXPECT_EQ(Platform::IsWindowActive(), 0);
  // An inactive window that does not run in the background must not block
  // a headless run.
  Platform::SetRunInBackground(false);
  EXPECT_EQ(Platform::PumpMessages(), 0);
  EXPECT_EQ(Platform::SetNarrowCharCode(65001), 0);
  EXPECT_EQ(Platform::SetNarrowCharCode(932), -1);
  Platform::SetHardwareRendering(false);
  EXPECT_EQ(Platform::IsHardwareRendering(), 0);
  Platform::SetHardwareRendering(true);
  EXPECT_EQ(Platform::IsHardwareRendering(), 1);
}

TEST_F(WindowTest, InjectedKeysAndMouse) {
  ASSERT_EQ(Platform::StartUp(), 0);
  Headless::InjectKey(44, true);
  Headless::InjectKey(300, true);  // ignored
  uint8_t keys[256];
  Platform::ReadKeyboard(keys);
  EXPECT_EQ(keys[44], 1);
  int held = 0;
  for (uint8_t k : keys) held += k;
  EXPECT_EQ(held, 1);
  Headless::InjectMouse(7, 8, Platform::kMouseRight);
  Headless::InjectWheel(-2);
  int x = 0, y = 0;
  Platform::GetMousePosition(&x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(Platform::ReadMouseButtons(), Platform::kMouseRight);
  EXPECT_EQ(Platform::TakeWheelRotation(true), -2);
}

TEST_F(WindowTest, ResetStartsOverCompletely) {
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::WaitMilliseconds(100);
  Headless::InjectKey(1, true);
  Platform::PresentFrame();
  Headless::Reset();
  EXPECT_FALSE(Platform::IsStarted());
  EXPECT_EQ(Platform::ReadMicroseconds(), 0);
  EXPECT_EQ(Headless::PresentedFrameCount(), 0);
  uint8_t keys[256];
  Platform::ReadKeyboard(keys);
  EXPECT_EQ(keys[1], 0);
}

// A window that cannot open is a failed start: with RUNNER_HEADLESS unset and
// no display, the platform refuses to start instead of running invisibly,
// and says which of the "no display" notices the README explains (none
// named, and a stale DISPLAY that names a server nobody runs: SDL then falls
// back to an invisible driver or fails), alone on its line: no SDL English.
// With no wording installed the start fails the same and says nothing.
TEST_F(WindowTest, NoDisplayWithoutHeadlessFailsTheStart) {
  using Notice = Platform::Notice;
  struct Case {
    const char* name;
    const char* display;  // nullptr: unset
    bool worded;
    std::vector<Notice> either;  // the notice said is one of these; none when not worded
  };
  const Case cases[] = {
      {"none named", nullptr, true, {Notice::NoDisplayNamed}},
      {"a stale DISPLAY", ":4711", true, {Notice::DisplayNotReached, Notice::OnlyInvisibleDisplay}},
      {"none named, no wording", nullptr, false, {}},
      {"a stale DISPLAY, no wording", ":4711", false, {}},
  };
  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  const char* driver = getenv("SDL_VIDEODRIVER");
  const std::string keptDisplay = display ? display : "", keptWayland = wayland ? wayland : "",
                    keptDriver = driver ? driver : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<named_notices::Scope> wording;
    if (c.worded) wording.emplace();
    unsetenv("RUNNER_HEADLESS");
    if (c.display) setenv("DISPLAY", c.display, 1); else unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    Headless::Reset();
    testing::internal::CaptureStderr();
    const int started = Platform::StartUp();
    const std::string err = testing::internal::GetCapturedStderr();
    if (!keptDisplay.empty()) setenv("DISPLAY", keptDisplay.c_str(), 1); else unsetenv("DISPLAY");
    if (!keptWayland.empty()) setenv("WAYLAND_DISPLAY", keptWayland.c_str(), 1);
    if (!keptDriver.empty()) setenv("SDL_VIDEODRIVER", keptDriver.c_str(), 1);
    EXPECT_EQ(started, -1);
    EXPECT_TRUE(Platform::StartUpLacksDisplay());
    // The libraries below SDL may print lines of their own (Wayland's about
    // XDG_RUNTIME_DIR); the runner's lines are the notice alone.
    std::string said;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("runner: ", 0) == 0) said += line + "\n";
    if (c.either.empty()) {
      EXPECT_EQ(said, "") << err;
    } else {
      const bool saidOne = std::any_of(c.either.begin(), c.either.end(),
                                       [&](Notice n) { return said == named_notices::SaidLine(n); });
      EXPECT_TRUE(saidOne) << err;
    }
    Platform::ShutDown();
  }

  // Asked for, headless starts.
  setenv("RUNNER_HEADLESS", "1", 1);
  Headless::Reset();
  EXPECT_EQ(Platform::StartUp(), 0);
  EXPECT_FALSE(Platform::StartUpLacksDisplay());
}

}  // namespace
