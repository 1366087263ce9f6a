// What the variable store reaches of the program shell and the event
// interpreter: screen and tile size, Game.ini settings, the frame-skip level,
// key assignments, mouse, window, clock, gamepads, clipboard, the step
// counter, the download and the call trace. The shell installs its
// implementation with SetRuntimeAccess; until then the default reports a
// 640 x 480 game with 16-pixel tiles and nothing running.
#pragma once

#include <cstdint>
#include <string>

struct SystemVariableRecord;

struct CalendarTime {
  int32_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int32_t daylightSaving = 0;
};

class RuntimeAccess {
 public:
  virtual ~RuntimeAccess() = default;

  // Screen (g_TileSize, g_ScreenWidth, g_ScreenHeight, g_ScreenScale).
  virtual int32_t TileSize() { return 16; }
  virtual int32_t ScreenWidth() { return 640; }
  virtual int32_t ScreenHeight() { return 480; }
  virtual int32_t ScreenScale() { return 1; }
  virtual std::string DataFolder() { return {}; }
  virtual int32_t TestPlay() { return 0; }
  virtual int32_t ExeVersion() { return 0; }
  virtual int32_t LastResetKind() { return 0; }
  virtual void SetLastResetKind(int32_t /*value*/) {}

  // Game.ini.
  virtual int32_t WindowModeFlag() { return 1; }
  virtual int32_t ClipboardPermission() { return 0; }
  virtual int32_t SoftwareModeFlag() { return 0; }
  virtual int32_t IniWindowScale() { return 10; }
  virtual void SetIniWindowScale(int32_t /*tenths*/) {}
  virtual std::string ProxyHost() { return {}; }
  virtual void SetProxyHost(const std::string& /*host*/) {}
  virtual std::string ProxyPort() { return {}; }
  virtual void SetProxyPort(const std::string& /*port*/) {}

  // SetFrameSkipLevel (clamps to 0..2 and applies).
  virtual void ApplyFrameSkipLevel(int32_t /*level*/) {}

  // Key assignments (system variables 52..57, strings 1..6) of the record's
  // configurable keys; the defaults below keep keyboard codes 100..355 and
  // pad codes 301..320 in the record.
  virtual int32_t KeyAssignmentCode(const SystemVariableRecord& record, int32_t slot, bool pad);
  virtual void SetKeyAssignment(SystemVariableRecord& record, int32_t code, int32_t slot, bool pad);
  virtual std::string KeyAssignmentName(const SystemVariableRecord& /*record*/, int32_t /*slot*/, bool /*pad*/) {
    return {};
  }

  // Mouse of the input manager (game pixels) and the cursor.
  virtual int32_t MouseX() { return 0; }
  virtual int32_t MouseY() { return 0; }
  // Platform::WarpMousePointer and the input manager's current and previous position.
  virtual void WarpMouse(int32_t /*x*/, int32_t /*y*/) {}
  virtual bool TracksMouse() { return false; }
  virtual void SetCursorVisible(bool /*visible*/) {}

  // Window.
  virtual int32_t WindowActive() { return 1; }
  virtual int32_t HardwareRendering() { return 1; }
  virtual double WindowScale() { return 1.0; }
  // System variables 136 and 137 (value in thousandths or hundredths) and
  // 138 (2 full screen, 1 maximised, 0 window).
  virtual void ApplyWindowScale(int32_t /*value*/, int32_t /*unit*/) {}
  virtual int32_t WindowMaximised() { return 0; }
  virtual void ApplyWindowMode(int32_t /*mode*/) {}

  // System variable 30: milliseconds since the current play-time second
  // began, read when asked (the frame counting keeps the second's start);
  // without it, the value the record holds.
  virtual int32_t MillisecondsIntoPlaySecond(int32_t stored) { return stored; }

  // The date and time now plus offsetSeconds, in UTC or local time.
  virtual CalendarTime ReadCalendarTime(int64_t offsetSeconds, bool utc);

  // Gamepads.
  virtual int32_t GamepadCount() { return 0; }
  virtual std::string GamepadInstanceName() { return {}; }
  virtual int32_t GamepadType() { return 0; }

  // Clipboard text (UTF-8) and the one question that asks for it.
  // The defaults use the platform's clipboard and message box.
  virtual std::string ReadClipboard();
  virtual void WriteClipboard(const std::string& text);
  virtual bool AskClipboardPermission();
  virtual std::string StartupClipboardText() { return {}; }
  virtual void ForgetStartupClipboardText() {}

  // The event interpreter: g_StepCounter, g_DownloadStatus, the HTTP status,
  // Downloader::Abort, the running call chain, the last error text.
  virtual int32_t StepCounter() { return 0; }
  virtual int32_t DownloadStatus(int32_t /*index*/) { return 0; }
  virtual int32_t HttpStatus() { return -1; }
  virtual void AbortDownload() {}
  virtual std::string CallTrace() { return {}; }
  virtual std::string LastErrorText() { return {}; }
};

RuntimeAccess& Runtime();
void SetRuntimeAccess(RuntimeAccess* access);
