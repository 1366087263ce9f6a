// The runner started on writer-made game folders, headless: refused starts
// with their "Error!" boxes and exit code 1, an orderly quit with exit code 0,
// Game.ini through the run, the boot screen's frames in order, titles.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/data_probe.h"
#include "gamedata/runtime_state.h"
#include "gamedata/saves/save_manager.h"
#include "gamedata/variables/runtime_access.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "mapworld/game_map.h"
#include "platform/graphics.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "platform/tool_window.h"
#include "platform/window.h"
#include "presentation/system_state.h"
#include "services/game_ini.h"
#include "shell/boot_screen.h"
#include "shell/data_location.h"
#include "shell/debug/debug_window.h"
#include "shell/shell_internal.h"
#include "tests/shell/shell_run_fixture.h"
#include "tests/support/archive_writer.h"
#include "tests/support/scoped_environment.h"

namespace {

class GameStartTest : public ShellRunTest {
 protected:
  bool Write(const shellgame::GameSpec& setup) { return shellgame::WriteGame(folder_ + "Data/", setup); }
  // A solid image file written through the platform.
  void WriteImage(const std::string& relative, int w, int h, uint32_t color) {
    Platform::Handle image = Platform::CreateRenderTarget(w, h);
    ASSERT_NE(image, Platform::kNoHandle);
    ASSERT_TRUE(Platform::SetDrawTarget(image));
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::DrawRect(0, 0, w, h, color, true);
    Platform::SetDrawTarget(Platform::kBackBuffer);
    ASSERT_TRUE(Platform::SaveImageAsPng(image, 0, 0, w, h, folder_ + relative));
    Platform::ReleaseHandle(image);
  }
};

TEST_F(GameStartTest, MissingGameDataEndsTheStartWithAnErrorBoxAndExitCode1) {
  EXPECT_EQ(Run(0), 1);
  ASSERT_EQ(BoxCaptions(), std::vector<std::u16string>{u"Error!"});
  std::u16string expected = u"The following game data folder was not found. Start-up is stopped.\r\n\r\n " +
                            std::u16string(Utf8ToWide(folder_ + "Data/"));
  EXPECT_EQ(Platform::RecordedMessageBoxes()[0].text, expected);
  EXPECT_EQ(g_TitleStartCount, 0);
  // A folder that holds no game gets no Game.ini (the user may have started
  // the runner in the wrong folder).
  EXPECT_FALSE(Exists("Game.ini"));
  EXPECT_FALSE(Exists("Game.ini.writing"));
}

TEST_F(GameStartTest, AnotherDataFolderIsNamedOnTheCommandLine) {
  shellgame::GameSpec setup;
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Other/", setup));
  EXPECT_EQ(Run(60, {"-f", "Other"}), 0);
  EXPECT_EQ(g_DataFolder, "Other/");
  EXPECT_EQ(g_TitleStartCount, 1);
  EXPECT_TRUE(Exists("Game.ini"));
}

// Each argument is taken as given: a folder with a space stays one name, and
// an absolute folder inside the game folder is that folder.
TEST_F(GameStartTest, DataFolderArgumentsAreTakenAsGiven) {
  shellgame::GameSpec setup;
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "My Data/", setup));
  EXPECT_EQ(Run(30, {"-f", "My Data"}), 0);
  EXPECT_EQ(g_DataFolder, "My Data/");
  EXPECT_EQ(g_TitleStartCount, 1);

  EXPECT_EQ(Run(30, {"-f", folder_ + "My Data"}), 0);
  EXPECT_EQ(g_DataFolder, "My Data/");
  EXPECT_EQ(g_GameDataPath, folder_ + "My Data/");
  EXPECT_EQ(g_TitleStartCount, 1);
}

// The folder as the player means it: separators doubled or at the end, "."
// and ".." segments and "\\" name the same folder. Mended: "Data/" looked
// for the archive "Data/.zarn", and "Other/../Other" passed the folder
// check and then found no file.
TEST_F(GameStartTest, DataFolderArgumentsAreTakenAsThePlayerMeansThem) {
  shellgame::GameSpec setup;
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Other/", setup));
  for (const char* given : {"Other/", "Other//", "./Other", "Other/../Other", "Sub/../Other/", "Other\\", "Other/."}) {
    SCOPED_TRACE(given);
    Platform::ClearRecordedMessageBoxes();
    EXPECT_EQ(Run(30, {"-f", given}), 0);
    EXPECT_EQ(g_DataFolder, "Other/");
    EXPECT_EQ(g_GameDataPath, folder_ + "Other/");
    EXPECT_EQ(g_TitleStartCount, 1);
    EXPECT_TRUE(BoxCaptions().empty());
  }
}

