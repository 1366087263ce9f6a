// System Database sound rows, Game.ini's sound setting, the live volume
// percents and file names, and whole-file reads for the sound manager.
#include "presentation/sound_rows.h"

#include "catalogue/text_catalogue.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "platform/files.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"

namespace sound_rows {

namespace {

// Game.ini SEandBGM values.
constexpr int32_t kSettingEffectsOnly = 1;
constexpr int32_t kSettingMusicOnly = 2;
constexpr int32_t kSettingBoth = 3;
// System variables of the live record.
// The volume of the music and background sound last started.
constexpr size_t kSysBgmSettingsVolume = 95;
constexpr size_t kSysBgsSettingsVolume = 97;
constexpr int32_t kKinds = 3;

bool HasRow(int32_t kind, int32_t row) { return row >= 0 && row < RowCount(kind); }

}  // namespace

int32_t RowCount(int32_t kind) { return g_SystemDatabase.DataCount(TypeOf(kind)); }

std::string RowFile(int32_t kind, int32_t row) {
  if (!HasRow(kind, row) || g_SystemDatabase.FieldCount(TypeOf(kind)) <= kFieldFile) return {};
  return g_SystemDatabase.GetString(TypeOf(kind), row, kFieldFile);
}

int32_t RowNumber(int32_t kind, int32_t row, int32_t field) {
  if (!HasRow(kind, row) || g_SystemDatabase.FieldCount(TypeOf(kind)) <= field) return 0;
  return g_SystemDatabase.GetNumber(TypeOf(kind), row, field);
}

int32_t RowVolume(int32_t kind, int32_t row) {
  const int32_t v = RowNumber(kind, row, kFieldVolume);
  return v == 0 ? 100 : v;
}

bool IsMidiName(const std::string& name) {
  return name.size() >= 4 && (name.compare(name.size() - 4, 4, ".mid") == 0 || name.compare(name.size() - 4, 4, ".MID") == 0);
}

bool MusicEnabled() { return g_GameIni.seAndBgm == kSettingMusicOnly || g_GameIni.seAndBgm == kSettingBoth; }
bool EffectsEnabled() { return g_GameIni.seAndBgm == kSettingEffectsOnly || g_GameIni.seAndBgm == kSettingBoth; }

int32_t& VolumePercent(int32_t kind) {
  const int32_t index = kind == kBgm ? kSysBgmVolumePercent : kind == kBgs ? kSysBgsVolumePercent
                                                                                   : kSysSeVolumePercent;
  return LiveSystemRecord().values[static_cast<size_t>(index)];
}

int32_t& SettingsVolume(int32_t kind) {
  return LiveSystemRecord().values[kind == kBgm ? kSysBgmSettingsVolume : kSysBgsSettingsVolume];
}

int32_t& PlayingNumber(int32_t kind) { return kind == kBgm ? g_SystemState.bgmId : g_SystemState.bgsId; }

std::string& PlayingFile(int32_t kind) {
  return kind == kBgm ? LiveSystemRecord().bgmFile : LiveSystemRecord().bgsFile;
}

void SetSettings(int32_t kind, int32_t volume, int32_t tempo, int32_t loop) {
  (kind == kBgm ? g_SystemState.bgmSettings : g_SystemState.bgsSettings) = {volume, tempo, loop};
  SettingsVolume(kind) = volume;
}

void SetSettingsVolume(int32_t kind, int32_t volume) {
  (kind == kBgm ? g_SystemState.bgmSettings : g_SystemState.bgsSettings)[0] = volume;
  SettingsVolume(kind) = volume;
}

void SetSettingsTempo(int32_t kind, int32_t tempo) {
  (kind == kBgm ? g_SystemState.bgmSettings : g_SystemState.bgsSettings)[1] = tempo;
}

int32_t SlotBase(int32_t kind) { return kind >= 0 && kind < kKinds ? g_RuntimeState.firstSpareSoundRow[kind] : -11; }

int32_t& SlotCounter(int32_t kind) { return g_RuntimeState.spareSoundRowsInUse[kind]; }

std::string SoundCacheKey(const std::string& name) {
  // Mended: the key was looked up first, so "../../../x/s.wav" or an
  // absolute name had the folder outside listed for the case of its name.
  if (!ResolveGameFileName(name, g_DataFolder, nullptr)) return std::string();
  return FileCacheKey(g_DataFolder + name);
}

bool ReadSoundFile(const std::string& path, std::vector<uint8_t>* bytes) {
  const Platform::Handle file = Platform::OpenReadFile(path);
  if (file <= 0) return false;
  const int64_t size = Platform::QueryFileSize(path);
  // No sound the budget lets decode comes from a larger file: such a file
  // is refused before it is read (its bytes stay empty, which no decoder
  // takes).
  if (size > Budgets().decodedSoundBytes) {
    Platform::ReleaseHandle(file);
    bytes->clear();
    ShowErrorBox(true, TranslateText("音声ファイル読み込みエラー　音声が長すぎるため読み込めません"), path,
                 DescribeErrorLocation());
    return true;
  }
  bytes->assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  const int64_t got = size > 0 ? Platform::ReadFileBytes(bytes->data(), size, file) : 0;
  Platform::ReleaseHandle(file);
  if (got < 0) bytes->clear();
  else bytes->resize(static_cast<size_t>(got));
  return true;
}

}  // namespace sound_rows
