// The system keys: window magnification and mode, frame skipping, title-bar
// modes, mouse confinement, reset, data reload and screenshots.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/system_state_access.h"
#include "tests/input/input_test_fixture.h"
#include "platform/graphics.h"
#include "presentation/system_state.h"
#include "services/game_ini.h"
#include "shell/system_keys.h"

namespace {

// Stands in for the services behind the system keys: each call is counted and nothing else
// happens. debugOpen is a state rather than a count: opening sets it to 1, closing sets it to 0,
// and DebugWindowOpen reports it, so a test can watch a key switch the window on and off.
struct RecordingServices : SystemKeyServices {
  int reloads = 0, resets = 0, graphicsReloads = 0, debugOpen = 0, pictureViews = 0, variableViews = 0;
  void ReloadEditedGameData() override { ++reloads; }
  void ReleaseGraphicsForReset() override { ++resets; }
  void ReloadAllGraphics() override { ++graphicsReloads; }
  bool DebugWindowOpen() override { return debugOpen != 0; }
  void OpenDebugWindow() override { debugOpen = 1; }
  void CloseDebugWindow() override { debugOpen = 0; }
  void ShowPictureDebugView() override { ++pictureViews; }
  void ShowVariableDebugView() override { ++variableViews; }
};

// Records every mode passed to ConfineMouse, but stores it in the runtime state only from 0 up. A
// mode of -1, which F4 sends, is thus seen in confineCalls and leaves mouseConfined as it was. The
// stored value is what lets a second F9 see the result of the first.
struct RecordingPresentation : PresentationAccess {
  std::vector<int32_t> confineCalls;
  void ConfineMouse(int32_t mode) override {
    confineCalls.push_back(mode);
    if (mode >= 0) g_RuntimeState.mouseConfined = mode;
  }
};

// Sets up the shared globals the key handler reads and writes, so that no test depends on the one
// before it. It hands the handler pointers to the two recorders below, which belong to the fixture
// object.
class SystemKeysTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    g_GameIni = GameIniSettings();
    g_BasicGameData.SetDefaults(0, false);
    g_SystemState = Game_SystemState();
    g_RuntimeState = RuntimeState();
    g_LastResetKind = 0;
    g_ClearScreenRequest = 0;
    g_WinKeyRestorePending = 0;
    // Start with an empty log, or the first TakeLog of a test would also return operations from
    // before it.
    ClearWindowOperationLog();
    SetSystemKeyServices(&services);
    SetPresentationAccess(&presentation);
  }
  void TearDown() override {
    // The recorders die with the fixture, so their pointers are taken back before that.
    SetSystemKeyServices(nullptr);
    SetPresentationAccess(nullptr);
    g_GameIni = GameIniSettings();
    g_RuntimeState = RuntimeState();
    g_SystemState = Game_SystemState();
    InputTest::TearDown();
  }
  // One press of a key (with an optional modifier held), handled.
  static void Press(int scanCode, int modifier = -1) {
    // The modifier goes down first and is released last, so the one poll that sees the key also
    // sees the modifier held.
    if (modifier >= 0) Key(modifier, true);
    Key(scanCode, true);
    Poll();
    HandleSystemKeys();
    Key(scanCode, false);
    if (modifier >= 0) Key(modifier, false);
    // Polls the release, so that the next Press of the same key counts as a new press. The release
    // itself is not passed to HandleSystemKeys.
    Poll();
  }
  // Copies the log and empties it, so each expectation covers just the operations since the last
  // TakeLog.
  static std::vector<std::string> TakeLog() {
    std::vector<std::string> log = WindowOperationLog();
    ClearWindowOperationLog();
    return log;
  }

  RecordingServices services;
  RecordingPresentation presentation;
};

constexpr int F4 = 62, F5 = 63, F9 = 67, F3 = 61, F7 = 65;

