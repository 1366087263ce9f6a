// Fuzzes the sound readers (Ogg Vorbis, Ogg Opus, WAV, FLAC, MP3 through the
// decoders) in both load modes, with a short looped render of what loads.
#include <stdlib.h>

#include "platform/host/headless.h"
#include "platform/sound.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/sound_file_writer.h"

namespace {
// Rendered per input and load mode: enough for the loop to come round.
constexpr int64_t kRenderMicroseconds = 60'000;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("RUNNER_HEADLESS", "1", 1);
  // Short sounds, so the loop comes round within the render.
  soundfiles::Pcm16 mono = soundfiles::Tone(8000, 1, 440, 0.02);
  soundfiles::Pcm16 stereo = soundfiles::Tone(11025, 2, 660, 0.02);
  std::vector<uint8_t> unknownLength = soundfiles::FlacFile(stereo);
  soundfiles::SetFlacTotalFrames(unknownLength, 0);
  WriteSeedsIfAsked({
      soundfiles::WaveFile(mono),
      soundfiles::WaveFile(stereo),
      soundfiles::OggVorbisFile(mono, {"LOOPSTART=40", "LOOPLENGTH=80"}, 0.0f),
      soundfiles::FlacFile(mono),
      unknownLength,
  });
  Platform::Headless::Reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int32_t mode : {0, 2}) {
    Platform::SetSoundLoadMode(mode);
    Platform::SetIgnoreLoopTags(mode == 0 ? 1 : 0);
    const Platform::Handle sound = Platform::CreateSoundFromMemory(data, static_cast<int64_t>(size));
    if (sound == Platform::kNoHandle) continue;
    Platform::GetSoundLengthMs(sound);
    Platform::SetLoopStartSample(3, sound);
    Platform::StartSound(sound, static_cast<int32_t>(Platform::PlayType::Loop), 1);
    Platform::Headless::AdvanceMicroseconds(kRenderMicroseconds);
    Platform::IsSoundPlaying(sound);
    Platform::GetSoundPositionMs(sound);
    Platform::ReleaseHandle(sound);
  }
  return 0;
}
