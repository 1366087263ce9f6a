// Sound files for tests: WAV, Ogg Vorbis through libvorbisenc, FLAC through
// libsndfile, MIDI.
#include "tests/support/sound_file_writer.h"

#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>

namespace soundfiles {

namespace {

// Turns interleaved 16-bit samples into complete WAV, Ogg Vorbis and FLAC files, and lists of
// notes into single-track MIDI files, each built as a byte vector in memory. AppendTone and Tone
// make the samples that the encoders take. Small append helpers fix the byte order, little-endian
// for WAV and big-endian for MIDI. The FLAC path gives libsndfile callbacks over a memory buffer,
// so the disk is touched only by WriteBytes. An encoder that cannot be set up yields an empty
// vector.
constexpr int kEncodeChunkFrames = 1024;
constexpr int kTicksPerQuarter = 480;

void Le16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(std::vector<uint8_t>& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}
void Be16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Be32(std::vector<uint8_t>& out, uint32_t v) {
  Be16(out, v >> 16);
  Be16(out, v & 0xFFFF);
}
void Text(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// Splits the value into 7-bit groups, lowest first, then writes them in reverse with the top bit
// set on each byte but the last. 480 gives the groups 0x60 and 3, written as 83 60. Zero still
// writes one byte, as the loop body runs before its test. Four groups hold at most 0x0FFFFFFF.
void Vlq(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value && n < 4);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(bytes[i] | (i ? 0x80 : 0)));
}

}  // namespace

void AppendTone(Pcm16& pcm, double hz, double seconds, double amplitude) {
  const int64_t frames = std::llround(seconds * pcm.rate);
  // The phase counts from the start of pcm, not of this tone, so appending the same frequency
  // again continues the wave without a jump.
  const int64_t base = pcm.frames();
  for (int64_t f = 0; f < frames; ++f) {
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(base + f) / pcm.rate;
    const auto v = static_cast<int16_t>(std::lround(std::sin(phase) * amplitude * 32767.0));
    for (int c = 0; c < pcm.channels; ++c) pcm.samples.push_back(v);
  }
}

Pcm16 Tone(int rate, int channels, double hz, double seconds, double amplitude) {
  Pcm16 pcm;
  pcm.rate = rate;
  pcm.channels = channels;
  AppendTone(pcm, hz, seconds, amplitude);
  return pcm;
}

std::vector<uint8_t> WaveFile(const Pcm16& pcm) {
  std::vector<uint8_t> out;
  const auto dataBytes = static_cast<uint32_t>(pcm.samples.size() * 2);
  Text(out, "RIFF");
  // The RIFF size leaves out its own 8-byte chunk header: 4 bytes of "WAVE", 24 of the fmt chunk
  // and 8 of the data chunk's header make 36, then the samples.
  Le32(out, 36 + dataBytes);
  Text(out, "WAVEfmt ");
  Le32(out, 16);
  Le16(out, 1);  // PCM
  Le16(out, static_cast<uint32_t>(pcm.channels));
  Le32(out, static_cast<uint32_t>(pcm.rate));
  // Bytes per second: 22050 frames of one channel give 44100.
  Le32(out, static_cast<uint32_t>(pcm.rate * pcm.channels * 2));
  Le16(out, static_cast<uint32_t>(pcm.channels * 2));
  Le16(out, 16);
  Text(out, "data");
  Le32(out, dataBytes);
  for (int16_t s : pcm.samples) Le16(out, static_cast<uint16_t>(s));
  return out;
}

namespace {

// A growing file in memory for libsndfile's writer.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  // Offset of the next read or write. A seek may put it past the end of bytes; a read there
  // returns 0, and a write fills the gap with zeros.
  sf_count_t position = 0;
};
sf_count_t MemLength(void* f) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(f)->bytes.size()); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* f) {
  auto* m = static_cast<MemoryFile*>(f);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : MemLength(f);
  if (base + offset < 0) return -1;
  m->position = base + offset;
  return m->position;
}
sf_count_t MemRead(void* out, sf_count_t count, void* f) {
  auto* m = static_cast<MemoryFile*>(f);
  const sf_count_t n = std::clamp<sf_count_t>(MemLength(f) - m->position, 0, count);
  if (n > 0) std::memcpy(out, m->bytes.data() + m->position, static_cast<size_t>(n));
  m->position += n;
  return n;
}
sf_count_t MemWrite(const void* in, sf_count_t count, void* f) {
  auto* m = static_cast<MemoryFile*>(f);
  const auto end = static_cast<size_t>(m->position + count);
  // The buffer only grows, so a write after seeking back replaces bytes in place and keeps what
  // follows them.
  if (m->bytes.size() < end) m->bytes.resize(end);
  std::memcpy(m->bytes.data() + m->position, in, static_cast<size_t>(count));
  m->position += count;
  return count;
}
sf_count_t MemTell(void* f) { return static_cast<MemoryFile*>(f)->position; }

}  // namespace

std::vector<uint8_t> FlacFile(const Pcm16& pcm) {
  MemoryFile file;
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info{};
  info.samplerate = pcm.rate;
  info.channels = pcm.channels;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!out) return {};
  sf_writef_short(out, pcm.samples.data(), pcm.frames());
  // Closing lets the encoder write what it still holds through the callbacks, so the bytes are
  // complete only after this call.
  sf_close(out);
  return file.bytes;
}

