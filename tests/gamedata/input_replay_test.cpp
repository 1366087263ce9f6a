// Key-input replay: run-length recording, playback through the input
// manager, seed checks, the end of the data and the save part's bytes.
#include "gamedata/data_file.h"
#include "tests/input/input_test_fixture.h"
#include "services/game_random.h"
#include "shell/frame_loop.h"

namespace {

using Entries = std::vector<std::pair<int, int32_t>>;

// Pairs counts and values by index so that a whole replay compares with one literal list; values
// must be at least as long as counts.
Entries EntriesOf(const InputReplay& r) {
  Entries e;
  for (size_t i = 0; i < r.counts.size(); ++i) e.emplace_back(r.counts[i], r.values[i]);
  return e;
}

// Clears both lists first because a new InputReplay already holds a seed entry. Counts are stored
// as one byte, so literals must stay within 0 to 255.
InputReplay ReplayWith(const Entries& entries) {
  InputReplay r;
  r.counts.clear();
  r.values.clear();
  for (const auto& [count, value] : entries) {
    r.counts.push_back(static_cast<uint8_t>(count));
    r.values.push_back(value);
  }
  return r;
}

// The generator is set before the object is built, because construction takes the random state of
// that moment as the value of the count 250 entry.
TEST_F(InputTest, FreshReplayHoldsOneSeedRecordOfTheRandomState) {
  GameRandom(RandomMode::Set, 4242);
  InputReplay r;
  EXPECT_EQ(EntriesOf(r), (Entries{{250, 4242}}));
  EXPECT_EQ(r.runCount, 0);
}

// A run is appended when a different word arrives. Of 0,0,5,5,5,0 the first 5 appends {2, 0} and
// the last 0 appends {3, 5}; that 0 stays pending until FlushRun makes it {1, 0}.
TEST_F(InputTest, RecordingAppendsRunsWhenTheWordChanges) {
  GameRandom(RandomMode::Set, 7);
  InputReplay r;
  for (InputWord w : {0, 0, 5, 5, 5, 0}) r.RecordFrame(w);
  EXPECT_EQ(EntriesOf(r), (Entries{{250, 7}, {2, 0}, {3, 5}}));
  EXPECT_EQ(r.runWord, 0);
  EXPECT_EQ(r.runCount, 1);
  r.FlushRun();
  EXPECT_EQ(EntriesOf(r).back(), (std::pair<int, int32_t>{1, 0}));
  EXPECT_EQ(r.runCount, 0);
}

// Frame 241 starts a new run of the same word. Run counts thereby stay below 250 and 251, the
// counts that mark seed entries.
TEST_F(InputTest, LongRunsSplitAt240Frames) {
  GameRandom(RandomMode::Set, 9);
  InputReplay r;
  for (int i = 0; i < 241; ++i) r.RecordFrame(0x11);
  EXPECT_EQ(EntriesOf(r), (Entries{{250, 9}, {240, 0x11}}));
  EXPECT_EQ(r.runCount, 1);
  EXPECT_EQ(r.runWord, 0x11);
}

// The entry for Up and Z is appended at the first poll with X; the two X frames are still pending
// at the end.
TEST_F(InputTest, LivePollsRecordTheFrameWord) {
  GameRandom(RandomMode::Set, 11);
  g_InputReplay = InputReplay();
  Key(scan::Up, true);
  Key(scan::Z, true);
  for (int i = 0; i < 3; ++i) Poll();
  Key(scan::Up, false);
  Key(scan::Z, false);
  Key(scan::X, true);
  Poll();
  Poll();
  EXPECT_EQ(EntriesOf(g_InputReplay), (Entries{{250, 11}, {3, kInputUp | kInputDecide}}));
  EXPECT_EQ(g_InputReplay.runWord, kInputCancel);
  EXPECT_EQ(g_InputReplay.runCount, 2);
}

// The first poll gives the press edge, the second holds 0x13 without an edge, the third plays 0
// and the fourth finds nothing left. That ending poll is counted too, so three stored frames give
// framesPlayed 4.
TEST_F(InputTest, PlaybackDrivesDirectionsAndButtonsThenEnds) {
  g_InputReplay = ReplayWith({{250, 1}, {2, 0x13}, {1, 0}});
  g_ReplayActive = 1;
  Key(scan::Left, true);  // live directions do not count during playback
  Key(scan::Enter, true);
  Poll();
  EXPECT_EQ(g_Input.up, 1);
  EXPECT_EQ(g_Input.down, 1);
  EXPECT_EQ(g_Input.left, 0);
  EXPECT_EQ(g_Input.buttons[0], 1);
  EXPECT_EQ(g_Input.buttonPressed[0], 1);
  EXPECT_EQ(g_Input.liveButtons[0], 1);  // Enter, read live for fast forward
  EXPECT_EQ(g_Input.dir8, 2);            // both pressed at once: down wins
  Key(scan::Enter, false);
  Poll();
  EXPECT_EQ(g_Input.buttons[0], 1);
  EXPECT_EQ(g_Input.buttonPressed[0], 0);
  EXPECT_EQ(g_Input.liveButtons[0], 0);
  Poll();  // the run of value 0
  EXPECT_EQ(g_Input.up + g_Input.down + g_Input.buttons[0], 0);
  EXPECT_EQ(g_ReplayEnded, 0);
  EXPECT_EQ(g_InputReplay.framesPlayed, 3);
  Poll();  // no data left
  EXPECT_EQ(g_ReplayEnded, 1);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "リプレイデータが終了しました");
  EXPECT_EQ(g_InputReplay.framesPlayed, 4);
  // Once ended, polls change nothing.
  Key(scan::Up, true);
  // Set by hand as a marker: it must still be 1 after a poll that follows the end.
  g_Input.autoDecide = 1;
  Poll();
  EXPECT_EQ(g_Input.up, 0);
  EXPECT_EQ(g_Input.autoDecide, 1);
  EXPECT_EQ(RecordedErrorReports().size(), 1u);
  // Playback consumed the runs: the data plays once.
  EXPECT_EQ(EntriesOf(g_InputReplay), (Entries{{250, 1}, {0, 0x13}, {0, 0}}));
}

