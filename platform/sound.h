// Sounds and music: sounds made from file bytes, played, stopped, looped,
// turned up or down and pitched; the MIDI synthesizer; the mixed output of
// headless runs.
//
// Every sound is mixed by OpenAL Soft. With a window the platform opens the
// default output device; where the machine has none, and in headless runs,
// the mix goes to a loopback device instead, rendered on the platform clock
// (the virtual clock when headless), so sounds start, loop and end exactly as
// they would be heard and a run stays repeatable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"

namespace Platform {

// How the next CreateSoundFromMemory keeps the sound: decoded in memory, or
// the file bytes kept and decoded while it plays (long music).
enum class SoundLoadMode : int32_t { Decoded = 0, Compressed = 2 };
void SetSoundLoadMode(int32_t mode);
// 1: the next sounds made ignore the "LOOPSTART"/"LOOPLENGTH" comment tags
// of Ogg files; 0: a looped play loops the tagged region.
void SetIgnoreLoopTags(int32_t ignore);
// 1: the older, gentler volume curve (SetSoundVolume).
void SetGentleVolumeCurve(int32_t gentle);

// Makes a sound of the bytes of an Ogg Vorbis, Ogg Opus, WAV, FLAC or MP3
// file (the bytes are copied). maxPlays is how many plays may overlap (kept
// for the callers; every handle plays once at a time, DuplicateSound makes
// more). kNoHandle when the bytes decode as none of these.
Handle CreateSoundFromMemory(const void* bytes, int64_t size, int32_t maxPlays = 3, int32_t unused = -1);
// A sound that shares the decoded data of another one and plays on its own.
// count is accepted for the callers and ignored. kNoHandle for a bad handle.
Handle DuplicateSound(Handle sound, int32_t count = 1);
// Opens a music file through the game-file operations (streamed), for its
// length. kNoHandle when it cannot be read or decoded.
Handle OpenMusicFile(const std::string& utf8Path);

// How StartSound plays.
enum class PlayType : int32_t { Normal = 0, Background = 1, Loop = 3 };
// Starts a sound (fromStart 1: from its beginning; 0: from where it was halted
// or placed with SetSoundPositionMs). Normal waits until the sound ended
// (never use it for looped sounds). False for a bad handle.
bool StartSound(Handle sound, int32_t playType, int32_t fromStart);
bool HaltSound(Handle sound);
// 1 while playing, 0 when not, -1 for a bad handle (0 and -1 included).
int32_t IsSoundPlaying(Handle sound);

// Volume 0..255 (higher values are 255) through the volume curve.
bool SetSoundVolume(int32_t volume, Handle sound);
// Playback rate in Hz; -1 restores the file's own rate.
bool SetSoundFrequency(int32_t hz, Handle sound);
// The rate the sound plays at (its file's rate until changed), -1 bad handle.
int32_t GetSoundFrequency(Handle sound);
// Where the next StartSound (fromStart 0) begins.
bool SetSoundPositionMs(int32_t ms, Handle sound);
// The play position in ms (at the file's own rate), -1 for a bad handle.
int32_t GetSoundPositionMs(Handle sound);
// The length in ms, -1 for a bad handle.
int32_t GetSoundLengthMs(Handle sound);
// Loop region of looped plays, in ms or in sample frames of the file; a loop
// end of 0 or less loops at the end of the file.
bool SetLoopStartMs(int32_t ms, Handle sound);
bool SetLoopStartSample(int64_t sample, Handle sound);
bool SetLoopEndSample(int64_t sample, Handle sound);

// Releases every sound.
void ReleaseAllSounds();

// Limits of the sounds decoded whole, in bytes of 16-bit PCM (0 or less:
// none). A sound whose file states more than perSound is refused before
// anything is decoded; one whose length only decoding tells stops there.
// A sound that would take the sounds held at once (their decoded PCM and
// the files of compressed sounds) past total is refused.
void SetDecodedSoundLimits(int64_t perSound, int64_t total);
// Bytes the sounds hold now, as counted against the total above.
int64_t HeldSoundBytes();
// Why the last CreateSoundFromMemory gave kNoHandle.
enum class SoundRefusal : int32_t { None = 0, NotDecoded = 1, TooLong = 2, PastTotal = 3 };
SoundRefusal LastSoundRefusal();

// The gain (0..1) a SetSoundVolume value gives with the curve in force.
double SoundVolumeGain(int32_t volume);
// True when the mix reaches a real output device.
bool HasAudioDevice();

// ---- MIDI synthesizer (FluidSynth with a General MIDI sound font) ----
// Files are kept in a list by id; one plays at a time, looped, into a
// streamed voice of the mixer.

// Loads the sound font: the file named by RUNNER_SOUNDFONT when set, else
// the system's default General MIDI font. False when there is none.
bool OpenMidiSynth();
// Why the last OpenMidiSynth found no sound font to load: what stands in
// the way and the file (or the places looked in); the words are the
// catalogue's, in the game's language (services/file_causes.h).
enum class SoundFontFailureKind {
  None,           // the open succeeded, or failed for want of the mixer
  NoneFound,      // none of the default places holds one
  Missing,        // the named file does not exist
  Unreadable,     // it cannot be read (error)
  NotASoundFont,  // it was read but is no sound font
};
struct SoundFontFailure {
  SoundFontFailureKind kind = SoundFontFailureKind::None;
  bool chosen = false;  // RUNNER_SOUNDFONT named the file
  std::string font;     // the file; for NoneFound the places looked in, ", " between
  int error = 0;        // Unreadable: the open's errno
};
SoundFontFailure MidiSynthFailure();
bool IsMidiSynthOpen();
// Forgets the list and the sound font.
void CloseMidiSynth();
// Copies a standard MIDI file into the list under id. The copy and its
// tempo map count in the total of SetDecodedSoundLimits while an id holds
// them. False when it is no standard MIDI file, the synthesizer is not open
// or the total would be passed (LastSoundRefusal tells which).
bool AddMidiListEntry(int32_t id, const void* bytes, int64_t size);
// The list id takes the file listed under fromId, shared (no copy). False
// when fromId lists nothing.
bool ShareMidiListEntry(int32_t id, int32_t fromId);
void DeleteMidiListEntry(int32_t id);
void ClearMidiList();
// Plays the listed file from a position with a key shift in semitones
// (drums keep their keys); what played before ends. False for a bad id.
bool PlayMidi(int32_t id, int32_t positionMs, int32_t keyShift);
void StopMidi();
void PauseMidi();
void RestartMidi();
// 1.0 = the file's own tempo.
void SetMidiTempo(float factor);
// Master volume: 0 full, lower values quieter, -127 and below silent.
void SetMidiVolume(int32_t volume);
// The master volume last set (0 until one is).
int32_t MidiVolume();
// The play position in ms and whether anything plays.
int32_t MidiPositionMs();
bool IsMidiPlaying();
// Length in ms of a listed file, -1 for a bad id.
int32_t MidiLengthMs(int32_t id);

}  // namespace Platform

namespace Platform::Headless {

// The mixed output of the loopback device: 16-bit stereo at this rate.
int32_t AudioSampleRate();
// Starts (or stops) keeping the mixed output; starting forgets what was kept.
void KeepRenderedAudio(bool keep);
// Renders up to the clock and hands over the interleaved stereo samples kept
// since the last call.
std::vector<int16_t> TakeRenderedAudio();

}  // namespace Platform::Headless
