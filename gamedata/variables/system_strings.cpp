// System strings 1..71: names of keys and gamepads, the party's graphics,
// proxy settings, layer and sound files, texts of messages, choices and
// errors, the call chain, the clipboard, the window title and font faces.
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/data_file.h"
#include "gamedata/string_budget.h"
#include "gamedata/variables/character_access.h"
#include "gamedata/variables/runtime_access.h"
#include "gamedata/variables/system_state_access.h"
#include "gamedata/variables/variables.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/resource_budgets.h"
#include "services/text/text_utils.h"

namespace {

std::string g_FreeText;        // system string 51
std::string g_ClipboardText;   // the game's own clipboard text (57)
bool g_ClipboardAsked = false;
bool g_ClipboardRefused = false;

// Party graphic names: literal-backslash markers become "/", runs of "/" one.
// One pass each: replacing one "//" at a time from the start took minutes on
// a name of megabytes of "/".
std::string CleanGraphicName(const std::string& text) {
  return CollapseRuns(ReplaceAll(text, std::string("\x01\x02\x01", 3), "/"), '/');
}

std::string ReadGameClipboard() {
  RuntimeAccess& runtime = Runtime();
  if (runtime.ClipboardPermission() <= 0) return g_ClipboardText;
  if (!runtime.TestPlay() && !g_ClipboardAsked) {
    g_ClipboardAsked = true;
    g_ClipboardRefused = !runtime.AskClipboardPermission();
  }
  if (g_ClipboardRefused) return "<<AccessDenied>>";
  const std::string now = runtime.ReadClipboard();
  if (now == runtime.StartupClipboardText() && g_ClipboardText.empty()) return "<<StartClipBoard>>";
  runtime.ForgetStartupClipboardText();
  return runtime.ReadClipboard();
}

// Every marker of the window title's template replaced by its value, the
// size counted before anything is built: a template of millions of markers
// each becoming the game's title asked for gigabytes (a 64 MB template and a
// title of 1 KB, 9.6 GB, and the game ended out of memory). Past one
// string's budget the template is refused with the expansion's report and
// the title stays as it was.
bool ReplaceMarkerWithinStringBudget(std::string& text, const std::string& marker, const std::string& value) {
  const size_t size = ReplacedSize(text, marker, value);
  if (size > static_cast<size_t>(Budgets().stringBytes)) {
    ShowErrorBox(true, TranslateText("展開後の文字列が上限を超えるため、展開を中止しました"),
                 FormatText(TranslateText("上限 %lld バイト / 展開途中 %lld バイト"),
                            static_cast<long long>(Budgets().stringBytes), static_cast<long long>(size)),
                 DescribeErrorLocation());
    return false;
  }
  text = ReplaceAll(std::move(text), marker, value);
  CountWork(text.size());
  return true;
}

const char* GamepadTypeName(int32_t type) {
  static const char* const kNames[] = {"UNKNOWN",          "XBOX_360",         "XBOX_ONE",
                                       "PS_DUAL_SHOCK_3",  "PS_DUAL_SHOCK_4",  "PS_DUAL_SENSE",
                                       "SWITCH_JOY_CON_L", "SWITCH_JOY_CON_R", "SWITCH_PRO_CON",
                                       "SWITCH_HORI_PAD"};
  return type >= 0 && type <= 9 ? kNames[type] : "?????";
}

int32_t FaceSlot(int32_t index) {
  switch (index) {
    case 62: return 0;
    case 63: return 1;
    case 64: return 2;
    case 65: return 3;
    case 67: return 4;
    default: return -1;
  }
}

}  // namespace

int64_t HeldSystemStringBytes() {
  const SystemVariableRecord& live = LiveSystemRecord();
  size_t bytes = g_FreeText.size() + g_ClipboardText.size() + live.panoramaFile.size() + live.fogFile.size() +
                 live.bgmFile.size() + live.bgsFile.size() + live.titleTemplate.size();
  for (const std::string& text : live.messageTextSettings) bytes += text.size();
  for (const std::string& text : live.faceNames) bytes += text.size();
  RuntimeAccess& runtime = Runtime();
  bytes += runtime.ProxyHost().size() + runtime.ProxyPort().size();
  return static_cast<int64_t>(bytes);
}

namespace {

// Stores a system string the game writes, within the strings' total
// (reported when past it; the old text stays). Mended: these were counted
// nowhere, so a game writing 64 MB into each of them held a gigabyte beside
// the strings' total.
bool StoreCounted(std::string& slot, const std::string& text) {
  if (!MayHoldStringBytes(slot.size(), text.size())) return false;
  slot = text;
  return true;
}

}  // namespace

