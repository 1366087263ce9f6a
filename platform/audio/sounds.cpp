// Sound handles and their plays: each play takes an OpenAL source while it
// sounds, fed with a queue of buffers from its own decoder, so decoded
// effects and streamed music loop, seek and report their position the same
// way; gain for volume, pitch for frequency.
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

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
// The most plays of one sound at once that a caller may ask for.
constexpr int32_t kMostSimultaneousPlays = 16;

// Settings for the next sound made.
SoundLoadMode g_loadMode = SoundLoadMode::Decoded;
int64_t g_perSoundLimit = 0, g_totalLimit = 0;
SoundRefusal g_lastRefusal = SoundRefusal::None;
// Bytes of decoded PCM and of compressed files alive (the feeding thread
// may drop the last owner).
std::atomic<int64_t> g_decodedBytes{0};

// Decoded PCM counted while any sound holds it.
struct CountedPcm {
  std::shared_ptr<const Pcm> pcm;
  int64_t bytes = 0;
  CountedPcm(std::shared_ptr<const Pcm> decoded, int64_t size) : pcm(std::move(decoded)), bytes(size) {
    g_decodedBytes += bytes;
  }
  ~CountedPcm() { g_decodedBytes -= bytes; }
  CountedPcm(const CountedPcm&) = delete;
  CountedPcm& operator=(const CountedPcm&) = delete;
};

// The file of a compressed sound (music, decoded as it plays), counted with
// the decoded PCM while any sound or play holds it. Mended: each music file
// played stayed cached and counted nowhere, up to 128 MB a file.
struct CountedFile {
  Bytes bytes;
  int64_t size = 0;
  explicit CountedFile(Bytes file) : bytes(std::move(file)), size(static_cast<int64_t>(bytes->size())) {
    g_decodedBytes += size;
  }
  ~CountedFile() { g_decodedBytes -= size; }
  CountedFile(const CountedFile&) = delete;
  CountedFile& operator=(const CountedFile&) = delete;
};
bool g_ignoreLoopTags = false;
bool g_gentleCurve = false;

}  // namespace

