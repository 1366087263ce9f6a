// Sounds asked for by file name: each request loads its file (once, through
// the file caches) into the next of the kind's ten dynamic slots and writes
// the slot's System Database row, or changes the sound already playing in
// place.
#include <algorithm>
#include <deque>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "platform/sound.h"
#include "presentation/midi_player.h"
#include "presentation/sound_manager.h"
#include "presentation/sound_rows.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"

using namespace sound_rows;

namespace {

constexpr const char* kInitializeRequest = "INITIALIZE";
// Stale load-order entries tolerated beside the cached ones before a sweep.
constexpr size_t kStaleLoadsBeforeSweep = 64;

// The sounds of the file caches in the order they were loaded, oldest
// first. The caches also lose entries elsewhere (a reset, a released row):
// an entry whose cache no longer holds its handle is stale and skipped.
struct LoadedFileSound {
  std::string key;
  int32_t kind = 0;
  int32_t handle = 0;
};
std::deque<LoadedFileSound> g_loadOrder;

bool StillCached(const LoadedFileSound& loaded) {
  const auto& cache = CacheOf(loaded.kind);
  const auto it = cache.find(loaded.key);
  return it != cache.end() && it->second == loaded.handle;
}

void NoteLoaded(const std::string& key, int32_t kind, int32_t handle) {
  g_loadOrder.push_back({key, kind, handle});
  // Swept once the stale entries outnumber the cached ones: a constant cost
  // a load, however many sounds the game played.
  if (g_loadOrder.size() > 2 * (g_MusicFileCache.size() + g_SeFileCache.size()) + kStaleLoadsBeforeSweep)
    std::erase_if(g_loadOrder, [](const LoadedFileSound& loaded) { return !StillCached(loaded); });
}

// The leading decimal integer of a line (blanks skipped, a sign); 0 without digits.
int32_t LeadingInteger(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < INT32_MAX) value = value * 10 + (text[i++] - '0');
  value = std::min<int64_t>(value, INT32_MAX);
  return static_cast<int32_t>(negative ? -value : value);
}

bool EndsWith(const std::string& name, const char* suffix) {
  const std::string s(suffix);
  return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
}

bool IsImageName(const std::string& name) {
  for (const char* suffix : {".png", ".PNG", ".jpg", ".JPG"})
    if (EndsWith(name, suffix)) return true;
  return false;
}

void ForgetCached(const std::string& key) {
  for (auto* cache : {&g_MusicFileCache, &g_SeFileCache}) {
    auto it = cache->find(key);
    if (it == cache->end()) continue;
    g_SoundManager.ReleaseSound(it->second);
    cache->erase(it);
  }
}

}  // namespace

