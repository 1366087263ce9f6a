// Decoders of sound files held in memory: vorbisfile and opusfile for Ogg,
// libsndfile for WAV, FLAC and MP3, and decoded PCM.
#include "platform/audio/decoders.h"

#include <opus/opusfile.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace Platform::Audio {

namespace {

constexpr int kMaxOutputChannels = 2;
constexpr int kOpusRate = 48000;
// Frames DecodeAll asks for at a time; in stereo a chunk is 8192 samples, or 16 KB.
constexpr int64_t kDecodeChunkFrames = 4096;
constexpr int64_t kMaxFramesPerFileByte = 4096;
// What DecodeAll reserves at first when the length is stated: a stated length
// is only a hint (the growth doubles from here).
constexpr int64_t kMaxReservedFrames = int64_t{1} << 22;

// Keeps the first two channels of interleaved frames, in place.
void KeepTwoChannels(int16_t* data, int64_t frames, int channels) {
  // One or two channels are already in the wanted layout; spreading mono in place would overwrite
  // samples not yet read.
  if (channels <= kMaxOutputChannels) return;
  // Going forward is safe in place because the write position never passes the read position: with
  // six channels, frame 3 moves from samples 18 and 19 to 6 and 7.
  for (int64_t f = 0; f < frames; ++f) {
    data[f * 2] = data[f * channels];
    data[f * 2 + 1] = data[f * channels + 1];
  }
}

// A read cursor over the bytes, shared by the callbacks of all decoders.
struct MemoryCursor {
  // Shared ownership keeps the file bytes alive as long as a decoder reads them.
  Bytes bytes;
  int64_t position = 0;
  int64_t size() const { return static_cast<int64_t>(bytes->size()); }
  size_t ReadInto(void* out, size_t count) {
    // Near the end the read is cut short: 64 bytes asked with 10 left gives 10, and then 0.
    const int64_t n = std::clamp<int64_t>(size() - position, 0, static_cast<int64_t>(count));
    if (n > 0) std::memcpy(out, bytes->data() + position, static_cast<size_t>(n));
    position += n;
    return static_cast<size_t>(n);
  }
  int SeekTo(int64_t offset, int whence) {
    int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? position + offset : size() + offset;
    // A target outside the bytes fails and leaves the position as it was. The end itself is
    // allowed, since libraries seek there to measure the length.
    if (target < 0 || target > size()) return -1;
    position = target;
    return 0;
  }
};

// ---- Ogg Vorbis ----

size_t VorbisRead(void* out, size_t size, size_t count, void* source) {
  if (size == 0) return 0;
  // The callback follows fread, so it returns whole items rather than bytes.
  return static_cast<MemoryCursor*>(source)->ReadInto(out, size * count) / size;
}
int VorbisSeek(void* source, ogg_int64_t offset, int whence) {
  return static_cast<MemoryCursor*>(source)->SeekTo(offset, whence);
}
long VorbisTell(void* source) { return static_cast<long>(static_cast<MemoryCursor*>(source)->position); }

class VorbisDecoder : public Decoder {
 public:
  explicit VorbisDecoder(const Bytes& bytes) { cursor_.bytes = bytes; }
  ~VorbisDecoder() override {
    // A failed ov_open_callbacks leaves nothing to clear, so open_ is set only after it succeeds.
    // Later failures in Open still reach this call.
    if (open_) ov_clear(&file_);
  }
  bool Open() {
    // There is no close callback because the cursor belongs to the decoder. The library keeps the
    // cursor's address, so the decoder object must stay in place while the file is open.
    const ov_callbacks callbacks{VorbisRead, VorbisSeek, nullptr, VorbisTell};
    if (ov_open_callbacks(&cursor_, &file_, nullptr, 0, callbacks) != 0) return false;
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels <= 0) return false;
    fileChannels_ = info->channels;
    // channels_ is what callers receive, fileChannels_ what the library delivers; buffer sizes for
    // the library must use the latter.
    channels_ = std::min(fileChannels_, kMaxOutputChannels);
    rate_ = static_cast<int>(info->rate);
    frames_ = ov_pcm_total(&file_, -1);
    if (const vorbis_comment* comment = ov_comment(&file_, -1))
      for (int i = 0; i < comment->comments; ++i) ReadLoopTag(comment->user_comments[i], &loopStartTag, &loopLengthTag);
    return rate_ > 0;
  }
  int64_t Read(int16_t* out, int64_t count) override {
    std::vector<int16_t> wide;
    int16_t* target = out;
    // Up to two channels decode straight into out. Wider files need a buffer of their own, as out
    // has room for two channels per frame only.
    if (fileChannels_ > kMaxOutputChannels) {
      wide.resize(static_cast<size_t>(count * fileChannels_));
      target = wide.data();
    }
    int64_t done = 0;
    // ov_read may return far less than asked, so it is called until count is reached.
    while (done < count) {
      int section = 0;
      const long bytes = ov_read(&file_, reinterpret_cast<char*>(target + done * fileChannels_),
                                 static_cast<int>((count - done) * fileChannels_ * 2), 0, 2, 1, &section);
      // A hole is a gap in the stream and decoding goes on behind it. The end or another error
      // stops the loop, and the frames read so far are returned.
      if (bytes == OV_HOLE) continue;
      if (bytes <= 0) break;
      // ov_read counts bytes: 4096 bytes of 16-bit stereo are 1024 frames.
      done += bytes / (2 * fileChannels_);
    }
    if (target != out) {
      KeepTwoChannels(target, done, fileChannels_);
      std::memcpy(out, target, static_cast<size_t>(done * 2) * sizeof(int16_t));
    }
    return done;
  }
  bool Seek(int64_t frame) override { return ov_pcm_seek(&file_, frame) == 0; }