void SetFlacTotalFrames(std::vector<uint8_t>& flac, uint64_t frames) {
  // "fLaC", the first block header, then STREAMINFO: the total sample count
  // is the low 36 bits of the eight bytes at offset 18.
  constexpr size_t kTotalAt = 18;
  if (flac.size() < kTotalAt + 8) return;
  uint64_t packed = 0;
  for (size_t i = 0; i < 8; ++i) packed = (packed << 8) | flac[kTotalAt + i];
  constexpr uint64_t kTotalMask = (uint64_t{1} << 36) - 1;
  // The upper 28 bits hold the sample rate, channel count and sample size and must survive; only
  // the low 36 are replaced.
  packed = (packed & ~kTotalMask) | (frames & kTotalMask);
  for (size_t i = 0; i < 8; ++i) flac[kTotalAt + i] = static_cast<uint8_t>(packed >> (8 * (7 - i)));
}

std::vector<uint8_t> OggVorbisFile(const Pcm16& pcm, const std::vector<std::string>& comments, float quality) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, pcm.channels, pcm.rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (const std::string& c : comments) vorbis_comment_add(&comment, c.c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  // The three header packets are flushed onto pages of their own, because Vorbis audio has to
  // begin on a fresh page.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

  // Moves each block the analysis has ready through the bitrate stage into the stream, and appends
  // only the pages that are full. It has to run after every vorbis_analysis_wrote, the closing one
  // included.
  auto drain = [&] {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(out, page);
      }
    }
  };
  const int64_t frames = pcm.frames();
  for (int64_t at = 0; at < frames; at += kEncodeChunkFrames) {
    const int n = static_cast<int>(std::min<int64_t>(kEncodeChunkFrames, frames - at));
    // The encoder wants one float array per channel, so the interleaved samples are split up and
    // scaled to -1 up to just under 1.
    float** buffer = vorbis_analysis_buffer(&dsp, n);
    for (int f = 0; f < n; ++f)
      for (int c = 0; c < pcm.channels; ++c)
        buffer[c][f] = pcm.samples[static_cast<size_t>((at + f) * pcm.channels + c)] / 32768.0f;
    vorbis_analysis_wrote(&dsp, n);
    drain();
  }
  // Zero frames mark the end of the input. The drain then collects the last blocks, and the flush
  // after it writes the page that is only partly full.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
  // The block and the analysis state refer to info, so info is cleared last.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

std::vector<uint8_t> MidiFile(const std::vector<MidiNote>& notes, int microsecondsPerQuarter, int program,
                              size_t textBytes) {
  // Events by tick: note-offs before note-ons at the same tick.
  std::multimap<std::pair<int, int>, std::vector<uint8_t>> events;
  // Keeps each channel once, so a channel with many notes gets a single program change.
  std::map<int, bool> channels;
  for (const MidiNote& n : notes) {
    channels[n.channel] = true;
    // The second key part is 1 for note-on and 0 for note-off. A note ending at tick 480 is thus
    // released before the same key starts again at 480, instead of cutting the new note off.
    events.insert({{n.start, 1}, {static_cast<uint8_t>(0x90 | n.channel), static_cast<uint8_t>(n.key),
                                  static_cast<uint8_t>(n.velocity)}});
    events.insert({{n.start + n.length, 0},
                   {static_cast<uint8_t>(0x80 | n.channel), static_cast<uint8_t>(n.key), 0}});
  }
  std::vector<uint8_t> track;
  if (textBytes > 0) {
    Vlq(track, 0);
    track.insert(track.end(), {0xFF, 0x01});
    Vlq(track, static_cast<uint32_t>(textBytes));
    track.insert(track.end(), textBytes, 'x');
  }
  Vlq(track, 0);
  // The tempo takes three bytes, high byte first: 500000 becomes 07 A1 20.
  track.insert(track.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsecondsPerQuarter >> 16),
                             static_cast<uint8_t>(microsecondsPerQuarter >> 8),
                             static_cast<uint8_t>(microsecondsPerQuarter)});
  for (const auto& [channel, used] : channels) {
    Vlq(track, 0);
    track.push_back(static_cast<uint8_t>(0xC0 | channel));
    track.push_back(static_cast<uint8_t>(program));
  }
  int tick = 0;
  for (const auto& [at, event] : events) {
    // Times are stored as the distance from the previous event: a release at 460 and a start at
    // 480 give 20, and further notes of a chord give 0.
    Vlq(track, static_cast<uint32_t>(at.first - tick));
    tick = at.first;
    track.insert(track.end(), event.begin(), event.end());
  }
  Vlq(track, 0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  std::vector<uint8_t> out;
  Text(out, "MThd");
  Be32(out, 6);
  Be16(out, 0);
  Be16(out, 1);
  Be16(out, kTicksPerQuarter);
  Text(out, "MTrk");
  // The chunk length comes before its data, which is why the track is built in its own vector
  // first.
  Be32(out, static_cast<uint32_t>(track.size()));
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failed close counts as failure because
  // buffered bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace soundfiles
