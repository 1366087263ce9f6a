// The sound manager's frame: fades of music and background sounds, delayed
// and finished sound effects; the volume and speed writes of the variable
// store; the loop tags of Ogg files; the music's position and length.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "platform/sound.h"
#include "presentation/midi_player.h"
#include "presentation/sound_manager.h"
#include "presentation/sound_rows.h"
#include "services/error_report.h"
#include "services/game_globals.h"

using namespace sound_rows;

namespace {

// Older games (editor 2.10 and before) map a percent straight to the
// platform volume and halve the MIDI attenuation.
constexpr int32_t kOldVolumeDataVersion = 210;
constexpr double kVolumeScale = 2.5;
constexpr double kOldVolumeScale = 1.0;
// MIDI master volume: (level - 110) x 1.27, 127 per full fade.
constexpr int32_t kMidiLevelOffset = 110;
constexpr double kMidiStepsPerPercent = 1.27;
constexpr double kMidiFadeSteps = 127.0;
// A volume write of system variable 95/97 fades over this many frames.
constexpr int32_t kVolumeWriteFadeFrames = 3;
constexpr size_t kLoopTagScanBytes = 1000;

// A fade's remaining frames can exceed its total, and go below 0, for the
// one frame that a fade given below -1 frames runs (remaining = total =
// frames + 1, total read as at least 1): the shares of the levels then lie
// outside 0..1. Levels worked out from them are kept within the sound
// levels' bounds (BoundedSoundLevel), MIDI volumes within what bounded
// levels give.
int32_t BoundedMidiVolume(double volume) {
  constexpr double kLimit = static_cast<double>(kSoundLevelLimit) * 2;
  return static_cast<int32_t>(std::clamp(volume, -kLimit, kLimit));
}

int32_t AdjustMidiVolume(int32_t v) {
  if (g_DataVersion <= kOldVolumeDataVersion) return v <= 0 ? v / 2 : v;
  if (v < -kMidiLevelOffset) return v - (v + kMidiLevelOffset) / 2;
  return v;
}

// MIDI fade-out of the previous music over the fade.
int32_t MidiFadeOutVolume(int32_t previousLevel, int32_t remaining, int32_t total) {
  const double fallen = static_cast<double>(int64_t{total} - remaining) * kMidiFadeSteps / total;
  return AdjustMidiVolume(BoundedMidiVolume((previousLevel - kMidiLevelOffset) * kMidiStepsPerPercent - fallen));
}

int32_t NextRemaining(int32_t remaining) { return remaining <= 0 ? -1 : std::max(remaining - g_FrameRatio, 0); }

}  // namespace

void SoundManager::Update() {
  volumeScale = g_DataVersion <= kOldVolumeDataVersion ? kOldVolumeScale : kVolumeScale;
  UpdateBgm();
  UpdateBgs();
  UpdateSe();
}

void SoundManager::FadeOutPrevious(const LoopChannel& channel, int32_t rem, int32_t tot) const {
  // Below 2^62 in size: the share is below 2^31, the level an int.
  ApplyLevel(channel.previousHandle,
             BoundedSoundLevel(static_cast<int64_t>(static_cast<double>(rem) / tot * channel.previousLevel)));
}

void SoundManager::EndFadeFrame(int32_t kind, int32_t rem) {
  LoopChannel& channel = Channel(kind);
  if (rem == 0 && channel.previousHandle != 0) {
    ReleaseUnusedHandle(kind, channel.previousHandle);
    channel.previousHandle = 0;
  }
  channel.fadeRemaining = NextRemaining(rem);
}

void SoundManager::UpdateBgm() {
  if (bgm.fadeRemaining == -1) return;
  const int32_t rem = bgm.fadeRemaining;
  const int32_t tot = std::max(bgm.fadeTotal, 1);
  const double risen = static_cast<double>(int64_t{tot} - rem) / tot;
  auto fadeOutWave = [&] { FadeOutPrevious(bgm, rem, tot); };
  auto fadeOutMidi = [&] {
    MidiPlayer::SetMasterVolume(MidiFadeOutVolume(bgm.previousLevel, rem, tot));
    if (rem == 0) MidiPlayer::Stop();
  };
  if (PlayingNumber(kBgm) == -1) {
    if (previousBgmIsMidi) {
      fadeOutMidi();
    } else {
      fadeOutWave();
      if (rem == 0) Platform::HaltSound(bgm.previousHandle);
    }
  } else if (previousBgmIsMidi) {
    if (!currentBgmIsMidi) fadeOutMidi();
  } else if (bgm.previousHandle == bgm.currentHandle) {
    bgm.previousHandle = 0;
  } else {
    fadeOutWave();
  }

  if (currentBgmIsMidi) {
    if ((bgm.level == 0 || VolumePercent(kBgm) == 0) && rem == 0) {
      if (!g_RuntimeState.midiPausedSilent) {
        MidiPlayer::Pause();
        g_RuntimeState.midiPausedSilent = 1;
      }
    } else {
      if (g_RuntimeState.midiPausedSilent && bgm.level != 0) {
        g_RuntimeState.midiPausedSilent = 0;
        MidiPlayer::Restart();
      }
      const int32_t v = BoundedMidiVolume(
          (risen * bgm.level + static_cast<double>(int64_t{rem} * bgm.rampStart / tot) - kMidiLevelOffset) *
          kMidiStepsPerPercent);
      MidiPlayer::SetMasterVolume(AdjustMidiVolume(v));
    }
  } else if (bgm.currentHandle != 0) {
    const int64_t level = static_cast<int64_t>(risen * bgm.level) + int64_t{rem} * bgm.rampStart / tot;
    ApplyLevel(bgm.currentHandle, BoundedSoundLevel(level));
  }
  EndFadeFrame(kBgm, rem);
}

