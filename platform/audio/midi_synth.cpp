// The MIDI synthesizer: FluidSynth with a General MIDI sound font, its file
// player driven by the rendered samples (never by a timer of its own, so a
// headless run stays repeatable), rendered into one streamed voice of the
// mixer. The list of files by id and the key shift live here; positions in
// ms come from our own reading of the file's tempo map.
#include <fluidsynth.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "platform/audio/mixer.h"
#include "platform/audio/smf_reader.h"
#include "platform/audio/sound_voice.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/system.h"

namespace Platform {

namespace Audio {

namespace {

constexpr int kSynthRate = 44100;
// The synthesizer's output gain. Games set MIDI levels for the Windows
// wavetable synthesizer, which plays an ordinary piano tune (melody and bass
// at velocities 80-96) peaking near -6 dBFS, as loud as sampled music; at 0.5
// the same tune peaked at -20 dBFS here, 20 dB under the sampled music
// beside it in a game. 2.5 brings it to about -6 dBFS.
constexpr double kSynthGain = 2.5;
constexpr int kDrumChannel = 9;
constexpr size_t kKeptMarks = 16;
constexpr int kLoadStepFrames = 64;
constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kHighestKey = 127;
// Master volume: 0 is full, each step down 60/127 dB, -127 and below silent.
constexpr int32_t kSilentVolume = -127;
constexpr double kDecibelsPerStep = 60.0 / 127.0;
// Where Debian puts General MIDI sound fonts (default-GM.sf2 is the
// alternatives link to the preferred one).
const char* const kSoundFontPaths[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/soundfonts/default.sf2",
};

class SynthDecoder;

// A listed file and its tempo map, counted in the sounds' total for as
// long as a list id or the player holds it. Mended: each music row naming
// one file kept a copy of its own, counted nowhere (8 rows of a 128 MB file
// held 1 GB); list ids now share one entry (ShareMidiListEntry).
struct ListEntry {
  std::vector<uint8_t> bytes;
  SmfTiming timing;
  int64_t counted = 0;
  ListEntry() = default;
  ~ListEntry() { GiveBackHeldSoundBytes(counted); }
  ListEntry(const ListEntry&) = delete;
  ListEntry& operator=(const ListEntry&) = delete;
  bool Count(int64_t size) {
    if (!CountHeldSoundBytes(size)) return false;
    counted += size;
    return true;
  }
};
using SharedEntry = std::shared_ptr<const ListEntry>;

struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  // A second synthesizer without a sound font that tries each file once.
  fluid_synth_t* checker = nullptr;
  fluid_player_t* player = nullptr;
  std::map<int32_t, SharedEntry> list;
  std::shared_ptr<SoundVoice> voice;
  SynthDecoder* decoder = nullptr;  // owned by the voice
  SharedEntry playing;
  int32_t playingId = 0;  // the list id played
  int32_t keyShift = 0;
  double tempo = 1.0;
  int32_t volume = 0;  // the master volume last set
};

Synth& TheSynth() {
  static Synth* synth = new Synth();
  return *synth;
}

// Renders the synthesizer; the player advances with the samples. The voice
// queues a few chunks ahead of what is heard, so each chunk keeps the song
// position it ends at, and the position heard is read back from them.
class SynthDecoder : public Decoder {
 public:
  SynthDecoder() {
    channels_ = kStereo;
    rate_ = kSynthRate;
    frames_ = -1;
  }
  int64_t Read(int16_t* out, int64_t count) override;
  bool Seek(int64_t) override {
    frame_ = 0;
    marks_.clear();
    return true;
  }
  // The song position (ms) at a frame the voice reports as heard.
  int64_t MsAt(int64_t frame) const {
    for (const Mark& m : marks_)
      if (frame <= m.endFrame) return std::max<int64_t>(m.endMs - (m.endFrame - frame) * m.msPerFrame, 0);
    return marks_.empty() ? 0 : marks_.back().endMs;
  }