 private:
  MemoryCursor cursor_;
  OggVorbis_File file_{};
  bool open_ = false;
  int fileChannels_ = 0;
};

// ---- Ogg Opus ----

class OpusDecoder : public Decoder {
 public:
  explicit OpusDecoder(const Bytes& bytes) : bytes_(bytes) {}
  ~OpusDecoder() override {
    if (file_) op_free(file_);
  }
  bool Open() {
    // opusfile reads from this memory without copying it, so bytes_ must outlive file_; the
    // destructor frees file_ before the members go.
    file_ = op_open_memory(bytes_->data(), bytes_->size(), nullptr);
    if (!file_) return false;
    fileChannels_ = op_channel_count(file_, -1);
    if (fileChannels_ <= 0) return false;
    channels_ = std::min(fileChannels_, kMaxOutputChannels);
    // opusfile decodes at 48 kHz whatever the rate of the original sound.
    rate_ = kOpusRate;
    frames_ = op_pcm_total(file_, -1);
    if (const OpusTags* tags = op_tags(file_, -1))
      for (int i = 0; i < tags->comments; ++i) ReadLoopTag(tags->user_comments[i], &loopStartTag, &loopLengthTag);
    return true;
  }
  int64_t Read(int16_t* out, int64_t count) override {
    std::vector<int16_t> buffer(static_cast<size_t>(count * fileChannels_));
    int64_t done = 0;
    while (done < count) {
      // The size passed counts samples over all channels, but the result counts frames, so it is
      // added without a division.
      const int n = op_read(file_, buffer.data() + done * fileChannels_,
                            static_cast<int>((count - done) * fileChannels_), nullptr);
      if (n == OP_HOLE) continue;
      if (n <= 0) break;
      done += n;
    }
    KeepTwoChannels(buffer.data(), done, fileChannels_);
    // Mono stays mono, as channels_ is 1 then; wider sound has been reduced to its first two
    // channels.
    std::memcpy(out, buffer.data(), static_cast<size_t>(done * channels_) * sizeof(int16_t));
    return done;
  }
  bool Seek(int64_t frame) override { return op_pcm_seek(file_, frame) == 0; }

 private:
  Bytes bytes_;
  OggOpusFile* file_ = nullptr;
  int fileChannels_ = 0;
};

