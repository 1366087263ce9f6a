// One playing sound: an OpenAL source, its queue of buffers and the decoder
// that fills them, with the loop region and the play position. Internal to
// platform/audio.
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/audio/decoders.h"
#include "platform/audio/mixer.h"
#include "platform/core/handle_table.h"
#include "platform/sound.h"

namespace Platform::Audio {

// What the sounds made from one file share: the decoded PCM, or the file
// bytes that each play decodes as it goes.
struct SoundSource {
  Bytes bytes;
  std::shared_ptr<const Pcm> pcm;
  int channels = 0, rate = 0;
  int64_t frames = 0;
  int64_t loopStartTag = 0, loopLengthTag = 0;
  bool ignoreLoopTags = false;
};

std::shared_ptr<const SoundSource> MakeSource(const Bytes& bytes, SoundLoadMode mode, bool ignoreLoopTags);

class SoundVoice : public Internal::HandleObject, public Voice {
 public:
  explicit SoundVoice(std::shared_ptr<const SoundSource> source);
  ~SoundVoice() override;

  void Service() override;

  const std::shared_ptr<const SoundSource>& source() const { return source_; }
  // Starts from a frame (the queue is filled at once).
  bool Start(bool loop, int64_t fromFrame);
  // Stops and remembers the position for a resume.
  void Halt();
  void Pause(bool pause);
  bool playing() const { return playing_; }
  bool looping() const { return looping_; }
  int64_t resumeFrame() const { return resumeFrame_; }
  void SetResumeFrame(int64_t frame);
  // The frame of the file being heard now.
  int64_t PositionFrames() const;
  int64_t FileFrames() const;

  void SetGain(double gain);
  void SetVolume(int32_t volume) { volume_ = volume; }
  void SetFrequency(int32_t hz);
  int32_t frequency() const { return frequency_; }
  // Loop region in frames; an end of 0 loops at the end of the file.
  void SetLoop(int64_t start, int64_t end) {
    loopStart_ = start;
    loopEnd_ = end;
  }
  int64_t loopStart() const { return loopStart_; }

  void CopySettingsFrom(const SoundVoice& other) {
    loopStart_ = other.loopStart_;
    loopEnd_ = other.loopEnd_;
    volume_ = other.volume_;
    SetFrequency(other.frequency_);
    SetGain(SoundVolumeGain(volume_));
  }
  // The MIDI voice brings a decoder of its own.
  std::unique_ptr<Decoder> TakeDecoder();
  void SetDecoder(std::unique_ptr<Decoder> decoder);

 private:
  struct Queued {
    ALuint buffer;
    int64_t start, frames;
  };
  bool EnsureDecoder();
  // The loop region made valid for the file.
  void LoopRegion(int64_t* start, int64_t* end) const;
  void ClearQueue();
  void Fill();

  std::shared_ptr<const SoundSource> source_;
  std::unique_ptr<Decoder> decoder_;
  ALuint al_ = 0;
  std::vector<ALuint> buffers_, freeBuffers_;
  std::deque<Queued> queued_;
  std::vector<int16_t> chunk_;
  int64_t feedFrame_ = 0, lastEnd_ = 0, resumeFrame_ = 0;
  int64_t loopStart_ = 0, loopEnd_ = 0;
  int32_t frequency_ = 0;
  int32_t volume_ = 255;
  bool playing_ = false, looping_ = false, feedEnded_ = false, paused_ = false;
};

std::shared_ptr<SoundVoice> FindSound(Handle handle);
Handle RegisterSound(std::shared_ptr<SoundVoice> voice);

}  // namespace Platform::Audio
