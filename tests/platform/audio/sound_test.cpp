// Sounds through the loopback mixer: decoding, plays that end or loop (the
// tagged loop region included), volume, frequency, positions, duplicates.
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <AL/alc.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "platform/audio/mixer.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/named_notices.h"
#include "tests/support/sound_file_writer.h"

namespace {

using audio_test::AudioTest;
using audio_test::DecodesAhead;
using audio_test::FeedAndWatchDecodes;
using audio_test::kRate;
using audio_test::MeasureHz;
using audio_test::Rms;
using soundfiles::Pcm16;


Platform::Handle Make(const std::vector<uint8_t>& bytes) {
  return Platform::CreateSoundFromMemory(bytes.data(), static_cast<int64_t>(bytes.size()));
}

TEST_F(AudioTest, DecodesWaveAndOggAndRefusesOtherBytes) {
  const Pcm16 tone = soundfiles::Tone(22050, 2, 440, 0.5);
  for (int mode : {0, 2}) {
    Platform::SetSoundLoadMode(mode);
    const Platform::Handle wave = Make(soundfiles::WaveFile(tone));
    const Platform::Handle ogg = Make(soundfiles::OggVorbisFile(tone));
    ASSERT_GT(wave, 0);
    ASSERT_GT(ogg, 0);
    EXPECT_EQ(Platform::GetSoundLengthMs(wave), 500);
    EXPECT_EQ(Platform::GetSoundLengthMs(ogg), 500);
    EXPECT_EQ(Platform::GetSoundFrequency(wave), 22050);
    EXPECT_EQ(Platform::GetSoundFrequency(ogg), 22050);
  }
  const std::vector<uint8_t> junk = {'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(Make(junk), Platform::kNoHandle);
  // Files shorter than any signature: the start of one is not enough.
  for (const std::vector<uint8_t>& stub : {std::vector<uint8_t>{'R', 'I', 'F'}, std::vector<uint8_t>{'O', 'g'},
                                           std::vector<uint8_t>{'f'}})
    EXPECT_EQ(Make(stub), Platform::kNoHandle) << stub.size();
  EXPECT_EQ(Platform::CreateSoundFromMemory(nullptr, 0), Platform::kNoHandle);
  // Bad handles are answered, never trapped on.
  for (Platform::Handle h : {0, -1, 99999}) {
    EXPECT_EQ(Platform::IsSoundPlaying(h), -1);
    EXPECT_FALSE(Platform::HaltSound(h));
    EXPECT_FALSE(Platform::StartSound(h, 1, 1));
    EXPECT_FALSE(Platform::SetLoopStartMs(100, h));
  }
}

// FLAC may leave its length unknown, and a damaged header may state any
// length: the sound is decoded to its real end either way, in both load
// modes (an effect's decoding once reserved the stated length and aborted).
TEST_F(AudioTest, FlacOfUnknownOrFalseLengthDecodesToItsRealEnd) {
  const Pcm16 tone = soundfiles::Tone(22050, 2, 440, 0.5);
  const struct {
    const char* name;
    uint64_t statedFrames;
  } cases[] = {{"stated", 11025}, {"unknown", 0}, {"huge", (uint64_t{1} << 36) - 1}, {"past the size", 1u << 30}};
  for (const auto& c : cases) {
    std::vector<uint8_t> flac = soundfiles::FlacFile(tone);
    ASSERT_FALSE(flac.empty());
    soundfiles::SetFlacTotalFrames(flac, c.statedFrames);
    for (int mode : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      Platform::SetSoundLoadMode(mode);
      const Platform::Handle h = Make(flac);
      ASSERT_GT(h, 0);
      EXPECT_EQ(Platform::GetSoundLengthMs(h), 500);
      ASSERT_TRUE(Platform::StartSound(h, 1, 1));
      const std::vector<int16_t> heard = Render(0.4);
      EXPECT_NEAR(MeasureHz(heard, kRate), 440.0, 5.0);
      Render(0.3);
      EXPECT_EQ(Platform::IsSoundPlaying(h), 0);
      Platform::ReleaseHandle(h);
    }
  }
}

TEST_F(AudioTest, BackgroundPlayIsHeardAndEnds) {
  const Platform::Handle h = Make(soundfiles::WaveFile(soundfiles::Tone(kRate, 1, 440, 0.5)));
  ASSERT_TRUE(Platform::StartSound(h, 1, 1));
  EXPECT_EQ(Platform::IsSoundPlaying(h), 1);
  const std::vector<int16_t> heard = Render(0.3);
  EXPECT_NEAR(MeasureHz(heard, kRate), 440.0, 4.0);
  EXPECT_GT(Rms(heard), 2000.0);
  EXPECT_EQ(Platform::IsSoundPlaying(h), 1);
  Render(0.3);
  EXPECT_EQ(Platform::IsSoundPlaying(h), 0);
  EXPECT_LT(Rms(Render(0.1)), 1.0);
}

TEST_F(AudioTest, LoopedOggPlaysItsTaggedRegion) {
  // Intro 440 Hz, loop region 880 Hz (tagged), tail 1760 Hz: once the intro is
  // over only the loop region may be heard.
  Pcm16 pcm = soundfiles::Tone(kRate, 2, 440, 0.5);
  soundfiles::AppendTone(pcm, 880, 0.5);
  soundfiles::AppendTone(pcm, 1760, 0.5);
  Platform::SetSoundLoadMode(2);
  const Platform::Handle h =
      Make(soundfiles::OggVorbisFile(pcm, {"LOOPSTART=22050", "LOOPLENGTH=22050", "TITLE=loop"}));
  ASSERT_GT(h, 0);
  ASSERT_TRUE(Platform::StartSound(h, 3, 1));
  const std::vector<int16_t> heard = Render(3.0);
  EXPECT_NEAR(MeasureHz(heard, kRate, 1000, 20000), 440.0, 5.0);
  for (double at = 0.6; at < 2.9; at += 0.2) {
    const auto from = static_cast<size_t>(at * kRate);
    EXPECT_NEAR(MeasureHz(heard, kRate, from, from + kRate / 10), 880.0, 10.0) << "at " << at << " s";
  }
  EXPECT_EQ(Platform::IsSoundPlaying(h), 1);
  // The position stays within the loop region.
  const int32_t position = Platform::GetSoundPositionMs(h);
  EXPECT_GE(position, 500);
  EXPECT_LT(position, 1000);

  // Tags ignored: the whole file loops, the tail is heard.
  Platform::SetIgnoreLoopTags(1);
  const Platform::Handle plain =
      Make(soundfiles::OggVorbisFile(pcm, {"LOOPSTART=22050", "LOOPLENGTH=22050"}));
  Platform::HaltSound(h);
  Platform::StartSound(plain, 3, 1);
  const std::vector<int16_t> whole = Render(2.0);
  EXPECT_NEAR(MeasureHz(whole, kRate, static_cast<size_t>(1.1 * kRate), static_cast<size_t>(1.4 * kRate)), 1760.0,
              20.0);
  EXPECT_NEAR(MeasureHz(whole, kRate, static_cast<size_t>(1.6 * kRate), static_cast<size_t>(1.9 * kRate)), 440.0,
              5.0);
}

TEST_F(AudioTest, LoopStartSetByTheCallerForgetsTheTaggedEnd) {
  Pcm16 pcm = soundfiles::Tone(kRate, 1, 440, 0.5);
  soundfiles::AppendTone(pcm, 880, 0.5);
  soundfiles::AppendTone(pcm, 1760, 0.5);
  const Platform::Handle h = Make(soundfiles::OggVorbisFile(pcm, {"LOOPSTART=22050", "LOOPLENGTH=22050"}));
  Platform::SetLoopStartMs(1000, h);
  Platform::StartSound(h, 3, 1);
  const std::vector<int16_t> heard = Render(2.5);
  // 0..0.5 intro, 0.5..1.0 middle, 1.0..1.5 tail, then the tail again.
  EXPECT_NEAR(MeasureHz(heard, kRate, static_cast<size_t>(0.6 * kRate), static_cast<size_t>(0.9 * kRate)), 880.0,
              10.0);
  EXPECT_NEAR(MeasureHz(heard, kRate, static_cast<size_t>(1.6 * kRate), static_cast<size_t>(2.4 * kRate)), 1760.0,
              20.0);
  // Sample-exact region: start and end both set.
  Platform::SetLoopStartSample(0, h);
  Platform::SetLoopEndSample(22050, h);
  Platform::StartSound(h, 3, 1);
  const std::vector<int16_t> first = Render(2.0);
  EXPECT_NEAR(MeasureHz(first, kRate, static_cast<size_t>(0.6 * kRate), static_cast<size_t>(1.9 * kRate)), 440.0,
              5.0);
}

// A loop region that does not fit the file is made one that does: a start
// past the end once looped a single frame, a near-silent voice that cost many
// times the work of the whole file.
TEST_F(AudioTest, LoopRegionOutsideTheFileIsMadeValid) {
  Pcm16 pcm = soundfiles::Tone(kRate, 1, 440, 0.5);
  soundfiles::AppendTone(pcm, 880, 0.5);  // one second
  const struct {
    const char* name;
    int64_t start, end;
    double heardAfterOneSecond;
  } cases[] = {
      {"start past the end", 5 * kRate, 0, 440.0},
      {"start past the file, end inside", 2 * kRate, kRate / 4, 440.0},
      {"end before the start", kRate * 3 / 4, kRate / 4, 880.0},
      {"end past the file", kRate * 3 / 4, 10 * kRate, 880.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Platform::Handle h = Make(soundfiles::WaveFile(pcm));
    Platform::SetLoopStartSample(c.start, h);
    Platform::SetLoopEndSample(c.end, h);
    ASSERT_TRUE(Platform::StartSound(h, 3, 1));
    const std::vector<int16_t> heard = Render(1.5);
    const auto from = static_cast<size_t>(1.1 * kRate);
    EXPECT_NEAR(MeasureHz(heard, kRate, from, from + kRate / 8), c.heardAfterOneSecond, 10.0);
    EXPECT_GT(Rms(heard, from, from + kRate / 8), 2000.0);
    Platform::ReleaseHandle(h);
  }
}

TEST_F(AudioTest, VolumeScalesTheSamplesAlongTheCurve) {
  const Platform::Handle h = Make(soundfiles::WaveFile(soundfiles::Tone(kRate, 2, 440, 5.0, 0.8)));
  Platform::StartSound(h, 1, 1);
  const double full = Rms(Render(0.5), 2000);
  for (int gentle : {0, 1}) {
    Platform::SetGentleVolumeCurve(gentle);
    Platform::SetSoundVolume(128, h);
    const double half = Rms(Render(0.5), 2000);
    EXPECT_NEAR(half / full, Platform::SoundVolumeGain(128), 0.01) << "gentle " << gentle;
  }
  EXPECT_NEAR(Platform::SoundVolumeGain(128), 128.0 / 255.0, 1e-9);
  Platform::SetGentleVolumeCurve(0);
  EXPECT_NEAR(Platform::SoundVolumeGain(128), (128.0 / 255.0) * (128.0 / 255.0), 1e-9);
  EXPECT_EQ(Platform::SoundVolumeGain(300), 1.0);
  Platform::SetSoundVolume(0, h);
  EXPECT_LT(Rms(Render(0.3), 2000), 1.0);
}

// A file of more than two channels plays its first two, sample for sample:
// the first two channels here alternate in step at the highest frequency
// (a sample out of step would flip the sign), the others hold loud
// constants that must not be heard.
TEST_F(AudioTest, FilesOfMoreChannelsPlayTheirFirstTwoInStep) {
  Pcm16 pcm;
  pcm.rate = kRate;
  pcm.channels = 4;
  for (int f = 0; f < kRate / 2; ++f) {
    const int16_t v = f % 2 ? -7000 : 7000;
    pcm.samples.insert(pcm.samples.end(), {v, v, 20000, -20000});
  }
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    Platform::SetSoundLoadMode(mode);
    const Platform::Handle h = Make(soundfiles::WaveFile(pcm));
    ASSERT_GT(h, 0);
    Platform::Headless::TakeRenderedAudio();
    Platform::StartSound(h, 1, 1);
    Platform::Headless::AdvanceMicroseconds(300000);
    const std::vector<int16_t> stereo = Platform::Headless::TakeRenderedAudio();
    ASSERT_GT(stereo.size(), 2u * 4000);
    int inStep = 0, loud = 0;
    for (size_t i = 2 * 1000; i < 2 * 4000; i += 2) {
      inStep += stereo[i] == stereo[i + 1];
      loud += std::abs(stereo[i]) > 3000;
    }
    EXPECT_EQ(inStep, 3000);
    EXPECT_EQ(loud, 3000);
    Platform::ReleaseHandle(h);
  }
}

TEST_F(AudioTest, FrequencyChangesThePitch) {
  const Platform::Handle h = Make(soundfiles::WaveFile(soundfiles::Tone(kRate, 1, 440, 5.0)));
  Platform::StartSound(h, 1, 1);
  EXPECT_NEAR(MeasureHz(Render(0.3), kRate), 440.0, 4.0);
  Platform::SetSoundFrequency(kRate * 3 / 2, h);
  EXPECT_EQ(Platform::GetSoundFrequency(h), kRate * 3 / 2);
  EXPECT_NEAR(MeasureHz(Render(0.3), kRate, 1000), 660.0, 6.0);
  Platform::SetSoundFrequency(-1, h);
  EXPECT_EQ(Platform::GetSoundFrequency(h), kRate);
  EXPECT_NEAR(MeasureHz(Render(0.3), kRate, 1000), 440.0, 4.0);
}

TEST_F(AudioTest, PositionsHaltResumeAndDuplicates) {
  Pcm16 pcm = soundfiles::Tone(kRate, 1, 440, 1.0);
  soundfiles::AppendTone(pcm, 880, 1.0);
  const Platform::Handle h = Make(soundfiles::WaveFile(pcm));
  Platform::SetSoundPositionMs(1200, h);
  Platform::StartSound(h, 1, 0);
  EXPECT_NEAR(MeasureHz(Render(0.3), kRate), 880.0, 8.0);
  const int32_t at = Platform::GetSoundPositionMs(h);
  EXPECT_NEAR(at, 1500, 15);
  Platform::HaltSound(h);
  EXPECT_EQ(Platform::IsSoundPlaying(h), 0);
  EXPECT_LT(Rms(Render(0.2)), 1.0);
  EXPECT_NEAR(Platform::GetSoundPositionMs(h), at, 15);
  Platform::StartSound(h, 1, 0);  // resumes
  Render(0.2);
  EXPECT_NEAR(Platform::GetSoundPositionMs(h), at + 200, 15);
  Platform::HaltSound(h);
  Platform::StartSound(h, 1, 1);  // from the start
  EXPECT_NEAR(MeasureHz(Render(0.3), kRate), 440.0, 4.0);
  Platform::HaltSound(h);

  // A duplicate plays the same data on its own; releasing the original
  // leaves it playing.
  const Platform::Handle copy = Platform::DuplicateSound(h, 1);
  ASSERT_GT(copy, 0);
  Platform::StartSound(copy, 1, 1);
  Platform::ReleaseHandle(h);
  EXPECT_NEAR(MeasureHz(Render(0.3), kRate), 440.0, 4.0);
  EXPECT_EQ(Platform::IsSoundPlaying(copy), 1);
  Platform::ReleaseAllSounds();
  EXPECT_EQ(Platform::IsSoundPlaying(copy), -1);
}

// Copies of a sound made and ended in an order of their own, as a game's
// tagged effects are: the mixer keeps its voices with empty places that it
// closes now and then, and every voice left, or made after, is still fed to
// the end of its sound (a voice the mixer lost would fall silent after its
// first buffers).
TEST_F(AudioTest, VoicesLeftAfterManyCopiesEndedAreStillFed) {
  const Platform::Handle h = Make(soundfiles::WaveFile(soundfiles::Tone(kRate, 1, 440, 1.5)));
  ASSERT_GT(h, 0);
  std::vector<Platform::Handle> copies;
  for (int i = 0; i < 300; ++i) copies.push_back(Platform::DuplicateSound(h, 1));
  const Platform::Handle kept = copies[150];
  std::vector<Platform::Handle> ending;
  for (Platform::Handle copy : copies)
    if (copy != kept) ending.push_back(copy);
  std::mt19937 order(1);
  std::shuffle(ending.begin(), ending.end(), order);
  for (Platform::Handle copy : ending) ASSERT_TRUE(Platform::ReleaseHandle(copy));
  const Platform::Handle late = Platform::DuplicateSound(h, 1);
  ASSERT_GT(late, 0);
  for (Platform::Handle voice : {h, kept, late}) {
    SCOPED_TRACE(voice);
    ASSERT_TRUE(Platform::StartSound(voice, 1, 1));
    const std::vector<int16_t> heard = Render(1.4);
    EXPECT_GT(Rms(heard, static_cast<size_t>(kRate * 1.2)), 1000.0) << "fed to its end";
    EXPECT_NEAR(MeasureHz(heard, kRate, static_cast<size_t>(kRate * 1.2)), 440.0, 6.0);
    Platform::HaltSound(voice);
  }
}

// A play whose buffers have all played but that was not yet reaped (the end
// of a one-shot sound within the last mixed slice) stands at its end: a halt
// keeps the end, not the start of the last buffer (nor 0), and the resume
// then plays the whole sound from its start again instead of a blip of its
// tail.
TEST_F(AudioTest, APlayThatRanOutStandsAtItsEndUntilItIsReaped) {
  constexpr int kFrames = 4410;  // 100 ms: one buffer and part of a second
  const Platform::Handle h = Make(soundfiles::WaveFile(soundfiles::Tone(kRate, 1, 440, 0.1)));
  ASSERT_EQ(Platform::GetSoundLengthMs(h), 100);
  // Mixed up to a little past the end: the buffers all played, and no
  // service has come since.
  for (const int mixed : {kFrames + 10, kFrames + 90}) {
    SCOPED_TRACE(mixed);
    Platform::Headless::Reset();
    Platform::Headless::KeepRenderedAudio(true);
    ASSERT_TRUE(Platform::StartSound(h, 1, 1));
    Platform::Headless::AdvanceMicroseconds(int64_t{mixed} * 1'000'000 / kRate + 1);
    const std::vector<int16_t> first = Platform::Headless::TakeRenderedAudio();
    ASSERT_GE(first.size(), static_cast<size_t>(2 * kFrames));
    Platform::HaltSound(h);
    EXPECT_EQ(Platform::GetSoundPositionMs(h), 100) << "halted at the end";
    // Resumed at the end: the sound starts over and is heard whole.
    ASSERT_TRUE(Platform::StartSound(h, 1, 0));
    const std::vector<int16_t> again = Render(0.2);
    const auto part = [&again](double from, double to) {
      return std::vector<int16_t>(again.begin() + static_cast<std::ptrdiff_t>(from * kRate),
                                  again.begin() + static_cast<std::ptrdiff_t>(to * kRate));
    };
    EXPECT_GT(Rms(part(0.02, 0.09)), 1000.0) << "heard through, not a blip of the tail";
    EXPECT_NEAR(MeasureHz(part(0.0, 0.09), kRate), 440.0, 10.0);
    EXPECT_LT(Rms(part(0.11, 0.2)), 1.0);
    // Played out and reaped: a finished sound stands at its start.
    EXPECT_EQ(Platform::IsSoundPlaying(h), 0);
    EXPECT_EQ(Platform::GetSoundPositionMs(h), 0);
  }
}

// Each play takes an OpenAL source only while it sounds: far more sounds
// than the mixer has sources still play one by one, and a play that finds
// no source left fails at once instead of reporting "playing" for ever.
TEST_F(AudioTest, SourcesAreTakenPerPlaySoManyLoadedSoundsStillPlay) {
  constexpr int kSounds = 600;  // past the mixer's 256 sources
  const std::vector<uint8_t> file = soundfiles::WaveFile(soundfiles::Tone(kRate, 1, 440, 0.05));
  std::vector<Platform::Handle> sounds;
  for (int i = 0; i < kSounds; ++i) {
    sounds.push_back(Make(file));
    ASSERT_GT(sounds.back(), 0) << i;
  }
  for (int i : {0, 300, kSounds - 1}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(Platform::StartSound(sounds[static_cast<size_t>(i)], 1, 1));
    EXPECT_GT(Rms(Render(0.03)), 2000.0) << "the sound is heard";
    Render(0.1);
    EXPECT_EQ(Platform::IsSoundPlaying(sounds[static_cast<size_t>(i)]), 0) << "and ends";
  }
  // All at once, looped: the plays past the last source fail and say so.
  int started = 0, refused = 0;
  for (Platform::Handle h : sounds) {
    const bool ok = Platform::StartSound(h, 3, 1);
    ok ? ++started : ++refused;
    EXPECT_EQ(Platform::IsSoundPlaying(h), ok ? 1 : 0);
  }
  EXPECT_GT(started, 100);
  EXPECT_GT(refused, 0);
  Render(0.2);
  int playing = 0;
  for (Platform::Handle h : sounds) playing += Platform::IsSoundPlaying(h);
  EXPECT_EQ(playing, started) << "a refused play never counts as playing";
  // Halting gives the sources back: the refused sounds play now.
  for (Platform::Handle h : sounds) Platform::HaltSound(h);
  EXPECT_TRUE(Platform::StartSound(sounds.back(), 1, 1));
  EXPECT_GT(Rms(Render(0.03)), 2000.0);
}

// A sound made for three simultaneous plays: a second play from the start
// sounds beside the first instead of cutting it off, a fourth ends the
// oldest, and a halt ends them all. The plays start on whole cycles of the
// tone (0.2 s is 98 of them), so they add up in phase.
TEST_F(AudioTest, PlaysOfOneSoundOverlapUpToItsSimultaneousPlays) {
  const std::vector<uint8_t> file = soundfiles::WaveFile(soundfiles::Tone(kRate, 1, 490, 1.0, 0.2));
  const Platform::Handle h = Platform::CreateSoundFromMemory(file.data(), static_cast<int64_t>(file.size()), 3);
  ASSERT_TRUE(Platform::StartSound(h, 1, 1));
  const double one = Rms(Render(0.2));
  ASSERT_GT(one, 1000.0);
  ASSERT_TRUE(Platform::StartSound(h, 1, 1));
  EXPECT_NEAR(Rms(Render(0.2)), 2 * one, 0.05 * one) << "two plays at once";
  ASSERT_TRUE(Platform::StartSound(h, 1, 1));
  ASSERT_TRUE(Platform::StartSound(h, 1, 1));
  EXPECT_NEAR(Rms(Render(0.2)), 3 * one, 0.05 * one) << "never more than three";
  // The first play would have ended at 1 s; the later ones go on past it.
  Render(0.5);
  EXPECT_EQ(Platform::IsSoundPlaying(h), 1);
  Platform::HaltSound(h);
  EXPECT_EQ(Platform::IsSoundPlaying(h), 0);
  EXPECT_LT(Rms(Render(0.1)), 1.0);
  // A sound made for one play at a time starts over instead.
  const Platform::Handle single = Platform::CreateSoundFromMemory(file.data(), static_cast<int64_t>(file.size()), 1);
  ASSERT_TRUE(Platform::StartSound(single, 1, 1));
  Render(0.2);
  ASSERT_TRUE(Platform::StartSound(single, 1, 1));
  EXPECT_NEAR(Rms(Render(0.2)), one, 0.05 * one);
}

// The feeding thread decodes streamed sound without the audio lock: while
// it decodes, another thread can take the lock that every sound call of
// the main thread takes.
TEST_F(AudioTest, TheFeederDecodesOutsideTheAudioLock) {
  Platform::SetSoundLoadMode(2);  // streamed: decoded as it plays
  const Platform::Handle h = Make(soundfiles::OggVorbisFile(soundfiles::Tone(kRate, 2, 523, 2.0)));
  ASSERT_GT(h, 0);
  ASSERT_TRUE(Platform::StartSound(h, 3, 1));
  const DecodesAhead seen = FeedAndWatchDecodes();
  EXPECT_GT(seen.decoded, 0) << "the feeder decoded ahead";
  EXPECT_EQ(seen.lockFree, seen.decoded) << "and never under the lock";
  const std::vector<int16_t> heard = Render(0.2);
  EXPECT_NEAR(MeasureHz(heard, kRate), 523.0, 6.0) << "what it decoded is what plays";
}

TEST_F(AudioTest, RenderingIsRepeatable) {
  const std::vector<uint8_t> file = soundfiles::OggVorbisFile(soundfiles::Tone(kRate, 2, 523, 1.0));
  std::vector<int16_t> runs[2];
  for (auto& run : runs) {
    Platform::Headless::Reset();
    Platform::Headless::KeepRenderedAudio(true);
    Platform::SetSoundLoadMode(2);
    const Platform::Handle h = Make(file);
    Render(0.05);
    Platform::StartSound(h, 3, 1);
    Render(0.5);
    Platform::SetSoundVolume(200, h);
    run = Render(0.7);
    Platform::ReleaseHandle(h);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// Without an output device the libraries below OpenAL would print a page of
// errors; the player sees one notice saying that sound is off.
TEST(OutputDeviceTest, NoDeviceSaysSoOnOneLine) {
  const named_notices::Scope wording;
  testing::internal::CaptureStderr();
  void* device = Platform::Audio::OpenOutputDevice();
  const std::string err = testing::internal::GetCapturedStderr();
  if (device) {
    alcCloseDevice(static_cast<ALCdevice*>(device));
    EXPECT_EQ(err, "");
    GTEST_SKIP() << "this machine has an audio output device";
  }
  EXPECT_EQ(err, named_notices::SaidLine(Platform::Notice::NoAudioDevice));
}

}  // namespace