// ---- libsndfile: WAV, FLAC, MP3 and the rest it reads ----

sf_count_t SfLength(void* source) { return static_cast<MemoryCursor*>(source)->size(); }
// Unlike the Vorbis callback, which returns 0 on success, libsndfile expects the new position, or
// -1 on failure.
sf_count_t SfSeek(sf_count_t offset, int whence, void* source) {
  auto* cursor = static_cast<MemoryCursor*>(source);
  if (cursor->SeekTo(offset, whence) != 0) return -1;
  return cursor->position;
}
sf_count_t SfRead(void* out, sf_count_t count, void* source) {
  return static_cast<sf_count_t>(static_cast<MemoryCursor*>(source)->ReadInto(out, static_cast<size_t>(count)));
}
// Fills the write slot of the callback table; the file is opened for reading only.
sf_count_t SfWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SfTell(void* source) { return static_cast<MemoryCursor*>(source)->position; }

class SndfileDecoder : public Decoder {
 public:
  explicit SndfileDecoder(const Bytes& bytes) { cursor_.bytes = bytes; }
  ~SndfileDecoder() override {
    if (file_) sf_close(file_);
  }
  bool Open() {
    SF_VIRTUAL_IO io{SfLength, SfSeek, SfRead, SfWrite, SfTell};
    SF_INFO info{};
    file_ = sf_open_virtual(&io, SFM_READ, &info, &cursor_);
    if (!file_ || info.channels <= 0 || info.samplerate <= 0) return false;
    fileChannels_ = info.channels;
    channels_ = std::min(fileChannels_, kMaxOutputChannels);
    rate_ = info.samplerate;
    // FLAC may leave the length unknown (0), and a damaged header may state
    // any length: both count as unknown, so the sound is decoded to its end.
    frames_ = info.frames > 0 && info.frames <= MaxFramesForFileBytes(cursor_.size()) ? info.frames : -1;
    return true;
  }
  int64_t Read(int16_t* out, int64_t count) override {
    // sf_readf_short counts frames, not samples, so count needs no conversion.
    if (fileChannels_ <= kMaxOutputChannels) return sf_readf_short(file_, out, count);
    std::vector<int16_t> buffer(static_cast<size_t>(count * fileChannels_));
    const int64_t done = sf_readf_short(file_, buffer.data(), count);
    KeepTwoChannels(buffer.data(), done, fileChannels_);
    std::memcpy(out, buffer.data(), static_cast<size_t>(done * 2) * sizeof(int16_t));
    return done;
  }
  bool Seek(int64_t frame) override { return sf_seek(file_, frame, SEEK_SET) >= 0; }

 private:
  MemoryCursor cursor_;
  SNDFILE* file_ = nullptr;
  int fileChannels_ = 0;
};

// ---- Decoded PCM ----

class PcmDecoder : public Decoder {
 public:
  // The format is read from pcm at once, so it must not be null. Decoders of one Pcm share its
  // samples and each keep their own position.
  explicit PcmDecoder(std::shared_ptr<const Pcm> pcm) : pcm_(std::move(pcm)) {
    channels_ = pcm_->channels;
    rate_ = pcm_->rate;
    frames_ = pcm_->frames();
  }
  int64_t Read(int16_t* out, int64_t count) override {
    const int64_t n = std::clamp<int64_t>(frames_ - position_, 0, count);
    std::memcpy(out, pcm_->samples.data() + position_ * channels_, static_cast<size_t>(n * channels_) * sizeof(int16_t));
    position_ += n;
    return n;
  }
  bool Seek(int64_t frame) override {
    // Seeking to the very end is allowed; the next Read then returns 0.
    if (frame < 0 || frame > frames_) return false;
    position_ = frame;
    return true;
  }

 private:
  std::shared_ptr<const Pcm> pcm_;
  int64_t position_ = 0;
};