 private:
  struct Mark {
    int64_t endFrame, endMs;
    double msPerFrame;
  };
  int64_t frame_ = 0;
  std::deque<Mark> marks_;
};

int64_t SynthDecoder::Read(int16_t* out, int64_t count) {
  Synth& s = TheSynth();
  if (!s.synth) return 0;
  fluid_synth_write_s16(s.synth, static_cast<int>(count), out, 0, kStereo, out, 1, kStereo);
  frame_ += count;
  const double msPerFrame = 1000.0 * s.tempo / kSynthRate;
  const int64_t ms = s.player && s.playing ? s.playing->timing.TicksToMs(fluid_player_get_current_tick(s.player)) : 0;
  marks_.push_back({frame_, ms, msPerFrame});
  while (marks_.size() > kKeptMarks) marks_.pop_front();
  return count;
}

// Notes are shifted by the key shift on their way to the synthesizer (the
// drums keep their keys: they name instruments, not pitches); the stored
// events stay as they are, so every loop of the file shifts the same.
int ShiftKeys(void* data, fluid_midi_event_t* event) {
  auto* s = static_cast<Synth*>(data);
  const int type = fluid_midi_event_get_type(event);
  const int channel = fluid_midi_event_get_channel(event);
  if (s->keyShift != 0 && channel != kDrumChannel && (type == kNoteOn || type == kNoteOff)) {
    const int key = fluid_midi_event_get_key(event) + s->keyShift;
    if (key < 0 || key > kHighestKey) return FLUID_OK;
    if (type == kNoteOn) return fluid_synth_noteon(s->synth, channel, key, fluid_midi_event_get_velocity(event));
    return fluid_synth_noteoff(s->synth, channel, key);
  }
  return fluid_synth_handle_midi_event(s->synth, event);
}

void DropPlayer(Synth& s) {
  if (s.player) {
    fluid_player_stop(s.player);
    delete_fluid_player(s.player);
    s.player = nullptr;
  }
  s.playing = nullptr;
  if (s.synth) fluid_synth_system_reset(s.synth);
  if (s.voice) s.voice->Halt();
}

// Whether FluidSynth's own reader takes the file. Ours is lenient (it times
// what a truncated track holds) where FluidSynth refuses such a file, and a
// looping player that cannot load its file retries without end inside the
// synthesizer, under the audio lock. So each file is tried once, without a
// loop, on a synthesizer of its own (the fuzz target found the file of no
// length that spins the same way).
bool SynthLoads(Synth& s, const uint8_t* bytes, size_t size) {
  // Made at the first file: a game that plays no MIDI never pays for it.
  if (!s.checker && s.settings) s.checker = new_fluid_synth(s.settings);
  if (!s.checker) return false;
  fluid_player_t* player = new_fluid_player(s.checker);
  if (!player) return false;
  bool loaded = false;
  if (fluid_player_add_mem(player, bytes, size) == FLUID_OK) {
    fluid_player_set_loop(player, 0);
    fluid_player_play(player);
    // The player reads its file at its first step; the synthesizer renders
    // in blocks and may hold frames of the last one, so two steps' worth.
    std::vector<int16_t> step(static_cast<size_t>(2 * kLoadStepFrames * kStereo));
    fluid_synth_write_s16(s.checker, 2 * kLoadStepFrames, step.data(), 0, kStereo, step.data(), 1, kStereo);
    // A file of no length is refused too: a looping player of it loads it
    // again and again within one step and never returns.
    loaded = fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && fluid_player_get_total_ticks(player) > 0;
    fluid_player_stop(player);
  }
  delete_fluid_player(player);
  fluid_synth_system_reset(s.checker);
  return loaded;
}

// Why the last open found no sound font, for the line before the box.
SoundFontFailure g_openFailure;

std::string FindSoundFont() {
  // An explicit choice is final: a missing file means no MIDI.
  if (auto chosen = GetEnvironmentValue("RUNNER_SOUNDFONT")) return *chosen;
  for (const char* path : kSoundFontPaths)
    if (!ResolveExistingPath(path).empty()) return path;
  return {};
}

// The sound font the open would take and, when it cannot be taken, why.
SoundFontFailure SoundFontFailureOf(const std::string& font) {
  SoundFontFailure failure;
  failure.chosen = GetEnvironmentValue("RUNNER_SOUNDFONT").has_value();
  if (font.empty() && !failure.chosen) {
    failure.kind = SoundFontFailureKind::NoneFound;
    for (const char* path : kSoundFontPaths) failure.font += std::string(failure.font.empty() ? "" : ", ") + path;
    return failure;
  }
  failure.font = font;
  const std::string real = ResolveExistingPath(font);
  if (font.empty() || real.empty()) {
    failure.kind = SoundFontFailureKind::Missing;
    return failure;
  }
  FILE* file = std::fopen(real.c_str(), "rb");
  if (!file) {
    failure.kind = SoundFontFailureKind::Unreadable;
    failure.error = errno;
    return failure;
  }
  std::fclose(file);
  failure.kind = SoundFontFailureKind::NotASoundFont;
  return failure;
}

}  // namespace

}  // namespace Audio