void SoundManager::UpdateBgs() {
  if (bgs.fadeRemaining == -1) return;
  const int32_t rem = bgs.fadeRemaining;
  const int32_t tot = std::max(bgs.fadeTotal, 1);
  if (bgs.previousHandle == bgs.currentHandle) {
    bgs.previousHandle = 0;
  } else if (bgs.previousHandle != 0) {
    FadeOutPrevious(bgs, rem, tot);
  }
  // Unlike the music's, the rising level is truncated after the ramp
  // start's share is added (the two differ for negative levels only).
  if (bgs.currentHandle != 0) {
    const double level = static_cast<double>(int64_t{tot} - rem) / tot * bgs.level +
                         static_cast<double>(int64_t{rem} * bgs.rampStart / tot);
    ApplyLevel(bgs.currentHandle, BoundedSoundLevel(static_cast<int64_t>(level)));
  }
  EndFadeFrame(kBgs, rem);
}

void SoundManager::UpdateSe() {
  int32_t refused = 0;
  for (size_t i = 0; i < seQueue.handle.size(); ++i) {
    if (seQueue.delay[i] != 0) continue;
    if (seQueue.handle[i] == -1) {
      StopSe(seQueue.tag[i]);
      break;
    }
    // A play the mixer cannot start (every source taken) is not playing:
    // its entry leaves the queue below like an ended one.
    if (seQueue.handle[i] > 0 && !Platform::StartSound(seQueue.handle[i], sound_rows::kPlayBackground, 1)) ++refused;
  }
  if (refused > 0 && g_TestPlay)
    ShowErrorBox(false, TranslateText("効果音を再生できませんでした（同時に鳴っている音が多すぎます）"),
                 FormatCatalogText(TranslateText("再生できなかった効果音: %d"), refused), DescribeErrorLocation());
  // Entries that ended leave the queue in one pass (one erase each took a
  // time that grew with the queue for every entry). A started effect without
  // a tag whose sound another started one already holds adds nothing: it
  // leaves too, or an effect played every frame kept its sound playing and
  // its entries growing for as long as it was played.
  std::vector<uint8_t> leaves(seQueue.handle.size(), 0);
  std::vector<int32_t> ended;
  std::unordered_set<int32_t> startedPlain;
  for (size_t i = 0; i < seQueue.handle.size(); ++i) {
    const int32_t handle = seQueue.handle[i];
    const int32_t tag = seQueue.tag[i];
    int32_t& delay = seQueue.delay[i];
    if (delay < 0 && Platform::IsSoundPlaying(handle) <= 0) {
      leaves[i] = 1;
      if (tag != 0) {
        Platform::HaltSound(handle);
        Platform::ReleaseHandle(handle);
      } else {
        ended.push_back(handle);
      }
      continue;
    }
    if (delay > 0) delay = std::max(delay - g_FrameRatio, 0);
    else if (delay == 0) delay = -1;
    if (delay < 0 && tag == 0 && handle > 0 && !startedPlain.insert(handle).second) leaves[i] = 1;
  }
  RemoveSeEntries(leaves);
  // A tagged entry's copy is released above; a row's own sound is given back
  // once no entry holds it.
  std::sort(ended.begin(), ended.end());
  ended.erase(std::unique(ended.begin(), ended.end()), ended.end());
  for (int32_t handle : ended) ReleaseUnusedHandle(kSe, handle);
}

void SoundManager::RemoveSeEntries(const std::vector<uint8_t>& leaves) {
  size_t kept = 0;
  for (size_t i = 0; i < seQueue.handle.size(); ++i) {
    if (leaves[i]) continue;
    seQueue.handle[kept] = seQueue.handle[i];
    seQueue.delay[kept] = seQueue.delay[i];
    seQueue.tag[kept] = seQueue.tag[i];
    ++kept;
  }
  seQueue.handle.resize(kept);
  seQueue.delay.resize(kept);
  seQueue.tag.resize(kept);
}

