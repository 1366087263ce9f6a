// Standard MIDI file reader: header, tracks, running status, meta events;
// keeps the tempo changes and the last tick of any track.
#include "platform/audio/smf_reader.h"

#include <algorithm>
#include <cstring>

namespace Platform::Audio {

namespace {

constexpr int64_t kDefaultMicrosecondsPerQuarter = 500000;  // 120 beats per minute
constexpr uint8_t kMetaEvent = 0xFF;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kSysEx = 0xF0;
constexpr uint8_t kSysExEscape = 0xF7;
constexpr size_t kHeaderLength = 6;
constexpr size_t kChunkHeader = 8;

class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  bool Byte(uint8_t* out) {
    if (pos_ >= size_) return false;
    *out = data_[pos_++];
    return true;
  }
  bool Peek(uint8_t* out) const {
    if (pos_ >= size_) return false;
    *out = data_[pos_];
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > size_ - pos_) return false;
    pos_ += static_cast<size_t>(n);
    return true;
  }
  // A variable-length quantity (at most four bytes).
  bool Vlq(uint32_t* out) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (!Byte(&b)) return false;
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) {
        *out = value;
        return true;
      }
    }
    return false;
  }
  const uint8_t* Here() const { return data_ + pos_; }
  size_t Left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

uint32_t Big32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }
uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Data bytes that follow a channel status.
int ChannelDataBytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// FluidSynth's reading of one track's events from the cursor, up to its
// end-of-track event or until the stated length is reached (it checks
// between events: the last may run past). False where FluidSynth refuses
// the file: data without a running status (a system exclusive message
// clears it, a meta event keeps it), a system message, a time of more than
// four bytes, an event cut by the end of the file.
bool ReadTrackAsTheSynthesizer(Cursor& c, int64_t statedLength) {
  const size_t start = c.Left();
  uint8_t running = 0;
  while (static_cast<int64_t>(start - c.Left()) < statedLength) {
    uint32_t delta = 0;
    uint8_t status = 0;
    if (!c.Vlq(&delta) || !c.Peek(&status)) return false;
    if (status & 0x80) {
      c.Skip(1);
    } else if (running) {
      status = running;
    } else {
      return false;
    }
    if (status == kMetaEvent) {
      uint8_t type = 0;
      uint32_t len = 0;
      if (!c.Byte(&type) || !c.Vlq(&len) || !c.Skip(len)) return false;
      if (type == kMetaEndOfTrack) return true;
    } else if (status == kSysEx || status == kSysExEscape) {
      uint32_t len = 0;
      if (!c.Vlq(&len) || !c.Skip(len)) return false;
      running = 0;
    } else if (status >= 0xF0) {
      return false;
    } else {
      running = status;
      if (!c.Skip(static_cast<uint64_t>(ChannelDataBytes(status)))) return false;
    }
  }
  return true;
}

}  // namespace

bool SmfTracksWhereTheSynthesizerLooks(const uint8_t* bytes, size_t size) {
  if (!bytes || size < kChunkHeader + kHeaderLength || std::memcmp(bytes, "MThd", 4) != 0) return true;
  // Its checks of the header are not relied on: it reads the format byte
  // as signed (a format of 224 passes as -32), and its track count from
  // the count's bytes read as signed, the high one shifted by 16 (1 and 0
  // count 65,536 tracks). The larger of its count and the file's is walked:
  // where they differ it reads none (the check refuses a file of no length)
  // or more.
  const auto high = static_cast<uint32_t>(static_cast<int8_t>(bytes[10]));
  const auto low = static_cast<uint32_t>(static_cast<int8_t>(bytes[11]));
  const int64_t trackCount = std::max<int64_t>(Big16(bytes + 10), static_cast<int32_t>((high << 16) + low));
  // The tracks begin right after the 14 bytes of the header, whatever
  // length it states. Each pass moves on by 8 bytes at least.
  size_t offset = kChunkHeader + kHeaderLength;
  for (int64_t t = 0; t < trackCount; ++t) {
    if (size - offset < 4) return true;  // refused: the file ends
    if (std::memcmp(bytes + offset, "MTrk", 4) != 0) return false;
    if (size - offset < kChunkHeader) return true;
    // Read as a signed length: one of 2 GiB or more is a track of no events.
    const auto stated = static_cast<int64_t>(static_cast<int32_t>(Big32(bytes + offset + 4)));
    offset += kChunkHeader;
    Cursor c(bytes + offset, size - offset);
    if (!ReadTrackAsTheSynthesizer(c, stated)) return true;
    const size_t read = (size - offset) - c.Left();
    if (static_cast<int64_t>(read) < stated) {
      // The rest of a track after its end is skipped; past the file's end
      // the reader refuses.
      if (static_cast<uint64_t>(stated) > size - offset) return true;
      offset += static_cast<size_t>(stated);
    } else {
      offset += read;
    }
  }
  return true;
}