// The key must show in liveButtons but not in buttons, which follow the replayed word 0.
TEST_F(InputTest, PlaybackLiveCancelIncludesKanjiAndPlayedPollsRecordNothing) {
  g_InputReplay = ReplayWith({{250, 1}, {5, 0}});
  g_ReplayActive = 1;
  Key(scan::Kanji, true);
  Poll();
  EXPECT_EQ(g_Input.liveButtons[1], 1);
  EXPECT_EQ(g_Input.buttons[1], 0);
  EXPECT_EQ(g_InputReplay.counts.size(), 2u);
  EXPECT_EQ(g_InputReplay.runCount, 0);
}

// Pacing looks at liveButtons, not at the replayed buttons: from a normal 17 ms, live Decide gives
// 5 and Decide with Sub gives 1, while live Cancel ends the replay at normal speed.
TEST_F(InputTest, OnlyThePlayersLiveButtonsSpeedUpOrEndAReplay) {
  struct Case {
    const char* what;
    bool playing;
    InputWord replayed;
    std::vector<int> liveKeys;
    int32_t budgetMs;
    bool ended;
  };
  constexpr int32_t kNormal = 17;
  const InputWord all = kInputDecide | kInputCancel | kInputSub;
  const Case cases[] = {
      {"recorded buttons do nothing", true, all, {}, kNormal, false},
      {"live Decide", true, 0, {scan::Enter}, 5, false},
      {"live Decide and Sub", true, 0, {scan::Space, scan::LShift}, 1, false},
      {"live Cancel", true, 0, {scan::Esc}, kNormal, true},
      {"no replay", false, 0, {scan::Enter, scan::LShift, scan::Esc}, kNormal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_Input = InputManager();
    g_InputReplay = ReplayWith({{250, 1}, {10, c.replayed}});
    g_ReplayActive = c.playing;
    g_ReplayEnded = 0;
    for (int key : c.liveKeys) Key(key, true);
    Poll();
    FramePacing pacing;
    pacing.normalBudgetMs = kNormal;
    // A value no case expects, so the check fails unless ApplyReplayControls writes the budget,
    // even the normal one.
    pacing.frameBudgetMs = 99;
    ApplyReplayControls(pacing);
    EXPECT_EQ(pacing.frameBudgetMs, c.budgetMs);
    EXPECT_EQ(g_ReplayEnded, c.ended ? 1 : 0);
    for (int key : c.liveKeys) Key(key, false);
    Poll();
  }
}

// The first poll is live and leaves press edges in g_Input. Neither the mouse button nor Ctrl is
// released afterwards, so playback itself has to clear these fields.
TEST_F(InputTest, PlaybackClearsLiveMouseAndModifierEdges) {
  // The click that started the replay must not repeat on every played frame.
  Key(scan::LCtrl, true);
  Platform::Headless::InjectMouse(100, 100, Platform::kMouseLeft);
  Poll();
  ASSERT_EQ(g_Input.mousePressed[0], 1);
  ASSERT_EQ(g_Input.ctrlPressed, 1);
  g_InputReplay = ReplayWith({{250, 1}, {10, 0}});
  g_ReplayActive = 1;
  for (int i = 0; i < 3; ++i) {
    Poll();
    EXPECT_EQ(g_Input.mousePressed[0], 0);
    EXPECT_EQ(g_Input.mouseNow[0], 0);
    EXPECT_EQ(g_Input.mouseHeld[0], 0);
    EXPECT_EQ(g_Input.ctrlPressed, 0);
    EXPECT_EQ(g_Input.winKeyPressed, 0);
  }
}

// Entries count from 0: the wrong seed 99 passes silently at entry 1 but is reported at entry 10,
// and playback still goes on.
TEST_F(InputTest, SeedCheckReportsOnlyFromTheTenthEntry) {
  GameRandom(RandomMode::Set, 500);
  Entries early{{250, 1}, {251, 99}, {1, 0}};
  g_InputReplay = ReplayWith(early);
  g_ReplayActive = 1;
  Poll();
  EXPECT_TRUE(RecordedErrorReports().empty());

  Entries late{{250, 1}};
  for (int i = 0; i < 9; ++i) late.push_back({0, 0});  // used-up runs
  late.push_back({251, 99});                            // entry 10: mismatch
  // Brings no second report, since the mismatch before it left the generator at 500.
  late.push_back({251, 500});                           // entry 11: matches
  // Reached by the same poll: used-up runs and seed entries take no frame of their own.
  late.push_back({1, kInputRight});
  g_InputReplay = ReplayWith(late);
  Poll();
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "乱数シードが違います 保存=99 現在=500");
  EXPECT_EQ(g_Input.right, 1);
  EXPECT_EQ(g_ReplayEnded, 0);
}

