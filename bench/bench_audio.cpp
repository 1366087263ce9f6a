// Mixing: one second of audio per iteration through the loopback mixer with
// 16 voices (4 streamed Ogg Vorbis music loops, 12 decoded effects), next to
// the same second with no voice. "core_share_pct" is the share of one core
// that one second of audio costs (goal: 2 or less); compare the two runs as
// a ratio for what the voices add. And the end of many copies of a voice,
// and MIDI music that changes its instrument on every tick.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <ctime>
#include <vector>

#include "platform/host/headless.h"
#include "platform/sound.h"
#include "tests/support/sound_file_writer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kStreamedVoices = 4;
constexpr int kDecodedVoices = 12;
constexpr int64_t kSecond = 1'000'000;

void StartHeadless() {
  setenv("RUNNER_HEADLESS", "1", 1);
  Platform::Headless::Reset();
  Platform::ReleaseAllSounds();
  Platform::Headless::KeepRenderedAudio(false);
}

void MixSeconds(benchmark::State& state) {
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    Platform::Headless::AdvanceMicroseconds(kSecond);
    benchmark::DoNotOptimize(Platform::Headless::TakeRenderedAudio());
  }
  // Processor time of this thread's process per second of audio, in percent.
  const double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  state.counters["core_share_pct"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
}

void BM_MixNoVoice(benchmark::State& state) {
  StartHeadless();
  MixSeconds(state);
}
BENCHMARK(BM_MixNoVoice)->Unit(benchmark::kMillisecond);

void BM_Mix16Voices(benchmark::State& state) {
  StartHeadless();
  std::vector<Platform::Handle> voices;
  Platform::SetSoundLoadMode(2);
  for (int i = 0; i < kStreamedVoices; ++i) {
    soundfiles::Pcm16 music = soundfiles::Tone(kRate, 2, 220.0 + 55 * i, 3.0, 0.2);
    const std::vector<uint8_t> ogg = soundfiles::OggVorbisFile(music, {"LOOPSTART=22050", "LOOPLENGTH=88200"});
    voices.push_back(Platform::CreateSoundFromMemory(ogg.data(), static_cast<int64_t>(ogg.size())));
  }
  Platform::SetSoundLoadMode(0);
  for (int i = 0; i < kDecodedVoices; ++i) {
    const std::vector<uint8_t> wave = soundfiles::WaveFile(soundfiles::Tone(22050, 1, 500.0 + 40 * i, 0.7, 0.1));
    voices.push_back(Platform::CreateSoundFromMemory(wave.data(), static_cast<int64_t>(wave.size())));
  }
  for (size_t i = 0; i < voices.size(); ++i) {
    Platform::SetSoundVolume(200, voices[i]);
    Platform::SetSoundFrequency(i % 2 ? -1 : 48000, voices[i]);
    Platform::StartSound(voices[i], 3, 1);
  }
  MixSeconds(state);
  Platform::ReleaseAllSounds();
}
BENCHMARK(BM_Mix16Voices)->Unit(benchmark::kMillisecond);

// A MIDI file that selects bank 0 and the next program on every tick (960
// a second), a note on every tenth of a second, for 10 s. With each
// instrument's samples read when a channel first took it, 10 s of it took
// 8.5-12 s of processor time (1.0-1.4 s with the font read whole at the
// open): the feeding thread, rendering under the audio lock, fell behind for
// good. One iteration is one second of the music, mixed.
std::vector<uint8_t> ProgramChangeStorm() {
  constexpr int kTicks = 9600;
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 120 bpm, 480 ticks a quarter
  for (int tick = 0; tick < kTicks; ++tick) {
    const auto program = static_cast<uint8_t>(tick % 128);
    track.insert(track.end(), {static_cast<uint8_t>(tick == 0 ? 0 : 1), 0xB0, 0x00, 0x00, 0x00, 0xC0, program});
    if (tick % 96 == 0) track.insert(track.end(), {0x00, 0x90, static_cast<uint8_t>(48 + tick / 96 % 24), 100});
    if (tick % 96 == 90) track.insert(track.end(), {0x00, 0x80, static_cast<uint8_t>(48 + tick / 96 % 24), 0});
  }
  track.insert(track.end(), {0x01, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(track.size() >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

void BM_MidiProgramChangeStorm(benchmark::State& state) {
  StartHeadless();
  if (!Platform::OpenMidiSynth()) {
    state.SkipWithError("no General MIDI sound font");
    return;
  }
  const std::vector<uint8_t> file = ProgramChangeStorm();
  if (!Platform::AddMidiListEntry(1, file.data(), static_cast<int64_t>(file.size())) || !Platform::PlayMidi(1, 0, 0)) {
    state.SkipWithError("the storm did not play");
    return;
  }
  MixSeconds(state);
  Platform::StopMidi();
  Platform::CloseMidiSynth();
}
BENCHMARK(BM_MidiProgramChangeStorm)->Unit(benchmark::kMillisecond);

}  // namespace

// Copies of one sound made and all ended, as a game's tagged effects are at
// its end, for 10,000 and 40,000 copies: the time per copy stays the same as
// the copies grow fourfold (each end searched every voice before, so four
// times the copies took sixteen times as long).
void BM_EndVoiceCopies(benchmark::State& state) {
  StartHeadless();
  const std::vector<uint8_t> wave = soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440.0, 0.1, 0.1));
  const Platform::Handle sound = Platform::CreateSoundFromMemory(wave.data(), static_cast<int64_t>(wave.size()));
  const int copies = static_cast<int>(state.range(0));
  std::vector<Platform::Handle> made;
  for (auto _ : state) {
    state.PauseTiming();
    made.clear();
    for (int i = 0; i < copies; ++i) made.push_back(Platform::DuplicateSound(sound, 1));
    state.ResumeTiming();
    for (Platform::Handle copy : made) Platform::ReleaseHandle(copy);
  }
  state.counters["per_copy"] = benchmark::Counter(static_cast<double>(copies) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Platform::ReleaseAllSounds();
}
BENCHMARK(BM_EndVoiceCopies)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
