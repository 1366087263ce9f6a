/*
 * Composes window titles from templates and paints the start-up picture with its cropped gauge and
 * black overlay, taking names, positions and fade switches from the basic game data. One step
 * number drives the picture: a load step fills the shared state, the drawing steps only read it,
 * and a release step frees the handles and draws the next random number. Loading therefore comes
 * first; without it a drawing step shows a cleared frame and the fades alone. Titles need no
 * images and use the shared state just for a flag that remembers a text gauge.
 */
#include "shell/boot_screen.h"

#include <algorithm>
#include <cstdlib>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "platform/graphics.h"
#include "platform/printable_text.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "services/crt_random.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/text/escaped_text.h"
#include "services/text/text_utils.h"

namespace {

// How long the notice of a missing boot image stays up.
constexpr int32_t kMissingImageNoticeMs = 1500;

struct BootState {
  Platform::Handle background = Platform::kNoHandle;
  int backgroundW = 0, backgroundH = 0;
  Platform::Handle gauge = Platform::kNoHandle;
  int gaugeW = 0, gaugeH = 0;
  bool gaugeAdditive = false;
  bool randomDrawn = false;
  int32_t randomNumber = 0;
  // The fixed seed gives a fresh process the same first number each time; ReleaseImages reseeds
  // from the tick count, so later numbers vary.
  CrtRandom random{1};
  // Once set it stays set until ResetBootScreenState, whichever title is composed next.
  bool titleHasGauge = false;
};
BootState g_boot;

// An index past the end counts as an unset name. The fallback is static because a reference to it
// is returned.
const std::string& Setting(size_t index) {
  static const std::string empty;
  return index < g_BasicGameData.strings.size() ? g_BasicGameData.strings[index] : empty;
}
int32_t ShortSetting(size_t index) {
  return index < g_BasicGameData.shortSettings.size() ? g_BasicGameData.shortSettings[index] : 0;
}
// Value 1 enables the fade-in and value 2 the fade-out. Data too short to hold entry 33 yields 1,
// so it fades in but not out.
uint8_t FadeBits() {
  return g_BasicGameData.byteSettings.size() > 33 ? g_BasicGameData.byteSettings[33] : 1;
}

std::string SoftTag() { return g_GameIni.softModeFlag >= 1 ? TranslateText("【ソフトウェアモード】") : ""; }

Platform::Handle LoadMeasured(const std::string& path, int* w, int* h) {
  Platform::Handle image = Platform::LoadImageFromFile(path, false);
  *w = *h = 0;
  if (image != Platform::kNoHandle) Platform::GetImageSize(image, w, h);
  return image;
}

void LoadImages() {
  // The number is kept across loads, so "<RAND" tags pick the same file until a release draws a
  // new one.
  if (!g_boot.randomDrawn) {
    g_boot.randomNumber = g_boot.random.Next();
    g_boot.randomDrawn = true;
  }
  std::string missing;
  const std::string& backgroundName = Setting(9);
  if (!backgroundName.empty()) {
    std::string path = ExpandRandomTags(g_DataFolder + backgroundName, g_boot.randomNumber);
    g_boot.background = LoadMeasured(path, &g_boot.backgroundW, &g_boot.backgroundH);
    if (g_boot.background == Platform::kNoHandle)
      missing += FormatCatalogText(TranslateText("%s が見つかりません"), backgroundName.c_str()) + "\r\n\r\n";
  }
  const std::string& gaugeName = Setting(10);
  if (!gaugeName.empty()) {
    std::string path = g_DataFolder + gaugeName;
    // The marker only selects additive blending and is no part of the file name, so it has to go
    // before the path is loaded.
    if (path.find("<LIGHT>") != std::string::npos) {
      g_boot.gaugeAdditive = true;
      path = ReplaceAll(path, "<LIGHT>", "");
    }
    g_boot.gauge = LoadMeasured(path, &g_boot.gaugeW, &g_boot.gaugeH);
    if (g_boot.gauge == Platform::kNoHandle)
      missing += FormatCatalogText(TranslateText("%s が見つかりません"), gaugeName.c_str()) + "\r\n\r\n";
  }
  // Both names are gathered first, so a single notice and a single wait cover a missing background
  // and a missing gauge.
  if (!missing.empty()) {
    Platform::SetDefaultFontSize(14);
    Platform::DrawTextDefault(10, 120, missing, Platform::PackColor(255, 255, 255));
    // Shown before the wait: the notice was drawn but stayed unseen.
    Platform::PresentFrame();
    Platform::WaitMilliseconds(kMissingImageNoticeMs);
  }
}

void ReleaseImages() {
  // Drawing here rather than at the next load lets BootRandomNumber report the coming number at
  // once; randomDrawn then stops LoadImages from replacing it.
  g_boot.random.Seed(static_cast<uint32_t>(Platform::ReadTickCount()));
  g_boot.randomNumber = g_boot.random.Next();
  g_boot.randomDrawn = true;
  if (g_boot.background != Platform::kNoHandle) Platform::ReleaseHandle(g_boot.background);
  if (g_boot.gauge != Platform::kNoHandle) Platform::ReleaseHandle(g_boot.gauge);
  g_boot.background = g_boot.gauge = Platform::kNoHandle;
  g_boot.gaugeW = g_boot.gaugeH = 0;
}

void DrawStep(int32_t step) {
  const int32_t s = g_ScreenScale < 1 ? 1 : g_ScreenScale;
  Platform::ClearTarget();
  Platform::SetBlendMode(Platform::kBlendAlpha, 255);
  if (g_boot.background != Platform::kNoHandle)
    Platform::DrawImageStretched(0, 0, g_boot.backgroundW * s, g_boot.backgroundH * s, g_boot.background, true);
  if (g_boot.gauge != Platform::kNoHandle && step >= 0) {
    Platform::SetBlendMode(g_boot.gaugeAdditive ? Platform::kBlendAdd : Platform::kBlendAlpha, 255);
    // The fade-out steps go beyond 100: the gauge stays full.
    int32_t w = std::min(step, 100) * g_boot.gaugeW / 100;
    // Position and width are in unscaled pixels and multiplied by s only for the target. The
    // source is cropped to the same w, so the gauge is revealed, not squeezed: step 50 of a 300
    // pixel gauge shows its left 150.
    int32_t x = ShortSetting(19), y = ShortSetting(20);
    if (w > 0)
      Platform::DrawImageRegionStretched(x * s, y * s, (x + w) * s, (y + g_boot.gaugeH) * s, 0, 0, w, g_boot.gaugeH,
                                         g_boot.gauge, true);
  }
  // -1 means no overlay. Step -100 gives 255 (fully black), -1 gives 2, 101 gives 2 and 199 gives
  // 252; steps 0 to 100 stay uncovered.
  int32_t alpha = -1;
  if (step < 0 && (FadeBits() & 1)) alpha = -step * 255 / 100;
  if (step > 100 && (FadeBits() & 2)) alpha = (step - 100) * 255 / 100;
  if (alpha >= 0) {
    Platform::SetBlendMode(Platform::kBlendAlpha, alpha);
    Platform::DrawRect(0, 0, g_ScreenWidth, g_ScreenHeight, Platform::PackColor(0, 0, 0), true);
  }
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::PresentFrame();
}

}  // namespace

