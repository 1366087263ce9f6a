// Sound and music of the running game: background music (BGM), background
// sounds (BGS) and sound effects (SE) named by System Database rows (types
// 1, 2, 3) or by file name through the ten dynamic slots at the end of each
// type; fades, tempo, delayed and tagged effects; MIDI music through the
// MIDI bridge (presentation/midi_player.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "services/saturating_math.h"

enum class SoundKind : int32_t { Bgm = 0, Bgs = 1, Se = 2 };

// The request of the sound command's file form.
struct SoundRequest {
  int32_t kind = 0;
  int32_t fadeFrames = 0;  // fade frames for music, delay frames for effects
  int32_t loopStartMs = 0;
  int32_t volume = 100;
  int32_t tempo = 100;
  int32_t startPositionMs = 0;
  std::string fileName;  // further lines: volume, tempo, loop start
};

// What RunSoundCommand returns when the request was completed in place.
inline constexpr int32_t kSoundRequestDone = -10;
// The number that Play reads as "stop" besides -1.
inline constexpr int32_t kSoundStopAlias = 65535;
inline constexpr int32_t kDynamicSoundSlots = 10;

// Volume and speed settings are any number a game writes to the database or
// the system variables (100,000 as the music's speed percent overflowed the
// sums of the fade and the frequency). Levels are kept within a thousand
// times full volume, which every product of the fades and the platform's
// volume scale holds, and the products are worked out in 64 bits.
inline constexpr int64_t kSoundLevelLimit = 100000;
inline int32_t BoundedSoundLevel(int64_t level) {
  return static_cast<int32_t>(level < -kSoundLevelLimit ? -kSoundLevelLimit
                              : level > kSoundLevelLimit ? kSoundLevelLimit
                                                         : level);
}
// percent of value, in 64 bits, as the 32-bit value the platform takes.
inline int32_t PercentOf(int32_t value, int32_t percent) { return ClampToInt32(int64_t{value} * percent / 100); }

class SoundManager {
 public:
  // Row or slot number -> platform sound handle, per kind.
  std::map<int32_t, int32_t> rowHandles[3];
  // Sound handle -> playback frequency at load, loop tags in samples.
  std::map<int32_t, int32_t> baseFrequency;
  std::map<int32_t, int32_t> loopStartTag, loopEndTag;
  // The music and the background sound, each a looping channel with its
  // fade.
  struct LoopChannel {
    // The sound playing and the one fading out after a change (0 none).
    int32_t previousHandle = 0, currentHandle = 0;
    // Frames left and total of the fade (remaining -1: no fade running).
    int32_t fadeRemaining = -1, fadeTotal = -1;
    // Levels in percent (database volume x volume percent / 100): the one
    // faded to, that of the sound fading out, the one the fade starts from.
    int32_t level = 100, previousLevel = 100, rampStart = 0;
    int32_t tempo = 100;

    // A change of sound: the old level becomes that of the sound fading
    // out, the new one rises from 0 over frames + 1 frames.
    void StartFade(int32_t newLevel, int32_t frames) {
      previousLevel = level;
      level = BoundedSoundLevel(newLevel);
      rampStart = 0;
      fadeRemaining = fadeTotal = SaturatingAdd(frames, 1);
    }
    // The same sound to another level: from the level it has now.
    void Refade(int32_t newLevel, int32_t frames) {
      rampStart = previousLevel = level;
      level = BoundedSoundLevel(newLevel);
      fadeRemaining = fadeTotal = frames > 0 ? SaturatingAdd(frames, 1) : 1;
    }
  };
  LoopChannel bgm, bgs;
  // Sound effects started or waiting, one entry each: handle (-1 a delayed
  // stop request), delay in frames (-1 started), tag.
  struct SeQueue {
    std::vector<int32_t> handle, delay, tag;
  } seQueue;
  // Per BGM row: 1 a MIDI file in the MIDI list, -1 a MIDI file missing at
  // preload, 0 anything else.
  std::vector<int32_t> bgmMidiFlags;
  uint8_t currentBgmIsMidi = 0, previousBgmIsMidi = 0;
  uint8_t midiPreloaded = 0;
  int32_t midiListIdPlaying = 0;
  // Effects still playing when their dynamic slot took another file.
  std::vector<int32_t> orphanSeHandles;
  // Drops the orphaned effects that no longer play (released ones
  // included): the list was pruned only at a stop of all effects, grew with
  // every effect orphaned, and kept the sounds of ended ones from being
  // released to make room. It holds at most the effects playing at once.
  void PruneOrphanSe();
  // Percent level -> platform volume (0..255).
  double volumeScale = 2.5;

  void CopyFrom(const SoundManager& source) { *this = source; }

