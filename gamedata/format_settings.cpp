// The format settings: built-in defaults, the RunnerFormat.ini parser and
// what the file set and refused.
#include "gamedata/format_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/files.h"
#include "services/file_causes.h"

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

constexpr int64_t kMaxSettingsFileBytes = 65536;
constexpr size_t kShownTextBytes = 40;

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

// A text of the file as it can be printed: printable ASCII as it is, any
// other byte as \xHH (a terminal or the log never gets a control byte), cut.
std::string Shown(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size() && i < kShownTextBytes; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  if (text.size() > kShownTextBytes) out += "...";
  return out;
}

bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t* out) {
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < low || value > high) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// One setting applied: Taken, Refused (why in `reason`) or NotOurs (the
// key belongs to the other group, or to none).
enum class Applied { Taken, Refused, NotOurs };

Applied Refuse(std::string* reason, std::string why) {
  *reason = std::move(why);
  return Applied::Refused;
}

// "not a whole number from low to high", in the game's language.
std::string NotAWholeNumber(uint64_t low, uint64_t high) {
  return FormatCatalogText(TranslateText("%s から %s までの整数ではありません"), std::to_string(low).c_str(),
                           std::to_string(high).c_str());
}

Applied Number(const std::string& value, int32_t low, int32_t high, int32_t* out, std::string* reason) {
  int32_t v = 0;
  if (!ParseInt(value, low, high, &v))
    return Refuse(reason, NotAWholeNumber(static_cast<uint64_t>(low), static_cast<uint64_t>(high)));
  *out = v;
  return Applied::Taken;
}

Applied Printable(const std::string& value, size_t low, size_t high, std::string* out, std::string* reason) {
  for (char c : value)
    if (c < 0x21 || c > 0x7E)
      return Refuse(reason, TranslateText("空白か、表示できる ASCII 文字でない文字が含まれています"));
  if (value.size() < low || value.size() > high)
    return Refuse(reason, low == high ? FormatCatalogText(TranslateText("%I64u 文字です(使えるのは %I64u 文字)"),
                                                          uint64_t{value.size()}, uint64_t{low})
                                      : FormatCatalogText(TranslateText("%I64u 文字です(使えるのは %I64u ～ %I64u 文字)"),
                                                          uint64_t{value.size()}, uint64_t{low}, uint64_t{high}));
  *out = value;
  return Applied::Taken;
}

Applied ApplyScramblerSetting(const std::string& key, const std::string& value, FormatSettings* s,
                              std::string* reason) {
  for (int pass = 0; pass < 3; ++pass)
    if (key == "scramblerstride" + std::to_string(pass + 1))
      return Number(value, 1, 64, &s->scramblerStrides[pass], reason);
  if (key == "scramblershift") return Number(value, 0, 14, &s->scramblerShift, reason);
  return Applied::NotOurs;
}

Applied ApplyArchiveSetting(const std::string& key, const std::string& value, ArchiveFormatSettings* s,
                            std::string* reason) {
  if (key == "archivekeyschemea") return Printable(value, 4, 63, &s->keySchemeA, reason);
  if (key == "archivekeyschemeb") return Printable(value, 4, 63, &s->keySchemeB, reason);
  if (key == "archivekeyschemecseed") {
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos)
      return Refuse(reason, NotAWholeNumber(0, UINT32_MAX));
    const unsigned long long seed = std::strtoull(value.c_str(), nullptr, 10);
    if (seed > UINT32_MAX) return Refuse(reason, NotAWholeNumber(0, UINT32_MAX));
    s->keySchemeCSeed = static_cast<uint32_t>(seed);
    return Applied::Taken;
  }
  if (key == "containersignature") {
    if (value.compare(0, 2, "DX") == 0) return Refuse(reason, TranslateText("署名は \"DX\" で始められません"));
    return Printable(value, 4, 4, &s->containerSignature, reason);
  }
  if (key == "containerseedoffset") return Number(value, 0, 65535, &s->containerSeedOffset, reason);
  return Applied::NotOurs;
}

// The values that are secrets of the game (key strings and what derives
// them): their lines say that they were set, never what to.
bool IsSecretKey(const std::string& key) {
  return key == "archivekeyschemea" || key == "archivekeyschemeb" || key == "archivekeyschemecseed";
}

