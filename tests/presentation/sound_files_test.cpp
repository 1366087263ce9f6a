// Sounds by file name: the dynamic slots, the settings lines of the name,
// requests changed in place, reloads, "INITIALIZE" and the reports.
#include <gtest/gtest.h>

#include "tests/presentation/sound_test_fixture.h"

namespace {

using sound_rows::kBgm;
using sound_rows::kBgs;
using sound_rows::kSe;
constexpr int32_t kSlotBase = 1;  // one fixed row per type

SoundRequest Request(int32_t kind, const std::string& name, int32_t fade = 0) {
  SoundRequest r;
  r.kind = kind;
  r.fadeFrames = fade;
  r.fileName = name;
  return r;
}

class SoundFilesTest : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    PutSound("a.wav", ToneWave(400, 5.0));
    PutSound("b.wav", ToneWave(600, 5.0));
    PutSound("se.wav", ToneWave(1000, 0.5));
    MakeSoundRows({{"a.wav", 0, 0, 0}}, {{"b.wav", 0, 0, 0}}, {{"se.wav", 0, 0, 0}});
  }
  std::string RowFile(int32_t kind, int32_t row) { return g_SystemDatabase.GetString(kind + 1, row, 0); }
  int32_t RowNumber(int32_t kind, int32_t row, int32_t field) {
    return g_SystemDatabase.GetNumber(kind + 1, row, field);
  }
};

TEST_F(SoundFilesTest, SettingsLinesOfTheNameFillTheSlotRow) {
  const int32_t slot = g_SoundManager.RunSoundCommand(Request(kBgm, "a.wav\r\n80\r\n120\r\n3000"));
  ASSERT_EQ(slot, kSlotBase);
  EXPECT_EQ(RowFile(kBgm, slot), "a.wav");
  EXPECT_EQ(RowNumber(kBgm, slot, 1), 80);
  EXPECT_EQ(RowNumber(kBgm, slot, 2), 120);
  EXPECT_EQ(RowNumber(kBgm, slot, 3), 3000);
  EXPECT_EQ(g_RuntimeState.lastRequestedVolume, 100);
  g_SoundManager.Play(kBgm, slot, 0, 0, -1);
  EXPECT_EQ(g_SoundManager.bgm.level, 80);
  EXPECT_EQ(g_SoundManager.bgm.tempo, 120);
  EXPECT_NEAR(Hz(Frames(20), 2000), 480.0, 6.0);

  // Two lines change the volume only.
  SoundRequest two = Request(kBgs, "b.wav\n55");
  two.tempo = 90;
  two.loopStartMs = 700;
  const int32_t bgsSlot = g_SoundManager.RunSoundCommand(two);
  EXPECT_EQ(RowNumber(kBgs, bgsSlot, 1), 55);
  EXPECT_EQ(RowNumber(kBgs, bgsSlot, 2), 90);
  EXPECT_EQ(RowNumber(kBgs, bgsSlot, 3), 700);
}

TEST_F(SoundFilesTest, UnusableNamesGiveMinusOne) {
  for (const char* name : {"", "a\nb", "\nx", "\r\n"})
    EXPECT_EQ(g_SoundManager.RunSoundCommand(Request(kSe, name)), -1) << name;
  EXPECT_EQ(g_SoundManager.RunSoundCommand(Request(kSe, "ab\n1")), kSlotBase);
}

TEST_F(SoundFilesTest, TheEleventhRequestReusesTheFirstSlot) {
  std::vector<int32_t> slots;
  for (int i = 0; i < 11; ++i) slots.push_back(g_SoundManager.RunSoundCommand(Request(kSe, "se.wav")));
  EXPECT_EQ(slots[0], kSlotBase);
  EXPECT_EQ(slots[9], kSlotBase + 9);
  EXPECT_EQ(slots[10], kSlotBase);
  // Only the newest slot keeps its file name.
  EXPECT_EQ(RowFile(kSe, kSlotBase), "se.wav");
  EXPECT_EQ(RowFile(kSe, kSlotBase + 9), "");
  EXPECT_EQ(RowFile(kSe, kSlotBase + 8), "");
  // One load serves every slot.
  EXPECT_EQ(g_SeFileCache.size(), 1u);
  EXPECT_EQ(g_SoundManager.rowHandles[kSe][kSlotBase], g_SoundManager.rowHandles[kSe][kSlotBase + 5]);
  g_SoundManager.Play(kSe, kSlotBase, 0, 0, 0);
  EXPECT_GT(Rms(Frames(4), 1000), 1000.0);
}