std::string ExpandRandomTags(std::string name, int32_t randomNumber) {
  int32_t searchFrom = 0;
  for (;;) {
    int32_t at = FindInEscapedText(name, "<RAND", searchFrom);
    if (at < 0) break;
    size_t close = name.find('>', static_cast<size_t>(at));
    if (close == std::string::npos) break;  // no ">": the tag stays as text
    // The 5 is the length of "<RAND". For "bg<RAND3>.png" and random number 7 this yields "3",
    // then 7 % 3 + 1 = 2 and "bg2.png". Text without a leading number reads as 0 and is raised to
    // 1, which also avoids a division by zero.
    std::string number = name.substr(static_cast<size_t>(at) + 5, close - static_cast<size_t>(at) - 5);
    int32_t n = static_cast<int32_t>(std::atoi(number.c_str()));
    if (n < 1) n = 1;
    std::string value = IntToText(randomNumber % n + 1);
    name.replace(static_cast<size_t>(at), close - static_cast<size_t>(at) + 1, value);
    searchFrom = at + static_cast<int32_t>(value.size());
  }
  return name;
}

int32_t BootRandomNumber() { return g_boot.randomNumber; }

void ResetBootScreenState() {
  if (g_boot.background != Platform::kNoHandle) Platform::ReleaseHandle(g_boot.background);
  if (g_boot.gauge != Platform::kNoHandle) Platform::ReleaseHandle(g_boot.gauge);
  // The handles are released first because this assignment forgets them. It also restores seed 1
  // and clears the gauge flag.
  g_boot = BootState();
}

