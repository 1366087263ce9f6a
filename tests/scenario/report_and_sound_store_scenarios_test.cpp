// Hostile games through the real runner that grow the stores of reports and
// sound effects without end: a refusal loop stops the error log at its
// budget, which says so in its last line, and the game goes on; a loop of
// delayed tagged effects stops at the effects' budget with a report, and a
// close ends the game in order; many music rows naming one large MIDI file
// hold it once.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/sound_file_writer.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

// The sound command: play (0) a sound effect (kind 2) of System Database
// row 0 (the number in bits 8-23).
constexpr int32_t kPlayEffectRow0 = 2 << 4;
constexpr int32_t kEffectDelay = 100000;  // frames: it never falls due
constexpr int32_t kEffectTag = 5;
// The sanitizer build runs the refusal loop and the effects' loop on a
// stated machine of 512 MB, whose budgets are an eighth of the defaults, at
// an eighth of their size: the same stores past the same budgets, in an
// eighth of the frames and plays.
#ifdef RUNNER_TEST_ASAN
constexpr int64_t kShare = 8;
const std::vector<std::pair<std::string, std::string>> kMachine = {{"RUNNER_MEMORY_MB", "512"}};
#else
constexpr int64_t kShare = 1;
const std::vector<std::pair<std::string, std::string>> kMachine;
#endif
constexpr int64_t kEffectBudget = 10000 / kShare;
constexpr int64_t kErrorLogBudget = (int64_t{16} << 20) / kShare;
constexpr size_t kUseMidiLibrary = 3;  // Game.dat byte setting: MIDI music wanted

class ReportAndSoundStoreScenario : public scenario::ScenarioTest {};

std::vector<EventCommandLine> WriteResult(const std::string& text, const std::string& file) {
  return {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {text}),
          Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {file})};
}

