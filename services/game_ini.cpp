// Game.ini: the player's settings beside the executable.
#include "services/game_ini.h"

#include <cstdlib>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/system.h"
#include "services/error_report.h"
#include "services/file_writer.h"
#include "services/path_utils.h"

GameIniSettings g_GameIni;

namespace {

// Only this much of the file is examined.
constexpr int64_t kMaxIniBytes = 5000;
bool g_iniRead = false;

// C atoi over at most `width` characters behind the key (width < 0: the
// whole rest of the text).
int32_t ReadNumber(const std::string& text, size_t start, int width) {
  std::string part = width < 0 ? text.substr(start) : text.substr(start, static_cast<size_t>(width));
  return static_cast<int32_t>(std::atoi(part.c_str()));
}

// The rest of the line: up to the line feed (or the end of the text), one
// carriage return before it dropped.
std::string ReadLine(const std::string& text, size_t start) {
  size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

// Where the value of key starts, npos when the key is not in the text.
size_t ValueStart(const std::string& text, const char* key) {
  size_t at = text.find(key);
  return at == std::string::npos ? at : at + std::char_traits<char>::length(key);
}

std::string ReadIniText() {
  std::string path = GetExeFolder() + "Game.ini";
  std::string text;
  Platform::Handle file = Platform::OpenReadFile(path);
  if (file < 0) return text;
  int64_t size = Platform::QueryFileSize(path);
  if (size > kMaxIniBytes) size = kMaxIniBytes;
  if (size > 0) {
    std::vector<char> bytes(static_cast<size_t>(size));
    int64_t got = Platform::ReadFileBytes(bytes.data(), size, file);
    if (got > 0) text.assign(bytes.data(), static_cast<size_t>(got));
  }
  Platform::ReleaseHandle(file);
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace

void ResetGameIniState() {
  g_GameIni = GameIniSettings{};
  g_iniRead = false;
}

int32_t ReadGameIni() {
  std::string raw = ReadIniText();
  std::string text;
  text.reserve(raw.size());
  for (char c : raw)
    if (c != ' ') text.push_back(c);
  g_iniRead = true;

  GameIniSettings& ini = g_GameIni;
  ini = GameIniSettings{};
  int32_t start = 0;
  struct NumberKey {
    const char* key;
    int32_t* member;
    int width;
  };
  const NumberKey numbers[] = {
      {"Start=", &start, -1},
      {"SoftModeFlag=", &ini.softModeFlag, 1},
      {"WindowModeFlag=", &ini.windowModeFlag, 2},
      {"SEandBGM=", &ini.seAndBgm, 1},
      {"FrameSkip=", &ini.frameSkip, 1},
      {"ScreenShotFlag=", &ini.screenShotFlag, 1},
      {"F12_Reset=", &ini.f12Reset, 1},
      {"Display_Number=", &ini.displayNumber, 1},
      {"Old_DirectX_Use=", &ini.oldDirectXUse, 1},
      {"ClipBoard_Use=", &ini.clipBoardUse, 1},
      {"MainText_to_ClipBoard=", &ini.mainTextToClipBoard, 1},
      {"SelectedText_to_ClipBoard_F2=", &ini.selectedTextToClipBoardF2, 1},
  };
  for (const NumberKey& k : numbers) {
    size_t at = ValueStart(text, k.key);
    if (at != std::string::npos) *k.member = ReadNumber(text, at, k.width);
  }
  if (size_t at = ValueStart(text, "Proxy="); at != std::string::npos) ini.proxy = ReadLine(text, at);
  if (size_t at = ValueStart(text, "ProxyPort="); at != std::string::npos) ini.proxyPort = ReadLine(text, at);
  if (size_t at = ValueStart(text, "Start_Window_Scale[x0.1]="); at != std::string::npos)
    ini.startWindowScale = static_cast<int32_t>(std::atoi(ReadLine(text, at).c_str()));
  return start;
}

std::string ComposeGameIniText(int32_t start, int32_t frameSkipLevel) {
  const GameIniSettings& ini = g_GameIni;
  std::string text = FormatCatalogText(
      TranslateText("[DEFAULT]\r\nStart=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # "
                    "0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%"
                    "s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\nOld_DirectX_Use=%"
                    "d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n"),
      start, ini.softModeFlag, ini.windowModeFlag, ini.seAndBgm, frameSkipLevel, ini.proxy.c_str(),
      ini.proxyPort.c_str(), ini.screenShotFlag, ini.f12Reset, ini.displayNumber, ini.oldDirectXUse,
      ini.clipBoardUse, ini.mainTextToClipBoard, ini.selectedTextToClipBoardF2);
  text += FormatCatalogText("Start_Window_Scale[x0.1]=%d\n", ini.startWindowScale);
  // Written as a text file: every line feed becomes CR LF (so the header
  // line ends in CR CR LF).
  std::string out;
  out.reserve(text.size() + 20);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

bool WriteGameIni(int32_t start, int32_t frameSkipLevel) {
  if (!g_iniRead) ReadGameIni();
  const std::string bytes = ComposeGameIniText(start, frameSkipLevel);
  // Written like a save file (temporary file, every write checked, then
  // renamed): a full disk or a failed write leaves the old settings whole
  // instead of a truncated file, and is reported like a file that cannot
  // be opened.
  const FileWriteResult result = WriteWholeFileAtomically(
      GetExeFolder() + "Game.ini", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (result != FileWriteResult::Ok) {
    const std::string cause = WriteFailureCauseLine("Game.ini", GetExeFolder() + "Game.ini");
    ShowErrorMessageBox(
        TranslateTextW("Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
        TranslateTextW("書き込みエラー"), Platform::MessageBoxButtons::Ok, cause);
    return false;
  }
  return true;
}
