// The entry point of the runner: fresh shell state, the game, the exit code.
#include "shell/game_main.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/runtime_access.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "input/key_config.h"
#include "interpreter/downloader.h"
#include "interpreter/event_context.h"
#include "interpreter/program_control.h"
#include "mapworld/game_map.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/window.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/pointed_text_copy.h"
#include "presentation/presentation_access.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "services/debug_text.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "shell/boot_screen.h"
#include "shell/debug/title_bar.h"
#include "shell/errors/error_box.h"
#include "shell/frame_loop.h"
#include "shell/live_load.h"
#include "shell/shell_internal.h"
#include "shell/system_keys.h"

void ResetTitleStartState();
void ResetShutdownState();

namespace {

// What the variable store reads of the shell.
class ShellRuntimeAccess : public RuntimeAccess {
 public:
  int32_t TileSize() override { return g_TileSize; }
  int32_t ScreenWidth() override { return g_ScreenWidth; }
  int32_t ScreenHeight() override { return g_ScreenHeight; }
  int32_t ScreenScale() override { return g_ScreenScale; }
  std::string DataFolder() override { return g_DataFolder; }
  int32_t TestPlay() override { return g_TestPlay; }
  int32_t ExeVersion() override { return g_ExeVersion; }
  int32_t WindowModeFlag() override { return g_GameIni.windowModeFlag; }
  int32_t ClipboardPermission() override { return g_GameIni.clipBoardUse; }
  int32_t SoftwareModeFlag() override { return g_GameIni.softModeFlag; }
  int32_t IniWindowScale() override { return g_GameIni.startWindowScale; }
  void SetIniWindowScale(int32_t value) override { g_GameIni.startWindowScale = value; }
  std::string ProxyHost() override { return g_GameIni.proxy; }
  void SetProxyHost(const std::string& host) override { g_GameIni.proxy = host; }
  std::string ProxyPort() override { return g_GameIni.proxyPort; }
  void SetProxyPort(const std::string& port) override { g_GameIni.proxyPort = port; }
  void ApplyFrameSkipLevel(int32_t level) override { SetFrameSkipLevel(level); }
  int32_t WindowActive() override { return Platform::IsWindowActive(); }
  int32_t HardwareRendering() override { return Platform::IsHardwareRendering(); }
  double WindowScale() override { return Platform::GetWindowScale(); }
  std::string StartupClipboardText() override { return g_StartupClipboardText; }
  void ForgetStartupClipboardText() override { g_StartupClipboardText.clear(); }
  int32_t MillisecondsIntoPlaySecond(int32_t stored) override { return ::MillisecondsIntoPlaySecond(stored); }
  int32_t LastResetKind() override { return g_LastResetKind; }
  void SetLastResetKind(int32_t value) override { g_LastResetKind = value; }
  int32_t KeyAssignmentCode(const SystemVariableRecord& record, int32_t slot, bool pad) override {
    return GetKeyAssignmentCode(slot, !pad, &record);
  }
  void SetKeyAssignment(SystemVariableRecord& record, int32_t code, int32_t slot, bool pad) override {
    ::SetKeyAssignment(code, slot, !pad, &record);
  }
  std::string KeyAssignmentName(const SystemVariableRecord& /*record*/, int32_t slot, bool pad) override {
    return ::KeyAssignmentName(slot, !pad);
  }
  int32_t MouseX() override { return g_Input.mouseX; }
  int32_t MouseY() override { return g_Input.mouseY; }
  void WarpMouse(int32_t x, int32_t y) override {
    Platform::WarpMousePointer(x * g_ScreenScale, y * g_ScreenScale);
    g_Input.mouseX = g_Input.prevMouseX = x;
    g_Input.mouseY = g_Input.prevMouseY = y;
  }
  bool TracksMouse() override { return g_Input.mouseInput != 0; }
  void SetCursorVisible(bool visible) override { Platform::SetCursorVisible(visible); }
  int32_t WindowMaximised() override { return Platform::IsWindowMaximized() ? 1 : 0; }
  // System variables 136 (thousandths) and 137 (hundredths).
  void ApplyWindowScale(int32_t value, int32_t unit) override {
    int desktopW = 0, desktopH = 0;
    Platform::GetDesktopClientSize(&desktopW, &desktopH);
    const int64_t fitX = int64_t{desktopW} * unit / std::max(g_ScreenWidth, 1);
    const int64_t fitY = int64_t{desktopH} * unit / std::max(g_ScreenHeight, 1);
    Platform::SendWindowCommand(Platform::kSysCommandRestore);
    Platform::SetWindowFrameStyle(7);
    const int64_t least = unit == 1000 ? 100 : 25;
    const double rate = static_cast<double>(std::min({fitX, fitY, std::max<int64_t>(value, least)})) / unit;
    if (unit != 1000) {
      Platform::SetWindowScale(rate + 0.01, -1.0);
      Platform::SetWindowFrameStyle(7);
    }
    Platform::SetWindowScale(rate, -1.0);
  }
  // System variable 138: 2 full screen, 1 maximised window, 0 window.
  void ApplyWindowMode(int32_t mode) override {
    if (mode < 0 || mode > 2) return;
    const bool wasFullScreen = g_GameIni.windowModeFlag == 0;
    const bool cursorShown = LiveSystemRecord().values[74] != 0;
    if (mode == 2) {
      g_GameIni.windowModeFlag = 0;
      Platform::SetWindowedMode(false);
      Platform::SetDrawTarget(Platform::kBackBuffer);
      ::ReloadAllGraphics();
      Platform::SetCursorVisible(cursorShown);
      return;
    }
    g_GameIni.windowModeFlag = 1;
    if (mode == 1) {
      Platform::SetWindowedMode(true);
      Platform::SetDrawTarget(Platform::kBackBuffer);
      Platform::SetWindowFrameStyle(2);
      Platform::SendWindowCommand(Platform::kSysCommandMaximize);
      Platform::SetCursorVisible(cursorShown);
      if (wasFullScreen) ::ReloadAllGraphics();
      return;
    }
    double rate = Platform::GetWindowScale();
    if (rate <= 0.01 || wasFullScreen || Platform::IsWindowMaximized()) rate = 1.0;
    Platform::SetWindowedMode(true);
    Platform::SetDrawTarget(Platform::kBackBuffer);
    Platform::SendWindowCommand(Platform::kSysCommandRestore);
    Platform::SetCursorVisible(cursorShown);
    if (wasFullScreen) ::ReloadAllGraphics();
    Platform::SetWindowFrameStyle(7);
    Platform::SetWindowScale(rate + 0.01, -1.0);
    Platform::SetWindowFrameStyle(7);
    Platform::SetWindowScale(rate, -1.0);
    int x = 0, y = 0;
    Platform::QueryWindowOrigin(&x, &y);
    if (y < 0) Platform::PlaceWindow(x, 0);
  }
  int32_t GamepadCount() override { return Platform::CountGamepads(); }
  std::string GamepadInstanceName() override {
    std::string instance, product;
    return Platform::GetGamepadNames(1, &instance, &product) == 0 ? instance : std::string();
  }
  int32_t GamepadType() override { return Platform::GetGamepadType(1); }
  std::string CallTrace() override { return FormatEventCallTrace(g_RunningContext, false); }
  int32_t StepCounter() override { return g_StepCounter; }
  int32_t DownloadStatus(int32_t index) override { return Downloader::PublishedStatus(index); }
  int32_t HttpStatus() override { return Downloader::LastHttpStatus(); }
  void AbortDownload() override { Downloader::Abort(); }
  std::string LastErrorText() override { return g_LastErrorText; }
};
ShellRuntimeAccess g_shellAccess;

// What the file and system commands need of the program: the frame loop's
// extra wait, and the restart (the orderly shutdown, which writes pending
// save changes first, then the program started again).
bool g_restartRequested = false;
class ShellProgramControl : public ProgramControlAccess {
 public:
  void AddFrameWait(int32_t milliseconds) override {
    g_ExtraWaitMs = static_cast<int32_t>(std::clamp<int64_t>(int64_t{g_ExtraWaitMs} + milliseconds, 0, INT32_MAX));
  }
  void RestartProgram() override {
    g_restartRequested = true;
    EndGameInOrder();
  }
};
ShellProgramControl g_shellProgramControl;

// What the system keys need of the shell and the presentation.
class ShellSystemKeyServices : public SystemKeyServices {
 public:
  void CopyPointedTextToClipboard() override { ::CopyPointedTextToClipboard(); }
  void ReloadAllGraphics() override { ::ReloadAllGraphics(); }
  // F12: the graphic cache, the fonts and the pictures go; icons come back.
  void ReleaseGraphicsForReset() override {
    ClearGraphicCache();
    g_PictureList.Clear(true);
    LoadIcons();
  }
  // F11 in test play: the map world reads the edited data again.
  void ReloadEditedGameData() override { g_Map.ReloadEditedGameData(); }
};
ShellSystemKeyServices g_shellKeyServices;

// What the title bar shows: the last drawing's time, and for the test-play
// overlay the current map, the pictures and the running parallel common
// events, the picture images loaded, the sounds the sound manager holds and
// the graphic cache's names.
class ShellTitleBarSources : public TitleBarSources {
 public:
  int64_t DrawTimeUs() override { return g_DrawTimeUs; }
  DebugOverlayData OverlayData() override {
    DebugOverlayData data;
    data.currentMapId = g_Map.mapId;
    data.pictureCount = static_cast<int32_t>(g_PictureList.pictures.size());
    for (const Game_Picture& picture : g_PictureList.pictures) data.pictureNumbers.push_back(picture.number);
    // Every image the picture image cache holds, one per source name and
    // divisions.
    for (const PictureImageEntry& entry : g_PictureImageCache.entries) data.pictureImageNames.push_back(entry.fileName);
    data.pictureImageCount = static_cast<int32_t>(data.pictureImageNames.size());
    for (const ParallelCommonEvent& slot : g_ParallelCommonEvents)
      if (!slot.contexts.empty()) data.parallelCommonEvents.push_back({slot.number, slot.contexts.front().line});
    // Sounds: every row holding one is counted; rows below the spare rows
    // are listed by their file, then the files kept by name.
    for (int32_t kind = 0; kind < 3; ++kind) {
      const int32_t type = kind + 1;
      const int32_t rows = g_SystemDatabase.DataCount(type);
      for (const auto& [row, handle] : g_SoundManager.rowHandles[kind]) {
        if (handle == 0 || row < 0 || row >= rows) continue;
        ++data.loadedSoundCount;
        if (row < g_RuntimeState.firstSpareSoundRow[kind])
          data.soundNames.push_back(g_SystemDatabase.GetString(type, row, 0));
      }
    }
    for (const auto* cache : {&g_MusicFileCache, &g_SeFileCache})
      for (const auto& entry : *cache) data.soundNames.push_back(entry.first);
    for (const auto& entry : g_GraphicCache.names) data.spriteNames.push_back(entry.first);
    return data;
  }
};
ShellTitleBarSources g_shellTitleBarSources;

}  // namespace