// An archive-only game named with a trailing separator finds its archive.
TEST_F(GameStartTest, AnArchiveOnlyGameNamedWithATrailingSeparatorStarts) {
  shellgame::GameSpec setup;
  ASSERT_TRUE(Write(setup));
  std::vector<archivefiles::Member> members;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder_ + "Data/")) {
    if (!item.is_regular_file()) continue;
    archivefiles::Member m;
    m.path = std::filesystem::relative(item.path(), folder_ + "Data/").generic_string();
    std::ifstream in(item.path(), std::ios::binary);
    m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    members.push_back(std::move(m));
  }
  ArchiveKeyBuffer key{};
  BuildSchemeKeyString(kProbeKeySchemeA, "", &key);
  archivefiles::ArchiveOptions options;
  options.keyString = key.data();
  ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data.zarn", archivefiles::BuildArchive(members, options)));
  std::filesystem::remove_all(folder_ + "Data");
  EXPECT_EQ(Run(30, {"-f", "Data/"}), 0);
  EXPECT_EQ(g_DataFolder, "Data/");
  EXPECT_EQ(g_TitleStartCount, 1);
  EXPECT_TRUE(BoxCaptions().empty());
}

// A folder that climbs out of the game folder ends the start with the
// folder-not-found box and a clear line.
TEST_F(GameStartTest, RelativeDataFoldersOutsideTheGameFolderEndTheStart) {
  shellgame::GameSpec setup;
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Other/", setup));
  for (const char* given : {"..", "Other/../..", "../Other", "Other/../../Other"}) {
    SCOPED_TRACE(given);
    Platform::ClearRecordedMessageBoxes();
    testing::internal::CaptureStderr();
    const int code = Run(30, {"-f", given});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(g_TitleStartCount, 0);
    EXPECT_EQ(BoxCaptions(), std::vector<std::u16string>{u"Error!"});
    EXPECT_NE(err.find("runner: the data folder " + std::string(given) + "/ is outside the game folder "),
              std::string::npos)
        << err;
  }
  // On a Japanese system the line is Japanese, as the box is.
  {
    const ScopedEnvironment japanese("LC_ALL", "ja_JP.UTF-8");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(30, {"-f", ".."}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    const size_t line = err.find("runner: データフォルダー ../ はゲームフォルダー ");
    EXPECT_NE(line, std::string::npos) << err;
    EXPECT_NE(err.find(" の外にあります。runner はゲームのフォルダーで起動してください\n", line), std::string::npos) << err;
  }
  EXPECT_FALSE(Exists("Game.ini"));
}

// A data folder outside the game folder would let the game read and write
// beside it: the start ends with the folder-not-found box and writes nothing.
TEST_F(GameStartTest, AnAbsoluteDataFolderOutsideTheGameFolderEndsTheStart) {
  const std::string outside = folder_ + "../" + std::filesystem::path(folder_.substr(0, folder_.size() - 1)).filename().string() + "-outside/";
  std::filesystem::create_directories(outside);
  shellgame::GameSpec setup;
  ASSERT_TRUE(shellgame::WriteGame(outside + "Data/", setup));
  const std::string absolute = std::filesystem::weakly_canonical(outside + "Data").string();
  testing::internal::CaptureStderr();
  const int code = Run(30, {"-f", absolute});
  const std::string err = testing::internal::GetCapturedStderr();
  std::error_code ec;
  std::filesystem::remove_all(outside, ec);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(g_TitleStartCount, 0);
  ASSERT_EQ(BoxCaptions(), std::vector<std::u16string>{u"Error!"});
  EXPECT_NE(Platform::RecordedMessageBoxes()[0].text.find(Utf8ToWide(absolute)), std::u16string::npos);
  EXPECT_NE(err.find("outside the game folder"), std::string::npos) << err;
  EXPECT_FALSE(Exists("Game.ini"));
}

// A data folder that holds no Game.dat is no game: an empty Data/, or -f
// naming the game's own folder instead of its data folder. The start ends
// after the loaders' boxes, the first of them naming the missing Game.dat,
// and the folder gets no Game.ini.
TEST_F(GameStartTest, ADataFolderWithoutGameDatGetsNoGameIni) {
  struct Case {
    const char* name;
    std::vector<std::string> tokens;
    std::string missing;  // the Game.dat the first box names
  };
  const std::vector<Case> cases{
      {"empty Data/", {}, "Data/BasicData/Game.dat"},
      {"-f naming the game folder", {"-f", "Game"}, "Game/BasicData/Game.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove_all(folder_ + "Data", ec);
    std::filesystem::remove_all(folder_ + "Game", ec);
    std::filesystem::remove(folder_ + "Game.ini", ec);
    if (c.tokens.empty()) {
      std::filesystem::create_directories(folder_ + "Data");
    } else {
      ASSERT_TRUE(shellgame::WriteGame(folder_ + "Game/Data/", shellgame::GameSpec()));
    }
    Platform::ClearRecordedMessageBoxes();
    EXPECT_EQ(Run(30, c.tokens), 1);
    EXPECT_EQ(g_TitleStartCount, 0);
    const auto& boxes = Platform::RecordedMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].buttons, Platform::MessageBoxButtons::OkCancel);
    EXPECT_NE(boxes[0].text.find(Utf8ToWide(folder_ + c.missing)), std::u16string::npos);
    EXPECT_FALSE(Exists("Game.ini"));
    EXPECT_FALSE(Exists("Game.ini.writing"));
  }
}

