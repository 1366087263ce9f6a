// Fixture of the sound manager tests: a game folder whose System Database
// has music, background-sound and sound-effect rows (each type with its ten
// dynamic slots), sound files written by the test, a fresh sound manager,
// and the mixed output of the headless loopback device.
#pragma once

#include <stdlib.h>

#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "platform/host/headless.h"
#include "platform/sound.h"
#include "presentation/sound_manager.h"
#include "presentation/sound_rows.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "shell/errors/error_box.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/database_writer.h"
#include "tests/support/sound_file_writer.h"

struct SoundRow {
  std::string file;
  int32_t volume = 0, tempo = 0, loopOrKey = 0;
};

class SoundManagerTest : public GameDataTest {
 protected:
  static constexpr int kRate = 44100;

  void SetUp() override {
    GameDataTest::SetUp();
    setenv("RUNNER_HEADLESS", "1", 1);
    Platform::Headless::Reset();
    Platform::ReleaseAllSounds();
    Platform::SetGentleVolumeCurve(0);
    Platform::Headless::KeepRenderedAudio(true);
    g_BasicGameData.shortSettings.assign(32, 0);
    g_BasicGameData.DataVersion() = 300;
    g_ExeFolder = folder_ + "/";
    g_DataFolder = "Data/";
    g_GameDataPath = g_ExeFolder + g_DataFolder;
    g_FrameRatio = 1;
    g_MidiAvailable = 1;
    g_GameIni.seAndBgm = 3;
    g_SystemState = Game_SystemState();
    SetLiveSystemRecord(&g_SystemState.variables);
    g_RuntimeState = RuntimeState();
    g_SoundManager = SoundManager();
    g_MusicFileCache.clear();
    g_SeFileCache.clear();
    SetErrorBoxShowsReports(true);
  }
  void TearDown() override {
    g_SoundManager = SoundManager();
    Platform::ReleaseAllSounds();
    Platform::StopMidi();
    Platform::ClearMidiList();
    Platform::Headless::KeepRenderedAudio(false);
    Database empty;
    g_SystemDatabase.MoveFrom(empty);
    SetErrorBoxShowsReports(false);
    SetLiveSystemRecord(nullptr);
    GameDataTest::TearDown();
  }

  // System Database types 1..3 from the rows given, each with ten empty
  // dynamic slots after them; the slot bases set as the title start does.
  void MakeSoundRows(const std::vector<SoundRow>& bgm, const std::vector<SoundRow>& bgs,
                     const std::vector<SoundRow>& se) {
    Database db;
    db.kind = DatabaseKind::System;
    db.types.clear();
    db.typeDefs.clear();
    gamefiles::AddSimpleType(db, {"Unused", {1000}, {{0}}, {{}}, {}, {}, {}, 0});
    int32_t kind = 0;
    for (const auto* rows : {&bgm, &bgs, &se}) {
      gamefiles::SimpleType type{"Sounds", {2000, 1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
      for (const SoundRow& r : *rows) {
        type.numbers.push_back({r.volume, r.tempo, r.loopOrKey});
        type.strings.push_back({r.file});
      }
      for (int i = 0; i < kDynamicSoundSlots; ++i) {
        type.numbers.push_back({0, 0, 0});
        type.strings.push_back({""});
      }
      gamefiles::AddSimpleType(db, type);
      g_RuntimeState.firstSpareSoundRow[kind] = static_cast<int32_t>(rows->size());
      ++kind;
    }
    g_SystemDatabase.MoveFrom(db);
    g_SoundManager.SizeSoundTables();
  }
  void PutSound(const std::string& name, const std::vector<uint8_t>& bytes) { Put("Data/" + name, bytes); }
  static std::vector<uint8_t> ToneWave(double hz, double seconds, double amplitude = 0.5) {
    return soundfiles::WaveFile(soundfiles::Tone(kRate, 2, hz, seconds, amplitude));
  }
  // Two seconds of a flute's A after a text event of `padding` bytes: a
  // MIDI file as large as a test needs.
  static std::vector<uint8_t> PaddedMidi(size_t padding) {
    std::vector<soundfiles::MidiNote> notes;
    for (int beat = 0; beat < 4; ++beat) notes.push_back({0, 69, 110, beat * 480, 480});
    return soundfiles::MidiFile(notes, 500000, 73, padding);
  }
  // Runs n frames of the sound manager, 1/60 s of audio each; returns the
  // left channel mixed meanwhile.
  static std::vector<int16_t> Frames(int n) {
    std::vector<int16_t> left;
    for (int i = 0; i < n; ++i) {
      g_SoundManager.Update();
      Platform::Headless::AdvanceMicroseconds(16667);
      const std::vector<int16_t> stereo = Platform::Headless::TakeRenderedAudio();
      for (size_t s = 0; s < stereo.size(); s += 2) left.push_back(stereo[s]);
    }
    return left;
  }
  static double Rms(const std::vector<int16_t>& s, size_t from = 0) { return audio_test::Rms(s, from); }
  static double Hz(const std::vector<int16_t>& s, size_t from = 0) { return audio_test::MeasureHz(s, kRate, from); }
  // RMS of a sine of the given amplitude at a platform volume.
  static double ExpectedRms(double amplitude, int32_t volume) {
    return amplitude * 32767.0 / std::sqrt(2.0) * Platform::SoundVolumeGain(volume);
  }
};
