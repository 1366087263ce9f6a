// The MIDI synthesizer through the loopback mixer, and the reading of the
// tempo map of standard MIDI files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/audio/mixer.h"
#include "platform/audio/smf_reader.h"
#include "platform/sound.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/sound_file_writer.h"

namespace {

using audio_test::AudioTest;
using audio_test::MeasureFundamentalHz;
using audio_test::kRate;
using audio_test::Rms;
using soundfiles::MidiNote;

constexpr int kFlute = 73;  // a nearly pure tone in General MIDI

class MidiTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    unsetenv("RUNNER_SOUNDFONT");
    Platform::CloseMidiSynth();
  }
  void TearDown() override {
    Platform::CloseMidiSynth();
    AudioTest::TearDown();
  }
  // Sixteen quarter notes A (440 Hz) at 120 beats per minute: 8 seconds.
  static std::vector<uint8_t> HeldA() {
    std::vector<MidiNote> notes;
    for (int beat = 0; beat < 16; ++beat) notes.push_back(MidiNote{0, 69, 110, beat * 480, 480});
    return soundfiles::MidiFile(notes, 500000, kFlute);
  }
};

// A format 0 file of 480 ticks per quarter with one track of these events.
std::vector<uint8_t> OneTrack(const std::vector<uint8_t>& events) {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                               'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(events.size())};
  file.insert(file.end(), events.begin(), events.end());
  return file;
}

TEST(SmfTimingTest, LengthAndPositionsFollowTheTempoMap) {
  // Two quarters at 120 bpm (1 s), then a tempo change to 60 bpm.
  std::vector<uint8_t> file = soundfiles::MidiFile({MidiNote{0, 60, 100, 0, 480 * 4}}, 500000);
  Platform::Audio::SmfTiming timing;
  ASSERT_TRUE(timing.Read(file.data(), file.size()));
  EXPECT_EQ(timing.totalTicks(), 480 * 4);
  EXPECT_EQ(timing.LengthMs(), 2000);
  EXPECT_EQ(timing.MsToTicks(1500), 480 * 3);
  EXPECT_EQ(timing.TicksToMs(240), 250);

  // A tempo event at tick 960 (inserted by hand before the end of track).
  std::vector<uint8_t> slower = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
  const std::vector<uint8_t> events = {
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 us per quarter
      0x00, 0x90, 60,   100,                     // note on
      0x87, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // at 960: 1000000 us per quarter
      0x83, 0x60, 0x80, 60,   0,                 // at 1440: note off
      0x00, 0xFF, 0x2F, 0x00};
  slower.insert(slower.end(), events.begin(), events.end());
  slower[21] = static_cast<uint8_t>(events.size());
  ASSERT_TRUE(timing.Read(slower.data(), slower.size()));
  EXPECT_EQ(timing.totalTicks(), 1440);
  EXPECT_EQ(timing.LengthMs(), 1000 + 1000);
  EXPECT_EQ(timing.MsToTicks(1500), 960 + 240);
  EXPECT_EQ(timing.TicksToMs(960 + 240), 1500);

  // Not a MIDI file, a cut header, a damaged track (read up to the damage).
  const std::vector<uint8_t> text = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(timing.Read(text.data(), text.size()));
  EXPECT_FALSE(timing.Read(slower.data(), 10));
  std::vector<uint8_t> cut(slower.begin(), slower.begin() + 22 + 11);
  cut[21] = 200;  // longer than what is there
  ASSERT_TRUE(timing.Read(cut.data(), cut.size()));
  EXPECT_EQ(timing.totalTicks(), 0);

  // A time of more than four bytes is damage too: the track counts up to
  // the note before it.
  std::vector<uint8_t> longTime = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
  const std::vector<uint8_t> longEvents = {
      0x00, 0x90, 60, 100,                            // note on
      0x83, 0x60, 0x80, 60, 0,                        // at 480: note off
      0x80, 0x80, 0x80, 0x80, 0x01, 0x90, 60, 100,    // a five-byte time
      0x00, 0xFF, 0x2F, 0x00};
  longTime.insert(longTime.end(), longEvents.begin(), longEvents.end());
  longTime[21] = static_cast<uint8_t>(longEvents.size());
  ASSERT_TRUE(timing.Read(longTime.data(), longTime.size()));
  EXPECT_EQ(timing.totalTicks(), 480);

  // A track that ends inside the length of a meta event counts up to the
  // note before it, not to that event's time.
  const std::vector<uint8_t> cutLength = OneTrack({
      0x00, 0x90, 60, 100,            // note on
      0x83, 0x60, 0x80, 60, 0,        // at 480: note off
      0x83, 0x60, 0xFF, 0x01, 0x80});  // at 960: a text event whose length goes on past the end
  ASSERT_TRUE(timing.Read(cutLength.data(), cutLength.size()));
  EXPECT_EQ(timing.totalTicks(), 480);

  // So does one whose whole length is there but says more than is left.
  const std::vector<uint8_t> longLength = OneTrack({
      0x00, 0x90, 60, 100,                      // note on
      0x83, 0x60, 0x80, 60, 0,                  // at 480: note off
      0x83, 0x60, 0xFF, 0x01, 0x10, 'a', 'b'});  // at 960: a text event of 16 bytes with 2 left
  ASSERT_TRUE(timing.Read(longLength.data(), longLength.size()));
  EXPECT_EQ(timing.totalTicks(), 480);

  // And a system exclusive message longer than what is left, though its
  // bytes would read as a later note.
  const std::vector<uint8_t> longSysEx = OneTrack({
      0x00, 0x90, 60, 100,                      // note on
      0x83, 0x60, 0x80, 60, 0,                  // at 480: note off
      0x83, 0x60, 0xF0, 0x10,                   // at 960: 16 bytes of system exclusive, 5 left:
      0x83, 0x60, 0x90, 60, 100});              // as events, a note at 1440
  ASSERT_TRUE(timing.Read(longSysEx.data(), longSysEx.size()));
  EXPECT_EQ(timing.totalTicks(), 480);
}

