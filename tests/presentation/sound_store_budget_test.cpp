// What a hostile game may make the sound effects hold: the queue of delayed
// and playing effects, each tagged one with a copy of its sound. Each way of
// growing it is driven past its budget: the play is refused with its report,
// what was queued stays, and the game goes on; an effect played every frame
// while it sounds never meets the budget. And what the sound manager keeps
// beside its sounds: the MIDI files of the music rows, the rates and loop
// tags of its sounds and the effects orphaned by their slots.
#include <gtest/gtest.h>

#include <functional>

#include "catalogue/text_catalogue.h"
#include "platform/core/handle_table.h"
#include "presentation/midi_player.h"
#include "services/resource_budgets.h"
#include "tests/presentation/sound_test_fixture.h"

namespace {

using sound_rows::kSe;

constexpr char kQueueFull[] = "効果音の予約が上限 %lld 件に達しているため、再生しませんでした";
constexpr int64_t kBudget = 8;

class SoundStoreBudgetTest : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    ResourceBudgets lowered;
    lowered.soundEffects = kBudget;
    SetBudgetsForTesting(lowered);
    PutSound("se.wav", ToneWave(1000, 2.0, 0.2));
    MakeSoundRows({}, {}, {{"se.wav", 100, 0, 0}});
  }
  void TearDown() override {
    ResetBudgets();
    SoundManagerTest::TearDown();
  }
  static size_t QueueFullReports() {
    const std::string head = std::string(TranslateText(kQueueFull)).substr(0, std::string(TranslateText(kQueueFull)).find('%'));
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1.starts_with(head) ? 1 : 0;
    return n;
  }
  static int Sounds() { return Platform::Internal::CountHandlesOfKind(Platform::Internal::HandleKind::Sound); }
};

struct SoundStoreRow {
  const char* attack;
  std::function<void()> playEachFrame;
  size_t reports;  // budget reports expected over the frames
  size_t most;     // entries the queue may hold afterwards
};

TEST_F(SoundStoreBudgetTest, EachWayOfGrowingTheQueueStopsAtItsBudgetAndTheGameGoesOn) {
  constexpr int kFrames = 20;
  const SoundStoreRow rows[] = {
      // Each play copies the sound's voice and waits ten seconds.
      {"a delayed tagged effect played every frame", [] { g_SoundManager.Play(kSe, 0, 600, 0, 7); },
       kFrames - kBudget, kBudget},
      {"a delayed untagged effect played every frame", [] { g_SoundManager.Play(kSe, 0, 600, 0, 0); },
       kFrames - kBudget, kBudget},
      {"a delayed stop request every frame", [] { g_SoundManager.Play(kSe, -1, 600, 0, 3); }, kFrames - kBudget,
       kBudget},
      // The ordinary game: the same effect every frame, heard at once. Its
      // started entries hold one sound, so it never meets the budget.
      {"an untagged effect played every frame while it sounds", [] { g_SoundManager.Play(kSe, 0, 0, 0, 0); }, 0,
       2},
  };
  for (const SoundStoreRow& row : rows) {
    SCOPED_TRACE(row.attack);
    ClearRecordedErrorReports();
    const int soundsBefore = Sounds();
    for (int frame = 0; frame < kFrames; ++frame) {
      row.playEachFrame();
      Frames(1);
    }
    EXPECT_EQ(QueueFullReports(), row.reports);
    EXPECT_LE(g_SoundManager.seQueue.handle.size(), row.most);
    // No copy of a voice is made for a refused play.
    EXPECT_LE(Sounds() - soundsBefore, static_cast<int>(kBudget) + 1);
    // The game goes on: once the queue is emptied, an effect is heard.
    g_SoundManager.StopSe(-1);
    EXPECT_TRUE(g_SoundManager.seQueue.handle.empty());
    ClearRecordedErrorReports();
    g_SoundManager.Play(kSe, 0, 0, 0, 0);
    EXPECT_GT(Rms(Frames(3), 735), 100.0);
    EXPECT_TRUE(RecordedErrorReports().empty());
    g_SoundManager.StopSe(-1);
    Frames(1);
  }
}

// Effects that played out give their places back: a delayed tagged effect
// played every few frames, shorter than the wait between plays, goes on for
// as long as the game plays it.
TEST_F(SoundStoreBudgetTest, EffectsThatEndedLeaveRoom) {
  PutSound("short.wav", ToneWave(1000, 0.05, 0.2));
  MakeSoundRows({}, {}, {{"short.wav", 100, 0, 0}});
  for (int k = 0; k < 5 * kBudget; ++k) {
    g_SoundManager.Play(kSe, 0, 2, 0, 9);
    Frames(6);
  }
  EXPECT_EQ(QueueFullReports(), 0u);
  EXPECT_LE(g_SoundManager.seQueue.handle.size(), 3u);
}


