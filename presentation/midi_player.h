// The MIDI bridge: the operations the sound manager, the start-up and the
// variable commands call, forwarded to the platform's synthesizer with the
// list ids (System Database music row + 1) and the status records the
// callers read. Without a sound font every call is harmless: those with a
// result return kMidiMissing, the others do nothing.
#pragma once

#include <cstdint>

inline constexpr int32_t kMidiMissing = 15;
// Bytes of the status and information records, and where the callers read.
inline constexpr int32_t kMidiStatusRecordSize = 20;
inline constexpr int32_t kMidiStatusPositionOffset = 8;
inline constexpr int32_t kMidiInfoRecordSize = 36;
inline constexpr int32_t kMidiInfoLengthOffset = 4;

namespace MidiPlayer {
// 1 when the synthesizer's General MIDI sound font is missing, else 0 (also
// when it was loaded before).
int32_t LoadDll();
int32_t OpenDevice(int32_t device);
int32_t Play(int32_t listId, int32_t positionMs, int32_t keyShift);
void Stop();
void Pause();
void Restart();
void SetMasterTempo(float factor);
void SetMasterVolume(int32_t volume);
// Fills 20 bytes; the int32 at byte 8 is the play position in ms.
void GetPlayerStatus(uint8_t* record);
int32_t AddListFromMemory(const void* bytes, int64_t size, int32_t listId);
// listId takes the file listed under fromListId, shared; 1 when that lists
// nothing.
int32_t ShareListItem(int32_t listId, int32_t fromListId);
void DeleteListItem(int32_t listId);
void ClearList();
// Fills 36 bytes; the int32 at byte 4 is the length in ms.
int32_t GetSmfInformation(uint8_t* record, int32_t listId);
}  // namespace MidiPlayer
