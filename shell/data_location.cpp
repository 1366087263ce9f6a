#include "shell/data_location.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <initializer_list>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/archive/archive_reader.h"
#include "gamedata/format_settings.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"
#include "services/crt_random.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/text/text_encoding.h"

std::vector<std::string> g_PreloadedArchives;

namespace {

constexpr uint64_t kPreloadCeiling = 3145728000ull;  // 3000 MiB
constexpr int64_t kPreloadFileLimit = 134217728;     // 128 MiB
constexpr size_t kSchemeCLength = 45;

// The translated box text with each "%s" replaced by the next argument.
std::u16string FillBox(const char* key, std::initializer_list<std::string> arguments) {
  std::u16string text = TranslateTextW(key);
  size_t from = 0;
  for (const std::string& argument : arguments) {
    size_t at = text.find(u"%s", from);
    if (at == std::u16string::npos) break;
    std::u16string wide = Utf8ToWide(argument);
    text.replace(at, 2, wide);
    from = at + wide.size();
  }
  return text;
}

bool EndStart(const std::u16string& text, const std::string& cause = {}) {
  ShowErrorMessageBox(text, u"Error!", Platform::MessageBoxButtons::Ok, cause);
  RequestFatalShutdown(1);
  return false;
}

void PutKey(const std::string& keyString, ArchiveKeyBuffer* key) {
  key->fill('\0');
  size_t n = std::min(keyString.size(), key->size() - 1);
  std::memcpy(key->data(), keyString.data(), n);
}

bool IsScheme(int32_t r) { return r >= 10 && r <= 1999; }

// The names of the archives in a folder, in search order.
std::vector<std::string> ListArchives(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  Platform::FileFindRecord record;
  Platform::RawFind* find = Platform::FindFirstRawFile(folder + "*" + extension, &record);
  if (!find) return names;
  do {
    if (!record.isFolder) names.push_back(record.name);
  } while (Platform::FindNextRawFile(find, &record));
  Platform::CloseRawFind(find);
  return names;
}

}  // namespace

void BuildSchemeKeyString(int scheme, const std::string& containerKey, ArchiveKeyBuffer* key) {
  const ArchiveFormatSettings& s = g_ArchiveFormatSettings;
  if (scheme == kProbeKeySchemeA) {
    PutKey(containerKey.empty() ? s.keySchemeA : containerKey, key);
  } else if (scheme == kProbeKeySchemeB) {
    PutKey(s.keySchemeB, key);
  } else if (scheme == kProbeKeySchemeC) {
    // Derived from the seed by a linear congruential generator.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    key->fill('\0');
    uint32_t state = s.keySchemeCSeed;
    for (size_t i = 0; i < kSchemeCLength; ++i) {
      state = state * 1103515245u + 12345u;
      (*key)[i] = kAlphabet[(state >> 16) % 62];
    }
  }
}

bool PlaceDataFolderInGameFolder(const std::string& exeFolder) {
  namespace fs = std::filesystem;
  // The folder as the player means it: "\" as a separator (Windows habit),
  // and "Data/", "./Data" or "Data/../Data" all name Data/. Taken as given,
  // a trailing separator looked for the archive "Data/.zarn", and a ".."
  // passed this check but failed every later read under the path rule.
  std::string given = g_DataFolder;
  std::replace(given.begin(), given.end(), '\\', '/');
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  if (given.empty()) return true;
  const fs::path normal = fs::path(given).lexically_normal();
  std::string text;
  std::error_code error;
  if (normal.is_absolute()) {
    // An absolute folder becomes the same folder relative to the game folder.
    const fs::path base = fs::weakly_canonical(fs::path(exeFolder), error);
    const fs::path data = error ? fs::path() : fs::weakly_canonical(normal, error);
    text = error ? std::string() : data.lexically_relative(base).generic_string();
  } else {
    text = normal.generic_string();
  }
  while (!text.empty() && text.back() == '/') text.pop_back();
  // The game folder itself ("." or an absolute path naming it) stays "./",
  // as it always was.
  if (error || text.empty() || text == ".." || text.rfind("../", 0) == 0) {
    // Both names come from outside (the command line, the folder's own
    // name): written out as every such line is.
    std::fprintf(stderr, "runner: %s\n",
                 PrintableReportLine(
                     FormatCatalogText(TranslateText("データフォルダー %s はゲームフォルダー %s の外にあります。runner はゲームのフォルダーで起動してください"),
                                       g_DataFolder.c_str(), exeFolder.c_str()))
                     .c_str());
    return EndStart(FillBox("以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s", {g_DataFolder}));
  }
  g_DataFolder = text + "/";
  return true;
}

