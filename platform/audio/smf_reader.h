// A small reader of standard MIDI files: the tempo map and the length, for
// converting between play positions in ms and ticks. Internal to
// platform/audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform::Audio {

// Whether the synthesizer's file reader (FluidSynth's) meets a track chunk
// wherever it looks for one. It reads its count of chunks as tracks, from
// the end of the header on, each beginning where the one before ended
// (after its end-of-track event or its stated length, whichever comes
// first, or after the event that ran past that length); at a chunk of
// another name it never reads a name again but reads lengths from the bytes
// that follow and skips by them, which ends in a refusal or, with a length
// of -4 (FF FF FF FC) or lengths that lead back, never ends. False for such
// a file (and for one whose header it would refuse that has such a chunk);
// true for every file it takes.
bool SmfTracksWhereTheSynthesizerLooks(const uint8_t* bytes, size_t size);

class SmfTiming {
 public:
  // Reads the header and every track; false when the bytes are no standard
  // MIDI file (a damaged track ends where it breaks).
  bool Read(const uint8_t* bytes, size_t size);
  int64_t totalTicks() const { return totalTicks_; }
  int64_t LengthMs() const { return TicksToMs(totalTicks_); }
  int64_t TicksToMs(int64_t ticks) const;
  int64_t MsToTicks(int64_t ms) const;
  // Bytes the tempo map holds in memory (16 B a tempo event).
  int64_t HeldBytes() const { return static_cast<int64_t>(tempos_.capacity() * sizeof(TempoChange)); }

 private:
  struct TempoChange {
    int64_t tick;
    int64_t microsecondsPerQuarter;
  };
  int64_t MicrosecondsAt(int64_t ticks) const;
  std::vector<TempoChange> tempos_;
  int32_t ticksPerQuarter_ = 0;
  // SMPTE timing: ticks per second (0 with quarter-note timing).
  int32_t ticksPerSecond_ = 0;
  int64_t totalTicks_ = 0;
};

}  // namespace Platform::Audio
