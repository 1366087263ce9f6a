// Movie containers opened through FFmpeg over the game-file operations, with
// only the container formats of movies allowed and every nested open refused.
#include "platform/movie/movie_input.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <climits>

#include "platform/files.h"
#include "platform/graphics/image_store.h"

namespace Platform::Internal {
namespace {

constexpr int kInputBufferBytes = 64 * 1024;

// The demuxers a movie may use (names as FFmpeg lists them).
constexpr char kContainerWhitelist[] = "avi,mov,mpeg,mpegts,mpegvideo,ogg,asf,matroska,flv";

int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

int ReadMovieBytes(void* opaque, uint8_t* buffer, int size) {
  auto* input = static_cast<MovieInput*>(opaque);
  const int64_t n = ReadFileBytes(buffer, size, input->file);
  return n <= 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t SeekMovieBytes(void* opaque, int64_t offset, int whence) {
  auto* input = static_cast<MovieInput*>(opaque);
  if (whence & AVSEEK_SIZE) return input->size >= 0 ? input->size : -1;
  whence &= ~AVSEEK_FORCE;
  const int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : -1;
  if (origin < 0 || !SeekFile(input->file, offset, origin)) return -1;
  return TellFile(input->file);
}

}  // namespace

MovieInput::~MovieInput() {
  avformat_close_input(&format);
  if (io) av_freep(&io->buffer);
  avio_context_free(&io);
  ReleaseHandle(file);
}

int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b < 0 ? INT64_MIN : INT64_MAX;
  return r;
}

std::unique_ptr<MovieInput> OpenMovieInput(const std::string& utf8Path, ImageFailure* failure) {
  // FFmpeg's own messages would reach standard error for every damaged
  // frame; the caller reports a refused file itself.
  av_log_set_level(AV_LOG_QUIET);
  auto input = std::make_unique<MovieInput>();
  input->file = OpenReadFile(utf8Path, 0);
  if (input->file == kNoHandle) {
    *failure = FailureOfKind(ImageFailureKind::CannotOpen);
    return nullptr;
  }
  if (SeekFile(input->file, 0, 2)) input->size = TellFile(input->file);
  SeekFile(input->file, 0, 0);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kInputBufferBytes));
  input->io = buffer ? avio_alloc_context(buffer, kInputBufferBytes, 0, input.get(), ReadMovieBytes, nullptr,
                                          SeekMovieBytes)
                     : nullptr;
  if (!input->io) {
    av_free(buffer);
    *failure = FailureOfKind(ImageFailureKind::OutOfMemory);
    return nullptr;
  }
  input->format = avformat_alloc_context();
  if (!input->format) {
    *failure = FailureOfKind(ImageFailureKind::OutOfMemory);
    return nullptr;
  }
  input->format->pb = input->io;
  input->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // A game file must never make FFmpeg open anything else: playlists and
  // concatenation lists name further files and URLs. Only containers that
  // hold their streams themselves are probed, and every nested open fails.
  input->format->format_whitelist = av_strdup(kContainerWhitelist);
  input->format->io_open = RefuseNestedOpen;
  if (avformat_open_input(&input->format, nullptr, nullptr, nullptr) < 0) {
    *failure = FailureOfKind(ImageFailureKind::NotAMovie);
    return nullptr;  // avformat_open_input freed the context
  }
  if (avformat_find_stream_info(input->format, nullptr) < 0) {
    *failure = FailureOfKind(ImageFailureKind::NotAMovie);
    return nullptr;
  }
  return input;
}

}  // namespace Platform::Internal
