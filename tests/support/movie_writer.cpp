// Tiny solid-colour movies for tests and fuzz seeds, made with FFmpeg's
// encoders and muxers into memory.
#include "tests/support/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace moviefiles {

namespace {

// A seekable memory file for the muxer (MP4 goes back to write its index).
struct MemoryFile {
  std::vector<uint8_t> bytes;
  // Where the next write goes; a seek may set it past the end of bytes.
  int64_t position = 0;
};

// Replaces bytes at the position and grows the file only when the write passes its end. In a file
// of 100 bytes, 8 bytes written at 40 leave the size at 100, so patching an earlier header keeps
// what follows. A gap left by a seek past the end is filled with zeros.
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
  // A question for the file's size, which must not move the position.
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(file->bytes.size());
  // This flag is a modifier on top of the origin and would make the comparisons below fail.
  whence &= ~AVSEEK_FORCE;
  const int64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? static_cast<int64_t>(file->bytes.size()) : 0;
  if (base + offset < 0) return -1;
  file->position = base + offset;
  return file->position;
}

struct Names {
  const char* muxer;
  const char* encoder;
  const char* audioEncoder;
};
Names NamesOf(Format format) {
  switch (format) {
    case Format::Mpeg4Avi: return {"avi", "mpeg4", "pcm_s16le"};
    case Format::Mpeg4Mp4: return {"mp4", "mpeg4", "aac"};
    case Format::Mpeg1: return {"mpeg", "mpeg1video", "mp2"};
    case Format::OggTheora: return {"ogg", "libtheora", "libvorbis"};
    case Format::PngAlphaMov: return {"mov", "png", "pcm_s16le"};
  }
  return {"avi", "mpeg4", "pcm_s16le"};
}

// Samples per audio frame for encoders that take any number (PCM).
constexpr int kPcmFrameSamples = 1024;
constexpr double kTwoPi = 6.283185307179586;

// The sound stream of a movie: a sine tone encoded frame by frame.
struct ToneTrack {
  AVCodecContext* codec = nullptr;
  // Owned by the format context, so the destructor leaves it alone.
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  int64_t written = 0;  // samples
  ~ToneTrack() {
    av_frame_free(&frame);
    avcodec_free_context(&codec);
  }
};

// Has to run before the header is written, because the muxer must know its streams by then. On
// failure the objects made so far stay in track and its destructor frees them.
bool OpenTone(const MovieSpec& recipe, const char* encoderName, AVFormatContext* format, ToneTrack* track) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
  if (!encoder) return false;
  track->codec = avcodec_alloc_context3(encoder);
  track->stream = avformat_new_stream(format, nullptr);
  track->frame = av_frame_alloc();
  if (!track->codec || !track->stream || !track->frame) return false;
  AVCodecContext* c = track->codec;
  // Takes the first format the encoder lists; PutSample then writes whichever of its layouts that
  // is.
  c->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  c->sample_rate = recipe.toneSampleRate;
  av_channel_layout_default(&c->ch_layout, 1);
  c->time_base = AVRational{1, recipe.toneSampleRate};
  c->bit_rate = 128000;
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  // Such containers keep the codec's setup data in their own header. The flag must be set before
  // the encoder is opened, and the parameters are copied afterwards because opening fills that
  // data in.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, encoder, nullptr) < 0 || avcodec_parameters_from_context(track->stream->codecpar, c) < 0)
    return false;
  track->stream->time_base = c->time_base;
  return true;
}

// The value of the tone at one sample, in the encoder's sample format.
void PutSample(AVFrame* frame, int index, double value) {
  switch (frame->format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
      reinterpret_cast<int16_t*>(frame->data[0])[index] = static_cast<int16_t>(std::lround(value * 32767.0));
      break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
      reinterpret_cast<int32_t*>(frame->data[0])[index] = static_cast<int32_t>(std::lround(value * 2147483647.0));
      break;
    default:  // float
      reinterpret_cast<float*>(frame->data[0])[index] = static_cast<float>(value);
      break;
  }
}

// Sends one frame (null: flush) and writes every packet that comes out.
bool Encode(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVFrame* frame, AVPacket* packet) {
  // One frame may yield no packet or several. EAGAIN means the encoder wants more input, and EOF
  // that a flush is complete; both count as success.
  if (avcodec_send_frame(codec, frame) < 0) return false;
  while (true) {
    const int r = avcodec_receive_packet(codec, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // The muxer may have chosen another time base for the stream: frame 3 at 1/10 s becomes 300 in
    // units of 1/1000 s.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // Takes over the packet's data and leaves the packet blank, so the same one serves the next
    // round.
    if (av_interleaved_write_frame(format, packet) < 0) return false;
  }
}

}  // namespace

