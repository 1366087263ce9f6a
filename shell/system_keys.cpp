#include "shell/system_keys.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/system_state_access.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/file_writer.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/path_utils.h"
#include "shell/errors/cause_rows.h"
#include "shell/frame_loop.h"

int32_t g_LastResetKind = 0;
int32_t g_ClearScreenRequest = 0;
int32_t g_WinKeyRestorePending = 0;

namespace {

// The screenshot notice's rows (its 12-pixel font and the gap below), and
// the room its cause keeps from each side of the screen.
constexpr int kNoticeRowStep = 14;
constexpr int kNoticeSideMargin = 4;

SystemKeyServices g_defaultServices;
SystemKeyServices* g_services = nullptr;
std::vector<std::string> g_windowLog;

void Log(const std::string& entry) {
  // Only the newest operations are kept: a player who keeps pressing the
  // window keys must not grow the log for as long as the game runs.
  if (g_windowLog.size() >= kMaxWindowOperations)
    g_windowLog.erase(g_windowLog.begin(), g_windowLog.begin() + (g_windowLog.size() - kMaxWindowOperations + 1));
  g_windowLog.push_back(entry);
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

void SetScale(double m) {
  Platform::SetWindowScale(m, -1.0);
  Log("scale " + Number(m));
}

void SetFrameStyle(int style) {
  Platform::SetWindowFrameStyle(style);
  Log("frame " + std::to_string(style));
}

void Restore() {
  Platform::SendWindowCommand(Platform::kSysCommandRestore);
  Log("restore");
}

void Maximize() {
  Platform::SendWindowCommand(Platform::kSysCommandMaximize);
  Log("maximize");
}

// Sets the window to magnification m; the small first step makes the
// platform apply the size even when m is the current rate.
void ReapplyWindowSize(double m) {
  SetFrameStyle(7);
  SetScale(m + 0.001);
  SetFrameStyle(7);
  SetScale(m);
  Platform::SetWindowIconResource(100);
  Log("icon 100");
}

void BringWindowOntoDesktop() {
  int x = 0, y = 0;
  Platform::QueryWindowOrigin(&x, &y);
  if (y < 0) {
    Platform::PlaceWindow(x, 0);
    Log("place " + std::to_string(x) + " 0");
  }
}

// A byte setting of the basic game data that switches a key (1 when missing).
bool KeyAllowedByGame(size_t index) {
  const auto& bytes = g_BasicGameData.byteSettings;
  return index >= bytes.size() || bytes[index] != 0;
}

int32_t CursorOption() { return LiveSystemRecord().values[74]; }

bool IsMaximized() { return Platform::IsWindowMaximized(); }

void SwitchWindowMode() {
  if (g_GameIni.windowModeFlag <= 0) {
    Platform::SetWindowedMode(true);
    Log("windowed 1");
    Platform::SetDrawTarget(Platform::kBackBuffer);
    SystemKeys().ReloadAllGraphics();
    Platform::SetCursorVisible(CursorOption() != 0);
    ReapplyWindowSize(1.0);
    g_GameIni.windowModeFlag = 1;
  } else if (IsMaximized()) {
    Restore();
    ReapplyWindowSize(1.0);
    g_GameIni.windowModeFlag = 1;
  } else {
    SetFrameStyle(2);
    Maximize();
  }
}

void NextMagnification() {
  if (g_GameIni.windowModeFlag != 1) {
    SetScale(1.0);
    BringWindowOntoDesktop();
  } else if (IsMaximized()) {
    Restore();
    ReapplyWindowSize(1.0);
    BringWindowOntoDesktop();
    Platform::SetCursorVisible(CursorOption() != 0);
  } else {
    const int c = static_cast<int>(Platform::GetWindowScale() + 0.01);
    int desktopW = 0, desktopH = 0;
    Platform::GetDesktopClientSize(&desktopW, &desktopH);
    if (desktopW >= g_ScreenWidth * (c + 1.01) && desktopH >= g_ScreenHeight * (c + 1.01)) {
      Restore();
      ReapplyWindowSize(c + 1);
      BringWindowOntoDesktop();
    } else {
      SetFrameStyle(2);
      Maximize();
    }
    Platform::SetCursorVisible(CursorOption() != 0);
  }
  Presentation().ConfineMouse(-1);
}

// The game area's size in screen pixels, whole multiples of the scale.
void GameArea(int* w, int* h) {
  const int s = g_ScreenScale >= 1 ? g_ScreenScale : 1;
  *w = g_ScreenWidth / s * s;
  *h = g_ScreenHeight / s * s;
}

void ReloadEditedData() {
  int w = 0, h = 0;
  GameArea(&w, &h);
  Platform::SetBlendMode(Platform::kBlendAlpha, 180);
  Platform::SetDefaultFontSize(10);
  Platform::DrawRect(0, 0, w, h, Platform::PackColor(0, 0, 0), true);
  Platform::SetBlendMode(Platform::kBlendAlpha, 255);
  const uint32_t color = Platform::PackColor(200, 200, 255);
  Platform::DrawTextDefault(
      50, 150,
      TranslateText("【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）"),
      color, 0);
  Platform::DrawTextDefault(50, 168, TranslateText("・マップファイル"), color, 0);
  Platform::DrawTextDefault(50, 186, TranslateText("・タイルセット設定"), color, 0);
  Platform::DrawTextDefault(50, 204, TranslateText("・ユーザデータベース・システムデータベース"), color, 0);
  Platform::DrawTextDefault(50, 222, TranslateText("・コモンイベント"), color, 0);
  Platform::DrawTextDefault(50, 249, TranslateText("以上のファイルを最新版に更新しています。"), color, 0);
  Platform::DrawTextDefault(50, 294, TranslateText("※可変データベースは更新されませんのでご注意下さい。"), color, 0);
  Platform::PresentFrame();
  SystemKeys().ReloadEditedGameData();
  g_RuntimeState.reloadPending = 1;
  g_ClearScreenRequest = 1;
  Platform::SetDefaultFontSize(g_SystemState.DefaultFontSize());
}

void ResetToTitle() {
  g_LastResetKind = 1;
  int w = 0, h = 0;
  GameArea(&w, &h);
  Platform::DrawRect(0, 0, w, h, Platform::PackColor(0, 0, 0), true);
  Platform::PresentFrame();
  Downloader::Abort();
  SystemKeys().ReleaseGraphicsForReset();
  g_RuntimeState.sceneState = SceneState::ReturnToTitle;
}

void QuitFromNotice() {
  g_StepCounter = kStepCounterLimit;
  g_RuntimeState.sceneState = SceneState::Quit;
}

// Pumps twice; false when the window is gone.
bool PumpTwice() {
  Platform::PumpMessages();
  return Platform::PumpMessages() == 0;
}

void TakeScreenshot() {
  Platform::SetWindowTitle(TranslateText("スクリーンショット撮影中です、しばらくお待ち下さい"));
  const std::string name = ScreenshotFileName();

  // Mended: a screenshot that could not be written said only that it
  // failed; the cause (a read-only folder, a full disk) is said as other
  // causes are, and shown under the file's name.
  std::string cause;
  const bool saved = SaveScreenshot(name, &cause);
  if (!cause.empty()) SayCauseLine(cause);

  // The notice: a dark green band across the middle with two lines, and
  // the cause, where there is one, under them.
  const Platform::Handle font = Platform::MakeFont("", 12, -1, Platform::kFontStyleNormal);
  const std::string line1 =
      saved ? TranslateText("スクリーンショットを撮影しました") : TranslateText("スクリーンショットの保存に失敗しました.");
  const int s = g_ScreenScale >= 1 ? g_ScreenScale : 1;
  const int gw = g_ScreenWidth / s;
  const int gh = g_ScreenHeight / s;
  int d = 0;
  if (g_TileSize == 16 && s == 1) d = -10;
  if (g_TileSize == 16 && s == 2) d = -20;
  const int nameTop = d + static_cast<int>(gh / 1.9) * s;
  // The cause's rows as the error band makes them: paths relative to the
  // game folder, broken where wider than the screen, so the whole of it
  // shows (a line wider than the screen lost its end at the right edge).
  const int causeTop = nameTop + kNoticeRowStep;
  const int rowWidth = gw * s - 2 * kNoticeSideMargin;
  const size_t maxRows = static_cast<size_t>(std::max(1, (gh * s - causeTop) / kNoticeRowStep));
  const std::vector<std::string> causeRows = GameCauseRows(
      cause, [font, rowWidth](std::string_view row) { return !Platform::TextReachesWidth(row, font, rowWidth); },
      maxRows);
  const int bandBottom = std::max(static_cast<int>(gh * 0.6 * s),
                                  causeTop + static_cast<int>(causeRows.size()) * kNoticeRowStep);
  Platform::SetBlendMode(Platform::kBlendAlpha, 180);
  Platform::DrawRect(0, static_cast<int>(gh * 0.4 * s), gw * s, bandBottom, Platform::PackColor(0, 90, 0), true);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  const uint32_t white = Platform::PackColor(255, 255, 255);
  const int w1 = Platform::MeasureTextWidth(line1, font);
  const int w2 = Platform::MeasureTextWidth(name, font);
  Platform::DrawTextWithFont(gw / 2 * s - w1 / 2, d + static_cast<int>(gh / 2.1) * s, line1, white, font);
  Platform::DrawTextWithFont(gw / 2 * s - w2 / 2, nameTop, name, white, font);
  int y = causeTop;
  for (const std::string& row : causeRows) {
    const int w = Platform::MeasureTextWidth(row, font);
    Platform::DrawTextWithFont(gw / 2 * s - w / 2, y, row, Platform::PackColor(255, 255, 160), font);
    y += kNoticeRowStep;
  }
  Platform::ReleaseHandle(font);
  Platform::PresentFrame();

  // Wait for the player.
  if (!PumpTwice()) return QuitFromNotice();
  for (;;) {
    g_Input.Poll();
    if (g_Input.f12Held || g_Input.f11Held) {
      HandleSystemKeys();
      return;
    }
    if (g_Input.buttonPressed[0] || g_Input.escPressed || g_Input.mousePressed[0] || g_Input.mousePressed[1]) {
      g_RuntimeState.titleBarMode = g_TestPlay ? -11 : -10;
      return;
    }
    Platform::WaitMilliseconds(16);
    if (!PumpTwice()) return QuitFromNotice();
  }
}

}  // namespace

SystemKeyServices& SystemKeys() { return g_services ? *g_services : g_defaultServices; }
void SetSystemKeyServices(SystemKeyServices* services) { g_services = services; }

const std::vector<std::string>& WindowOperationLog() { return g_windowLog; }
void ClearWindowOperationLog() { g_windowLog.clear(); }

bool SaveScreenshot(const std::string& name, std::string* cause) {
  if (cause) cause->clear();
  const Platform::Handle image = Platform::CreateRenderTarget(g_ScreenWidth, g_ScreenHeight, false);
  if (image == Platform::kNoHandle) return false;
  // Through the one writer: a link planted at the screenshot's name is
  // refused instead of having its target overwritten.
  std::vector<uint8_t> png;
  const bool encoded = Platform::CopyTargetToImage(0, 0, g_ScreenWidth, g_ScreenHeight, image) &&
                       Platform::EncodeImageAsPng(image, 0, 0, g_ScreenWidth, g_ScreenHeight, &png, 6);
  Platform::ReleaseHandle(image);
  if (!encoded) return false;
  const std::string path = g_ExeFolder + name;
  if (WriteWholeFileAtomically(path, png.data(), png.size()) == FileWriteResult::Ok) return true;
  if (cause) *cause = WriteFailureCauseLine(name, path);
  return false;
}

std::string ScreenshotFileName() {
  const Platform::LocalTime t = Platform::ReadLocalTime();
  char name[96];
  std::snprintf(name, sizeof name, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return name;
}

void HandleSystemKeys() {
  InputManager& in = g_Input;

  SystemKeys().ServiceDebugWindow();

  if (in.f2Pressed && g_GameIni.selectedTextToClipBoardF2 == 1) SystemKeys().CopyPointedTextToClipboard();

  if (in.f3Pressed && g_TestPlay) {
    if (!SystemKeys().DebugWindowOpen()) {
      SystemKeys().OpenDebugWindow();
    } else {
      SystemKeys().CloseDebugWindow();
    }
  }

  if (in.f4Pressed && KeyAllowedByGame(22)) NextMagnification();

  if (in.f5Pressed && KeyAllowedByGame(23)) SetFrameSkipLevel((g_SystemState.frameSkipLevel + 1) % 3);

  if (in.f8Pressed && KeyAllowedByGame(24)) g_RuntimeState.titleBarMode = (g_RuntimeState.titleBarMode + 1) % 2;

  if (in.f7Pressed && g_TestPlay) SystemKeys().ShowPictureDebugView();

  if (in.f9Pressed) {
    if (g_RuntimeState.mouseConfineSwitch != 0) {
      Presentation().ConfineMouse(1 - g_RuntimeState.mouseConfined);
      g_RuntimeState.titleBarMode = -10;
    }
    if (g_TestPlay) SystemKeys().ShowVariableDebugView();
  }

  if (in.f11Pressed) {
    if (!g_TestPlay) {
      if (KeyAllowedByGame(25)) SwitchWindowMode();
    } else if (in.shiftHeld) {
      SwitchWindowMode();
    } else {
      ReloadEditedData();
    }
  }

  if (in.f12Pressed && g_GameIni.f12Reset != 0 && KeyAllowedByGame(26)) ResetToTitle();

  if (g_WinKeyRestorePending == 1 && Platform::IsWindowActive() == 1 && g_GameIni.windowModeFlag == 0) {
    SetScale(1.0);
    SystemKeys().ReloadAllGraphics();
    Platform::SetCursorVisible(CursorOption() != 0);
    g_WinKeyRestorePending = 0;
  }
  if (in.winKeyPressed) g_WinKeyRestorePending = 1;

  // Print Screen also counts as read from the keyboard directly, as long as
  // the game has not switched the key off.
  const bool printScreenDown = in.rawKeys[183] != 0 && in.keyEnabled[183] != 0;
  if (Platform::IsWindowActive() == 1 && g_GameIni.screenShotFlag != 0 && KeyAllowedByGame(27) &&
      (in.screenshotKeyHeld || printScreenDown)) {
    TakeScreenshot();
  }
}