using Audio::Scope;
using Audio::TheSynth;

bool OpenMidiSynth() {
  Scope scope;
  Audio::Synth& s = TheSynth();
  if (s.synth) return true;
  Audio::g_openFailure = SoundFontFailure{};
  if (!scope.ok()) return false;
  const std::string font = Audio::FindSoundFont();
  if (font.empty() || ResolveExistingPath(font).empty()) {
    Audio::g_openFailure = Audio::SoundFontFailureOf(font);
    return false;
  }
  // FluidSynth logs to stderr by default; its errors (a file it refuses)
  // are answered by our results instead.
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
  s.settings = new_fluid_settings();
  fluid_settings_setnum(s.settings, "synth.sample-rate", Audio::kSynthRate);
  fluid_settings_setnum(s.settings, "synth.gain", Audio::kSynthGain);
  fluid_settings_setstr(s.settings, "player.timing-source", "sample");
  fluid_settings_setint(s.settings, "synth.cpu-cores", 1);
  // The font's samples are read whole here. Read when a channel first took
  // each instrument instead, a snare gave a burst of some 17,000 where the
  // whole read gives a few hundred (a dozen drums clicked so), and a change
  // of instrument cost a render step of 30 ms under the audio lock.
  s.synth = new_fluid_synth(s.settings);
  if (!s.synth || fluid_synth_sfload(s.synth, ResolveExistingPath(font).c_str(), 1) == FLUID_FAILED) {
    if (s.synth) delete_fluid_synth(s.synth);
    delete_fluid_settings(s.settings);
    s.synth = nullptr;
    s.settings = nullptr;
    Audio::g_openFailure = Audio::SoundFontFailureOf(font);
    return false;
  }
  auto source = std::make_shared<Audio::SoundSource>();
  source->channels = Audio::kStereo;
  source->rate = Audio::kSynthRate;
  source->frames = 0;  // endless
  source->ignoreLoopTags = true;
  // One play at a time; the synthesizer's decoder is shared with the main
  // thread's MIDI calls, so it decodes under the audio lock only.
  s.voice = std::make_shared<Audio::SoundVoice>(source, 1);
  auto decoder = std::make_shared<Audio::SynthDecoder>();
  s.decoder = decoder.get();
  s.voice->SetDecoder(std::move(decoder));
  return true;
}

SoundFontFailure MidiSynthFailure() { return Audio::g_openFailure; }

bool IsMidiSynthOpen() { return TheSynth().synth != nullptr; }

void CloseMidiSynth() {
  Scope scope(Audio::Opening::Never);
  Audio::Synth& s = TheSynth();
  Audio::DropPlayer(s);
  s.list.clear();
  s.voice.reset();
  s.decoder = nullptr;
  if (s.synth) delete_fluid_synth(s.synth);
  if (s.checker) delete_fluid_synth(s.checker);
  if (s.settings) delete_fluid_settings(s.settings);
  s.synth = s.checker = nullptr;
  s.settings = nullptr;
  s.tempo = 1.0;
}

bool AddMidiListEntry(int32_t id, const void* bytes, int64_t size) {
  Scope scope;
  Audio::Synth& s = TheSynth();
  Audio::NoteSoundRefusal(SoundRefusal::NotDecoded);
  if (!s.synth || !bytes || size <= 0) return false;
  const auto* first = static_cast<const uint8_t*>(bytes);
  const auto length = static_cast<size_t>(size);
  // The file is counted before it is read or copied, its tempo map once
  // read: past the total nothing is made.
  auto entry = std::make_shared<Audio::ListEntry>();
  if (!entry->Count(size)) return false;
  if (!entry->timing.Read(first, length)) {
    Audio::NoteSoundRefusal(SoundRefusal::NotDecoded);
    return false;
  }
  if (!entry->Count(entry->timing.HeldBytes())) return false;
  // A file on which the synthesizer's reader would spin is refused before
  // it is given one: the check below could never return (under the audio
  // lock, deaf to a close).
  if (!Audio::SmfTracksWhereTheSynthesizerLooks(first, length) || !Audio::SynthLoads(s, first, length)) {
    Audio::NoteSoundRefusal(SoundRefusal::NotDecoded);
    return false;
  }
  entry->bytes.assign(first, first + length);
  if (s.playing && s.playingId == id) Audio::DropPlayer(s);
  s.list[id] = std::move(entry);
  return true;
}

