// The sound of a movie: its first audio stream decoded with FFmpeg and
// resampled by swresample to the mixer's format (16-bit stereo at the
// output rate), read like a sound file by a streamed voice of the mixer.
// Internal to platform/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/decoders.h"

namespace Platform::Internal {

class MovieAudioDecoder : public Audio::Decoder {
 public:
  // Opens the movie's first audio stream that decodes; null when the file
  // holds none. Frame 0 is the movie's position 0 (the start of its video);
  // lengthFrames (the movie's length at outputRate) ends the sound with the
  // picture. Starts at frame 0.
  static std::unique_ptr<MovieAudioDecoder> Open(const std::string& utf8Path, int outputRate, int64_t lengthFrames);
  ~MovieAudioDecoder() override;

  int64_t Read(int16_t* out, int64_t count) override;
  // Moves to an output frame: the container seeks to a packet before it,
  // decodes up to it and drops what lies before (gaps in the stream play as
  // silence).
  bool Seek(int64_t frame) override;

 private:
  struct State;
  explicit MovieAudioDecoder(std::unique_ptr<State> state);
  // Decodes and converts the next audio frame into the pending samples;
  // false at the end of the stream.
  bool DecodeMore();
  bool Convert();

  std::unique_ptr<State> s_;
};

}  // namespace Platform::Internal
