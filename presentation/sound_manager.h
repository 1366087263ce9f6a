// Sound and music: the sound manager of the running game and the bridge to
// the MIDI synthesizer.
//
// The shell's form: the manager keeps what plays by kind and number (no
// sound output yet); the synthesizer layer is not there, so the MIDI
// library reports itself missing.
#pragma once

#include <cstdint>
#include <string>

enum class SoundKind : int32_t { Bgm = 0, Bgs = 1, Se = 2 };

class SoundManager {
 public:
  // What plays per kind: the number, -1 for none.
  int32_t playing[3] = {-1, -1, -1};
  int32_t updates = 0;

  void CopyFrom(const SoundManager& source) { *this = source; }
  // Starts or stops a kind (number -1 stops it).
  void Play(int32_t kind, int32_t number, int32_t fadeFrames, int32_t startPosition, int32_t extra);
  void Update();
  void StopSe(int32_t number);
  void ReleaseSystemSounds(bool all);
  void SizeSoundTables();
  void LoadSoundFile(int32_t mode, int32_t row, const std::string& fileName);
};

extern SoundManager g_SoundManager;

namespace MidiPlayer {
// Non-zero when the synthesizer's General MIDI sound font is missing.
int32_t LoadDll();
void OpenDevice(int32_t device);
void Stop();
void ClearList();
void SetMasterTempo(float factor);
}  // namespace MidiPlayer