std::string ShownWindowTitle(std::string text) {
  text.resize(Utf8CutLength(text, Platform::kMaxPrintedTextBytes));
  return text;
}

std::string ReplaceTitleMarker(const std::string& text, const std::string& marker, const std::string& value) {
  return ShownWindowTitle(ReplaceAll(text, marker, value, Platform::kMaxPrintedTextBytes));
}

std::string ComposeWindowTitle(int32_t stage) {
  const bool normal = stage == -1;
  std::string text;
  bool gameTemplate = false;
  if (g_BasicGameData.isUtf8 == 1) {
    // An empty template falls through to the built-in title, as does data whose isUtf8 is not 1.
    text = Setting(normal ? 12 : 11);
    gameTemplate = !text.empty();
  }
  if (!gameTemplate) {
    if (normal) {
      text = TranslateText("<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更");
    } else {
      text = std::string(TranslateText("起動中です、初期化処理を行っています")) + " <GUAGE>" + "  <SOFT>";
      g_boot.titleHasGauge = true;
    }
  }
  // Replacements run one after another on the same text, so a marker inside the game's title is
  // itself replaced by a later step.
  text = ReplaceTitleMarker(text, "<TITLE>", Setting(0));
  text = ReplaceTitleMarker(text, "<TITLE_PLUS>", Setting(8));
  if (normal) return ReplaceTitleMarker(text, "<SOFT>", "");
  if (gameTemplate) {
    text = ReplaceTitleMarker(text, "<SOFT>", SoftTag());
    if (FindInEscapedText(text, "<GUAGE>", 0) >= 0) g_boot.titleHasGauge = true;
  }
  if (g_boot.titleHasGauge) {
    std::string gauge;
    // Stage 2 gives two filled and two empty boxes; 0 leaves all four empty and 4 fills them.
    for (int32_t i = 0; i < 4; ++i) gauge += TranslateText(i < stage ? "■ " : "□ ");
    text = ReplaceTitleMarker(text, "<GUAGE>", gauge);
    text = ReplaceTitleMarker(text, "<SOFT>", SoftTag());
  }
  return text;
}

void UpdateWindowTitle(int32_t stage) {
  if (stage < -1 || stage > 4) return;
  Platform::SetWindowTitle(ComposeWindowTitle(stage));
  // Loading stages let the window handle its queued messages between pieces of start-up work.
  if (stage >= 0) Platform::PumpMessages();
}

void DrawBootScreen(int32_t step) {
  // The load and release values lie outside -100..199, so they cannot collide with a drawing step;
  // other values do nothing.
  if (step == kBootLoadImages) {
    LoadImages();
  } else if (step == kBootReleaseImages) {
    ReleaseImages();
  } else if (step >= -100 && step <= 199) {
    DrawStep(step);
  }
}
