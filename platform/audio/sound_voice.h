// One sound handle and its plays: each play takes an OpenAL source and a
// queue of buffers only while it sounds, and a sound made for several
// simultaneous plays overlaps them. Internal to platform/audio.
#pragma once

#include <AL/al.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/decoders.h"
#include "platform/audio/mixer.h"
#include "platform/core/handle_table.h"
#include "platform/sound.h"

namespace Platform::Audio {

// What the sounds made from one file share: the decoded PCM, the file bytes
// that each play decodes as it goes, or a maker of each play's own decoder
// (a movie's sound, read from the movie file).
struct SoundSource {
  Bytes bytes;
  std::shared_ptr<const Pcm> pcm;
  std::function<std::unique_ptr<Decoder>()> openDecoder;
  int channels = 0, rate = 0;
  int64_t frames = 0;
  int64_t loopStartTag = 0, loopLengthTag = 0;
  bool ignoreLoopTags = false;
};

// refusal (may be null) tells why the result is null.
std::shared_ptr<const SoundSource> MakeSource(const Bytes& bytes, SoundLoadMode mode, bool ignoreLoopTags,
                                              SoundRefusal* refusal = nullptr);

// One play of a sound. Its AL source, buffers and queue are touched under
// the audio lock only; its decoder, read position and the chunks decoded
// ahead only under its own decodeMutex, so the feeding thread can decode
// without holding the audio lock.
struct SoundPlay {
  struct Chunk {
    std::vector<int16_t> samples;
    int64_t start = 0, frames = 0;
  };
  struct Queued {
    ALuint buffer;
    int64_t start, frames;
  };
  ~SoundPlay();

  // Under the audio lock.
  ALuint al = 0;
  std::vector<ALuint> buffers, freeBuffers;
  std::deque<Queued> queued;
  int64_t lastEnd = 0;
  bool playing = false, paused = false, fedAll = false;

  // Under decodeMutex.
  std::mutex decodeMutex;
  std::shared_ptr<Decoder> decoder;
  std::deque<Chunk> ahead;
  int64_t decodeFrame = 0;
  int64_t loopStart = 0, loopEnd = 0;  // the region in force, made valid
  bool looping = false, decodeEnded = false;
  // Chunks decoded ahead, readable without the lock (the feeder's hint).
  std::atomic<int> aheadCount{0};
};

class SoundVoice : public Internal::HandleObject, public Voice {
 public:
  SoundVoice(std::shared_ptr<const SoundSource> source, int32_t maxPlays);
  ~SoundVoice() override;

  void Service(bool decodeInline) override;
  void GatherDecodeWork(std::vector<std::function<void()>>* work) override;

  const std::shared_ptr<const SoundSource>& source() const { return source_; }
  // Starts a play from a frame (its queue is filled at once). overlap: a
  // new play beside those sounding, up to the sound's simultaneous plays
  // (past them the oldest ends); otherwise every play ends first. False
  // when no play could start (no source left, an OpenAL error, nothing to
  // decode): the sound is then not playing.
  bool Start(bool loop, int64_t fromFrame, bool overlap);
  // Stops every play and remembers the newest one's position for a resume.
  void Halt();
  void Pause(bool pause);
  bool playing() const;
  bool looping() const;
  int64_t resumeFrame() const { return resumeFrame_; }
  void SetResumeFrame(int64_t frame);
  // The frame of the file being heard now (the newest play).
  int64_t PositionFrames() const;
  int64_t FileFrames() const;
  size_t PlayCount() const { return plays_.size(); }
  int32_t maxPlays() const { return maxPlays_; }

  void SetGain(double gain);
  void SetVolume(int32_t volume) { volume_ = volume; }
  void SetFrequency(int32_t hz);
  int32_t frequency() const { return frequency_; }
  // Loop region in frames; an end of 0 loops at the end of the file.
  void SetLoop(int64_t start, int64_t end);
  int64_t loopStart() const { return loopStart_; }

  void CopySettingsFrom(const SoundVoice& other);
  // The MIDI voice brings a decoder of its own, kept across its plays.
  void SetDecoder(std::shared_ptr<Decoder> decoder) { sharedDecoder_ = std::move(decoder); }

 private:
  // The loop region made valid for the file.
  void LoopRegion(int64_t* start, int64_t* end) const;
  std::shared_ptr<SoundPlay> NewPlay(bool loop, int64_t fromFrame);
  void EndPlay(SoundPlay& play);
  // Moves decoded chunks into free buffers; decodes in place when inline.
  bool Fill(SoundPlay& play, bool decodeInline);
  bool DecodesUnderLock() const { return sharedDecoder_ != nullptr; }

  std::shared_ptr<const SoundSource> source_;
  std::shared_ptr<Decoder> sharedDecoder_;
  std::vector<std::shared_ptr<SoundPlay>> plays_;  // oldest first
  int32_t maxPlays_ = 1;
  int64_t resumeFrame_ = 0;
  int64_t loopStart_ = 0, loopEnd_ = 0;
  int32_t frequency_ = 0;
  int32_t volume_ = 255;
  double gain_ = 1.0;
};

std::shared_ptr<SoundVoice> FindSound(Handle handle);
Handle RegisterSound(std::shared_ptr<SoundVoice> voice);

// Bytes of the decoded PCM and the compressed files that sounds hold now.
int64_t DecodedSoundBytes();
// Bytes held beside the sounds (the MIDI list's files and tempo maps),
// counted in the same total: false, with the last refusal PastTotal, when
// they would take it past its limit; counted until given back.
bool CountHeldSoundBytes(int64_t size);
void GiveBackHeldSoundBytes(int64_t size);
// The refusal LastSoundRefusal tells for a sound that was not made.
void NoteSoundRefusal(SoundRefusal refusal);

}  // namespace Platform::Audio
