// The sound of movies: test-made movies carrying a sine tone, mixed on the
// virtual clock through the loopback device; the tone follows the picture
// (start, halt, seek, speed, volume, the end, the release of the image), in
// every container the tests can encode, and is decoded ahead outside the
// audio lock.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/graphics.h"
#include "platform/host/headless.h"
#include "platform/movie.h"
#include "platform/movie/movie_audio.h"
#include "platform/sound.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/memory_game_files.h"
#include "tests/support/movie_writer.h"

namespace {

using audio_test::DecodesAhead;
using audio_test::FeedAndWatchDecodes;
using audio_test::MeasureHz;
using audio_test::Rms;
using moviefiles::Format;

constexpr int kToneHz = 440;
constexpr double kToneAmplitude = 0.5;
constexpr int kFps = 10;
constexpr int kFrames = 10;  // one second
// A mono tone reaches each of the two speakers at -3 dB (the centre pan of
// the mixer); the RMS of a sine is its peak over the square root of 2.
constexpr double kFullRms = kToneAmplitude * 32767.0 * 0.70710678 * 0.70710678;
// Below this the mix counts as silent (the loopback mix of nothing is 0).
constexpr double kSilentRms = 2.0;
// A stopped voice fades out over a few samples; measured past them.
constexpr size_t kFadeSamples = 128;

std::vector<uint8_t> ToneMovie(Format format, int fps = kFps, int frames = kFrames, int toneHz = kToneHz) {
  moviefiles::MovieSpec recipe;
  recipe.format = format;
  recipe.framesPerSecond = fps;
  recipe.keyframeInterval = 2;
  recipe.frameColors.assign(static_cast<size_t>(frames), 0x808080);
  recipe.toneHz = toneHz;
  recipe.toneAmplitude = kToneAmplitude;
  return moviefiles::SolidColorMovie(recipe);
}

class MovieSoundTest : public audio_test::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    memoryfiles::Install();
    rate_ = Platform::Headless::AudioSampleRate();
  }
  void TearDown() override {
    for (Platform::Handle h : loaded_) Platform::ReleaseHandle(h);
    memoryfiles::Uninstall();
    AudioTest::TearDown();
  }
  Platform::Handle Load(const std::string& name, std::vector<uint8_t> bytes) {
    EXPECT_FALSE(bytes.empty()) << "the encoder made no file";
    memoryfiles::AddFile(name, std::move(bytes));
    const Platform::Handle h = Platform::LoadImageFromFile(name);
    if (h != Platform::kNoHandle) loaded_.push_back(h);
    return h;
  }
  // Samples of the left channel in a window of a rendered block, in ms.
  size_t At(int ms) const { return static_cast<size_t>(int64_t{ms} * rate_ / 1000); }

  int rate_ = 0;
  std::vector<Platform::Handle> loaded_;
};

TEST_F(MovieSoundTest, ToneFollowsStartHaltAndTheEnd) {
  const Platform::Handle movie = Load("Movie/tone.avi", ToneMovie(Format::Mpeg4Avi));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  // Loaded halted: nothing sounds.
  EXPECT_LT(Rms(Render(0.2)), kSilentRms);

  ASSERT_EQ(Platform::StartMovie(movie), 0);
  std::vector<int16_t> heard = Render(0.3);
  EXPECT_NEAR(Rms(heard), kFullRms, kFullRms * 0.02);
  EXPECT_NEAR(MeasureHz(heard, rate_), kToneHz, 2.0);

  // Halted: silent at once, and the picture's position stays.
  ASSERT_EQ(Platform::HaltMovie(movie), 0);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 300);
  heard = Render(0.2);
  EXPECT_LT(Rms(heard, kFadeSamples), kSilentRms);

  // Started again it goes on from 300 ms; the movie ends at 1000 ms and so
  // does its sound.
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  heard = Render(0.9);
  EXPECT_NEAR(Rms(heard, 0, At(690)), kFullRms, kFullRms * 0.02);
  EXPECT_LT(Rms(heard, At(700) + kFadeSamples), kSilentRms);
  EXPECT_EQ(Platform::IsMoviePlaying(movie), 0);
}

TEST_F(MovieSoundTest, SeekPlacesTheSoundAtThePicture) {
  const Platform::Handle movie = Load("tone.avi", ToneMovie(Format::Mpeg4Avi));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  Render(0.1);
  // A seek while it plays: 200 ms are left, then the end.
  ASSERT_EQ(Platform::SeekMovieTo(movie, 800), 0);
  std::vector<int16_t> heard = Render(0.4);
  EXPECT_NEAR(Rms(heard, 0, At(195)), kFullRms, kFullRms * 0.02);
  EXPECT_LT(Rms(heard, At(200) + kFadeSamples), kSilentRms);
  // The sound lies where the picture is: the samples after a seek to 250 ms
  // are the tone's own samples of 250 ms on (phase and all).
  ASSERT_EQ(Platform::SeekMovieTo(movie, 250), 0);
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  heard = Render(0.1);
  ASSERT_GE(heard.size(), At(100));
  const double peak = kToneAmplitude * 32767.0 * 0.70710678;
  int far = 0;
  for (size_t i = 0; i < At(100); ++i) {
    const double t = 0.25 + static_cast<double>(i) / rate_;
    const double expected = peak * std::sin(2.0 * 3.141592653589793 * kToneHz * t);
    if (std::abs(heard[i] - expected) > peak * 0.03) ++far;
  }
  EXPECT_LT(far, 8) << "samples away from the tone at the picture's position";
}

