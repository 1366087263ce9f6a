// Fuzzes the MIDI reader and the synthesizer's player: each input is listed,
// played and rendered for a tenth of a second. An input that spins is left to
// libFuzzer's -timeout: a timer of the target's own replaced libFuzzer's, so
// a file on which the synthesizer's reader spun was never reported.
#include <stdlib.h>

#include "platform/host/headless.h"
#include "platform/sound.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/sound_file_writer.h"

namespace {
constexpr int64_t kRenderMicroseconds = 100'000;
constexpr int32_t kListId = 1;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("RUNNER_HEADLESS", "1", 1);
  using soundfiles::MidiNote;
  const std::vector<uint8_t> notes =
      soundfiles::MidiFile({MidiNote{0, 60, 100, 0, 240}, MidiNote{0, 64, 100, 120, 240}, MidiNote{9, 36, 100, 0, 60}});
  std::vector<uint8_t> cut(notes.begin(), notes.begin() + static_cast<std::ptrdiff_t>(notes.size() / 2));
  WriteSeedsIfAsked({notes, soundfiles::MidiFile({}, 250000, 40), cut});
  Platform::Headless::Reset();
  Platform::OpenMidiSynth();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Platform::AddMidiListEntry(kListId, data, static_cast<int64_t>(size))) {
    Platform::MidiLengthMs(kListId);
    if (Platform::PlayMidi(kListId, 0, 3)) {
      Platform::Headless::AdvanceMicroseconds(kRenderMicroseconds);
      Platform::MidiPositionMs();
      Platform::IsMidiPlaying();
    }
    Platform::StopMidi();
    Platform::DeleteMidiListEntry(kListId);
  }
  return 0;
}