// Test play's log lies in the game folder, not beside the program.
TEST_F(GameStartTest, TheTestPlayLogIsWrittenInTheGameFolder) {
  unsetenv("RUNNER_LOG_FILE");
  shellgame::GameSpec setup;
  ASSERT_TRUE(Write(setup));
  EXPECT_EQ(Run(20, {"Test_Of_Main"}), 0);
  EXPECT_NE(ReadFile("Log.txt").find("\r\n"), std::string::npos);
}

TEST_F(GameStartTest, TheDebugWindowOpensWhenAskedForInAWindowAndClosesAtShutdown) {
  shellgame::GameSpec setup;
  ASSERT_TRUE(Write(setup));
  Platform::ToolWindowTest::Reset();
  EXPECT_EQ(Run(30, {"Test_Of_Main", "Use_Debug_Window"}), 0);
  EXPECT_EQ(Platform::ToolWindowTest::OpenCount(), 1);
  EXPECT_FALSE(Platform::IsToolWindowOpen());
  EXPECT_EQ(g_DebugWindowOpen, 0);

  // Full screen (WindowModeFlag 0): the token is ignored.
  Platform::ToolWindowTest::Reset();
  WriteText("Game.ini", "[DEFAULT]\r\nWindowModeFlag=0\r\n");
  EXPECT_EQ(Run(30, {"Test_Of_Main", "Use_Debug_Window"}), 0);
  EXPECT_EQ(Platform::ToolWindowTest::OpenCount(), 0);
}

TEST_F(GameStartTest, TheTitleStartBeginsWithAFreshSaveManager) {
  shellgame::GameSpec setup;
  ASSERT_TRUE(Write(setup));
  g_SaveManager.missing["/somewhere/save01.sav"] = 1;
  g_SaveManager.upToDate["/somewhere/save02.sav"] = 1;
  // Closed after the title start's frames: a close while the boot screen
  // fades in ends the start before the title start.
  EXPECT_EQ(Run(60), 0);
  EXPECT_EQ(g_TitleStartCount, 1);
  EXPECT_TRUE(g_SaveManager.missing.empty());
  EXPECT_TRUE(g_SaveManager.upToDate.empty());
}