TEST_F(MovieSoundTest, VolumeLevelsAndMasterAreDecibels) {
  const Platform::Handle movie = Load("tone.avi", ToneMovie(Format::Mpeg4Avi, kFps, 30));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  // Level = 10000 + hundredths of a decibel: 8000 is -20 dB (a tenth),
  // 9400 is -6 dB (about a half), 0 is silent.
  const struct {
    int level;
    double gain;
  } cases[] = {{10000, 1.0}, {9400, 0.50119}, {8000, 0.1}, {0, 0.0}, {10000, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    ASSERT_EQ(Platform::SetMovieVolumeLevel(c.level, movie), 0);
    const std::vector<int16_t> heard = Render(0.2);
    // OpenAL ramps a gain change over its first samples.
    const double rms = Rms(heard, At(20));
    if (c.gain == 0.0)
      EXPECT_LT(rms, kSilentRms);
    else
      EXPECT_NEAR(rms, kFullRms * c.gain, kFullRms * c.gain * 0.03 + 1.0);
  }
}

TEST_F(MovieSoundTest, SpeedPitchesTheSoundOrSilencesIt) {
  const Platform::Handle movie = Load("tone.avi", ToneMovie(Format::Mpeg4Avi, kFps, 30));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  Render(0.1);
  // Twice as fast: an octave up, and 200 ms of clock play 400 ms of movie.
  ASSERT_EQ(Platform::SetMovieSpeed(movie, 2.0), 0);
  std::vector<int16_t> heard = Render(0.2);
  EXPECT_NEAR(MeasureHz(heard, rate_, At(10)), 2 * kToneHz, 4.0);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 500);
  // Half speed: an octave down.
  ASSERT_EQ(Platform::SetMovieSpeed(movie, 0.5), 0);
  heard = Render(0.2);
  EXPECT_NEAR(MeasureHz(heard, rate_, At(10)), kToneHz / 2.0, 2.0);
  // Past 4x the picture runs on without its sound; back at 1x the sound
  // comes back where the picture is.
  ASSERT_EQ(Platform::SetMovieSpeed(movie, 8.0), 0);
  EXPECT_LT(Rms(Render(0.1), kFadeSamples), kSilentRms);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 1400);
  ASSERT_EQ(Platform::SetMovieSpeed(movie, 1.0), 0);
  heard = Render(0.2);
  EXPECT_NEAR(Rms(heard), kFullRms, kFullRms * 0.02);
  EXPECT_NEAR(MeasureHz(heard, rate_), kToneHz, 2.0);
}

TEST_F(MovieSoundTest, EveryContainersSoundPlays) {
  for (const moviefiles::ContainerCase& c : moviefiles::kOtherContainers) {
    SCOPED_TRACE(c.name);
    const Platform::Handle movie = Load(c.name, ToneMovie(c.format, c.fps, c.fps));
    ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
    ASSERT_EQ(Platform::StartMovie(movie), 0);
    // Lossy codecs: the tone's pitch exactly, its level within a few per cent
    // (their first milliseconds are the encoder's ramp-in).
    const std::vector<int16_t> heard = Render(0.6);
    EXPECT_NEAR(MeasureHz(heard, rate_, At(100), At(500)), kToneHz, 2.0);
    EXPECT_NEAR(Rms(heard, At(100), At(500)), kFullRms, kFullRms * 0.1);
    // Halted and seeked back, it plays from there again.
    Platform::HaltMovie(movie);
    EXPECT_LT(Rms(Render(0.1), kFadeSamples), kSilentRms);
    Platform::SeekMovieTo(movie, 100);
    Platform::StartMovie(movie);
    EXPECT_NEAR(Rms(Render(0.3), At(50)), kFullRms, kFullRms * 0.1);
    Platform::ReleaseHandle(movie);
    loaded_.clear();
  }
}

