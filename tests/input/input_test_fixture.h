// Shared set-up of the input tests: a fresh headless platform, a fresh input
// manager and replay, the default system-state record and a 640 x 480 game.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/ui_language.h"
#include "gamedata/saves/input_replay.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "platform/host/headless.h"
#include "platform/window.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "shell/errors/error_box.h"

// Puts the shared input globals into a known state before each test and resets them again
// afterwards, so that keys, replay flags and settings from one test do not reach the next. A test
// injects keys or script lines into the headless platform, then calls Poll, which pumps the
// platform's messages first and then has g_Input read the result. Injecting alone changes nothing
// in g_Input.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform::Headless::Reset();
    g_Input = InputManager();
    g_InputReplay = InputReplay();
    g_ReplayActive = 0;
    g_ReplayEnded = 0;
    LiveSystemRecord() = SystemVariableRecord();
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    g_ScreenScale = 1;
    g_FrameRatio = 1;
    g_TestPlay = 0;
    // Read before the reset to 0, because TearDown puts this value back.
    savedLanguage_ = g_UiLanguage;
    g_UiLanguage = 0;
    SetErrorBoxShowsReports(false);
    ClearRecordedErrorReports();
    SetReplayReportFunction(nullptr);
  }
  void TearDown() override {
    SetReplayReportFunction(nullptr);
    g_Input = InputManager();
    g_InputReplay = InputReplay();
    g_ReplayActive = 0;
    g_ReplayEnded = 0;
    LiveSystemRecord() = SystemVariableRecord();
    g_TestPlay = 0;
    g_UiLanguage = savedLanguage_;
    ClearRecordedErrorReports();
    Platform::Headless::Reset();
  }

 private:
  int32_t savedLanguage_ = 0;



 public:
  static void Key(int scan, bool down) { Platform::Headless::InjectKey(scan, down); }
  static void Poll() {
    Platform::PumpMessages();
    g_Input.Poll();
  }
  // Applies script lines at once (each line without its frame number).
  static void Script(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += "0 " + l + "\n";
    const auto errors = Platform::Headless::LoadInputScript(text);
    // A failed ASSERT returns from this helper only, so the calling test runs on without the
    // script's input.
    ASSERT_TRUE(errors.empty()) << errors.front();
    Platform::PumpMessages();
  }
};

// Scan codes used by the tests.
namespace scan {
// A keyboard code in the key configuration is one of these plus 100, so Z is 144 and Up is 300.
inline constexpr int Esc = 1, Backspace = 14, Enter = 28, LCtrl = 29, LShift = 42, Z = 44, X = 45, C = 46,
                     Space = 57, F8 = 66, F11 = 87, F12 = 88, Kanji = 148, PrintScreen = 183, Up = 200,
                     Left = 203, Right = 205, Down = 208, LWin = 219;
}