bool LocateGameData(const std::string& exeFolder, ArchiveKeyBuffer* key, ArchiveProbeResult* outcome) {
  key->fill('\0');
  std::string firstKey = FindGameDataContainer(-1, exeFolder);
  PutKey(firstKey, key);
  std::fill(firstKey.begin(), firstKey.end(), '\0');
  std::string dataFolder = g_DataFolder;
  if (!dataFolder.empty()) dataFolder.pop_back();
  const std::string archivePath = exeFolder + dataFolder + g_ArchiveExtension;
  int32_t r = ProbeGameDataArchive(archivePath);
  switch (r) {
    case kProbeNoData:
      return EndStart(FillBox("以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s",
                              {exeFolder + g_DataFolder}));
    case kProbeUnknownFormat:
      return EndStart(FillBox("以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s", {archivePath}));
    case kProbeNotArchive:
    case kProbeOldFormat:
      // Said why under the box: a copy cut to a few bytes got the box alone.
      return EndStart(FillBox(
          "以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでした。起動を中止します。\r\n\r\n %s",
          {archivePath}), ArchiveHeaderCause(archivePath, exeFolder + g_DataFolder));
    default: break;
  }
  std::string secondKey;
  if (r == kProbeFolder) {
    secondKey = FindGameDataContainer(0, exeFolder);
    const std::string gameDataPath = exeFolder + g_DataFolder;
    int32_t seen = 0;
    std::string remembered;
    for (const std::string& name : ListArchives(gameDataPath, g_ArchiveExtension)) {
      int32_t probed = ProbeGameDataArchive(gameDataPath + name);
      if (IsScheme(probed)) {
        if (IsScheme(seen) && seen != probed) {
          return EndStart(FillBox(
              "以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s",
              {remembered, name}));
        }
        seen = probed;
        remembered = name;
      } else if (probed == kProbeUnknownFormat) {
        return EndStart(FillBox(kTextArchiveVersionUnsupported, {name}));
      } else if (probed == kProbeOldFormat) {
        return EndStart(FillBox(
            "以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n起動を中断します。\r\n\r\n %s",
            {name}));
      }
    }
    // Decided by the scheme seen, so a skipped non-archive listed last does
    // not stop a valid start.
    r = seen;
  }
  if (IsScheme(r)) BuildSchemeKeyString(r, secondKey, key);
  std::fill(secondKey.begin(), secondKey.end(), '\0');
  if (outcome) *outcome = static_cast<ArchiveProbeResult>(r);
  return true;
}

void ConfigureArchiveAccess(ArchiveKeyBuffer* key) {
  std::string extension = g_ArchiveExtension;
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  SetArchiveExtension(extension);
  (*key)[key->size() - 1] = '\0';
  SetArchiveKeyString(key->data());
  SetArchivePriority(0);
  uint32_t seed = 0x9E3779B9u;
  for (char c : *key) seed = seed * 31u + static_cast<uint8_t>(c);
  CrtRandom random(seed);
  for (char& c : *key) c = static_cast<char>(random.Next() & 0xFF);
}

int PreloadGameArchives(const std::string& exeFolder, uint64_t availableMemory) {
  g_PreloadedArchives.clear();
  uint64_t budget = std::min<uint64_t>(availableMemory / 100 * 60 + availableMemory % 100 * 60 / 100, kPreloadCeiling);
  std::string single = exeFolder;
  for (char c : g_DataFolder) {
    if (c == '/') {
      single += ".zarn";
    } else {
      single.push_back(c);
    }
  }
  auto eligible = [&](int64_t size) {
    return size > 0 && size < kPreloadFileLimit && static_cast<uint64_t>(size) < budget;
  };
  if (!Platform::ResolveExistingPath(single).empty()) {
    if (eligible(Platform::QueryFileSize(single)) && PreloadArchive(single, 0) >= 0) {
      g_PreloadedArchives.push_back(single);
    }
    Platform::PumpMessages();
    return static_cast<int>(g_PreloadedArchives.size());
  }
  const std::string gameDataPath = exeFolder + g_DataFolder;
  for (const std::string& name : ListArchives(gameDataPath, ".zarn")) {
    const std::string path = gameDataPath + name;
    int64_t size = Platform::QueryFileSize(path);
    if (!eligible(size)) continue;
    budget -= static_cast<uint64_t>(size);
    if (PreloadArchive(path, 0) >= 0) g_PreloadedArchives.push_back(path);
    // Keeps the window answering while large archives load.
    Platform::PumpMessages();
  }
  return static_cast<int>(g_PreloadedArchives.size());
}

void ReleasePreloadedArchives() {
  for (const std::string& path : g_PreloadedArchives) ReleaseArchive(path);
  g_PreloadedArchives.clear();
}