TEST_F(GameStartTest, SystemVariablesReachTheShellsMouseAndPads) {
  // The shell's access is installed with the fresh shell state of a start.
  ResetShellState();
  ASSERT_TRUE(Platform::Headless::LoadInputScript("0 pad 1 connect xinput 1 Test Pad\n").empty());
  Platform::PumpMessages();
  g_Input.mouseX = 37;
  g_Input.mouseY = 21;
  EXPECT_EQ(g_Variables.GetSystemVariable(71), 37);
  EXPECT_EQ(g_Variables.GetSystemVariable(72), 21);
  g_Variables.SetSystemVariable(71, 100);
  EXPECT_EQ(g_Input.mouseX, 100);
  EXPECT_EQ(g_Input.prevMouseX, 100);
  EXPECT_EQ(g_Input.mouseY, 21);
  EXPECT_EQ(g_Variables.GetSystemString(70), "Test Pad");
  EXPECT_FALSE(g_Variables.GetSystemString(71).empty());
  SetRuntimeAccess(nullptr);
}

TEST_F(GameStartTest, SystemVariablesConfineTheMouseAndKeepTheClockSettings) {
  ResetShellState();
  ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  Platform::SetWindowScale(2.0, -1.0);
  int l = 0, t = 0, r = 0, b = 0;
  // Allowed (70) but not switched on (69): free.
  EXPECT_EQ(g_Variables.GetSystemVariable(70), 1);
  g_Variables.SetSystemVariable(70, 1);
  EXPECT_FALSE(Platform::GetCursorConfinement(&l, &t, &r, &b));
  g_Variables.SetSystemVariable(69, 1);
  g_Variables.SetSystemVariable(70, 1);
  ASSERT_TRUE(Platform::GetCursorConfinement(&l, &t, &r, &b));
  int x = 0, y = 0;
  Platform::QueryClientOrigin(&x, &y);
  EXPECT_EQ(l, x);
  EXPECT_EQ(t, y);
  EXPECT_EQ(r - l, 1280);
  EXPECT_EQ(b - t, 960);
  EXPECT_EQ(g_RuntimeState.titleBarMode, -10);
  g_Variables.SetSystemVariable(70, 0);
  EXPECT_FALSE(Platform::GetCursorConfinement(&l, &t, &r, &b));
  EXPECT_EQ(g_Variables.GetSystemVariable(70), 0);
  // Full screen never confines.
  g_Variables.SetSystemVariable(70, 1);
  g_GameIni.windowModeFlag = 0;
  g_Variables.SetSystemVariable(70, 1);
  EXPECT_FALSE(Platform::GetCursorConfinement(&l, &t, &r, &b));
  g_GameIni.windowModeFlag = 1;

  g_Variables.SetSystemVariable(83, 3600);
  EXPECT_EQ(g_Variables.GetSystemVariable(83), 3600);
  EXPECT_EQ(g_RuntimeState.clockOffset, 3600);
  SetRuntimeAccess(nullptr);
}

TEST_F(GameStartTest, SystemVariablesSwitchTheWindowScaleAndMode) {
  ResetShellState();
  ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
  ASSERT_EQ(Platform::StartUp(), 0);
  int desktopW = 0, desktopH = 0;
  Platform::GetDesktopClientSize(&desktopW, &desktopH);
  ASSERT_GE(desktopW, 1280);
  ASSERT_GE(desktopH, 960);

  g_Variables.SetSystemVariable(136, 2000);  // thousandths
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 2.0);
  EXPECT_EQ(g_Variables.GetSystemVariable(136), 2000);
  g_Variables.SetSystemVariable(137, 150);  // hundredths
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 1.5);
  g_Variables.SetSystemVariable(136, 10);  // below the least: 0.1
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 0.1);
  g_Variables.SetSystemVariable(136, 100000);  // beyond the desktop: fitted
  EXPECT_LE(Platform::GetWindowScale() * 640, desktopW);
  EXPECT_LE(Platform::GetWindowScale() * 480, desktopH);

  g_Variables.SetSystemVariable(136, 1500);
  g_Variables.SetSystemVariable(138, 2);
  EXPECT_EQ(g_GameIni.windowModeFlag, 0);
  EXPECT_FALSE(Platform::IsWindowedMode());
  EXPECT_EQ(g_Variables.GetSystemVariable(138), 2);
  // Back to a window after full screen: the scale starts over at 1.
  g_Variables.SetSystemVariable(138, 0);
  EXPECT_EQ(g_GameIni.windowModeFlag, 1);
  EXPECT_TRUE(Platform::IsWindowedMode());
  EXPECT_DOUBLE_EQ(Platform::GetWindowScale(), 1.0);
  EXPECT_EQ(g_Variables.GetSystemVariable(138), 0);
  g_Variables.SetSystemVariable(138, 1);
  EXPECT_TRUE(Platform::IsWindowMaximized());
  EXPECT_EQ(g_Variables.GetSystemVariable(138), 1);
  g_Variables.SetSystemVariable(138, 7);  // no such mode
  EXPECT_TRUE(Platform::IsWindowMaximized());
  SetRuntimeAccess(nullptr);
}

