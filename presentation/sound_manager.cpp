// The sound manager's tables: loading and releasing System Database sounds,
// the MIDI preload, and starting and stopping music, background sounds and
// sound effects.
#include "presentation/sound_manager.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/runtime_state.h"
#include "platform/sound.h"
#include "platform/timing.h"
#include "presentation/midi_player.h"
#include "presentation/sound_rows.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/end_look.h"
#include "services/resource_budgets.h"
#include "services/path_utils.h"

using namespace sound_rows;

// Turns database rows and files into platform sound handles, and starts, swaps and stops them for
// music, background sounds and effects. Play is the gate: it checks the enabled settings, runs the
// MIDI preload once and passes the request to the routine for its kind. Music and background
// sounds each use a channel whose current sound moves to the previous place before a new one
// starts silent, with fade counters left for the per-frame update. Effects are only appended to a
// queue of three parallel vectors. A handle can be held by a row and by a file cache at once, so
// releasing code has to clear both.
SoundManager g_SoundManager;
std::map<std::string, int32_t> g_MusicFileCache;
std::map<std::string, int32_t> g_SeFileCache;

// Music and background sounds share one cache, so an erase made for one of these kinds also
// removes an entry the other put there.
std::map<std::string, int32_t>& sound_rows::CacheOf(int32_t kind) {
  return kind == kSe ? g_SeFileCache : g_MusicFileCache;
}

namespace {

// The MIDI master volume set just before a start (the fade brings it up).
constexpr int32_t kMidiVolumeBeforeStart = -127;


// Whether the cache held the handle.
bool EraseCacheHandle(int32_t kind, int32_t handle, bool firstOnly) {
  auto& cache = CacheOf(kind);
  bool held = false;
  // Erasing yields the next iterator, so the loop steps forward only when nothing was erased.
  // Several file keys may lead to one handle; without firstOnly all of them go.
  for (auto it = cache.begin(); it != cache.end();) {
    if (it->second == handle) {
      it = cache.erase(it);
      held = true;
      if (firstOnly) return held;
    } else {
      ++it;
    }
  }
  return held;
}

}  // namespace

// Leaves rowHandles, the file caches, the channels and the queue alone. A caller must drop its own
// references, or a later lookup returns a handle that no longer exists.
void SoundManager::ReleaseSound(int32_t handle) {
  Platform::HaltSound(handle);
  Platform::ReleaseHandle(handle);
  baseFrequency.erase(handle);
  loopStartTag.erase(handle);
  loopEndTag.erase(handle);
}

int32_t SoundManager::RowHandle(int32_t kind, int32_t row) const {
  // The range check guards the three-element array. 0 is the answer both for a bad kind and for a
  // row with nothing loaded.
  if (kind < kBgm || kind > kSe) return 0;
  auto it = rowHandles[kind].find(row);
  return it == rowHandles[kind].end() ? 0 : it->second;
}

// Ids reach the flag table from event commands and saves: an id outside the
// table reads as "not MIDI" instead of reading past its end.
static int32_t MidiFlag(const std::vector<int32_t>& flags, int32_t row) {
  if (row < 0 || row >= static_cast<int32_t>(flags.size())) return 0;
  return flags[static_cast<size_t>(row)];
}

bool SoundManager::IsQueued(int32_t handle) const {
  return std::find(seQueue.handle.begin(), seQueue.handle.end(), handle) != seQueue.handle.end();
}

void SoundManager::ApplyLevel(int32_t handle, int32_t level) const {
  // With the scale of 2.5, level 100 gives 250 and level 33 gives 82, the fraction being cut off.
  // Even the level limit of 100000 gives 250000, well inside 32 bits.
  Platform::SetSoundVolume(static_cast<int32_t>(level * volumeScale), handle);
}

bool SoundManager::SizeSoundTables() {
  const int32_t rows = RowCount(kBgm);
  // A row count below -1 is taken as -1, so a failed count cannot turn into a huge size. assign
  // also sets existing flags back to 0, so the MIDI rows are unknown until PreloadMidi runs again.
  bgmMidiFlags.assign(static_cast<size_t>(std::max(rows, -1) + kBgmMidiFlagExtraRows), 0);
  volumeScale = 2.5;
  return true;
}

