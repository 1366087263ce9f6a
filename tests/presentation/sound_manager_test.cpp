// The sound manager through the loopback mixer: music, background sounds and
// effects by number, fades, loops with tags, tempo, delays and tags, the
// Game.ini sound setting, the variable store's volume and speed writes.
#include <gtest/gtest.h>

#include "gamedata/variables/variables.h"
#include "presentation/sound_manager.h"
#include "presentation/midi_player.h"
#include "presentation/presentation_access.h"
#include "tests/presentation/sound_test_fixture.h"

namespace {

using sound_rows::kBgm;
using sound_rows::kBgs;
using sound_rows::kSe;

TEST_F(SoundManagerTest, MusicOfVolumeZeroPlaysAtFullLevelAfterItsFade) {
  PutSound("m.wav", ToneWave(440, 5.0));
  MakeSoundRows({{"m.wav", 0, 0, 0}}, {}, {});
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_EQ(g_SystemState.bgmId, 0);
  EXPECT_EQ(g_SoundManager.bgm.level, 100);
  EXPECT_EQ(g_SoundManager.bgm.fadeRemaining, 1);
  EXPECT_EQ(g_SoundManager.bgm.fadeTotal, 1);
  EXPECT_EQ(LiveSystemRecord().bgmFile, "m.wav");  // system string 33
  // First update: the ramp start (0); second: the level; then the fade ends.
  EXPECT_LT(Rms(Frames(1)), 1.0);
  Frames(1);
  EXPECT_EQ(g_SoundManager.bgm.fadeRemaining, -1);
  const std::vector<int16_t> heard = Frames(20);
  EXPECT_NEAR(Rms(heard, 1000), ExpectedRms(0.5, 250), ExpectedRms(0.5, 250) * 0.03);
  EXPECT_NEAR(Hz(heard, 1000), 440.0, 5.0);

  // The number already playing: position 0 changes nothing, 5000 seeks.
  const int32_t at = g_SoundManager.BgmPositionMs();
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  Frames(6);
  EXPECT_NEAR(g_SoundManager.BgmPositionMs(), at + 100, 20);
  g_SoundManager.Play(kBgm, 0, 0, 5000, -1);
  EXPECT_NEAR(g_SoundManager.BgmPositionMs(), 5000 % 5000, 20);  // 5 s of a 5 s file wraps to its start
  EXPECT_EQ(g_SoundManager.BgmLengthMs(), 5000);

  // Stop with a fade of 30 frames: it falls and is released at the end.
  g_SoundManager.Play(kBgm, -1, 30, 0, -1);
  EXPECT_EQ(g_SystemState.bgmId, -1);
  EXPECT_EQ(LiveSystemRecord().bgmFile, "");
  const std::vector<int16_t> fading = Frames(32);
  EXPECT_GT(Rms(std::vector<int16_t>(fading.begin(), fading.begin() + 5000)), Rms(fading, 30000) * 4);
  EXPECT_LT(Rms(Frames(5)), 1.0);
  EXPECT_EQ(g_SoundManager.rowHandles[kBgm].count(0), 0u);
}

TEST_F(SoundManagerTest, FadeInRisesOverItsFrames) {
  PutSound("m.wav", ToneWave(440, 5.0));
  MakeSoundRows({{"m.wav", 80, 0, 0}}, {}, {});
  g_SoundManager.Play(kBgm, 0, 59, 0, -1);
  EXPECT_EQ(g_SoundManager.bgm.level, 80);
  const std::vector<int16_t> rising = Frames(60);
  const size_t perFrame = kRate / 60;
  EXPECT_LT(Rms(std::vector<int16_t>(rising.begin() + perFrame * 10, rising.begin() + perFrame * 11)),
            Rms(std::vector<int16_t>(rising.begin() + perFrame * 40, rising.begin() + perFrame * 41)));
  EXPECT_NEAR(Rms(Frames(5)), ExpectedRms(0.5, 200), ExpectedRms(0.5, 200) * 0.03);
}

TEST_F(SoundManagerTest, LoopTagsOrTheRowsLoopStartDecideTheRegion) {
  // 0..0.5 s 440 Hz, 0.5..1.0 s 880 Hz (tagged loop), 1.0..1.5 s 1760 Hz.
  soundfiles::Pcm16 pcm = soundfiles::Tone(kRate, 2, 440, 0.5);
  soundfiles::AppendTone(pcm, 880, 0.5);
  soundfiles::AppendTone(pcm, 1760, 0.5);
  PutSound("loop.ogg", soundfiles::OggVorbisFile(pcm, {"LOOPSTART=22050", "LOOPLENGTH=22050"}));
  MakeSoundRows({{"loop.ogg", 100, 0, 0}, {"loop.ogg", 100, 0, 1000}}, {}, {});
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  const int32_t handle = g_SoundManager.bgm.currentHandle;
  EXPECT_EQ(g_SoundManager.loopStartTag[handle], 22050);
  EXPECT_EQ(g_SoundManager.loopEndTag[handle], 44100);
  std::vector<int16_t> heard = Frames(150);
  for (size_t from = kRate * 6 / 10; from + 4410 < heard.size(); from += kRate / 4)
    EXPECT_NEAR(audio_test::MeasureHz(heard, kRate, from, from + 4410), 880.0, 10.0) << from;

  // Loop start 1000 ms from the row: the tail loops, the tag's end is not set.
  g_SoundManager.Play(kBgm, 1, 0, 0, -1);
  heard = Frames(150);
  EXPECT_NEAR(audio_test::MeasureHz(heard, kRate, kRate * 16 / 10, kRate * 24 / 10), 1760.0, 20.0);
}

TEST_F(SoundManagerTest, TempoOfTheRowAndTheSpeedVariableChangeThePitch) {
  PutSound("m.wav", ToneWave(400, 5.0));
  PutSound("b.wav", ToneWave(300, 5.0));
  MakeSoundRows({{"m.wav", 100, 150, 0}}, {{"b.wav", 100, 0, 0}}, {});
  InstallPresentationAccess();
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_EQ(g_SoundManager.bgm.tempo, 150);
  EXPECT_NEAR(Hz(Frames(20), 2000), 600.0, 8.0);
  g_Variables.SetSystemVariable(96, 50);  // BGM speed
  EXPECT_EQ(g_Variables.GetSystemVariable(96), 50);
  EXPECT_NEAR(Hz(Frames(20), 2000), 200.0, 4.0);
  g_SoundManager.Play(kBgm, -1, 0, 0, -1);
  g_SoundManager.Play(kBgs, 0, 0, 0, -1);
  Frames(3);
  g_Variables.SetSystemVariable(98, 200);  // BGS speed
  EXPECT_NEAR(Hz(Frames(20), 2000), 600.0, 8.0);
}

TEST_F(SoundManagerTest, VolumeVariablesFadeTheMusicToTheirLevel) {
  PutSound("m.wav", ToneWave(440, 5.0));
  MakeSoundRows({{"m.wav", 100, 0, 0}}, {}, {});
  InstallPresentationAccess();
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  Frames(3);
  g_Variables.SetSystemVariable(95, 40);  // the music's volume: a 3-frame fade
  EXPECT_EQ(g_SoundManager.bgm.fadeRemaining, 3);
  EXPECT_EQ(g_SoundManager.bgm.rampStart, 100);
  EXPECT_EQ(g_SoundManager.bgm.level, 40);
  // The fade glides from the old level (100) down to the new (79 and 59 on
  // the way): quieter frame by frame, never quieter than the end.
  const std::vector<int16_t> glide = Frames(5);
  const size_t perFrame = kRate / 60;
  double before = ExpectedRms(0.5, 250) * 1.05;
  for (size_t frame = 0; frame < 4; ++frame) {
    const double heard = Rms(std::vector<int16_t>(glide.begin() + perFrame * frame, glide.begin() + perFrame * (frame + 1)));
    EXPECT_LT(heard, before) << frame;
    EXPECT_GT(heard, ExpectedRms(0.5, 100) * 1.2) << frame;
    before = heard;
  }
  EXPECT_NEAR(Rms(Frames(5)), ExpectedRms(0.5, 100), ExpectedRms(0.5, 100) * 0.03);
  g_Variables.SetSystemVariable(100, 50);  // the master volume: at once
  EXPECT_EQ(g_SoundManager.bgm.level, 20);
  EXPECT_EQ(g_Variables.GetSystemVariable(100), 50);
  Frames(2);
  EXPECT_NEAR(Rms(Frames(5)), ExpectedRms(0.5, 50), ExpectedRms(0.5, 50) * 0.05);
  // A later start uses the master volume.
  g_SoundManager.Play(kBgm, -1, 0, 0, -1);
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_EQ(g_SoundManager.bgm.level, 50);
}

// The volumes of the music and the background sound started are what the
// game reads in their volume variables.
TEST_F(SoundManagerTest, TheVolumesStartedAreReadInTheirVariables) {
  PutSound("m.wav", ToneWave(440, 5.0));
  PutSound("b.wav", ToneWave(300, 5.0));
  MakeSoundRows({{"m.wav", 80, 0, 0}}, {{"b.wav", 55, 0, 0}}, {});
  InstallPresentationAccess();
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  g_SoundManager.Play(kBgs, 0, 0, 0, -1);
  EXPECT_EQ(g_Variables.GetSystemVariable(95), 80);
  EXPECT_EQ(g_Variables.GetSystemVariable(97), 55);
}

TEST_F(SoundManagerTest, BackgroundSoundKeepsALevelOfAtLeastOne) {
  PutSound("b.wav", ToneWave(300, 5.0));
  MakeSoundRows({}, {{"b.wav", 1, 0, 0}}, {});
  LiveSystemRecord().values[101] = 10;
  g_SoundManager.Play(kBgs, 0, 0, 0, -1);
  EXPECT_EQ(g_SoundManager.bgs.level, 1);
  EXPECT_EQ(LiveSystemRecord().bgsFile, "b.wav");
  Frames(5);
  EXPECT_EQ(Platform::IsSoundPlaying(g_SoundManager.bgs.currentHandle), 1);
  g_SoundManager.Play(kBgs, -1, 0, 0, -1);
  Frames(2);
  EXPECT_LT(Rms(Frames(3)), 1.0);
}

// Music and background sounds stop alike: at once a row's own sound is
// unloaded; with a fade it falls and is unloaded at the fade's end.
TEST_F(SoundManagerTest, MusicAndBackgroundSoundsStopAlike) {
  PutSound("m.wav", ToneWave(440, 5.0));
  MakeSoundRows({{"m.wav", 100, 0, 0}}, {{"m.wav", 100, 0, 0}}, {});
  for (int32_t kind : {kBgm, kBgs}) {
    SCOPED_TRACE(kind == kBgm ? "music" : "background sound");
    SoundManager::LoopChannel& channel = kind == kBgm ? g_SoundManager.bgm : g_SoundManager.bgs;
    const int32_t& id = kind == kBgm ? g_SystemState.bgmId : g_SystemState.bgsId;
    const std::string& file = kind == kBgm ? LiveSystemRecord().bgmFile : LiveSystemRecord().bgsFile;
    g_SoundManager.Play(kind, 0, 0, 0, -1);
    Frames(3);
    g_SoundManager.Play(kind, -1, 0, 0, -1);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(file, "");
    EXPECT_EQ(channel.currentHandle, 0);
    EXPECT_EQ(channel.previousHandle, 0);
    EXPECT_EQ(channel.level, 0);
    EXPECT_EQ(channel.fadeRemaining, 1);
    EXPECT_EQ(g_SoundManager.rowHandles[kind].count(0), 0u);
    Frames(3);

    g_SoundManager.Play(kind, 0, 0, 0, -1);
    Frames(3);
    const int32_t handle = channel.currentHandle;
    g_SoundManager.Play(kind, -1, 30, 0, -1);
    EXPECT_EQ(channel.previousHandle, handle);
    EXPECT_EQ(channel.fadeTotal, 31);
    Frames(20);
    EXPECT_EQ(g_SoundManager.rowHandles[kind].count(0), 1u);
    Frames(12);
    EXPECT_EQ(channel.previousHandle, 0);
    EXPECT_EQ(channel.fadeRemaining, -1);
    EXPECT_EQ(g_SoundManager.rowHandles[kind].count(0), 0u);
  }
}

TEST_F(SoundManagerTest, EffectsStartAfterTheirDelayAndStopByTag) {
  PutSound("se.wav", ToneWave(1000, 2.0));
  MakeSoundRows({}, {}, {{"se.wav", 0, 0, 0}});
  g_SoundManager.Play(kSe, 0, 3, 0, 0);
  for (int frame = 1; frame <= 3; ++frame) EXPECT_LT(Rms(Frames(1)), 1.0) << frame;
  Frames(1);  // the fourth update starts it
  EXPECT_GT(Rms(Frames(2)), 1000.0);

  // Tagged effects are copies: StopSe(0) leaves them, StopSe(-1) ends all.
  g_SoundManager.Play(kSe, 0, 0, 0, 5);
  g_SoundManager.Play(kSe, 0, 0, 0, 6);
  Frames(2);
  ASSERT_EQ(g_SoundManager.seQueue.handle.size(), 3u);
  const int32_t tagged = g_SoundManager.seQueue.handle[1];
  g_SoundManager.StopSe(0);
  EXPECT_EQ(g_SoundManager.seQueue.handle.size(), 2u);
  EXPECT_EQ(Platform::IsSoundPlaying(tagged), 1);
  g_SoundManager.StopSe(5);
  EXPECT_EQ(Platform::IsSoundPlaying(tagged), -1);  // halted and released
  // A delayed stop request for tag 6.
  g_SoundManager.Play(kSe, -1, 2, 0, 6);
  Frames(2);
  EXPECT_EQ(g_SoundManager.seQueue.handle.size(), 2u);
  Frames(1);
  EXPECT_TRUE(g_SoundManager.seQueue.handle.empty());
  EXPECT_LT(Rms(Frames(3)), 1.0);

  // An effect played to its end leaves the queue and unloads its row sound.
  g_SoundManager.Play(kSe, 0, 0, 0, 0);
  Frames(130);
  EXPECT_TRUE(g_SoundManager.seQueue.handle.empty());
  EXPECT_EQ(g_SoundManager.rowHandles[kSe].count(0), 0u);
}

// An untagged effect played again while it sounds: the row's sound is made
// for three plays at once, so the second play sounds beside the first. The
// second starts 30 frames (500 cycles of the tone) later, in phase.
TEST_F(SoundManagerTest, ARepeatedUntaggedEffectDoesNotCutOffTheOneBefore) {
  PutSound("se.wav", ToneWave(1000, 1.0, 0.2));
  MakeSoundRows({}, {}, {{"se.wav", 100, 0, 0}});
  g_SoundManager.Play(kSe, 0, 0, 0, 0);
  const double one = Rms(Frames(30), 735);
  ASSERT_GT(one, 1000.0);
  g_SoundManager.Play(kSe, 0, 0, 0, 0);
  EXPECT_NEAR(Rms(Frames(20), 735), 2 * one, 0.1 * one) << "both plays sound";
  Frames(15);  // 1.08 s: the first has ended, the second goes on
  EXPECT_NEAR(Rms(Frames(5)), one, 0.1 * one);
  Frames(30);
  EXPECT_TRUE(g_SoundManager.seQueue.handle.empty()) << "both entries retire when their plays end";
}

// More effects at once than the mixer has sources: the plays it refuses
// leave the queue at the next update like ended ones (they never count as
// playing), the test play reports them, and the rest are heard.
TEST_F(SoundManagerTest, EffectsTheMixerCannotStartLeaveTheQueueWithAReport) {
  PutSound("se.wav", ToneWave(1000, 2.0, 0.01));
  MakeSoundRows({}, {}, {{"se.wav", 100, 0, 0}});
  g_TestPlay = 1;
  constexpr int kEffects = 400;
  for (int tag = 1; tag <= kEffects; ++tag) g_SoundManager.Play(kSe, 0, 0, 0, tag);
  EXPECT_GT(Rms(Frames(2)), 100.0);
  const size_t queued = g_SoundManager.seQueue.handle.size();
  EXPECT_LT(queued, static_cast<size_t>(kEffects)) << "the refused plays left the queue";
  EXPECT_GT(queued, 100u);
  for (int32_t handle : g_SoundManager.seQueue.handle) EXPECT_EQ(Platform::IsSoundPlaying(handle), 1);
  ASSERT_FALSE(RecordedErrorReports().empty());
  EXPECT_EQ(RecordedErrorReports().back().line1, "効果音を再生できませんでした（同時に鳴っている音が多すぎます）");
  g_TestPlay = 0;
  g_SoundManager.StopSe(-1);
  EXPECT_TRUE(g_SoundManager.seQueue.handle.empty());
}

// Music and background sounds started while every mixer source is taken:
// the refused start is reported in test play with the file's name, as
// refused effects are (it used to go unreported), and only there.
TEST_F(SoundManagerTest, MusicAndBackgroundSoundsTheMixerCannotStartAreReported) {
  PutSound("se.wav", ToneWave(1000, 2.0, 0.01));
  PutSound("m.wav", ToneWave(440, 2.0));
  PutSound("b.wav", ToneWave(660, 2.0));
  MakeSoundRows({{"m.wav", 100, 0, 0}}, {{"b.wav", 100, 0, 0}}, {{"se.wav", 100, 0, 0}});
  constexpr const char* kRefused =
      "BGM・BGSを再生できませんでした（同時に鳴っている音が多すぎるか、再生を始められない音声です）";
  struct Case {
    int32_t kind;
    const char* file;
    uint8_t testPlay;
  };
  for (const Case& c : {Case{kBgm, "m.wav", 1}, Case{kBgs, "b.wav", 1}, Case{kBgm, "m.wav", 0}}) {
    SCOPED_TRACE(std::to_string(c.kind) + " test play " + std::to_string(c.testPlay));
    for (int tag = 1; tag <= 400; ++tag) g_SoundManager.Play(kSe, 0, 0, 0, tag);
    Frames(1);  // the effects take every source the mixer has
    ClearRecordedErrorReports();
    g_TestPlay = c.testPlay;
    g_SoundManager.Play(c.kind, 0, 0, 0, -1);
    g_TestPlay = 0;
    if (c.testPlay) {
      ASSERT_EQ(RecordedErrorReports().size(), 1u);
      EXPECT_EQ(RecordedErrorReports()[0].line1, kRefused);
      EXPECT_EQ(RecordedErrorReports()[0].line2, c.file);
    } else {
      EXPECT_TRUE(RecordedErrorReports().empty());
    }
    g_SoundManager.Play(c.kind, -1, 0, 0, -1);
    g_SoundManager.StopSe(-1);
    Frames(1);
  }
  // With sources free again the music starts without a report.
  ClearRecordedErrorReports();
  g_TestPlay = 1;
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  g_TestPlay = 0;
  EXPECT_TRUE(RecordedErrorReports().empty());
  Frames(2);
  EXPECT_GT(Rms(Frames(4), 1000), 1000.0);
}

TEST_F(SoundManagerTest, EffectVolumeFollowsTheRowAndTheEffectVolumePercent) {
  PutSound("se.wav", ToneWave(1000, 2.0));
  MakeSoundRows({}, {}, {{"se.wav", 40, 0, 0}, {"se.wav", 0, 0, 0}});
  LiveSystemRecord().values[102] = 50;
  g_SoundManager.Play(kSe, 0, 0, 0, 0);  // 40 x 50 / 100 = 20
  Frames(2);
  EXPECT_NEAR(Rms(Frames(5)), ExpectedRms(0.5, 50), ExpectedRms(0.5, 50) * 0.05);
  g_SoundManager.StopSe(-1);
  g_SoundManager.Play(kSe, 1, 0, 0, 0);  // volume 0: the percent itself
  Frames(2);
  EXPECT_NEAR(Rms(Frames(5)), ExpectedRms(0.5, 125), ExpectedRms(0.5, 125) * 0.05);
  LiveSystemRecord().values[102] = 0;  // silenced: nothing is queued
  g_SoundManager.StopSe(-1);
  g_SoundManager.Play(kSe, 1, 0, 0, 0);
  EXPECT_TRUE(g_SoundManager.seQueue.handle.empty());
}

TEST_F(SoundManagerTest, GameIniSettingGatesMusicAndEffects) {
  PutSound("m.wav", ToneWave(440, 5.0));
  PutSound("se.wav", ToneWave(1000, 1.0));
  MakeSoundRows({{"m.wav", 0, 0, 0}}, {}, {{"se.wav", 0, 0, 0}});
  g_GameIni.seAndBgm = 1;  // effects only
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_EQ(g_SystemState.bgmId, 0);
  EXPECT_TRUE(g_SoundManager.rowHandles[kBgm].empty());
  g_SoundManager.Play(kSe, 0, 0, 0, 0);
  EXPECT_GT(Rms(Frames(4), 1000), 1000.0);
  g_SoundManager.StopSe(-1);
  g_GameIni.seAndBgm = 2;  // music only
  g_SoundManager.Play(kSe, 0, 0, 0, 0);
  EXPECT_TRUE(g_SoundManager.seQueue.handle.empty());
  g_SystemState.bgmId = -1;
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_GT(Rms(Frames(4), 1000), 1000.0);
  g_GameIni.seAndBgm = 3;
}

TEST_F(SoundManagerTest, MissingAndMidiFilesAreReported) {
  PutSound("x.mid", soundfiles::MidiFile({soundfiles::MidiNote{}}));
  MakeSoundRows({{"none.ogg", 0, 0, 0}, {"", 0, 0, 0}}, {{"x.mid", 0, 0, 0}}, {{"x.mid", 0, 0, 0}});
  ClearRecordedErrorReports();
  EXPECT_FALSE(g_SoundManager.LoadSystemSound(kBgm, 0));
  EXPECT_FALSE(g_SoundManager.LoadSystemSound(kBgm, 1));
  EXPECT_FALSE(g_SoundManager.LoadSystemSound(kBgs, 0));
  EXPECT_FALSE(g_SoundManager.LoadSystemSound(kSe, 0));
  const auto& reports = RecordedErrorReports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].line1, "音声ファイル読み込みエラー");
  EXPECT_EQ(reports[0].line2, "ｼｽﾃﾑDBﾀｲﾌﾟ1-0:" + g_GameDataPath + "none.ogg が見つかりません");
  EXPECT_NE(reports[1].line2.find("空欄"), std::string::npos);
  EXPECT_EQ(reports[2].line1, "音声ファイル読み込みエラー  BGSにMIDIが設定されています");
  EXPECT_EQ(reports[3].line1, "音声ファイル読み込みエラー　SEにMIDIが設定されています");
  // A failed start leaves the music number set and nothing playing.
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_EQ(g_SystemState.bgmId, 0);
  EXPECT_EQ(g_SoundManager.bgm.currentHandle, 0);
}