using sound_rows::kBgm;

class SoundBookkeepingTest : public SoundManagerTest {
 protected:
  void TearDown() override {
    ResetBudgets();
    Platform::CloseMidiSynth();
    SoundManagerTest::TearDown();
  }
  static int32_t Request(int32_t kind, const std::string& name, int32_t startPositionMs = 0) {
    SoundRequest request;
    request.kind = kind;
    request.fileName = name;
    request.startPositionMs = startPositionMs;
    return g_SoundManager.RunSoundCommand(request);
  }
  // Every sound the manager keeps a rate or loop tags for is a sound alive.
  static ::testing::AssertionResult KeepsOnlyLiveSounds() {
    for (const auto* kept : {&g_SoundManager.baseFrequency, &g_SoundManager.loopStartTag, &g_SoundManager.loopEndTag})
      for (const auto& [handle, value] : *kept)
        if (handle != 0 && Platform::IsSoundPlaying(handle) < 0)
          return ::testing::AssertionFailure() << "an entry of the released sound " << handle;
    return ::testing::AssertionSuccess();
  }
};

// Thirty music rows naming one MIDI file of a megabyte in four spellings:
// each row kept its own copy of the file, counted nowhere (a 128 MB file in
// 8 rows held 1 GB). The rows share one entry, read once and counted in the
// sounds' total; every row plays it; an "INITIALIZE" request lists it again
// in place of the old one, and the entry leaves the total with the list.
TEST_F(SoundBookkeepingTest, MusicRowsNamingOneMidiFileShareOneEntryCountedInTheSoundTotal) {
  constexpr int32_t kRows = 30;
  const std::vector<uint8_t> midi = PaddedMidi(size_t{1} << 20);
  const auto size = static_cast<int64_t>(midi.size());
  PutSound("big.mid", midi);
  const char* spellings[] = {"big.mid", "Big.mid", "BIG.MID", "bIG.mid"};
  std::vector<SoundRow> rows;
  for (int32_t row = 0; row < kRows; ++row) rows.push_back({spellings[row % 4], 100, 0, 0});
  MakeSoundRows(rows, {}, {});
  unsetenv("RUNNER_SOUNDFONT");
  Platform::CloseMidiSynth();
  ASSERT_EQ(MidiPlayer::LoadDll(), 0) << "the General MIDI sound font is installed by scripts/install-deps";
  const int64_t before = Platform::HeldSoundBytes();
  // The first play lists the rows' MIDI files.
  g_SoundManager.Play(kBgm, 17, 0, 0, -1);
  EXPECT_GE(Platform::HeldSoundBytes() - before, size) << "the file counts in the sounds' total";
  EXPECT_LT(Platform::HeldSoundBytes() - before, 2 * size) << "one entry for all the rows";
  for (int32_t row = 0; row < kRows; ++row) {
    EXPECT_EQ(g_SoundManager.bgmMidiFlags[static_cast<size_t>(row)], 1) << row;
    EXPECT_EQ(Platform::MidiLengthMs(row + 1), 2000) << row;
  }
  EXPECT_EQ(g_SoundManager.currentBgmIsMidi, 1);
  EXPECT_GT(Rms(Frames(40), 2000), 300.0);
  SoundRequest initialize;
  initialize.fileName = "INITIALIZE";
  g_SoundManager.RunSoundCommand(initialize);
  g_SoundManager.Play(kBgm, 2, 0, 0, -1);
  EXPECT_EQ(Platform::MidiLengthMs(3), 2000);
  EXPECT_LT(Platform::HeldSoundBytes() - before, 2 * size) << "the list made again holds one entry";
  Platform::ClearMidiList();
  EXPECT_EQ(Platform::HeldSoundBytes(), before);
}