void SoundManager::Reset() {
  SizeSoundTables();
  // The sounds are released before the channel handles are zeroed and the queue is replaced, while
  // the tables still lead to them.
  ReleaseSystemSounds(true);
  bgm.previousHandle = bgm.currentHandle = bgs.previousHandle = bgs.currentHandle = 0;
  bgm.fadeRemaining = bgs.fadeRemaining = bgm.fadeTotal = bgs.fadeTotal = -1;
  bgm.level = bgs.level = 100;
  bgm.tempo = bgs.tempo = 100;
  // Makes the next enabled Play run PreloadMidi, which refills the flags SizeSoundTables has just
  // cleared.
  midiPreloaded = 0;
  currentBgmIsMidi = 0;
  g_MusicFileCache.clear();
  g_SeFileCache.clear();
  seQueue = SeQueue();
  orphanSeHandles.clear();
}

// True does not mean a sound is loaded: -1, a disabled kind and a dynamic slot also give true.
// Callers therefore look up RowHandle afterwards and handle 0 themselves. False means a MIDI music
// row or a load that failed.
bool SoundManager::LoadSystemSound(int32_t kind, int32_t row) {
  if (row == -1) return true;
  if ((kind == kBgm || kind == kBgs) && !MusicEnabled()) return true;
  if (kind == kSe && !EffectsEnabled()) return true;
  if (kind == kBgm && MidiFlag(bgmMidiFlags, row) == 1) return false;
  // Rows from SlotBase on are dynamic slots, filled by file name elsewhere, so their file is not
  // read here.
  if (row >= SlotBase(kind)) return true;
  // Effects are loaded decoded and without loop tags, music and background sounds compressed and
  // with them. Both modes have to be set before CreateSound makes the sound.
  Platform::SetIgnoreLoopTags(kind == kSe ? 1 : 0);
  Platform::SetSoundLoadMode(kind == kSe ? kLoadDecoded : kLoadCompressed);
  if (RowHandle(kind, row) != 0) return true;
  const std::string name = RowFile(kind, row);
  const std::string path = g_GameDataPath + name;
  std::vector<uint8_t> bytes;
  if (!ReadSoundFile(path, &bytes)) {
    // An empty name gets its own text, which has only the two number fields; the path argument is
    // left over in that case.
    const char* format = name.empty()
                             ? "ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。"
                             : "ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません";
    ShowErrorBox(true, TranslateText("音声ファイル読み込みエラー"),
                 FormatCatalogText(TranslateText(format), TypeOf(kind), row, path.c_str()), DescribeErrorLocation());
    return false;
  }
  if (kind == kBgs && IsMidiName(name)) {
    ShowErrorBox(true, TranslateText("音声ファイル読み込みエラー  BGSにMIDIが設定されています"), name,
                 DescribeErrorLocation());
    return false;
  }
  if (kind == kSe && IsMidiName(name)) {
    ShowErrorBox(true, TranslateText("音声ファイル読み込みエラー　SEにMIDIが設定されています"), name,
                 DescribeErrorLocation());
    return false;
  }
  const int32_t handle = CreateSound(bytes, path);
  if (handle == Platform::kNoHandle) return false;
  // The row is entered only once the sound exists, so a failed load leaves no entry and is tried
  // again at the next request.
  rowHandles[kind][row] = handle;
  // The rate at load is the reference for later tempo percentages. Reading it back after a tempo
  // change would make the percentages pile up.
  baseFrequency[handle] = Platform::GetSoundFrequency(handle);
  if (kind != kSe) ReadOggLoopTags(handle, bytes);
  return true;
}

