// Movie files through FFmpeg: the file read over the game-file operations
// (a custom I/O context, so archive members play), the first video stream
// decoded on demand, frames converted by swscale into the image's pixels.
#include "platform/movie/movie_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>

#include "platform/graphics/image_store.h"
#include "platform/movie.h"
#include "platform/movie/movie_input.h"

namespace Platform::Internal {

namespace {

// Frame rate assumed when the file states none.
constexpr int32_t kDefaultFrameDurationUs = 33'333;
// Frame lengths outside this range are taken as damaged (1000 fps .. 0.1 fps).
constexpr int64_t kMinFrameDurationUs = 1'000;
constexpr int64_t kMaxFrameDurationUs = 10'000'000;
// A damaged stream may hand out packets that never make a frame: after this
// many packets or decoder errors without one the stream counts as ended.
constexpr int kMaxPacketsPerFrame = 4096;
constexpr int kMaxDecodeErrors = 64;
// Forward jumps longer than this seek instead of decoding every frame.
constexpr int64_t kSeekAheadUs = 2'000'000;
constexpr AVRational kMicroseconds = {1, 1'000'000};

}  // namespace

struct MovieStream::State {
  std::unique_ptr<MovieInput> input;
  AVFormatContext* format = nullptr;  // the input's
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* pending = nullptr;  // decoded, not yet due
  AVFrame* shown = nullptr;    // the frame to convert
  int streamIndex = -1;
  AVRational timeBase = {1, 1};
  int64_t startPts = 0;
  int decodeErrors = 0;

  ~State() {
    av_frame_free(&pending);
    av_frame_free(&shown);
    av_packet_free(&packet);
    sws_freeContext(sws);
    avcodec_free_context(&codec);
  }
};

MovieStream::MovieStream(std::unique_ptr<State> state) : s_(std::move(state)) {}
MovieStream::~MovieStream() = default;

std::unique_ptr<MovieStream> MovieStream::Open(const std::string& utf8Path, ImageFailure* failure) {
  auto s = std::make_unique<State>();
  s->input = OpenMovieInput(utf8Path, failure);
  if (!s->input) return nullptr;
  s->format = s->input->format;
  const AVCodec* decoder = nullptr;
  s->streamIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (s->streamIndex < 0 || !decoder) {
    *failure = FailureOfKind(ImageFailureKind::NoVideoStream);
    return nullptr;
  }
  AVStream* stream = s->format->streams[s->streamIndex];
  const int width = stream->codecpar->width, height = stream->codecpar->height;
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      int64_t{width} * height > kMaxImagePixels) {
    *failure = FailureOfKind(width <= 0 || height <= 0 ? ImageFailureKind::NoPixels : ImageFailureKind::TooLarge);
    failure->width = width;
    failure->height = height;
    return nullptr;
  }
  s->codec = avcodec_alloc_context3(decoder);
  // A stream its decoder refuses is named by its codec's own name.
  const ImageFailure refused = FailureOfKind(ImageFailureKind::Damaged, avcodec_get_name(stream->codecpar->codec_id));
  if (!s->codec || avcodec_parameters_to_context(s->codec, stream->codecpar) < 0) {
    *failure = refused;
    return nullptr;
  }
  // One decoding thread (the caller's): no threads of FFmpeg's own, and a
  // frame size inside the image limits even where the stream changes it.
  s->codec->thread_count = 1;
  s->codec->max_pixels = kMaxImagePixels;
  if (avcodec_open2(s->codec, decoder, nullptr) < 0) {
    *failure = refused;
    return nullptr;
  }
  s->packet = av_packet_alloc();
  s->pending = av_frame_alloc();
  s->shown = av_frame_alloc();
  if (!s->packet || !s->pending || !s->shown) {
    *failure = FailureOfKind(ImageFailureKind::OutOfMemory);
    return nullptr;
  }
  s->timeBase = stream->time_base.num > 0 && stream->time_base.den > 0 ? stream->time_base : AVRational{1, 90000};
  s->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

  // One frame of the stream's picture format; a format not stated yet is
  // taken at four bytes a pixel (8-bit 4:4:4 with alpha).
  const int frameBytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(stream->codecpar->format), width, height, 1);
  const int64_t decoderFrameBytes = frameBytes > 0 ? frameBytes : int64_t{width} * height * 4;
  auto movie = std::unique_ptr<MovieStream>(new MovieStream(std::move(s)));
  movie->width_ = width;
  movie->height_ = height;
  movie->decoderBytes_ = decoderFrameBytes * kMovieDecoderFrames;
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  int64_t duration = kDefaultFrameDurationUs;
  if (rate.num > 0 && rate.den > 0) duration = av_rescale(1'000'000, rate.den, rate.num);
  movie->frameDurationUs_ = static_cast<int32_t>(std::clamp(duration, kMinFrameDurationUs, kMaxFrameDurationUs));
  // The length: the frame count the container states, else the video
  // packets counted through the file (one read without decoding). Durations
  // estimated from timestamps or the bit rate were found short by whole
  // frames (an MPEG program stream of four frames stated one).
  int64_t frames = stream->nb_frames;
  if (frames <= 0) {
    AVPacket* packet = movie->s_->packet;
    while (av_read_frame(movie->s_->format, packet) >= 0) {
      if (packet->stream_index == movie->s_->streamIndex) ++frames;
      av_packet_unref(packet);
    }
    movie->SeekBefore(0);
  }
  movie->frameCount_ = static_cast<int32_t>(std::clamp<int64_t>(frames, 1, INT32_MAX));
  return movie;
}

