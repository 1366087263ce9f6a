// Shared set-up of the audio tests: a clean headless platform whose mixed
// output is kept, and measures of the rendered PCM (tone pitch, loudness).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/host/headless.h"
#include "platform/sound.h"

namespace audio_test {

// The rate the headless mixer renders at, in samples per second.
inline constexpr int kRate = 44100;

// How often the feeder decoded ahead, and how often another thread could
// take the audio lock meanwhile (every time when it decodes outside it).
struct DecodesAhead {
  int decoded = 0;
  int lockFree = 0;
};

// Feeds the mixer `passes` times, 20 ms of clock apart, watching each
// decode ahead.
inline DecodesAhead FeedAndWatchDecodes(int passes = 20) {
  DecodesAhead seen;
  Platform::Audio::SetDecodeAheadObserver([&] {
    ++seen.decoded;
    std::atomic<bool> took{false};
    std::thread other([&] {
      if (Platform::Audio::Lock().try_lock()) {
        took = true;
        Platform::Audio::Lock().unlock();
      }
    });
    other.join();
    if (took) ++seen.lockFree;
  });
  for (int pass = 0; pass < passes; ++pass) {
    Platform::Headless::AdvanceMicroseconds(20000);
    Platform::Audio::FeedOnce();
  }
  Platform::Audio::SetDecodeAheadObserver(nullptr);
  return seen;
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("RUNNER_HEADLESS", "1", 1);
    Platform::Headless::Reset();
    Platform::ReleaseAllSounds();
    Platform::SetGentleVolumeCurve(0);
    Platform::SetIgnoreLoopTags(0);
    Platform::SetSoundLoadMode(0);
    Platform::Headless::KeepRenderedAudio(true);
  }
  void TearDown() override {
    Platform::ReleaseAllSounds();
    Platform::Headless::KeepRenderedAudio(false);
    Platform::Headless::Reset();
  }
  // Advances the virtual clock and returns the left channel of what was
  // mixed meanwhile.
  static std::vector<int16_t> Render(double seconds) {
    Platform::Headless::AdvanceMicroseconds(static_cast<int64_t>(seconds * 1e6));
    std::vector<int16_t> stereo = Platform::Headless::TakeRenderedAudio();
    std::vector<int16_t> left;
    for (size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
    return left;
  }
};

// Pitch of a tone from its upward zero crossings.
inline double MeasureHz(const std::vector<int16_t>& samples, int rate, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, samples.size());
  if (to <= from + 1) return 0.0;
  size_t first = 0, last = 0;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

// Fundamental of any periodic sound (zero crossings count overtones too):
// the shortest lag whose autocorrelation comes near the best one.
inline double MeasureFundamentalHz(const std::vector<int16_t>& samples, int rate, size_t from, size_t length) {
  const size_t minLag = static_cast<size_t>(rate / 2000), maxLag = static_cast<size_t>(rate / 50);
  if (samples.size() < from + length + maxLag) return 0.0;
  std::vector<double> score(maxLag + 1, 0.0);
  double best = 0.0;
  for (size_t lag = minLag; lag <= maxLag; ++lag) {
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i) sum += static_cast<double>(samples[i]) * samples[i + lag];
    score[lag] = sum;
    best = std::max(best, sum);
  }
  for (size_t lag = minLag + 1; lag < maxLag; ++lag)
    if (score[lag] >= 0.9 * best && score[lag] >= score[lag - 1] && score[lag] >= score[lag + 1])
      return static_cast<double>(rate) / static_cast<double>(lag);
  return 0.0;
}

inline double Rms(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, samples.size());
  if (to <= from) return 0.0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace audio_test
