// Decoders of sound files held in memory: Ogg Vorbis, Ogg Opus, and WAV,
// FLAC and MP3 through libsndfile; decoded PCM read back the same way.
// Internal to platform/audio.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform::Audio {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// Reads 16-bit PCM, one or two channels interleaved (files of more channels
// give their first two).
class Decoder {
 public:
  virtual ~Decoder() = default;
  int channels() const { return channels_; }
  int rate() const { return rate_; }
  // Total sample frames, -1 when unknown.
  int64_t frames() const { return frames_; }
  // Reads up to count frames; returns the frames read (0 at the end).
  virtual int64_t Read(int16_t* out, int64_t count) = 0;
  virtual bool Seek(int64_t frame) = 0;
  // The loop tags of the file (frames; length 0 = none).
  int64_t loopStartTag = 0, loopLengthTag = 0;
  // The most frames the file can hold for its size (DecodeAll stops there).
  int64_t maxFrames() const { return maxFrames_; }
  void LimitFrames(int64_t limit) {
    maxFrames_ = limit;
    if (frames_ > limit) frames_ = -1;
  }

 protected:
  int64_t maxFrames_ = INT64_MAX;
  int channels_ = 0, rate_ = 0;
  int64_t frames_ = -1;
};

// A decoder for the file bytes, or null when no decoder takes them.
std::unique_ptr<Decoder> OpenDecoder(const Bytes& bytes);

// Decoded PCM shared by the sounds made from one file.
struct Pcm {
  int channels = 0, rate = 0;
  std::vector<int16_t> samples;  // interleaved
  int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};
// The most sample frames a file of this many bytes is taken to hold. Lossless
// FLAC packs silence at about 500 stereo frames a byte; a stated length past
// this is a damaged header, not a long sound.
int64_t MaxFramesForFileBytes(int64_t bytes);
// Decodes a whole file, growing as it decodes (never trusting the stated
// length), at most maxFrames(); null when it cannot be decoded.
std::shared_ptr<const Pcm> DecodeAll(Decoder& decoder);
// Reads decoded PCM like a file.
std::unique_ptr<Decoder> OpenPcmDecoder(std::shared_ptr<const Pcm> pcm);

// Reads "NAME=digits" loop tags from Vorbis-style comments.
void ReadLoopTag(const char* comment, int64_t* loopStart, int64_t* loopLength);

}  // namespace Platform::Audio