// A player who keeps pressing F4: the log of window operations keeps only
// the newest ones, the last press's sequence at its end.
TEST_F(SystemKeysTest, TheWindowOperationLogKeepsOnlyTheNewest) {
  // One round of the cycle logs 6 + 2 + 6 = 14 operations, so 300 presses make 1400 and the log
  // has to drop the older ones.
  for (int i = 0; i < 300; ++i) Press(F4);
  const std::vector<std::string> log = TakeLog();
  // Fatal on purpose: the comparison below steps back six entries from the end, which is undefined
  // on a shorter log.
  ASSERT_EQ(log.size(), kMaxWindowOperations);
  // 300 presses end on the third of the cycle: back to magnification 1.
  const std::vector<std::string> last = {"restore", "frame 7", "scale 1.001", "frame 7", "scale 1", "icon 100"};
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(last.size()), log.end()), last);
}

TEST_F(SystemKeysTest, F4CyclesMagnificationThenMaximisesThenReturnsToOne) {
  // 640 x 480 on a desktop whose client area is 1920 x 1040.
  Press(F4);
  // Twice the size needs 1280 x 960 and fits into 1920 x 1040, so the first press enlarges the
  // window instead of maximising it.
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 2.0);
  EXPECT_EQ(TakeLog(),
            (std::vector<std::string>{"restore", "frame 7", "scale 2.001", "frame 7", "scale 2", "icon 100"}));
  Press(F4);  // 3.01 x 480 > 1040
  EXPECT_TRUE(Platform::IsWindowMaximized());
  // The frame changes to style 2 before the window is maximised. On the way back the order is the
  // other way round: restore first, then frame 7 and the scale.
  EXPECT_EQ(Platform::GetWindowFrameStyle(), 2);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"frame 2", "maximize"}));
  Press(F4);
  EXPECT_FALSE(Platform::IsWindowMaximized());
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 1.0);
  EXPECT_EQ(TakeLog(),
            (std::vector<std::string>{"restore", "frame 7", "scale 1.001", "frame 7", "scale 1", "icon 100"}));
  // Every F4 re-applies the mouse confinement.
  EXPECT_EQ(presentation.confineCalls, (std::vector<int32_t>{-1, -1, -1}));
}

// The mouse cursor follows the game's cursor setting (system variable 74)
// again after each change of the window that can lose it.
TEST_F(SystemKeysTest, WindowChangesShowTheCursorAsTheGameSets) {
  // One window change: before() brings the window into the state from which the key makes that
  // change.
  struct Case {
    const char* change;
    void (*before)();
    int key;
  } cases[] = {
      {"full screen to a window (F11)", [] {
         // Full screen is described twice, by the setting and by the platform's own mode, and both
         // have to agree before F11 is pressed.
         g_GameIni.windowModeFlag = 0;
         Platform::SetWindowedMode(false);
       }, scan::F11},
      {"a window to twice its size (F4)", [] {}, F4},
      {"maximised back to its size (F4)", [] {
         // From scale 1 the first press doubles the window and the second maximises it, so the
         // press under test is the one that returns to scale 1.
         Press(F4);
         Press(F4);
       }, F4},
  };
  for (const Case& c : cases) {
    for (int32_t option : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.change << ", cursor setting " << option);
      // The rounds share one window, and the last one left it at another scale or mode, so each
      // begins again as a window at scale 1.
      g_GameIni = GameIniSettings();
      Platform::SetWindowedMode(true);
      Platform::SetWindowScale(1.0, -1.0);
      c.before();
      LiveSystemRecord().values[74] = option;
      // Set the cursor to the opposite of what the setting asks for, so the check passes only if
      // the key press applied it. This has to follow before(), whose own F4 presses change the
      // cursor too.
      Platform::SetCursorVisible(option == 0);
      Press(c.key);
      EXPECT_EQ(Platform::IsCursorVisible(), option != 0);
    }
  }
}