// Mended: ids from event commands indexed the MIDI flag table without
// bounds; an id past its end reads as "not MIDI".
TEST_F(SoundManagerTest, MusicIdsPastTheMidiTableReadAsNotMidi) {
  MakeSoundRows({{"m.wav", 0, 0, 0}}, {}, {});
  const size_t table = g_SoundManager.bgmMidiFlags.size();
  for (int32_t id : {static_cast<int32_t>(table), 5000, 65534}) {
    g_SystemState.bgmId = -1;
    g_SoundManager.Play(kBgm, id, 0, 0, -1);
    EXPECT_EQ(g_SoundManager.currentBgmIsMidi, 0) << id;
    EXPECT_TRUE(g_SoundManager.LoadSystemSound(kBgm, id)) << id;  // a slot-range row: nothing loaded
  }
  EXPECT_EQ(g_SoundManager.bgmMidiFlags.size(), table);
}

TEST_F(SoundManagerTest, ReleasingSoundsSparesWhatPlays) {
  PutSound("m.wav", ToneWave(440, 5.0));
  PutSound("se.wav", ToneWave(1000, 0.2));
  MakeSoundRows({{"m.wav", 0, 0, 0}}, {}, {{"se.wav", 0, 0, 0}, {"se.wav", 0, 0, 0}});
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  ASSERT_TRUE(g_SoundManager.LoadSystemSound(kSe, 1));
  EXPECT_FALSE(g_SoundManager.ReleaseSystemSound(kBgm, 0));  // playing
  EXPECT_FALSE(g_SoundManager.ReleaseSystemSound(kSe, 0));   // not loaded
  g_SoundManager.ReleaseSystemSounds(false);
  EXPECT_EQ(g_SoundManager.rowHandles[kBgm].count(0), 1u);
  EXPECT_EQ(g_SoundManager.rowHandles[kSe].count(1), 0u);
  ASSERT_TRUE(g_SoundManager.LoadSystemSound(kSe, 1));
  EXPECT_TRUE(g_SoundManager.ReleaseSystemSound(kSe, 1));
  g_SoundManager.Reset();
  EXPECT_TRUE(g_SoundManager.rowHandles[kBgm].empty());
  EXPECT_EQ(g_SoundManager.bgm.fadeRemaining, -1);
  EXPECT_EQ(Platform::IsSoundPlaying(1), -1);
}

