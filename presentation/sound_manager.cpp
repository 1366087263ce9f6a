#include "presentation/sound_manager.h"

SoundManager g_SoundManager;

void SoundManager::Play(int32_t kind, int32_t number, int32_t, int32_t, int32_t) {
  if (kind < 0 || kind > 2) return;
  playing[kind] = number;
}

void SoundManager::Update() {
  ++updates;
  playing[static_cast<int>(SoundKind::Se)] = -1;  // effects are over after their frame
}

void SoundManager::StopSe(int32_t) { playing[static_cast<int>(SoundKind::Se)] = -1; }
void SoundManager::ReleaseSystemSounds(bool) {}
void SoundManager::SizeSoundTables() {}
void SoundManager::LoadSoundFile(int32_t, int32_t, const std::string&) {}

namespace MidiPlayer {
int32_t LoadDll() { return 1; }
void OpenDevice(int32_t) {}
void Stop() {}
void ClearList() {}
void SetMasterTempo(float) {}
}  // namespace MidiPlayer