TEST_F(SoundFilesTest, TheMusicPlayingChangesInPlace) {
  const int32_t slot = g_SoundManager.RunSoundCommand(Request(kBgm, "a.wav"));
  g_SoundManager.Play(kBgm, slot, 0, 0, -1);
  Frames(30);
  const int32_t handle = g_SoundManager.bgm.currentHandle;
  const int32_t at = g_SoundManager.BgmPositionMs();
  SoundRequest again = Request(kBgm, "a.wav", 9);
  again.volume = 50;
  again.tempo = 100;
  EXPECT_EQ(g_SoundManager.RunSoundCommand(again), kSoundRequestDone);
  EXPECT_EQ(g_SoundManager.bgm.fadeRemaining, 10);
  EXPECT_EQ(g_SoundManager.bgm.rampStart, 100);
  EXPECT_EQ(g_SoundManager.bgm.level, 50);
  EXPECT_EQ(g_SoundManager.bgm.currentHandle, handle);
  Frames(12);
  EXPECT_NEAR(g_SoundManager.BgmPositionMs(), at + 200, 20);  // nothing restarted
  EXPECT_NEAR(Rms(Frames(5)), ExpectedRms(0.5, 125), ExpectedRms(0.5, 125) * 0.03);

  // A start position loads the file afresh.
  SoundRequest seek = Request(kBgm, "a.wav");
  seek.startPositionMs = 2000;
  const int32_t next = g_SoundManager.RunSoundCommand(seek);
  EXPECT_EQ(next, kSlotBase + 1);
  EXPECT_NE(g_SoundManager.rowHandles[kBgm][next], handle);
  g_SoundManager.Play(kBgm, next, 0, 2000, -1);
  Frames(3);
  EXPECT_NEAR(g_SoundManager.BgmPositionMs(), 2050, 20);
}

// The background sound playing changes in place too: its new volume fades
// in over the request's frames, its new tempo at once.
TEST_F(SoundFilesTest, TheBackgroundSoundPlayingChangesInPlace) {
  const int32_t slot = g_SoundManager.RunSoundCommand(Request(kBgs, "b.wav"));
  g_SoundManager.Play(kBgs, slot, 0, 0, -1);
  Frames(10);
  const int32_t handle = g_SoundManager.bgs.currentHandle;
  SoundRequest again = Request(kBgs, "b.wav", 4);
  again.volume = 50;
  again.tempo = 50;
  EXPECT_EQ(g_SoundManager.RunSoundCommand(again), kSoundRequestDone);
  EXPECT_EQ(g_SoundManager.bgs.currentHandle, handle);
  EXPECT_EQ(g_SoundManager.bgs.fadeRemaining, 5);  // as the music's: one frame more
  EXPECT_EQ(g_SoundManager.bgs.rampStart, 100);
  EXPECT_EQ(g_SoundManager.bgs.level, 50);
  Frames(8);
  const std::vector<int16_t> heard = Frames(20);
  EXPECT_NEAR(Rms(heard), ExpectedRms(0.5, 125), ExpectedRms(0.5, 125) * 0.03);
  EXPECT_NEAR(Hz(heard, 1000), 300.0, 5.0);
}

// Music from a file played again while the music after it still fades in
// keeps its sound: it plays at once.
TEST_F(SoundFilesTest, MusicFromAFilePlaysAgainWhileTheNextFadesIn) {
  const int32_t first = g_SoundManager.RunSoundCommand(Request(kBgm, "a.wav"));
  const int32_t second = g_SoundManager.RunSoundCommand(Request(kBgm, "b.wav"));
  g_SoundManager.Play(kBgm, first, 0, 0, -1);
  Frames(5);
  g_SoundManager.Play(kBgm, second, 30, 0, -1);
  Frames(5);
  g_SoundManager.Play(kBgm, first, 0, 0, -1);
  EXPECT_EQ(g_SystemState.bgmId, first);
  const std::vector<int16_t> heard = Frames(20);
  EXPECT_NEAR(Rms(heard, 2000), ExpectedRms(0.5, 250), ExpectedRms(0.5, 250) * 0.05);
  EXPECT_NEAR(Hz(heard, 2000), 400.0, 6.0);
}