// Two tempos at one tick: the later in the file holds from there on.
TEST(SmfTimingTest, OfTwoTemposAtOneTickTheLaterHolds) {
  const std::vector<uint8_t> file = OneTrack({
      0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1000000 us per quarter
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // then 500000 at the same tick
      0x00, 0x90, 60, 100,                       // note on
      0x87, 0x40, 0x80, 60, 0,                   // at 960: note off
      0x00, 0xFF, 0x2F, 0x00});
  Platform::Audio::SmfTiming timing;
  ASSERT_TRUE(timing.Read(file.data(), file.size()));
  EXPECT_EQ(timing.LengthMs(), 1000);
  EXPECT_EQ(timing.MsToTicks(500), 480);
}

// Only a tempo event changes the tempo: a track name of three letters, as
// long as a tempo, leaves it as it was.
TEST(SmfTimingTest, ANameAsLongAsATempoLeavesTheTempo) {
  const std::vector<uint8_t> file = OneTrack({
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 us per quarter
      0x00, 0xFF, 0x03, 0x03, 'P', 'n', 'o',     // a track name of three letters
      0x00, 0x90, 60, 100,                       // note on
      0x87, 0x40, 0x80, 60, 0,                   // at 960: note off
      0x00, 0xFF, 0x2F, 0x00});
  Platform::Audio::SmfTiming timing;
  ASSERT_TRUE(timing.Read(file.data(), file.size()));
  EXPECT_EQ(timing.totalTicks(), 960);
  EXPECT_EQ(timing.LengthMs(), 1000);
}

// Format 1, as sequencers write it: a tempo track first (120 bpm, then 60 bpm
// from tick 960), the notes in a track of their own (to tick 1440). Both
// tracks count, each from the length its own chunk header gives.
TEST(SmfTimingTest, EveryTrackOfAFileWithSeveralCounts) {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
  auto addTrack = [&file](const std::vector<uint8_t>& events) {
    file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(events.size())});
    file.insert(file.end(), events.begin(), events.end());
  };
  addTrack({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 500000 us per quarter
            0x87, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // at 960: 1000000 us per quarter
            0x00, 0xFF, 0x2F, 0x00});
  addTrack({0x00, 0x90, 60, 100,        // note on
            0x8B, 0x20, 0x80, 60, 0,    // at 1440: note off
            0x00, 0xFF, 0x2F, 0x00});
  Platform::Audio::SmfTiming timing;
  ASSERT_TRUE(timing.Read(file.data(), file.size()));
  EXPECT_EQ(timing.totalTicks(), 1440);
  EXPECT_EQ(timing.LengthMs(), 1000 + 1000);
  EXPECT_EQ(timing.MsToTicks(1500), 960 + 240);
}

