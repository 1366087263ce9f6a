// A movie behind an image handle: its playing state on the platform clock,
// the decoder that fills the image with the frame of the current position,
// and the mixer's voice that plays its sound in step. Internal to platform/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/image_store.h"
#include "platform/handles.h"

namespace Platform::Audio {
class SoundVoice;
}

namespace Platform::Internal {

class MovieStream;

// The gain (0..1) of a movie volume level (0..10000): the level counts
// hundredths of a decibel above -100 dB, the scale of the movie players
// games were made for (the level curve of the pictures was fitted to it);
// level 0 is silent.
double MovieVolumeGain(int level);

class MoviePlayer : public FrameSource {
 public:
  explicit MoviePlayer(std::unique_ptr<MovieStream> stream);
  ~MoviePlayer() override;

  void Refresh(pixman_image_t* pixels) override;

  void Start();
  void Halt();
  void Seek(int64_t positionUs);
  void SetSpeed(double factor);
  void SetVolume(int level);
  int Volume() const { return volume_; }
  // Microseconds from the start; a playing movie that reached its end stops.
  int64_t PositionUs();
  bool Playing();
  int64_t LengthUs() const;
  int32_t FrameCount() const;
  int32_t FrameDurationUs() const;
  int64_t DecoderBytes() const;

  // Gives the movie its sound: a streamed voice of the mixer that reads the
  // file's first audio stream, when it has one that decodes and the mixer
  // is open (otherwise the movie plays silently).
  void AttachSound(const std::string& utf8Path);
  bool HasSound() const { return sound_ != nullptr; }

 private:
  // Moves the base of the position to now (before a change of state).
  void Rebase();
  // True when the sound can follow the picture at the speed in force.
  bool Audible() const;
  // Starts the voice at the current position when the movie plays audibly,
  // else stops it (the caller holds the audio scope).
  void RestartSound();

  std::unique_ptr<MovieStream> stream_;
  bool playing_ = false;
  double speed_ = 1.0;
  int64_t basePositionUs_ = 0;
  int64_t baseClockUs_ = 0;
  int volume_ = 10000;
  std::shared_ptr<Audio::SoundVoice> sound_;
  int soundRate_ = 0;
};

// Opens a movie file as an image (its first frame shown, halted); kNoHandle
// with LastImageFailure set when it cannot.
Handle OpenMovieImage(const std::string& utf8Path);

// The movie of an image handle (or of a sub-image of it), or null.
std::shared_ptr<MoviePlayer> FindMovie(Handle graphic);

}  // namespace Platform::Internal