bool StartsWith(const Bytes& bytes, const char* magic) {
  // The size is compared first, so memcmp stays inside a file shorter than the magic.
  const size_t n = std::strlen(magic);
  return bytes->size() >= n && std::memcmp(bytes->data(), magic, n) == 0;
}

}  // namespace

// Matches the names exactly, upper case included, and leaves both values alone for other comments.
// When a tag occurs twice, the later one wins.
void ReadLoopTag(const char* comment, int64_t* loopStart, int64_t* loopLength) {
  if (!comment) return;
  // Reads up to the first non-digit: "44100" gives 44100 and no digits give 0. Stopping once the
  // value reaches 2^40 keeps the next multiplication by ten far from overflow.
  auto number = [](const char* digits) {
    int64_t value = 0;
    while (*digits >= '0' && *digits <= '9' && value < (int64_t{1} << 40)) value = value * 10 + (*digits++ - '0');
    return value;
  };
  if (std::strncmp(comment, "LOOPSTART=", 10) == 0) *loopStart = number(comment + 10);
  if (std::strncmp(comment, "LOOPLENGTH=", 11) == 0) *loopLength = number(comment + 11);
}

int64_t MaxFramesForFileBytes(int64_t bytes) {
  // The size is capped before the multiplication so the product cannot overflow. A file of 1000
  // bytes gives 4,096,000 frames.
  return std::min<int64_t>(bytes, INT64_MAX / kMaxFramesPerFileByte) * kMaxFramesPerFileByte;
}

std::unique_ptr<Decoder> OpenDecoder(const Bytes& bytes) {
  if (!bytes || bytes->empty()) return nullptr;
  std::unique_ptr<Decoder> decoder;
  // Vorbis and Opus share the Ogg container and its first four bytes, so both are tried in turn.
  // Each attempt has a decoder of its own that starts at the first byte.
  if (StartsWith(bytes, "OggS")) {
    auto vorbis = std::make_unique<VorbisDecoder>(bytes);
    if (vorbis->Open()) {
      decoder = std::move(vorbis);
    } else {
      auto opus = std::make_unique<OpusDecoder>(bytes);
      if (opus->Open()) decoder = std::move(opus);
    }
  }
  // Takes the files without the Ogg mark and also Ogg files that both decoders refused.
  if (!decoder) {
    auto other = std::make_unique<SndfileDecoder>(bytes);
    if (other->Open()) decoder = std::move(other);
  }
  // Must come after Open, which sets frames_: a stated length above the limit is turned into -1
  // here.
  if (decoder) decoder->LimitFrames(MaxFramesForFileBytes(static_cast<int64_t>(bytes->size())));
  return decoder;
}

std::shared_ptr<const Pcm> DecodeAll(Decoder& decoder) {
  auto pcm = std::make_shared<Pcm>();
  pcm->channels = decoder.channels();
  pcm->rate = decoder.rate();
  const int64_t limit = decoder.maxFrames();
  if (decoder.frames() > 0)
    pcm->samples.reserve(static_cast<size_t>(std::min({decoder.frames(), limit, kMaxReservedFrames}) * pcm->channels));
  std::vector<int16_t> chunk(static_cast<size_t>(kDecodeChunkFrames * pcm->channels));
  for (;;) {
    // The last request shrinks to the limit: with a limit of 10,000 frames the requests are 4096,
    // 4096 and 1808, and then decoding stops.
    const int64_t want = std::min<int64_t>(kDecodeChunkFrames, limit - pcm->frames());
    const int64_t n = want > 0 ? decoder.Read(chunk.data(), want) : 0;
    // An error ends the loop like the end of the file does, so what was decoded before it is kept;
    // null is returned only when there are no samples at all.
    if (n <= 0) break;
    pcm->samples.insert(pcm->samples.end(), chunk.begin(), chunk.begin() + n * pcm->channels);
  }
  if (pcm->samples.empty()) return nullptr;
  return pcm;
}

std::unique_ptr<Decoder> OpenPcmDecoder(std::shared_ptr<const Pcm> pcm) {
  return std::make_unique<PcmDecoder>(std::move(pcm));
}

}  // namespace Platform::Audio