// The names of the settings as the documentation spells them.
constexpr const char* kKnownKeys[] = {
    "ScramblerStride1",  "ScramblerStride2",  "ScramblerStride3",      "ScramblerShift",     "ArchiveKeySchemeA",
    "ArchiveKeySchemeB", "ArchiveKeySchemeCSeed", "ContainerSignature", "ContainerSeedOffset"};

// The longest known name that text begins with (any letter case), or "".
std::string KnownKeyAtStart(const std::string& text) {
  const std::string lower = Lower(text);
  std::string found;
  for (const char* name : kKnownKeys) {
    const std::string known = name;
    if (known.size() > found.size() && lower.compare(0, known.size(), Lower(known)) == 0) found = known;
  }
  return found;
}

// A byte-order mark, as editors on Windows begin a file saved as "UTF-8 with BOM".
constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// Calls apply(line number, key in lower case, key as written, value) for
// every "Key=Value" line (blank, ";", "#" and "[section]" lines skipped);
// a line without "=" gives an empty key and the line as written.
template <typename Apply>
void ForEachSetting(const std::string& text, Apply apply) {
  // Mended: the mark stayed part of the first key, which was then not known.
  size_t start = text.rfind(kUtf8ByteOrderMark, 0) == 0 ? sizeof kUtf8ByteOrderMark - 1 : 0;
  int lineNumber = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      apply(lineNumber, std::string(), line, std::string());
      continue;
    }
    const std::string written = Trim(line.substr(0, eq));
    apply(lineNumber, Lower(written), written, Trim(line.substr(eq + 1)));
  }
}

FormatSettingsReport g_report;
FormatSettings g_loadedSettings;  // what the last LoadFormatSettings set

}  // namespace

int ParseFormatSettings(const std::string& text, FormatSettings* settings) {
  int taken = 0;
  ForEachSetting(text, [&](int, const std::string& key, const std::string&, const std::string& value) {
    std::string reason;
    if (ApplyScramblerSetting(key, value, settings, &reason) == Applied::Taken) ++taken;
  });
  return taken;
}

int ParseArchiveFormatSettings(const std::string& text, ArchiveFormatSettings* settings) {
  int taken = 0;
  ForEachSetting(text, [&](int, const std::string& key, const std::string&, const std::string& value) {
    std::string reason;
    if (ApplyArchiveSetting(key, value, settings, &reason) == Applied::Taken) ++taken;
  });
  return taken;
}

FormatSettingsReport ParseFormatSettingsWithReport(const std::string& text, FormatSettings* settings,
                                                   ArchiveFormatSettings* archive) {
  FormatSettingsReport report;
  const char* const file = kFormatSettingsFileName;
  ForEachSetting(text, [&](int lineNumber, const std::string& key, const std::string& written,
                           const std::string& value) {
    // A refused line that may hold a key string ("ArchiveKeySchemeA: key",
    // a tab for "=") is named by its number and, where it begins with a
    // known key's name, by that name only: key strings are never printed.
    // Mended: up to 40 bytes of the line went to standard error and the log.
    if (key.empty()) {
      const std::string known = KnownKeyAtStart(written);
      report.refused.push_back(
          known.empty()
              ? FormatCatalogText(TranslateText("%s の %d 行目：Key=Value の行ではありません。無視します"), file, lineNumber)
              : FormatCatalogText(TranslateText("%s の %d 行目：%s の行が Key=Value の行ではありません。無視します"), file,
                                  lineNumber, known.c_str()));
      return;
    }
    std::string reason;
    Applied applied = ApplyScramblerSetting(key, value, settings, &reason);
    const bool scrambler = applied != Applied::NotOurs;
    if (applied == Applied::NotOurs) applied = ApplyArchiveSetting(key, value, archive, &reason);
    const std::string shownValue = IsSecretKey(key) ? std::string(TranslateText("(値は表示しません)")) : Shown(value);
    if (applied == Applied::Taken) {
      if (scrambler) report.scramblerFromFile = true;
      report.taken.push_back(FormatCatalogText(TranslateText("%s が %s=%s を設定しています"), file,
                                               Shown(written).c_str(), shownValue.c_str()));
    } else if (applied == Applied::Refused) {
      report.refused.push_back(FormatCatalogText(TranslateText("%s の %d 行目：%s=%s は使えません：%s。組み込みの値のままです"),
                                                 file, lineNumber, Shown(written).c_str(), shownValue.c_str(),
                                                 reason.c_str()));
    } else if (const std::string known = KnownKeyAtStart(written); !known.empty()) {
      // "ArchiveKeySchemeA: key=..." holds the key string in its key.
      report.refused.push_back(FormatCatalogText(TranslateText("%s の %d 行目：%s で始まるキーは知られていません。無視します"),
                                                 file, lineNumber, known.c_str()));
    } else {
      // Named by its line only: a key string written where its name belongs
      // ("Kx7Qm2Lp9ZaB3cD4=ArchiveKeySchemeA") would be printed and logged.
      report.refused.push_back(
          FormatCatalogText(TranslateText("%s の %d 行目：知られていないキーです。無視します"), file, lineNumber));
    }
  });
  return report;
}