void ResetSystemStringState() {
  g_FreeText.clear();
  g_ClipboardText.clear();
  g_ClipboardAsked = false;
  g_ClipboardRefused = false;
}

void Game_Variables::SetSystemString(int32_t index, const std::string& text) {
  SystemVariableRecord& live = LiveSystemRecord();
  RuntimeAccess& runtime = Runtime();
  if (index >= 10 && index <= 15) {
    const int32_t character = -2 - (index - 10);
    if (!MapWorld().HasCharacter(character)) return;
    // The party's names take the check of every name a line gives.
    const std::string name = CleanGraphicName(text);
    if (MayHoldStringBytes(MapWorld().GraphicFile(character).size(), name.size())) MapWorld().SetGraphic(character, name);
    return;
  }
  if (const int32_t slot = FaceSlot(index); slot >= 0) {
    if (MayHoldStringBytes(live.faceNames[static_cast<size_t>(slot)].size(), text.size()))
      Presentation().SetFontFace(slot, text);
    return;
  }
  switch (index) {
    case 20:
      if (MayHoldStringBytes(runtime.ProxyHost().size(), text.size())) runtime.SetProxyHost(text);
      return;
    case 21:
      if (MayHoldStringBytes(runtime.ProxyPort().size(), text.size())) runtime.SetProxyPort(text);
      return;
    case 26: StoreCounted(live.messageTextSettings[0], text); return;
    case 27: StoreCounted(live.messageTextSettings[1], text); return;
    case 30:
      if (StoreCounted(live.panoramaFile, text)) MapWorld().MarkPanoramaFile(text);
      return;
    case 31:
      if (StoreCounted(live.fogFile, text)) MapWorld().MarkFogFile(text);
      return;
    case 51: StoreCounted(g_FreeText, text); return;
    case 57:
      if (StoreCounted(g_ClipboardText, text) && runtime.ClipboardPermission() >= 1) runtime.WriteClipboard(text);
      return;
    case 60: {
      std::string title = text;
      const auto& strings = g_BasicGameData.strings;
      if (!ReplaceMarkerWithinStringBudget(title, "<TITLE>", strings.size() > 0 ? strings[0] : std::string()) ||
          !ReplaceMarkerWithinStringBudget(title, "<TITLE_PLUS>", strings.size() > 8 ? strings[8] : std::string()) ||
          !ReplaceMarkerWithinStringBudget(
              title, "<SOFT>", runtime.SoftwareModeFlag() >= 1 ? TranslateText("【ソフトウェアモード】") : "") ||
          !MayHoldStringBytes(live.titleTemplate.size(), title.size()))
        return;
      live.titleTemplate = std::move(title);
      Presentation().RequestTitleRebuild();
      return;
    }
    default: return;
  }
}

std::string Game_Variables::GetSystemString(int32_t index) {
  SystemVariableRecord& live = LiveSystemRecord();
  RuntimeAccess& runtime = Runtime();
  if (index >= 1 && index <= 6)
    return runtime.KeyAssignmentName(live, (index - 1) % 3, index >= 4);
  if (index >= 10 && index <= 15) {
    const int32_t character = -2 - (index - 10);
    return MapWorld().HasCharacter(character) ? MapWorld().GraphicFile(character) : std::string();
  }
  if (index >= 40 && index <= 49) return Presentation().ChoiceRowText(index - 39);
  if (const int32_t slot = FaceSlot(index); slot >= 0)
    return live.faceFound[static_cast<size_t>(slot)] == -1 ? std::string("<<NotFound>>")
                                                            : live.faceNames[static_cast<size_t>(slot)];
  switch (index) {
    case 20: return runtime.ProxyHost();
    case 21: return runtime.ProxyPort();
    case 25: return Presentation().LastMessageText();
    case 26: return live.messageTextSettings[0];
    case 27: return live.messageTextSettings[1];
    case 30: return live.panoramaFile;
    case 31: return live.fogFile;
    case 33: return live.bgmFile;
    case 34: return live.bgsFile;
    case 51: return g_FreeText;
    case 52: return runtime.DataFolder();
    case 54: return runtime.LastErrorText();
    case 55: return runtime.CallTrace();
    case 57: return ReadGameClipboard();
    case 60: return live.titleTemplate;
    case 70: return runtime.GamepadCount() > 0 ? runtime.GamepadInstanceName() : std::string();
    case 71: return runtime.GamepadCount() > 0 ? GamepadTypeName(runtime.GamepadType()) : std::string();
    default: return {};
  }
}