int32_t SoundManager::RunSoundCommand(SoundRequest request) {
  if (request.fileName == kInitializeRequest) {
    Play(kBgm, -1, 0, 0, -1);
    Play(kBgs, -1, 0, 0, -1);
    Reset();
    return kSoundRequestDone;
  }
  const int32_t kind = request.kind;
  if (kind < kBgm || kind > kSe) return -1;
  g_RuntimeState.lastRequestedVolume = request.volume;
  const int32_t base = SlotBase(kind);
  int32_t& counter = SlotCounter(kind);
  counter = ((counter % kDynamicSoundSlots) + kDynamicSoundSlots) % kDynamicSoundSlots;
  const int32_t slot = base + counter;
  if (slot < 0) return -1;
  if (RowCount(kind) <= slot) g_SystemDatabase.ResizeType(TypeOf(kind), slot + 1);

  std::string name;
  for (char c : request.fileName)
    if (c != '\r') name.push_back(c);
  const size_t firstBreak = name.find('\n');
  if (name.empty() || firstBreak == 0 || firstBreak == 1) return -1;
  if (firstBreak != std::string::npos) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
      const size_t end = name.find('\n', start);
      lines.push_back(name.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    name = lines[0];
    if (lines.size() > 1) request.volume = LeadingInteger(lines[1]);
    if (lines.size() > 2) request.tempo = LeadingInteger(lines[2]);
    if (lines.size() > 3) request.loopStartMs = LeadingInteger(lines[3]);
  }
  // Every spelling of one file shares its cached sound.
  const std::string key = SoundCacheKey(name);
  if (request.startPositionMs != 0 && !key.empty()) ForgetCached(key);
  LoadSoundFile(kind, slot, name);
  auto& cache = CacheOf(kind);
  const int32_t handle = cache.count(key) ? cache[key] : 0;

  // The file already playing changes in place. A handle of 0 (nothing
  // loaded) never counts as playing: a request for a file that failed to
  // load while no music plays must not be taken for the music itself.
  if (kind == kBgm && ((currentBgmIsMidi && name == PlayingFile(kBgm)) ||
                       (!currentBgmIsMidi && handle != 0 && bgm.currentHandle == handle))) {
    bgm.Refade(BoundedSoundLevel(int64_t{request.volume} * VolumePercent(kBgm) / 100), request.fadeFrames);
    bgm.tempo = request.tempo;
    if (currentBgmIsMidi) {
      MidiPlayer::SetMasterTempo(static_cast<float>(request.tempo * kPercentToFactor));
      if (request.startPositionMs != 0) {
        MidiPlayer::Stop();
        MidiPlayer::Play(midiListIdPlaying, request.startPositionMs, 0);
      }
    } else {
      if (request.startPositionMs != 0) {
        Platform::HaltSound(handle);
        Platform::SetSoundPositionMs(request.startPositionMs, handle);
        StartLoopedSound(handle, 0, name);
      }
      Platform::SetSoundFrequency(PercentOf(baseFrequency[handle], request.tempo), handle);
    }
    SetSettingsVolume(kBgm, bgm.level);
    SetSettingsTempo(kBgm, request.tempo);
    return kSoundRequestDone;
  }
  if (kind == kBgs && handle != 0 && bgs.currentHandle == handle) {
    bgs.Refade(BoundedSoundLevel(int64_t{request.volume} * VolumePercent(kBgs) / 100), request.fadeFrames);
    bgs.tempo = request.tempo;
    Platform::SetSoundFrequency(PercentOf(baseFrequency[handle], request.tempo), handle);
    SetSettingsVolume(kBgs, bgs.level);
    SetSettingsTempo(kBgs, request.tempo);
    return kSoundRequestDone;
  }

  if (kind == kSe) {
    const int32_t old = RowHandle(kSe, slot);
    PruneOrphanSe();
    if (old != 0 && Platform::IsSoundPlaying(old) == 1 &&
        std::find(orphanSeHandles.begin(), orphanSeHandles.end(), old) == orphanSeHandles.end())
      orphanSeHandles.push_back(old);
  }
  rowHandles[kind][slot] = handle;
  const int32_t type = TypeOf(kind);
  g_SystemDatabase.SetString(type, slot, kFieldFile, name);
  g_SystemDatabase.SetNumber(type, slot, kFieldVolume, request.volume);
  g_SystemDatabase.SetNumber(type, slot, kFieldTempo, request.tempo);
  if (kind != kSe) g_SystemDatabase.SetNumber(type, slot, kFieldLoopOrKey, request.loopStartMs);
  const int32_t before = base + (counter + kDynamicSoundSlots - 1) % kDynamicSoundSlots;
  if (before != slot && before < RowCount(kind)) g_SystemDatabase.SetString(type, before, kFieldFile, "");
  counter = (counter + 1) % kDynamicSoundSlots;
  return slot;
}