TEST_F(SoundManagerTest, MidiMusicPlaysThroughTheSynthesizer) {
  std::vector<soundfiles::MidiNote> notes;
  for (int beat = 0; beat < 8; ++beat) notes.push_back({0, 69, 110, beat * 480, 480});
  PutSound("song.mid", soundfiles::MidiFile(notes, 500000, 73));
  MakeSoundRows({{"song.mid", 100, 0, 0}}, {}, {});
  unsetenv("RUNNER_SOUNDFONT");
  Platform::CloseMidiSynth();
  ASSERT_EQ(MidiPlayer::LoadDll(), 0) << "the General MIDI sound font is installed by scripts/install-deps";
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_EQ(g_SoundManager.bgmMidiFlags[0], 1);
  EXPECT_EQ(g_SoundManager.currentBgmIsMidi, 1);
  EXPECT_EQ(g_SoundManager.midiListIdPlaying, 1);
  EXPECT_EQ(LiveSystemRecord().bgmFile, "song.mid");
  EXPECT_GT(Rms(Frames(40), 2000), 300.0);
  EXPECT_EQ(g_SoundManager.BgmLengthMs(), 4000);
  EXPECT_NEAR(g_SoundManager.BgmPositionMs(), 40 * 1000 / 60, 60);
  // A stop over ten frames turns the synthesizer down from the level the
  // music plays at by an even share of its range (127 steps over the fade's
  // eleven updates, 10 frames left down to 0; below -110 the steps are
  // halved), and ends the music.
  const int32_t playing = Platform::MidiVolume();
  g_SoundManager.Play(kBgm, -1, 10, 0, -1);
  std::vector<int32_t> volumes;
  for (int frame = 0; frame < 12; ++frame) {
    Frames(1);
    volumes.push_back(Platform::MidiVolume());
  }
  EXPECT_EQ(volumes[0], playing);
  for (size_t i = 1; i < volumes.size() && volumes[i] >= -110; ++i) {
    EXPECT_GE(volumes[i - 1] - volumes[i], 11) << i;
    EXPECT_LE(volumes[i - 1] - volumes[i], 12) << i;
  }
  EXPECT_LE(volumes.back(), playing - 110);
  Frames(60);  // the release tail
  EXPECT_LT(Rms(Frames(10)), 1.0);
  Platform::CloseMidiSynth();

  // Without a sound font the row is listed but does not play.
  setenv("RUNNER_SOUNDFONT", "/nonexistent/none.sf2", 1);
  EXPECT_EQ(MidiPlayer::LoadDll(), 1);
  g_MidiAvailable = 0;
  g_SoundManager = SoundManager();
  g_SoundManager.SizeSoundTables();
  g_SystemState.bgmId = -1;
  g_SoundManager.Play(kBgm, 0, 0, 0, -1);
  EXPECT_EQ(g_SystemState.bgmId, 0);
  EXPECT_EQ(g_SoundManager.currentBgmIsMidi, 0);
  EXPECT_LT(Rms(Frames(10)), 1.0);
  unsetenv("RUNNER_SOUNDFONT");
}