TEST_F(GameStartTest, MissingCommonEventsEndTheStartBeforeTheMainLoop) {
  shellgame::GameSpec setup;
  setup.writeCommonEvents = false;
  ASSERT_TRUE(Write(setup));
  EXPECT_EQ(Run(0), 1);
  EXPECT_EQ(g_TitleStartCount, 0);
  EXPECT_FALSE(Platform::RecordedMessageBoxes().empty());
}

TEST_F(GameStartTest, MissingDatabasesEndTheStartWithExitCode1) {
  shellgame::GameSpec setup;
  setup.writeDatabases = false;
  ASSERT_TRUE(Write(setup));
  EXPECT_EQ(Run(0), 1);
  EXPECT_EQ(g_TitleStartCount, 0);
  EXPECT_FALSE(Platform::RecordedMessageBoxes().empty());
}

TEST_F(GameStartTest, OrderlyQuitExitsWith0AndWritesGameIni) {
  shellgame::GameSpec setup;
  setup.startX = 3;
  setup.startY = 4;
  ASSERT_TRUE(Write(setup));
  WriteText("Game.ini", "FrameSkip=2\r\nProxy=px\r\n");
  EXPECT_EQ(Run(80), 0);
  EXPECT_TRUE(Platform::RecordedMessageBoxes().empty());
  EXPECT_EQ(g_TitleStartCount, 1);
  EXPECT_EQ(g_Map.mapId, 0);  // the start map was entered
  EXPECT_EQ(g_Player.x, 6);
  EXPECT_EQ(g_Player.y, 8);
  // Written at shutdown with the level in force and the player's settings.
  std::string ini = ReadFile("Game.ini");
  EXPECT_EQ(ini.substr(0, 21), "[DEFAULT]\r\r\nStart=0\r\n");
  EXPECT_NE(ini.find("\r\nFrameSkip=2\r\n"), std::string::npos);
  EXPECT_NE(ini.find("\r\nProxy=px\r\n"), std::string::npos);
  EXPECT_FALSE(Exists("Game_ErrorLog.txt"));
}

TEST_F(GameStartTest, AnUnfinishedEarlierStartIsReportedAndTheMarkerCleared) {
  ASSERT_TRUE(Write(shellgame::GameSpec()));
  WriteText("Game.ini", "Start=1\r\nWindowModeFlag=0\r\n");
  EXPECT_EQ(Run(60), 0);
  ASSERT_EQ(BoxCaptions(), std::vector<std::u16string>{u"起動中です、初期化処理を行っています"});
  std::string ini = ReadFile("Game.ini");
  EXPECT_NE(ini.find("\r\nStart=0\r\n"), std::string::npos);
  EXPECT_NE(ini.find("\r\nWindowModeFlag=1\r\n"), std::string::npos);  // forced into a window
}

