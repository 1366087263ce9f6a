// The sound command: play, load and release by number, by a variable and by
// file name (with "INITIALIZE"), the optional arguments, the numbers,
// positions and lengths that variable operation plus reads of what plays;
// the synthesized speech command's report.
#include <gtest/gtest.h>

#include "platform/host/headless.h"
#include "platform/sound.h"
#include "presentation/midi_player.h"
#include "presentation/sound_manager.h"
#include "presentation/sound_rows.h"
#include "services/game_ini.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "tests/support/sound_file_writer.h"

namespace {

using gamefiles::CommandListBuilder;
using sound_rows::kBgm;
using sound_rows::kBgs;
using sound_rows::kSe;

constexpr int32_t kOpLoad = 1, kOpRelease = 2, kOpReleaseUnused = 3;
constexpr int32_t kFromVariable = 1 << 24, kFromFile = 2 << 24;
constexpr int32_t kSlotBase = 2;

int32_t Options(int32_t operation, int32_t kind, int32_t number = 0, int32_t source = 0) {
  return operation | kind << 4 | number << 8 | source;
}

class SoundCommandTest : public InterpreterTest {
 protected:
  // Variable operation plus's game item `item`, read into variable 1.
  static int32_t ReadGameItem(int32_t item) {
    constexpr int32_t kGameCategory = 3 << 12;
    SetVar(1, -77);
    auto lines = CommandListBuilder().Add(0, {EventCommandCode::VariableOperationPlus, kVar0 + 1, kGameCategory, item}).Build();
    EventContext context;
    context.Start(lines, -1, 0);
    RunFrames(context, 1);
    return Var(1);
  }
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(1, MakeCommonEvent({})));
    Platform::ReleaseAllSounds();
    g_ExeFolder = folder_ + "/";
    g_DataFolder = "Data/";
    g_GameDataPath = g_ExeFolder + g_DataFolder;
    g_GameIni.seAndBgm = 3;
    g_SystemState.bgmId = g_SystemState.bgsId = -1;
    g_SoundManager = SoundManager();
    g_MusicFileCache.clear();
    g_SeFileCache.clear();
    Put("Data/m.wav", soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440, 2.0)));
    Put("Data/se.wav", soundfiles::WaveFile(soundfiles::Tone(22050, 1, 880, 0.5)));
    // System types 1..3: two rows each, then the ten dynamic slots.
    Database sounds;
    for (int type = 0; type < 4; ++type) {
      gamefiles::SimpleType t{"T", {2000, 1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
      for (int row = 0; row < kSlotBase + kDynamicSoundSlots; ++row) {
        t.numbers.push_back({0, 0, 0});
        t.strings.push_back({row >= kSlotBase ? "" : type == 3 ? "se.wav" : "m.wav"});
      }
      gamefiles::AddSimpleType(sounds, t);
    }
    for (size_t type = 1; type <= 3; ++type) {
      g_SystemDatabase.types[type] = sounds.types[type];
      g_SystemDatabase.typeDefs[type] = sounds.typeDefs[type];
      g_RuntimeState.firstSpareSoundRow[type - 1] = kSlotBase;
      g_RuntimeState.spareSoundRowsInUse[type - 1] = 0;
    }
    g_SoundManager.SizeSoundTables();
  }
  void TearDown() override {
    g_SoundManager = SoundManager();
    Platform::ReleaseAllSounds();
    InterpreterTest::TearDown();
  }
  static void Run(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
    args.insert(args.begin(), EventCommandCode::Sound);
    auto lines = CommandListBuilder().Add(0, args, strings).Build();
    EventContext context;
    context.Start(lines, -1, 0);
    RunFrames(context, 1);
  }
};

TEST_F(SoundCommandTest, PlaysByNumberByVariableAndStops) {
  Run({Options(0, kBgm, 1), 0, 0});
  EXPECT_EQ(g_SystemState.bgmId, 1);
  EXPECT_NE(g_SoundManager.bgm.currentHandle, 0);
  EXPECT_EQ(LiveSystemRecord().bgmFile, "m.wav");
  SetVar(3, 0);
  Run({Options(0, kBgm, 0, kFromVariable), 5, 2000003});
  EXPECT_EQ(g_SystemState.bgmId, 0);
  EXPECT_EQ(g_SoundManager.bgm.fadeTotal, 6);  // the time argument: fade frames
  Run({Options(0, kBgm, 65535), 0, 0});         // 65535 stops
  EXPECT_EQ(g_SystemState.bgmId, -1);
  // A source past 2 names no sound: stop.
  Run({Options(0, kBgm, 1), 0, 0});
  Run({Options(0, kBgm, 1, 3 << 24), 0, 0});
  EXPECT_EQ(g_SystemState.bgmId, -1);
}

