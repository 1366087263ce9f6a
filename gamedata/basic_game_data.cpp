#include "gamedata/basic_game_data.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "catalogue/ui_language.h"
#include "gamedata/data_file.h"
#include "gamedata/format_settings.h"
#include "platform/system.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/text/text_encoding.h"

BasicGameData g_BasicGameData(false);
const DataVersionAccessor g_DataVersion{};

namespace {
// Smallest stored string: its length.
constexpr uint64_t kMinStoredString = 4;
// Strings the game reads (the title, its addition and the title bar's text,
// the font faces, the player's graphic, the title screen's images), the
// entries SetDefaults makes. A file's later strings are checked and
// skipped: nothing reads them, and a 64 MB file of empty ones held 537 MB
// for the run.
constexpr int32_t kHeldStrings = 13;

std::string VersionText(int32_t version) { return FormatText("%d.%02d", version / 100, version % 100); }

bool IsSupportedTileSize(uint8_t size) { return size == 16 || size == 32 || size == 40 || size == 48; }
}  // namespace

void BasicGameData::SetDefaults(int32_t exeVersion, bool translateTitle) {
  static const uint8_t kBytes[35] = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1,
                                     0,  1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  byteSettings.assign(kBytes, kBytes + 35);
  static const int16_t kShorts[23] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480,
                                      0, 0, 0, 0, 1000};
  shortSettings.assign(kShorts, kShorts + 23);
  shortSettings[18] = static_cast<int16_t>(exeVersion & 0xFFFF);
  strings.assign(kHeldStrings, std::string());
  if (translateTitle) strings[0] = TranslateText("新規ゲーム名");
  wideStrings.assign(13, std::u16string());
  isUtf8 = -1;
}

BasicDataLoadResult BasicGameData::Parse(DataFileBuffer& buffer, bool reportProblems, int32_t exeVersion) {
  const BasicDataLoadResult result = ParseSettings(buffer, reportProblems, exeVersion);
  // Mended: a file with a wrong closing byte (or one that failed after its
  // settings were stored) was used without the clamps, and could ask for a
  // screen of 16,384 x 16,384; the clamps hold whatever the file says.
  ClampSettings();
  if (result == BasicDataLoadResult::Ok && isUtf8 != 1 && DataVersion() >= 10000) DataVersion() = 229;
  return result;
}

void BasicGameData::ClampSettings() {
  for (size_t i = 1; i <= 14; ++i) {
    if (shortSettings[i] < 1) shortSettings[i] = 1;
  }
  int16_t& width = shortSettings[16];
  int16_t& height = shortSettings[17];
  width = width < 150 ? 150 : width > 1920 ? 1920 : width;
  height = height < 100 ? 100 : height > 1440 ? 1440 : height;
  if (!IsSupportedTileSize(byteSettings[0])) byteSettings[0] = 32;
  if (byteSettings[21] == 0) {
    width = static_cast<int16_t>(20 * byteSettings[0]);
    height = static_cast<int16_t>(15 * byteSettings[0]);
  }
}

