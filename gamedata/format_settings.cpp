#include "gamedata/format_settings.h"

#include <cctype>
#include <cstdlib>

#include "platform/files.h"

FormatSettings g_FormatSettings;
ArchiveFormatSettings g_ArchiveFormatSettings = DefaultArchiveFormatSettings();

FormatSettings DefaultFormatSettings() { return FormatSettings{}; }

namespace {

// The default archive key strings are kept as character codes and assembled
// when the defaults are made, so they never stand as one text in the binary.
std::string FromCodes(const uint8_t* codes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(codes[i] ^ 0x2A));
  return out;
}

bool ParsePrintable(const std::string& text, size_t low, size_t high, std::string* out) {
  if (text.size() < low || text.size() > high) return false;
  for (char c : text) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  *out = text;
  return true;
}

}  // namespace

ArchiveFormatSettings DefaultArchiveFormatSettings() {
  static const uint8_t kSchemeA[30] = {0x78, 0x1F, 0x44, 0x4E, 0x4F, 0x58, 0x07, 0x6D, 0x4B, 0x47, 0x4F, 0x1E, 0x79, 0x43,
                                       0x4E, 0x4F, 0x07, 0x61, 0x4F, 0x53, 0x07, 0x6B, 0x1C, 0x48, 0x46, 0x1B, 0x1A, 0x19,
                                       0x78, 0x1F};
  static const uint8_t kSchemeB[40] = {0x6A, 0x7D, 0x43, 0x44, 0x4E, 0x45, 0x5D, 0x07, 0x6C, 0x4B, 0x46, 0x46, 0x07,
                                       0x78, 0x45, 0x45, 0x5E, 0x07, 0x1D, 0x18, 0x1B, 0x7E, 0x07, 0x79, 0x5E, 0x4B,
                                       0x49, 0x41, 0x4F, 0x4E, 0x07, 0x6D, 0x58, 0x45, 0x5F, 0x44, 0x4E, 0x13, 0x12,
                                       0x0B};
  ArchiveFormatSettings s;
  s.keySchemeA = FromCodes(kSchemeA, sizeof kSchemeA);
  s.keySchemeB = FromCodes(kSchemeB, sizeof kSchemeB);
  s.keySchemeCSeed = 1729384651u;
  s.containerSignature = "RKS1";
  s.containerSeedOffset = 20411;
  return s;
}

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

// Calls apply(key in lower case, value) for every "Key=Value" line (blank,
// ";", "#" and "[section]" lines skipped) and counts the lines it took.
template <typename Apply>
int ForEachSetting(const std::string& text, Apply apply) {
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
    if (apply(Lower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)))) ++taken;
  }
  return taken;
}

}  // namespace

int ParseFormatSettings(const std::string& text, FormatSettings* settings) {
  return ForEachSetting(text, [settings](const std::string& key, const std::string& value) {
    int32_t v = 0;
    if (key == "scramblerstride1" && ParseInt(value, 1, 64, &v)) {
      settings->scramblerStrides[0] = v;
    } else if (key == "scramblerstride2" && ParseInt(value, 1, 64, &v)) {
      settings->scramblerStrides[1] = v;
    } else if (key == "scramblerstride3" && ParseInt(value, 1, 64, &v)) {
      settings->scramblerStrides[2] = v;
    } else if (key == "scramblershift" && ParseInt(value, 0, 14, &v)) {
      settings->scramblerShift = v;
    } else {
      return false;
    }
    return true;
  });
}

bool LoadFormatSettings(const std::string& folder) {
  g_FormatSettings = DefaultFormatSettings();
  g_ArchiveFormatSettings = DefaultArchiveFormatSettings();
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
  ParseArchiveFormatSettings(text, &g_ArchiveFormatSettings);
  return true;
}

int ParseArchiveFormatSettings(const std::string& text, ArchiveFormatSettings* settings) {
  return ForEachSetting(text, [settings](const std::string& key, const std::string& value) {
    int32_t v = 0;
    if (key == "archivekeyschemea") return ParsePrintable(value, 4, 63, &settings->keySchemeA);
    if (key == "archivekeyschemeb") return ParsePrintable(value, 4, 63, &settings->keySchemeB);
    if (key == "archivekeyschemecseed") {
      if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
      const unsigned long long seed = std::strtoull(value.c_str(), nullptr, 10);
      if (seed > 0xFFFFFFFFull) return false;
      settings->keySchemeCSeed = static_cast<uint32_t>(seed);
      return true;
    }
    if (key == "containersignature")
      return value.compare(0, 2, "DX") != 0 && ParsePrintable(value, 4, 4, &settings->containerSignature);
    if (key == "containerseedoffset" && ParseInt(value, 0, 65535, &v)) {
      settings->containerSeedOffset = v;
      return true;
    }
    return false;
  });
}
