// A movie behind an image handle: its playing state on the platform clock
// and the decoder that fills the image with the frame of the current
// position. Internal to platform/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/image_store.h"
#include "platform/handles.h"

namespace Platform::Internal {

class MovieStream;

class MoviePlayer : public FrameSource {
 public:
  explicit MoviePlayer(std::unique_ptr<MovieStream> stream);
  ~MoviePlayer() override;

  void Refresh(pixman_image_t* pixels) override;

  void Start();
  void Halt();
  void Seek(int64_t positionUs);
  void SetSpeed(double factor);
  void SetVolume(int level) { volume_ = level; }
  int Volume() const { return volume_; }
  // Microseconds from the start; a playing movie that reached its end stops.
  int64_t PositionUs();
  bool Playing();
  int64_t LengthUs() const;
  int32_t FrameCount() const;
  int32_t FrameDurationUs() const;

 private:
  // Moves the base of the position to now (before a change of state).
  void Rebase();

  std::unique_ptr<MovieStream> stream_;
  bool playing_ = false;
  double speed_ = 1.0;
  int64_t basePositionUs_ = 0;
  int64_t baseClockUs_ = 0;
  int volume_ = 10000;
};

// Opens a movie file as an image (its first frame shown, halted); kNoHandle
// with LastImageError set when it cannot.
Handle OpenMovieImage(const std::string& utf8Path);

// The movie of an image handle (or of a sub-image of it), or null.
std::shared_ptr<MoviePlayer> FindMovie(Handle graphic);

}  // namespace Platform::Internal
