// The OpenAL Soft mixer. With a window it plays on the default output device
// and a feeding thread keeps the streamed voices queued. Headless runs, and
// machines without an output device, mix into a loopback device instead,
// rendered up to the platform clock whenever a sound operation runs: the
// voices are fed between slices, so what plays depends on the clock alone
// and a headless run is repeatable to the sample.
#include "platform/audio/mixer.h"

#include <fcntl.h>
#include <unistd.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/host/host_state.h"
#include "platform/notices.h"
#include "platform/timing.h"

namespace Platform::Audio {

namespace {

constexpr int kLoopbackRate = 44100;
// The loopback mix is rendered as floats and rounded to 16 bits here: 16-bit
// output from OpenAL is dithered with noise that differs from run to run.
constexpr float kFullScale = 32767.0f;
// Frames rendered between two feedings of the voices (about 12 ms).
constexpr int kSliceFrames = 512;
// How often the feeding thread runs.
constexpr auto kFeedInterval = std::chrono::milliseconds(10);
// A silent mix on the real clock never renders more than this in one go
// (after a stall the clock jumps ahead instead).
constexpr int64_t kMaxSilentCatchUpFrames = kLoopbackRate;

struct Mixer {
  bool tried = false;
  bool open = false;
  bool loopback = false;  // rendered by CatchUp
  bool device = false;    // a real output device
  ALCdevice* alcDevice = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  int rate = kLoopbackRate;
  // Loopback: sample frames rendered so far, and the clock they stand for.
  int64_t renderedFrames = 0;
  int64_t clockBaseMicroseconds = 0;
  int64_t lastClockMicroseconds = 0;
  // The voices in the order they were made; a removed voice leaves an
  // empty place until more than half the places are empty (a removal that
  // closed the gap at once took a time that grew with the list, and the
  // end of a game holding many voices took seconds).
  std::vector<Voice*> voices;
  size_t emptyPlaces = 0;
  bool keepOutput = false;
  std::vector<int16_t> output;
  std::vector<float> slice;
  std::thread feeder;
  std::atomic<bool> stopFeeder{false};
};

// Never destroyed: sounds released by static destructors still reach it.
Mixer& TheMixer() {
  static Mixer* mixer = new Mixer();
  return *mixer;
}

// At exit: the feeding thread ends and the device closes (sounds released
// later by static destructors find no context and do nothing).
void CloseMixer() {
  Mixer& m = TheMixer();
  m.stopFeeder = true;
  if (m.feeder.joinable()) m.feeder.join();
  std::lock_guard<std::recursive_mutex> guard(Lock());
  alcMakeContextCurrent(nullptr);
  if (m.context) alcDestroyContext(m.context);
  if (m.alcDevice) alcCloseDevice(m.alcDevice);
  m.context = nullptr;
  m.alcDevice = nullptr;
  m.open = false;
}

bool OpenLoopback(Mixer& m) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
  auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  m.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoopback || !m.renderSamples) return false;
  m.alcDevice = openLoopback(nullptr);
  if (!m.alcDevice) return false;
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, kLoopbackRate, 0};
  m.context = alcCreateContext(m.alcDevice, attributes);
  if (!m.context) {
    alcCloseDevice(m.alcDevice);
    m.alcDevice = nullptr;
    return false;
  }
  m.rate = kLoopbackRate;
  m.loopback = true;
  m.slice.resize(static_cast<size_t>(kSliceFrames * kStereo));
  return true;
}

ALCdevice* OpenDeviceQuietly() {
  std::fflush(stderr);
  const int kept = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (kept >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  ALCdevice* device = alcOpenDevice(nullptr);
  if (kept >= 0 && null >= 0) {
    std::fflush(stderr);
    dup2(kept, STDERR_FILENO);
  }
  if (null >= 0) close(null);
  if (kept >= 0) close(kept);
  return device;
}

bool OpenDevice(Mixer& m) {
  m.alcDevice = static_cast<ALCdevice*>(OpenOutputDevice());
  if (!m.alcDevice) return false;
  m.context = alcCreateContext(m.alcDevice, nullptr);
  if (!m.context) {
    alcCloseDevice(m.alcDevice);
    m.alcDevice = nullptr;
    return false;
  }
  ALCint rate = 0;
  alcGetIntegerv(m.alcDevice, ALC_FREQUENCY, 1, &rate);
  m.rate = rate > 0 ? rate : kLoopbackRate;
  m.device = true;
  return true;
}

void RenderSlices(Mixer& m, int64_t frames) {
  while (frames > 0) {
    for (size_t i = 0; i < m.voices.size(); ++i)
      if (m.voices[i]) m.voices[i]->Service(true);
    const int n = static_cast<int>(std::min<int64_t>(frames, kSliceFrames));
    m.renderSamples(m.alcDevice, m.slice.data(), n);
    if (m.keepOutput)
      for (int i = 0; i < n * kStereo; ++i)
        m.output.push_back(static_cast<int16_t>(std::lround(std::clamp(m.slice[static_cast<size_t>(i)], -1.0f, 1.0f) * kFullScale)));
    m.renderedFrames += n;
    frames -= n;
  }
}

std::function<void()>& DecodeAheadObserver() {
  static auto* observer = new std::function<void()>();
  return *observer;
}

void FeedLoop() {
  Mixer& m = TheMixer();
  while (!m.stopFeeder) {
    FeedOnce();
    std::this_thread::sleep_for(kFeedInterval);
  }
}

}  // namespace

