#include "gamedata/format_settings.h"

#include <cctype>
#include <cstdlib>

#include "platform/files.h"

FormatSettings g_FormatSettings;

FormatSettings DefaultFormatSettings() { return FormatSettings{}; }

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t* out) {
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < low || value > high) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

int ParseFormatSettings(const std::string& text, FormatSettings* settings) {
  int taken = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Lower(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    int32_t v = 0;
    if (key == "scramblerstride1" && ParseInt(value, 1, 64, &v)) {
      settings->scramblerStrides[0] = v, ++taken;
    } else if (key == "scramblerstride2" && ParseInt(value, 1, 64, &v)) {
      settings->scramblerStrides[1] = v, ++taken;
    } else if (key == "scramblerstride3" && ParseInt(value, 1, 64, &v)) {
      settings->scramblerStrides[2] = v, ++taken;
    } else if (key == "scramblershift" && ParseInt(value, 0, 14, &v)) {
      settings->scramblerShift = v, ++taken;
    }
  }
  return taken;
}

bool LoadFormatSettings(const std::string& folder) {
  g_FormatSettings = DefaultFormatSettings();
  Platform::RawFile* file = Platform::OpenRawFile(folder + kFormatSettingsFileName);
  if (!file) return false;
  std::string text;
  int64_t size = Platform::RawFileSize(file);
  // A settings file is a few lines; anything larger is not one.
  if (size > 0 && size <= 65536) {
    text.resize(static_cast<size_t>(size));
    int64_t got = Platform::ReadRawFile(file, text.data(), size);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  Platform::CloseRawFile(file);
  ParseFormatSettings(text, &g_FormatSettings);
  return true;
}