void SoundManager::StopSe(int32_t tag) {
  std::vector<uint8_t> leaves(seQueue.handle.size(), 0);
  for (size_t i = 0; i < seQueue.handle.size(); ++i) {
    if (tag != -1 && seQueue.tag[i] != tag) continue;
    Platform::HaltSound(seQueue.handle[i]);
    if (seQueue.tag[i] != 0) Platform::ReleaseHandle(seQueue.handle[i]);
    leaves[i] = 1;
  }
  RemoveSeEntries(leaves);
  if (tag == 0 || tag == -1) {
    for (const auto& [row, handle] : rowHandles[kSe]) Platform::HaltSound(handle);
    for (int32_t handle : orphanSeHandles)
      if (Platform::IsSoundPlaying(handle) == 1) Platform::HaltSound(handle);
    orphanSeHandles.clear();
  }
}

void SoundManager::ApplyVolume(int32_t kind, int32_t volume, int32_t master) {
  LoopChannel& channel = Channel(kind);
  if (channel.fadeRemaining < 0) channel.fadeRemaining = channel.fadeTotal = kVolumeWriteFadeFrames;
  channel.rampStart = channel.level;
  channel.level = BoundedSoundLevel(int64_t{volume} * master / 100);
  SetSettingsVolume(kind, volume);
}

void SoundManager::ApplyMasterVolume(int32_t kind, int32_t master, int32_t volume) {
  LoopChannel& channel = Channel(kind);
  if (channel.fadeRemaining < 0) {
    channel.fadeRemaining = 0;
    channel.fadeTotal = 1;
  }
  channel.rampStart = channel.level;
  channel.level = BoundedSoundLevel(int64_t{master} * volume / 100);
}

void SoundManager::SetSpeed(int32_t kind, int32_t percent) {
  if (kind == kBgm) {
    bgm.tempo = percent;
    if (currentBgmIsMidi) {
      MidiPlayer::SetMasterTempo(static_cast<float>(percent * 0.01));
    } else if (bgm.currentHandle != 0) {
      Platform::SetSoundFrequency(PercentOf(baseFrequency[bgm.currentHandle], percent), bgm.currentHandle);
    }
  } else {
    bgs.tempo = percent;
    if (bgs.currentHandle != 0)
      Platform::SetSoundFrequency(PercentOf(baseFrequency[bgs.currentHandle], percent), bgs.currentHandle);
  }
}

int32_t SoundManager::BgmPositionMs() const {
  if (currentBgmIsMidi) {
    uint8_t record[kMidiStatusRecordSize] = {};
    MidiPlayer::GetPlayerStatus(record);
    int32_t ms = 0;
    std::memcpy(&ms, record + kMidiStatusPositionOffset, sizeof ms);
    return ms;
  }
  return bgm.currentHandle != 0 ? std::max(Platform::GetSoundPositionMs(bgm.currentHandle), 0) : 0;
}

int32_t SoundManager::BgmLengthMs() const {
  if (currentBgmIsMidi) {
    uint8_t record[kMidiInfoRecordSize] = {};
    if (MidiPlayer::GetSmfInformation(record, midiListIdPlaying) != 0) return 0;
    int32_t ms = 0;
    std::memcpy(&ms, record + kMidiInfoLengthOffset, sizeof ms);
    return ms;
  }
  return bgm.currentHandle != 0 ? std::max(Platform::GetSoundLengthMs(bgm.currentHandle), 0) : 0;
}

void SoundManager::ReadOggLoopTags(int32_t handle, const std::vector<uint8_t>& bytes) {
  const size_t end = std::min(bytes.size(), kLoopTagScanBytes);
  int32_t start = 0, length = 0;
  auto readDigits = [&](size_t at) {
    int32_t value = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && value < INT32_MAX / 10)
      value = value * 10 + (bytes[at++] - '0');
    return value;
  };
  auto startsWith = [&](size_t at, const char* word) {
    const size_t n = std::strlen(word);
    return at + n <= bytes.size() && std::memcmp(bytes.data() + at, word, n) == 0;
  };
  for (size_t i = 0; i < end; ++i) {
    if (bytes[i] != 'L') continue;
    if (startsWith(i, "LOOPSTART=")) start = readDigits(i + 10);
    else if (startsWith(i, "LOOPLENGTH=")) length = readDigits(i + 11);
  }
  if (start != 0) loopStartTag[handle] = start;
  if (length != 0) loopEndTag[handle] = start + length;
}