TEST_F(SystemKeysTest, F4InFullScreenReturnsToScaleOneAndGameCanSwitchItOff) {
  // In full screen F4 does nothing but set the scale to 1: no restore, frame or icon operation is
  // logged. The test's own Platform::SetWindowScale does not appear in the log either, so the list
  // shows just what the key did.
  g_GameIni.windowModeFlag = 0;
  Platform::SetWindowScale(3.0, -1.0);
  Press(F4);
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 1.0);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"scale 1"}));
  // With byteSettings[22] at 0 the key is off: the scale stays at 3 and nothing is logged.
  g_BasicGameData.byteSettings[22] = 0;
  Platform::SetWindowScale(3.0, -1.0);
  Press(F4);
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 3.0);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SystemKeysTest, F5StepsFrameSkipLevelsAroundAndF8TogglesTitleMode) {
  std::vector<int32_t> levels;
  for (int i = 0; i < 3; ++i) {
    Press(F5);
    levels.push_back(g_SystemState.frameSkipLevel);
  }
  // Level 2 is the last one, so the third press wraps round to 0.
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(g_GameIni.frameSkip, 0);
  // byteSettings[23] at 0 switches F5 off, so the level stays at the 0 reached above.
  g_BasicGameData.byteSettings[23] = 0;
  Press(F5);
  EXPECT_EQ(g_SystemState.frameSkipLevel, 0);

  std::vector<int32_t> modes;
  // Modes 0 and 1 swap. The negative values are reached between title updates: from the rebuild
  // request -10 the key leads to -1, and from -1 to 0.
  for (int start : {0, 1, -10, -1}) {
    g_RuntimeState.titleBarMode = start;
    Press(scan::F8);
    modes.push_back(g_RuntimeState.titleBarMode);
  }
  EXPECT_EQ(modes, (std::vector<int32_t>{1, 0, -1, 0}));
}

TEST_F(SystemKeysTest, F11SwitchesWindowAndFullScreen) {
  Press(scan::F11);
  EXPECT_TRUE(Platform::IsWindowMaximized());
  // Maximising still counts as window mode, so the flag stays 1 and the next F11 restores the
  // window instead of leaving full screen.
  EXPECT_EQ(g_GameIni.windowModeFlag, 1);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"frame 2", "maximize"}));
  Press(scan::F11);
  EXPECT_FALSE(Platform::IsWindowMaximized());
  EXPECT_EQ(TakeLog(),
            (std::vector<std::string>{"restore", "frame 7", "scale 1.001", "frame 7", "scale 1", "icon 100"}));
  g_GameIni.windowModeFlag = 0;
  Platform::SetWindowedMode(false);
  Press(scan::F11);
  EXPECT_TRUE(Platform::IsWindowedMode());
  EXPECT_EQ(g_GameIni.windowModeFlag, 1);
  // The count covers all three presses: leaving full screen reloads the graphics once, while
  // maximising and restoring reload nothing.
  EXPECT_EQ(services.graphicsReloads, 1);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"windowed 1", "frame 7", "scale 1.001", "frame 7", "scale 1",
                                                 "icon 100"}));
  // byteSettings[25] at 0 switches F11 off outside test play.
  g_BasicGameData.byteSettings[25] = 0;
  Press(scan::F11);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SystemKeysTest, TestPlayF11ReloadsDataAndShiftF11SwitchesWhateverTheGameSays) {
  g_TestPlay = 1;
  // The game forbids F11 here, and in test play both uses of the key must work all the same.
  g_BasicGameData.byteSettings[25] = 0;
  Press(scan::F11);
  EXPECT_EQ(services.reloads, 1);
  // Besides calling the service, the reload leaves two requests behind in globals: the pending
  // reload and the clearing of the screen.
  EXPECT_EQ(g_RuntimeState.reloadPending, 1);
  EXPECT_EQ(g_ClearScreenRequest, 1);
  EXPECT_TRUE(TakeLog().empty());
  Press(scan::F11, scan::LShift);
  // Still 1: with Shift held the key switches the window instead of reloading a second time.
  EXPECT_EQ(services.reloads, 1);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"frame 2", "maximize"}));
}