// A file of chunks as given: each a name, the length its header states, and
// its bytes; the header's track count and format 0, 480 ticks a quarter.
struct Chunk {
  const char* name;
  uint32_t stated;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> Chunks(uint16_t tracks, const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, static_cast<uint8_t>(tracks), 0x01, 0xE0};
  for (const Chunk& chunk : chunks) {
    file.insert(file.end(), chunk.name, chunk.name + 4);
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(chunk.stated >> shift));
    file.insert(file.end(), chunk.bytes.begin(), chunk.bytes.end());
  }
  return file;
}

// A track's events: a note of a quarter, then the end of the track.
const std::vector<uint8_t> kNote = {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
const std::vector<uint8_t> kNoteWithoutEnd = {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0};

// Where the synthesizer's reader looks for a track and finds another chunk
// it reads lengths from what follows and skips by them; a length of -4
// (FF FF FF FC) skips back to itself for good. Such a file is refused
// before the synthesizer is given it. Files whose tracks it finds where it
// looks, though not where their stated lengths put them, still play.
TEST(SmfTracksTest, AChunkWhereTheSynthesizerLooksForATrackIsFound) {
  std::vector<uint8_t> backToItself(8, 0xFF);
  backToItself.insert(backToItself.end(), {0xFF, 0xFF, 0xFF, 0xFC});
  const std::vector<uint8_t> lengthsOfMinusOne(30, 0xFF);
  std::vector<uint8_t> padded = kNote;
  padded.insert(padded.end(), {'A', 'B', 'C', 'D'});
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool tracksFound;
  };
  const Case cases[] = {
      {"an unknown chunk first, its length -4", Chunks(1, {{"XFIH", 0xFFFFFFFC, backToItself}}), false},
      {"an unknown chunk first, lengths of -1", Chunks(1, {{"XFIH", 0xFFFFFFFF, lengthsOfMinusOne}}), false},
      {"an unknown chunk before the track", Chunks(1, {{"XFIH", 0, {}}, {"MTrk", 13, kNote}}), false},
      {"an unknown chunk where the second track is looked for",
       Chunks(2, {{"MTrk", 13, kNote}, {"XFIH", 4, {'a', 'b', 'c', 'd'}}, {"MTrk", 13, kNote}}), false},
      {"the end of a track before its stated length: the rest is skipped",
       Chunks(2, {{"MTrk", 17, padded}, {"MTrk", 13, kNote}}), true},
      {"a track whose last event runs past its stated length",
       Chunks(2, {{"MTrk", 5, kNoteWithoutEnd}, {"MTrk", 13, kNote}}), true},
      {"a track of 4 GiB less 8: no events, the next chunk right after",
       Chunks(2, {{"MTrk", 0xFFFFFFF8, {}}, {"MTrk", 13, kNote}}), true},
      {"an unknown chunk after the counted tracks", Chunks(1, {{"MTrk", 13, kNote}, {"XFIH", 0, {}}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Platform::Audio::SmfTracksWhereTheSynthesizerLooks(c.file.data(), c.file.size()), c.tracksFound);
  }
  // Its own checks of the header let through a format of 224 (a signed
  // byte, -32) and count 65,536 tracks for a count of 256 (the high byte
  // shifted by 16): the chunk after the first track is looked at.
  const std::vector<Chunk> trackThenSpin = {{"MTrk", 13, kNote}, {"XFIH", 0xFFFFFFFC, backToItself}};
  std::vector<uint8_t> format224 = Chunks(1, {{"XFIH", 0xFFFFFFFC, backToItself}});
  format224[9] = 0xE0;
  std::vector<uint8_t> count256 = Chunks(0, trackThenSpin);
  count256[10] = 1;
  for (const std::vector<uint8_t>* file : {&format224, &count256})
    EXPECT_FALSE(Platform::Audio::SmfTracksWhereTheSynthesizerLooks(file->data(), file->size()));
  // A track it refuses of itself (a system message in it) ends its reading:
  // what follows is never looked at.
  const std::vector<uint8_t> systemMessage =
      Chunks(2, {{"MTrk", 6, {0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00}}, {"XFIH", 0xFFFFFFFC, backToItself}});
  EXPECT_TRUE(Platform::Audio::SmfTracksWhereTheSynthesizerLooks(systemMessage.data(), systemMessage.size()));
}

// The MIDI calls that only release open no mixer: at the program's end,
// perhaps after memory ran out, the first opening of the sound library
// crashed inside it. Run in a fresh process, where nothing opened it yet.
TEST(MidiReleaseTest, ReleasingCallsOpenNoMixer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Platform::ClearMidiList();
        Platform::DeleteMidiListEntry(3);
        Platform::StopMidi();
        Platform::CloseMidiSynth();
        std::exit(Platform::Audio::IsOpen() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // The calls that play still open it.
  EXPECT_EXIT(
      {
        Platform::PauseMidi();
        std::exit(Platform::Audio::IsOpen() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MidiTest, MissingSoundFontLeavesTheSynthesizerClosed) {
  setenv("RUNNER_SOUNDFONT", "/nonexistent/none.sf2", 1);
  EXPECT_FALSE(Platform::OpenMidiSynth());
  EXPECT_FALSE(Platform::IsMidiSynthOpen());
  const std::vector<uint8_t> file = HeldA();
  EXPECT_FALSE(Platform::AddMidiListEntry(1, file.data(), static_cast<int64_t>(file.size())));
  EXPECT_FALSE(Platform::PlayMidi(1, 0, 0));
  Platform::StopMidi();
  Platform::SetMidiVolume(0);
  EXPECT_EQ(Platform::MidiPositionMs(), 0);
  unsetenv("RUNNER_SOUNDFONT");
}

TEST_F(MidiTest, RendersTheFileWithKeyShiftVolumePauseAndTempo) {
  ASSERT_TRUE(Platform::OpenMidiSynth()) << "the General MIDI sound font is installed by scripts/install-deps";
  const std::vector<uint8_t> file = HeldA();
  ASSERT_TRUE(Platform::AddMidiListEntry(3, file.data(), static_cast<int64_t>(file.size())));
  const std::vector<uint8_t> junk = {1, 2, 3};
  EXPECT_FALSE(Platform::AddMidiListEntry(4, junk.data(), 3));
  EXPECT_EQ(Platform::MidiLengthMs(3), 8000);
  EXPECT_EQ(Platform::MidiLengthMs(4), -1);
  EXPECT_FALSE(Platform::PlayMidi(4, 0, 0));

  ASSERT_TRUE(Platform::PlayMidi(3, 0, 0));
  const std::vector<int16_t> a = Render(1.0);
  const double loud = Rms(a, kRate / 2);
  EXPECT_GT(loud, 300.0);
  EXPECT_NEAR(MeasureFundamentalHz(a, kRate, kRate / 2, 4096), 440.0, 10.0);
  EXPECT_NEAR(Platform::MidiPositionMs(), 1000, 30);
  EXPECT_TRUE(Platform::IsMidiPlaying());

  // An octave up, from 2 s on.
  ASSERT_TRUE(Platform::PlayMidi(3, 2000, 12));
  const std::vector<int16_t> high = Render(1.0);
  EXPECT_NEAR(MeasureFundamentalHz(high, kRate, kRate / 2, 4096), 880.0, 25.0);
  EXPECT_NEAR(Platform::MidiPositionMs(), 3000, 30);

  Platform::SetMidiVolume(-127);
  EXPECT_LT(Rms(Render(0.5), kRate / 10), 1.0);
  Platform::SetMidiVolume(0);
  Platform::PauseMidi();
  const int32_t held = Platform::MidiPositionMs();
  EXPECT_LT(Rms(Render(0.5), kRate / 10), 1.0);
  EXPECT_EQ(Platform::MidiPositionMs(), held);
  Platform::RestartMidi();
  EXPECT_GT(Rms(Render(0.5), kRate / 10), 300.0);

  // Twice as fast (what was queued already plays out first).
  Platform::SetMidiTempo(2.0f);
  Render(0.5);
  const int32_t before = Platform::MidiPositionMs();
  Render(1.0);
  EXPECT_NEAR(Platform::MidiPositionMs() - before, 2000, 60);

  Platform::StopMidi();
  EXPECT_FALSE(Platform::IsMidiPlaying());
  Render(1.0);  // the release tail
  EXPECT_LT(Rms(Render(0.5)), 1.0);
}

// A deleted entry is gone: the music stops if it was playing and the
// number neither plays nor tells a length; other entries stay, and deleting
// a number never listed does nothing.
TEST_F(MidiTest, ADeletedEntryStopsAndIsGone) {
  ASSERT_TRUE(Platform::OpenMidiSynth()) << "the General MIDI sound font is installed by scripts/install-deps";
  const std::vector<uint8_t> file = HeldA();
  for (int32_t id : {1, 2}) ASSERT_TRUE(Platform::AddMidiListEntry(id, file.data(), static_cast<int64_t>(file.size())));
  ASSERT_TRUE(Platform::PlayMidi(1, 0, 0));
  Render(0.5);
  Platform::DeleteMidiListEntry(9);
  EXPECT_GT(Rms(Render(0.5)), 300.0);
  Platform::DeleteMidiListEntry(1);
  Render(1.0);  // the release tail
  EXPECT_LT(Rms(Render(0.5)), 1.0);
  EXPECT_EQ(Platform::MidiLengthMs(1), -1);
  EXPECT_FALSE(Platform::PlayMidi(1, 0, 0));
  EXPECT_EQ(Platform::MidiLengthMs(2), 8000);
  ASSERT_TRUE(Platform::PlayMidi(2, 0, 0));
  EXPECT_GT(Rms(Render(1.0), kRate / 2), 300.0);
  Platform::StopMidi();
}

// Volume steps below 0 are equal steps of decibels, 60 dB over the 127 steps
// down to silence.
TEST_F(MidiTest, EachVolumeStepDownTakesAnEqualShareOfSixtyDecibels) {
  ASSERT_TRUE(Platform::OpenMidiSynth()) << "the General MIDI sound font is installed by scripts/install-deps";
  const std::vector<uint8_t> file = HeldA();
  ASSERT_TRUE(Platform::AddMidiListEntry(1, file.data(), static_cast<int64_t>(file.size())));
  ASSERT_TRUE(Platform::PlayMidi(1, 0, 0));
  Render(0.5);
  const double full = Rms(Render(1.0));
  ASSERT_GT(full, 300.0);
  for (int32_t steps : {20, 40}) {
    SCOPED_TRACE(steps);
    Platform::SetMidiVolume(-steps);
    const double lowered = Rms(Render(1.0));
    const double expected = std::pow(10.0, -steps * 60.0 / 127.0 / 20.0);
    EXPECT_NEAR(lowered / full, expected, expected * 0.2);
  }
  Platform::StopMidi();
}

// General MIDI music plays about as loud as sampled music: a piano tune of
// melody and bass at ordinary velocities (the kind of piece games ship)
// peaks within a few decibels of a sampled track mastered to -6 dBFS. It
// once peaked near -38 dBFS, 20 dB under the sampled music beside it.
TEST_F(MidiTest, AGeneralMidiTunePlaysAtTheLoudnessOfSampledMusic) {
  ASSERT_TRUE(Platform::OpenMidiSynth()) << "the General MIDI sound font is installed by scripts/install-deps";
  std::vector<MidiNote> notes;
  const int melody[] = {72, 76, 79, 77, 76, 74, 72, 74, 76, 72, 71, 72};
  const int bass[] = {48, 53, 55, 48};
  for (int i = 0; i < 12; ++i) notes.push_back(MidiNote{0, melody[i], 96, i * 480, 460});
  for (int bar = 0; bar < 4; ++bar) notes.push_back(MidiNote{1, bass[bar], 80, bar * 1440, 1400});
  const std::vector<uint8_t> file = soundfiles::MidiFile(notes, 600000, 0);
  ASSERT_TRUE(Platform::AddMidiListEntry(1, file.data(), static_cast<int64_t>(file.size())));
  ASSERT_TRUE(Platform::PlayMidi(1, 0, 0));
  const std::vector<int16_t> samples = Render(6.0);
  int peak = 0;
  for (int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  ASSERT_GT(peak, 0);
  const double peakDbfs = 20.0 * std::log10(peak / 32768.0);
  RecordProperty("peak_dbfs", std::to_string(peakDbfs));
  EXPECT_GT(peakDbfs, -12.0);
  EXPECT_LT(peakDbfs, -1.0);
  Platform::StopMidi();
}

// A file cut short is refused when it is listed, quietly: a looping player
// that cannot load its file retried without end (the game froze, the error
// log grew by megabytes a second).
TEST_F(MidiTest, FileTheSynthesizerCannotLoadIsRefused) {
  ASSERT_TRUE(Platform::OpenMidiSynth());
  const std::vector<uint8_t> whole = HeldA();
  ASSERT_EQ(whole.size(), 180u);
  // Cuts FluidSynth's reader refuses (a track of no bytes, cuts after a
  // delta time); both readers take cuts elsewhere.
  for (size_t keep : {size_t{22}, size_t{86}, size_t{150}}) {
    SCOPED_TRACE(keep);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    testing::internal::CaptureStderr();
    const bool listed = Platform::AddMidiListEntry(5, cut.data(), static_cast<int64_t>(cut.size()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(listed);
    EXPECT_FALSE(Platform::PlayMidi(5, 0, 0));
    EXPECT_EQ(Platform::MidiLengthMs(5), -1);
  }
  // A file of no length (a tempo and the end of its track): a looping player
  // loads it again and again within one step and never returns.
  const std::vector<uint8_t> empty = soundfiles::MidiFile({}, 250000, 40);
  EXPECT_FALSE(Platform::AddMidiListEntry(5, empty.data(), static_cast<int64_t>(empty.size())));
  EXPECT_FALSE(Platform::PlayMidi(5, 0, 0));
  // A file of 66 bytes whose first chunk where a track belongs is "kTrk",
  // followed by lengths of -1 and then -4: the check's render never returned.
  const std::vector<uint8_t> spinning = Chunks(77, {{"kTrk", 0xFFFFFFFF, {}}});
  const std::string hex =
      "4d546864000000060000004d54726b54726bfffffffffffffffffffffffffcffffffffffffffffffffffffffffffffffffff0010002900"
      "893c007880400000ff2f00";
  std::vector<uint8_t> hang;
  for (size_t i = 0; i < hex.size(); i += 2) hang.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  ASSERT_EQ(hang.size(), 66u);
  for (const std::vector<uint8_t>* file : {&spinning, static_cast<const std::vector<uint8_t>*>(&hang)}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Platform::AddMidiListEntry(5, file->data(), static_cast<int64_t>(file->size())));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(Platform::PlayMidi(5, 0, 0));
  }
  // A file whose tracks are where the synthesizer looks, though not where
  // their stated lengths put them, is taken and plays.
  const std::vector<uint8_t> overrun = Chunks(2, {{"MTrk", 5, kNoteWithoutEnd}, {"MTrk", 13, kNote}});
  ASSERT_TRUE(Platform::AddMidiListEntry(6, overrun.data(), static_cast<int64_t>(overrun.size())));
  // The whole file is still taken and plays.
  ASSERT_TRUE(Platform::AddMidiListEntry(5, whole.data(), static_cast<int64_t>(whole.size())));
  ASSERT_TRUE(Platform::PlayMidi(5, 0, 0));
  EXPECT_GT(Rms(Render(1.0), kRate / 2), 300.0);
}

}  // namespace