// A fade given far below zero (fade remaining = total = frames + 1) runs
// one frame whose shares of the levels lie outside 0..1: music and
// background sounds, wave and MIDI, starting and stopping, each end that
// frame at a bounded level and the fade is over. Mended: the shares were
// worked out in 32 bits (the sanitizer build stopped) and the levels cast
// from doubles beyond the int range.
TEST_F(SoundManagerTest, FadesFarBelowZeroEndAfterOneFrameAtBoundedLevels) {
  std::vector<soundfiles::MidiNote> notes{{0, 69, 110, 0, 1920}};
  PutSound("song.mid", soundfiles::MidiFile(notes, 500000, 73));
  PutSound("m.wav", ToneWave(440, 5.0));
  MakeSoundRows({{"m.wav", 100, 0, 0}, {"song.mid", 100, 0, 0}}, {{"m.wav", 100, 0, 0}}, {});
  unsetenv("RUNNER_SOUNDFONT");
  Platform::CloseMidiSynth();
  ASSERT_EQ(MidiPlayer::LoadDll(), 0) << "the General MIDI sound font is installed by scripts/install-deps";
  struct Case {
    const char* what;
    int32_t kind, row;
  };
  for (const Case& c : {Case{"wave music", kBgm, 0}, Case{"MIDI music", kBgm, 1}, Case{"background sound", kBgs, 0}}) {
    for (const int32_t fade : {INT32_MIN, INT32_MIN + 1, -2}) {
      SCOPED_TRACE(testing::Message() << c.what << ", fade " << fade);
      const SoundManager::LoopChannel& channel = c.kind == kBgm ? g_SoundManager.bgm : g_SoundManager.bgs;
      g_SoundManager.Play(c.kind, c.row, fade, 0, -1);
      Frames(1);
      EXPECT_EQ(channel.fadeRemaining, -1);
      EXPECT_EQ(channel.level, 100);
      g_SoundManager.Play(c.kind, -1, fade, 0, -1);
      Frames(1);
      EXPECT_EQ(channel.fadeRemaining, -1);
      EXPECT_EQ(channel.level, 0);
      Frames(60);  // the MIDI release tail
    }
  }
  Platform::CloseMidiSynth();
}

}  // namespace