// Mended: with nothing loaded (handle 0) and no music playing (handle 0), a
// request counted as "the music already playing" and never started.
TEST_F(SoundFilesTest, AFileThatDidNotLoadIsNotTakenForTheMusicPlaying) {
  ClearRecordedErrorReports();
  const int32_t slot = g_SoundManager.RunSoundCommand(Request(kBgm, "missing.ogg"));
  EXPECT_EQ(slot, kSlotBase);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line2, "ｻｳﾝﾄﾞ:ﾌｧｲﾙ「Data/missing.ogg」が見つかりません\n");
  EXPECT_EQ(g_SoundManager.RunSoundCommand(Request(kBgs, "missing.ogg")), kSlotBase);
  // The later play finds no sound and stops at once.
  g_SoundManager.Play(kBgm, slot, 0, 0, -1);
  EXPECT_EQ(g_SystemState.bgmId, -1);
}

TEST_F(SoundFilesTest, ImageNamesAreReportedAndLoadingGoesOn) {
  PutSound("pic.png", ToneWave(500, 0.5));
  ClearRecordedErrorReports();
  const int32_t slot = g_SoundManager.RunSoundCommand(Request(kSe, "pic.png"));
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "音声ファイル読み込みエラー　強制終了の可能性があります");
  EXPECT_NE(g_SoundManager.rowHandles[kSe][slot], 0);
}

TEST_F(SoundFilesTest, InitializeStopsAtOnceAndEmptiesEverything) {
  g_SoundManager.Play(kBgm, g_SoundManager.RunSoundCommand(Request(kBgm, "a.wav")), 0, 0, -1);
  g_SoundManager.Play(kBgs, g_SoundManager.RunSoundCommand(Request(kBgs, "b.wav")), 0, 0, -1);
  Frames(5);
  EXPECT_GT(Rms(Frames(2)), 1000.0);
  EXPECT_EQ(g_SoundManager.RunSoundCommand(Request(kBgm, "INITIALIZE")), kSoundRequestDone);
  EXPECT_EQ(g_SystemState.bgmId, -1);
  EXPECT_EQ(g_SystemState.bgsId, -1);
  EXPECT_TRUE(g_MusicFileCache.empty());
  for (const auto& table : g_SoundManager.rowHandles) EXPECT_TRUE(table.empty());
  Frames(2);
  EXPECT_LT(Rms(Frames(3)), 1.0);
}

// Every spelling of one sound file shares its one decoded sound (64
// spellings of a long sound once took 64 decoded copies).
TEST_F(SoundFilesTest, EverySpellingOfOneFileSharesItsSound) {
  for (const char* name : {"se.wav", "SE.WAV", "Se.wav"})
    EXPECT_GE(g_SoundManager.RunSoundCommand(Request(kSe, name)), kSlotBase) << name;
  EXPECT_EQ(g_SeFileCache.size(), 1u);
}

// Only the database's own music rows are read ahead as MIDI at the first
// play: a missing MIDI file named by a request is reported once, by the
// request, and not again as a row of the database.
TEST_F(SoundFilesTest, AMidiFileNamedByARequestIsNotReadAheadAsADatabaseRow) {
  ClearRecordedErrorReports();
  const int32_t slot = g_SoundManager.RunSoundCommand(Request(kBgm, "gone.mid"));
  ASSERT_EQ(slot, kSlotBase);
  const size_t byRequest = RecordedErrorReports().size();
  g_SoundManager.Play(kBgm, slot, 0, 0, -1);
  ASSERT_EQ(byRequest, 1u);
  EXPECT_EQ(RecordedErrorReports().size(), byRequest) << RecordedErrorReports().back().line2;
}

}  // namespace
