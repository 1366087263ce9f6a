// The sound of a movie through FFmpeg: the first audio stream decoded packet
// by packet from its own reading of the file (the picture's decoder runs on
// the main thread, this one wherever the mixer decodes ahead), converted by
// swresample into 16-bit stereo at the mixer's rate and placed on the
// movie's clock by the timestamps of the first frame after a seek.
#include "platform/movie/movie_audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/movie/movie_input.h"

namespace Platform::Internal {
namespace {

constexpr int kOutputChannels = 2;
constexpr AVRational kAudioMicroseconds = {1, 1'000'000};
constexpr int64_t kMicrosecondsPerSecond = 1'000'000;
// Damaged streams: packets or decoder errors in a row without a sample end
// the sound instead of reading the whole file for nothing.
constexpr int kMaxAudioPacketsPerRead = 4096;
constexpr int kMaxAudioDecodeErrors = 64;
// The most channels swresample mixes down.
constexpr int kMaxInputChannels = 64;
// One converted frame of more output frames than this is taken as damaged
// (ten seconds at the highest output rates).
constexpr int kMaxConvertedFrames = 480'000;

}  // namespace

struct MovieAudioDecoder::State {
  std::unique_ptr<MovieInput> input;
  AVFormatContext* format = nullptr;  // the input's
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int streamIndex = -1;
  AVRational timeBase = {1, 1};
  int64_t originUs = 0;  // the movie's position 0 on the container's clock
  int outputRate = 0;
  int64_t lengthFrames = 0;
  // What swr was set up for (a stream may change its format midway).
  int swrRate = 0, swrFormat = -1, swrChannels = 0;

  // Converted samples not handed out yet, from pendingFrame on.
  std::vector<int16_t> pending;
  int64_t pendingFrame = 0;
  // Silence to hand out before them (a gap before the first sample).
  int64_t silenceFrames = 0;
  // The output frame the next Read hands out.
  int64_t position = 0;
  // After a seek: the next decoded frame's timestamp places the samples.
  bool aligning = true;
  bool decoderDrained = false, resamplerFlushed = false, ended = false;
  int decodeErrors = 0;

  ~State() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&codec);
  }
};

MovieAudioDecoder::MovieAudioDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {
  channels_ = kOutputChannels;
  rate_ = s_->outputRate;
  frames_ = s_->lengthFrames;
}
MovieAudioDecoder::~MovieAudioDecoder() = default;

std::unique_ptr<MovieAudioDecoder> MovieAudioDecoder::Open(const std::string& utf8Path, int outputRate,
                                                           int64_t lengthFrames) {
  if (outputRate <= 0 || lengthFrames <= 0) return nullptr;
  auto s = std::make_unique<State>();
  ImageFailure ignored;  // a movie without its sound plays on silent
  s->input = OpenMovieInput(utf8Path, &ignored);
  if (!s->input) return nullptr;
  s->format = s->input->format;
  const AVCodec* decoder = nullptr;
  s->streamIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (s->streamIndex < 0 || !decoder) return nullptr;
  AVStream* stream = s->format->streams[s->streamIndex];
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0 ||
      parameters->ch_layout.nb_channels > kMaxInputChannels)
    return nullptr;
  s->codec = avcodec_alloc_context3(decoder);
  if (!s->codec || avcodec_parameters_to_context(s->codec, parameters) < 0) return nullptr;
  // Decoded on the caller's thread only.
  s->codec->thread_count = 1;
  if (avcodec_open2(s->codec, decoder, nullptr) < 0) return nullptr;
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  if (!s->packet || !s->frame) return nullptr;
  s->timeBase = stream->time_base.num > 0 && stream->time_base.den > 0 ? stream->time_base : AVRational{1, 90000};
  // Position 0 is the first picture, as the picture decoder counts it: a
  // sound that starts before it is cut, one that starts after it waits.
  const int video = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video >= 0) {
    const AVStream* v = s->format->streams[video];
    const AVRational videoBase = v->time_base.num > 0 && v->time_base.den > 0 ? v->time_base : AVRational{1, 90000};
    if (v->start_time != AV_NOPTS_VALUE) s->originUs = av_rescale_q(v->start_time, videoBase, kAudioMicroseconds);
  }
  s->outputRate = outputRate;
  s->lengthFrames = lengthFrames;
  return std::unique_ptr<MovieAudioDecoder>(new MovieAudioDecoder(std::move(s)));
}

int64_t MovieAudioDecoder::Read(int16_t* out, int64_t count) {
  State& s = *s_;
  count = std::min(count, s.lengthFrames - s.position);
  int64_t done = 0;
  while (done < count) {
    int16_t* at = out + done * kOutputChannels;
    if (s.silenceFrames > 0) {
      const int64_t n = std::min(s.silenceFrames, count - done);
      std::memset(at, 0, static_cast<size_t>(n * kOutputChannels) * sizeof(int16_t));
      s.silenceFrames -= n;
      done += n;
      s.position += n;
      continue;
    }
    const int64_t available = static_cast<int64_t>(s.pending.size()) / kOutputChannels - s.pendingFrame;
    if (available > 0) {
      const int64_t n = std::min(available, count - done);
      std::memcpy(at, s.pending.data() + s.pendingFrame * kOutputChannels,
                  static_cast<size_t>(n * kOutputChannels) * sizeof(int16_t));
      s.pendingFrame += n;
      done += n;
      s.position += n;
      continue;
    }
    if (!DecodeMore()) break;
  }
  return done;
}