// A picture named with 2 KB of control bytes shown 2,000 times: each
// refusal logs its cause and report, about 9 KB as printed, so the log
// passes its 16 MB. It stops there with a line that says so, every report
// is still shown (the held key closes each), and the game writes its file.
TEST_F(ReportAndSoundStoreScenario, ARefusalLoopStopsTheErrorLogAtItsBudgetAndTheGameGoesOn) {
  constexpr int kRefusals = 2000 / kShare;
  const std::string name = "Picture/" + std::string(2048, '\x01') + ".png";
  std::vector<EventCommandLine> lines = {
      Line(0, {Code::LoopTimes, kRefusals}),
      Line(1, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {name}),
      Line(0, {Code::LoopEnd}),
  };
  for (const EventCommandLine& line : WriteResult("went on", "Results/after.txt")) lines.push_back(line);
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  WriteInput("0 key Z down\n");
  // Each report takes about four frames of the run: its band and the polls
  // until the held key closes it.
  const scenario::RunResult run = Run(kRefusals * 6 + 300, {}, kMachine);
  ASSERT_EQ(run.exitCode, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(ReadFile("Results/after.txt"), "went on");
  const std::string closing =
      "The error log reached its limit of " + std::to_string(kErrorLogBudget) + " bytes: later reports are not logged\r\n";
  const std::string log = ErrorLog();
  EXPECT_LE(static_cast<int64_t>(log.size()), kErrorLogBudget + static_cast<int64_t>(closing.size()));
  EXPECT_GT(static_cast<int64_t>(log.size()), kErrorLogBudget - 64 * 1024) << "the loop filled the log";
  ASSERT_GE(log.size(), closing.size());
  EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
  // The reports went on after the log stopped: standard error has them all.
  size_t printed = 0;
  for (size_t at = run.err.find("[error] "); at != std::string::npos; at = run.err.find("[error] ", at + 1)) ++printed;
  EXPECT_GE(printed, 3u * kRefusals);
}

// A delayed effect with a tag played 10,005 times in a frame and then once a
// frame: each play copied the sound's voice and queued it for ever, and the
// end released the copies one search of every voice at a time (22 s after
// 30 s of such a loop). The plays past the budget are refused with a report,
// and SIGTERM ends the game in order.
TEST_F(ReportAndSoundStoreScenario, DelayedTaggedEffectsStopAtTheirBudgetAndACloseEndsTheGame) {
  const EventCommandLine play =
      Line(1, {Code::Sound, kPlayEffectRow0, kEffectDelay, 0, 0, 100, 100, kEffectTag});
  std::vector<EventCommandLine> lines = {Line(0, {Code::LoopTimes, static_cast<int32_t>(kEffectBudget + 5)}), play,
                                         Line(0, {Code::LoopEnd})};
  for (const EventCommandLine& line : WriteResult("full", "Results/full.txt")) lines.push_back(line);
  lines.push_back(Line(0, {Code::Loop}));
  lines.push_back(play);
  lines.push_back(Line(1, {Code::Wait, 1}));
  lines.push_back(Line(0, {Code::LoopEnd}));
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
  gamefiles::SimpleType none{"Sounds", {2000, 1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
  gamefiles::SimpleType effects = none;
  effects.numbers.push_back({100, 0, 0});
  effects.strings.push_back({"se.wav"});
  game.soundTypes = {none, none, effects};
  const std::vector<uint8_t> wave = soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440, 0.5));
  ASSERT_TRUE(WriteFile("Data/se.wav", std::string(wave.begin(), wave.end())));
  ASSERT_TRUE(WriteGame(game));
  WriteInput("0 key Z down\n");
  SignalOnceFileExists(SIGTERM, "Results/full.txt");
  const scenario::RunResult run = Run(100000, {}, kMachine);
  EXPECT_TRUE(run.signalSent) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(ReadFile("Results/full.txt"), "full");
  const std::string report = "The sound effect was not played: " + std::to_string(kEffectBudget) +
                             " sound effects are queued, their limit";
  const std::string log = ErrorLog();
  size_t reports = 0;
  for (size_t at = log.find(report); at != std::string::npos; at = log.find(report, at + 1)) ++reports;
  EXPECT_GE(reports, 5u) << log.substr(0, 2000);
}

// Two hundred music rows naming one MIDI file of 16 MB in four spellings:
// each row kept its own copy of the file (3.2 GB; the run has 1 GiB: the
// synthesizer ran out of memory checking the copies, for 17 s in the first
// frame that played music, and the game did not reach its file). The rows
// share one entry: the game plays row 150, goes on and writes its file,
// with nothing reported.
TEST_F(ReportAndSoundStoreScenario, ManyMusicRowsNamingOneLargeMidiFileStartWithinMemory) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  constexpr int32_t kRows = 200;
  constexpr int32_t kPlayedRow = 150;
  constexpr int32_t kPlayMusic = kPlayedRow << 8;  // play (0) music (kind 0) of the row
  std::vector<EventCommandLine> lines = {Line(0, {Code::Sound, kPlayMusic, 0, 0, 0, 100, 100, 0}),
                                         Line(0, {Code::Wait, 10})};
  for (const EventCommandLine& line : WriteResult("went on", "Results/after.txt")) lines.push_back(line);
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
  gamefiles::SimpleType none{"Sounds", {2000, 1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
  gamefiles::SimpleType music = none;
  const char* spellings[] = {"big.mid", "BIG.MID", "Big.mid", "bIG.mid"};
  for (int32_t row = 0; row < kRows; ++row) {
    music.numbers.push_back({100, 0, 0});
    music.strings.push_back({spellings[row % 4]});
  }
  game.soundTypes = {music, none, none};
  game.gameDat.byteSettings[kUseMidiLibrary] = 1;
  std::vector<soundfiles::MidiNote> notes;
  for (int beat = 0; beat < 4; ++beat) notes.push_back({0, 69, 110, beat * 480, 480});
  const std::vector<uint8_t> midi = soundfiles::MidiFile(notes, 500000, 73, size_t{16} << 20);
  ASSERT_TRUE(WriteFile("Data/big.mid", std::string(midi.begin(), midi.end())));
  ASSERT_TRUE(WriteGame(game));
  LimitAddressSpace(uint64_t{1} << 30);
  const scenario::RunResult run = Run(120);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  // Neither the runner nor the synthesizer (whose check of each copy ran
  // out of memory first) ran out of memory.
  EXPECT_EQ(run.err.find("ut of memory"), std::string::npos) << run;
  EXPECT_EQ(ReadFile("Results/after.txt"), "went on") << run;
  EXPECT_EQ(ErrorLog(), "");
#endif
}

}  // namespace
