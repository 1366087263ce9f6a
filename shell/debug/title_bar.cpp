/*
 * Counts drawn frames and sets the window title to the game's title, a test-play line or a player
 * line, as the mode in g_RuntimeState asks. UpdateTitleBar drives the title and overlay code and
 * has to run once per drawn frame, because its calls are what the frame rate counts. It counts
 * first, then draws the replay clock, settles the mode and draws the overlay, so the lines show
 * the rate of the last finished count. g_state carries counters and last shown values between
 * frames; drawing time and overlay lists come through the installed TitleBarSources.
 */
#include "shell/debug/title_bar.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "catalogue/ui_language.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/saves/input_replay.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/text/text_utils.h"
#include "shell/boot_screen.h"
#include "shell/frame_loop.h"

namespace {

TitleBarSources g_defaultSources;
// Not owned: an installed object has to outlive its use here. Null selects g_defaultSources.
TitleBarSources* g_sources = nullptr;

struct TitleBarState {
  bool started = false;
  int32_t frameCounter = 0;
  int32_t secondStartMs = 0;
  int32_t drawnFps = 0;
  // Matches no mode tested below, so a first frame in mode 0 counts as a change and sets the
  // game's title.
  int32_t lastMode = -1;
  bool shown = false;
  int32_t shownDrawnFps = 0, shownFps = 0, shownSkip = 0;
  // Ring of the last five step counts; the test-play line shows their maximum, so a short peak
  // stays readable for five refreshes.
  int32_t stepSamples[5] = {};
  int32_t stepIndex = 0;
};

TitleBarState g_state;

// An index past the table yields the static empty string, so the returned reference is valid for a
// short table too.
const std::string& BasicString(size_t index) {
  static const std::string empty;
  const auto& strings = g_BasicGameData.strings;
  return index < strings.size() ? strings[index] : empty;
}

int32_t FrameSkipLevelNow() { return g_SystemState.frameSkipLevel; }

// A non-empty template in the system record wins over the basic data. Otherwise string 12 is the
// template, with a built-in one when it is empty, and the markers are replaced one after another
// in the same text.
std::string GameTitle() {
  const std::string& override = LiveSystemRecord().titleTemplate;
  if (!override.empty()) return ShownWindowTitle(override);
  std::string text = BasicString(12);
  if (text.empty()) text = TranslateText("<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
  text = ReplaceTitleMarker(text, "<TITLE>", BasicString(0));
  text = ReplaceTitleMarker(text, "<TITLE_PLUS>", BasicString(8));
  return ReplaceTitleMarker(
      text, "<SOFT>", g_GameIni.softModeFlag >= 1 ? std::string(TranslateText("【ソフトウェアモード】")) : std::string());
}

// "12.4ms" followed by one symbol per whole millisecond (at most 21).
std::string TimingBar(int64_t us) {
  std::string bar = FormatCatalogText("%I64d.%I64d", static_cast<long long>(us / 1000),
                                      static_cast<long long>(us % 1000 / 100));
  bar += "ms";
  int symbols = 0;
  // Steps get coarser as time grows: one bar for each of the first 10 ms, a square at 12, 15, 18,
  // 21 and 24, then a star at every multiple of 5 from 30. So 31 ms gives 10 + 5 + 1 = 16 symbols,
  // and the cap of 21 is reached at 56 ms.
  for (int64_t i = 0; i < us / 1000 && symbols < 21; ++i) {
    if (i < 10) {
      bar += "|";
      ++symbols;
    } else if (i <= 25) {
      if (i % 3 == 0) bar += TranslateText("■"), ++symbols;
    } else if (i % 5 == 0) {
      bar += TranslateText("★");
      ++symbols;
    }
  }
  return bar;
}

void TestPlayInfoLine(int mouseX, int mouseY) {
  int64_t longest = 0;
  for (int64_t t : g_UpdateTimesUs) longest = std::max(longest, t);
  const std::string bar = TimingBar(longest);
  g_state.stepSamples[g_state.stepIndex] = g_StepCounter;
  g_state.stepIndex = (g_state.stepIndex + 1) % 5;
  int32_t k = 0;
  for (int32_t s : g_state.stepSamples) k = std::max(k, s);
  const int64_t drawUs = TitleBarSource().DrawTimeUs();
  const int32_t level = FrameSkipLevelNow();
  const char* skipName = level == 0 ? "NoSkip" : level == 1 ? "Skipx2" : "Skipx3";
  CountFrames(false);
  // Window pixels become game pixels: at scale 2, x 641 is shown as 320.
  if (g_ScreenScale >= 2) {
    mouseX /= g_ScreenScale;
    mouseY /= g_ScreenScale;
  }
  // Times and steps are cut to one decimal, not rounded: 12480 us reads 12.4ms and 12380 steps
  // read 12.3k.
  const std::string title = FormatCatalogText(
      TranslateText("FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"), g_state.drawnFps,
      static_cast<long long>(drawUs / 1000), static_cast<long long>(drawUs % 1000 / 100), skipName, g_MeasuredFps,
      mouseX, mouseY, Platform::CountImageHandles(), k / 1000, k % 1000 / 100, bar.c_str());
  Platform::SetWindowTitle(title);
}

void PlayerInfoLine(int32_t mode) {
  CountFrames(false);
  const int32_t fps = g_MeasuredFps;
  const int32_t level = FrameSkipLevelNow();
  // Leaves the title alone while the compared values are unchanged. The mode is compared with last
  // frame's, so coming back from the game's title sets the line again even at the same rates.
  if (g_state.shown && mode == g_state.lastMode && g_state.drawnFps == g_state.shownDrawnFps &&
      fps == g_state.shownFps && level == g_state.shownSkip)
    return;
  const std::string machine = level == 0   ? TranslateText("高スペック用/なめらか")
                           : level == 1 ? TranslateText("中スペック用/ノーマル")
                                        : TranslateText("低スペック用/ガクガク");
  const auto& bytes = g_BasicGameData.byteSettings;
  const std::string note = bytes.size() > 23 && bytes[23] >= 1 ? TranslateText("(F5で変更)") : "";
  std::string title;
  if (g_RuntimeState.mouseConfineSwitch == 1) {
    title = FormatCatalogText(TranslateText("[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更 / F9:カーソルロック[%s]"),
                              g_state.drawnFps, fps, machine.c_str(), note.c_str(),
                              g_RuntimeState.mouseConfined == 1 ? "ON" : "OFF");
  } else {
    title = FormatCatalogText(TranslateText("[描画FPS%d/内部FPS%d] [%s%s]　 F8:情報変更"), g_state.drawnFps, fps,
                              machine.c_str(), note.c_str());
  }
  Platform::SetWindowTitle(title);
  g_state.shown = true;
  g_state.shownDrawnFps = g_state.drawnFps;
  g_state.shownFps = fps;
  g_state.shownSkip = level;
}

void DrawDebugOverlay() {
  const DebugOverlayData data = TitleBarSource().OverlayData();
  const uint32_t white = Platform::PackColor(255, 255, 255);
  const uint32_t heading = Platform::PackColor(255, 120, 120);
  Platform::SetDrawTint(255, 255, 255);
  Platform::SetBlendMode(Platform::kBlendAlpha, 180);
  Platform::DrawRect(0, 0, g_ScreenWidth, g_ScreenHeight, Platform::PackColor(0, 0, 0), true);
  Platform::SetBlendMode(Platform::kBlendNone, 255);

  Platform::DrawTextDefault(
      0, 0,
      FormatCatalogText(TranslateText("[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]/ 現在マップ %d"),
                        data.pictureCount, data.pictureImageCount, Platform::CountImageHandles(), data.loadedSoundCount,
                        data.currentMapId),
      white);

  int y = 22;
  Platform::DrawTextDefault(0, y, TranslateText("[実行中並列コモン]"), heading);
  int x = g_UiLanguage != 0 ? 160 : 120;
  for (const auto& entry : data.parallelCommonEvents) {
    Platform::DrawTextDefault(x, y, FormatCatalogText("%d(%d),", entry.commonEventId, entry.line), white);
    x += 60;
    // Wraps before an entry would start within 50 pixels of the right edge. On a 640-wide screen
    // starting at x 120, the first row takes 8 entries (120 to 540) and later rows 10.
    if (x > g_ScreenWidth - 50) {
      x = 0;
      y += 12;
    }
  }

  y += 15;
  Platform::DrawTextDefault(0, y, TranslateText("[実行中イベント]"), heading);
  std::string row;
  int inRow = 0;
  x = 120;
  const EventContext& foreground = ForegroundContext();
  const EventContext* c = foreground.IsIdle() ? nullptr : &foreground;
  // Follows the first child of each context down to the innermost one; an idle foreground draws
  // nothing. A context with a child shows line - 1, the innermost its line as it stands.
  while (c) {
    const bool hasChildren = !c->children.empty();
    const std::string mapId = c->mapEventId != -1 ? IntToText(c->mapEventId) : "";
    const std::string commonId = c->commonEventId != -1 ? IntToText(c->commonEventId) : "";
    if (!row.empty()) row += " -> ";
    row += FormatCatalogText(TranslateText("<%s%s%s%s %d行>"), c->mapEventId != -1 ? "Ev" : "", mapId.c_str(),
                             c->commonEventId != -1 ? TranslateText(" ｺﾓﾝ") : "", commonId.c_str(),
                             hasChildren ? c->line - 1 : c->line);
    const EventContext* next = hasChildren ? &c->children.front() : nullptr;
    // Flushes after four contexts or at the chain's end. With five, four share the first row at x
    // 120 and the fifth stands 12 pixels lower at x 10; y moves only if more follows, so the next
    // heading's gap stays the same.
    if (++inRow == 4 || !next) {
      Platform::DrawTextDefault(x, y, row, white);
      row.clear();
      inRow = 0;
      x = 10;
      if (next) y += 12;
    }
    c = next;
  }

  y += 22;
  Platform::DrawTextDefault(0, y, TranslateText("[読込ピクチャ]"), heading);
  // y moves down before each name and carries on into the sound list, which therefore starts below
  // however many pictures there are.
  for (const std::string& name : data.pictureImageNames) Platform::DrawTextDefault(0, y += 12, name, white);
  y += 12;
  Platform::DrawTextDefault(0, y, TranslateText("[読込サウンド]"), heading);
  for (const std::string& name : data.soundNames) Platform::DrawTextDefault(0, y += 12, name, white);

  // A column of its own with its own y, independent of the lists on the left.
  Platform::DrawTextDefault(320, 62, TranslateText("[読込スプライト]"), heading);
  int spriteY = 76;
  for (const std::string& name : data.spriteNames) {
    Platform::DrawTextDefault(320, spriteY, name, white);
    spriteY += 12;
  }

  // Drawn after the lists, so rows reaching below y 300 are dimmed and the picture numbers stay
  // readable on top.
  Platform::SetBlendMode(Platform::kBlendAlpha, 120);
  Platform::DrawRect(0, 300, g_ScreenWidth, g_ScreenHeight, Platform::PackColor(0, 0, 0), true);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  x = 0;
  y = 322;
  for (size_t i = 0; i < data.pictureNumbers.size(); ++i) {
    Platform::DrawTextDefault(x, y, FormatCatalogText("%d,", data.pictureNumbers[i]), white);
    x += 60;
    // The break comes after index 10, 20 and so on: the first row holds eleven numbers, later rows
    // ten.
    if (i > 0 && i % 10 == 0) {
      x = 0;
      y += 12;
    }
  }
}

}  // namespace

TitleBarSources& TitleBarSource() { return g_sources ? *g_sources : g_defaultSources; }
void SetTitleBarSources(TitleBarSources* sources) { g_sources = sources; }

int32_t DrawnFramesPerSecond() { return g_state.drawnFps; }
// Replaces the whole state, so the next update starts a new count and sets the title again if the
// mode is 0.
void ResetTitleBarState() { g_state = TitleBarState{}; }

void UpdateTitleBar() {
  // Frames drawn per second.
  const int32_t now = Platform::ReadMilliseconds();
  if (!g_state.started) {
    g_state.started = true;
    g_state.secondStartMs = now;
  }
  ++g_state.frameCounter;
  // The new count starts at now, not at the old start plus 1000, so a long stall ends one count
  // instead of several. The rate is the frames of that whole span.
  if (now - g_state.secondStartMs >= 1000) {
    g_state.drawnFps = g_state.frameCounter;
    g_state.frameCounter = 0;
    g_state.secondStartMs = now;
  }

  // The play clock of a replay (60 frames a second).
  if (g_ReplayActive) {
    // 216000 frames are an hour and 3600 a minute: 223800 frames show as 01:02:10.
    const int32_t f = g_InputReplay.framesPlayed;
    Platform::DrawTextFormatted(530, 460, Platform::PackColor(235, 235, 255), "%.2i:%.2i:%.2i", f / 216000,
                                f % 216000 / 3600, f % 3600 / 60);
  }

  int mouseX = 0, mouseY = 0;
  Platform::GetMousePosition(&mouseX, &mouseY);

  // A reference, so the changes below are written back to the runtime state. -10 asks for the
  // game's title once and becomes 0; a plain 0 sets it only on the frame the mode changed.
  int32_t& mode = g_RuntimeState.titleBarMode;
  if (mode == -10 || (mode == 0 && g_state.lastMode != 0)) {
    Platform::SetWindowTitle(GameTitle());
    mode = 0;
  }

  if (mode == 1 || mode == -11) {
    if (g_TestPlay) {
      mode = 1;
      // Refreshes every fifth frame, and also when a finished count resets the counter to 0.
      if (g_state.frameCounter % 5 == 0) TestPlayInfoLine(mouseX, mouseY);
    } else {
      PlayerInfoLine(mode);
    }
  }

  if (g_TestPlay && g_Input.f8Held) DrawDebugOverlay();

  // Stored last, because the title check and PlayerInfoLine both need the previous frame's mode.
  g_state.lastMode = mode;
  LiveSystemRecord().values[32] = g_state.drawnFps;
  g_SystemState.framesDrawnPerSecond = g_state.drawnFps;
}
