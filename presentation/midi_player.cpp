// The MIDI bridge over the platform's FluidSynth synthesizer.
#include "presentation/midi_player.h"

#include <cstring>

#include "platform/sound.h"

namespace MidiPlayer {

namespace {
bool Open() { return Platform::IsMidiSynthOpen(); }
// Copies bytes rather than casting, so the offset needs no int32 alignment. Nothing checks bounds:
// offset + 4 must stay within the caller's record.
void PutInt32(uint8_t* record, int32_t offset, int32_t value) { std::memcpy(record + offset, &value, sizeof value); }
}  // namespace

int32_t LoadDll() { return Platform::OpenMidiSynth() ? 0 : 1; }

// The device number is ignored and nothing is opened here; the result only tells whether the
// synthesizer is already open.
int32_t OpenDevice(int32_t) { return Open() ? 0 : kMidiMissing; }

int32_t Play(int32_t listId, int32_t positionMs, int32_t keyShift) {
  if (!Open()) return kMidiMissing;
  return Platform::PlayMidi(listId, positionMs, keyShift) ? 0 : 1;
}

void Stop() { Platform::StopMidi(); }
void Pause() { Platform::PauseMidi(); }
void Restart() { Platform::RestartMidi(); }
void SetMasterTempo(float factor) { Platform::SetMidiTempo(factor); }
void SetMasterVolume(int32_t volume) { Platform::SetMidiVolume(volume); }

// Without a synthesizer the record keeps its old contents instead of being zeroed, so callers must
// initialise it themselves.
void GetPlayerStatus(uint8_t* record) {
  if (!Open() || !record) return;
  std::memset(record, 0, kMidiStatusRecordSize);
  PutInt32(record, kMidiStatusPositionOffset, Platform::MidiPositionMs());
}

int32_t AddListFromMemory(const void* bytes, int64_t size, int32_t listId) {
  if (!Open()) return kMidiMissing;
  return Platform::AddMidiListEntry(listId, bytes, size) ? 0 : 1;
}

// The destination id comes first, the source second.
int32_t ShareListItem(int32_t listId, int32_t fromListId) {
  if (!Open()) return kMidiMissing;
  return Platform::ShareMidiListEntry(listId, fromListId) ? 0 : 1;
}

void DeleteListItem(int32_t listId) { Platform::DeleteMidiListEntry(listId); }
void ClearList() { Platform::ClearMidiList(); }

int32_t GetSmfInformation(uint8_t* record, int32_t listId) {
  // This test precedes the null check, so a null record yields kMidiMissing without a synthesizer
  // and 1 with one.
  if (!Open()) return kMidiMissing;
  if (!record) return 1;
  std::memset(record, 0, kMidiInfoRecordSize);
  const int32_t length = Platform::MidiLengthMs(listId);
  // A negative length means failure; the record is already zeroed by then, so its length field
  // reads 0.
  if (length < 0) return 1;
  PutInt32(record, kMidiInfoLengthOffset, length);
  return 0;
}

}  // namespace MidiPlayer
