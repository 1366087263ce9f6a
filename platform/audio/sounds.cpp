// Sound handles: each one an OpenAL source fed with a queue of buffers from
// its decoder, so decoded effects and streamed music loop, seek and report
// their position the same way; gain for volume, pitch for frequency.
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/decoders.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sound_voice.h"
#include "platform/core/handle_table.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/timing.h"

namespace Platform {

using Internal::HandleKind;
using Internal::LookupHandle;
using Internal::RegisterHandle;

namespace Audio {

namespace {

constexpr int kQueueBuffers = 4;
constexpr int64_t kChunkFrames = 4096;
constexpr int32_t kMaxVolume = 255;
// A loop that yields no sample twice running ends the play instead of
// spinning.
constexpr int kMaxEmptyLoops = 2;

// Settings for the next sound made.
SoundLoadMode g_loadMode = SoundLoadMode::Decoded;
bool g_ignoreLoopTags = false;
bool g_gentleCurve = false;

}  // namespace

SoundVoice::SoundVoice(std::shared_ptr<const SoundSource> source) : source_(std::move(source)) {
  alGenSources(1, &al_);
  alSourcei(al_, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(al_, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(al_, AL_ROLLOFF_FACTOR, 0.0f);
  // Stereo files reach the two speakers as they are, without virtualisation.
  if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(al_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  buffers_.resize(kQueueBuffers);
  alGenBuffers(kQueueBuffers, buffers_.data());
  freeBuffers_ = buffers_;
  frequency_ = source_->rate;
  if (!source_->ignoreLoopTags && source_->loopLengthTag > 0) {
    loopStart_ = source_->loopStartTag;
    loopEnd_ = source_->loopStartTag + source_->loopLengthTag;
  } else if (!source_->ignoreLoopTags) {
    loopStart_ = source_->loopStartTag;
  }
  AddVoice(this);
}

SoundVoice::~SoundVoice() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  RemoveVoice(this);
  alSourceStop(al_);
  alSourcei(al_, AL_BUFFER, 0);
  alDeleteSources(1, &al_);
  alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
}

int64_t SoundVoice::FileFrames() const { return source_->frames; }

bool SoundVoice::EnsureDecoder() {
  if (decoder_) return true;
  decoder_ = source_->pcm ? OpenPcmDecoder(source_->pcm) : OpenDecoder(source_->bytes);
  return decoder_ != nullptr;
}

void SoundVoice::ClearQueue() {
  alSourceStop(al_);
  alSourcei(al_, AL_BUFFER, 0);
  queued_.clear();
  freeBuffers_ = buffers_;
}

void SoundVoice::LoopRegion(int64_t* start, int64_t* end) const {
  // A loop start past the end once looped a single frame: a near-silent
  // voice that cost many times the work of a whole file. An end past the
  // file or not after the start is dropped; a start that is still not
  // before the end loops the whole file.
  const int64_t total = FileFrames();
  *end = loopEnd_ > 0 && (total <= 0 || loopEnd_ <= total) ? loopEnd_ : total;
  *start = std::max<int64_t>(loopStart_, 0);
  if (*end > 0 && *start >= *end) *end = total;
  if (*end > 0 && *start >= *end) *start = 0;
}

void SoundVoice::Fill() {
  std::vector<int16_t>& chunk = chunk_;
  chunk.resize(static_cast<size_t>(kChunkFrames * source_->channels));
  const ALenum format = source_->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  int emptyLoops = 0;
  while (!freeBuffers_.empty() && !feedEnded_) {
    int64_t start = 0, limit = FileFrames();
    if (looping_) LoopRegion(&start, &limit);
    int64_t want = kChunkFrames;
    if (limit > 0) want = std::min(want, limit - feedFrame_);
    int64_t got = want > 0 ? decoder_->Read(chunk.data(), want) : 0;
    if (got <= 0) {
      if (!looping_ || ++emptyLoops > kMaxEmptyLoops || !decoder_->Seek(start)) {
        feedEnded_ = true;
        break;
      }
      feedFrame_ = start;
      continue;
    }
    emptyLoops = 0;
    const ALuint buffer = freeBuffers_.back();
    freeBuffers_.pop_back();
    alBufferData(buffer, format, chunk.data(), static_cast<ALsizei>(got * source_->channels * sizeof(int16_t)),
                 source_->rate);
    alSourceQueueBuffers(al_, 1, &buffer);
    queued_.push_back({buffer, feedFrame_, got});
    feedFrame_ += got;
  }
}

void SoundVoice::Service() {
  if (!playing_) return;
  ALint processed = 0;
  alGetSourcei(al_, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed && !queued_.empty(); ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(al_, 1, &buffer);
    lastEnd_ = queued_.front().start + queued_.front().frames;
    queued_.pop_front();
    freeBuffers_.push_back(buffer);
  }
  if (!paused_) Fill();
  if (queued_.empty()) {
    // Played to its end.
    playing_ = false;
    resumeFrame_ = 0;
    alSourceStop(al_);
    return;
  }
  ALint state = 0;
  alGetSourcei(al_, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING && !paused_) alSourcePlay(al_);  // ran dry while waiting for data
}

bool SoundVoice::Start(bool loop, int64_t fromFrame) {
  ClearQueue();
  if (!EnsureDecoder()) return false;
  const int64_t total = FileFrames();
  if (total > 0 && fromFrame >= total) fromFrame = 0;
  if (!decoder_->Seek(std::max<int64_t>(fromFrame, 0))) return false;
  feedFrame_ = std::max<int64_t>(fromFrame, 0);
  lastEnd_ = feedFrame_;
  looping_ = loop;
  feedEnded_ = false;
  paused_ = false;
  Fill();
  if (queued_.empty()) return false;
  alSourcePlay(al_);
  playing_ = true;
  return true;
}

void SoundVoice::Halt() {
  if (playing_) resumeFrame_ = PositionFrames();
  playing_ = false;
  paused_ = false;
  ClearQueue();
}

void SoundVoice::Pause(bool pause) {
  if (!playing_ || paused_ == pause) return;
  paused_ = pause;
  if (pause)
    alSourcePause(al_);
  else
    alSourcePlay(al_);
}

int64_t SoundVoice::PositionFrames() const {
  if (!playing_) return resumeFrame_;
  ALint offset = 0;
  alGetSourcei(al_, AL_SAMPLE_OFFSET, &offset);
  int64_t left = offset;
  for (const Queued& q : queued_) {
    if (left < q.frames) return q.start + left;
    left -= q.frames;
  }
  return lastEnd_;
}

void SoundVoice::SetResumeFrame(int64_t frame) { resumeFrame_ = std::max<int64_t>(frame, 0); }

void SoundVoice::SetGain(double gain) { alSourcef(al_, AL_GAIN, static_cast<ALfloat>(gain)); }

void SoundVoice::SetFrequency(int32_t hz) {
  frequency_ = hz > 0 ? hz : source_->rate;
  alSourcef(al_, AL_PITCH, static_cast<ALfloat>(static_cast<double>(frequency_) / source_->rate));
}

std::unique_ptr<Decoder> SoundVoice::TakeDecoder() { return std::move(decoder_); }
void SoundVoice::SetDecoder(std::unique_ptr<Decoder> decoder) { decoder_ = std::move(decoder); }

std::shared_ptr<const SoundSource> MakeSource(const Bytes& bytes, SoundLoadMode mode, bool ignoreLoopTags) {
  std::unique_ptr<Decoder> decoder = OpenDecoder(bytes);
  if (!decoder || decoder->channels() <= 0 || decoder->rate() <= 0) return nullptr;
  auto source = std::make_shared<SoundSource>();
  source->channels = decoder->channels();
  source->rate = decoder->rate();
  source->frames = decoder->frames();
  source->loopStartTag = decoder->loopStartTag;
  source->loopLengthTag = decoder->loopLengthTag;
  source->ignoreLoopTags = ignoreLoopTags;
  if (mode == SoundLoadMode::Decoded || source->frames < 0) {
    // Decoded whole (also files whose length only decoding tells).
    source->pcm = DecodeAll(*decoder);
    if (!source->pcm) return nullptr;
    source->frames = source->pcm->frames();
  } else {
    source->bytes = bytes;
  }
  return source;
}

std::shared_ptr<SoundVoice> FindSound(Handle handle) {
  return LookupHandle<SoundVoice>(handle, HandleKind::Sound);
}

Handle RegisterSound(std::shared_ptr<SoundVoice> voice) { return RegisterHandle(HandleKind::Sound, std::move(voice)); }

}  // namespace Audio

using Audio::FindSound;
using Audio::Scope;

void SetSoundLoadMode(int32_t mode) {
  Audio::g_loadMode = mode == static_cast<int32_t>(SoundLoadMode::Compressed) ? SoundLoadMode::Compressed
                                                                              : SoundLoadMode::Decoded;
}
void SetIgnoreLoopTags(int32_t ignore) { Audio::g_ignoreLoopTags = ignore != 0; }
void SetGentleVolumeCurve(int32_t gentle) { Audio::g_gentleCurve = gentle != 0; }

double SoundVolumeGain(int32_t volume) {
  const double v = std::clamp(volume, 0, Audio::kMaxVolume) / static_cast<double>(Audio::kMaxVolume);
  // The gentle curve (older games) is linear in amplitude; the standard one
  // falls off as the square, closer to how loud a step sounds.
  return Audio::g_gentleCurve ? v : v * v;
}

Handle CreateSoundFromMemory(const void* bytes, int64_t size, int32_t, int32_t) {
  if (!bytes || size <= 0) return kNoHandle;
  Scope scope;
  if (!scope.ok()) return kNoHandle;
  const auto* first = static_cast<const uint8_t*>(bytes);
  auto copy = std::make_shared<const std::vector<uint8_t>>(first, first + size);
  auto source = Audio::MakeSource(copy, Audio::g_loadMode, Audio::g_ignoreLoopTags);
  if (!source) return kNoHandle;
  return Audio::RegisterSound(std::make_shared<Audio::SoundVoice>(source));
}

Handle DuplicateSound(Handle sound, int32_t) {
  Scope scope;
  auto original = FindSound(sound);
  if (!scope.ok() || !original) return kNoHandle;
  auto copy = std::make_shared<Audio::SoundVoice>(original->source());
  copy->CopySettingsFrom(*original);
  return Audio::RegisterSound(copy);
}

Handle OpenMusicFile(const std::string& utf8Path) {
  const int64_t size = QueryFileSize(utf8Path);
  if (size <= 0) return kNoHandle;
  const Handle file = OpenReadFile(utf8Path);
  if (file <= 0) return kNoHandle;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const int64_t got = ReadFileBytes(bytes.data(), size, file);
  ReleaseHandle(file);
  if (got != size) return kNoHandle;
  const SoundLoadMode mode = Audio::g_loadMode;
  Audio::g_loadMode = SoundLoadMode::Compressed;
  const Handle h = CreateSoundFromMemory(bytes.data(), size);
  Audio::g_loadMode = mode;
  return h;
}

bool StartSound(Handle sound, int32_t playType, int32_t fromStart) {
  {
    Scope scope;
    auto voice = FindSound(sound);
    if (!scope.ok() || !voice) return false;
    const int64_t from = fromStart != 0 ? 0 : voice->resumeFrame();
    if (!voice->Start(playType == static_cast<int32_t>(PlayType::Loop), from)) return false;
  }
  if (playType == static_cast<int32_t>(PlayType::Normal))
    while (IsSoundPlaying(sound) == 1)
      if (!WaitMilliseconds(1)) break;
  return true;
}

bool HaltSound(Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return false;
  voice->Halt();
  return true;
}

int32_t IsSoundPlaying(Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return -1;
  voice->Service();
  return voice->playing() ? 1 : 0;
}

bool SetSoundVolume(int32_t volume, Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return false;
  voice->SetVolume(volume);
  voice->SetGain(SoundVolumeGain(volume));
  return true;
}

bool SetSoundFrequency(int32_t hz, Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return false;
  voice->SetFrequency(hz);
  return true;
}

int32_t GetSoundFrequency(Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  return voice ? voice->frequency() : -1;
}

bool SetSoundPositionMs(int32_t ms, Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return false;
  const int64_t frame = int64_t{std::max(ms, 0)} * voice->source()->rate / 1000;
  if (voice->playing()) {
    voice->Start(voice->looping(), frame);
  } else {
    voice->SetResumeFrame(frame);
  }
  return true;
}

int32_t GetSoundPositionMs(Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return -1;
  voice->Service();
  return static_cast<int32_t>(voice->PositionFrames() * 1000 / voice->source()->rate);
}

int32_t GetSoundLengthMs(Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return -1;
  return static_cast<int32_t>(std::max<int64_t>(voice->FileFrames(), 0) * 1000 / voice->source()->rate);
}

bool SetLoopStartMs(int32_t ms, Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return false;
  voice->SetLoop(int64_t{std::max(ms, 0)} * voice->source()->rate / 1000, 0);
  return true;
}

bool SetLoopStartSample(int64_t sample, Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return false;
  voice->SetLoop(std::max<int64_t>(sample, 0), 0);
  return true;
}

bool SetLoopEndSample(int64_t sample, Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return false;
  voice->SetLoop(voice->loopStart(), std::max<int64_t>(sample, 0));
  return true;
}

void ReleaseAllSounds() { Internal::ReleaseAllOfKind(HandleKind::Sound); }

bool HasAudioDevice() {
  Scope scope;
  return Audio::HasDevice();
}

namespace Headless {

int32_t AudioSampleRate() {
  Scope scope;
  return Audio::OutputRate();
}

void KeepRenderedAudio(bool keep) {
  Scope scope;
  Audio::KeepOutput(keep);
}

std::vector<int16_t> TakeRenderedAudio() {
  Scope scope;
  return Audio::TakeOutput();
}

}  // namespace Headless

}  // namespace Platform