TEST_F(GameStartTest, BootScreenFadesInFillsTheGaugeAndFadesOut) {
  shellgame::GameSpec setup;
  setup.gameDat.strings[9] = "Boot.png";
  setup.gameDat.strings[10] = "Gauge.png";
  setup.gameDat.shortSettings[19] = 10;
  setup.gameDat.shortSettings[20] = 200;
  setup.gameDat.byteSettings[33] = 3;  // fade in and out
  ASSERT_TRUE(Write(setup));
  WriteImage("Data/Boot.png", 320, 240, Platform::PackColor(200, 100, 40));
  WriteImage("Data/Gauge.png", 100, 10, Platform::PackColor(0, 255, 0));
  Platform::Headless::SetFrameHistoryLimit(64);
  EXPECT_EQ(Run(40), 0);
  ASSERT_TRUE(Platform::RecordedMessageBoxes().empty());
  std::vector<Platform::Headless::Frame> frames(static_cast<size_t>(Platform::Headless::KeptFrameCount()));
  for (size_t i = 0; i < frames.size(); ++i)
    ASSERT_TRUE(Platform::Headless::GetFrame(static_cast<int>(frames.size() - 1 - i), &frames[i]));
  ASSERT_EQ(frames.front().index, 1);
  auto px = [&](int frame, int x, int y) {
    const auto& f = frames[static_cast<size_t>(frame - 1)];
    return f.pixels[static_cast<size_t>(y * f.width + x)] & 0xFFFFFF;
  };
  auto red = [&](int frame) { return static_cast<int>(px(frame, 5, 5) >> 16); };
  // Fade-in: -100, -90, ..., 0 (frames 1 to 11): black, then brighter.
  EXPECT_EQ(red(1), 0);
  for (int f = 2; f <= 11; ++f) EXPECT_GT(red(f), red(f - 1)) << f;
  EXPECT_EQ(px(11, 5, 5), 0xC86428u);
  EXPECT_EQ(px(11, 10, 205), 0xC86428u);  // gauge at 0: not drawn
  // Gauge steps of the start-up (7, 12, 17) and the title start (20 .. 100).
  const int widths[] = {7, 12, 17, 20, 30, 33, 37, 40, 45, 50, 55, 63, 67, 71, 77, 80, 85, 90, 100};
  for (int i = 0; i < 19; ++i) {
    int frame = 12 + i;
    EXPECT_EQ(px(frame, 10 + widths[i] - 1, 205), 0x00FF00u) << frame;
    EXPECT_EQ(px(frame, 10 + widths[i], 205), 0xC86428u) << frame;
  }
  // Fade-out: 100 (frame 31, gauge full), 130, 160, 190 getting darker; the
  // gauge stays full and inside its image.
  EXPECT_EQ(px(31, 109, 205), 0x00FF00u);
  EXPECT_EQ(px(31, 110, 205), 0xC86428u);
  for (int f = 32; f <= 34; ++f) EXPECT_LT(red(f), red(f - 1)) << f;
  EXPECT_EQ(px(34, 110, 205) & 0xFFFFFF, px(34, 5, 5));
  EXPECT_GT(px(34, 109, 205) & 0x00FF00, 0u);
}

TEST_F(GameStartTest, AMissingBootImageIsNamedOnScreenBeforeTheWait) {
  shellgame::GameSpec setup;
  setup.gameDat.strings[9] = "Missing.png";
  ASSERT_TRUE(Write(setup));
  // Text blocks and the error box make the default font anti-aliased.
  Platform::SetDefaultFontStyle(Platform::kFontStyleAntialias8x8);
  Platform::Headless::SetFrameHistoryLimit(64);
  EXPECT_EQ(Run(40), 0);
  Platform::Headless::Frame first;
  ASSERT_TRUE(Platform::Headless::GetFrame(Platform::Headless::KeptFrameCount() - 1, &first));
  ASSERT_EQ(first.index, 1);
  // The notice's white text at (10, 120) is the first frame shown, and the
  // fade-in follows only after its 1.5 seconds. Anti-aliased glyphs leave
  // few pixels fully white: near-white ones count.
  constexpr uint32_t kNearWhite = 0xC0;
  auto nearWhite = [](uint32_t p) {
    return ((p >> 16) & 0xFF) >= kNearWhite && ((p >> 8) & 0xFF) >= kNearWhite && (p & 0xFF) >= kNearWhite;
  };
  int white = 0;
  for (int y = 115; y < 140; ++y)
    for (int x = 10; x < first.width; ++x)
      if (nearWhite(first.pixels[static_cast<size_t>(y * first.width + x)])) ++white;
  EXPECT_GT(white, 20);
}