BasicDataLoadResult BasicGameData::ParseSettings(DataFileBuffer& buffer, bool reportProblems, int32_t exeVersion) {
  if (buffer.Size() < 10) return BasicDataLoadResult::Damaged;
  uint8_t* d = buffer.data.data();
  bool utf8 = d[9] == 'U';
  isUtf8 = utf8 ? 1 : 0;
  buffer.textIsUtf8 = isUtf8;
  buffer.position = 10;
  bool plain = d[1] == 'Z' && d[4] == 'A' && d[5] == 'R' && d[7] == 'N' && d[8] == 'M';
  if (!plain) {
    uint8_t seeds[3] = {d[0], d[8], d[6]};
    ScrambleDataFile(d, 10, static_cast<int32_t>(buffer.Size()), 3, seeds, 0, nullptr);
    if (d[1] == 'P' && d[5] == 'T' && d[7] == 'K') {
      buffer.Skip(5);
      int32_t length = buffer.ReadInt32();
      if (length < 0) buffer.MarkDamaged();
      buffer.Skip(static_cast<uint64_t>(length));
      if (buffer.damaged()) return BasicDataLoadResult::Damaged;
    }
  }

  int32_t nb = buffer.ReadInt32();
  if (buffer.damaged() || nb < 0 || !buffer.Need(static_cast<uint64_t>(nb))) return BasicDataLoadResult::Damaged;
  GrowTo(byteSettings, nb);
  for (int32_t i = 0; i < nb; ++i) byteSettings[static_cast<size_t>(i)] = buffer.ReadByte();

  // Locale and interface language. Index 0 and 1 are both Japanese; an index
  // past the locale table is invalid and keeps the default locale.
  int8_t b17 = static_cast<int8_t>(byteSettings[17]);
  int8_t b20 = static_cast<int8_t>(byteSettings[20]);
  if (b17 >= 1 && b17 < 10) {
    g_LocaleIndex = b17;
    g_UiLanguage = b17 >= 2 ? 1 : b20;
  } else {
    g_LocaleIndex = 1;
    g_UiLanguage = b20;
  }

  int32_t ns = buffer.ReadInt32();
  if (buffer.damaged() || ns < 0 || !buffer.Need(static_cast<uint64_t>(ns) * kMinStoredString))
    return BasicDataLoadResult::Damaged;
  GrowTo(strings, std::min(ns, kHeldStrings));
  for (int32_t i = 0; i < ns; ++i) {
    if (i < kHeldStrings) {
      strings[static_cast<size_t>(i)] = buffer.ReadText();
    } else {
      buffer.SkipText();
    }
    if (buffer.damaged()) return BasicDataLoadResult::Damaged;
  }

  int32_t endOffset = buffer.ReadInt32();
  buffer.ReadInt32();  // count of the editor's reserved tables
  int32_t nsh = buffer.ReadInt32();
  if (buffer.damaged() || nsh < 0 || !buffer.Need(static_cast<uint64_t>(nsh) * 2))
    return BasicDataLoadResult::Damaged;
  GrowTo(shortSettings, nsh);
  for (int32_t i = 0; i < nsh; ++i) shortSettings[static_cast<size_t>(i)] = buffer.ReadInt16();

  if (reportProblems && SavedByVersion() > exeVersion) {
    // The warning speaks as the game's other boxes do: the title start gives
    // a game on a system of another language the English interface, and this
    // box comes before it (a Japanese warning among English boxes).
    const int32_t gameLanguage = g_UiLanguage;
    if (Platform::SystemLanguageName() != "Japanese") g_UiLanguage = static_cast<int32_t>(UiLanguage::English);
    std::string text = FormatText(
        TranslateText(kTextNewerGameData),
        VersionText(SavedByVersion()).c_str(), VersionText(exeVersion).c_str());
    const std::u16string caption = TranslateTextW("エラー");
    g_UiLanguage = gameLanguage;
    ShowErrorMessageBox(Utf8ToWide(text), caption);
  }

  buffer.ReadInt32();  // offsets of the editor's reserved tables
  buffer.ReadInt32();
  if (buffer.damaged() || endOffset < 0 || static_cast<size_t>(endOffset) >= buffer.Size())
    return BasicDataLoadResult::Damaged;
  uint8_t endByte = d[endOffset];
  if (endByte != 0xC2 && endByte != 0xC3) return BasicDataLoadResult::BadEndByte;
  return BasicDataLoadResult::Ok;
}

BasicDataLoadResult BasicGameData::LoadWithResult(const std::string& path, bool reportProblems,
                                                  int32_t exeVersion, const std::string& missingCause) {
  DataFileBuffer& buffer = g_DataFileBuffer;
  FileReadResult read = ReadWholeDataFile(path, buffer);
  if (read == FileReadResult::Missing) {
    if (reportProblems) {
      ShowLoaderMessageBox(
          FormatText(TranslateText(kTextBasicDataNotFound),
                     path.c_str()),
          TranslateText("読み込みエラー"), true, missingCause);
    }
    return BasicDataLoadResult::Missing;
  }
  if (read == FileReadResult::TooLarge) {
    buffer.Release();
    ReportTooLargeDataFile(path);
    return BasicDataLoadResult::TooLarge;
  }
  // The language the file asks for is stored as its settings are read;
  // a file that then does not read has said nothing the runner can trust,
  // so its box speaks the language the runner chose before it (the
  // system's at the start). Mended: a spoilt Game.dat whose language byte
  // read Japanese put a Japanese box on an English system.
  const int32_t languageBefore = g_UiLanguage;
  BasicDataLoadResult result =
      read == FileReadResult::Ok ? Parse(buffer, reportProblems, exeVersion) : BasicDataLoadResult::Damaged;
  buffer.Release();
  if (result == BasicDataLoadResult::BadEndByte || result == BasicDataLoadResult::Damaged)
    g_UiLanguage = languageBefore;
  const char* const unreadable =
      TranslateText("基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません");
  // A wrong closing byte is a Game.dat that does not read, as a damaged one
  // is. Mended: its report went to the in-game box, which the start does
  // not show yet: the start went on silently to the Game.dat beside the
  // runner, said that one was missing, played with no title, and set the
  // player's save aside as another game's.
  if (result == BasicDataLoadResult::BadEndByte || result == BasicDataLoadResult::Damaged) {
    // Game.dat carries no check byte, so a file that does not parse is not
    // proven damaged: it may be fine for other format settings or a newer
    // runner. It keeps its name (often the game's only copy); the settings
    // read so far are unusable, so the program ends in order.
    const std::string settings = ScramblerSettingsInForce();
    ReportUnreadableDataFile(
        unreadable, settings.empty() ? settings
                                     : FormatCatalogText(TranslateText("%s。データと合っていない可能性があります：%s はこの設定では読めません"),
                                                         settings.c_str(), path.c_str()));
    RequestFatalShutdown(1);
  }
  return result;
}

int BasicGameData::Load(const std::string& path, bool reportProblems, int32_t exeVersion) {
  return LoadWithResult(path, reportProblems, exeVersion) == BasicDataLoadResult::Ok ? 1 : 0;
}