bool MovieAudioDecoder::DecodeMore() {
  State& s = *s_;
  s.pending.clear();
  s.pendingFrame = 0;
  int packets = 0;
  while (!s.ended) {
    const int received = avcodec_receive_frame(s.codec, s.frame);
    if (received == 0) {
      const bool converted = Convert();
      av_frame_unref(s.frame);
      if (converted) s.decodeErrors = 0;
      else if (++s.decodeErrors > kMaxAudioDecodeErrors) s.ended = true;
      if (converted && (s.silenceFrames > 0 || !s.pending.empty())) return true;
      continue;
    }
    if (received == AVERROR_EOF || s.decoderDrained) {
      // The resampler gives up the samples it holds back for its filter.
      if (!s.resamplerFlushed) {
        s.resamplerFlushed = true;
        if (Convert() && !s.aligning && !s.pending.empty()) return true;
        s.pending.clear();
      }
      s.ended = true;
      break;
    }
    if (++packets > kMaxAudioPacketsPerRead ||
        (received != AVERROR(EAGAIN) && ++s.decodeErrors > kMaxAudioDecodeErrors)) {
      s.ended = true;
      break;
    }
    if (received != AVERROR(EAGAIN)) continue;
    if (av_read_frame(s.format, s.packet) < 0) {
      avcodec_send_packet(s.codec, nullptr);
      s.decoderDrained = true;
      continue;
    }
    if (s.packet->stream_index == s.streamIndex && avcodec_send_packet(s.codec, s.packet) < 0 &&
        ++s.decodeErrors > kMaxAudioDecodeErrors)
      s.ended = true;
    av_packet_unref(s.packet);
  }
  return false;
}

bool MovieAudioDecoder::Convert() {
  State& s = *s_;
  AVFrame* frame = s.resamplerFlushed ? nullptr : s.frame;
  if (frame) {
    const int channels = frame->ch_layout.nb_channels;
    if (frame->sample_rate <= 0 || frame->nb_samples <= 0 || channels <= 0 || channels > kMaxInputChannels ||
        frame->format < 0)
      return false;
    if (!s.swr || frame->sample_rate != s.swrRate || frame->format != s.swrFormat || channels != s.swrChannels) {
      // The channels are taken in their standard order when the file names
      // none.
      AVChannelLayout inLayout;
      if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0)
        av_channel_layout_default(&inLayout, channels);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      swr_free(&s.swr);
      const int made = swr_alloc_set_opts2(&s.swr, &stereo, AV_SAMPLE_FMT_S16, s.outputRate, &inLayout,
                                           static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&inLayout);
      if (made < 0 || !s.swr || swr_init(s.swr) < 0) {
        swr_free(&s.swr);
        return false;
      }
      s.swrRate = frame->sample_rate;
      s.swrFormat = frame->format;
      s.swrChannels = channels;
    }
  }
  if (!s.swr) return false;
  const int capacity = swr_get_out_samples(s.swr, frame ? frame->nb_samples : 0);
  if (capacity < 0 || capacity > kMaxConvertedFrames) return false;
  s.pending.resize(static_cast<size_t>(capacity) * kOutputChannels);
  uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(s.pending.data())};
  const int got = capacity == 0 ? 0
                                : swr_convert(s.swr, outPlanes, capacity,
                                              frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                              frame ? frame->nb_samples : 0);
  if (got < 0) {
    s.pending.clear();
    return false;
  }
  s.pending.resize(static_cast<size_t>(got) * kOutputChannels);
  s.pendingFrame = 0;
  if (!s.aligning || !frame) return true;
  // The first frame after a seek: where its samples lie on the movie's
  // clock (a frame without a timestamp is taken to start where asked).
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  int64_t startFrame = s.position;
  if (pts != AV_NOPTS_VALUE) {
    const int64_t us = SaturatingSub(av_rescale_q(pts, s.timeBase, kAudioMicroseconds), s.originUs);
    startFrame = av_rescale(us, s.outputRate, kMicrosecondsPerSecond);
  }
  const int64_t early = SaturatingSub(s.position, startFrame);
  if (early >= got) {
    s.pending.clear();  // wholly before the position: still looking
    return true;
  }
  s.aligning = false;
  if (early > 0) s.pendingFrame = early;
  else s.silenceFrames = std::min(-early, s.lengthFrames - s.position);
  return true;
}

bool MovieAudioDecoder::Seek(int64_t frame) {
  State& s = *s_;
  frame = std::clamp<int64_t>(frame, 0, s.lengthFrames);
  const int64_t us = av_rescale(frame, kMicrosecondsPerSecond, s.outputRate);
  const int64_t target = av_rescale_q(SaturatingAdd(us, s.originUs), kAudioMicroseconds, s.timeBase);
  if (av_seek_frame(s.format, s.streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
    return false;
  avcodec_flush_buffers(s.codec);
  // A fresh resampler: what the old one held back belongs before the seek.
  swr_free(&s.swr);
  s.pending.clear();
  s.pendingFrame = 0;
  s.silenceFrames = 0;
  s.position = frame;
  s.aligning = true;
  s.decoderDrained = false;
  s.resamplerFlushed = false;
  s.ended = false;
  s.decodeErrors = 0;
  return true;
}

}  // namespace Platform::Internal
