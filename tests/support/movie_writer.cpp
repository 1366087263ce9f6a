// Tiny solid-colour movies for tests and fuzz seeds, made with FFmpeg's
// encoders and muxers into memory.
#include "tests/support/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>

namespace moviefiles {

namespace {

// A seekable memory file for the muxer (MP4 goes back to write its index).
struct MemoryFile {
  std::vector<uint8_t> bytes;
  int64_t position = 0;
};

int WriteMemory(void* opaque, uint8_t* data, int size) {
  auto* file = static_cast<MemoryFile*>(opaque);
  const size_t end = static_cast<size_t>(file->position) + static_cast<size_t>(size);
  if (file->bytes.size() < end) file->bytes.resize(end);
  std::memcpy(file->bytes.data() + file->position, data, static_cast<size_t>(size));
  file->position = static_cast<int64_t>(end);
  return size;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(file->bytes.size());
  whence &= ~AVSEEK_FORCE;
  const int64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? static_cast<int64_t>(file->bytes.size()) : 0;
  if (base + offset < 0) return -1;
  file->position = base + offset;
  return file->position;
}

struct Names {
  const char* muxer;
  const char* encoder;
};
Names NamesOf(Format format) {
  switch (format) {
    case Format::Mpeg4Avi: return {"avi", "mpeg4"};
    case Format::Mpeg4Mp4: return {"mp4", "mpeg4"};
    case Format::Mpeg1: return {"mpeg", "mpeg1video"};
    case Format::OggTheora: return {"ogg", "libtheora"};
  }
  return {"avi", "mpeg4"};
}

// Sends one frame (null: flush) and writes every packet that comes out.
bool Encode(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVFrame* frame, AVPacket* packet) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  while (true) {
    const int r = avcodec_receive_packet(codec, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(format, packet) < 0) return false;
  }
}

}  // namespace

std::vector<uint8_t> SolidColorMovie(const MovieSpec& recipe) {
  av_log_set_level(AV_LOG_QUIET);
  const Names names = NamesOf(recipe.format);
  const AVCodec* encoder = avcodec_find_encoder_by_name(names.encoder);
  if (!encoder) return {};
  MemoryFile file;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, names.muxer, nullptr) < 0 || !format) return {};
  constexpr int kBufferBytes = 4096;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  AVIOContext* io = avio_alloc_context(buffer, kBufferBytes, 1, &file, nullptr, WriteMemory, SeekMemory);
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  codec->width = recipe.width;
  codec->height = recipe.height;
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  codec->time_base = AVRational{1, recipe.framesPerSecond};
  codec->framerate = AVRational{recipe.framesPerSecond, 1};
  codec->gop_size = recipe.keyframeInterval;
  codec->max_b_frames = 0;
  codec->thread_count = 1;
  codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  codec->global_quality = FF_QP2LAMBDA * 2;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* sws = nullptr;
  bool ok = stream && codec && frame && packet && avcodec_open2(codec, encoder, nullptr) >= 0 &&
            avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
  if (ok) {
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    ok = avformat_write_header(format, nullptr) >= 0;
  }
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = recipe.width;
  frame->height = recipe.height;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  sws = ok ? sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_RGB32, recipe.width, recipe.height, AV_PIX_FMT_YUV420P,
                            SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr)
           : nullptr;
  ok = ok && sws;
  std::vector<uint32_t> rgb(static_cast<size_t>(recipe.width) * recipe.height);
  for (size_t i = 0; ok && i < recipe.frameColors.size(); ++i) {
    std::fill(rgb.begin(), rgb.end(), 0xFF000000u | recipe.frameColors[i]);
    const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
    const int strides[4] = {recipe.width * 4, 0, 0, 0};
    ok = av_frame_make_writable(frame) >= 0;
    if (!ok) break;
    sws_scale(sws, source, strides, 0, recipe.height, frame->data, frame->linesize);
    frame->pts = static_cast<int64_t>(i);
    ok = Encode(codec, format, stream, frame, packet);
  }
  ok = ok && Encode(codec, format, stream, nullptr, packet) && av_write_trailer(format) >= 0;
  sws_freeContext(sws);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  avformat_free_context(format);
  if (io) av_freep(&io->buffer);
  avio_context_free(&io);
  return ok ? file.bytes : std::vector<uint8_t>{};
}

}  // namespace moviefiles