  // bgmMidiFlags sized to the BGM rows + 20.
  bool SizeSoundTables();
  void Reset();
  bool LoadSystemSound(int32_t kind, int32_t row);
  void ReleaseUnusedHandle(int32_t kind, int32_t handle);
  // Halts and releases a sound and forgets what was kept of it (its rate
  // and loop tags): the entries of released sounds otherwise stayed, one
  // more for each file played by name from a position.
  void ReleaseSound(int32_t handle);
  bool ReleaseSystemSound(int32_t kind, int32_t row);
  bool ReleaseSystemSounds(bool all);
  void PreloadMidi();
  // id: row or slot (-1 or 65535 stops); fade: frames (music) or delay
  // (effects); position in ms; tag for effects.
  void Play(int32_t kind, int32_t id, int32_t fade, int32_t position, int32_t tag);
  void StopSe(int32_t tag);
  // Once per frame: fades and delayed effects.
  void Update();
  // The file form: the slot number to play, -1 for an unusable name, or
  // kSoundRequestDone.
  int32_t RunSoundCommand(SoundRequest request);
  void LoadSoundFile(int32_t kind, int32_t slot, const std::string& name);
  // Makes a sound of a file's bytes under the decoded-sound budgets. Past
  // the total, the sounds nothing plays or waits for are released first;
  // a sound still refused is reported (name: the file) and gives 0.
  int32_t CreateSound(const std::vector<uint8_t>& bytes, const std::string& name);
  void ReadOggLoopTags(int32_t handle, const std::vector<uint8_t>& bytes);
  // Lists a MIDI file's bytes under a MIDI list id, counted in the sounds'
  // total as CreateSound counts a sound, with the same release of idle
  // sounds and report past it. False when the total refused it.
  bool ListMidi(int32_t listId, const std::vector<uint8_t>& bytes, const std::string& name);

  // After a data reload put a file-played sound into a row again: the row
  // takes the sound loaded for the file.
  void AdoptFileSound(int32_t kind, int32_t row, const std::string& name);

  // What the variable store reaches (system variables 95..98, 100, 101).
  void ApplyVolume(int32_t kind, int32_t volume, int32_t master);
  void ApplyMasterVolume(int32_t kind, int32_t master, int32_t volume);
  int32_t Speed(int32_t kind) const { return kind == 0 ? bgm.tempo : bgs.tempo; }
  void SetSpeed(int32_t kind, int32_t percent);

  // The music playing: position and length in ms (0 when none).
  int32_t BgmPositionMs() const;
  int32_t BgmLengthMs() const;

 private:
  LoopChannel& Channel(int32_t kind) { return kind == static_cast<int32_t>(SoundKind::Bgm) ? bgm : bgs; }
  void ApplyLevel(int32_t handle, int32_t level) const;
  void PlayBgm(int32_t id, int32_t fade, int32_t position);
  void PlayBgs(int32_t id, int32_t fade, int32_t position);
  void PlaySe(int32_t id, int32_t delay, int32_t tag);
  // Stops a channel over `fade` frames; with release and no fade the row's
  // own sound is unloaded at once.
  void StopChannel(int32_t kind, int32_t fade, bool release);
  // A row whose sound did not load: the sound playing goes on and ramps to
  // the row's volume as stored.
  void RampToStoredVolume(int32_t kind, int32_t fade, int32_t volume, int32_t loopOrKey);
  // Loop start from the row (ms) or the file's tag, and with withTagEnd the
  // tag's loop end.
  void ApplyLoopPoints(int32_t handle, int32_t loopStartMs, bool withTagEnd);
  // The row's frequency percent when applies, else the file's own rate;
  // returns the tempo percent in force.
  int32_t ApplyRowTempo(int32_t handle, int32_t percent, bool applies);
  void UpdateBgm();
  void UpdateBgs();
  // The fade of a channel's wave sounds, shared by music and background
  // sounds: the previous sound falls, the current one rises, and at the end
  // the previous one is unloaded and the fade ends.
  void FadeOutPrevious(const LoopChannel& channel, int32_t rem, int32_t tot) const;
  void EndFadeFrame(int32_t kind, int32_t rem);
  void UpdateSe();
  bool IsQueued(int32_t handle) const;
  // Whether one more sound effect may be queued (ResourceBudgets::
  // soundEffects); past it the play is reported and refused.
  bool MayQueueSe() const;
  // Takes the entries `leaves` marks out of the queue in one pass, keeping
  // the order of the others.
  void RemoveSeEntries(const std::vector<uint8_t>& leaves);
  int32_t RowHandle(int32_t kind, int32_t row) const;
};

extern SoundManager g_SoundManager;

// Sounds loaded by file name: key g_DataFolder + file name -> handle (music
// and background sounds in the first, effects in the second).
extern std::map<std::string, int32_t> g_MusicFileCache;
extern std::map<std::string, int32_t> g_SeFileCache;

// Plays a System Database sound-effect row (the choice window's sounds).
void PlaySystemSe(int32_t row);

// Length in milliseconds of a music file (a game-file path: archives first),
// -1 when it cannot be opened or decoded. The sound is released at once.
int32_t MusicFileLengthMs(const std::string& path);