const FormatSettingsReport& LastFormatSettingsReport() { return g_report; }

std::string ScramblerSettingsInForce() {
  const FormatSettings& s = g_FormatSettings;
  // Values set since (tests, a tool) are not the file's.
  const FormatSettings& loaded = g_loadedSettings;
  const bool same = s.scramblerShift == loaded.scramblerShift &&
                    std::equal(std::begin(s.scramblerStrides), std::end(s.scramblerStrides),
                               std::begin(loaded.scramblerStrides));
  if (!g_report.scramblerFromFile || !same) return {};
  return FormatCatalogText(TranslateText("%s がスクランブルを設定しています(ScramblerStride1=%d, ScramblerStride2=%d, "
                                         "ScramblerStride3=%d, ScramblerShift=%d)"),
                           kFormatSettingsFileName, s.scramblerStrides[0], s.scramblerStrides[1],
                           s.scramblerStrides[2], s.scramblerShift);
}

bool LoadFormatSettings(const std::string& folder) {
  g_FormatSettings = DefaultFormatSettings();
  g_ArchiveFormatSettings = DefaultArchiveFormatSettings();
  g_report = FormatSettingsReport();
  const std::string path = folder + kFormatSettingsFileName;
  Platform::RawFile* file = Platform::OpenRawFile(path);
  if (!file) {
    // Nothing there is the usual case and says nothing; anything else at
    // that name is a settings file the author meant and the runner refused.
    const Platform::ReadRefusal why = Platform::ReadRefusalReason(path);
    if (why.kind != Platform::ReadRefusalKind::None && why.kind != Platform::ReadRefusalKind::NoSuchFile)
      g_report.refused.push_back(FormatCatalogText(TranslateText("%s は使えません：%s。組み込みの形式の値のままです"),
                                                   kFormatSettingsFileName, WordReadRefusal(why).c_str()));
    return false;
  }
  g_report.fileRead = true;
  std::string text;
  const int64_t size = Platform::RawFileSize(file);
  // A settings file is a few lines; anything larger is not one.
  if (size > kMaxSettingsFileBytes) {
    g_report.refused.push_back(FormatCatalogText(
        TranslateText("%s は使えません：%I64d バイトあり、設定ファイルに許される %I64d バイトを超えます。組み込みの形式の値のままです"),
        kFormatSettingsFileName, size, kMaxSettingsFileBytes));
  } else if (size > 0) {
    text.resize(static_cast<size_t>(size));
    int64_t got = Platform::ReadRawFile(file, text.data(), size);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  Platform::CloseRawFile(file);
  FormatSettingsReport report = ParseFormatSettingsWithReport(text, &g_FormatSettings, &g_ArchiveFormatSettings);
  report.fileRead = true;
  report.refused.insert(report.refused.begin(), g_report.refused.begin(), g_report.refused.end());
  if (report.taken.empty() && report.refused.empty())
    report.taken.push_back(
        FormatCatalogText(TranslateText("%s は何も設定していません。組み込みの形式の値のままです"), kFormatSettingsFileName));
  g_report = std::move(report);
  g_loadedSettings = g_FormatSettings;
  return true;
}