// Sets up muxer and encoders, writes the header, encodes all pictures, then the whole tone, and
// ends with the trailer. ok carries the first failure through the later steps, so that they are
// skipped while the cleanup at the end still runs. framesPerSecond must be above 0.
std::vector<uint8_t> SolidColorMovie(const MovieSpec& recipe) {
  // This setting is global to the process and stays after the call.
  av_log_set_level(AV_LOG_QUIET);
  const Names names = NamesOf(recipe.format);
  const AVCodec* encoder = avcodec_find_encoder_by_name(names.encoder);
  if (!encoder) return {};
  MemoryFile file;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, names.muxer, nullptr) < 0 || !format) return {};
  constexpr int kBufferBytes = 4096;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  // The muxer writes into file through these callbacks; there is no read callback. file must
  // outlive io.
  AVIOContext* io = avio_alloc_context(buffer, kBufferBytes, 1, &file, nullptr, WriteMemory, SeekMemory);
  format->pb = io;
  // Custom I/O tells FFmpeg that pb belongs to the caller, who then has to free it.
  format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  codec->width = recipe.width;
  codec->height = recipe.height;
  const bool alpha = recipe.format == Format::PngAlphaMov;
  const AVPixelFormat pixelFormat = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P;
  codec->pix_fmt = pixelFormat;
  // One tick is one frame, so a frame's index serves as its timestamp.
  codec->time_base = AVRational{1, recipe.framesPerSecond};
  codec->framerate = AVRational{recipe.framesPerSecond, 1};
  codec->gop_size = recipe.keyframeInterval;
  // Without B-frames, packets leave the encoder in display order.
  codec->max_b_frames = 0;
  codec->thread_count = 1;
  // Asks for a constant quantiser, set to 2 on the next line, in place of a target bit rate.
  codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  codec->global_quality = FF_QP2LAMBDA * 2;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* sws = nullptr;
  bool ok = stream && codec && frame && packet && avcodec_open2(codec, encoder, nullptr) >= 0 &&
            avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
  ToneTrack tone;
  if (ok && recipe.toneHz > 0) ok = OpenTone(recipe, names.audioEncoder, format, &tone);
  if (ok) {
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    // Both streams have to exist by now. The call may replace their time bases, which is why
    // Encode rescales each packet.
    ok = avformat_write_header(format, nullptr) >= 0;
  }
  frame->format = pixelFormat;
  frame->width = recipe.width;
  frame->height = recipe.height;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0;
  // The size stays the same, so this only converts colour. RGB32 is a native-endian 0xAARRGGBB
  // word, matching the integers in rgb.
  sws = ok ? sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_RGB32, recipe.width, recipe.height, pixelFormat,
                            SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr)
           : nullptr;
  ok = ok && sws;
  std::vector<uint32_t> rgb(static_cast<size_t>(recipe.width) * recipe.height);
  for (size_t i = 0; ok && i < recipe.frameColors.size(); ++i) {
    // Only the alpha format keeps the given opacity; otherwise 0x00FF0000 becomes opaque
    // 0xFFFF0000.
    std::fill(rgb.begin(), rgb.end(), alpha ? recipe.frameColors[i] : 0xFF000000u | recipe.frameColors[i]);
    const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
    const int strides[4] = {recipe.width * 4, 0, 0, 0};
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a buffer of its own before it is overwritten.
    ok = av_frame_make_writable(frame) >= 0;
    if (!ok) break;
    sws_scale(sws, source, strides, 0, recipe.height, frame->data, frame->linesize);
    frame->pts = static_cast<int64_t>(i);
    ok = Encode(codec, format, stream, frame, packet);
  }
  ok = ok && Encode(codec, format, stream, nullptr, packet);
  if (ok && tone.codec) {
    // 5 frames at 10 per second and 44100 Hz give 22050 samples; a toneMs of 250 gives 11025
    // whatever the frames last.
    const int64_t total = recipe.toneMs > 0 ? int64_t{recipe.toneMs} * recipe.toneSampleRate / 1000
                                            : static_cast<int64_t>(recipe.frameColors.size()) *
                                                  recipe.toneSampleRate / recipe.framesPerSecond;
    const int frameSamples = tone.codec->frame_size > 0 ? tone.codec->frame_size : kPcmFrameSamples;
    AVFrame* f = tone.frame;
    f->format = tone.codec->sample_fmt;
    f->sample_rate = recipe.toneSampleRate;
    // The buffer is allocated for a full frame; the loop may lower nb_samples afterwards but does
    // not raise it.
    f->nb_samples = frameSamples;
    ok = av_channel_layout_copy(&f->ch_layout, &tone.codec->ch_layout) >= 0 && av_frame_get_buffer(f, 0) >= 0;
    while (ok && tone.written < total) {
      ok = av_frame_make_writable(f) >= 0;
      if (!ok) break;
      // A short last frame is only allowed where the encoder says so.
      const bool variable = tone.codec->frame_size == 0 ||
                            (tone.codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
      // An encoder of fixed frame size gets a full last frame, with silence after the tone: 22050
      // samples in frames of 1024 end in a 22nd frame of 546 tone samples and 478 zeros.
      f->nb_samples = variable ? static_cast<int>(std::min<int64_t>(frameSamples, total - tone.written)) : frameSamples;
      for (int i = 0; i < f->nb_samples; ++i) {
        // Counting from the start of the tone keeps the sine continuous across frames.
        const int64_t n = tone.written + i;
        const double value = n < total ? recipe.toneAmplitude * std::sin(kTwoPi * recipe.toneHz * static_cast<double>(n) /
                                                                         recipe.toneSampleRate)
                                       : 0.0;
        PutSample(f, i, value);
      }
      // The codec's time base is one sample, so the timestamp is the number of samples before this
      // frame.
      f->pts = tone.written;
      tone.written += f->nb_samples;
      ok = Encode(tone.codec, format, tone.stream, f, packet);
    }
    ok = ok && Encode(tone.codec, format, tone.stream, nullptr, packet);
  }
  // Writes out packets the muxer still holds and completes the file, so file.bytes is whole only
  // after it.
  ok = ok && av_write_trailer(format) >= 0;
  sws_freeContext(sws);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  avformat_free_context(format);
  // FFmpeg may have replaced the buffer allocated above, so the one to free is read from io, and
  // before io itself goes.
  if (io) av_freep(&io->buffer);
  avio_context_free(&io);
  return ok ? file.bytes : std::vector<uint8_t>{};
}

}  // namespace moviefiles
