// A movie file opened as an FFmpeg container over the game-file operations
// (a custom I/O context, so archive members play), shared by the picture
// and the sound decoders. Internal to platform/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics.h"
#include "platform/handles.h"

struct AVIOContext;
struct AVFormatContext;

namespace Platform::Internal {

struct MovieInput {
  // The game file behind the I/O context.
  Handle file = kNoHandle;
  int64_t size = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;

  MovieInput() = default;
  ~MovieInput();
  MovieInput(const MovieInput&) = delete;
  MovieInput& operator=(const MovieInput&) = delete;
};

// Opens the file and reads its stream information; null with a reason when
// it cannot be opened or holds no container of the movie formats.
std::unique_ptr<MovieInput> OpenMovieInput(const std::string& utf8Path, ImageFailure* failure);

// Timestamps of a damaged file may lie anywhere in 64 bits.
int64_t SaturatingSub(int64_t a, int64_t b);
int64_t SaturatingAdd(int64_t a, int64_t b);

}  // namespace Platform::Internal