bool SmfTiming::Read(const uint8_t* bytes, size_t size) {
  tempos_.clear();
  totalTicks_ = 0;
  if (!bytes || size < kChunkHeader + kHeaderLength || std::memcmp(bytes, "MThd", 4) != 0) return false;
  const uint32_t headerLength = Big32(bytes + 4);
  if (headerLength < kHeaderLength || headerLength > size - kChunkHeader) return false;
  const uint16_t trackCount = Big16(bytes + 10);
  const uint16_t division = Big16(bytes + 12);
  if (division & 0x8000) {
    const int framesPerSecond = -static_cast<int8_t>(division >> 8);
    ticksPerSecond_ = framesPerSecond * (division & 0xFF);
    if (ticksPerSecond_ <= 0) return false;
  } else {
    ticksPerQuarter_ = division;
    if (ticksPerQuarter_ == 0) return false;
  }
  size_t offset = kChunkHeader + headerLength;
  for (uint16_t t = 0; t < trackCount && size - offset >= kChunkHeader; ++t) {
    const uint32_t length = Big32(bytes + offset + 4);
    const bool isTrack = std::memcmp(bytes + offset, "MTrk", 4) == 0;
    offset += kChunkHeader;
    const size_t available = std::min<size_t>(length, size - offset);
    if (!isTrack) {
      offset += available;
      --t;  // unknown chunks do not count as tracks
      continue;
    }
    Cursor c(bytes + offset, available);
    offset += available;
    int64_t tick = 0;
    uint8_t running = 0;
    while (!c.AtEnd()) {
      uint32_t delta = 0;
      if (!c.Vlq(&delta)) break;
      tick += delta;
      uint8_t status = 0;
      if (!c.Peek(&status)) break;
      if (status & 0x80) {
        c.Skip(1);
      } else {
        status = running;
        if (!(status & 0x80)) break;  // data without a status: the track is damaged
      }
      if (status == kMetaEvent) {
        uint8_t type = 0;
        uint32_t len = 0;
        if (!c.Byte(&type) || !c.Vlq(&len) || len > c.Left()) break;
        if (type == kMetaTempo && len == 3) {
          const uint8_t* p = c.Here();
          const int64_t us = (int64_t{p[0]} << 16) | (p[1] << 8) | p[2];
          if (us > 0) tempos_.push_back({tick, us});
        }
        c.Skip(len);
        totalTicks_ = std::max(totalTicks_, tick);
        if (type == kMetaEndOfTrack) break;
      } else if (status == kSysEx || status == kSysExEscape) {
        uint32_t len = 0;
        if (!c.Vlq(&len) || !c.Skip(len)) break;
      } else if (status >= 0xF0) {
        break;  // system messages do not belong in a file
      } else {
        running = status;
        if (!c.Skip(static_cast<uint64_t>(ChannelDataBytes(status)))) break;
        totalTicks_ = std::max(totalTicks_, tick);
      }
    }
  }
  std::stable_sort(tempos_.begin(), tempos_.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  return true;
}

int64_t SmfTiming::MicrosecondsAt(int64_t ticks) const {
  if (ticksPerSecond_ > 0) return ticks * 1'000'000 / ticksPerSecond_;
  int64_t us = 0, lastTick = 0, tempo = kDefaultMicrosecondsPerQuarter;
  for (const TempoChange& change : tempos_) {
    if (change.tick >= ticks) break;
    us += (change.tick - lastTick) * tempo / ticksPerQuarter_;
    lastTick = change.tick;
    tempo = change.microsecondsPerQuarter;
  }
  return us + (ticks - lastTick) * tempo / ticksPerQuarter_;
}

int64_t SmfTiming::TicksToMs(int64_t ticks) const {
  if (ticksPerQuarter_ == 0 && ticksPerSecond_ == 0) return 0;
  return MicrosecondsAt(std::max<int64_t>(ticks, 0)) / 1000;
}

int64_t SmfTiming::MsToTicks(int64_t ms) const {
  if (ticksPerQuarter_ == 0 && ticksPerSecond_ == 0) return 0;
  const int64_t target = std::max<int64_t>(ms, 0) * 1000;
  if (ticksPerSecond_ > 0) return target * ticksPerSecond_ / 1'000'000;
  int64_t us = 0, lastTick = 0, tempo = kDefaultMicrosecondsPerQuarter;
  for (const TempoChange& change : tempos_) {
    const int64_t spanUs = (change.tick - lastTick) * tempo / ticksPerQuarter_;
    if (us + spanUs > target) break;
    us += spanUs;
    lastTick = change.tick;
    tempo = change.microsecondsPerQuarter;
  }
  return lastTick + (target - us) * ticksPerQuarter_ / tempo;
}

}  // namespace Platform::Audio