TEST_F(SoundCommandTest, LoadsAndReleases) {
  Run({Options(kOpLoad, kSe, 1), 0, 0});
  ASSERT_NE(g_SoundManager.rowHandles[kSe][1], 0);
  // Release by a variable holding -1 does nothing.
  SetVar(4, -1);
  Run({Options(kOpRelease, kSe, 0, kFromVariable), 0, 2000004});
  EXPECT_NE(g_SoundManager.rowHandles[kSe][1], 0);
  Run({Options(kOpRelease, kSe, 1), 0, 0});
  EXPECT_EQ(g_SoundManager.rowHandles[kSe].count(1), 0u);
  Run({Options(kOpLoad, kSe, 0), 0, 0});
  Run({Options(kOpReleaseUnused, kSe), 0, 0});
  EXPECT_TRUE(g_SoundManager.rowHandles[kSe].empty());
}

// A file played through a slot and then released from it is read afresh
// when played again, also from the first slot: the released sound is gone.
TEST_F(SoundCommandTest, AFileReleasedFromItsSlotPlaysAgain) {
  Run({Options(0, kBgs, 0, kFromFile), 0, 0}, {"m.wav"});
  ASSERT_EQ(g_SystemState.bgsId, kSlotBase);
  ASSERT_EQ(Platform::GetSoundLengthMs(g_SoundManager.bgs.currentHandle), 2000);
  Run({Options(0, kBgs, 65535), 0, 0});  // stops
  Run({Options(kOpRelease, kBgs, kSlotBase), 0, 0});
  Run({Options(0, kBgs, 0, kFromFile), 0, 0}, {"m.wav"});
  EXPECT_NE(g_SoundManager.bgs.currentHandle, 0);
  EXPECT_EQ(Platform::GetSoundLengthMs(g_SoundManager.bgs.currentHandle), 2000);
}

TEST_F(SoundCommandTest, EffectTagComesFromTheEighthArgument) {
  Run({Options(0, kSe, 0), 0, 0, 0, 0, 0});  // 7 arguments: tag 0
  Run({Options(0, kSe, 0), 3, 0, 0, 0, 0, 9});  // 8 arguments: tag 9, delay 3
  ASSERT_EQ(g_SoundManager.seQueue.tag.size(), 2u);
  EXPECT_EQ(g_SoundManager.seQueue.tag[0], 0);
  EXPECT_EQ(g_SoundManager.seQueue.tag[1], 9);
  EXPECT_EQ(g_SoundManager.seQueue.delay[1], 3);
}

TEST_F(SoundCommandTest, FileFormPlaysTheSlotWithItsSettings) {
  // Volume and tempo 0 mean 100; the loop start comes from args[7].
  Run({Options(0, kBgm, 0, kFromFile), 0, 0, 0, 0, 0, 1500}, {"m.wav"});
  EXPECT_EQ(g_SystemState.bgmId, kSlotBase);
  EXPECT_EQ(g_SoundManager.bgm.level, 100);
  EXPECT_EQ(g_SoundManager.bgm.tempo, 100);
  EXPECT_EQ(g_SystemDatabase.GetNumber(1, kSlotBase, 3), 1500);
  // Value codes of the name are expanded.
  SetVar(1, 70);
  Run({Options(0, kBgm, 0, kFromFile), 0, 0, 0, 0, 0, 0}, {"m.wav\n\\v[1]"});
  EXPECT_EQ(g_SoundManager.bgm.level, 70);  // the same file: changed in place
  EXPECT_EQ(g_SystemState.bgmId, kSlotBase);
  // "INITIALIZE": complete in itself, nothing plays afterwards.
  Run({Options(0, kBgm, 0, kFromFile), 0, 0}, {"INITIALIZE"});
  EXPECT_EQ(g_SystemState.bgmId, -1);
  EXPECT_EQ(g_SoundManager.bgm.currentHandle, 0);
  EXPECT_TRUE(g_MusicFileCache.empty());
}

// Variable operation plus reads the lengths of the playing music and
// background sound (game items 5 and 6), 0 while nothing plays.
TEST_F(SoundCommandTest, TheLengthsOfThePlayingSoundsAreRead) {
  Put("Data/bgs.wav", soundfiles::WaveFile(soundfiles::Tone(22050, 1, 220, 0.5)));
  EXPECT_EQ(ReadGameItem(5), 0);
  EXPECT_EQ(ReadGameItem(6), 0);
  Run({Options(0, kBgm, 1), 0, 0});  // m.wav: 2 s
  EXPECT_EQ(ReadGameItem(5), 2000);
  EXPECT_EQ(ReadGameItem(6), 0);
  Run({Options(0, kBgs, 0, kFromFile), 0, 0}, {"bgs.wav"});
  EXPECT_EQ(ReadGameItem(5), 2000);
  EXPECT_EQ(ReadGameItem(6), 500);
  Run({Options(0, kBgm, 65535), 0, 0});  // the music stops
  EXPECT_EQ(ReadGameItem(5), 0);
  EXPECT_EQ(ReadGameItem(6), 500);
}

