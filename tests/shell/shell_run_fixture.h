// A fixture that runs the whole runner headless in a fresh temporary
// "executable folder".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/ui_language.h"
#include "gamedata/format_settings.h"
#include "gamedata/runtime_state.h"
#include "platform/files.h"
#include "platform/host/headless.h"
#include "platform/system.h"
#include "platform/window.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "services/text/text_encoding.h"
#include "shell/errors/error_box.h"
#include "shell/game_main.h"
#include "tests/support/game_folder.h"

class ShellRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = Platform::ReadCurrentFolder();
    previousExe_ = GetExeFolder();
    previousGlobalExe_ = g_ExeFolder;
    std::string pattern = (std::filesystem::temp_directory_path() / "shell_run_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    folder_ = std::string(buffer.data()) + "/";
    Platform::Headless::Reset();
    ASSERT_TRUE(Platform::ChangeCurrentFolder(folder_));
    SetExeFolder(folder_);
    Platform::InvalidateFolderCache();
    Platform::ClearRecordedMessageBoxes();
    ClearRecordedErrorReports();
    g_FormatSettings = DefaultFormatSettings();
    g_UiLanguage = 1;
  }
  void TearDown() override {
    SetErrorBoxInputFunction(nullptr);
    Platform::Headless::Reset();
    Platform::ChangeCurrentFolder(previous_);
    SetExeFolder(previousExe_);
    g_ExeFolder = previousGlobalExe_;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    Platform::InvalidateFolderCache();
    g_RuntimeState = RuntimeState();
    ClearFatalShutdownRequest();
  }

  // Runs the runner with the tokens; the window closes once `frames`
  // frames were presented (0: never by script).
  int Run(int frames, std::vector<std::string> tokens = {}, const std::string& extraScript = "") {
    std::string script = extraScript;
    // Counted from this run's first frame: a run after another in the same
    // test was closed at once, before its start had looked at anything.
    if (frames > 0) script += std::to_string(Platform::Headless::PresentedFrameCount() + frames) + " close\n";
    EXPECT_TRUE(Platform::Headless::LoadInputScript(script).empty());
    std::vector<std::string> args{"runner"};
    args.insert(args.end(), tokens.begin(), tokens.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    Platform::InvalidateFolderCache();
    return GameMainEntry(static_cast<int>(argv.size()), argv.data());
  }

  // The platform again after a run ended (its window closed), ready for
  // frames that run in the test itself: the input script given, the screen
  // of the game's size, error boxes answered and the scene running.
  static void RestartPlatform(const std::string& script = "") {
    Platform::Headless::Reset();
    EXPECT_TRUE(Platform::Headless::LoadInputScript(script).empty());
    EXPECT_EQ(Platform::SetScreenMode(g_ScreenWidth, g_ScreenHeight, 32, 60), 0);
    EXPECT_EQ(Platform::StartUp(), 0);
    SetErrorBoxInputFunction([] { return ErrorBoxInput{false, true, true}; });
    ClearFatalShutdownRequest();
    g_RuntimeState.sceneState = SceneState::Running;
  }

  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(folder_ + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(folder_ + relative); }
  void WriteText(const std::string& relative, const std::string& bytes) {
    std::ofstream out(folder_ + relative, std::ios::binary);
    out << bytes;
  }

  std::vector<std::u16string> BoxCaptions() const {
    std::vector<std::u16string> out;
    for (const auto& box : Platform::RecordedMessageBoxes()) out.push_back(box.caption);
    return out;
  }

  std::string folder_;
  std::string previous_;
  std::string previousExe_;
  std::string previousGlobalExe_;
};