void SoundManager::LoadSoundFile(int32_t kind, int32_t slot, const std::string& name) {
  const std::string key = g_DataFolder + name;
  const std::string cacheKey = SoundCacheKey(name);
  if (kind == kBgm && slot >= 0) {
    if (static_cast<size_t>(slot) >= bgmMidiFlags.size()) bgmMidiFlags.resize(static_cast<size_t>(slot) + 1, 0);
    bgmMidiFlags[static_cast<size_t>(slot)] = IsMidiName(name) ? 1 : 0;
  }
  // A name that leaves the data folder reads as a missing file: the report
  // tells nothing of what is there.
  if (cacheKey.empty()) {
    ShowErrorBox(true, TranslateText("音声ファイル読み込みエラー"),
                 FormatCatalogText(TranslateText("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), key.c_str()), "");
    return;
  }
  auto& cache = CacheOf(kind);
  if (cache.count(cacheKey)) return;
  if (IsImageName(name))
    ShowErrorBox(true, TranslateText("音声ファイル読み込みエラー　強制終了の可能性があります"),
                 FormatCatalogText(TranslateText("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"), key.c_str()),
                 DescribeErrorLocation());
  std::vector<uint8_t> bytes;
  if (!ReadSoundFile(key, &bytes)) {
    ShowErrorBox(true, TranslateText("音声ファイル読み込みエラー"),
                 FormatCatalogText(TranslateText("ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), key.c_str()), "");
    return;
  }
  Platform::SetIgnoreLoopTags(kind == kSe ? 1 : 0);
  Platform::SetSoundLoadMode(kind == kSe ? kLoadDecoded : kLoadCompressed);
  if (kind == kBgm && IsMidiName(name)) {
    if (!ListMidi(slot + 1, bytes, key) && slot >= 0) bgmMidiFlags[static_cast<size_t>(slot)] = -1;
    return;
  }
  if (kind == kBgm) MidiPlayer::DeleteListItem(slot + 1);
  // Each file played stays cached for the next request of it, and the files
  // of music count in the sounds' total with the decoded effects: a game
  // playing many files otherwise reached the total with sounds nothing uses
  // (they leave the rows when the ten slots come round) and every new sound
  // was refused. Past the total the cached sounds that nothing plays, holds
  // or waits for are released, oldest first; playing sounds are never cut.
  // What still does not fit is refused by CreateSound with its report. need
  // is the file's size: what a compressed sound holds, and the least an
  // effect decodes to.
  {
    const int64_t need = static_cast<int64_t>(bytes.size());
    const int64_t total = Budgets().decodedSoundTotalBytes;
    const auto pastTotal = [&] { return total > 0 && Platform::HeldSoundBytes() + need > total; };
    if (pastTotal()) PruneOrphanSe();
    for (auto it = g_loadOrder.begin(); it != g_loadOrder.end() && pastTotal();) {
      if (!StillCached(*it)) {
        it = g_loadOrder.erase(it);
        continue;
      }
      const int32_t handle = it->handle;
      const bool orphan = std::find(orphanSeHandles.begin(), orphanSeHandles.end(), handle) != orphanSeHandles.end();
      if (Platform::IsSoundPlaying(handle) != 0 || handle == bgm.currentHandle || handle == bgs.currentHandle ||
          IsQueued(handle) || orphan) {
        ++it;
        continue;
      }
      for (auto& rows : rowHandles) std::erase_if(rows, [handle](const auto& row) { return row.second == handle; });
      ReleaseSound(handle);
      CacheOf(it->kind).erase(it->key);
      it = g_loadOrder.erase(it);
    }
  }
  const int32_t handle = CreateSound(bytes, key);
  if (handle == Platform::kNoHandle) return;
  cache[cacheKey] = handle;
  NoteLoaded(cacheKey, kind, handle);
  baseFrequency[handle] = Platform::GetSoundFrequency(handle);
  if (kind == kBgm) ReadOggLoopTags(handle, bytes);
}

void SoundManager::PruneOrphanSe() {
  std::erase_if(orphanSeHandles, [](int32_t handle) { return Platform::IsSoundPlaying(handle) != 1; });
}

void SoundManager::AdoptFileSound(int32_t kind, int32_t row, const std::string& name) {
  if (kind < kBgm || kind > kSe) return;
  auto& cache = CacheOf(kind);
  auto it = cache.find(SoundCacheKey(name));
  if (it != cache.end()) rowHandles[kind][row] = it->second;
}

int32_t MusicFileLengthMs(const std::string& path) {
  const Platform::Handle sound = Platform::OpenMusicFile(path);
  if (sound == Platform::kNoHandle) return -1;
  const int32_t ms = Platform::GetSoundLengthMs(sound);
  Platform::ReleaseHandle(sound);
  return ms;
}
