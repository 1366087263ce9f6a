// The test-side writer of sound files: tones as 16-bit PCM, written as WAV,
// as Ogg Vorbis (with comment tags such as LOOPSTART), as FLAC and as small standard
// MIDI files. Tests, benchmarks and the demo-game generator make their own
// sounds with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundfiles {

struct Pcm16 {
  int rate = 44100;
  int channels = 1;
  std::vector<int16_t> samples;  // interleaved
  int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};

// A sine tone (every channel alike) appended to pcm.
void AppendTone(Pcm16& pcm, double hz, double seconds, double amplitude = 0.5);
Pcm16 Tone(int rate, int channels, double hz, double seconds, double amplitude = 0.5);

std::vector<uint8_t> WaveFile(const Pcm16& pcm);
// Ogg Vorbis at the given quality (-0.1 .. 1.0), with "NAME=value" comments.
std::vector<uint8_t> OggVorbisFile(const Pcm16& pcm, const std::vector<std::string>& comments = {},
                                   float quality = 0.6f);

// FLAC (16 bits) through libsndfile.
std::vector<uint8_t> FlacFile(const Pcm16& pcm);
// Rewrites the total frame count in a FLAC file's STREAMINFO (0: unknown,
// which the format allows; anything else: a length that may be false).
void SetFlacTotalFrames(std::vector<uint8_t>& flac, uint64_t frames);

// One note of a MIDI file: start and length in ticks (480 per quarter).
struct MidiNote {
  int channel = 0, key = 60, velocity = 100;
  int start = 0, length = 480;
};
// A format-0 file: tempo in microseconds per quarter note, a program per
// channel used, the notes; with textBytes, a text event of that many bytes
// first (a file as large as a test needs).
std::vector<uint8_t> MidiFile(const std::vector<MidiNote>& notes, int microsecondsPerQuarter = 500000,
                              int program = 0, size_t textBytes = 0);

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace soundfiles