TEST_F(GameStartTest, AGameThatWantsMidiStartsWithoutItAndSaysWhatIsMissing) {
  shellgame::GameSpec setup;
  setup.gameDat.byteSettings[3] = 1;
  ASSERT_TRUE(Write(setup));
  Platform::CloseMidiSynth();
  setenv("RUNNER_SOUNDFONT", "/nonexistent/none.sf2", 1);
  EXPECT_EQ(Run(50), 0);
  unsetenv("RUNNER_SOUNDFONT");
  ASSERT_EQ(BoxCaptions(), std::vector<std::u16string>{u"初期化失敗"});
  std::string text = WideToUtf8(Platform::RecordedMessageBoxes()[0].text);
  EXPECT_TRUE(text.find("MIDI") != std::string::npos) << text;
  EXPECT_EQ(text.find("GuruGuru"), std::string::npos) << text;
  EXPECT_EQ(g_MidiAvailable, 0);
}

TEST_F(GameStartTest, AGameThatWantsMidiFindsTheSoundFont) {
  shellgame::GameSpec setup;
  setup.gameDat.byteSettings[3] = 1;
  ASSERT_TRUE(Write(setup));
  Platform::CloseMidiSynth();
  unsetenv("RUNNER_SOUNDFONT");
  EXPECT_EQ(Run(50), 0);
  EXPECT_TRUE(BoxCaptions().empty());
  EXPECT_EQ(g_MidiAvailable, 1);
  EXPECT_TRUE(Platform::IsMidiSynthOpen());
  Platform::CloseMidiSynth();
}

// The game's screen: the size the basic data gives, a 320 x 240 one
// doubled, or magnified by the game's own factor.
TEST_F(GameStartTest, TheScreenTakesTheGamesSizeAndMagnification) {
  struct Case {
    int16_t w, h;
    uint8_t ownSize, magnification;
    int32_t scale, screenW, screenH;
  } cases[] = {
      {320, 240, 1, 0, 2, 640, 480}, {640, 480, 1, 0, 1, 640, 480},  {320, 480, 1, 0, 1, 320, 480},
      {400, 300, 1, 3, 3, 1200, 900}, {640, 480, 1, 255, 1, 640, 480},
      // Without its own size the game's screen is 20 x 15 tiles of 32.
      {320, 240, 0, 0, 1, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", own size " << int{c.ownSize}
                                    << ", magnification " << int{c.magnification});
    shellgame::GameSpec setup;
    setup.gameDat.shortSettings[16] = c.w;
    setup.gameDat.shortSettings[17] = c.h;
    setup.gameDat.byteSettings[21] = c.ownSize;
    setup.gameDat.byteSettings[32] = c.magnification;
    ASSERT_TRUE(Write(setup));
    EXPECT_EQ(Run(5), 0);
    EXPECT_EQ(g_ScreenScale, c.scale);
    EXPECT_EQ(g_ScreenWidth, c.screenW);
    EXPECT_EQ(g_ScreenHeight, c.screenH);
    Platform::Headless::Frame frame;
    ASSERT_TRUE(Platform::Headless::GetFrame(0, &frame));
    EXPECT_EQ(frame.width, c.screenW);
    EXPECT_EQ(frame.height, c.screenH);
  }
}