// Variable operation plus reads the numbers of the playing music and
// background sound (game items 1 and 2; -1 when not below the list's size)
// and their play positions (items 3 and 4; 0 while nothing plays), also of
// music played through the MIDI library, with its length (item 5).
TEST_F(SoundCommandTest, TheNumbersAndPositionsOfThePlayingSoundsAreRead) {
  // Plays the sounds on for `ms` of mixed audio.
  auto play = [](int32_t ms) {
    Platform::Headless::AdvanceMicroseconds(int64_t{ms} * 1000);
    Platform::Headless::TakeRenderedAudio();
  };
  Platform::Headless::KeepRenderedAudio(true);
  for (int32_t item : {1, 2}) EXPECT_EQ(ReadGameItem(item), -1) << item;
  for (int32_t item : {3, 4}) EXPECT_EQ(ReadGameItem(item), 0) << item;
  Run({Options(0, kBgm, 1), 0, 0});
  play(300);
  EXPECT_EQ(ReadGameItem(1), 1);
  EXPECT_EQ(ReadGameItem(2), -1);
  EXPECT_NEAR(ReadGameItem(3), 300, 30);
  EXPECT_EQ(ReadGameItem(4), 0);
  Run({Options(0, kBgs, 0), 0, 0});
  play(200);
  EXPECT_EQ(ReadGameItem(2), 0);
  EXPECT_NEAR(ReadGameItem(3), 500, 30);
  EXPECT_NEAR(ReadGameItem(4), 200, 30);
  // A number at or past the size of the list (as a save of a larger list
  // may hold) reads -1.
  const int32_t rows = g_SystemDatabase.DataCount(1);
  g_SystemState.bgmId = rows - 1;
  EXPECT_EQ(ReadGameItem(1), rows - 1);
  g_SystemState.bgmId = rows;
  EXPECT_EQ(ReadGameItem(1), -1);
  Run({Options(0, kBgm, 65535), 0, 0});
  Run({Options(0, kBgs, 65535), 0, 0});
  for (int32_t item : {3, 4}) EXPECT_EQ(ReadGameItem(item), 0) << item;

  // Music through the MIDI library: eight beats at 120 per minute.
  std::vector<soundfiles::MidiNote> notes;
  for (int beat = 0; beat < 8; ++beat) notes.push_back({0, 69, 110, beat * 480, 480});
  Put("Data/song.mid", soundfiles::MidiFile(notes, 500000, 73));
  unsetenv("RUNNER_SOUNDFONT");
  Platform::CloseMidiSynth();
  ASSERT_EQ(MidiPlayer::LoadDll(), 0) << "the General MIDI sound font is installed by scripts/install-deps";
  g_MidiAvailable = 1;
  Run({Options(0, kBgm, 0, kFromFile), 0, 0}, {"song.mid"});
  ASSERT_EQ(g_SoundManager.currentBgmIsMidi, 1);
  play(500);
  EXPECT_NEAR(ReadGameItem(3), 500, 60);
  EXPECT_EQ(ReadGameItem(5), 4000);
  Run({Options(0, kBgm, 65535), 0, 0});
  EXPECT_EQ(ReadGameItem(3), 0);
  EXPECT_EQ(ReadGameItem(5), 0);
  Platform::StopMidi();
  Platform::CloseMidiSynth();
  Platform::Headless::KeepRenderedAudio(false);
}

TEST_F(SoundCommandTest, SynthesizedSpeechReportsOnEveryRunAndTheEventGoesOn) {
  auto lines = CommandListBuilder()
                   .Add(0, {EventCommandCode::SynthSpeech, 1, 2, 3})
                   .Add(0, {EventCommandCode::SynthSpeech})
                   .Add(0, {EventCommandCode::VariableOperation, 2000000, 7, 0, 0x0C})
                   .Build();
  ClearRecordedErrorReports();
  EventContext context;
  context.Start(lines, -1, 0);
  RunFrames(context, 1);
  ASSERT_EQ(RecordedErrorReports().size(), 2u);
  EXPECT_EQ(RecordedErrorReports()[0].line2, "この処理は実行されません。");
  EXPECT_EQ(Var(0), 7);
}

}  // namespace