// Sounds released by the file requests leave nothing of theirs behind:
// music by name from a position (its file loaded again each time) kept the
// rate and loop tags of every sound it replaced (20,000 requests, 20,000
// entries), and music files released to make room kept their loop tags.
TEST_F(SoundBookkeepingTest, ReleasedSoundsLeaveNoRateOrLoopTagsBehind) {
  constexpr int32_t kRequests = 60;
  const std::vector<uint8_t> tagged =
      soundfiles::OggVorbisFile(soundfiles::Tone(kRate, 2, 440, 1.0), {"LOOPSTART=22050", "LOOPLENGTH=22050"});
  for (const char* name : {"a.ogg", "b.ogg", "c.ogg", "d.ogg"}) PutSound(name, tagged);
  struct Row {
    const char* requests;
    int64_t soundTotal;  // 0: the default
    std::function<void(int32_t)> request;
  };
  const Row table[] = {
      {"music by name from a position", 0, [](int32_t) { Request(kBgm, "a.ogg", 100); }},
      {"music by name from a position, played",
       0,
       [](int32_t) {
         const int32_t slot = Request(kBgm, "a.ogg", 100);
         if (slot >= 0) g_SoundManager.Play(kBgm, slot, 0, 0, 0);
       }},
      {"music files released to make room", static_cast<int64_t>(tagged.size() * 5 / 2),
       [](int32_t k) { Request(kBgm, std::string(1, static_cast<char>('a' + k % 4)) + ".ogg"); }},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.requests);
    g_SoundManager.Reset();
    MakeSoundRows({}, {}, {});
    ResourceBudgets budgets;
    if (row.soundTotal > 0) budgets.decodedSoundTotalBytes = row.soundTotal;
    SetBudgetsForTesting(budgets);
    ClearRecordedErrorReports();
    for (int32_t k = 0; k < kRequests; ++k) {
      row.request(k);
      Frames(1);
    }
    EXPECT_TRUE(RecordedErrorReports().empty());
    EXPECT_TRUE(KeepsOnlyLiveSounds());
    for (const auto* kept : {&g_SoundManager.baseFrequency, &g_SoundManager.loopStartTag, &g_SoundManager.loopEndTag})
      EXPECT_LE(kept->size(), 4u);
    EXPECT_EQ(g_SoundManager.loopStartTag.size(), g_SoundManager.loopEndTag.size());
  }
}

// An effect still playing when its slot took another file is orphaned;
// once it ended, its sound was neither released nor could be released to
// make room (a game's new effects were then refused past the total), and
// the list of orphans only ever grew, by one for each effect orphaned.
TEST_F(SoundBookkeepingTest, OrphanedEffectsThatEndedGiveTheirSoundsBackAndLeaveTheList) {
  PutSound("short.wav", ToneWave(440, 0.5));                                      // 88,200 B decoded
  PutSound("other.wav", soundfiles::WaveFile(soundfiles::Tone(kRate, 1, 440, 1.0)));  // 88,200 B
  PutSound("third.wav", ToneWave(440, 0.5));
  MakeSoundRows({}, {}, {});
  ResourceBudgets budgets;
  budgets.decodedSoundTotalBytes = 200000;  // two of them
  SetBudgetsForTesting(budgets);
  ClearRecordedErrorReports();
  const int32_t slot = Request(kSe, "short.wav");
  g_SoundManager.Play(kSe, slot, 0, 0, 0);
  Frames(1);
  // The other file takes the slot round again while the first one plays.
  int32_t again = -1;
  for (int32_t k = 0; k < kDynamicSoundSlots; ++k) again = Request(kSe, "other.wav");
  ASSERT_EQ(again, slot);
  ASSERT_EQ(g_SoundManager.orphanSeHandles.size(), 1u);
  const int32_t orphan = g_SoundManager.orphanSeHandles[0];
  Frames(40);  // the orphan ends
  g_SoundManager.Play(kSe, slot, 0, 0, 0);
  Frames(1);
  // The third file fits beside the one playing: the ended orphan gave its
  // sound back.
  Request(kSe, "third.wav");
  EXPECT_TRUE(RecordedErrorReports().empty());
  EXPECT_EQ(Platform::IsSoundPlaying(orphan), -1) << "released";
  // The third file took a slot of the other one while it played: the list
  // holds that one, not the ended orphan.
  for (int32_t handle : g_SoundManager.orphanSeHandles) EXPECT_EQ(Platform::IsSoundPlaying(handle), 1) << handle;
  EXPECT_LE(Platform::HeldSoundBytes(), budgets.decodedSoundTotalBytes);

  // Eleven files of two seconds in turn, each from a position (loaded
  // anew) and played: every request orphans the effect its slot played.
  // The list holds the orphans still playing, not every one there was.
  ResetBudgets();
  g_SoundManager.StopSe(-1);
  constexpr int32_t kFiles = kDynamicSoundSlots + 1;
  for (int32_t f = 0; f < kFiles; ++f) PutSound("long" + std::to_string(f) + ".wav", ToneWave(440, 2.0, 0.05));
  for (int32_t k = 0; k < 10 * kFiles; ++k) {
    const int32_t played = Request(kSe, "long" + std::to_string(k % kFiles) + ".wav", 1);
    if (played >= 0) g_SoundManager.Play(kSe, played, 0, 0, 0);
    Frames(1);
  }
  EXPECT_LE(g_SoundManager.orphanSeHandles.size(), static_cast<size_t>(kFiles));
  for (int32_t handle : g_SoundManager.orphanSeHandles) EXPECT_EQ(Platform::IsSoundPlaying(handle), 1) << handle;
}

}  // namespace