TEST_F(SystemKeysTest, F12ResetsToTitleOnlyWhenBothSwitchesAllowIt) {
  g_RuntimeState.sceneState = SceneState::Running;
  // Each switch is turned off by itself: first the one in Game.ini, then the game's own
  // byteSettings[26]. Either one alone must block the reset.
  g_GameIni.f12Reset = 0;
  Press(scan::F12);
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Running);
  EXPECT_EQ(g_LastResetKind, 0);
  g_GameIni.f12Reset = 1;
  g_BasicGameData.byteSettings[26] = 0;
  Press(scan::F12);
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Running);
  g_BasicGameData.byteSettings[26] = 1;
  Press(scan::F12);
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::ReturnToTitle);
  EXPECT_EQ(g_LastResetKind, 1);
  // Counts all three presses, so the two blocked ones released no graphics.
  EXPECT_EQ(services.resets, 1);
}

TEST_F(SystemKeysTest, F9SwitchesConfinementWhenTheGameAllowsItAndTestPlayKeysOpenViews) {
  // mouseConfineSwitch is still 0 after SetUp, so the key must not reach ConfineMouse at all.
  Press(F9);
  EXPECT_TRUE(presentation.confineCalls.empty());
  g_RuntimeState.mouseConfineSwitch = 1;
  // Confinement starts allowed: the first press turns it off.
  EXPECT_EQ(g_RuntimeState.mouseConfined, 1);
  Press(F9);
  Press(F9);
  // The first press turns 1 into 0 and the second turns 0 back into 1. This needs
  // RecordingPresentation to store the mode, since the handler works from mouseConfined.
  EXPECT_EQ(presentation.confineCalls, (std::vector<int32_t>{0, 1}));
  // F9 asks for a rebuild of the title.
  EXPECT_EQ(g_RuntimeState.titleBarMode, -10);
  EXPECT_EQ(services.variableViews, 0);
  Press(F3);
  Press(F7);
  // Outside test play F3 and F7 do nothing.
  EXPECT_EQ(services.debugOpen + services.pictureViews, 0);
  g_TestPlay = 1;
  Press(F9);
  Press(F3);
  // F3 asks DebugWindowOpen first and then opens or closes, so two presses end with the window
  // closed.
  EXPECT_EQ(services.debugOpen, 1);
  Press(F3);
  EXPECT_EQ(services.debugOpen, 0);
  Press(F7);
  // Checked after all the keys: F9, F3 twice and F7 in test play give exactly one variable view
  // and one picture view between them.
  EXPECT_EQ(services.variableViews, 1);
  EXPECT_EQ(services.pictureViews, 1);
}

TEST_F(SystemKeysTest, WindowsKeyRebuildsFramelessFullScreenOnReturn) {
  g_GameIni.windowModeFlag = 0;
  Platform::SetWindowScale(2.0, -1.0);
  Press(scan::LWin);
  // While the key is down the handler just notes that a rebuild is due. Press polls the release
  // without handling it, so the note is still set and nothing has been reloaded.
  EXPECT_EQ(g_WinKeyRestorePending, 1);
  EXPECT_EQ(services.graphicsReloads, 0);
  Poll();
  // This is the first handling with the key up: it clears the note, reloads the graphics once and
  // brings the scale from 2 back to 1.
  HandleSystemKeys();
  EXPECT_EQ(g_WinKeyRestorePending, 0);
  EXPECT_EQ(services.graphicsReloads, 1);
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 1.0);
}