int g_nestedReports = 0;
int g_nestedDecide = -1;

// Takes the place of the error box: called from within a poll, it polls the same g_Input again.
void ReportAndWaitOnInput(const char*) {
  ++g_nestedReports;
  // The error box polls input until the player answers.
  for (int i = 0; i < 5; ++i) g_Input.Poll();
  g_nestedDecide = g_Input.buttons[0];
}

// The nested polls must not report again, which would recurse. framesPlayed is 2: the played frame
// and the ending poll, none of the five nested ones.
TEST_F(InputTest, PollsDuringTheEndReportReadLiveDevicesWithoutSteppingTheReplay) {
  g_nestedReports = 0;
  g_nestedDecide = -1;
  SetReplayReportFunction(ReportAndWaitOnInput);
  g_InputReplay = ReplayWith({{250, 1}, {1, kInputUp}});
  g_ReplayActive = 1;
  Key(scan::Enter, true);
  Poll();
  EXPECT_EQ(g_Input.up, 1);
  Poll();  // the end: one report, whose polls see the live Enter
  EXPECT_EQ(g_nestedReports, 1);
  EXPECT_EQ(g_nestedDecide, 1);
  EXPECT_EQ(g_ReplayEnded, 1);
  EXPECT_EQ(g_InputReplay.framesPlayed, 2);
  EXPECT_EQ(EntriesOf(g_InputReplay), (Entries{{250, 1}, {0, kInputUp}}));
  EXPECT_EQ(g_InputReplay.runCount, 0);  // the nested polls recorded nothing
}

// Without the second argument the part is a single 0. With it come a 1, the entry count in four
// little-endian bytes, then for each entry its count byte and value: one byte after 200, four
// after 250, so 123456 (0x1E240) is stored as 40 E2 01 00.
TEST_F(InputTest, SavePartBytes) {
  InputReplay r = ReplayWith({{200, 7}, {250, 123456}});
  std::vector<uint8_t> bytes;
  r.WriteSaveData(bytes);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0}));
  bytes.clear();
  r.WriteSaveData(bytes, true);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 0, 0, 0, 0xC8, 0x07, 0xFA, 0x40, 0xE2, 0x01, 0x00}));
  // A pending run is written as its own entry.
  r.RecordFrame(3);
  r.RecordFrame(3);
  bytes.clear();
  r.WriteSaveData(bytes, true);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 3, 0, 0, 0, 0xC8, 0x07, 0xFA, 0x40, 0xE2, 0x01, 0x00, 2, 3}));
}