bool ShareMidiListEntry(int32_t id, int32_t fromId) {
  Scope scope(Audio::Opening::Never);
  Audio::Synth& s = TheSynth();
  auto from = s.list.find(fromId);
  if (from == s.list.end()) return false;
  if (id == fromId) return true;
  if (s.playing && s.playingId == id) Audio::DropPlayer(s);
  s.list[id] = from->second;
  return true;
}

void DeleteMidiListEntry(int32_t id) {
  Scope scope(Audio::Opening::Never);
  Audio::Synth& s = TheSynth();
  auto it = s.list.find(id);
  if (it == s.list.end()) return;
  if (s.playing && s.playingId == id) Audio::DropPlayer(s);
  s.list.erase(it);
}

void ClearMidiList() {
  Scope scope(Audio::Opening::Never);
  Audio::Synth& s = TheSynth();
  Audio::DropPlayer(s);
  s.list.clear();
}

bool PlayMidi(int32_t id, int32_t positionMs, int32_t keyShift) {
  Scope scope;
  Audio::Synth& s = TheSynth();
  auto it = s.list.find(id);
  if (!s.synth || it == s.list.end()) return false;
  Audio::DropPlayer(s);
  s.player = new_fluid_player(s.synth);
  if (!s.player) return false;
  fluid_player_add_mem(s.player, it->second->bytes.data(), it->second->bytes.size());
  fluid_player_set_loop(s.player, -1);
  fluid_player_set_playback_callback(s.player, Audio::ShiftKeys, &s);
  fluid_player_set_tempo(s.player, FLUID_PLAYER_TEMPO_INTERNAL, s.tempo);
  s.keyShift = keyShift;
  s.playing = it->second;
  s.playingId = id;
  fluid_player_play(s.player);
  if (positionMs > 0) {
    // The player reads its file at its first step and refuses seeks until
    // then: one short step, silenced, then the seek.
    std::vector<int16_t> step(static_cast<size_t>(Audio::kLoadStepFrames * Audio::kStereo));
    fluid_synth_write_s16(s.synth, Audio::kLoadStepFrames, step.data(), 0, Audio::kStereo, step.data(), 1,
                          Audio::kStereo);
    fluid_player_seek(s.player, static_cast<int>(it->second->timing.MsToTicks(positionMs)));
    fluid_synth_all_sounds_off(s.synth, -1);
  }
  // No source left (or an OpenAL error): the music does not play, and
  // the caller hears so.
  if (!s.voice->Start(true, 0, false)) {
    Audio::DropPlayer(s);
    return false;
  }
  return true;
}

void StopMidi() {
  Scope scope(Audio::Opening::Never);
  Audio::DropPlayer(TheSynth());
}

void PauseMidi() {
  Scope scope;
  if (TheSynth().voice) TheSynth().voice->Pause(true);
}

void RestartMidi() {
  Scope scope;
  if (TheSynth().voice) TheSynth().voice->Pause(false);
}

void SetMidiTempo(float factor) {
  Scope scope;
  Audio::Synth& s = TheSynth();
  if (!(factor > 0.0f)) return;
  s.tempo = factor;
  if (s.player) fluid_player_set_tempo(s.player, FLUID_PLAYER_TEMPO_INTERNAL, s.tempo);
}

void SetMidiVolume(int32_t volume) {
  Scope scope;
  Audio::Synth& s = TheSynth();
  s.volume = volume;
  if (!s.voice) return;
  const double gain =
      volume <= Audio::kSilentVolume ? 0.0 : std::pow(10.0, std::min(volume, 0) * Audio::kDecibelsPerStep / 20.0);
  s.voice->SetGain(gain);
}

int32_t MidiVolume() {
  Scope scope;
  return TheSynth().volume;
}

int32_t MidiPositionMs() {
  Scope scope;
  Audio::Synth& s = TheSynth();
  if (!s.player || !s.playing || !s.decoder) return 0;
  return static_cast<int32_t>(s.decoder->MsAt(s.voice->PositionFrames()));
}

bool IsMidiPlaying() {
  Scope scope;
  Audio::Synth& s = TheSynth();
  return s.player && s.voice && s.voice->playing();
}

int32_t MidiLengthMs(int32_t id) {
  Scope scope;
  Audio::Synth& s = TheSynth();
  auto it = s.list.find(id);
  if (it == s.list.end()) return -1;
  return static_cast<int32_t>(it->second->timing.LengthMs());
}

}  // namespace Platform