// Lets go of a handle only when its own channel or the effect queue no longer uses it and a row or
// the cache still held it. A handle found in neither is left alone, since it may have been
// released already.
void SoundManager::ReleaseUnusedHandle(int32_t kind, int32_t handle) {
  if (handle == 0) return;
  if (kind == kBgm && handle == bgm.currentHandle) return;
  if (kind == kBgs && handle == bgs.currentHandle) return;
  if (kind == kSe && IsQueued(handle)) return;
  bool held = false;
  for (auto it = rowHandles[kind].begin(); it != rowHandles[kind].end(); ++it) {
    if (it->second != handle) continue;
    rowHandles[kind].erase(it);
    held = true;
    // The erase has invalidated the iterator, so the loop must end here.
    break;
  }
  // Mended: an effect whose slot had taken another file while it played
  // (no row holds it) left the cache unreleased, its sound counted in the
  // total for as long as the game ran.
  if (EraseCacheHandle(kind, handle, true)) held = true;
  if (held) ReleaseSound(handle);
}

bool SoundManager::ReleaseSystemSound(int32_t kind, int32_t row) {
  if (kind < kBgm || kind > kSe || row < 0) return false;
  const int32_t handle = RowHandle(kind, row);
  // A sound current in either channel is refused, whichever kind was asked for. One that is merely
  // fading out is not protected here.
  if (handle == 0 || handle == bgm.currentHandle || handle == bgs.currentHandle) return false;
  ReleaseSound(handle);
  rowHandles[kind].erase(row);
  if (row >= SlotBase(kind)) {
    auto& cache = CacheOf(kind);
    // The cache entry is found by the file name the slot has now. If it leads to a different
    // handle, that sound is released too, because erasing the entry would lose the last way to
    // reach it through the cache.
    auto it = cache.find(SoundCacheKey(RowFile(kind, row)));
    if (it != cache.end()) {
      if (it->second != handle) ReleaseSound(it->second);
      cache.erase(it);
    }
  }
  return true;
}

// Reports why the platform did not make the sound of a file (name).
static void ReportRefusedSound(const std::string& name) {
  switch (Platform::LastSoundRefusal()) {
    case Platform::SoundRefusal::TooLong:
      ShowErrorBox(true, TranslateText("音声ファイル読み込みエラー　音声が長すぎるため読み込めません"), name,
                   DescribeErrorLocation());
      break;
    case Platform::SoundRefusal::PastTotal:
      ShowErrorBox(true, TranslateText("音声ファイル読み込みエラー　読み込んだ音声の合計が上限を超えました"), name,
                   DescribeErrorLocation());
      break;
    default:
      break;  // bytes no decoder takes are refused quietly, as before
  }
}

int32_t SoundManager::CreateSound(const std::vector<uint8_t>& bytes, const std::string& name) {
  Platform::SetDecodedSoundLimits(Budgets().decodedSoundBytes, Budgets().decodedSoundTotalBytes);
  const auto size = static_cast<int64_t>(bytes.size());
  int32_t handle = Platform::CreateSoundFromMemory(bytes.data(), size, 3, -1);
  // Only a refusal over the total is worth a second try, as freeing idle sounds cannot shorten a
  // sound that is too long. The retry happens once, and only the final refusal is reported.
  if (handle == Platform::kNoHandle && Platform::LastSoundRefusal() == Platform::SoundRefusal::PastTotal) {
    ReleaseSystemSounds(false);
    handle = Platform::CreateSoundFromMemory(bytes.data(), size, 3, -1);
  }
  if (handle == Platform::kNoHandle) ReportRefusedSound(name);
  return handle;
}

bool SoundManager::ListMidi(int32_t listId, const std::vector<uint8_t>& bytes, const std::string& name) {
  Platform::SetDecodedSoundLimits(Budgets().decodedSoundBytes, Budgets().decodedSoundTotalBytes);
  const auto size = static_cast<int64_t>(bytes.size());
  int32_t result = MidiPlayer::AddListFromMemory(bytes.data(), size, listId);
  if (result == 1 && Platform::LastSoundRefusal() == Platform::SoundRefusal::PastTotal) {
    ReleaseSystemSounds(false);
    result = MidiPlayer::AddListFromMemory(bytes.data(), size, listId);
  }
  if (result == 1) ReportRefusedSound(name);
  // False only for a refusal over the total. A result of 1 for another reason still returns true,
  // so PreloadMidi marks that row as listed.
  return result != 1 || Platform::LastSoundRefusal() != Platform::SoundRefusal::PastTotal;
}