// Game.dat's tile size is taken when it is one the maps can be drawn with;
// any other value leaves the size the runner starts with (32).
TEST_F(GameStartTest, TheTileSizeIsTakenFromGameDatWhenItIsOneOfTheFour) {
  struct Case {
    uint8_t setting;
    int32_t tileSize;
  } cases[] = {{16, 16}, {32, 32}, {40, 40}, {48, 48}, {24, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Game.dat tile size " << int{c.setting});
    shellgame::GameSpec setup;
    setup.gameDat.byteSettings[0] = c.setting;
    ASSERT_TRUE(Write(setup));
    EXPECT_EQ(Run(5), 0);
    EXPECT_EQ(g_TileSize, c.tileSize);
  }
}

TEST_F(GameStartTest, WindowTitleAfterTheStartIsTheGamesTitle) {
  shellgame::GameSpec setup;
  setup.gameDat.strings[0] = "Demo";
  setup.gameDat.strings[8] = " plus";
  ASSERT_TRUE(Write(setup));
  EXPECT_EQ(Run(50), 0);
  EXPECT_NE(Platform::GetWindowTitle().find("Demo plus"), std::string::npos) << Platform::GetWindowTitle();
}

TEST(CommandLineTest, TokensAreExaminedAsTheStartUpReadsThem) {
  using Args = std::vector<std::string>;
  CommandLine empty = ParseCommandLine({});
  EXPECT_FALSE(empty.testPlay);
  EXPECT_EQ(empty.dataFolder, "Data/");
  EXPECT_FALSE(empty.useDebugWindow);

  CommandLine both = ParseCommandLine(Args{"-f", "Game2", "Test_Of_Main"});
  EXPECT_TRUE(both.testPlay);
  EXPECT_EQ(both.dataFolder, "Game2/");
  EXPECT_EQ(ParseCommandLine(Args{"-f", "Game2/"}).dataFolder, "Game2//");
  EXPECT_EQ(ParseCommandLine(Args{"-f", "Test_Of_Main"}).testPlay, false);  // the folder token is not examined
  EXPECT_EQ(ParseCommandLine(Args{"-f", "My Data"}).dataFolder, "My Data/");
  EXPECT_FALSE(ParseCommandLine(Args{"", "Test_Of_Main"}).testPlay);  // nothing after an empty token

  Args many(40, "x");
  many.push_back("Test_Of_Main");
  EXPECT_FALSE(ParseCommandLine(many).testPlay);  // the 41st token
  many.erase(many.begin());
  EXPECT_TRUE(ParseCommandLine(many).testPlay);  // the 40th

  std::string longToken(300, 'a');
  CommandLine cut = ParseCommandLine(Args{"-f", longToken});
  EXPECT_EQ(cut.tokens[1].size(), 255u);
  EXPECT_EQ(cut.dataFolder, std::string(255, 'a') + "/");
  // A long name of 3-byte characters is cut at a whole one (255 bytes would
  // end inside the 86th).
  std::string japanese;
  for (int i = 0; i < 100; ++i) japanese += "\xe5\xad\x97";
  EXPECT_EQ(ParseCommandLine(Args{"-f", japanese}).tokens[1], japanese.substr(0, 85 * 3));
  EXPECT_EQ(ParseCommandLine(Args(60, "t")).tokens.size(), 50u);
}

TEST(BootScreenTextTest, RandomTagsPickOneNameAndBadTagsAreSafe) {
  struct Case {
    std::string name;
    int32_t random;
    std::string expected;
  };
  const Case cases[] = {
      {"Title<RAND3>.png", 7, "Title2.png"},
      {"Title<RAND3>.png", 9, "Title1.png"},
      {"A<RAND2>B<RAND5>.png", 4, "A1B5.png"},
      {"T<RAND0>.png", 12345, "T1.png"},  // 0 counts as 1
      {"T<RAND>.png", 12345, "T1.png"},   // no number counts as 1
      {"T<RAND-4>.png", 3, "T1.png"},
      {"T<RAND3.png", 5, "T<RAND3.png"},  // no ">": stays as text
      {"Plain.png", 5, "Plain.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandRandomTags(c.name, c.random), c.expected) << c.name;
}

TEST(BootScreenTextTest, LoadingTitlesCarryAGaugeAndTheSoftwareTag) {
  g_UiLanguage = 1;
  ResetBootScreenState();
  ResetGameIniState();
  g_BasicGameData.SetDefaults(324);
  g_BasicGameData.strings[0] = "Quest";
  g_BasicGameData.isUtf8 = 0;
  g_BasicGameData.strings[11] = "ignored <GUAGE>";
  EXPECT_EQ(ComposeWindowTitle(2), "Starting up, initializing system //||  ");
  g_GameIni.softModeFlag = 1;
  EXPECT_NE(ComposeWindowTitle(0).find("[Software mode]"), std::string::npos);
  EXPECT_EQ(ComposeWindowTitle(-1).find("Software"), std::string::npos);
  EXPECT_EQ(ComposeWindowTitle(-1).substr(0, 5), "Quest");
  // The game's own templates count only for UTF-8 data.
  ResetBootScreenState();
  g_GameIni.softModeFlag = 0;
  g_BasicGameData.isUtf8 = 1;
  g_BasicGameData.strings[11] = "<TITLE> <GUAGE><SOFT>";
  g_BasicGameData.strings[12] = "<TITLE>!";
  EXPECT_EQ(ComposeWindowTitle(3), "Quest ///|");
  EXPECT_EQ(ComposeWindowTitle(-1), "Quest!");
  g_BasicGameData.SetDefaults(324);
  ResetGameIniState();
  ResetBootScreenState();
}

}  // namespace