SoundPlay::~SoundPlay() {
  // Normally released under the lock when the play ended; a play the
  // feeding thread still held lets go of nothing more here.
  if (al != 0) {
    alSourceStop(al);
    alSourcei(al, AL_BUFFER, 0);
    alDeleteSources(1, &al);
  }
  if (!buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
}

namespace {

// Decodes the next chunk of a play into its chunks ahead (decodeMutex held).
// False when the play has nothing more to give.
bool DecodeOne(SoundPlay& p, int channels, int64_t fileFrames) {
  if (p.decodeEnded || !p.decoder) return false;
  const int64_t start = p.looping ? p.loopStart : 0;
  const int64_t limit = p.looping ? p.loopEnd : fileFrames;
  SoundPlay::Chunk chunk;
  chunk.samples.resize(static_cast<size_t>(kChunkFrames * channels));
  for (int emptyLoops = 0;;) {
    int64_t want = kChunkFrames;
    if (limit > 0) want = std::min(want, limit - p.decodeFrame);
    const int64_t got = want > 0 ? p.decoder->Read(chunk.samples.data(), want) : 0;
    if (got <= 0) {
      if (!p.looping || ++emptyLoops > kMaxEmptyLoops || !p.decoder->Seek(start)) {
        p.decodeEnded = true;
        return false;
      }
      p.decodeFrame = start;
      continue;
    }
    chunk.samples.resize(static_cast<size_t>(got * channels));
    chunk.start = p.decodeFrame;
    chunk.frames = got;
    p.decodeFrame += got;
    p.ahead.push_back(std::move(chunk));
    ++p.aheadCount;
    return true;
  }
}

// The feeding thread's work for one play, run without the audio lock.
void DecodeAheadOf(const std::shared_ptr<SoundPlay>& play, int channels, int64_t fileFrames) {
  std::lock_guard<std::mutex> guard(play->decodeMutex);
  while (static_cast<int>(play->ahead.size()) < kQueueBuffers && DecodeOne(*play, channels, fileFrames))
    NoteDecodedAhead();
}

bool AlFailed() { return alGetError() != AL_NO_ERROR; }

}  // namespace

SoundVoice::SoundVoice(std::shared_ptr<const SoundSource> source, int32_t maxPlays)
    : source_(std::move(source)), maxPlays_(std::clamp(maxPlays, 1, kMostSimultaneousPlays)) {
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
  for (auto& play : plays_) EndPlay(*play);
  plays_.clear();
}

int64_t SoundVoice::FileFrames() const { return source_->frames; }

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

void SoundVoice::EndPlay(SoundPlay& p) {
  p.playing = false;
  if (p.al != 0) {
    alSourceStop(p.al);
    alSourcei(p.al, AL_BUFFER, 0);
    alDeleteSources(1, &p.al);
    p.al = 0;
  }
  if (!p.buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(p.buffers.size()), p.buffers.data());
  p.buffers.clear();
  p.freeBuffers.clear();
  p.queued.clear();
  alGetError();  // a failure while letting go changes nothing
}

bool SoundVoice::Fill(SoundPlay& p, bool decodeInline) {
  const ALenum format = source_->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  while (!p.freeBuffers.empty()) {
    SoundPlay::Chunk chunk;
    {
      std::lock_guard<std::mutex> guard(p.decodeMutex);
      if (p.ahead.empty() && (!decodeInline || !DecodeOne(p, source_->channels, FileFrames()))) {
        if (p.decodeEnded) p.fedAll = true;
        return true;
      }
      chunk = std::move(p.ahead.front());
      p.ahead.pop_front();
      --p.aheadCount;
    }
    const ALuint buffer = p.freeBuffers.back();
    alGetError();
    alBufferData(buffer, format, chunk.samples.data(), static_cast<ALsizei>(chunk.samples.size() * sizeof(int16_t)),
                 source_->rate);
    if (!AlFailed()) alSourceQueueBuffers(p.al, 1, &buffer);
    if (AlFailed()) return false;
    p.freeBuffers.pop_back();
    p.queued.push_back({buffer, chunk.start, chunk.frames});
  }
  return true;
}

std::shared_ptr<SoundPlay> SoundVoice::NewPlay(bool loop, int64_t fromFrame) {
  auto p = std::make_shared<SoundPlay>();
  // Every OpenAL step is checked: a play without a source (all taken) or
  // with a failed buffer must fail here, not report "playing" for ever.
  alGetError();
  alGenSources(1, &p->al);
  if (AlFailed()) {
    p->al = 0;
    return nullptr;
  }
  alSourcei(p->al, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(p->al, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(p->al, AL_ROLLOFF_FACTOR, 0.0f);
  // Stereo files reach the two speakers as they are, without virtualisation.
  if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(p->al, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  alSourcef(p->al, AL_GAIN, static_cast<ALfloat>(gain_));
  alSourcef(p->al, AL_PITCH, static_cast<ALfloat>(static_cast<double>(frequency_) / source_->rate));
  std::vector<ALuint> buffers(kQueueBuffers);
  alGenBuffers(kQueueBuffers, buffers.data());
  if (AlFailed()) {
    EndPlay(*p);
    return nullptr;
  }
  p->buffers = buffers;
  p->freeBuffers = buffers;
  const int64_t total = FileFrames();
  if (total > 0 && fromFrame >= total) fromFrame = 0;
  fromFrame = std::max<int64_t>(fromFrame, 0);
  {
    std::lock_guard<std::mutex> guard(p->decodeMutex);
    if (sharedDecoder_) p->decoder = sharedDecoder_;
    else if (source_->pcm) p->decoder = OpenPcmDecoder(source_->pcm);
    else if (source_->openDecoder) p->decoder = source_->openDecoder();
    else p->decoder = OpenDecoder(source_->bytes);
    if (!p->decoder || !p->decoder->Seek(fromFrame)) {
      EndPlay(*p);
      return nullptr;
    }
    p->decodeFrame = fromFrame;
    p->looping = loop;
    LoopRegion(&p->loopStart, &p->loopEnd);
  }
  p->lastEnd = fromFrame;
  p->playing = true;
  if (!Fill(*p, true) || p->queued.empty()) {
    EndPlay(*p);
    return nullptr;
  }
  alSourcePlay(p->al);
  if (AlFailed()) {
    EndPlay(*p);
    return nullptr;
  }
  return p;
}

bool SoundVoice::Start(bool loop, int64_t fromFrame, bool overlap) {
  if (!overlap) {
    for (auto& play : plays_) EndPlay(*play);
    plays_.clear();
  }
  while (!plays_.empty() && static_cast<int32_t>(plays_.size()) >= maxPlays_) {
    EndPlay(*plays_.front());
    plays_.erase(plays_.begin());
  }
  auto play = NewPlay(loop, fromFrame);
  if (!play) return false;
  plays_.push_back(std::move(play));
  return true;
}

void SoundVoice::Service(bool decodeInline) {
  const bool inlineDecode = decodeInline || DecodesUnderLock();
  for (size_t i = 0; i < plays_.size();) {
    SoundPlay& p = *plays_[i];
    ALint processed = 0;
    alGetSourcei(p.al, AL_BUFFERS_PROCESSED, &processed);
    for (ALint k = 0; k < processed && !p.queued.empty(); ++k) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(p.al, 1, &buffer);
      p.lastEnd = p.queued.front().start + p.queued.front().frames;
      p.queued.pop_front();
      p.freeBuffers.push_back(buffer);
    }
    const bool failed = (!p.paused && !Fill(p, inlineDecode)) || AlFailed();
    if (failed || (p.queued.empty() && p.fedAll)) {
      // Played to its end, or OpenAL refused a step: either way it ends.
      EndPlay(p);
      plays_.erase(plays_.begin() + static_cast<std::ptrdiff_t>(i));
      if (plays_.empty()) resumeFrame_ = 0;
      continue;
    }
    ALint state = 0;
    alGetSourcei(p.al, AL_SOURCE_STATE, &state);
    // Ran dry while waiting for data.
    if (state != AL_PLAYING && !p.paused && !p.queued.empty()) alSourcePlay(p.al);
    ++i;
  }
}

void SoundVoice::GatherDecodeWork(std::vector<std::function<void()>>* work) {
  if (DecodesUnderLock()) return;
  for (const auto& play : plays_) {
    if (!play->playing || play->paused || play->aheadCount.load() >= kQueueBuffers) continue;
    work->push_back([play, channels = source_->channels, frames = FileFrames()] {
      DecodeAheadOf(play, channels, frames);
    });
  }
}

void SoundVoice::Halt() {
  if (!plays_.empty()) resumeFrame_ = PositionFrames();
  for (auto& play : plays_) EndPlay(*play);
  plays_.clear();
}

void SoundVoice::Pause(bool pause) {
  for (auto& play : plays_) {
    if (play->paused == pause) continue;
    play->paused = pause;
    if (pause) alSourcePause(play->al);
    else alSourcePlay(play->al);
  }
}

bool SoundVoice::playing() const { return !plays_.empty(); }

bool SoundVoice::looping() const {
  if (plays_.empty()) return false;
  std::lock_guard<std::mutex> guard(plays_.back()->decodeMutex);
  return plays_.back()->looping;
}

int64_t SoundVoice::PositionFrames() const {
  if (plays_.empty()) return resumeFrame_;
  const SoundPlay& p = *plays_.back();
  ALint offset = 0, state = 0;
  alGetSourcei(p.al, AL_SAMPLE_OFFSET, &offset);
  alGetSourcei(p.al, AL_SOURCE_STATE, &state);
  // A stopped source has played every buffer it still holds (its end, or a
  // queue that ran dry), but reads its offset as 0: that named the start of
  // the oldest buffer, and a halt then stored a point up to a queue's length
  // back.
  int64_t left = state == AL_STOPPED ? std::numeric_limits<int64_t>::max() : offset;
  for (const SoundPlay::Queued& q : p.queued) {
    if (left < q.frames) return q.start + left;
    left -= q.frames;
  }
  // Every buffer played: where the last one ended.
  return p.queued.empty() ? p.lastEnd : p.queued.back().start + p.queued.back().frames;
}

void SoundVoice::SetResumeFrame(int64_t frame) { resumeFrame_ = std::max<int64_t>(frame, 0); }

void SoundVoice::SetGain(double gain) {
  gain_ = gain;
  for (auto& play : plays_) alSourcef(play->al, AL_GAIN, static_cast<ALfloat>(gain));
}

void SoundVoice::SetFrequency(int32_t hz) {
  frequency_ = hz > 0 ? hz : source_->rate;
  for (auto& play : plays_)
    alSourcef(play->al, AL_PITCH, static_cast<ALfloat>(static_cast<double>(frequency_) / source_->rate));
}

void SoundVoice::SetLoop(int64_t start, int64_t end) {
  loopStart_ = start;
  loopEnd_ = end;
  for (auto& play : plays_) {
    std::lock_guard<std::mutex> guard(play->decodeMutex);
    LoopRegion(&play->loopStart, &play->loopEnd);
  }
}

void SoundVoice::CopySettingsFrom(const SoundVoice& other) {
  loopStart_ = other.loopStart_;
  loopEnd_ = other.loopEnd_;
  volume_ = other.volume_;
  SetFrequency(other.frequency_);
  SetGain(SoundVolumeGain(volume_));
}

std::shared_ptr<const SoundSource> MakeSource(const Bytes& bytes, SoundLoadMode mode, bool ignoreLoopTags,
                                              SoundRefusal* refusal) {
  SoundRefusal ignored = SoundRefusal::None;
  if (!refusal) refusal = &ignored;
  *refusal = SoundRefusal::NotDecoded;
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
    // Decoded whole (also files whose length only decoding tells). A few
    // kilobytes of FLAC can state an hour of silence: the stated length is
    // checked against the limits before anything is decoded, and a length
    // only decoding tells stops at the limit.
    const int64_t frameBytes = int64_t{source->channels} * static_cast<int64_t>(sizeof(int16_t));
    if (g_perSoundLimit > 0) {
      const int64_t most = g_perSoundLimit / frameBytes;
      if (source->frames > most) {
        *refusal = SoundRefusal::TooLong;
        return nullptr;
      }
      decoder->LimitFrames(std::min(decoder->maxFrames(), most));
    }
    if (g_totalLimit > 0 && source->frames > 0 && g_decodedBytes + source->frames * frameBytes > g_totalLimit) {
      *refusal = SoundRefusal::PastTotal;
      return nullptr;
    }
    std::shared_ptr<const Pcm> pcm = DecodeAll(*decoder);
    if (!pcm) return nullptr;
    const int64_t size = static_cast<int64_t>(pcm->samples.size() * sizeof(int16_t));
    if (g_totalLimit > 0 && g_decodedBytes + size > g_totalLimit) {
      *refusal = SoundRefusal::PastTotal;
      return nullptr;
    }
    auto counted = std::make_shared<CountedPcm>(std::move(pcm), size);
    source->pcm = std::shared_ptr<const Pcm>(counted, counted->pcm.get());
    source->frames = source->pcm->frames();
  } else {
    const auto size = static_cast<int64_t>(bytes->size());
    if (g_totalLimit > 0 && g_decodedBytes + size > g_totalLimit) {
      *refusal = SoundRefusal::PastTotal;
      return nullptr;
    }
    auto counted = std::make_shared<CountedFile>(bytes);
    source->bytes = Bytes(counted, counted->bytes.get());
  }
  *refusal = SoundRefusal::None;
  return source;
}

int64_t DecodedSoundBytes() { return g_decodedBytes; }

bool CountHeldSoundBytes(int64_t size) {
  if (g_totalLimit > 0 && g_decodedBytes + size > g_totalLimit) {
    g_lastRefusal = SoundRefusal::PastTotal;
    return false;
  }
  g_decodedBytes += size;
  g_lastRefusal = SoundRefusal::None;
  return true;
}

void GiveBackHeldSoundBytes(int64_t size) { g_decodedBytes -= size; }

void NoteSoundRefusal(SoundRefusal refusal) { g_lastRefusal = refusal; }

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

void SetDecodedSoundLimits(int64_t perSound, int64_t total) {
  Scope scope;
  Audio::g_perSoundLimit = std::max<int64_t>(perSound, 0);
  Audio::g_totalLimit = std::max<int64_t>(total, 0);
}

int64_t HeldSoundBytes() { return Audio::DecodedSoundBytes(); }

SoundRefusal LastSoundRefusal() {
  Scope scope;
  return Audio::g_lastRefusal;
}

double SoundVolumeGain(int32_t volume) {
  const double v = std::clamp(volume, 0, Audio::kMaxVolume) / static_cast<double>(Audio::kMaxVolume);
  // The gentle curve (older games) is linear in amplitude; the standard one
  // falls off as the square, closer to how loud a step sounds.
  return Audio::g_gentleCurve ? v : v * v;
}

Handle CreateSoundFromMemory(const void* bytes, int64_t size, int32_t maxPlays, int32_t) {
  Scope scope;
  Audio::g_lastRefusal = SoundRefusal::NotDecoded;
  if (!bytes || size <= 0 || !scope.ok()) return kNoHandle;
  const auto* first = static_cast<const uint8_t*>(bytes);
  auto copy = std::make_shared<const std::vector<uint8_t>>(first, first + size);
  auto source = Audio::MakeSource(copy, Audio::g_loadMode, Audio::g_ignoreLoopTags, &Audio::g_lastRefusal);
  if (!source) return kNoHandle;
  return Audio::RegisterSound(std::make_shared<Audio::SoundVoice>(source, maxPlays));
}

Handle DuplicateSound(Handle sound, int32_t) {
  Scope scope;
  auto original = FindSound(sound);
  if (!scope.ok() || !original) return kNoHandle;
  auto copy = std::make_shared<Audio::SoundVoice>(original->source(), original->maxPlays());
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
  const int64_t total = Audio::g_totalLimit;
  Audio::g_loadMode = SoundLoadMode::Compressed;
  // Opened to be asked about and released at once: counted while it lives,
  // never refused for what the game's sounds hold.
  Audio::g_totalLimit = 0;
  const Handle h = CreateSoundFromMemory(bytes.data(), size);
  Audio::g_loadMode = mode;
  Audio::g_totalLimit = total;
  return h;
}

bool StartSound(Handle sound, int32_t playType, int32_t fromStart) {
  {
    Scope scope;
    auto voice = FindSound(sound);
    if (!scope.ok() || !voice) return false;
    const int64_t from = fromStart != 0 ? 0 : voice->resumeFrame();
    const bool loop = playType == static_cast<int32_t>(PlayType::Loop);
    // A one-shot play from the start sounds beside the plays still going
    // (a repeated effect no longer cuts off the one before); a looped play
    // or a resume replaces them.
    if (!voice->Start(loop, from, !loop && fromStart != 0)) return false;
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
  voice->Service(true);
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
    voice->Start(voice->looping(), frame, false);
  } else {
    voice->SetResumeFrame(frame);
  }
  return true;
}

int32_t GetSoundPositionMs(Handle sound) {
  Scope scope;
  auto voice = FindSound(sound);
  if (!voice) return -1;
  voice->Service(true);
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