bool SoundManager::ReleaseSystemSounds(bool all) {
  for (int32_t kind = kBgm; kind <= kSe; ++kind) {
    const int32_t rows = RowCount(kind);
    for (auto it = rowHandles[kind].begin(); it != rowHandles[kind].end();) {
      const int32_t handle = it->second;
      // Without all, sounds that are playing and effects waiting in the queue stay loaded. This is
      // what lets CreateSound and ListMidi call it in the middle of a game.
      if (it->first >= rows || handle == 0 ||
          (!all && (Platform::IsSoundPlaying(handle) != 0 || (kind == kSe && IsQueued(handle))))) {
        ++it;
        continue;
      }
      ReleaseSound(handle);
      it = rowHandles[kind].erase(it);
      // Every file key leading to the handle is removed, so that a later request by file name
      // cannot pick up the released handle.
      EraseCacheHandle(kind, handle, false);
    }
  }
  if (all) {
    // After this no handle is valid, so everything keyed by handle or leading to one is emptied as
    // well.
    Platform::ReleaseAllSounds();
    baseFrequency.clear();
    loopStartTag.clear();
    loopEndTag.clear();
    g_MusicFileCache.clear();
    g_SeFileCache.clear();
  }
  return true;
}

void SoundManager::PreloadMidi() {
  if (bgmMidiFlags.empty()) SizeSoundTables();
  // Covers only rows below the dynamic slots and inside the flag table. A row's MIDI list id is
  // the row plus 1, so row 0 is id 1; PlayBgm relies on the same offset.
  const int32_t end = std::min(SlotBase(kBgm), static_cast<int32_t>(bgmMidiFlags.size()));
  // The rows' files of an earlier preload (before an "INITIALIZE" request
  // or a data reload) go first: the new ones are counted without them.
  if (g_MidiAvailable != 0)
    for (int32_t row = 0; row < end; ++row) MidiPlayer::DeleteListItem(row + 1);
  // The row that listed each file, by the path resolver's key: rows naming
  // one file, in any spelling, share its one entry, read once.
  std::map<std::string, int32_t> listedRows;
  for (int32_t row = 0; row < end && row < RowCount(kBgm); ++row) {
    const std::string name = RowFile(kBgm, row);
    if (!IsMidiName(name)) continue;
    // A close is looked for between rows: a game of many rows of large
    // files otherwise read them all in one frame.
    if (EndRequestedDuringWork(EndLook::kWorkPerLook)) break;
    const std::string key = SoundCacheKey(name);
    // An empty key is neither looked up nor stored, so files without a key are never taken for one
    // another. A sharing row copies the first row's flag: if the first was refused with -1, this
    // one is too.
    if (const auto listed = listedRows.find(key); !key.empty() && listed != listedRows.end()) {
      const int32_t first = listed->second;
      if (g_MidiAvailable != 0) MidiPlayer::ShareListItem(row + 1, first + 1);
      bgmMidiFlags[static_cast<size_t>(row)] = bgmMidiFlags[static_cast<size_t>(first)];
      continue;
    }
    std::vector<uint8_t> bytes;
    if (!ReadSoundFile(g_DataFolder + name, &bytes)) {
      ShowErrorBox(true, TranslateText("MIDI読み込みエラー"),
                   FormatCatalogText(TranslateText("[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), 1, row,
                                     name.c_str()),
                   "");
      // PlayBgm returns early on -1, before it touches the current sound. The file is not entered
      // in listedRows, so each further row naming it tries and reports for itself.
      bgmMidiFlags[static_cast<size_t>(row)] = -1;
      continue;
    }
    if (!key.empty()) listedRows.emplace(key, row);
    // A file past the sounds' total plays as a missing one.
    const bool listed = g_MidiAvailable == 0 || ListMidi(row + 1, bytes, g_DataFolder + name);
    bgmMidiFlags[static_cast<size_t>(row)] = listed ? 1 : -1;
  }
  // Set even when the loop was cut short by a close request, so the preload is not started again
  // by the next play.
  midiPreloaded = 1;
}

void sound_rows::StartLoopedSound(int32_t handle, int32_t fromStart, const std::string& name) {
  // fromStart 0 keeps a position set beforehand, 1 begins at the start. A failed start is reported
  // only in test play and passes silently otherwise.
  if (Platform::StartSound(handle, kPlayLoop, fromStart) || !g_TestPlay) return;
  ShowErrorBox(false, TranslateText("BGM・BGSを再生できませんでした（同時に鳴っている音が多すぎるか、再生を始められない音声です）"),
               name, DescribeErrorLocation());
}

void PlaySystemSe(int32_t row) {
  // The file name is checked first so that an unset row stays silent instead of raising
  // LoadSystemSound's error box. Tag -1 is not 0, so PlaySe plays a copy of the row's voice.
  if (row >= 0 && !RowFile(kSe, row).empty()) g_SoundManager.Play(kSe, row, 0, 0, -1);
}

void SoundManager::Play(int32_t kind, int32_t id, int32_t fade, int32_t position, int32_t tag) {
  if (kind == kBgm || kind == kBgs) {
    if (!MusicEnabled()) {
      // With music disabled the number is still recorded, though nothing is loaded or started.
      if (id >= -1) PlayingNumber(kind) = id;
      return;
    }
  } else if (kind == kSe) {
    if (!EffectsEnabled()) return;
  } else {
    return;
  }
  // The play routines test only for -1, so the alias has to be converted before they are called.
  if (id == kSoundStopAlias) id = -1;
  // Must come before PlayBgm, which reads the MIDI flags. The first enabled request of any kind
  // pays for the preload, even a sound effect.
  if (midiPreloaded == 0) PreloadMidi();
  if (kind == kBgm) PlayBgm(id, fade, position);
  else if (kind == kBgs) PlayBgs(id, fade, position);
  else PlaySe(id, fade, tag);
}

void SoundManager::PlayBgm(int32_t id, int32_t fade, int32_t position) {
  int32_t& bgmId = PlayingNumber(kBgm);
  // Asking for the music already playing does not restart it. A position other than 0 moves it
  // there, by stopping, seeking and starting without a rewind, and the row's volume is noted
  // again.
  if (id == bgmId) {
    if (id < 0) return;
    if (position != 0) {
      if (currentBgmIsMidi) {
        MidiPlayer::Stop();
        MidiPlayer::Play(midiListIdPlaying, position, 0);
      } else {
        Platform::HaltSound(bgm.currentHandle);
        Platform::SetSoundPositionMs(position, bgm.currentHandle);
        StartLoopedSound(bgm.currentHandle, 0, PlayingFile(kBgm));
      }
    }
    g_RuntimeState.bgmDbVolume = RowVolume(kBgm, id);
    return;
  }
  // The channel has room for one outgoing sound, so one still fading from an earlier change is cut
  // now. It is spared when it is the very sound requested: going from A to B and quickly back to A
  // keeps A loaded.
  if (bgm.previousHandle != 0 && bgm.previousHandle != RowHandle(kBgm, id)) {
    Platform::SetSoundVolume(0, bgm.previousHandle);
    ReleaseUnusedHandle(kBgm, bgm.previousHandle);
  }
  // The same for MIDI: a tune still fading out under a wave sound is stopped before the current
  // sound takes the previous place.
  if (previousBgmIsMidi && !currentBgmIsMidi) {
    MidiPlayer::Stop();
    Platform::WaitMilliseconds(1);
  }
  bgm.previousHandle = bgm.currentHandle;
  previousBgmIsMidi = currentBgmIsMidi;

  if (id == -1) {
    currentBgmIsMidi = 0;
    // The playing number must still be the old one here, since StopChannel uses it to find the row
    // to unload and sets it to -1 itself.
    StopChannel(kBgm, fade, true);
    return;
  }
  // Recorded before loading, so a row that fails keeps the number and asking for it again ends at
  // the check above. Numbers below -1 are stored and start nothing.
  bgmId = id;
  if (id < 0) return;

  const int32_t f1 = RowNumber(kBgm, id, kFieldVolume);
  const int32_t f2 = RowNumber(kBgm, id, kFieldTempo);
  const int32_t f3 = RowNumber(kBgm, id, kFieldLoopOrKey);
  const int32_t flag = MidiFlag(bgmMidiFlags, id);
  if (flag == 1) {
    if (g_MidiAvailable == 0) return;
    currentBgmIsMidi = 1;
    bgm.currentHandle = 0;
    MidiPlayer::SetMasterVolume(kMidiVolumeBeforeStart);
    bgm.tempo = f2 == 0 ? 100 : f2;
    MidiPlayer::SetMasterTempo(static_cast<float>(bgm.tempo * kPercentToFactor));
    const int32_t v = RowVolume(kBgm, id);
    // The target level is the row's volume times the volume percent: 80 at 50 percent gives 40.
    // The product is taken in 64 bits because both factors are free numbers from the game.
    bgm.StartFade(BoundedSoundLevel(int64_t{v} * VolumePercent(kBgm) / 100), fade);
    g_RuntimeState.bgmDbVolume = v;
    // For MIDI rows the third field is a key shift, not a loop start, which is why SetSettings is
    // given 0 as the loop start below.
    const int32_t keyShift = std::clamp(f3, -kMidiKeyShiftLimit, kMidiKeyShiftLimit);
    midiListIdPlaying = id + 1;
    MidiPlayer::Play(id + 1, position, keyShift);
    // A tune whose target level is 0 is paused right after its start, and midiPausedSilent records
    // that silence was the reason.
    if (bgm.level == 0) {
      MidiPlayer::Pause();
      g_RuntimeState.midiPausedSilent = 1;
    } else {
      g_RuntimeState.midiPausedSilent = 0;
    }
    PlayingFile(kBgm) = RowFile(kBgm, id);
    SetSettings(kBgm, v, bgm.tempo, 0);
    return;
  }
  if (flag == -1) return;

  currentBgmIsMidi = 0;
  // The cache forgets the outgoing sound already, while it is still fading, so that a request by
  // file name does not find a handle about to be unloaded.
  if (bgm.previousHandle != 0) EraseCacheHandle(kBgm, bgm.previousHandle, false);
  if (!LoadSystemSound(kBgm, id)) {
    RampToStoredVolume(kBgm, fade, f1, f3);
    return;
  }
  const int32_t handle = RowHandle(kBgm, id);
  // Reached by a dynamic slot that holds no sound, since LoadSystemSound returns true for slots
  // without loading. The channel is set to play nothing.
  if (handle == 0) {
    bgmId = -1;
    bgm.previousLevel = bgm.level;
    bgm.level = 0;
    bgm.currentHandle = 0;
    bgm.rampStart = 0;
    g_RuntimeState.bgmDbVolume = 0;
    PlayingFile(kBgm).clear();
    return;
  }
  bgm.currentHandle = handle;
  const int32_t v = RowVolume(kBgm, id);
  bgm.StartFade(BoundedSoundLevel(int64_t{v} * VolumePercent(kBgm) / 100), fade);
  g_RuntimeState.bgmDbVolume = v;
  ApplyLoopPoints(handle, f3, true);
  bgm.tempo = ApplyRowTempo(handle, f2, f2 > 0);
  // The new sound starts silent and the fade raises it. If the handle is the one already playing,
  // as when two numbers share a sound, it is neither muted nor restarted unless a position was
  // given.
  if (handle != bgm.previousHandle) Platform::SetSoundVolume(0, handle);
  if (position >= 1) {
    Platform::SetSoundPositionMs(position, handle);
    StartLoopedSound(handle, 0, RowFile(kBgm, id));
  } else if (handle != bgm.previousHandle) {
    StartLoopedSound(handle, 1, RowFile(kBgm, id));
  }
  PlayingFile(kBgm) = RowFile(kBgm, id);
  SetSettings(kBgm, v, bgm.tempo, f3);
}

void SoundManager::PlayBgs(int32_t id, int32_t fade, int32_t position) {
  int32_t& bgsId = PlayingNumber(kBgs);
  if (id == bgsId) return;
  if (bgs.previousHandle != 0 && (bgs.previousHandle != RowHandle(kBgs, id) || id == -1)) {
    Platform::SetSoundVolume(0, bgs.previousHandle);
    ReleaseUnusedHandle(kBgs, bgs.previousHandle);
  }
  bgs.previousHandle = bgs.currentHandle;
  if (id == -1) {
    StopChannel(kBgs, fade, true);
    return;
  }
  const int32_t f1 = RowNumber(kBgs, id, kFieldVolume);
  const int32_t f2 = RowNumber(kBgs, id, kFieldTempo);
  const int32_t f3 = RowNumber(kBgs, id, kFieldLoopOrKey);
  // Unlike PlayBgm, the playing number is not changed yet. A row that fails leaves the old number
  // in place and can be requested again.
  if (!LoadSystemSound(kBgs, id)) {
    RampToStoredVolume(kBgs, fade, f1, f3);
    return;
  }
  const int32_t handle = RowHandle(kBgs, id);
  if (id < -1 || handle == 0) {
    // Nothing is unloaded on this path; the channel only fades to silence.
    StopChannel(kBgs, fade, false);
    g_RuntimeState.bgsDbVolume = SettingsVolume(kBgs);
    return;
  }
  bgsId = id;
  bgs.currentHandle = handle;
  const int32_t v = RowVolume(kBgs, id);
  // The level is kept at 1 or more: volume 1 at 50 percent works out as 0 and becomes 1. Music has
  // no such floor.
  bgs.StartFade(BoundedSoundLevel(std::max<int64_t>(int64_t{v} * VolumePercent(kBgs) / 100, 1)), fade);
  g_RuntimeState.bgsDbVolume = v;
  ApplyLoopPoints(handle, f3, false);
  bgs.tempo = ApplyRowTempo(handle, f2, f2 != 0);
  if (position >= 1) {
    Platform::SetSoundPositionMs(position, handle);
    StartLoopedSound(handle, 0, RowFile(kBgs, id));
  } else {
    StartLoopedSound(handle, 1, RowFile(kBgs, id));
  }
  Platform::SetSoundVolume(0, handle);
  PlayingFile(kBgs) = RowFile(kBgs, id);
  SetSettings(kBgs, f1, bgs.tempo, f3);
}

void SoundManager::StopChannel(int32_t kind, int32_t fade, bool release) {
  LoopChannel& channel = Channel(kind);
  int32_t& id = PlayingNumber(kind);
  // Expects the caller to have moved the current sound to previousHandle while the number still
  // names its row. A slot's sound is left loaded, because the file cache may lead to it and is not
  // cleared here.
  if (release && fade == 0 && id < SlotBase(kind) && channel.previousHandle != 0) {
    ReleaseSound(channel.previousHandle);
    rowHandles[kind].erase(id);
    channel.previousHandle = 0;
  }
  channel.StartFade(0, fade);
  id = -1;
  channel.currentHandle = 0;
  PlayingFile(kind).clear();
}

void SoundManager::RampToStoredVolume(int32_t kind, int32_t fade, int32_t volume, int32_t loopOrKey) {
  LoopChannel& channel = Channel(kind);
  // The fields are set directly instead of through StartFade, so previousLevel, rampStart and the
  // current handle stay as they are. SaturatingAdd keeps the largest frame count from wrapping to
  // a negative one.
  channel.fadeRemaining = channel.fadeTotal = SaturatingAdd(fade, 1);
  channel.level = BoundedSoundLevel(volume);
  SetSettings(kind, volume, channel.tempo, loopOrKey);
}

void SoundManager::ApplyLoopPoints(int32_t handle, int32_t loopStartMs, bool withTagEnd) {
  // A start given by the row wins, and then neither of the file's tags is used, the loop end
  // included.
  if (loopStartMs != 0) {
    Platform::SetLoopStartMs(loopStartMs, handle);
    return;
  }
  const int32_t start = loopStartTag.count(handle) ? loopStartTag[handle] : 0;
  // The start is set even when it is 0, as a sound kept loaded may still carry the loop start of
  // an earlier play.
  if (start != 0) Platform::SetLoopStartSample(start, handle);
  else Platform::SetLoopStartMs(0, handle);
  const int32_t end = withTagEnd && loopEndTag.count(handle) ? loopEndTag[handle] : 0;
  if (end != 0) Platform::SetLoopEndSample(end, handle);
}

// Always works from the rate stored at load, so repeated plays do not build on each other: 44100
// at 120 percent gives 52920 each time. Without a row tempo, -1 clears whatever an earlier play
// had set.
int32_t SoundManager::ApplyRowTempo(int32_t handle, int32_t percent, bool applies) {
  if (!applies) {
    Platform::SetSoundFrequency(-1, handle);
    return 100;
  }
  Platform::SetSoundFrequency(PercentOf(baseFrequency[handle], percent), handle);
  return percent;
}

bool SoundManager::MayQueueSe() const {
  const int64_t budget = Budgets().soundEffects;
  // Entries already started count too, as long as they are in the queue. With a budget of 100, the
  // 100th is accepted and the 101st refused.
  if (static_cast<int64_t>(seQueue.handle.size()) < budget) return true;
  ShowErrorBox(true,
               FormatCatalogText(TranslateText("効果音の予約が上限 %lld 件に達しているため、再生しませんでした"),
                                 static_cast<long long>(budget)),
               "", DescribeErrorLocation());
  return false;
}

// Starts nothing itself: it prepares the voice and queues it with its delay, even when that is 0.
// Tag 0 queues the row's own sound, while any other tag gets a copy, so its volume and speed are
// set apart from the row's sound.
void SoundManager::PlaySe(int32_t id, int32_t delay, int32_t tag) {
  const int32_t percent = VolumePercent(kSe);
  // At an effects volume of 0 or less every request ends here, stop requests included.
  if (percent <= 0) return;
  // Everything but an immediate stop takes a place in the queue (a tagged
  // play a copy of its voice as well): past the budget the play is refused
  // before anything is made for it.
  if ((id != -1 || delay != 0) && !MayQueueSe()) return;
  // The result is not needed: after a failed load RowHandle gives 0, and that is what the queue
  // entry holds.
  if (id >= 0) LoadSystemSound(kSe, id);
  if (id == -1) {
    if (delay == 0) {
      StopSe(tag);
    } else {
      seQueue.handle.push_back(-1);
      seQueue.delay.push_back(delay);
      seQueue.tag.push_back(tag);
    }
    return;
  }
  const int32_t handle = RowHandle(kSe, id);
  int32_t played = handle;
  if (tag != 0) {
    played = Platform::DuplicateSound(handle, 1);
    // A failed copy (a row without a sound) must not enter the queue as -1,
    // which marks a stop request and would stop the tag's other effects.
    if (played == Platform::kNoHandle) played = 0;
  }
  // The three vectors are read by a common index, so they must always grow and shrink together.
  seQueue.handle.push_back(played);
  seQueue.delay.push_back(delay);
  seQueue.tag.push_back(tag);
  const int32_t f1 = RowNumber(kSe, id, kFieldVolume);
  const int32_t f2 = RowNumber(kSe, id, kFieldTempo);
  // A row volume of 0 counts as unset and takes the effects percent itself. At 80 percent, a row
  // volume of 50 gives 40 and 0 gives 80; a set volume never falls below 1 through rounding.
  const int32_t volume = BoundedSoundLevel(f1 != 0 ? std::max<int64_t>(int64_t{f1} * percent / 100, 1) : percent);
  ApplyLevel(played, volume);
  // The rate is looked up under the row's handle, not the copy's, because LoadSystemSound stored
  // it for the former.
  const int32_t base = baseFrequency.count(handle) ? baseFrequency[handle] : 0;
  Platform::SetSoundFrequency(f2 != 0 ? PercentOf(base, f2) : -1, played);
}