// Reads a whole file as bytes. A file that cannot be opened gives an empty vector, so callers
// check that it exists first.
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Adds a folder of its own for the pictures, a fixed local time and a 640 x 480 screen to the key
// tests.
class ScreenshotTest : public SystemKeysTest {
 protected:
  void SetUp() override {
    setenv("RUNNER_LOCAL_TIME", "2024-03-05 07:08:09", 1);
    SystemKeysTest::SetUp();
    // The process id keeps test processes running side by side out of each other's folder.
    // Anything left under that name is removed, since one test expects the folder to be empty.
    folder = std::filesystem::temp_directory_path() / ("input_shots_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    savedExeFolder = g_ExeFolder;
    savedTileSize = g_TileSize;
    g_ExeFolder = folder.string() + "/";
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without a screen.
    ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
  }
  void TearDown() override {
    g_ExeFolder = savedExeFolder;
    g_TileSize = savedTileSize;
    std::filesystem::remove_all(folder);
    SystemKeysTest::TearDown();
    unsetenv("RUNNER_LOCAL_TIME");
  }
  // Presents a test picture, then takes a screenshot and answers the notice
  // with Enter. Returns the notice frame.
  Platform::Headless::Frame ShootAndAcknowledge(Platform::Headless::Frame* shown) {
    Platform::ClearWholeTarget();
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::DrawRect(10, 20, 200, 120, Platform::PackColor(200, 40, 90), true);
    Platform::DrawRect(300, 200, 640, 480, Platform::PackColor(10, 180, 250), true);
    Platform::PresentFrame();
    Platform::Headless::GetFrame(0, shown);
    // The notice waits for its answer inside HandleSystemKeys, so Enter has to be scripted
    // beforehand. With one frame presented so far the notice is frame 2, and the script reads "2
    // key Enter down".
    const int64_t next = Platform::Headless::PresentedFrameCount() + 1;
    Platform::Headless::LoadInputScript(std::to_string(next) + " key Enter down\n");
    Key(scan::PrintScreen, true);
    Poll();
    HandleSystemKeys();
    Platform::Headless::Frame notice;
    Platform::Headless::GetFrame(0, &notice);
    Key(scan::PrintScreen, false);
    // The script only pressed Enter. Without this release a second call in the same test would
    // begin with the key held.
    Key(scan::Enter, false);
    return notice;
  }
  std::filesystem::path folder;
  std::string savedExeFolder;
  int32_t savedTileSize = 0;
};

TEST_F(ScreenshotTest, SavesThePresentedFrameUnderTheLocalTimeAndShowsTheNotice) {
  Platform::Headless::Frame shown;
  const Platform::Headless::Frame notice = ShootAndAcknowledge(&shown);
  const std::filesystem::path file = folder / "ScreenShot_2024_0305_07_08_09.png";
  ASSERT_TRUE(std::filesystem::exists(file));
  // The title still shows the screenshot message, and the rebuild request lets the next title
  // update replace it.
  EXPECT_EQ(g_RuntimeState.titleBarMode, -10);
  EXPECT_EQ(Platform::GetWindowTitle(), "スクリーンショット撮影中です、しばらくお待ち下さい");
  EXPECT_NE(notice.pixels, shown.pixels);  // the band and its text

  // The file holds exactly the frame that was shown.
  const std::vector<uint8_t> png = ReadFile(file);
  const Platform::Handle image = Platform::CreateImageFromMemory(png.data(), png.size());
  ASSERT_NE(image, Platform::kNoHandle);
  // Draw the loaded file alone onto a cleared screen and compare whole frames. Equal pixels also
  // show that the notice did not get into the file.
  Platform::SetDrawTarget(Platform::kBackBuffer);
  Platform::ClearWholeTarget();
  Platform::DrawImage(0, 0, image, false);
  Platform::PresentFrame();
  Platform::Headless::Frame reloaded;
  ASSERT_TRUE(Platform::Headless::GetFrame(0, &reloaded));
  EXPECT_EQ(reloaded.pixels, shown.pixels);
  Platform::ReleaseHandle(image);
}

// The notice's two lines (white, in the band from 192 to 288 at 640 x 480):
// the message from gh / 2.1 and the file name from gh / 1.9, both 10 pixels
// higher with 16-pixel tiles at scale 1.
TEST_F(ScreenshotTest, TheNoticesTwoLinesSitAtTheirRowsInTheBand) {
  // 480 / 2.1 is 228 and 480 / 1.9 is 252 after cutting the fraction, and the 16-pixel case takes
  // 10 off both: 218 and 242.
  const struct {
    int tileSize;
    int line1, line2;  // where each line is drawn
  } cases[] = {{16, 218, 242}, {32, 228, 252}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tileSize);
    g_TileSize = c.tileSize;
    Platform::Headless::Frame shown;
    const Platform::Headless::Frame notice = ShootAndAcknowledge(&shown);
    ASSERT_EQ(notice.height, 480);
    // Rows of the band with white text in them.
    std::vector<int> rows;
    // A row counts when a pixel's red is above 0x80. The test picture cannot set this off: its
    // rectangle with red 200 ends above the band, and the one that reaches into the band has red
    // 10.
    for (int y = 192; y < 288; ++y)
      for (int x = 0; x < notice.width; ++x)
        if (((notice.pixels[static_cast<size_t>(y) * notice.width + x] >> 16) & 0xFF) > 0x80) {
          rows.push_back(y);
          break;
        }
    auto within = [&](int from, int to) {
      return std::count_if(rows.begin(), rows.end(), [&](int y) { return y >= from && y < to; });
    };
    EXPECT_GT(within(c.line1, c.line1 + 16), 4) << "the message";
    EXPECT_GT(within(c.line2, c.line2 + 16), 4) << "the file name";
    // For 16-pixel tiles this counts rows 218 to 257, from the top of the message to the bottom of
    // the file name, and that must be all rows found.
    EXPECT_EQ(within(c.line1, c.line2 + 16), static_cast<std::ptrdiff_t>(rows.size()))
        << "nothing elsewhere in the band";
  }
}