TEST_F(MovieSoundTest, ASoundLongerThanThePictureEndsWithIt) {
  // Half a second of picture, a whole second of tone.
  moviefiles::MovieSpec recipe;
  recipe.format = Format::Mpeg4Avi;
  recipe.framesPerSecond = kFps;
  recipe.frameColors.assign(5, 0x808080);
  recipe.toneHz = kToneHz;
  recipe.toneAmplitude = kToneAmplitude;
  recipe.toneMs = 1000;
  const Platform::Handle movie = Load("long.avi", moviefiles::SolidColorMovie(recipe));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  const std::vector<int16_t> heard = Render(0.8);
  EXPECT_NEAR(Rms(heard, 0, At(490)), kFullRms, kFullRms * 0.02);
  EXPECT_LT(Rms(heard, At(500) + kFadeSamples), kSilentRms);

  // Read on its own, the sound gives exactly the frames up to the picture's
  // end, from wherever it is read, and nothing after them.
  const int64_t length = rate_ / 2;
  const struct {
    int64_t from, ask, got;
  } reads[] = {{0, length + 4000, length}, {length - 100, 4000, 100}, {length - 1, 1, 1}, {length, 4000, 0}};
  for (const auto& r : reads) {
    SCOPED_TRACE(testing::Message() << "from " << r.from << " asking " << r.ask);
    auto sound = Platform::Internal::MovieAudioDecoder::Open("long.avi", rate_, length);
    ASSERT_TRUE(sound);
    ASSERT_TRUE(sound->Seek(r.from));
    std::vector<int16_t> out(static_cast<size_t>(r.ask) * 2);
    int64_t got = 0;
    for (int64_t n; got < r.ask && (n = sound->Read(out.data() + got * 2, r.ask - got)) > 0;) got += n;
    EXPECT_EQ(got, r.got);
    if (r.got > 1) EXPECT_GT(Rms(out, 0, static_cast<size_t>(r.got) * 2), kFullRms * 0.5);
    EXPECT_EQ(sound->Read(out.data(), r.ask), 0);
  }
}

TEST_F(MovieSoundTest, ReleasedMovieAndSilentMovieAreSilent) {
  // The end of the picture: its image released, its sound stops.
  const Platform::Handle movie = Load("tone.avi", ToneMovie(Format::Mpeg4Avi));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  EXPECT_GT(Rms(Render(0.1)), kFullRms * 0.9);
  Platform::ReleaseHandle(movie);
  loaded_.clear();
  EXPECT_LT(Rms(Render(0.2), kFadeSamples), kSilentRms);

  // A movie without a sound stream plays as before, silently.
  const Platform::Handle mute = Load("mute.avi", ToneMovie(Format::Mpeg4Avi, kFps, kFrames, 0));
  ASSERT_NE(mute, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  ASSERT_EQ(Platform::StartMovie(mute), 0);
  EXPECT_LT(Rms(Render(0.3)), kSilentRms);
  EXPECT_EQ(Platform::GetMoviePositionMs(mute), 300);
}

TEST_F(MovieSoundTest, DecodesAheadOutsideTheAudioLock) {
  const Platform::Handle movie = Load("tone.avi", ToneMovie(Format::Mpeg4Avi, kFps, 30));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  const DecodesAhead seen = FeedAndWatchDecodes();
  EXPECT_GT(seen.decoded, 0) << "the feeder decoded the movie's sound ahead";
  EXPECT_EQ(seen.lockFree, seen.decoded) << "and never under the lock";
  const std::vector<int16_t> heard = Render(0.2);
  EXPECT_NEAR(MeasureHz(heard, rate_), kToneHz, 2.0) << "what it decoded is what plays";
}

TEST_F(MovieSoundTest, FeedingThreadAndMovieCallsRunTogether) {
  // The feeding thread of a real device decodes while the main thread
  // seeks, halts and releases the movie: every play's decoder is its own,
  // and a play that ends while being decoded is let go by the last holder.
  // A loose file, read by both threads through the program's own file
  // operations (the in-memory files of the tests serve one thread only).
  memoryfiles::Uninstall();
  const std::string name = "movie_sound_test_tone.avi";
  const std::vector<uint8_t> bytes = ToneMovie(Format::Mpeg4Avi, kFps, 30);
  ASSERT_FALSE(bytes.empty());
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const Platform::Handle movie = Platform::LoadImageFromFile(name);
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    while (!stop) Platform::Audio::FeedOnce();
  });
  for (int i = 0; i < 60; ++i) {
    Platform::StartMovie(movie);
    Platform::SeekMovieTo(movie, (i * 370) % 3000);
    if (i % 3 == 0) Platform::SetMovieSpeed(movie, 0.5 + (i % 5));
    if (i % 4 == 0) Platform::HaltMovie(movie);
    Platform::SetMovieVolumeLevel(i * 150, movie);
    Platform::Headless::AdvanceMicroseconds(7000);
  }
  Platform::ReleaseHandle(movie);
  stop = true;
  feeder.join();
  std::filesystem::remove(name);
  Platform::Headless::TakeRenderedAudio();  // what played before the release
  EXPECT_LT(Rms(Render(0.1), kFadeSamples), kSilentRms);
}

}  // namespace
