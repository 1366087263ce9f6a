// One movie file demuxed and decoded with FFmpeg, read through the
// game-file operations. Internal to platform/.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics.h"

namespace Platform::Internal {

class MovieStream {
 public:
  // Opens the file and its first video stream; null with a reason when the
  // file cannot be opened, holds no decodable video or its frame passes the
  // image size limits.
  static std::unique_ptr<MovieStream> Open(const std::string& utf8Path, ImageFailure* failure);
  ~MovieStream();
  MovieStream(const MovieStream&) = delete;
  MovieStream& operator=(const MovieStream&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int32_t FrameCount() const { return frameCount_; }
  int32_t FrameDurationUs() const { return frameDurationUs_; }
  // What the decoder may hold (Platform::MovieDecoderBytes).
  int64_t DecoderBytes() const { return decoderBytes_; }

  // Writes the frame shown at positionUs (the last frame that starts at or
  // before it; the first frame before that) into pixels (premultiplied
  // a8r8g8b8, scaled to their size when they differ). Decodes only what it
  // needs; seeks back or far ahead through the file.
  void ShowFrameAt(int64_t positionUs, pixman_image_t* pixels);

 private:
  struct State;
  explicit MovieStream(std::unique_ptr<State> state);
  bool DecodeNext();
  void SeekBefore(int64_t positionUs);
  void Convert(pixman_image_t* pixels);
  int64_t FramePts();

  std::unique_ptr<State> s_;
  int width_ = 0, height_ = 0;
  int32_t frameCount_ = 0;
  int32_t frameDurationUs_ = 0;
  int64_t decoderBytes_ = 0;
  // The frame written last (its start in µs) and whether it is still valid.
  int64_t shownPts_ = 0;
  bool shownValid_ = false;
  bool pendingValid_ = false;  // a decoded frame waits in pending
  int64_t pendingPts_ = 0;
  int64_t lastPts_ = 0;
  bool endOfFile_ = false;
  bool drained_ = false;
};

}  // namespace Platform::Internal