TEST_F(ScreenshotTest, AFailedSaveShowsTheFailureNoticeInstead) {
  Platform::Headless::Frame shown;
  const Platform::Headless::Frame success = ShootAndAcknowledge(&shown);
  // Neither folder exists, so the save fails, and the check below makes sure that it did not
  // create them.
  g_ExeFolder = (folder / "missing" / "deeper").string() + "/";
  const Platform::Headless::Frame failure = ShootAndAcknowledge(&shown);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  // Same picture, same file name line: only the first line differs.
  EXPECT_NE(failure.pixels, success.pixels);
  EXPECT_EQ(g_RuntimeState.titleBarMode, -10);
}

TEST_F(ScreenshotTest, DisabledKeyOrSettingTakesNoScreenshot) {
  g_Input.keyEnabled[scan::PrintScreen] = 0;
  Key(scan::PrintScreen, true);
  Poll();
  HandleSystemKeys();
  Key(scan::PrintScreen, false);
  // Enabled again, so that in the second half the setting alone is what prevents the screenshot.
  g_Input.keyEnabled[scan::PrintScreen] = 1;
  g_GameIni.screenShotFlag = 0;
  Key(70, true);  // Scroll Lock
  Poll();
  HandleSystemKeys();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // No frame presented means that no notice was shown either.
  EXPECT_EQ(Platform::Headless::PresentedFrameCount(), 0);
}

TEST_F(ScreenshotTest, ClosingTheWindowDuringTheNoticeQuits) {
  g_RuntimeState.sceneState = SceneState::Running;
  // Nothing has been presented yet in this test, so the notice is frame 1 and the window closes
  // while it waits.
  Platform::Headless::LoadInputScript("1 close\n");
  Key(197, true);  // Pause also takes a screenshot
  Poll();
  HandleSystemKeys();
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
  EXPECT_EQ(g_StepCounter, kStepCounterLimit);
  // Quitting put the shared step counter at its limit, and SetUp does not reset it, so it is
  // cleared for the tests that follow.
  g_StepCounter = 0;
}

}  // namespace