void* OpenOutputDevice() {
  ALCdevice* device = OpenDeviceQuietly();
  if (!device) SayNotice(Notice::NoAudioDevice);
  return device;
}

std::recursive_mutex& Lock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

bool EnsureOpen() {
  Mixer& m = TheMixer();
  if (m.tried) return m.open;
  m.tried = true;
  const bool headless = Host::IsHeadless();
  // Where no output device opens the game runs silently: the same mix goes
  // to a loopback device that nobody hears.
  m.open = (!headless && OpenDevice(m)) || OpenLoopback(m);
  if (!m.open) return false;
  alcMakeContextCurrent(m.context);
  m.clockBaseMicroseconds = m.lastClockMicroseconds = ReadMicroseconds();
  if (!headless) m.feeder = std::thread(FeedLoop);
  std::atexit(CloseMixer);
  return true;
}

bool IsOpen() { return TheMixer().open; }

void CatchUp() {
  Mixer& m = TheMixer();
  if (!m.open || !m.loopback) return;
  const int64_t now = ReadMicroseconds();
  if (now < m.lastClockMicroseconds) {
    // The virtual clock was set back (a new headless run in the same process).
    m.clockBaseMicroseconds = now;
    m.renderedFrames = 0;
  }
  m.lastClockMicroseconds = now;
  const int64_t target = (now - m.clockBaseMicroseconds) * m.rate / 1'000'000;
  int64_t due = target - m.renderedFrames;
  if (!Host::IsHeadless() && due > kMaxSilentCatchUpFrames) {
    m.renderedFrames = target - kMaxSilentCatchUpFrames;
    due = kMaxSilentCatchUpFrames;
  }
  if (due > 0) RenderSlices(m, due);
}

void FeedOnce() {
  Mixer& m = TheMixer();
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!m.open) return;
    for (size_t i = 0; i < m.voices.size(); ++i)
      if (m.voices[i]) m.voices[i]->GatherDecodeWork(&work);
  }
  // Decoding a streamed file takes time: it used to run under the lock,
  // and every sound call of the main thread waited for it.
  for (auto& step : work) step();
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (m.device) {
    for (size_t i = 0; i < m.voices.size(); ++i)
      if (m.voices[i]) m.voices[i]->Service(false);
  } else {
    CatchUp();
  }
}

void SetDecodeAheadObserver(std::function<void()> observer) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  DecodeAheadObserver() = std::move(observer);
}

void NoteDecodedAhead() {
  // Set and cleared by tests while no feeding thread runs.
  if (DecodeAheadObserver()) DecodeAheadObserver()();
}

bool HasDevice() { return TheMixer().device; }
int OutputRate() { return TheMixer().rate; }

void AddVoice(Voice* voice) {
  Mixer& m = TheMixer();
  voice->mixerSlot = m.voices.size();
  m.voices.push_back(voice);
}

void RemoveVoice(Voice* voice) {
  Mixer& m = TheMixer();
  if (voice->mixerSlot >= m.voices.size() || m.voices[voice->mixerSlot] != voice) return;
  m.voices[voice->mixerSlot] = nullptr;
  if (++m.emptyPlaces * 2 <= m.voices.size()) return;
  size_t kept = 0;
  for (Voice* v : m.voices) {
    if (!v) continue;
    v->mixerSlot = kept;
    m.voices[kept++] = v;
  }
  m.voices.resize(kept);
  m.emptyPlaces = 0;
}

void KeepOutput(bool keep) {
  Mixer& m = TheMixer();
  m.keepOutput = keep;
  m.output.clear();
}

std::vector<int16_t> TakeOutput() {
  Mixer& m = TheMixer();
  std::vector<int16_t> taken;
  taken.swap(m.output);
  return taken;
}

}  // namespace Platform::Audio