// Memory ran out (a game's data asked for more than the machine gives): the
// game ends through the orderly shutdown, so pending saves and Game.ini are
// written, with exit code 1 and a line on stderr and in the error log. The
// game's large stores go before anything here allocates: memory that ran out
// a little at a time left nothing for the end, which crashed.
void EndAfterAllocationFailure() {
  ReleaseLargeStoresForExit();
  const std::string line =
      std::string("runner: ") +
      TranslateText("メモリが足りません：ゲームがこのマシンで使えるより多くのメモリを求めました。ここで終了します");
  std::fprintf(stderr, "%s\n", line.c_str());
  AppendErrorLog(line.c_str());
  RequestFatalShutdown(1);
  ShutdownGame();
}

void ResetShellState() {
  ClearFatalShutdownRequest();
  ResetShutdownState();
  ResetStartUpState();
  ResetTitleStartState();
  ResetGameIniState();
  ResetBootScreenState();
  ResetFrameCounting();
  g_ExtraWaitMs = 0;
  g_DrawTimeUs = 0;
  g_RuntimeState = RuntimeState();
  g_SystemState = Game_SystemState();
  g_Map = Game_Map();
  g_Player = Game_Player();
  g_PictureList = Game_PictureList();
  g_SoundManager = SoundManager();
  g_CommonEvents.clear();
  g_TitleStartCount = 0;
  g_TestPlayOptions = 0;
  g_TileSize = 32;
  g_ScreenScale = 1;
  g_PrivateFontFiles.clear();
  g_LastErrorText.clear();
  g_DebugText.clear();
  g_StepCounter = 0;
  g_LoadedThisFrame = 0;
  g_CurrentEventId = g_CurrentCommonEventId = -1;
  g_CurrentLine = 0;
  InstallErrorBox();
  SetShutdownFunction(ShutdownGame);
  SetRuntimeAccess(&g_shellAccess);
  SetProgramControlAccess(&g_shellProgramControl);
  InstallPresentationAccess();
  InstallInterpreter();
  InstallMapWorldAccess();
  InstallSaveParts();
  SetSystemKeyServices(&g_shellKeyServices);
  SetTitleBarSources(&g_shellTitleBarSources);
}

int GameMainEntry(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  ResetShellState();
  try {
    try {
      if (GameMain(arguments) < 0 && !FatalShutdownRequested()) RequestFatalShutdown(1);
      ShutdownGame();
    } catch (const std::bad_alloc&) {
      EndAfterAllocationFailure();
    } catch (const std::length_error&) {
      EndAfterAllocationFailure();
    }
  } catch (const ProgramExit& exit) {
    SetRuntimeAccess(nullptr);
    SetProgramControlAccess(nullptr);
    if (g_restartRequested) {
      g_restartRequested = false;
      Platform::StartProgramAgain(arguments);
    }
    return exit.code;
  }
}
