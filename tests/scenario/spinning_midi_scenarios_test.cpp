// A MIDI file of 66 bytes on which the synthesizer's file reader spun for
// good, played as background music: the game stopped at that line, deaf to
// SIGTERM and to the window's close. It is refused before the synthesizer
// is given it, the game goes on to its next line and its next music, and a
// SIGTERM while that music plays ends the run in order.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/sound_file_writer.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

constexpr size_t kUseMidiLibrary = 3;  // Game.dat byte setting: MIDI music wanted
// The sound command: play (0) music (kind 0) of a System Database row (the
// number in bits 8-23).
constexpr int32_t kPlaySpinningRow = 0 << 8, kPlayTuneRow = 1 << 8;
// A run deaf to the signal never ends (the harness ends it after minutes);
// one that looks for it ends in a frame or two.
constexpr auto kOnlyADeafRunTakes = std::chrono::seconds(8);

// Its header counts 77 tracks; where the first belongs stands "kTrk" with a
// length of -1, then bytes that read as lengths of -1 and then of -4, which
// skips back to itself.
std::string SpinningMidi() {
  const std::string hex =
      "4d546864000000060000004d54726b54726bfffffffffffffffffffffffffcffffffffffffffffffffffffffffffffffffff0010002900"
      "893c007880400000ff2f00";
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<EventCommandLine> WriteText(const std::string& text, const std::string& file) {
  return {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {text}),
          Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {file})};
}

class SpinningMidiScenario : public scenario::ScenarioTest {};

TEST_F(SpinningMidiScenario, AFileTheSynthesizerWouldSpinOnIsRefusedAndTheGameGoesOn) {
  ASSERT_EQ(SpinningMidi().size(), 66u);
  std::vector<EventCommandLine> lines = {Line(0, {Code::Sound, kPlaySpinningRow, 0, 0, 0, 100, 100, 0})};
  for (const EventCommandLine& line : WriteText("went on", "Results/after.txt")) lines.push_back(line);
  lines.push_back(Line(0, {Code::Sound, kPlayTuneRow, 0, 0, 0, 100, 100, 0}));
  for (const EventCommandLine& line : WriteText("playing", "Results/tune.txt")) lines.push_back(line);
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
  gamefiles::SimpleType none{"Sounds", {2000, 1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
  gamefiles::SimpleType music = none;
  music.numbers = {{100, 0, 0}, {100, 0, 0}};
  music.strings = {{"spin.mid"}, {"tune.mid"}};
  game.soundTypes = {music, none, none};
  game.gameDat.byteSettings[kUseMidiLibrary] = 1;
  std::vector<soundfiles::MidiNote> notes;
  for (int beat = 0; beat < 8; ++beat) notes.push_back({0, 69, 110, beat * 480, 480});
  const std::vector<uint8_t> tune = soundfiles::MidiFile(notes, 500000, 73);
  ASSERT_TRUE(WriteFile("Data/spin.mid", SpinningMidi()));
  ASSERT_TRUE(WriteFile("Data/tune.mid", std::string(tune.begin(), tune.end())));
  ASSERT_TRUE(WriteGame(game));
  // The signal comes once the next music plays; the game would run on.
  SignalOnceFileExists(SIGTERM, "Results/tune.txt");
  const scenario::RunResult run = Run(100000);
  EXPECT_EQ(ReadFile("Results/after.txt"), "went on") << run;
  ASSERT_TRUE(run.signalSent) << run;
  EXPECT_LT(run.endAfterSignal, kOnlyADeafRunTakes) << run;
  RecordProperty("end_after_signal_ms",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(run.endAfterSignal).count()));
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_NE(GameIni().find("Start=0\r\n"), std::string::npos) << GameIni();
  // Refused as any file the synthesizer cannot load: quietly.
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
