// What a hostile game may make the sound effects hold: the queue of delayed
// and playing effects, each tagged one with a copy of its sound. Each way of
// growing it is driven past its budget: the play is refused with its report,
// what was queued stays, and the game goes on; an effect played every frame
// while it sounds never meets the budget.
#include <gtest/gtest.h>

#include <functional>

#include "catalogue/text_catalogue.h"
#include "platform/core/handle_table.h"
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

}  // namespace