int64_t MovieStream::FramePts() {
  int64_t pts = s_->pending->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = s_->pending->pts;
  if (pts == AV_NOPTS_VALUE) return lastPts_ + frameDurationUs_;
  // A frame is due at the first whole microsecond at or after its start (a
  // frame of 1/30 s starts at 33,333.3 us: at 33,333 the one before it
  // still shows).
  const auto up = static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX);
  return av_rescale_q_rnd(SaturatingSub(pts, s_->startPts), s_->timeBase, kMicroseconds, up);
}

bool MovieStream::DecodeNext() {
  if (endOfFile_) return false;
  int packets = 0;
  while (true) {
    const int received = avcodec_receive_frame(s_->codec, s_->pending);
    if (received == 0) {
      s_->decodeErrors = 0;
      pendingPts_ = FramePts();
      lastPts_ = pendingPts_;
      pendingValid_ = true;
      return true;
    }
    if (received == AVERROR_EOF || drained_ || ++packets > kMaxPacketsPerFrame ||
        (received != AVERROR(EAGAIN) && ++s_->decodeErrors > kMaxDecodeErrors)) {
      endOfFile_ = true;
      return false;
    }
    if (received != AVERROR(EAGAIN)) continue;
    if (av_read_frame(s_->format, s_->packet) < 0) {
      avcodec_send_packet(s_->codec, nullptr);
      drained_ = true;
      // The decoder gives up what it holds before it reports its end.
      const int last = avcodec_receive_frame(s_->codec, s_->pending);
      if (last == 0) {
        pendingPts_ = FramePts();
        lastPts_ = pendingPts_;
        pendingValid_ = true;
        return true;
      }
      endOfFile_ = true;
      return false;
    }
    if (s_->packet->stream_index == s_->streamIndex && avcodec_send_packet(s_->codec, s_->packet) < 0 &&
        ++s_->decodeErrors > kMaxDecodeErrors) {
      av_packet_unref(s_->packet);
      endOfFile_ = true;
      return false;
    }
    av_packet_unref(s_->packet);
  }
}

void MovieStream::SeekBefore(int64_t positionUs) {
  // The last tick at or before the position: where the ticks are whole
  // frames (AVI, Ogg), the nearest one was the next frame's from half a
  // frame on, and a keyframe there took the place of the frame before it.
  const auto down = static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX);
  const int64_t target = SaturatingAdd(av_rescale_q_rnd(positionUs, kMicroseconds, s_->timeBase, down), s_->startPts);
  if (av_seek_frame(s_->format, s_->streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(s_->format, s_->streamIndex, s_->startPts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(s_->format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0) {
    endOfFile_ = true;
    return;
  }
  avcodec_flush_buffers(s_->codec);
  av_frame_unref(s_->pending);
  pendingValid_ = false;
  shownValid_ = false;
  endOfFile_ = false;
  drained_ = false;
  s_->decodeErrors = 0;
  lastPts_ = 0;
}

void MovieStream::ShowFrameAt(int64_t positionUs, pixman_image_t* pixels) {
  if (shownValid_ && positionUs >= shownPts_ && (!pendingValid_ || positionUs < pendingPts_) &&
      (pendingValid_ || endOfFile_))
    return;  // the shown frame is still the right one
  if ((shownValid_ && positionUs < shownPts_) || (shownValid_ && positionUs - shownPts_ > kSeekAheadUs))
    SeekBefore(positionUs);
  bool taken = false;
  while (true) {
    if (!pendingValid_ && !DecodeNext()) break;
    // Nothing shown yet: the first frame is shown even when it starts late.
    if (pendingPts_ > positionUs && (taken || shownValid_)) break;
    av_frame_unref(s_->shown);
    av_frame_move_ref(s_->shown, s_->pending);
    shownPts_ = pendingPts_;
    pendingValid_ = false;
    taken = true;
  }
  if (!taken) return;
  shownValid_ = true;
  Convert(pixels);
}

void MovieStream::Convert(pixman_image_t* pixels) {
  AVFrame* frame = s_->shown;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const int dw = pixman_image_get_width(pixels), dh = pixman_image_get_height(pixels);
  if (frame->width <= 0 || frame->height <= 0 || dw <= 0 || dh <= 0 || format == AV_PIX_FMT_NONE ||
      !sws_isSupportedInput(format))
    return;
  // Exact arithmetic, so the same file gives the same pixels on every run.
  s_->sws = sws_getCachedContext(s_->sws, frame->width, frame->height, format, dw, dh, AV_PIX_FMT_RGB32,
                                 SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (!s_->sws) return;
  uint8_t* destination[4] = {reinterpret_cast<uint8_t*>(pixman_image_get_data(pixels)), nullptr, nullptr, nullptr};
  int strides[4] = {pixman_image_get_stride(pixels), 0, 0, 0};
  sws_scale(s_->sws, frame->data, frame->linesize, 0, frame->height, destination, strides);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (!descriptor || !(descriptor->flags & AV_PIX_FMT_FLAG_ALPHA)) return;
  // The images hold premultiplied colours; swscale writes straight alpha.
  for (int y = 0; y < dh; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(destination[0] + static_cast<size_t>(y) * strides[0]);
    for (int x = 0; x < dw; ++x) row[x] = Premultiply(row[x]);
  }
}

}  // namespace Platform::Internal