// One replay is read into three times: marker 0 uses one byte and keeps the old entries, marker 1
// with count 0 empties them.
TEST_F(InputTest, SavePartReading) {
  InputReplay r = ReplayWith({{3, 1}});
  ByteReader none;
  none.Reset({0, 9, 9});
  EXPECT_TRUE(r.ReadSaveData(none));
  EXPECT_EQ(EntriesOf(r), (Entries{{3, 1}}));
  EXPECT_EQ(none.position, 1);

  ByteReader empty;
  empty.Reset({1, 0, 0, 0, 0});
  EXPECT_TRUE(r.ReadSaveData(empty));
  EXPECT_TRUE(r.counts.empty());
  EXPECT_TRUE(r.values.empty());

  ByteReader good;
  // The single byte FF after count 200 is read unsigned as 255, while four bytes FF after count
  // 251 give the signed -1.
  good.Reset({1, 3, 0, 0, 0, 0xFA, 0x40, 0xE2, 0x01, 0x00, 0xC8, 0xFF, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_TRUE(r.ReadSaveData(good));
  EXPECT_EQ(EntriesOf(r), (Entries{{250, 123456}, {200, 255}, {251, -1}}));
  EXPECT_FALSE(good.damaged());
}

// A missing marker, a short count or a count the data cannot hold keeps the old entries. A cut
// inside a value comes too late for that: the entries are already replaced and the unfinished
// value is 0.
TEST_F(InputTest, DamagedSavePartsAreOverruns) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Entries after;
  } cases[] = {
      {"no marker", {}, {{3, 1}}},
      {"short count", {1, 2, 0}, {{3, 1}}},
      {"count larger than the data", {1, 0xFF, 0xFF, 0xFF, 0x7F, 5, 1}, {{3, 1}}},
      {"cut inside a value", {1, 2, 0, 0, 0, 5, 1, 250, 1, 2}, {{5, 1}, {250, 0}}},
  };
  for (const Case& c : cases) {
    InputReplay r = ReplayWith({{3, 1}});
    ByteReader in;
    in.Reset(c.bytes);
    EXPECT_FALSE(r.ReadSaveData(in)) << c.name;
    EXPECT_TRUE(in.damaged()) << c.name;
    EXPECT_EQ(EntriesOf(r), c.after) << c.name;
  }
}

TEST_F(InputTest, RecordedPlayRoundTripsThroughTheSavePart) {
  GameRandom(RandomMode::Set, 77);
  g_InputReplay = InputReplay();
  const std::vector<std::vector<int>> frames = {{scan::Up}, {scan::Up}, {}, {scan::Right, scan::Z}, {scan::Right}};
  std::vector<InputWord> words;
  for (const auto& held : frames) {
    for (int k : {scan::Up, scan::Right, scan::Z}) Key(k, false);
    for (int k : held) Key(k, true);
    Poll();
    words.push_back(g_Input.CurrentWord());
  }
  // The last run, one frame of Right, is still pending here; unless it were written too, playback
  // would end a frame early.
  std::vector<uint8_t> bytes;
  g_InputReplay.WriteSaveData(bytes, true);

  InputReplay loaded;
  ByteReader in;
  in.Reset(bytes);
  ASSERT_TRUE(loaded.ReadSaveData(in));
  EXPECT_EQ(loaded.values.front(), 77);

  // With no key down, the words compared below can come from the replay alone.
  for (int k : {scan::Up, scan::Right, scan::Z}) Key(k, false);
  g_Input = InputManager();
  g_InputReplay = loaded;
  g_ReplayActive = 1;
  std::vector<InputWord> played;
  for (size_t i = 0; i < words.size(); ++i) {
    Poll();
    played.push_back(g_Input.CurrentWord());
  }
  EXPECT_EQ(played, words);
  EXPECT_EQ(g_ReplayEnded, 0);
  Poll();
  EXPECT_EQ(g_ReplayEnded, 1);
}

}  // namespace
